#include "harness.h"

#include <elf.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/ptrace.h>
#include <sys/user.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

struct Section {
    std::string name;
    Elf64_Addr address;
    Elf64_Xword size;
};

// The ELF, program and section headers of the built executable; empty when it is no 64-bit ELF
// file.
struct Image {
    Elf64_Ehdr header{};
    std::vector<Elf64_Phdr> segments;
    std::vector<Section> sections;
};

// The named sections, where the section headers and their names are in the file.
std::vector<Section> sectionsOf(const std::string &bytes, const Elf64_Ehdr &header) {
    if (header.e_shoff + std::size_t{header.e_shnum} * sizeof(Elf64_Shdr) > bytes.size() ||
        header.e_shstrndx >= header.e_shnum)
        return {};
    std::vector<Elf64_Shdr> headers(header.e_shnum);
    std::memcpy(headers.data(), bytes.data() + header.e_shoff, headers.size() * sizeof(Elf64_Shdr));
    const Elf64_Shdr &names = headers[header.e_shstrndx];
    if (names.sh_offset + names.sh_size > bytes.size())
        return {};
    const std::string table = bytes.substr(names.sh_offset, names.sh_size);
    std::vector<Section> sections;
    for (const Elf64_Shdr &section : headers)
        if (section.sh_name < table.size())
            sections.push_back({.name = table.c_str() + section.sh_name,
                                .address = section.sh_addr,
                                .size = section.sh_size});
    return sections;
}

Image load() {
    const std::string bytes = harness::contentsOf(SYSCALL_AMD64_PATH);
    Image image;
    if (bytes.size() < sizeof image.header)
        return {};
    std::memcpy(&image.header, bytes.data(), sizeof image.header);
    const Elf64_Ehdr &header = image.header;
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_phoff + std::size_t{header.e_phnum} * sizeof(Elf64_Phdr) > bytes.size())
        return {};
    image.segments.resize(header.e_phnum);
    std::memcpy(image.segments.data(), bytes.data() + header.e_phoff,
                image.segments.size() * sizeof(Elf64_Phdr));
    image.sections = sectionsOf(bytes, header);
    return image;
}

// The first segment of the given type, or null.
const Elf64_Phdr *find(const std::vector<Elf64_Phdr> &all, Elf64_Word type) {
    const auto found =
        std::ranges::find_if(all, [type](const Elf64_Phdr &segment) { return segment.p_type == type; });
    return found == all.end() ? nullptr : &*found;
}

TEST(Executable, IsStaticallyLinked) {
    if (!SYSCALL_AMD64_STATIC)
        GTEST_SKIP() << "sanitizer builds cannot link statically";
    const auto all = load().segments;
    ASSERT_FALSE(all.empty()) << "not a 64-bit ELF executable";
    EXPECT_EQ(find(all, PT_INTERP), nullptr) << "asks for a program interpreter";
    EXPECT_EQ(find(all, PT_DYNAMIC), nullptr) << "has dynamic linking information";
}

// Guards the toolchain's defaults as much as the build's -z relro and -z noexecstack: Debian's
// linker sets both anyway, so this fails where a toolchain does not, or where a flag such as
// -z execstack or -z norelro undoes them, not where the build's own two are taken out.
TEST(Toolchain, GivesReadOnlyRelocationsAndNoExecutableStack) {
    const auto all = load().segments;
    ASSERT_FALSE(all.empty()) << "not a 64-bit ELF executable";
    EXPECT_NE(find(all, PT_GNU_RELRO), nullptr);
    const Elf64_Phdr *stack = find(all, PT_GNU_STACK);
    ASSERT_NE(stack, nullptr) << "no stack segment: the kernel may make the stack executable";
    EXPECT_EQ(stack->p_flags & PF_X, 0U);
}

// Full RELRO: every GOT entry is bound before main and lies in what is made read-only then. With
// lazy binding (no -z now) .got.plt stays writable, outside PT_GNU_RELRO.
TEST(Executable, GotIsAllInsideRelro) {
    const Image image = load();
    const Elf64_Phdr *relro = find(image.segments, PT_GNU_RELRO);
    ASSERT_NE(relro, nullptr);
    ASSERT_FALSE(image.sections.empty()) << "no section headers";
    for (const Section &section : image.sections) {
        if (section.name != ".got" && section.name != ".got.plt")
            continue;
        EXPECT_GE(section.address, relro->p_vaddr) << section.name << " starts before RELRO";
        EXPECT_LE(section.address + section.size, relro->p_vaddr + relro->p_memsz)
            << section.name << " ends after RELRO";
    }
}

