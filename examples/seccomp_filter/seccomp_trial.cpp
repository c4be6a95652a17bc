// seccomp_trial: runs a program that loads a seccomp filter itself, and tells every call the
// filter would refuse, while the program runs its usual course.
//
//   syscall_amd64_seccomp_trial [--report FILE] PROGRAM [ARGUMENT...]
//
// The trial traces the program, its threads and its children. When the program loads a filter,
// the trial loads in its place the same instructions with each refusal made SECCOMP_RET_TRACE,
// naming the refusal; the kernel then judges each call by the filter's own instructions, stops
// the caller where the filter would refuse, and the trial counts the call and lets it run. A
// call the filter ends the process for still ends it. When the program ends, the report goes to
// standard error or to FILE, and the program's exit status, or the signal that ended it, is the
// trial's; 125 is the trial's own failure, 126 and 127 a program it could not run.
#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/futex.h>
#include <linux/netlink.h>
#include <linux/seccomp.h>
#include <netinet/in.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int ownFailure = 125;

[[noreturn]] void fail(const std::string &why) {
    (void)std::fprintf(stderr, "syscall_amd64_seccomp_trial: %s\n", why.c_str());
    std::exit(ownFailure);
}

std::string withErrno(const std::string &what) { return what + ": " + std::strerror(errno); }

// The data of the trial's own filter's verdict, which no refusal of a loaded filter names: a
// refusal is named by its filter's place among the loads (4 bits) and its instruction (12).
constexpr std::uint32_t loadSeen = 0xffff;
constexpr std::uint32_t instructionBits = 12;
constexpr std::size_t mostFilters = (loadSeen >> instructionBits) - 1;

// The trial's own filter: a filter's load stops the caller for the tracer, and every other call
// goes on. It reads the number alone, but for prctl, whose first argument it reads.
std::vector<sock_filter> ownFilter() {
    constexpr auto low = [](unsigned argument) {
        return static_cast<std::uint32_t>(offsetof(seccomp_data, args) + argument * sizeof(std::uint64_t));
    };
    return {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 0, 6),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_seccomp, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_prctl, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, low(0)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, PR_SET_SECCOMP, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE | loadSeen),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
}

// A tracee's memory, through /proc, which writes past a page's protection as a debugger does.
class Memory {
  public:
    explicit Memory(pid_t tid)
        : fd_(open(("/proc/" + std::to_string(tid) + "/mem").c_str(), O_RDWR | O_CLOEXEC)) {}
    Memory(const Memory &) = delete;
    Memory &operator=(const Memory &) = delete;
    ~Memory() {
        if (fd_ >= 0)
            (void)close(fd_);
    }
    bool read(std::uint64_t at, void *into, std::size_t size) const {
        return fd_ >= 0 && pread(fd_, into, size, static_cast<off_t>(at)) == static_cast<ssize_t>(size);
    }
    bool write(std::uint64_t at, const void *from, std::size_t size) const {
        return fd_ >= 0 && pwrite(fd_, from, size, static_cast<off_t>(at)) == static_cast<ssize_t>(size);
    }

  private:
    int fd_;
};

using Info = __ptrace_syscall_info;

std::optional<Info> syscallInfo(pid_t tid) {
    Info info{};
    if (ptrace(PTRACE_GET_SYSCALL_INFO, tid, sizeof info, &info) <= 0)
        return std::nullopt;
    return info;
}

// A name from a table of constants, or the number in hexadecimal.
struct Named {
    std::uint64_t value;
    const char *name;
};

std::string nameIn(std::initializer_list<Named> names, std::uint64_t value) {
    for (const Named &each : names)
        if (each.value == value)
            return each.name;
    std::array<char, 24> hex{};
    (void)std::snprintf(hex.data(), hex.size(), "0x%llx", static_cast<unsigned long long>(value));
    return hex.data();
}

