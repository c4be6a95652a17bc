/*
 * Runs a program in a forked child with its standard streams on memory files, waits for it plainly
 * or steps through its system calls with ptrace, and gathers status, output and recorded calls in
 * one Result. The parent builds argv and envp before the fork; the child redirects, applies the
 * test's setup and execs, and tells of its own failures by exit status. Around that core stand
 * matchers that explain a Result, cached reference runs, a pipe kept full until its reader thread
 * is let go, and setups for the child such as limits and seccomp filters.
 */
#include "harness.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

namespace harness {
namespace {

// A run that makes this many system calls is looping, not writing one line.
constexpr std::size_t maxCalls = 1000;

// Reads errno, so it must come straight after the failed call, before anything else can change it.
[[noreturn]] void fail(const char *what) { throw std::system_error(errno, std::generic_category(), what); }

// The argv or envp form of strings, which must outlive it.
std::vector<char *> pointersTo(std::vector<std::string> &strings) {
    // The exec calls find the end of these arrays by a null pointer, hence the extra slot; no
    // strings at all give that null alone.
    std::vector<char *> pointers;
    pointers.reserve(strings.size() + 1);
    for (std::string &text : strings)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The child's side: redirect, apply the test's setup, then exec the program with argv and envp,
// made before the fork (null envp: the test's own), since a child of a process with threads may
// find the allocator's lock held by one that is gone.
[[noreturn]] void startChild(const Options &options, int inFd, int outFd, int errFd, char *const *argv,
                             char *const *envp) {
    // The memory files are close-on-exec, but dup2 leaves that flag off its copies, so these
    // outlive the exec.
    if (dup2(inFd, STDIN_FILENO) < 0 || dup2(outFd, STDOUT_FILENO) < 0 || dup2(errFd, STDERR_FILENO) < 0)
        _exit(setupFailed);

    // Start from default signal state; a test that wants otherwise says so in setup.
    sigset_t none;
    (void)sigemptyset(&none);
    (void)sigprocmask(SIG_SETMASK, &none, nullptr);
    (void)signal(SIGPIPE, SIG_DFL);
    (void)signal(SIGXFSZ, SIG_DFL);
    (void)alarm(runSeconds);

    // Comes after the defaults above, so what a setup changes stands; exec then carries ignored
    // signals, the blocked mask, the alarm and resource limits over to the program.
    if (options.setup)
        options.setup();
    // A group of its own, which the run's end sweeps, since an alarm does not pass to children;
    // a setup's session is one already.
    (void)setpgid(0, 0);

    // Asked for after the setup, so that the setup's own calls are not traced. From here a
    // successful exec stops the child with SIGTRAP, the first stop traceChild waits for.
    if (options.trace && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) < 0)
        _exit(setupFailed);
    if (envp != nullptr)
        (void)execve(argv[0], argv, envp);
    else
        (void)execv(argv[0], argv);
    // Reached only when exec failed. _exit runs none of the exit handlers and flushes none of the
    // stdio buffers copied from the test process.
    _exit(setupFailed);
}

std::string signalName(int sig) {
    // Gives the name without its prefix, such as PIPE, or null for a number it has no name for.
    const char *abbreviation = sigabbrev_np(sig);
    return abbreviation != nullptr ? std::string("SIG") + abbreviation : "signal " + std::to_string(sig);
}

int waitFor(pid_t pid) {
    int status = 0;
    // A signal handled by the test process can interrupt the wait, which is then simply made
    // again.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            fail("waitpid");
    return status;
}

void setRegs(pid_t pid, const user_regs_struct &regs) {
    if (ptrace(PTRACE_SETREGS, pid, nullptr, &regs) < 0)
        fail("PTRACE_SETREGS");
}

// Whether the fault applies to the call in regs: a call of its system call, on standard output
// where the first argument is a descriptor (poll's is not).
bool faultApplies(const Fault &fault, const user_regs_struct &regs) {
    // On x86-64 orig_rax keeps the call's number and rdi its first argument. cmp_equal compares by
    // value even where one side is signed and the other is not.
    return std::cmp_equal(regs.orig_rax, fault.syscall) &&
           (fault.syscall == SYS_poll || regs.rdi == STDOUT_FILENO);
}

// Follows the child's system calls to its end, recording them and applying faults.
int traceChild(pid_t pid, const Options &options, Result &result) {
    int status = waitFor(pid); // the stop after execve
    // The child ended before its exec, as after a failed setup, so there are no calls to follow.
    if (!WIFSTOPPED(status))
        return status;
    // TRACESYSGOOD adds 0x80 to the signal number of system call stops, which tells them from a
    // real SIGTRAP; EXITKILL ends the child if the tracer dies.
    if (ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) < 0)
        fail("PTRACE_SETOPTIONS");

