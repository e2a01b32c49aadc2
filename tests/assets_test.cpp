// The generated data folder: sheets, effects and tracks in the formats, sizes and grids the game
// cuts and loads, pictures a player can tell apart, sounds that are heard, tracks that loop.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "tests/support/sound_measure.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string kData = QUORVANE_DATA_DIR;

// ---------- pictures ----------

struct Picture {
    int w = 0, h = 0;
    std::vector<uint32_t> px;   // 0xRRGGBB
    uint32_t At(int x, int y) const { return px[size_t(y) * w + x]; }
};
constexpr uint32_t kMagenta = 0xFF00FF;

Picture LoadPng(const std::string& path) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    Picture p;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return p;
    img.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> buf(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, buf.data(), 0, nullptr)) return p;
    p.w = int(img.width);
    p.h = int(img.height);
    p.px.resize(size_t(p.w) * p.h);
    for (size_t i = 0; i < p.px.size(); ++i)
        p.px[i] = uint32_t(buf[i * 3]) << 16 | buf[i * 3 + 1] << 8 | buf[i * 3 + 2];
    return p;
}

struct SheetLayout {
    const char* name;
    int across, down, tileW, tileH;
};
const SheetLayout kSheets[] = {
    {"char", 8, 1, 32, 32},    {"block", 10, 3, 32, 32}, {"object", 14, 1, 32, 32}, {"key", 6, 1, 32, 32},
    {"title", 1, 1, 479, 356}, {"back", 5, 1, 320, 240}, {"story", 3, 1, 320, 240},
};

Picture Sheet(const std::string& name) { return LoadPng(kData + "/media/" + name + ".png"); }

// One tile of a 32 x 32 sheet, or a composite of several drawn in order (magenta skipped).
Picture Tile(const Picture& sheet, std::initializer_list<int> layers, int tw = 32, int th = 32) {
    Picture t{tw, th, std::vector<uint32_t>(size_t(tw) * th, kMagenta)};
    int across = sheet.w / tw;
    for (int n : layers)
        for (int y = 0; y < th; ++y)
            for (int x = 0; x < tw; ++x) {
                uint32_t c = sheet.At((n % across) * tw + x, (n / across) * th + y);
                if (c != kMagenta) t.px[size_t(y) * tw + x] = c;
            }
    return t;
}
int Inked(const Picture& t) {
    return int(std::count_if(t.px.begin(), t.px.end(), [](uint32_t c) { return c != kMagenta; }));
}
int Differing(const Picture& a, const Picture& b) {
    int n = 0;
    for (size_t i = 0; i < a.px.size(); ++i) n += a.px[i] != b.px[i];
    return n;
}

// Pixels whose colours differ by more than a slight tint.
int VisiblyDiffering(const Picture& a, const Picture& b) {
    int n = 0;
    for (size_t i = 0; i < a.px.size(); ++i) {
        int d = 0;
        for (int shift : {16, 8, 0})
            d += std::abs(int(a.px[i] >> shift & 0xFF) - int(b.px[i] >> shift & 0xFF));
        n += d > 80;
    }
    return n;
}

TEST(AssetSheets, EverySheetHasTheSizeTheGameCuts) {
    for (const SheetLayout& s : kSheets) {
        SCOPED_TRACE(s.name);
        Picture p = Sheet(s.name);
        ASSERT_FALSE(p.px.empty()) << "missing or unreadable PNG";
        EXPECT_EQ(p.w, s.across * s.tileW);
        EXPECT_EQ(p.h, s.down * s.tileH);
        // Every sheet uses the transparent colour somewhere, except the pictures that fill a screen
        // or the stage list's frame: the story pictures and the backgrounds.
        if (std::string(s.name) != "story" && std::string(s.name) != "back") {
            EXPECT_GT(std::count(p.px.begin(), p.px.end(), kMagenta), 0);
        }
    }
}

TEST(AssetSheets, EveryTileThatACellOrSceneDrawsHasAPicture) {
    struct Use {
        const char* sheet;
        std::vector<int> tiles;
        int minInk;
    };
    // All 30 block tiles: a half step borrows whichever tile the cell below it names.
    std::vector<int> blocks(30);
    for (int i = 0; i < 30; ++i) blocks[i] = i;
    const Use uses[] = {{"char", {0, 1, 2, 3, 4, 5, 6, 7}, 150},
                        {"block", blocks, 60},
                        {"object", {1, 2, 3, 4, 6, 7, 8, 9, 10, 11}, 60},
                        {"key", {0, 1, 2, 3, 4, 5}, 400}};
    for (const Use& u : uses) {
        Picture sheet = Sheet(u.sheet);
        ASSERT_FALSE(sheet.px.empty());
        for (int t : u.tiles) EXPECT_GE(Inked(Tile(sheet, {t})), u.minInk) << u.sheet << " tile " << t;
    }
}

