// The kit's log: Log.txt in the working directory, one line per failure.
// A run that gets going (past the one-copy check) starts the file afresh, so
// it never shows an older run's failures; lines are appended, so a second
// copy that fails to start adds its reason instead of wiping the log of the
// copy that runs. The file is opened per line: failures are rare, and tools
// may change the working directory between runs.

#include <cstdarg>
#include <cstdio>

#include "kit/kit_internal.h"

void KitLog(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::FILE* file = std::fopen("Log.txt", "a");
    if (!file) return;
    std::fprintf(file, "%s\n", line);
    std::fclose(file);
}

namespace kitimpl {

void StartLog() {
    if (std::FILE* file = std::fopen("Log.txt", "w")) std::fclose(file);
}

}  // namespace kitimpl
