#include "harness.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <asm/unistd.h>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using harness::LINE;

harness::Result filterOf(const std::string &input, std::function<void()> setup = {}) {
    return harness::run(
        {.program = SYSCALL_AMD64_SECCOMP_FILTER_PATH, .input = input, .setup = std::move(setup)});
}

std::vector<sock_filter> instructions(const std::string &bpf) {
    std::vector<sock_filter> program(bpf.size() / sizeof(sock_filter));
    std::memcpy(program.data(), bpf.data(), program.size() * sizeof(sock_filter));
    return program;
}

// Whether a verdict may read the call's arguments and instruction pointer. The kernel caches
// "allowed" for a call whose verdict never does, and then skips the filter for it.
enum class Arguments : bool { read, unread };

// What a seccomp filter returns for one call, as the kernel runs classic BPF, read apart from
// libseccomp; nothing where the program is not one the kernel would run to the end, or reads
// arguments it was not to read.
std::optional<std::uint32_t> verdict(const std::vector<sock_filter> &program, const seccomp_data &call,
                                     Arguments arguments = Arguments::read) {
    std::array<unsigned char, sizeof call> data{};
    std::memcpy(data.data(), &call, sizeof call);
    std::uint32_t a = 0;
    std::uint32_t x = 0;
    std::array<std::uint32_t, BPF_MEMWORDS> memory{};
    for (std::size_t pc = 0; pc < program.size(); ++pc) {
        const sock_filter &op = program[pc];
        const std::uint32_t operand = BPF_SRC(op.code) == BPF_X ? x : op.k;
        switch (BPF_CLASS(op.code)) {
        case BPF_LD:
        case BPF_LDX: {
            std::uint32_t &to = BPF_CLASS(op.code) == BPF_LD ? a : x;
            const bool argument = op.k >= offsetof(seccomp_data, instruction_pointer);
            if (op.code == (BPF_LD | BPF_W | BPF_ABS) && argument && arguments == Arguments::unread)
                return std::nullopt;
            if (op.code == (BPF_LD | BPF_W | BPF_ABS) && op.k % 4 == 0 && op.k + 4 <= data.size())
                std::memcpy(&to, data.data() + op.k, 4);
            else if (BPF_MODE(op.code) == BPF_IMM)
                to = op.k;
            else if (BPF_MODE(op.code) == BPF_MEM && op.k < memory.size())
                to = memory.at(op.k);
            else if (BPF_MODE(op.code) == BPF_LEN)
                to = sizeof call;
            else
                return std::nullopt;
            break;
        }
        case BPF_ST:
        case BPF_STX:
            if (op.k >= memory.size())
                return std::nullopt;
            memory.at(op.k) = BPF_CLASS(op.code) == BPF_ST ? a : x;
            break;
        case BPF_ALU:
            switch (BPF_OP(op.code)) {
            case BPF_ADD:
                a += operand;
                break;
            case BPF_SUB:
                a -= operand;
                break;
            case BPF_MUL:
                a *= operand;
                break;
            case BPF_AND:
                a &= operand;
                break;
            case BPF_OR:
                a |= operand;
                break;
            case BPF_XOR:
                a ^= operand;
                break;
            case BPF_LSH:
                a = operand < 32 ? a << operand : 0;
                break;
            case BPF_RSH:
                a = operand < 32 ? a >> operand : 0;
                break;
            case BPF_NEG:
                a = 0 - a;
                break;
            default:
                return std::nullopt;
            }
            break;
        case BPF_JMP: {
            std::size_t skip = 0;
            switch (BPF_OP(op.code)) {
            case BPF_JA:
                skip = op.k;
                break;
            case BPF_JEQ:
                skip = a == operand ? op.jt : op.jf;
                break;
            case BPF_JGT:
                skip = a > operand ? op.jt : op.jf;
                break;
            case BPF_JGE:
                skip = a >= operand ? op.jt : op.jf;
                break;
            case BPF_JSET:
                skip = (a & operand) != 0 ? op.jt : op.jf;
                break;
            default:
                return std::nullopt;
            }
            if (skip >= program.size() - pc - 1)
                return std::nullopt;
            pc += skip;
            break;
        }
        case BPF_RET:
            return BPF_RVAL(op.code) == BPF_K ? op.k : a;
        case BPF_MISC:
            if (BPF_MISCOP(op.code) == BPF_TAX)
                x = a;
            else
                a = x;
            break;
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Past the end of the x86-64 table, whose numbers stay below x32's own at 512, and past 1023.
constexpr std::uint32_t beyondTable = 4096;

std::string shown(std::optional<std::uint32_t> result) {
    if (!result)
        return "no verdict";
    std::ostringstream out;
    out << "0x" << std::hex << *result;
    return out.str();
}

// The numbers a line holds, read apart from the example.
std::set<std::uint32_t> numbersOf(const std::string &line) {
    std::set<std::uint32_t> numbers;
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, ',');)
        numbers.insert(static_cast<std::uint32_t>(std::stoul(field)));
    return numbers;
}

// What a filter made from a line allows: the line's numbers and restart_syscall, which only
// continues a call that was allowed to start.
std::set<std::uint32_t> allowedBy(const std::string &line) {
    std::set<std::uint32_t> numbers = numbersOf(line);
    numbers.insert(__NR_restart_syscall);
    return numbers;
}

// The line's distinct numbers, each once: a filter that drops any one field shows it.
std::string eachOnce() {
    std::string line;
    std::set<std::string> seen;
    std::istringstream fields(LINE.substr(0, LINE.size() - 1));
    for (std::string field; std::getline(fields, field, ',');)
        if (seen.insert(field).second)
            line += (line.empty() ? "" : ",") + field;
    return line + "\n";
}

struct Line {
    const char *name;
    std::string input;
};

void PrintTo(const Line &param, std::ostream *os) { *os << param.name; }

// The calls the filter narrows by their arguments, where the line allows them.
const std::set<std::uint32_t> narrowed{__NR_clone, __NR_socket, __NR_ioctl};

std::vector<sock_filter> filterProgram(const std::string &line) {
    const harness::Result bpf = filterOf(line);
    EXPECT_TRUE(bpf.exitedWith(0));
    EXPECT_EQ(bpf.out.size() % sizeof(sock_filter), 0U);
    return instructions(bpf.out);
}

class SeccompFilterVerdicts : public testing::TestWithParam<Line> {};

// Over every x86-64 number: the line's numbers and restart_syscall allowed, every number above
// them unknown (ENOSYS), every other refused with EPERM; any call of another ABI, or with x32's
// bit, ends the process. Each is decided without reading an argument, so that the kernel's cache
// holds it, but for the calls narrowed by them.
TEST_P(SeccompFilterVerdicts, AllowExactlyTheLinesNumbersAndKillForeignCalls) {
    const std::vector<sock_filter> program = filterProgram(GetParam().input);
    const std::set<std::uint32_t> allowed = allowedBy(GetParam().input);
    const std::uint32_t newest = *allowed.rbegin();
    const auto x86_64 = [&](std::uint32_t nr) -> std::uint32_t {
        if (allowed.contains(nr))
            return SECCOMP_RET_ALLOW;
        return nr > newest ? SECCOMP_RET_ERRNO | ENOSYS : SECCOMP_RET_ERRNO | EPERM;
    };

    std::vector<std::string> wrong;
    const auto expect = [&](std::uint32_t arch, std::uint32_t nr, std::uint32_t wanted) {
        const seccomp_data call{
            .nr = static_cast<int>(nr), .arch = arch, .instruction_pointer = 0, .args = {}};
        const std::optional<std::uint32_t> got = verdict(program, call, Arguments::unread);
        if (got != wanted)
            wrong.push_back("arch " + shown(arch) + " nr " + shown(nr) + ": " + shown(got) + ", not " +
                            shown(wanted));
    };
    for (std::uint32_t nr = 0; nr < beyondTable; ++nr) {
        if (!(narrowed.contains(nr) && allowed.contains(nr)))
            expect(AUDIT_ARCH_X86_64, nr, x86_64(nr));
        expect(AUDIT_ARCH_X86_64, nr | __X32_SYSCALL_BIT, SECCOMP_RET_KILL_PROCESS);
        expect(AUDIT_ARCH_I386, nr, SECCOMP_RET_KILL_PROCESS);
    }
    expect(AUDIT_ARCH_X86_64, __X32_SYSCALL_BIT - 1, SECCOMP_RET_ERRNO | ENOSYS);
    expect(AUDIT_ARCH_X86_64, 0xffffffffU, SECCOMP_RET_ERRNO | EPERM); // -1, as a tracer skips a call
    expect(AUDIT_ARCH_AARCH64, 0, SECCOMP_RET_KILL_PROCESS);
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " wrong verdicts, the first: " << wrong.front();
}

INSTANTIATE_TEST_SUITE_P(Lines, SeccompFilterVerdicts,
                         testing::Values(Line{"the_line", LINE}, Line{"each_number_once", eachOnce()},
                                         Line{"zero_alone", "0\n"}, Line{"last_alone", "281\n"}),
                         harness::CaseName());

// One call with its arguments, and the verdict the filter must give it.
struct Call {
    std::string what;
    std::uint32_t nr;
    std::array<std::uint64_t, 6> args;
    std::uint32_t wanted;
};

constexpr std::uint32_t allow = SECCOMP_RET_ALLOW;
constexpr std::uint32_t eperm = SECCOMP_RET_ERRNO | EPERM;
constexpr std::uint32_t eafnosupport = SECCOMP_RET_ERRNO | EAFNOSUPPORT;
constexpr std::uint64_t highBit = 1ULL << 32;
constexpr std::uint64_t highBits = 0xffffffff00000000ULL;

// What glibc's fork, its vfork and posix_spawn, and pthread_create hand clone.
constexpr std::uint64_t forkFlags = CLONE_CHILD_SETTID | CLONE_CHILD_CLEARTID | SIGCHLD;
constexpr std::uint64_t vforkFlags = CLONE_VM | CLONE_VFORK | SIGCHLD;
constexpr std::uint64_t threadFlags = CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND | CLONE_THREAD |
                                      CLONE_SYSVSEM | CLONE_SETTLS | CLONE_PARENT_SETTID |
                                      CLONE_CHILD_CLEARTID;

std::vector<Call> narrowedCalls() {
    std::vector<Call> calls;
    const auto add = [&](const std::string &what, std::uint32_t nr, std::uint64_t first, std::uint64_t second,
                         std::uint32_t wanted) {
        calls.push_back({.what = what, .nr = nr, .args = {first, second}, .wanted = wanted});
    };
    for (const auto &[name, flag] : {std::pair{"CLONE_NEWNS", CLONE_NEWNS},
                                     {"CLONE_NEWUTS", CLONE_NEWUTS},
                                     {"CLONE_NEWIPC", CLONE_NEWIPC},
                                     {"CLONE_NEWUSER", CLONE_NEWUSER},
                                     {"CLONE_NEWPID", CLONE_NEWPID},
                                     {"CLONE_NEWNET", CLONE_NEWNET},
                                     {"CLONE_NEWCGROUP", CLONE_NEWCGROUP}}) {
        const auto namespaceFlag = static_cast<std::uint64_t>(flag);
        add(std::string("clone ") + name, __NR_clone, namespaceFlag | SIGCHLD, 0, eperm);
        add(std::string("clone thread|") + name, __NR_clone, threadFlags | namespaceFlag, 0, eperm);
        add(std::string("clone fork|") + name + " with high bits", __NR_clone,
            forkFlags | namespaceFlag | highBits, 0, eperm);
    }
    for (const auto &[name, flags] :
         {std::pair{"fork", forkFlags}, {"vfork", vforkFlags}, {"thread", threadFlags}}) {
        add(std::string("clone ") + name, __NR_clone, flags, 0, allow);
        add(std::string("clone ") + name + " with high bits", __NR_clone, flags | highBits, 0, allow);
    }
    for (std::uint64_t family = 0; family <= 45; ++family) {
        const bool common =
            family == AF_UNIX || family == AF_INET || family == AF_INET6 || family == AF_NETLINK;
        add("socket family " + std::to_string(family), __NR_socket, family, SOCK_STREAM,
            common ? allow : eafnosupport);
    }
    for (const auto &[name, family] : {std::pair{"AF_ALG", AF_ALG}, {"AF_VSOCK", AF_VSOCK}})
        for (const std::uint64_t high : {highBit, highBits})
            add(std::string("socket ") + name + " with high bits " + shown(high >> 32), __NR_socket,
                high | static_cast<std::uint64_t>(family), SOCK_STREAM, eafnosupport);
    add("socket AF_INET with high bits", __NR_socket, highBits | AF_INET, SOCK_DGRAM, allow);
    for (const auto &[name, request] : {std::pair{"TIOCSTI", TIOCSTI}, {"TIOCLINUX", TIOCLINUX}})
        for (const std::uint64_t high : {std::uint64_t{0}, highBit, highBits})
            add(std::string("ioctl ") + name + " with high bits " + shown(high >> 32), __NR_ioctl, 0,
                high | static_cast<std::uint64_t>(request), eperm);
    for (const auto &[name, request] : {std::pair{"TCGETS", TCGETS},
                                        {"TIOCGWINSZ", TIOCGWINSZ},
                                        {"FIONREAD", FIONREAD},
                                        {"FIONBIO", FIONBIO}})
        add(std::string("ioctl ") + name, __NR_ioctl, 0, static_cast<std::uint64_t>(request), allow);
    return calls;
}

// The three calls narrowed by their arguments: clone making a namespace, socket of a family
// beyond unix, inet, inet6 and netlink, ioctl injecting terminal input; each compared on the
// low 32 bits of its argument, which is all the kernel reads of it.
TEST(SeccompFilterArguments, ShutTheDoorsSandboxesShutAndNoOther) {
    const std::vector<sock_filter> program = filterProgram(LINE);
    std::vector<std::string> wrong;
    for (const Call &call : narrowedCalls()) {
        const seccomp_data data{
            .nr = static_cast<int>(call.nr), .arch = AUDIT_ARCH_X86_64, .instruction_pointer = 0, .args = {}};
        seccomp_data withArgs = data;
        std::ranges::copy(call.args, std::begin(withArgs.args));
        const std::optional<std::uint32_t> got = verdict(program, withArgs);
        if (got != call.wanted)
            wrong.push_back(call.what + ": " + shown(got) + ", not " + shown(call.wanted));
    }
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " wrong verdicts, the first: " << wrong.front();
}

std::string filterOfTheLine() {
    const harness::Result line = harness::run();
    EXPECT_EQ(line.out, LINE);
    const harness::Result bpf = filterOf(line.out);
    EXPECT_TRUE(bpf.exitedWith(0));
    EXPECT_EQ(bpf.err, "");
    return bpf.out;
}

// A program that loads the filter on its standard input through the example's loader, then does
// what mode says (tests/under_filter.c).
harness::Result underFilter(const std::string &bpf, std::vector<std::string> args,
                            std::function<void()> setup = {}) {
    args.insert(args.begin(), "/dev/stdin");
    return harness::run({.program = SYSCALL_AMD64_UNDER_FILTER_PATH,
                         .args = std::move(args),
                         .input = bpf,
                         .setup = std::move(setup)});
}

struct Use {
    const char *name;
    std::vector<std::string> args;
};

void PrintTo(const Use &param, std::ostream *os) { *os << param.name; }

class SeccompFilterInUse : public testing::TestWithParam<Use> {};

// A program under the filter goes on as programs do: listed calls pass, an unlisted call refused
// on purpose is EPERM, a call newer than the lists is ENOSYS, and a thread starts (glibc tries
// clone3, newer than the lists, and falls back to clone on ENOSYS alone). The first number above
// the lists is no test of it (the example's README says why).
TEST_P(SeccompFilterInUse, GoesOnAsProgramsDo) {
    const harness::Result result = underFilter(filterOfTheLine(), GetParam().args);
    EXPECT_TRUE(result.exitedWith(0));
}

INSTANTIATE_TEST_SUITE_P(Loaded, SeccompFilterInUse,
                         testing::Values(Use{"listed_allowed_unlisted_eperm",
                                             {"calls", std::to_string(EPERM), std::to_string(SYS_getcwd),
                                              std::to_string(SYS_chdir)}},
                                         Use{"newer_enosys",
                                             {"calls", std::to_string(ENOSYS), std::to_string(SYS_clone3),
                                              std::to_string(SYS_openat2), "1023"}},
                                         Use{"starts_and_joins_a_thread", {"thread"}}),
                         harness::CaseName());

// The exit status of tests/under_filter.c for a door this host keeps shut without the filter,
// and of a setup for what the host does not give; either says why on standard error.
constexpr int shutByTheHost = 77;

// In a setup: ends the run, saying what this host would not do.
[[noreturn]] void hostRefuses(std::string_view what) {
    const std::string line = "this host will not " + std::string(what) + ": " + std::strerror(errno) + "\n";
    [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, line.data(), line.size());
    _exit(shutByTheHost);
}

constexpr uid_t nobody = 65534;

// In a setup: a pseudo-terminal of the run's own becomes its controlling terminal, with its
// other end held open by the run itself, so that it never hangs up; and, as nobody, the run is
// uid and gid 65534 on it.
void onOwnTerminal(bool asNobody) {
    if (setsid() < 0)
        hostRefuses("start a session");
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        hostRefuses("make a pseudo-terminal");
    const int terminal = open(ptsname(master), O_RDWR);
    if (terminal < 0 || ioctl(terminal, TIOCSCTTY, 0) != 0)
        hostRefuses("make a pseudo-terminal the controlling terminal");
    if (!asNobody)
        return;
    if (fchown(terminal, nobody, nobody) != 0 || setgroups(0, nullptr) != 0 || setgid(nobody) != 0 ||
        setuid(nobody) != 0)
        hostRefuses("let root become it");
    // A build tree under a directory closed to others, as mktemp -d makes, is out of its reach.
    if (access(SYSCALL_AMD64_UNDER_FILTER_PATH, X_OK) != 0)
        hostRefuses("run " SYSCALL_AMD64_UNDER_FILTER_PATH);
}

struct User {
    const char *name;
    bool nobody;
};

const std::array users{User{.name = "as_this_user", .nobody = false},
                       User{.name = "as_nobody", .nobody = true}};

// Skips where the user cannot be had: only root can become nobody.
#define SECCOMP_REQUIRE_USER(user)          \
    if (!(user).nobody || geteuid() == 0) { \
    } else                                  \
        GTEST_SKIP() << "only root can run this as uid 65534"

struct Door {
    std::string name; // as_USER_DOOR
    User user;
    std::string door; // a door of tests/under_filter.c
};

void PrintTo(const Door &param, std::ostream *os) { *os << param.name; }

// Every door of tests/under_filter.c for each user, but the two that only privilege opens
// (CAP_SYS_ADMIN, CAP_NET_RAW) for nobody, who never has it.
std::vector<Door> doors() {
    std::vector<Door> all;
    for (const User &user : users)
        for (const auto &[door, privileged] : {std::pair{"clone-newuser-newnet", false},
                                               {"clone-newpid", true},
                                               {"socket-packet", true},
                                               {"socket-alg", false},
                                               {"socket-vsock", false},
                                               {"tiocsti", false},
                                               {"tiocsti-high-bits", false}}) {
            if (privileged && user.nobody)
                continue;
            std::string name = std::string(user.name) + "_" + door;
            std::ranges::replace(name, '-', '_');
            all.push_back({.name = name, .user = user, .door = door});
        }
    return all;
}

class SeccompFilterDoor : public testing::TestWithParam<Door> {};

// On a terminal of its own, a door that opens here without the filter is shut under it: clone
// making namespaces, sockets of rare families, and input pushed into the terminal, whatever the
// request's high bits hold.
TEST_P(SeccompFilterDoor, OpenWithoutTheFilterIsShutUnderIt) {
    const Door &door = GetParam();
    SECCOMP_REQUIRE_USER(door.user);
    const harness::Result result =
        underFilter(filterOfTheLine(), {"door", door.door}, [&] { onOwnTerminal(door.user.nobody); });
    if (result.exitedWith(shutByTheHost))
        GTEST_SKIP() << (door.user.nobody ? "as uid 65534, " : "")
                     << result.err.substr(0, result.err.find('\n'));
    EXPECT_TRUE(result.exitedWith(0));
}

INSTANTIATE_TEST_SUITE_P(OnATerminal, SeccompFilterDoor, testing::ValuesIn(doors()), harness::CaseName());

class SeccompFilterOnATerminal : public testing::TestWithParam<User> {};

// With the doors shut, a program on a terminal still forks, starts a thread, opens inet, unix
// and netlink sockets, asks whether it is on a terminal and how large it is, and looks up
// localhost.
TEST_P(SeccompFilterOnATerminal, GoesOnWithoutTheDoors) {
    SECCOMP_REQUIRE_USER(GetParam());
    const harness::Result result =
        underFilter(filterOfTheLine(), {"on-terminal"}, [&] { onOwnTerminal(GetParam().nobody); });
    if (result.exitedWith(shutByTheHost))
        GTEST_SKIP() << (GetParam().nobody ? "as uid 65534, " : "")
                     << result.err.substr(0, result.err.find('\n'));
    EXPECT_TRUE(result.exitedWith(0));
}

INSTANTIATE_TEST_SUITE_P(Users, SeccompFilterOnATerminal, testing::ValuesIn(users), harness::CaseName());

// The calls in the last column of the table under heading in the markdown file at path.
std::vector<std::string> callsTabledUnder(const std::string &path, const std::string &heading) {
    std::ifstream file(path);
    std::vector<std::string> calls;
    bool under = false;
    for (std::string line; std::getline(file, line);) {
        if (line.starts_with("## "))
            under = line == heading;
        if (!under || !line.starts_with("| ") || line.starts_with("| function "))
            continue;
        const std::string last = line.substr(line.rfind('|', line.size() - 2));
        const std::regex call("`(\\w+)`");
        for (auto match = std::sregex_iterator(last.begin(), last.end(), call);
             match != std::sregex_iterator(); ++match)
            calls.push_back((*match)[1]);
    }
    return calls;
}

// Each call the example's README says a program under the filter cannot make is refused.
TEST(SeccompFilterInUse, RefusesEachCallTheReadmeNames) {
    const std::vector<std::string> calls =
        callsTabledUnder(SYSCALL_AMD64_SECCOMP_README, "## What a program under it cannot do");
    ASSERT_FALSE(calls.empty()) << "no table of what fails in " << SYSCALL_AMD64_SECCOMP_README;
    std::vector<std::string> args{"calls", std::to_string(EPERM)};
    for (const std::string &call : calls) {
        const int nr = seccomp_syscall_resolve_name_arch(SCMP_ARCH_X86_64, call.c_str());
        ASSERT_NE(nr, __NR_SCMP_ERROR) << call << " is no x86-64 system call";
        args.push_back(std::to_string(nr));
    }
    const harness::Result result = underFilter(filterOfTheLine(), args);
    EXPECT_TRUE(result.exitedWith(0));
}

// The state letter in /proc/PID/stat, where the command name begins with comm; 0 otherwise.
char stateOf(pid_t pid, const std::string &comm) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(file, stat);
    const std::size_t open = stat.find(" (");
    const std::size_t close = stat.rfind(") ");
    if (open == std::string::npos || close == std::string::npos ||
        stat.compare(open + 2, comm.size(), comm) != 0)
        return 0;
    return stat[close + 2];
}

