// The real window under a private Xvfb: what it shows is, pixel for pixel,
// the picture headless mode draws for the same frame (the title, a stage,
// the pause box, a stage's results), whichever way the picture is shown
// (forced each way), in a window and scaled up in full screen. Skipped where
// Xvfb is not installed.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/game_main.h"
#include "game/input.h"
#include "game/state.h"
#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "tests/support/fresh_game.h"
#include "tests/support/test_support.h"

// Last: Xlib's macros (None, Status, ...) would clash with the headers above.
#include <X11/Xlib.h>

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr int kScreenWidth = 1280, kScreenHeight = 960;

using Picture = std::vector<std::uint32_t>;   // 0xRRGGBB, rows top to bottom

// libX11, loaded as the kit loads it, to read the window back.
struct X11 {
    void* library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    template <typename F>
    F Get(const char* name) const {
        return library ? reinterpret_cast<F>(dlsym(library, name)) : nullptr;
    }
    decltype(&XOpenDisplay) open = Get<decltype(&XOpenDisplay)>("XOpenDisplay");
    decltype(&XCloseDisplay) close = Get<decltype(&XCloseDisplay)>("XCloseDisplay");
    decltype(&XQueryTree) queryTree = Get<decltype(&XQueryTree)>("XQueryTree");
    decltype(&XFetchName) fetchName = Get<decltype(&XFetchName)>("XFetchName");
    decltype(&XFree) free = Get<decltype(&XFree)>("XFree");
    decltype(&XGetImage) getImage = Get<decltype(&XGetImage)>("XGetImage");
    decltype(&XGetWindowAttributes) attributes = Get<decltype(&XGetWindowAttributes)>("XGetWindowAttributes");
    bool Ready() const { return open && close && queryTree && fetchName && free && getImage && attributes; }
};

// The pixels of the mapped top-level window named `name`, with its size.
bool GrabWindow(const char* name, Picture& pixels, int& width, int& height) {
    static X11 x;
    if (!x.Ready()) return false;
    Display* display = x.open(nullptr);
    if (!display) return false;
    bool grabbed = false;
    Window root = DefaultRootWindow(display), parent, *children = nullptr;
    unsigned count = 0;
    if (x.queryTree(display, root, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !grabbed; ++i) {
            char* title = nullptr;
            XWindowAttributes attributes;
            if (!x.fetchName(display, children[i], &title) || !title) continue;
            bool match = std::string(title) == name;
            x.free(title);
            if (!match || !x.attributes(display, children[i], &attributes) ||
                attributes.map_state != IsViewable)
                continue;
            XImage* image = x.getImage(display, children[i], 0, 0, attributes.width, attributes.height,
                                       AllPlanes, ZPixmap);
            if (!image) continue;
            if (image->bits_per_pixel != 32) {
                image->f.destroy_image(image);
                continue;
            }
            width = attributes.width;
            height = attributes.height;
            pixels.assign(static_cast<std::size_t>(width) * height, 0);
            for (int y = 0; y < height; ++y)
                for (int col = 0; col < width; ++col) {
                    std::uint32_t value;
                    std::memcpy(&value, image->data + y * image->bytes_per_line + col * 4, 4);
                    pixels[y * width + col] = value & 0xffffff;
                }
            image->f.destroy_image(image);
            grabbed = true;
        }
        if (children) x.free(children);
    }
    x.close(display);
    return grabbed;
}

// The input of a run: "COUNT KEYS" lines as the replay runner reads them.
struct Held {
    std::vector<int> keys;
};
std::vector<Held> ReadScript(const std::string& text) {
    static const std::pair<const char*, int> kKeys[] = {
        {"Left", kKeyLeft}, {"Right", kKeyRight}, {"Up", kKeyUp}, {"Down", kKeyDown}, {"Z", 44},
        {"X", 45},          {"Space", kKeySpace},
    };
    std::vector<Held> frames;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        int count;
        std::string keys;
        if (!(words >> count >> keys)) continue;
        Held held;
        std::istringstream names(keys);
        std::string key;
        while (keys != "-" && std::getline(names, key, '+'))
            for (const auto& [keyName, code] : kKeys)
                if (key == keyName) held.keys.push_back(code);
        frames.insert(frames.end(), count, held);
    }
    return frames;
}

std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
        pclose(pipe);
    }
    return out;
}

std::string StageInput(const std::string& name) {
    return qt::ReadFile(std::string(QUORVANE_SOURCE_DIR) + "/tests/stages/" + name);
}

std::string Prefix(const std::string& what, int n) {
    return Shell("bash " + std::string(QUORVANE_SOURCE_DIR) + "/tests/stages/prefix.sh " + what + " " +
                 std::to_string(n));
}

