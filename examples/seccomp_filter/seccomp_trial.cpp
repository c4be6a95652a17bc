// seccomp_trial: runs a program that loads a seccomp filter itself, and tells every call the
// filter refuses on its course.
//
//   syscall_amd64_seccomp_trial [--enforce] [--report FILE] PROGRAM [ARGUMENT...]
//
// The trial traces the program, its threads and its children. When one loads a filter, the
// trial loads in its place the same instructions with each refusal made SECCOMP_RET_TRACE,
// naming the verdict; the kernel then judges each call by the filter's own instructions and
// stops the caller where the filter refuses, and the trial counts the call. By default it lets
// the call run, so one run finds every refusal of the program's usual course; with --enforce it
// answers as the filter does, so the program takes the course it takes under the filter. A
// verdict that ends the thread or the process ends it in either course. The report goes to
// standard error or to FILE when the program ends, and so far at SIGUSR1; the program's exit
// status, or the signal that ended it, is the trial's. 125 is the trial's own failure (a report
// that could not be written among them), 126 and 127 a program it could not run.
#include "load_filter.h"
#include "quoted.h"
#include "trial_core.h"

#include <array>
#include <bit>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#if SYSCALL_AMD64_TRIAL_UNWINDS
#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#endif
#include <fcntl.h>
#include <getopt.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int ownFailure = 125;
const std::string me = "syscall_amd64_seccomp_trial: ";
const char *const usage =
    "usage: syscall_amd64_seccomp_trial [--enforce] [--report FILE] PROGRAM [ARGUMENT...]";

// Said at once, whatever becomes of the report.
void say(const std::string &line) {
    const std::string out = me + line + "\n";
    [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, out.data(), out.size());
}

[[noreturn]] void fail(const std::string &why) {
    say(why);
    std::exit(ownFailure);
}

std::string withErrno(const std::string &what) { return what + ": " + std::strerror(errno); }

// A field of /proc/PID/status, as "0" of "NoNewPrivs:\t0"; empty where there is none.
std::string statusField(pid_t pid, const std::string &field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field + ":")) {
            const std::size_t start = line.find_first_not_of(" \t", field.size() + 1);
            return start == std::string::npos ? "" : line.substr(start);
        }
    return "";
}

// A number /proc gives, or 0.
pid_t pidIn(const std::string &field) { return static_cast<pid_t>(std::strtol(field.c_str(), nullptr, 10)); }

std::string exeOf(pid_t pid) {
    std::array<char, 4096> path{};
    const ssize_t n =
        readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), path.data(), path.size() - 1);
    return n > 0 ? std::string(path.data(), static_cast<std::size_t>(n)) : "an unknown program";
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
    // As much as can be read of size bytes, which may end in an unmapped page; or -1.
    ssize_t readSome(std::uint64_t at, void *into, std::size_t size) const {
        return fd_ < 0 ? -1 : pread(fd_, into, size, static_cast<off_t>(at));
    }
    bool write(std::uint64_t at, const void *from, std::size_t size) const {
        return fd_ >= 0 && pwrite(fd_, from, size, static_cast<off_t>(at)) == static_cast<ssize_t>(size);
    }

  private:
    int fd_;
};

using Info = __ptrace_syscall_info;

#if SYSCALL_AMD64_TRIAL_UNWINDS
// A symbol as its source names it: C++'s demangled, without a symbol version.
std::string demangled(const char *symbol) {
    int status = 0;
    char *readable = abi::__cxa_demangle(symbol, nullptr, nullptr, &status);
    const std::string name = status == 0 && readable != nullptr ? readable : symbol;
    std::free(readable); // NOLINT(cppcoreguidelines-no-malloc): the demangler's allocation
    return name.substr(0, name.find('@'));
}
#endif

// How many frames a report names of the stack that made a call.
constexpr int framesNamed = 4;

