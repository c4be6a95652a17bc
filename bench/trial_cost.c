/* trial_cost: what a program pays under the seccomp example's trial, beside the same program
 * with no filter, under the filter alone, and under a bare tracer that only waits and goes on.
 *
 *   trial_cost FILTER TRIAL [ROUNDS]
 *
 * Each measure runs in a child of its own, each setting in turn, ROUNDS times interleaved, and
 * prints the median: a call the filter refuses (getpriority), the same from 32 threads at once,
 * an allowed call the filter narrows (fcntl F_GETFL), and a signal the program sends itself.
 * The trial's row less the bare tracer's is what the trial adds to the kernel's round trip. */
#define _GNU_SOURCE
#include <err.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <signal.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { calls = 20000, threads = 32, perThread = 2000, maxRounds = 101 };

static double now(void) {
    struct timespec t;
    (void)clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e9 + (double)t.tv_nsec;
}

/* Loads the filter at path, or one that stops getpriority for a tracer ("trace"), or none. */
static void load(const char *path) {
    static struct sock_filter program[BPF_MAXINSNS];
    struct sock_fprog filter = {.len = 0, .filter = program};
    if (strcmp(path, "none") == 0)
        return;
    if (strcmp(path, "trace") == 0) {
        const struct sock_filter trace[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_getpriority, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        memcpy(program, trace, sizeof trace);
        filter.len = sizeof trace / sizeof trace[0];
    } else {
        const int fd = open(path, O_RDONLY | O_CLOEXEC);
        const ssize_t n = fd < 0 ? -1 : read(fd, program, sizeof program);
        if (n <= 0)
            err(1, "cannot read %s", path);
        (void)close(fd);
        filter.len = (unsigned short)((size_t)n / sizeof program[0]);
    }
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) != 0)
        err(1, "cannot load %s", path);
}

static void *refusing(void *unused) {
    for (int i = 0; i < perThread; ++i)
        (void)syscall(SYS_getpriority, PRIO_PROCESS, 0);
    return unused;
}

static void onSignal(int sig) { (void)sig; }

/* In a child: one measure, printed as one number. */
static int measure(const char *what, const char *filter) {
    if (signal(SIGUSR1, onSignal) == SIG_ERR)
        err(1, "signal");
    load(filter);
    double result = 0;
    const double start = now();
    if (strcmp(what, "refused") == 0) {
        for (int i = 0; i < calls; ++i)
            (void)syscall(SYS_getpriority, PRIO_PROCESS, 0);
        result = (now() - start) / calls;
    } else if (strcmp(what, "threads") == 0) {
        pthread_t started[threads];
        for (int i = 0; i < threads; ++i)
            if (pthread_create(&started[i], NULL, refusing, NULL) != 0)
                errx(1, "pthread_create");
        for (int i = 0; i < threads; ++i)
            (void)pthread_join(started[i], NULL);
        result = threads * perThread / ((now() - start) / 1e9);
    } else if (strcmp(what, "narrowed") == 0) {
        for (int i = 0; i < calls; ++i)
            (void)fcntl(STDOUT_FILENO, F_GETFL);
        result = (now() - start) / calls;
    } else {
        for (int i = 0; i < calls; ++i)
            (void)raise(SIGUSR1);
        result = (now() - start) / calls;
    }
    char line[64];
    const int n = snprintf(line, sizeof line, "%.1f\n", result);
    return write(STDOUT_FILENO, line, (size_t)n) == n ? 0 : 1;
}

/* A tracer that only waits for each stop and lets it go on, as the least any tracer does. */
static void bareTracer(pid_t child) {
    if (ptrace(PTRACE_SEIZE, child, NULL, PTRACE_O_TRACESECCOMP | PTRACE_O_TRACECLONE | PTRACE_O_EXITKILL) !=
        0)
        err(1, "PTRACE_SEIZE");
    (void)kill(child, SIGCONT);
    for (;;) {
        int status = 0;
        const pid_t tid = waitpid(-1, &status, __WALL);
        if (tid < 0 && errno == ECHILD)
            return;
        if (tid < 0 || WIFEXITED(status) || WIFSIGNALED(status))
            continue;
        const int event = status >> 16;
        const int sig = event == 0 && WSTOPSIG(status) != SIGTRAP ? WSTOPSIG(status) : 0;
        (void)ptrace(PTRACE_CONT, tid, NULL, sig);
    }
}

/* One run of a measure in a setting; its number. */
static double run(const char *self, const char *filterPath, const char *trial, const char *what,
                  int setting) {
    int out[2];
    if (pipe(out) != 0)
        err(1, "pipe");
    const pid_t child = fork();
    if (child == 0) {
        (void)dup2(out[1], STDOUT_FILENO);
        (void)close(out[0]);
        (void)close(out[1]);
        const char *filter = setting == 0 ? "none" : setting == 4 ? "trace" : filterPath;
        if (setting == 4)
            (void)raise(SIGSTOP); /* until the tracer has it */
        if (setting == 2 || setting == 3) {
            const char *argv[] = {trial, "--report", "/dev/null", self, "-", what, filter, NULL};
            if (setting == 3)
                argv[1] = "--enforce", argv[2] = "--report=/dev/null";
            (void)execv(trial, (char **)argv);
            err(127, "cannot run %s", trial);
        }
        _exit(measure(what, filter));
    }
    (void)close(out[1]);
    if (setting == 4) {
        int status = 0;
        (void)waitpid(child, &status, WUNTRACED);
        bareTracer(child);
    }
    char line[64] = "";
    ssize_t n = 0;
    for (ssize_t got; (got = read(out[0], line + n, sizeof line - 1 - (size_t)n)) > 0;)
        n += got;
    (void)close(out[0]);
    int status = 0;
    (void)waitpid(child, &status, 0);
    if (n <= 0)
        errx(1, "%s gave no figure in setting %d", what, setting);
    return strtod(line, NULL);
}

static int compare(const void *a, const void *b) {
    const double x = *(const double *)a;
    const double y = *(const double *)b;
    return (x > y) - (x < y);
}

int main(int argc, char **argv) {
    if (argc == 4 && strcmp(argv[1], "-") == 0)
        return measure(argv[2], argv[3]);
    if (argc < 3)
        errx(2, "usage: trial_cost FILTER TRIAL [ROUNDS]");
    const int rounds = argc > 3 ? atoi(argv[3]) : 11;
    if (rounds < 1 || rounds > maxRounds)
        errx(2, "ROUNDS is 1 to %d", maxRounds);
    static const char *const measures[] = {"refused", "threads", "narrowed", "signals"};
    static const char *const named[] = {"getpriority, refused, ns", "32 threads refusing, calls/s",
                                        "fcntl F_GETFL, narrowed, ns", "a signal to itself, ns"};
    (void)printf("median over %d rounds\n%-30s %11s %11s %11s %11s %11s\n", rounds, "", "no filter",
                 "the filter", "the trial", "--enforce", "bare tracer");
    for (size_t m = 0; m < sizeof measures / sizeof measures[0]; ++m) {
        static double figures[5][maxRounds];
        (void)fflush(stdout);
        for (int round = 0; round < rounds; ++round)
            for (int setting = 0; setting < 5; ++setting)
                figures[setting][round] = run(argv[0], argv[1], argv[2], measures[m], setting);
        (void)printf("%-30s", named[m]);
        for (int setting = 0; setting < 5; ++setting) {
            qsort(figures[setting], (size_t)rounds, sizeof figures[setting][0], compare);
            (void)printf(" %11.1f", figures[setting][rounds / 2]);
        }
        (void)printf("\n");
    }
    return 0;
}