    // Entry and exit stops look alike in the wait status, so the loop tells them apart by taking
    // turns.
    bool atEntry = true;
    const Fault *fault = nullptr; // for the call in progress
    std::size_t nextFault = 0;
    bool inspected = false;
    // A signal stop holds the signal back until the next PTRACE_SYSCALL passes it on; 0 passes
    // none.
    int signalToDeliver = 0;
    for (;;) {
        if (ptrace(PTRACE_SYSCALL, pid, nullptr, signalToDeliver) < 0)
            fail("PTRACE_SYSCALL");
        signalToDeliver = 0;
        status = waitFor(pid);
        if (WIFEXITED(status) || WIFSIGNALED(status))
            return status;
        // A signal stop can fall between two system call stops. It skips the flip of atEntry
        // below, or entries and exits would be swapped from then on.
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            signalToDeliver = WSTOPSIG(status);
            continue;
        }

        user_regs_struct regs{};
        if (ptrace(PTRACE_GETREGS, pid, nullptr, &regs) < 0)
            fail("PTRACE_GETREGS");
        const long syscall = static_cast<long>(regs.orig_rax);
        if (atEntry) {
            // Recorded before a fault is applied, so the lists show what the program asked for, a
            // write's full count included.
            result.syscalls.push_back(syscall);
            if (syscall == SYS_write) {
                // The result stays 0 until the exit stop fills it in.
                result.writes.push_back(
                    {.fd = static_cast<int>(regs.rdi), .buf = regs.rsi, .count = regs.rdx, .result = 0});
                // The hook runs once, while the child is stopped at the entry of the write, before
                // any byte of it has gone out.
                if (!inspected && std::cmp_equal(regs.rdi, options.atFirstWriteTo) && options.atFirstWrite) {
                    inspected = true;
                    options.atFirstWrite(pid);
                }
            }
            // Faults are used up in order, one for each call that matches. The next one waits for
            // its match and holds back those behind it, even if a later one would apply now.
            const bool faulted =
                nextFault < options.faults.size() && faultApplies(options.faults[nextFault], regs);
            fault = faulted ? &options.faults[nextFault++] : nullptr;
            if (fault != nullptr) {
                // Tested for presence, so a faked 0 counts too. With an invalid number the kernel
                // makes no call, and the fake goes into rax at the exit stop. Otherwise the third
                // argument, a write's count, is lowered: with a limit of 5 a write of 12 bytes
                // becomes a real write of 5.
                if (fault->fakeResult)
                    regs.orig_rax = static_cast<unsigned long long>(-1); // skip the call itself
                else
                    regs.rdx = std::min<unsigned long long>(regs.rdx, fault->limit);
                setRegs(pid, regs);
            }
        } else {
            if (fault != nullptr && fault->fakeResult) {
                regs.rax = static_cast<unsigned long long>(*fault->fakeResult);
                setRegs(pid, regs);
            }
            // Each exit follows its own entry, so the last recorded call is the one ending. A
            // faked result is recorded as the program sees it, and an error in the kernel's form,
            // such as -EFBIG.
            if (result.syscalls.back() == SYS_write)
                result.writes.back().result = static_cast<long>(regs.rax);
            if (result.syscalls.size() >= maxCalls) {
                // Tells this SIGKILL, which the tracer sends, from one the run met by itself.
                result.runaway = true;
                (void)kill(pid, SIGKILL);
                // The killed child must still be reaped, and this gives its final status.
                return waitFor(pid);
            }
        }
        atEntry = !atEntry;
    }
}

