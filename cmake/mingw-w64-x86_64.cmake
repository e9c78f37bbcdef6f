# Cross-building the Windows console edition on Debian with mingw-w64
# (g++-mingw-w64-x86-64-posix: the posix thread model, which has
# std::thread and std::mutex; the win32 one has neither).
#
#   cmake --preset windows
#
# The program is linked statically, so that carryon.exe needs nothing but
# the system's own KERNEL32 and msvcrt, and without the PE time stamp, so
# that two builds of the same sources are the same file. The test programs
# run under wine where it is installed (CMAKE_CROSSCOMPILING_EMULATOR).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(carryon_mingw x86_64-w64-mingw32)
find_program(CMAKE_CXX_COMPILER NAMES ${carryon_mingw}-g++-posix REQUIRED)
# GoogleTest, built here for the unit tests, asks for C as well.
find_program(CMAKE_C_COMPILER NAMES ${carryon_mingw}-gcc-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${carryon_mingw}-windres REQUIRED)
set(CMAKE_FIND_ROOT_PATH /usr/${carryon_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")

find_program(CARRYON_WINE NAMES wine wine64)
if(CARRYON_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CARRYON_WINE})
endif()
