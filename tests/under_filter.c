/* under_filter: loads a filter through the seccomp example's loader, then goes on as programs do.
 *
 *   under_filter FILTER MODE [NUMBER...]
 *
 * Anything not as it should be is one line on standard error and exit status 1; a foreign call
 * (i386, x32) that the filter lets the process survive is too. */
#define _DEFAULT_SOURCE
#include "load_filter.h"

#include <errno.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

__attribute__((format(printf, 1, 2), noreturn)) static void fail(const char *format, ...) {
    va_list args;
    va_start(args, format);
    (void)fputs("under_filter: ", stderr);
    (void)vfprintf(stderr, format, args);
    (void)fputc('\n', stderr);
    va_end(args);
    exit(1);
}

static void load(const char *path) {
    char why[256];
    if (load_seccomp_filter(path, why, sizeof why) != 0)
        fail("%s", why);
}

static void *nothing(void *unused) { return unused; }

/* getpid as an i386 call, through the 32-bit entry a 64-bit process can still reach. */
static void *i386Getpid(void *unused) {
    long result = 20; /* __NR_getpid in the i386 table */
    __asm__ volatile("int $0x80" : "+a"(result) : : "memory", "r8", "r9", "r10", "r11");
    return unused;
}

static void *x32Getpid(void *unused) {
    (void)syscall(__X32_SYSCALL_BIT | SYS_getpid);
    return unused;
}

/* Starts a thread and waits for its end. */
static void startAndJoin(void *(*body)(void *)) {
    pthread_t thread;
    const int created = pthread_create(&thread, NULL, body, NULL);
    if (created != 0)
        fail("pthread_create: %s", strerror(created));
    const int joined = pthread_join(thread, NULL);
    if (joined != 0)
        fail("pthread_join: %s", strerror(joined));
}

static void expectRefused(long number, int wanted) {
    errno = 0;
    char buffer[64];
    const long result = syscall(number, buffer, sizeof buffer, 0, 0, 0, 0);
    if (result >= 0 || errno != wanted)
        fail("system call %ld gave %ld (%s), not %s", number, result, strerror(errno), strerror(wanted));
}

static int goPipe[2];
static void *(*foreignCall)(void *);

static void *foreignCallWhenTold(void *unused) {
    char byte = 0;
    if (read(goPipe[0], &byte, 1) == 1)
        (void)foreignCall(unused);
    return unused;
}

/* A foreign call in a thread started before the filter was loaded, or after: either way the
 * filter must end the whole process. */
__attribute__((noreturn)) static void callUnder(const char *path, void *(*call)(void *), int startedBefore) {
    if (!startedBefore) {
        load(path);
        startAndJoin(call);
        fail("the process lived on after the call");
    }
    foreignCall = call;
    pthread_t thread;
    char byte = 0;
    if (pipe(goPipe) != 0 || pthread_create(&thread, NULL, foreignCallWhenTold, NULL) != 0)
        fail("cannot start the thread");
    load(path);
    if (write(goPipe[1], &byte, 1) != 1)
        fail("the thread lost its pipe: %s", strerror(errno));
    (void)pthread_join(thread, NULL);
    fail("the process lived on after the call");
}

static const struct {
    const char *mode;
    void *(*call)(void *);
    int startedBefore;
} foreignCalls[] = {{"i386", i386Getpid, 0}, {"i386-early", i386Getpid, 1}, {"x32-early", x32Getpid, 1}};

static int filterPipe[2];
static long ownFilterThread;

/* A thread under a filter of its own, which a filter loaded with TSYNC cannot join. */
static void *underOwnFilter(void *unused) {
    (void)unused;
    struct sock_filter allow = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    const struct sock_fprog program = {.len = 1, .filter = &allow};
    char byte = 0;
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) != 0)
        fail("the thread cannot load a filter of its own: %s", strerror(errno));
    ownFilterThread = syscall(SYS_gettid);
    if (write(filterPipe[1], &byte, 1) != 1)
        fail("the thread lost its pipe: %s", strerror(errno));
    for (;;)
        (void)pause();
}

int main(int argc, char **argv) {
    if (argc < 3)
        fail(
            "usage: under_filter FILTER load|calls|thread|sleep|i386|i386-early|x32-early|tsync [NUMBER...]");
    const char *mode = argv[2];
    for (size_t i = 0; i < sizeof foreignCalls / sizeof foreignCalls[0]; ++i)
        if (strcmp(mode, foreignCalls[i].mode) == 0)
            callUnder(argv[1], foreignCalls[i].call, foreignCalls[i].startedBefore);
    if (strcmp(mode, "tsync") == 0) {
        pthread_t thread;
        char byte = 0;
        if (pipe(filterPipe) != 0 || pthread_create(&thread, NULL, underOwnFilter, NULL) != 0 ||
            read(filterPipe[0], &byte, 1) != 1)
            fail("cannot start the thread");
        (void)printf("thread %ld\n", ownFilterThread);
        (void)fflush(stdout);
        char why[256];
        if (load_seccomp_filter(argv[1], why, sizeof why) == 0)
            fail("the filter was loaded though a thread has one of its own");
        char dir[4096];
        if (syscall(SYS_getcwd, dir, sizeof dir) < 0 && errno == EPERM)
            fail("this thread is under the filter, though the loader said: %s", why);
        fail("%s", why);
    }

    load(argv[1]);
    if (strcmp(mode, "calls") == 0) {
        if (syscall(SYS_getpid) <= 0 || syscall(SYS_gettid) <= 0)
            fail("getpid or gettid, both on the line, was refused: %s", strerror(errno));
        expectRefused(SYS_getcwd, EPERM);
        expectRefused(SYS_chdir, EPERM);
        for (int i = 3; i < argc; ++i)
            expectRefused(strtol(argv[i], NULL, 10), ENOSYS);
    } else if (strcmp(mode, "thread") == 0) {
        startAndJoin(nothing);
    } else if (strcmp(mode, "sleep") == 0) {
        const struct timespec second = {.tv_sec = 1, .tv_nsec = 0};
        if (nanosleep(&second, NULL) != 0)
            fail("nanosleep: %s", strerror(errno));
        (void)printf("slept\n");
    } else if (strcmp(mode, "load") != 0) {
        fail("no mode %s", mode);
    }
    return 0;
}
