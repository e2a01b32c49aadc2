// Window, frame and pace.
//
// The game draws into a 640x480 picture: a target texture in window mode, an
// offscreen software surface in headless mode. PresentFrame scales the picture
// onto the window (whole multiples where they fit, nearest filtering, black
// bars) and keeps the game at 60 frames a second whatever the display's
// refresh rate: vsync where the display runs at about 60 Hz, otherwise a
// deadline on the monotonic clock.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "kit/kit_internal.h"

namespace kitimpl {
// Constant-initialised: the game sets the window caption from a static
// initialiser, which may run before this file's dynamic initialisers.
constinit KitState kit;
}

using namespace kitimpl;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kFrame = std::chrono::nanoseconds(1000000000LL / 60);

bool vsyncPaced = false;          // the display's vsync gives 60 Hz by itself
bool invisibleDriver = false;     // SDL's offscreen or dummy video: no focus to wait for
Clock::time_point nextDeadline;   // when the next frame may be shown
Clock::time_point lastPresent;

// Logs a failure that ends start-up, on stderr as well.
void StartFailure(const char* format, const char* detail) {
    char line[512];
    std::snprintf(line, sizeof line, format, detail);
    KitLog("%s", line);
    std::fprintf(stderr, "quorvane: %s\n", line);
}

int folderLockFds[2] = {-1, -1};   // the data folder, and the lock file beside the save
void ReleaseInstanceLock();

// One copy per data folder as well, whatever the environment says (another
// login, sudo, a launcher): two copies on one folder would each write the
// bests they read at start-up over the other's. The folder itself is locked,
// and a lock file beside the save, which also holds when the save folder is
// shared between data folders. Without a save folder the folder's own lock
// does. False only when another copy holds one of them.
bool LockDataFolder(std::string& lockTrouble) {
    const char* const paths[2] = {".", "save/SAVE.lock"};
    for (int i = 0; i < 2; ++i) {
        int fd = i == 0 ? open(paths[0], O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                        : open(paths[1], O_RDWR | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
        if (fd < 0 && i == 1 && errno != ENOENT)   // a read-only save folder
            fd = open(paths[1], O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            if (i == 1 && errno == ENOENT) continue;   // no save folder yet
            lockTrouble = std::string("StartKit: cannot open ") + paths[i] + " to lock it: " + std::strerror(errno);
            continue;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            close(fd);
            if (error == EWOULDBLOCK) {
                StartFailure("StartKit: another copy of the game is already running in this folder (lock %s)",
                             i == 0 ? "on the folder" : paths[i]);
                ReleaseInstanceLock();
                return false;
            }
            lockTrouble = std::string("StartKit: cannot lock ") + paths[i] + ": " + std::strerror(error);
            continue;
        }
        folderLockFds[i] = fd;
    }
    return true;
}

// One copy per user: an flock on a file in the user's runtime folder. The lock
// dies with the process, so a crash never leaves a stale lock behind. Returns
// false only when another copy holds the lock; a lock that cannot be taken
// for any other reason leaves a note in `lockTrouble` and the game runs.
bool TakeInstanceLock(std::string& lockTrouble) {
    std::string path;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime && access(runtime, W_OK) == 0)
        path = std::string(runtime) + "/quorvane.lock";
    else
        path = "/tmp/quorvane-" + std::to_string(getuid()) + ".lock";
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        lockTrouble = "StartKit: cannot open lock file " + path + ": " + std::strerror(errno);
        return LockDataFolder(lockTrouble);
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        close(fd);
        if (error == EWOULDBLOCK) {
            StartFailure("StartKit: another copy of the game is already running (lock %s)", path.c_str());
            return false;
        }
        lockTrouble = "StartKit: cannot lock " + path + ": " + std::strerror(error);
        return LockDataFolder(lockTrouble);
    }
    kit.lockFd = fd;
    return LockDataFolder(lockTrouble);
}

void ReleaseInstanceLock() {
    if (kit.lockFd >= 0) close(kit.lockFd);
    kit.lockFd = -1;
    for (int& fd : folderLockFds) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

// Vsync paces the game only where the display refreshes at about 60 Hz.
void ChoosePacing() {
    vsyncPaced = false;
    if (!kit.window || !kit.renderer) return;
    SDL_DisplayMode mode;
    int display = SDL_GetWindowDisplayIndex(kit.window);
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0)
        vsyncPaced = mode.refresh_rate >= 59 && mode.refresh_rate <= 61;
    SDL_RenderSetVSync(kit.renderer, vsyncPaced ? 1 : 0);
}

