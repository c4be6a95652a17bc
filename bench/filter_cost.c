/* filter_cost: what calls cost under the seccomp example's filter, against no filter at all, an
 * allow-all filter, whose verdicts the kernel caches, and the least a narrowing filter costs,
 * one that reads an argument and allows; interleaved round by round on one CPU.
 *
 *   filter_cost FILTER [ROUNDS]   (default 31 rounds of 200,000 calls each)
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/futex.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

/* Main pins itself to one CPU and opens the descriptors the calls use, then forks a new child for
   each filter in each round. The child puts itself under its filter, times every entry of the
   measured table in a long loop and sends the averages back through a pipe. Main stores them by
   filter, call and round, and prints medians once all rounds are in. Pinning and opening must come
   before the first fork, since the children inherit both. Filters are loaded in children because a
   process cannot drop one again. */
enum { callsPerRound = 200000, maxRounds = 1001, filters = 4 };

static int futexWord;
static int terminal;
static int server;

static void getppidCall(void) { (void)syscall(SYS_getppid); }
/* Nobody waits on futexWord, so the kernel finds no thread to wake and the call stays short. */
static void futexWake(void) { (void)syscall(SYS_futex, &futexWord, FUTEX_WAKE_PRIVATE, 1, NULL, NULL, 0); }
static void fcntlGetfl(void) { (void)fcntl(terminal, F_GETFL); }
static void ioctlTcgets(void) {
    struct termios attributes;
    (void)ioctl(terminal, TCGETS, &attributes);
}
static void setsockoptReuseaddr(void) {
    const int on = 1;
    (void)setsockopt(server, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
}

static const struct {
    const char *name;
    void (*call)(void);
} measured[] = {{"getppid", getppidCall},
                {"futex FUTEX_WAKE", futexWake},
                {"fcntl F_GETFL", fcntlGetfl},
                {"ioctl TCGETS", ioctlTcgets},
                {"setsockopt", setsockoptReuseaddr}};
/* Taken from the table, so a new row also widens the result arrays and the pipe message. */
enum { calls = sizeof measured / sizeof measured[0] };

/* A child may end here too; the report is printed after the last fork, so its exit has no buffered
   copy of it to flush. */
static void fail(const char *what) {
    (void)fprintf(stderr, "filter_cost: %s: %s\n", what, strerror(errno));
    exit(1);
}

static struct sock_fprog readFilter(const char *path) {
    /* One slot more than the kernel's limit, so that a file too long shows up as a count above
       BPF_MAXINSNS. Static, because the returned sock_fprog points into it; a second call would
       overwrite the first filter. */
    static struct sock_filter program[BPF_MAXINSNS + 1];
    FILE *file = fopen(path, "rb");
    if (file == NULL)
        fail(path);
    const size_t length = fread(program, sizeof program[0], BPF_MAXINSNS + 1, file);
    (void)fclose(file);
    if (length == 0 || length > BPF_MAXINSNS)
        fail("not a filter");
    return (struct sock_fprog){.len = (unsigned short)length, .filter = program};
}

static double now(void) {
    struct timespec time;
    (void)clock_gettime(CLOCK_MONOTONIC, &time);
    /* A double holds whole nanoseconds exactly up to 2^53, about 104 days of clock. */
    return (double)time.tv_sec * 1e9 + (double)time.tv_nsec;
}

/* In a child: loads filter, if any, then writes the ns each measured call took, on average, to
 * out. */
static void measureUnder(const struct sock_fprog *filter, int out) {
    /* A length of 0 stands for the run without a filter. Setting no_new_privs first is what lets
       an unprivileged process load one. */
    if (filter->len > 0 && (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
                            syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, filter) != 0))
        fail("cannot load the filter");
    double ns[calls];
    for (size_t i = 0; i < calls; ++i) {
        const double start = now();
        for (int n = 0; n < callsPerRound; ++n)
            measured[i].call();
        /* 20,000,000 ns for the loop gives 100 ns per call. Loop and function-pointer overhead is
           included, but it is there under every filter, so it largely cancels in the printed
           differences. */
        ns[i] = (now() - start) / callsPerRound;
    }
    /* The filter holds here as well: it must allow write and exit_group, or the parent counts the
       run as failed. */
    _exit(write(out, ns, sizeof ns) == (ssize_t)sizeof ns ? 0 : 1);
}

