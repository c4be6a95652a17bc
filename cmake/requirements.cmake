# The line is built during compilation, which needs a constexpr std::vector: stop here, with the
# requirement named, rather than deep in a template error. The oldest compilers that have one
# (.ci/run reads these lines, and BUILDING.md says the same):
set(syscall_amd64_oldest_gcc 12)
set(syscall_amd64_oldest_clang 14)
set(syscall_amd64_oldest_libstdcxx 12)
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
    "syscall_amd64 needs C++20 with a constexpr std::vector: GCC ${syscall_amd64_oldest_gcc} or "
    "Clang ${syscall_amd64_oldest_clang} or later, over libstdc++ ${syscall_amd64_oldest_libstdcxx} or "
    "later. ${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION} "
    "(${CMAKE_CXX_COMPILER}) with its standard library has none.")
endif()
