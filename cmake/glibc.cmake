# The platform's C library: fortified and, except under the sanitizers, linked statically.
add_library(syscall_amd64_libc INTERFACE)
if(NOT SYSCALL_AMD64_SANITIZE)
  # Fortify wants optimisation and bypasses the sanitizers' interceptors, so only here.
  target_compile_options(syscall_amd64_libc INTERFACE -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3)
  # -static, not -static-pie: self-relocation costs 40-75% more instructions a run, and with no input there is nothing to aim at.
  target_link_options(syscall_amd64_libc INTERFACE -static)
endif()
