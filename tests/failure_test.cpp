#include "harness.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

struct FailedWrite {
    const char *name;
    void (*setup)();
    int err; // the errno standard error names, 0 for nothing said
};

void PrintTo(const FailedWrite &param, std::ostream *os) { *os << param.name; }

class WriteFailure : public testing::TestWithParam<FailedWrite> {};

// A line that did not get out must not look like success.
TEST_P(WriteFailure, ExitsOneWithOneLineOnStandardError) {
    const harness::Result result = harness::run({.setup = GetParam().setup});
    EXPECT_TRUE(result.exitedWith(1));
    EXPECT_TRUE(
        harness::sameBytes(result.err, GetParam().err != 0 ? harness::writeError(GetParam().err) : ""));
    EXPECT_TRUE(harness::sameBytes(result.out, ""));
}

void closeStdout() { (void)close(STDOUT_FILENO); }
void stdoutToFullDevice() { harness::reopen(STDOUT_FILENO, "/dev/full", O_WRONLY); }
void stdoutReadOnly() { harness::reopen(STDOUT_FILENO, "/dev/null", O_RDONLY); }
void closeStdoutAndStderr() {
    (void)close(STDOUT_FILENO);
    (void)close(STDERR_FILENO);
}

INSTANTIATE_TEST_SUITE_P(Stdout, WriteFailure,
                         testing::Values(FailedWrite{"closed", closeStdout, EBADF},
                                         FailedWrite{"device_full", stdoutToFullDevice, ENOSPC},
                                         FailedWrite{"read_only", stdoutReadOnly, EBADF},
                                         // The status alone must tell when standard error cannot.
                                         FailedWrite{"closed_with_stderr_closed", closeStdoutAndStderr, 0}),
                         harness::CaseName());

constexpr rlim_t sizeCap = 100;

void capFileSize() {
    (void)signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{.rlim_cur = sizeCap, .rlim_max = sizeCap};
    (void)setrlimit(RLIMIT_FSIZE, &limit);
}

// The kernel's default for the signal ends the run, as for any standard tool.
TEST(WriteFailure, FileSizeLimitWithDefaultSignalEndsTheRunBySigxfsz) {
    const harness::Result result = harness::run({.setup = [] {
        const rlimit noCore{.rlim_cur = 0, .rlim_max = 0};
        (void)setrlimit(RLIMIT_CORE, &noCore);
        const rlimit limit{.rlim_cur = sizeCap, .rlim_max = sizeCap};
        (void)setrlimit(RLIMIT_FSIZE, &limit);
    }});
    EXPECT_TRUE(result.killedBy(SIGXFSZ));
    EXPECT_TRUE(harness::sameBytes(result.out, harness::plainOutput().substr(0, sizeCap)));
    EXPECT_TRUE(harness::sameBytes(result.err, ""));
}

TEST(WriteFailure, FileSizeLimitKeepsTheFirstBytesAndTriesTheRest) {
    HARNESS_REQUIRE_PTRACE();
    const harness::Result result = harness::run({.setup = capFileSize, .trace = true});
    EXPECT_TRUE(result.exitedWith(1));
    EXPECT_TRUE(harness::sameBytes(result.out, harness::plainOutput().substr(0, sizeCap)));
    EXPECT_TRUE(harness::sameBytes(result.err, harness::writeError(EFBIG)));

    const auto writes = result.writesTo(STDOUT_FILENO);
    ASSERT_EQ(writes.size(), 2U);
    EXPECT_EQ(writes[0].result, static_cast<long>(sizeCap));
    EXPECT_EQ(writes[1].buf, writes[0].buf + sizeCap);
    EXPECT_EQ(writes[1].count, harness::plainOutput().size() - sizeCap);
    EXPECT_EQ(writes[1].result, -EFBIG);
}

// Fills a connected stream socket until it takes not one byte more.
void fill(int fd) {
    const std::array<char, 4096> zeros{};
    for (const std::size_t size : {zeros.size(), std::size_t{1}})
        while (send(fd, zeros.data(), size, MSG_DONTWAIT) > 0) {
        }
}

// A blocking output with a send timeout that nobody drains: the bound the caller set is kept.
TEST(WriteFailure, SendTimeoutEndsTheWait) {
    std::array<int, 2> ends{};
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends.data()), 0);
    const int writeEnd = ends[1];
    fill(writeEnd);
    ASSERT_EQ(errno, EAGAIN);
    const timeval timeout{.tv_sec = 0, .tv_usec = 300000};
    ASSERT_EQ(setsockopt(writeEnd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout), 0);

    const auto start = std::chrono::steady_clock::now();
    const harness::Result result = harness::run({.setup = [=] { (void)dup2(writeEnd, STDOUT_FILENO); }});
    const auto took = std::chrono::steady_clock::now() - start;
    (void)close(ends[0]);
    (void)close(writeEnd);
    EXPECT_TRUE(result.exitedWith(1));
    EXPECT_TRUE(harness::sameBytes(result.err, harness::writeError(EAGAIN)));
    EXPECT_LT(took, std::chrono::seconds(5));
}

