#include "harness.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using harness::Fault;
using harness::LINE;

// A write(2) as the program should issue it, relative to the line's start.
struct Expected {
    std::size_t offset;
    std::size_t count;
    long result;
};

struct Plan {
    const char *name;
    std::vector<Fault> faults;
    std::vector<Expected> writes;
    int exitCode;
    std::size_t bytesOut;
    std::string err;
    std::size_t polls = 0;    // waits for a full non-blocking output
    bool nonBlocking = false; // standard output's mode, which tells a full output from a timeout
};

void PrintTo(const Plan &param, std::ostream *os) { *os << param.name; }

class WriteLoop : public testing::TestWithParam<Plan> {};

// The tracer makes the kernel really write fewer bytes, or fakes an interrupted, empty or
// would-block write, a failed wait or a failed close.
TEST_P(WriteLoop, ContinuesWhereTheKernelLeftOff) {
    HARNESS_REQUIRE_PTRACE();
    const Plan &plan = GetParam();
    const harness::Result result = harness::run({.setup =
                                                     [nonBlocking = plan.nonBlocking] {
                                                         if (nonBlocking)
                                                             (void)fcntl(STDOUT_FILENO, F_SETFL, O_NONBLOCK);
                                                     },
                                                 .trace = true,
                                                 .faults = plan.faults});
    ASSERT_FALSE(result.runaway) << "the program kept writing";
    EXPECT_TRUE(result.exitedWith(plan.exitCode)) << "status " << result.status;
    EXPECT_EQ(result.out, LINE.substr(0, plan.bytesOut));
    EXPECT_EQ(result.err, plan.err);
    EXPECT_EQ(result.callsOf(SYS_poll), plan.polls);

    const auto writes = result.writesTo(STDOUT_FILENO);
    ASSERT_EQ(writes.size(), plan.writes.size());
    for (std::size_t i = 0; i < writes.size(); ++i) {
        EXPECT_EQ(writes[i].buf - writes[0].buf, plan.writes[i].offset) << "write " << i;
        EXPECT_EQ(writes[i].count, plan.writes[i].count) << "write " << i;
        EXPECT_EQ(writes[i].result, plan.writes[i].result) << "write " << i;
    }
}

const std::size_t all = LINE.size();
const Fault interrupted{.fakeResult = -EINTR};
const Fault wroteNothing{.fakeResult = 0};
const Fault wouldBlock{.fakeResult = -EAGAIN};
Fault failed(long syscall, int err) { return {.syscall = syscall, .fakeResult = -err}; }
Fault cappedAt(std::size_t n) { return {.limit = n}; }
constexpr bool nonBlocking = true;

INSTANTIATE_TEST_SUITE_P(
    Faults, WriteLoop,
    testing::Values(
        Plan{"interrupted_then_retried", {interrupted}, {{0, all, -EINTR}, {0, all, 227}}, 0, all, ""},
        Plan{"partial_writes_continued",
             {cappedAt(10), cappedAt(100)},
             {{0, all, 10}, {10, all - 10, 100}, {110, all - 110, 117}},
             0,
             all,
             ""},
        Plan{"interrupted_after_partial",
             {cappedAt(50), interrupted, interrupted, cappedAt(1)},
             {{0, all, 50},
              {50, all - 50, -EINTR},
              {50, all - 50, -EINTR},
              {50, all - 50, 1},
              {51, all - 51, 176}},
             0,
             all,
             ""},
        Plan{"zero_bytes_is_a_failure", {wroteNothing}, {{0, all, 0}}, 1, 0, harness::writeError(ENOSPC)},
        Plan{"zero_bytes_after_partial",
             {cappedAt(100), wroteNothing},
             {{0, all, 100}, {100, all - 100, 0}},
             1,
             100,
             harness::writeError(ENOSPC)},
        Plan{"would_block_then_waited",
             {wouldBlock},
             {{0, all, -EAGAIN}, {0, all, 227}},
             0,
             all,
             "",
             1,
             nonBlocking},
        Plan{"would_block_after_partial",
             {cappedAt(100), wouldBlock},
             {{0, all, 100}, {100, all - 100, -EAGAIN}, {100, all - 100, 127}},
             0,
             all,
             "",
             1,
             nonBlocking},
        Plan{"wait_interrupted_then_retried",
             {wouldBlock, failed(SYS_poll, EINTR)},
             {{0, all, -EAGAIN}, {0, all, 227}},
             0,
             all,
             "",
             2,
             nonBlocking},
        Plan{"wait_fails",
             {wouldBlock, failed(SYS_poll, ENOMEM)},
             {{0, all, -EAGAIN}},
             1,
             0,
             harness::writeError(ENOMEM),
             1,
             nonBlocking},
        // On a blocking output, EAGAIN is a send timeout the caller set: it ends the wait.
        Plan{"timed_out", {wouldBlock}, {{0, all, -EAGAIN}}, 1, 0, harness::writeError(EAGAIN)},
        Plan{"timed_out_after_partial",
             {cappedAt(100), wouldBlock},
             {{0, all, 100}, {100, all - 100, -EAGAIN}},
             1,
             100,
             harness::writeError(EAGAIN)},
        // A filesystem may accept the bytes and lose them at close.
        Plan{"close_fails", {failed(SYS_close, EIO)}, {{0, all, 227}}, 1, all, harness::writeError(EIO)},
        // The descriptor is gone, but the flush the signal cut short may not have finished.
        Plan{"close_interrupted",
             {failed(SYS_close, EINTR)},
             {{0, all, 227}},
             1,
             all,
             harness::writeError(EINTR)}),
    harness::CaseName());

} // namespace
