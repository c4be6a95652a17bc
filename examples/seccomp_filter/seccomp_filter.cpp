// seccomp_filter: turns the line on standard input into an x86-64 seccomp filter, written as BPF.
//
//   syscall_amd64 | syscall_amd64_seccomp_filter >filter.bpf.new
//
// (README.md beside this file has the command that keeps a filter when either end fails.)
// The filter allows every system call the line lists, and restart_syscall, but for three doors
// that sandboxes keep shut: clone making a namespace, socket of a rare family (packet sockets
// through AF_INET's SOCK_PACKET too) and ioctl pushing input into a terminal or setting its line
// discipline. Every x86-64 call numbered above all of those answers ENOSYS, as from a kernel that
// lacks it, so that a C library falls back to an older call (glibc's clone3 to clone), but for
// the two the kernel lets through every filter (README.md names them); every other x86-64 call
// is refused with EPERM. A call of another ABI (i386, x32) ends the whole process. It is all or
// nothing: a line not exactly in the program's own form is refused, and a filter that cannot be
// written whole is a failure, since a filter made from part of a line would refuse calls its
// program needs, or allow ones it should not.
#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <asm/unistd.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Far more than any line of system-call numbers.
constexpr std::size_t maxInput = 1 << 16;

// More digits than any system-call number has.
constexpr std::size_t maxDigits = 6;

// How much of a bad field a message shows.
constexpr std::size_t maxQuoted = 40;

[[noreturn]] void fail(const std::string &why) {
    (void)std::fprintf(stderr, "syscall_amd64_seccomp_filter: %s\n", why.c_str());
    std::exit(1);
}

// text in double quotes, safe on a terminal: every byte outside printable ASCII, and the quote
// and backslash, as an escape (\0 as \x00 before a digit, which would read as octal); cut
// short after maxQuoted bytes.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    const std::string_view shown = text.substr(0, maxQuoted);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const char c = shown[i];
        const auto byte = static_cast<unsigned char>(c);
        const bool digitNext = i + 1 < shown.size() && shown[i + 1] >= '0' && shown[i + 1] <= '9';
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\0' && !digitNext) {
            out += "\\0";
        } else if (byte < 0x20 || byte > 0x7e) {
            std::array<char, 5> hex{};
            (void)std::snprintf(hex.data(), hex.size(), "\\x%02x", byte);
            out += hex.data();
        } else {
            out += c;
        }
    }
    return out + (text.size() > maxQuoted ? "\"..." : "\"");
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

// The number a field holds in the program's own form: digits, no sign, no leading zero but in
// "0" itself; -1 for anything else.
int numberIn(std::string_view text) {
    if (text.empty() || text.size() > maxDigits || (text.size() > 1 && text.front() == '0'))
        return -1;
    int number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return -1;
        number = number * 10 + (c - '0');
    }
    return number;
}

