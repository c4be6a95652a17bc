// seccomp_filter: turns the line on standard input into an x86-64 seccomp filter, written as BPF.
//
//   syscall_amd64 | syscall_amd64_seccomp_filter >filter.bpf.new
//
// (README.md beside this file has the command that keeps a filter when either end fails.)
// The filter allows every system call the line lists, and restart_syscall, but for the doors
// that sandboxes keep shut, each a row of the table doors below: clone making a namespace,
// socket of a rare family or netlink protocol, the ioctl and fcntl requests that reach the
// terminal and the processes the program shares with its shell, other processes' clocks and
// robust lists, and priority-inheritance futexes. Every x86-64 call numbered above all of those
// answers ENOSYS, as from a kernel that lacks it, so that a C library falls back to an older
// call (glibc's clone3 to clone), but for the two the kernel lets through every filter
// (README.md names them); every other x86-64 call is refused with EPERM. A call of another ABI
// (i386, x32) ends the whole process. It is all or nothing: a line not exactly in the program's
// own form is refused, and a filter that cannot be written whole is a failure, since a filter
// made from part of a line would refuse calls its program needs, or allow ones it should not.
#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <asm/unistd.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/futex.h>
#include <linux/netlink.h>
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

constexpr sock_filter instruction(unsigned code, std::uint32_t k) {
    return {.code = static_cast<std::uint16_t>(code), .jt = 0, .jf = 0, .k = k};
}

// Where an argument's low 32 bits lie: x86-64 is little-endian.
constexpr std::uint32_t lowWordOf(std::uint32_t argument) {
    return static_cast<std::uint32_t>(offsetof(seccomp_data, args) + argument * sizeof(std::uint64_t));
}

// One test of a call's argument, on its low 32 bits (all the kernel reads of the arguments
// below), after keeping the bits of mask: whether it is one of values, none of them, or has
// any bit of values' one mask set.
struct Test {
    enum Kind : std::uint8_t { oneOf, noneOf, anyBitOf };
    std::uint32_t argument;
    Kind kind;
    std::vector<std::uint32_t> values;
    std::uint32_t mask = 0xffffffff;
};

// A call refused with answer where every test holds.
struct Door {
    int call;
    std::vector<Test> when;
    int answer;
};

// The kernel's SOCK_TYPE_MASK, which no user header has: a socket's type, without SOCK_NONBLOCK
// and SOCK_CLOEXEC.
constexpr std::uint32_t socketTypeMask = 0xf;

// Every namespace clone can make; CLONE_NEWTIME shares its bit with the exit signal there.
constexpr std::uint32_t newNamespaces =
    CLONE_NEWNS | CLONE_NEWUTS | CLONE_NEWIPC | CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET | CLONE_NEWCGROUP;

// A futex operation less the flags the kernel strips before it reads the command.
constexpr std::uint32_t futexCommandMask = ~std::uint32_t{FUTEX_PRIVATE_FLAG | FUTEX_CLOCK_REALTIME};

// A clock id is an int; a negative one names another process's or thread's CPU clock, or a
// clock device.
constexpr std::uint32_t signBit = 0x80000000;

using enum Test::Kind;