// The functions the stopped thread tid of process is in, innermost first, up to main, as
// "getcwd (libc.so.6) <- main (prog)"; a frame without a symbol by its module and offset.
// Unwound by elfutils' libdwfl from the call frame information even a stripped or static program
// keeps; empty where the trial is built without it.
std::string callSite(pid_t process, pid_t tid) {
#if SYSCALL_AMD64_TRIAL_UNWINDS
    static const Dwfl_Callbacks callbacks{.find_elf = dwfl_linux_proc_find_elf,
                                          .find_debuginfo = dwfl_standard_find_debuginfo,
                                          .section_address = nullptr,
                                          .debuginfo_path = nullptr};
    Dwfl *dwfl = dwfl_begin(&callbacks);
    if (dwfl == nullptr)
        return "";
    struct Walk {
        Dwfl *dwfl;
        std::string site;
        int frames = 0;
    } walk{.dwfl = dwfl, .site = ""};
    if (dwfl_linux_proc_report(dwfl, process) == 0 && dwfl_report_end(dwfl, nullptr, nullptr) == 0 &&
        dwfl_linux_proc_attach(dwfl, process, true) == 0)
        (void)dwfl_getthread_frames(
            dwfl, tid,
            [](Dwfl_Frame *frame, void *arg) -> int {
                auto &walked = *static_cast<Walk *>(arg);
                Dwarf_Addr pc = 0;
                bool activation = false;
                if (!dwfl_frame_pc(frame, &pc, &activation))
                    return DWARF_CB_ABORT;
                const Dwarf_Addr at = activation ? pc : pc - 1; // in the call, not after it
                Dwfl_Module *module = dwfl_addrmodule(walked.dwfl, at);
                Dwarf_Addr base = 0;
                const char *path = module != nullptr ? dwfl_module_info(module, nullptr, &base, nullptr,
                                                                        nullptr, nullptr, nullptr, nullptr)
                                                     : nullptr;
                std::string name = path != nullptr ? path : "?";
                name = name.substr(name.rfind('/') + 1);
                const char *symbol = module != nullptr ? dwfl_module_addrname(module, at) : nullptr;
                std::array<char, 32> offset{};
                (void)std::snprintf(offset.data(), offset.size(), "+0x%llx",
                                    static_cast<unsigned long long>(at - base));
                const std::string function = symbol != nullptr ? demangled(symbol) : "";
                walked.site += (walked.site.empty() ? "" : " <- ") +
                               (symbol != nullptr ? function + " (" + name + ")" : name + offset.data());
                // main's callers are the C library's start, the same for every call.
                return function != "main" && ++walked.frames < framesNamed ? DWARF_CB_OK : DWARF_CB_ABORT;
            },
            &walk);
    dwfl_end(dwfl);
    return walk.site;
#else
    (void)process;
    (void)tid;
    return "";
#endif
}

// What a signal to the trial asked, for the loop to do between stops.
volatile sig_atomic_t endAsked = 0;    // the signal a process sent, to be passed on
volatile sig_atomic_t reportAsked = 0; // SIGUSR1
volatile pid_t followed = 0;

// A signal a process sent the trial, not the terminal's to its whole foreground, which the
// program has had too; the stop it makes of the program wakes the loop, however it waits.
void asked(int sig, siginfo_t *info, void * /*context*/) {
    if (info->si_code > 0)
        return;
    if (sig == SIGUSR1)
        reportAsked = 1;
    else
        endAsked = sig;
    (void)ptrace(PTRACE_INTERRUPT, followed, nullptr, nullptr);
}

// The kinds of stop, each with its handler.
enum class Stop : std::uint8_t { load, refusal, loadEnd, groupStop, signal, event };

class Trial {
  public:
    Trial(pid_t program, trial::Course course) : program_(program), course_(course) {
        processes_[program] = {.image = report_.image("", false), .past = false};
        threads_[program] = {.process = program, .load = {}, .sigsys = {}, .execLetRun = false};
    }

    // Follows every tracee until the program ends, then lets what still runs go on untraced;
    // the program's status, as from waitpid.
    int follow(const std::function<void(bool final)> &writeReport) {
        for (;;) {
            if (reportAsked != 0) {
                reportAsked = 0;
                writeReport(false);
            }
            if (const int sig = endAsked; sig != 0) {
                endAsked = 0;
                writeReport(false);
                (void)kill(program_, sig);
            }
            int status = 0;
            const pid_t tid = waitpid(-1, &status, __WALL);
            if (tid < 0 && errno == EINTR)
                continue;
            if (tid < 0)
                fail(withErrno("waitpid"));
            if (WIFEXITED(status) || WIFSIGNALED(status)) {
                ended(tid);
                if (tid == program_) {
                    letSurvivorsGo();
                    return status;
                }
                continue;
            }
            Info info{};
            switch (kindOf(tid, status, info)) {
            case Stop::load:
                load(tid, info);
                break;
            case Stop::refusal:
                refusal(tid, info);
                break;
            case Stop::loadEnd:
                loadEnd(tid);
                break;
            case Stop::groupStop:
                resume(tid, PTRACE_LISTEN);
                break;
            case Stop::signal:
                signal(tid, WSTOPSIG(status));
                break;
            case Stop::event:
                event(tid, status >> 16);
                break;
            }
        }
    }

