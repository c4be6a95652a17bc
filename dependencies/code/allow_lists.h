// The x86-64 system-call allow-lists and the numbers in front of them, in output order, repeats kept.
#pragma once

#include <array>
#include <cstdint>

// Each entry is X(number, kernel name); only the numbers reach the program,
// the names let a build on an x86-64 Linux host check them against the kernel.
// The leading numbers are the line's own, in front of the lists.
#define LEADING_SYSCALLS_TABLE(X) \
    X(318, getrandom)             \
    X(334, rseq)                  \
    X(307, sendmmsg)

// Row order is output order, so moving a row changes the line. ioctl stands here twice, and rseq
// and getrandom also lead the line; dropping such a repeat would change the output too.
#define ALLOW_SYSCALLS_TABLE(X) \
    X(262, newfstatat)          \
    X(16, ioctl)                \
    X(8, lseek)                 \
    X(217, getdents64)          \
    X(1, write)                 \
    X(3, close)                 \
    X(257, openat)              \
    X(0, read)                  \
    X(202, futex)               \
    X(9, mmap)                  \
    X(12, brk)                  \
    X(10, mprotect)             \
    X(11, munmap)               \
    X(15, rt_sigreturn)         \
    X(25, mremap)               \
    X(105, setuid)              \
    X(106, setgid)              \
    X(102, getuid)              \
    X(39, getpid)               \
    X(110, getppid)             \
    X(186, gettid)              \
    X(60, exit)                 \
    X(231, exit_group)          \
    X(234, tgkill)              \
    X(13, rt_sigaction)         \
    X(16, ioctl)                \
    X(24, sched_yield)          \
    X(273, set_robust_list)     \
    X(274, get_robust_list)     \
    X(334, rseq)                \
    X(228, clock_gettime)       \
    X(96, gettimeofday)         \
    X(35, nanosleep)            \
    X(291, epoll_create1)       \
    X(233, epoll_ctl)           \
    X(230, clock_nanosleep)     \
    X(270, pselect6)            \
    X(201, time)                \
    X(14, rt_sigprocmask)       \
    X(131, sigaltstack)         \
    X(318, getrandom)

// These three follow straight after the list above, so the line runs 131,318,56,258,83,41 where
// the lists meet.
#define ALLOW_ERROR_SYSCALLS_TABLE(X) \
    X(56, clone)                      \
    X(258, mkdirat)                   \
    X(83, mkdir)

// The last list: its final number, 281, is the one before the line feed. sendmmsg is also among
// the leading numbers, and both places are printed.
#define ALLOW_NETWORK_SYSCALLS_TABLE(X) \
    X(41, socket)                       \
    X(42, connect)                      \
    X(49, bind)                         \
    X(50, listen)                       \
    X(43, accept)                       \
    X(44, sendto)                       \
    X(45, recvfrom)                     \
    X(51, getsockname)                  \
    X(47, recvmsg)                      \
    X(52, getpeername)                  \
    X(54, setsockopt)                   \
    X(271, ppoll)                       \
    X(63, uname)                        \
    X(46, sendmsg)                      \
    X(307, sendmmsg)                    \
    X(55, getsockopt)                   \
    X(5, fstat)                         \
    X(72, fcntl)                        \
    X(138, fstatfs)                     \
    X(7, poll)                          \
    X(281, epoll_pwait)

// Keeps the number and drops the name: X(318, getrandom) becomes "318,". The comma left after the
// last row is allowed in a braced list.
#define ALLOW_NUMBER(number, name) number,

// The array length is deduced from the rows, so no count needs updating when one is added. The
// element type is spelled out because the bare literals would make it int.
inline constexpr auto LEADING_SYSCALLS = std::to_array<std::int64_t>({LEADING_SYSCALLS_TABLE(ALLOW_NUMBER)});
// Being constexpr, the numbers can be turned into text while the program is built, which
// syscallLine relies on.
inline constexpr auto ALLOW_SYSCALLS = std::to_array<std::int64_t>({ALLOW_SYSCALLS_TABLE(ALLOW_NUMBER)});
inline constexpr auto ALLOW_ERROR_SYSCALLS =
    std::to_array<std::int64_t>({ALLOW_ERROR_SYSCALLS_TABLE(ALLOW_NUMBER)});
// With this list's 21 numbers the line holds 68: 3 leading, 41, 3 and 21.
inline constexpr auto ALLOW_NETWORK_SYSCALLS =
    std::to_array<std::int64_t>({ALLOW_NETWORK_SYSCALLS_TABLE(ALLOW_NUMBER)});

#undef ALLOW_NUMBER