#ifdef SYSCALL_AMD64_SKIP_LOG
// The first line of each skip's reason goes to the build's skip log, for the summary ctest
// prints after the run; or to the file SYSCALL_AMD64_SKIP_LOG names, nowhere where it is empty.
class SkipLog : public testing::EmptyTestEventListener {
    void OnTestPartResult(const testing::TestPartResult &part) override {
        const char *named = std::getenv("SYSCALL_AMD64_SKIP_LOG");
        const char *path = named != nullptr ? named : SYSCALL_AMD64_SKIP_LOG;
        if (!part.skipped() || *path == '\0')
            return;
        const std::string message = part.message();
        // A message of one line has no newline; find then gives npos and substr takes it whole.
        std::string line = message.substr(0, message.find('\n'));
        line = (line.empty() ? "no reason given" : line) + "\n";
        // With O_APPEND and a single write for the line, test processes that share the log add to
        // its end and do not overwrite each other. A log that cannot be opened is passed over, so
        // it fails no test.
        const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            [[maybe_unused]] const ssize_t written = write(fd, line.data(), line.size());
            (void)close(fd);
        }
    }
};

// gtest_main runs the tests; the listener joins them before it does.
const bool skipLogged = [] {
    // The list owns what is appended to it and deletes it, so nothing here does.
    testing::UnitTest::GetInstance()->listeners().Append(
        new SkipLog); // NOLINT(cppcoreguidelines-owning-memory)
    return true;
}();
#endif

} // namespace

testing::AssertionResult Result::exitedWith(int code) const {
    // WEXITSTATUS means something only after WIFEXITED, so a run killed by a signal fails here
    // whatever the code.
    if (WIFEXITED(status) && WEXITSTATUS(status) == code)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << ending(*this) << ", not exited " << code;
}

testing::AssertionResult Result::endedAs(const Result &other) const {
    // The first line alone: after it, a broken run may write whatever its memory held.
    const auto said = [](const Result &run) { return run.err.substr(0, run.err.find('\n')); };
    // Compares the raw wait status, so exit code, killing signal and core dump flag must all
    // agree.
    if (status == other.status && said(*this) == said(other))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << ending(*this) << ", where a plain run " << ending(other);
}

testing::AssertionResult Result::killedBy(int sig) const {
    if (WIFSIGNALED(status) && WTERMSIG(status) == sig)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << ending(*this) << ", not killed by " << signalName(sig);
}

std::vector<WriteCall> Result::writesTo(int fd) const {
    // The copies keep the order of the calls, so a test can index them as first write, second
    // write.
    std::vector<WriteCall> picked;
    std::ranges::copy_if(writes, std::back_inserter(picked),
                         [fd](const WriteCall &call) { return call.fd == fd; });
    return picked;
}

Result run(const Options &options) {
    // Memory files, unlike pipes, do not fill up and block the child, so the parent can wait for
    // the end first and read afterwards.
    const MemFile in(options.input);
    const MemFile out;
    const MemFile err;
    Result result;
    // The path comes first, as argv[0] is also what the child execs.
    std::vector<std::string> args{options.program};
    args.insert(args.end(), options.args.begin(), options.args.end());
    // args and env must live past the fork, since the pointer vectors point into their strings. An
    // env that is set but empty gives the program an empty environment; an unset one leaves it the
    // test's own.
    std::vector<std::string> env = options.env.value_or(std::vector<std::string>{});
    const std::vector<char *> argv = pointersTo(args);
    const std::vector<char *> envp = pointersTo(env);
    const pid_t pid = fork();
    if (pid < 0)
        fail("fork");
    if (pid == 0)
        startChild(options, in.fd(), out.fd(), err.fd(), argv.data(), options.env ? envp.data() : nullptr);
    result.status = options.trace ? traceChild(pid, options, result) : waitFor(pid);
    (void)kill(-pid, SIGKILL); // what the run left behind, as a shell's child after the alarm
    // The text is cut at maxCaptured while outSize is the file's full length, so a flood of output
    // shows without being loaded whole.
    result.out = out.contents(maxCaptured);
    result.outSize = out.size();
    result.err = err.contents(maxCaptured);
    return result;
}

