/* under_filter: loads a filter through the seccomp example's loader, then goes on as programs do.
 *
 *   under_filter FILTER MODE [ARGUMENT...]
 *
 * Anything not as it should be is one line on standard error and exit status 1; a foreign call
 * (i386, x32) that the filter lets the process survive is too. A door that this host keeps shut
 * without any filter is exit status 77, naming the cause. */
#define _DEFAULT_SOURCE
#include "doors.h"
#include "load_filter.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/if_ether.h>
#include <linux/sched.h>
#include <linux/seccomp.h>
#include <netdb.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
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

/* Arguments all zero, which no call takes for anything lasting, should the filter let it through. */
static void expectRefused(long number, int wanted) {
    errno = 0;
    const long result = syscall(number, 0, 0, 0, 0, 0, 0);
    if (result >= 0 || errno != wanted)
        fail("system call %ld gave %ld (%s), not %s", number, result, strerror(errno), strerror(wanted));
}

/* The controlling terminal, which a door and isatty are tried on. */
static int terminal(void) {
    const int tty = open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (tty < 0)
        fail("no controlling terminal: %s", strerror(errno));
    return tty;
}

/* Each door returns 0 where it opened, else the errno that kept it shut. */
static int cloned(unsigned long flags) {
    const long child = syscall(SYS_clone, flags | SIGCHLD, 0, NULL, NULL, 0);
    if (child == 0)
        _exit(0);
    if (child < 0)
        return errno;
    (void)waitpid((pid_t)child, NULL, 0); /* refused under the filter, leaving a zombie */
    return 0;
}

static int socketOf(int family, int type, int protocol) {
    const int fd = socket(family, type | SOCK_CLOEXEC, protocol);
    if (fd < 0)
        return errno;
    (void)close(fd);
    return 0;
}

static int injected(unsigned long highBits) {
    const int tty = terminal();
    const char byte = ' ';
    const long result = syscall(SYS_ioctl, tty, highBits | TIOCSTI, &byte);
    const int err = errno;
    (void)close(tty);
    return result < 0 ? err : 0;
}

/* ETH_P_ALL in network order: every protocol, as a capture asks. */
#define ETH_P_ALL_NETWORK ((int)htons(ETH_P_ALL))

/* A packet socket by AF_INET's SOCK_PACKET, with flags and bits above 32 in both arguments. */
static int inetPacketHighBits(void) {
    const unsigned long high = 0xffffffff00000000UL;
    const long fd = syscall(SYS_socket, high | AF_INET, high | SOCK_PACKET | SOCK_NONBLOCK | SOCK_CLOEXEC,
                            (unsigned long)ETH_P_ALL_NETWORK);
    if (fd < 0)
        return errno;
    (void)close((int)fd);
    return 0;
}

/* Sets the terminal's line discipline to the one it has, N_TTY, which any user may. */
static int discipline(void) {
    const int tty = terminal();
    const int ldisc = N_TTY;
    const int result = ioctl(tty, TIOCSETD, &ldisc);
    const int err = errno;
    (void)close(tty);
    return result < 0 ? err : 0;
}

#define OPENER(id, opening, err, who) \
    static int open_##id(void) { return opening; }
UNDER_FILTER_DOORS(OPENER)
#undef OPENER

static const struct {
    const char *name;
    int (*open)(void);
    int refusedWith;
} doors[] = {
#define ENTRY(id, opening, err, who) {#id, open_##id, err},
    UNDER_FILTER_DOORS(ENTRY)
#undef ENTRY
};

/* The door opens here without the filter, and is shut with it. */
static void shutDoor(const char *path, const char *name) {
    for (size_t i = 0; i < sizeof doors / sizeof doors[0]; ++i) {
        if (strcmp(name, doors[i].name) != 0)
            continue;
        int err = doors[i].open();
        if (err != 0) {
            (void)fprintf(stderr, "this host keeps %s shut without the filter: %s\n", name, strerror(err));
            exit(77);
        }
        load(path);
        err = doors[i].open();
        if (err != doors[i].refusedWith)
            fail("%s under the filter: %s, not %s", name, err == 0 ? "open" : strerror(err),
                 strerror(doors[i].refusedWith));
        return;
    }
    fail("no door %s", name);
}

