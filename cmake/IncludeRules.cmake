# Dependencies point one way (arith <- exchange, memory <- config <- port,
# monitor, check <- ui <- app; config <- sim for the line settings text only) and
# the core (arith, exchange, memory, config, monitor, check, the line timing) and
# the simulator build without Qt. A breach fails the
# configure step, and the check runs again on every build (target include_rules),
# so a new include is caught at once. The table is in check_includes.cmake.
set(_include_rules_script ${CMAKE_CURRENT_LIST_DIR}/check_includes.cmake)

add_custom_target(include_rules ALL
  COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR} -P ${_include_rules_script}
  COMMENT "Checking who includes whom"
  VERBATIM)

execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR} -P ${_include_rules_script}
                RESULT_VARIABLE _include_rules_result)
if(NOT _include_rules_result EQUAL 0)
  message(FATAL_ERROR "An include breaks the folder rules (see above)")
endif()