#define NAMED(constant) \
    Named { constant, #constant }

// The arguments of a call the example's filter narrows, in words, so that a report says which
// door was shut; nothing for any other call. The verdict itself is the filter's.
std::string argumentsOf(std::uint64_t nr, const std::uint64_t *args) {
    const auto low = [&](int i) { return static_cast<std::uint32_t>(args[i]); };
    switch (nr) {
    case SYS_ioctl:
        return nameIn({NAMED(TIOCSTI), NAMED(TIOCLINUX), NAMED(TIOCSETD), NAMED(TIOCSPGRP), NAMED(TIOCNOTTY),
                       NAMED(TCXONC), NAMED(TIOCEXCL), NAMED(FIOASYNC), NAMED(FIOSETOWN), NAMED(SIOCSPGRP),
                       NAMED(TIOCSCTTY), NAMED(TIOCCONS), NAMED(TIOCVHANGUP), NAMED(TIOCSLCKTRMIOS)},
                      low(1));
    case SYS_fcntl:
        if (low(1) == F_SETFL)
            return (low(2) & O_ASYNC) != 0 ? "F_SETFL O_ASYNC" : "F_SETFL";
        return nameIn({NAMED(F_SETOWN), NAMED(F_SETOWN_EX), NAMED(F_SETSIG), NAMED(F_SETLEASE),
                       NAMED(F_NOTIFY), NAMED(F_DUPFD), NAMED(F_GETFL), NAMED(F_GETFD), NAMED(F_SETFD)},
                      low(1));
    case SYS_socket: {
        std::string family =
            nameIn({NAMED(AF_UNIX), NAMED(AF_INET), NAMED(AF_INET6), NAMED(AF_NETLINK), NAMED(AF_PACKET),
                    NAMED(AF_ALG), NAMED(AF_VSOCK), NAMED(AF_BLUETOOTH), NAMED(AF_KEY), NAMED(AF_XDP)},
                   low(0));
        if (low(0) == AF_NETLINK)
            family.append(" ").append(nameIn(
                {NAMED(NETLINK_ROUTE), NAMED(NETLINK_SOCK_DIAG), NAMED(NETLINK_KOBJECT_UEVENT),
                 NAMED(NETLINK_GENERIC), NAMED(NETLINK_NETFILTER), NAMED(NETLINK_AUDIT), NAMED(NETLINK_XFRM)},
                low(2)));
        if (low(0) == AF_INET && (low(1) & 0xf) == SOCK_PACKET)
            family += " SOCK_PACKET";
        return family;
    }
    case SYS_clone: {
        std::string flags;
        for (const Named &each :
             {NAMED(CLONE_NEWNS), NAMED(CLONE_NEWUTS), NAMED(CLONE_NEWIPC), NAMED(CLONE_NEWUSER),
              NAMED(CLONE_NEWPID), NAMED(CLONE_NEWNET), NAMED(CLONE_NEWCGROUP), NAMED(CLONE_PARENT)})
            if ((low(0) & each.value) != 0)
                flags.append(flags.empty() ? "" : "|").append(each.name);
        return flags;
    }
    case SYS_futex:
        return nameIn({NAMED(FUTEX_REQUEUE), NAMED(FUTEX_CMP_REQUEUE), NAMED(FUTEX_LOCK_PI),
                       NAMED(FUTEX_UNLOCK_PI), NAMED(FUTEX_TRYLOCK_PI), NAMED(FUTEX_WAIT_REQUEUE_PI),
                       NAMED(FUTEX_CMP_REQUEUE_PI), NAMED(FUTEX_LOCK_PI2), NAMED(FUTEX_WAIT),
                       NAMED(FUTEX_WAKE)},
                      low(1) & ~std::uint32_t{FUTEX_PRIVATE_FLAG | FUTEX_CLOCK_REALTIME}) +
               ((low(1) & FUTEX_PRIVATE_FLAG) != 0 ? "_PRIVATE" : "");
    case SYS_clock_gettime:
    case SYS_clock_nanosleep:
        return "clock " + std::to_string(static_cast<std::int32_t>(low(0)));
    case SYS_get_robust_list:
        return "pid " + std::to_string(static_cast<std::int32_t>(low(0)));
    case SYS_setsockopt:
    case SYS_getsockopt:
        return nameIn({NAMED(IPPROTO_IP), NAMED(IPPROTO_IPV6), NAMED(SOL_SOCKET), NAMED(IPPROTO_TCP)},
                      low(1)) +
               " " + std::to_string(low(2));
    default:
        return "";
    }
}

#undef NAMED

// "getcwd (79)", "i386 call 20 (getpid)".
std::string callNamed(std::uint32_t arch, std::uint64_t nr) {
    const bool x32 = arch == AUDIT_ARCH_X86_64 && (nr & __X32_SYSCALL_BIT) != 0;
    const std::uint32_t scmpArch = arch == AUDIT_ARCH_I386     ? SCMP_ARCH_X86
                                   : x32                       ? SCMP_ARCH_X32
                                   : arch == AUDIT_ARCH_X86_64 ? SCMP_ARCH_X86_64
                                                               : 0;
    char *name = scmpArch == 0 ? nullptr : seccomp_syscall_resolve_num_arch(scmpArch, static_cast<int>(nr));
    const std::string known = name != nullptr ? name : "";
    std::free(name); // NOLINT(cppcoreguidelines-no-malloc): libseccomp's allocation
    if (arch == AUDIT_ARCH_X86_64 && !x32)
        return (known.empty() ? "call" : known) + " (" + std::to_string(nr) + ")";
    const std::string abi = arch == AUDIT_ARCH_I386 ? "i386" : x32 ? "x32" : "foreign";
    return abi + " call " + std::to_string(x32 ? nr - __X32_SYSCALL_BIT : nr) +
           (known.empty() ? "" : " (" + known + ")");
}

// A verdict in words: "EPERM", "ends the process by SIGSYS".
std::string answerOf(std::uint32_t verdict) {
    const std::uint32_t action = verdict & SECCOMP_RET_ACTION_FULL;
    if (action == SECCOMP_RET_ERRNO) {
        const char *name = strerrorname_np(static_cast<int>(verdict & SECCOMP_RET_DATA));
        return name != nullptr ? name : "errno " + std::to_string(verdict & SECCOMP_RET_DATA);
    }
    if (action == SECCOMP_RET_KILL_PROCESS)
        return "ends the process by SIGSYS";
    if (action == SECCOMP_RET_KILL_THREAD)
        return "ends the thread by SIGSYS";
    if (action == SECCOMP_RET_TRAP)
        return "SIGSYS to the caller";
    return "action " + std::to_string(action >> 16);
}

bool ends(std::uint32_t verdict) {
    const std::uint32_t action = verdict & SECCOMP_RET_ACTION_FULL;
    return action == SECCOMP_RET_KILL_PROCESS || action == SECCOMP_RET_KILL_THREAD;
}

// The instructions of one load, and the trial's own form of them, in which every verdict but
// an allow or a log stops the caller for the trial, naming the instruction.
struct Load {
    std::vector<sock_filter> filter;
    std::vector<sock_filter> traced;
    std::uint64_t at = 0;  // where the program holds them
    bool computed = false; // returns a verdict it computes, which the trial cannot name
};

Load tracedForm(std::vector<sock_filter> filter, std::size_t index) {
    Load load{.filter = filter, .traced = std::move(filter)};
    for (std::size_t pc = 0; pc < load.traced.size(); ++pc) {
        sock_filter &op = load.traced[pc];
        if (BPF_CLASS(op.code) != BPF_RET)
            continue;
        if (BPF_RVAL(op.code) != BPF_K) {
            load.computed = true;
            continue;
        }
        const std::uint32_t action = op.k & SECCOMP_RET_ACTION_FULL;
        if (action != SECCOMP_RET_ALLOW && action != SECCOMP_RET_LOG && action != SECCOMP_RET_TRACE)
            op.k = SECCOMP_RET_TRACE | static_cast<std::uint32_t>(index << instructionBits | pc);
    }
    return load;
}

struct Refusal {
    std::string call;
    std::string arguments;
    std::string answer;
    bool operator<(const Refusal &other) const {
        return std::tie(call, arguments, answer) < std::tie(other.call, other.arguments, other.answer);
    }
};

class Trial {
  public:
    explicit Trial(pid_t program) : program_(program) {}

    // Follows every tracee until none is left; the program's own status, as from waitpid.
    int follow() {
        for (;;) {
            int status = 0;
            const pid_t tid = waitpid(-1, &status, __WALL);
            if (tid < 0 && errno == EINTR)
                continue;
            if (tid < 0 && errno == ECHILD)
                return programStatus_;
            if (tid < 0)
                fail(withErrno("waitpid"));
            if (WIFEXITED(status) || WIFSIGNALED(status)) {
                if (tid == program_)
                    programStatus_ = status;
                continue;
            }
            if (WIFSTOPPED(status))
                stopped(tid, status);
        }
    }

    // The report, a line a call and answer, sorted by the call's name.
    std::string report(const std::string &program) const {
        const std::string me = "syscall_amd64_seccomp_trial: ";
        if (loads_.empty())
            return me + program + " loaded no seccomp filter, so none judged its calls\n";
        std::string out;
        for (const std::string &line : notes_)
            out += me + line + "\n";
        if (refused_.empty())
            return out + me + "the filter " + program + " loaded refused none of the calls made under it\n";
        out += me + "the filter " + program + " loaded would refuse these calls, each let run here:\n";
        for (const auto &[refusal, count] : refused_)
            out += "  " + refusal.call + (refusal.arguments.empty() ? "" : " " + refusal.arguments) + ": " +
                   refusal.answer + ", " + std::to_string(count) + (count == 1 ? " time\n" : " times\n");
        if (ended_)
            out += me + "the filter ended the process, as it would without the trial\n";
        return out;
    }

    bool endedByTheFilter() const { return ended_; }

  private:
    void resume(pid_t tid, int request, int sig = 0) {
        if (ptrace(static_cast<__ptrace_request>(request), tid, nullptr, sig) != 0 && errno != ESRCH)
            fail(withErrno("ptrace resume"));
    }

    void stopped(pid_t tid, int status) {
        const int event = status >> 16;
        const int sig = WSTOPSIG(status);
        if (sig == (SIGTRAP | 0x80)) {
            loaded(tid);
            resume(tid, PTRACE_CONT);
        } else if (event == PTRACE_EVENT_SECCOMP) {
            judged(tid);
        } else if (event == PTRACE_EVENT_STOP) {
            const bool groupStop = sig == SIGSTOP || sig == SIGTSTP || sig == SIGTTIN || sig == SIGTTOU;
            resume(tid, groupStop ? PTRACE_LISTEN : PTRACE_CONT);
        } else if (event != 0 || sig == SIGTRAP) {
            resume(tid, PTRACE_CONT);
        } else {
            resume(tid, PTRACE_CONT, sig);
        }
    }

    // A call the trial's filter or a loaded one stopped.
    void judged(pid_t tid) {
        const std::optional<Info> info = syscallInfo(tid);
        if (!info || info->op != PTRACE_SYSCALL_INFO_SECCOMP) {
            resume(tid, PTRACE_CONT);
            return;
        }
        const auto &call = info->seccomp;
        const std::uint32_t data = call.ret_data;
        if (data != loadSeen) {
            const std::size_t index = data >> instructionBits;
            const std::size_t pc = data & ((1U << instructionBits) - 1);
            if (index < loads_.size() && pc < loads_[index].filter.size()) {
                const std::uint32_t verdict = loads_[index].filter[pc].k;
                ++refused_[{.call = callNamed(info->arch, call.nr),
                            .arguments =
                                info->arch == AUDIT_ARCH_X86_64 ? argumentsOf(call.nr, call.args) : "",
                            .answer = answerOf(verdict)}];
                if (ends(verdict)) {
                    ended_ = true;
                    (void)kill(tid, SIGKILL);
                    return;
                }
            }
        }
        const bool load =
            info->arch == AUDIT_ARCH_X86_64 &&
            ((call.nr == SYS_seccomp && call.args[0] == SECCOMP_SET_MODE_FILTER) ||
             (call.nr == SYS_prctl && call.args[0] == PR_SET_SECCOMP && call.args[1] == SECCOMP_MODE_FILTER));
        if (!load || !replaced(tid, call.args[2])) {
            resume(tid, PTRACE_CONT);
            return;
        }
        resume(tid, PTRACE_SYSCALL); // to its end, where the program's own instructions go back
    }

    // Puts the traced form of the filter a load names where the program holds it.
    bool replaced(pid_t tid, std::uint64_t program) {
        const Memory memory(tid);
        struct sock_fprog fprog{};
        if (!memory.read(program, &fprog, sizeof fprog) || fprog.len == 0 || fprog.len > BPF_MAXINSNS)
            return false;
        std::vector<sock_filter> filter(fprog.len);
        const auto at = reinterpret_cast<std::uint64_t>(fprog.filter);
        if (!memory.read(at, filter.data(), filter.size() * sizeof(sock_filter)))
            return false;
        if (loads_.size() + pending_.size() >= mostFilters) {
            notes_.insert("more filters were loaded than the trial follows; the later ones judge unseen");
            return false;
        }
        Load load = tracedForm(std::move(filter), loads_.size() + pending_.size());
        load.at = at;
        if (!memory.write(at, load.traced.data(), load.traced.size() * sizeof(sock_filter)))
            return false;
        if (load.computed)
            notes_.insert("the filter returns verdicts it computes, which the trial lets stand unseen");
        pending_.emplace(tid, std::move(load));
        return true;
    }

    // The end of a load the trial replaced: the program's own instructions go back, and a load
    // that took is followed.
    void loaded(pid_t tid) {
        const auto found = pending_.find(tid);
        if (found == pending_.end())
            return;
        Load load = std::move(found->second);
        pending_.erase(found);
        (void)Memory(tid).write(load.at, load.filter.data(), load.filter.size() * sizeof(sock_filter));
        const std::optional<Info> info = syscallInfo(tid);
        if (info && info->op == PTRACE_SYSCALL_INFO_EXIT && info->exit.is_error == 0)
            loads_.push_back(std::move(load));
        else
            loads_.push_back({}); // its place named no refusal
    }

    pid_t program_;
    int programStatus_ = 0;
    std::vector<Load> loads_;
    std::map<pid_t, Load> pending_;
    std::map<Refusal, std::size_t> refused_;
    std::set<std::string> notes_;
    bool ended_ = false;
};

// Whether the trial itself runs under a seccomp filter, which may be what refuses it.
bool underAFilter() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("Seccomp:"))
            return line.find('2') != std::string::npos;
    return false;
}

