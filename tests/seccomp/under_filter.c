/* under_filter: loads a filter through the seccomp example's loader, then goes on as programs do.
 *
 *   under_filter FILTER MODE [ARGUMENT...]
 *
 * Anything not as it should be is one line on standard error and exit status 1; a foreign call
 * (i386, x32) that the filter lets the process survive is too. A case of tests/seccomp/doors.h that this
 * host refuses without any filter is exit status 77, naming the cause. */
#define _GNU_SOURCE
#include "doors.h"
#include "load_filter.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <linux/filter.h>
#include <linux/mount.h>
#include <linux/seccomp.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/ip.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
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

/* What rseq answers a probe that changes nothing: EINVAL, from a kernel with it. */
static int rseqAnswer(void) {
    errno = 0;
    (void)syscall(SYS_rseq, NULL, 0, 0, 0);
    return errno;
}

static void load(const char *path) {
    const int rseqWithout = rseqAnswer();
    char why[256];
    if (load_seccomp_filter(path, why, sizeof why) != 0)
        fail("%s", why);
    /* glibc registers each new thread with rseq, and ends the process where the first thread's
     * registration took and a later one's does not, with a message the filter may not let out. */
    const int rseqWith = rseqAnswer();
    if (rseqWith != rseqWithout)
        fail("rseq answers %s under the filter, and %s without it: glibc would end the process at a thread's "
             "start",
             strerror(rseqWith), strerror(rseqWithout));
}

/* Whether the calling thread is under a seccomp filter, as /proc tells; a thread the loader did
 * not bring along (SECCOMP_FILTER_FLAG_TSYNC) is not. */
static void requireFilterOnThisThread(const char *which) {
    static const char field[] = "Seccomp:";
    FILE *status = fopen("/proc/thread-self/status", "re");
    char line[256];
    long mode = -1;
    while (status != NULL && fgets(line, sizeof line, status) != NULL)
        if (strncmp(line, field, sizeof field - 1) == 0)
            mode = strtol(line + sizeof field - 1, NULL, 10);
    if (status != NULL)
        (void)fclose(status);
    if (mode == 0)
        fail("%s is under no filter: the loader did not bring every thread under it "
             "(SECCOMP_FILTER_FLAG_TSYNC)",
             which);
}

/* getpid as an i386 call, through the 32-bit entry a 64-bit process can still reach. */
static long i386Getpid(void) {
    long result = 20; /* __NR_getpid in the i386 table */
    __asm__ volatile("int $0x80" : "+a"(result) : : "memory", "r8", "r9", "r10", "r11");
    return result;
}

static void *i386GetpidInThread(void *unused) {
    (void)i386Getpid();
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
static void expectRefused(const char *name, long number, int wanted) {
    errno = 0;
    const long result = syscall(number, 0, 0, 0, 0, 0, 0);
    if (result >= 0 || errno != wanted)
        fail("%s (call %ld) gave %ld (%s), not %s", name, number, result,
             result < 0 ? strerror(errno) : "allowed", strerror(wanted));
}

/* A call as NAME=NUMBER, the name for messages. */
static void expectRefusedAsTold(const char *call, int wanted) {
    const char *number = strchr(call, '=');
    if (number == NULL)
        fail("no call NAME=NUMBER: %s", call);
    char name[64];
    (void)snprintf(name, sizeof name, "%.*s", (int)(number - call), call);
    expectRefused(name, strtol(number + 1, NULL, 10), wanted);
}

/* The controlling terminal, which the terminal's cases are tried on. */
static int terminal(void) {
    static int tty = -1;
    if (tty < 0)
        tty = open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (tty < 0)
        fail("no controlling terminal: %s", strerror(errno));
    return tty;
}

/* Each case returns 0 where the call went through, else the errno that stopped it. Whatever a
 * case needs beyond its call is made the first time, before the filter is loaded. */
static int result(long returned) { return returned < 0 ? errno : 0; }

static int cloned(unsigned long flags) {
    const long child = syscall(SYS_clone, flags | SIGCHLD, 0, NULL, NULL, 0);
    if (child == 0)
        _exit(0);
    if (child < 0)
        return errno;
    (void)waitpid((pid_t)child, NULL, 0); /* refused under the filter, leaving a zombie */
    return 0;
}

static int forked(void) {
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    return result(child);
}

static void *nothing(void *unused) { return unused; }

static int threaded(void) {
    pthread_t thread;
    const int created = pthread_create(&thread, NULL, nothing, NULL);
    return created != 0 ? created : pthread_join(thread, NULL);
}

static int socketOf(int family, int type, int protocol) {
    const int fd = socket(family, type | SOCK_CLOEXEC, protocol);
    if (fd < 0)
        return errno;
    (void)close(fd);
    return 0;
}

/* A packet socket by AF_INET's SOCK_PACKET, with flags and bits above 32 in both arguments. */
static int inetPacketHighBits(void) {
    const long fd =
        syscall(SYS_socket, HIGH_BITS | AF_INET, HIGH_BITS | SOCK_PACKET | SOCK_NONBLOCK | SOCK_CLOEXEC,
                (unsigned long)ETH_P_ALL_NETWORK);
    if (fd >= 0)
        (void)close((int)fd);
    return result(fd);
}

static int injected(unsigned long long highBits) {
    const char byte = ' ';
    return result(syscall(SYS_ioctl, terminal(), highBits | TIOCSTI, &byte));
}

/* Sets the terminal's line discipline to the one it has, N_TTY, which any user may. */
static int discipline(void) {
    const int ldisc = N_TTY;
    return result(ioctl(terminal(), TIOCSETD, &ldisc));
}

/* Makes the process's own group the terminal's foreground, which it is already. */
static int foreground(void) {
    pid_t group = 0;
    if (ioctl(terminal(), TIOCGPGRP, &group) != 0)
        fail("TIOCGPGRP: %s", strerror(errno));
    return result(ioctl(terminal(), TIOCSPGRP, &group));
}

static int onTerminal(unsigned long request, unsigned long value) {
    return result(ioctl(terminal(), request, value));
}

static int onTerminalAt(unsigned long request, int value) {
    return result(ioctl(terminal(), request, &value));
}

static int fcntlOnTerminal(int command, int value) { return result(fcntl(terminal(), command, value)); }

/* The terminal made exclusive, and at once not. */
static int exclusive(void) {
    const int err = result(ioctl(terminal(), TIOCEXCL));
    if (err == 0 && ioctl(terminal(), TIOCNXCL) != 0)
        fail("TIOCNXCL: %s", strerror(errno));
    return err;
}

/* The terminal's status flags with bits added, then as they were. */
static int flags(int bits) {
    const int was = fcntl(terminal(), F_GETFL);
    if (was < 0)
        fail("F_GETFL: %s", strerror(errno));
    const int err = result(fcntl(terminal(), F_SETFL, was | bits));
    if (err == 0 && fcntl(terminal(), F_SETFL, was) != 0)
        fail("F_SETFL: %s", strerror(errno));
    return err;
}

static int socketOwnedByMe(unsigned long request) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        fail("socket(AF_UNIX): %s", strerror(errno));
    const int me = getpid();
    const int err = result(ioctl(fd, request, &me));
    (void)close(fd);
    return err;
}

