#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The program headers of the built executable.
std::vector<Elf64_Phdr> segments()
{
	std::ifstream file(SYSCALL_AMD64_PATH, std::ios::binary);
	const std::string image{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
	Elf64_Ehdr header{};
	if (image.size() < sizeof header)
		return {};
	std::memcpy(&header, image.data(), sizeof header);
	if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
	    header.e_phoff + std::size_t{header.e_phnum} * sizeof(Elf64_Phdr) > image.size())
		return {};
	std::vector<Elf64_Phdr> found(header.e_phnum);
	std::memcpy(found.data(), image.data() + header.e_phoff, found.size() * sizeof(Elf64_Phdr));
	return found;
}

bool has(const std::vector<Elf64_Phdr> &all, Elf64_Word type)
{
	return std::any_of(all.begin(), all.end(), [type](const Elf64_Phdr &segment) { return segment.p_type == type; });
}

TEST(Executable, IsStaticallyLinked)
{
	if (!SYSCALL_AMD64_STATIC)
		GTEST_SKIP() << "sanitizer builds cannot link statically";
	const auto all = segments();
	ASSERT_FALSE(all.empty()) << "not a 64-bit ELF executable";
	EXPECT_FALSE(has(all, PT_INTERP)) << "asks for a program interpreter";
	EXPECT_FALSE(has(all, PT_DYNAMIC)) << "has dynamic linking information";
}

TEST(Executable, HasReadOnlyRelocationsAndNoExecutableStack)
{
	const auto all = segments();
	ASSERT_FALSE(all.empty()) << "not a 64-bit ELF executable";
	EXPECT_TRUE(has(all, PT_GNU_RELRO));
	const auto stack = std::find_if(all.begin(), all.end(),
	                                [](const Elf64_Phdr &segment) { return segment.p_type == PT_GNU_STACK; });
	ASSERT_NE(stack, all.end()) << "no stack segment: the kernel may make the stack executable";
	EXPECT_EQ(stack->p_flags & PF_X, 0U);
}

} // namespace
