// Window, frame and pace.
//
// The game draws into one 640x480 software picture in every mode: the same
// target headless tools use, so the window shows exactly the pixels a
// screenshot holds. PresentFrame shows that picture on the window, scaled by
// whole multiples where they fit (nearest, black bars), in one of two ways
// chosen once at start-up: where a GPU draws, the picture is uploaded to a
// streaming texture once a frame and the GPU scales it; where the only
// OpenGL is a software rasteriser (llvmpipe and its kin) or there is none,
// the picture is copied straight into the window's own surface (shared
// memory on X11), which costs a fraction of a software GL pass. The pace is
// FramePacer's (kit/pacing.h): every frame is held to its deadline and then
// shown, sixty a second whatever the display's refresh rate.
//
// QUORVANE_PRESENT=surface or =texture forces a way of showing (tests).
// QUORVANE_FRAME_TIMES=FILE appends the monotonic time of each present, in
// nanoseconds as 8-byte integers, for the window benchmark.

#include <dlfcn.h>
#include <fcntl.h>
#include <glob.h>
#include <link.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "kit/kit_internal.h"
#include "kit/pacing.h"

namespace kitimpl {
// Constant-initialised: the game sets the window caption from a static
// initialiser, which may run before this file's dynamic initialisers.
constinit KitState kit;
}   // namespace kitimpl

using namespace kitimpl;

