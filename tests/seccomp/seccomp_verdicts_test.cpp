// The verdicts of the filter the example writes, read from its BPF, over every x86-64 number and
// the narrowed calls' arguments.
#include "bpf.h"
#include "doors.h"
#include "harness.h"
#include "seccomp_harness.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <asm/unistd.h>
#include <linux/audit.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

namespace {

constexpr std::uint32_t allow = SECCOMP_RET_ALLOW;
constexpr std::uint32_t eperm = SECCOMP_RET_ERRNO | EPERM;
constexpr std::uint32_t enosys = SECCOMP_RET_ERRNO | ENOSYS;
constexpr std::uint32_t killed = SECCOMP_RET_KILL_PROCESS;

// Past the end of the x86-64 table, whose numbers stay below x32's own at 512, and past 1023.
constexpr std::uint32_t beyondTable = 4096;

// The calls the filter narrows by their arguments, where the line allows them: those of the
// doors of tests/seccomp/doors.h.
#define CALL_OF(id, who, answer, call, first, second, third, making) static_cast<std::uint32_t>(call),
const std::set<std::uint32_t> narrowed{SHUT_DOORS(CALL_OF)};
#undef CALL_OF

// The numbers a line holds, read apart from the example; and restart_syscall, which a filter
// made from it allows too, since it only continues a call that was allowed to start.
std::set<std::uint32_t> allowedBy(const std::string &line) {
    std::set<std::uint32_t> numbers{__NR_restart_syscall};
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, ',');)
        numbers.insert(static_cast<std::uint32_t>(std::stoul(field)));
    return numbers;
}

// "x86-64 call 8 (lseek)", "x32 call 1", "i386 call 20", as a verdict's subject.
std::string callNamed(std::uint32_t arch, std::uint32_t nr) {
    const bool x32 = arch == AUDIT_ARCH_X86_64 && nr >= __X32_SYSCALL_BIT && nr != 0xffffffffU;
    std::string subject = std::string(x32                         ? "x32"
                                      : arch == AUDIT_ARCH_X86_64 ? "x86-64"
                                      : arch == AUDIT_ARCH_I386   ? "i386"
                                                                  : "foreign") +
                          " call " + std::to_string(x32 ? nr - __X32_SYSCALL_BIT : nr);
    if (arch == AUDIT_ARCH_X86_64 && nr < __X32_SYSCALL_BIT) {
        if (char *name = seccomp_syscall_resolve_num_arch(SCMP_ARCH_X86_64, static_cast<int>(nr))) {
            subject += std::string(" (") + name + ")";
            std::free(name); // NOLINT(cppcoreguidelines-no-malloc): libseccomp's allocation
        }
    }
    return subject;
}

// Collects wrong verdicts, to say how many there were and the first few, in words.
class Wrong {
  public:
    explicit Wrong(std::string kind = "wrong verdicts") : kind_(std::move(kind)) {}
    void check(const std::string &what, const bpf::Run &got, std::uint32_t wanted) {
        if (got.verdict != wanted)
            seen_.push_back(what + ": " + bpf::named(got) + ", expected " + bpf::named(wanted));
    }
    void add(const std::string &line) { seen_.push_back(line); }
    testing::AssertionResult none() const {
        if (seen_.empty())
            return testing::AssertionSuccess();
        testing::AssertionResult failure = testing::AssertionFailure();
        failure << seen_.size() << " " << kind_ << ":";
        for (std::size_t i = 0; i < std::min<std::size_t>(seen_.size(), 5); ++i)
            failure << "\n  " << seen_[i];
        return failure;
    }

  private:
    std::string kind_;
    std::vector<std::string> seen_;
};

seccomp_data callOf(std::uint32_t arch, std::uint32_t nr, const std::array<std::uint64_t, 6> &args = {}) {
    seccomp_data call{.nr = static_cast<int>(nr), .arch = arch, .instruction_pointer = 0, .args = {}};
    std::ranges::copy(args, std::begin(call.args));
    return call;
}

struct Line {
    const char *name;
    std::string (*input)(); // read when the test runs
};

void PrintTo(const Line &param, std::ostream *os) { *os << param.name; }

