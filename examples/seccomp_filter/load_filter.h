/* load_filter: loads a seccomp filter, written as classic BPF in a file, into a process. */
#ifndef LOAD_FILTER_H
#define LOAD_FILTER_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Sets no_new_privs and loads the filter in the file at path into every thread of the calling
 * process. Returns 0, or -1 with one line in why (size bytes) that says what failed; then no
 * thread is under the filter. */
int load_seccomp_filter(const char *path, char *why, size_t size);

#ifdef __cplusplus
}
#endif

#endif