TEST(AssetSheets, TilesThatMustBeToldApartDiffer) {
    Picture block = Sheet("block"), object = Sheet("object"), chr = Sheet("char"), key = Sheet("key");
    struct Pair {
        const char* what;
        Picture a, b;
    };
    const Picture intact = Tile(block, {21, 10}), pressed = Tile(block, {10}), broken = Tile(block, {13});
    const Pair pairs[] = {
        {"crumble intact B vs pressed C", intact, pressed},
        {"crumble intact B vs broken F", intact, broken},
        {"crumble pressed C vs broken F", pressed, broken},
        {"spring D vs super spring E", Tile(block, {11}), Tile(block, {12})},
        {"launcher base vs arrow", Tile(block, {15}), Tile(block, {16})},
        {"ground H vs trap", Tile(block, {0}), Tile(block, {7})},
        {"speed floor vs boost floor", Tile(block, {8}), Tile(block, {20})},
        {"vortex vs momentum vortex", Tile(object, {8}), Tile(object, {11})},
        {"checkpoint vs time bonus", Tile(object, {9}), Tile(object, {10})},
        {"stand vs spin", Tile(chr, {0}), Tile(chr, {6})},
        {"jump vs out", Tile(chr, {5}), Tile(chr, {7})},
    };
    for (const Pair& p : pairs) EXPECT_GE(Differing(p.a, p.b), 200) << p.what;
    // Ground looks that sit side by side in a stage: a mere tint of another tile does not count.
    EXPECT_GE(VisiblyDiffering(Tile(block, {3}), Tile(block, {23})), 300) << "brick vs red rock";
    // The run cycle moves: each frame differs from the next.
    for (int i = 1; i <= 4; ++i)
        EXPECT_GE(Differing(Tile(chr, {i}), Tile(chr, {i % 4 + 1})), 40) << "run " << i;
    // The star spins: frames 1 and 3 (face on and edge on) differ most.
    EXPECT_GE(Differing(Tile(object, {1}), Tile(object, {3})), 150);
    for (int i = 0; i < 6; ++i)
        for (int j = i + 1; j < 6; ++j)
            EXPECT_GE(Differing(Tile(key, {i}), Tile(key, {j})), 30) << "keys " << i << " " << j;
    // A pressed crumble block is the overlay alone: its cracks open to what lies behind, yet most
    // of its body stays, so it reads as the same block breaking and not as a hollow frame of glass.
    EXPECT_GE(Inked(pressed), 32 * 32 * 3 / 4);
    EXPECT_EQ(Inked(intact), 32 * 32);
    // What is left of a broken block lies flat on the floor, low, so it never stands up like the
    // trap's spikes beside it.
    int high = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x) high += broken.At(x, y) != kMagenta;
    EXPECT_EQ(high, 0) << "pixels of rubble in the broken block's upper three quarters";
    EXPECT_GE(Differing(broken, Tile(block, {7})), 200) << "crumble broken F vs trap";
    // The one-way platform is thin: only its top part is drawn.
    Picture platform = Tile(block, {14});
    int lowerInk = 0;
    for (int y = 16; y < 32; ++y)
        for (int x = 0; x < 32; ++x) lowerInk += platform.At(x, y) != kMagenta;
    EXPECT_LT(lowerInk, 40);
    // The launcher arrow stands on transparency so the base shows round it when the game turns it.
    EXPECT_LT(Inked(Tile(block, {16})), 700);
}

double Luma(uint32_t c) { return 0.299 * (c >> 16 & 0xFF) + 0.587 * (c >> 8 & 0xFF) + 0.114 * (c & 0xFF); }

// Ground is one earth tile repeated under a grass tile: no line where they meet, and a step
// across any tile edge no bigger than a step inside the tiles, so the ground shows no grid.
TEST(AssetSheets, TheGroundShowsNoTileGrid) {
    Picture block = Sheet("block");
    const Picture grass = Tile(block, {0}), earth = Tile(block, {1});
    // A patch two tiles wide: the grass tile over two earth tiles.
    auto at = [&](int x, int y) { return y < 32 ? grass.At(x % 32, y) : earth.At(x % 32, y % 32); };
    double edge = 0, inside = 0, under = 0;
    int edges = 0, insides = 0;
    for (int y = 16; y < 96; ++y)
        for (int x = 0; x < 64; ++x) {
            const uint32_t p = at(x, y);
            for (auto [dx, dy] : {std::pair{1, 0}, {0, 1}}) {
                if (x + dx >= 64 || y + dy >= 96) continue;
                const double step = std::abs(Luma(p) - Luma(at(x + dx, y + dy)));
                const bool across = (dx == 1 && x % 32 == 31) || (dy == 1 && y % 32 == 31);
                if (dy == 1 && y == 31) under += step / 64;
                if (y < 32) continue;   // the grass's own rows
                (across ? edge : inside) += step;
                ++(across ? edges : insides);
            }
        }
    edge /= edges;
    inside /= insides;
    EXPECT_LE(under, inside * 1.25) << "a line where the grass tile meets the earth";
    EXPECT_LE(edge, inside * 1.1) << "the earth tile's edges show";
}

TEST(AssetSheets, TheHeroIsASpriteNotABox) {
    Picture chr = Sheet("char");
    for (int i = 0; i < 8; ++i) {
        Picture t = Tile(chr, {i});
        for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}})
            EXPECT_EQ(t.At(x, y), kMagenta) << "frame " << i;
        EXPECT_LT(Inked(t), 32 * 32 * 3 / 4) << "frame " << i;
    }
}

