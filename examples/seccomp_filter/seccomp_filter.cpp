// seccomp_filter: turns the line on standard input into an x86-64 seccomp filter, written as BPF.
//
//   syscall_amd64 | syscall_amd64_seccomp_filter >filter.bpf.new
//
// (README.md beside this file has the command that keeps a filter when either end fails.)
// The filter allows every system call the line lists, and restart_syscall, but for the doors
// of policy.h, which it refuses by their arguments. Every x86-64 call numbered above all of
// those answers ENOSYS, as from a kernel that lacks it, so that a C library falls back to an
// older call (glibc's clone3 to clone), but for the two the kernel lets through every filter
// (README.md names them); every other x86-64 call is refused with EPERM. A call of another ABI
// (i386, x32) ends the whole process. It is all or nothing: a line not exactly in the program's
// own form is refused, and a filter that cannot be written whole is a failure, since a filter
// made from part of a line would refuse calls its program needs, or allow ones it should not.
#include "bpf_assembler.h"
#include "policy.h"
#include "quoted.h"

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
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <asm/unistd.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <seccomp.h>
#include <sys/socket.h>
#include <sys/syscall.h>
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
            fail(where +
                 " is not a system-call number as the program writes one: " + quoted(text, maxQuoted));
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

// Jumps to whenTrue where the test holds of the loaded word, else to whenFalse.
void test(Assembler &code, const Test &test, Assembler::Label whenTrue, Assembler::Label whenFalse) {
    if (test.kind == Test::anyBitOf) {
        code.jump(BPF_JSET, test.mask, whenTrue, whenFalse);
        return;
    }
    std::vector<std::pair<std::uint32_t, Assembler::Label>> cases;
    for (const std::uint32_t value : std::set<std::uint32_t>(test.values.begin(), test.values.end()))
        cases.emplace_back(value, test.kind == Test::oneOf ? whenTrue : whenFalse);
    code.branch(cases, test.kind == Test::oneOf ? whenFalse : whenTrue);
}

// Why a door of the table cannot be made into instructions as it reads; empty where it can.
std::string faultOf(const Door &door) {
    const std::string row = "the door of call " + std::to_string(door.call);
    if (door.when.empty())
        return row + " has no test, and would shut the call whatever its arguments";
    for (const Test &each : door.when) {
        const std::string test = row + " tests argument " + std::to_string(each.argument);
        if (each.argument > 5)
            return test + ", and a call has six";
        if (each.kind != Test::anyBitOf && each.values.empty())
            return test + " against no value";
        if (each.kind == Test::anyBitOf && each.mask == 0)
            return test + " for no bit";
    }
    if (door.answer <= 0 || static_cast<std::uint32_t>(door.answer) > SECCOMP_RET_DATA)
        return row + " answers " + std::to_string(door.answer) + ", which is no errno";
    return "";
}

// bpf behind instructions of this file's own: every x86-64 call above bound answers ENOSYS,
// and the doors of the calls the line allows are shut by the low 32 bits of their arguments.
// libseccomp 2.5 can say neither: it has no rule for a range of numbers; it refuses a rule
// whose action is its default one (EACCES), so a door could not answer EPERM; and it takes no
// "none of these values" on one argument (two SCMP_CMP_NE on one: EINVAL). The checks of the
// ABI and of x32's numbers come first, as in libseccomp's own program, which they leave to; a
// narrowed call is found by a binary search and allowed there, and every other reaches
// libseccomp's rules with no argument read, so the kernel's action cache still skips the
// filter for it. Classic BPF jumps only forward and by offsets, so libseccomp's program runs
// the same behind these.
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
    for (const Door &door : doors) {
        if (const std::string fault = faultOf(door); !fault.empty())
            fail(fault);
        if (allowed.contains(door.call))
            narrowedCalls[door.call].push_back(&door);
    }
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
                if (each.kind == Test::oneOf && each.mask != 0xffffffff)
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

    std::vector<sock_filter> prefix;
    try {
        prefix = code.program();
    } catch (const std::logic_error &fault) {
        fail(std::string("the filter's own instructions cannot be made: ") + fault.what());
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
    // A network file system may report a lost write only when the file is closed. The kernel's
    // own call, as a C library's close may take an interrupted one for success.
    if (err == 0 && syscall(SYS_close, STDOUT_FILENO) != 0)
        err = errno;
    if (err == EPIPE)
        raiseSigpipe();
    if (err != 0)
        fail(std::string("cannot write the filter: ") + std::strerror(err));
    return 0;
}
