// The trial: a program that loads the example's filter runs its course, and every call the
// filter would refuse is reported.
#include "harness.h"
#include "seccomp_harness.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

const std::string trialSays = "syscall_amd64_seccomp_trial: ";

// Skips the calling test where the host will not let the trial trace, naming the cause.
#define SKIP_WHERE_THE_TRIAL_CANNOT_TRACE(result)                                                \
    if ((result).exitedWith(125) && (result).err.find("this host refuses") != std::string::npos) \
    GTEST_SKIP() << (result).err.substr(0, (result).err.find('\n'))

// Skips the calling test where the trial cannot run under_filter as user, naming the cause.
#define REQUIRE_THE_TRIAL_FOR(user)                                        \
    HARNESS_REQUIRE_PTRACE();                                              \
    SECCOMP_REQUIRE_LINES_CALLS();                                         \
    if (const std::string why = seccomp::unavailable(user); why.empty()) { \
    } else                                                                 \
        GTEST_SKIP() << why

class SeccompTrial : public testing::TestWithParam<seccomp::User> {};

// tests/seccomp/under_filter.c's trial mode makes refused calls and opens a door in its main thread, a
// second thread and a forked child, which it then reaps: each is let run, so the program says
// what it does without the filter and ends with its own status, 3; and each is in the report,
// with its answer and count, sorted by name.
TEST_P(SeccompTrial, ReportsEveryRefusedCallAndLetsTheProgramRunItsCourse) {
    REQUIRE_THE_TRIAL_FOR(GetParam());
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

// The same filter loaded time after time, as by each program of a loop or of make -j, is
// followed every time: the refused calls after the last load are let run and counted.
TEST_P(SeccompTrial, FollowsEveryLoadOfAFilter) {
    REQUIRE_THE_TRIAL_FOR(GetParam());
    const harness::Result result =
        seccomp::underTrial(seccomp::filterOfTheLine(), {"loads", "20"}, {}, GetParam());
    SKIP_WHERE_THE_TRIAL_CANNOT_TRACE(result);
    EXPECT_TRUE(result.exitedWith(0));
    EXPECT_EQ(result.out, "umask 077\n")
        << "a load was not followed, and its filter refused the calls after it";
    EXPECT_TRUE(harness::holds(result.err, "  seccomp (317): EPERM, 19 times\n", "the trial's report"));
    EXPECT_TRUE(harness::holds(result.err, "  umask (95): EPERM, 2 times\n", "the trial's report"));
}

// Filters of the program's own answer as without the trial: 70 that each give getpriority an
// errno of their own are each followed (let run, or enforced as the last one answers), a
// SECCOMP_RET_TRACE answers ENOSYS and a SECCOMP_RET_KILL_THREAD ends one thread alone.
TEST_P(SeccompTrial, AnswersAsTheProgramsOwnFiltersDo) {
    REQUIRE_THE_TRIAL_FOR(GetParam());
    const harness::Result alone = seccomp::underFilter("", {"own-filters"}, {}, GetParam());
    ASSERT_TRUE(alone.exitedWith(0));
    ASSERT_EQ(alone.out, "getpriority ECOMM\ngetppid ENOSYS\na thread ended, the process goes on\n");
    const harness::Result letRun = seccomp::underTrial("", {"own-filters"}, {}, GetParam());
    SKIP_WHERE_THE_TRIAL_CANNOT_TRACE(letRun);
    EXPECT_TRUE(letRun.exitedWith(0));
    EXPECT_EQ(letRun.out, "getpriority ran\ngetppid ENOSYS\na thread ended, the process goes on\n");
    EXPECT_TRUE(harness::holds(letRun.err, "  getpriority (140): ECOMM, 1 time\n", "the trial's report"));
    const harness::Result enforced = seccomp::underTrial("", {"own-filters"}, {"--enforce"}, GetParam());
    EXPECT_TRUE(enforced.exitedWith(0));
    EXPECT_EQ(enforced.out, alone.out);
}

// A filter's SIGSYS to the caller: by default the call runs, and with --enforce the program's
// handler takes the signal as the kernel gives it, naming the call and the verdict's data.
TEST_P(SeccompTrial, GivesAFiltersSigsysAsTheKernelDoes) {
    REQUIRE_THE_TRIAL_FOR(GetParam());
    const harness::Result alone = seccomp::underFilter("", {"trap"}, {}, GetParam());
    ASSERT_EQ(alone.out, "SIGSYS for call 140, data 7, code 1\n");
    const harness::Result enforced = seccomp::underTrial("", {"trap"}, {"--enforce"}, GetParam());
    SKIP_WHERE_THE_TRIAL_CANNOT_TRACE(enforced);
    EXPECT_TRUE(enforced.exitedWith(0));
    EXPECT_EQ(enforced.out, alone.out);
    EXPECT_TRUE(harness::holds(enforced.err, "  getpriority (140): SIGSYS to the caller, 1 time\n",
                               "the trial's report"));
    const harness::Result letRun = seccomp::underTrial("", {"trap"}, {}, GetParam());
    EXPECT_EQ(letRun.out, "getpriority ran, no SIGSYS\n");
}

// What a program does with processes and signals, as without the trial: a vfork child's call is
// judged and let run, signals it sends itself reach it, SIGTRAP among them, and a child that
// stops itself stays stopped until continued.
TEST_P(SeccompTrial, KeepsTheProgramsProcessesAndSignals) {
    REQUIRE_THE_TRIAL_FOR(GetParam());
    const harness::Result result =
        seccomp::underTrial(seccomp::filterOfTheLine(), {"processes"}, {}, GetParam());
    SKIP_WHERE_THE_TRIAL_CANNOT_TRACE(result);
    EXPECT_TRUE(result.exitedWith(4));
    EXPECT_EQ(result.out, "a vfork child's refused call ran\nSIGUSR2 handled\nSIGTRAP handled\n"
                          "a child that stops itself stays stopped\nand once continued ends\n");
    EXPECT_TRUE(harness::holds(result.err, "  geteuid (107): EPERM, 1 time\n    first by a child",
                               "the trial's report"));
}

// The program holds the descriptors it holds without the trial, and none of the trial's: its
// pipes, the report's.
TEST_P(SeccompTrial, HandsTheProgramNoDescriptorOfItsOwn) {
    REQUIRE_THE_TRIAL_FOR(GetParam());
    // "fd N: TARGET" lines, by number alone: under the filter alone readlink is refused.
    const auto numbers = [](const std::string &out) {
        std::istringstream lines(out);
        std::string held;
        for (std::string line; std::getline(lines, line);)
            if (line.find("syscall_amd64_copy") == std::string::npos) // the fixture's own, as nobody
                held += line.substr(0, line.find(':')) + "\n";
        return held;
    };
    const harness::Result alone =
        seccomp::underFilter(seccomp::filterOfTheLine(), {"descriptors"}, {}, GetParam());
    ASSERT_TRUE(alone.exitedWith(0));
    for (const std::vector<std::string> &options :
         {std::vector<std::string>{}, std::vector<std::string>{"--report", "/dev/null"}}) {
        const harness::Result result =
            seccomp::underTrial(seccomp::filterOfTheLine(), {"descriptors"}, options, GetParam());
        SKIP_WHERE_THE_TRIAL_CANNOT_TRACE(result);
        EXPECT_TRUE(result.exitedWith(0));
        EXPECT_EQ(numbers(result.out), numbers(alone.out))
            << "the descriptors the program holds under the trial"
            << (options.empty() ? "" : " with --report") << ", and without it:\n"
            << result.out;
    }
}

// The trial ends when the program ends, with its status, though a child it started runs on (for
// three seconds, to end otherwise); and the report names what still runs.
TEST_P(SeccompTrial, EndsWithTheProgramAndNamesWhatStillRuns) {
    REQUIRE_THE_TRIAL_FOR(GetParam());
    const auto start = std::chrono::steady_clock::now();
    const harness::Result result =
        seccomp::underTrial(seccomp::filterOfTheLine(), {"survivor"}, {}, GetParam());
    const auto took = std::chrono::steady_clock::now() - start;
    SKIP_WHERE_THE_TRIAL_CANNOT_TRACE(result);
    EXPECT_TRUE(result.exitedWith(3));
    EXPECT_LT(took, std::chrono::seconds(2)) << "the trial waited for the child that outlived the program";
    EXPECT_TRUE(harness::holds(
        result.err,
        trialSays + "the program ended while 1 process it started still ran: ", "the trial's report"));
}

// A signal a process sends the trial has it write the report so far: SIGUSR1 alone, as a
// service's report is asked for; SIGTERM then reaches the program, as without the trial.
TEST_P(SeccompTrial, WritesTheReportSoFarWhenAsked) {
    REQUIRE_THE_TRIAL_FOR(GetParam());
    const std::string soFar =
        trialSays + "the filter " + seccomp::underFilterPath(GetParam()) +
        " loaded would refuse these calls, so far, each let run here:\n  kill (62): EPERM, 1 time\n";
    const std::string final =
        trialSays + "the filter " + seccomp::underFilterPath(GetParam()) +
        " loaded would refuse these calls, each let run here:\n  kill (62): EPERM, 1 time\n";
    for (const auto &[asked, said] : {std::pair{"report", "no signal reached the program\n"},
                                      std::pair{"end", "SIGTERM reached the program\n"}}) {
        const harness::Result result =
            seccomp::underTrial(seccomp::filterOfTheLine(), {"ask", asked}, {}, GetParam());
        SKIP_WHERE_THE_TRIAL_CANNOT_TRACE(result);
        EXPECT_TRUE(result.exitedWith(0)) << "asked to " << asked;
        EXPECT_EQ(result.out, said) << "asked to " << asked;
        EXPECT_TRUE(harness::holds(result.err, soFar, std::string("the report so far, asked to ") + asked));
        EXPECT_TRUE(harness::holds(result.err, final, std::string("the final report, asked to ") + asked));
        EXPECT_LT(result.err.find(soFar), result.err.find(final)) << "asked to " << asked;
    }
}

// With --enforce the program takes the course it takes under the filter, its error paths and a C
// library's fallbacks included: its output and end are those of a run under the filter alone,
// and its refusals are told as they were answered.
TEST_P(SeccompTrial, EnforcedTakesTheCourseUnderTheFilter) {
    REQUIRE_THE_TRIAL_FOR(GetParam());
    const harness::Result alone =
        seccomp::underFilter(seccomp::filterOfTheLine(), {"retries"}, {}, GetParam());
    ASSERT_EQ(alone.out, "rename tried 40 times: EPERM\nunlink EPERM\nfaccessat EPERM\n");
    const harness::Result quiet = seccomp::underTrial(seccomp::filterOfTheLine(), {"retries"},
                                                      {"--enforce", "--report", "/dev/null"}, GetParam());
    SKIP_WHERE_THE_TRIAL_CANNOT_TRACE(quiet);
    EXPECT_TRUE(quiet.endedAs(alone));
    EXPECT_EQ(quiet.out, alone.out);
    EXPECT_EQ(quiet.err, alone.err);
    const harness::Result enforced =
        seccomp::underTrial(seccomp::filterOfTheLine(), {"retries"}, {"--enforce"}, GetParam());
    const std::string heading = trialSays + "the filter " + seccomp::underFilterPath(GetParam()) +
                                " loaded refused these calls, each answered as the filter answers it:\n";
    for (const std::string &line :
         {heading, std::string("  faccessat (269): EPERM, 1 time\n"),
          std::string("  faccessat2 (439): ENOSYS, 1 time\n"),
          std::string("  rename (82): EPERM, 40 times\n"), std::string("  unlink (87): EPERM, 1 time\n")})
        EXPECT_TRUE(harness::holds(enforced.err, line, "the trial's report"));
    // By default each refused call runs, and the course is the program's without the filter.
    const harness::Result letRun =
        seccomp::underTrial(seccomp::filterOfTheLine(), {"retries"}, {}, GetParam());
    EXPECT_EQ(letRun.out, "rename tried 1 times: ENOENT\nunlink ENOENT\nfaccessat ran\n");
    EXPECT_TRUE(harness::holds(letRun.err, "  rename (82): EPERM, 1 time\n", "the trial's report"));
    EXPECT_EQ(letRun.err.find("faccessat (269)"), std::string::npos) << "a fallback the course never took";
}

// Each line says, for the first call of it, who made it, the path it names, and where in the
// code: the function that made it and those that called it, by symbol and program.
TEST_P(SeccompTrial, TellsWhoMadeEachCallAndWhere) {
    REQUIRE_THE_TRIAL_FOR(GetParam());
    const harness::Result result =
        seccomp::underTrial(seccomp::filterOfTheLine(), {"retries"}, {}, GetParam());
    SKIP_WHERE_THE_TRIAL_CANNOT_TRACE(result);
    EXPECT_TRUE(harness::holds(
        result.err,
        "  rename (82): EPERM, 1 time\n    first by the program, of \"/nonexistent/syscall_amd64.new\" to "
        "\"/nonexistent/syscall_amd64\"",
        "the trial's report"));
    if (!SYSCALL_AMD64_TRIAL_UNWINDS)
        GTEST_SKIP() << "the trial was built without elfutils' libdw, and names no call sites";
    // From a copy in memory, whose file is gone, the program's own frames are its offsets.
    const std::string caller = GetParam().nobody ? "memfd:syscall_amd64_copy (deleted)+0x" : "retried (";
    EXPECT_TRUE(harness::holds(result.err, "\", in rename (libc.so.6) <- " + caller, "the trial's report"));
    const harness::Result processes =
        seccomp::underTrial(seccomp::filterOfTheLine(), {"processes"}, {}, GetParam());
    EXPECT_TRUE(harness::holds(
        processes.err, "  geteuid (107): EPERM, 1 time\n    first by a child, in syscall (libc.so.6) <- ",
        "the trial's report"));
}

// Two runs of one program give reports that compare line by line: sorted, and naming no pid.
TEST_P(SeccompTrial, ReportsOfTwoRunsCompare) {
    REQUIRE_THE_TRIAL_FOR(GetParam());
    const harness::Result first = seccomp::underTrial(seccomp::filterOfTheLine(), {"trial"}, {}, GetParam());
    SKIP_WHERE_THE_TRIAL_CANNOT_TRACE(first);
    const harness::Result second = seccomp::underTrial(seccomp::filterOfTheLine(), {"trial"}, {}, GetParam());
    EXPECT_TRUE(harness::sameBytes(second.err, first.err));
}

// What a program that only a refused execve ran did is told apart: under the filter it never runs.
TEST_P(SeccompTrial, KeepsApartWhatOnlyARefusedExecveRan) {
    REQUIRE_THE_TRIAL_FOR(GetParam());
    const harness::Result result = seccomp::underTrial(seccomp::filterOfTheLine(), {"exec"}, {}, GetParam());
    SKIP_WHERE_THE_TRIAL_CANNOT_TRACE(result);
    EXPECT_TRUE(result.exitedWith(0));
    EXPECT_EQ(result.out, "the child ran the program\n");
    const std::size_t own = result.err.find("  execve (59): EPERM, 1 time\n    first by a child");
    const std::size_t apart = result.err.find(
        ", which ran only by an execve the filter refuses, made these calls it would refuse:\n");
    const std::size_t umask = result.err.find("  umask (95): EPERM, 1 time\n    first by a child");
    EXPECT_NE(own, std::string::npos) << result.err;
    EXPECT_NE(apart, std::string::npos) << result.err;
    EXPECT_TRUE(own < apart && apart < umask) << "the program's own lines, then apart what the execve ran:\n"
                                              << result.err;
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

// A report that cannot be written is the trial's failure, 125, and both stay visible: the
// report on standard error, and the program's own end in a line.
TEST(SeccompTrialOf, AReportThatCannotBeWrittenFailsAndKeepsBoth) {
    HARNESS_REQUIRE_PTRACE();
    SECCOMP_REQUIRE_LINES_CALLS();
    const harness::Result result =
        seccomp::underTrial(seccomp::filterOfTheLine(), {"trial"}, {"--report", "/dev/full"});
    SKIP_WHERE_THE_TRIAL_CANNOT_TRACE(result);
    EXPECT_TRUE(result.exitedWith(125));
    for (const std::string &line :
         {trialSays + "cannot write the report to /dev/full: No space left on device\n",
          std::string("  umask (95): EPERM, 2 times\n"),
          trialSays + SYSCALL_AMD64_UNDER_FILTER_PATH +
              " exited 3; the report, lost where it was to go, is above\n"})
        EXPECT_TRUE(harness::holds(result.err, line, "what the trial said"));
}

// Under a tracer that follows children, as strace -f and debuggers do, the trial says the program
// is traced already, and runs nothing.
TEST(SeccompTrialOf, SaysTheProgramIsTracedAlready) {
    HARNESS_REQUIRE_PTRACE();
    const harness::Result result = harness::run({.program = SYSCALL_AMD64_UNDER_FILTER_PATH,
                                                 .args = {"-", "tracing", SYSCALL_AMD64_SECCOMP_TRIAL_PATH,
                                                          SYSCALL_AMD64_UNDER_FILTER_PATH, "-", "ids"}});
    EXPECT_TRUE(result.exitedWith(125));
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(harness::holds(result.err, trialSays + "the program is traced already, by process ",
                               "what the trial said"));
}

// A set-id program keeps its ids under a trial that may load its filter without no_new_privs, as
// root's may; under an unprivileged one the kernel runs it without them, and the trial says so.
TEST(SeccompTrialOf, KeepsASetIdProgramsIdsWhereTheKernelCan) {
    HARNESS_REQUIRE_PTRACE();
    if (const std::string why = seccomp::unavailable(seccomp::nobody); !why.empty())
        GTEST_SKIP() << why;
    // A setgid copy of under_filter beside it, of a group no user of the tests is in.
    constexpr gid_t group = 4242;
    const std::string under = SYSCALL_AMD64_UNDER_FILTER_PATH;
    const std::string path = under.substr(0, under.rfind('/') + 1) + "syscall_amd64_setgid_copy";
    {
        std::ofstream copy(path, std::ios::binary | std::ios::trunc);
        copy << harness::contentsOf(under);
    }
    struct Removed {
        const std::string &path;
        ~Removed() { (void)unlink(path.c_str()); }
    } removed{path};
    ASSERT_EQ(chown(path.c_str(), 0, group), 0) << std::strerror(errno);
    ASSERT_EQ(chmod(path.c_str(), 02755), 0) << std::strerror(errno);
    const harness::Result alone = harness::run({.program = under, .args = {"-", "as-nobody", path}});
    if (alone.out != "egid " + std::to_string(group) + "\n")
        GTEST_SKIP()
            << "this host runs no set-id program from the build tree (mounted nosuid, or closed to uid "
               "65534): "
            << harness::ending(alone);
    const harness::Result privileged =
        harness::run({.program = SYSCALL_AMD64_SECCOMP_TRIAL_PATH, .args = {under, "-", "as-nobody", path}});
    EXPECT_TRUE(privileged.exitedWith(0));
    EXPECT_EQ(privileged.out, alone.out) << "under root's trial";
    const harness::Result unprivileged = seccomp::trial({path, "-", "ids"}, seccomp::nobody);
    EXPECT_TRUE(unprivileged.exitedWith(0));
    EXPECT_EQ(unprivileged.out, "egid 65534\n") << "under uid 65534's trial";
    EXPECT_TRUE(
        harness::holds(unprivileged.err,
                       trialSays + path +
                           " is set-id, and runs here without its ids: the kernel honours set-id under no "
                           "tracer without CAP_SYS_PTRACE, nor where no_new_privs is set\n",
                       "what uid 65534's trial said"));
}

struct Slip {
    const char *name;
    std::vector<std::string> args; // FILE stands for a file that holds "keep"
    int status;
    std::string said; // on standard output for 0, else on standard error, after the trial's name
    bool kept;        // FILE still holds "keep"
};

void PrintTo(const Slip &param, std::ostream *os) { *os << param.name; }

class SeccompTrialArguments : public testing::TestWithParam<Slip> {};

// The arguments are read as getopt_long reads them, and checked before anything is opened: a
// slip, such as a forgotten program after --report, destroys nothing.
TEST_P(SeccompTrialArguments, AreCheckedBeforeAnythingIsOpened) {
    const harness::MemFile file("keep");
    const std::string path = "/proc/self/fd/" + std::to_string(file.fd());
    std::vector<std::string> args;
    for (const std::string &arg : GetParam().args)
        args.push_back(arg == "FILE" ? path : arg == "--report=FILE" ? "--report=" + path : arg);
    const int fd = file.fd();
    const harness::Result result =
        harness::run({.program = SYSCALL_AMD64_SECCOMP_TRIAL_PATH, .args = args, .setup = [fd] {
                          if (fcntl(fd, F_SETFD, 0) != 0)
                              seccomp::hostRefuses("hand a descriptor on");
                      }});
    SKIP_WHERE_THE_TRIAL_CANNOT_TRACE(result);
    EXPECT_TRUE(result.exitedWith(GetParam().status));
    if (GetParam().status == 0)
        EXPECT_TRUE(harness::holds(result.out, GetParam().said, "what the run wrote"));
    else
        EXPECT_EQ(result.err, trialSays + GetParam().said + "\n");
    EXPECT_EQ(file.contents() == "keep", GetParam().kept)
        << "the file holds " << harness::quoted(file.contents(), 80);
}

const std::string usage =
    "usage: syscall_amd64_seccomp_trial [--enforce] [--report FILE] PROGRAM [ARGUMENT...]";

INSTANTIATE_TEST_SUITE_P(Slips, SeccompTrialArguments,
                         testing::Values(Slip{.name = "program_forgotten",
                                              .args = {"--report", "FILE"},
                                              .status = 125,
                                              .said = "no PROGRAM to run; " + usage,
                                              .kept = true},
                                         Slip{.name = "file_forgotten",
                                              .args = {"--report"},
                                              .status = 125,
                                              .said = "--report needs a FILE; " + usage,
                                              .kept = true},
                                         Slip{.name = "unknown_option",
                                              .args = {"--reprot", "FILE", SYSCALL_AMD64_PATH},
                                              .status = 125,
                                              .said = "unknown option --reprot; " + usage,
                                              .kept = true},
                                         Slip{.name = "help",
                                              .args = {"--help", "--report", "FILE"},
                                              .status = 0,
                                              .said = usage + "\n",
                                              .kept = true},
                                         Slip{.name = "report_joined",
                                              .args = {"--report=FILE", SYSCALL_AMD64_UNDER_FILTER_PATH, "-",
                                                       "ids"},
                                              .status = 0,
                                              .said = "egid ",
                                              .kept = false},
                                         Slip{.name = "options_ended",
                                              .args = {"--", SYSCALL_AMD64_UNDER_FILTER_PATH, "-", "ids"},
                                              .status = 0,
                                              .said = "egid ",
                                              .kept = true}),
                         harness::CaseName());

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
