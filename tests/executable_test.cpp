/*
 * Parses the built program's ELF program headers from disk and checks what linking left in them:
 * no interpreter or dynamic segment in a static build, a RELRO segment, and a stack segment
 * without the execute flag. Each test reads the file afresh and asserts that the list is not empty
 * before it looks for a segment, since an unreadable file gives an empty list, on which the
 * absence checks would pass.
 */
#include <elf.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The program headers of the built executable.
std::vector<Elf64_Phdr> segments() {
    std::ifstream file(SYSCALL_AMD64_PATH, std::ios::binary);
    const std::string image{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    Elf64_Ehdr header{};
    if (image.size() < sizeof header)
        return {};
    std::memcpy(&header, image.data(), sizeof header);
    // The magic, the class and the end of the header table are all checked before the copy, so a
    // truncated file gives no headers instead of a read past the image.
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_phoff + std::size_t{header.e_phnum} * sizeof(Elf64_Phdr) > image.size())
        return {};
    std::vector<Elf64_Phdr> found(header.e_phnum);
    std::memcpy(found.data(), image.data() + header.e_phoff, found.size() * sizeof(Elf64_Phdr));
    return found;
}

// The first segment of the given type, or null.
const Elf64_Phdr *find(const std::vector<Elf64_Phdr> &all, Elf64_Word type) {
    const auto found = std::find_if(all.begin(), all.end(),
                                    [type](const Elf64_Phdr &segment) { return segment.p_type == type; });
    // Points into the caller's vector, which must outlive the result.
    return found == all.end() ? nullptr : &*found;
}

TEST(Executable, IsStaticallyLinked) {
    if (!SYSCALL_AMD64_STATIC)
        GTEST_SKIP() << "sanitizer builds cannot link statically";
    const auto all = segments();
    ASSERT_FALSE(all.empty()) << "not a 64-bit ELF executable";
    EXPECT_EQ(find(all, PT_INTERP), nullptr) << "asks for a program interpreter";
    EXPECT_EQ(find(all, PT_DYNAMIC), nullptr) << "has dynamic linking information";
}

TEST(Executable, HasReadOnlyRelocationsAndNoExecutableStack) {
    const auto all = segments();
    ASSERT_FALSE(all.empty()) << "not a 64-bit ELF executable";
    EXPECT_NE(find(all, PT_GNU_RELRO), nullptr);
    const Elf64_Phdr *stack = find(all, PT_GNU_STACK);
    ASSERT_NE(stack, nullptr) << "no stack segment: the kernel may make the stack executable";
    EXPECT_EQ(stack->p_flags & PF_X, 0U);
}

} // namespace