TEST(AssetSheets, TheTitleLetsTheStageShowThroughAroundTheLogo) {
    Picture t = Sheet("title");
    ASSERT_EQ(t.w, 479);
    int transparent = int(std::count(t.px.begin(), t.px.end(), kMagenta));
    EXPECT_GT(transparent, t.w * t.h / 3);
    EXPECT_GT(t.w * t.h - transparent, t.w * t.h / 10);   // yet there is a logo
    for (auto [x, y] : {std::pair{0, 0}, {478, 0}, {0, 355}, {478, 355}}) EXPECT_EQ(t.At(x, y), kMagenta);
    // Centred on (320, 200), the picture's lower left lies under the menu (screen x 68-400 from y 248).
    int underMenu = 0;
    for (int y = 248 - 22; y < t.h; ++y)
        for (int x = 0; x <= 400 - 80; ++x) underMenu += t.At(x, y) != kMagenta;
    EXPECT_EQ(underMenu, 0);
}

TEST(AssetSheets, BackgroundsCarryTheirOwnSkyAndWrapSeamlessly) {
    Picture back = Sheet("back");
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE("background " + std::to_string(k));
        Picture b = Tile(back, {k}, 320, 240);
        // Opaque all over: the stage list shows each as a whole framed picture, and no flat sky
        // colour of the game's shows through above a gradient.
        EXPECT_EQ(Inked(b), 320 * 240);
        if (k == 4) continue;
        // The sky is lighter toward the horizon than at the top.
        auto light = [&](int y) {
            int sum = 0;
            for (int x = 0; x < 320; ++x)
                sum += (b.At(x, y) >> 16 & 0xFF) + (b.At(x, y) >> 8 & 0xFF) + (b.At(x, y) & 0xFF);
            return sum;
        };
        EXPECT_GT(light(110), light(0));
        // No sliver of sky is shut in below the ridges: every pixel of a sky colour (the colour that
        // fills most of one of the rows above the horizon) joins the top row through sky.
        std::set<uint32_t> sky;
        for (int y = 0; y < 130; ++y) {
            std::map<uint32_t, int> n;
            for (int x = 0; x < 320; ++x) ++n[b.At(x, y)];
            for (auto [c, count] : n)
                if (count > 160) sky.insert(c);
        }
        std::vector<char> open(320 * 240, 0);
        std::vector<std::pair<int, int>> todo;
        for (int x = 0; x < 320; ++x) todo.push_back({x, 0});
        while (!todo.empty()) {
            auto [x, y] = todo.back();
            todo.pop_back();
            x = (x + 320) % 320;   // the picture repeats sideways
            if (y < 0 || y >= 240 || open[y * 320 + x] || !sky.count(b.At(x, y))) continue;
            open[y * 320 + x] = 1;
            todo.insert(todo.end(), {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}});
        }
        int shut = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) shut += sky.count(b.At(x, y)) && !open[y * 320 + x];
        EXPECT_EQ(shut, 0) << "sky pixels shut in below the horizon";
        // Two copies are drawn side by side: the seam from the last column to the first must be no
        // harsher than any step between neighbouring columns inside the picture.
        auto step = [&](int x0, int x1) {
            int n = 0;
            for (int y = 0; y < 240; ++y) n += b.At(x0, y) != b.At(x1, y);
            return n;
        };
        int worst = 0;
        for (int x = 0; x + 1 < 320; ++x) worst = std::max(worst, step(x, x + 1));
        EXPECT_LE(step(319, 0), worst);
    }
    Picture spin = Tile(back, {4}, 320, 240);
    EXPECT_EQ(spin.At(0, 0), 0x0B0017u);   // the corners are the space the game fills behind it
}

TEST(AssetSheets, StoryPicturesFillTheScreenAndDiffer) {
    Picture story = Sheet("story");
    Picture p[3];
    for (int i = 0; i < 3; ++i) p[i] = Tile(story, {i}, 320, 240);
    // Time over and the final clear are drawn with nothing (or grey) behind them: fully opaque.
    EXPECT_EQ(Inked(p[0]), 320 * 240);
    EXPECT_EQ(Inked(p[1]), 320 * 240);
    // The ending has black behind it, so its night sky may be transparent; the scene is still there.
    EXPECT_GT(Inked(p[2]), 320 * 240 / 5);
    EXPECT_GT(Differing(p[0], p[1]), 320 * 240 / 2);
    EXPECT_GT(Differing(p[1], p[2]), 320 * 240 / 2);
    EXPECT_GT(Differing(p[0], p[2]), 320 * 240 / 2);
}

// ---------- sound effects ----------

const char* const kSounds[] = {"enter", "corsor", "cancel", "shot", "countdown", "out",  "coin", "hole",
                               "goal",  "BANANA", "attack", "dash", "start",     "jump", "01",   "02",
                               "03",    "04",     "05",     "06",   "07",        "08"};

struct Wave {
    bool ok = false;
    int format = 0, channels = 0, rate = 0, bits = 0;
    std::vector<int16_t> samples;
};

uint32_t Le(const std::string& b, size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | uint8_t(b[at + i]);
    return v;
}

Wave ParseWav(const std::string& b) {
    Wave w;
    if (b.size() < 12 || b.compare(0, 4, "RIFF") || b.compare(8, 4, "WAVE")) return w;
    size_t p = 12;
    bool fmt = false;
    while (p + 8 <= b.size()) {
        std::string id = b.substr(p, 4);
        uint32_t len = Le(b, p + 4, 4);
        if (p + 8 + len > b.size()) return w;
        if (id == "fmt ") {
            w.format = int(Le(b, p + 8, 2));
            w.channels = int(Le(b, p + 10, 2));
            w.rate = int(Le(b, p + 12, 4));
            w.bits = int(Le(b, p + 22, 2));
            fmt = true;
        } else if (id == "data" && fmt) {
            for (size_t i = 0; i + 1 < len; i += 2) w.samples.push_back(int16_t(Le(b, p + 8 + i, 2)));
            w.ok = true;
        }
        p += 8 + len + (len & 1);
    }
    return w;
}

