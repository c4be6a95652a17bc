/* walltime: median wall time and minor page faults of whole runs of programs, in a new order each round. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { MAX_OUTPUT = 4096 };

static char first[MAX_OUTPUT];
static ssize_t firstLength = -1;

static int cmp(const void *a, const void *b) {
    double x = *(const double *)a, y = *(const double *)b;
    return (x > y) - (x < y);
}

static void die(const char *path, const char *what) {
    fprintf(stderr, "walltime: %s: %s\n", path, what);
    exit(1);
}

/* Runs path with standard output a pipe, which is read once the program has ended, as a
 * consumer of the line would read it; stores its wall time in microseconds and its minor faults,
 * and checks that every program prints the same bytes. The line fits in the pipe, and reading
 * only afterwards keeps the reader's wake-ups out of the time. */
static void once(const char *path, double *us, double *faults) {
    struct timespec start, end;
    struct rusage usage;
    char *argv[] = {(char *)path, NULL};
    char *envp[] = {NULL};
    posix_spawn_file_actions_t actions;
    char output[MAX_OUTPUT];
    ssize_t length = 0, n;
    int ends[2], status;
    pid_t pid;

    if (pipe2(ends, O_CLOEXEC) != 0)
        die(path, "no pipe");
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    clock_gettime(CLOCK_MONOTONIC, &start);
    if (posix_spawn(&pid, path, &actions, NULL, argv, envp) != 0)
        die(path, "cannot start");
    if (wait4(pid, &status, 0, &usage) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        die(path, "did not run cleanly");
    clock_gettime(CLOCK_MONOTONIC, &end);
    close(ends[1]);
    while ((n = read(ends[0], output + length, sizeof output - (size_t)length)) > 0)
        length += n;
    close(ends[0]);
    posix_spawn_file_actions_destroy(&actions);
    if (firstLength < 0) {
        memcpy(first, output, (size_t)length);
        firstLength = length;
    } else if (length != firstLength || memcmp(output, first, (size_t)length) != 0) {
        die(path, "printed other bytes than the first program");
    }
    *us = (double)(end.tv_sec - start.tv_sec) * 1e6 + (double)(end.tv_nsec - start.tv_nsec) / 1e3;
    *faults = (double)usage.ru_minflt;
}

static double median(double *values, int n) {
    qsort(values, (size_t)n, sizeof *values, cmp);
    return values[n / 2];
}

int main(int argc, char **argv) {
    int runs, programs, i, p, j, swap, *order;
    double *us, *faults;

    if (argc < 3 || (runs = atoi(argv[1])) <= 0) {
        fprintf(stderr, "usage: walltime RUNS PROGRAM...\n");
        return 2;
    }
    programs = argc - 2;
    us = malloc(sizeof(double) * (size_t)runs * (size_t)programs);
    faults = malloc(sizeof(double) * (size_t)runs * (size_t)programs);
    order = malloc(sizeof(int) * (size_t)programs);
    if (us == NULL || faults == NULL || order == NULL)
        return 1;
    for (p = 0; p < programs; p++)
        order[p] = p;
    /* A fixed order favours some places in it; a shuffle each round spreads that over all. */
    srand(1);
    for (i = 0; i < runs; i++) {
        for (p = programs - 1; p > 0; p--) {
            j = rand() % (p + 1);
            swap = order[p];
            order[p] = order[j];
            order[j] = swap;
        }
        for (p = 0; p < programs; p++)
            once(argv[2 + order[p]], &us[order[p] * runs + i], &faults[order[p] * runs + i]);
    }
    for (p = 0; p < programs; p++)
        printf("%.1f %.0f\n", median(&us[p * runs], runs), median(&faults[p * runs], runs));
    return 0;
}
