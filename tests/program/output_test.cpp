/*
 * Checks what the built program writes and how it does so. The first test holds a plain run
 * against the expected line; the others compare with the harness's plain output, so they judge
 * only what changed between runs. The parameterized suite varies arguments, environment and
 * standard input, while the traced tests look at the system calls behind the output and need a
 * host that permits ptrace.
 */
#include "harness.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// The fields of a line, without its closing line feed.
std::vector<std::string> fieldsOf(const std::string &line) {
    // Without a line feed, find gives npos and substr keeps the whole text. An empty field between
    // commas is kept, but a trailing comma adds none: "1,,2," gives "1", "" and "2".
    std::vector<std::string> fields;
    std::istringstream text(line.substr(0, line.find('\n')));
    for (std::string field; std::getline(text, field, ',');)
        fields.push_back(field);
    return fields;
}

// Success where got is the wanted line; else the first field that differs, quoted short.
testing::AssertionResult sameLine(const std::string &got, const std::string &wanted) {
    if (got == wanted)
        return testing::AssertionSuccess();
    const std::vector<std::string> gotFields = fieldsOf(got);
    const std::vector<std::string> wantedFields = fieldsOf(wanted);
    testing::AssertionResult failure = testing::AssertionFailure();
    // The search stops at the end of the shorter list, so where one list is just the start of the
    // other, no field is named and the counts tell them apart. For "0,1,3" against "0,1,2" the
    // offset is 2, reported as field 3.
    const auto differ = std::ranges::mismatch(gotFields, wantedFields);
    if (differ.in1 != gotFields.end() && differ.in2 != wantedFields.end())
        failure << "field " << differ.in1 - gotFields.begin() + 1 << ": the program wrote "
                << harness::quoted(*differ.in1, 24) << ", tests/line.txt holds "
                << harness::quoted(*differ.in2, 24)
                << " (AllowLists checks the program's numbers against the kernel's names); ";
    failure << gotFields.size() << " fields where " << wantedFields.size() << " were expected";
    if (!got.ends_with('\n') || got.find('\n') != got.size() - 1)
        failure << ", and not one line closed by a line feed";
    return failure << "; " << harness::sameBytes(got, wanted).message();
}

// The one judge of the line: every other test of the program compares with a plain run of it.
TEST(Line, IsTheExpectedOne) {
    const harness::Result result = harness::run();
    EXPECT_TRUE(result.exitedWith(0));
    EXPECT_TRUE(harness::sameBytes(result.err, ""));
    EXPECT_TRUE(sameLine(result.out, harness::expectedLine()));
}

struct Case {
    const char *name;
    harness::Options options;
};

void PrintTo(const Case &param, std::ostream *os) { *os << param.name; }

class Output : public testing::TestWithParam<Case> {};

// Nothing the program is started with changes what it writes.
TEST_P(Output, IsWhatAPlainRunWrites) {
    // An environment given by the case replaces the inherited one, even when it is an empty list,
    // so ASAN_OPTIONS is gone; cases that leave env unset still run.
    if (SYSCALL_AMD64_SANITIZED && GetParam().options.env && harness::ptraceRefused() != nullptr)
        GTEST_SKIP() << "LeakSanitizer needs ptrace, which this host refuses, and this environment lacks "
                        "the ASAN_OPTIONS that turn it off";
    const harness::Result result = harness::run(GetParam().options);
    EXPECT_TRUE(result.endedAs(harness::plainRun()));
    EXPECT_TRUE(harness::sameBytes(result.out, harness::plainOutput()));
}

const std::vector<std::string> oddEnvironment{"LANG=xx_XX.bogus",
                                              "LC_ALL=tlh",
                                              "POSIXLY_CORRECT=1",
                                              "GLIBC_TUNABLES=glibc.malloc.check=3",
                                              "=",
                                              "NO_EQUALS",
                                              "BIG=" + std::string(100000, 'x')};