// How loud an effect sounds: the RMS of its loudest 50 ms, in dB below full scale.
double LoudestDb(const std::vector<int16_t>& samples) {
    size_t window = std::min<size_t>(2205, samples.size());
    double sum = 0, best = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        sum += double(samples[i]) * samples[i];
        if (i >= window) sum -= double(samples[i - window]) * samples[i - window];
        if (i + 1 >= window) best = std::max(best, sum);
    }
    return 20 * std::log10(std::sqrt(best / double(window)) / 32768);
}

std::vector<int16_t> EffectSamples(const std::string& name) {
    return qt::ReadMonoWav(qt::ReadFile(kData + "/sound/" + name + ".wav"));
}

bool IsAmbience(int slot) { return slot >= 15; }   // 02-08: the dark background's ambient sounds

TEST(AssetSounds, EveryEffectIsAHeardShortMonoWavAtItsLevel) {
    std::set<std::string> bodies;
    std::map<std::string, double> loudness;
    double quietestAction = 0, loudestAction = -200, loudestAmbience = -200;
    for (int slot = 0; slot < 22; ++slot) {
        std::string name = kSounds[slot];
        SCOPED_TRACE(name);
        std::string path = kData + "/sound/" + name + ".wav";
        ASSERT_TRUE(fs::exists(path));
        std::string bytes = qt::ReadFile(path);
        Wave w = ParseWav(bytes);
        ASSERT_TRUE(w.ok);
        EXPECT_EQ(w.format, 1);
        EXPECT_EQ(w.channels, 1);
        EXPECT_EQ(w.rate, 44100);
        EXPECT_EQ(w.bits, 16);
        double seconds = double(w.samples.size()) / 44100;
        EXPECT_GE(seconds, 0.04);
        EXPECT_LE(seconds, IsAmbience(slot) ? 3.0 : 1.0);
        int peak = 0;
        double energy = 0;
        for (int16_t s : w.samples) peak = std::max(peak, std::abs(int(s))), energy += double(s) * s;
        // Effects overlap each other and the music: two at their peaks together still stay below full scale.
        EXPECT_LE(peak, 16500) << "room for overlaps";
        EXPECT_GT(std::sqrt(energy / w.samples.size()), IsAmbience(slot) ? 300 : 1000)
            << "heard, not a click";
        double db = LoudestDb(w.samples);
        loudness[name] = db;
        std::printf("%-9s loudest 50 ms %6.1f dBFS, peak %6.1f dBFS\n", name.c_str(), db,
                    20 * std::log10(peak / 32768.0));
        if (IsAmbience(slot)) {
            loudestAmbience = std::max(loudestAmbience, db);
            EXPECT_GT(db, -32) << "the ambience is still heard";
        } else {
            quietestAction = std::min(quietestAction, db), loudestAction = std::max(loudestAction, db);
        }
        // No click at either end: the effect fades in and out.
        EXPECT_LT(std::abs(int(w.samples.front())), 300);
        EXPECT_LT(std::abs(int(w.samples.back())), 300);
        EXPECT_TRUE(bodies.insert(bytes).second) << "same sound as another slot";
    }
    // No action effect drowns the others out or gets lost beside them.
    EXPECT_GT(quietestAction, -21);
    EXPECT_LE(loudestAction - quietestAction, 6.0)
        << "quietest " << quietestAction << " dB, loudest " << loudestAction;
    // What the player hears again and again sits a little below what happens once a stage.
    for (const char* frequent : {"jump", "coin", "corsor", "dash"})
        for (const char* rare : {"goal", "out"})
            EXPECT_LE(loudness[frequent], loudness[rare] - 1.5) << frequent << " against " << rare;
    // The ambience sits under the action, up to five of them at once.
    EXPECT_LE(loudestAmbience, quietestAction - 6)
        << "ambience " << loudestAmbience << " dB, action from " << quietestAction;
}

TEST(AssetSounds, EveryPairOfEffectsSoundsApart) {
    // Each effect's spectrum frame by frame (sixth-octave bands, 23 ms steps, amplitudes compressed as
    // loudness is), compared by shape: two effects a player could mistake for each other lie close.
    std::vector<std::vector<double>> shapes;
    for (const char* name : kSounds) {
        std::vector<int16_t> samples = EffectSamples(name);
        ASSERT_FALSE(samples.empty()) << name;
        shapes.push_back(qt::Spectrogram(samples, 0.6));
    }
    struct Pair {
        double distance;
        int a, b;
    };
    std::vector<Pair> pairs;
    for (int a = 0; a < 22; ++a)
        for (int b = a + 1; b < 22; ++b) pairs.push_back({qt::SpectralDistance(shapes[a], shapes[b]), a, b});
    std::sort(pairs.begin(), pairs.end(),
              [](const Pair& x, const Pair& y) { return x.distance < y.distance; });
    std::printf("nearest effects (spectral distance, 0 same, 1 nothing in common):\n");
    for (size_t i = 0; i < 5; ++i)
        std::printf("  %-10s %-10s %.3f\n", kSounds[pairs[i].a], kSounds[pairs[i].b], pairs[i].distance);
    for (const Pair& p : pairs) EXPECT_GE(p.distance, 0.4) << kSounds[p.a] << " against " << kSounds[p.b];
    // The pairs that were near twins, heard in the same moments of play.
    auto distance = [&](int a, int b) { return qt::SpectralDistance(shapes[a], shapes[b]); };
    EXPECT_GE(distance(6, 0), 0.5) << "the star (coin) against confirm (enter)";
    EXPECT_GE(distance(3, 12), 0.5) << "the GO! and launcher (shot) against the block break (start)";
    std::printf("  star/confirm %.3f, launcher/block break %.3f\n", distance(6, 0), distance(3, 12));
}