/* A file of the process's own, open for reading alone, as a read lease needs. */
static int ownFile(void) {
    static int fd = -1;
    if (fd >= 0)
        return fd;
    const int writable = memfd_create("under_filter", MFD_CLOEXEC);
    char path[64];
    (void)snprintf(path, sizeof path, "/proc/self/fd/%d", writable);
    fd = writable < 0 ? -1 : open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail("cannot make a file in memory: %s", strerror(errno));
    (void)close(writable);
    return fd;
}

static int leased(void) {
    const int err = result(fcntl(ownFile(), F_SETLEASE, F_RDLCK));
    if (err == 0 && fcntl(ownFile(), F_SETLEASE, F_UNLCK) != 0)
        fail("F_SETLEASE F_UNLCK: %s", strerror(errno));
    return err;
}

static int recordLocked(int command) {
    struct flock lock = {.l_type = F_RDLCK, .l_whence = SEEK_SET, .l_start = 0, .l_len = 0, .l_pid = 0};
    const int err = result(fcntl(ownFile(), command, &lock));
    lock.l_type = F_UNLCK;
    if (err == 0 && fcntl(ownFile(), command, &lock) != 0)
        fail("unlocking: %s", strerror(errno));
    return err;
}

static int watched(void) {
    static int dir = -1;
    if (dir < 0)
        dir = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        fail("cannot open /: %s", strerror(errno));
    const int err = result(fcntl(dir, F_NOTIFY, DN_CREATE));
    if (err == 0 && fcntl(dir, F_NOTIFY, 0) != 0)
        fail("F_NOTIFY 0: %s", strerror(errno));
    return err;
}

/* Another process of the same user, which lives until this one ends. */
static pid_t otherProcess(void) {
    static pid_t other = 0;
    if (other != 0)
        return other;
    int ends[2];
    other = pipe2(ends, O_CLOEXEC) == 0 ? fork() : -1;
    if (other < 0)
        fail("cannot start another process: %s", strerror(errno));
    if (other == 0) {
        char byte;
        (void)close(ends[1]);
        while (read(ends[0], &byte, 1) != 0 && errno == EINTR) {
        }
        _exit(0);
    }
    (void)close(ends[0]);
    return other;
}

static int otherClock(void) {
    struct timespec time;
    return result(syscall(SYS_clock_gettime, CPU_CLOCK_OF(otherProcess()), &time));
}

static int ownClock(clockid_t clock) {
    struct timespec time;
    return result(syscall(SYS_clock_gettime, clock, &time));
}

static int otherRobustList(void) {
    void *head = NULL;
    size_t length = 0;
    return result(syscall(SYS_get_robust_list, otherProcess(), &head, &length));
}

static int ownRobustList(void) {
    void *head = NULL;
    size_t length = 0;
    return result(syscall(SYS_get_robust_list, 0, &head, &length));
}

/* A priority-inheritance lock taken on a free word, and given back. */
static int lockPi(void) {
    static unsigned word = 0;
    const int err = result(syscall(SYS_futex, &word, FUTEX_LOCK_PI_PRIVATE, 0, NULL, NULL, 0));
    if (err == 0 && syscall(SYS_futex, &word, FUTEX_UNLOCK_PI_PRIVATE, 0, NULL, NULL, 0) != 0)
        fail("FUTEX_UNLOCK_PI: %s", strerror(errno));
    return err;
}

/* What body gives, run in a child made here, which says it through a pipe, as a parent under
 * the filter cannot wait for it. */
