/* The narrowed calls' cases, one home for tests/seccomp/under_filter.c, which tries them in a process,
 * and the tests, which also run each in the filter's BPF:
 *
 *   CASE(name, who, answer, call, first three arguments, how under_filter.c makes the call)
 *
 * The answer is the errno the filter gives, or 0 for a call it allows. who is ANY_USER, or
 * ROOT_ONLY for a case that takes a privilege uid 65534 never has, or BPF_ONLY for one that is
 * not tried in a process (it would take the host's console, hang up the terminal, or needs what
 * a test cannot set up). The arguments are the call's as the process makes it, pointers as 0. */
#ifndef DOORS_H
#define DOORS_H

/* Before the kernel's netfilter headers, which would otherwise define their structs again. */
#include <net/if.h>
#include <netinet/in.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/futex.h>
#include <linux/if_ether.h>
#include <linux/netfilter/ipset/ip_set.h>
#include <linux/netfilter_arp/arp_tables.h>
#include <linux/netfilter_bridge/ebtables.h>
#include <linux/netfilter_ipv4.h>
#include <linux/netfilter_ipv4/ip_tables.h>
#include <linux/netfilter_ipv6/ip6_tables.h>
#include <linux/netlink.h>
#include <linux/sched.h>
#include <netinet/tcp.h>
#include <netinet/udp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <termios.h>
#include <time.h>

/* ETH_P_ALL in network order: every protocol, as a capture asks. */
#define ETH_P_ALL_NETWORK 0x0300

/* The id of the CPU clock of process pid, as the kernel makes it: negative. */
#define CPU_CLOCK_OF(pid) (~(pid) * 8 + 2)

/* Bits above the 32 the kernel reads. */
#define HIGH_BITS 0xffffffff00000000ULL

/* arptables' revision query of matches, 98, which its header no longer names. */
#define ARPT_BASE_CTL_PLUS_2 (ARPT_BASE_CTL + 2)

/* The firewall's and IPsec's options at their level, as setsockopt and as getsockopt name each. */
#define FIREWALL_OPTIONS(CASE)                                                             \
    BOTH_CALLS(CASE, IPPROTO_IP, IP_IPSEC_POLICY, IP_IPSEC_POLICY)                         \
    BOTH_CALLS(CASE, IPPROTO_IP, IP_XFRM_POLICY, IP_XFRM_POLICY)                           \
    BOTH_CALLS(CASE, IPPROTO_IP, SO_IP_SET, SO_IP_SET)                                     \
    BOTH_CALLS(CASE, IPPROTO_IP, IPT_SO_SET_REPLACE, IPT_SO_GET_INFO)                      \
    BOTH_CALLS(CASE, IPPROTO_IP, IPT_SO_SET_ADD_COUNTERS, IPT_SO_GET_ENTRIES)              \
    BOTH_CALLS(CASE, IPPROTO_IP, IPT_SO_GET_REVISION_MATCH, IPT_SO_GET_REVISION_MATCH)     \
    BOTH_CALLS(CASE, IPPROTO_IP, IPT_SO_GET_REVISION_TARGET, IPT_SO_GET_REVISION_TARGET)   \
    BOTH_CALLS(CASE, IPPROTO_IP, ARPT_SO_SET_REPLACE, ARPT_SO_GET_INFO)                    \
    BOTH_CALLS(CASE, IPPROTO_IP, ARPT_SO_SET_ADD_COUNTERS, ARPT_SO_GET_ENTRIES)            \
    BOTH_CALLS(CASE, IPPROTO_IP, ARPT_BASE_CTL_PLUS_2, ARPT_BASE_CTL_PLUS_2)               \
    BOTH_CALLS(CASE, IPPROTO_IP, ARPT_SO_GET_REVISION_TARGET, ARPT_SO_GET_REVISION_TARGET) \
    BOTH_CALLS(CASE, IPPROTO_IP, EBT_SO_SET_ENTRIES, EBT_SO_GET_INFO)                      \
    BOTH_CALLS(CASE, IPPROTO_IP, EBT_SO_SET_COUNTERS, EBT_SO_GET_ENTRIES)                  \
    BOTH_CALLS(CASE, IPPROTO_IP, EBT_SO_GET_INIT_INFO, EBT_SO_GET_INIT_INFO)               \
    BOTH_CALLS(CASE, IPPROTO_IP, EBT_SO_GET_INIT_ENTRIES, EBT_SO_GET_INIT_ENTRIES)         \
    BOTH_CALLS(CASE, IPPROTO_IPV6, IPV6_IPSEC_POLICY, IPV6_IPSEC_POLICY)                   \
    BOTH_CALLS(CASE, IPPROTO_IPV6, IPV6_XFRM_POLICY, IPV6_XFRM_POLICY)                     \
    BOTH_CALLS(CASE, IPPROTO_IPV6, IP6T_SO_SET_REPLACE, IP6T_SO_GET_INFO)                  \
    BOTH_CALLS(CASE, IPPROTO_IPV6, IP6T_SO_SET_ADD_COUNTERS, IP6T_SO_GET_ENTRIES)          \
    BOTH_CALLS(CASE, IPPROTO_IPV6, IP6T_SO_GET_REVISION_MATCH, IP6T_SO_GET_REVISION_MATCH) \
    BOTH_CALLS(CASE, IPPROTO_IPV6, IP6T_SO_GET_REVISION_TARGET, IP6T_SO_GET_REVISION_TARGET)
