# The program and its man page, where a Unix user looks for them; on top, packages of both.
include(GNUInstallDirs)
install(TARGETS syscall_amd64)
install(FILES dependencies/code/syscall_amd64.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

if(PROJECT_IS_TOP_LEVEL)
  include(cmake/packaging.cmake)
endif()
