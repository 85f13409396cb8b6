# Install rules and the Debian package: both programs, vtk_check and vtk_sim, with
# their desktop entries, icon and manual pages.
#
#   cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr
#   cmake --build build-package && (cd build-package && cpack -G DEB)
#
# The package installs under CMAKE_INSTALL_PREFIX, the folder the programs are
# built to know as their install folder (there they keep "тп.ini" in the user's
# configuration folder): a Debian package wants /usr.
include(GNUInstallDirs)

install(TARGETS vtk_ravu_test vtk_io_test vtk_check RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET vtk_sim)
  install(TARGETS vtk_sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

set(VTK_PACKAGE_NAME vtk-test-tools)
set(_pkg ${PROJECT_SOURCE_DIR}/packaging)

if(UNIX AND NOT APPLE)
  install(FILES ${_pkg}/vtk_ravu_test.desktop ${_pkg}/vtk_io_test.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${_pkg}/vtk-test-tool.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

  # Manual pages and the changelog go compressed, without name or time stamp,
  # as Debian wants them.
  find_program(VTK_GZIP gzip REQUIRED)
  set(_man_pages vtk_ravu_test vtk_io_test vtk_check)
  if(TARGET vtk_sim)
    list(APPEND _man_pages vtk_sim)
  endif()
  set(_compressed)
  foreach(page ${_man_pages})
    set(_out ${CMAKE_BINARY_DIR}/packaging/${page}.1)
    add_custom_command(OUTPUT ${_out}.gz
                       COMMAND ${CMAKE_COMMAND} -E copy ${_pkg}/${page}.1 ${_out}
                       COMMAND ${VTK_GZIP} -9nf ${_out}
                       DEPENDS ${_pkg}/${page}.1 VERBATIM)
    install(FILES ${_out}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    list(APPEND _compressed ${_out}.gz)
  endforeach()
  set(_changelog ${CMAKE_BINARY_DIR}/packaging/changelog)
  add_custom_command(OUTPUT ${_changelog}.gz
                     COMMAND ${CMAKE_COMMAND} -E copy ${_pkg}/changelog ${_changelog}
                     COMMAND ${VTK_GZIP} -9nf ${_changelog}
                     DEPENDS ${_pkg}/changelog VERBATIM)
  list(APPEND _compressed ${_changelog}.gz)
  add_custom_target(package_docs ALL DEPENDS ${_compressed})
  install(FILES ${_changelog}.gz ${_pkg}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${VTK_PACKAGE_NAME})
endif()

set(VTK_PACKAGE_MAINTAINER "VTK test tool developers <vtk-test-tools@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${VTK_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VTK_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "test tool for the VTK controller over Modbus RTU")
set(CPACK_PACKAGE_DESCRIPTION
    "A Modbus RTU master with a window in Russian for testing the VTK controller
on a serial port: link supervision, discrete inputs and outputs, the stored
Modbus address, and (full program) the two 4-20 mA outputs.

The package holds vtk_ravu_test (the full program), vtk_io_test (for the older
controller, without the analog outputs), vtk_check (the controller check
without a window, for a test bench: a PDF record and a register of checks)
and vtk_sim, a simulated controller for trying them without hardware.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS socat)
# Qt's own texts (file dialogs, context menus) in Russian; Qt SQL's PostgreSQL driver
# for the shared register (vtk_check --register, [Register] Uri=).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, libqt6sql6-psql")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