    const trial::Report &report() const { return report_; }

  private:
    struct Process {
        std::size_t image;
        bool past; // it runs, or its forebear ran, only by an execve the filter refuses
    };
    struct PendingLoad {
        std::uint64_t at;
        std::vector<sock_filter> own;
    };
    struct Thread {
        pid_t process;
        std::optional<PendingLoad> load; // the traced form in place until the load returns
        std::optional<siginfo_t> sigsys; // the filter's SIGSYS, to be given as the kernel gives it
        bool execLetRun = false;         // an execve the filter refuses, let run
    };

    void resume(pid_t tid, int request, int sig = 0) {
        if (ptrace(static_cast<__ptrace_request>(request), tid, nullptr, sig) != 0 && errno != ESRCH)
            fail(withErrno("ptrace resume"));
    }

    static bool isStopSignal(int sig) {
        return sig == SIGSTOP || sig == SIGTSTP || sig == SIGTTIN || sig == SIGTTOU;
    }

    Stop kindOf(pid_t tid, int status, Info &info) {
        const int event = status >> 16;
        const int sig = WSTOPSIG(status);
        if (sig == (SIGTRAP | 0x80))
            return Stop::loadEnd; // the trial asks for a call's end only after a load it replaced
        if (event == PTRACE_EVENT_STOP)
            return isStopSignal(sig) ? Stop::groupStop : Stop::event;
        if (event != PTRACE_EVENT_SECCOMP)
            return event != 0 ? Stop::event : Stop::signal;
        if (ptrace(PTRACE_GET_SYSCALL_INFO, tid, sizeof info, &info) <= 0 ||
            info.op != PTRACE_SYSCALL_INFO_SECCOMP)
            return Stop::event;
        return info.seccomp.ret_data == trial::loadSeen ? Stop::load : Stop::refusal;
    }

    Thread &threadOf(pid_t tid) {
        if (const auto found = threads_.find(tid); found != threads_.end())
            return found->second;
        // A new tracee seen before its parent's event: its process from /proc.
        const pid_t process = pidIn(statusField(tid, "Tgid"));
        if (!processes_.contains(process)) {
            const pid_t parent = pidIn(statusField(process, "PPid"));
            const auto known = processes_.find(parent);
            processes_[process] = known != processes_.end()
                                      ? Process{.image = known->second.image, .past = known->second.past}
                                      : Process{.image = report_.image(exeOf(process), false), .past = false};
        }
        return threads_[tid] = {
                   .process = process > 0 ? process : tid, .load = {}, .sigsys = {}, .execLetRun = false};
    }

    // A load the trial's own filter stopped, or a refused one let run.
    void load(pid_t tid, const Info &info) {
        if (replaced(tid, info.seccomp.args[2]))
            resume(tid, PTRACE_SYSCALL); // to its end, where the program's own instructions go back
        else
            resume(tid, PTRACE_CONT);
    }

    // Puts the traced form of the filter a load names where the program holds it.
    bool replaced(pid_t tid, std::uint64_t fprogAt) {
        const Memory memory(tid);
        struct sock_fprog fprog{};
        if (!memory.read(fprogAt, &fprog, sizeof fprog) || fprog.len == 0 || fprog.len > BPF_MAXINSNS)
            return false; // the kernel refuses it
        std::vector<sock_filter> own(fprog.len);
        const auto at = reinterpret_cast<std::uint64_t>(fprog.filter);
        if (!memory.read(at, own.data(), own.size() * sizeof(sock_filter)))
            return false;
        const std::optional<trial::Verdicts::Traced> traced = verdicts_.traced(own);
        if (!traced) {
            cannotFollow(tid, "more distinct verdicts than the trial can name");
            return false;
        }
        if (!memory.write(at, traced->filter.data(), traced->filter.size() * sizeof(sock_filter))) {
            cannotFollow(tid, withErrno("cannot put the trial's form in its place"));
            return false;
        }
        if (traced->computed)
            report_.note("a filter returns verdicts it computes, which the trial lets stand unseen");
        threadOf(tid).load = PendingLoad{.at = at, .own = std::move(own)};
        return true;
    }