// The line's distinct numbers, each once: a filter that drops any one field shows it.
std::string eachOnce() {
    const std::string &line = harness::expectedLine();
    std::string once;
    std::set<std::string> seen;
    std::istringstream fields(line.substr(0, line.size() - 1));
    for (std::string field; std::getline(fields, field, ',');)
        if (seen.insert(field).second)
            once += (once.empty() ? "" : ",") + field;
    return once + "\n";
}

class SeccompFilterVerdicts : public testing::TestWithParam<Line> {};

// Over every x86-64 number: the line's numbers and restart_syscall allowed, every number above
// them unknown (ENOSYS), every other refused with EPERM; any call of another ABI, or with x32's
// bit, ends the process. Each is decided without reading an argument, so that the kernel's cache
// holds it, but for the calls narrowed by them.
void expectVerdictsOf(const std::string &line) {
    const harness::Result made = seccomp::filterOf(line);
    ASSERT_TRUE(made.exitedWith(0)) << "so there is no filter to judge";
    ASSERT_EQ(made.out.size() % sizeof(sock_filter), 0U)
        << "bytes: the filter is no run of whole instructions";
    const std::vector<sock_filter> program = bpf::instructions(made.out);
    const std::set<std::uint32_t> allowed = allowedBy(line);
    const std::uint32_t newest = *allowed.rbegin();
    Wrong wrong;
    const auto expect = [&](std::uint32_t arch, std::uint32_t nr, std::uint32_t wanted) {
        const bpf::Run got = bpf::run(program, callOf(arch, nr));
        wrong.check(callNamed(arch, nr), got, wanted);
        if (got.readArguments)
            wrong.add(callNamed(arch, nr) + ": its arguments read, so the kernel cannot cache its verdict");
    };
    for (std::uint32_t nr = 0; nr < beyondTable; ++nr) {
        if (!(narrowed.contains(nr) && allowed.contains(nr)))
            expect(AUDIT_ARCH_X86_64, nr, allowed.contains(nr) ? allow : nr > newest ? enosys : eperm);
        expect(AUDIT_ARCH_X86_64, nr | __X32_SYSCALL_BIT, killed);
        expect(AUDIT_ARCH_I386, nr, killed);
    }
    expect(AUDIT_ARCH_X86_64, __X32_SYSCALL_BIT - 1, enosys);
    expect(AUDIT_ARCH_X86_64, 0xffffffffU, eperm); // -1, as a tracer skips a call
    expect(AUDIT_ARCH_AARCH64, 0, killed);
    EXPECT_TRUE(wrong.none());
}

TEST_P(SeccompFilterVerdicts, AllowExactlyTheLinesNumbersAndKillForeignCalls) {
    expectVerdictsOf(GetParam().input());
}

INSTANTIATE_TEST_SUITE_P(Lines, SeccompFilterVerdicts,
                         testing::Values(Line{"the_line", [] { return harness::expectedLine(); }},
                                         Line{"each_number_once", eachOnce},
                                         Line{"zero_alone", [] { return std::string("0\n"); }},
                                         Line{"last_alone", [] { return std::string("281\n"); }}),
                         harness::CaseName());

// The one test of the example fed the program's own line, whatever it holds: the filter allows
// exactly its numbers.
TEST(SeccompFilterVerdicts, OfTheProgramsOwnLineAllowItsNumbers) {
    const harness::Result line = harness::run();
    ASSERT_TRUE(line.exitedWith(0));
    expectVerdictsOf(line.out);
}

// One call with its arguments, and the verdict the filter must give it.
struct Call {
    std::string what;
    std::uint32_t nr;
    std::array<std::uint64_t, 6> args;
    std::uint32_t wanted;
};

std::string hex(std::uint64_t n) {
    std::ostringstream out;
    out << "0x" << std::hex << n;
    return out.str();
}

std::uint32_t verdictOf(int answer) {
    return answer == 0 ? allow : SECCOMP_RET_ERRNO | static_cast<std::uint32_t>(answer);
}

// The narrowed calls' cases of tests/seccomp/doors.h, as they stand.
std::vector<Call> casesOfDoors() {
    std::vector<Call> calls;
#define CASE(id, who, answer, call, first, second, third, making)                                    \
    calls.push_back({.what = #id,                                                                    \
                     .nr = (call),                                                                   \
                     .args = {static_cast<std::uint64_t>(first), static_cast<std::uint64_t>(second), \
                              static_cast<std::uint64_t>(third)},                                    \
                     .wanted = verdictOf(answer)});
    SHUT_DOORS(CASE)
    EVERYDAY_FORMS(CASE)
#undef CASE
    return calls;
}