// Of each 50 ms window, a millisecond apart: its RMS in dB under full scale.
std::vector<double> WindowLevelsDb(const std::vector<int16_t>& samples) {
    std::vector<double> levels;
    const size_t window = 2205;
    for (size_t at = 0; at + window <= samples.size(); at += 44) {
        double energy = 0;
        for (size_t i = at; i < at + window; ++i) energy += double(samples[i]) * samples[i];
        levels.push_back(10 * std::log10(std::max(1e-9, energy / double(window))) - 20 * std::log10(32768.0));
    }
    return levels;
}

TEST(AssetSounds, TheDashHasItsEnergyAtItsFront) {
    // A boost floor restarts the dash every frame, so only its first 50 ms or so is heard while the player
    // rides one, and the last copies play out together when the ride ends.
    std::vector<int16_t> samples = EffectSamples("dash");
    ASSERT_GT(samples.size(), 2205u * 4);
    std::vector<double> levels = WindowLevelsDb(samples);
    const size_t loudest = size_t(std::max_element(levels.begin(), levels.end()) - levels.begin());
    const double loudestMs = double(loudest), best = levels[loudest];
    size_t peakAt = 0;
    for (size_t i = 0; i < samples.size(); ++i)
        if (std::abs(int(samples[i])) > std::abs(int(samples[peakAt]))) peakAt = i;
    double tail = -200;
    for (size_t ms = 150; ms < levels.size(); ++ms) tail = std::max(tail, levels[ms]);
    std::printf(
        "dash: first 50 ms %.1f dBFS, loudest 50 ms %.1f dBFS from %.0f ms, peak at %.0f ms, "
        "loudest 50 ms from 150 ms on %.1f dB under it\n",
        levels[0], best, loudestMs, double(peakAt) / 44.1, best - tail);
    EXPECT_LE(loudestMs + 50, 60) << "its loudest 50 ms lie within its first 60 ms";
    EXPECT_GE(levels[0], best - 1.5) << "its first 50 ms carry it";
    EXPECT_GE(best - tail, 12) << "a short tail";
}

TEST(AssetSounds, TheSpringAndTheLauncherReachSmallSpeakers) {
    // Laptop and phone speakers give little under 300 Hz: a bass-only effect all but vanishes there.
    for (const char* name : {"attack", "shot"}) {
        std::vector<int16_t> samples = EffectSamples(name);
        ASSERT_FALSE(samples.empty()) << name;
        const double above = qt::EnergyShareAbove(samples, 300);
        std::printf("%s: energy above 300 Hz %.3f, under 250 Hz %.3f\n", name, above,
                    1 - qt::EnergyShareAbove(samples, 250));
        EXPECT_GE(above, 1.0 / 3) << name;
    }
}

TEST(AssetSounds, NoEffectCarriesAnOffset) {
    std::pair<double, const char*> worstWhole{0, ""}, worstWindow{0, ""};
    for (const char* name : kSounds) {
        SCOPED_TRACE(name);
        std::vector<int16_t> samples = EffectSamples(name);
        ASSERT_FALSE(samples.empty());
        double whole = qt::WholeMeanShare(samples), window = qt::WorstWindowMeanShare(samples);
        EXPECT_LT(whole, 0.002);
        EXPECT_LT(window, 0.03) << "a held offset somewhere in it";
        worstWhole = std::max(worstWhole, {whole, name});
        worstWindow = std::max(worstWindow, {window, name});
    }
    std::printf("largest offset, share of the peak: whole effect %.4f (%s), any 100 ms %.4f (%s)\n",
                worstWhole.first, worstWhole.second, worstWindow.first, worstWindow.second);
}

TEST(AssetSounds, TheAmbienceReachesSmallSpeakersWithoutHiss) {
    for (int slot = 15; slot < 22; ++slot) {
        SCOPED_TRACE(kSounds[slot]);
        std::vector<int16_t> samples = EffectSamples(kSounds[slot]);
        ASSERT_FALSE(samples.empty());
        // Laptop speakers give next to nothing below 100 Hz and little below 200 Hz.
        double reached = qt::EnergyShareAbove(samples, 100), clear = qt::EnergyShareAbove(samples, 200),
               hiss = qt::EnergyShareAbove(samples, 5000);
        EXPECT_GE(reached, 0.6);
        EXPECT_GE(clear, 0.25);
        EXPECT_LE(hiss, 0.1) << "a hiss over the whole band";
        std::printf(
            "%s: energy above 100 Hz %.3f, above 200 Hz %.3f, above 5 kHz %.3f, loudest 50 ms %.1f dBFS\n",
            kSounds[slot], reached, clear, hiss, LoudestDb(samples));
    }
}

