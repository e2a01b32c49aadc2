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

std::int32_t hiScore[3];

namespace {

// "save\SAVE.dat" beside the game: the backslash is a folder separator.
const char* const kSaveFolder = "save";
const char* const kSavePath = "save/SAVE.dat";
const char* const kSaveTempPath = "save/SAVE.dat.tmp";

constexpr int kSaveBytes = 12;

void EncodeScores(unsigned char* bytes) {
    for (int i = 0; i < kSaveBytes; ++i) {
        const std::uint32_t value = static_cast<std::uint32_t>(hiScore[i / 4]);
        bytes[i] = static_cast<unsigned char>(value >> (8 * (i % 4)));
    }
}

void DecodeScores(const unsigned char* bytes) {
    for (int m = 0; m < 3; ++m) {
        std::uint32_t value = 0;
        for (int b = 0; b < 4; ++b) value |= std::uint32_t(bytes[4 * m + b]) << (8 * b);
        hiScore[m] = static_cast<std::int32_t>(value);
    }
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
    std::FILE* file = std::fopen(kSavePath, "rb");
    if (file == nullptr) return;   // no file yet: every best stays as it is (0 at start-up)
    // The bytes the file has replace the leading bytes of the array, in file
    // order, whatever the machine's byte order; a short file leaves the rest
    // as it was and bytes after the twelfth are never read.
    unsigned char bytes[kSaveBytes];
    EncodeScores(bytes);
    const std::size_t got = std::fread(bytes, 1, kSaveBytes, file);
    std::fclose(file);
    (void)got;   // whatever did not arrive keeps its old bytes
    DecodeScores(bytes);
}

void RecordFinalScore(std::int32_t score) {
    const int m = gameMode;
    // Free play has no best score: test the mode before indexing hiScore.
    if (m < 0 || m > 2) return;
    if (hiScore[m] < score) {
        hiScore[m] = score;
        WriteSaveFile();
    }
}

void WriteSaveFile() {
    // Written beside the old file and renamed over it, so a crash, a full disk
    // or a power cut mid-write never leaves a truncated file and loses every
    // best; the folder is made when missing so that a new best is not lost at
    // exit. On failure the old file stays and the best lives on in memory.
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

void ResetSaveState() { hiScore[0] = hiScore[1] = hiScore[2] = 0; }
