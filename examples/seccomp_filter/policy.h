// The doors: what the filter refuses of the calls the line allows, by their arguments.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// Before the kernel's netfilter headers, which would otherwise define its structs again.
#include <netinet/in.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/futex.h>
#include <linux/netfilter/ipset/ip_set.h>
#include <linux/netfilter_arp/arp_tables.h>
#include <linux/netfilter_bridge/ebtables.h>
#include <linux/netfilter_ipv4/ip_tables.h>
#include <linux/netfilter_ipv6/ip6_tables.h>
#include <linux/netlink.h>
#include <linux/seccomp.h>
#include <netinet/udp.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

// Where an argument's low 32 bits lie in what a filter reads of a call: x86-64 is little-endian.
constexpr std::uint32_t lowWordOf(std::uint32_t argument) {
    return static_cast<std::uint32_t>(offsetof(seccomp_data, args) + argument * sizeof(std::uint64_t));
}

// One test of a call's argument, on its low 32 bits (all the kernel reads of the arguments
// below), after keeping the bits of mask.
struct Test {
    enum Kind : std::uint8_t { oneOf, noneOf, anyBitOf };
    std::uint32_t argument;
    Kind kind;
    std::vector<std::uint32_t> values; // oneOf's and noneOf's; anyBitOf's is its mask
    std::uint32_t mask;
};

// Whether the argument, with only the bits of mask kept, is one of values.
inline Test oneOf(std::uint32_t argument, std::vector<std::uint32_t> values,
                  std::uint32_t mask = 0xffffffff) {
    return {.argument = argument, .kind = Test::oneOf, .values = std::move(values), .mask = mask};
}

// Whether it is none of values.
inline Test noneOf(std::uint32_t argument, std::vector<std::uint32_t> values) {
    return {.argument = argument, .kind = Test::noneOf, .values = std::move(values), .mask = 0xffffffff};
}

// Whether it has any of bits set.
inline Test anyBitOf(std::uint32_t argument, std::uint32_t bits) {
    return {.argument = argument, .kind = Test::anyBitOf, .values = {}, .mask = bits};
}

// A call refused with answer where every test holds.
struct Door {
    int call;
    std::vector<Test> when;
    int answer;
};

// The kernel's SOCK_TYPE_MASK, which no user header has: a socket's type, without SOCK_NONBLOCK
// and SOCK_CLOEXEC.
constexpr std::uint32_t socketTypeMask = 0xf;

// Every namespace clone can make; CLONE_NEWTIME shares its bit with the exit signal there.
constexpr std::uint32_t newNamespaces =
    CLONE_NEWNS | CLONE_NEWUTS | CLONE_NEWIPC | CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET | CLONE_NEWCGROUP;

// A futex operation less the flags the kernel strips before it reads the command.
constexpr std::uint32_t futexCommandMask = ~std::uint32_t{FUTEX_PRIVATE_FLAG | FUTEX_CLOCK_REALTIME};

// The same with FUTEX_PRIVATE_FLAG kept: a command without it is on a word any process that
// maps the same page shares.
constexpr std::uint32_t futexSharedCommandMask = ~std::uint32_t{FUTEX_CLOCK_REALTIME};

// A clock id is an int; a negative one names another process's or thread's CPU clock, or a
// clock device.
constexpr std::uint32_t signBit = 0x80000000;

// The socket options of the host's firewall (x_tables: iptables, arptables, ebtables; 98 is
// arptables' unused revision query; ipset's sets) and IPsec policies, at IPPROTO_IP.
const std::vector<std::uint32_t> firewallOptionsOfIp{IP_IPSEC_POLICY,
                                                     IP_XFRM_POLICY,
                                                     SO_IP_SET,
                                                     IPT_SO_SET_REPLACE,
                                                     IPT_SO_SET_ADD_COUNTERS,
                                                     IPT_SO_GET_REVISION_MATCH,
                                                     IPT_SO_GET_REVISION_TARGET,
                                                     ARPT_SO_SET_REPLACE,
                                                     ARPT_SO_SET_ADD_COUNTERS,
                                                     ARPT_BASE_CTL + 2,
                                                     ARPT_SO_GET_REVISION_TARGET,
                                                     EBT_SO_SET_ENTRIES,
                                                     EBT_SO_SET_COUNTERS,
                                                     EBT_SO_GET_INIT_INFO,
                                                     EBT_SO_GET_INIT_ENTRIES};

// The same at IPPROTO_IPV6 (ip6tables), where 66 and 67 are IPV6_RECVTCLASS and IPV6_TCLASS.
const std::vector<std::uint32_t> firewallOptionsOfIpv6{
    IPV6_IPSEC_POLICY,        IPV6_XFRM_POLICY,           IP6T_SO_SET_REPLACE,
    IP6T_SO_SET_ADD_COUNTERS, IP6T_SO_GET_REVISION_MATCH, IP6T_SO_GET_REVISION_TARGET};