// ---------- music ----------

struct MidiNote {
    int channel, key;
    uint32_t on, off;
    int velocity = 0, track = 0;
};
struct Midi {
    bool ok = false;
    int format = -1, tracks = 0, division = 0;
    std::vector<uint32_t> trackEnds;
    std::vector<std::pair<uint32_t, uint32_t>> tempos;   // tick, microseconds per quarter
    std::vector<MidiNote> notes;
    std::set<int> programs;
    std::vector<std::string> names;   // each track's name, "" if it has none
    int unmatched = 0;
};

uint32_t Be(const std::string& b, size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | uint8_t(b[at + i]);
    return v;
}

Midi ParseMidi(const std::string& b) {
    Midi m;
    if (b.size() < 14 || b.compare(0, 4, "MThd") || Be(b, 4, 4) != 6) return m;
    m.format = int(Be(b, 8, 2));
    m.tracks = int(Be(b, 10, 2));
    m.division = int(Be(b, 12, 2));
    size_t p = 14;
    for (int t = 0; t < m.tracks; ++t) {
        if (p + 8 > b.size() || b.compare(p, 4, "MTrk")) return m;
        size_t end = p + 8 + Be(b, p + 4, 4);
        if (end > b.size()) return m;
        p += 8;
        uint32_t tick = 0;
        uint8_t status = 0;
        bool ended = false;
        std::map<std::pair<int, int>, std::pair<uint32_t, int>> open;   // key -> tick and velocity
        m.names.emplace_back();
        while (p < end && !ended) {
            uint32_t delta = 0;
            uint8_t c;
            do {
                c = uint8_t(b[p++]);
                delta = delta << 7 | (c & 0x7f);
            } while ((c & 0x80) && p < end);
            tick += delta;
            if (uint8_t(b[p]) & 0x80) status = uint8_t(b[p++]);
            if (status == 0xFF) {
                uint8_t type = uint8_t(b[p++]);
                uint32_t len = uint8_t(b[p++]);
                if (type == 0x51 && len == 3) m.tempos.push_back({tick, Be(b, p, 3)});
                if (type == 0x03) m.names.back() = b.substr(p, len);
                if (type == 0x2F) ended = true;
                p += len;
            } else if (status == 0xF0 || status == 0xF7) {
                uint32_t len = uint8_t(b[p++]);
                p += len;
            } else {
                int kind = status >> 4, ch = status & 15;
                int d1 = uint8_t(b[p++]);
                int d2 = (kind == 0xC || kind == 0xD) ? 0 : uint8_t(b[p++]);
                if (kind == 0xC) m.programs.insert(d1);
                if (kind == 0x9 && d2 > 0) {
                    open[{ch, d1}] = {tick, d2};
                } else if (kind == 0x8 || (kind == 0x9 && d2 == 0)) {
                    auto it = open.find({ch, d1});
                    if (it == open.end()) ++m.unmatched;
                    else
                        m.notes.push_back({ch, d1, it->second.first, tick, it->second.second, t}),
                            open.erase(it);
                }
            }
        }
        if (!ended) return m;
        m.unmatched += int(open.size());
        m.trackEnds.push_back(tick);
        p = end;
    }
    m.ok = true;
    return m;
}

const char* const kTracks[] = {"title", "stage01", "stage02", "stage03", "stage04", "stage05"};

double Seconds(const Midi& m, uint32_t tick) {
    double s = 0, us = 500000;
    uint32_t at = 0;
    for (auto [t, tempo] : m.tempos) {
        if (t >= tick) break;
        s += double(t - at) / m.division * us / 1e6;
        at = t;
        us = tempo;
    }
    return s + double(tick - at) / m.division * us / 1e6;
}

TEST(AssetMusic, EveryTrackIsALoopingGeneralMidiSongWithMelodyBassAndDrums) {
    std::map<std::string, double> tempo;
    for (const char* name : kTracks) {
        SCOPED_TRACE(name);
        std::string path = kData + "/music/" + name + ".mid";
        ASSERT_TRUE(fs::exists(path));
        Midi m = ParseMidi(qt::ReadFile(path));
        ASSERT_TRUE(m.ok) << "does not parse";
        EXPECT_EQ(m.format, 1);
        EXPECT_GE(m.tracks, 4);
        EXPECT_GT(m.division, 0);
        ASSERT_FALSE(m.tempos.empty());
        tempo[name] = 60e6 / m.tempos.front().second;
        EXPECT_EQ(m.unmatched, 0) << "every note-on has its note-off";
        std::set<int> channels;
        for (const MidiNote& n : m.notes) channels.insert(n.channel);
        EXPECT_TRUE(channels.count(9)) << "drums on channel 10";
        EXPECT_GE(channels.size(), 3u) << "melody, bass and drums at least";
        EXPECT_GE(m.programs.size(), 2u);
        // Every track ends on the same tick and no note rings past it, so the loop has no gap.
        uint32_t end = *std::max_element(m.trackEnds.begin(), m.trackEnds.end());
        for (uint32_t e : m.trackEnds) EXPECT_EQ(e, end);
        uint32_t first = UINT32_MAX, last = 0;
        for (const MidiNote& n : m.notes) first = std::min(first, n.on), last = std::max(last, n.off);
        EXPECT_EQ(first, 0u) << "the loop starts with sound";
        EXPECT_LE(last, end);
        // A whole number of 4/4 bars.
        EXPECT_EQ(end % uint32_t(m.division * 4), 0u);
        double seconds = Seconds(m, end);
        EXPECT_GE(seconds, 30.0);
        EXPECT_LE(seconds, 90.0);
    }
    // Each has its own pace, and the last stage is the fastest.
    std::set<double> distinct;
    for (auto& [n, t] : tempo) distinct.insert(t);
    EXPECT_EQ(distinct.size(), 6u);
    for (auto& [n, t] : tempo) {
        if (n != "stage05") {
            EXPECT_GT(tempo["stage05"], t) << n;
        }
    }
}