// The narrowed calls' cases of tests/seccomp/doors.h, each also with its arguments' high 32 bits all
// set and all clear, since the kernel reads only the low ones; and sweeps over every family,
// netlink protocol, namespace flag and futex operation, with and without its flags.
std::vector<Call> narrowedCalls() {
    std::vector<Call> calls;
    const auto add = [&](const std::string &what, std::uint32_t nr, std::array<std::uint64_t, 6> args,
                         std::uint32_t wanted) {
        calls.push_back({.what = what, .nr = nr, .args = args, .wanted = wanted});
        for (std::size_t i = 0; i < 3; ++i)
            for (const std::uint64_t high : {std::uint64_t{HIGH_BITS}, std::uint64_t{0}}) {
                std::array<std::uint64_t, 6> changed = args;
                changed.at(i) = high | (changed.at(i) & 0xffffffffU);
                if (changed != args)
                    calls.push_back({.what = what + " with argument " + std::to_string(i) + "'s high bits " +
                                             hex(high >> 32),
                                     .nr = nr,
                                     .args = changed,
                                     .wanted = wanted});
            }
    };
    for (const Call &each : casesOfDoors())
        add(each.what, each.nr, each.args, each.wanted);
    for (const auto &[name, flag] : {std::pair{"CLONE_NEWNS", CLONE_NEWNS},
                                     {"CLONE_NEWUTS", CLONE_NEWUTS},
                                     {"CLONE_NEWIPC", CLONE_NEWIPC},
                                     {"CLONE_NEWUSER", CLONE_NEWUSER},
                                     {"CLONE_NEWPID", CLONE_NEWPID},
                                     {"CLONE_NEWNET", CLONE_NEWNET},
                                     {"CLONE_NEWCGROUP", CLONE_NEWCGROUP}})
        add(std::string("clone ") + name, __NR_clone, {static_cast<std::uint64_t>(flag) | SIGCHLD},
            verdictOf(EPERM));
    for (std::uint64_t family = 0; family <= AF_MAX; ++family) {
        const bool common =
            family == AF_UNIX || family == AF_INET || family == AF_INET6 || family == AF_NETLINK;
        add("socket family " + std::to_string(family), __NR_socket, {family, SOCK_STREAM},
            verdictOf(common ? 0 : EAFNOSUPPORT));
    }
    for (std::uint64_t protocol = 0; protocol < MAX_LINKS; ++protocol)
        add("netlink protocol " + std::to_string(protocol), __NR_socket, {AF_NETLINK, SOCK_RAW, protocol},
            verdictOf(protocol == NETLINK_ROUTE ? 0 : EPROTONOSUPPORT));
    for (std::uint64_t operation = FUTEX_WAIT; operation <= FUTEX_LOCK_PI2; ++operation)
        for (const std::uint64_t flags : std::initializer_list<std::uint64_t>{
                 0, FUTEX_PRIVATE_FLAG, FUTEX_CLOCK_REALTIME, FUTEX_PRIVATE_FLAG | FUTEX_CLOCK_REALTIME}) {
            const bool pi = (operation >= FUTEX_LOCK_PI && operation <= FUTEX_TRYLOCK_PI) ||
                            operation >= FUTEX_WAIT_REQUEUE_PI;
            const bool sharedRequeue = (operation == FUTEX_REQUEUE || operation == FUTEX_CMP_REQUEUE) &&
                                       (flags & FUTEX_PRIVATE_FLAG) == 0;
            add("futex operation " + std::to_string(operation) + " flags " + hex(flags), __NR_futex,
                {0, operation | flags}, verdictOf(pi || sharedRequeue ? ENOSYS : 0));
        }
    // The firewall's ranges as the kernel registers them, from their first option to their last,
    // and ipset's; UDP's encapsulation, set at either UDP level; no option of another level.
    const auto refused = [](bool set, std::uint64_t level, std::uint64_t option) {
        const auto within = [&](std::uint64_t first, std::uint64_t last) {
            return option >= first && option <= last;
        };
        if (level == IPPROTO_IP)
            return option == IP_IPSEC_POLICY || option == IP_XFRM_POLICY || option == SO_IP_SET ||
                   within(IPT_BASE_CTL, IPT_SO_GET_MAX) || within(ARPT_BASE_CTL, ARPT_SO_GET_MAX) ||
                   within(EBT_BASE_CTL, EBT_SO_GET_MAX - 1);
        if (level == IPPROTO_IPV6)
            return option == IPV6_IPSEC_POLICY || option == IPV6_XFRM_POLICY ||
                   (within(IP6T_BASE_CTL, IP6T_SO_GET_MAX) && option != IPV6_RECVTCLASS &&
                    option != IPV6_TCLASS);
        if (level == IPPROTO_UDP || level == IPPROTO_UDPLITE)
            return set && option == UDP_ENCAP;
        return false;
    };
    for (const std::uint64_t level : std::initializer_list<std::uint64_t>{
             IPPROTO_IP, IPPROTO_IPV6, IPPROTO_TCP, IPPROTO_UDP, IPPROTO_UDPLITE, SOL_SOCKET})
        for (std::uint64_t option = 0; option < 256; ++option)
            for (const auto &[name, call] :
                 {std::pair{"setsockopt", __NR_setsockopt}, {"getsockopt", __NR_getsockopt}})
                add(std::string(name) + " level " + std::to_string(level) + " option " +
                        std::to_string(option),
                    static_cast<std::uint32_t>(call), {0, level, option},
                    verdictOf(refused(call == __NR_setsockopt, level, option) ? ENOPROTOOPT : 0));
    // Multipath TCP by its number alone, in the families kept, whatever the type.
    for (const std::uint64_t family : std::initializer_list<std::uint64_t>{AF_INET, AF_INET6})
        for (std::uint64_t protocol = 0; protocol < 300; ++protocol)
            for (const std::uint64_t type :
                 std::initializer_list<std::uint64_t>{SOCK_STREAM, SOCK_DGRAM, SOCK_RAW})
                add("socket family " + std::to_string(family) + " type " + std::to_string(type) +
                        " protocol " + std::to_string(protocol),
                    __NR_socket, {family, type, protocol},
                    verdictOf(protocol == IPPROTO_MPTCP ? EPROTONOSUPPORT : 0));
    for (const std::uint64_t clock : std::initializer_list<std::uint64_t>{
             CLOCK_REALTIME, CLOCK_MONOTONIC, CLOCK_PROCESS_CPUTIME_ID, CLOCK_THREAD_CPUTIME_ID,
             CLOCK_MONOTONIC_RAW, CLOCK_REALTIME_COARSE, CLOCK_MONOTONIC_COARSE, CLOCK_BOOTTIME, CLOCK_TAI})
        add("clock_gettime clock " + std::to_string(clock), __NR_clock_gettime, {clock}, allow);
    return calls;
}

