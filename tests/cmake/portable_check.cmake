# Checks that the portable tests stay portable: no file of theirs includes a
# header of the POSIX interface (<unistd.h>, <sys/stat.h>, ...), of the
# POSIX host (host/posix/) or of the POSIX test support (support/posix/).
# Stops at the first such include.
#
# On the source tree: every .h and .cpp file right in each of DIRECTORIES
# (relative to SOURCE_DIR, separated by "|"), so that a file added there is
# checked too:
#   cmake -DSOURCE_DIR=<project> -DDIRECTORIES="tests/support|tests/convert"
#         -P portable_check.cmake
# On a tree of one file that includes HEADER (<HEADER> when FORM is
# "system", "HEADER" when it is "project"), printing "accepted" when the
# check lets it pass:
#   cmake -DSOURCE_DIR=<project> -DWORK_DIR=<dir> -DFORM=system
#         -DHEADER=unistd.h -P portable_check.cmake
if(NOT DEFINED SOURCE_DIR)
  message(FATAL_ERROR "portable_check.cmake needs -DSOURCE_DIR=...")
endif()

# The headers of the POSIX interface that are not also the C or C++
# standard library's, by name or by folder.
set(posix_headers
  aio arpa/.* dirent dlfcn fcntl fnmatch glob grp libgen mqueue net/.*
  netdb netinet/.* poll pthread pty pwd sched semaphore signal spawn strings
  sys/.* syslog termios ucontext unistd utime utmp wordexp)
list(JOIN posix_headers "|" posix_pattern)
set(posix_pattern "^(${posix_pattern})\\.h$")
set(project_pattern "^(host|support)/posix/")

function(check_portable file shown)
  file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]*)[>\"].*"
           "\\1;\\2" parts "${line}")
    list(GET parts 0 opening)
    list(GET parts 1 header)
    if(opening STREQUAL "<" AND header MATCHES "${posix_pattern}")
      set(kind "POSIX header")
      set(written "<${header}>")
    elseif(opening STREQUAL "\"" AND header MATCHES "${project_pattern}")
      set(kind "POSIX host or test support")
      set(written "\"${header}\"")
    else()
      continue()
    endif()
    message(FATAL_ERROR "${shown} includes ${written}: the portable tests "
                        "may include no ${kind}")
  endforeach()
endfunction()

if(DEFINED WORK_DIR)
  foreach(variable FORM HEADER)
    if(NOT DEFINED ${variable})
      message(FATAL_ERROR "portable_check.cmake needs -D${variable}=...")
    endif()
  endforeach()
  if(FORM STREQUAL "system")
    set(written "<${HEADER}>")
  elseif(FORM STREQUAL "project")
    set(written "\"${HEADER}\"")
  else()
    message(FATAL_ERROR "FORM is system or project, not ${FORM}")
  endif()
  file(WRITE "${WORK_DIR}/probe.cpp"
       "#include <string>\n\n#include ${written}\n")
  check_portable("${WORK_DIR}/probe.cpp" probe.cpp)
  message(STATUS "accepted")
  return()
endif()

if(NOT DEFINED DIRECTORIES)
  message(FATAL_ERROR
    "portable_check.cmake needs -DDIRECTORIES=... or -DWORK_DIR=...")
endif()
string(REPLACE "|" ";" directories "${DIRECTORIES}")
set(count 0)
foreach(directory ${directories})
  file(GLOB files "${SOURCE_DIR}/${directory}/*.h"
                  "${SOURCE_DIR}/${directory}/*.cpp")
  if(NOT files)
    message(FATAL_ERROR "${directory} holds no .h or .cpp file")
  endif()
  foreach(file ${files})
    file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
    check_portable("${file}" "${shown}")
    math(EXPR count "${count} + 1")
  endforeach()
endforeach()
message(STATUS "${count} portable files checked")
