// The seccomp example's input and output: a line in the program's form alone, and a filter
// written whole or a failure.
#include "harness.h"
#include "seccomp_harness.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using seccomp::filterOf;

// The program's whole standard error for one failure: its name, the cause and a single closing
// line feed, so a comparison with it also catches a second message.
std::string failure(const std::string &why) { return "syscall_amd64_seccomp_filter: " + why + "\n"; }

constexpr rlim_t sizeCap = 512; // less than the line's filter

// Lowers the soft and hard limits together. RLIMIT_FSIZE bounds regular files, not pipes, so the
// cases that use it need standard output captured in a file.
void capFileSize() {
    const rlimit limit{.rlim_cur = sizeCap, .rlim_max = sizeCap};
    (void)setrlimit(RLIMIT_FSIZE, &limit);
}

struct FailedWrite {
    const char *name;
    // A plain function pointer, so a case's lambda can convert to it only if it captures nothing.
    void (*setup)();
    int err;
    std::size_t kept; // bytes of the filter that got out
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name where it would
// otherwise dump the struct's bytes.
void PrintTo(const FailedWrite &param, std::ostream *os) { *os << param.name; }

class SeccompFilterWrite : public testing::TestWithParam<FailedWrite> {};

// A filter that did not get out whole must not look like success, and the message names why.
TEST_P(SeccompFilterWrite, FailsNamingTheCause) {
    const std::string &whole = seccomp::filterOfTheLine();
    // A filter of 512 bytes or fewer would fit under the cap, and the file_size_limit case would
    // then see a success.
    ASSERT_GT(whole.size(), sizeCap);
    const harness::Result result = filterOf(harness::expectedLine(), GetParam().setup);
    EXPECT_TRUE(result.exitedWith(1));
    EXPECT_TRUE(harness::sameBytes(
        result.err, failure(std::string("cannot write the filter: ") + std::strerror(GetParam().err))));
    // With kept at 0 this expects no output at all; with 512 it expects exactly the filter's first
    // 512 bytes, so the partial output must be a true prefix.
    EXPECT_TRUE(harness::sameBytes(result.out, whole.substr(0, GetParam().kept)));
}

INSTANTIATE_TEST_SUITE_P(
    Stdout, SeccompFilterWrite,
    testing::Values(
        FailedWrite{.name = "device_full",
                    .setup = [] { harness::reopen(STDOUT_FILENO, "/dev/full", O_WRONLY); },
                    .err = ENOSPC,
                    .kept = 0},
        FailedWrite{.name = "closed", .setup = [] { (void)close(STDOUT_FILENO); }, .err = EBADF, .kept = 0},
        FailedWrite{.name = "file_size_limit",
                    .setup =
                        [] {
                            (void)signal(SIGXFSZ, SIG_IGN);
                            // SIGXFSZ is ignored first because its default action would kill the
                            // process before write could return EFBIG. The write that crosses the
                            // limit is cut short at byte 512, and the next one fails.
                            capFileSize();
                        },
                    .err = EFBIG,
                    .kept = sizeCap}),
    harness::CaseName());

// The parameterised tests are registered under Stdout/SeccompFilterWrite, so plain tests can use
// the bare suite name beside them.
TEST(SeccompFilterWrite, FileSizeLimitWithDefaultSignalEndsTheRunBySigxfsz) {
    const harness::Result result = filterOf(harness::expectedLine(), [] {
        // The default action of SIGXFSZ is to terminate with a core dump, hence this call before
        // the cap.
        seccomp::noCoreDump();
        capFileSize();
    });
    EXPECT_TRUE(result.killedBy(SIGXFSZ));
    EXPECT_EQ(result.out.size(), sizeCap);
}

TEST(SeccompFilterWrite, BrokenPipeEndsTheRunBySigpipeThoughIgnored) {
    std::array<int, 2> ends{};
    ASSERT_EQ(pipe(ends.data()), 0);
    // The read end is closed before the run, so the pipe has no reader and the first write meets
    // EPIPE, not a full buffer.
    const int writeEnd = ends[1];
    (void)close(ends[0]);
    const harness::Result result = filterOf(harness::expectedLine(), [=] {
        (void)dup2(writeEnd, STDOUT_FILENO);
        (void)signal(SIGPIPE, SIG_IGN);
    });
    (void)close(writeEnd);
    // An ignored SIGPIPE stays ignored across exec and write merely returns EPIPE, so death by
    // this signal shows that the program itself brings the signal back into effect.
    EXPECT_TRUE(result.killedBy(SIGPIPE));
    EXPECT_TRUE(harness::sameBytes(result.err, ""));
}

// Short and interrupted writes are continued to the last byte.
TEST(SeccompFilterWrite, ContinuesShortAndInterruptedWrites) {
    HARNESS_REQUIRE_PTRACE();
    const std::string &whole = seccomp::filterOfTheLine();
    const harness::Result result = harness::run(
        {.program = SYSCALL_AMD64_SECCOMP_FILTER_PATH,
         .input = harness::expectedLine(),
         .trace = true,
         .faults = {{.limit = 100}, {.fakeResult = -EINTR}, {.limit = 1}, {.fakeResult = -EINTR}}});
    EXPECT_TRUE(result.exitedWith(0));
    EXPECT_TRUE(harness::sameBytes(result.out, whole));
    // One write for each of the four faults, 100 bytes, EINTR, 1 byte, EINTR, and a fifth for
    // everything from byte 101 on. A different count means a fault was not met or the rest went
    // out in pieces.
    EXPECT_EQ(result.writesTo(STDOUT_FILENO).size(), 5U);
}

struct Malformed {
    const char *name;
    std::string input;
    std::string why; // in the message
};

void PrintTo(const Malformed &param, std::ostream *os) { *os << param.name; }

class SeccompFilterInput : public testing::TestWithParam<Malformed> {};

// A filter made from part of a line, or from something else, must not look like one made from
// it; and the message, which may quote the input, is one line of printable ASCII.
TEST_P(SeccompFilterInput, IsRefusedWithNothingWritten) {
    const harness::Result result = filterOf(GetParam().input);
    EXPECT_TRUE(result.exitedWith(1));
    EXPECT_TRUE(harness::sameBytes(result.out, ""));
    // Position 0 makes this a prefix check; finding the name further on would not do.
    EXPECT_EQ(result.err.find("syscall_amd64_seccomp_filter: "), 0U) << result.err;
    EXPECT_TRUE(harness::holds(result.err, GetParam().why,
                               "the example's message " + harness::quoted(result.err, 200)));
    // Stops here on an empty message, since back() and size() - 1 below need at least one byte.
    ASSERT_FALSE(result.err.empty());
    EXPECT_EQ(result.err.back(), '\n');
    // The final line feed is left out, so one anywhere earlier fails as unprintable. Bytes from
    // 0x80 up fail too, whether char is signed or not.
    for (const char c : result.err.substr(0, result.err.size() - 1))
        EXPECT_TRUE(c >= ' ' && c <= '~') << "byte " << static_cast<int>(c) << " in " << result.err;
}

// Each case appends the field as the message quotes it, escapes included.
const std::string notANumber = " is not a system-call number as the program writes one: ";

// The NUL cases pass a length of 7 because a string built from the bare literal would end at the
// NUL. One literal is split so that "\0" and "1" do not merge into a single octal escape. The
// expected text avoids the same ambiguity: NUL before x is shown as \0, before 1 as \x00. A field
// of 100 characters is quoted to its first 40, then dots. 99999999999 exceeds 32 bits and is
// refused as a number, while 999 is well formed and fails only the lookup.
INSTANTIATE_TEST_SUITE_P(
    Lines, SeccompFilterInput,
    testing::Values(Malformed{"empty", "", "no input"},
                    Malformed{"cut_short", "318,334,307,262,16,8,217", "no closing line feed"},
                    Malformed{"empty_field", "39,,186\n", "field 2 is empty"},
                    Malformed{"trailing_comma", "39,186,\n", "field 3 is empty"},
                    Malformed{"non_digit", "39,x,186\n", "field 2" + notANumber + "\"x\""},
                    Malformed{"negative", "-1\n", "field 1" + notANumber + "\"-1\""},
                    Malformed{"plus", "+39\n", "field 1" + notANumber + "\"+39\""},
                    Malformed{"space", "39, 186\n", "field 2" + notANumber + "\" 186\""},
                    Malformed{"leading_zero", "039,186\n", "field 1" + notANumber + "\"039\""},
                    Malformed{"zeros", "39,00\n", "field 2" + notANumber + "\"00\""},
                    Malformed{"trailing_bytes", "39,281x\n", "field 2" + notANumber + "\"281x\""},
                    Malformed{"crlf", "39,281\r\n", "field 2" + notANumber + "\"281\\r\""},
                    Malformed{"escape", "39,\x1b[2J\n", "field 2" + notANumber + "\"\\x1b[2J\""},
                    Malformed{"nul", std::string("39,2\0x\n", 7), "field 2" + notANumber + "\"2\\0x\""},
                    Malformed{"nul_before_digit",
                              std::string("39,2\0"
                                          "1\n",
                                          7),
                              "field 2" + notANumber + "\"2\\x001\""},
                    Malformed{"long_field", "39," + std::string(100, 'x') + "\n",
                              "field 2" + notANumber + "\"" + std::string(40, 'x') + "\"...\n"},
                    Malformed{"too_large", "39,99999999999\n", "field 2" + notANumber + "\"99999999999\""},
                    Malformed{"unknown_number", "39,999\n", "999 is no x86-64 system call"},
                    Malformed{"blank_line", "39\n\n", "more than one line"},
                    Malformed{"two_lines", "39\n186\n", "more than one line"}),
    harness::CaseName());

// A parent that shares a non-blocking pipe and reads late: the filter waits, it is not given up.
TEST(SeccompFilterWrite, WaitsOutAFullNonBlockingPipe) {
    harness::FullPipe pipe(std::chrono::milliseconds(300));
    const int writeEnd = pipe.writeEnd();
    const harness::Result result =
        filterOf(harness::expectedLine(), [=] { (void)dup2(writeEnd, STDOUT_FILENO); });
    // The filler was in the pipe before the run, so it comes out first, and comparing the whole
    // stream shows any filter byte lost or repeated while the program waited.
    const std::string drained = pipe.drained();
    EXPECT_TRUE(result.exitedWith(0));
    EXPECT_TRUE(harness::sameBytes(drained, pipe.filler() + seccomp::filterOfTheLine()));
}

} // namespace
