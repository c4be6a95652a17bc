/* floor: the least a static program can do to print the line, for comparison. */
#include <unistd.h>

static const char line[] =
    "318,334,307,262,16,8,217,1,3,257,0,202,9,12,10,11,15,25,105,106,102,39,110,186,60,231,234,13,16,24,"
    "273,274,334,228,96,35,291,233,230,270,201,14,131,318,56,258,83,41,42,49,50,43,44,45,51,47,52,54,271,"
    "63,46,307,55,5,72,138,7,281\n";

int main(void) {
    (void)write(1, line, sizeof line - 1);
    return 0;
}
