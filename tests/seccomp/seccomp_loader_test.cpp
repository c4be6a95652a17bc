// The seccomp example's loader: what it refuses, and from where it loads.
#include "harness.h"
#include "seccomp_harness.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <regex>
#include <string>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using seccomp::filterOfTheLine;
using seccomp::underFilter;

// In a setup: standard input is a pipe that nobody will write to, which opened by name would
// wait for a writer.
void pipeWithoutWriter() {
    std::array<int, 2> ends{};
    if (pipe(ends.data()) != 0 || close(ends[1]) != 0 || dup2(ends[0], STDIN_FILENO) < 0)
        seccomp::hostRefuses("make a pipe without a writer");
}

struct Unloadable {
    const char *name;
    std::string path;
    std::string bpf;
    std::string why; // the whole message
    std::function<void()> setup;
};

void PrintTo(const Unloadable &param, std::ostream *os) { *os << param.name; }

class SeccompFilterLoader : public testing::TestWithParam<Unloadable> {};

std::string repeated(const sock_filter &op, std::size_t times) {
    std::string bytes;
    for (std::size_t i = 0; i < times; ++i)
        bytes.append(reinterpret_cast<const char *>(&op), sizeof op); // NOLINT: an instruction's bytes
    return bytes;
}

const sock_filter allowAll{.code = BPF_RET | BPF_K, .jt = 0, .jf = 0, .k = SECCOMP_RET_ALLOW};
const sock_filter loadOnly{.code = BPF_LD | BPF_W | BPF_ABS, .jt = 0, .jf = 0, .k = 0};

