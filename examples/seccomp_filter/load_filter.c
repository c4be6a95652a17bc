/* load_filter: loads a seccomp filter, written as classic BPF in a file or held in memory, into
 * a process.
 *
 * Meant to be copied into a program, with load_filter.h; it compiles as C11 and as C++17, so a
 * C++ program may take it either way. Call it once the program's start-up is done, since the
 * filter then holds for every call that follows, in every thread:
 *
 *     char why[256];
 *     if (load_seccomp_filter("filter.bpf", why, sizeof why) != 0)
 *         errx(1, "%s", why);
 */
#define _DEFAULT_SOURCE /* for syscall(2) and O_CLOEXEC in strict C */
#include "load_filter.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

__attribute__((format(printf, 3, 4))) static int failed(char *why, size_t size, const char *format, ...) {
    va_list args;
    va_start(args, format);
    (void)vsnprintf(why, size, format, args);
    va_end(args);
    return -1;
}

int under_seccomp_filter(void) {
    static const char field[] = "Seccomp:";
    FILE *status = fopen("/proc/self/status", "re");
    char line[256];
    long mode = 0;
    if (status == NULL)
        return 0;
    while (fgets(line, sizeof line, status) != NULL)
        if (strncmp(line, field, sizeof field - 1) == 0) {
            mode = strtol(line + sizeof field - 1, NULL, 10);
            break;
        }
    (void)fclose(status);
    return mode == SECCOMP_MODE_FILTER;
}

static const char *kindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    return "a device";
}

/* Reads the regular file at path into bytes, up to room of them; returns how many, or -1 with
 * why filled in. */
static long readFile(const char *path, char *bytes, size_t room, char *why, size_t size) {
    /* Not blocking, so that a FIFO nobody writes to is refused below rather than waited on. */
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return failed(why, size, "cannot open %s: %s", path, strerror(errno));
    struct stat file;
    const int err = fstat(fd, &file) == 0 ? 0 : errno;
    if (err != 0 || !S_ISREG(file.st_mode)) {
        (void)close(fd);
        if (err != 0)
            return failed(why, size, "cannot read %s: %s", path, strerror(err));
        return failed(why, size, "%s is %s, not a regular file", path, kindOf(file.st_mode));
    }
    size_t length = 0;
    while (length < room) {
        const ssize_t n = read(fd, bytes + length, room - length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int readErr = errno;
            (void)close(fd);
            return failed(why, size, "cannot read %s: %s", path, strerror(readErr));
        }
        if (n == 0)
            break;
        length += (size_t)n;
    }
    (void)close(fd);
    return (long)length;
}

/* Whether the length bytes named name are whole instructions, as many as the kernel takes;
 * returns 0, or -1 with why filled in. */
static int checkLength(const char *name, size_t length, char *why, size_t size) {
    if (length == 0)
        return failed(why, size, "%s is empty: it holds no filter", name);
    if (length % sizeof(struct sock_filter) != 0)
        return failed(why, size,
                      "%s is %zu bytes, not whole %zu-byte instructions: it may have been cut short", name,
                      length, sizeof(struct sock_filter));
    if (length / sizeof(struct sock_filter) > BPF_MAXINSNS)
        return failed(why, size, "%s holds more than the %d instructions the kernel takes", name,
                      BPF_MAXINSNS);
    return 0;
}

/* Loads the checked length bytes of instructions, named name in what it says, into every
 * thread. */
static int install(const char *name, struct sock_filter *instructions, size_t length, char *why,
                   size_t size) {
    struct sock_fprog program;
    program.len = (unsigned short)(length / sizeof instructions[0]);
    program.filter = instructions;

    /* Without it, only a process with CAP_SYS_ADMIN may load a filter. It cannot fail but
     * through a filter the process is under already. */
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        const int err = errno;
        if (under_seccomp_filter())
            return failed(why, size,
                          "this process is under a seccomp filter already, which refuses to set "
                          "no_new_privs: %s",
                          strerror(err));
        return failed(why, size, "cannot set no_new_privs: %s", strerror(err));
    }
    /* TSYNC puts every thread under the filter, or none: the kernel then answers with the id of
     * a thread it could not bring along, and leaves errno alone. */
    const long result = syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &program);
    if (result < 0)
        return failed(why, size, "the kernel refused the filter in %s: %s", name, strerror(errno));
    if (result > 0)
        return failed(why, size,
                      "thread %ld cannot take the filter, since it is under a seccomp filter or mode "
                      "of its own; no thread is under this one",
                      result);
    return 0;
}

int load_seccomp_filter_bytes(const void *bytes, size_t length, char *why, size_t size) {
    const char *const name = "the buffer";
    if (bytes == NULL && length > 0)
        return failed(why, size, "%s is a null pointer", name);
    if (checkLength(name, length, why, size) != 0)
        return -1;
    /* A copy, aligned as instructions are, wherever the bytes lie. */
    struct sock_filter *const instructions = (struct sock_filter *)malloc(length);
    if (instructions == NULL)
        return failed(why, size, "cannot make room for %s: %s", name, strerror(errno));
    memcpy(instructions, bytes, length);
    const int result = install(name, instructions, length, why, size);
    free(instructions);
    return result;
}

int load_seccomp_filter(const char *path, char *why, size_t size) {
    /* One instruction more than the kernel takes, to tell a filter too long from one that fits;
     * not on the stack, which a thread's may be smaller than. */
    const size_t room = (BPF_MAXINSNS + 1) * sizeof(struct sock_filter);
    struct sock_filter *const instructions = (struct sock_filter *)malloc(room);
    if (instructions == NULL)
        return failed(why, size, "cannot make room to read %s: %s", path, strerror(errno));
    const long length = readFile(path, (char *)instructions, room, why, size);
    const int result = length < 0 || checkLength(path, (size_t)length, why, size) != 0
                           ? -1
                           : install(path, instructions, (size_t)length, why, size);
    free(instructions);
    return result;
}
