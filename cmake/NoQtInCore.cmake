# The protocol core must stay free of Qt: any Qt header included from arith/,
# exchange/ or memory/ fails the configure step, and the check runs again on
# every build (target no_qt_in_core), so a new include is caught at once.
set(VTK_CORE_DIRS arith exchange memory)
set(_no_qt_script ${CMAKE_CURRENT_LIST_DIR}/check_no_qt.cmake)

add_custom_target(no_qt_in_core ALL
  COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR} "-DDIRS=${VTK_CORE_DIRS}"
          -P ${_no_qt_script}
  COMMENT "Checking that the core includes no Qt header"
  VERBATIM)

execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR} "-DDIRS=${VTK_CORE_DIRS}"
                -P ${_no_qt_script}
                RESULT_VARIABLE _no_qt_result)
if(NOT _no_qt_result EQUAL 0)
  message(FATAL_ERROR "A Qt header is included from the protocol core")
endif()