    void cannotFollow(pid_t tid, const std::string &why) {
        const std::string line = "cannot follow the filter that process " +
                                 std::to_string(threadOf(tid).process) + " (" + exeOf(tid) + ") loads (" +
                                 why + "), which then judges its calls unseen";
        say(line);
        report_.note(line);
    }

    // The end of a load the trial replaced: the program's own instructions go back.
    void loadEnd(pid_t tid) {
        Thread &thread = threadOf(tid);
        Info info{};
        const bool known = ptrace(PTRACE_GET_SYSCALL_INFO, tid, sizeof info, &info) > 0;
        if (known && info.op == PTRACE_SYSCALL_INFO_ENTRY) {
            resume(tid, PTRACE_SYSCALL); // a kernel that stops at the entry after the seccomp stop
            return;
        }
        if (thread.load) {
            (void)Memory(tid).write(thread.load->at, thread.load->own.data(),
                                    thread.load->own.size() * sizeof(sock_filter));
            thread.load.reset();
            if (known && info.op == PTRACE_SYSCALL_INFO_EXIT && info.exit.is_error == 0)
                report_.filterLoaded();
        }
        resume(tid, PTRACE_CONT);
    }

    // The paths a call names, quoted, as "\"a\" to \"b\""; empty for a call that names none.
    static std::string pathsOf(pid_t tid, const trial::Call &call, const std::uint64_t *args) {
        std::string named;
        const Memory memory(tid);
        for (const unsigned argument : trial::pathArguments(call)) {
            std::array<char, 4096> path{};
            const ssize_t n = memory.readSome(args[argument], path.data(), path.size() - 1);
            const std::string_view read(path.data(),
                                        n > 0 ? strnlen(path.data(), static_cast<std::size_t>(n)) : 0);
            named +=
                (named.empty() ? "" : " to ") + (n > 0 ? quoted(read, path.size()) : "an unreadable path");
        }
        return named;
    }

    // Who a thread is, as the report tells the first caller of a line.
    std::string whoIs(pid_t tid, const Thread &thread) const {
        const bool main = tid == thread.process;
        if (thread.process == program_)
            return main ? "the program" : "a thread of the program";
        return main ? "a child" : "a thread of a child";
    }

    // A call a loaded filter refuses.
    void refusal(pid_t tid, const Info &info) {
        const auto &call = info.seccomp;
        const std::optional<std::uint32_t> verdict = verdicts_.verdictOf(call.ret_data);
        if (!verdict) { // a program's own SECCOMP_RET_TRACE whose data the trial did not make
            resume(tid, PTRACE_CONT);
            return;
        }
        Thread &thread = threadOf(tid);
        const trial::Call counted = trial::callOf(info.arch, call.nr, call.args);
        const std::size_t image = processes_[thread.process].image;
        if (report_.count(image, counted, *verdict))
            report_.sighted(image, counted, *verdict,
                            {.who = whoIs(tid, thread),
                             .argument = pathsOf(tid, counted, call.args),
                             .site = callSite(thread.process, tid)});
        switch (trial::fateOf(*verdict)) {
        case trial::Fate::noTracer:
            answer(tid, -ENOSYS);
            return;
        case trial::Fate::threadEnds:
            if (pidIn(statusField(tid, "Threads")) > 1) {
                endThread(tid);
                return;
            }
            [[fallthrough]];
        case trial::Fate::processEnds:
            endProcess(tid, thread, *verdict, info);
            return;
        case trial::Fate::refused:
            break;
        }
        if (course_ == trial::Course::enforced) {
            if ((*verdict & SECCOMP_RET_ACTION_FULL) == SECCOMP_RET_TRAP) {
                thread.sigsys = seccompSignal(*verdict, info);
                answer(tid, static_cast<long>(call.nr)); // rolled back, as the kernel leaves it
                (void)syscall(SYS_tgkill, thread.process, tid, SIGSYS);
            } else {
                answer(tid, -static_cast<long>(*verdict & SECCOMP_RET_DATA));
            }
            return;
        }
        if (trial::loadsAFilter(info.arch, call.nr, call.args[0], call.args[1])) {
            load(tid, info);
            return;
        }
        thread.execLetRun =
            info.arch == AUDIT_ARCH_X86_64 && (call.nr == SYS_execve || call.nr == SYS_execveat);
        resume(tid, PTRACE_CONT);
    }

