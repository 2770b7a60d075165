# Checks the includes of every layer that src/CMakeLists.txt declares, on
# the source tree as it is (see FeldorLayers.cmake); stops at the first
# include that reaches into a layer it may not use.
#   cmake -DSOURCE_DIR=<project> -P cmake/check_layers.cmake
if(NOT DEFINED SOURCE_DIR)
  message(FATAL_ERROR "check_layers.cmake needs -DSOURCE_DIR=...")
endif()
include("${SOURCE_DIR}/cmake/FeldorLayers.cmake")
set(PROJECT_SOURCE_DIR "${SOURCE_DIR}")
file(STRINGS "${SOURCE_DIR}/src/CMakeLists.txt" declarations
     REGEX "^feldor_layer\\(")
list(LENGTH declarations count)
if(count EQUAL 0)
  message(FATAL_ERROR "src/CMakeLists.txt declares no layer")
endif()
foreach(declaration ${declarations})
  cmake_language(EVAL CODE "${declaration}")
endforeach()
message(STATUS "${count} layers checked")