static void expectSocket(int family, int type, const char *name) {
    const int err = socketOf(family, type, 0);
    if (err != 0)
        fail("socket(%s): %s", name, strerror(err));
}

/* What a program on a terminal does, done under the filter. */
static void goOnWithoutTheDoors(const char *path) {
    const int tty = terminal();
    load(path);
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    if (child < 0)
        fail("fork: %s", strerror(errno));
    startAndJoin(nothing);
    expectSocket(AF_INET, SOCK_STREAM, "AF_INET");
    expectSocket(AF_UNIX, SOCK_STREAM, "AF_UNIX");
    expectSocket(AF_NETLINK, SOCK_RAW, "AF_NETLINK"); /* protocol 0: NETLINK_ROUTE */
    if (!isatty(tty))
        fail("isatty: %s", strerror(errno));
    struct winsize size;
    if (ioctl(tty, TIOCGWINSZ, &size) != 0)
        fail("TIOCGWINSZ: %s", strerror(errno));
    struct addrinfo *found = NULL;
    const int looked = getaddrinfo("localhost", NULL, NULL, &found);
    if (looked != 0)
        fail("getaddrinfo(localhost): %s", gai_strerror(looked));
    freeaddrinfo(found);
}

/* A thread's stack may be the least there is. */
static void *loadOnSmallStack(void *path) {
    load(path);
    return NULL;
}

static void loadFromSmallStack(const char *path) {
    pthread_attr_t small;
    pthread_t thread;
    if (pthread_attr_init(&small) != 0 || pthread_attr_setstacksize(&small, 16384) != 0 ||
        pthread_create(&thread, &small, loadOnSmallStack, (void *)path) != 0)
        fail("cannot start a thread with a 16 KiB stack");
    (void)pthread_join(thread, NULL);
    expectRefused(SYS_getcwd, EPERM);
}

/* A second load, under the first filter; the first must hold after it. */
static void loadTwice(const char *path) {
    load(path);
    char why[256];
    if (load_seccomp_filter(path, why, sizeof why) == 0)
        fail("the filter was loaded twice");
    expectRefused(SYS_getcwd, EPERM);
    fail("%s", why);
}

/* Loads the filter on standard input from memory, at an odd address, less its last cut bytes. */
static void loadFromMemory(long cut) {
    static char bytes[1 + (BPF_MAXINSNS + 1) * sizeof(struct sock_filter)];
    size_t length = 0;
    for (ssize_t n; (n = read(STDIN_FILENO, bytes + 1 + length, sizeof bytes - 1 - length)) != 0;) {
        if (n < 0 && errno != EINTR)
            fail("cannot read the filter: %s", strerror(errno));
        if (n > 0)
            length += (size_t)n;
    }
    char why[256];
    if (load_seccomp_filter_bytes(bytes + 1, length - (size_t)cut, why, sizeof why) != 0)
        fail("%s", why);
    expectRefused(SYS_getcwd, EPERM);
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
        fail("usage: under_filter FILTER load|calls ERRNO NUMBER...|thread|sleep|door NAME|on-terminal|"
             "small-stack|twice|from-memory CUT|i386|i386-early|x32-early|tsync");
    const char *mode = argv[2];
    if (strcmp(mode, "door") == 0 && argc == 4) {
        shutDoor(argv[1], argv[3]);
        return 0;
    }
    if (strcmp(mode, "on-terminal") == 0) {
        goOnWithoutTheDoors(argv[1]);
        return 0;
    }
    if (strcmp(mode, "small-stack") == 0) {
        loadFromSmallStack(argv[1]);
        return 0;
    }
    if (strcmp(mode, "twice") == 0)
        loadTwice(argv[1]);
    if (strcmp(mode, "from-memory") == 0 && argc == 4) {
        loadFromMemory(strtol(argv[3], NULL, 10));
        return 0;
    }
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
        const int wanted = argc > 3 ? (int)strtol(argv[3], NULL, 10) : 0;
        for (int i = 4; i < argc; ++i)
            expectRefused(strtol(argv[i], NULL, 10), wanted);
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
