// quorvane-stagesearch: finds an input script that carries the player from a
// stage's start to its goal, by a beam search over held-key choices that runs
// the real game headless. It is a maker's tool: the scripts it writes are
// checked in under tests/stages/ and replayed by quorvane-replay in CI. Its
// options are in kUsage below (quorvane-stagesearch --help).
//
// The prefix script (replay format) is played from program start and must
// leave the game in stage play; from there each search step holds one choice
// of keys for K frames. Candidates are ranked by x progress plus W pixels per
// star, less P pixels times the log of how often the beam has stood in the
// same cell before; at most N survive per cell, so the beam keeps its
// variety; a candidate that falls or is put out is dropped. Waypoints guide
// it where the way on is not to the right (a launcher to ride, a warp to
// enter: "warp" waits for a warp entry's catch); until each is reached,
// nearness to it is the score. The search stops when the goal scene shows,
// and writes the keys from the end of the prefix on.
//
// STAGESEARCH_DEBUG=1 in the environment reports every step, 2 also every
// member of the beam.
//
// A game step is cheap to copy: the game keeps all its state in a few plain
// records, so a snapshot is a copy of their bytes.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "game/cell_kinds.h"
#include "game/frame.h"
#include "game/input.h"
#include "game/media.h"
#include "game/player.h"
#include "game/records.h"
#include "game/stage_map.h"
#include "game/state.h"
#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "tools/usage.h"

namespace {

// ---- snapshots of the game's state ------------------------------------------

// The solid flags and cell centres are worked out again from the map before
// anything reads them in a frame, and only banana-peel cells use their cell
// object, so of the grid a snapshot keeps the two maps and the peels' records.
// The media handles stay out: a sound loaded after a snapshot stays loaded
// when an earlier one is restored, instead of being loaded again.
std::vector<int> peelCells;

struct Part {
    void* at;
    std::size_t size;
};

const std::vector<Part>& Parts() {
    static const std::vector<Part> parts = [] {
        std::vector<Part> list;
        ForEachRecord([&](auto& record) {
            using Record = std::remove_reference_t<decltype(record)>;
            static_assert(std::is_trivially_copyable_v<Record>, "snapshots copy records as bytes");
            if constexpr (std::is_same_v<Record, MediaHandles>) {
                return;
            } else if constexpr (std::is_same_v<Record, StageGrid>) {
                list.push_back({record.stageMap, sizeof record.stageMap});
                list.push_back({record.savedMap, sizeof record.savedMap});
            } else {
                list.push_back({&record, sizeof record});
            }
        });
        return list;
    }();
    return parts;
}

std::size_t snapshotBytes = 0;

// The peels are the map's 'e' cells, once the stage is loaded.
void FindPeels() {
    peelCells.clear();
    for (int i = 0; i < kCells; ++i) {
        const bool peel = RuleOf(grid.stageMap[i]) == CellRule::Peel ||
                          RuleOf(grid.savedMap[i]) == CellRule::Peel;
        if (peel) {
            peelCells.push_back(i);
        }
    }
    snapshotBytes = peelCells.size() * sizeof(CellObject);
    for (const Part& part : Parts()) snapshotBytes += part.size;
}

using Snapshot = std::vector<unsigned char>;

void Save(Snapshot& out) {
    out.resize(snapshotBytes);
    std::size_t at = 0;
    for (const Part& part : Parts()) {
        std::memcpy(out.data() + at, part.at, part.size);
        at += part.size;
    }
    for (int i : peelCells) {
        std::memcpy(out.data() + at, &grid.cellObject[i], sizeof(CellObject));
        at += sizeof(CellObject);
    }
}

void Load(const Snapshot& in) {
    std::size_t at = 0;
    for (const Part& part : Parts()) {
        std::memcpy(part.at, in.data() + at, part.size);
        at += part.size;
    }
    for (int i : peelCells) {
        std::memcpy(&grid.cellObject[i], in.data() + at, sizeof(CellObject));
        at += sizeof(CellObject);
    }
}

// ---- keys and frames ---------------------------------------------------------

struct Keys {
    std::vector<std::string> names;
};

int ScanCode(const std::string& name) {
    if (name == "Left") return kKeyLeft;
    if (name == "Right") return kKeyRight;
    if (name == "Up") return kKeyUp;
    if (name == "Down") return kKeyDown;
    if (name == "Z") return 44;
    if (name == "X") return 45;
    if (name == "Space") return kKeySpace;
    if (name == "F1") return kKeyF1;
    if (name == "F2") return kKeyF2;
    return -1;
}

Keys ParseKeys(const std::string& text) {
    Keys keys;
    if (text == "-") return keys;
    std::istringstream in(text);
    std::string name;
    while (std::getline(in, name, '+')) {
        if (ScanCode(name) < 0) {
            std::fprintf(stderr, "stagesearch: unknown key %s\n", name.c_str());
            std::exit(2);
        }
        keys.names.push_back(name);
    }
    return keys;
}

std::string KeysText(const Keys& keys) {
    if (keys.names.empty()) return "-";
    std::string text;
    for (const std::string& n : keys.names) text += (text.empty() ? "" : "+") + n;
    return text;
}

void Frame(const Keys& keys) {
    KitReleaseAllKeys();
    KitSetPadBits(0);
    for (const std::string& n : keys.names) KitSetKeyHeld(ScanCode(n), true);
    PumpMessages();
    ClearTarget();
    UpdateFrame();
    PresentFrame();
    KitClearAudioEvents();
}

struct ScriptStep {
    long count;
    Keys keys;
};

std::vector<ScriptStep> ReadScript(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "stagesearch: cannot read %s\n", path.c_str());
        std::exit(2);
    }
    std::vector<ScriptStep> steps;
    std::string line;
    while (std::getline(in, line)) {
        auto hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        long count;
        std::string keys;
        if (!(words >> count >> keys)) continue;
        steps.push_back({count, ParseKeys(keys)});
    }
    return steps;
}