// A file that is no filter the kernel takes is a failure that says what is wrong with it, and
// what is no regular file is refused before it is read, or waited on.
TEST_P(SeccompFilterLoader, RefusesNamingTheCause) {
    const harness::Result result = harness::run({.program = SYSCALL_AMD64_UNDER_FILTER_PATH,
                                                 .args = {GetParam().path, "load"},
                                                 .input = GetParam().bpf,
                                                 .setup = GetParam().setup});
    EXPECT_TRUE(result.exitedWith(1));
    EXPECT_EQ(result.err, "under_filter: " + GetParam().why + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Files, SeccompFilterLoader,
    testing::Values(
        Unloadable{.name = "missing",
                   .path = "/nonexistent/filter.bpf",
                   .why = "cannot open /nonexistent/filter.bpf: " + std::string(std::strerror(ENOENT))},
        Unloadable{.name = "directory", .path = "/", .why = "/ is a directory, not a regular file"},
        Unloadable{.name = "device", .path = "/dev/zero", .why = "/dev/zero is a device, not a regular file"},
        Unloadable{.name = "pipe_without_writer",
                   .path = "/dev/stdin",
                   .why = "/dev/stdin is a FIFO, not a regular file",
                   .setup = pipeWithoutWriter},
        Unloadable{.name = "empty", .path = "/dev/stdin", .why = "/dev/stdin is empty: it holds no filter"},
        Unloadable{
            .name = "cut_short",
            .path = "/dev/stdin",
            .bpf = repeated(allowAll, 2).substr(0, 13),
            .why = "/dev/stdin is 13 bytes, not whole 8-byte instructions: it may have been cut short"},
        Unloadable{.name = "too_long",
                   .path = "/dev/stdin",
                   .bpf = repeated(allowAll, BPF_MAXINSNS + 1),
                   .why = "/dev/stdin holds more than the 4096 instructions the kernel takes"},
        Unloadable{.name = "no_return",
                   .path = "/dev/stdin",
                   .bpf = repeated(loadOnly, 1),
                   .why = "the kernel refused the filter in /dev/stdin: " +
                          std::string(std::strerror(EINVAL))}),
    harness::CaseName());

// The directory of this test binary, in the build tree, which is writable where it was built.
std::string besideTheTests() {
    std::array<char, PATH_MAX> self{};
    const ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
    const std::string path(self.data(), length > 0 ? static_cast<std::size_t>(length) : 0);
    return path.substr(0, path.rfind('/'));
}

// Opened by name, a FIFO with no writer would wait for one.
TEST(SeccompFilterLoader, RefusesAFifoWithoutWaitingForAWriter) {
    const std::string fifo = besideTheTests() + "/fifo-" + std::to_string(getpid());
    if (mkfifo(fifo.c_str(), 0600) != 0)
        GTEST_SKIP() << "cannot make a FIFO beside the tests: " << std::strerror(errno);
    const harness::Result result =
        harness::run({.program = SYSCALL_AMD64_UNDER_FILTER_PATH, .args = {fifo, "load"}});
    (void)unlink(fifo.c_str());
    EXPECT_TRUE(result.exitedWith(1));
    EXPECT_EQ(result.err, "under_filter: " + fifo + " is a FIFO, not a regular file\n");
}

struct InMemory {
    const char *name;
    std::string (*bpf)(); // read when the test runs
    std::string form;     // bytes cut off the copy's end, or null
    int exitCode;
    std::string err;
};

void PrintTo(const InMemory &param, std::ostream *os) { *os << param.name; }

class SeccompFilterLoaderFromMemory : public testing::TestWithParam<InMemory> {};

// A filter held in memory, as an array from xxd -i or #embed is, loads from an odd address;
// what is no filter the kernel takes, a null pointer among them, is refused before it is loaded,
// saying why in the buffer's words.
TEST_P(SeccompFilterLoaderFromMemory, LoadsAWholeFilterAtAnyAddress) {
    SECCOMP_REQUIRE_LINES_CALLS();
    const std::string bpf = GetParam().bpf();
    const harness::Result result = underFilter(bpf, {"from-memory", GetParam().form});
    EXPECT_TRUE(result.exitedWith(GetParam().exitCode));
    const std::string length =
        std::to_string(bpf.size() - (GetParam().form == "null" ? 0 : std::stoul(GetParam().form)));
    EXPECT_TRUE(
        harness::sameBytes(result.err, std::regex_replace(GetParam().err, std::regex("LENGTH"), length)));
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, SeccompFilterLoaderFromMemory,
    testing::Values(
        InMemory{.name = "whole_at_an_odd_address",
                 .bpf = [] { return filterOfTheLine(); },
                 .form = "0",
                 .exitCode = 0,
                 .err = ""},
        InMemory{
            .name = "cut_short",
            .bpf = [] { return filterOfTheLine(); },
            .form = "3",
            .exitCode = 1,
            .err = "under_filter: the buffer is LENGTH bytes, not whole 8-byte instructions: it may have "
                   "been cut short\n"},
        InMemory{.name = "null",
                 .bpf = [] { return filterOfTheLine(); },
                 .form = "null",
                 .exitCode = 1,
                 .err = "under_filter: the buffer is a null pointer\n"},
        InMemory{.name = "empty",
                 .bpf = [] { return std::string(); },
                 .form = "0",
                 .exitCode = 1,
                 .err = "under_filter: the buffer is empty: it holds no filter\n"},
        InMemory{.name = "too_long",
                 .bpf = [] { return repeated(allowAll, BPF_MAXINSNS + 1); },
                 .form = "0",
                 .exitCode = 1,
                 .err = "under_filter: the buffer holds more than the 4096 instructions the kernel takes\n"},
        InMemory{.name = "no_return",
                 .bpf = [] { return repeated(loadOnly, 1); },
                 .form = "0",
                 .exitCode = 1,
                 .err = "under_filter: the kernel refused the filter in the buffer: " +
                        std::string(std::strerror(EINVAL)) + "\n"}),
    harness::CaseName());

// The loader keeps nothing large on the stack, which a thread's may be small.
TEST(SeccompFilterLoader, LoadsFromAThreadWithA16KiBStack) {
    SECCOMP_REQUIRE_LINES_CALLS();
    const harness::Result result = underFilter(filterOfTheLine(), {"small-stack"}, harness::noCoreDump);
    EXPECT_TRUE(result.exitedWith(0));
}

// Under the first filter, which refuses prctl, a second load fails blaming that filter, and the
// first holds.
TEST(SeccompFilterLoader, SaysASecondLoadIsRefusedByTheFirstFilter) {
    SECCOMP_REQUIRE_LINES_CALLS();
    const harness::Result result = underFilter(filterOfTheLine(), {"twice"});
    EXPECT_TRUE(result.exitedWith(1));
    EXPECT_EQ(result.err,
              "under_filter: this process is under a seccomp filter already, which refuses to set "
              "no_new_privs: " +
                  std::string(std::strerror(EPERM)) + "\n");
}

// TSYNC brings every thread under the filter or none; the kernel's answer is then a thread's id.
TEST(SeccompFilterLoader, NamesTheThreadThatCannotTakeTheFilter) {
    SECCOMP_REQUIRE_LINES_CALLS();
    const harness::Result result = underFilter(filterOfTheLine(), {"tsync"});
    const std::string thread = result.out.substr(0, result.out.find('\n'));
    ASSERT_EQ(thread.rfind("thread ", 0), 0U) << result.out << result.err;
    EXPECT_TRUE(result.exitedWith(1));
    EXPECT_EQ(result.err,
              "under_filter: " + thread +
                  " cannot take the filter, since it is under a seccomp filter or mode of its own; "
                  "no thread is under this one\n");
}

} // namespace
