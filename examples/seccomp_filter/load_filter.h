/* load_filter: loads a seccomp filter, written as classic BPF in a file or held in memory, into
 * a process. */
#ifndef LOAD_FILTER_H
#define LOAD_FILTER_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Reads the regular file at path whole, sets no_new_privs and loads the filter it holds into
 * every thread of the calling process. Returns 0, or -1 with one line in why (size bytes) that
 * says what failed. Then this filter is in no thread, and a filter loaded before holds as it
 * did; but no_new_privs, once set, stays set, as the kernel allows no way back. Anything but a
 * regular file (a FIFO, a pipe such as /dev/stdin often is, a device) is refused without being
 * read, so a FIFO nobody writes to does not keep it waiting. */
int load_seccomp_filter(const char *path, char *why, size_t size);

/* The same for the filter in the length bytes at bytes, which may lie at any address, as an
 * array from xxd -i or #embed does: the same checks, the same messages, which call it "the
 * buffer", and the same state after a failure. The bytes are copied, and not kept. */
int load_seccomp_filter_bytes(const void *bytes, size_t length, char *why, size_t size);

/* Whether /proc says the calling process is under a seccomp filter already, which may be what
 * refuses a load or a call it needs: 1, or 0 where it is not or /proc cannot tell. */
int under_seccomp_filter(void);

#ifdef __cplusplus
}
#endif

#endif
