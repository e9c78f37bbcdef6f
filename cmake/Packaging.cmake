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

# ----- The package's documentation ----------------------------------------
# Debian's machine-readable copyright file, with the licence of LICENSE, and
# the changelog, whose newest entry must be this version.
set(CARRYON_PACKAGE_MAINTAINER "carryon maintainers <maintainers@carryon.invalid>"
    CACHE STRING "The Maintainer field of the Debian package: Name <address>")
set(CARRYON_DEBIAN_COPYRIGHT ${PROJECT_BINARY_DIR}/debian/copyright)
# The licence's text is what follows its copyright line, each line indented
# by one space and each blank line a lone full stop.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE CARRYON_LICENSE_TEXT)
string(REGEX REPLACE "^.*\nCopyright[^\n]*\n" "" CARRYON_LICENSE_TEXT "${CARRYON_LICENSE_TEXT}")
string(STRIP "${CARRYON_LICENSE_TEXT}" CARRYON_LICENSE_TEXT)
string(REPLACE "\n\n" "\n.\n" CARRYON_LICENSE_TEXT "${CARRYON_LICENSE_TEXT}")
string(REPLACE "\n" "\n " CARRYON_LICENSE_TEXT " ${CARRYON_LICENSE_TEXT}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in ${CARRYON_DEBIAN_COPYRIGHT} @ONLY)

set(CARRYON_DEBIAN_CHANGELOG ${PROJECT_BINARY_DIR}/debian/changelog)
file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/debian/changelog carryon_changes LIMIT_COUNT 1)
if(NOT carryon_changes MATCHES "^carryon \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "cmake/debian/changelog begins with '${carryon_changes}', "
                      "not an entry for version ${PROJECT_VERSION}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog ${CARRYON_DEBIAN_CHANGELOG} COPYONLY)
add_custom_command(
  OUTPUT ${CARRYON_DEBIAN_CHANGELOG}.gz
  COMMAND ${CARRYON_GZIP} -9nkf changelog
  DEPENDS ${CARRYON_DEBIAN_CHANGELOG}
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/debian
  COMMENT "Compressing the changelog"
  VERBATIM)
add_custom_target(carryon_changelog ALL DEPENDS ${CARRYON_DEBIAN_CHANGELOG}.gz)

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
install(FILES ${CARRYON_DEBIAN_COPYRIGHT} ${CARRYON_DEBIAN_CHANGELOG}.gz
        DESTINATION share/doc/carryon COMPONENT debian EXCLUDE_FROM_ALL)
# The packaged program is stripped as Debian's dh_strip does it: the symbols
# and debug information go, and so do the compilers' .comment and the bare
# .note section; the build ID stays.
find_program(CARRYON_STRIP NAMES ${CMAKE_STRIP} strip REQUIRED)
install(CODE "
  execute_process(COMMAND \"${CARRYON_STRIP}\" --remove-section=.comment --remove-section=.note
                          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CARRYON_PACKAGE_BINDIR}/carryon\"
                  COMMAND_ERROR_IS_FATAL ANY)"
        COMPONENT debian EXCLUDE_FROM_ALL)

# ----- The Debian package ----------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME carryon)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Debian's synopsis: a phrase without a leading article.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "word game: bring items whose first letters spell the destination")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "The computer announces a destination and asks what you are going to\n"
  "bring. An item is allowed on the airplane only when its first letter is\n"
  "the next letter of the destination's name; bring one for every letter\n"
  "to win. A game for one player at a text terminal.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# One package, with the files of the `debian` set.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};debian;/")
# Stripped by the install step above, which also drops .comment.
set(CPACK_STRIP_FILES OFF)
# The same package from the same commit, wherever and whenever it is made:
# cpack dates every file in the archives SOURCE_DATE_EPOCH, which, unless
# the caller sets it, is the time of the commit (see CPackProject.cmake).
# Folders as Debian has them, whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackProject.cmake)
configure_file(${PROJECT_SOURCE_DIR}/cmake/CPackProject.cmake.in ${CPACK_PROJECT_CONFIG_FILE} @ONLY)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CARRYON_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The Depends line: the shared libraries the game links, found by
# dpkg-shlibdeps (from dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# carryon_<version>_<architecture>.deb
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

include(CPack)
