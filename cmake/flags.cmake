# Compile and link flags, set on targets, never globally.
include(CheckCXXCompilerFlag)

# The language level, strict warnings and path maps of every target here. Call it first: options
# that a target adds afterwards come later on the command line, so they win.
function(syscall_amd64_common_flags target)
  target_compile_features(${target} PRIVATE cxx_std_20)
  if(SYSCALL_AMD64_WARNINGS_AS_ERRORS)
    set_target_properties(${target} PROPERTIES COMPILE_WARNING_AS_ERROR ON)
  endif()
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow -Wold-style-cast
    -Wformat=2 -Werror=format-security
    # Keep the checkout's and the build's paths out of the binaries, so two builds of a commit match.
    -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
    -ffile-prefix-map=${PROJECT_BINARY_DIR}/=)
  if(SYSCALL_AMD64_SANITIZE)
    target_compile_options(${target} PRIVATE
      -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# The same for C, which the seccomp example's loader is written in, to be copied into programs in
# either language. No sanitizer: the programs that use it run under the filter, which a
# sanitizer's runtime calls would break.
function(syscall_amd64_c_flags target)
  target_compile_features(${target} PRIVATE c_std_11)
  set_target_properties(${target} PROPERTIES C_EXTENSIONS OFF)
  if(SYSCALL_AMD64_WARNINGS_AS_ERRORS)
    set_target_properties(${target} PROPERTIES COMPILE_WARNING_AS_ERROR ON)
  endif()
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow -Wstrict-prototypes
    -Wmissing-prototypes -Wformat=2 -Werror=format-security
    -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
    -ffile-prefix-map=${PROJECT_BINARY_DIR}/=)
endfunction()

# Hardening that depends on the target machine, kept where the compiler takes it without a
# word: Clang only warns about a flag for another machine.
block(PROPAGATE syscall_amd64_hardening)
  set(CMAKE_REQUIRED_FLAGS -Werror)
  foreach(flag IN ITEMS
      -fcf-protection=full          # x86
      -mbranch-protection=standard) # Arm
    string(MAKE_C_IDENTIFIER "SYSCALL_AMD64_HAS${flag}" supported)
    check_cxx_compiler_flag(${flag} ${supported})
    if(${supported})
      list(APPEND syscall_amd64_hardening ${flag})
    endif()
  endforeach()
endblock()

# The program's own hardening; the C library's part is in its file.
function(syscall_amd64_harden target)
  target_compile_options(${target} PRIVATE
    -D_GLIBCXX_ASSERTIONS -fstack-protector-strong -fstack-clash-protection ${syscall_amd64_hardening})
  target_link_options(${target} PRIVATE -Wl,-z,relro -Wl,-z,now -Wl,-z,noexecstack)
endfunction()

# Drops the compilers' identification strings (.comment) from the linked program, as
# distributions do when they strip: they serve no user and every static libc object adds one.
# GNU objcopy, since llvm-objcopy 14 cannot rewrite a static glibc program.
find_program(SYSCALL_AMD64_OBJCOPY NAMES ${CMAKE_LIBRARY_ARCHITECTURE}-objcopy objcopy
  DOC "GNU objcopy, to drop .comment from the program")
function(syscall_amd64_drop_comment target)
  if(SYSCALL_AMD64_OBJCOPY)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${SYSCALL_AMD64_OBJCOPY} --remove-section=.comment $<TARGET_FILE:${target}>)
  endif()
endfunction()
