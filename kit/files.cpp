// The data files, read with the kit's line reading, and the files the game
// reads and writes whole (the save file). A data file is read whole at open
// (the game's files are small), which makes the end-of-file test exact: the
// end is reached as soon as the last byte was handed out.
//
// Only regular files are opened, and never in a way that can block: a FIFO,
// a device or a folder in place of a data file reads as a missing file. The
// title and the stage select open their map every frame, so a file that is
// unchanged since it was last read is served from memory, and a file that
// fails every frame is logged once per cause.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <unordered_map>

#include "kit/kit_files.h"
#include "kit/kit_internal.h"

namespace {

using Bytes = std::shared_ptr<const std::vector<char>>;

struct OpenFile {
    bool open = false;
    Bytes bytes;
    std::size_t position = 0;
};

std::vector<OpenFile> files;

// What a file was when it was last read whole. A file whose size, inode and
// change times all match is taken as unchanged.
struct CachedFile {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{}, changed{};
    Bytes bytes;
};

std::unordered_map<std::string, CachedFile> cache;
std::unordered_map<std::string, Bytes> memoryFiles;   // host path -> bytes
std::size_t cachedBytes = 0;
constexpr std::size_t kCacheBudget = 64u << 20;

OpenFile* FindFile(int handle) {
    int index = kitimpl::HandleIndex(handle, kitimpl::kFileBase, files.size());
    if (index < 0 || !files[index].open) return nullptr;
    return &files[index];
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool Unchanged(const CachedFile& cached, const struct stat& info) {
    return cached.device == info.st_dev && cached.inode == info.st_ino && cached.size == info.st_size &&
           SameTime(cached.modified, info.st_mtim) && SameTime(cached.changed, info.st_ctim);
}

// File times tick coarsely: a file written in the same tick as our read could
// change again without its times moving. Only a file that settled a while
// before the read is trusted to be the same when its times are.
bool Settled(const struct stat& info, const timespec& readStart) {
    const time_t latest = std::max(info.st_mtim.tv_sec, info.st_ctim.tv_sec);
    return latest + 2 <= readStart.tv_sec;
}

// `error`, when given, receives the errno of a file that is not there.
int OpenRegular(const char* host, struct stat& info, std::string& cause, int* error = nullptr) {
    if (stat(host, &info) != 0) {
        if (error) *error = errno;
        cause = std::strerror(errno);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        cause = "not a regular file";
        return -1;
    }
    const int fd = open(host, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        cause = std::strerror(errno);
        return -1;
    }
    // Swapped for something else between the two looks.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        cause = "not a regular file";
        return -1;
    }
    return fd;
}

template <typename Byte>
bool ReadAll(int fd, std::vector<Byte>& bytes, std::size_t expected, std::string& cause) {
    bytes.clear();
    bytes.reserve(expected);
    Byte chunk[65536];
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            cause = std::strerror(errno);
            return false;
        }
        if (got == 0) return true;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
}

// The bytes of a data file, from memory when it has not changed.
Bytes ReadDataFile(const std::string& host, std::string& cause) {
    if (!memoryFiles.empty()) {
        auto inMemory = memoryFiles.find(host);
        if (inMemory != memoryFiles.end()) return inMemory->second;
    }
    struct stat info;
    const int fd = OpenRegular(host.c_str(), info, cause);
    if (fd < 0) return nullptr;
    auto found = cache.find(host);
    if (found != cache.end() && Unchanged(found->second, info)) {
        close(fd);
        return found->second.bytes;
    }
    if (found != cache.end()) {
        cachedBytes -= found->second.bytes->size();
        cache.erase(found);
    }
    timespec readStart{};
    clock_gettime(CLOCK_REALTIME, &readStart);
    auto bytes = std::make_shared<std::vector<char>>();
    const bool ok = ReadAll(fd, *bytes, static_cast<std::size_t>(info.st_size), cause);
    close(fd);
    if (!ok) return nullptr;
    if (Settled(info, readStart) && static_cast<off_t>(bytes->size()) == info.st_size &&
        bytes->size() <= kCacheBudget) {
        if (cachedBytes + bytes->size() > kCacheBudget) {
            cache.clear();
            cachedBytes = 0;
        }
        cache[host] = CachedFile{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim, bytes};
        cachedBytes += bytes->size();
    }
    return bytes;
}

