// The two programs that write one output whole or fail saying so: the program and the seccomp
// example, where it is built.
#pragma once

#include "harness.h"
#ifdef SYSCALL_AMD64_SECCOMP_FILTER_PATH
#include "seccomp_harness.h"
#endif

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

struct Writer {
    const char *name;
    std::string program;
    std::string (*input)();
    const std::string &(*whole)();       // what a run that succeeds writes
    std::string (*failure)(int err);     // its one line for a write that failed with err
    const std::string &(*unavailable)(); // why its tests cannot run here; empty where they can
};

inline const std::string &nothing() {
    static const std::string none;
    return none;
}

inline std::vector<Writer> writers() {
    std::vector<Writer> all{{.name = "program",
                             .program = SYSCALL_AMD64_PATH,
                             .input = [] { return std::string(); },
                             .whole = harness::plainOutput,
                             .failure = harness::writeError,
                             .unavailable = nothing}};
#ifdef SYSCALL_AMD64_SECCOMP_FILTER_PATH
    all.push_back({.name = "example",
                   .program = SYSCALL_AMD64_SECCOMP_FILTER_PATH,
                   .input = [] { return harness::expectedLine(); },
                   .whole = seccomp::filterOfTheLine,
                   .failure =
                       [](int err) {
                           return "syscall_amd64_seccomp_filter: cannot write the filter: " +
                                  std::string(std::strerror(err)) + "\n";
                       },
                   .unavailable = seccomp::filterFails});
#endif
    return all;
}

// Names a case of a table over writers and another table after both.
struct WriterAndCaseName {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<std::tuple<Writer, Case>> &param) const {
        return std::string(std::get<0>(param.param).name) + "_" + std::get<1>(param.param).name;
    }
};
