/* walltime: median wall time of whole runs of two programs, taken in turn. */
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

static int cmp(const void *a, const void *b) {
    double x = *(const double *)a, y = *(const double *)b;
    return (x > y) - (x < y);
}

/* Starts path with standard output on /dev/null and returns its run time in microseconds. */
static double once(const char *path, posix_spawn_file_actions_t *actions) {
    struct timespec start, end;
    char *argv[] = {(char *)path, NULL};
    char *envp[] = {NULL};
    pid_t pid;
    int status;

    clock_gettime(CLOCK_MONOTONIC, &start);
    if (posix_spawn(&pid, path, actions, NULL, argv, envp) != 0 || waitpid(pid, &status, 0) < 0 ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "walltime: %s did not run cleanly\n", path);
        exit(1);
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    return (double)(end.tv_sec - start.tv_sec) * 1e6 + (double)(end.tv_nsec - start.tv_nsec) / 1e3;
}

int main(int argc, char **argv) {
    posix_spawn_file_actions_t actions;
    double *times[2];
    int runs, i, p;

    if (argc != 4 || (runs = atoi(argv[1])) <= 0) {
        fprintf(stderr, "usage: walltime RUNS PROGRAM_A PROGRAM_B\n");
        return 2;
    }
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1 /* O_WRONLY */, 0);
    for (p = 0; p < 2; p++)
        times[p] = malloc(sizeof(double) * (size_t)runs);
    for (i = 0; i < runs; i++)
        for (p = 0; p < 2; p++)
            times[p][i] = once(argv[2 + p], &actions);
    for (p = 0; p < 2; p++) {
        qsort(times[p], (size_t)runs, sizeof(double), cmp);
        printf("%.1f\n", times[p][runs / 2]);
    }
    return 0;
}
