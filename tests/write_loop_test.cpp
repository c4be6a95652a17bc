#include "harness.h"
#include "writers.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using harness::Fault;

// A write(2) as the program should issue it: from offset in the line, of all the rest of it,
// with its result, where rest is one that wrote all the rest.
struct Expected {
    std::size_t offset;
    long result;
};
constexpr long rest = LONG_MAX;
constexpr std::size_t allOfIt = SIZE_MAX;

// What a writer writes is judged elsewhere; here, only how it goes out. Where the program's plain
// run fails too, the expected line gives the lengths to expect.
const std::string &wholeOf(const Writer &writer) {
    if (writer.whole == harness::plainOutput && !harness::plainRun().exitedWith(0))
        return harness::expectedLine();
    return writer.whole();
}

struct Plan {
    const char *name;
    std::vector<Fault> faults;
    std::vector<Expected> writes;
    int exitCode = 0;
    std::size_t bytesOut = allOfIt;
    int failedWith = 0;       // the errno standard error names, 0 for nothing said
    std::size_t polls = 0;    // waits for a full non-blocking output
    bool nonBlocking = false; // standard output's mode, which tells a full output from a timeout
};

void PrintTo(const Plan &param, std::ostream *os) { *os << param.name; }

class WriteLoop : public testing::TestWithParam<std::tuple<Writer, Plan>> {};

struct Written {
    std::size_t offset;
    std::size_t count;
    long result;
};

// A write's result in words: a count, or an errno's name.
std::string resultOf(long result) {
    const char *name = result < 0 ? strerrorname_np(static_cast<int>(-result)) : nullptr;
    return name != nullptr ? name : std::to_string(result);
}

// How a run went, in one line: its end, what it wrote where, its waits and its writes, as
// "offset+count=result", the first few of them.
std::string course(const std::string &end, std::size_t bytesOut, const std::string &err, std::size_t polls,
                   const std::vector<Written> &writes, std::size_t more = 0) {
    std::ostringstream told;
    told << end << ", " << bytesOut << " bytes out, stderr " << harness::quoted(err, 80) << ", " << polls
         << " polls, writes";
    for (const Written &write : writes)
        told << " " << write.offset << "+" << write.count << "=" << resultOf(write.result);
    if (more > 0)
        told << " and " << more << " more";
    return told.str();
}

std::string courseOf(const harness::Result &result) {
    const auto writes = result.writesTo(STDOUT_FILENO);
    std::vector<Written> seen;
    for (std::size_t i = 0; i < writes.size() && i < 8; ++i)
        seen.push_back(
            {.offset = writes[i].buf - writes[0].buf, .count = writes[i].count, .result = writes[i].result});
    return course(harness::endOf(result.status), result.outSize, result.err, result.callsOf(SYS_poll), seen,
                  writes.size() - seen.size());
}

// The course a plan expects of writer, for an output of all bytes.
std::string courseOf(const Plan &plan, const Writer &writer, std::size_t all) {
    std::vector<Written> writes;
    writes.reserve(plan.writes.size());
    for (const Expected &write : plan.writes)
        writes.push_back(
            {.offset = write.offset,
             .count = all - write.offset,
             .result = write.result == rest ? static_cast<long>(all - write.offset) : write.result});
    return course("exited " + std::to_string(plan.exitCode), plan.bytesOut == allOfIt ? all : plan.bytesOut,
                  plan.failedWith != 0 ? writer.failure(plan.failedWith) : "", plan.polls, writes);
}