/* Makes two cases from one row: IPT_SO_SET_REPLACE with IPT_SO_GET_INFO gives
   set_IPT_SO_SET_REPLACE and get_IPT_SO_GET_INFO. The prefix keeps the names apart where both
   calls take the same option, as SO_IP_SET does. Pasting uses an option's spelling, not its value,
   so each must be a single token, which is why ARPT_BASE_CTL_PLUS_2 has a name of its own. Call
   this straight from a list: a macro passing the option on as its own parameter would expand it
   first and paste the number. Both cases are BPF_ONLY, so the last 0 stands where a way to make
   the call would go. */
#define BOTH_CALLS(CASE, level, set, get)                                    \
    CASE(set_##set, BPF_ONLY, ENOPROTOOPT, SYS_setsockopt, 0, level, set, 0) \
    CASE(get_##get, BPF_ONLY, ENOPROTOOPT, SYS_getsockopt, 0, level, get, 0)

/* The doors the filter shuts: each opens here without the filter and is shut under it. */
#define SHUT_DOORS(CASE)                                                                                     \
    CASE(clone_newuser_newnet, ANY_USER, EPERM, SYS_clone, CLONE_NEWUSER | CLONE_NEWNET | SIGCHLD, 0, 0,     \
         cloned(CLONE_NEWUSER | CLONE_NEWNET))                                                               \
    CASE(clone_newpid, ROOT_ONLY, EPERM, SYS_clone, CLONE_NEWPID | SIGCHLD, 0, 0, cloned(CLONE_NEWPID))      \
    CASE(clone_newns, BPF_ONLY, EPERM, SYS_clone, CLONE_NEWNS | SIGCHLD, 0, 0, 0)                            \
    CASE(clone_newuts, BPF_ONLY, EPERM, SYS_clone, CLONE_NEWUTS | SIGCHLD, 0, 0, 0)                          \
    CASE(clone_newipc, BPF_ONLY, EPERM, SYS_clone, CLONE_NEWIPC | SIGCHLD, 0, 0, 0)                          \
    CASE(clone_newcgroup, BPF_ONLY, EPERM, SYS_clone, CLONE_NEWCGROUP | SIGCHLD, 0, 0, 0)                    \
    CASE(clone_parent, ANY_USER, EPERM, SYS_clone, CLONE_PARENT | SIGCHLD, 0, 0, inChild(siblingMade))       \
    CASE(clone_parent_thread, BPF_ONLY, EPERM, SYS_clone,                                                    \
         CLONE_PARENT | CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND | CLONE_THREAD, 0, 0, 0)           \
    CASE(socket_packet, ROOT_ONLY, EAFNOSUPPORT, SYS_socket, AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0,          \
         socketOf(AF_PACKET, SOCK_RAW, 0))                                                                   \
    CASE(socket_inet_packet, ROOT_ONLY, EAFNOSUPPORT, SYS_socket, AF_INET, SOCK_PACKET | SOCK_CLOEXEC,       \
         ETH_P_ALL_NETWORK, socketOf(AF_INET, SOCK_PACKET, ETH_P_ALL_NETWORK))                               \
    CASE(socket_inet_packet_high_bits, ROOT_ONLY, EAFNOSUPPORT, SYS_socket, HIGH_BITS | AF_INET,             \
         HIGH_BITS | SOCK_PACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, ETH_P_ALL_NETWORK, inetPacketHighBits())    \
    CASE(socket_alg, ANY_USER, EAFNOSUPPORT, SYS_socket, AF_ALG, SOCK_SEQPACKET | SOCK_CLOEXEC, 0,           \
         socketOf(AF_ALG, SOCK_SEQPACKET, 0))                                                                \
    CASE(socket_vsock, ANY_USER, EAFNOSUPPORT, SYS_socket, AF_VSOCK, SOCK_STREAM | SOCK_CLOEXEC, 0,          \
         socketOf(AF_VSOCK, SOCK_STREAM, 0))                                                                 \
    CASE(netlink_sock_diag, ANY_USER, EPROTONOSUPPORT, SYS_socket, AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC,      \
         NETLINK_SOCK_DIAG, socketOf(AF_NETLINK, SOCK_RAW, NETLINK_SOCK_DIAG))                               \
    CASE(netlink_uevent, ANY_USER, EPROTONOSUPPORT, SYS_socket, AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC,       \
         NETLINK_KOBJECT_UEVENT, socketOf(AF_NETLINK, SOCK_DGRAM, NETLINK_KOBJECT_UEVENT))                   \
    CASE(netlink_generic, ANY_USER, EPROTONOSUPPORT, SYS_socket, AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC,        \
         NETLINK_GENERIC, socketOf(AF_NETLINK, SOCK_RAW, NETLINK_GENERIC))                                   \
    CASE(netlink_netfilter, ANY_USER, EPROTONOSUPPORT, SYS_socket, AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC,      \
         NETLINK_NETFILTER, socketOf(AF_NETLINK, SOCK_RAW, NETLINK_NETFILTER))                               \
    CASE(netlink_audit, BPF_ONLY, EPROTONOSUPPORT, SYS_socket, AF_NETLINK, SOCK_RAW, NETLINK_AUDIT, 0)       \
    CASE(socket_mptcp, ANY_USER, EPROTONOSUPPORT, SYS_socket, AF_INET, SOCK_STREAM | SOCK_CLOEXEC,           \
         IPPROTO_MPTCP, socketOf(AF_INET, SOCK_STREAM, IPPROTO_MPTCP))                                       \
    CASE(socket_mptcp6, ANY_USER, EPROTONOSUPPORT, SYS_socket, AF_INET6, SOCK_STREAM | SOCK_CLOEXEC,         \
         IPPROTO_MPTCP, socketOf(AF_INET6, SOCK_STREAM, IPPROTO_MPTCP))                                      \
    CASE(socket_mptcp_nonblock, BPF_ONLY, EPROTONOSUPPORT, SYS_socket, AF_INET, SOCK_STREAM | SOCK_NONBLOCK, \
         IPPROTO_MPTCP, 0)                                                                                   \
    CASE(socket_mptcp_datagram, BPF_ONLY, EPROTONOSUPPORT, SYS_socket, AF_INET6, SOCK_DGRAM, IPPROTO_MPTCP,  \
         0)                                                                                                  \
    CASE(tiocsti, ANY_USER, EPERM, SYS_ioctl, 0, TIOCSTI, 0, injected(0))                                    \
    CASE(tiocsti_high_bits, ANY_USER, EPERM, SYS_ioctl, 0, HIGH_BITS | TIOCSTI, 0, injected(HIGH_BITS))      \
    CASE(tioclinux, BPF_ONLY, EPERM, SYS_ioctl, 0, TIOCLINUX, 0, 0)                                          \
    CASE(tiocsetd, ANY_USER, EPERM, SYS_ioctl, 0, TIOCSETD, 0, discipline())                                 \
    CASE(tiocspgrp, ANY_USER, EPERM, SYS_ioctl, 0, TIOCSPGRP, 0, foreground())                               \
    CASE(tiocnotty, ANY_USER, EPERM, SYS_ioctl, 0, TIOCNOTTY, 0, inBackgroundJob(terminalGivenUp))           \
    CASE(tcxonc, ANY_USER, EPERM, SYS_ioctl, 0, TCXONC, TCOON, onTerminal(TCXONC, TCOON))                    \
    CASE(tiocexcl, ANY_USER, EPERM, SYS_ioctl, 0, TIOCEXCL, 0, exclusive())                                  \
    CASE(fioasync, ANY_USER, EPERM, SYS_ioctl, 0, FIOASYNC, 0, onTerminalAt(FIOASYNC, 0))                    \
    CASE(fiosetown, ANY_USER, EPERM, SYS_ioctl, 0, FIOSETOWN, 0, socketOwnedByMe(FIOSETOWN))                 \
    CASE(siocspgrp, ANY_USER, EPERM, SYS_ioctl, 0, SIOCSPGRP, 0, socketOwnedByMe(SIOCSPGRP))                 \
    CASE(tiocsctty, ANY_USER, EPERM, SYS_ioctl, 0, TIOCSCTTY, 0, onTerminal(TIOCSCTTY, 0))                   \
    CASE(tioccons, BPF_ONLY, EPERM, SYS_ioctl, 0, TIOCCONS, 0, 0)                                            \
    CASE(tiocvhangup, BPF_ONLY, EPERM, SYS_ioctl, 0, TIOCVHANGUP, 0, 0)                                      \
    CASE(tiocslcktrmios, BPF_ONLY, EPERM, SYS_ioctl, 0, TIOCSLCKTRMIOS, 0, 0)                                \
    CASE(fifreeze, ANY_USER, EPERM, SYS_ioctl, 0, FIFREEZE, 0, freezeAsked(FIFREEZE))                        \
    CASE(fithaw, ANY_USER, EPERM, SYS_ioctl, 0, FITHAW, 0, freezeAsked(FITHAW))                              \
    CASE(f_setfl_o_async, ANY_USER, EPERM, SYS_fcntl, 0, F_SETFL, O_ASYNC, flags(O_ASYNC))                   \
    CASE(f_setfl_o_async_nonblock, BPF_ONLY, EPERM, SYS_fcntl, 0, F_SETFL, O_ASYNC | O_NONBLOCK, 0)          \
    CASE(f_setown, ANY_USER, EPERM, SYS_fcntl, 0, F_SETOWN, 0, fcntlOnTerminal(F_SETOWN, getpid()))          \
    CASE(f_setown_ex, BPF_ONLY, EPERM, SYS_fcntl, 0, F_SETOWN_EX, 0, 0)                                      \
    CASE(f_setsig, ANY_USER, EPERM, SYS_fcntl, 0, F_SETSIG, 0, fcntlOnTerminal(F_SETSIG, 0))                 \
    CASE(f_setlease, ANY_USER, EPERM, SYS_fcntl, 0, F_SETLEASE, F_RDLCK, leased())                           \
    CASE(f_notify, ANY_USER, EPERM, SYS_fcntl, 0, F_NOTIFY, DN_CREATE, watched())                            \
    CASE(other_cpu_clock, ANY_USER, EINVAL, SYS_clock_gettime, CPU_CLOCK_OF(1), 0, 0, otherClock())          \
    CASE(other_cpu_clock_sleep, BPF_ONLY, EINVAL, SYS_clock_nanosleep, CPU_CLOCK_OF(1), 0, 0, 0)             \
    CASE(futex_lock_pi, ANY_USER, ENOSYS, SYS_futex, 0, FUTEX_LOCK_PI_PRIVATE, 0, lockPi())                  \
    CASE(futex_lock_pi_shared, BPF_ONLY, ENOSYS, SYS_futex, 0, FUTEX_LOCK_PI, 0, 0)                          \
    CASE(futex_unlock_pi, BPF_ONLY, ENOSYS, SYS_futex, 0, FUTEX_UNLOCK_PI_PRIVATE, 0, 0)                     \
    CASE(futex_trylock_pi, BPF_ONLY, ENOSYS, SYS_futex, 0, FUTEX_TRYLOCK_PI, 0, 0)                           \
    CASE(futex_wait_requeue_pi, BPF_ONLY, ENOSYS, SYS_futex, 0,                                              \
         FUTEX_WAIT_REQUEUE_PI | FUTEX_PRIVATE_FLAG | FUTEX_CLOCK_REALTIME, 0, 0)                            \
    CASE(futex_cmp_requeue_pi, BPF_ONLY, ENOSYS, SYS_futex, 0, FUTEX_CMP_REQUEUE_PI_PRIVATE, 0, 0)           \
    CASE(futex_lock_pi2, BPF_ONLY, ENOSYS, SYS_futex, 0, FUTEX_LOCK_PI2 | FUTEX_CLOCK_REALTIME, 0, 0)        \
    CASE(futex_cmp_requeue_shared, ANY_USER, ENOSYS, SYS_futex, 0, FUTEX_CMP_REQUEUE, 0,                     \
         waiterReached(FUTEX_CMP_REQUEUE))                                                                   \
    CASE(futex_requeue_shared, BPF_ONLY, ENOSYS, SYS_futex, 0, FUTEX_REQUEUE, 0, 0)                          \
    CASE(futex_cmp_requeue_shared_realtime, BPF_ONLY, ENOSYS, SYS_futex, 0,                                  \
         FUTEX_CMP_REQUEUE | FUTEX_CLOCK_REALTIME, 0, 0)                                                     \
    CASE(get_robust_list_other, ANY_USER, EPERM, SYS_get_robust_list, 1, 0, 0, otherRobustList())            \
    CASE(ipt_so_get_info, ANY_USER, ENOPROTOOPT, SYS_getsockopt, 0, IPPROTO_IP, IPT_SO_GET_INFO,             \
         firewallRead(AF_INET, IPPROTO_IP, IPT_SO_GET_INFO))                                                 \
    CASE(ip6t_so_get_info, ANY_USER, ENOPROTOOPT, SYS_getsockopt, 0, IPPROTO_IPV6, IP6T_SO_GET_INFO,         \
         firewallRead(AF_INET6, IPPROTO_IPV6, IP6T_SO_GET_INFO))                                             \
    CASE(ip_xfrm_policy, ANY_USER, ENOPROTOOPT, SYS_setsockopt, 0, IPPROTO_IP, IP_XFRM_POLICY,               \
         policyCleared(AF_INET, IPPROTO_IP, IP_XFRM_POLICY))                                                 \
    CASE(ipv6_xfrm_policy, ANY_USER, ENOPROTOOPT, SYS_setsockopt, 0, IPPROTO_IPV6, IPV6_XFRM_POLICY,         \
         policyCleared(AF_INET6, IPPROTO_IPV6, IPV6_XFRM_POLICY))                                            \
    CASE(ip_set_version, ANY_USER, ENOPROTOOPT, SYS_getsockopt, 0, IPPROTO_IP, SO_IP_SET, ipSetAsked())      \
    CASE(udp_encap, ANY_USER, ENOPROTOOPT, SYS_setsockopt, 0, IPPROTO_UDP, UDP_ENCAP,                        \
         optionSet(AF_INET, IPPROTO_UDP, UDP_ENCAP))                                                         \
    CASE(udp_encap_inet6, ANY_USER, ENOPROTOOPT, SYS_setsockopt, 0, IPPROTO_UDP, UDP_ENCAP,                  \
         optionSet(AF_INET6, IPPROTO_UDP, UDP_ENCAP))                                                        \
    CASE(udplite_encap, BPF_ONLY, ENOPROTOOPT, SYS_setsockopt, 0, IPPROTO_UDPLITE, UDP_ENCAP, 0)             \
    FIREWALL_OPTIONS(CASE)

/* What programs do through the same calls, which the filter allows. */
#define EVERYDAY_FORMS(CASE)                                                                                 \
    CASE(clone_fork, ANY_USER, 0, SYS_clone, CLONE_CHILD_SETTID | CLONE_CHILD_CLEARTID | SIGCHLD, 0, 0,      \
         forked())                                                                                           \
    CASE(clone_vfork, BPF_ONLY, 0, SYS_clone, CLONE_VM | CLONE_VFORK | SIGCHLD, 0, 0, 0)                     \
    CASE(clone_thread, ANY_USER, 0, SYS_clone,                                                               \
         CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND | CLONE_THREAD | CLONE_SYSVSEM | CLONE_SETTLS |   \
             CLONE_PARENT_SETTID | CLONE_CHILD_CLEARTID,                                                     \
         0, 0, threaded())                                                                                   \
    CASE(socket_inet, ANY_USER, 0, SYS_socket, AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0,                       \
         socketOf(AF_INET, SOCK_STREAM, 0))                                                                  \
    CASE(socket_inet_raw, BPF_ONLY, 0, SYS_socket, AF_INET, SOCK_RAW, 1, 0)                                  \
    CASE(socket_tcp, ANY_USER, 0, SYS_socket, AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP,              \
         socketOf(AF_INET, SOCK_STREAM, IPPROTO_TCP))                                                        \
    CASE(socket_udp, ANY_USER, 0, SYS_socket, AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP,              \
         socketOf(AF_INET6, SOCK_DGRAM, IPPROTO_UDP))                                                        \
    CASE(socket_unix_mptcp_number, BPF_ONLY, 0, SYS_socket, AF_UNIX, SOCK_STREAM, IPPROTO_MPTCP, 0)          \
    CASE(socket_inet6_packet_type, BPF_ONLY, 0, SYS_socket, AF_INET6, SOCK_PACKET, 0, 0)                     \
    CASE(socket_unix, ANY_USER, 0, SYS_socket, AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0,                       \
         socketOf(AF_UNIX, SOCK_STREAM, 0))                                                                  \
    CASE(netlink_route, ANY_USER, 0, SYS_socket, AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE,         \
         socketOf(AF_NETLINK, SOCK_RAW, NETLINK_ROUTE))                                                      \
    CASE(netlink_route_datagram, BPF_ONLY, 0, SYS_socket, AF_NETLINK,                                        \
         SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE, 0)                                        \
    CASE(if_nameindex, ANY_USER, 0, SYS_socket, AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE,          \
         interfaces())                                                                                       \
    CASE(getaddrinfo_numeric, ANY_USER, 0, SYS_socket, AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE,   \
         numericAddress())                                                                                   \
    CASE(tcgets, ANY_USER, 0, SYS_ioctl, 0, TCGETS, 0, terminalAsked())                                      \
    CASE(tcsets, ANY_USER, 0, SYS_ioctl, 0, TCSETS, 0, attributesSet(TCSANOW))                               \
    CASE(tcsetsw, BPF_ONLY, 0, SYS_ioctl, 0, TCSETSW, 0, 0)                                                  \
    CASE(tcsetsf, ANY_USER, 0, SYS_ioctl, 0, TCSETSF, 0, attributesSet(TCSAFLUSH))                           \
    CASE(tiocgwinsz, ANY_USER, 0, SYS_ioctl, 0, TIOCGWINSZ, 0, sizeSet(TIOCGWINSZ))                          \
    CASE(tiocswinsz, ANY_USER, 0, SYS_ioctl, 0, TIOCSWINSZ, 0, sizeSet(TIOCSWINSZ))                          \
    CASE(tcflsh, ANY_USER, 0, SYS_ioctl, 0, TCFLSH, TCIOFLUSH, flushed())                                    \
    CASE(tiocgpgrp, BPF_ONLY, 0, SYS_ioctl, 0, TIOCGPGRP, 0, 0)                                              \
    CASE(tiocgsid, BPF_ONLY, 0, SYS_ioctl, 0, TIOCGSID, 0, 0)                                                \
    CASE(tiocgetd, BPF_ONLY, 0, SYS_ioctl, 0, TIOCGETD, 0, 0)                                                \
    CASE(fionread, BPF_ONLY, 0, SYS_ioctl, 0, FIONREAD, 0, 0)                                                \
    CASE(fionbio, ANY_USER, 0, SYS_ioctl, 0, FIONBIO, 0, onTerminalAt(FIONBIO, 0))                           \
    CASE(fioclex, BPF_ONLY, 0, SYS_ioctl, 0, FIOCLEX, 0, 0)                                                  \
    CASE(fionclex, BPF_ONLY, 0, SYS_ioctl, 0, FIONCLEX, 0, 0)                                                \
    CASE(siocgifconf, BPF_ONLY, 0, SYS_ioctl, 0, SIOCGIFCONF, 0, 0)                                          \
    CASE(siocgifindex, BPF_ONLY, 0, SYS_ioctl, 0, SIOCGIFINDEX, 0, 0)                                        \
    CASE(f_dupfd, BPF_ONLY, 0, SYS_fcntl, 0, F_DUPFD, 0, 0)                                                  \
    CASE(f_dupfd_cloexec, BPF_ONLY, 0, SYS_fcntl, 0, F_DUPFD_CLOEXEC, 0, 0)                                  \
    CASE(f_getfd, BPF_ONLY, 0, SYS_fcntl, 0, F_GETFD, 0, 0)                                                  \
    CASE(f_setfd, BPF_ONLY, 0, SYS_fcntl, 0, F_SETFD, FD_CLOEXEC, 0)                                         \
    CASE(f_getfl, BPF_ONLY, 0, SYS_fcntl, 0, F_GETFL, 0, 0)                                                  \
    CASE(f_setfl_o_nonblock, ANY_USER, 0, SYS_fcntl, 0, F_SETFL, O_NONBLOCK, flags(O_NONBLOCK))              \
    CASE(f_getlk, BPF_ONLY, 0, SYS_fcntl, 0, F_GETLK, 0, 0)                                                  \
    CASE(f_setlk, ANY_USER, 0, SYS_fcntl, 0, F_SETLK, 0, recordLocked(F_SETLK))                              \
    CASE(f_setlkw, BPF_ONLY, 0, SYS_fcntl, 0, F_SETLKW, 0, 0)                                                \
    CASE(f_ofd_setlk, ANY_USER, 0, SYS_fcntl, 0, F_OFD_SETLK, 0, recordLocked(F_OFD_SETLK))                  \
    CASE(f_getown, BPF_ONLY, 0, SYS_fcntl, 0, F_GETOWN, 0, 0)                                                \
    CASE(f_add_seals, BPF_ONLY, 0, SYS_fcntl, 0, F_ADD_SEALS, 0, 0)                                          \
    CASE(f_setpipe_sz, BPF_ONLY, 0, SYS_fcntl, 0, F_SETPIPE_SZ, 4096, 0)                                     \
    CASE(clock_realtime, BPF_ONLY, 0, SYS_clock_gettime, CLOCK_REALTIME, 0, 0, 0)                            \
    CASE(clock_boottime, BPF_ONLY, 0, SYS_clock_gettime, CLOCK_BOOTTIME, 0, 0, 0)                            \
    CASE(clock_process_cputime, ANY_USER, 0, SYS_clock_gettime, CLOCK_PROCESS_CPUTIME_ID, 0, 0,              \
         ownClock(CLOCK_PROCESS_CPUTIME_ID))                                                                 \
    CASE(clock_thread_cputime, ANY_USER, 0, SYS_clock_gettime, CLOCK_THREAD_CPUTIME_ID, 0, 0,                \
         ownClock(CLOCK_THREAD_CPUTIME_ID))                                                                  \
    CASE(clock_nanosleep_monotonic, BPF_ONLY, 0, SYS_clock_nanosleep, CLOCK_MONOTONIC, 0, 0, 0)              \
    CASE(futex_wait, BPF_ONLY, 0, SYS_futex, 0, FUTEX_WAIT_PRIVATE, 0, 0)                                    \
    CASE(futex_wake, BPF_ONLY, 0, SYS_futex, 0, FUTEX_WAKE_PRIVATE, 0, 0)                                    \
    CASE(futex_wake_shared, BPF_ONLY, 0, SYS_futex, 0, FUTEX_WAKE, 0, 0)                                     \
    CASE(futex_cmp_requeue_private, ANY_USER, 0, SYS_futex, 0, FUTEX_CMP_REQUEUE_PRIVATE, 0,                 \
         requeuedPrivately())                                                                                \
    CASE(futex_requeue_private, BPF_ONLY, 0, SYS_futex, 0, FUTEX_REQUEUE_PRIVATE, 0, 0)                      \
    CASE(futex_shared_wait_and_wake, ANY_USER, 0, SYS_futex, 0, FUTEX_WAIT, 0, waiterReached(FUTEX_WAKE))    \
    CASE(futex_wake_op, BPF_ONLY, 0, SYS_futex, 0, FUTEX_WAKE_OP_PRIVATE, 0, 0)                              \
    CASE(futex_wait_bitset, BPF_ONLY, 0, SYS_futex, 0, FUTEX_WAIT_BITSET | FUTEX_CLOCK_REALTIME, 0, 0)       \
    CASE(futex_wake_bitset, BPF_ONLY, 0, SYS_futex, 0, FUTEX_WAKE_BITSET_PRIVATE, 0, 0)                      \
    CASE(contended_mutex, ANY_USER, 0, SYS_futex, 0, FUTEX_WAIT_PRIVATE, 0, contended())                     \
    CASE(get_robust_list_own, ANY_USER, 0, SYS_get_robust_list, 0, 0, 0, ownRobustList())                    \
    CASE(so_reuseaddr, ANY_USER, 0, SYS_setsockopt, 0, SOL_SOCKET, SO_REUSEADDR,                             \
         optionSet(AF_INET, SOL_SOCKET, SO_REUSEADDR))                                                       \
    CASE(so_reuseport, BPF_ONLY, 0, SYS_setsockopt, 0, SOL_SOCKET, SO_REUSEPORT, 0)                          \
    CASE(tcp_nodelay, ANY_USER, 0, SYS_setsockopt, 0, IPPROTO_TCP, TCP_NODELAY,                              \
         optionSet(AF_INET, IPPROTO_TCP, TCP_NODELAY))                                                       \
    CASE(ip_tos, ANY_USER, 0, SYS_setsockopt, 0, IPPROTO_IP, IP_TOS, optionSet(AF_INET, IPPROTO_IP, IP_TOS)) \
    CASE(ip_recverr, BPF_ONLY, 0, SYS_setsockopt, 0, IPPROTO_IP, IP_RECVERR, 0)                              \
    CASE(ip_multicast_loop, BPF_ONLY, 0, SYS_setsockopt, 0, IPPROTO_IP, IP_MULTICAST_LOOP, 0)                \
    CASE(ipv6_unicast_hops, BPF_ONLY, 0, SYS_setsockopt, 0, IPPROTO_IPV6, IPV6_UNICAST_HOPS, 0)              \
    CASE(ipv6_v6only, ANY_USER, 0, SYS_setsockopt, 0, IPPROTO_IPV6, IPV6_V6ONLY,                             \
         optionSet(AF_INET6, IPPROTO_IPV6, IPV6_V6ONLY))                                                     \
    CASE(ipv6_recvtclass, BPF_ONLY, 0, SYS_setsockopt, 0, IPPROTO_IPV6, IPV6_RECVTCLASS, 0)                  \
    CASE(ipv6_tclass, ANY_USER, 0, SYS_setsockopt, 0, IPPROTO_IPV6, IPV6_TCLASS,                             \
         optionSet(AF_INET6, IPPROTO_IPV6, IPV6_TCLASS))                                                     \
    CASE(udp_cork, ANY_USER, 0, SYS_setsockopt, 0, IPPROTO_UDP, UDP_CORK,                                    \
         optionSet(AF_INET, IPPROTO_UDP, UDP_CORK))                                                          \
    CASE(udp_segment, ANY_USER, 0, SYS_setsockopt, 0, IPPROTO_UDP, UDP_SEGMENT,                              \
         optionSet(AF_INET, IPPROTO_UDP, UDP_SEGMENT))                                                       \
    CASE(udp_gro, ANY_USER, 0, SYS_setsockopt, 0, IPPROTO_UDP, UDP_GRO,                                      \
         optionSet(AF_INET6, IPPROTO_UDP, UDP_GRO))                                                          \
    CASE(udp_encap_read, BPF_ONLY, 0, SYS_getsockopt, 0, IPPROTO_UDP, UDP_ENCAP, 0)                          \
    CASE(so_error, ANY_USER, 0, SYS_getsockopt, 0, SOL_SOCKET, SO_ERROR, optionRead(SOL_SOCKET, SO_ERROR))   \
    CASE(so_original_dst, BPF_ONLY, 0, SYS_getsockopt, 0, IPPROTO_IP, SO_ORIGINAL_DST, 0)                    \
    CASE(ip6t_so_original_dst, BPF_ONLY, 0, SYS_getsockopt, 0, IPPROTO_IPV6, IP6T_SO_ORIGINAL_DST, 0)

#endif