// ---- the search --------------------------------------------------------------

struct Options {
    std::string data, prefix, out;
    int beam = 400;
    int step = 4;
    long maxFrames = 9999;
    double starWeight = 60.0;
    int perCell = 2;
    double novelty = 4.0;
    std::vector<std::string> keyChoices = {"Right",  "Right+Z", "-",  "Z",         "Left",
                                           "Left+Z", "Down",    "Up", "Right+Down"};
    bool allowFalls = false;
    std::vector<std::pair<float, float>> waypoints;   // visited in order before the goal
    int verbose = 1;
    std::string explore;                         // report file of the trap check
    long budget = 400000;                        // states the trap check may find
    double grain = 16;                           // pixels of position one state of the trap check spans
    float windowFrom = -1e9f, windowTo = 1e9f;   // the part of the stage the trap check walks
    std::string lead;                            // script that leads the trap check into its window
};

struct Node {
    Snapshot snap;
    std::vector<unsigned short> path;   // key choice per step
    double score = 0;
    int waypoint = 0;
    float bestX = 0;
};

bool Dead() {
    return Player.state == kPlayerOut || Player.state == kPlayerHover ||
           (game.scene != kScenePlay && game.scene != kSceneGoal);
}

double Score(const Node& node, const Options& o) {
    double s = stage.playerX + o.starWeight * stage.stars;
    if (!o.waypoints.empty()) {
        // Progress toward the next waypoint counts for everything before it.
        double done = node.waypoint * 100000.0;
        if (node.waypoint < static_cast<int>(o.waypoints.size())) {
            auto [wx, wy] = o.waypoints[node.waypoint];
            if (wx < 0 && node.waypoint > 0) std::tie(wx, wy) = o.waypoints[node.waypoint - 1];
            double dx = wx - stage.playerX, dy = wy - stage.playerY;
            s = -std::sqrt(dx * dx + dy * dy) + o.starWeight * stage.stars;
        }
        s += done;
    }
    return s;
}