    // Skips the call the thread is stopped in, which then returns value.
    void answer(pid_t tid, long value) {
        if (ptrace(PTRACE_POKEUSER, tid, offsetof(user, regs.orig_rax), -1L) != 0 ||
            ptrace(PTRACE_POKEUSER, tid, offsetof(user, regs.rax), value) != 0) {
            if (errno != ESRCH)
                fail(withErrno("cannot answer a refused call (PTRACE_POKEUSER)"));
            return;
        }
        resume(tid, PTRACE_CONT);
    }

    // The thread alone ends, as SECCOMP_RET_KILL_THREAD ends one of several: by exit, which
    // wakes its joiner as the kernel's end of it does.
    void endThread(pid_t tid) {
        if (ptrace(PTRACE_POKEUSER, tid, offsetof(user, regs.orig_rax), SYS_exit) != 0 ||
            ptrace(PTRACE_POKEUSER, tid, offsetof(user, regs.rdi), 0L) != 0) {
            (void)syscall(SYS_tgkill, threadOf(tid).process, tid, SIGKILL);
            return;
        }
        resume(tid, PTRACE_CONT);
    }

    static siginfo_t seccompSignal(std::uint32_t verdict, const Info &info) {
        siginfo_t sig{};
        sig.si_signo = SIGSYS;
        sig.si_code = 1; // SYS_SECCOMP
        sig.si_errno = static_cast<int>(verdict & SECCOMP_RET_DATA);
        sig.si_call_addr = std::bit_cast<void *>(info.instruction_pointer);
        sig.si_syscall = static_cast<int>(info.seccomp.nr);
        sig.si_arch = info.arch;
        return sig;
    }

    // The process ends by SIGSYS, as the kernel ends it: where no handler, mask or ignoring
    // stands in the way, by the signal itself, else by SIGKILL.
    void endProcess(pid_t tid, Thread &thread, std::uint32_t verdict, const Info &info) {
        if (thread.process == program_)
            report_.processEnded();
        else
            report_.note("the filter ended a process the program started, as it would without the trial");
        constexpr unsigned long sigsysBit = 1UL << (SIGSYS - 1);
        bool deliverable = true;
        for (const char *field : {"SigBlk", "SigIgn", "SigCgt"})
            deliverable =
                deliverable && (std::strtoul(statusField(tid, field).c_str(), nullptr, 16) & sigsysBit) == 0;
        if (deliverable) {
            thread.sigsys = seccompSignal(verdict, info);
            (void)syscall(SYS_tgkill, thread.process, tid, SIGSYS);
            answer(tid, -ENOSYS);
        } else {
            (void)kill(thread.process, SIGKILL);
        }
    }

    void signal(pid_t tid, int sig) {
        Thread &thread = threadOf(tid);
        if (sig == SIGSYS && thread.sigsys) {
            (void)ptrace(PTRACE_SETSIGINFO, tid, nullptr, &*thread.sigsys);
            thread.sigsys.reset();
        }
        resume(tid, onward(thread), sig);
    }

    // How a thread goes on from a stop that came between a replaced load and its end, which
    // must still stop the thread for the program's instructions to go back.
    static int onward(const Thread &thread) { return thread.load ? PTRACE_SYSCALL : PTRACE_CONT; }