// The tracer makes the kernel really write fewer bytes, or fakes an interrupted, empty or
// would-block write, a failed wait or a failed close.
TEST_P(WriteLoop, ContinuesWhereTheKernelLeftOff) {
    HARNESS_REQUIRE_PTRACE();
    const auto &[writer, plan] = GetParam();
    if (const std::string &why = writer.unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const std::string &whole = wholeOf(writer);
    const harness::Result result = harness::run({.program = writer.program,
                                                 .input = writer.input(),
                                                 .setup =
                                                     [nonBlocking = plan.nonBlocking] {
                                                         if (nonBlocking)
                                                             (void)fcntl(STDOUT_FILENO, F_SETFL, O_NONBLOCK);
                                                     },
                                                 .trace = true,
                                                 .faults = plan.faults});
    EXPECT_EQ(courseOf(result), courseOf(plan, writer, whole.size()))
        << (result.runaway ? "the writer kept writing" : harness::ending(result));
    EXPECT_TRUE(harness::sameBytes(result.out, whole.substr(0, plan.bytesOut)));
}

const Fault interrupted{.fakeResult = -EINTR};
const Fault wroteNothing{.fakeResult = 0};
const Fault wouldBlock{.fakeResult = -EAGAIN};
Fault failed(long syscall, int err) { return {.syscall = syscall, .fakeResult = -err}; }
Fault cappedAt(std::size_t n) { return {.limit = n}; }

// NOLINTBEGIN(modernize-use-designated-initializers): each write reads best as {offset, result}
const std::vector<Plan> plans{
    Plan{.name = "interrupted_then_retried", .faults = {interrupted}, .writes = {{0, -EINTR}, {0, rest}}},
    Plan{.name = "partial_writes_continued",
         .faults = {cappedAt(10), cappedAt(100)},
         .writes = {{0, 10}, {10, 100}, {110, rest}}},
    Plan{.name = "interrupted_after_partial",
         .faults = {cappedAt(50), interrupted, interrupted, cappedAt(1)},
         .writes = {{0, 50}, {50, -EINTR}, {50, -EINTR}, {50, 1}, {51, rest}}},
    Plan{.name = "zero_bytes_is_a_failure",
         .faults = {wroteNothing},
         .writes = {{0, 0}},
         .exitCode = 1,
         .bytesOut = 0,
         .failedWith = ENOSPC},
    Plan{.name = "zero_bytes_after_partial",
         .faults = {cappedAt(100), wroteNothing},
         .writes = {{0, 100}, {100, 0}},
         .exitCode = 1,
         .bytesOut = 100,
         .failedWith = ENOSPC},
    Plan{.name = "would_block_then_waited",
         .faults = {wouldBlock},
         .writes = {{0, -EAGAIN}, {0, rest}},
         .polls = 1,
         .nonBlocking = true},
    Plan{.name = "would_block_after_partial",
         .faults = {cappedAt(100), wouldBlock},
         .writes = {{0, 100}, {100, -EAGAIN}, {100, rest}},
         .polls = 1,
         .nonBlocking = true},
    Plan{.name = "wait_interrupted_then_retried",
         .faults = {wouldBlock, failed(SYS_poll, EINTR)},
         .writes = {{0, -EAGAIN}, {0, rest}},
         .polls = 2,
         .nonBlocking = true},
    Plan{.name = "wait_fails",
         .faults = {wouldBlock, failed(SYS_poll, ENOMEM)},
         .writes = {{0, -EAGAIN}},
         .exitCode = 1,
         .bytesOut = 0,
         .failedWith = ENOMEM,
         .polls = 1,
         .nonBlocking = true},
    // On a blocking output, EAGAIN is a send timeout the caller set: it ends the wait.
    Plan{.name = "timed_out",
         .faults = {wouldBlock},
         .writes = {{0, -EAGAIN}},
         .exitCode = 1,
         .bytesOut = 0,
         .failedWith = EAGAIN},
    Plan{.name = "timed_out_after_partial",
         .faults = {cappedAt(100), wouldBlock},
         .writes = {{0, 100}, {100, -EAGAIN}},
         .exitCode = 1,
         .bytesOut = 100,
         .failedWith = EAGAIN},
    // A filesystem may accept the bytes and lose them at close.
    Plan{.name = "close_fails",
         .faults = {failed(SYS_close, EIO)},
         .writes = {{0, rest}},
         .exitCode = 1,
         .failedWith = EIO},
    // The descriptor is gone, but the flush the signal cut short may not have finished.
    Plan{.name = "close_interrupted",
         .faults = {failed(SYS_close, EINTR)},
         .writes = {{0, rest}},
         .exitCode = 1,
         .failedWith = EINTR}};
// NOLINTEND(modernize-use-designated-initializers)

INSTANTIATE_TEST_SUITE_P(Faults, WriteLoop,
                         testing::Combine(testing::ValuesIn(writers()), testing::ValuesIn(plans)),
                         WriterAndCaseName());

} // namespace
