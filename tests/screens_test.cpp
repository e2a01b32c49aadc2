// Whole screens as golden records: each case runs the real game in the replay
// runner from a data folder of fixture stages, and every kit call of the
// case's last frame (drawing, text sizes, input polls, file reads, sounds),
// with that frame's trace line, must equal tests/fixtures/screens/NAME.calls.
// After a change meant to alter a screen, record them again and read the diff:
//   QUORVANE_RECORD=1 ctest --test-dir build -R Screens
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/cell_kinds.h"
#include "game/stage_start.h"
#include "tests/fixtures/scenes/scene_fixtures.h"
#include "tests/support/test_support.h"

using namespace scenes;

namespace {

const std::string kScreens = std::string(QUORVANE_SOURCE_DIR) + "/tests/fixtures/screens/";

// Input from program start: the first frame, then Z opens the title's menu.
const std::string kMenu = "1 -\n1 Z\n1 -\n";
std::string Press(const std::string& key, int times = 1) {
    std::string s;
    for (int i = 0; i < times; ++i) s += "1 " + key + "\n1 -\n";
    return s;
}
// From the title to stage 1 of a timed game in `mode`: choose the mode, then
// start from the how-to page.
std::string TimedGame(int mode) { return kMenu + Press("Down", mode) + Press("Z") + Press("Z"); }
// From the title to free play's stage list.
const std::string kStageList = kMenu + Press("Up") + Press("Z");
// The fixture stages fall to their goals within 80 frames; Space opens the
// tally and Z goes on to the next stage.
const std::string kNextStage = "80 -\n" + Press("Space") + Press("Z");

std::map<std::string, std::string> FilesWithSave(int normal, int hard, int third) {
    std::map<std::string, std::string> files = GameFiles();
    files["save/SAVE.dat"] = SaveBytes(normal, hard, third);
    return files;
}

// Stage 1 as plain ground, so that a game's first stage runs through its
// banners without reaching a goal.
std::map<std::string, std::string> GroundFirstStage() {
    std::map<std::string, std::string> files = GameFiles();
    files["mapdata/stage01.txt"] = GroundStage(1000).Text();
    return files;
}

// Free play's stage 1 with every kind of cell of the legend in view, three
// rows of them over the ground, the player standing at the left.
std::map<std::string, std::string> EveryCellKind() {
    qt::FixtureMap map = GroundStage(1000);
    int i = 0;
    for (const CellKind& kind : kCellKinds) {
        if (kind.cell == '.' || kind.cell == 'A') continue;
        map.Set(2 + i % 16, 7 + 2 * (i / 16), kind.cell);
        ++i;
    }
    map.Set(3, 14, 'H');   // under the half steps' neighbours: a tile to borrow
    std::map<std::string, std::string> files = FilesWithSave(0, 0, 1);
    files["mapdata/stage01.txt"] = map.Text();
    return files;
}

struct Screen {
    const char* name;
    const char* what;   // the golden file's first line
    std::map<std::string, std::string> files;
    std::string input;   // the recorded frame is its last
};

void PrintTo(const Screen& screen, std::ostream* out) { *out << screen.name; }

std::vector<Screen> Screens() {
    std::string wholeGame = TimedGame(1);
    for (int stage = 1; stage < kStages; ++stage) wholeGame += kNextStage;
    const std::string finalClear = wholeGame + "80 -\n" + Press("Space");
    return {
        {"title-prompt", "The title before the first confirm, a best of 1234 in hard mode.",
         FilesWithSave(0, 1234, 0), "2 -\n"},
        {"title-menu-hard", "The title's menu on hard, whose best is 1234.", FilesWithSave(0, 1234, 0),
         kMenu + Press("Down")},
        {"howto-normal", "The how-to page of normal mode.", GameFiles(), kMenu + Press("Z")},
        {"howto-third-mode", "The how-to page of the third mode, two lines struck.", GameFiles(),
         kMenu + Press("Down", 2) + Press("Z")},
        {"stage-list-locked", "Free play's list, stages 5 and 6 locked, the cursor on stage 2.", GameFiles(),
         kStageList + Press("Down") + "20 -\n"},
        {"stage-list-stage6", "Free play's list, unlocked by a best, the cursor on stage 6.",
         FilesWithSave(0, 0, 1), kStageList + Press("Up")},
        {"play-ready-hard", "Stage 2 of a hard game in its ready phase, a time bonus just taken.",
         GameFiles(), TimedGame(1) + kNextStage + "12 -\n"},
        {"play-go-hard", "Stage 1 of a hard game on ground, the ready phase over: GO.", GroundFirstStage(),
         TimedGame(1) + "50 -\n"},
        {"play-paused-free", "Stage 3 in free play, paused with the cursor on the second row.", GameFiles(),
         kStageList + Press("Down", 2) + Press("Z") + "10 -\n" + Press("Space") + Press("Down")},
        {"play-every-cell-kind", "Every kind of cell of the legend, drawn on stage 1 in free play.",
         EveryCellKind(), kStageList + Press("Z")},
        {"goal", "The goal over stage 1 of a hard game.", GameFiles(), TimedGame(1) + "2 -\n"},
        {"stage-clear", "The tally of stage 1 in hard mode, the figure on its way.", GameFiles(),
         TimedGame(1) + "80 -\n" + Press("Space") + "60 -\n"},
        {"time-over", "Time over in stage 2 of a normal game, given up with F2.", GameFiles(),
         TimedGame(0) + "80 -\n" + Press("Space") + Press("Z") + Press("F2")},
        {"final-clear", "The final tally of a hard game.", GameFiles(), finalClear},
        {"ending", "The ending after a hard game.", GameFiles(), finalClear + Press("Z") + "2 -\n"},
    };
}

// The trace line of the last frame, then every kit call of that frame.
std::vector<std::string> LastFrame(const qt::ReplayRun& run) {
    std::vector<size_t> frames;
    for (size_t i = 0; i < run.lines.size(); ++i) {
        if (run.lines[i].rfind("frame=", 0) == 0) frames.push_back(i);
    }
    if (frames.size() < 2) return {};
    std::vector<std::string> record = {run.lines[frames.back()]};
    record.insert(record.end(), run.lines.begin() + static_cast<long>(frames[frames.size() - 2]) + 1,
                  run.lines.begin() + static_cast<long>(frames.back()));
    return record;
}

std::vector<std::string> ReadGolden(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream in(qt::ReadFile(path));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("# ", 0) != 0) lines.push_back(line);
    }
    return lines;
}

