// What the program and the seccomp example promise alike of the one output each writes: all of
// it, or a failure that says so and cannot be taken for success.
#include "harness.h"
#include "writers.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Less than either writer's output.
constexpr std::size_t sizeCap = 100;

struct Failure {
    const char *name;
    void (*setup)();
    int err = 0;          // the errno its line names; 0 for nothing said
    int signal = 0;       // the signal that ends the run; 0 for exit status 1
    std::size_t kept = 0; // bytes that got out
};

void blockSigpipe() {
    sigset_t pipeOnly;
    (void)sigemptyset(&pipeOnly);
    (void)sigaddset(&pipeOnly, SIGPIPE);
    (void)sigprocmask(SIG_BLOCK, &pipeOnly, nullptr);
}

// A connected stream socket that takes not one byte more and that nobody drains, with a send
// timeout, which is the caller's bound on the wait.
void toFullSocketWithTimeout() {
    std::array<int, 2> ends{};
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends.data()) != 0 || dup2(ends[1], STDOUT_FILENO) < 0)
        _exit(harness::setupFailed);
    const std::array<char, 4096> zeros{};
    for (const std::size_t size : {zeros.size(), std::size_t{1}})
        while (send(STDOUT_FILENO, zeros.data(), size, MSG_DONTWAIT) > 0) {
        }
    const timeval timeout{.tv_sec = 0, .tv_usec = 300000};
    (void)setsockopt(STDOUT_FILENO, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

const std::array failures{
    Failure{.name = "closed", .setup = [] { (void)close(STDOUT_FILENO); }, .err = EBADF},
    Failure{.name = "device_full",
            .setup = [] { harness::reopen(STDOUT_FILENO, "/dev/full", O_WRONLY); },
            .err = ENOSPC},
    Failure{.name = "read_only",
            .setup = [] { harness::reopen(STDOUT_FILENO, "/dev/null", O_RDONLY); },
            .err = EBADF},
    // The status alone must tell when standard error cannot.
    Failure{.name = "closed_with_stderr_closed",
            .setup =
                [] {
                    (void)close(STDOUT_FILENO);
                    (void)close(STDERR_FILENO);
                }},
    Failure{.name = "file_size_limit_sigxfsz_ignored",
            .setup = [] { harness::capFileSize(sizeCap, true); },
            .err = EFBIG,
            .kept = sizeCap},
    // The kernel's default for the signal ends the run, as for any standard tool.
    Failure{.name = "file_size_limit",
            .setup = [] { harness::capFileSize(sizeCap, false); },
            .signal = SIGXFSZ,
            .kept = sizeCap},
    Failure{.name = "send_timeout", .setup = toFullSocketWithTimeout, .err = EAGAIN},
    // Whatever SIGPIPE state it inherits, a writer dies of the broken pipe, as `yes | head`
    // expects.
    Failure{.name = "broken_pipe", .setup = harness::toBrokenPipe, .signal = SIGPIPE},
    Failure{.name = "broken_pipe_sigpipe_ignored",
            .setup =
                [] {
                    harness::toBrokenPipe();
                    (void)signal(SIGPIPE, SIG_IGN);
                },
            .signal = SIGPIPE},
    Failure{.name = "broken_pipe_sigpipe_blocked",
            .setup =
                [] {
                    harness::toBrokenPipe();
                    blockSigpipe();
                },
            .signal = SIGPIPE},
    Failure{.name = "broken_pipe_sigpipe_ignored_and_blocked",
            .setup =
                [] {
                    harness::toBrokenPipe();
                    (void)signal(SIGPIPE, SIG_IGN);
                    blockSigpipe();
                },
            .signal = SIGPIPE},
};

class Writers : public testing::TestWithParam<std::tuple<Writer, Failure>> {};

// An output that did not get out whole must not look like success, and the line names why.
TEST_P(Writers, FailSayingSoWhereTheOutputDoesNotGetOut) {
    const auto &[writer, failure] = GetParam();
    if (const std::string &why = writer.unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const harness::Result result =
        harness::run({.program = writer.program, .input = writer.input(), .setup = failure.setup});
    if (failure.signal != 0)
        EXPECT_TRUE(result.killedBy(failure.signal));
    else
        EXPECT_TRUE(result.exitedWith(1));
    EXPECT_TRUE(harness::sameBytes(result.err, failure.err != 0 ? writer.failure(failure.err) : ""));
    EXPECT_TRUE(harness::sameBytes(result.out, writer.whole().substr(0, failure.kept)));
}

INSTANTIATE_TEST_SUITE_P(Stdout, Writers,
                         testing::Combine(testing::ValuesIn(writers()), testing::ValuesIn(failures)),
                         WriterAndCaseName());

class WritersOnAFullPipe : public testing::TestWithParam<Writer> {};

// A parent that shares a non-blocking pipe and reads late: the output waits, it is not given up.
TEST_P(WritersOnAFullPipe, WaitUntilItIsRead) {
    if (const std::string &why = GetParam().unavailable(); !why.empty())
        GTEST_SKIP() << why;
    harness::FullPipe pipe(std::chrono::milliseconds(300));
    const int writeEnd = pipe.writeEnd();
    const harness::Result result =
        harness::run({.program = GetParam().program, .input = GetParam().input(), .setup = [=] {
                          (void)dup2(writeEnd, STDOUT_FILENO);
                      }});
    const std::string drained = pipe.drained();
    EXPECT_TRUE(result.exitedWith(0));
    EXPECT_TRUE(harness::sameBytes(drained, pipe.filler() + GetParam().whole()));
}

INSTANTIATE_TEST_SUITE_P(Stdout, WritersOnAFullPipe, testing::ValuesIn(writers()),
                         [](const testing::TestParamInfo<Writer> &param) {
                             return std::string(param.param.name);
                         });

} // namespace