static int ascending(const void *a, const void *b) {
    const double x = *(const double *)a;
    const double y = *(const double *)b;
    return (x > y) - (x < y);
}

int main(int argc, char **argv) {
    if (argc < 2 || argc > 3)
        (void)fprintf(stderr, "usage: filter_cost FILTER [ROUNDS]\n"), exit(2);
    const int rounds = argc == 3 ? atoi(argv[2]) : 31;
    /* atoi turns text that is no number into 0, which the lower bound refuses; the upper bound is
       the last dimension of ns. */
    if (rounds < 1 || rounds > maxRounds)
        (void)fprintf(stderr, "filter_cost: ROUNDS is 1 to %d\n", maxRounds), exit(2);
    /* Two filters share this array: from element 1 it only allows, from element 0 it first loads a
       word of the arguments, which keeps the kernel from caching the verdict by call number. */
    static struct sock_filter allow[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW)};
    const struct sock_fprog under[filters] = {{.len = 0, .filter = NULL},
                                              {.len = 1, .filter = &allow[1]},
                                              {.len = 2, .filter = allow},
                                              readFilter(argv[1])};
    const char *names[filters] = {"no filter", "allow-all", "reads-args", "the filter"};

    cpu_set_t cpus;
    if (sched_getaffinity(0, sizeof cpus, &cpus) != 0)
        fail("sched_getaffinity");
    int cpu = 0;
    while (!CPU_ISSET(cpu, &cpus))
        ++cpu;
    CPU_ZERO(&cpus);
    CPU_SET(cpu, &cpus);
    if (sched_setaffinity(0, sizeof cpus, &cpus) != 0)
        fail("sched_setaffinity");
    if ((terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) < 0)
        fail("posix_openpt");
    if ((server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) < 0)
        fail("socket");

    static double ns[filters][calls][maxRounds];
    for (int round = 0; round < rounds; ++round)
        for (int turn = 0; turn < filters; ++turn) {
            /* Rotates the starting filter: round 0 runs 0, 1, 2, 3 and round 1 runs 1, 2, 3, 0, so
               no filter keeps a favoured place. */
            const int which = (turn + round) % filters;
            int ends[2];
            if (pipe(ends) != 0)
                fail("pipe");
            const pid_t child = fork();
            if (child < 0)
                fail("fork");
            if (child == 0)
                measureUnder(&under[which], ends[1]);
            (void)close(ends[1]);
            double got[calls];
            int status = 0;
            /* The parent has closed its write end, so a child that dies early gives end of file
               and a short read here, not an endless wait. */
            if (read(ends[0], got, sizeof got) != (ssize_t)sizeof got ||
                waitpid(child, &status, 0) != child || status != 0)
                fail("a measuring run failed");
            (void)close(ends[0]);
            for (size_t i = 0; i < calls; ++i)
                ns[which][i][round] = got[i];
        }

    (void)printf("median ns per call over %d rounds of %d, on CPU %d\n", rounds, callsPerRound, cpu);
    (void)printf("%-18s %10s %10s %10s %10s %10s %10s\n", "call", names[0], names[1], names[2], names[3],
                 "over none", "over all");
    for (size_t i = 0; i < calls; ++i) {
        double median[filters];
        for (int which = 0; which < filters; ++which) {
            qsort(ns[which][i], (size_t)rounds, sizeof(double), ascending);
            /* With 31 rounds this is index 15, the middle one; an even count takes the upper of
               the two middle values. */
            median[which] = ns[which][i][rounds / 2];
        }
        (void)printf("%-18s %10.1f %10.1f %10.1f %10.1f %+10.1f %+10.1f\n", measured[i].name, median[0],
                     median[1], median[2], median[3], median[3] - median[0], median[3] - median[1]);
    }
    return 0;
}
