// The documents' copies of what the program writes, each compared with the expected line, which
// Line.IsTheExpectedOne compares with a run; the man page's examples are run.
#include "allow_lists.h"
#include "harness.h"

#include <algorithm>
#include <cstddef>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using harness::contentsOf;

// text with each run of white space as one space, so that a phrase may be found across lines.
std::string flowed(const std::string &text) {
    std::string out;
    for (const char c : text)
        if (c != ' ' && c != '\n' && c != '\t')
            out += c;
        else if (!out.empty() && out.back() != ' ')
            out += ' ';
    return out;
}

// The first and last positions of a list in the line, as "4-44" with dash between.
std::string positions(std::size_t before, std::size_t size, const std::string &dash) {
    return std::to_string(before + 1) + dash + std::to_string(before + size);
}

TEST(Documents, ReadmeShowsTheLineTheProgramWrites) {
    const std::string readme = contentsOf(SYSCALL_AMD64_README);
    const std::string opening = "## The line\n\n```\n";
    const std::size_t start = readme.find(opening);
    ASSERT_TRUE(harness::holds(readme, opening, SYSCALL_AMD64_README));
    const std::size_t from = start + opening.size();
    EXPECT_EQ(readme.substr(from, readme.find("\n```", from) - from) + "\n", harness::expectedLine());
}

// The counts and positions that the README and the man page give, from the line and the lists.
TEST(Documents, CountAsTheProgramWrites) {
    const std::string &line = harness::expectedLine();
    const auto fields = static_cast<std::size_t>(std::ranges::count(line, ',')) + 1;
    const std::size_t lead = LEADING_SYSCALLS.size();
    const std::size_t generalEnd = lead + ALLOW_SYSCALLS.size();
    const std::size_t errorEnd = generalEnd + ALLOW_ERROR_SYSCALLS.size();
    std::vector<std::int64_t> twice; // each number the general list holds twice, once
    for (const std::int64_t number : ALLOW_SYSCALLS)
        if (std::ranges::count(ALLOW_SYSCALLS, number) == 2 &&
            std::ranges::find(twice, number) == twice.end())
            twice.push_back(number);
    ASSERT_EQ(twice.size(), 1U) << "the man page says which number of the general list stands twice";

    const std::string readme = flowed(contentsOf(SYSCALL_AMD64_README));
    const std::string count = std::to_string(fields) + " fields and one closing line feed, " +
                              std::to_string(line.size()) + " bytes of ASCII";
    for (const std::string &phrase :
         {count, "| " + positions(0, lead, "-") + " | the leading numbers |",
          "| " + positions(lead, ALLOW_SYSCALLS.size(), "-") + " | `ALLOW_SYSCALLS`, the general list (" +
              std::to_string(ALLOW_SYSCALLS.size()) + " numbers) |",
          "| " + positions(generalEnd, ALLOW_ERROR_SYSCALLS.size(), "-") +
              " | `ALLOW_ERROR_SYSCALLS`, the error list (" + std::to_string(ALLOW_ERROR_SYSCALLS.size()) +
              ") |",
          "| " + positions(errorEnd, ALLOW_NETWORK_SYSCALLS.size(), "-") +
              " | `ALLOW_NETWORK_SYSCALLS`, the network list (" +
              std::to_string(ALLOW_NETWORK_SYSCALLS.size()) + ") |"})
        EXPECT_TRUE(harness::holds(readme, phrase, "README.md"));

    // The page names the numbers it gives, as "262 (newfstatat)"; AllowLists checks the names.
    const std::string page =
        std::regex_replace(flowed(contentsOf(SYSCALL_AMD64_MAN_PAGE_SOURCE)), std::regex(R"( \(\w+\))"), "");
    const std::string dash = "\\(en";
    for (const std::string &phrase :
         {std::to_string(fields) + " numbers, " + std::to_string(fields - 1) +
              " commas and one closing line feed, " + std::to_string(line.size()) + " bytes in all",
          positions(0, lead, dash) + " The leading numbers:",
          positions(lead, ALLOW_SYSCALLS.size(), dash) + " The general list, " +
              std::to_string(ALLOW_SYSCALLS.size()) + " numbers, from " +
              std::to_string(ALLOW_SYSCALLS.front()) + " to " + std::to_string(ALLOW_SYSCALLS.back()) + "; " +
              std::to_string(twice.front()) + " stands twice",
          positions(generalEnd, ALLOW_ERROR_SYSCALLS.size(), dash) + " The error list:",
          positions(errorEnd, ALLOW_NETWORK_SYSCALLS.size(), dash) + " The network list, " +
              std::to_string(ALLOW_NETWORK_SYSCALLS.size()) + " numbers, from " +
              std::to_string(ALLOW_NETWORK_SYSCALLS.front()) + " to " +
              std::to_string(ALLOW_NETWORK_SYSCALLS.back())})
        EXPECT_TRUE(harness::holds(page, phrase, "the man page"));
}