static int inChild(int (*body)(void)) {
    static int ends[2] = {-1, -1};
    if (ends[0] < 0 && pipe2(ends, O_CLOEXEC) != 0)
        fail("pipe2: %s", strerror(errno));
    const pid_t child = fork();
    if (child < 0)
        return errno;
    if (child == 0) {
        const int err = body();
        _exit(write(ends[1], &err, sizeof err) == sizeof err ? 0 : 1);
    }
    int err = 0;
    if (read(ends[0], &err, sizeof err) != sizeof err)
        fail("the child gave no answer: %s", strerror(errno));
    return err;
}

/* A child of this process's parent, had clone made it: a process the parent never started. */
static int siblingMade(void) {
    const long sibling = syscall(SYS_clone, CLONE_PARENT | SIGCHLD, 0, NULL, NULL, 0);
    if (sibling == 0)
        _exit(0);
    return result(sibling);
}

/* The process's group made a job in the background of its terminal, as a shell leaves a job
 * started with &: another group of the session, which lives until this process ends, takes the
 * foreground. Then body, in a child, as the session's leader would hang the terminal up. */
static int inBackgroundJob(int (*body)(void)) {
    static int done;
    if (!done) {
        const pid_t holder = otherProcess();
        (void)signal(SIGTTOU, SIG_IGN);
        if (setpgid(holder, holder) != 0 || tcsetpgrp(terminal(), holder) != 0)
            fail("cannot give the terminal's foreground to another group: %s", strerror(errno));
        done = 1;
    }
    return inChild(body);
}

/* The terminal given up as the controlling one, so that job control no longer holds the
 * process back from it. */
static int terminalGivenUp(void) { return result(ioctl(terminal(), TIOCNOTTY)); }

/* Two words in memory shared with the processes this one starts. */
static unsigned *sharedWords(void) {
    static unsigned *words;
    if (words == NULL) {
        void *mapped =
            mmap(NULL, 2 * sizeof *words, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            fail("mmap: %s", strerror(errno));
        words = mapped;
    }
    return words;
}

/* A waiter in a child on the first word, for at most 5 s. */
static void waiterOnFirstWord(void) {
    unsigned *words = sharedWords();
    words[0] = 0;
    if (fork() == 0) {
        const struct timespec most = {.tv_sec = 5, .tv_nsec = 0};
        (void)syscall(SYS_futex, &words[0], FUTEX_WAIT, 0, &most, NULL, 0);
        _exit(0);
    }
}

/* The other process's waiter on the first word, once it waits, reached by op: woken by
 * FUTEX_WAKE, as a process-shared mutex or condition variable does, or moved onto the second
 * word by FUTEX_CMP_REQUEUE. Then woken wherever it is. */
static int waiterReached(int op) {
    unsigned *words = sharedWords();
    waiterOnFirstWord();
    const int woken = op == FUTEX_WAKE ? 1 : 0;
    int err = ETIMEDOUT;
    for (int tries = 0; tries < 1000 && err == ETIMEDOUT; ++tries) {
        const long reached = syscall(SYS_futex, &words[0], op, woken, 1UL, &words[1], 0);
        if (reached != 0)
            err = result(reached);
        else
            (void)usleep(1000);
    }
    for (int i = 0; i < 2; ++i)
        (void)syscall(SYS_futex, &words[i], FUTEX_WAKE, INT_MAX, NULL, NULL, 0);
    return err;
}

static int requeuedPrivately(void) {
    static unsigned words[2];
    return result(syscall(SYS_futex, &words[0], FUTEX_CMP_REQUEUE_PRIVATE, 1, 1UL, &words[1], 0));
}

/* A network namespace of the process's own, made before the filter is loaded, as root or
 * through a user namespace: a firewall with a capability over it kept, which is not the
 * host's. */
static int ownNetwork(void) {
    static int err = -1;
    if (err < 0)
        err = unshare(CLONE_NEWNET) == 0 || unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0 ? 0 : errno;
    return err;
}

/* The table "filter" asked of the firewall, as iptables -L does. */
static int firewallRead(int family, int level, int option) {
    if (ownNetwork() != 0)
        return ownNetwork();
    const int fd = socket(family, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_RAW);
    if (fd < 0)
        return errno;
    struct ipt_getinfo info = {.name = "filter"};
    socklen_t size = sizeof info;
    const int err = result(getsockopt(fd, level, option, &info, &size));
    (void)close(fd);
    return err;
}

/* A socket's IPsec policy cleared, which any holder of the capability may. */
static int policyCleared(int family, int level, int option) {
    if (ownNetwork() != 0)
        return ownNetwork();
    const int fd = socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    const int err = result(setsockopt(fd, level, option, NULL, 0));
    (void)close(fd);
    return err;
}

/* ipset's version, asked as ipset itself first asks, in a network namespace of its own. */
static int ipSetAsked(void) {
    if (ownNetwork() != 0)
        return ownNetwork();
    const int fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_RAW);
    if (fd < 0)
        return errno;
    struct ip_set_req_version version = {.op = IP_SET_OP_VERSION};
    socklen_t size = sizeof version;
    const int err = result(getsockopt(fd, IPPROTO_IP, SO_IP_SET, &version, &size));
    (void)close(fd);
    return err;
}

/* A tmpfs of the process's own, mounted nowhere, made before the filter is loaded, as root or
 * through a user namespace: no other process uses it, and the kernel cannot freeze a tmpfs, so
 * the tests never freeze a file system that the machine uses. A descriptor, or -errno. */