// In the child: what failed, and errno, on report; then the child's end with code.
[[noreturn]] void childFailed(int report, int code, const std::string &what) {
    const std::string line = what + ": " + std::strerror(errno);
    [[maybe_unused]] const ssize_t n = write(report, line.data(), line.size());
    _exit(code);
}

// In the child: waits for the tracer, loads the trial's own filter and runs the program.
[[noreturn]] void runProgram(char **argv, int go, int report) {
    char byte = 0;
    while (read(go, &byte, 1) < 0 && errno == EINTR) {
    }
    if (byte != 1)
        _exit(ownFailure);
    std::vector<sock_filter> filter = ownFilter();
    const sock_fprog fprog{.len = static_cast<unsigned short>(filter.size()), .filter = filter.data()};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &fprog) != 0)
        childFailed(report, ownFailure,
                    underAFilter()
                        ? "this host refuses the trial's own seccomp filter, as a filter it runs under "
                          "already does (seccomp)"
                        : "this host refuses the trial's own seccomp filter (seccomp)");
    (void)execvp(argv[0], argv);
    childFailed(report, errno == ENOENT ? 127 : 126, std::string("cannot run ") + argv[0]);
}

// Ends the trial as the program ended: by its exit status, or by the signal that ended it.
[[noreturn]] void endAs(int status, bool endedByTheFilter) {
    if (WIFEXITED(status))
        std::exit(WEXITSTATUS(status));
    const int sig = endedByTheFilter ? SIGSYS : WTERMSIG(status);
    const rlimit none{.rlim_cur = 0, .rlim_max = 0};
    (void)setrlimit(RLIMIT_CORE, &none);
    (void)signal(sig, SIG_DFL);
    sigset_t only;
    (void)sigemptyset(&only);
    (void)sigaddset(&only, sig);
    (void)sigprocmask(SIG_UNBLOCK, &only, nullptr);
    (void)raise(sig);
    std::exit(128 + sig);
}

} // namespace

