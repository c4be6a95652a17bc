/* walltime: median wall time and minor page faults of whole runs of programs, taken in turn. */
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static int cmp(const void *a, const void *b) {
    double x = *(const double *)a, y = *(const double *)b;
    return (x > y) - (x < y);
}

/* Runs path with standard output on /dev/null; stores its wall time in microseconds and its minor faults. */
static void once(const char *path, posix_spawn_file_actions_t *actions, double *us, double *faults) {
    struct timespec start, end;
    struct rusage usage;
    char *argv[] = {(char *)path, NULL};
    char *envp[] = {NULL};
    pid_t pid;
    int status;

    clock_gettime(CLOCK_MONOTONIC, &start);
    if (posix_spawn(&pid, path, actions, NULL, argv, envp) != 0 || wait4(pid, &status, 0, &usage) < 0 ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "walltime: %s did not run cleanly\n", path);
        exit(1);
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    *us = (double)(end.tv_sec - start.tv_sec) * 1e6 + (double)(end.tv_nsec - start.tv_nsec) / 1e3;
    *faults = (double)usage.ru_minflt;
}

static double median(double *values, int n) {
    qsort(values, (size_t)n, sizeof *values, cmp);
    return values[n / 2];
}

int main(int argc, char **argv) {
    posix_spawn_file_actions_t actions;
    int runs, programs, i, p;
    double *us, *faults;

    if (argc < 3 || (runs = atoi(argv[1])) <= 0) {
        fprintf(stderr, "usage: walltime RUNS PROGRAM...\n");
        return 2;
    }
    programs = argc - 2;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1 /* O_WRONLY */, 0);
    us = malloc(sizeof(double) * (size_t)runs * (size_t)programs);
    faults = malloc(sizeof(double) * (size_t)runs * (size_t)programs);
    if (us == NULL || faults == NULL)
        return 1;
    for (i = 0; i < runs; i++)
        for (p = 0; p < programs; p++)
            once(argv[2 + p], &actions, &us[p * runs + i], &faults[p * runs + i]);
    for (p = 0; p < programs; p++)
        printf("%.1f %.0f\n", median(&us[p * runs], runs), median(&faults[p * runs], runs));
    return 0;
}
