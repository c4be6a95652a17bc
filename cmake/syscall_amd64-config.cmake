# syscall_amd64's CMake package: the imported executable syscall_amd64::syscall_amd64.
include(${CMAKE_CURRENT_LIST_DIR}/syscall_amd64-targets.cmake)
