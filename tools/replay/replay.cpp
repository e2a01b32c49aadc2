// quorvane-replay: runs the real GameMain headless from a data folder, with
// scripted input, and prints the game's state frame by frame. Its options
// are in kUsage below (quorvane-replay --help).
//
// Input script: one step per line, "COUNT KEYS", holding KEYS for COUNT
// frames; KEYS is "-" or a "+"-joined list of Left Right Up Down Z X C Space
// F1 F2 Esc Pad1 Pad2 Pad3 PadLeft PadRight PadUp PadDown; "#" starts a
// comment. After the script nothing is held. The run ends after N frames
// (default: when the script ends); the exit code is GameMain's.
//
// --mix writes what the kit would play over the run, through the game's mixer
// and soundfont at the game's levels, as a 44.1 kHz 16-bit stereo WAV, 735
// frames of sound per game frame; --mix-part keeps only the music or only the
// effects of it. A mix that cannot be made exits with 3.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "game/game_main.h"
#include "game/input.h"
#include "game/media.h"
#include "game/player.h"
#include "game/stage_map.h"
#include "game/state.h"
#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "tools/usage.h"

namespace {

// What one script step holds on each of its frames. BeforeFrame hands the keys to the kit one by
// one, and pad is the OR of the pad bits that ParseKey found.
struct Held {
    std::vector<int> keys;   // kit scan codes
    int pad = 0;             // pad 1 bits
};

// A count of 0 is accepted and holds for no frames, because HeldAt steps straight past it.
struct Step {
    long count;
    Held held;
};

// frame is compared with the 1-based frame number AfterFrame computes, so "1:a.png" saves the
// first frame run.
struct Shot {
    long frame;
    std::string path;
};

// frames stays -1 unless --frames is given, which means the run lasts as long as the script; an
// empty mixPath means no audio capture.
struct Options {
    std::string dataDir;
    std::string inputPath;
    long frames = -1;
    bool trace = false;
    bool kitTrace = false;
    std::vector<Shot> shots;
    unsigned seed = 1;
    std::string args;
    std::string mixPath;
    KitCapturePart mixPart = KitCapturePart::All;
};

// Shared between main and the frame hooks through the kit's user pointer. started counts the
// frames that BeforeFrame let begin. lastLine keeps the latest state line so main can print it
// once GameMain returns.
struct Run {
    Options options;
    std::vector<Step> steps;
    long scriptFrames = 0;
    long started = 0;   // frames begun
    std::string lastLine;
};

constexpr const char* kUsage =
    "usage: quorvane-replay --data DIR [OPTION]...\n"
    "Runs the game headless in the data folder DIR with scripted input and prints\n"
    "the game's state after the last frame, or after every frame.\n"
    "  --data DIR          the data folder to run in (required)\n"
    "  --input FILE|-      the input script, one step a line: COUNT KEYS; - reads standard input\n"
    "  --frames N          run N frames (default: the frames the script holds)\n"
    "  --trace             print the state after every frame\n"
    "  --kit-trace         print every kit call of a frame before its state\n"
    "  --shot K:FILE.png   save frame K's picture (may be given again for more frames)\n"
    "  --seed S            seed the kit's random numbers with S (default 1)\n"
    "  --args \"TEXT\"       the game's command line (default empty)\n"
    "  --mix FILE.wav      write what the kit would play, 44.1 kHz 16-bit stereo\n"
    "  --mix-part PART     the part of the mix to write: all (default), music or effects\n"
    "  -h, --help          print this help and exit\n"
    "KEYS is - or a +-joined list of Left Right Up Down Z X C Space F1 F2 Esc Pad1\n"
    "Pad2 Pad3 PadLeft PadRight PadUp PadDown. The exit code is the game's; 2 for a\n"
    "command line or script it cannot use, 3 for a mix it cannot write.\n";

// Exits with code 2 and never returns, so ReadScript and ParseOptions need no error path after
// calling it.
[[noreturn]] void Usage(const std::string& why) {
    std::fprintf(stderr, "quorvane-replay: %s\n", why.c_str());
    ExitWithUsage(kUsage, 2);
}

// Names match exactly and are case-sensitive. Keyboard entries carry pad 0 and pad entries carry
// key 0, so each name adds to only one of the two fields. A false return lets the caller report
// the script line.
bool ParseKey(const std::string& name, Held& held) {
    struct Name {
        const char* name;
        int key;
        int pad;
    };
    static const Name kNames[] = {
        {"Left", kKeyLeft, 0},  {"Right", kKeyRight, 0},
        {"Up", kKeyUp, 0},      {"Down", kKeyDown, 0},
        {"Z", 44, 0},           {"X", 45, 0},
        {"C", 46, 0},           {"Space", kKeySpace, 0},
        {"F1", kKeyF1, 0},      {"F2", kKeyF2, 0},
        {"Esc", kKeyEscape, 0}, {"Pad1", 0, 0x10},
        {"Pad2", 0, 0x20},      {"Pad3", 0, 0x40},
        {"PadLeft", 0, 0x2},    {"PadRight", 0, 0x4},
        {"PadUp", 0, 0x8},      {"PadDown", 0, 0x1},
    };
    for (const Name& n : kNames) {
        if (name == n.name) {
            if (n.key != 0) held.keys.push_back(n.key);
            held.pad |= n.pad;
            return true;
        }
    }
    return false;
}

std::vector<Step> ReadScript(std::istream& in) {
    std::vector<Step> steps;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        auto hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::string countText, keysText, extra;
        if (!(words >> countText)) continue;
        // A line needs exactly two words: "10" alone or "10 Left Right" is rejected. Joined keys
        // must use '+' with no spaces.
        if (!(words >> keysText) || (words >> extra)) {
            Usage("input line " + std::to_string(lineNumber) + ": expected COUNT KEYS");
        }
        char* end = nullptr;
        long count = std::strtol(countText.c_str(), &end, 10);
        // end must reach the end of the text, so "10x" is rejected; negative counts are refused,
        // but 0 is allowed.
        if (*end != '\0' || count < 0) {
            Usage("input line " + std::to_string(lineNumber) + ": bad count");
        }
        Step step{count, {}};
        // "-" leaves held empty, so nothing is pressed for those frames.
        if (keysText != "-") {
            std::istringstream keys(keysText);
            std::string key;
            // "Left+Z" gives two keys. An empty piece, as in "Left++Z", is looked up as the name
            // "" and fails.
            while (std::getline(keys, key, '+')) {
                if (!ParseKey(key, step.held)) {
                    Usage("input line " + std::to_string(lineNumber) + ": unknown key " + key);
                }
            }
        }
        steps.push_back(step);
    }
    return steps;
}

