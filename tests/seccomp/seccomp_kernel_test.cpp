// The example's filter in the kernel, loaded through its loader into tests/under_filter.c.
#include "doors.h"
#include "harness.h"
#include "load_filter.h"
#include "seccomp_harness.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <fstream>
#include <mutex>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <seccomp.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using seccomp::filterOfTheLine;
using seccomp::underFilter;

// The one test that fails where the example makes no filter of tests/line.txt, and the one for a
// tests/line.txt that tests/seccomp/under_filter.c cannot run under; the tests that need either skip,
// naming why.
TEST(SeccompFixture, TheExampleMakesAFilterOfTheLine) { EXPECT_EQ(seccomp::filterFails(), ""); }

TEST(SeccompFixture, TheLineHoldsTheCallsUnderFilterMakes) {
    SECCOMP_REQUIRE_FILTER();
    EXPECT_EQ(seccomp::lineLacks(), "");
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
    SECCOMP_REQUIRE_LINES_CALLS();
    const harness::Result result = underFilter(filterOfTheLine(), GetParam().args);
    EXPECT_TRUE(result.exitedWith(0));
}

INSTANTIATE_TEST_SUITE_P(
    Loaded, SeccompFilterInUse,
    testing::Values(Use{"listed_allowed_unlisted_eperm",
                        {"calls", std::to_string(EPERM), "getcwd=" + std::to_string(SYS_getcwd),
                         "chdir=" + std::to_string(SYS_chdir)}},
                    Use{"newer_enosys",
                        {"calls", std::to_string(ENOSYS), "clone3=" + std::to_string(SYS_clone3),
                         "openat2=" + std::to_string(SYS_openat2), "number_1023=1023"}},
                    Use{"starts_and_joins_a_thread", {"thread"}}),
    harness::CaseName());

struct Case {
    std::string name; // as_USER_CASE
    seccomp::User user;
    const char *mode;  // of tests/seccomp/under_filter.c: door or form
    std::string tried; // as tests/seccomp/doors.h names it
};

void PrintTo(const Case &param, std::ostream *os) { *os << param.name; }

constexpr int ANY_USER = 0;
constexpr int ROOT_ONLY = 1;
constexpr int BPF_ONLY = 2;

// Each case tried in a process, for each user, but those that only a privilege opens for nobody,
// who never has it.
#define CASES_OF(LIST, MODE)                                                     \
    [] {                                                                         \
        std::vector<Case> all;                                                   \
        const char *mode = MODE;                                                 \
        for (const seccomp::User &user : {seccomp::thisUser, seccomp::nobody}) { \
            LIST(TRIED)                                                          \
        }                                                                        \
        return all;                                                              \
    }()
