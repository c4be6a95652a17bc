// syscall_amd64: write the x86-64 system-call allow-lists as one line.
#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifdef SYSCALL_AMD64_PROTECT_RELRO
#include <link.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#endif

#include "allow_lists.h"

namespace {

// Text is std::vector<char>, not std::string: clang 14 cannot evaluate
// libstdc++'s constexpr string, and the linter reads this file with it.
using Text = std::vector<char>;

// Base-10 text of n: shortest form, a leading '-' when negative.
constexpr Text decimal(std::int64_t n) {
    std::uint64_t magnitude = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    Text digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    if (n < 0)
        digits.insert(digits.begin(), '-');
    return digits;
}

// The leading numbers and the three lists, comma-separated, closed by a line feed.
constexpr Text syscallLine() {
    std::vector<std::int64_t> syscalls(LEADING_SYSCALLS.begin(), LEADING_SYSCALLS.end());
    syscalls.insert(syscalls.end(), ALLOW_SYSCALLS.begin(), ALLOW_SYSCALLS.end());
    syscalls.insert(syscalls.end(), ALLOW_ERROR_SYSCALLS.begin(), ALLOW_ERROR_SYSCALLS.end());
    syscalls.insert(syscalls.end(), ALLOW_NETWORK_SYSCALLS.begin(), ALLOW_NETWORK_SYSCALLS.end());

    std::vector<Text> syscallsStr;
    syscallsStr.reserve(syscalls.size());
    for (const std::int64_t syscall : syscalls)
        syscallsStr.push_back(decimal(syscall));

    Text result;
    for (std::size_t i = 0; i < syscallsStr.size(); ++i) {
        if (i > 0)
            result.push_back(',');
        result.insert(result.end(), syscallsStr[i].begin(), syscallsStr[i].end());
    }
    result.push_back('\n');
    return result;
}

// Its own function, so the line is freed before its size is used as a
// template argument; clang 14 rejects the temporary otherwise.
constexpr std::size_t lineLength() { return syscallLine().size(); }

// The line is fixed when the program is built, so a run only writes it.
consteval auto lineBytes() {
    std::array<char, lineLength()> bytes{};
    const Text line = syscallLine();
    std::ranges::copy(line, bytes.begin());
    return bytes;
}

constexpr auto LINE = lineBytes();

// Waits until fd can take more bytes, retrying EINTR; returns 0 or the errno that stopped it.
int waitWritable(int fd) {
    pollfd out{.fd = fd, .events = POLLOUT, .revents = 0};
    while (poll(&out, 1, -1) < 0)
        if (errno != EINTR)
            return errno;
    return 0;
}

// After a write's EAGAIN, waits until fd can take more if it is non-blocking; on a blocking fd
// EAGAIN means a send timeout (SO_SNDTIMEO) its owner set has run out, which ends the write.
// Returns 0 or the errno that stopped it.
int waitAfterEagain(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0)
        return errno;
    if ((flags & O_NONBLOCK) == 0)
        return EAGAIN;
    return waitWritable(fd);
}

// Writes all of buf to fd, retrying EINTR and waiting out a full non-blocking fd;
// returns 0 or the errno that stopped it.
int writeAll(int fd, const char *buf, std::size_t len) {
    while (len > 0) {
        const ssize_t n = write(fd, buf, len);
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
        buf += n;
        len -= static_cast<std::size_t>(n);
    }
    return 0;
}

// Closes fd; returns 0 or the errno. Network and FUSE filesystems may report a lost write only
// here. Linux frees fd even when the close is interrupted, so musl's close() calls EINTR a
// success; but the flush it cut short may not have finished, so ask the kernel itself.
int closeChecked(int fd) { return syscall(SYS_close, fd) == 0 ? 0 : errno; }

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

// Reports a failed write or close of standard output as one line on standard error.
void reportWriteError(int err) {
    constexpr std::string_view prefix = "syscall_amd64: write error: ";
    std::array<char, 256> message{};
    const char *reason = std::strerror(err);
    const std::size_t prefixLen = prefix.size();
    const std::size_t reasonLen = std::min(std::strlen(reason), message.size() - prefixLen - 1);
    std::memcpy(message.data(), prefix.data(), prefixLen);
    std::memcpy(message.data() + prefixLen, reason, reasonLen);
    message[prefixLen + reasonLen] = '\n';
    (void)writeAll(STDERR_FILENO, message.data(), prefixLen + reasonLen + 1);
}

#ifdef SYSCALL_AMD64_PROTECT_RELRO
// Makes the pages of PT_GNU_RELRO read-only, as a loader would; static musl binaries have none.
void protectRelro() {
    const std::uintptr_t phdrAddress = getauxval(AT_PHDR);
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the kernel gives the address as a number
    const auto *phdrs = reinterpret_cast<const ElfW(Phdr) *>(phdrAddress);
    const std::size_t count = getauxval(AT_PHNUM);
    const std::uintptr_t pageMask = ~(std::uintptr_t{getauxval(AT_PAGESZ)} - 1);
    std::uintptr_t bias = 0;
    for (std::size_t i = 0; i < count; ++i)
        if (phdrs[i].p_type == PT_PHDR)
            bias = phdrAddress - phdrs[i].p_vaddr;
    for (std::size_t i = 0; i < count; ++i) {
        if (phdrs[i].p_type != PT_GNU_RELRO)
            continue;
        const std::uintptr_t start = (bias + phdrs[i].p_vaddr) & pageMask;
        const std::uintptr_t end = (bias + phdrs[i].p_vaddr + phdrs[i].p_memsz) & pageMask;
        // Hardening, not output: a refusal here must not cost the line.
        if (end > start) {
            void *first = reinterpret_cast<void *>(start); // NOLINT(performance-no-int-to-ptr)
            (void)mprotect(first, end - start, PROT_READ);
        }
    }
}
#else
// A loader, or glibc's static start-up, has already done it.
void protectRelro() {}
#endif

} // namespace

int main() {
    protectRelro();
    int err = writeAll(STDOUT_FILENO, LINE.data(), LINE.size());
    if (err == 0)
        err = closeChecked(STDOUT_FILENO);
    if (err == 0)
        return 0;
    if (err == EPIPE)
        raiseSigpipe();
    reportWriteError(err);
    return 1;
}
