# The program, its man page and its CMake package, where a Unix user and find_package look for
# them, in one install component each.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

find_program(SYSCALL_AMD64_GZIP gzip REQUIRED DOC "gzip, for the installed man page")
# Compresses a file as Debian wants it: at most, and without a name or time, so it reproduces.
function(syscall_amd64_gzip input output)
  execute_process(COMMAND ${SYSCALL_AMD64_GZIP} -9 -n -c INPUT_FILE ${input} OUTPUT_FILE ${output}
    COMMAND_ERROR_IS_FATAL ANY)
endfunction()

install(TARGETS syscall_amd64 EXPORT syscall_amd64_targets COMPONENT syscall_amd64_program)

# The page's footer names the version in project(), and its date is the release's.
include(cmake/changelog.cmake)
configure_file(dependencies/code/syscall_amd64.1.in syscall_amd64.1 @ONLY)
syscall_amd64_gzip(${PROJECT_BINARY_DIR}/syscall_amd64.1 ${PROJECT_BINARY_DIR}/syscall_amd64.1.gz)
install(FILES ${PROJECT_BINARY_DIR}/syscall_amd64.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
  COMPONENT syscall_amd64_manual)

# find_package(syscall_amd64 1.0 CONFIG) gives the imported executable syscall_amd64::syscall_amd64.
# A request for 1.0 up to this version is met, one for a later version or another major is not;
# the pointer size is no concern, since the tool runs on the build machine.
set(syscall_amd64_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/syscall_amd64)
install(EXPORT syscall_amd64_targets NAMESPACE syscall_amd64:: FILE syscall_amd64-targets.cmake
  DESTINATION ${syscall_amd64_cmake_dir} COMPONENT syscall_amd64_cmake)
write_basic_package_version_file(syscall_amd64-config-version.cmake
  COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES cmake/syscall_amd64-config.cmake ${PROJECT_BINARY_DIR}/syscall_amd64-config-version.cmake
  DESTINATION ${syscall_amd64_cmake_dir} COMPONENT syscall_amd64_cmake)
