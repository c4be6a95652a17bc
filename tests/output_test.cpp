#include "harness.h"

#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace {

using harness::LINE;

struct Case {
	const char *name;
	harness::Options options;
};

void PrintTo(const Case &param, std::ostream *os)
{
	*os << param.name;
}

class Output : public testing::TestWithParam<Case> {};

// Nothing the program is started with may change the line.
TEST_P(Output, IsTheWholeLineAndNothingElse)
{
	const harness::Result result = harness::run(GetParam().options);
	EXPECT_TRUE(result.exitedWith(0)) << "status " << result.status;
	EXPECT_EQ(result.out, LINE);
	EXPECT_EQ(result.err, "");
}

void stdinFrom(const char *path, int flags)
{
	const int fd = open(path, flags);
	dup2(fd, STDIN_FILENO);
	close(fd);
}

INSTANTIATE_TEST_SUITE_P(
	StartedAnyWay, Output,
	testing::Values(
		Case{"plain", {}},
		Case{"arguments", {.args = {"--help", "-", "", "1,2,3", "--version"}}},
		Case{"empty_environment", {.env = std::vector<std::string>{}}},
		Case{"odd_environment",
	             {.env = std::vector<std::string>{"LANG=xx_XX.bogus", "LC_ALL=tlh", "POSIXLY_CORRECT=1",
	                                              "GLIBC_TUNABLES=glibc.malloc.check=3", "=", "NO_EQUALS_SIGN",
	                                              "BIG=" + std::string(100000, 'x')}}},
		Case{"stdin_closed", {.setup = [] { close(STDIN_FILENO); }}},
		Case{"stdin_endless", {.setup = [] { stdinFrom("/dev/zero", O_RDONLY); }}},
		Case{"stdin_write_only", {.setup = [] { stdinFrom("/dev/null", O_WRONLY); }}}),
	[](const testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

TEST(Output, GoesOutInOneWrite)
{
	const harness::Result result = harness::run({.trace = true});
	ASSERT_EQ(result.out, LINE);
	ASSERT_EQ(result.writes.size(), 1U);
	EXPECT_EQ(result.writes[0].fd, STDOUT_FILENO);
	EXPECT_EQ(result.writes[0].count, LINE.size());
	EXPECT_EQ(result.writes[0].result, static_cast<long>(LINE.size()));
}

TEST(Executable, IsStaticallyLinked)
{
	std::ifstream file(SYSCALL_AMD64_PATH, std::ios::binary);
	const std::string image{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
	ASSERT_GE(image.size(), sizeof(Elf64_Ehdr));
	Elf64_Ehdr header{};
	std::memcpy(&header, image.data(), sizeof header);
	ASSERT_EQ(std::memcmp(header.e_ident, ELFMAG, SELFMAG), 0);
	ASSERT_EQ(header.e_ident[EI_CLASS], ELFCLASS64);
	ASSERT_LE(header.e_phoff + std::size_t{header.e_phnum} * sizeof(Elf64_Phdr), image.size());
	for (std::size_t i = 0; i < header.e_phnum; ++i) {
		Elf64_Phdr segment{};
		std::memcpy(&segment, image.data() + header.e_phoff + i * sizeof segment, sizeof segment);
		EXPECT_NE(segment.p_type, PT_INTERP) << "asks for a program interpreter";
		EXPECT_NE(segment.p_type, PT_DYNAMIC) << "has dynamic linking information";
	}
}

} // namespace
