# The hardening a distribution builds its programs with, and builds that do
# not depend on where they were made.
#
# Optimised builds (Release, RelWithDebInfo, MinSizeRel) get what Debian's
# dpkg-buildflags asks for with hardening=+all: _FORTIFY_SOURCE (3 where the
# compiler and C library have it, else 2), -fstack-protector-strong,
# -fstack-clash-protection, -fcf-protection, -Wl,-z,relro -Wl,-z,now and a
# position independent executable. The caller's flags come first: each kind
# is added only where CXXFLAGS, CPPFLAGS and LDFLAGS (as CMake took them
# into CMAKE_CXX_FLAGS and CMAKE_EXE_LINKER_FLAGS at the first configure)
# hold none of that kind, so `dpkg-buildflags` output, or a -fno-... that
# turns one off, stands as given. CARRYON_HARDENING=OFF leaves them all out.
#
# Every build maps the source and build folders out of the paths it records
# (debug information, __FILE__), unless the caller maps them itself: a
# binary made in another folder is the same binary.

option(CARRYON_HARDENING "Build optimised builds with the distribution's hardening flags" ON)

include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)

# CPPFLAGS: CMake has no variable of its own for it; dpkg-buildflags puts
# _FORTIFY_SOURCE there. Taken in as a make or debhelper build would.
if(DEFINED ENV{CPPFLAGS} AND NOT "$ENV{CPPFLAGS}" STREQUAL "")
  separate_arguments(carryon_cppflags UNIX_COMMAND "$ENV{CPPFLAGS}")
  add_compile_options(${carryon_cppflags})
endif()
set(carryon_caller_compile "${CMAKE_CXX_FLAGS} $ENV{CPPFLAGS}")
set(carryon_caller_link "${CMAKE_EXE_LINKER_FLAGS}")

if(NOT carryon_caller_compile MATCHES "-f(file|debug)-prefix-map=")
  add_compile_options(
    "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=."
    "-ffile-prefix-map=${PROJECT_BINARY_DIR}=build")
endif()

# Not under the sanitizers or the fuzzer, which bring checks of their own
# that _FORTIFY_SOURCE's would hide, nor in WebAssembly, which has none of
# these, nor for Windows, where they are ELF's or need mingw-w64's libssp,
# and where its linker makes a program with ASLR (64-bit, high entropy)
# and DEP on by itself.
if(NOT CARRYON_HARDENING OR CARRYON_SANITIZE OR CARRYON_FUZZ OR EMSCRIPTEN OR WIN32)
  return()
endif()

set(carryon_optimised $<CONFIG:Release,RelWithDebInfo,MinSizeRel>)

# The flag for a kind, where the caller gave none of that kind and the
# compiler takes it.
function(carryon_harden kind_pattern flag)
  if(carryon_caller_compile MATCHES "${kind_pattern}")
    return()
  endif()
  string(MAKE_C_IDENTIFIER "CARRYON_HAS${flag}" known)
  check_cxx_compiler_flag(${flag} ${known})
  if(${known})
    add_compile_options($<${carryon_optimised}:${flag}>)
  endif()
endfunction()

carryon_harden("-f(no-)?stack-protector" -fstack-protector-strong)
carryon_harden("-f(no-)?stack-clash-protection" -fstack-clash-protection)
carryon_harden("-f(no-)?cf-protection" -fcf-protection)

# Level 3 where the C library has it: its headers warn and fall back to 2
# where it does not, which -Werror turns into a failed check here.
if(NOT carryon_caller_compile MATCHES "_FORTIFY_SOURCE")
  set(CMAKE_REQUIRED_FLAGS "-O2 -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3 -Werror")
  check_cxx_source_compiles("#include <cstring>\nint main() { return 0; }" CARRYON_HAS_FORTIFY_3)
  unset(CMAKE_REQUIRED_FLAGS)
  if(CARRYON_HAS_FORTIFY_3)
    set(carryon_fortify 3)
  else()
    set(carryon_fortify 2)
  endif()
  # -U first: some compilers define a level of their own already.
  add_compile_options($<${carryon_optimised}:-U_FORTIFY_SOURCE>
                      $<${carryon_optimised}:-D_FORTIFY_SOURCE=${carryon_fortify}>)
endif()

if(NOT carryon_caller_link MATCHES "relro")
  add_link_options($<${carryon_optimised}:LINKER:-z,relro>)
endif()
if(NOT carryon_caller_link MATCHES "-z,now|bindnow")
  add_link_options($<${carryon_optimised}:LINKER:-z,now>)
endif()

# A position independent executable, unless the caller said otherwise. Only
# executables link these libraries, so -fPIE serves them all.
if(NOT carryon_caller_compile MATCHES "-f(no-)?(pie|PIE|pic|PIC)"
   AND NOT carryon_caller_link MATCHES "-(no-|static-)?pie")
  check_cxx_compiler_flag(-fPIE CARRYON_HAS_PIE)
  if(CARRYON_HAS_PIE)
    add_compile_options($<${carryon_optimised}:-fPIE>)
    add_link_options($<${carryon_optimised}:-pie>)
  endif()
endif()