// One value from the auxiliary vector of a process, or 0.
std::uint64_t auxValue(pid_t pid, std::uint64_t type) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/auxv", std::ios::binary);
    std::array<std::uint64_t, 2> entry{};
    while (file.read(reinterpret_cast<char *>(entry.data()), sizeof entry))
        if (entry[0] == type)
            return entry[1];
    return 0;
}

struct Mapping {
    std::uintptr_t start;
    std::uintptr_t end;
    std::string perms;
};

std::vector<Mapping> mappings(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/maps");
    std::vector<Mapping> all;
    for (std::string line; std::getline(file, line);) {
        std::istringstream fields(line);
        Mapping mapping{};
        char dash = 0;
        fields >> std::hex >> mapping.start >> dash >> mapping.end >> mapping.perms;
        all.push_back(mapping);
    }
    return all;
}

// What a loader, or the program itself where there is none, must do for its relocated data.
TEST(Executable, RelroIsReadOnlyWhileItRuns) {
    HARNESS_REQUIRE_PTRACE();
    const Image image = load();
    const Elf64_Phdr *relro = find(image.segments, PT_GNU_RELRO);
    ASSERT_NE(relro, nullptr);
    std::uintptr_t bias = 0;
    std::vector<Mapping> maps;
    const harness::Result result = harness::run({.trace = true, .atFirstWrite = [&](pid_t pid) {
                                                     bias = auxValue(pid, AT_ENTRY) - image.header.e_entry;
                                                     maps = mappings(pid);
                                                 }});
    ASSERT_FALSE(maps.empty()) << "the program never wrote: " << harness::ending(result);

    const auto pageMask = ~(static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE)) - 1);
    const std::uintptr_t start = (bias + relro->p_vaddr) & pageMask;
    const std::uintptr_t end = (bias + relro->p_vaddr + relro->p_memsz) & pageMask;
    ASSERT_LT(start, end) << "RELRO holds no whole page";
    std::uintptr_t covered = 0;
    for (const Mapping &mapping : maps) {
        const std::uintptr_t from = std::max(start, mapping.start);
        const std::uintptr_t to = std::min(end, mapping.end);
        if (from >= to)
            continue;
        covered += to - from;
        EXPECT_EQ(mapping.perms.substr(0, 2), "r-") << std::hex << mapping.start << "-" << mapping.end;
    }
    EXPECT_EQ(covered, end - start) << "RELRO is not all mapped";
}

// Where x86-64 keeps the stack protector's canary in a stopped process: %fs:0x28.
unsigned long long canaryAddress(pid_t pid) {
    user_regs_struct regs{};
    if (ptrace(PTRACE_GETREGS, pid, nullptr, &regs) < 0)
        return 0;
    return regs.fs_base + 0x28;
}

long canary(pid_t pid) {
    errno = 0;
    return ptrace(PTRACE_PEEKDATA, pid, canaryAddress(pid), nullptr);
}

// The C library's part of the stack protector: it gives each run a canary of its own, so that
// one run's canary tells nothing of the next. OwnCodeChecksItsStackCanary covers this build's.
TEST(Toolchain, CLibraryGivesEachRunAFreshCanary) {
    HARNESS_REQUIRE_PTRACE();
    std::vector<long> canaries;
    for (int i = 0; i < 3; ++i)
        (void)harness::run(
            {.trace = true, .atFirstWrite = [&](pid_t pid) { canaries.push_back(canary(pid)); }});
    ASSERT_EQ(canaries.size(), 3U);
    EXPECT_NE(canaries[0], 0);
    EXPECT_NE(canaries[0], canaries[1]);
    EXPECT_NE(canaries[1], canaries[2]);
}

// The program's own code checks the canary, not only the C library: with the canary changed while
// its error report runs, the report's return must end the run instead of exiting 1.
TEST(Executable, OwnCodeChecksItsStackCanary) {
    HARNESS_REQUIRE_PTRACE();
    const harness::Result result =
        harness::run({.trace = true,
                      .faults = {{.fakeResult = -EIO}},
                      .atFirstWriteTo = STDERR_FILENO,
                      .atFirstWrite = [](pid_t pid) {
                          (void)ptrace(PTRACE_POKEDATA, pid, canaryAddress(pid), ~canary(pid));
                      }});
    EXPECT_TRUE(WIFSIGNALED(result.status))
        << "the run went on with its canary changed: " << harness::ending(result);
    if (!SYSCALL_AMD64_MUSL) {
        EXPECT_TRUE(harness::holds(result.err, "stack smashing detected", "the run's standard error"));
    }
}

} // namespace