// What a program could reach beyond itself through the calls it is allowed, in the shell's
// terminal, in its parent and other processes, and in the host: a row each,
// {call, {test(argument, ...)...}, answer}, the answer a kernel's without the feature, so
// that a library falls back or reports it unsupported.
// NOLINTBEGIN(modernize-use-designated-initializers): a table of rows reads best unnamed
const std::vector<Door> doors{
    // A namespace, and through a user namespace kernel code otherwise for root alone.
    {SCMP_SYS(clone), {anyBitOf(0, newNamespaces)}, EPERM},
    // A child of the caller's parent, which is not under the filter: a shell's wait would reap
    // a status of a process it never made.
    {SCMP_SYS(clone), {anyBitOf(0, CLONE_PARENT)}, EPERM},
    // Little-used kernel code. AF_INET's SOCK_PACKET is the old way to a packet socket.
    // Netlink's other protocols list every socket on the host, carry its devices' events and
    // administer its firewall; getaddrinfo, if_nameindex and getifaddrs need rtnetlink alone.
    {SCMP_SYS(socket), {noneOf(0, {AF_UNIX, AF_INET, AF_INET6, AF_NETLINK})}, EAFNOSUPPORT},
    {SCMP_SYS(socket), {oneOf(0, {AF_INET}), oneOf(1, {SOCK_PACKET}, socketTypeMask)}, EAFNOSUPPORT},
    {SCMP_SYS(socket), {oneOf(0, {AF_NETLINK}), noneOf(2, {NETLINK_ROUTE})}, EPROTONOSUPPORT},
    // Multipath TCP, little-used kernel code behind the families kept; a program that asks for
    // it falls back to TCP.
    {SCMP_SYS(socket), {oneOf(0, {AF_INET, AF_INET6}), oneOf(2, {IPPROTO_MPTCP})}, EPROTONOSUPPORT},
    // The terminal the program shares with the shell that started it: input pushed into it,
    // its foreground taken or given up (either way, what the user types next is the program's),
    // its output stopped, every later open of it refused, signals aimed at its owners, it made
    // the controlling terminal or the console, hung up or its settings locked, and its line
    // discipline, which reaches rarely used kernel code. FIOSETOWN and SIOCSPGRP are F_SETOWN
    // by ioctl. A whole file system frozen, every writer on it held, or one thawed that was
    // frozen for a snapshot.
    {SCMP_SYS(ioctl),
     {oneOf(1, {TIOCSTI, TIOCLINUX, TIOCSETD, TIOCSPGRP, TIOCNOTTY, TCXONC, TIOCEXCL, FIOASYNC, FIOSETOWN,
                SIOCSPGRP, TIOCSCTTY, TIOCCONS, TIOCVHANGUP, TIOCSLCKTRMIOS, FIFREEZE, FITHAW})},
     EPERM},
    // A signal of any number sent to any process the descriptor's events reach, though kill is
    // refused; a lease holds up other processes' opens; F_NOTIFY watches a directory though
    // inotify is refused.
    {SCMP_SYS(fcntl), {oneOf(1, {F_SETOWN, F_SETOWN_EX, F_SETSIG, F_SETLEASE, F_NOTIFY})}, EPERM},
    {SCMP_SYS(fcntl), {oneOf(1, {F_SETFL}), anyBitOf(2, O_ASYNC)}, EPERM},
    // Another process's CPU time, any user's; the caller's own clocks have fixed ids.
    {SCMP_SYS(clock_gettime), {anyBitOf(0, signBit)}, EINVAL},
    {SCMP_SYS(clock_nanosleep), {anyBitOf(0, signBit)}, EINVAL},
    // Priority-inheritance state attached to any task a futex word names, the kernel code
    // behind past privilege escalations; ENOSYS, so a PI mutex reports itself unsupported.
    {SCMP_SYS(futex),
     {oneOf(1,
            {FUTEX_LOCK_PI, FUTEX_UNLOCK_PI, FUTEX_TRYLOCK_PI, FUTEX_WAIT_REQUEUE_PI, FUTEX_CMP_REQUEUE_PI,
             FUTEX_LOCK_PI2},
            futexCommandMask)},
     ENOSYS},
    // Another process's waiters moved off the word their waker wakes, by any process that maps
    // the same file. glibc's condition variables have not requeued since 2.25.
    {SCMP_SYS(futex), {oneOf(1, {FUTEX_REQUEUE, FUTEX_CMP_REQUEUE}, futexSharedCommandMask)}, ENOSYS},
    // An address inside another process.
    {SCMP_SYS(get_robust_list), {noneOf(0, {0})}, EPERM},
    // The host's firewall and IPsec policies, which the netlink row shuts by netlink, by socket
    // option where a capability was kept in a namespace.
    {SCMP_SYS(setsockopt), {oneOf(1, {IPPROTO_IP}), oneOf(2, firewallOptionsOfIp)}, ENOPROTOOPT},
    {SCMP_SYS(setsockopt), {oneOf(1, {IPPROTO_IPV6}), oneOf(2, firewallOptionsOfIpv6)}, ENOPROTOOPT},
    {SCMP_SYS(getsockopt), {oneOf(1, {IPPROTO_IP}), oneOf(2, firewallOptionsOfIp)}, ENOPROTOOPT},
    {SCMP_SYS(getsockopt), {oneOf(1, {IPPROTO_IPV6}), oneOf(2, firewallOptionsOfIpv6)}, ENOPROTOOPT},
    // A port's ESP-shaped datagrams and keepalives handed to the kernel's IPsec code, a gateway's
    // feature that needs no capability; UDP-Lite's level reaches it too, where a kernel has it.
    {SCMP_SYS(setsockopt), {oneOf(1, {IPPROTO_UDP, IPPROTO_UDPLITE}), oneOf(2, {UDP_ENCAP})}, ENOPROTOOPT},
};
// NOLINTEND(modernize-use-designated-initializers)
