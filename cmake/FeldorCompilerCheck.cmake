# Stops configuring, with a message that says why, when the C++ compiler
# and its library lack what the program is written in: C++20 with
# std::source_location, which every error uses to name its call site.
include(CheckCXXSourceCompiles)

set(CMAKE_REQUIRED_FLAGS "${CMAKE_CXX20_STANDARD_COMPILE_OPTION}")
check_cxx_source_compiles([[
#include <source_location>
int main() {
  constexpr auto here = std::source_location::current();
  return static_cast<int>(here.line()) > 0 ? 0 : 1;
}
]] FELDOR_HAS_SOURCE_LOCATION)
unset(CMAKE_REQUIRED_FLAGS)

if(NOT FELDOR_HAS_SOURCE_LOCATION)
  message(FATAL_ERROR
    "${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION} with its C++ "
    "library has no usable std::source_location, which feldor needs "
    "(GCC 11 or later, or Clang 16 or later). Choose another compiler, e.g. "
    "cmake --preset default -DCMAKE_CXX_COMPILER=g++ in a fresh build "
    "directory.")
endif()
