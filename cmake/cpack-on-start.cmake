# Run by cpack as it starts on each package (CPACK_PROJECT_CONFIG_FILE): the one time every package of a release carries, so that
# two packagings are byte for byte the same. A SOURCE_DATE_EPOCH the caller set wins; then the
# commit's time in a git checkout; then, as in a release tarball, the latest CHANGELOG.md entry's
# date.
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(epoch ${CPACK_SYSCALL_AMD64_RELEASE_EPOCH})
  if(CPACK_SYSCALL_AMD64_GIT AND EXISTS "${CPACK_SYSCALL_AMD64_SOURCE_DIR}/.git")
    execute_process(COMMAND ${CPACK_SYSCALL_AMD64_GIT} -C ${CPACK_SYSCALL_AMD64_SOURCE_DIR} log -1 --format=%ct
      OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(commit_time MATCHES "^[0-9]+$")
      set(epoch ${commit_time})
    endif()
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
elseif(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  message(FATAL_ERROR "syscall_amd64: SOURCE_DATE_EPOCH is '$ENV{SOURCE_DATE_EPOCH}', not a count of seconds")
endif()
