/*
 * Turns a seccomp filter's refusals into tracer stops, and turns the refused calls into a readable
 * report. Verdicts rewrites refusing returns in a filter to carry small numbers and maps a number
 * back to its verdict. fateOf and answerOf then say what that verdict does to the caller. callOf
 * cuts a call down to the arguments that matter, and Report counts lines by image, cut-down call
 * and verdict. Report::text puts names to them through callNamed, argumentsNamed and answerOf, so
 * the key layout chosen in callOf must match what argumentsNamed reads.
 */
#include "trial_core.h"

// Before the kernel's netfilter headers, which would otherwise define its structs again.
#include <netinet/in.h>

#include "policy.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <tuple>
#include <utility>

#include <asm/unistd.h>
#include <ctime>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/fs.h>
#include <linux/futex.h>
#include <linux/netfilter/ipset/ip_set.h>
#include <linux/netfilter_arp/arp_tables.h>
#include <linux/netfilter_bridge/ebtables.h>
#include <linux/netfilter_ipv4/ip_tables.h>
#include <linux/netfilter_ipv6/ip6_tables.h>
#include <linux/netlink.h>
#include <linux/seccomp.h>
#include <netinet/tcp.h>
#include <netinet/udp.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <termios.h>

namespace trial {
namespace {

// One row of a constant table. The name points at a string literal, so rows own nothing and can be
// copied freely.
struct Named {
    std::uint32_t value;
    const char *name;
};

// The # operator takes the argument before macro expansion, so NAMED(F_GETFL) yields the text
// F_GETFL and not its number. The cast brings signed and wider constants to the 32 bits in which
// callOf keeps arguments.
#define NAMED(constant) \
    Named { static_cast<std::uint32_t>(constant), #constant }

// A name from a table of constants, or the number in hexadecimal.
std::string nameIn(std::initializer_list<Named> names, std::uint32_t value) {
    // The first match wins, so where two constants share a value the one listed earlier is the one
    // reported.
    for (const Named &each : names)
        if (each.value == value)
            return each.name;
    // Two characters of prefix, at most eight digits and the terminator make 11, so 16 hold any
    // value. optionNamed recognises a failed lookup by the 0x prefix, so this format can't change
    // without it.
    std::array<char, 16> hex{};
    (void)std::snprintf(hex.data(), hex.size(), "0x%x", value);
    return hex.data();
}

// The bits of value each named, joined by "|".
std::string bitsNamed(std::initializer_list<Named> bits, std::uint32_t value) {
    // Bits without a row are left out of the text. A value with none of the listed bits gives an
    // empty string, which Report::text prints as a call without arguments.
    std::string named;
    for (const Named &each : bits)
        if ((value & each.value) != 0)
            named.append(named.empty() ? "" : "|").append(each.name);
    return named;
}

std::string ioctlNamed(std::uint32_t request) {
    return nameIn({NAMED(TIOCSTI),       NAMED(TIOCLINUX),    NAMED(TIOCSETD),        NAMED(TIOCSPGRP),
                   NAMED(TIOCNOTTY),     NAMED(TCXONC),       NAMED(TIOCEXCL),        NAMED(TIOCNXCL),
                   NAMED(FIOASYNC),      NAMED(FIOSETOWN),    NAMED(SIOCSPGRP),       NAMED(TIOCSCTTY),
                   NAMED(TIOCCONS),      NAMED(TIOCVHANGUP),  NAMED(TIOCSLCKTRMIOS),  NAMED(TIOCGLCKTRMIOS),
                   NAMED(FIFREEZE),      NAMED(FITHAW),       NAMED(TCGETS),          NAMED(TCSETS),
                   NAMED(TCSETSW),       NAMED(TCSETSF),      NAMED(TCGETA),          NAMED(TCSETA),
                   NAMED(TCSBRK),        NAMED(TCFLSH),       NAMED(TIOCGWINSZ),      NAMED(TIOCSWINSZ),
                   NAMED(TIOCGPGRP),     NAMED(TIOCGSID),     NAMED(TIOCGETD),        NAMED(TIOCOUTQ),
                   NAMED(TIOCMGET),      NAMED(TIOCMSET),     NAMED(TIOCGPTN),        NAMED(TIOCSPTLCK),
                   NAMED(TIOCGPTPEER),   NAMED(FIONREAD),     NAMED(FIONBIO),         NAMED(FIOCLEX),
                   NAMED(FIONCLEX),      NAMED(FIOGETOWN),    NAMED(SIOCGPGRP),       NAMED(SIOCGIFCONF),
                   NAMED(SIOCGIFINDEX),  NAMED(SIOCGIFNAME),  NAMED(SIOCGIFFLAGS),    NAMED(SIOCGIFADDR),
                   NAMED(SIOCGIFHWADDR), NAMED(SIOCGIFMTU),   NAMED(FS_IOC_GETFLAGS), NAMED(FS_IOC_SETFLAGS),
                   NAMED(FICLONE),       NAMED(FICLONERANGE), NAMED(FIDEDUPERANGE),   NAMED(FIGETBSZ),
                   NAMED(FIBMAP),        NAMED(BLKGETSIZE64), NAMED(BLKSSZGET)},
                  request);
}

// F_SETFL is taken out before the table because its name depends on a second value: async is the
// O_ASYNC bit that callOf kept from the new flags, and is zero for the other commands.
std::string fcntlNamed(std::uint32_t command, std::uint32_t async) {
    if (command == F_SETFL)
        return async != 0 ? "F_SETFL O_ASYNC" : "F_SETFL";
    return nameIn({NAMED(F_DUPFD),      NAMED(F_DUPFD_CLOEXEC), NAMED(F_GETFD),      NAMED(F_SETFD),
                   NAMED(F_GETFL),      NAMED(F_GETLK),         NAMED(F_SETLK),      NAMED(F_SETLKW),
                   NAMED(F_OFD_GETLK),  NAMED(F_OFD_SETLK),     NAMED(F_OFD_SETLKW), NAMED(F_GETOWN),
                   NAMED(F_SETOWN),     NAMED(F_GETOWN_EX),     NAMED(F_SETOWN_EX),  NAMED(F_GETSIG),
                   NAMED(F_SETSIG),     NAMED(F_GETLEASE),      NAMED(F_SETLEASE),   NAMED(F_NOTIFY),
                   NAMED(F_GETPIPE_SZ), NAMED(F_SETPIPE_SZ),    NAMED(F_ADD_SEALS),  NAMED(F_GET_SEALS)},
                  command);
}

// The option is all callOf keeps of a prctl call, so calls that differ only in later arguments
// read the same here.
std::string prctlNamed(std::uint32_t option) {
    return nameIn({NAMED(PR_SET_PDEATHSIG),
                   NAMED(PR_GET_PDEATHSIG),
                   NAMED(PR_GET_DUMPABLE),
                   NAMED(PR_SET_DUMPABLE),
                   NAMED(PR_GET_KEEPCAPS),
                   NAMED(PR_SET_KEEPCAPS),
                   NAMED(PR_SET_NAME),
                   NAMED(PR_GET_NAME),
                   NAMED(PR_GET_SECCOMP),
                   NAMED(PR_SET_SECCOMP),
                   NAMED(PR_CAPBSET_READ),
                   NAMED(PR_CAPBSET_DROP),
                   NAMED(PR_GET_SECUREBITS),
                   NAMED(PR_SET_SECUREBITS),
                   NAMED(PR_GET_TIMERSLACK),
                   NAMED(PR_SET_TIMERSLACK),
                   NAMED(PR_MCE_KILL),
                   NAMED(PR_SET_MM),
                   NAMED(PR_SET_PTRACER),
                   NAMED(PR_SET_CHILD_SUBREAPER),
                   NAMED(PR_GET_CHILD_SUBREAPER),
                   NAMED(PR_SET_NO_NEW_PRIVS),
                   NAMED(PR_GET_NO_NEW_PRIVS),
                   NAMED(PR_GET_TID_ADDRESS),
                   NAMED(PR_SET_THP_DISABLE),
                   NAMED(PR_GET_THP_DISABLE),
                   NAMED(PR_CAP_AMBIENT),
                   NAMED(PR_GET_SPECULATION_CTRL),
                   NAMED(PR_SET_SPECULATION_CTRL),
                   NAMED(PR_SET_TSC),
                   NAMED(PR_GET_TSC),
                   NAMED(PR_SET_VMA)},
                  option);
}

std::string familyNamed(std::uint32_t family) {
    return nameIn({NAMED(AF_UNIX), NAMED(AF_INET), NAMED(AF_INET6), NAMED(AF_NETLINK), NAMED(AF_PACKET),
                   NAMED(AF_ALG), NAMED(AF_VSOCK), NAMED(AF_BLUETOOTH), NAMED(AF_KEY), NAMED(AF_XDP),
                   NAMED(AF_CAN), NAMED(AF_TIPC), NAMED(AF_RDS), NAMED(AF_X25), NAMED(AF_AX25)},
                  family);
}

// The private flag is a modifier on the command and has to come off before the lookup. For
// example, 129 is 128 + 1: it is looked up as 1, FUTEX_WAKE, and comes out as FUTEX_WAKE_PRIVATE.
std::string futexNamed(std::uint32_t op) {
    const std::uint32_t command = op & ~std::uint32_t{FUTEX_PRIVATE_FLAG};
    return nameIn({NAMED(FUTEX_WAIT), NAMED(FUTEX_WAKE), NAMED(FUTEX_FD), NAMED(FUTEX_REQUEUE),
                   NAMED(FUTEX_CMP_REQUEUE), NAMED(FUTEX_WAKE_OP), NAMED(FUTEX_LOCK_PI),
                   NAMED(FUTEX_UNLOCK_PI), NAMED(FUTEX_TRYLOCK_PI), NAMED(FUTEX_WAIT_BITSET),
                   NAMED(FUTEX_WAKE_BITSET), NAMED(FUTEX_WAIT_REQUEUE_PI), NAMED(FUTEX_CMP_REQUEUE_PI),
                   NAMED(FUTEX_LOCK_PI2)},
                  command) +
           ((op & FUTEX_PRIVATE_FLAG) != 0 ? "_PRIVATE" : "");
}

// A socket option by its level, as setsockopt or getsockopt names it, where they differ.
std::string optionNamed(bool set, std::uint32_t level, std::uint32_t option) {
    // Option numbers mean something only within their level, so the level picks the table below.
    // An unlisted level keeps its hexadecimal form, and its option is then printed as a plain
    // number.
    const std::string levelName = nameIn({NAMED(SOL_SOCKET), NAMED(IPPROTO_IP), NAMED(IPPROTO_IPV6),
                                          NAMED(IPPROTO_TCP), NAMED(IPPROTO_UDP), NAMED(IPPROTO_UDPLITE)},
                                         level);
    std::string name;
    switch (level) {
    case SOL_SOCKET:
        name = nameIn({NAMED(SO_REUSEADDR), NAMED(SO_REUSEPORT), NAMED(SO_KEEPALIVE), NAMED(SO_ERROR),
                       NAMED(SO_TYPE), NAMED(SO_RCVBUF), NAMED(SO_SNDBUF), NAMED(SO_RCVTIMEO),
                       NAMED(SO_SNDTIMEO), NAMED(SO_LINGER), NAMED(SO_BROADCAST), NAMED(SO_PEERCRED),
                       NAMED(SO_PASSCRED), NAMED(SO_BINDTODEVICE), NAMED(SO_PRIORITY), NAMED(SO_MARK),
                       NAMED(SO_DOMAIN), NAMED(SO_PROTOCOL), NAMED(SO_ACCEPTCONN)},
                      option);
        break;
    case IPPROTO_IP:
        // The netfilter options reuse the same numbers for setting and getting, so the direction
        // must pick the table. Option 64 is IPT_SO_SET_REPLACE when set and IPT_SO_GET_INFO when
        // read.
        name = set ? nameIn({NAMED(IPT_SO_SET_REPLACE), NAMED(IPT_SO_SET_ADD_COUNTERS),
                             NAMED(ARPT_SO_SET_REPLACE), NAMED(ARPT_SO_SET_ADD_COUNTERS),
                             NAMED(EBT_SO_SET_ENTRIES), NAMED(EBT_SO_SET_COUNTERS)},
                            option)
                   : nameIn({NAMED(IPT_SO_GET_INFO), NAMED(IPT_SO_GET_ENTRIES), NAMED(ARPT_SO_GET_INFO),
                             NAMED(ARPT_SO_GET_ENTRIES), NAMED(EBT_SO_GET_INFO), NAMED(EBT_SO_GET_ENTRIES),
                             NAMED(SO_ORIGINAL_DST)},
                            option);
        // A 0x prefix means the table for this direction had no such option. The second table
        // holds names looked up the same way for both directions, and it must come second so that
        // the direction's own names win.
        if (name.starts_with("0x"))
            name =
                nameIn({NAMED(IP_TOS), NAMED(IP_TTL), NAMED(IP_RECVERR), NAMED(IP_MULTICAST_LOOP),
                        NAMED(IP_MULTICAST_TTL), NAMED(IP_ADD_MEMBERSHIP), NAMED(IP_PKTINFO),
                        NAMED(IP_MTU_DISCOVER), NAMED(IP_IPSEC_POLICY), NAMED(IP_XFRM_POLICY),
                        NAMED(SO_IP_SET), NAMED(IPT_SO_GET_REVISION_MATCH), NAMED(IPT_SO_GET_REVISION_TARGET),
                        Named{.value = ARPT_BASE_CTL + 2, .name = "ARPT_SO_GET_REVISION_MATCH"},
                        NAMED(ARPT_SO_GET_REVISION_TARGET), NAMED(EBT_SO_GET_INIT_INFO),
                        NAMED(EBT_SO_GET_INIT_ENTRIES)},
                       option);
        break;
    case IPPROTO_IPV6:
        // As with IPv4, the first two numbers change meaning with the direction, so set picks
        // which name each row holds. The remaining rows serve both directions.
        name =
            nameIn({set ? NAMED(IP6T_SO_SET_REPLACE) : NAMED(IP6T_SO_GET_INFO),
                    set ? NAMED(IP6T_SO_SET_ADD_COUNTERS) : NAMED(IP6T_SO_GET_ENTRIES), NAMED(IPV6_V6ONLY),
                    NAMED(IPV6_TCLASS), NAMED(IPV6_RECVTCLASS), NAMED(IPV6_UNICAST_HOPS), NAMED(IPV6_RECVERR),
                    NAMED(IPV6_IPSEC_POLICY), NAMED(IPV6_XFRM_POLICY), NAMED(IP6T_SO_GET_REVISION_MATCH),
                    NAMED(IP6T_SO_GET_REVISION_TARGET), NAMED(IP6T_SO_ORIGINAL_DST)},
                   option);
        break;
    case IPPROTO_TCP:
        name = nameIn({NAMED(TCP_NODELAY), NAMED(TCP_MAXSEG), NAMED(TCP_CORK), NAMED(TCP_KEEPIDLE),
                       NAMED(TCP_KEEPINTVL), NAMED(TCP_KEEPCNT), NAMED(TCP_INFO), NAMED(TCP_CONGESTION),
                       NAMED(TCP_FASTOPEN), NAMED(TCP_USER_TIMEOUT)},
                      option);
        break;
    // Both levels share one option table, and levelName still tells them apart in the result.
    case IPPROTO_UDP:
    case IPPROTO_UDPLITE:
        name = nameIn({NAMED(UDP_CORK), NAMED(UDP_ENCAP), NAMED(UDP_SEGMENT), NAMED(UDP_GRO)}, option);
        break;
    default:
        name = std::to_string(option);
    }
    // Options are usually written in decimal, so a failed lookup is printed again that way: an
    // unlisted 99 at SOL_SOCKET gives "SOL_SOCKET 99", not "SOL_SOCKET 0x63".
    return levelName + " " + (name.starts_with("0x") ? std::to_string(option) : name);
}

// A clock id as a report tells it: the caller's own by name, another's by what it is, never by
// the pid it encodes, so that two runs compare.
constexpr std::uint32_t otherClock = 1;
// Linux encodes a CPU clock of another process or thread, or a clock device's descriptor, as a
// negative id whose low three bits give the kind. callOf keeps just those bits in key[1]. For
// process 1000 the id 0xffffe0ba leaves 2, another process's CPU clock; a 4 bit would make it a
// thread's, and 3 in the low two bits means a device.
std::string clockNamed(const std::array<std::uint32_t, 3> &key) {
    if (key[0] == otherClock) {
        if ((key[1] & 3) == 3)
            return "a clock device's clock";
        return (key[1] & 4) != 0 ? "another thread's CPU clock" : "another process's CPU clock";
    }
    return nameIn({NAMED(CLOCK_REALTIME), NAMED(CLOCK_MONOTONIC), NAMED(CLOCK_PROCESS_CPUTIME_ID),
                   NAMED(CLOCK_THREAD_CPUTIME_ID), NAMED(CLOCK_MONOTONIC_RAW), NAMED(CLOCK_REALTIME_COARSE),
                   NAMED(CLOCK_MONOTONIC_COARSE), NAMED(CLOCK_BOOTTIME), NAMED(CLOCK_TAI)},
                  key[1]);
}

} // namespace

// Jump offsets count from the instruction after the jump, so adding or removing a line means
// recounting them. A foreign architecture skips 6, to the final allow. SYS_seccomp skips 3, to the
// trace return. Any call but prctl skips 3, to the allow, and prctl reaches the trace return only
// when its option is PR_SET_SECCOMP. The architecture is tested first because call numbers mean
// nothing without it.
std::vector<sock_filter> ownFilter() {
    return {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 0, 6),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_seccomp, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_prctl, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, lowWordOf(0)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, PR_SET_SECCOMP, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE | loadSeen),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
}

// Narrows what ownFilter stops at, since that filter traces seccomp calls whatever their operation
// and PR_SET_SECCOMP whatever its mode. Here first and second are the call's first two arguments;
// for prctl the second is the mode, so strict mode gives false.
bool loadsAFilter(std::uint32_t arch, std::uint64_t nr, std::uint64_t first, std::uint64_t second) {
    return arch == AUDIT_ARCH_X86_64 &&
           ((nr == SYS_seccomp && first == SECCOMP_SET_MODE_FILTER) ||
            (nr == SYS_prctl && static_cast<std::uint32_t>(first) == PR_SET_SECCOMP &&
             second == SECCOMP_MODE_FILTER));
}

// Expects a refusing verdict, such as those Verdicts stores: an allowing one would fall to the
// default and read as processEnds. The full action mask matters, because without the top bit
// SECCOMP_RET_KILL_PROCESS, 0x80000000, would equal SECCOMP_RET_KILL_THREAD, which is 0.
Fate fateOf(std::uint32_t verdict) {
    switch (verdict & SECCOMP_RET_ACTION_FULL) {
    case SECCOMP_RET_ERRNO:
    case SECCOMP_RET_TRAP:
        return Fate::refused;
    case SECCOMP_RET_TRACE:
        return Fate::noTracer;
    case SECCOMP_RET_KILL_THREAD:
        return Fate::threadEnds;
    default:
        return Fate::processEnds;
    }
}

// Works on a copy, so the caller's filter stays as it was. Instructions are replaced one for one,
// which keeps the jump offsets valid. Numbers are shared by the filters passed to the same
// Verdicts, so one verdict keeps one number across them.
std::optional<Verdicts::Traced> Verdicts::traced(const std::vector<sock_filter> &filter) {
    Traced traced{.filter = filter, .computed = false};
    for (sock_filter &op : traced.filter) {
        if (BPF_CLASS(op.code) != BPF_RET)
            continue;
        // This return takes its value from the accumulator at run time, so there is no constant to
        // rewrite. The instruction is left alone and computed tells the caller that some answers
        // may not come through a numbered trace.
        if (BPF_RVAL(op.code) != BPF_K) {
            traced.computed = true;
            continue;
        }
        const std::uint32_t action = op.k & SECCOMP_RET_ACTION_FULL;
        // These returns don't refuse the call outright: the first two let it run and the third
        // hands it to a listener. They keep their own effect in the rewritten filter.
        if (action == SECCOMP_RET_ALLOW || action == SECCOMP_RET_LOG || action == SECCOMP_RET_USER_NOTIF)
            continue;
        // The whole return value is the key, action and data together, so two errno values get two
        // numbers. In a fresh Verdicts, ERRNO with EPERM, 0x00050001, gets 0 and becomes
        // 0x7ff00000; a following KILL_PROCESS gets 1 and becomes 0x7ff00001; a second EPERM
        // return reuses 0.
        auto [at, added] = ids_.try_emplace(op.k, static_cast<std::uint32_t>(byId_.size()));
        if (added) {
            // Numbers stay below loadSeen, which ownFilter's trace return carries, so a stop for a
            // filter load can't be mistaken for a refusal. The entry just added is erased because
            // it has no slot in byId_, and the two must stay in step.
            if (byId_.size() >= loadSeen) {
                ids_.erase(at);
                return std::nullopt;
            }
            byId_.push_back(op.k);
        }
        op.k = SECCOMP_RET_TRACE | at->second;
    }
    return traced;
}

// The inverse of the numbering in traced. Data that was never handed out gives nullopt, and that
// includes loadSeen, since byId_ never grows past it.
std::optional<std::uint32_t> Verdicts::verdictOf(std::uint32_t data) const {
    if (data >= byId_.size())
        return std::nullopt;
    return byId_[data];
}

// Only what tells one report line from another goes into the key, so calls that differ in
// pointers, lengths or process ids are counted together. Arguments are cut to their low 32 bits.
// An x32 call has the x86-64 architecture but an extra bit in its number, so it matches no case
// and keeps a zero key.
Call callOf(std::uint32_t arch, std::uint64_t nr, const std::uint64_t *args) {
    const auto low = [&](int i) { return static_cast<std::uint32_t>(args[i]); };
    Call call{.arch = arch, .nr = nr, .key = {}};
    // The numbers and argument positions below hold for x86-64 only, so calls of another
    // architecture are told apart by number alone.
    if (arch != AUDIT_ARCH_X86_64)
        return call;
    switch (nr) {
    case SYS_ioctl:
        call.key = {low(1), 0, 0};
        break;
    case SYS_fcntl:
        // Of the flags F_SETFL would set, only O_ASYNC is kept: setting O_NONBLOCK and setting
        // O_APPEND give the same key. For the other commands the third argument is ignored.
        call.key = {low(1), low(1) == F_SETFL ? low(2) & O_ASYNC : 0, 0};
        break;
    case SYS_prctl:
        call.key = {low(0), 0, 0};
        break;
    case SYS_socket:
        call.key = {low(0), low(1) & socketTypeMask, low(2)};
        break;
    case SYS_clone:
        // Flags outside the mask are dropped, so clone calls that differ only there share a line.
        call.key = {low(0) & (newNamespaces | CLONE_PARENT), 0, 0};
        break;
    case SYS_futex:
        call.key = {low(1) & futexSharedCommandMask, 0, 0};
        break;
    case SYS_clock_gettime:
    case SYS_clock_nanosleep:
    case SYS_clock_getres:
    case SYS_clock_settime:
        // The sign bit marks an id that encodes a process, thread or descriptor. Keeping only its
        // low three bits drops the part that changes from run to run, while an ordinary clock id
        // is kept whole.
        call.key =
            (low(0) & signBit) != 0 ? std::array{otherClock, low(0) & 7, 0U} : std::array{0U, low(0), 0U};
        break;
    case SYS_get_robust_list:
        // The argument is a thread id, with 0 meaning the caller. Any other id becomes 1, so the
        // line doesn't depend on which thread was asked about.
        call.key = {low(0) != 0 ? 1U : 0U, 0, 0};
        break;
    case SYS_setsockopt:
    case SYS_getsockopt:
        call.key = {low(1), low(2), 0};
        break;
    default:
        break;
    }
    return call;
}

std::string callNamed(const Call &call) {
    // x32 calls report the x86-64 architecture and differ only by a high bit in the call number,
    // so the architecture alone can't tell them apart.
    const bool x32 = call.arch == AUDIT_ARCH_X86_64 && (call.nr & __X32_SYSCALL_BIT) != 0;
    const std::uint32_t scmpArch = call.arch == AUDIT_ARCH_I386     ? SCMP_ARCH_X86
                                   : x32                            ? SCMP_ARCH_X32
                                   : call.arch == AUDIT_ARCH_X86_64 ? SCMP_ARCH_X86_64
                                                                    : 0;
    // Zero is libseccomp's value for the native architecture, so the lookup is skipped for an
    // unknown one; otherwise a foreign number would get a native call's name. The returned string
    // is allocated and must be copied before it is freed; freeing null does nothing.
    char *name =
        scmpArch == 0 ? nullptr : seccomp_syscall_resolve_num_arch(scmpArch, static_cast<int>(call.nr));
    const std::string known = name != nullptr ? name : "";
    std::free(name); // NOLINT(cppcoreguidelines-no-malloc): libseccomp's allocation
    if (call.arch == AUDIT_ARCH_X86_64 && !x32)
        return (known.empty() ? "call" : known) + " (" + std::to_string(call.nr) + ")";
    // Calls of another ABI lead with the ABI and number, as in "i386 call 5 (open)", while a
    // native one reads "openat (257)". For x32 the marker bit is subtracted, so the number is the
    // small one found in tables.
    const std::string abi = call.arch == AUDIT_ARCH_I386 ? "i386" : x32 ? "x32" : "foreign";
    return abi + " call " + std::to_string(x32 ? call.nr - __X32_SYSCALL_BIT : call.nr) +
           (known.empty() ? "" : " (" + known + ")");
}

// Reads the key by the positions callOf gave it, not by the call's own argument positions: for
// setsockopt, key[0] is the level, which is the call's second argument. A case added to one switch
// needs its partner in the other, or its arguments go unnamed.
std::string argumentsNamed(const Call &call) {
    const auto &key = call.key;
    if (call.arch != AUDIT_ARCH_X86_64)
        return "";
    switch (call.nr) {
    case SYS_ioctl:
        return ioctlNamed(key[0]);
    case SYS_fcntl:
        return fcntlNamed(key[0], key[1]);
    case SYS_prctl:
        return prctlNamed(key[0]);
    case SYS_socket: {
        std::string named = familyNamed(key[0]);
        if (key[0] == AF_NETLINK)
            named.append(" ").append(nameIn(
                {NAMED(NETLINK_ROUTE), NAMED(NETLINK_SOCK_DIAG), NAMED(NETLINK_KOBJECT_UEVENT),
                 NAMED(NETLINK_GENERIC), NAMED(NETLINK_NETFILTER), NAMED(NETLINK_AUDIT), NAMED(NETLINK_XFRM)},
                key[2]));
        // The type and protocol are named only where they set a socket apart from an ordinary one
        // of its family, so a plain AF_INET socket reads just "AF_INET".
        if ((key[0] == AF_INET || key[0] == AF_INET6) && key[1] == SOCK_PACKET)
            named += " SOCK_PACKET";
        if ((key[0] == AF_INET || key[0] == AF_INET6) && key[2] == IPPROTO_MPTCP)
            named += " IPPROTO_MPTCP";
        return named;
    }
    case SYS_clone:
        return bitsNamed({NAMED(CLONE_NEWNS), NAMED(CLONE_NEWUTS), NAMED(CLONE_NEWIPC), NAMED(CLONE_NEWUSER),
                          NAMED(CLONE_NEWPID), NAMED(CLONE_NEWNET), NAMED(CLONE_NEWCGROUP),
                          NAMED(CLONE_PARENT)},
                         key[0]);
    case SYS_futex:
        return futexNamed(key[0]);
    case SYS_clock_gettime:
    case SYS_clock_nanosleep:
    case SYS_clock_getres:
    case SYS_clock_settime:
        return clockNamed(key);
    case SYS_get_robust_list:
        return key[0] != 0 ? "of another thread" : "of its own";
    case SYS_setsockopt:
    case SYS_getsockopt:
        return optionNamed(call.nr == SYS_setsockopt, key[0], key[1]);
    default:
        return "";
    }
}

// Gives the positions, counted from 0, of the arguments that point at a path. Calls taking a
// directory descriptor first have the path at 1, and two-path calls with two descriptors at 1 and
// 3. symlinkat has a single descriptor between its paths, hence 0 and 2. Calls not listed give an
// empty vector.
std::vector<unsigned> pathArguments(const Call &call) {
    if (call.arch != AUDIT_ARCH_X86_64)
        return {};
    switch (call.nr) {
    case SYS_open:
    case SYS_creat:
    case SYS_access:
    case SYS_stat:
    case SYS_lstat:
    case SYS_chmod:
    case SYS_chown:
    case SYS_lchown:
    case SYS_unlink:
    case SYS_rmdir:
    case SYS_mkdir:
    case SYS_readlink:
    case SYS_truncate:
    case SYS_chdir:
    case SYS_chroot:
    case SYS_mknod:
    case SYS_utime:
    case SYS_utimes:
    case SYS_statfs:
    case SYS_execve:
    case SYS_getxattr:
    case SYS_lgetxattr:
    case SYS_setxattr:
    case SYS_lsetxattr:
    case SYS_listxattr:
    case SYS_llistxattr:
    case SYS_removexattr:
    case SYS_lremovexattr:
    case SYS_acct:
    case SYS_swapon:
    case SYS_swapoff:
    case SYS_umount2:
        return {0};
    case SYS_rename:
    case SYS_link:
    case SYS_symlink:
    case SYS_mount:
    case SYS_pivot_root:
        return {0, 1};
    case SYS_openat:
    case SYS_openat2:
    case SYS_mkdirat:
    case SYS_mknodat:
    case SYS_fchownat:
    case SYS_futimesat:
    case SYS_newfstatat:
    case SYS_unlinkat:
    case SYS_readlinkat:
    case SYS_fchmodat:
    case SYS_faccessat:
    case SYS_faccessat2:
    case SYS_utimensat:
    case SYS_execveat:
    case SYS_statx:
    case SYS_name_to_handle_at:
    case SYS_open_tree:
    case SYS_mount_setattr:
    case SYS_inotify_add_watch:
        return {1};
    case SYS_renameat:
    case SYS_renameat2:
    case SYS_linkat:
    case SYS_move_mount:
        return {1, 3};
    case SYS_symlinkat:
        return {0, 2};
    default:
        return {};
    }
}

// The text is also part of the sort key in Report::text, which compares it with "ENOSYS" exactly.
// The SECCOMP_RET_TRACE answer starts with the same word but is longer, so it doesn't match there.
std::string answerOf(std::uint32_t verdict) {
    switch (verdict & SECCOMP_RET_ACTION_FULL) {
    case SECCOMP_RET_ERRNO: {
        // The low 16 bits hold the errno, so 0x00050001 gives "EPERM". A number the C library has
        // no name for returns null and is printed as a number.
        const char *name = strerrorname_np(static_cast<int>(verdict & SECCOMP_RET_DATA));
        return name != nullptr ? name : "errno " + std::to_string(verdict & SECCOMP_RET_DATA);
    }
    case SECCOMP_RET_TRAP:
        return "SIGSYS to the caller";
    case SECCOMP_RET_TRACE:
        return "ENOSYS, as SECCOMP_RET_TRACE answers with no tracer";
    case SECCOMP_RET_KILL_THREAD:
        return "ends the thread by SIGSYS";
    default:
        return "ends the process by SIGSYS";
    }
}

// Returns an index that stays valid because images are only appended here. The same path gets
// separate entries for running normally and for running past a refused execve, so their calls are
// reported apart.
std::size_t Report::image(const std::string &path, bool pastRefusedExec) {
    const std::pair<std::string, bool> wanted{path, pastRefusedExec};
    const auto found = std::ranges::find(images_, wanted);
    if (found != images_.end())
        return static_cast<std::size_t>(found - images_.begin());
    images_.push_back(wanted);
    return images_.size() - 1;
}

// Looking up a new line creates it, and the count is tested before it is raised, so the result is
// true just for the first call of its kind. That tells the caller when a sighting is worth
// gathering.
bool Report::count(std::size_t image, const Call &call, std::uint32_t verdict) {
    Seen &seen = lines_[{.image = image, .call = call, .verdict = verdict}];
    return seen.count++ == 0;
}

// Uses the same key as count, so the sighting lands on the line already counted. A second sighting
// for that line replaces the first.
void Report::sighted(std::size_t image, const Call &call, std::uint32_t verdict, Sighting sighting) {
    lines_[{.image = image, .call = call, .verdict = verdict}].first = std::move(sighting);
}

std::string Report::text(const std::string &program, Course course, bool final) const {
    const std::string me = "syscall_amd64_seccomp_trial: ";
    const std::string soFar = final ? "" : ", so far";
    if (!loaded_)
        return me + program + " loaded no seccomp filter" + soFar + ", so none judged its calls\n";
    // By image, the program's own first, then by the call's name, its arguments and answer.
    std::map<std::tuple<bool, std::string, std::string, std::string, std::string>, const Seen *> sorted;
    // False sorts before true, so images reached only past a refused execve come last. The map
    // holds pointers into lines_, which this const method leaves unchanged while they are in use.
    for (const auto &[line, seen] : lines_) {
        const auto &[path, past] = images_[line.image];
        sorted.emplace(
            std::tuple{past, path, callNamed(line.call), argumentsNamed(line.call), answerOf(line.verdict)},
            &seen);
    }
    std::string out;
    if (sorted.empty())
        out +=
            me + "the filter " + program + " loaded refused none of the calls made under it" + soFar + "\n";
    const std::string programPath = programImage_ ? images_[*programImage_].first : "";
    std::optional<std::pair<bool, std::string>> heading;
    for (const auto &[line, seen] : sorted) {
        const auto &[past, path, call, arguments, answer] = line;
        const bool onePath = !past && path == programPath;
        // The sort keeps an image's lines together, so a heading is written only when the image or
        // its past flag changes.
        if (!heading || *heading != std::pair{past, path}) {
            heading = {past, path};
            out.append(me);
            if (past)
                out.append(path)
                    .append(
                        ", which ran only by an execve the filter refuses, made these calls it would refuse")
                    .append(soFar)
                    .append(":\n");
            else
                out.append("the filter ")
                    .append(onePath ? program : path)
                    .append(course == Course::enforced ? " loaded refused these calls"
                                                       : " loaded would refuse these calls")
                    .append(soFar)
                    .append(course == Course::enforced ? ", each answered as the filter answers it:\n"
                                                       : ", each let run here:\n");
        }
        out.append("  ").append(call).append(arguments.empty() ? "" : " ").append(arguments).append(": ");
        // The fallback note is for a trial that let calls run: there the caller never saw ENOSYS,
        // so the older call it would have tried next doesn't show up.
        out += answer + ", " + std::to_string(seen->count) + (seen->count == 1 ? " time" : " times") +
               (answer == "ENOSYS" && course == Course::letRun
                    ? "; a C library then falls back to an older call, whose answer --enforce shows\n"
                    : "\n");
        if (seen->first) {
            const Sighting &first = *seen->first;
            out += "    first by " + first.who + (first.argument.empty() ? "" : ", of " + first.argument) +
                   (first.site.empty() ? "" : ", in " + first.site) + "\n";
        }
    }
    for (const std::string &note : notes_)
        out += me + note + "\n";
    // Comes after the notes and doesn't depend on the lines above, so it is printed even when no
    // refused call was counted.
    if (ended_)
        out += me + "the filter ended the process, as it would without the trial\n";
    return out;
}

} // namespace trial
