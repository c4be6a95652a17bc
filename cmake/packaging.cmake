# `cpack` in a build tree: a .deb, a .tar.gz and, where rpmbuild exists, an .rpm, named with the
# version, holding the stripped program, its man page and its CMake package, each the same byte
# for byte wherever it is made (cpack-on-start.cmake). `cpack --config CPackSourceConfig.cmake`
# makes the source tarball. It comes after install.cmake, whose rules and helpers it uses.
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
find_program(SYSCALL_AMD64_GIT git DOC "git, for the commit's time that packages carry")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack-on-start.cmake)
set(CPACK_SYSCALL_AMD64_GIT ${SYSCALL_AMD64_GIT})
set(CPACK_SYSCALL_AMD64_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_SYSCALL_AMD64_RELEASE_EPOCH ${syscall_amd64_release_epoch})

include(cmake/debian.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/cpack-pre-build.cmake)

set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_RELEASE 1)
set(CPACK_RPM_PACKAGE_GROUP "Development/Tools")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
syscall_amd64_changelog(rpm ${PROJECT_NAME} "${CPACK_PACKAGE_CONTACT}" rpm_changelog)
file(WRITE ${PROJECT_BINARY_DIR}/rpm/changelog "${rpm_changelog}")
set(CPACK_RPM_CHANGELOG_FILE ${PROJECT_BINARY_DIR}/rpm/changelog)
# The files are the package's own, and the system owns the directories they go in. The build
# time and the files' times are SOURCE_DATE_EPOCH, and the build host is no one machine.
set(CPACK_RPM_SPEC_MORE_DEFINE "%define _build_id_links none
%define use_source_date_epoch_as_buildtime 1
%define clamp_mtime_to_source_date_epoch 1
%define _buildhost reproducible")
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
  /usr/share/man /usr/share/man/man1 /usr/${CMAKE_INSTALL_LIBDIR}/cmake)

# The source tarball: the tree, without version control, build trees or CPack's scratch. CPack
# writes these regular expressions into its config file unescaped, hence the doubled backslashes.
set(CPACK_SOURCE_GENERATOR TGZ)
string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\\\\\1" source_dir "${PROJECT_SOURCE_DIR}")
set(CPACK_SOURCE_IGNORE_FILES "^${source_dir}/\\\\.git(/|$)" "^${source_dir}/build/" "/_CPack_Packages/")
cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${PROJECT_BINARY_DIR}" NORMALIZE binary_in_source)
if(binary_in_source AND NOT PROJECT_BINARY_DIR STREQUAL PROJECT_SOURCE_DIR)
  string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\\\\\1" binary_dir "${PROJECT_BINARY_DIR}")
  list(APPEND CPACK_SOURCE_IGNORE_FILES "^${binary_dir}/")
endif()

include(CPack)