std::string contentsOf(const std::string &path) {
    // A file that cannot be opened gives an empty string, just as an empty file does; expectedLine
    // turns that into an error.
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

const std::string &expectedLine() {
    // Read on first use and then kept. A throw leaves the static unset, so the next call tries
    // again.
    static const std::string line = [] {
        std::string text = contentsOf(SYSCALL_AMD64_EXPECTED_LINE);
        if (text.empty())
            throw std::runtime_error("no line in " SYSCALL_AMD64_EXPECTED_LINE);
        return text;
    }();
    return line;
}

const Result &plainRun() {
    // The program runs on the first call only; later callers in the same process share that
    // Result.
    static const Result plain = run();
    return plain;
}

const std::string &plainOutput() { return plainRun().out; }

// The limit counts bytes of the input, not characters shown, and dots after the closing quote mark
// a cut. A byte such as 0x1b becomes \x1b, its high four bits picking the 1 and its low four the
// b.
std::string quoted(const std::string &bytes, std::size_t limit) {
    std::string shown = "\"";
    for (const char c : bytes.substr(0, limit)) {
        // A plain char may be negative from 0x80 up, which would break the range test and index
        // outside the digits.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n')
            shown += "\\n";
        else if (c == '"' || c == '\\')
            shown += std::string("\\") + c;
        else if (byte < 0x20 || byte > 0x7e)
            shown += "\\x" + std::string(1, "0123456789abcdef"[byte >> 4]) + "0123456789abcdef"[byte & 0xf];
        else
            shown += c;
    }
    return shown + (bytes.size() > limit ? "\"..." : "\"");
}

testing::AssertionResult holds(const std::string &text, const std::string &part, const std::string &what) {
    if (text.find(part) != std::string::npos)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << what << " does not say " << quoted(part, 200);
}

testing::AssertionResult sameBytes(const std::string &got, const std::string &wanted) {
    if (got == wanted)
        return testing::AssertionSuccess();
    // Stops at the end of the shorter text, so where one is a prefix of the other the difference
    // is reported at the shorter one's length.
    const auto differ = std::ranges::mismatch(got, wanted);
    const auto at = static_cast<std::size_t>(differ.in1 - got.begin());
    constexpr std::size_t around = 16;
    // Begins 16 bytes ahead of the difference, or at 0 where the unsigned subtraction would wrap.
    // A difference at byte 40 shows bytes 24 to 55, one at byte 5 shows 0 to 31.
    const std::size_t from = at > around ? at - around : 0;
    return testing::AssertionFailure()
           << got.size() << " bytes where " << wanted.size()
           << " were expected, the first difference at byte " << at << ": "
           << quoted(got.substr(std::min(from, got.size())), 2 * around) << " where "
           << quoted(wanted.substr(std::min(from, wanted.size())), 2 * around) << " was expected";
}

std::string endOf(int status) {
    if (WIFEXITED(status))
        return "exited " + std::to_string(WEXITSTATUS(status));
    // Asked before the general signal case: the alarm set in startChild survives the exec and is
    // the run's time limit.
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
        return "did not end within " + std::to_string(runSeconds) + " s (killed by SIGALRM)";
    if (WIFSIGNALED(status))
        return "killed by " + signalName(WTERMSIG(status));
    return "ended with status " + std::to_string(status);
}

std::string ending(const Result &result) {
    const std::string ended = endOf(result.status);
    std::string said = result.err;
    // Drops one final newline, so that standard error holding nothing else counts as nothing said.
    if (said.ends_with('\n'))
        said.pop_back();
    return said.empty() ? ended : ended + " saying " + quoted(said, 200);
}

const char *ptraceRefused() {
    // Found out once per process by a child that asks to be traced and then stops itself. waitpid
    // without WUNTRACED reports a stop only for a traced child, so a stopped status proves that
    // tracing works. Null stands for that; otherwise the pointer is into this static string and
    // stays valid.
    static const std::string why = [] {
        const pid_t pid = fork();
        if (pid < 0)
            fail("fork");
        if (pid == 0) {
            if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) < 0)
                _exit(errno);
            (void)raise(SIGSTOP);
            _exit(0);
        }
        const int status = waitFor(pid);
        if (WIFSTOPPED(status)) {
            (void)kill(pid, SIGKILL);
            (void)waitFor(pid);
            return std::string();
        }
        // The child's exit status is the errno ptrace gave it, so strerror can name the cause.
        const std::string cause = WIFEXITED(status) ? std::strerror(WEXITSTATUS(status))
                                                    : "killed by signal " + std::to_string(WTERMSIG(status));
        return "this host refuses ptrace, which the test's tracer needs (PTRACE_TRACEME: " + cause + ")";
    }();
    return why.empty() ? nullptr : why.c_str();
}