// The calls narrowed by their arguments, each compared on the low 32 bits of its arguments,
// which is all the kernel reads of them: each door of tests/seccomp/doors.h shut with its answer, each
// everyday form allowed.
TEST(SeccompFilterArguments, ShutTheDoorsAndNoOther) {
    SECCOMP_REQUIRE_FILTER();
    const std::vector<sock_filter> program = bpf::instructions(seccomp::filterOfTheLine());
    Wrong wrong;
    for (const Call &call : narrowedCalls())
        wrong.check(call.what, bpf::run(program, callOf(AUDIT_ARCH_X86_64, call.nr, call.args)), call.wanted);
    EXPECT_TRUE(wrong.none());
}

// Where libseccomp's program begins behind the filter's own instructions: at its load of the
// call's ABI, the second in the filter.
std::size_t ownInstructions(const std::vector<sock_filter> &program) {
    std::size_t loads = 0;
    for (std::size_t pc = 0; pc < program.size(); ++pc)
        if (program[pc].code == (BPF_LD | BPF_W | BPF_ABS) && program[pc].k == offsetof(seccomp_data, arch) &&
            ++loads == 2)
            return pc;
    return program.size();
}

// What the word a test at pc compares is, from the load before it.
std::string wordTestedAt(const std::vector<sock_filter> &program, std::size_t pc) {
    while (pc-- > 0)
        if (program[pc].code == (BPF_LD | BPF_W | BPF_ABS)) {
            const std::uint32_t k = program[pc].k;
            if (k == offsetof(seccomp_data, nr))
                return "the call's number";
            if (k == offsetof(seccomp_data, arch))
                return "the call's ABI";
            return "argument " + std::to_string((k - offsetof(seccomp_data, args)) / sizeof(std::uint64_t));
        }
    return "no word loaded";
}

