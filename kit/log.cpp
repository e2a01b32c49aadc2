// The kit's log: Log.txt in the working directory, one line per failure.
// A run that gets going (past the one-copy check) starts the file afresh, so
// it never shows an older run's failures; lines are appended, so a second
// copy that fails to start adds its reason instead of wiping the log of the
// copy that runs. The file is opened per line: failures are rare, and tools
// may change the working directory between runs.
//
// Log.txt is only ever a regular file or made anew: a link is not followed
// (it would carry the log onto a file elsewhere) and nothing waits (a FIFO
// would hold the game at start-up). Every write and the close are checked;
// a line Log.txt cannot take (a full disk, a read-only folder, a FIFO) goes
// to stderr, so that no failure, a lost best score least of all, goes
// unreported, and stderr is told once per cause why.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "kit/kit_files.h"
#include "kit/kit_internal.h"

namespace {

const char* const kLogPath = "Log.txt";

std::map<std::string, std::string> lastFailure;   // file -> cause last logged
std::map<std::string, std::string> lastNote;      // KitLogOnce's key -> line last logged (game thread)
// The music worker logs too: one line at a time, and the refusal under the lock.
std::mutex logLock;
std::string logRefusal;   // why Log.txt last refused a line, as stderr was told

int OpenLog(bool fresh, std::string& cause) {
    const int fd =
        open(kLogPath, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        // ELOOP is a link at Log.txt; ENXIO a FIFO that no one reads.
        cause = errno == ELOOP   ? "a symbolic link, which is not followed"
                : errno == ENXIO ? "not a regular file"
                                 : std::strerror(errno);
        return -1;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        cause = "not a regular file";
        return -1;
    }
    if (fresh && ftruncate(fd, 0) != 0) {
        cause = std::strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}

bool WriteText(int fd, const std::string& text, std::string& cause) {
    if (kitimpl::WriteAllBytes(fd, reinterpret_cast<const unsigned char*>(text.data()), text.size()))
        return true;
    cause = std::strerror(errno);
    return false;
}

// A close can report what a write did not (a full disk over NFS, say).
bool CloseLog(int fd, bool ok, std::string& cause) {
    if (close(fd) != 0 && ok) {
        cause = std::strerror(errno);
        return false;
    }
    return ok;
}

void Refused(const std::string& cause) {
    if (cause == logRefusal) return;
    logRefusal = cause;
    std::fprintf(stderr,
                 "quorvane: cannot write Log.txt in the working folder (%s); failures are reported here\n",
                 cause.c_str());
}

// Keeps `value` as what was last said of `key`; true when it is new.
bool Changed(std::map<std::string, std::string>& said, const std::string& key, const std::string& value) {
    auto [entry, added] = said.try_emplace(key, value);
    if (added) return true;
    if (entry->second == value) return false;
    entry->second = value;
    return true;
}

std::string Format(const char* format, va_list args) {
    char line[1024];
    std::vsnprintf(line, sizeof line, format, args);
    return line;
}

}   // namespace

void KitLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string line = Format(format, args);
    va_end(args);
    kitimpl::LogLine(line.c_str());
}

void KitLogOnce(const char* key, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string line = Format(format, args);
    va_end(args);
    if (Changed(lastNote, key ? key : "", line)) kitimpl::LogLine(line.c_str());
}

void KitLogForget(const char* key) {
    // Called after every good read of a map, every frame: nothing to do costs nothing.
    if (lastNote.empty()) return;
    lastNote.erase(key ? key : "");
}

namespace kitimpl {

bool LogLine(const char* line) {
    std::lock_guard<std::mutex> hold(logLock);
    std::string cause;
    const int fd = OpenLog(false, cause);
    const bool ok = fd >= 0 && CloseLog(fd, WriteText(fd, std::string(line) + '\n', cause), cause);
    if (ok) {
        logRefusal.clear();
        return true;
    }
    Refused(cause);
    std::fprintf(stderr, "quorvane: %s\n", line);
    return false;
}

void StartLog() {
    std::lock_guard<std::mutex> hold(logLock);
    std::string cause;
    const int fd = OpenLog(true, cause);
    if (fd >= 0 && CloseLog(fd, true, cause)) {
        logRefusal.clear();
        return;
    }
    Refused(cause);
}

bool FailureIsNews(const std::string& key, const std::string& cause) {
    return Changed(lastFailure, key, cause);
}

void ForgetFailure(const std::string& key) {
    if (!lastFailure.empty()) lastFailure.erase(key);
}

void ForgetAllFailures() {
    lastFailure.clear();
    lastNote.clear();
    std::lock_guard<std::mutex> hold(logLock);
    logRefusal.clear();
}

}   // namespace kitimpl