// Why the last whole-file read or write failed.
std::string fileFailure;

int FileFailed(std::string cause) {
    fileFailure = std::move(cause);
    return -1;
}

}   // namespace

namespace kitimpl {

bool WriteAllBytes(int fd, const unsigned char* bytes, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t wrote = write(fd, bytes + done, count - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) return false;
        if (wrote == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

std::string HostPath(const char* path) {
    std::string host = path ? path : "";
    for (char& c : host)
        if (c == '\\') c = '/';
    return host;
}

std::FILE* OpenRegularFile(const char* host, std::string& cause) {
    struct stat info;
    const int fd = OpenRegular(host, info, cause);
    if (fd < 0) return nullptr;
    std::FILE* stream = fdopen(fd, "rb");
    if (!stream) {
        cause = std::strerror(errno);
        close(fd);
    }
    return stream;
}

bool ReadRegularFile(const char* host, std::vector<unsigned char>& bytes, std::string& cause) {
    struct stat info;
    const int fd = OpenRegular(host, info, cause);
    if (fd < 0) return false;
    const bool ok = ReadAll(fd, bytes, static_cast<std::size_t>(info.st_size), cause);
    close(fd);
    return ok;
}

void ResetFiles() {
    files.clear();
    cache.clear();
    cachedBytes = 0;
    memoryFiles.clear();
    fileFailure.clear();
    ForgetAllFailures();
}

}   // namespace kitimpl

using namespace kitimpl;

int OpenReadFile(const char* path, int unused) {
    if (Recording()) Record("OpenReadFile", {double(unused)}, path);
    const std::string given = path ? path : "";
    const std::string host = HostPath(path);
    std::string cause;
    Bytes bytes = ReadDataFile(host, cause);
    if (!bytes) {
        if (FailureIsNews(given, cause))
            KitLog("OpenReadFile: cannot open \"%s\" (%s): %s", given.c_str(), host.c_str(), cause.c_str());
        return 0;
    }
    ForgetFailure(given);
    OpenFile file;
    file.open = true;
    file.bytes = std::move(bytes);
    // Reuse a closed slot so long runs do not use up the range.
    std::size_t slot = 0;
    while (slot < files.size() && files[slot].open) ++slot;
    if (slot == files.size()) files.emplace_back();
    files[slot] = std::move(file);
    return kFileBase + static_cast<int>(slot);
}

void KitSetMemoryFile(const char* path, const void* bytes, std::size_t size) {
    const char* begin = static_cast<const char*>(bytes);
    memoryFiles[HostPath(path)] = std::make_shared<const std::vector<char>>(begin, begin + size);
}

int IsEndOfFile(int handle) {
    if (Recording()) Record("IsEndOfFile", {double(handle)});
    OpenFile* file = FindFile(handle);
    if (!file) return -1;
    return file->position >= file->bytes->size() ? 1 : 0;
}

// One line per call: only CR LF ends a line and is removed; a lone CR or LF is
// part of the line. At most size - 1 bytes are returned; the rest of a longer
// line comes with the next call. A CR LF right after a full buffer still ends
// that line, so the next call does not return a phantom empty line. Returns
// the number of bytes stored, or -1 for a bad handle or a file at its end.
int ReadTextLine(char* buffer, int size, int handle) {
    if (Recording()) Record("ReadTextLine", {double(size), double(handle)});
    OpenFile* file = FindFile(handle);
    if (!file || !buffer || size <= 0) return -1;
    const char* bytes = file->bytes->data();
    const std::size_t end = file->bytes->size();
    std::size_t& pos = file->position;
    if (pos >= end) {
        buffer[0] = '\0';
        return -1;
    }
    const std::size_t room = static_cast<std::size_t>(size - 1);
    // A CR LF may start anywhere up to just past a full buffer.
    const std::size_t searchEnd = std::min(end, pos + room + 1);
    std::size_t lineEnd = end;
    for (std::size_t at = pos; at < searchEnd;) {
        const void* cr = std::memchr(bytes + at, '\r', searchEnd - at);
        if (!cr) break;
        at = static_cast<std::size_t>(static_cast<const char*>(cr) - bytes);
        if (at + 1 < end && bytes[at + 1] == '\n') {
            lineEnd = at;
            break;
        }
        ++at;
    }
    std::size_t count;
    if (lineEnd != end) {
        count = lineEnd - pos;
        std::memcpy(buffer, bytes + pos, count);
        pos = lineEnd + 2;
    } else {
        count = std::min(room, end - pos);
        std::memcpy(buffer, bytes + pos, count);
        pos += count;
    }
    buffer[count] = '\0';
    return static_cast<int>(count);
}

int ReleaseHandle(int handle) {
    if (Recording()) Record("ReleaseHandle", {double(handle)});
    OpenFile* file = FindFile(handle);
    if (!file) return -1;
    *file = OpenFile{};
    return 0;
}

// Never served from memory: the file is what the disk holds. Only a regular
// file is read and the open never waits, as for the data files.
int ReadFileBytes(const char* path, void* bytes, int size) {
    if (Recording()) Record("ReadFileBytes", {double(size)}, path);
    fileFailure.clear();
    if (!bytes || size < 0) return FileFailed("no room to read into");
    const std::string host = HostPath(path);
    struct stat info;
    std::string cause;
    int missing = 0;
    const int fd = OpenRegular(host.c_str(), info, cause, &missing);
    if (fd < 0) {
        if (missing == ENOENT || missing == ENOTDIR) return 0;
        return FileFailed(cause);
    }
    unsigned char* into = static_cast<unsigned char*>(bytes);
    int got = 0;
    while (got < size) {
        const ssize_t n = read(fd, into + got, static_cast<std::size_t>(size - got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            close(fd);
            return FileFailed(std::strerror(error));
        }
        if (n == 0) break;
        got += static_cast<int>(n);
    }
    close(fd);
    return got;
}

int WriteFileAtomically(const char* path, const void* bytes, int size) {
    if (Recording()) Record("WriteFileAtomically", {double(size)}, path);
    fileFailure.clear();
    if (!bytes || size < 0) return FileFailed("nothing to write");
    const std::string host = HostPath(path);
    const std::string temporary = host + ".tmp";
    const std::size_t slash = host.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : host.substr(0, slash);
    if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
        return FileFailed("cannot create the folder " + folder + ": " + std::strerror(errno));
    // A temporary that a crash left, or that someone planted (a link to a
    // file elsewhere, say), goes first; the new one is created exclusively,
    // so whatever stands in its place is never written through.
    unlink(temporary.c_str());
    const int fd =
        open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return FileFailed("cannot create " + temporary + ": " + std::strerror(errno));
    bool ok = WriteAllBytes(fd, static_cast<const unsigned char*>(bytes), static_cast<std::size_t>(size));
    int failure = ok ? 0 : errno;
    if (ok && fsync(fd) != 0) {
        ok = false;
        failure = errno;
    }
    if (close(fd) != 0 && ok) {
        ok = false;
        failure = errno;
    }
    if (ok && rename(temporary.c_str(), host.c_str()) != 0) {
        ok = false;
        failure = errno;
    }
    if (!ok) {
        unlink(temporary.c_str());
        return FileFailed(std::strerror(failure));
    }
    // Makes the rename itself durable; a failure here loses nothing already
    // written, so it is not reported.
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return 0;
}

const char* LastFileFailure() { return fileFailure.c_str(); }
