# The line is built during compilation, which needs a constexpr std::vector: stop here, with the
# requirement named, rather than deep in a template error.
include(CheckCXXSourceCompiles)

block()
set(CMAKE_CXX_STANDARD 20)
check_cxx_source_compiles([[
#include <vector>
consteval int grown() {
    std::vector<int> numbers{1, 2};
    numbers.push_back(3);
    return static_cast<int>(numbers.size());
}
static_assert(grown() == 3);
int main() { return 0; }
]] SYSCALL_AMD64_HAS_CONSTEXPR_VECTOR)
endblock()

if(NOT SYSCALL_AMD64_HAS_CONSTEXPR_VECTOR)
  message(FATAL_ERROR
    "syscall_amd64 needs C++20 with a constexpr std::vector: GCC 12 or Clang 14 or later, over "
    "libstdc++ 12 or later. ${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION} "
    "(${CMAKE_CXX_COMPILER}) with its standard library has none.")
endif()
