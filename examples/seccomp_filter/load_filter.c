/* load_filter: loads a seccomp filter, written as classic BPF in a file, into a process.
 *
 * Meant to be copied into a program, with load_filter.h. Call it once the program's start-up is
 * done, since the filter then holds for every call that follows, in every thread:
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
#include <string.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

__attribute__((format(printf, 3, 4))) static int failed(char *why, size_t size, const char *format, ...) {
    va_list args;
    va_start(args, format);
    (void)vsnprintf(why, size, format, args);
    va_end(args);
    return -1;
}

int load_seccomp_filter(const char *path, char *why, size_t size) {
    /* One instruction more than the kernel takes, to tell a filter too long from one that fits. */
    struct sock_filter instructions[BPF_MAXINSNS + 1];
    char *const bytes = (char *)instructions;
    size_t length = 0;

    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return failed(why, size, "cannot open %s: %s", path, strerror(errno));
    while (length < sizeof instructions) {
        const ssize_t n = read(fd, bytes + length, sizeof instructions - length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            (void)close(fd);
            return failed(why, size, "cannot read %s: %s", path, strerror(err));
        }
        if (n == 0)
            break;
        length += (size_t)n;
    }
    (void)close(fd);

    if (length == 0)
        return failed(why, size, "%s is empty: it holds no filter", path);
    if (length % sizeof instructions[0] != 0)
        return failed(why, size,
                      "%s is %zu bytes, not whole %zu-byte instructions: it may have been cut short", path,
                      length, sizeof instructions[0]);
    if (length / sizeof instructions[0] > BPF_MAXINSNS)
        return failed(why, size, "%s holds more than the %d instructions the kernel takes", path,
                      BPF_MAXINSNS);
    const struct sock_fprog program = {.len = (unsigned short)(length / sizeof instructions[0]),
                                       .filter = instructions};

    /* Without it, only a process with CAP_SYS_ADMIN may load a filter. */
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return failed(why, size, "cannot set no_new_privs: %s", strerror(errno));
    /* TSYNC puts every thread under the filter, or none: the kernel then answers with the id of
     * a thread it could not bring along, and leaves errno alone. */
    const long result = syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &program);
    if (result < 0)
        return failed(why, size, "the kernel refused the filter in %s: %s", path, strerror(errno));
    if (result > 0)
        return failed(why, size,
                      "thread %ld cannot take the filter, since it is under a seccomp filter or mode "
                      "of its own; no thread is under this one",
                      result);
    return 0;
}