static int ownTmpfs(void) {
    static int fd = -ENOENT;
    if (fd != -ENOENT)
        return fd;
    int context = (int)syscall(SYS_fsopen, "tmpfs", FSOPEN_CLOEXEC);
    if (context < 0 && errno == EPERM && unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0)
        context = (int)syscall(SYS_fsopen, "tmpfs", FSOPEN_CLOEXEC);
    const int detached =
        context < 0 || syscall(SYS_fsconfig, context, FSCONFIG_CMD_CREATE, NULL, NULL, 0) != 0
            ? -1
            : (int)syscall(SYS_fsmount, context, FSMOUNT_CLOEXEC, 0);
    fd = detached < 0 ? -errno : openat(detached, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd == -1)
        fd = -errno;
    return fd;
}

/* FIFREEZE or FITHAW reaches the file system's own code: a tmpfs cannot be frozen, and is not
 * frozen. A kernel that freezes it freezes only this one, which is thawed at once. */
static int freezeAsked(unsigned long request) {
    const int fs = ownTmpfs();
    if (fs < 0)
        return -fs;
    const int err = result(ioctl(fs, request, 0));
    if (request == FIFREEZE && err == 0)
        (void)ioctl(fs, FITHAW, 0);
    return err == (request == FIFREEZE ? EOPNOTSUPP : EINVAL) ? 0 : err;
}

/* An option a program sets on its socket, a datagram one for UDP's options. */
static int optionSet(int family, int level, int option) {
    const int fd = socket(family, (level == IPPROTO_UDP ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    const int on = level == IPPROTO_IP ? IPTOS_LOWDELAY : option == UDP_ENCAP ? UDP_ENCAP_ESPINUDP : 1;
    const int err = result(setsockopt(fd, level, option, &on, sizeof on));
    (void)close(fd);
    return err;
}

static int optionRead(int level, int option) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    int value = 0;
    socklen_t size = sizeof value;
    const int err = result(getsockopt(fd, level, option, &value, &size));
    (void)close(fd);
    return err;
}

static int terminalAsked(void) { return isatty(terminal()) ? 0 : errno; }

static int attributesSet(int when) {
    struct termios attributes;
    if (tcgetattr(terminal(), &attributes) != 0)
        fail("tcgetattr: %s", strerror(errno));
    return result(tcsetattr(terminal(), when, &attributes));
}

static int sizeSet(unsigned long request) {
    struct winsize size;
    const int err = result(ioctl(terminal(), TIOCGWINSZ, &size));
    return err != 0 || request == TIOCGWINSZ ? err : result(ioctl(terminal(), TIOCSWINSZ, &size));
}

static int flushed(void) { return result(tcflush(terminal(), TCIOFLUSH)); }

static int interfaces(void) {
    struct if_nameindex *found = if_nameindex();
    if (found == NULL)
        return errno;
    if_freenameindex(found);
    return 0;
}

/* getaddrinfo with AI_ADDRCONFIG, which asks rtnetlink what addresses the host has, but of a
 * numeric address, so that no name service is needed. */
static int numericAddress(void) {
    const struct addrinfo hints = {.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_ADDRCONFIG,
                                   .ai_socktype = SOCK_STREAM};
    struct addrinfo *found = NULL;
    const int looked = getaddrinfo("127.0.0.1", "80", &hints, &found);
    if (looked == EAI_SYSTEM)
        return errno;
    if (looked != 0) {
        (void)fprintf(stderr, "getaddrinfo(127.0.0.1): %s\n", gai_strerror(looked));
        return EPROTO;
    }
    freeaddrinfo(found);
    return 0;
}

/* Two threads taking turns through a mutex and a condition variable, each waking the other. */
static pthread_mutex_t turnLock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t turnTaken = PTHREAD_COND_INITIALIZER;
static int turn;
enum { rounds = 2000 };

static void takeTurns(int mine) {
    for (int round = 0; round < rounds; ++round) {
        (void)pthread_mutex_lock(&turnLock);
        while (turn % 2 != mine)
            (void)pthread_cond_wait(&turnTaken, &turnLock);
        ++turn;
        (void)pthread_cond_signal(&turnTaken);
        (void)pthread_mutex_unlock(&turnLock);
    }
}

static void *takeOddTurns(void *unused) {
    takeTurns(1);
    return unused;
}

static int contended(void) {
    pthread_t other;
    turn = 0;
    const int created = pthread_create(&other, NULL, takeOddTurns, NULL);
    if (created != 0)
        return created;
    takeTurns(0);
    const int joined = pthread_join(other, NULL);
    return joined != 0 ? joined : turn == 2 * rounds ? 0 : EDEADLK;
}

/* What the trial mode's program does in a second thread: a call the filter refuses. */
static void *groupAsked(void *unused) {
    if (getpgrp() != -1)
        (void)printf("getpgrp ok\n");
    return unused;
}

/* For the trial: calls the filter refuses, and a door, in the main thread, a second thread and
 * a forked child, each saying what it got on standard output; exit status 3. Without the filter,
 * or under the trial, each gets through. */
static int refusedEverywhere(void) {
    (void)umask(077);
    (void)printf("umask %03o\n", (unsigned)umask(077));
    const int diag = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    (void)printf(diag >= 0 ? "sock_diag opened\n" : "sock_diag refused\n");
    startAndJoin(groupAsked);
    (void)fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        (void)printf(getsid(0) != -1 ? "getsid ok\n" : "getsid refused\n");
        (void)fflush(stdout);
        _exit(0);
    }
    int status = 0;
    (void)printf(waitpid(child, &status, 0) == child && WIFEXITED(status) ? "child reaped\n"
                                                                          : "child lost\n");
    return 3;
}

