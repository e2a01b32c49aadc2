// The kit's log: Log.txt in the working directory, one line per failure.
// A run that gets going (past the one-copy check) starts the file afresh, so
// it never shows an older run's failures; lines are appended, so a second
// copy that fails to start adds its reason instead of wiping the log of the
// copy that runs. The file is opened per line: failures are rare, and tools
// may change the working directory between runs. Where Log.txt cannot be
// written (a read-only folder), the line goes to stderr, so that no failure,
// a lost best score least of all, goes unreported.

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "kit/kit_files.h"
#include "kit/kit_internal.h"

namespace {

std::map<std::string, std::string> lastFailure;   // file -> cause last logged

}  // namespace

void KitLog(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    kitimpl::LogLine(line);
}

namespace kitimpl {

bool LogLine(const char* line) {
    std::FILE* file = std::fopen("Log.txt", "a");
    if (!file) {
        std::fprintf(stderr, "quorvane: %s\n", line);
        return false;
    }
    std::fprintf(file, "%s\n", line);
    std::fclose(file);
    return true;
}

void StartLog() {
    if (std::FILE* file = std::fopen("Log.txt", "w")) {
        std::fclose(file);
        return;
    }
    std::fprintf(stderr, "quorvane: cannot write Log.txt in the working folder (%s); failures are reported here\n",
                 std::strerror(errno));
}

bool FailureIsNews(const std::string& key, const std::string& cause) {
    auto [entry, added] = lastFailure.try_emplace(key, cause);
    if (added) return true;
    if (entry->second == cause) return false;
    entry->second = cause;
    return true;
}

void ForgetFailure(const std::string& key) {
    if (!lastFailure.empty()) lastFailure.erase(key);
}

void ForgetAllFailures() { lastFailure.clear(); }

}  // namespace kitimpl
