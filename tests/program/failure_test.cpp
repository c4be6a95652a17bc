#include "harness.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <string>

#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Less than the line.
constexpr std::size_t sizeCap = 100;

// Under a file-size limit with SIGXFSZ ignored, the first write is cut there and the rest is tried.
TEST(WriteFailure, FileSizeLimitKeepsTheFirstBytesAndTriesTheRest) {
    HARNESS_REQUIRE_PTRACE();
    const harness::Result result =
        harness::run({.setup = [] { harness::capFileSize(sizeCap, true); }, .trace = true});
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
    const harness::Result result = harness::run({.setup = [] {
        harness::toBrokenPipe();
        becomeInitOfNewPidNamespace();
    }});
    if (result.exitedWith(noNamespace))
        GTEST_SKIP() << result.err;
    EXPECT_TRUE(result.exitedWith(1));
    EXPECT_TRUE(harness::sameBytes(result.err, harness::writeError(EPIPE)));
}

} // namespace
