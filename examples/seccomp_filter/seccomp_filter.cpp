// seccomp_filter: turns the line on standard input into an x86-64 seccomp filter, written as BPF.
//
//   syscall_amd64 | syscall_amd64_seccomp_filter >filter.bpf
//
// The filter allows every system call the line lists and refuses every other with EPERM. A
// line that is not wholly well formed is refused, with nothing written: a filter made from part
// of a line would refuse calls its program needs, or allow ones it should not.
#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <seccomp.h>
#include <unistd.h>

namespace {

// Far more than any line of system-call numbers.
constexpr std::size_t maxInput = 1 << 16;

[[noreturn]] void fail(const std::string &why) {
    (void)std::fprintf(stderr, "syscall_amd64_seccomp_filter: %s\n", why.c_str());
    std::exit(1);
}

// All of standard input, up to maxInput bytes.
std::string readAll() {
    std::string input;
    std::array<char, 4096> chunk{};
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail(std::string("cannot read standard input: ") + std::strerror(errno));
        if (n == 0)
            return input;
        input.append(chunk.data(), static_cast<std::size_t>(n));
        if (input.size() > maxInput)
            fail("the input is longer than any line of system-call numbers");
    }
}

// The numbers of one line "N,N,...,N\n", each a system call libseccomp knows on x86-64.
std::vector<int> parse(const std::string &input) {
    if (input.empty())
        fail("no input: expected one line of comma-separated system-call numbers");
    if (input.back() != '\n')
        fail("the line has no closing line feed: it may have been cut short");
    if (input.find('\n') != input.size() - 1)
        fail("the input holds more than one line");
    std::vector<int> numbers;
    std::string_view rest(input.data(), input.size() - 1);
    for (std::size_t field = 1;; ++field) {
        const std::size_t comma = rest.find(',');
        const std::string_view text = rest.substr(0, comma);
        const std::string where = "field " + std::to_string(field);
        if (text.empty())
            fail(where + " is empty");
        int number = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        if (error != std::errc() || end != text.data() + text.size() || text.front() == '-')
            fail(where + " is not a system-call number: \"" + std::string(text) + "\"");
        char *name = seccomp_syscall_resolve_num_arch(SCMP_ARCH_X86_64, number);
        if (name == nullptr)
            fail(where + ": " + std::to_string(number) + " is no x86-64 system call that libseccomp knows");
        std::free(name); // NOLINT(cppcoreguidelines-no-malloc): libseccomp's allocation
        numbers.push_back(number);
        if (comma == std::string_view::npos)
            return numbers;
        rest.remove_prefix(comma + 1);
    }
}

} // namespace

int main() {
    if (seccomp_arch_native() != SCMP_ARCH_X86_64)
        fail("the line's numbers are x86-64 ones, and libseccomp adds rules for this machine's own");
    const std::vector<int> numbers = parse(readAll());

    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (filter == nullptr)
        fail("cannot start a filter");
    for (const int number : numbers)
        if (const int err = seccomp_rule_add(filter, SCMP_ACT_ALLOW, number, 0); err < 0)
            fail("cannot allow system call " + std::to_string(number) + ": " + std::strerror(-err));
    const int err = seccomp_export_bpf(filter, STDOUT_FILENO);
    seccomp_release(filter);
    if (err < 0)
        fail(std::string("cannot write the filter: ") + std::strerror(-err));
    return 0;
}