// What the filter refuses of the calls it allows, by their arguments: what a program can reach
// beyond itself through them, in the shell's terminal and in other processes. A row each, read
// as one: {call, {{argument, test, values[, mask]}...}, answer}.
// NOLINTBEGIN(modernize-use-designated-initializers): a table of rows reads best unnamed
const std::vector<Door> doors{
    // A namespace, and through a user namespace kernel code otherwise for root alone.
    {SCMP_SYS(clone), {{0, anyBitOf, {newNamespaces}}}, EPERM},
    // Little-used kernel code; the answers are a kernel's without the family or protocol, so
    // that a library falls back. AF_INET's SOCK_PACKET is the old way to a packet socket.
    // Netlink's other protocols list every socket on the host, carry its devices' events and
    // administer its firewall; getaddrinfo, if_nameindex and getifaddrs need rtnetlink alone.
    {SCMP_SYS(socket), {{0, noneOf, {AF_UNIX, AF_INET, AF_INET6, AF_NETLINK}}}, EAFNOSUPPORT},
    {SCMP_SYS(socket), {{0, oneOf, {AF_INET}}, {1, oneOf, {SOCK_PACKET}, socketTypeMask}}, EAFNOSUPPORT},
    {SCMP_SYS(socket), {{0, oneOf, {AF_NETLINK}}, {2, noneOf, {NETLINK_ROUTE}}}, EPROTONOSUPPORT},
    // The terminal the program shares with the shell that started it: input pushed into it,
    // its foreground taken (and with it what the user types next), its output stopped, every
    // later open of it refused, signals aimed at its owners, it made the controlling terminal
    // or the console, hung up or its settings locked, and its line discipline, which reaches
    // rarely used kernel code. FIOSETOWN and SIOCSPGRP are F_SETOWN by ioctl.
    {SCMP_SYS(ioctl),
     {{1,
       oneOf,
       {TIOCSTI, TIOCLINUX, TIOCSETD, TIOCSPGRP, TCXONC, TIOCEXCL, FIOASYNC, FIOSETOWN, SIOCSPGRP, TIOCSCTTY,
        TIOCCONS, TIOCVHANGUP, TIOCSLCKTRMIOS}}},
     EPERM},
    // A signal of any number sent to any process the descriptor's events reach, though kill is
    // refused; a lease holds up other processes' opens; F_NOTIFY watches a directory though
    // inotify is refused.
    {SCMP_SYS(fcntl), {{1, oneOf, {F_SETOWN, F_SETOWN_EX, F_SETSIG, F_SETLEASE, F_NOTIFY}}}, EPERM},
    {SCMP_SYS(fcntl), {{1, oneOf, {F_SETFL}}, {2, anyBitOf, {O_ASYNC}}}, EPERM},
    // Another process's CPU time, any user's; the caller's own clocks have fixed ids.
    {SCMP_SYS(clock_gettime), {{0, anyBitOf, {signBit}}}, EINVAL},
    {SCMP_SYS(clock_nanosleep), {{0, anyBitOf, {signBit}}}, EINVAL},
    // Priority-inheritance state attached to any task a futex word names, the kernel code
    // behind past privilege escalations; ENOSYS, so a PI mutex reports itself unsupported.
    {SCMP_SYS(futex),
     {{1,
       oneOf,
       {FUTEX_LOCK_PI, FUTEX_UNLOCK_PI, FUTEX_TRYLOCK_PI, FUTEX_WAIT_REQUEUE_PI, FUTEX_CMP_REQUEUE_PI,
        FUTEX_LOCK_PI2},
       futexCommandMask}},
     ENOSYS},
    // An address inside another process.
    {SCMP_SYS(get_robust_list), {{0, anyBitOf, {0xffffffff}}}, EPERM},
};
// NOLINTEND(modernize-use-designated-initializers)

// Classic BPF with jumps to labels, which jump only forward and by at most 255 instructions.
class Assembler {
  public:
    using Label = std::size_t;

    Label label() {
        at_.push_back(unplaced);
        return at_.size() - 1;
    }
    void place(Label label) { at_[label] = code_.size(); }
    void load(std::uint32_t offset) { emit(instruction(BPF_LD | BPF_W | BPF_ABS, offset)); }
    void keepBits(std::uint32_t mask) { emit(instruction(BPF_ALU | BPF_AND | BPF_K, mask)); }
    void answer(std::uint32_t action) { emit(instruction(BPF_RET | BPF_K, action)); }
    // A test (BPF_JEQ, BPF_JGT, BPF_JGE, BPF_JSET) of the loaded word against k.
    void jump(unsigned test, std::uint32_t k, Label whenTrue, Label whenFalse) {
        code_.push_back(
            {.op = instruction(BPF_JMP | test | BPF_K, k), .whenTrue = whenTrue, .whenFalse = whenFalse});
    }

    // To the label of the loaded word's value among cases, at least one, sorted by value, else
    // to otherwise: a binary search, so that many cases cost a few tests.
    void branch(std::span<const std::pair<std::uint32_t, Label>> cases, Label otherwise) {
        if (cases.size() <= 2) {
            for (std::size_t i = 0; i < cases.size(); ++i) {
                const Label next = i + 1 < cases.size() ? label() : otherwise;
                jump(BPF_JEQ, cases[i].first, cases[i].second, next);
                if (next != otherwise)
                    place(next);
            }
            return;
        }
        const std::size_t half = cases.size() / 2;
        const Label upper = label();
        const Label lower = label();
        jump(BPF_JGE, cases[half].first, upper, lower);
        place(lower);
        branch(cases.first(half), otherwise);
        place(upper);
        branch(cases.subspan(half), otherwise);
    }

    std::vector<sock_filter> program() const {
        std::vector<sock_filter> program;
        for (std::size_t pc = 0; pc < code_.size(); ++pc) {
            sock_filter op = code_[pc].op;
            if (BPF_CLASS(op.code) == BPF_JMP) {
                op.jt = offset(pc, code_[pc].whenTrue);
                op.jf = offset(pc, code_[pc].whenFalse);
            }
            program.push_back(op);
        }
        return program;
    }