/* The trial's course, under its own filter and the program's. */

/* The filter loaded times over, as each of a loop's programs loads it, then a refused call. */
static int loadedTimesOver(const char *path, char **times) {
    for (long i = strtol(times[0], NULL, 10); i > 0; --i)
        load(path);
    (void)umask(077);
    (void)printf("umask %03o\n", (unsigned)umask(077));
    return 0;
}

/* Loads, with no_new_privs, a filter that answers verdict for the call number and allows every
 * other. */
static void loadOwn(long number, unsigned verdict) {
    struct sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, (unsigned)number, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, verdict),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const struct sock_fprog filter = {.len = sizeof program / sizeof program[0], .filter = program};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) != 0)
        fail("cannot load a filter of its own: %s", strerror(errno));
}

static const char *answered(long result) { return result >= 0 ? "ran" : strerrorname_np(errno); }

static void *killedAlone(void *unused) {
    (void)syscall(SYS_getpgid, 0);
    return unused;
}

/* Filters of the program's own: 70 that each refuse getpriority with an errno of their own, one
 * whose SECCOMP_RET_TRACE answers getppid, and one that ends the thread that calls getpgid. */
static int ownFilters(const char *unused, char **none) {
    (void)unused;
    (void)none;
    for (unsigned i = 1; i <= 70; ++i)
        loadOwn(SYS_getpriority, SECCOMP_RET_ERRNO | i);
    loadOwn(SYS_getppid, SECCOMP_RET_TRACE | 5);
    loadOwn(SYS_getpgid, SECCOMP_RET_KILL_THREAD);
    (void)printf("getpriority %s\n", answered(syscall(SYS_getpriority, PRIO_PROCESS, 0)));
    (void)printf("getppid %s\n", answered(syscall(SYS_getppid)));
    startAndJoin(killedAlone);
    (void)printf("a thread ended, the process goes on\n");
    return 0;
}

static volatile sig_atomic_t trappedCall, trappedData, trappedCode;
static void onTrap(int sig, siginfo_t *info, void *unused) {
    (void)sig;
    (void)unused;
    trappedCall = info->si_syscall;
    trappedData = info->si_errno;
    trappedCode = info->si_code;
}

/* A filter of the program's own that answers getpriority by SIGSYS to the caller, which a
 * handler of its own takes, as a program that emulates a call does. */
static int trapped(const char *unused, char **none) {
    (void)unused;
    (void)none;
    struct sigaction action = {.sa_sigaction = onTrap, .sa_flags = SA_SIGINFO};
    if (sigaction(SIGSYS, &action, NULL) != 0)
        fail("cannot catch SIGSYS: %s", strerror(errno));
    loadOwn(SYS_getpriority, SECCOMP_RET_TRAP | 7);
    const long result = syscall(SYS_getpriority, PRIO_PROCESS, 0);
    if (trappedCall == 0)
        (void)printf("getpriority %s, no SIGSYS\n", answered(result));
    else
        (void)printf("SIGSYS for call %d, data %d, code %d\n", (int)trappedCall, (int)trappedData,
                     (int)trappedCode);
    return 0;
}

static volatile sig_atomic_t handled;
static void onSignal(int sig) { handled = sig; }

static int raisedAndHandled(int sig) {
    handled = 0;
    if (signal(sig, onSignal) == SIG_ERR || raise(sig) != 0)
        return 0;
    return handled == sig;
}

/* What a child's state in /proc is, as 'T' for stopped; 0 where it cannot tell. */
static char stateOf(pid_t pid) {
    char path[64];
    (void)snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
    FILE *stat = fopen(path, "re");
    char state = 0;
    if (stat != NULL) {
        if (fscanf(stat, "%*d (%*[^)]) %c", &state) != 1)
            state = 0;
        (void)fclose(stat);
    }
    return state;
}

/* Processes and signals as programs use them: a vfork child's refused call, signals the
 * program sends itself, SIGTRAP among them, a child that stops itself and is continued, and
 * the descriptors the program holds. */
static int processes(const char *unused, char **none) {
    (void)unused;
    (void)none;
    (void)fflush(stdout);
    /* NOLINTNEXTLINE(bugprone-unsafe-functions,cert-msc24-c,cert-msc33-c): vfork is what is tried */
    const pid_t vforked = vfork();
    if (vforked == 0)
        _exit(syscall(SYS_geteuid) >= 0 ? 0 : 1);
    int status = 0;
    (void)printf("a vfork child's refused call %s\n",
                 waitpid(vforked, &status, 0) == vforked && WIFEXITED(status) && WEXITSTATUS(status) == 0
                     ? "ran"
                     : "did not run");
    (void)printf("SIGUSR2 %s\n", raisedAndHandled(SIGUSR2) ? "handled" : "lost");
    (void)printf("SIGTRAP %s\n", raisedAndHandled(SIGTRAP) ? "handled" : "lost");
    (void)fflush(stdout);
    const pid_t stopping = fork();
    if (stopping == 0) {
        (void)raise(SIGSTOP);
        _exit(0);
    }
    const int seen = waitpid(stopping, &status, WUNTRACED) == stopping && WIFSTOPPED(status);
    const char state = stateOf(stopping); /* 't' where a tracer holds the stop for it */
    (void)printf("a child that stops itself %s\n",
                 seen && (state == 'T' || state == 't') ? "stays stopped" : "went on");
    (void)kill(stopping, SIGCONT);
    (void)printf("and once continued %s\n",
                 waitpid(stopping, &status, 0) == stopping && WIFEXITED(status) ? "ends" : "is lost");
    return 4;
}