    void event(pid_t tid, int kind) {
        if (kind == PTRACE_EVENT_FORK || kind == PTRACE_EVENT_VFORK || kind == PTRACE_EVENT_CLONE) {
            unsigned long made = 0;
            if (ptrace(PTRACE_GETEVENTMSG, tid, nullptr, &made) == 0)
                (void)threadOf(static_cast<pid_t>(made));
        } else if (kind == PTRACE_EVENT_EXEC) {
            // A thread but the first that runs a program takes the first's id.
            unsigned long former = 0;
            if (ptrace(PTRACE_GETEVENTMSG, tid, nullptr, &former) == 0 && std::cmp_not_equal(former, tid) &&
                threads_.contains(static_cast<pid_t>(former))) {
                threads_[tid] = threads_[static_cast<pid_t>(former)];
                threads_.erase(static_cast<pid_t>(former));
            }
            executed(tid);
        }
        resume(tid, onward(threadOf(tid)));
    }

    // A process ran a program: the image its calls are reported by from here on.
    void executed(pid_t tid) {
        Thread &thread = threadOf(tid);
        Process &process = processes_[thread.process];
        const std::string path = exeOf(tid);
        process.past = process.past || thread.execLetRun;
        process.image = report_.image(path, process.past);
        if (thread.process == program_ && !programRan_) {
            programRan_ = true;
            report_.programRan(process.image);
        }
        thread.execLetRun = false;
        setIdUnhonoured(tid, path);
    }

    // A set-id program the kernel runs without its ids, as under every unprivileged tracer.
    static void setIdUnhonoured(pid_t tid, const std::string &path) {
        struct stat file{};
        if (stat(path.c_str(), &file) != 0 || (file.st_mode & (S_ISUID | S_ISGID)) == 0)
            return;
        const auto effective = [&](const char *field) {
            const std::string ids = statusField(tid, field);
            const std::size_t tab = ids.find('\t');
            return static_cast<unsigned>(
                std::strtoul(ids.substr(tab == std::string::npos ? 0 : tab + 1).c_str(), nullptr, 10));
        };
        if (((file.st_mode & S_ISUID) != 0 && effective("Uid") != file.st_uid) ||
            ((file.st_mode & S_ISGID) != 0 && effective("Gid") != file.st_gid))
            say(path + " is set-id, and runs here without its ids: the kernel honours set-id under no "
                       "tracer without CAP_SYS_PTRACE, nor where no_new_privs is set");
    }

    void ended(pid_t tid) {
        const auto found = threads_.find(tid);
        if (found == threads_.end())
            return;
        const pid_t process = found->second.process;
        threads_.erase(found);
        if (tid == process)
            processes_.erase(process);
    }

    // Once the program has ended, whatever it started runs on without the trial, which no
    // longer holds it: each tracee is stopped and let go, a signal on its way passed on.
    void letSurvivorsGo() {
        std::map<std::string, std::size_t> survivors;
        for (const auto &[tid, thread] : threads_)
            if (tid == thread.process)
                ++survivors[exeOf(tid)];
        for (const auto &[tid, thread] : threads_)
            (void)ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr);
        while (!threads_.empty()) {
            int status = 0;
            const pid_t tid = waitpid(-1, &status, __WALL);
            if (tid < 0 && errno == EINTR)
                continue;
            if (tid < 0)
                break;
            if (WIFEXITED(status) || WIFSIGNALED(status)) {
                ended(tid);
                continue;
            }
            Thread &thread = threadOf(tid);
            if (thread.load) // its own instructions back; the load that took judges unseen
                (void)Memory(tid).write(thread.load->at, thread.load->own.data(),
                                        thread.load->own.size() * sizeof(sock_filter));
            const bool delivery = (status >> 16) == 0 && WSTOPSIG(status) != (SIGTRAP | 0x80);
            (void)ptrace(PTRACE_DETACH, tid, nullptr, delivery ? WSTOPSIG(status) : 0);
            threads_.erase(tid);
        }
        if (survivors.empty())
            return;
        std::string named;
        std::size_t count = 0;
        for (const auto &[path, n] : survivors) {
            named += (named.empty() ? "" : ", ") + path + (n > 1 ? " (" + std::to_string(n) + ")" : "");
            count += n;
        }
        report_.note("the program ended while " + std::to_string(count) +
                     (count == 1 ? " process it started still ran: " : " processes it started still ran: ") +
                     named +
                     "; the trial let them run on untraced, where each call a filter refuses answers ENOSYS, "
                     "as a traced refusal does with no tracer, and none is told");
    }

    pid_t program_;
    trial::Course course_;
    trial::Verdicts verdicts_;
    trial::Report report_;
    std::unordered_map<pid_t, Process> processes_;
    std::unordered_map<pid_t, Thread> threads_;
    bool programRan_ = false; // the trial's own exec of the program is behind it
};

