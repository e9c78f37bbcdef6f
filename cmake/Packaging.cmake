# Installation and the Debian package.
#
# `cmake --install <build> --prefix <dir>` puts the game in <dir>/bin and
# its manual page in <dir>/share/man/man6 (games are section 6); the
# GNUInstallDirs variables (CMAKE_INSTALL_BINDIR, CMAKE_INSTALL_MANDIR) move
# them. `cpack -G DEB` in the build tree makes the .deb, which installs as
# a Debian game does: the program in /usr/games, the page in
# /usr/share/man/man6. The version comes from the project() line and
# nowhere else.

include(GNUInstallDirs)

# ----- The manual page -------------------------------------------------------
# The page gets the version here, and is compressed as Debian installs manual
# pages: gzip -9n, without a name or time stamp, so that builds are
# reproducible.
find_program(CARRYON_GZIP gzip REQUIRED)
set(CARRYON_MANPAGE ${PROJECT_BINARY_DIR}/man/carryon.6)
configure_file(${PROJECT_SOURCE_DIR}/man/carryon.6.in ${CARRYON_MANPAGE} @ONLY)
add_custom_command(
  OUTPUT ${CARRYON_MANPAGE}.gz
  COMMAND ${CARRYON_GZIP} -9nkf carryon.6
  DEPENDS ${CARRYON_MANPAGE}
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/man
  COMMENT "Compressing the manual page"
  VERBATIM)
add_custom_target(carryon_manpage ALL DEPENDS ${CARRYON_MANPAGE}.gz)

# ----- What is installed -----------------------------------------------------
# Two sets of the same files: `game` for cmake --install, and `debian`, which
# only the package installs (a plain cmake --install leaves it out).
set(CARRYON_PACKAGE_BINDIR games
    CACHE STRING "Where the Debian package puts the program, under /usr")
install(TARGETS carryon RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT game)
install(FILES ${CARRYON_MANPAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT game)
install(TARGETS carryon RUNTIME DESTINATION ${CARRYON_PACKAGE_BINDIR}
        COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${CARRYON_MANPAGE}.gz DESTINATION share/man/man6 COMPONENT debian EXCLUDE_FROM_ALL)

# ----- The Debian package ----------------------------------------------------
set(CARRYON_PACKAGE_MAINTAINER "carryon maintainers <maintainers@carryon.invalid>"
    CACHE STRING "The Maintainer field of the Debian package: Name <address>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME carryon)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "The computer announces a destination and asks what you are going to\n"
  "bring. An item is allowed on the airplane only when its first letter is\n"
  "the next letter of the destination's name; bring one for every letter\n"
  "to win. A game for one player at a text terminal.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# One package, with the files of the `debian` set.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};debian;/")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CARRYON_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The Depends line: the shared libraries the game links, found by
# dpkg-shlibdeps (from dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# carryon_<version>_<architecture>.deb
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

include(CPack)
