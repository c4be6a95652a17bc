# `cpack` in a build tree: a .deb, a .tar.gz and, where rpmbuild exists, an .rpm, named with the
# version, holding the stripped program, its man page and its CMake package. With
# SOURCE_DATE_EPOCH set, two packagings of a commit are byte for byte the same.
set(CPACK_GENERATOR DEB TGZ)
find_program(SYSCALL_AMD64_RPMBUILD rpmbuild DOC "rpmbuild, for the .rpm package")
if(SYSCALL_AMD64_RPMBUILD)
  list(APPEND CPACK_GENERATOR RPM)
endif()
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
include(cmake/debian.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian-files.cmake)

set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_RELEASE 1)
set(CPACK_RPM_PACKAGE_GROUP "Development/Tools")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
# The files are the package's own, and the system owns the directories they go in.
set(CPACK_RPM_SPEC_MORE_DEFINE "%define _build_id_links none")
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
  /usr/share/man /usr/share/man/man1 /usr/${CMAKE_INSTALL_LIBDIR}/cmake)

include(CPack)