// The oldest compilers as the build checks for them, and as BUILDING.md names them.
TEST(Documents, BuildingNamesTheOldestCompilersTheBuildTakes) {
    const std::string requirements = contentsOf(SYSCALL_AMD64_REQUIREMENTS);
    const auto oldest = [&](const std::string &name) {
        std::smatch found;
        const std::regex set("set\\(syscall_amd64_oldest_" + name + " ([0-9]+)\\)");
        return std::regex_search(requirements, found, set) ? found[1].str() : "(none in requirements.cmake)";
    };
    const std::string phrase = "GCC " + oldest("gcc") + " or later, or Clang " + oldest("clang") +
                               " or later, over libstdc++ " + oldest("libstdcxx") + " or later";
    EXPECT_TRUE(harness::holds(flowed(contentsOf(SYSCALL_AMD64_BUILDING)), phrase, "BUILDING.md"));
}

struct Example {
    std::string command;
    std::string output;
};

// roff's escapes in the man page's examples, as the shell reads them.
std::string unescaped(const std::string &text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text.compare(i, 2, "\\e") == 0)
            ++i;
    }
    return out;
}

// The examples in the man page: each "$ " line with the lines after it, or a block without one
// with what "which prints" quotes after it.
std::vector<Example> examples(const std::string &page) {
    const std::size_t section = page.find(".SH \"EXAMPLES\"");
    std::vector<Example> found;
    std::vector<std::string> block;
    std::string pending; // a block that waits for what it prints
    bool inside = false;
    std::istringstream lines(page.substr(section, page.find("\n.SH", section + 1) - section));
    for (std::string text; std::getline(lines, text);) {
        if (text == ".nf") {
            inside = true;
            block.clear();
        } else if (inside && text == ".fi") {
            inside = false;
            if (!block.empty() && !block.front().starts_with("$ ")) {
                for (const std::string &part : block)
                    pending += part + "\n";
                continue;
            }
            for (const std::string &part : block)
                if (part.starts_with("$ "))
                    found.push_back({.command = unescaped(part.substr(2)), .output = ""});
                else
                    found.back().output += part + "\n";
        } else if (inside && !text.starts_with(".")) {
            block.push_back(text);
        } else if (!pending.empty() && text.starts_with("\\(lq")) {
            found.push_back(
                {.command = unescaped(pending), .output = text.substr(4, text.find("\\(rq") - 4) + "\n"});
            pending.clear();
        }
    }
    return found;
}

// Each example in the man page prints what the page says, run by the shell with the program
// first on PATH.
TEST(Documents, ManPageExamplesPrintWhatTheySay) {
    const std::string program = SYSCALL_AMD64_PATH;
    // The tests' own environment, which a sanitizer's options may be in, with PATH changed.
    std::vector<std::string> env{"PATH=" + program.substr(0, program.rfind('/')) + ":/usr/bin:/bin"};
    for (char **entry = environ; *entry != nullptr; ++entry)
        if (!std::string_view(*entry).starts_with("PATH="))
            env.emplace_back(*entry);
    const std::vector<Example> shown = examples(contentsOf(SYSCALL_AMD64_MAN_PAGE_SOURCE));
    ASSERT_GE(shown.size(), 4U) << "the man page's examples were not found";
    for (const Example &example : shown) {
        const harness::Result result =
            harness::run({.program = "/bin/sh", .args = {"-c", example.command}, .env = env});
        EXPECT_TRUE(result.exitedWith(0)) << example.command;
        EXPECT_TRUE(harness::sameBytes(result.out, example.output)) << example.command;
    }
}

} // namespace