bool StartWindow() {
    // The caption also names the window class (desktops group windows by it);
    // SDL reads it from the environment when video starts.
    if (!kit.caption.empty()) SDL_setenv("SDL_VIDEO_X11_WMCLASS", kit.caption.c_str(), 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
        StartFailure("StartKit: cannot open a display: %s", SDL_GetError());
        return false;
    }
    kit.videoInit = true;
    // With no display SDL falls back to drawing nowhere; a player would see
    // nothing, so that counts as no display unless it was asked for.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    invisibleDriver = driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0);
    if (invisibleDriver && !(asked && SDL_strcasecmp(asked, driver) == 0)) {
        StartFailure("StartKit: cannot open a display (no X11 or Wayland display found; DISPLAY is \"%s\")",
                     SDL_getenv("DISPLAY") ? SDL_getenv("DISPLAY") : "");
        return false;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI;
    SDL_Rect place{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kScreenWidth, kScreenHeight};
    if (kit.windowed) {
        flags |= SDL_WINDOW_RESIZABLE;
    } else {
        // Full screen at the desktop's own mode. The window is also made as
        // large as the desktop, so that it fills the screen even where no
        // window manager carries out the full-screen request.
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS;
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(0, &bounds) == 0) place = bounds;
    }
    kit.window = SDL_CreateWindow(kit.caption.c_str(), place.x, place.y, place.w, place.h, flags);
    if (!kit.window) {
        StartFailure("StartKit: cannot open a window: %s", SDL_GetError());
        return false;
    }
    kit.renderer = SDL_CreateRenderer(kit.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    if (!kit.renderer) {
        KitLog("StartKit: no accelerated renderer (%s), drawing in software", SDL_GetError());
        kit.renderer = SDL_CreateRenderer(kit.window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!kit.renderer) {
        StartFailure("StartKit: cannot create a renderer: %s", SDL_GetError());
        return false;
    }
    kit.target = SDL_CreateTexture(kit.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                   kScreenWidth, kScreenHeight);
    if (!kit.target) {
        StartFailure("StartKit: cannot create the picture: %s", SDL_GetError());
        return false;
    }
    SDL_SetTextureScaleMode(kit.target, SDL_ScaleModeNearest);
    SDL_SetRenderTarget(kit.renderer, kit.target);
    ChoosePacing();
    return true;
}

bool StartHeadless() {
    // A software renderer on a plain surface needs no video driver at all.
    kit.surface = SDL_CreateRGBSurfaceWithFormat(0, kScreenWidth, kScreenHeight, 32,
                                                 SDL_PIXELFORMAT_ARGB8888);
    if (!kit.surface) {
        StartFailure("StartKit: cannot create the offscreen picture: %s", SDL_GetError());
        return false;
    }
    kit.renderer = SDL_CreateSoftwareRenderer(kit.surface);
    if (!kit.renderer) {
        StartFailure("StartKit: cannot create the software renderer: %s", SDL_GetError());
        return false;
    }
    return true;
}

void FreeDisplay() {
    if (kit.target) SDL_DestroyTexture(kit.target);
    if (kit.renderer) SDL_DestroyRenderer(kit.renderer);
    if (kit.surface) SDL_FreeSurface(kit.surface);
    if (kit.window) SDL_DestroyWindow(kit.window);
    kit.target = nullptr;
    kit.renderer = nullptr;
    kit.surface = nullptr;
    kit.window = nullptr;
    if (kit.videoInit) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
    kit.videoInit = false;
}

// The picture's place on the window: the largest whole multiple of 640x480
// that fits, else the largest aspect-correct size; centred, black around it.
SDL_Rect PictureRect(int outputWidth, int outputHeight) {
    int scale = std::min(outputWidth / kScreenWidth, outputHeight / kScreenHeight);
    int width, height;
    if (scale >= 1) {
        width = kScreenWidth * scale;
        height = kScreenHeight * scale;
    } else if (outputWidth * kScreenHeight < outputHeight * kScreenWidth) {
        width = outputWidth;
        height = outputWidth * kScreenHeight / kScreenWidth;
    } else {
        height = outputHeight;
        width = outputHeight * kScreenWidth / kScreenHeight;
    }
    return SDL_Rect{(outputWidth - width) / 2, (outputHeight - height) / 2, width, height};
}

// Holds the frame until its deadline. After a stall (a frame more than one
// frame late) the schedule restarts from now instead of running the missed
// frames in a burst.
void WaitForDeadline() {
    Clock::time_point now = Clock::now();
    if (now < nextDeadline) {
        std::this_thread::sleep_until(nextDeadline);
        nextDeadline += kFrame;
    } else if (now - nextDeadline > kFrame) {
        nextDeadline = now + kFrame;
    } else {
        nextDeadline += kFrame;
    }
}

void ShowPicture() {
    SDL_SetRenderTarget(kit.renderer, nullptr);
    SDL_SetRenderDrawColor(kit.renderer, 0, 0, 0, 255);
    SDL_RenderClear(kit.renderer);
    int outputWidth = 0, outputHeight = 0;
    SDL_GetRendererOutputSize(kit.renderer, &outputWidth, &outputHeight);  // pixels, HiDPI-correct
    if (outputWidth > 0 && outputHeight > 0) {
        SDL_Rect place = PictureRect(outputWidth, outputHeight);
        SDL_RenderCopy(kit.renderer, kit.target, nullptr, &place);
    }
    SDL_RenderPresent(kit.renderer);
    SDL_SetRenderTarget(kit.renderer, kit.target);

    Clock::time_point now = Clock::now();
    if (vsyncPaced && now - lastPresent >= kFrame / 2) {
        nextDeadline = now + kFrame;  // vsync did the waiting
    } else {
        // No vsync at 60 Hz, or vsync did not hold (a hidden window, a
        // compositor that drops it): keep time ourselves.
        WaitForDeadline();
    }
    lastPresent = Clock::now();
}

// While the window is minimised or has no focus the game stands still: wait
// for events (no spinning) until it is active again or closed.
bool WindowInactive() {
    if (invisibleDriver) return false;
    Uint32 flags = SDL_GetWindowFlags(kit.window);
    return (flags & SDL_WINDOW_MINIMIZED) || !(flags & SDL_WINDOW_INPUT_FOCUS);
}

void HandleEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        kit.closeRequested = true;
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) kit.closeRequested = true;
        if (event.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED) ChoosePacing();
        break;
    default:
        HandleInputEvent(event);
        break;
    }
}

}  // namespace