// The numbers of one line "N,N,...,N\n", each a system call libseccomp knows on x86-64.
std::vector<int> parse(const std::string &input) {
    if (input.empty())
        fail("no input: expected one line of comma-separated system-call numbers");
    const std::size_t end = input.find('\n');
    if (end == std::string::npos)
        fail("the line has no closing line feed: it may have been cut short");
    if (end != input.size() - 1)
        fail("the input holds more than one line");
    std::vector<int> numbers;
    std::string_view rest(input.data(), end);
    for (std::size_t field = 1;; ++field) {
        const std::size_t comma = rest.find(',');
        const std::string_view text = rest.substr(0, comma);
        const std::string where = "field " + std::to_string(field);
        if (text.empty())
            fail(where + " is empty");
        const int number = numberIn(text);
        if (number < 0)
            fail(where + " is not a system-call number as the program writes one: " + quoted(text));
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

// The filter as BPF, in memory. libseccomp 2.5 exports only to a descriptor, in one write it
// does not continue; into a datagram socket that write goes whole or not at all, and no
// file-size limit applies to it, as it would to a file in memory.
std::string exported(const scmp_filter_ctx filter) {
    std::array<int, 2> ends{};
    if (socketpair(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends.data()) != 0)
        fail(std::string("cannot make room for the filter: ") + std::strerror(errno));
    if (const int err = seccomp_export_bpf(filter, ends[1]); err < 0)
        fail(std::string("cannot export the filter: ") + std::strerror(-err));
    std::string bpf;
    for (;;) {
        const ssize_t size = recv(ends[0], nullptr, 0, MSG_PEEK | MSG_TRUNC);
        if (size < 0 && errno == EAGAIN)
            break;
        if (size < 0)
            fail(std::string("cannot read the filter back: ") + std::strerror(errno));
        const std::size_t at = bpf.size();
        bpf.resize(at + static_cast<std::size_t>(size));
        if (recv(ends[0], bpf.data() + at, static_cast<std::size_t>(size), 0) != size)
            fail(std::string("cannot read the filter back: ") + std::strerror(errno));
    }
    (void)close(ends[0]);
    (void)close(ends[1]);
    if (bpf.empty() || bpf.size() % sizeof(sock_filter) != 0)
        fail("libseccomp exported no whole filter");
    return bpf;
}

constexpr sock_filter instruction(unsigned code, std::uint32_t k, std::uint8_t jt = 0, std::uint8_t jf = 0) {
    return {.code = static_cast<std::uint16_t>(code), .jt = jt, .jf = jf, .k = k};
}

constexpr sock_filter load(std::uint32_t offset) { return instruction(BPF_LD | BPF_W | BPF_ABS, offset); }

constexpr sock_filter keepBits(std::uint32_t mask) { return instruction(BPF_ALU | BPF_AND | BPF_K, mask); }

// A jump on a test (BPF_JEQ, BPF_JGT, BPF_JGE, BPF_JSET) of the loaded word against k.
constexpr sock_filter jump(unsigned test, std::uint32_t k, std::uint8_t jt, std::uint8_t jf) {
    return instruction(BPF_JMP | test | BPF_K, k, jt, jf);
}

constexpr sock_filter answer(int err) {
    return instruction(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<std::uint32_t>(err));
}

// A jump to the first instruction of libseccomp's program, until the prefix's length is known.
constexpr std::uint8_t intoLibseccomp = 0xff;

// Where an argument's low 32 bits lie: x86-64 is little-endian.
constexpr std::uint32_t lowWordOf(std::uint32_t argument) {
    return static_cast<std::uint32_t>(offsetof(seccomp_data, args) + argument * sizeof(std::uint64_t));
}

// The kernel's SOCK_TYPE_MASK, which no user header has: a socket's type, without SOCK_NONBLOCK
// and SOCK_CLOEXEC.
constexpr std::uint32_t socketTypeMask = 0xf;

// Every namespace clone can make; CLONE_NEWTIME shares its bit with the exit signal there.
constexpr std::uint32_t newNamespaces =
    CLONE_NEWNS | CLONE_NEWUTS | CLONE_NEWIPC | CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET | CLONE_NEWCGROUP;

// bpf behind a few instructions of this file's own, which libseccomp 2.5 cannot give: every
// x86-64 call above bound answers ENOSYS, and three calls that open doors sandboxes keep shut
// are narrowed by the low 32 bits of their arguments, all the kernel reads of them. libseccomp's
// 32-bit comparisons still compare all 64 bits, so a high bit would take a request past a rule,
// and it refuses a rule whose action is its default one. Its checks of the ABI and of x32's
// numbers come first here too, and every other call reaches its rules with no argument read,
// so the kernel's action cache still skips the filter for it. Classic BPF jumps only forward
// and by offsets, so its program runs the same behind these.
std::string narrowed(std::uint32_t bound, const std::set<int> &allowed, const std::string &bpf) {
    std::vector<sock_filter> prefix{
        load(offsetof(seccomp_data, arch)),
        jump(BPF_JEQ, AUDIT_ARCH_X86_64, 0, intoLibseccomp), // foreign ABIs: libseccomp's
        load(offsetof(seccomp_data, nr)),
        jump(BPF_JGE, __X32_SYSCALL_BIT, intoLibseccomp, 0), // x32: libseccomp's
        jump(BPF_JGT, bound, 0, 1),
        answer(ENOSYS),
    };
    const auto narrow = [&](int call, std::initializer_list<sock_filter> checks) {
        if (!allowed.contains(call))
            return;
        prefix.push_back(
            jump(BPF_JEQ, static_cast<std::uint32_t>(call), 0, static_cast<std::uint8_t>(checks.size())));
        prefix.insert(prefix.end(), checks);
    };
    // A namespace, and through a user namespace kernel code otherwise for root alone.
    narrow(SCMP_SYS(clone), {
                                load(lowWordOf(0)),
                                jump(BPF_JSET, newNamespaces, 0, intoLibseccomp),
                                answer(EPERM),
                            });
    // Little-used kernel code; EAFNOSUPPORT, as from a kernel without the family, so that a
    // library falls back. AF_INET's SOCK_PACKET is the old way to a packet socket.
    narrow(SCMP_SYS(socket), {
                                 load(lowWordOf(0)),
                                 jump(BPF_JEQ, AF_UNIX, intoLibseccomp, 0),
                                 jump(BPF_JEQ, AF_INET6, intoLibseccomp, 0),
                                 jump(BPF_JEQ, AF_NETLINK, intoLibseccomp, 0),
                                 jump(BPF_JEQ, AF_INET, 0, 3),
                                 load(lowWordOf(1)),
                                 keepBits(socketTypeMask),
                                 jump(BPF_JEQ, SOCK_PACKET, 0, intoLibseccomp),
                                 answer(EAFNOSUPPORT),
                             });
    // Input pushed into the terminal, which the shell that started the program reads as typed,
    // and a line discipline, which reaches rarely used kernel code and can leave a terminal the
    // program shares unusable.
    narrow(SCMP_SYS(ioctl), {
                                load(lowWordOf(1)),
                                jump(BPF_JEQ, TIOCSTI, 2, 0),
                                jump(BPF_JEQ, TIOCLINUX, 1, 0),
                                jump(BPF_JEQ, TIOCSETD, 0, intoLibseccomp),
                                answer(EPERM),
                            });
    if (prefix.size() >= intoLibseccomp)
        fail("the filter's own instructions are too many to jump over");
    for (std::size_t pc = 0; pc < prefix.size(); ++pc) {
        const auto past = static_cast<std::uint8_t>(prefix.size() - pc - 1);
        if (BPF_CLASS(prefix[pc].code) != BPF_JMP)
            continue;
        if (prefix[pc].jt == intoLibseccomp)
            prefix[pc].jt = past;
        if (prefix[pc].jf == intoLibseccomp)
            prefix[pc].jf = past;
    }

    std::string program(prefix.size() * sizeof(sock_filter), '\0');
    std::memcpy(program.data(), prefix.data(), program.size());
    program += bpf;
    if (program.size() / sizeof(sock_filter) > BPF_MAXINSNS)
        fail("the filter would be longer than the " + std::to_string(BPF_MAXINSNS) +
             " instructions the kernel takes");
    return program;
}

// After a write's EAGAIN, waits until fd can take more if it is non-blocking, as an output a
// parent shares and reads late may be; on a blocking fd EAGAIN means a send timeout its owner
// set has run out, which ends the write. Returns 0 or the errno that stopped it.
int waitAfterEagain(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0)
        return errno;
    if ((flags & O_NONBLOCK) == 0)
        return EAGAIN;
    pollfd out{.fd = fd, .events = POLLOUT, .revents = 0};
    while (poll(&out, 1, -1) < 0)
        if (errno != EINTR)
            return errno;
    return 0;
}

// Writes all of bytes to fd, continuing short writes, retrying EINTR and waiting out a full
// non-blocking fd; returns 0 or the errno that stopped it.
int writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            if (const int err = waitAfterEagain(fd); err != 0)
                return err;
            continue;
        }
        if (n < 0)
            return errno;
        if (n == 0)
            return ENOSPC; // no progress: a failure, not a reason to spin
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