// frame is 0-based here. For steps "3 Left" and "2 Z", frames 0 to 2 hold Left, frames 3 and 4
// hold Z, and frame 5 on gets nullptr, which means nothing held. Each call walks the steps from
// the start.
const Held* HeldAt(const Run& run, long frame) {
    long first = 0;
    for (const Step& step : run.steps) {
        if (frame < first + step.count) return &step.held;
        first += step.count;
    }
    return nullptr;
}

// Nine significant digits are enough to give back any float exactly, so two traces that match as
// text hold the same values.
std::string Float(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

// Handles 0 and -1 never match, even if an unused slot holds that value; otherwise the result is
// the index of the first slot holding the handle.
int SlotOf(const int* slots, int count, int handle) {
    if (handle == 0 || handle == -1) return -1;
    for (int i = 0; i < count; ++i) {
        if (slots[i] == handle) return i;
    }
    return -1;
}

// Lists this frame's audio events in the order they came, as slot indices. A sound whose handle is
// in no slot shows as "?". With no events the line ends "sounds= music=". AfterFrame clears the
// events after building each line, so each line shows only its own frame.
std::string AudioFields() {
    std::string sounds, music;
    for (const KitAudioEvent& event : KitAudioEvents()) {
        if (event.kind == KitAudioEvent::PlaySound) {
            int slot = SlotOf(media.soundSlot, kSoundSlots, event.handle);
            if (!sounds.empty()) sounds += ',';
            sounds += slot >= 0 ? std::to_string(slot) : std::string("?");
        } else if (event.kind == KitAudioEvent::StartMusic || event.kind == KitAudioEvent::HaltMusic) {
            int track = SlotOf(media.musicSlot, kMusicTracks, event.handle);
            if (track < 0) continue;   // a halt of an empty slot does nothing
            if (!music.empty()) music += ',';
            music += (event.kind == KitAudioEvent::StartMusic ? "start:" : "halt:") + std::to_string(track);
        }
    }
    return " sounds=" + sounds + " music=" + music;
}

// FNV-1a over a grid: one number that changes whenever any cell does.
unsigned GridSum(const unsigned char* grid) {
    unsigned sum = 2166136261u;
    for (int i = 0; i < kCells; ++i) sum = (sum ^ grid[i]) * 16777619u;
    return sum;
}

// The rest of the stage's state: the player record's constant fields, the
// points beside it, the cell being visited, and the grids in brief.
std::string StageFields() {
    int peels = 0;
    // Only objects whose active is exactly 1 are counted.
    for (const CellObject& object : grid.cellObject) peels += object.active == 1 ? 1 : 0;
    std::ostringstream line;
    line << " prevPlayerX=" << Float(stage.prevPlayerX) << " prevPlayerY=" << Float(stage.prevPlayerY)
         << " bonusPopupX=" << Float(stage.bonusPopupX) << " bonusPopupY=" << Float(stage.bonusPopupY)
         << " backgroundKind=" << stage.backgroundKind << " cellColumn=" << stage.cellColumn
         << " cellRow=" << stage.cellRow << " jumpSpeed=" << Player.jumpSpeed
         << " maxRunSpeed=" << Player.maxRunSpeed << " runAccel=" << Float(Player.runAccel)
         << " standFirst=" << Player.standFirst << " standCount=" << Player.standCount
         << " standFps=" << Player.standFps << " runFirst=" << Player.runFirst
         << " runCount=" << Player.runCount << " jumpFirst=" << Player.jumpFirst
         << " jumpCount=" << Player.jumpCount << " jumpFps=" << Player.jumpFps
         << " warpFps=" << Player.warpFps << " peels=" << peels << " stageMapSum=" << GridSum(grid.stageMap)
         << " savedMapSum=" << GridSum(grid.savedMap);
    return line.str();
}

// A fixed order of key=value pairs, so lines from two runs can be diffed field by field.
// Single-byte flags are cast to int so they print as digits rather than characters.
std::string TraceLine(long frame) {
    std::ostringstream line;
    line << "frame=" << frame << " scene=" << game.scene << " gameMode=" << game.gameMode
         << " stageIndex=" << game.stageIndex << " stageCursor=" << game.stageCursor
         << " titleMenuOpen=" << game.titleMenuOpen << " playerX=" << Float(stage.playerX)
         << " playerY=" << Float(stage.playerY) << " vx=" << Float(Player.vx) << " vy=" << Player.vy
         << " state=" << Player.state << " onGround=" << int(stage.onGround)
         << " stateTimer=" << Player.stateTimer << " facingLeft=" << int(Player.facingLeft)
         << " spinAngle=" << Float(Player.spinAngle) << " animFirst=" << Player.animFirst
         << " animCount=" << Player.animCount << " animFps=" << Player.animFps
         << " timeLeft=" << stage.timeLeft << " readyCountdown=" << stage.readyCountdown
         << " elapsedFrames=" << stage.elapsedFrames << " stars=" << stage.stars
         << " starsAtCheckpoint=" << stage.starsAtCheckpoint << " totalScore=" << game.totalScore
         << " respawnX=" << Float(stage.respawnX) << " respawnY=" << Float(stage.respawnY)
         << " cameraX=" << Float(stage.cameraX) << " cameraY=" << Float(stage.cameraY)
         << " warpPhase=" << stage.warpPhase << " warpTimer=" << stage.warpTimer
         << " pauseState=" << stage.pauseState << " pauseCursor=" << stage.pauseCursor
         << " bonusPopupTimer=" << stage.bonusPopupTimer << " jumpLatch=" << int(input.jumpLatch)
         << " hiScore=" << game.hiScore[0] << ',' << game.hiScore[1] << ',' << game.hiScore[2]
         << StageFields() << AudioFields();
    return line.str();
}

// Runs before each frame. Everything is released first, so keys from the previous step do not stay
// held into the next one. Without --frames and with steps of 3 and 2, frames begin while started
// is 0 to 4; at started 5 the hook asks the kit to close instead, and started stops counting.
void BeforeFrame(void* user) {
    Run& run = *static_cast<Run*>(user);
    long limit = run.options.frames >= 0 ? run.options.frames : run.scriptFrames;
    KitReleaseAllKeys();
    KitSetPadBits(0);
    if (run.started >= limit) {
        KitRequestClose();
        return;
    }
    // Past the script's end, for example with a larger --frames, HeldAt returns nullptr and the
    // frame runs with nothing held.
    if (const Held* held = HeldAt(run, run.started)) {
        for (int key : held->keys) KitSetKeyHeld(key, true);
        KitSetPadBits(held->pad);
    }
    ++run.started;
}

void AfterFrame(void* user) {
    Run& run = *static_cast<Run*>(user);
    // started was already raised by BeforeFrame, so this is the 1-based number of the frame just
    // run.
    long frame = run.started;
    if (!run.options.mixPath.empty()) KitAdvanceAudioCapture();
    // Recorded calls are printed before the state line and cleared each frame, so each block shows
    // one frame's calls.
    if (run.options.kitTrace) {
        for (const KitCall& call : KitRecordedCalls()) std::printf("%s\n", KitFormatCall(call).c_str());
        KitClearRecordedCalls();
    }
    // The line must be built before KitClearAudioEvents, because AudioFields reads those events.
    run.lastLine = TraceLine(frame);
    KitClearAudioEvents();
    if (run.options.trace) std::printf("%s\n", run.lastLine.c_str());
    // A shot that fails to save only warns; the exit code stays the game's. Several shots for the
    // same frame are each saved.
    for (const Shot& shot : run.options.shots) {
        if (shot.frame == frame && KitSaveShot(shot.path.c_str()) == -1) {
            std::fprintf(stderr, "quorvane-replay: could not write %s\n", shot.path.c_str());
        }
    }
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the next argument and moves i past it, so a value such as "-" is not read as an
        // option. A missing value exits with 2.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) Usage(arg + " needs a value");
            return argv[++i];
        };
        if (AsksForHelp(arg.c_str())) {
            ExitWithUsage(kUsage, 0);
        } else if (arg == "--data") {
            options.dataDir = value();
        } else if (arg == "--input") {
            options.inputPath = value();
        } else if (arg == "--frames") {
            // A negative N leaves the limit at the script's length, since BeforeFrame uses frames
            // only when it is 0 or more.
            options.frames = std::atol(value().c_str());
        } else if (arg == "--trace") {
            options.trace = true;
        } else if (arg == "--kit-trace") {
            options.kitTrace = true;
        } else if (arg == "--shot") {
            std::string shot = value();
            auto colon = shot.find(':');
            if (colon == std::string::npos) Usage("--shot takes K:FILE.png");
            // The text is split at the first colon, so the file path may itself contain colons.
            options.shots.push_back({std::atol(shot.substr(0, colon).c_str()), shot.substr(colon + 1)});
        } else if (arg == "--seed") {
            options.seed = static_cast<unsigned>(std::strtoul(value().c_str(), nullptr, 10));
        } else if (arg == "--args") {
            options.args = value();
        } else if (arg == "--mix") {
            options.mixPath = value();
        } else if (arg == "--mix-part") {
            std::string part = value();
            if (part == "all") options.mixPart = KitCapturePart::All;
            else if (part == "music") options.mixPart = KitCapturePart::Music;
            else if (part == "effects") options.mixPart = KitCapturePart::Effects;
            else Usage("--mix-part takes all, music or effects");
        } else {
            Usage("unknown option " + arg);
        }
    }
    // Checked only after every argument is read, so --data may come anywhere; --help has already
    // exited before this check.
    if (options.dataDir.empty()) Usage("--data is required");
    return options;
}