// In a setup: a helper that waits for the program to sleep, stops it and continues it, as Ctrl-Z
// and fg do, and says so on standard output.
void stopAndContinueOnceAsleep() {
    const pid_t program = getpid();
    if (fork() != 0)
        return;
    const auto waitFor = [&](char state) {
        for (int tries = 0; tries < 500; ++tries) {
            if (stateOf(program, "syscall_amd64_u") == state)
                return true;
            (void)usleep(10'000);
        }
        return false;
    };
    const auto say = [](std::string_view text) {
        [[maybe_unused]] const ssize_t n = write(1, text.data(), text.size());
    };
    if (!waitFor('S')) {
        say("never asleep\n");
        _exit(0);
    }
    if (kill(program, SIGSTOP) != 0 || !waitFor('T')) {
        say("never stopped\n");
        _exit(0);
    }
    say("stopped\n");
    (void)usleep(200'000);
    say(kill(program, SIGCONT) == 0 ? "continued\n" : "never continued\n");
    _exit(0);
}

// The kernel resumes a sleep that a stop interrupted through restart_syscall, which the filter
// must allow for the sleep to end well.
TEST(SeccompFilterInUse, AStoppedSleepResumes) {
    const harness::Result result = underFilter(filterOfTheLine(), {"sleep"}, stopAndContinueOnceAsleep);
    EXPECT_TRUE(result.exitedWith(0));
    EXPECT_EQ(result.out, "stopped\ncontinued\nslept\n");
}

// In a setup or a child: a run that a signal ends leaves no core file behind.
void noCoreDump() {
    const rlimit noCore{.rlim_cur = 0, .rlim_max = 0};
    (void)setrlimit(RLIMIT_CORE, &noCore);
}

// getpid as an i386 call, through the 32-bit entry a 64-bit process can still reach.
long i386Getpid() {
    long result = 20; // __NR_getpid in the i386 table
    asm volatile("int $0x80" : "+a"(result) : : "memory", "r8", "r9", "r10", "r11");
    return result;
}

// Why an i386 call cannot show what the filter does here; empty where it can.
std::string i386Unavailable() {
    const pid_t pid = fork();
    if (pid == 0) {
        noCoreDump();
        _exit(i386Getpid() == getpid() ? 0 : 1);
    }
    int status = 0;
    while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS)
        return "a seccomp filter these tests run under already ends i386 calls";
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "this kernel runs no i386 calls (no IA32 emulation): status " + std::to_string(status);
    return "";
}

struct ForeignCall {
    const char *name;
    const char *mode; // of tests/under_filter.c
    bool i386;
};

void PrintTo(const ForeignCall &param, std::ostream *os) { *os << param.name; }

class SeccompFilterForeignCall : public testing::TestWithParam<ForeignCall> {};

// A call of another ABI in one thread ends every thread, whether the thread was started before
// the filter (TSYNC put it under) or after (it inherits it): killing the caller alone would leave
// the others running.
TEST_P(SeccompFilterForeignCall, InOneThreadEndsTheWholeProcessBySigsys) {
    if (GetParam().i386)
        if (const std::string why = i386Unavailable(); !why.empty())
            GTEST_SKIP() << why;
    const harness::Result result = underFilter(filterOfTheLine(), {GetParam().mode}, noCoreDump);
    EXPECT_TRUE(result.killedBy(SIGSYS));
}

INSTANTIATE_TEST_SUITE_P(
    Abis, SeccompFilterForeignCall,
    testing::Values(ForeignCall{.name = "i386_thread_started_before", .mode = "i386-early", .i386 = true},
                    ForeignCall{.name = "x32_thread_started_before", .mode = "x32-early", .i386 = false},
                    ForeignCall{.name = "i386_thread_started_after", .mode = "i386", .i386 = true}),
    harness::CaseName());

// In a setup: standard input is a pipe that nobody will write to, which opened by name would
// wait for a writer.
void pipeWithoutWriter() {
    std::array<int, 2> ends{};
    if (pipe(ends.data()) != 0 || close(ends[1]) != 0 || dup2(ends[0], STDIN_FILENO) < 0)
        hostRefuses("make a pipe without a writer");
}

struct Unloadable {
    const char *name;
    std::string path;
    std::string bpf;
    std::string why; // the whole message
    std::function<void()> setup;
};

void PrintTo(const Unloadable &param, std::ostream *os) { *os << param.name; }

class SeccompFilterLoader : public testing::TestWithParam<Unloadable> {};

std::string repeated(const sock_filter &op, std::size_t times) {
    std::string bytes;
    for (std::size_t i = 0; i < times; ++i)
        bytes.append(reinterpret_cast<const char *>(&op), sizeof op); // NOLINT: an instruction's bytes
    return bytes;
}

const sock_filter allowAll{.code = BPF_RET | BPF_K, .jt = 0, .jf = 0, .k = SECCOMP_RET_ALLOW};
const sock_filter loadOnly{.code = BPF_LD | BPF_W | BPF_ABS, .jt = 0, .jf = 0, .k = 0};

// A file that is no filter the kernel takes is a failure that says what is wrong with it, and
// what is no regular file is refused before it is read, or waited on.
TEST_P(SeccompFilterLoader, RefusesNamingTheCause) {
    const harness::Result result = harness::run({.program = SYSCALL_AMD64_UNDER_FILTER_PATH,
                                                 .args = {GetParam().path, "load"},
                                                 .input = GetParam().bpf,
                                                 .setup = GetParam().setup});
    EXPECT_TRUE(result.exitedWith(1));
    EXPECT_EQ(result.err, "under_filter: " + GetParam().why + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Files, SeccompFilterLoader,
    testing::Values(
        Unloadable{.name = "missing",
                   .path = "/nonexistent/filter.bpf",
                   .why = "cannot open /nonexistent/filter.bpf: " + std::string(std::strerror(ENOENT))},
        Unloadable{.name = "directory", .path = "/", .why = "/ is a directory, not a regular file"},
        Unloadable{.name = "device", .path = "/dev/zero", .why = "/dev/zero is a device, not a regular file"},
        Unloadable{.name = "pipe_without_writer",
                   .path = "/dev/stdin",
                   .why = "/dev/stdin is a FIFO, not a regular file",
                   .setup = pipeWithoutWriter},
        Unloadable{.name = "empty", .path = "/dev/stdin", .why = "/dev/stdin is empty: it holds no filter"},
        Unloadable{
            .name = "cut_short",
            .path = "/dev/stdin",
            .bpf = repeated(allowAll, 2).substr(0, 13),
            .why = "/dev/stdin is 13 bytes, not whole 8-byte instructions: it may have been cut short"},
        Unloadable{.name = "too_long",
                   .path = "/dev/stdin",
                   .bpf = repeated(allowAll, BPF_MAXINSNS + 1),
                   .why = "/dev/stdin holds more than the 4096 instructions the kernel takes"},
        Unloadable{.name = "no_return",
                   .path = "/dev/stdin",
                   .bpf = repeated(loadOnly, 1),
                   .why = "the kernel refused the filter in /dev/stdin: " +
                          std::string(std::strerror(EINVAL))}),
    harness::CaseName());

// The directory of this test binary, in the build tree, which is writable where it was built.
std::string besideTheTests() {
    std::array<char, PATH_MAX> self{};
    const ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
    const std::string path(self.data(), length > 0 ? static_cast<std::size_t>(length) : 0);
    return path.substr(0, path.rfind('/'));
}

// Opened by name, a FIFO with no writer would wait for one.
TEST(SeccompFilterLoader, RefusesAFifoWithoutWaitingForAWriter) {
    const std::string fifo = besideTheTests() + "/fifo-" + std::to_string(getpid());
    if (mkfifo(fifo.c_str(), 0600) != 0)
        GTEST_SKIP() << "cannot make a FIFO beside the tests: " << std::strerror(errno);
    const harness::Result result =
        harness::run({.program = SYSCALL_AMD64_UNDER_FILTER_PATH, .args = {fifo, "load"}});
    (void)unlink(fifo.c_str());
    EXPECT_TRUE(result.exitedWith(1));
    EXPECT_EQ(result.err, "under_filter: " + fifo + " is a FIFO, not a regular file\n");
}

// The loader keeps nothing large on the stack, which a thread's may be small.
TEST(SeccompFilterLoader, LoadsFromAThreadWithA16KiBStack) {
    const harness::Result result = underFilter(filterOfTheLine(), {"small-stack"}, noCoreDump);
    EXPECT_TRUE(result.exitedWith(0));
}

// Under the first filter, which refuses prctl, a second load fails blaming that filter, and the
// first holds.
TEST(SeccompFilterLoader, SaysASecondLoadIsRefusedByTheFirstFilter) {
    const harness::Result result = underFilter(filterOfTheLine(), {"twice"});
    EXPECT_TRUE(result.exitedWith(1));
    EXPECT_EQ(result.err,
              "under_filter: this process is under a seccomp filter already, which refuses to set "
              "no_new_privs: " +
                  std::string(std::strerror(EPERM)) + "\n");
}

// TSYNC brings every thread under the filter or none; the kernel's answer is then a thread's id.
TEST(SeccompFilterLoader, NamesTheThreadThatCannotTakeTheFilter) {
    const harness::Result result = underFilter(filterOfTheLine(), {"tsync"});
    const std::string thread = result.out.substr(0, result.out.find('\n'));
    ASSERT_EQ(thread.rfind("thread ", 0), 0U) << result.out << result.err;
    EXPECT_TRUE(result.exitedWith(1));
    EXPECT_EQ(result.err,
              "under_filter: " + thread +
                  " cannot take the filter, since it is under a seccomp filter or mode of its own; "
                  "no thread is under this one\n");
}

std::string failure(const std::string &why) { return "syscall_amd64_seccomp_filter: " + why + "\n"; }

constexpr rlim_t sizeCap = 512; // less than the line's filter

void capFileSize() {
    const rlimit limit{.rlim_cur = sizeCap, .rlim_max = sizeCap};
    (void)setrlimit(RLIMIT_FSIZE, &limit);
}

struct FailedWrite {
    const char *name;
    void (*setup)();
    int err;
    std::size_t kept; // bytes of the filter that got out
};

void PrintTo(const FailedWrite &param, std::ostream *os) { *os << param.name; }

class SeccompFilterWrite : public testing::TestWithParam<FailedWrite> {};

// A filter that did not get out whole must not look like success, and the message names why.
TEST_P(SeccompFilterWrite, FailsNamingTheCause) {
    const std::string whole = filterOf(LINE).out;
    ASSERT_GT(whole.size(), sizeCap);
    const harness::Result result = filterOf(LINE, GetParam().setup);
    EXPECT_TRUE(result.exitedWith(1));
    EXPECT_EQ(result.err, failure(std::string("cannot write the filter: ") + std::strerror(GetParam().err)));
    EXPECT_EQ(result.out, whole.substr(0, GetParam().kept));
}

INSTANTIATE_TEST_SUITE_P(
    Stdout, SeccompFilterWrite,
    testing::Values(
        FailedWrite{.name = "device_full",
                    .setup = [] { harness::reopen(STDOUT_FILENO, "/dev/full", O_WRONLY); },
                    .err = ENOSPC,
                    .kept = 0},
        FailedWrite{.name = "closed", .setup = [] { (void)close(STDOUT_FILENO); }, .err = EBADF, .kept = 0},
        FailedWrite{.name = "file_size_limit",
                    .setup =
                        [] {
                            (void)signal(SIGXFSZ, SIG_IGN);
                            capFileSize();
                        },
                    .err = EFBIG,
                    .kept = sizeCap}),
    harness::CaseName());

TEST(SeccompFilterWrite, FileSizeLimitWithDefaultSignalEndsTheRunBySigxfsz) {
    const harness::Result result = filterOf(LINE, [] {
        noCoreDump();
        capFileSize();
    });
    EXPECT_TRUE(result.killedBy(SIGXFSZ));
    EXPECT_EQ(result.out.size(), sizeCap);
}

TEST(SeccompFilterWrite, BrokenPipeEndsTheRunBySigpipeThoughIgnored) {
    std::array<int, 2> ends{};
    ASSERT_EQ(pipe(ends.data()), 0);
    const int writeEnd = ends[1];
    (void)close(ends[0]);
    const harness::Result result = filterOf(LINE, [=] {
        (void)dup2(writeEnd, STDOUT_FILENO);
        (void)signal(SIGPIPE, SIG_IGN);
    });
    (void)close(writeEnd);
    EXPECT_TRUE(result.killedBy(SIGPIPE));
    EXPECT_EQ(result.err, "");
}

// Short and interrupted writes are continued to the last byte.
TEST(SeccompFilterWrite, ContinuesShortAndInterruptedWrites) {
    HARNESS_REQUIRE_PTRACE();
    const std::string whole = filterOf(LINE).out;
    const harness::Result result = harness::run(
        {.program = SYSCALL_AMD64_SECCOMP_FILTER_PATH,
         .input = LINE,
         .trace = true,
         .faults = {{.limit = 100}, {.fakeResult = -EINTR}, {.limit = 1}, {.fakeResult = -EINTR}}});
    EXPECT_TRUE(result.exitedWith(0));
    EXPECT_EQ(result.out, whole);
    EXPECT_EQ(result.writesTo(STDOUT_FILENO).size(), 5U);
}

struct Malformed {
    const char *name;
    std::string input;
    std::string why; // in the message
};

void PrintTo(const Malformed &param, std::ostream *os) { *os << param.name; }

class SeccompFilterInput : public testing::TestWithParam<Malformed> {};

// A filter made from part of a line, or from something else, must not look like one made from
// it; and the message, which may quote the input, is one line of printable ASCII.
TEST_P(SeccompFilterInput, IsRefusedWithNothingWritten) {
    const harness::Result result = filterOf(GetParam().input);
    EXPECT_TRUE(result.exitedWith(1));
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.find("syscall_amd64_seccomp_filter: "), 0U) << result.err;
    EXPECT_NE(result.err.find(GetParam().why), std::string::npos) << result.err;
    ASSERT_FALSE(result.err.empty());
    EXPECT_EQ(result.err.back(), '\n');
    for (const char c : result.err.substr(0, result.err.size() - 1))
        EXPECT_TRUE(c >= ' ' && c <= '~') << "byte " << static_cast<int>(c) << " in " << result.err;
}

const std::string notANumber = " is not a system-call number as the program writes one: ";

INSTANTIATE_TEST_SUITE_P(
    Lines, SeccompFilterInput,
    testing::Values(Malformed{"empty", "", "no input"},
                    Malformed{"cut_short", LINE.substr(0, 100), "no closing line feed"},
                    Malformed{"empty_field", "39,,186\n", "field 2 is empty"},
                    Malformed{"trailing_comma", "39,186,\n", "field 3 is empty"},
                    Malformed{"non_digit", "39,x,186\n", "field 2" + notANumber + "\"x\""},
                    Malformed{"negative", "-1\n", "field 1" + notANumber + "\"-1\""},
                    Malformed{"plus", "+39\n", "field 1" + notANumber + "\"+39\""},
                    Malformed{"space", "39, 186\n", "field 2" + notANumber + "\" 186\""},
                    Malformed{"leading_zero", "039,186\n", "field 1" + notANumber + "\"039\""},
                    Malformed{"zeros", "39,00\n", "field 2" + notANumber + "\"00\""},
                    Malformed{"trailing_bytes", "39,281x\n", "field 2" + notANumber + "\"281x\""},
                    Malformed{"crlf", "39,281\r\n", "field 2" + notANumber + "\"281\\r\""},
                    Malformed{"escape", "39,\x1b[2J\n", "field 2" + notANumber + "\"\\x1b[2J\""},
                    Malformed{"nul", std::string("39,2\0x\n", 7), "field 2" + notANumber + "\"2\\0x\""},
                    Malformed{"nul_before_digit",
                              std::string("39,2\0"
                                          "1\n",
                                          7),
                              "field 2" + notANumber + "\"2\\x001\""},
                    Malformed{"long_field", "39," + std::string(100, 'x') + "\n",
                              "field 2" + notANumber + "\"" + std::string(40, 'x') + "\"...\n"},
                    Malformed{"too_large", "39,99999999999\n", "field 2" + notANumber + "\"99999999999\""},
                    Malformed{"unknown_number", "39,999\n", "999 is no x86-64 system call"},
                    Malformed{"blank_line", "39\n\n", "more than one line"},
                    Malformed{"two_lines", "39\n186\n", "more than one line"}),
    harness::CaseName());

} // namespace