// The answers a run that goes on at start can end in, in words, as "EPERM or allowed".
std::string answersFrom(const std::vector<sock_filter> &program, std::size_t start) {
    std::set<std::string> answers;
    std::set<std::size_t> seen;
    std::vector<std::size_t> next{start};
    while (!next.empty()) {
        const std::size_t pc = next.back();
        next.pop_back();
        if (pc >= program.size() || !seen.insert(pc).second)
            continue;
        const sock_filter &op = program[pc];
        if (BPF_CLASS(op.code) == BPF_RET) {
            answers.insert(bpf::named(op.k));
        } else if (BPF_CLASS(op.code) == BPF_JMP) {
            next.push_back(pc + 1 + op.jt);
            next.push_back(pc + 1 + op.jf);
        } else {
            next.push_back(pc + 1);
        }
    }
    std::string said;
    for (const std::string &answer : answers)
        said += (said.empty() ? "" : " or ") + answer;
    return said;
}

// Every value the filter's own instructions compare a word with is a case's of tests/seccomp/doors.h,
// and every bit they test is set in one: a door added to the filter's table alone, or a value
// added to one of its rows, fails here, named, until tests/seccomp/doors.h has a case of it.
TEST(SeccompFilterArguments, EveryValueTheFilterComparesIsACase) {
    SECCOMP_REQUIRE_FILTER();
    const std::vector<sock_filter> program = bpf::instructions(seccomp::filterOfTheLine());
    std::set<std::size_t> equalled;
    std::map<std::size_t, std::uint32_t> bitsSet;
    for (const Call &call : casesOfDoors())
        for (const bpf::Jump &jump : bpf::run(program, callOf(AUDIT_ARCH_X86_64, call.nr, call.args)).jumps)
            if (jump.taken) {
                equalled.insert(jump.pc);
                bitsSet[jump.pc] |= jump.word;
            }
    Wrong wrong("values and bits of the filter's own that no case has");
    for (std::size_t pc = 0; pc < ownInstructions(program); ++pc) {
        const sock_filter &op = program[pc];
        const std::string at =
            "instruction " + std::to_string(pc) + ", which tests " + wordTestedAt(program, pc);
        const std::string answers = answersFrom(program, pc + 1 + op.jt);
        const std::string then = ", where the filter then answers " + answers;
        std::string fault;
        if (op.code == (BPF_JMP | BPF_JEQ | BPF_K) && !equalled.contains(pc)) {
            const bool number = wordTestedAt(program, pc) == "the call's number";
            fault.append(" against ").append(number ? callNamed(AUDIT_ARCH_X86_64, op.k) : hex(op.k));
            fault.append(then).append(": no case of tests/seccomp/doors.h has the value");
        }
        if (op.code == (BPF_JMP | BPF_JSET | BPF_K) && (bitsSet[pc] & op.k) != op.k) {
            fault.append(" for bits ").append(hex(op.k)).append(then);
            fault.append(": no case of tests/seccomp/doors.h sets ").append(hex(op.k & ~bitsSet[pc]));
        }
        if (!fault.empty())
            wrong.add(at + fault);
    }
    EXPECT_TRUE(wrong.none());
}