/* The descriptors the program holds, as "fd N: TARGET" lines, but the listing's own. */
static int descriptors(const char *unused, char **none) {
    (void)unused;
    (void)none;
    DIR *listing = opendir("/proc/self/fd");
    if (listing == NULL)
        fail("cannot list /proc/self/fd: %s", strerror(errno));
    for (const struct dirent *entry; (entry = readdir(listing)) != NULL;) {
        const int fd = (int)strtol(entry->d_name, NULL, 10);
        if (entry->d_name[0] == '.' || fd == dirfd(listing))
            continue;
        char link[64];
        char target[256] = "";
        (void)snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t n = readlink(link, target, sizeof target - 1);
        (void)printf("fd %d: %.*s\n", fd, n > 0 ? (int)n : 0, target);
    }
    (void)closedir(listing);
    return 0;
}

/* A child that outlives the program by three seconds, and ends otherwise than it does. */
static int survived(const char *unused, char **none) {
    (void)unused;
    (void)none;
    (void)fflush(stdout);
    if (fork() == 0) {
        const struct timespec seconds = {.tv_sec = 3, .tv_nsec = 0};
        (void)nanosleep(&seconds, NULL);
        _exit(9);
    }
    return 3;
}

/* Asks the trial, its parent, by signal: for its report so far (SIGUSR1), then goes on to a
 * refused call of its own; or to end (SIGTERM), which the trial passes on. */
static int askedTheTrial(const char *unused, char **what) {
    (void)unused;
    const int sig = strcmp(what[0], "report") == 0 ? SIGUSR1 : SIGTERM;
    handled = 0;
    if (signal(SIGTERM, onSignal) == SIG_ERR)
        fail("cannot catch SIGTERM: %s", strerror(errno));
    (void)kill(getppid(), sig);
    for (int tenths = 0; tenths < (sig == SIGTERM ? 30 : 2) && handled == 0; ++tenths) {
        const struct timespec tenth = {.tv_sec = 0, .tv_nsec = 100000000};
        (void)nanosleep(&tenth, NULL);
    }
    (void)umask(077);
    (void)printf("%s\n",
                 handled == SIGTERM ? "SIGTERM reached the program" : "no signal reached the program");
    return 0;
}

/* A program's error paths: a rename retried while refused, then its source removed, and a
 * C library's fallback from faccessat2 to faccessat. */
static int retried(const char *unused, char **none) {
    (void)unused;
    (void)none;
    int tries = 1;
    while (rename("/nonexistent/syscall_amd64.new", "/nonexistent/syscall_amd64") != 0 && errno == EPERM &&
           tries < 40)
        ++tries;
    (void)printf("rename tried %d times: %s\n", tries, strerrorname_np(errno));
    (void)printf("unlink %s\n", answered(unlink("/nonexistent/syscall_amd64.new")));
    (void)printf("faccessat %s\n", answered(faccessat(AT_FDCWD, "/", R_OK, AT_EACCESS)));
    return 0;
}

/* A refused call, with no filter loaded here: what a program run by an execve does. */
static int unmasked(const char *unused, char **none) {
    (void)unused;
    (void)none;
    (void)umask(022);
    return 0;
}

/* A child runs this program again by an execve the filter refuses, in unmasked mode. */
static int executed(const char *unused, char **none) {
    (void)unused;
    (void)none;
    (void)fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        (void)execl("/proc/self/exe", "under_filter", "-", "unmasked", (char *)NULL);
        _exit(127);
    }
    int status = 0;
    (void)printf("the child %s\n",
                 waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0
                     ? "ran the program"
                     : "did not run the program");
    return 0;
}

/* The effective group id, as a set-id program shows it. */
static int ids(const char *unused, char **none) {
    (void)unused;
    (void)none;
    (void)printf("egid %u\n", (unsigned)getegid());
    return 0;
}

/* As uid 65534, runs under_filter at path, in ids mode: root becoming another user that starts a
 * set-id program. */
static int asNobody(const char *unused, char **path) {
    (void)unused;
    if (setgroups(0, NULL) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
        fail("cannot become uid 65534: %s", strerror(errno));
    (void)execl(path[0], path[0], "-", "ids", (char *)NULL);
    fail("cannot run %s: %s", path[0], strerror(errno));
}

/* Runs a program under a tracer of its own that follows its children, as strace -f and
 * debuggers do, passing on every signal; ends as the program ends. */
static int tracing(const char *unused, char **program) {
    (void)unused;
    const pid_t child = fork();
    if (child == 0) {
        if (ptrace(PTRACE_TRACEME, 0, NULL, NULL) != 0 || raise(SIGSTOP) != 0)
            _exit(124);
        (void)execv(program[0], program);
        _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status) ||
        ptrace(PTRACE_SETOPTIONS, child, NULL,
               PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL) != 0)
        fail("cannot trace: %s", strerror(errno));
    for (pid_t stopped = child;;) {
        const int sig =
            WIFSTOPPED(status) && status >> 16 == 0 && WSTOPSIG(status) != SIGSTOP ? WSTOPSIG(status) : 0;
        (void)ptrace(PTRACE_CONT, stopped, NULL, sig);
        stopped = waitpid(-1, &status, __WALL);
        if (stopped < 0)
            fail("waitpid: %s", strerror(errno));
        if (stopped == child && (WIFEXITED(status) || WIFSIGNALED(status)))
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (!WIFSTOPPED(status))
            stopped = child, status = 0;
    }
}

