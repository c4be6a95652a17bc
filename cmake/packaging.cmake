# `cpack` in a build tree: a .deb and a .tar.gz, named with the version, holding a stripped
# program and its man page.
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PACKAGE_VENDOR "syscall_amd64")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION "syscall_amd64 prints three fixed allow-lists of x86-64 Linux system-call
numbers, behind three leading numbers, as one line of comma-separated
decimal numbers, for tools that build a system-call filter from it.")
set(CPACK_STRIP_FILES ON)
set(CPACK_SYSTEM_NAME Linux-${CMAKE_SYSTEM_PROCESSOR})
if(NOT DEFINED CPACK_PACKAGE_CONTACT)
  set(CPACK_PACKAGE_CONTACT "syscall_amd64 maintainers <maintainers@syscall-amd64.invalid>")
endif()

# Debian names allow no underscore, and the architecture is the target's, not the build machine's.
set(CPACK_DEBIAN_PACKAGE_NAME syscall-amd64)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|amd64|AMD64)$")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
endif()

include(CPack)
