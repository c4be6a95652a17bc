// Runs the seccomp example, and tests/seccomp/under_filter.c under the filter it writes.
#pragma once

#include "harness.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace seccomp {

// The example run on input.
harness::Result filterOf(const std::string &input, std::function<void()> setup = {});

// The filter the example makes of the expected line, tests/line.txt, not of a run of the
// program: these tests judge the example, and a changed line fails the line's own tests alone.
const std::string &filterOfTheLine();

// Why the example makes no filter of tests/line.txt, as "the example makes no filter of
// tests/line.txt: exited 1, ..."; empty where it makes one.
const std::string &filterFails();

// Why tests/seccomp/under_filter.c cannot go on under the filter of tests/line.txt: the example makes
// none, or the line lacks a call it makes there, as "tests/line.txt lacks exit (60), ...";
// empty where it can.
const std::string &lineLacks();

// Skip the calling test, naming why, where the example makes no filter of tests/line.txt, or,
// for the second, where tests/seccomp/under_filter.c cannot go on under it: rather than let a run hang
// or fail for the fixture's fault, one test fails for each. An else after either is a compile
// error, not an else of its own if.
#define SECCOMP_REQUIRE_FILTER()                                        \
    if (const std::string &why = seccomp::filterFails(); why.empty()) { \
    } else                                                              \
        GTEST_SKIP() << why
#define SECCOMP_REQUIRE_LINES_CALLS()                                 \
    if (const std::string &why = seccomp::lineLacks(); why.empty()) { \
    } else                                                            \
        GTEST_SKIP() << why

// The exit status of tests/seccomp/under_filter.c for a door this host keeps shut without the filter,
// and of a setup for what the host does not give; either says why on standard error.
constexpr int shutByTheHost = 77;

// In a setup: ends the run, saying what this host would not do.
[[noreturn]] void hostRefuses(std::string_view what);

struct User {
    const char *name;
    bool nobody; // uid and gid 65534, which only root can become
};

void PrintTo(const User &user, std::ostream *os);

inline constexpr User thisUser{.name = "as_this_user", .nobody = false};
inline constexpr User nobody{.name = "as_nobody", .nobody = true};

// Why the tests cannot run as user here, as "only root can run this as uid 65534"; empty where
// they can.
std::string unavailable(const User &user);

// tests/seccomp/under_filter.c, loading bpf from its standard input, then doing what args say; with
// setup in the child first. As nobody, it runs from a copy in memory, which uid 65534 reaches
// wherever the build tree lives.
harness::Result underFilter(const std::string &bpf, std::vector<std::string> args,
                            std::function<void()> setup = {}, const User &user = thisUser);

// The path under_filter runs from as user, as the trial's report names it.
std::string underFilterPath(const User &user);

// The trial, with options, running tests/seccomp/under_filter.c as underFilter does, under user.
harness::Result underTrial(const std::string &bpf, std::vector<std::string> args,
                           std::vector<std::string> options = {}, const User &user = thisUser);

// The trial run as user with args, as underTrial runs it.
harness::Result trial(std::vector<std::string> args, const User &user, const std::string &input = "");

// In a setup: a pseudo-terminal of the run's own becomes its controlling terminal, with its
// other end held open by the run itself, so that it never hangs up; and, as nobody, the run is
// uid and gid 65534 on it.
void onOwnTerminal(const User &user);

} // namespace seccomp
