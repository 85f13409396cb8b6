# The Wine prefix that runs the Windows test executables of a cross build. It is
# made once, at build time, before the first test executable runs, so that two
# executables never race to create it.
get_filename_component(_wine_dir ${VTK_WINE} DIRECTORY)
find_program(VTK_WINESERVER NAMES wineserver64 wineserver PATHS ${_wine_dir} NO_CMAKE_FIND_ROOT_PATH)
add_custom_command(
  OUTPUT ${VTK_WINE_PREFIX}/system.reg
  COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} wineboot --init
  COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${VTK_WINE_PREFIX} ${VTK_WINESERVER} -w
  COMMENT "Creating the Wine prefix for the Windows tests"
  VERBATIM)
add_custom_target(wine_prefix DEPENDS ${VTK_WINE_PREFIX}/system.reg)