struct PipeSignalState {
    const char *name;
    bool ignored;
    bool blocked;
};

void PrintTo(const PipeSignalState &param, std::ostream *os) { *os << param.name; }

class BrokenPipe : public testing::TestWithParam<PipeSignalState> {};

// Whatever SIGPIPE state it inherits, the program dies of the broken pipe, as `yes | head` expects.
TEST_P(BrokenPipe, EndsTheRunBySigpipe) {
    std::array<int, 2> ends{};
    ASSERT_EQ(pipe(ends.data()), 0);
    const int writeEnd = ends[1];
    (void)close(ends[0]);
    const PipeSignalState state = GetParam();
    const harness::Result result = harness::run({.setup = [=] {
        (void)dup2(writeEnd, STDOUT_FILENO);
        if (state.ignored)
            (void)signal(SIGPIPE, SIG_IGN);
        if (state.blocked) {
            sigset_t pipeOnly;
            (void)sigemptyset(&pipeOnly);
            (void)sigaddset(&pipeOnly, SIGPIPE);
            (void)sigprocmask(SIG_BLOCK, &pipeOnly, nullptr);
        }
    }});
    (void)close(writeEnd);
    EXPECT_TRUE(result.killedBy(SIGPIPE));
    EXPECT_TRUE(harness::sameBytes(result.err, ""));
}

INSTANTIATE_TEST_SUITE_P(
    SigpipeInherited, BrokenPipe,
    testing::Values(PipeSignalState{.name = "default", .ignored = false, .blocked = false},
                    PipeSignalState{.name = "ignored", .ignored = true, .blocked = false},
                    PipeSignalState{.name = "blocked", .ignored = false, .blocked = true},
                    PipeSignalState{.name = "ignored_and_blocked", .ignored = true, .blocked = true}),
    harness::CaseName());

// The child's exit status when it could not enter a new PID namespace; it says why on
// standard error.
constexpr int noNamespace = 126;

[[noreturn]] void noPidNamespace(const std::string &why) {
    const std::string message = "cannot make a PID namespace here: " + why;
    // Best effort; a named result, since GCC keeps warn_unused_result through a (void) cast.
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, message.data(), message.size());
    _exit(noNamespace);
}

// In a setup: the rest of the child runs as PID 1 of a new PID namespace, and its
// status becomes the child's. An unprivileged user gets one inside a user namespace of its own.
void becomeInitOfNewPidNamespace() {
    if (unshare(CLONE_NEWPID) != 0) {
        const int err = errno;
        const std::string first = std::string("unshare(CLONE_NEWPID): ") + std::strerror(err);
        if (err != EPERM)
            noPidNamespace(first + (err == ENOSPC   ? " (user.max_pid_namespaces is 0)"
                                    : err == EINVAL ? " (the kernel has no PID namespaces)"
                                                    : ""));
        if (unshare(CLONE_NEWUSER | CLONE_NEWPID) != 0) {
            const int userErr = errno;
            noPidNamespace(first + " (needs CAP_SYS_ADMIN); unshare(CLONE_NEWUSER | CLONE_NEWPID): " +
                           std::strerror(userErr) +
                           (userErr == EPERM    ? " (user namespaces are refused to this user here)"
                            : userErr == ENOSPC ? " (user.max_user_namespaces is 0)"
                                                : ""));
        }
    }
    const pid_t init = fork();
    if (init < 0)
        noPidNamespace(std::string("fork: ") + std::strerror(errno));
    // The namespace's first process ignores the run's alarm; it ends with the process that
    // waits for it, and the namespace with it.
    if (init == 0 && prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
        noPidNamespace(std::string("PR_SET_PDEATHSIG: ") + std::strerror(errno));
    if (init == 0)
        return;
    int status = 0;
    while (waitpid(init, &status, 0) < 0)
        if (errno != EINTR)
            _exit(noNamespace);
    if (WIFSIGNALED(status)) {
        (void)signal(WTERMSIG(status), SIG_DFL);
        (void)raise(WTERMSIG(status));
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : noNamespace);
}

// No signal of its own ends a namespace's first process, so the broken pipe is reported instead.
TEST(BrokenPipe, AsInitOfAPidNamespaceExitsOneAndSaysSo) {
    std::array<int, 2> ends{};
    ASSERT_EQ(pipe(ends.data()), 0);
    const int writeEnd = ends[1];
    (void)close(ends[0]);
    const harness::Result result = harness::run({.setup = [=] {
        (void)dup2(writeEnd, STDOUT_FILENO);
        becomeInitOfNewPidNamespace();
    }});
    (void)close(writeEnd);
    if (result.exitedWith(noNamespace))
        GTEST_SKIP() << result.err;
    EXPECT_TRUE(result.exitedWith(1));
    EXPECT_TRUE(harness::sameBytes(result.err, harness::writeError(EPIPE)));
}

} // namespace