int main(int argc, char **argv) {
    int first = 1;
    int reportFd = STDERR_FILENO;
    if (argc > 2 && std::strcmp(argv[1], "--report") == 0) {
        reportFd = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (reportFd < 0)
            fail(withErrno(std::string("cannot open ") + argv[2]));
        first = 3;
    }
    if (first >= argc || argv[first][0] == '-')
        fail("usage: syscall_amd64_seccomp_trial [--report FILE] PROGRAM [ARGUMENT...]");

    std::array<int, 2> go{};
    std::array<int, 2> said{};
    if (pipe2(go.data(), O_CLOEXEC) != 0 || pipe2(said.data(), O_CLOEXEC) != 0)
        fail(withErrno("pipe2"));
    const pid_t program = fork();
    if (program < 0)
        fail(withErrno("fork"));
    if (program == 0) {
        (void)close(go[1]);
        (void)close(said[0]);
        runProgram(argv + first, go[0], said[1]);
    }
    (void)close(go[0]);
    (void)close(said[1]);
    constexpr long options = PTRACE_O_TRACESECCOMP | PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEFORK |
                             PTRACE_O_TRACEVFORK | PTRACE_O_TRACECLONE | PTRACE_O_TRACEEXEC |
                             PTRACE_O_EXITKILL;
    if (ptrace(PTRACE_SEIZE, program, nullptr, options) != 0) {
        const std::string why = withErrno("this host refuses ptrace, which the trial needs (PTRACE_SEIZE");
        (void)kill(program, SIGKILL);
        fail(why + ")" + (underAFilter() ? "; the trial runs under a seccomp filter already" : ""));
    }
    // The terminal's interrupt reaches the program, whose end the trial then reports.
    (void)signal(SIGINT, SIG_IGN);
    (void)signal(SIGQUIT, SIG_IGN);
    const char start = 1;
    if (write(go[1], &start, 1) != 1)
        fail(withErrno("cannot start the program"));
    (void)close(go[1]);

    Trial trial(program);
    const int status = trial.follow();
    std::array<char, 512> why{};
    const ssize_t n = read(said[0], why.data(), why.size() - 1);
    if (n > 0 && WIFEXITED(status) && WEXITSTATUS(status) >= ownFailure) {
        (void)std::fprintf(stderr, "syscall_amd64_seccomp_trial: %s\n", why.data());
        std::exit(WEXITSTATUS(status));
    }
    const std::string report = trial.report(argv[first]);
    for (std::size_t done = 0; done < report.size();) {
        const ssize_t written = write(reportFd, report.data() + done, report.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            fail(withErrno("cannot write the report"));
        done += static_cast<std::size_t>(written);
    }
    if (reportFd != STDERR_FILENO && close(reportFd) != 0)
        fail(withErrno("cannot write the report"));
    endAs(status, trial.endedByTheFilter());
}
