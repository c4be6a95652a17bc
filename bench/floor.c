/* floor: the least a static program can do to print the line, for comparison. */
#include <unistd.h>

/* LINE, the program's own output, comes from the command line. */
static const char line[] = LINE;

int main(void) {
    (void)write(1, line, sizeof line - 1);
    return 0;
}
