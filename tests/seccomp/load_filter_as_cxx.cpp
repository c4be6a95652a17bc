// The seccomp example's loader compiled as C++17, as a C++ program may take it.
#include "load_filter.c" // NOLINT(bugprone-suspicious-include): compiling the C file itself is the test