std::size_t Result::callsOf(long syscall) const {
    // Counts calls at their entry, those a fault skipped included. Only the tracer fills the list,
    // so an untraced run counts 0.
    return static_cast<std::size_t>(std::count(syscalls.begin(), syscalls.end(), syscall));
}

std::string writeError(int err) {
    // Keeps one reason per errno, so the helper program runs once for each. A failed helper throws
    // before anything is stored.
    static std::map<int, std::string> reasons;
    auto found = reasons.find(err);
    if (found == reasons.end()) {
        const Result said = run({.program = SYSCALL_AMD64_STRERROR_PATH, .args = {std::to_string(err)}});
        if (!said.exitedWith(0))
            throw std::runtime_error("the strerror helper failed");
        found = reasons.emplace(err, said.out).first;
    }
    return "syscall_amd64: write error: " + found->second;
}

MemFile::MemFile(const std::string &contents) : fd_(memfd_create("syscall_amd64", MFD_CLOEXEC)) {
    if (fd_ < 0)
        fail("memfd_create");
    for (std::size_t done = 0; done < contents.size();) {
        // pwrite leaves the file's own offset at 0, so a child given this descriptor as standard
        // input reads from the start. A short write moves done on by what was taken, and an
        // interrupted one is tried again.
        const ssize_t n =
            pwrite(fd_, contents.data() + done, contents.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno != EINTR)
            fail("pwrite");
        if (n > 0)
            done += static_cast<std::size_t>(n);
    }
}

MemFile::~MemFile() { (void)close(fd_); }

