/*
 * Runs the example, the fixture and the trial as child processes through harness::run and returns
 * how each ended and what it printed. Work that many tests share is done once per test process and
 * kept in function-local statics: the run on the expected line, the reasons drawn from it, and the
 * in-memory program copies. The reasons build on one another, as lineLacks asks filterFails first
 * and both rest on that single run. Code that runs as a setup is in the child, so it reports
 * trouble through hostRefuses, which exits, rather than by throwing.
 */
#include "seccomp_harness.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace seccomp {
namespace {

constexpr uid_t nobodyId = 65534;

struct Copy {
    std::string path; // empty where there is none
    std::string why;  // why not
    int fd;           // the copy's, or -1
};

// A copy in memory of the program at path, at a path any user may execute, made once.
const Copy &copyInMemory(const std::string &path) {
    // A refused copy is remembered too, so it is not tried again. Map nodes do not move, so a
    // returned reference stays good when another path is added.
    static std::map<std::string, Copy> copies;
    if (const auto found = copies.find(path); found != copies.end())
        return found->second;
    // Reads errno when called, so nothing that may change errno can come between the failing call
    // and this.
    const auto refused = [](const char *what) {
        return Copy{.path = "", .why = what + std::string(": ") + std::strerror(errno), .fd = -1};
    };
    const auto copied = [&]() -> Copy {
        const std::string bytes = harness::contentsOf(path);
        if (bytes.empty())
            return refused("read it");
        const int writable = memfd_create("syscall_amd64_copy", MFD_CLOEXEC);
        if (writable < 0)
            return refused("memfd_create");
        // A write may take fewer bytes than offered; the next one starts where it stopped.
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = write(writable, bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                return refused("write");
            done += static_cast<std::size_t>(n);
        }
        // The kernel runs no file that is open for writing.
        const int fd = open(("/proc/self/fd/" + std::to_string(writable)).c_str(), O_RDONLY | O_CLOEXEC);
        (void)close(writable);
        if (fd < 0 || fchmod(fd, 0755) != 0)
            return refused("reopen it to run");
        // The descriptor stays open because the path is good only while it is. /proc/self means
        // whichever process uses the path, and a forked child has the same descriptor under the
        // same number.
        return {.path = "/proc/self/fd/" + std::to_string(fd), .why = "", .fd = fd};
    };
    return copies.emplace(path, copied()).first->second;
}

// The program at path as user runs it: from a copy in memory as nobody, which uid 65534
// reaches wherever the build tree lives.
std::string runnable(const std::string &path, const User &user) {
    return user.nobody ? copyInMemory(path).path : path;
}

// The example run once on tests/line.txt.
const harness::Result &madeOfTheLine() {
    static const harness::Result made = filterOf(harness::expectedLine());
    return made;
}

void becomeNobody() {
    // The groups and gid go first: once setuid has given up root, the process may no longer change
    // them.
    if (setgroups(0, nullptr) != 0 || setgid(nobodyId) != 0 || setuid(nobodyId) != 0)
        hostRefuses("let root become uid 65534");
}

} // namespace

const std::string &filterFails() {
    static const std::string why = [] {
        const harness::Result &made = madeOfTheLine();
        // Exit status 0 is not enough: a message on standard error or an empty output also counts
        // as no filter.
        return made.exitedWith(0) && made.err.empty() && !made.out.empty()
                   ? ""
                   : "the example makes no filter of tests/line.txt: " + harness::ending(made);
    }();
    return why;
}

const std::string &lineLacks() {
    static const std::string why = []() -> std::string {
        if (!filterFails().empty())
            return filterFails();
        std::string lacked;
        std::set<std::string> fields;
        std::istringstream line(harness::expectedLine().substr(0, harness::expectedLine().find('\n')));
        for (std::string field; std::getline(line, field, ',');)
            fields.insert(field);
        const harness::Result needs =
            harness::run({.program = SYSCALL_AMD64_UNDER_FILTER_PATH, .args = {"-", "needs"}});
        if (!needs.exitedWith(0) || needs.out.empty())
            return "tests/seccomp/under_filter.c does not say which calls it needs: " +
                   harness::ending(needs);
        std::istringstream calls(needs.out);
        // Numbers are compared as whole text, so 60 is not found in a field 160. A line "exit=60"
        // with no such field adds "exit (60)". Without an equals sign, npos + 1 wraps to 0, so the
        // whole line serves as both name and number and is reported as lacking.
        for (std::string call; std::getline(calls, call);)
            if (const std::size_t equals = call.find('=');
                equals == std::string::npos || !fields.contains(call.substr(equals + 1)))
                lacked += (lacked.empty() ? "" : ", ") + call.substr(0, equals) + " (" +
                          call.substr(equals + 1) + ")";
        return lacked.empty()
                   ? ""
                   : "tests/line.txt lacks " + lacked +
                         ", which tests/seccomp/under_filter.c makes under the filter: tests/line.txt is "
                         "not the program's line";
    }();
    return why;
}

