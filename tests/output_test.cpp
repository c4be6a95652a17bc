/*
 * Starts the program with varied arguments, environments and standard inputs, and expects the same
 * line, an empty standard error and status 0 from each run. A separate traced run checks that the
 * line leaves in a single write.
 */
#include "harness.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using harness::LINE;

struct Case {
    const char *name;
    harness::Options options;
};

// GoogleTest finds this by argument lookup and shows the name; without it a failure would dump the
// object's bytes.
void PrintTo(const Case &param, std::ostream *os) { *os << param.name; }

class Output : public testing::TestWithParam<Case> {};

// Nothing the program is started with may change the line.
TEST_P(Output, IsTheWholeLineAndNothingElse) {
    const harness::Result result = harness::run(GetParam().options);
    EXPECT_TRUE(result.exitedWith(0)) << "status " << result.status;
    EXPECT_EQ(result.out, LINE);
    EXPECT_EQ(result.err, "");
}

// Two entries are not name=value pairs, and BIG takes 100004 bytes, still under Linux's 128 KiB
// limit for one string, so exec succeeds.
const std::vector<std::string> oddEnvironment{"LANG=xx_XX.bogus",
                                              "LC_ALL=tlh",
                                              "POSIXLY_CORRECT=1",
                                              "GLIBC_TUNABLES=glibc.malloc.check=3",
                                              "=",
                                              "NO_EQUALS",
                                              "BIG=" + std::string(100000, 'x')};

// An empty env vector gives the child no variables, whereas leaving env unset inherits the test's.
INSTANTIATE_TEST_SUITE_P(
    StartedAnyWay, Output,
    testing::Values(
        Case{"plain", {}}, Case{"arguments", {.args = {"--help", "-", "", "1,2,3", "--version"}}},
        Case{"empty_environment", {.env = std::vector<std::string>{}}},
        Case{"odd_environment", {.env = oddEnvironment}},
        Case{"stdin_closed", {.setup = [] { (void)close(STDIN_FILENO); }}},
        Case{"stdin_endless", {.setup = [] { harness::reopen(STDIN_FILENO, "/dev/zero", O_RDONLY); }}},
        Case{"stdin_write_only", {.setup = [] { harness::reopen(STDIN_FILENO, "/dev/null", O_WRONLY); }}}),
    harness::CaseName());

TEST(Output, GoesOutInOneWrite) {
    const harness::Result result = harness::run({.trace = true});
    ASSERT_EQ(result.out, LINE);
    // Counts writes to every descriptor, and must stop the test here, since writes[0] needs an
    // element.
    ASSERT_EQ(result.writes.size(), 1U);
    EXPECT_EQ(result.writes[0].fd, STDOUT_FILENO);
    EXPECT_EQ(result.writes[0].count, LINE.size());
    EXPECT_EQ(result.writes[0].result, static_cast<long>(LINE.size()));
}

} // namespace
