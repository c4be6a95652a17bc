// The trial: a program that loads the example's filter runs its course, and every call the
// filter would refuse is reported.
#include "harness.h"
#include "seccomp_harness.h"

#include <csignal>
#include <ostream>
#include <string>
#include <vector>

#include <sys/syscall.h>

#include <gtest/gtest.h>

namespace {

const std::string trialSays = "syscall_amd64_seccomp_trial: ";

// Skips the calling test where the host will not let the trial trace, naming the cause.
#define SKIP_WHERE_THE_TRIAL_CANNOT_TRACE(result)                                                \
    if ((result).exitedWith(125) && (result).err.find("this host refuses") != std::string::npos) \
    GTEST_SKIP() << (result).err.substr(0, (result).err.find('\n'))

class SeccompTrial : public testing::TestWithParam<seccomp::User> {};

// tests/seccomp/under_filter.c's trial mode makes refused calls and opens a door in its main thread, a
// second thread and a forked child, which it then reaps: each is let run, so the program says
// what it does without the filter and ends with its own status, 3; and each is in the report,
// with its answer and count, sorted by name.
TEST_P(SeccompTrial, ReportsEveryRefusedCallAndLetsTheProgramRunItsCourse) {
    HARNESS_REQUIRE_PTRACE();
    SECCOMP_REQUIRE_LINES_CALLS();
    if (const std::string why = seccomp::unavailable(GetParam()); !why.empty())
        GTEST_SKIP() << why;
    const harness::Result result = seccomp::underTrial(seccomp::filterOfTheLine(), {"trial"}, {}, GetParam());
    SKIP_WHERE_THE_TRIAL_CANNOT_TRACE(result);
    EXPECT_TRUE(result.exitedWith(3));
    EXPECT_EQ(result.out, "umask 077\nsock_diag opened\ngetpgrp ok\ngetsid ok\nchild reaped\n");
    std::size_t after = 0;
    for (const char *line : {"  getpgrp (111): EPERM, 1 time\n", "  getsid (124): EPERM, 1 time\n",
                             "  socket (41) AF_NETLINK NETLINK_SOCK_DIAG: EPROTONOSUPPORT, 1 time\n",
                             "  umask (95): EPERM, 2 times\n", "  wait4 (61): EPERM, 1 time\n"}) {
        EXPECT_TRUE(harness::holds(result.err, line, "the trial's report"));
        const std::size_t at = result.err.find(line);
        EXPECT_TRUE(at == std::string::npos || at >= after) << "out of order: " << line;
        after = at == std::string::npos ? after : at;
    }
}

INSTANTIATE_TEST_SUITE_P(Users, SeccompTrial, testing::Values(seccomp::thisUser, seccomp::nobody),
                         harness::CaseName());

// A call the filter ends the process for ends it under the trial too, by SIGSYS, and the report
// says which.
TEST(SeccompTrialOf, AForeignCallStillEndsTheProcess) {
    HARNESS_REQUIRE_PTRACE();
    SECCOMP_REQUIRE_LINES_CALLS();
    const harness::Result result = seccomp::underTrial(seccomp::filterOfTheLine(), {"x32-early"});
    SKIP_WHERE_THE_TRIAL_CANNOT_TRACE(result);
    EXPECT_TRUE(result.killedBy(SIGSYS));
    EXPECT_TRUE(harness::holds(result.err, "  x32 call 39 (getpid): ends the process by SIGSYS, 1 time\n",
                               "the trial's report"));
    EXPECT_TRUE(harness::holds(result.err,
                               trialSays + "the filter ended the process, as it would without the trial\n",
                               "the trial's report"));
}

// The report goes where --report names, and nothing but the program's own on standard error.
TEST(SeccompTrialOf, WritesTheReportWhereTold) {
    HARNESS_REQUIRE_PTRACE();
    SECCOMP_REQUIRE_LINES_CALLS();
    const harness::Result result =
        seccomp::underTrial(seccomp::filterOfTheLine(), {"trial"}, {"--report", "/dev/null"});
    SKIP_WHERE_THE_TRIAL_CANNOT_TRACE(result);
    EXPECT_TRUE(result.exitedWith(3));
    EXPECT_EQ(result.err, "");
}

// A program that loads no filter runs as it does alone, and the trial says so.
TEST(SeccompTrialOf, AProgramThatLoadsNoFilterSaysSo) {
    HARNESS_REQUIRE_PTRACE();
    const harness::Result result =
        harness::run({.program = SYSCALL_AMD64_SECCOMP_TRIAL_PATH, .args = {SYSCALL_AMD64_PATH}});
    SKIP_WHERE_THE_TRIAL_CANNOT_TRACE(result);
    EXPECT_TRUE(result.exitedWith(0));
    EXPECT_TRUE(harness::sameBytes(result.out, harness::plainOutput()));
    EXPECT_EQ(result.err,
              trialSays + SYSCALL_AMD64_PATH + " loaded no seccomp filter, so none judged its calls\n");
}

struct Refusing {
    const char *name;
    std::vector<long> calls;
    std::string said;        // after the trial's name
    bool afterPtrace = true; // met only once the trial traces, so only where the host lets it
};

void PrintTo(const Refusing &param, std::ostream *os) { *os << param.name; }

class SeccompTrialOnARefusingHost : public testing::TestWithParam<Refusing> {};

// Where a filter the trial runs under refuses what it needs, it runs nothing and says so in one
// line.
TEST_P(SeccompTrialOnARefusingHost, RunsNothingAndSaysWhyInOneLine) {
    if (GetParam().afterPtrace) {
        HARNESS_REQUIRE_PTRACE();
    }
    const harness::Result result =
        harness::run({.program = SYSCALL_AMD64_SECCOMP_TRIAL_PATH, .args = {SYSCALL_AMD64_PATH}, .setup = [] {
                          harness::refuseCalls(GetParam().calls);
                      }});
    if (result.exitedWith(harness::noFilter))
        GTEST_SKIP() << "cannot install a seccomp filter here";
    EXPECT_TRUE(result.exitedWith(125));
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, trialSays + GetParam().said + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Filters, SeccompTrialOnARefusingHost,
    testing::Values(
        Refusing{.name = "ptrace",
                 .calls = {SYS_ptrace},
                 .said = "this host refuses ptrace, which the trial needs (PTRACE_SEIZE: Operation not "
                         "permitted); the trial runs under a seccomp filter already",
                 .afterPtrace = false},
        Refusing{.name = "seccomp",
                 .calls = {SYS_seccomp},
                 .said = "this host refuses the trial's own seccomp filter, as a filter it runs under "
                         "already does (seccomp): Operation not permitted"}),
    harness::CaseName());

} // namespace