Midi Track(const std::string& name) { return ParseMidi(qt::ReadFile(kData + "/music/" + name + ".mid")); }

TEST(AssetMusic, NotesAreStruckWithAccentsAndPhrasing) {
    for (const char* name : kTracks) {
        SCOPED_TRACE(name);
        Midi m = Track(name);
        ASSERT_TRUE(m.ok);
        const uint32_t bar = uint32_t(m.division) * 4;
        std::map<int, std::set<int>> velocities;   // per track
        double onDownbeat = 0, offBeat = 0;
        int downbeats = 0, offbeats = 0;
        for (const MidiNote& n : m.notes) {
            velocities[n.track].insert(n.velocity);
            if (n.on % bar == 0) onDownbeat += n.velocity, ++downbeats;
            if (n.on % uint32_t(m.division) != 0) offBeat += n.velocity, ++offbeats;
        }
        for (auto& [track, v] : velocities) {
            SCOPED_TRACE(m.names[size_t(track)]);
            EXPECT_GE(v.size(), 4u) << "every part rises and falls";
            if (m.names[size_t(track)] == "melody" || m.names[size_t(track)] == "lead") {
                EXPECT_GE(*v.rbegin() - *v.begin(), 20) << "the tune has its loud and soft notes";
            }
        }
        ASSERT_GT(downbeats, 0);
        ASSERT_GT(offbeats, 0);
        // A bar's first beat lands harder than the notes between the beats.
        EXPECT_GE(onDownbeat / downbeats, offBeat / offbeats + 5);
    }
}

TEST(AssetMusic, EachTrackHasADrumGrooveOfItsOwn) {
    // A track's groove: the bar its drums play most often, as hits (place in the bar, drum).
    using Groove = std::set<std::pair<uint32_t, int>>;
    std::map<std::string, Groove> grooves, skeletons;
    for (const char* name : kTracks) {
        Midi m = Track(name);
        ASSERT_TRUE(m.ok) << name;
        const uint32_t bar = uint32_t(m.division) * 4;
        std::map<uint32_t, Groove> bars;
        for (const MidiNote& n : m.notes)
            if (n.channel == 9) bars[n.on / bar].insert({(n.on % bar) * 480 / uint32_t(m.division), n.key});
        std::map<Groove, int> count;
        for (auto& [index, hits] : bars) ++count[hits];
        auto most = std::max_element(count.begin(), count.end(),
                                     [](auto& a, auto& b) { return a.second < b.second; });
        ASSERT_NE(most, count.end()) << name;
        grooves[name] = most->first;
        // Its skeleton: where the kick falls and where the back beat (snare or side stick) falls.
        for (auto [at, key] : most->first)
            if (key == 36 || key == 38 || key == 37) skeletons[name].insert({at, key == 36 ? 0 : 1});
    }
    for (auto a = grooves.begin(); a != grooves.end(); ++a)
        for (auto b = std::next(a); b != grooves.end(); ++b) {
            EXPECT_NE(a->second, b->second) << a->first << " and " << b->first << " play one groove";
            EXPECT_NE(skeletons[a->first], skeletons[b->first])
                << a->first << " and " << b->first << " share kick and snare";
        }
}

TEST(AssetMusic, EveryTrackAndEffectLoadsThroughTheKit) {
    ASSERT_EQ(qt::StartHeadlessGame(kData), 1);
    for (const char* name : kTracks) {
        std::string path = std::string("music\\") + name + ".mid";
        EXPECT_GE(LoadMusic(path.c_str()), 1) << path;
    }
    for (const char* name : kSounds) {
        std::string path = std::string("sound\\") + name + ".wav";
        EXPECT_GE(LoadSoundEffect(path.c_str(), 3, -1), 1) << path;
    }
    qt::StopHeadlessGame();
}

// ---------- the generator itself ----------

std::string Generator() { return (fs::path(kData).parent_path() / "quorvane-assetgen").string(); }

int RunCommand(const std::string& cmd, std::string* errors = nullptr) {
    std::string full = cmd + " 2>&1";
    FILE* p = popen(full.c_str(), "r");
    if (!p) return -1;
    std::string out;
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    int status = pclose(p);
    if (errors) *errors = out;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::map<std::string, std::string> Files(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file() && e.path().parent_path().filename() != "save")
            files[fs::relative(e.path(), dir).string()] = qt::ReadFile(e.path().string());
    return files;
}