namespace {

using Clock = std::chrono::steady_clock;

enum class Showing { Nothing, Surface, Texture };

Showing showing = Showing::Nothing;
SDL_Renderer* presenter = nullptr;   // texture way: the GPU's renderer
SDL_Texture* upload = nullptr;       // texture way: the picture, streamed each frame
bool windowShown = false;            // mapped at the first present, with the first frame on it
bool invisibleDriver = false;        // SDL's offscreen or dummy video: no focus to wait for
FramePacer pacer;
std::FILE* frameTimes = nullptr;

// Surface way: the window surface last drawn on, so bars are painted once.
SDL_Surface* paintedSurface = nullptr;
bool windowSurfaceStale = true;   // a window event may have replaced SDL's surface
// While the window surface is the picture's own size and layout, the kit
// draws straight into it and a present copies nothing; the picture's own
// memory waits here meanwhile.
void* ownPixels = nullptr;

// The picture back in its own memory, with what was drawn into the window.
void Unalias() {
    if (!ownPixels) return;
    std::memcpy(ownPixels, kit.surface->pixels, static_cast<std::size_t>(kit.surface->pitch) * kScreenHeight);
    kit.surface->pixels = ownPixels;
    ownPixels = nullptr;
}
int paintedWidth = 0, paintedHeight = 0;
std::vector<int> sourceColumns;   // per window column, for sizes that are no whole multiple

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Logs a failure that ends start-up, on stderr as well.
void StartFailure(const char* format, const char* detail) {
    char line[512];
    std::snprintf(line, sizeof line, format, detail);
    // Where Log.txt cannot be written the log has told stderr already.
    if (LogLine(line)) std::fprintf(stderr, "quorvane: %s\n", line);
}

int folderLockFds[2] = {-1, -1};   // the data folder, and the lock file beside the save
void ReleaseInstanceLock();

// One copy per data folder as well, whatever the environment says (another
// login, sudo, a launcher): two copies on one folder would each write the
// bests they read at start-up over the other's. The folder itself is locked,
// and a lock file beside the save, which also holds when the save folder is
// shared between data folders. Without a save folder the folder's own lock
// does. False only when another copy holds one of them.
bool LockDataFolder(std::vector<std::string>& lockTrouble) {
    const char* const paths[2] = {".", "save/SAVE.lock"};
    for (int i = 0; i < 2; ++i) {
        int fd = i == 0 ? open(paths[0], O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                        : open(paths[1], O_RDWR | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
        if (fd < 0 && i == 1 && errno != ENOENT)   // a read-only save folder
            fd = open(paths[1], O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            if (i == 1 && errno == ENOENT) continue;   // no save folder yet
            lockTrouble.push_back(std::string("StartKit: cannot open ") + paths[i] +
                                  " to lock it: " + std::strerror(errno));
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
            lockTrouble.push_back(std::string("StartKit: cannot lock ") + paths[i] + ": " +
                                  std::strerror(error));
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
bool TakeInstanceLock(std::vector<std::string>& lockTrouble) {
    std::string path;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime && access(runtime, W_OK) == 0) path = std::string(runtime) + "/quorvane.lock";
    else path = "/tmp/quorvane-" + std::to_string(getuid()) + ".lock";
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        lockTrouble.push_back("StartKit: cannot open lock file " + path + ": " + std::strerror(errno));
        return LockDataFolder(lockTrouble);
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        close(fd);
        if (error == EWOULDBLOCK) {
            StartFailure("StartKit: another copy of the game is already running (lock %s)", path.c_str());
            return false;
        }
        lockTrouble.push_back("StartKit: cannot lock " + path + ": " + std::strerror(error));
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

// Mesa's DRI driver keeps a little memory in its own globals and is unloaded
// when the renderer goes, after which a leak checker sees that memory as lost
// (112 bytes with the software driver). Holding one more reference keeps the
// driver mapped until the process ends, as it is in any run anyway.
void KeepGraphicsDriverLoaded() {
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* found) {
            const std::string name = info->dlpi_name ? info->dlpi_name : "";
            if (name.find("_dri.so") != std::string::npos || name.find("libgallium") != std::string::npos)
                static_cast<std::vector<std::string>*>(found)->push_back(name);
            return 0;
        },
        &drivers);
    for (const std::string& name : drivers) dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
}

// Whether the display refreshes at about 60 Hz, where vsync could pace.
bool DisplayNear60Hz() {
    SDL_DisplayMode mode;
    int display = SDL_GetWindowDisplayIndex(kit.window);
    return display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate >= 59 &&
           mode.refresh_rate <= 61;
}

void StartPacing() {
    bool trial = showing == Showing::Texture && DisplayNear60Hz();
    pacer.Start(NowNs(), trial);
    if (presenter) SDL_RenderSetVSync(presenter, pacer.Vsync() ? 1 : 0);
}

bool EnvironmentSays(const char* name, std::initializer_list<const char*> values) {
    const char* value = SDL_getenv(name);
    if (!value) return false;
    for (const char* v : values)
        if (SDL_strcasecmp(value, v) == 0) return true;
    return false;
}

// A GPU this process could draw with: a DRM render node or NVIDIA's device.
bool LocalGpu() {
    glob_t found;
    bool any = false;
    if (glob("/dev/dri/renderD*", 0, nullptr, &found) == 0) {
        for (std::size_t i = 0; i < found.gl_pathc && !any; ++i)
            any = access(found.gl_pathv[i], R_OK | W_OK) == 0;
    }
    globfree(&found);
    return any || access("/dev/nvidiactl", R_OK | W_OK) == 0;
}

// Whether the X server lets clients render directly (DRI2, DRI3 or NVIDIA's
// GLX). Without it, Mesa falls back to its software rasteriser. libX11 is
// taken as SDL loads it, so the kit does not link it; -1: cannot tell.
int XServerRendersDirectly() {
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (!x11) return -1;
    using OpenDisplay = void* (*)(const char*);
    using QueryExtension = int (*)(void*, const char*, int*, int*, int*);
    using CloseDisplay = int (*)(void*);
    auto open = reinterpret_cast<OpenDisplay>(dlsym(x11, "XOpenDisplay"));
    auto query = reinterpret_cast<QueryExtension>(dlsym(x11, "XQueryExtension"));
    auto close = reinterpret_cast<CloseDisplay>(dlsym(x11, "XCloseDisplay"));
    int result = -1;
    if (open && query && close) {
        if (void* display = open(nullptr)) {
            int major, event, error;
            result = query(display, "DRI3", &major, &event, &error) ||
                     query(display, "DRI2", &major, &event, &error) ||
                     query(display, "NV-GLX", &major, &event, &error);
            close(display);
        }
    }
    dlclose(x11);
    return result;
}

// Chooses how the picture reaches the screen; `why` says why, for the log.
Showing ChooseShowing(std::string& why) {
    if (EnvironmentSays("QUORVANE_PRESENT", {"surface"})) {
        why = "QUORVANE_PRESENT=surface";
        return Showing::Surface;
    }
    if (EnvironmentSays("QUORVANE_PRESENT", {"texture"})) {
        why = "QUORVANE_PRESENT=texture";
        return Showing::Texture;
    }
    if (EnvironmentSays("LIBGL_ALWAYS_SOFTWARE", {"1", "true", "yes"})) {
        why = "LIBGL_ALWAYS_SOFTWARE is set";
        return Showing::Surface;
    }
    if (EnvironmentSays("GALLIUM_DRIVER", {"llvmpipe", "softpipe", "swrast"})) {
        why = std::string("GALLIUM_DRIVER=") + SDL_getenv("GALLIUM_DRIVER");
        return Showing::Surface;
    }
    if (EnvironmentSays("SDL_RENDER_DRIVER", {"software"})) {
        why = "SDL_RENDER_DRIVER=software";
        return Showing::Surface;
    }
    if (!LocalGpu()) {
        why = "no GPU device (/dev/dri/renderD*, /dev/nvidiactl)";
        return Showing::Surface;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && SDL_strcmp(driver, "x11") == 0 && XServerRendersDirectly() == 0) {
        why = "the X server offers no direct rendering (DRI2, DRI3)";
        return Showing::Surface;
    }
    why = "a GPU device";
    return Showing::Texture;
}

// The name of the OpenGL rasteriser behind the renderer, or "".
std::string OpenGlRenderer(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || SDL_strncmp(info.name, "opengl", 6) != 0) return "";
    using GetString = const unsigned char* (*)(unsigned);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = getString ? getString(0x1F01) : nullptr;   // GL_RENDERER
    return name ? reinterpret_cast<const char*>(name) : "";
}

bool SoftwareRasteriser(const std::string& name) {
    for (const char* soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
        if (name.find(soft) != std::string::npos) return true;
    return false;
}

void FreePresenter() {
    if (upload) SDL_DestroyTexture(upload);
    if (presenter) SDL_DestroyRenderer(presenter);
    upload = nullptr;
    presenter = nullptr;
}

// Texture way: a renderer on the window and the streaming texture. False
// when the GPU's renderer turns out to be none, or a software one that was
// not asked for.
bool StartPresenter(bool forced, std::string& why) {
    presenter = SDL_CreateRenderer(kit.window, -1, SDL_RENDERER_ACCELERATED);
    if (!presenter) {
        why = std::string("no hardware renderer: ") + SDL_GetError();
        return false;
    }
    SDL_RendererInfo info;
    SDL_GetRendererInfo(presenter, &info);
    std::string gl = OpenGlRenderer(presenter);
    if (!forced && SoftwareRasteriser(gl)) {
        why = "the OpenGL renderer is " + gl + ", a software rasteriser";
        FreePresenter();
        return false;
    }
    upload = SDL_CreateTexture(presenter, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kScreenWidth,
                               kScreenHeight);
    if (!upload) {
        why = std::string("cannot make the streaming texture: ") + SDL_GetError();
        FreePresenter();
        return false;
    }
    SDL_SetTextureBlendMode(upload, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(upload, SDL_ScaleModeNearest);
    why += std::string(", renderer ") + info.name + (gl.empty() ? "" : " on " + gl);
    return true;
}

// The 640x480 picture every mode draws into, with SDL's software renderer
// over it for shapes and text.
bool StartPicture() {
    kit.surface =
        SDL_CreateRGBSurfaceWithFormat(0, kScreenWidth, kScreenHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!kit.surface) {
        StartFailure("StartKit: cannot create the picture: %s", SDL_GetError());
        return false;
    }
    kit.renderer = SDL_CreateSoftwareRenderer(kit.surface);
    if (!kit.renderer) {
        StartFailure("StartKit: cannot create the software renderer: %s", SDL_GetError());
        return false;
    }
    return true;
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
    if (!StartPicture()) return false;

    // Decided before the window exists, so that it is made once with what
    // the chosen way needs (an OpenGL window for the texture way).
    std::string why;
    showing = ChooseShowing(why);
    const bool forced = EnvironmentSays("QUORVANE_PRESENT", {"surface", "texture"});
    Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    if (showing == Showing::Texture) flags |= SDL_WINDOW_OPENGL;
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
    if (showing == Showing::Texture && !StartPresenter(forced, why)) showing = Showing::Surface;
    if (showing == Showing::Surface) {
        // SDL would otherwise show the surface through an OpenGL texture.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (!SDL_GetWindowSurface(kit.window)) {
            StartFailure("StartKit: cannot draw on the window: %s", SDL_GetError());
            return false;
        }
    }
    KeepGraphicsDriverLoaded();
    KitLog("Window: the picture is shown %s (%s)",
           showing == Showing::Texture ? "through a streaming texture" : "through the window surface",
           why.c_str());
    if (const char* path = SDL_getenv("QUORVANE_FRAME_TIMES")) frameTimes = std::fopen(path, "ab");
    windowShown = false;
    paintedSurface = nullptr;
    windowSurfaceStale = true;
    return true;
}

void FreeDisplay() {
    if (kit.surface) Unalias();
    FreePresenter();
    if (kit.renderer) SDL_DestroyRenderer(kit.renderer);
    if (kit.surface) SDL_FreeSurface(kit.surface);
    if (kit.window) SDL_DestroyWindow(kit.window);
    kit.renderer = nullptr;
    kit.surface = nullptr;
    kit.window = nullptr;
    showing = Showing::Nothing;
    paintedSurface = nullptr;
    if (frameTimes) std::fclose(frameTimes);
    frameTimes = nullptr;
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

// Copies the picture into `place` on a 32-bit XRGB surface, nearest: whole
// multiples widen each pixel and repeat each row, other sizes sample.
void CopyPicture(SDL_Surface* window, const SDL_Rect& place) {
    const auto* source = static_cast<const std::uint32_t*>(kit.surface->pixels);
    const int sourcePitch = kit.surface->pitch / 4;
    auto* target = static_cast<std::uint32_t*>(window->pixels);
    const int pitch = window->pitch / 4;
    const int scale = place.w / kScreenWidth;
    if (place.w == kScreenWidth && place.h == kScreenHeight && pitch == sourcePitch && place.x == 0 &&
        place.y == 0) {
        std::memcpy(target, source, sizeof(std::uint32_t) * pitch * kScreenHeight);
        return;
    }
    if (scale >= 1 && place.w == kScreenWidth * scale && place.h == kScreenHeight * scale) {
        for (int y = 0; y < kScreenHeight; ++y) {
            const std::uint32_t* from = source + y * sourcePitch;
            std::uint32_t* row = target + (place.y + y * scale) * pitch + place.x;
            if (scale == 1) {
                std::memcpy(row, from, sizeof(std::uint32_t) * kScreenWidth);
                continue;
            }
            for (int x = 0; x < kScreenWidth; ++x)
                for (int k = 0; k < scale; ++k) row[x * scale + k] = from[x];
            for (int k = 1; k < scale; ++k)
                std::memcpy(row + k * pitch, row, sizeof(std::uint32_t) * place.w);
        }
        return;
    }
    sourceColumns.resize(place.w);
    for (int x = 0; x < place.w; ++x)
        sourceColumns[x] = static_cast<int>(static_cast<long long>(x) * kScreenWidth / place.w);
    for (int y = 0; y < place.h; ++y) {
        const std::uint32_t* from = source +
                                    static_cast<long long>(y) * kScreenHeight / place.h * sourcePitch;
        std::uint32_t* row = target + (place.y + y) * pitch + place.x;
        for (int x = 0; x < place.w; ++x) row[x] = from[sourceColumns[x]];
    }
}

void ShowOnSurface() {
    SDL_Surface* window = paintedSurface;
    if (windowSurfaceStale || !window) {
        // SDL frees the old surface here when the window changed size, even
        // when it then fails to make a new one.
        Unalias();
        paintedSurface = nullptr;
        window = SDL_GetWindowSurface(kit.window);
        windowSurfaceStale = false;
    }
    if (!window || window->w <= 0 || window->h <= 0) return;
    if (ownPixels) {
        if (SDL_UpdateWindowSurface(kit.window) != 0) windowSurfaceStale = true;
        return;
    }
    const bool fresh = window != paintedSurface || window->w != paintedWidth || window->h != paintedHeight;
    const SDL_Rect place = PictureRect(window->w, window->h);
    const SDL_PixelFormat* format = window->format;
    const bool direct = format->BytesPerPixel == 4 && format->Rmask == 0xff0000 && format->Gmask == 0xff00 &&
                        format->Bmask == 0xff;
    if (SDL_MUSTLOCK(window)) SDL_LockSurface(window);
    if (fresh) SDL_FillRect(window, nullptr, SDL_MapRGB(format, 0, 0, 0));   // the bars, once
    if (direct) {
        CopyPicture(window, place);
    } else {
        SDL_Rect to = place;
        SDL_BlitScaled(kit.surface, nullptr, window, &to);
    }
    if (SDL_MUSTLOCK(window)) SDL_UnlockSurface(window);
    int shown = fresh ? SDL_UpdateWindowSurface(kit.window)
                      : SDL_UpdateWindowSurfaceRects(kit.window, &place, 1);
    if (shown != 0) windowSurfaceStale = true;
    paintedSurface = window;
    paintedWidth = window->w;
    paintedHeight = window->h;
    if (direct && !SDL_MUSTLOCK(window) && window->w == kScreenWidth && window->h == kScreenHeight &&
        window->pitch == kit.surface->pitch) {
        SDL_RenderFlush(kit.renderer);
        ownPixels = kit.surface->pixels;
        kit.surface->pixels = window->pixels;   // holds this frame already
    }
}

void ShowOnTexture() {
    SDL_UpdateTexture(upload, nullptr, kit.surface->pixels, kit.surface->pitch);
    SDL_SetRenderDrawColor(presenter, 0, 0, 0, 255);
    SDL_RenderClear(presenter);
    int outputWidth = 0, outputHeight = 0;
    SDL_GetRendererOutputSize(presenter, &outputWidth, &outputHeight);   // pixels, HiDPI-correct
    if (outputWidth > 0 && outputHeight > 0) {
        SDL_Rect place = PictureRect(outputWidth, outputHeight);
        SDL_RenderCopy(presenter, upload, nullptr, &place);
    }
    SDL_RenderPresent(presenter);
}

void ShowPicture() {
    SettleClear();
    PayOwedBackdrop();
    SDL_RenderFlush(kit.renderer);
    if (!windowShown) {
        // Mapped now, so the first thing on the window is the first frame.
        SDL_ShowWindow(kit.window);
        windowShown = true;
    }
    const bool vsync = pacer.Vsync(), trial = pacer.OnTrial();
    std::int64_t at = pacer.PresentAt(), now = NowNs();
    if (at > now && !kit.scripted) std::this_thread::sleep_for(std::chrono::nanoseconds(at - now));
    std::int64_t began = NowNs();
    if (showing == Showing::Texture) ShowOnTexture();
    else ShowOnSurface();
    std::int64_t ended = NowNs();
    pacer.Presented(began, ended);
    if (presenter && pacer.Vsync() != vsync) SDL_RenderSetVSync(presenter, pacer.Vsync() ? 1 : 0);
    if (trial && !pacer.OnTrial())
        KitLog("Window: %s", pacer.Vsync() ? "vsync paces the frames (presents held a refresh apart)"
                                           : "vsync did not hold the presents; the clock paces the frames");
    if (frameTimes) std::fwrite(&ended, sizeof ended, 1, frameTimes);
}

// While the window is minimised or has no focus the game stands still: wait
// for events (no spinning) until it is active again or closed.
bool WindowInactive() {
    if (invisibleDriver || !windowShown || kit.scripted) return false;
    Uint32 flags = SDL_GetWindowFlags(kit.window);
    return (flags & SDL_WINDOW_MINIMIZED) || !(flags & SDL_WINDOW_INPUT_FOCUS);
}

void HandleEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT: kit.closeRequested = true; break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) kit.closeRequested = true;
        if (event.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED) StartPacing();
        windowSurfaceStale = true;
        break;
    default: HandleInputEvent(event); break;
    }
}

}   // namespace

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

int StartKit() {
    if (Recording()) Record("StartKit", {});
    if (kit.started) return 0;
    std::vector<std::string> lockTrouble;
    if (!kit.headless && !TakeInstanceLock(lockTrouble)) return -1;
    StartLog();
    for (const std::string& note : lockTrouble) KitLog("%s", note.c_str());
    if (SDL_Init(0) != 0) {
        StartFailure("StartKit: cannot start SDL: %s", SDL_GetError());
        ReleaseInstanceLock();
        return -1;
    }
    bool ok = kit.headless ? StartPicture() : StartWindow();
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
    // The kit clears its own picture at start-up without it showing in the
    // record of the game's calls.
    kit.clearPending = true;
    kit.clearColor = 0xff000000u;
    kit.clearRect = SDL_Rect{0, 0, kScreenWidth, kScreenHeight};
    ForgetOwedBackdrop();
    if (kit.window) StartPacing();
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
    return target == -2 ? 0 : -1;   // the back buffer is the only target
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

// The clear waits for the frame's first drawing, which may cover the whole
// picture anyway (see SettleClear).
int ClearTarget() {
    if (Recording()) Record("ClearTarget", {});
    kit.clearPending = true;
    kit.clearColor = 0xff000000u;
    kit.clearRect = SDL_Rect{0, 0, kScreenWidth, kScreenHeight};
    ForgetOwedBackdrop();
    return 0;
}

int PresentFrame() {
    if (Recording()) Record("PresentFrame", {});
    if (!kit.started) return -1;
    if (kit.window) ShowPicture();
    else PayOwedBackdrop();   // the frame is whole, as a window would show it
    ++kit.presentedFrames;
    if (kit.afterFrame) kit.afterFrame(kit.hookUser);
    return 0;
}