struct Case {
    const char *name;
    int (*make)(void);
    int answer;
};

#define CASE(id, who, answer, call, first, second, third, making) \
    static int make_##id(void) { return making; }
SHUT_DOORS(CASE)
EVERYDAY_FORMS(CASE)
#undef CASE

#define ENTRY(id, who, answer, call, first, second, third, making) {#id, make_##id, answer},
static const struct Case doors[] = {SHUT_DOORS(ENTRY)};
static const struct Case forms[] = {EVERYDAY_FORMS(ENTRY)};
#undef ENTRY

static const struct Case *found(const struct Case *cases, size_t count, const char *name) {
    for (size_t i = 0; i < count; ++i)
        if (strcmp(name, cases[i].name) == 0)
            return &cases[i];
    fail("no case %s", name);
}

/* The case goes through here without the filter, and gives its answer with it. */
static void tryCase(const char *path, const struct Case *tried) {
    int err = tried->make();
    if (err != 0) {
        (void)fprintf(stderr, "this host refuses %s without the filter: %s\n", tried->name, strerror(err));
        exit(77);
    }
    load(path);
    err = tried->make();
    if (err != tried->answer)
        fail("%s under the filter: %s, not %s", tried->name, err == 0 ? "allowed" : strerror(err),
             tried->answer == 0 ? "allowed" : strerror(tried->answer));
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
    requireFilterOnThisThread("the main thread, after a thread loaded the filter,");
    expectRefused("getcwd", SYS_getcwd, EPERM);
}

/* A second load, under the first filter; the first must hold after it. */
__attribute__((noreturn)) static void loadTwice(const char *path) {
    load(path);
    char why[256];
    if (load_seccomp_filter(path, why, sizeof why) == 0)
        fail("the filter was loaded twice");
    expectRefused("getcwd", SYS_getcwd, EPERM);
    fail("%s", why);
}

/* Loads the filter on standard input from memory, at an odd address, less its last cut bytes;
 * or, for a cut of -1, from a null pointer. */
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
    if (load_seccomp_filter_bytes(cut < 0 ? NULL : bytes + 1,
                                  cut < 0 ? sizeof(struct sock_filter) : length - (size_t)cut, why,
                                  sizeof why) != 0)
        fail("%s", why);
    expectRefused("getcwd", SYS_getcwd, EPERM);
}

static int goPipe[2];
static void *(*foreignCall)(void *);

