#include "allow_lists.h"
#include "harness.h"

#include <algorithm>
#include <array>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>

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

#define LEADING(number, name) Entry{"the leading numbers", number, #name, __NR_##name},
#define GENERAL(number, name) Entry{"ALLOW_SYSCALLS", number, #name, __NR_##name},
#define ERROR(number, name) Entry{"ALLOW_ERROR_SYSCALLS", number, #name, __NR_##name},
#define NETWORK(number, name) Entry{"ALLOW_NETWORK_SYSCALLS", number, #name, __NR_##name},
const auto entries = std::to_array<Entry>({LEADING_SYSCALLS_TABLE(LEADING) ALLOW_SYSCALLS_TABLE(
    GENERAL) ALLOW_ERROR_SYSCALLS_TABLE(ERROR) ALLOW_NETWORK_SYSCALLS_TABLE(NETWORK)});
#undef LEADING
#undef GENERAL
#undef ERROR
#undef NETWORK

TEST(AllowLists, EveryNumberIsTheKernelsNumberForItsName) {
    for (const Entry &entry : entries)
        EXPECT_EQ(entry.number, entry.kernelNumber) << entry.list << ": " << entry.name;
}

// The line begins with the leading numbers, as the kernel numbers them.
TEST(AllowLists, LineBeginsWithTheLeadingNumbers) {
    const std::string &line = harness::expectedLine();
    std::istringstream fields(line);
    for (const Entry &entry : entries) {
        if (entry.list != std::string_view("the leading numbers"))
            break;
        std::string field;
        ASSERT_TRUE(std::getline(fields, field, ',')) << line;
        EXPECT_EQ(field, std::to_string(entry.kernelNumber)) << entry.name;
    }
}

// The man page names some numbers, as "318\n(getrandom)": each must be the lists' own pair, which
// the kernel's table checks above, so that no pair is typed twice unchecked.
TEST(AllowLists, ManPageNamesEachNumberAsTheListsDo) {
    const std::string page = harness::contentsOf(SYSCALL_AMD64_MAN_PAGE_SOURCE);
    ASSERT_FALSE(page.empty()) << SYSCALL_AMD64_MAN_PAGE_SOURCE;
    const std::regex pair(R"((\d+)\s+\((\w+)\))");
    int named = 0;
    for (auto match = std::sregex_iterator(page.begin(), page.end(), pair); match != std::sregex_iterator();
         ++match, ++named) {
        const std::string name = (*match)[2];
        const auto entry = std::ranges::find_if(entries, [&](const Entry &e) { return name == e.name; });
        ASSERT_NE(entry, entries.end()) << name << " is on no list";
        EXPECT_EQ((*match)[1], std::to_string(entry->number)) << name;
    }
    EXPECT_GT(named, 0) << "the man page names no number";
}

} // namespace