int SetWindowCaption(const char* text) {
    if (Recording()) Record("SetWindowCaption", {}, text);
    kit.caption = text ? text : "";
    if (kit.window) SDL_SetWindowTitle(kit.window, kit.caption.c_str());
    return 0;
}

int ChangeWindowMode(int windowed) {
    if (Recording()) Record("ChangeWindowMode", {double(windowed)});
    kit.windowed = windowed != 0;
    if (kit.window) {
        SDL_SetWindowFullscreen(kit.window, kit.windowed ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
    return 0;
}

namespace {
// The kit clears its own picture at start-up without it showing in the
// record of the game's calls.
void ClearPicture() {
    if (!CanDraw()) return;
    SDL_SetRenderDrawColor(kit.renderer, 0, 0, 0, 255);
    SDL_RenderClear(kit.renderer);
}
}  // namespace

int StartKit() {
    if (Recording()) Record("StartKit", {});
    if (kit.started) return 0;
    std::string lockTrouble;
    if (!kit.headless && !TakeInstanceLock(lockTrouble)) return -1;
    StartLog();
    if (!lockTrouble.empty()) KitLog("%s", lockTrouble.c_str());
    if (SDL_Init(0) != 0) {
        StartFailure("StartKit: cannot start SDL: %s", SDL_GetError());
        ReleaseInstanceLock();
        return -1;
    }
    bool ok = kit.headless ? StartHeadless() : StartWindow();
    if (!ok) {
        FreeDisplay();
        ReleaseInstanceLock();
        SDL_Quit();
        return -1;
    }
    kit.started = true;
    kit.closeRequested = false;
    kit.presentedFrames = 0;
    kit.blend = false;
    kit.blendAlpha = 255;
    StartClock();
    StartInput();
    StartText();
    StartAudio();
    nextDeadline = Clock::now() + kFrame;
    lastPresent = Clock::now();
    ClearPicture();
    return 0;
}

int ShutdownKit() {
    if (Recording()) Record("ShutdownKit", {});
    if (!kit.started) return -1;
    StopAudio();
    FreeText();
    FreeImages();
    StopInput();
    FreeDisplay();
    ReleaseInstanceLock();
    SDL_Quit();
    kit.started = false;
    return 0;
}

int SelectDrawTarget(int target) {
    if (Recording()) Record("SelectDrawTarget", {double(target)});
    return target == -2 ? 0 : -1;  // the back buffer is the only target
}

int PumpMessages() {
    if (Recording()) Record("PumpMessages", {});
    if (kit.beforeFrame) kit.beforeFrame(kit.hookUser);
    if (kit.started && kit.headless) PumpPadEvents();
    if (kit.started && kit.window) {
        ForgetTaps();
        SDL_Event event;
        while (SDL_PollEvent(&event)) HandleEvent(event);
        while (!kit.closeRequested && WindowInactive()) {
            if (SDL_WaitEventTimeout(&event, 250)) HandleEvent(event);
        }
    }
    return kit.closeRequested ? 1 : 0;
}

int ClearTarget() {
    if (Recording()) Record("ClearTarget", {});
    ClearPicture();
    return 0;
}

int PresentFrame() {
    if (Recording()) Record("PresentFrame", {});
    if (!kit.started) return -1;
    if (kit.window) ShowPicture();
    StartLoadedMusic();
    ++kit.presentedFrames;
    if (kit.afterFrame) kit.afterFrame(kit.hookUser);
    return 0;
}
