#include "harness.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <asm/unistd.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/resource.h>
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

// What a seccomp filter returns for one call, as the kernel runs classic BPF, read apart from
// libseccomp; nothing where the program is not one the kernel would run to the end.
std::optional<std::uint32_t> verdict(const std::vector<sock_filter> &program, const seccomp_data &call) {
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

class SeccompFilterVerdicts : public testing::TestWithParam<Line> {};

// Over every x86-64 number: the line's numbers and restart_syscall allowed, every number above
// them unknown (ENOSYS), every other refused with EPERM; any call of another ABI, or with x32's
// bit, ends the process.
TEST_P(SeccompFilterVerdicts, AllowExactlyTheLinesNumbersAndKillForeignCalls) {
    const harness::Result bpf = filterOf(GetParam().input);
    ASSERT_TRUE(bpf.exitedWith(0)) << "status " << bpf.status << ": " << bpf.err;
    ASSERT_EQ(bpf.out.size() % sizeof(sock_filter), 0U);
    const std::vector<sock_filter> program = instructions(bpf.out);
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
        const std::optional<std::uint32_t> got = verdict(program, call);
        if (got != wanted)
            wrong.push_back("arch " + shown(arch) + " nr " + shown(nr) + ": " + shown(got) + ", not " +
                            shown(wanted));
    };
    for (std::uint32_t nr = 0; nr < beyondTable; ++nr) {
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

std::string filterOfTheLine() {
    const harness::Result line = harness::run();
    EXPECT_EQ(line.out, LINE);
    const harness::Result bpf = filterOf(line.out);
    EXPECT_TRUE(bpf.exitedWith(0)) << "status " << bpf.status << ": " << bpf.err;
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
// the lists, 335, is no test of it: Linux 6.11 and later let uretprobe through every filter.
TEST_P(SeccompFilterInUse, GoesOnAsProgramsDo) {
    const harness::Result result = underFilter(filterOfTheLine(), GetParam().args);
    EXPECT_TRUE(result.exitedWith(0)) << "status " << result.status << ": " << result.err;
    EXPECT_EQ(result.err, "");
}

INSTANTIATE_TEST_SUITE_P(Loaded, SeccompFilterInUse,
                         testing::Values(Use{"listed_allowed_unlisted_eperm_newer_enosys",
                                             {"calls", std::to_string(SYS_clone3),
                                              std::to_string(SYS_openat2), "1023"}},
                                         Use{"starts_and_joins_a_thread", {"thread"}}),
                         harness::CaseName());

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
    EXPECT_TRUE(result.exitedWith(0)) << "status " << result.status << ": " << result.err;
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
    EXPECT_TRUE(result.killedBy(SIGSYS)) << "status " << result.status << ": " << result.err;
}

INSTANTIATE_TEST_SUITE_P(Abis, SeccompFilterForeignCall,
                         testing::Values(ForeignCall{"i386_thread_started_before", "i386-early", true},
                                         ForeignCall{"x32_thread_started_before", "x32-early", false},
                                         ForeignCall{"i386_thread_started_after", "i386", true}),
                         harness::CaseName());

struct Unloadable {
    const char *name;
    std::string path;
    std::string bpf;
    std::string why; // the whole message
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

// A file that is no filter the kernel takes is a failure that says what is wrong with it.
TEST_P(SeccompFilterLoader, RefusesNamingTheCause) {
    const harness::Result result = harness::run({.program = SYSCALL_AMD64_UNDER_FILTER_PATH,
                                                 .args = {GetParam().path, "load"},
                                                 .input = GetParam().bpf});
    EXPECT_TRUE(result.exitedWith(1)) << "status " << result.status;
    EXPECT_EQ(result.err, "under_filter: " + GetParam().why + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Files, SeccompFilterLoader,
    testing::Values(
        Unloadable{"missing", "/nonexistent/filter.bpf", "",
                   "cannot open /nonexistent/filter.bpf: " + std::string(std::strerror(ENOENT))},
        Unloadable{"directory", "/", "", "cannot read /: " + std::string(std::strerror(EISDIR))},
        Unloadable{"empty", "/dev/stdin", "", "/dev/stdin is empty: it holds no filter"},
        Unloadable{"cut_short", "/dev/stdin", repeated(allowAll, 2).substr(0, 13),
                   "/dev/stdin is 13 bytes, not whole 8-byte instructions: it may have been cut short"},
        Unloadable{"too_long", "/dev/stdin", repeated(allowAll, BPF_MAXINSNS + 1),
                   "/dev/stdin holds more than the 4096 instructions the kernel takes"},
        Unloadable{"no_return", "/dev/stdin", repeated(loadOnly, 1),
                   "the kernel refused the filter in /dev/stdin: " + std::string(std::strerror(EINVAL))}),
    harness::CaseName());

// TSYNC brings every thread under the filter or none; the kernel's answer is then a thread's id.
TEST(SeccompFilterLoader, NamesTheThreadThatCannotTakeTheFilter) {
    const harness::Result result = underFilter(filterOfTheLine(), {"tsync"});
    const std::string thread = result.out.substr(0, result.out.find('\n'));
    ASSERT_EQ(thread.rfind("thread ", 0), 0U) << result.out << result.err;
    EXPECT_TRUE(result.exitedWith(1)) << "status " << result.status;
    EXPECT_EQ(result.err,
              "under_filter: " + thread +
                  " cannot take the filter, since it is under a seccomp filter or mode of its own; "
                  "no thread is under this one\n");
}

// What the child that makes a foreign call reports, where it is not ended.
enum Outcome : unsigned char { survived = 1, notLoaded = 2, pipeFailed = 3 };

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
    EXPECT_TRUE(result.exitedWith(1)) << "status " << result.status;
    EXPECT_EQ(result.err, failure(std::string("cannot write the filter: ") + std::strerror(GetParam().err)));
    EXPECT_EQ(result.out, whole.substr(0, GetParam().kept));
}

INSTANTIATE_TEST_SUITE_P(
    Stdout, SeccompFilterWrite,
    testing::Values(FailedWrite{"device_full", [] { harness::reopen(STDOUT_FILENO, "/dev/full", O_WRONLY); },
                                ENOSPC, 0},
                    FailedWrite{"closed", [] { (void)close(STDOUT_FILENO); }, EBADF, 0},
                    FailedWrite{"file_size_limit",
                                [] {
                                    (void)signal(SIGXFSZ, SIG_IGN);
                                    capFileSize();
                                },
                                EFBIG, sizeCap}),
    harness::CaseName());

TEST(SeccompFilterWrite, FileSizeLimitWithDefaultSignalEndsTheRunBySigxfsz) {
    const harness::Result result = filterOf(LINE, [] {
        noCoreDump();
        capFileSize();
    });
    EXPECT_TRUE(result.killedBy(SIGXFSZ)) << "status " << result.status;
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
    EXPECT_TRUE(result.killedBy(SIGPIPE)) << "status " << result.status;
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
    EXPECT_TRUE(result.exitedWith(0)) << "status " << result.status << ": " << result.err;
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
    EXPECT_TRUE(result.exitedWith(1)) << "status " << result.status;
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