class ScreensTest : public ::testing::TestWithParam<Screen> {};

TEST_P(ScreensTest, MatchesItsGoldenRecord) {
    const Screen& screen = GetParam();
    const std::string dir = qt::MakeDataDir(screen.files);
    const qt::ReplayRun run = qt::RunReplay(dir, screen.input, "--trace --kit-trace");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const std::vector<std::string> actual = LastFrame(run);
    ASSERT_FALSE(actual.empty());
    const std::string path = kScreens + screen.name + ".calls";

    const char* record = std::getenv("QUORVANE_RECORD");
    if (record != nullptr && *record != '\0') {
        std::string text = std::string("# ") + screen.what + "\n" +
                           "# Recorded by tests/screens_test.cpp: its trace line, then its kit calls.\n";
        for (const std::string& line : actual) text += line + "\n";
        qt::WriteFile(path, text);
        std::cout << "recorded " << path << " (" << actual.size() - 1 << " calls)\n";
        return;
    }
    const std::vector<std::string> golden = ReadGolden(path);
    ASSERT_FALSE(golden.empty()) << "no golden record " << path
                                 << "; record it with QUORVANE_RECORD=1 ctest -R Screens";
    for (size_t i = 0; i < std::max(golden.size(), actual.size()); ++i) {
        const std::string want = i < golden.size() ? golden[i] : "(the record ends)";
        const std::string got = i < actual.size() ? actual[i] : "(the frame ends)";
        if (want != got) {
            ADD_FAILURE() << screen.name
                          << (i == 0 ? ": the trace line differs" : ": call " + std::to_string(i)) << " of "
                          << golden.size() - 1 << " recorded differs\n  recorded: " << want
                          << "\n  now:      " << got
                          << "\n(if the change is meant: QUORVANE_RECORD=1 ctest -R Screens, then read the "
                             "diff)";
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Golden, ScreensTest, ::testing::ValuesIn(Screens()),
                         [](const ::testing::TestParamInfo<Screen>& info) {
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 if (c == '-') c = '_';
                             }
                             return name;
                         });

}   // namespace
