# Runs the include check of one layer, as src/CMakeLists.txt declares it, on
# a tree of one file that includes HEADER, and prints "accepted" when the
# check lets it pass (a refused include stops with the check's message).
#   cmake -DSOURCE_DIR=<project> -DWORK_DIR=<dir> -DLAYER=feldor_runtime
#         -DHEADER=host/posix/posix_host.h -P layer_check.cmake
foreach(variable SOURCE_DIR WORK_DIR LAYER HEADER)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "layer_check.cmake needs -D${variable}=...")
  endif()
endforeach()

include("${SOURCE_DIR}/cmake/FeldorLayers.cmake")

# The layer's declaration, taken from the build itself.
file(STRINGS "${SOURCE_DIR}/src/CMakeLists.txt" declaration
     REGEX "^feldor_layer\\(${LAYER} ")
list(LENGTH declaration found)
if(NOT found EQUAL 1)
  message(FATAL_ERROR "src/CMakeLists.txt declares ${LAYER} ${found} times")
endif()
string(REGEX REPLACE "^feldor_layer\\(${LAYER} ([^ )]+).*" "\\1" directory
       "${declaration}")

set(PROJECT_SOURCE_DIR "${WORK_DIR}")
file(REMOVE_RECURSE "${WORK_DIR}/src")
file(WRITE "${WORK_DIR}/src/${directory}/probe.cpp"
     "#include <string>\n\n#include \"${HEADER}\"\n")
cmake_language(EVAL CODE "${declaration}")
message(STATUS "accepted")
