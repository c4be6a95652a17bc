#include "harness.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// This test binary's own environment, with TMPDIR pointing nowhere; and the nested run's skips
// are its own, not the outer run's.
std::vector<std::string> unwritableTmpdir() {
    std::vector<std::string> env{"TMPDIR=/nonexistent/syscall_amd64", "SYSCALL_AMD64_SKIP_LOG="};
    for (char **entry = environ; *entry != nullptr; ++entry)
        if (const std::string_view var(*entry);
            !var.starts_with("TMPDIR=") && !var.starts_with("SYSCALL_AMD64_SKIP_LOG="))
            env.emplace_back(*entry);
    return env;
}

// The nested run's failed tests, one a line, from the list it closes with; its last lines where
// it ended before that. Never its skip marks, which CTest would take for this test's own.
std::string failedTests(const harness::Result &result) {
    std::istringstream lines(result.out);
    std::vector<std::string> seen;
    std::string failed;
    bool listed = false;
    const std::string mark = "[  FAILED  ] ";
    for (std::string line; std::getline(lines, line);) {
        seen.push_back(line);
        if (line.starts_with(mark) && line.ends_with(", listed below:"))
            listed = true;
        else if (listed && line.starts_with(mark))
            failed += "  " + line.substr(mark.size(), line.find(", where ") - mark.size()) + "\n";
    }
    if (!failed.empty())
        return "the nested tests that failed:\n" + failed;
    std::string last = "the nested run's last lines:\n";
    for (std::size_t i = seen.size() > 5 ? seen.size() - 5 : 0; i < seen.size(); ++i)
        if (!seen[i].starts_with("[  SKIPPED ]"))
            last += "  " + seen[i] + "\n";
    return last;
}

// What the nested run runs: a test of each kind the host's refusals skip, and a plain one, which
// must still pass. Only these, so that a fault the rest of the suite finds counts once.
constexpr const char *nestedTests = "Output.GoesOutInOneWrite"
                                    ":BrokenPipe.AsInitOfAPidNamespaceExitsOneAndSaysSo"
                                    ":StartedAnyWay/Output.IsWhatAPlainRunWrites/arguments";

// On a host that refuses ptrace and namespaces and has no writable TMPDIR, a test that needs them
// skips, saying so, and a plain one passes. (Every test runs without a writable TMPDIR under
// ctest.)
TEST(RestrictedHost, TracerTestsSkipAndTheRestPass) {
    std::array<char, PATH_MAX> self{};
    const ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
    ASSERT_GT(length, 0);
    const harness::Result result =
        harness::run({.program = std::string(self.data(), static_cast<std::size_t>(length)),
                      .args = {std::string("--gtest_filter=") + nestedTests},
                      .env = unwritableTmpdir(),
                      .setup = harness::refusePtraceAndNamespaces});
    if (result.exitedWith(harness::noFilter))
        GTEST_SKIP() << "cannot install a seccomp filter here";
    EXPECT_TRUE(result.exitedWith(0)) << failedTests(result);
    for (const char *said :
         {"this host refuses ptrace", "[  SKIPPED ] Output.GoesOutInOneWrite",
          "cannot make a PID namespace here: unshare(CLONE_NEWPID): Operation not permitted",
          "[  SKIPPED ] BrokenPipe.AsInitOfAPidNamespaceExitsOneAndSaysSo",
          "[       OK ] StartedAnyWay/Output.IsWhatAPlainRunWrites/arguments"})
        EXPECT_TRUE(harness::holds(result.out, said, "the nested run"));
}

} // namespace
