# What a Debian package needs beyond the installed files: a changelog made from CHANGELOG.md and
# the lintian override for the static program. CPack copies them in (cpack-pre-build.cmake).

# CPack hands on only CPACK_ variables to the script that copies these in.
set(CPACK_SYSCALL_AMD64_DEBIAN_DIR ${PROJECT_BINARY_DIR}/debian)
syscall_amd64_changelog(debian ${CPACK_DEBIAN_PACKAGE_NAME} "${CPACK_PACKAGE_CONTACT}" changelog)
file(WRITE ${CPACK_SYSCALL_AMD64_DEBIAN_DIR}/changelog "${changelog}")
syscall_amd64_gzip(${CPACK_SYSCALL_AMD64_DEBIAN_DIR}/changelog ${CPACK_SYSCALL_AMD64_DEBIAN_DIR}/changelog.gz)
file(WRITE ${CPACK_SYSCALL_AMD64_DEBIAN_DIR}/${CPACK_DEBIAN_PACKAGE_NAME}
  "# Static by design: it needs no shared library when it runs, so it works in a bare container,\n"
  "# a chroot or a build sandbox that a filter is being made for.\n"
  "${CPACK_DEBIAN_PACKAGE_NAME}: statically-linked-binary\n")