// A run of GameMain to one frame, in either mode; the frame's picture and,
// in window mode, the window read back once it shows that frame.
struct GameRun {
    std::vector<Held> input;
    int frame = 0;   // the frame to take, counted from 0
    bool window = false;
    bool fullScreen = false;
    Picture picture, shown;
    int shownWidth = 0, shownHeight = 0;
    bool grabbed = false;
};

void BeforeFrame(void* user) {
    auto* run = static_cast<GameRun*>(user);
    int frame = KitPresentedFrames();
    KitReleaseAllKeys();
    if (frame < static_cast<int>(run->input.size()))
        for (int key : run->input[frame].keys) KitSetKeyHeld(key, true);
}

void AfterFrame(void* user) {
    auto* run = static_cast<GameRun*>(user);
    if (KitPresentedFrames() != run->frame + 1) return;
    run->picture.resize(kWidth * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) run->picture[y * kWidth + x] = KitReadPixel(x, y);
    if (run->window) {
        // The X server may take a moment to take the frame from another
        // connection: look again until it shows what the kit drew.
        for (int attempt = 0; attempt < 40; ++attempt) {
            run->grabbed = GrabWindow("Quorvane", run->shown, run->shownWidth, run->shownHeight);
            if (run->grabbed && run->shownWidth >= kWidth && run->shownHeight >= kHeight &&
                run->shown[(run->shownHeight / 2) * run->shownWidth + run->shownWidth / 2] ==
                    run->picture[(kHeight / 2) * kWidth + kWidth / 2] &&
                attempt > 2)
                break;
            usleep(25000);
        }
    }
    KitRequestClose();
}

void RunGame(const std::string& dir, GameRun& run) {
    KitResetForTests();
    ResetGameGlobals();
    ASSERT_EQ(chdir(dir.c_str()), 0);
    InitWindowTitle();   // as the program sets it before GameMain
    if (run.window) KitSetScripted(true);
    else KitSetHeadless(true);
    KitSetFrameHooks(BeforeFrame, AfterFrame, &run);
    EXPECT_EQ(GameMain(run.fullScreen ? "-f" : ""), 0) << qt::ReadFile(dir + "/Log.txt");
    KitSetFrameHooks(nullptr, nullptr, nullptr);
    KitResetForTests();
}

class WindowPicture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (Shell("command -v Xvfb").empty()) return;
        runtime_ = qt::MakeDataDir();   // a private folder for the one-copy lock
        // A display number of its own, drawn at random far above the ones
        // other test runs take: a server still shutting down on a number
        // handed out again would take this test's connections.
        std::srand(static_cast<unsigned>(getpid()));
        for (int attempt = 0; attempt < 20 && display_.empty(); ++attempt) {
            std::string number = std::to_string(200 + std::rand() % 3000);
            int fds[2];
            if (pipe(fds) != 0) return;
            xvfb_ = fork();
            if (xvfb_ == 0) {
                close(fds[0]);
                std::string fd = std::to_string(fds[1]);
                std::string screen = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) +
                                     "x24";
                std::freopen("/dev/null", "w", stderr);
                execlp("Xvfb", "Xvfb", (":" + number).c_str(), "-displayfd", fd.c_str(), "-screen", "0",
                       screen.c_str(), "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
                _exit(127);
            }
            close(fds[1]);
            char ready[32] = {};
            ssize_t got = read(fds[0], ready, sizeof ready - 1);   // written once the server listens
            if (got > 0) {
                display_ = ":" + number;
                readyFd_ = fds[0];   // kept open: the server may write to it again, and dies if it cannot
            } else {
                close(fds[0]);
                waitpid(xvfb_, nullptr, 0);   // the number was taken
                xvfb_ = -1;
            }
        }
        if (display_.empty()) return;
        setenv("DISPLAY", display_.c_str(), 1);
        // Under load the server may still be setting up when it reports:
        // wait until a client gets through.
        X11 x;
        for (int waited = 0; x.Ready() && waited < 200; ++waited) {
            if (Display* display = x.open(nullptr)) {
                x.close(display);
                break;
            }
            usleep(50000);
        }
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        dir_ = qt::MakeDataDir({}, true);
        // The stage maps themselves, as the stage proofs play them.
        std::filesystem::copy(std::string(QUORVANE_DATA_DIR) + "/mapdata", dir_ + "/mapdata",
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
    }
    static void TearDownTestSuite() {
        if (xvfb_ > 0) {
            kill(xvfb_, SIGTERM);
            waitpid(xvfb_, nullptr, 0);
        }
        if (readyFd_ >= 0) close(readyFd_);
        unsetenv("QUORVANE_PRESENT");
    }
    void SetUp() override {
        if (display_.empty()) GTEST_SKIP() << "no Xvfb";
    }

    // Runs the input headless and in the window, the picture shown each way,
    // and holds every window pixel against the headless picture.
    void Compare(const std::string& input, int frame, bool fullScreen) {
        GameRun headless;
        headless.input = ReadScript(input);
        headless.frame = frame;
        RunGame(dir_, headless);
        ASSERT_EQ(headless.picture.size(), std::size_t(kWidth * kHeight));
        for (const char* way : {"surface", "texture"}) {
            SCOPED_TRACE(way);
            setenv("QUORVANE_PRESENT", way, 1);
            GameRun window = headless;
            window.picture.clear();
            window.window = true;
            window.fullScreen = fullScreen;
            RunGame(dir_, window);
            std::string log = qt::ReadFile(dir_ + "/Log.txt");
            EXPECT_NE(log.find(std::string("Window: the picture is shown through ") +
                               (way[0] == 's' ? "the window surface" : "a streaming texture")),
                      std::string::npos)
                << log;
            ASSERT_TRUE(window.grabbed) << "no window named Quorvane";
            EXPECT_TRUE(window.picture == headless.picture) << "the window's picture differs from headless";
            const int scale = fullScreen ? 2 : 1;
            ASSERT_EQ(window.shownWidth, kWidth * scale);
            ASSERT_EQ(window.shownHeight, kHeight * scale);
            int differing = 0, firstX = -1, firstY = -1;
            for (int y = 0; y < window.shownHeight; ++y)
                for (int x = 0; x < window.shownWidth; ++x) {
                    std::uint32_t want = headless.picture[(y / scale) * kWidth + x / scale];
                    if (window.shown[y * window.shownWidth + x] != want && differing++ == 0) {
                        firstX = x;
                        firstY = y;
                    }
                }
            EXPECT_EQ(differing, 0) << "first at (" << firstX << ", " << firstY << ")";
        }
    }

    static inline pid_t xvfb_ = -1;
    static inline int readyFd_ = -1;
    static inline std::string display_, runtime_, dir_;
};

