/* limit: the line written with no C library at all, a bound no real program reaches. */

/* LINE, the program's own output, comes from the command line. */
static const char line[] = LINE;

void _start(void) {
    long result;
    __asm__ volatile("syscall"
                     : "=a"(result)
                     : "a"(1L /* write */), "D"(1L), "S"(line), "d"(sizeof line - 1)
                     : "rcx", "r11", "memory");
    __asm__ volatile("syscall" : : "a"(231L /* exit_group */), "D"(0L) : "rcx", "r11");
    __builtin_unreachable();
}
