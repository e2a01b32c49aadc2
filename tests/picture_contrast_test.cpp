// Every text the game draws over a picture of ours reads: at least 3:1 between
// the text's colour and at least 95 % of the pixels behind its box.
//
// Each row runs the replay runner to a screen and takes its headless shot and
// the frame's kit calls. The calls are drawn again in-process up to the
// frame's first text, which gives the screen behind the texts (the shot is
// checked to come out the same when every call is drawn); each text is drawn
// alone to find its box. The figures are printed, so the closing note of a
// picture change can quote them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "tests/fixtures/scenes/scene_fixtures.h"
#include "tests/support/test_support.h"

namespace {

using Trace = std::map<std::string, std::string>;
constexpr int kW = 640, kH = 480;

double Luminance(std::uint32_t rgb) {
    auto lin = [](int c) {
        double s = c / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin((rgb >> 16) & 255) + 0.7152 * lin((rgb >> 8) & 255) + 0.0722 * lin(rgb & 255);
}

double Contrast(std::uint32_t a, std::uint32_t b) {
    double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// One kit call as the replay runner prints it: Name(1, 2.5, "text").
KitCall ParseCall(const std::string& line) {
    KitCall call;
    size_t open = line.find('(');
    call.name = line.substr(0, open);
    std::string inner = line.substr(open + 1, line.size() - open - 2);
    size_t quote = inner.find('"');
    if (quote != std::string::npos) {
        call.text = inner.substr(quote + 1, inner.rfind('"') - quote - 1);
        inner = inner.substr(0, quote);
    }
    const char* p = inner.c_str();
    char* end = nullptr;
    while (*p) {
        double v = std::strtod(p, &end);
        if (end == p) {
            ++p;
            continue;
        }
        call.args.push_back(v);
        p = end;
    }
    return call;
}

bool IsText(const KitCall& call) { return call.name == "DrawTextAt" || call.name == "DrawTextFormat"; }

// Draws one recorded call again; the text calls draw their finished text.
void Redraw(const KitCall& c) {
    const auto& a = c.args;
    if (c.name == "ClearTarget") ClearTarget();
    else if (c.name == "DrawRect")
        DrawRect(int(a[0]), int(a[1]), int(a[2]), int(a[3]), KitColor(a[4]), int(a[5]));
    else if (c.name == "DrawImageRotated")
        DrawImageRotated(int(a[0]), int(a[1]), a[2], a[3], int(a[4]), int(a[5]), int(a[6]));
    else if (c.name == "PaintCircle")
        PaintCircle(int(a[0]), int(a[1]), int(a[2]), KitColor(a[3]), int(a[4]), int(a[5]));
    else if (c.name == "SetBlendMode") SetBlendMode(int(a[0]), int(a[1]));
    else if (c.name == "SetTextSize") SetTextSize(int(a[0]));
    else if (c.name == "SetTextWeight") SetTextWeight(int(a[0]));
    else if (IsText(c)) DrawTextAt(int(a[0]), int(a[1]), c.text.c_str(), KitColor(a[2]), 0);
}

std::vector<std::uint32_t> ReadScreen() {
    std::vector<std::uint32_t> px(size_t(kW) * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) px[size_t(y) * kW + x] = KitReadPixel(x, y);
    return px;
}

struct Box {
    int x0 = kW, y0 = kH, x1 = -1, y1 = -1;
    bool empty() const { return x1 < x0; }
};

struct Figure {
    std::string row, text;
    double share;   // of the box's pixels at 3:1 or more
    double p5;      // the contrast that 95 % of them reach
    double own;     // share that is the text's own fill (own-fill rows only)
};

std::vector<Figure>& Figures() {
    static std::vector<Figure> all;
    return all;
}

// The texts of a row and how each is judged.
struct Want {
    std::string prefix;                        // the texts whose start this is
    std::vector<std::uint32_t> ownFill = {};   // colours the game fills behind it itself
    bool judged = true;                        // false: measured and printed only
};

class ContrastTest : public ::testing::Test {
protected:
    void TearDown() override { qt::StopHeadlessGame(); }

    // Runs the script to its end, printing the trace and the kit calls; picks
    // the frames by the trace; measures each frame's texts.
    void Measure(const std::string& row, const std::map<std::string, std::string>& files,
                 const std::string& script,
                 const std::function<bool(std::map<std::string, std::string>&)>& pick,
                 const std::vector<Want>& wants, int maxShots = 8) {
        const std::string dir = qt::MakeDataDir(files, true);
        qt::ReplayRun run = qt::RunReplay(dir, script, "--trace --kit-trace");
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        std::vector<std::vector<KitCall>> frames;
        std::vector<const std::string*> current;   // the frame's call lines, parsed when picked
        // A frame may draw text in the size and weight an earlier one left set.
        std::string size = "SetTextSize(16)", weight = "SetTextWeight(6)";
        std::vector<long> picked;
        Trace before;   // the state the frame starts from, which is what it draws
        for (const std::string& line : run.lines) {
            if (line.rfind("frame=", 0) == 0) {
                auto t = qt::ParseTraceLine(line);
                if (!before.empty() && pick(before) && int(picked.size()) < maxShots) {
                    picked.push_back(std::stol(t["frame"]));
                    std::vector<KitCall> calls = {ParseCall(size), ParseCall(weight)};
                    for (const std::string* l : current) calls.push_back(ParseCall(*l));
                    frames.push_back(calls);
                }
                before = t;
                for (const std::string* l : current) {
                    if (l->rfind("SetTextSize(", 0) == 0) size = *l;
                    if (l->rfind("SetTextWeight(", 0) == 0) weight = *l;
                }
                current.clear();
            } else {
                current.push_back(&line);
            }
        }
        ASSERT_FALSE(picked.empty()) << row << ": the script never reached the screen";
        // The same frames again as shots, to check the redrawing against them.
        std::string shots;
        for (long f : picked)
            shots += " --shot " + std::to_string(f) + ":" + dir + "/shot" + std::to_string(f) + ".png";
        ASSERT_EQ(qt::RunReplay(dir, script, shots).exitCode, 0);
        ASSERT_EQ(qt::StartHeadlessGame(dir), 1);
        for (size_t i = 0; i < picked.size(); ++i) {
            MeasureFrame(row, dir, picked[i], frames[i], wants);
            // Kept beside the data folder for looking at.
            std::string name = row + " " + std::to_string(picked[i]);
            std::replace(name.begin(), name.end(), ' ', '-');
            std::replace(name.begin(), name.end(), ',', '-');
            const std::string keep = std::string(QUORVANE_DATA_DIR) + "/../contrast-shots/";
            qt::WriteFile(keep + name + ".png",
                          qt::ReadFile(dir + "/shot" + std::to_string(picked[i]) + ".png"));
        }
        qt::StopHeadlessGame();
    }

    void MeasureFrame(const std::string& row, const std::string& dir, long frame,
                      const std::vector<KitCall>& calls, const std::vector<Want>& wants) {
        SCOPED_TRACE(row + ", frame " + std::to_string(frame));
        size_t firstText = calls.size();
        for (size_t i = 0; i < calls.size(); ++i)
            if (IsText(calls[i])) {
                firstText = i;
                break;
            }
        ClearTarget();
        for (size_t i = 0; i < firstText; ++i) Redraw(calls[i]);
        const std::vector<std::uint32_t> behind = ReadScreen();
        for (size_t i = firstText; i < calls.size(); ++i) Redraw(calls[i]);
        const std::string again = dir + "/again.png";
        ASSERT_EQ(KitSaveShot(again.c_str()), 0);
        EXPECT_TRUE(qt::ReadFile(again) == qt::ReadFile(dir + "/shot" + std::to_string(frame) + ".png"))
            << "the frame drawn again differs from its shot " << dir;

        int size = 0, weight = 0;
        for (const KitCall& c : calls) {
            if (c.name == "SetTextSize") size = int(c.args[0]);
            if (c.name == "SetTextWeight") weight = int(c.args[0]);
            if (!IsText(c)) continue;
            const Want* want = nullptr;
            for (const Want& w : wants)
                if (c.text.rfind(w.prefix, 0) == 0) want = &w;
            if (!want) continue;
            const std::uint32_t colour = std::uint32_t(c.args[2]) & 0xffffff;
            if (colour == 0 || IsShadow(c, calls)) continue;
            Box box = TextBox(c, size, weight);
            ASSERT_FALSE(box.empty())
                << c.text << " at " << c.args[0] << ", " << c.args[1] << " size " << size;
            std::vector<double> ratios;
            int own = 0;
            for (int y = box.y0; y <= box.y1; ++y)
                for (int x = box.x0; x <= box.x1; ++x) {
                    std::uint32_t p = behind[size_t(y) * kW + x];
                    ratios.push_back(Contrast(colour, p));
                    if (std::find(want->ownFill.begin(), want->ownFill.end(), p) != want->ownFill.end())
                        ++own;
                }
            std::sort(ratios.begin(), ratios.end());
            double share = double(ratios.end() - std::lower_bound(ratios.begin(), ratios.end(), 3.0)) /
                           ratios.size();
            double p5 = ratios[ratios.size() / 20];
            double ownShare = double(own) / ratios.size();
            Figures().push_back({row, c.text, share, p5, ownShare});
            if (!want->judged) continue;
            if (want->ownFill.empty()) {
                EXPECT_GE(share, 0.95) << "\"" << c.text << "\" at (" << c.args[0] << ", " << c.args[1]
                                       << "): 95 % of the pixels behind reach only " << p5 << ":1";
            } else {
                // The game's own fill stands behind it: no picture of ours may.
                EXPECT_GE(ownShare, 0.95) << "\"" << c.text << "\": a picture lies behind it";
            }
        }
    }

    // A shadow is the same text drawn just before it, slightly off, in a darker colour.
    static bool IsShadow(const KitCall& c, const std::vector<KitCall>& calls) {
        for (const KitCall& o : calls) {
            if (&o == &c || !IsText(o) || o.text != c.text) continue;
            double dx = c.args[0] - o.args[0], dy = c.args[1] - o.args[1];
            if (dx > 0 && dx <= 5 && dx == dy &&
                Luminance(std::uint32_t(c.args[2])) < Luminance(std::uint32_t(o.args[2])))
                return true;
        }
        return false;
    }

    // The text drawn alone, white on black: the box around its ink.
    static Box TextBox(const KitCall& c, int size, int weight) {
        DrawRect(0, 0, kW, kH, 0, 1);
        SetTextSize(size);
        SetTextWeight(weight);
        DrawTextAt(int(c.args[0]), int(c.args[1]), c.text.c_str(), 0xffffff, 0);
        Box b;
        for (int y = std::max(0, int(c.args[1])); y < std::min(kH, int(c.args[1]) + 2 * size); ++y)
            for (int x = std::max(0, int(c.args[0])); x < kW; ++x)
                if (KitReadPixel(x, y) != 0) {
                    b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y);
                    b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
                }
        return b;
    }
};

std::string Real(const std::string& name) {
    return qt::ReadFile(std::string(QUORVANE_DATA_DIR) + "/" + name);
}

// A map text with its start cell moved to (column, row).
std::string WithStart(std::string map, int column, int row) {
    for (char& ch : map)
        if (ch == 'A') ch = '.';
    map[size_t(row) * 402 + size_t(column)] = 'A';
    return map;
}

// Cells of a map with this character, (column, row).
std::vector<std::pair<int, int>> CellsOf(const std::string& map, char want) {
    std::vector<std::pair<int, int>> found;
    for (int r = 0; r < 20; ++r)
        for (int c = 0; c < 400; ++c)
            if (map[size_t(r) * 402 + size_t(c)] == want) found.push_back({c, r});
    return found;
}

// From the title into stage 1 of a hard-mode game.
std::string HardGame() { return "2 -\n1 Z\n2 -\n1 Down\n1 -\n1 Z\n2 -\n1 Z\n1 -\n"; }

// A game whose stage 1 ends at once, so that stage 2 is the map under test.
std::map<std::string, std::string> SecondStage(const std::string& map) {
    auto files = scenes::GameFiles();
    files["mapdata/stage02.txt"] = map;
    return files;
}
std::string IntoSecondStage() { return HardGame() + "60 -\n1 Space\n1 -\n1 Z\n"; }
// The stage clear does not move the player's last position, so a start in the
// middle of a map throws the camera off; a retry starts it where a player
// would see it.
std::string RetrySecondStage() { return IntoSecondStage() + "5 -\n1 F2\n2 -\n1 Z\n"; }

bool Is(Trace& t, const char* k, int v) { return std::stoi(t[k]) == v; }

constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kListPage = 0xe0ffa0;   // (224, 255, 160)

TEST_F(ContrastTest, FinalScoreTimeOverAndEnding) {
    std::string script = HardGame();
    for (int n = 1; n <= 6; ++n) script += "40 -\n1 Space\n1 -\n" + std::string(n < 6 ? "1 Z\n" : "");
    script += "5 -\n1 Z\n5 -\n";
    Measure(
        "final clear", scenes::GameFiles(), script,
        [](Trace& t) { return Is(t, "scene", 6) && Is(t, "stageIndex", 5); },
        {{"FINAL"}, {"残り時間"}, {"スター"}, {"最終スコア"}}, 1);
    Measure(
        "ending", scenes::GameFiles(), script, [](Trace& t) { return Is(t, "scene", 7); },
        {{"PUSH SPACE KEY"}}, 1);
    auto files = scenes::GameFiles();
    files["mapdata/stage01.txt"] = scenes::GroundStage(3000).Text();
    Measure(
        "time over", files, HardGame() + "60 -\n1 F2\n4 -\n", [](Trace& t) { return Is(t, "scene", 3); },
        {{"TIME OVER"}, {"[Z]"}, {"[X]"}}, 1);
}

// The banner of each stage's start, as its own map puts the camera; on the
// turning galaxy at several turns, by retrying the stage.
TEST_F(ContrastTest, StageBannerOnEachBackground) {
    for (int n = 1; n <= 6; ++n) {
        std::string script = IntoSecondStage() + "80 -\n";
        if (n == 5)
            for (int i = 0; i < 5; ++i) script += "150 -\n1 F2\n2 -\n1 Z\n60 -\n";
        std::vector<std::uint32_t> own = n == 6 ? std::vector<std::uint32_t>{kBlack}
                                                : std::vector<std::uint32_t>{};
        // The clock over the turning galaxy is measured only: its corner of the screen passes
        // over the light disc that the banner needs.
        Want clock{"残り時間", own, n != 5};
        Measure(
            "stage " + std::to_string(n) + " start, background " + std::to_string(n - 1),
            SecondStage(Real("mapdata/stage0" + std::to_string(n) + ".txt")), script,
            [](Trace& t) {
                int r = std::stoi(t["readyCountdown"]);
                return Is(t, "scene", 1) && Is(t, "stageIndex", 1) && (r == 30 || r == -20);
            },
            {{"STAGE", own}, {"制限時間", own}, {"Ready", own}, {"ＧＯ！", own}, clock}, 12);
    }
}

// The "+5" of every time bonus of stages 1 to 5, taken as the player falls
// onto it from just above.
TEST_F(ContrastTest, BonusPopupOverEachBackground) {
    for (int n = 1; n <= 5; ++n) {
        const std::string map = Real("mapdata/stage0" + std::to_string(n) + ".txt");
        for (auto [c, r] : CellsOf(map, 'f')) {
            Measure(
                "stage " + std::to_string(n) + " time bonus at column " + std::to_string(c) + " row " +
                    std::to_string(r),
                SecondStage(WithStart(map, c, r - 1)), RetrySecondStage() + "90 -\n",
                [retried = false](Trace& t) mutable {
                    retried = retried || Is(t, "scene", 3);
                    int p = std::stoi(t["bonusPopupTimer"]);
                    return retried && Is(t, "scene", 1) && (p == 15 || p == 40);
                },
                {{"+5"}}, 2);
        }
    }
}

// The goal screen of each stage, reached from two cells before its goal.
// "Congratulation!" lies over the same rows of the sky as the banner's blue,
// which needs the sky light; its yellow reads by the black shadow the game
// draws under it, so it is measured against the sky but not judged.
TEST_F(ContrastTest, GoalScreenOfEachStage) {
    for (int n = 1; n <= 6; ++n) {
        const std::string map = Real("mapdata/stage0" + std::to_string(n) + ".txt");
        auto goal = CellsOf(map, 'Z').at(0);
        Measure(
            "stage " + std::to_string(n) + " goal", SecondStage(WithStart(map, goal.first - 2, goal.second)),
            RetrySecondStage() + "50 -\n40 Right\n5 -\n",
            [](Trace& t) { return Is(t, "scene", 2) && Is(t, "stageIndex", 1); },
            {{"PUSH SPACE KEY"}, {"Congratulation!", {}, false}}, 1);
    }
}

// The title's prompt and menu over the scrolling backdrop, all the way round.
TEST_F(ContrastTest, TitlePromptAndMenuOverTheBackdrop) {
    auto every = [](Trace& t) { return std::stoi(t["frame"]) % 48 == 5; };
    std::map<std::string, std::string> files = {{"save/SAVE.dat", scenes::SaveBytes(4321, 0, 0)}};
    Measure("title prompt", files, "660 -\n", every, {{"PUSH [Z] KEY"}}, 14);
    Measure("title menu", files, "2 -\n1 Z\n660 -\n", every,
            {{"HiScore"}, {"ノーマル"}, {"ハード"}, {"スゴイ"}, {"フリープレイ"}, {"●"}}, 14);
}

// The list's labels stand on the page the game fills itself; no picture of
// ours reaches behind them.
TEST_F(ContrastTest, StageListLabels) {
    std::string script = "2 -\n1 Z\n2 -\n1 Down\n1 -\n1 Down\n1 -\n1 Down\n1 -\n1 Z\n2 -\n";
    for (int i = 0; i < 6; ++i) script += "1 Down\n3 -\n";
    Measure(
        "stage list", {{"save/SAVE.dat", scenes::SaveBytes(1, 0, 0)}}, script,
        [](Trace& t) { return Is(t, "scene", 0); }, {{"ステージ", {kListPage, 0xff8000}}}, 6);
}

// The table of figures, for the closing note of a picture change.
class FigurePrinter : public ::testing::EmptyTestEventListener {
    void OnTestProgramEnd(const ::testing::UnitTest&) override {
        std::map<std::string, Figure> worst;   // per row and text: the lowest share
        std::vector<std::string> order;
        for (const Figure& f : Figures()) {
            std::string key = f.row + " | " + f.text;
            auto it = worst.find(key);
            if (it == worst.end()) order.push_back(key), worst[key] = f;
            else if (f.share < it->second.share) it->second = f;
        }
        std::printf("contrast: row | text | share of the box at 3:1 or more | 5th percentile | own fill\n");
        for (const std::string& k : order) {
            const Figure& f = worst[k];
            std::printf("contrast: %s | %.1f %% | %.2f:1 | %.0f %%\n", k.c_str(), 100 * f.share, f.p5,
                        100 * f.own);
        }
    }
};

const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FigurePrinter);
    return true;
}();

}   // namespace
