# Run by cpack once a package's files are staged, before it builds the package
# (CPACK_PRE_BUILD_SCRIPTS): the .deb alone gets the changelog and the lintian
# override that cmake/debian.cmake made.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(root ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
  file(COPY ${CPACK_SYSCALL_AMD64_DEBIAN_DIR}/changelog.gz
    DESTINATION ${root}/share/doc/${CPACK_DEBIAN_PACKAGE_NAME})
  file(COPY ${CPACK_SYSCALL_AMD64_DEBIAN_DIR}/${CPACK_DEBIAN_PACKAGE_NAME}
    DESTINATION ${root}/share/lintian/overrides)
endif()
