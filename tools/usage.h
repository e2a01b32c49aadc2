// How every tool answers its command line: --help or -h prints the usage on
// standard output and ends with 0; a word it does not know prints the usage
// on standard error and ends with 2.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

inline bool AsksForHelp(const char* arg) {
    return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0;
}

// Prints `usage` and ends the tool with `code`: 0 on standard output, else on
// standard error.
[[noreturn]] inline void ExitWithUsage(const char* usage, int code) {
    std::fputs(usage, code == 0 ? stdout : stderr);
    std::exit(code);
}