// The beam's variety: a cell of the grid, with the player's state and the
// direction of its vertical move, so a fall is not crowded out by a rise.
long CellOf() {
    long cell = (static_cast<long>(stage.playerX) / 32) * 1000 + static_cast<long>(stage.playerY + 1000) / 32;
    cell = cell * 32 + Player.state * 3 + (Player.vy > 0 ? 2 : Player.vy < 0 ? 1 : 0);
    // A wait in a vortex or a warp is progress too: each step of it its own cell.
    if (Player.state >= kPlayerLaunched) cell = cell * 64 + (Player.stateTimer & 63);
    if (stage.warpPhase != kWarpNone) cell = cell * 256 + ((stage.warpTimer + 64) & 255);
    return cell;
}

std::string Key(const Node&) {
    char text[160];
    const int timer = Player.state >= kPlayerLaunched ? Player.stateTimer : 0;
    std::snprintf(text, sizeof text, "%d:%d:%d:%d:%d:%d:%d:%d:%d:%d", static_cast<int>(stage.playerX) / 3,
                  static_cast<int>(stage.playerY) / 3, Player.state, static_cast<int>(Player.vx * 2),
                  Player.vy, timer, stage.warpPhase, stage.warpTimer / 4, stage.stars,
                  static_cast<int>(input.rightLatch) * 2 + input.leftLatch);
    return text;
}

constexpr const char* kUsage =
    "usage: quorvane-stagesearch --data DIR --prefix FILE --out FILE [OPTION]...\n"
    "       quorvane-stagesearch --data DIR --prefix FILE --explore REPORT [OPTION]...\n"
    "Finds the keys that carry the player from a stage's start to its goal, or walks\n"
    "the stage's states for places that hold the player.\n"
    "  --data DIR          the data folder to run the game in (required)\n"
    "  --prefix FILE       the replay script from program start into stage play (required)\n"
    "  --out FILE          write the keys found, from the end of the prefix on, to FILE\n"
    "  --beam N            candidates kept after each step (default 400)\n"
    "  --step K            frames each choice of keys is held (default 4)\n"
    "  --max-frames N      give up after N frames of search (default 9999)\n"
    "  --star-weight W     pixels of progress a star is worth (default 60)\n"
    "  --per-cell N        candidates kept in one cell of the stage (default 2)\n"
    "  --novelty P         pixels taken off per log of earlier visits to a cell (default 4)\n"
    "  --keys LIST         the choices of keys, comma-separated (default\n"
    "                      Right,Right+Z,-,Z,Left,Left+Z,Down,Up,Right+Down)\n"
    "  --waypoints LIST    X:Y points, or warp for a warp entry's catch, reached in order\n"
    "  --allow-falls       keep the candidates that fall\n"
    "  --quiet             print nothing while searching\n"
    "  --explore REPORT    walk the stage's states and write the places that hold the player,\n"
    "                      the dead ends and the stars nothing takes to REPORT\n"
    "  --budget N          states the walk may find (default 400000)\n"
    "  --grain PX          pixels of position one state of the walk spans (default 16)\n"
    "  --window X0:X1      walk only the stage from x X0 to x X1\n"
    "  --lead FILE         the script that leads the walk into its window\n"
    "  -h, --help          print this help and exit\n";

