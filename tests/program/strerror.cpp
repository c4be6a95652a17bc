// strerror: prints the C library's text for each error number given, one a line.
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i)
        (void)std::puts(std::strerror(static_cast<int>(std::strtol(argv[i], nullptr, 10))));
    return 0;
}