// WAV fields are little-endian: low byte first.
void PutU16(std::string& out, unsigned value) {
    out += char(value & 0xff);
    out += char((value >> 8) & 0xff);
}

void PutU32(std::string& out, unsigned long value) {
    PutU16(out, unsigned(value & 0xffff));
    PutU16(out, unsigned((value >> 16) & 0xffff));
}

// Writes a 44-byte canonical PCM header with the same values that quorvane-mixmeter's ReadWave
// requires: format 1, two channels, 44100 Hz, 16 bits. The RIFF size counts everything after its
// own 8 bytes: for one second, 88200 samples make 176400 data bytes, and the RIFF size is 176436.
bool WriteWave(const std::string& path, const std::vector<std::int16_t>& samples) {
    const unsigned long bytes = samples.size() * 2;
    std::string head = "RIFF";
    PutU32(head, 36 + bytes);
    head += "WAVEfmt ";
    PutU32(head, 16);
    PutU16(head, 1);   // PCM
    PutU16(head, 2);   // stereo
    PutU32(head, 44100);
    // 44100 frames a second times 4 bytes a frame (two channels of two bytes each).
    PutU32(head, 44100 * 4);   // bytes a second
    PutU16(head, 4);           // bytes a frame
    PutU16(head, 16);
    head += "data";
    PutU32(head, bytes);
    std::string data(bytes, '\0');
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // The cast to uint16 gives the sample's two's-complement bits before they are split into a
        // low and a high byte.
        auto value = static_cast<std::uint16_t>(samples[i]);
        data[2 * i] = char(value & 0xff);
        data[2 * i + 1] = char(value >> 8);
    }
    std::ofstream out(path, std::ios::binary);
    out << head << data;
    // A file that failed to open or to write leaves out false, so either case returns false.
    return bool(out.flush());
}

}   // namespace

