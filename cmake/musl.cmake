# musl in place of glibc: a start-up of about a thousand instructions that never reads the
# environment. The program uses libstdc++ only while compiling, so libstdc++'s headers sit over
# musl's and nothing of it is linked. Every path comes from the compiler and the installed musl.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  message(FATAL_ERROR "syscall_amd64: the musl build needs GCC, which links through musl's specs file; "
    "this is ${CMAKE_CXX_COMPILER_ID}")
endif()
if(SYSCALL_AMD64_SANITIZE)
  message(FATAL_ERROR "syscall_amd64: the sanitizers need glibc; turn off SYSCALL_AMD64_SANITIZE for musl")
endif()

find_file(SYSCALL_AMD64_MUSL_SPECS musl-gcc.specs
  PATHS /usr/lib/${CMAKE_SYSTEM_PROCESSOR}-linux-musl /usr/lib/musl/lib /usr/local/musl/lib
  DOC "musl's gcc specs file"
  NO_DEFAULT_PATH)
if(NOT SYSCALL_AMD64_MUSL_SPECS)
  message(FATAL_ERROR "syscall_amd64: musl is not installed: no musl-gcc.specs found (Debian: musl-tools), "
    "or set SYSCALL_AMD64_MUSL_SPECS to its path")
endif()
file(STRINGS ${SYSCALL_AMD64_MUSL_SPECS} musl_cpp_options REGEX "-isystem" LIMIT_COUNT 1)
string(REGEX MATCH "-isystem +([^ ]+)" musl_include "${musl_cpp_options}")
set(musl_include ${CMAKE_MATCH_1})
if(NOT EXISTS ${musl_include}/stdlib.h)
  message(FATAL_ERROR "syscall_amd64: ${SYSCALL_AMD64_MUSL_SPECS} names no musl include directory")
endif()

execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include
  OUTPUT_VARIABLE compiler_include OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(libstdcxx_include ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES})
list(FILTER libstdcxx_include INCLUDE REGEX "/c\\+\\+/")

add_library(syscall_amd64_libc INTERFACE)
target_compile_options(syscall_amd64_libc INTERFACE -nostdinc)
foreach(dir IN LISTS libstdcxx_include compiler_include musl_include)
  target_compile_options(syscall_amd64_libc INTERFACE "SHELL:-isystem ${dir}")
endforeach()
# libstdc++'s configuration tests glibc's version macro in #if; musl has none. (A definition
# with parameters is not portable as a compile definition, so it goes as an option.)
target_compile_options(syscall_amd64_libc INTERFACE "-D__GLIBC_PREREQ(major,minor)=0")
# No loader runs in a static musl binary to make its relocated data read-only.
target_compile_definitions(syscall_amd64_libc INTERFACE SYSCALL_AMD64_PROTECT_RELRO)
target_link_options(syscall_amd64_libc INTERFACE "SHELL:-specs ${SYSCALL_AMD64_MUSL_SPECS}" -static)
