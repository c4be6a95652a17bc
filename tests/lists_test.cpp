#include "allow_lists.h"
#include "harness.h"

#include <array>
#include <sstream>
#include <string>
#include <utility>

#include <gtest/gtest.h>

// The tests are built for x86-64 Linux alone, where the kernel's table is always at hand.
#include <asm/unistd_64.h>

namespace {

struct Entry {
    const char *list;
    std::int64_t number;
    const char *name;
    long kernelNumber;
};

#define GENERAL(number, name) Entry{"ALLOW_SYSCALLS", number, #name, __NR_##name},
#define ERROR(number, name) Entry{"ALLOW_ERROR_SYSCALLS", number, #name, __NR_##name},
#define NETWORK(number, name) Entry{"ALLOW_NETWORK_SYSCALLS", number, #name, __NR_##name},
const auto entries = std::to_array<Entry>(
    {ALLOW_SYSCALLS_TABLE(GENERAL) ALLOW_ERROR_SYSCALLS_TABLE(ERROR) ALLOW_NETWORK_SYSCALLS_TABLE(NETWORK)});
#undef GENERAL
#undef ERROR
#undef NETWORK

TEST(AllowLists, EveryNumberIsTheKernelsNumberForItsName) {
    for (const Entry &entry : entries)
        EXPECT_EQ(entry.number, entry.kernelNumber) << entry.list << ": " << entry.name;
}

// The three numbers in front of the lists are main's own, not a list's; they are checked as the
// program writes them.
TEST(AllowLists, LeadingNumbersAreTheKernelsNumbersForTheirNames) {
    const std::string line = harness::run().out;
    std::istringstream fields(line);
    for (const auto &[name, kernelNumber] :
         {std::pair{"getrandom", __NR_getrandom}, {"rseq", __NR_rseq}, {"sendmmsg", __NR_sendmmsg}}) {
        std::string field;
        ASSERT_TRUE(std::getline(fields, field, ',')) << line;
        EXPECT_EQ(field, std::to_string(kernelNumber)) << name;
    }
}

} // namespace