// In the child: what failed, and errno, on report; then the child's end with code.
[[noreturn]] void childFailed(int report, int code, const std::string &what) {
    const std::string line = what + ": " + std::strerror(errno);
    [[maybe_unused]] const ssize_t n = write(report, line.data(), line.size());
    _exit(code);
}

// In the child: waits for the tracer, loads the trial's own filter and runs the program. Only
// a process without CAP_SYS_ADMIN needs no_new_privs to load it, and under it set-id programs
// run without their ids, so it is set only then.
[[noreturn]] void runProgram(char **argv, int go, int report) {
    char byte = 0;
    while (read(go, &byte, 1) < 0 && errno == EINTR) {
    }
    if (byte != 1)
        _exit(ownFailure);
    std::vector<sock_filter> filter = trial::ownFilter();
    const sock_fprog fprog{.len = static_cast<unsigned short>(filter.size()), .filter = filter.data()};
    long loaded = syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &fprog);
    if (loaded != 0 && errno == EACCES && prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0)
        loaded = syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &fprog);
    if (loaded != 0)
        childFailed(report, ownFailure,
                    under_seccomp_filter() != 0
                        ? "this host refuses the trial's own seccomp filter, as a filter it runs under "
                          "already does (seccomp)"
                        : "this host refuses the trial's own seccomp filter (seccomp)");
    (void)execvp(argv[0], argv);
    childFailed(report, errno == ENOENT ? 127 : 126, std::string("cannot run ") + argv[0]);
}