TEST(AssetGenerator, MakesTheSameBytesEveryRunAndCopiesTheMaps) {
    fs::path tmp = fs::temp_directory_path() / ("quorvane-assets-" + std::to_string(::getpid()));
    fs::remove_all(tmp);
    std::string assets = std::string(QUORVANE_SOURCE_DIR) + "/assets";
    ASSERT_EQ(RunCommand(Generator() + " --assets " + assets + " --out " + (tmp / "a").string()), 0);
    ASSERT_EQ(RunCommand(Generator() + " --assets " + assets + " --out " + (tmp / "b").string()), 0);
    auto a = Files(tmp / "a"), b = Files(tmp / "b");
    size_t maps = 0;
    if (fs::is_directory(assets + "/maps")) {
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(assets + "/maps")) ++maps;
    }
    EXPECT_EQ(a.size(), 7u + 22u + 6u + maps);
    EXPECT_TRUE(a == b) << "two runs differ";
    // The stage maps and the title map are copied byte for byte.
    if (fs::is_directory(assets + "/maps")) {
        for (const auto& e : fs::directory_iterator(assets + "/maps")) {
            std::string name = e.path().filename().string();
            std::string where = name == "title.txt" ? "media/" : "mapdata/";
            ASSERT_TRUE(a.count(where + name)) << name;
            EXPECT_EQ(a[where + name], qt::ReadFile(e.path().string())) << name;
        }
    }
    // The build's own data folder holds the same pictures, sounds and tracks.
    auto built = Files(kData);
    for (auto& [name, bytes] : a) {
        if (name.rfind("mapdata/", 0) != 0 && name != "media/title.txt") {
            EXPECT_EQ(built[name], bytes) << name;
        }
    }
    fs::remove_all(tmp);
}

TEST(AssetGenerator, ABrokenSourceStopsTheBuildWithItsPlace) {
    fs::path tmp = fs::temp_directory_path() / ("quorvane-badassets-" + std::to_string(::getpid()));
    fs::remove_all(tmp);
    fs::create_directories(tmp);
    fs::copy(std::string(QUORVANE_SOURCE_DIR) + "/assets", tmp / "assets", fs::copy_options::recursive);
    const std::pair<const char*, const char*> breaks[] = {
        {"sound/jump.txt", "length 0.2\nvoice wave=kazoo dur=0.1\n"},
        {"sound/coin.txt", "length 0.2\ngain loud\nvoice wave=sine dur=0.1\n"},
        {"music/title.txt", "tempo 120\nbars 2\npart m channel=1\n  c5/1\n"},   // one bar short
        {"pictures/key.txt", "sheet key 6 1 32 32\ntile 0\nsplat 1 2 3\n"},
        {"pictures/char.txt", "sheet char 4 1 32 32\n"},   // a grid the game does not cut
    };
    for (auto [file, text] : breaks) {
        SCOPED_TRACE(file);
        std::string keep = qt::ReadFile((tmp / "assets" / file).string());
        qt::WriteFile((tmp / "assets" / file).string(), text);
        std::string errors;
        EXPECT_NE(RunCommand(Generator() + " --assets " + (tmp / "assets").string() + " --out " +
                                 (tmp / "out").string(),
                             &errors),
                  0);
        EXPECT_NE(errors.find(file), std::string::npos) << errors;
        qt::WriteFile((tmp / "assets" / file).string(), keep);
    }
    fs::remove_all(tmp);
}

TEST(AssetGenerator, SquareAndSawVoicesAreBandLimited) {
    // A hard edge sampled as it stands folds its upper partials back below half the sample rate as
    // tones no note has: at 3.5 kHz a bare square puts about 7% of its energy there.
    fs::path tmp = fs::temp_directory_path() / ("quorvane-voices-" + std::to_string(::getpid()));
    fs::remove_all(tmp);
    fs::create_directories(tmp);
    fs::copy(std::string(QUORVANE_SOURCE_DIR) + "/assets", tmp / "assets", fs::copy_options::recursive);
    const struct {
        const char* slot;
        const char* voice;
        double hz;
    } tones[] = {
        {"01", "wave=square duty=0.5", 3520},
        {"02", "wave=square duty=0.25", 2637},
        {"03", "wave=saw", 2793},
    };
    for (const auto& t : tones)
        qt::WriteFile((tmp / "assets/sound" / (std::string(t.slot) + ".txt")).string(),
                      "length 0.5\nvoice " + std::string(t.voice) + " dur=0.5 f=" + std::to_string(t.hz) +
                          "\n");
    std::string errors;
    ASSERT_EQ(RunCommand(Generator() + " --assets " + (tmp / "assets").string() + " --out " +
                             (tmp / "out").string(),
                         &errors),
              0)
        << errors;
    for (const auto& t : tones) {
        SCOPED_TRACE(t.voice);
        std::vector<int16_t> samples =
            qt::ReadMonoWav(qt::ReadFile((tmp / "out/sound" / (std::string(t.slot) + ".wav")).string()));
        ASSERT_FALSE(samples.empty());
        std::vector<double> power = qt::PowerSpectrum(samples, true);
        const double binHz = 44100.0 / (2.0 * double(power.size() - 1));
        double harmonic = 0, other = 0;
        for (size_t i = size_t(20 / binHz); i < power.size(); ++i) {
            double f = double(i) * binHz, k = std::round(f / t.hz);
            (k >= 1 && std::fabs(f - k * t.hz) < 40 ? harmonic : other) += power[i];
        }
        EXPECT_LT(other / (harmonic + other), 0.01) << "energy away from the tone's own partials";
        std::printf("%s at %.0f Hz: %.4f of the energy away from its partials\n", t.voice, t.hz,
                    other / (harmonic + other));
    }
    fs::remove_all(tmp);
}

}   // namespace
