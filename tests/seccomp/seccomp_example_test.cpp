// The seccomp example's input and output: a line in the program's form alone, and a filter
// written whole, short and interrupted writes continued. What it promises of a failed write, as
// the program does, is in tests/writers_test.cpp.
#include "harness.h"
#include "seccomp_harness.h"

#include <cerrno>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using seccomp::filterOf;

struct Malformed {
    const char *name;
    std::string input;
    std::string why; // in the message
};

void PrintTo(const Malformed &param, std::ostream *os) { *os << param.name; }

class SeccompFilterInput : public testing::TestWithParam<Malformed> {};

// A filter made from part of a line, or from something else, must not look like one made from
// it; and the message, which may quote the input, is one line of printable ASCII.
TEST_P(SeccompFilterInput, IsRefusedWithNothingWritten) {
    const harness::Result result = filterOf(GetParam().input);
    EXPECT_TRUE(result.exitedWith(1));
    EXPECT_TRUE(harness::sameBytes(result.out, ""));
    EXPECT_EQ(result.err.find("syscall_amd64_seccomp_filter: "), 0U) << result.err;
    EXPECT_TRUE(harness::holds(result.err, GetParam().why,
                               "the example's message " + harness::quoted(result.err, 200)));
    ASSERT_FALSE(result.err.empty());
    EXPECT_EQ(result.err.back(), '\n');
    for (const char c : result.err.substr(0, result.err.size() - 1))
        EXPECT_TRUE(c >= ' ' && c <= '~') << "byte " << static_cast<int>(c) << " in " << result.err;
}

const std::string notANumber = " is not a system-call number as the program writes one: ";

INSTANTIATE_TEST_SUITE_P(
    Lines, SeccompFilterInput,
    testing::Values(Malformed{"empty", "", "no input"},
                    Malformed{"cut_short", "318,334,307,262,16,8,217", "no closing line feed"},
                    Malformed{"empty_field", "39,,186\n", "field 2 is empty"},
                    Malformed{"trailing_comma", "39,186,\n", "field 3 is empty"},
                    Malformed{"non_digit", "39,x,186\n", "field 2" + notANumber + "\"x\""},
                    Malformed{"negative", "-1\n", "field 1" + notANumber + "\"-1\""},
                    Malformed{"plus", "+39\n", "field 1" + notANumber + "\"+39\""},
                    Malformed{"space", "39, 186\n", "field 2" + notANumber + "\" 186\""},
                    Malformed{"leading_zero", "039,186\n", "field 1" + notANumber + "\"039\""},
                    Malformed{"zeros", "39,00\n", "field 2" + notANumber + "\"00\""},
                    Malformed{"trailing_bytes", "39,281x\n", "field 2" + notANumber + "\"281x\""},
                    Malformed{"crlf", "39,281\r\n", "field 2" + notANumber + "\"281\\r\""},
                    Malformed{"escape", "39,\x1b[2J\n", "field 2" + notANumber + "\"\\x1b[2J\""},
                    Malformed{"nul", std::string("39,2\0x\n", 7), "field 2" + notANumber + "\"2\\0x\""},
                    Malformed{"nul_before_digit",
                              std::string("39,2\0"
                                          "1\n",
                                          7),
                              "field 2" + notANumber + "\"2\\x001\""},
                    Malformed{"long_field", "39," + std::string(100, 'x') + "\n",
                              "field 2" + notANumber + "\"" + std::string(40, 'x') + "\"...\n"},
                    Malformed{"too_large", "39,99999999999\n", "field 2" + notANumber + "\"99999999999\""},
                    Malformed{"unknown_number", "39,999\n", "999 is no x86-64 system call"},
                    Malformed{"blank_line", "39\n\n", "more than one line"},
                    Malformed{"two_lines", "39\n186\n", "more than one line"}),
    harness::CaseName());

} // namespace