// The order matters: the options and script are read, output paths are anchored, the program
// enters the data folder, and the kit is configured. GameMain then runs, and the frame hooks drive
// it. The last state line is printed, and only then is the captured mix written.
int main(int argc, char** argv) {
    Run run;
    run.options = ParseOptions(argc, argv);
    // Without --input there are no steps, so scriptFrames is 0, and without --frames the first
    // BeforeFrame already asks to close.
    if (!run.options.inputPath.empty()) {
        if (run.options.inputPath == "-") {
            run.steps = ReadScript(std::cin);
        } else {
            std::ifstream in(run.options.inputPath);
            if (!in) Usage("cannot read " + run.options.inputPath);
            run.steps = ReadScript(in);
        }
    }
    for (const Step& step : run.steps) run.scriptFrames += step.count;
    // Shots and mixes are written relative to where the runner was started.
    char here[4096];
    // This must come before the chdir below, or relative output paths would resolve inside the
    // data folder. If getcwd fails, the paths stay relative.
    if (getcwd(here, sizeof here) != nullptr) {
        auto anchor = [&](std::string& path) {
            if (!path.empty() && path[0] != '/') path = std::string(here) + "/" + path;
        };
        for (Shot& shot : run.options.shots) anchor(shot.path);
        anchor(run.options.mixPath);
    }
    if (chdir(run.options.dataDir.c_str()) != 0) Usage("cannot enter " + run.options.dataDir);

    // Every kit setting is made before GameMain, because the first frame already calls the hooks
    // and feeds the capture.
    KitSetHeadless(true);
    KitSetSeed(run.options.seed);
    KitSetCallRecording(run.options.kitTrace);
    KitSetFrameHooks(BeforeFrame, AfterFrame, &run);
    const bool mixing = !run.options.mixPath.empty();
    if (mixing) {
        KitSetAudioCapture(true, run.options.mixPart);
        // Pixels are not heard: without shots, none are drawn.
        if (run.options.shots.empty()) KitSetRasterise(false);
    }
    int code = GameMain(run.options.args.c_str());
    // With --trace every line has already been printed. lastLine is empty when no frame finished,
    // and then nothing is printed.
    if (!run.options.trace && !run.lastLine.empty()) std::printf("%s\n", run.lastLine.c_str());
    std::fflush(stdout);
    if (mixing) {
        // The capture is taken once the game has returned. A capture error or a failed write exits
        // with 3 in place of the game's code.
        KitCapturedAudio mix = KitTakeCapturedAudio();
        if (!mix.error.empty()) {
            std::fprintf(stderr, "quorvane-replay: no mix: %s\n", mix.error.c_str());
            return 3;
        }
        if (!WriteWave(run.options.mixPath, mix.samples)) {
            std::fprintf(stderr, "quorvane-replay: could not write %s\n", run.options.mixPath.c_str());
            return 3;
        }
    }
    return code;
}
