# The Windows console edition's build: carryon.exe's resources, the wine
# that runs the tests on a machine that is not Windows, and the release.
#
# The release is carryon-VERSION-windows-x86_64.zip, holding carryon.exe
# and the README as README.txt, with its SHA-256 beside it in
# sha256sum's form; two builds of the same sources in different folders
# give the same bytes (the program links without a time stamp, and
# cmake/windows_zip.py writes the zip from the files' bytes alone).

# ----- The resources ----------------------------------------------------------
# Sets `out` to the resource script built from src/win/carryon.rc.in: the
# version of project(), and the icon drawn from the web edition's icon.svg.
function(carryon_windows_resource out)
  set(script ${PROJECT_SOURCE_DIR}/cmake/windows_resource.cmake)
  set(template ${PROJECT_SOURCE_DIR}/src/win/carryon.rc.in)
  set(svg ${PROJECT_SOURCE_DIR}/src/web/icon.svg)
  set(rc ${PROJECT_BINARY_DIR}/carryon.rc)
  add_custom_command(OUTPUT ${rc}
    COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${template} -DSVG=${svg} -DOUTPUT=${rc}
      -DVERSION=${PROJECT_VERSION} -DDESCRIPTION=${PROJECT_DESCRIPTION}
      -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE -P ${script}
    DEPENDS ${script} ${template} ${svg} ${PROJECT_SOURCE_DIR}/LICENSE
    COMMENT "Drawing carryon.exe's icon and writing its resources"
    VERBATIM)
  set(${out} ${rc} PARENT_SCOPE)
endfunction()
enable_language(RC)

# ----- Running the Windows programs here ---------------------------------------
# Under wine, in a prefix of the build's own, so that no other wine setup
# is touched and wine asks to install nothing. ctest runs the tests through
# it, with one wine server for the run (the fixture `wine` of tests/win).
if(CMAKE_CROSSCOMPILING)
  find_program(CARRYON_WINE NAMES wine wine64)
  find_program(CARRYON_WINESERVER NAMES wineserver)
  set(CARRYON_WINE_PREFIX ${PROJECT_BINARY_DIR}/wine CACHE PATH "The wine prefix of the tests")
  if(CARRYON_WINE AND CARRYON_WINESERVER)
    configure_file(${PROJECT_SOURCE_DIR}/tests/win/wine-run.in ${PROJECT_BINARY_DIR}/wine-run
      @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
      WORLD_READ WORLD_EXECUTE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_BINARY_DIR}/wine-run)
  endif()
endif()

# ----- The release ----------------------------------------------------------------
function(carryon_windows_release)
  find_program(CARRYON_PYTHON NAMES python3)
  if(NOT CARRYON_PYTHON)
    message(STATUS "No python3: the release zip is not made")
    return()
  endif()
  set(zip ${PROJECT_BINARY_DIR}/carryon-${PROJECT_VERSION}-windows-x86_64.zip)
  set(maker ${PROJECT_SOURCE_DIR}/cmake/windows_zip.py)
  set(changelog ${PROJECT_SOURCE_DIR}/cmake/debian/changelog)
  add_custom_command(OUTPUT ${zip} ${zip}.sha256
    COMMAND ${CARRYON_PYTHON} ${maker} ${zip} ${changelog}
      $<TARGET_FILE:carryon>=carryon.exe ${PROJECT_SOURCE_DIR}/README.md=README.txt
    DEPENDS carryon ${maker} ${changelog} ${PROJECT_SOURCE_DIR}/README.md
    COMMENT "Packing carryon-${PROJECT_VERSION}-windows-x86_64.zip"
    VERBATIM)
  add_custom_target(carryon_release ALL DEPENDS ${zip} ${zip}.sha256)
endfunction()