// The restricted-host test selects the "arguments" case by its full name, so a change to the
// prefix, the suite, the test or that case's name must be made there too.
INSTANTIATE_TEST_SUITE_P(
    StartedAnyWay, Output,
    testing::Values(
        Case{"arguments", {.args = {"--help", "-", "", "1,2,3", "--version"}}},
        Case{"empty_environment", {.env = std::vector<std::string>{}}},
        Case{"odd_environment", {.env = oddEnvironment}},
        Case{"stdin_closed", {.setup = [] { (void)close(STDIN_FILENO); }}},
        Case{"stdin_endless", {.setup = [] { harness::reopen(STDIN_FILENO, "/dev/zero", O_RDONLY); }}},
        Case{"stdin_write_only", {.setup = [] { harness::reopen(STDIN_FILENO, "/dev/null", O_WRONLY); }}}),
    harness::CaseName());

#if SYSCALL_AMD64_MUSL
// What the musl build promises beyond the glibc one, whose start-up reads GLIBC_TUNABLES and
// LD_LIBRARY_PATH: start-up reads no environment at all.
TEST(Output, SystemCallsAreTheSameInAnyEnvironment) {
    HARNESS_REQUIRE_PTRACE();
    // Sixty thousand two-byte entries make about 120,000 bytes, a long search path that still fits
    // the 128 KiB Linux allows one environment string with 4 KiB pages; beyond that, exec fails
    // with E2BIG.
    std::string searchPath = "LD_LIBRARY_PATH=";
    for (int i = 0; i < 60000; ++i)
        searchPath += "/:";
    const std::vector<std::string> loud{searchPath,
                                        "GLIBC_TUNABLES=glibc.pthread.rseq=0:glibc.malloc.check=3",
                                        "LD_PRELOAD=/nonexistent.so", "LD_BIND_NOW=1", "MALLOC_PERTURB_=1"};
    const harness::Result quiet = harness::run({.env = std::vector<std::string>{}, .trace = true});
    const harness::Result noisy = harness::run({.env = loud, .trace = true});
    // Both outputs are checked first, so that two runs that failed alike do not pass as equal
    // traces.
    ASSERT_TRUE(harness::sameBytes(quiet.out, harness::plainOutput()));
    ASSERT_TRUE(harness::sameBytes(noisy.out, harness::plainOutput()));
    EXPECT_EQ(quiet.syscalls, noisy.syscalls);
}
#endif

TEST(Output, GoesOutInOneWrite) {
    HARNESS_REQUIRE_PTRACE();
    const harness::Result result = harness::run({.trace = true});
    const std::string &line = harness::plainOutput();
    ASSERT_FALSE(result.runaway) << "the program kept writing";
    ASSERT_TRUE(harness::sameBytes(result.out, line));
    // This counts writes to every descriptor, so a stray message on standard error fails it too.
    ASSERT_EQ(result.writes.size(), 1U);
    EXPECT_EQ(result.writes[0].fd, STDOUT_FILENO);
    EXPECT_EQ(result.writes[0].count, line.size());
    EXPECT_EQ(result.writes[0].result, static_cast<long>(line.size()));
}

// A parent that shares a non-blocking pipe and reads late: the line waits, it is not given up.
TEST(Output, WaitsOutAFullNonBlockingPipe) {
    HARNESS_REQUIRE_PTRACE();
    harness::FullPipe pipe(std::chrono::milliseconds(200), true);
    const int writeEnd = pipe.writeEnd();
    // The pipe is released only at the first write, so that write meets a full pipe and the line
    // must wait for room. Standard output is the pipe itself here, which is why the line is looked
    // for in what was drained, behind the filler, and not in result.out.
    const harness::Result result = harness::run({.setup = [=] { (void)dup2(writeEnd, STDOUT_FILENO); },
                                                 .trace = true,
                                                 .atFirstWrite = [&](pid_t) { pipe.release(); }});
    const std::string drained = pipe.drained();

    ASSERT_FALSE(result.runaway) << "the program spun on the full pipe";
    EXPECT_TRUE(result.exitedWith(0));
    EXPECT_TRUE(harness::sameBytes(result.err, ""));
    EXPECT_TRUE(harness::sameBytes(drained, pipe.filler() + harness::plainOutput()));
    const auto writes = result.writesTo(STDOUT_FILENO);
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes[0].result, -EAGAIN) << "the pipe was not full when the program wrote";
    // At least one poll shows that the program waited for room instead of merely repeating the
    // write.
    EXPECT_GE(result.callsOf(SYS_poll), 1U);
}

} // namespace