TEST_F(WindowPicture, TheTitle) { Compare("30 -\n", 29, false); }

TEST_F(WindowPicture, TheTitleScaledUpInFullScreen) { Compare("2 -\n1 Z\n20 -\n", 22, true); }

TEST_F(WindowPicture, AStage) {
    std::string input = Prefix("game", 0) + "44 -\n4 Right+Z\n30 Right\n";
    Compare(input, static_cast<int>(ReadScript(input).size()) - 1, false);
}

TEST_F(WindowPicture, ThePauseBox) {
    std::string input = Prefix("game", 0) + "44 -\n20 Right\n1 Space\n5 -\n";
    Compare(input, static_cast<int>(ReadScript(input).size()) - 1, false);
}

TEST_F(WindowPicture, AStagesResults) {
    std::string input = Prefix("game", 0) + StageInput("game-stage01.txt") + "1 Space\n30 -\n";
    Compare(input, static_cast<int>(ReadScript(input).size()) - 1, false);
}

}   // namespace

namespace {

// The soundfont loads off the frame: music started while its track still
// loads counts as playing at once and sounds once loaded; halted before
// then, it never sounds.
TEST_F(WindowPicture, MusicStartedWhileLoadingSoundsOnceLoaded) {
    KitResetForTests();
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    KitSetScripted(true);
    ASSERT_EQ(StartKit(), 0);
    int title = LoadMusic("music\\title.mid");
    int stage = LoadMusic("music\\stage01.mid");
    ASSERT_GT(title, 0);
    ASSERT_GT(stage, 0);
    StartMusic(stage, 3);
    HaltMusic(stage);
    StartMusic(title, 3);
    EXPECT_EQ(IsMusicPlaying(title), 1);
    EXPECT_EQ(IsMusicPlaying(stage), 0);
    bool sounded = false;
    for (int frame = 0; frame < 600 && !sounded; ++frame) {   // up to 6 s
        PresentFrame();
        EXPECT_EQ(IsMusicPlaying(title), 1);
        sounded = KitMusicSounding();
        usleep(10000);
    }
    EXPECT_TRUE(sounded) << qt::ReadFile(dir_ + "/Log.txt");
    HaltMusic(title);
    for (int frame = 0; frame < 5; ++frame) PresentFrame();
    EXPECT_FALSE(KitMusicSounding());

    // Halted before its load ends: silent once loaded.
    int again = LoadMusic("music\\stage02.mid");
    StartMusic(again, 3);
    HaltMusic(again);
    for (int frame = 0; frame < 150; ++frame) {
        PresentFrame();
        ASSERT_FALSE(KitMusicSounding()) << frame;
        usleep(10000);
    }
    ShutdownKit();
    KitResetForTests();
}

}   // namespace
