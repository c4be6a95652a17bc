#include "harness.h"

#include <cerrno>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using harness::Fault;

// A write(2) as the program should issue it, relative to the line's start.
struct Expected {
    std::size_t offset;
    std::size_t count;
    long result;
};

// What the program writes is judged elsewhere; here, only how it goes out. Where a plain run
// fails too, the expected line gives the lengths to expect.
const std::string &line =
    harness::plainRun().exitedWith(0) ? harness::plainOutput() : harness::expectedLine();
const std::size_t all = line.size();
const auto whole = static_cast<long>(all);

struct Plan {
    const char *name;
    std::vector<Fault> faults;
    std::vector<Expected> writes;
    int exitCode = 0;
    std::size_t bytesOut = all;
    std::string err;          // the whole of standard error
    std::size_t polls = 0;    // waits for a full non-blocking output
    bool nonBlocking = false; // standard output's mode, which tells a full output from a timeout
};

void PrintTo(const Plan &param, std::ostream *os) { *os << param.name; }

class WriteLoop : public testing::TestWithParam<Plan> {};

// How a run went, in one line: its end, what it wrote where, its waits and its writes, as
// "offset+count=result", the first few of them.
std::string course(const std::string &end, std::size_t bytesOut, const std::string &err, std::size_t polls,
                   const std::vector<Expected> &writes, std::size_t more = 0) {
    std::ostringstream told;
    told << end << ", " << bytesOut << " bytes out, stderr " << harness::quoted(err, 80) << ", " << polls
         << " polls, writes";
    for (const Expected &write : writes)
        told << " " << write.offset << "+" << write.count << "=" << write.result;
    if (more > 0)
        told << " and " << more << " more";
    return told.str();
}

std::string courseOf(const harness::Result &result) {
    const auto writes = result.writesTo(STDOUT_FILENO);
    std::vector<Expected> seen;
    for (std::size_t i = 0; i < writes.size() && i < 8; ++i)
        seen.push_back(
            {.offset = writes[i].buf - writes[0].buf, .count = writes[i].count, .result = writes[i].result});
    return course(harness::endOf(result.status), result.outSize, result.err, result.callsOf(SYS_poll), seen,
                  writes.size() - seen.size());
}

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
    EXPECT_EQ(courseOf(result), course("exited " + std::to_string(plan.exitCode), plan.bytesOut, plan.err,
                                       plan.polls, plan.writes))
        << (result.runaway ? "the program kept writing" : harness::ending(result));
    EXPECT_TRUE(harness::sameBytes(result.out, line.substr(0, plan.bytesOut)));
}

const Fault interrupted{.fakeResult = -EINTR};
const Fault wroteNothing{.fakeResult = 0};
const Fault wouldBlock{.fakeResult = -EAGAIN};
Fault failed(long syscall, int err) { return {.syscall = syscall, .fakeResult = -err}; }
Fault cappedAt(std::size_t n) { return {.limit = n}; }

INSTANTIATE_TEST_SUITE_P(
    Faults, WriteLoop,
    testing::Values(Plan{.name = "interrupted_then_retried",
                         .faults = {interrupted},
                         .writes = {{0, all, -EINTR}, {0, all, whole}}},
                    Plan{.name = "partial_writes_continued",
                         .faults = {cappedAt(10), cappedAt(100)},
                         .writes = {{0, all, 10}, {10, all - 10, 100}, {110, all - 110, whole - 110}}},
                    Plan{.name = "interrupted_after_partial",
                         .faults = {cappedAt(50), interrupted, interrupted, cappedAt(1)},
                         .writes = {{0, all, 50},
                                    {50, all - 50, -EINTR},
                                    {50, all - 50, -EINTR},
                                    {50, all - 50, 1},
                                    {51, all - 51, whole - 51}}},
                    Plan{.name = "zero_bytes_is_a_failure",
                         .faults = {wroteNothing},
                         .writes = {{0, all, 0}},
                         .exitCode = 1,
                         .bytesOut = 0,
                         .err = harness::writeError(ENOSPC)},
                    Plan{.name = "zero_bytes_after_partial",
                         .faults = {cappedAt(100), wroteNothing},
                         .writes = {{0, all, 100}, {100, all - 100, 0}},
                         .exitCode = 1,
                         .bytesOut = 100,
                         .err = harness::writeError(ENOSPC)},
                    Plan{.name = "would_block_then_waited",
                         .faults = {wouldBlock},
                         .writes = {{0, all, -EAGAIN}, {0, all, whole}},
                         .polls = 1,
                         .nonBlocking = true},
                    Plan{.name = "would_block_after_partial",
                         .faults = {cappedAt(100), wouldBlock},
                         .writes = {{0, all, 100}, {100, all - 100, -EAGAIN}, {100, all - 100, whole - 100}},
                         .polls = 1,
                         .nonBlocking = true},
                    Plan{.name = "wait_interrupted_then_retried",
                         .faults = {wouldBlock, failed(SYS_poll, EINTR)},
                         .writes = {{0, all, -EAGAIN}, {0, all, whole}},
                         .polls = 2,
                         .nonBlocking = true},
                    Plan{.name = "wait_fails",
                         .faults = {wouldBlock, failed(SYS_poll, ENOMEM)},
                         .writes = {{0, all, -EAGAIN}},
                         .exitCode = 1,
                         .bytesOut = 0,
                         .err = harness::writeError(ENOMEM),
                         .polls = 1,
                         .nonBlocking = true},
                    // On a blocking output, EAGAIN is a send timeout the caller set: it ends the wait.
                    Plan{.name = "timed_out",
                         .faults = {wouldBlock},
                         .writes = {{0, all, -EAGAIN}},
                         .exitCode = 1,
                         .bytesOut = 0,
                         .err = harness::writeError(EAGAIN)},
                    Plan{.name = "timed_out_after_partial",
                         .faults = {cappedAt(100), wouldBlock},
                         .writes = {{0, all, 100}, {100, all - 100, -EAGAIN}},
                         .exitCode = 1,
                         .bytesOut = 100,
                         .err = harness::writeError(EAGAIN)},
                    // A filesystem may accept the bytes and lose them at close.
                    Plan{.name = "close_fails",
                         .faults = {failed(SYS_close, EIO)},
                         .writes = {{0, all, whole}},
                         .exitCode = 1,
                         .err = harness::writeError(EIO)},
                    // The descriptor is gone, but the flush the signal cut short may not have finished.
                    Plan{.name = "close_interrupted",
                         .faults = {failed(SYS_close, EINTR)},
                         .writes = {{0, all, whole}},
                         .exitCode = 1,
                         .err = harness::writeError(EINTR)}),
    harness::CaseName());

} // namespace