#define TRIED(id, who, answer, call, first, second, third, making) \
    if ((who) == ANY_USER || ((who) == ROOT_ONLY && !user.nobody)) \
        all.push_back({.name = std::string(user.name) + "_" #id, .user = user, .mode = mode, .tried = #id});

class SeccompFilterCase : public testing::TestWithParam<Case> {};

// Each case of tests/seccomp/doors.h opens without the filter, or skips naming what the host refuses,
// and under it gives its answer: a door is shut (namespaces, rare sockets and netlink protocols,
// the terminal's input, foreground, flow and controlling terminal, signals aimed through
// descriptors, leases and directory watches, a child of the parent, other processes' clocks,
// robust lists and futex waiters, priority-inheritance futexes, the firewall's socket options),
// whatever the arguments' high bits hold; an everyday form still works (fork and threads, inet,
// unix and rtnetlink sockets, if_nameindex and getaddrinfo, the terminal's settings, size and
// flushing, non-blocking descriptors, record locks, the process's own CPU clocks and robust
// list, private requeues and shared waits, contended mutexes and the options servers set).
TEST_P(SeccompFilterCase, OpensWithoutTheFilterAndGivesItsAnswerUnderIt) {
    SECCOMP_REQUIRE_LINES_CALLS();
    if (const std::string why = seccomp::unavailable(GetParam().user); !why.empty())
        GTEST_SKIP() << why;
    const harness::Result result = underFilter(
        filterOfTheLine(), {GetParam().mode, GetParam().tried},
        [&] { seccomp::onOwnTerminal(GetParam().user); }, GetParam().user);
    if (result.exitedWith(seccomp::shutByTheHost))
        GTEST_SKIP() << result.err.substr(0, result.err.find('\n'));
    EXPECT_TRUE(result.exitedWith(0));
}

INSTANTIATE_TEST_SUITE_P(Doors, SeccompFilterCase, testing::ValuesIn(CASES_OF(SHUT_DOORS, "door")),
                         harness::CaseName());
INSTANTIATE_TEST_SUITE_P(EverydayForms, SeccompFilterCase,
                         testing::ValuesIn(CASES_OF(EVERYDAY_FORMS, "form")), harness::CaseName());

#undef TRIED
#undef CASES_OF

// The calls in the last column of every table of the markdown file at path whose last column is
// the refused call.
std::vector<std::string> callsTabledIn(const std::string &path) {
    std::ifstream file(path);
    std::vector<std::string> calls;
    bool ofCalls = false;
    const std::regex call("`(\\w+)`");
    for (std::string line; std::getline(file, line);) {
        if (line.starts_with("| function "))
            ofCalls = line.ends_with("| refused call |");
        if (!ofCalls || !line.starts_with("| ") || line.starts_with("| function "))
            continue;
        const std::string last = line.substr(line.rfind('|', line.size() - 2));
        for (auto match = std::sregex_iterator(last.begin(), last.end(), call);
             match != std::sregex_iterator(); ++match)
            calls.push_back((*match)[1]);
    }
    return calls;
}

// Each call the example's FAILURES.md says a program under the filter cannot make is refused.
TEST(SeccompFilterInUse, RefusesEachCallTheFailuresName) {
    SECCOMP_REQUIRE_LINES_CALLS();
    const std::vector<std::string> calls = callsTabledIn(SYSCALL_AMD64_SECCOMP_FAILURES);
    ASSERT_FALSE(calls.empty()) << "no table of what fails in " << SYSCALL_AMD64_SECCOMP_FAILURES;
    std::vector<std::string> args{"calls", std::to_string(EPERM)};
    for (const std::string &call : calls) {
        const int nr = seccomp_syscall_resolve_name_arch(SCMP_ARCH_X86_64, call.c_str());
        ASSERT_NE(nr, __NR_SCMP_ERROR) << call << " is no x86-64 system call";
        args.push_back(call + "=" + std::to_string(nr));
    }
    const harness::Result result = underFilter(filterOfTheLine(), args);
    EXPECT_TRUE(result.exitedWith(0));
}

// A C++ program, which links the loader compiled as C, goes on under the filter with threads
// taking turns through a contended std::mutex and std::condition_variable.
TEST(SeccompFilterInUse, CxxThreadsShareAMutexAndAConditionVariable) {
    SECCOMP_REQUIRE_LINES_CALLS();
    if (SYSCALL_AMD64_SANITIZED)
        GTEST_SKIP() << "a sanitizer's runtime in this test binary makes calls the line lacks, as readlink";
    const std::string &bpf = filterOfTheLine();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        (void)alarm(harness::runSeconds);
        std::array<char, 256> why{};
        if (load_seccomp_filter_bytes(bpf.data(), bpf.size(), why.data(), why.size()) != 0)
            _exit(2);
        constexpr int rounds = 2000;
        std::mutex lock;
        std::condition_variable taken;
        int turn = 0;
        const auto takeTurns = [&](int mine) {
            for (int round = 0; round < rounds; ++round) {
                std::unique_lock<std::mutex> held(lock);
                taken.wait(held, [&] { return turn % 2 == mine; });
                ++turn;
                taken.notify_one();
            }
        };
        std::thread other(takeTurns, 1);
        takeTurns(0);
        other.join();
        _exit(turn == 2 * rounds ? 0 : 1);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the child " << harness::endOf(status) << " (2: the filter did not load, 1: turns lost)";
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
    SECCOMP_REQUIRE_LINES_CALLS();
    const harness::Result result = underFilter(filterOfTheLine(), {"sleep"}, stopAndContinueOnceAsleep);
    EXPECT_TRUE(result.exitedWith(0));
    EXPECT_EQ(result.out, "stopped\ncontinued\nslept\n");
}

// Why an i386 call cannot show what the filter does here; empty where it can.
std::string i386Unavailable() {
    const harness::Result result = harness::run({.program = SYSCALL_AMD64_UNDER_FILTER_PATH,
                                                 .args = {"-", "i386-works"},
                                                 .setup = harness::noCoreDump});
    if (result.killedBy(SIGSYS))
        return "a seccomp filter these tests run under already ends i386 calls";
    if (!result.exitedWith(0))
        return "this kernel runs no i386 calls (no IA32 emulation): " + harness::ending(result);
    return "";
}

struct ForeignCall {
    const char *name;
    const char *mode; // of tests/seccomp/under_filter.c
    bool i386;
};

void PrintTo(const ForeignCall &param, std::ostream *os) { *os << param.name; }

class SeccompFilterForeignCall : public testing::TestWithParam<ForeignCall> {};

// A call of another ABI in one thread ends every thread, whether the thread was started before
// the filter (TSYNC put it under) or after (it inherits it): killing the caller alone would leave
// the others running.
TEST_P(SeccompFilterForeignCall, InOneThreadEndsTheWholeProcessBySigsys) {
    SECCOMP_REQUIRE_LINES_CALLS();
    if (GetParam().i386)
        if (const std::string why = i386Unavailable(); !why.empty())
            GTEST_SKIP() << why;
    const harness::Result result = underFilter(filterOfTheLine(), {GetParam().mode}, harness::noCoreDump);
    EXPECT_TRUE(result.killedBy(SIGSYS));
}

INSTANTIATE_TEST_SUITE_P(
    Abis, SeccompFilterForeignCall,
    testing::Values(ForeignCall{.name = "i386_thread_started_before", .mode = "i386-early", .i386 = true},
                    ForeignCall{.name = "x32_thread_started_before", .mode = "x32-early", .i386 = false},
                    ForeignCall{.name = "i386_thread_started_after", .mode = "i386", .i386 = true}),
    harness::CaseName());

} // namespace
