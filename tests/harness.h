// Runs the built program in a child process, optionally under a ptrace tracer.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace harness {

// The line the program must print, from tests/line.txt: spelt out apart from its tables, and the
// line the seccomp example's tests make their filter from.
const std::string &expectedLine();

struct Result;

// A plain run of the program, once. Tests of how it writes compare with this, so that one test
// alone judges the line itself.
const Result &plainRun();
const std::string &plainOutput();

// The whole of the file at path, as bytes; empty where it cannot be read.
std::string contentsOf(const std::string &path);

// bytes in double quotes as C writes them, cut after limit bytes.
std::string quoted(const std::string &bytes, std::size_t limit);

// Success where text holds part; else a failure that quotes part and where to look.
testing::AssertionResult holds(const std::string &text, const std::string &part, const std::string &what);

// Success where got is wanted; else both sizes, the first byte that differs and a few bytes of
// each around it, never both whole.
testing::AssertionResult sameBytes(const std::string &got, const std::string &wanted);

// How long a run may take: then SIGALRM, which the program does not catch, ends it, and the
// test that ran it fails saying the run did not end.
constexpr unsigned runSeconds = 5;

// How much of a run's output is kept; a runaway run's is cut there.
constexpr std::size_t maxCaptured = 1 << 16;

// What the tracer does to one system call: cap a write's count, or skip the call and fake a result.
// Faults apply in order, each to the next call of its system call; a write or a close counts
// only when it is on standard output.
struct Fault {
    long syscall = SYS_write;
    std::size_t limit = SIZE_MAX;
    std::optional<long> fakeResult; // -errno or 0
};

// One write(2) as the tracer saw it: the program's own arguments and the result it got.
struct WriteCall {
    int fd;
    std::uintptr_t buf;
    std::size_t count;
    long result;
};

struct Options {
    std::string program = SYSCALL_AMD64_PATH;
    std::vector<std::string> args;               // after argv[0]
    std::optional<std::vector<std::string>> env; // unset: inherit the test's
    std::string input;                           // standard input
    std::function<void()> setup;                 // in the child, after the capture redirections
    bool trace = false;
    std::vector<Fault> faults;
    // When traced: given the program's pid while it is stopped entering its first write to
    // atFirstWriteTo, standard output unless set otherwise, after all of its start-up.
    int atFirstWriteTo = STDOUT_FILENO;
    std::function<void(pid_t)> atFirstWrite;
};

struct Result {
    std::string out;               // what reached standard output, up to maxCaptured bytes
    std::size_t outSize = 0;       // all of it
    std::string err;               // up to maxCaptured bytes
    int status = 0;                // as from waitpid
    std::vector<WriteCall> writes; // every write(2), when traced
    std::vector<long> syscalls;    // the number of every system call entered, when traced
    bool runaway = false;          // the tracer killed a run that kept making system calls

    // Success, or a failure that says how the run did end, and what it said on standard error.
    testing::AssertionResult exitedWith(int code) const;
    testing::AssertionResult killedBy(int sig) const;
    // Success where this run ended as other did, saying the same first line.
    testing::AssertionResult endedAs(const Result &other) const;
    std::vector<WriteCall> writesTo(int fd) const;
    std::size_t callsOf(long syscall) const;
};

Result run(const Options &options = {});

// How a run ended, as "exited 1", "killed by SIGPIPE" or "did not end within 5 s", and what it
// said on standard error.
std::string ending(const Result &result);
std::string endOf(int status); // without what it said

// Why this host will not let the tests trace a child, such as a seccomp profile or Yama's
// ptrace_scope; null where it will.
const char *ptraceRefused();

// Skips the calling test where tracing is refused, naming the cause. An else after it is a
// compile error, not an else of its own if.
#define HARNESS_REQUIRE_PTRACE()                                      \
    if (const char *why = harness::ptraceRefused(); why == nullptr) { \
    } else                                                            \
        GTEST_SKIP() << why

// The child's exit status when it could not be set up to run the program.
constexpr int setupFailed = 127;

// In a setup: opens path on descriptor fd, or ends the child as not set up.
void reopen(int fd, const char *path, int flags);

// The child's exit status where refuseCalls could not load its filter.
constexpr int noFilter = 124;

// In a setup: from here on every call of calls fails with EPERM, as under a container's profile.
void refuseCalls(const std::vector<long> &calls);
// Every ptrace(2) and unshare(2).
void refusePtraceAndNamespaces();

// In a setup or a child: a run that a signal ends leaves no core file behind.
void noCoreDump();

// In a setup: standard output becomes a pipe whose read end is closed.
void toBrokenPipe();

// In a setup: no file can grow past bytes, with SIGXFSZ ignored or at its default action, and
// no core file is written.
void capFileSize(std::size_t bytes, bool ignoreSigxfsz);

// "syscall_amd64: write error: <strerror(err)>\n", in the words of the program's own C library.
std::string writeError(int err);

// Names each case of a parameterised test after the case's own name.
struct CaseName {
    template <typename Param> std::string operator()(const testing::TestParamInfo<Param> &param) const {
        return param.param.name;
    }
};

// An anonymous file in memory, so no test depends on a writable TMPDIR; the descriptor lives
// as long as the object.
class MemFile {
  public:
    explicit MemFile(const std::string &contents = "");
    MemFile(const MemFile &) = delete;
    MemFile &operator=(const MemFile &) = delete;
    ~MemFile();
    int fd() const { return fd_; }
    std::string contents(std::size_t limit = SIZE_MAX) const;
    std::size_t size() const;

  private:
    int fd_;
};

// A non-blocking pipe filled until it takes not one byte more, read from its start on a thread
// of its own after a delay, as by a parent that shares its output and reads late.
class FullPipe {
  public:
    // Reading starts late after the pipe is full, or, where untilReleased, late after release():
    // a tracer's atFirstWrite releases it, so that the first write meets a full pipe however
    // slowly the program starts.
    explicit FullPipe(std::chrono::milliseconds late, bool untilReleased = false);
    FullPipe(const FullPipe &) = delete;
    FullPipe &operator=(const FullPipe &) = delete;
    ~FullPipe();
    int writeEnd() const { return writeEnd_; }
    const std::string &filler() const { return filler_; }
    void release();
    // Closes the write end, and returns all that was read once every writer has closed it.
    std::string drained();

  private:
    std::promise<void> go_;
    bool released_ = false;
    int readEnd_ = -1;
    int writeEnd_ = -1;
    std::string filler_;
    std::string read_;
    std::thread reader_;
};

} // namespace harness
