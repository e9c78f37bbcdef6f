# Finishes the built site in SITE (cmake -DSITE=... -DFILES=a,b -DWORKER=sw.js
# -P): removes what earlier builds left that FILES no longer names, writes
# the service worker from WORKER with the list of the site's files and a
# version made from their content, then puts FILE.gz beside every file for
# hosts that serve precompressed files. Everything here is a function of the
# files' bytes alone (sorted names, gzip -n without name or time), so two
# builds of the same sources give the same site.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" names "${FILES}")
list(SORT names)
file(GLOB present RELATIVE ${SITE} ${SITE}/*)
foreach(name IN LISTS present)
  string(REGEX REPLACE "\\.gz$" "" source ${name})
  if(NOT source IN_LIST names AND NOT source STREQUAL "sw.js")
    file(REMOVE ${SITE}/${name})
  endif()
endforeach()
set(digests "")
set(listed "")
foreach(name IN LISTS names)
  file(SHA256 ${SITE}/${name} digest)
  string(APPEND digests "${name} ${digest}\n")
  string(APPEND listed "  '${name}': '${digest}',\n")
endforeach()
string(SHA256 version "${digests}")
string(SUBSTRING ${version} 0 16 SITE_VERSION)
string(REGEX REPLACE ",\n$" "" SITE_FILES "${listed}")
configure_file(${WORKER} ${SITE}/sw.js @ONLY)

find_program(GZIP gzip REQUIRED)
foreach(name IN LISTS names ITEMS sw.js)
  execute_process(COMMAND ${GZIP} -n -9 -k -f ${SITE}/${name} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip failed on ${SITE}/${name}")
  endif()
endforeach()
