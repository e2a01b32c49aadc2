// Best scores of the timed modes and the file that keeps them across runs.
//
// The file is the three bests as little-endian signed 32-bit integers, 12
// bytes, nothing else. This is the one place in the game that touches a file
// without the kit: the save file is never looked for in the kit's archives.
#include "save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kit/kit.h"
#include "state.h"

namespace {

// "save\SAVE.dat" beside the game: the backslash is a folder separator.
const char* const kSaveFolder = "save";
const char* const kSavePath = "save/SAVE.dat";
const char* const kSaveTempPath = "save/SAVE.dat.tmp";

constexpr int kSaveBytes = 12;

void EncodeScores(unsigned char* bytes) {
    for (int i = 0; i < kSaveBytes; ++i) {
        const std::uint32_t value = static_cast<std::uint32_t>(game.hiScore[i / 4]);
        bytes[i] = static_cast<unsigned char>(value >> (8 * (i % 4)));
    }
}

void DecodeScores(const unsigned char* bytes) {
    for (int m = 0; m < kTimedModes; ++m) {
        std::uint32_t value = 0;
        for (int b = 0; b < 4; ++b) value |= std::uint32_t(bytes[4 * m + b]) << (8 * b);
        game.hiScore[m] = static_cast<std::int32_t>(value);
    }
}

// Set when the file exists but could not be read: this run's bests then live
// in memory only, and the file is never written over.
bool saveUnreadable = false;

void KeepFileUntouched(const char* cause) {
    saveUnreadable = true;
    KitLog("save: cannot read %s (%s); it is left as it is and this run's best scores are not saved",
           kSavePath, cause);
}

bool WriteAll(int fd, const unsigned char* bytes, int count) {
    int done = 0;
    while (done < count) {
        const ssize_t wrote = write(fd, bytes + done, static_cast<size_t>(count - done));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<int>(wrote);
    }
    return true;
}

}  // namespace

void ReadSaveFile() {
    // Only a regular file is read, and the open never waits (a FIFO would
    // hold the game at start-up). A file that is there but cannot be read is
    // not "no file": writing over it would throw away every best it keeps.
    struct stat info;
    if (stat(kSavePath, &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return;   // no file yet: every best stays 0
        KeepFileUntouched(std::strerror(errno));
        return;
    }
    if (!S_ISREG(info.st_mode)) {
        KeepFileUntouched("not a regular file");
        return;
    }
    const int fd = open(kSavePath, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        KeepFileUntouched(std::strerror(errno));
        return;
    }
    // The bytes the file has replace the leading bytes of the array, in file
    // order, whatever the machine's byte order; a short file leaves the rest
    // as it was and bytes after the twelfth are never read.
    unsigned char bytes[kSaveBytes];
    EncodeScores(bytes);
    int got = 0;
    bool readFailed = false;
    while (got < kSaveBytes) {
        const ssize_t n = read(fd, bytes + got, static_cast<size_t>(kSaveBytes - got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) readFailed = true;
        if (n <= 0) break;
        got += static_cast<int>(n);
    }
    const int readError = errno;
    close(fd);
    if (readFailed) {
        KeepFileUntouched(std::strerror(readError));
        return;
    }
    DecodeScores(bytes);
}

void RecordFinalScore(std::int32_t score) {
    const int m = game.gameMode;
    // Free play has no best score: test the mode before indexing hiScore.
    if (m < 0 || m >= kTimedModes) return;
    if (game.hiScore[m] < score) {
        game.hiScore[m] = score;
        WriteSaveFile();
    }
}

void WriteSaveFile() {
    // Written beside the old file and renamed over it, so a crash, a full disk
    // or a power cut mid-write never leaves a truncated file and loses every
    // best; the folder is made when missing so that a new best is not lost at
    // exit. On failure the old file stays and the best lives on in memory.
    if (saveUnreadable) return;   // said once, when the file could not be read
    unsigned char bytes[kSaveBytes];
    EncodeScores(bytes);

    if (mkdir(kSaveFolder, 0777) != 0 && errno != EEXIST) {
        KitLog("save: cannot create the folder %s: %s", kSaveFolder, std::strerror(errno));
        return;
    }
    const int fd = open(kSaveTempPath, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) {
        KitLog("save: cannot open %s: %s", kSaveTempPath, std::strerror(errno));
        return;
    }
    bool ok = WriteAll(fd, bytes, kSaveBytes);
    int failure = ok ? 0 : (errno != 0 ? errno : EIO);
    if (ok && fsync(fd) != 0) {
        ok = false;
        failure = errno;
    }
    if (close(fd) != 0 && ok) {
        ok = false;
        failure = errno;
    }
    if (ok && std::rename(kSaveTempPath, kSavePath) != 0) {
        ok = false;
        failure = errno;
    }
    if (!ok) {
        unlink(kSaveTempPath);
        KitLog("save: cannot write %s: %s", kSavePath, std::strerror(failure));
        return;
    }
    // Make the rename itself durable; a failure here loses nothing already
    // written, so it is not reported.
    const int dir = open(kSaveFolder, O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
}

void ResetSaveState() { saveUnreadable = false; }