  private:
    static constexpr std::size_t unplaced = SIZE_MAX;
    struct Line {
        sock_filter op;
        Label whenTrue = 0;
        Label whenFalse = 0;
    };
    void emit(sock_filter op) { code_.push_back({.op = op}); }
    std::uint8_t offset(std::size_t pc, Label label) const {
        if (at_[label] == unplaced || at_[label] <= pc || at_[label] - pc - 1 > 0xff)
            fail("the filter's own instructions jump too far");
        return static_cast<std::uint8_t>(at_[label] - pc - 1);
    }
    std::vector<Line> code_;
    std::vector<std::size_t> at_;
};

// Jumps to whenTrue where the test holds of the loaded word, else to whenFalse.
void test(Assembler &code, const Test &test, Assembler::Label whenTrue, Assembler::Label whenFalse) {
    if (test.kind == anyBitOf) {
        code.jump(BPF_JSET, test.values.front(), whenTrue, whenFalse);
        return;
    }
    std::vector<std::pair<std::uint32_t, Assembler::Label>> cases;
    for (const std::uint32_t value : std::set<std::uint32_t>(test.values.begin(), test.values.end()))
        cases.emplace_back(value, test.kind == oneOf ? whenTrue : whenFalse);
    code.branch(cases, test.kind == oneOf ? whenFalse : whenTrue);
}

// bpf behind instructions of this file's own, which libseccomp 2.5 cannot give: every x86-64
// call above bound answers ENOSYS, and the doors of the calls the line allows are shut by the
// low 32 bits of their arguments, all the kernel reads of them. libseccomp's 32-bit comparisons
// still compare all 64 bits, so a high bit would take a request past a rule, and it refuses a
// rule whose action is its default one. The checks of the ABI and of x32's numbers come first,
// as in libseccomp's own program, which they leave to; a narrowed call is found by a binary
// search and allowed there, and every other reaches libseccomp's rules with no argument read,
// so the kernel's action cache still skips the filter for it. Classic BPF jumps only forward
// and by offsets, so libseccomp's program runs the same behind these.
std::string narrowed(std::uint32_t bound, const std::set<int> &allowed, const std::string &bpf) {
    Assembler code;
    const Assembler::Label libseccomp = code.label();
    const Assembler::Label native = code.label();
    const Assembler::Label known = code.label();
    const Assembler::Label aboveBound = code.label();
    const Assembler::Label withinBound = code.label();
    code.load(offsetof(seccomp_data, arch));
    code.jump(BPF_JEQ, AUDIT_ARCH_X86_64, native, libseccomp); // a foreign ABI: libseccomp's
    code.place(native);
    code.load(offsetof(seccomp_data, nr));
    code.jump(BPF_JGE, __X32_SYSCALL_BIT, libseccomp, known); // x32: libseccomp's
    code.place(known);
    code.jump(BPF_JGT, bound, aboveBound, withinBound);
    code.place(aboveBound);
    code.answer(SECCOMP_RET_ERRNO | ENOSYS);
    code.place(withinBound);

    std::map<int, std::vector<const Door *>> narrowedCalls;
    for (const Door &door : doors)
        if (allowed.contains(door.call))
            narrowedCalls[door.call].push_back(&door);
    std::vector<std::pair<std::uint32_t, Assembler::Label>> cases;
    cases.reserve(narrowedCalls.size());
    for (const auto &[call, _] : narrowedCalls)
        cases.emplace_back(static_cast<std::uint32_t>(call), code.label());
    if (!cases.empty())
        code.branch(cases, libseccomp);
    for (const auto &[number, start] : cases) {
        code.place(start);
        for (const Door *door : narrowedCalls[static_cast<int>(number)]) {
            const Assembler::Label shut = code.label();
            const Assembler::Label open = code.label();
            for (const Test &each : door->when) {
                const Assembler::Label holds = &each == &door->when.back() ? shut : code.label();
                code.load(lowWordOf(each.argument));
                if (each.mask != 0xffffffff)
                    code.keepBits(each.mask);
                test(code, each, holds, open);
                if (holds != shut)
                    code.place(holds);
            }
            code.place(shut);
            code.answer(SECCOMP_RET_ERRNO | static_cast<std::uint32_t>(door->answer));
            code.place(open);
        }
        code.answer(SECCOMP_RET_ALLOW);
    }
    code.place(libseccomp);

    const std::vector<sock_filter> prefix = code.program();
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