// "exited 3", "was ended by SIGSYS".
std::string endingOf(int status) {
    if (WIFEXITED(status))
        return "exited " + std::to_string(WEXITSTATUS(status));
    const char *name = sigabbrev_np(WTERMSIG(status));
    return std::string("was ended by ") + (name != nullptr ? std::string("SIG") + name : "a signal");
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

// Where the report goes: each time whole, a file rewritten from its start.
class Output {
  public:
    explicit Output(const char *path) : path_(path != nullptr ? path : "") {
        if (path == nullptr)
            return;
        // Not truncated until a report is written, so a trial that runs nothing keeps it.
        fd_ = open(path, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
        if (fd_ < 0)
            fail(withErrno("cannot open " + path_));
        struct stat file{};
        regular_ = fstat(fd_, &file) == 0 && S_ISREG(file.st_mode);
    }
    // 0, or the errno that stopped it.
    int write(const std::string &text) const {
        if (regular_ && ftruncate(fd_, 0) != 0)
            return errno;
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n =
                regular_ ? pwrite(fd_, text.data() + done, text.size() - done, static_cast<off_t>(done))
                         : ::write(fd_, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return errno;
            if (n == 0)
                return ENOSPC;
            done += static_cast<std::size_t>(n);
        }
        return 0;
    }
    // After the last report: a file's close may be what reports a lost write.
    int close() {
        const int fd = fd_;
        fd_ = STDERR_FILENO;
        return fd != STDERR_FILENO && ::close(fd) != 0 ? errno : 0;
    }
    const std::string &path() const { return path_; }
    bool toStderr() const { return fd_ == STDERR_FILENO; }

  private:
    std::string path_;
    int fd_ = STDERR_FILENO;
    bool regular_ = false;
};

struct Arguments {
    const char *report = nullptr;
    trial::Course course = trial::Course::letRun;
    int program = 0; // argv's index of PROGRAM
};

// As getopt_long parses: "--report FILE", "--report=FILE", "--enforce", "--help", "--", and
// the program's own arguments untouched after PROGRAM. Nothing is opened before they hold.
Arguments parse(int argc, char **argv) {
    static const std::array<option, 4> options{
        option{.name = "report", .has_arg = required_argument, .flag = nullptr, .val = 'r'},
        option{.name = "enforce", .has_arg = no_argument, .flag = nullptr, .val = 'e'},
        option{.name = "help", .has_arg = no_argument, .flag = nullptr, .val = 'h'},
        option{.name = nullptr, .has_arg = 0, .flag = nullptr, .val = 0}};
    Arguments parsed;
    opterr = 0;
    for (int c = 0; (c = getopt_long(argc, argv, "+", options.data(), nullptr)) != -1;) {
        if (c == 'r') {
            parsed.report = optarg;
        } else if (c == 'e') {
            parsed.course = trial::Course::enforced;
        } else if (c == 'h') {
            (void)std::printf("%s\n", usage);
            std::exit(std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : ownFailure);
        } else {
            const std::string option = argv[optind - 1];
            fail((c == ':' || (optopt != 0 && option.starts_with("--report")) ? option + " needs a FILE"
                                                                              : "unknown option " + option) +
                 "; " + usage);
        }
    }
    if (optind >= argc)
        fail(std::string("no PROGRAM to run; ") + usage);
    parsed.program = optind;
    return parsed;
}

} // namespace

int main(int argc, char **argv) {
    const Arguments arguments = parse(argc, argv);
    Output output(arguments.report);
    const std::string program = argv[arguments.program];

    std::array<int, 2> go{};
    std::array<int, 2> said{};
    if (pipe2(go.data(), O_CLOEXEC) != 0 || pipe2(said.data(), O_CLOEXEC) != 0)
        fail(withErrno("pipe2"));
    const pid_t child = fork();
    if (child < 0)
        fail(withErrno("fork"));
    if (child == 0) {
        (void)close(go[1]);
        (void)close(said[0]);
        runProgram(argv + arguments.program, go[0], said[1]);
    }
    (void)close(go[0]);
    (void)close(said[1]);
    constexpr long options = PTRACE_O_TRACESECCOMP | PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEFORK |
                             PTRACE_O_TRACEVFORK | PTRACE_O_TRACECLONE | PTRACE_O_TRACEEXEC |
                             PTRACE_O_EXITKILL;
    if (ptrace(PTRACE_SEIZE, child, nullptr, options) != 0) {
        const std::string why = withErrno("PTRACE_SEIZE");
        const std::string tracer = statusField(child, "TracerPid");
        (void)kill(child, SIGKILL);
        if (!tracer.empty() && tracer != "0")
            fail("the program is traced already, by process " + tracer + " (" + exeOf(pidIn(tracer)) +
                 "), and a process has one tracer: run the trial outside it (" + why + ")");
        fail("this host refuses ptrace, which the trial needs (" + why + ")" +
             (under_seccomp_filter() != 0 ? "; the trial runs under a seccomp filter already" : ""));
    }
    followed = child;
    // The terminal's interrupt, quit and hang-up reach the program, whose end the trial then
    // reports; the same from a process reaches the trial, which reports first and passes it on.
    struct sigaction handler{};
    handler.sa_sigaction = asked;
    handler.sa_flags = SA_SIGINFO;
    (void)sigemptyset(&handler.sa_mask);
    for (const int sig : {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGUSR1})
        (void)sigaction(sig, &handler, nullptr);
    const char start = 1;
    if (write(go[1], &start, 1) != 1)
        fail(withErrno("cannot start the program"));
    (void)close(go[1]);

    Trial trial(child, arguments.course);
    bool lost = false;
    const auto writeReport = [&](bool final) {
        if (lost)
            return;
        if (const int err = output.write(trial.report().text(program, arguments.course, final)); err != 0) {
            lost = true;
            say("cannot write the report to " + output.path() + ": " + std::strerror(err));
        }
    };
    const int status = trial.follow(writeReport);
    std::array<char, 512> why{};
    const ssize_t n = read(said[0], why.data(), why.size() - 1);
    if (n > 0 && WIFEXITED(status) && WEXITSTATUS(status) >= ownFailure) {
        say(why.data());
        std::exit(WEXITSTATUS(status));
    }
    writeReport(true);
    if (const int err = output.close(); err != 0 && !lost) {
        lost = true;
        say("cannot write the report to " + output.path() + ": " + std::strerror(err));
    }
    if (lost) {
        // Both stay visible: the report's failure is the exit status, the program's end a line.
        const std::string report = trial.report().text(program, arguments.course, true);
        [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, report.data(), report.size());
        fail(program + " " + endingOf(status) + "; the report, lost where it was to go, is above");
    }
    endAs(status, trial.report().endedByTheFilter());
}
