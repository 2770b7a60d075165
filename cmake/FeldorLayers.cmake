# The program is built in layers, each a library of its own, and each layer
# may include only the headers of the layers below it:
#
#   feldor (main.cpp)  ->  program  ->  convert  ->  runtime  ->  host
#                                                  posix host -> host
#
# All headers are included from src/ ("runtime/text/byte_string.h"), so the
# compiler alone would let any file include any other. feldor_layer() reads
# the includes of a layer's files and stops at the first one that reaches
# into a layer it may not use. It checks only where it runs as a script
# (cmake/check_layers.cmake, the test `layers.source_tree`): in the build
# itself it declares and reads nothing, so that an edit does not configure
# the build again.

# feldor_layer(TARGET DIRECTORY ALLOWED...): the sources and headers below
# src/DIRECTORY belong to TARGET and may include only what ALLOWED names:
# a header by its path below src/ ("host/host.h"), or a directory below src/
# ("runtime", "host/posix") for every header under it. A directory takes in
# its subdirectories: "host" would let a layer reach host/posix/ too, so the
# layers above the host name its one header, host/host.h.
function(feldor_layer target directory)
  if(NOT CMAKE_SCRIPT_MODE_FILE)
    return()
  endif()
  set(allowed ${ARGN})
  file(GLOB_RECURSE layer_files
       "${PROJECT_SOURCE_DIR}/src/${directory}/*.h"
       "${PROJECT_SOURCE_DIR}/src/${directory}/*.cpp")
  list(JOIN allowed ", " allowed_text)
  foreach(file ${layer_files})
    file(STRINGS "${file}" includes REGEX "^#include \"")
    foreach(line ${includes})
      string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" header "${line}")
      set(permitted FALSE)
      foreach(entry ${allowed})
        if(entry MATCHES "\\.h$")
          if(header STREQUAL entry)
            set(permitted TRUE)
          endif()
        else()
          string(LENGTH "${entry}/" prefix_length)
          string(SUBSTRING "${header}/" 0 ${prefix_length} head)
          if(head STREQUAL "${entry}/")
            set(permitted TRUE)
          endif()
        endif()
      endforeach()
      if(NOT permitted)
        file(RELATIVE_PATH shown "${PROJECT_SOURCE_DIR}" "${file}")
        message(FATAL_ERROR
          "${shown} includes \"${header}\": the ${target} layer may include "
          "only ${allowed_text}")
      endif()
    endforeach()
  endforeach()
endfunction()
