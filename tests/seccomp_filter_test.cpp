#include "harness.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using harness::LINE;

harness::Result filterOf(const std::string &input) {
    return harness::run({.program = SYSCALL_AMD64_SECCOMP_FILTER_PATH, .input = input});
}

// What a child under the filter saw; it reports through its exit status, since the filter
// allows write(2) and exit_group(2).
enum Seen : unsigned char { allAsExpected, notLoaded, listedRefused, unlistedAllowed, unlistedNotEperm };

// In a child: loads the filter, then makes listed and unlisted calls.
[[noreturn]] void runUnder(const std::string &bpf) {
    const sock_fprog program{
        .len = static_cast<unsigned short>(bpf.size() / sizeof(sock_filter)),
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the filter's bytes
        .filter = reinterpret_cast<sock_filter *>(const_cast<char *>(bpf.data()))};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        _exit(notLoaded);
    if (syscall(SYS_getpid) <= 0 || syscall(SYS_gettid) <= 0) // 39 and 186, in the general list
        _exit(listedRefused);
    for (const long unlisted : {SYS_getcwd, SYS_chdir}) {
        errno = 0;
        std::array<char, 64> buffer{};
        if (syscall(unlisted, buffer.data(), buffer.size()) >= 0)
            _exit(unlistedAllowed);
        if (errno != EPERM)
            _exit(unlistedNotEperm);
    }
    _exit(allAsExpected);
}

// The example's filter, loaded into a process, lets the listed calls through and refuses the rest.
TEST(SeccompFilter, AllowsTheListedCallsAndRefusesOthersWithEperm) {
    const harness::Result line = harness::run();
    ASSERT_EQ(line.out, LINE);
    const harness::Result bpf = filterOf(line.out);
    ASSERT_TRUE(bpf.exitedWith(0)) << "status " << bpf.status << ": " << bpf.err;
    EXPECT_EQ(bpf.err, "");
    ASSERT_FALSE(bpf.out.empty());
    ASSERT_EQ(bpf.out.size() % sizeof(sock_filter), 0U);

    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
        runUnder(bpf.out);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), allAsExpected);
}

struct Malformed {
    const char *name;
    std::string input;
    std::string why; // in the message
};

void PrintTo(const Malformed &param, std::ostream *os) { *os << param.name; }

class SeccompFilterInput : public testing::TestWithParam<Malformed> {};

// A filter made from part of a line, or from something else, must not look like one made from it.
TEST_P(SeccompFilterInput, IsRefusedWithNothingWritten) {
    const harness::Result result = filterOf(GetParam().input);
    EXPECT_TRUE(result.exitedWith(1)) << "status " << result.status;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.find("syscall_amd64_seccomp_filter: "), 0U) << result.err;
    EXPECT_NE(result.err.find(GetParam().why), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "not one line: " << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SeccompFilterInput,
    testing::Values(Malformed{"empty", "", "no input"},
                    Malformed{"cut_short", LINE.substr(0, 100), "no closing line feed"},
                    Malformed{"empty_field", "39,,186\n", "field 2 is empty"},
                    Malformed{"trailing_comma", "39,186,\n", "field 3 is empty"},
                    Malformed{"non_digit", "39,x,186\n", "field 2 is not a system-call number"},
                    Malformed{"negative", "-1\n", "field 1 is not a system-call number"},
                    Malformed{"space", "39, 186\n", "field 2 is not a system-call number"},
                    Malformed{"too_large", "39,99999999999\n", "field 2 is not a system-call number"},
                    Malformed{"unknown_number", "39,999\n", "999 is no x86-64 system call"},
                    Malformed{"two_lines", "39\n186\n", "more than one line"}),
    harness::CaseName());

} // namespace