Options ParseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "quorvane-stagesearch: %s needs a value\n", a.c_str());
                ExitWithUsage(kUsage, 2);
            }
            return argv[++i];
        };
        if (AsksForHelp(a.c_str())) ExitWithUsage(kUsage, 0);
        else if (a == "--data") o.data = value();
        else if (a == "--prefix") o.prefix = value();
        else if (a == "--out") o.out = value();
        else if (a == "--beam") o.beam = std::atoi(value().c_str());
        else if (a == "--step") o.step = std::atoi(value().c_str());
        else if (a == "--max-frames") o.maxFrames = std::atol(value().c_str());
        else if (a == "--star-weight") o.starWeight = std::atof(value().c_str());
        else if (a == "--per-cell") o.perCell = std::atoi(value().c_str());
        else if (a == "--novelty") o.novelty = std::atof(value().c_str());
        else if (a == "--allow-falls") o.allowFalls = true;
        else if (a == "--quiet") o.verbose = 0;
        else if (a == "--explore") o.explore = value();
        else if (a == "--budget") o.budget = std::atol(value().c_str());
        else if (a == "--grain") o.grain = std::atof(value().c_str());
        else if (a == "--lead") o.lead = value();
        else if (a == "--window") {
            std::string w = value();
            o.windowFrom = std::strtof(w.c_str(), nullptr);
            o.windowTo = std::strtof(w.substr(w.find(':') + 1).c_str(), nullptr);
        } else if (a == "--keys") {
            o.keyChoices.clear();
            std::istringstream in(value());
            std::string k;
            while (std::getline(in, k, ',')) o.keyChoices.push_back(k);
        } else if (a == "--waypoints") {
            std::istringstream in(value());
            std::string w;
            while (std::getline(in, w, ',')) {
                auto colon = w.find(':');
                if (w == "warp") {
                    o.waypoints.push_back({-1.0f, -1.0f});
                    continue;
                }
                o.waypoints.push_back({std::strtof(w.substr(0, colon).c_str(), nullptr),
                                       std::strtof(w.substr(colon + 1).c_str(), nullptr)});
            }
        } else {
            std::fprintf(stderr, "quorvane-stagesearch: unknown option %s\n", a.c_str());
            ExitWithUsage(kUsage, 2);
        }
    }
    if (o.data.empty() || o.prefix.empty() || (o.out.empty() && o.explore.empty())) {
        ExitWithUsage(kUsage, 2);
    }
    return o;
}

void WriteScript(const std::string& path, long readyFrames, const std::vector<unsigned short>& steps,
                 const std::vector<Keys>& choices, int step) {
    std::ofstream out(path);
    out << "# " << readyFrames << " frames of the ready phase\n";
    out << readyFrames << " -\n";
    // Equal neighbours make one line.
    std::size_t i = 0;
    while (i < steps.size()) {
        std::size_t j = i;
        while (j < steps.size() && steps[j] == steps[i]) ++j;
        out << (j - i) * step << ' ' << KeysText(choices[steps[i]]) << '\n';
        i = j;
    }
}

// ---- the trap check ------------------------------------------------------------
//
// --explore FILE walks the stage breadth first over coarse states (the
// player's position in 8-pixel steps, state, speeds, warp and the crumbled or
// kicked cells of the map), each expanded once with every key choice held
// for one step. Then it works back from the goal: a state that reaches the
// goal only by dying is a dead end, and one that reaches neither the goal nor
// a death holds the player for good. Standing dead ends and every such hold
// are written to FILE, each with a script that leads there.

struct ExNode {
    int parent = -1;
    unsigned short choice = 0;
    bool expanded = false;
    bool goal = false;    // a choice from here reaches the goal
    bool death = false;   // a choice from here falls or is put out
    Snapshot snap;
    std::vector<int> next;
    float x = 0, y = 0, vx = 0;
    int state = 0, vy = 0, onGround = 0, warp = 0;
};

// Only the cells within 3 columns of the player count: what changed further
// away seldom matters, and counting it would multiply the states by every
// subset of a crumble bridge. A pressed block counts as whole: it breaks as
// soon as the player leaves it, which the player's position already tells.
std::uint64_t MapHash() {
    std::uint64_t h = 1469598103934665603ull;
    int column = static_cast<int>(stage.playerX + 16) / 32;
    int from = std::max(0, column - 3) * kRows, to = std::min(kColumns, column + 4) * kRows;
    for (int i = from; i < to; ++i) {
        unsigned char c = grid.stageMap[i];
        if (c == 'c' || c == 'f' || c == 'd') c = '.';
        if (c == 'C') c = 'B';
        h = (h ^ c) * 1099511628211ull;
    }
    return h;
}