static void *foreignCallWhenTold(void *unused) {
    char byte = 0;
    if (read(goPipe[0], &byte, 1) == 1) {
        requireFilterOnThisThread("a thread started before the filter was loaded");
        (void)foreignCall(unused);
    }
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

/* A thread under a filter of its own, then the filter loaded: the loader must refuse, and say
 * which thread. */
static int loadBesideOwnFilter(const char *path) {
    pthread_t thread;
    char byte = 0;
    if (pipe(filterPipe) != 0 || pthread_create(&thread, NULL, underOwnFilter, NULL) != 0 ||
        read(filterPipe[0], &byte, 1) != 1)
        fail("cannot start the thread");
    (void)printf("thread %ld\n", ownFilterThread);
    (void)fflush(stdout);
    char why[256];
    if (load_seccomp_filter(path, why, sizeof why) == 0)
        fail("the filter was loaded though a thread has one of its own");
    char dir[4096];
    if (syscall(SYS_getcwd, dir, sizeof dir) < 0 && errno == EPERM)
        fail("this thread is under the filter, though the loader said: %s", why);
    fail("%s", why);
}

/* Under the filter: getpid and gettid, both on the line, go through, and each NAME=NUMBER
 * after them is refused with the errno wanted. */
static int callsRefused(const char *unused, char **told) {
    (void)unused;
    if (syscall(SYS_getpid) <= 0 || syscall(SYS_gettid) <= 0)
        fail("getpid or gettid, both on the line, was refused: %s", strerror(errno));
    const int wanted = told[0] != NULL ? (int)strtol(told[0], NULL, 10) : 0;
    for (int i = 1; told[0] != NULL && told[i] != NULL; ++i)
        expectRefusedAsTold(told[i], wanted);
    return 0;
}

static int nothingMore(const char *unused, char **none) {
    (void)unused;
    (void)none;
    return 0;
}

static int threadStarted(const char *unused, char **none) {
    (void)unused;
    (void)none;
    startAndJoin(nothing);
    return 0;
}

static int slept(const char *unused, char **none) {
    (void)unused;
    (void)none;
    const struct timespec second = {.tv_sec = 1, .tv_nsec = 0};
    if (nanosleep(&second, NULL) != 0)
        fail("nanosleep: %s", strerror(errno));
    (void)printf("slept\n");
    return 0;
}

static int door(const char *path, char **name) {
    tryCase(path, found(doors, sizeof doors / sizeof doors[0], name[0]));
    return 0;
}

static int form(const char *path, char **name) {
    tryCase(path, found(forms, sizeof forms / sizeof forms[0], name[0]));
    return 0;
}

static int smallStack(const char *path, char **unused) {
    (void)unused;
    loadFromSmallStack(path);
    return 0;
}

static int twice(const char *path, char **unused) {
    (void)unused;
    loadTwice(path);
}

static int fromMemory(const char *unused, char **form) {
    (void)unused;
    loadFromMemory(strcmp(form[0], "null") == 0 ? -1 : strtol(form[0], NULL, 10));
    return 0;
}

static int i386(const char *path, char **unused) {
    (void)unused;
    callUnder(path, i386GetpidInThread, 0);
}

static int i386Early(const char *path, char **unused) {
    (void)unused;
    callUnder(path, i386GetpidInThread, 1);
}

static int x32Early(const char *path, char **unused) {
    (void)unused;
    callUnder(path, x32Getpid, 1);
}

/* Without any filter: exit status 0 where an i386 getpid gives this process's pid. */
static int i386Works(const char *unused, char **none) {
    (void)unused;
    (void)none;
    return i386Getpid() == getpid() ? 0 : 1;
}

static int tsync(const char *path, char **unused) {
    (void)unused;
    return loadBesideOwnFilter(path);
}

static int trial(const char *unused, char **none) {
    (void)unused;
    (void)none;
    return refusedEverywhere();
}

/* The calls this program makes under the filter to go on at all, which the line must hold: a
 * thread's start and end, its memory and locks, a sleep, a terminal, sockets and their options,
 * its output and exit. */
#define NEEDED(call) {#call, SYS_##call}
static const struct {
    const char *name;
    long number;
} needed[] = {
    NEEDED(read),
    NEEDED(write),
    NEEDED(close),
    NEEDED(newfstatat),
    NEEDED(mmap),
    NEEDED(mprotect),
    NEEDED(munmap),
    NEEDED(rt_sigprocmask),
    NEEDED(ioctl),
    NEEDED(getpid),
    NEEDED(socket),
    NEEDED(setsockopt),
    NEEDED(getsockopt),
    NEEDED(clone),
    NEEDED(exit),
    NEEDED(fcntl),
    NEEDED(gettid),
    NEEDED(futex),
    NEEDED(nanosleep),
    NEEDED(clock_nanosleep),
    NEEDED(exit_group),
    NEEDED(openat),
    NEEDED(set_robust_list),
    NEEDED(rseq),
};
#undef NEEDED

/* Without any filter: the calls needed, as NAME=NUMBER, a line each. */
static int needs(const char *unused, char **none) {
    (void)unused;
    (void)none;
    for (size_t i = 0; i < sizeof needed / sizeof needed[0]; ++i)
        (void)printf("%s=%ld\n", needed[i].name, needed[i].number);
    return 0;
}

/* Each mode, with the arguments it takes after its name; the usage is made of them. A mode that
 * loads the filter and then goes on under it has it loaded first. */
static const struct {
    const char *name;
    const char *arguments;
    int least; /* arguments it needs */
    int loadsFirst;
    int (*run)(const char *path, char **arguments);
} modes[] = {
    {"load", "", 0, 1, nothingMore},
    {"calls", " ERRNO NAME=NUMBER...", 0, 1, callsRefused},
    {"thread", "", 0, 1, threadStarted},
    {"sleep", "", 0, 1, slept},
    {"door", " NAME", 1, 0, door},
    {"form", " NAME", 1, 0, form},
    {"small-stack", "", 0, 0, smallStack},
    {"twice", "", 0, 0, twice},
    {"from-memory", " CUT|null", 1, 0, fromMemory},
    {"i386", "", 0, 0, i386},
    {"i386-early", "", 0, 0, i386Early},
    {"x32-early", "", 0, 0, x32Early},
    {"i386-works", "", 0, 0, i386Works},
    {"needs", "", 0, 0, needs},
    {"tsync", "", 0, 0, tsync},
    {"trial", "", 0, 1, trial},
    {"loads", " TIMES", 1, 0, loadedTimesOver},
    {"own-filters", "", 0, 0, ownFilters},
    {"trap", "", 0, 0, trapped},
    {"processes", "", 0, 1, processes},
    {"descriptors", "", 0, 1, descriptors},
    {"survivor", "", 0, 1, survived},
    {"ask", " report|end", 1, 1, askedTheTrial},
    {"retries", "", 0, 1, retried},
    {"unmasked", "", 0, 0, unmasked},
    {"exec", "", 0, 1, executed},
    {"ids", "", 0, 0, ids},
    {"as-nobody", " PATH", 1, 0, asNobody},
    {"tracing", " PROGRAM [ARGUMENT...]", 1, 0, tracing},
};

int main(int argc, char **argv) {
    for (size_t i = 0; argc >= 3 && i < sizeof modes / sizeof modes[0]; ++i)
        if (strcmp(argv[2], modes[i].name) == 0 && argc - 3 >= modes[i].least) {
            if (modes[i].loadsFirst)
                load(argv[1]);
            return modes[i].run(argv[1], argv + 3);
        }
    (void)fputs("under_filter: usage: under_filter FILTER MODE [ARGUMENT...], the modes:", stderr);
    for (size_t i = 0; i < sizeof modes / sizeof modes[0]; ++i)
        (void)fprintf(stderr, " %s%s", modes[i].name, modes[i].arguments);
    (void)fputc('\n', stderr);
    return 1;
}