harness::Result filterOf(const std::string &input, std::function<void()> setup) {
    return harness::run(
        {.program = SYSCALL_AMD64_SECCOMP_FILTER_PATH, .input = input, .setup = std::move(setup)});
}

const std::string &filterOfTheLine() {
    // A test that did not skip on filterFails gets the reason as an exception here, not an empty
    // filter to load.
    if (!filterFails().empty())
        throw std::runtime_error(filterFails());
    return madeOfTheLine().out;
}

void hostRefuses(std::string_view what) {
    // The message is built before the write, which could change errno. _exit then leaves without
    // flushing stdio buffers or running exit handlers inherited from the test process.
    const std::string line = "this host will not " + std::string(what) + ": " + std::strerror(errno) + "\n";
    [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, line.data(), line.size());
    _exit(shutByTheHost);
}

void PrintTo(const User &user, std::ostream *os) { *os << user.name; }

std::string unavailable(const User &user) {
    // Only nobody needs root and the copies; for this user the answer is always empty and no copy
    // is made.
    if (user.nobody && geteuid() != 0)
        return "only root can run this as uid 65534";
    for (const char *path : {SYSCALL_AMD64_UNDER_FILTER_PATH, SYSCALL_AMD64_SECCOMP_TRIAL_PATH})
        if (user.nobody && copyInMemory(path).path.empty())
            return std::string("this host will not copy ") + path + " into memory for uid 65534 (" +
                   copyInMemory(path).why + ")";
    return "";
}

harness::Result underFilter(const std::string &bpf, std::vector<std::string> args,
                            std::function<void()> setup, const User &user) {
    // Standard input carries the filter, so its path goes before the mode: {"sleep"} becomes
    // {"/dev/stdin", "sleep"}.
    args.insert(args.begin(), "/dev/stdin");
    return harness::run({.program = runnable(SYSCALL_AMD64_UNDER_FILTER_PATH, user),
                         .args = std::move(args),
                         .input = bpf,
                         .setup = std::move(setup)});
}

std::string underFilterPath(const User &user) { return runnable(SYSCALL_AMD64_UNDER_FILTER_PATH, user); }

harness::Result underTrial(const std::string &bpf, std::vector<std::string> args,
                           std::vector<std::string> options, const User &user) {
    args.insert(args.begin(), {runnable(SYSCALL_AMD64_UNDER_FILTER_PATH, user), "/dev/stdin"});
    // Inserted last to come first: the trial gets its options, then the program's path, /dev/stdin
    // and the caller's args.
    args.insert(args.begin(), options.begin(), options.end());
    return trial(std::move(args), user, bpf);
}

harness::Result trial(std::vector<std::string> args, const User &user, const std::string &input) {
    // Made before the run starts, so that the child inherits the open descriptor. The setup clears
    // close-on-exec in the child alone.
    const int copy = user.nobody ? copyInMemory(SYSCALL_AMD64_UNDER_FILTER_PATH).fd : -1;
    return harness::run({.program = runnable(SYSCALL_AMD64_SECCOMP_TRIAL_PATH, user),
                         .args = std::move(args),
                         .input = input,
                         .setup = [&] {
                             harness::noCoreDump();
                             // The trial runs the copy by its path, so the copy must outlive its exec.
                             if (copy >= 0 && fcntl(copy, F_SETFD, 0) != 0)
                                 hostRefuses("hand a descriptor on");
                             if (user.nobody)
                                 becomeNobody();
                         }});
}

void onOwnTerminal(const User &user) {
    // Only a session leader without a controlling terminal can take one, so the new session comes
    // before the terminal is opened.
    if (setsid() < 0)
        hostRefuses("start a session");
    // Opened without O_CLOEXEC, so the master stays open in the program after exec.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        hostRefuses("make a pseudo-terminal");
    const int terminal = open(ptsname(master), O_RDWR);
    if (terminal < 0 || ioctl(terminal, TIOCSCTTY, 0) != 0)
        hostRefuses("make a pseudo-terminal the controlling terminal");
    if (!user.nobody)
        return;
    // Giving the terminal away takes root, so it must come before becomeNobody.
    if (fchown(terminal, nobodyId, nobodyId) != 0)
        hostRefuses("give uid 65534 a pseudo-terminal");
    becomeNobody();
}

} // namespace seccomp