// Raises SIGPIPE at its default action and unblocked, which ends the process though it was
// started with the signal ignored or blocked; returns only where no signal can end it, as the
// first process of a PID namespace, and the caller then reports the failed write itself.
void raiseSigpipe() {
    sigset_t pipeOnly;
    (void)sigemptyset(&pipeOnly);
    (void)sigaddset(&pipeOnly, SIGPIPE);
    (void)signal(SIGPIPE, SIG_DFL);
    (void)sigprocmask(SIG_UNBLOCK, &pipeOnly, nullptr);
    (void)raise(SIGPIPE);
}

} // namespace

int main() {
    if (seccomp_arch_native() != SCMP_ARCH_X86_64)
        fail("the line's numbers are x86-64 ones, and libseccomp adds rules for this machine's own");
    const std::vector<int> line = parse(readAll());
    std::set<int> allowed(line.begin(), line.end());
    // The kernel alone makes this call, without arguments, to go on with a sleep, a poll or a
    // futex wait that a stop interrupted; it continues only a call the filter let start.
    allowed.insert(SCMP_SYS(restart_syscall));
    // A call newer than every call the filter allows cannot have been refused on purpose.
    const auto newest = static_cast<std::uint32_t>(*allowed.rbegin());

    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (filter == nullptr)
        fail("cannot start a filter");
    // libseccomp's default kills only the calling thread; the others would run on unfiltered.
    if (const int err = seccomp_attr_set(filter, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS); err < 0)
        fail(std::string("cannot make a foreign ABI end the process: ") + std::strerror(-err));
    // A binary tree of the numbers, not libseccomp's list, where a refused call walked 78
    // instructions: with it none walks more than about 30. It reads the number alone, so the
    // kernel's action cache still skips the filter for every call decided without arguments.
    if (const int err = seccomp_attr_set(filter, SCMP_FLTATR_CTL_OPTIMIZE, 2); err < 0)
        fail(std::string("cannot ask libseccomp for a binary tree: ") + std::strerror(-err));
    for (const int number : allowed)
        if (const int err = seccomp_rule_add(filter, SCMP_ACT_ALLOW, number, 0); err < 0)
            fail("cannot allow system call " + std::to_string(number) + ": " + std::strerror(-err));
    const std::string bpf = narrowed(newest, allowed, exported(filter));
    seccomp_release(filter);

    int err = writeAll(STDOUT_FILENO, bpf);
    // A network file system may report a lost write only when the file is closed.
    if (err == 0 && close(STDOUT_FILENO) != 0)
        err = errno;
    if (err == EPIPE)
        raiseSigpipe();
    if (err != 0)
        fail(std::string("cannot write the filter: ") + std::strerror(err));
    return 0;
}
