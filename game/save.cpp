// Best scores of the timed modes and the file that keeps them across runs.
//
// The file is the three bests as little-endian signed 32-bit integers, 12
// bytes, nothing else. It is read and written whole through the kit, never
// looked for in the kit's archives.
#include "save.h"

#include "kit/kit.h"
#include "state.h"

namespace {

// "save\SAVE.dat" beside the game: the backslash is a folder separator.
const char* const kSavePath = "save\\SAVE.dat";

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

// Set when a best could not be written: it lives in memory and is written
// with the next save, or when the game quits.
bool savePending = false;

// One try at writing every best; `lastChance` is the try as the game quits.
void TrySave(bool lastChance) {
    if (saveUnreadable) return;   // said once, when the file could not be read
    unsigned char bytes[kSaveBytes];
    EncodeScores(bytes);
    if (WriteFileAtomically(kSavePath, bytes, kSaveBytes) != 0) {
        savePending = true;
        if (lastChance) {
            KitLog("save: cannot write %s: %s; this run's new best scores are lost", kSavePath,
                   LastFileFailure());
        } else {
            KitLog(
                "save: cannot write %s: %s; the best scores are kept and tried again at the next save and "
                "when the game quits",
                kSavePath, LastFileFailure());
        }
        return;
    }
    if (savePending)
        KitLog("save: %s is written now; the best scores that could not be saved are kept", kSavePath);
    savePending = false;
}

}   // namespace

void ReadSaveFile() {
    // The bytes the file has replace the leading bytes of the array, in file
    // order, whatever the machine's byte order; a short file leaves the rest
    // as it was and bytes after the twelfth are never read. No file leaves
    // every best at 0. A file that is there but cannot be read is not "no
    // file": writing over it would throw away every best it keeps.
    unsigned char bytes[kSaveBytes];
    EncodeScores(bytes);
    if (ReadFileBytes(kSavePath, bytes, kSaveBytes) < 0) {
        KeepFileUntouched(LastFileFailure());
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
    // Written beside the old file and renamed over it (the kit's atomic
    // write), so a crash, a full disk or a power cut mid-write never leaves a
    // truncated file and loses every best; the folder is made when missing.
    // On failure the old file stays and the best lives on in memory.
    TrySave(false);
}

void SaveOwedBests() {
    if (savePending) TrySave(true);
}

void ResetSaveState() {
    saveUnreadable = false;
    savePending = false;
}