std::uint64_t ExKey(std::uint64_t mapHash, double grain) {
    auto fl = [](double v, double q) { return static_cast<long>(std::floor(v / q)); };
    const bool vortex = Player.state == kPlayerVortex;
    const int timer = vortex                            ? std::min(Player.stateTimer, 22)
                      : Player.state >= kPlayerLaunched ? Player.stateTimer
                                                        : 0;
    const int latches =
        vortex ? input.upLatch + 2 * input.downLatch + 4 * input.leftLatch + 8 * input.rightLatch : 0;
    long parts[] = {fl(stage.playerX, grain),
                    fl(stage.playerY, grain),
                    Player.state,
                    fl(Player.vx, grain / 8),
                    fl(Player.vy, grain / 4),
                    stage.onGround,
                    stage.warpPhase,
                    stage.warpPhase ? stage.warpTimer : 0,
                    timer,
                    latches};
    std::uint64_t h = mapHash;
    for (long p : parts) h = (h ^ static_cast<std::uint64_t>(p + 100000)) * 1099511628211ull;
    return h;
}

int Explore(const Options& o, const std::vector<Keys>& choices, const std::string& report, long readyFrames,
            long budget) {
    // With a window, a lead script (a stage proof) carries the player to its
    // left edge first, and leaving the window counts as a way on: each part
    // of a long stage is walked on its own.
    std::string leadText;
    if (!o.lead.empty()) {
        long skip = readyFrames, played = 0;
        for (const ScriptStep& step : ReadScript(o.lead)) {
            for (long i = 0; i < step.count && stage.playerX < o.windowFrom; ++i) {
                if (skip > 0) {
                    --skip;
                    continue;
                }
                Frame(step.keys);
                ++played;
                leadText += " | 1 " + KeysText(step.keys);
            }
        }
        std::fprintf(stderr, "explore: led in for %ld frames to x %.1f y %.1f\n", played, stage.playerX,
                     stage.playerY);
    }
    auto outside = [&]() { return stage.playerX < o.windowFrom - 32 || stage.playerX > o.windowTo; };
    std::vector<ExNode> nodes;
    std::unordered_map<std::uint64_t, int> index;
    nodes.emplace_back();
    Save(nodes[0].snap);
    nodes[0].x = stage.playerX;
    nodes[0].y = stage.playerY;
    index[ExKey(MapHash(), o.grain)] = 0;
    std::size_t head = 0;
    // Stars no explored state has taken.
    std::vector<int> starCells;
    std::vector<char> starTaken;
    for (int i = 0; i < kCells; ++i) {
        if (grid.stageMap[i] == 'c') starCells.push_back(i);
    }
    starTaken.assign(starCells.size(), 0);
    int upChoice = -1;
    for (std::size_t c = 0; c < choices.size(); ++c) {
        if (choices[c].names.size() == 1 && choices[c].names[0] == "Up") upChoice = static_cast<int>(c);
    }
    while (head < nodes.size() && static_cast<long>(nodes.size()) < budget) {
        int id = static_cast<int>(head++);
        for (std::size_t c = 0; c < choices.size(); ++c) {
            if (static_cast<int>(c) == upChoice) {
                Load(nodes[id].snap);
                if (Player.state != kPlayerVortex) continue;   // Up only steers a dash
            }
            Load(nodes[id].snap);
            bool dead = false, goal = false;
            for (int f = 0; f < o.step && !dead && !goal; ++f) {
                Frame(choices[c]);
                goal = game.scene == kSceneGoal;
                dead = !goal && (Dead() || stage.playerY > 800);
            }
            if (!goal && !dead && outside()) goal = true;
            if (goal) nodes[id].goal = true;
            if (dead) nodes[id].death = true;
            if (!dead) {
                for (std::size_t k = 0; k < starCells.size(); ++k) {
                    if (!starTaken[k] && grid.stageMap[starCells[k]] != 'c') starTaken[k] = 1;
                }
            }
            if (goal || dead) continue;
            std::uint64_t key = ExKey(MapHash(), o.grain);
            auto it = index.find(key);
            if (it != index.end()) {
                nodes[id].next.push_back(it->second);
                continue;
            }
            int child = static_cast<int>(nodes.size());
            index[key] = child;
            nodes[id].next.push_back(child);
            nodes.emplace_back();
            ExNode& n = nodes.back();
            n.parent = id;
            n.choice = static_cast<unsigned short>(c);
            Save(n.snap);
            n.x = stage.playerX;
            n.y = stage.playerY;
            n.vx = Player.vx;
            n.vy = Player.vy;
            n.state = Player.state;
            n.onGround = stage.onGround;
            n.warp = stage.warpPhase;
        }
        nodes[id].expanded = true;
        Snapshot().swap(nodes[id].snap);
        if (o.verbose && head % 20000 == 0) {
            float far = 0;
            for (std::size_t i = head - 20000; i < head; ++i) far = std::max(far, nodes[i].x);
            std::fprintf(stderr, "explore: %zu expanded, %zu known, x up to %.0f, %zu bytes a state\n", head,
                         nodes.size(), far, snapshotBytes);
        }
    }
    // Back from the goal, and back from any death.
    std::vector<std::vector<int>> from(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        for (int j : nodes[i].next) from[j].push_back(static_cast<int>(i));
    }
    auto backFrom = [&](auto seed) {
        std::vector<char> mark(nodes.size(), 0);
        std::vector<int> todo;
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            if (seed(nodes[i])) {
                mark[i] = 1;
                todo.push_back(static_cast<int>(i));
            }
        }
        while (!todo.empty()) {
            int i = todo.back();
            todo.pop_back();
            for (int p : from[i]) {
                if (!mark[p]) {
                    mark[p] = 1;
                    todo.push_back(p);
                }
            }
        }
        return mark;
    };
    // States left unexpanded by the budget count as good: no false alarms.
    std::vector<char> toGoal = backFrom([](const ExNode& n) { return n.goal || !n.expanded; });
    std::vector<char> toAny = backFrom([](const ExNode& n) { return n.goal || n.death || !n.expanded; });
    auto pathOf = [&](int id) {
        std::vector<unsigned short> path;
        for (int i = id; nodes[i].parent >= 0; i = nodes[i].parent) path.push_back(nodes[i].choice);
        std::reverse(path.begin(), path.end());
        return path;
    };
    struct Group {
        int count = 0;
        int example = -1;
    };
    std::map<std::tuple<int, int, int>, Group> deadEnds, holds;
    long expanded = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const ExNode& n = nodes[i];
        if (!n.expanded) continue;
        ++expanded;
        auto cell = std::make_tuple(static_cast<int>(std::floor((n.x + 16) / 32)),
                                    static_cast<int>(std::floor((n.y + 16) / 32)), n.state);
        if (!toAny[i]) {
            Group& g = holds[cell];
            if (g.count++ == 0) g.example = static_cast<int>(i);
        } else if (!toGoal[i] && n.state == kPlayerGround && n.onGround && n.warp == 0) {
            Group& g = deadEnds[cell];
            if (g.count++ == 0) g.example = static_cast<int>(i);
        }
    }
    std::ofstream out(report);
    out << "# explored " << expanded << " states of " << nodes.size() << " found (budget " << budget << ")\n";
    auto write = [&](const char* what, const std::map<std::tuple<int, int, int>, Group>& groups) {
        for (const auto& [cell, g] : groups) {
            const ExNode& n = nodes[g.example];
            out << what << " column " << std::get<0>(cell) << " row " << std::get<1>(cell) << " state "
                << std::get<2>(cell) << ": " << g.count << " states, e.g. x " << n.x << " y " << n.y << " vx "
                << n.vx << " vy " << n.vy << "\n";
            std::vector<unsigned short> path = pathOf(g.example);
            out << "  path: " << readyFrames << " -" << leadText;
            std::size_t i = 0;
            while (i < path.size()) {
                std::size_t j = i;
                while (j < path.size() && path[j] == path[i]) ++j;
                out << " | " << (j - i) * o.step << ' ' << KeysText(choices[path[i]]);
                i = j;
            }
            out << "\n";
        }
    };
    for (std::size_t k = 0; k < starCells.size(); ++k) {
        if (!starTaken[k]) {
            out << "STAR column " << starCells[k] / kRows << " row " << starCells[k] % kRows
                << " is never taken\n";
        }
    }
    write("HOLD", holds);
    write("DEAD-END", deadEnds);
    std::fprintf(stderr, "explore: %ld states expanded, %zu found; %zu holds, %zu dead-end cells\n", expanded,
                 nodes.size(), holds.size(), deadEnds.size());
    return holds.empty() && deadEnds.empty() ? 0 : 1;
}

}   // namespace