// The binary searches of the example's own instructions and of libseccomp's tree keep every
// call's walk short, the narrowed ones' included.
TEST(SeccompFilterVerdicts, NoCallWalksMoreThan30Instructions) {
    SECCOMP_REQUIRE_FILTER();
    constexpr std::size_t most = 30;
    const std::vector<sock_filter> program = bpf::instructions(seccomp::filterOfTheLine());
    std::size_t longest = 0;
    std::string which;
    const auto walk = [&](const std::string &what, const seccomp_data &call) {
        const bpf::Run run = bpf::run(program, call);
        if (run.steps > longest || !run.verdict) {
            longest = run.verdict ? run.steps : SIZE_MAX;
            which = what + ": " + bpf::named(run);
        }
    };
    for (std::uint32_t nr = 0; nr < beyondTable; ++nr)
        walk(callNamed(AUDIT_ARCH_X86_64, nr), callOf(AUDIT_ARCH_X86_64, nr));
    for (const Call &call : narrowedCalls())
        walk(call.what, callOf(AUDIT_ARCH_X86_64, call.nr, call.args));
    EXPECT_LE(longest, most) << "the longest walk, " << longest << " instructions, is " << which;
}

// The rows of the example README's table of walks that name a call, each the case of
// tests/seccomp/doors.h it is measured by.
const std::map<std::string, std::string> casesOfReadmeRows{
    {"`futex` `FUTEX_WAKE_PRIVATE`", "futex_wake"},
    {"`futex` `FUTEX_WAIT_PRIVATE`", "futex_wait"},
    {"`fcntl` `F_GETFL`", "f_getfl"},
    {"`ioctl` `TCGETS`", "tcgets"},
    {"`setsockopt` `SO_REUSEADDR`", "so_reuseaddr"},
    {"`clone` of a thread", "clone_thread"},
    {"`socket` `AF_INET`", "socket_inet"},
};

// The figures of the example README's table under "### What it costs" whose header is
// "| what | instructions |", by their rows' first cells.
std::map<std::string, std::size_t> readmeFigures() {
    std::ifstream file(SYSCALL_AMD64_SECCOMP_README);
    std::map<std::string, std::size_t> figures;
    bool under = false;
    bool inTable = false;
    for (std::string line; std::getline(file, line);) {
        if (line.starts_with("#"))
            under = line == "### What it costs";
        if (line == "| what | instructions |")
            inTable = under;
        else if (!line.starts_with("|"))
            inTable = false;
        else if (inTable && !line.starts_with("|---")) {
            const std::size_t bar = line.find(" | ");
            figures[line.substr(2, bar - 2)] = std::stoul(line.substr(bar + 3));
        }
    }
    return figures;
}

// The README's figures of the filter's walks are the filter's, as the binary searches over the
// narrowed calls and their values keep them: its own instructions, and the walk of each call it
// names, which libseccomp's part behind them does not change.
TEST(SeccompFilterVerdicts, TheReadmesFiguresAreTheFilters) {
    SECCOMP_REQUIRE_FILTER();
    const std::vector<sock_filter> program = bpf::instructions(seccomp::filterOfTheLine());
    std::map<std::string, std::size_t> measured{
        {"the filter's own, before libseccomp's", ownInstructions(program)}};
    std::size_t longest = 0;
    for (const Call &call : narrowedCalls())
        longest = std::max(longest, bpf::run(program, callOf(AUDIT_ARCH_X86_64, call.nr, call.args)).steps);
    measured["the longest walk of a narrowed call"] = longest;
    for (const Call &call : casesOfDoors())
        for (const auto &[row, id] : casesOfReadmeRows)
            if (call.what == id)
                measured[row] = bpf::run(program, callOf(AUDIT_ARCH_X86_64, call.nr, call.args)).steps;
    const std::map<std::string, std::size_t> said = readmeFigures();
    ASSERT_FALSE(said.empty()) << "no table of walks in " << SYSCALL_AMD64_SECCOMP_README;
    // A policy change meets this test first: its walks changed, and the verdict tests, not this
    // one, judge whether the change is right. The README's figures follow the filter.
    Wrong wrong("of the filter's walks changed, or the README's table of them did; the verdict tests "
                "judge the policy, and the README's figures follow the filter");
    for (const auto &[row, figure] : said)
        if (!measured.contains(row))
            wrong.add(row + ": no figure the test measures");
        else if (measured.at(row) != figure)
            wrong.add(row + ": the filter has " + std::to_string(measured.at(row)) +
                      " now, the README says " + std::to_string(figure));
    for (const auto &[row, figure] : measured)
        if (!said.contains(row))
            wrong.add(row + ": " + std::to_string(figure) + ", which the README does not give");
    EXPECT_TRUE(wrong.none());
}

} // namespace