std::string MemFile::contents(std::size_t limit) const {
    std::string text;
    std::array<char, 4096> chunk{};
    off_t offset = 0;
    for (;;) {
        // pread does not depend on the offset, which the child's writes have moved. Once the text
        // reaches the limit the request is for 0 bytes, which ends the loop as the end of the file
        // does: a limit of 5000 asks for 4096, then 904, then 0.
        const ssize_t n = pread(fd_, chunk.data(), std::min(chunk.size(), limit - text.size()), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail("pread");
        if (n == 0)
            return text;
        text.append(chunk.data(), static_cast<std::size_t>(n));
        offset += n;
    }
}

std::size_t MemFile::size() const {
    struct stat file{};
    if (fstat(fd_, &file) != 0)
        fail("fstat");
    return static_cast<std::size_t>(file.st_size);
}

FullPipe::FullPipe(std::chrono::milliseconds late, bool untilReleased) {
    std::array<int, 2> ends{};
    // Nonblocking, so that filling the pipe below ends with EAGAIN instead of hanging.
    if (pipe2(ends.data(), O_NONBLOCK | O_CLOEXEC) != 0)
        fail("pipe2");
    readEnd_ = ends[0];
    writeEnd_ = ends[1];
    // Makes the read end blocking again; otherwise the reader would meet EAGAIN on an empty pipe
    // and give up before later data came.
    if (fcntl(readEnd_, F_SETFL, 0) != 0)
        fail("fcntl");
    const std::array<char, 4096> zeros{};
    // Whole blocks first, then single bytes for room too small to take a block. filler_ keeps what
    // went in, since the reader gets those bytes ahead of anything written later.
    for (const std::size_t size : {zeros.size(), std::size_t{1}})
        for (ssize_t n = 0; (n = write(writeEnd_, zeros.data(), size)) > 0;)
            filler_.append(zeros.data(), static_cast<std::size_t>(n));
    if (errno != EAGAIN)
        fail("filling a pipe");
    // Started last, when the descriptors it uses are ready. read_ belongs to this thread until
    // drained() has joined it, so it needs no lock.
    reader_ = std::thread([this, late, go = go_.get_future()] {
        go.wait();
        std::this_thread::sleep_for(late);
        std::array<char, 4096> chunk{};
        // A 0 means the end of the file, which comes only when every copy of the write end is
        // closed, a child's included.
        for (ssize_t n = 0; (n = read(readEnd_, chunk.data(), chunk.size())) != 0;)
            if (n > 0)
                read_.append(chunk.data(), static_cast<std::size_t>(n));
            else if (errno != EINTR)
                return;
    });
    if (!untilReleased)
        release();
}

void FullPipe::release() {
    // A promise can be set once and throws the second time, while drained() and the destructor
    // both release again.
    if (!released_)
        go_.set_value();
    released_ = true;
}

std::string FullPipe::drained() {
    // The reader cannot start before the release nor finish before the write end is closed, so
    // both must come ahead of the join. A second call finds this done and returns the same bytes.
    release();
    if (writeEnd_ >= 0)
        (void)close(writeEnd_);
    writeEnd_ = -1;
    if (reader_.joinable())
        reader_.join();
    return read_;
}

// Goes through drained(), because destroying a thread not yet joined would terminate the process;
// the read end is closed once the reader no longer uses it.
FullPipe::~FullPipe() {
    (void)drained();
    (void)close(readEnd_);
}

void reopen(int fd, const char *path, int flags) {
    const int opened = open(path, flags);
    if (opened < 0 || dup2(opened, fd) < 0)
        _exit(setupFailed);
    // Where fd was closed before, open may return that very number, and closing it would undo the
    // redirection.
    if (opened != fd)
        (void)close(opened);
}

void noCoreDump() {
    // With the hard limit at 0 as well, an unprivileged program cannot raise it again.
    const rlimit noCore{.rlim_cur = 0, .rlim_max = 0};
    (void)setrlimit(RLIMIT_CORE, &noCore);
}

void toBrokenPipe() {
    std::array<int, 2> ends{};
    // With its only read end closed below, a write to this pipe raises SIGPIPE, or fails with
    // EPIPE where that signal is ignored.
    if (pipe(ends.data()) != 0 || dup2(ends[1], STDOUT_FILENO) < 0)
        _exit(setupFailed);
    (void)close(ends[0]);
    // Where the write end already is standard output, closing it would leave none.
    if (ends[1] != STDOUT_FILENO)
        (void)close(ends[1]);
}

void capFileSize(std::size_t bytes, bool ignoreSigxfsz) {
    // The default action of SIGXFSZ dumps core, so dumps are turned off first. With the signal
    // ignored, a write at the limit fails with EFBIG instead; one that crosses it is cut short, so
    // a cap of 100 lets the first 100 bytes through.
    noCoreDump();
    (void)signal(SIGXFSZ, ignoreSigxfsz ? SIG_IGN : SIG_DFL);
    const rlimit limit{.rlim_cur = bytes, .rlim_max = bytes};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        _exit(setupFailed);
}

void refuseCalls(const std::vector<long> &calls) {
    // Loads the call's number, which each pair of instructions below compares with one refused
    // call. Two calls make six instructions: the load, two pairs and the final allow.
    std::vector<sock_filter> program{BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
    for (const long call : calls) {
        // The last two operands say how many instructions to skip: 0 on a match, which leads to
        // the EPERM return, else 1, past it to the next pair.
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(call), 0, 1));
        program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM));
    }
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog filter{.len = static_cast<unsigned short>(program.size()), .filter = program.data()};
    // An unprivileged process may install a filter only after giving up new privileges. Both
    // settings survive exec, so they bind the program too.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0)
        _exit(noFilter);
}

// Under this filter PTRACE_TRACEME and unshare both fail with EPERM, so ptraceRefused() in a
// program run this way gives a reason instead of null.
void refusePtraceAndNamespaces() { refuseCalls({SYS_ptrace, SYS_unshare}); }

} // namespace harness
