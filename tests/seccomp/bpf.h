// Runs a classic BPF seccomp filter on one call as the kernel would, read apart from libseccomp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <linux/filter.h>
#include <linux/seccomp.h>

namespace bpf {

// The instructions a filter's bytes hold; a trailing part of one is dropped.
std::vector<sock_filter> instructions(const std::string &bytes);

// A conditional jump a run made: where, whether it was taken, and the word it tested.
struct Jump {
    std::size_t pc;
    bool taken;
    std::uint32_t word;
};

struct Run {
    std::optional<std::uint32_t> verdict; // none where the program is not one to run to the end
    std::string refusal;                  // why there is none
    std::size_t steps = 0;                // instructions run, the return included
    bool readArguments = false;           // loaded an argument or the instruction pointer
    std::vector<Jump> jumps;              // in the order made
};

// Only the instructions the example's filters are made of run: a load of a word of the call, an
// AND, the four conditional jumps against a constant, and a return of one. Any other refuses,
// named, as does a jump or a load out of bounds.
Run run(const std::vector<sock_filter> &program, const seccomp_data &call);

// A verdict in words: "allowed", "EPERM", "the process killed", or "no verdict (why)".
std::string named(const Run &run);
std::string named(std::uint32_t verdict);

} // namespace bpf