int main(int argc, char** argv) {
    Options o = ParseOptions(argc, argv);
    std::vector<ScriptStep> prefix = ReadScript(o.prefix);
    std::string outPath = o.out;
    if (!outPath.empty() && outPath[0] != '/') {
        char here[4096];
        if (getcwd(here, sizeof here) != nullptr) outPath = std::string(here) + "/" + outPath;
    }
    if (!o.explore.empty() && o.explore[0] != '/') {
        char here[4096];
        if (getcwd(here, sizeof here) != nullptr) o.explore = std::string(here) + "/" + o.explore;
    }
    if (chdir(o.data.c_str()) != 0) {
        std::fprintf(stderr, "stagesearch: cannot enter %s\n", o.data.c_str());
        return 2;
    }
    KitSetHeadless(true);
    KitSetSeed(1);
    KitSetRasterise(false);
    ChangeWindowMode(1);
    if (StartKit() == -1) return 2;
    SelectDrawTarget(-2);
    if (LoadGameResources() == -1) return 2;

    long frame = 0;
    for (const ScriptStep& s : prefix) {
        for (long i = 0; i < s.count; ++i, ++frame) Frame(s.keys);
    }
    if (game.scene != kScenePlay) {
        std::fprintf(stderr, "stagesearch: the prefix leaves scene %d, not stage play\n", game.scene);
        return 2;
    }
    // Wait out the ready phase: nothing the player holds matters in it.
    Keys none;
    long readyFrames = 0;
    while (stage.readyCountdown > 1) {
        Frame(none);
        ++frame;
        ++readyFrames;
    }
    std::vector<Keys> choices;
    for (const std::string& k : o.keyChoices) choices.push_back(ParseKeys(k));

    FindPeels();
    if (!o.explore.empty()) return Explore(o, choices, o.explore, readyFrames, o.budget);
    std::vector<Node> beam(1);
    Save(beam[0].snap);
    long searchFrames = 0;
    struct Candidate {
        int parent;
        unsigned short choice;
        double score;
        int waypoint;
        long cell;
        bool goal;
    };
    std::vector<Candidate> candidates;
    auto simulate = [&](const Node& node, const Keys& keys, bool& dead, bool& goal) {
        Load(node.snap);
        dead = goal = false;
        for (int f = 0; f < o.step; ++f) {
            Frame(keys);
            if (game.scene == kSceneGoal) {
                goal = true;
                return;
            }
            if (!o.allowFalls && Dead()) {
                dead = true;
                return;
            }
        }
    };
    auto advanceWaypoint = [&](int wp) {
        if (wp < static_cast<int>(o.waypoints.size())) {
            auto [wx, wy] = o.waypoints[wp];
            if (wx < 0) {
                if (stage.warpPhase > kWarpNone) ++wp;   // "warp": caught by a warp entry
            } else if (std::abs(stage.playerX - wx) < 40 && std::abs(stage.playerY - wy) < 40) {
                ++wp;
            }
        }
        return wp;
    };
    Node winnerNode;
    bool won = false;
    std::vector<unsigned short> lastBest;
    std::unordered_map<long, int> visits;
    while (searchFrames < o.maxFrames && !beam.empty() && !won) {
        candidates.clear();
        std::unordered_map<std::string, int> seen;
        for (std::size_t p = 0; p < beam.size() && !won; ++p) {
            for (std::size_t c = 0; c < choices.size(); ++c) {
                bool dead, goal;
                simulate(beam[p], choices[c], dead, goal);
                if (dead) continue;
                Node probe;
                probe.waypoint = advanceWaypoint(beam[p].waypoint);
                if (goal) {
                    if (probe.waypoint < static_cast<int>(o.waypoints.size())) continue;
                    winnerNode.path = beam[p].path;
                    winnerNode.path.push_back(static_cast<unsigned short>(c));
                    Save(winnerNode.snap);
                    won = true;
                    break;
                }
                Candidate cand{static_cast<int>(p),
                               static_cast<unsigned short>(c),
                               Score(probe, o),
                               probe.waypoint,
                               CellOf(),
                               false};
                std::string key = Key(probe);
                auto it = seen.find(key);
                if (it != seen.end()) {
                    if (candidates[it->second].score < cand.score) candidates[it->second] = cand;
                    continue;
                }
                seen[key] = static_cast<int>(candidates.size());
                candidates.push_back(cand);
            }
        }
        searchFrames += o.step;
        if (won) break;
        // Cells the beam has stood in many times count a little less, so a
        // beam held up by a wall tries what it has not tried yet.
        for (Candidate& cand : candidates) cand.score -= o.novelty * std::log2(1.0 + visits[cand.cell]);
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
        std::vector<Node> next;
        std::unordered_map<long, int> perCell;
        for (const Candidate& cand : candidates) {
            if (static_cast<int>(next.size()) >= o.beam) break;
            if (perCell[cand.cell]++ >= o.perCell) continue;
            bool dead, goal;
            simulate(beam[cand.parent], choices[cand.choice], dead, goal);
            Node n;
            n.path = beam[cand.parent].path;
            n.path.push_back(cand.choice);
            n.score = cand.score;
            n.waypoint = cand.waypoint;
            Save(n.snap);
            ++visits[cand.cell];
            next.push_back(std::move(n));
        }
        beam = std::move(next);
        if (!beam.empty()) lastBest = beam[0].path;
        if (std::getenv("STAGESEARCH_DEBUG") && std::atoi(std::getenv("STAGESEARCH_DEBUG")) > 1) {
            for (const Node& n : beam) {
                Load(n.snap);
                std::fprintf(stderr, "  (%.1f %.1f) s%d vy%d vx%.1f sc%.0f\n", stage.playerX, stage.playerY,
                             Player.state, Player.vy, Player.vx, n.score);
            }
        }
        if (o.verbose && (searchFrames % 100 == 0 || beam.empty() || std::getenv("STAGESEARCH_DEBUG"))) {
            if (!beam.empty()) {
                Load(beam[0].snap);
                std::fprintf(stderr, "frame %ld: beam %zu, best x %.1f y %.1f stars %d state %d wp %d\n",
                             searchFrames, beam.size(), stage.playerX, stage.playerY, stage.stars,
                             Player.state, beam[0].waypoint);
            } else {
                std::fprintf(stderr, "frame %ld: beam empty\n", searchFrames);
            }
        }
    }
    const Node* winner = won ? &winnerNode : nullptr;
    if (winner == nullptr) {
        std::fprintf(stderr, "stagesearch: no way to the goal found; the best try is in %s.partial\n",
                     outPath.c_str());
        if (!lastBest.empty()) WriteScript(outPath + ".partial", readyFrames, lastBest, choices, o.step);
        return 1;
    }
    Load(winner->snap);
    std::fprintf(stderr, "goal after %ld frames of search (+%ld ready), stars %d, elapsedFrames %d\n",
                 searchFrames, readyFrames, stage.stars, stage.elapsedFrames);
    WriteScript(outPath, readyFrames, winner->path, choices, o.step);
    std::printf("%d %d\n", stage.elapsedFrames, stage.stars);
    return 0;
}
