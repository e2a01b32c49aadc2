// Text in the kit's default face, IPA Gothic (it has the full-width forms and
// symbols the game writes). Rendered strings are kept as runs of glyph
// coverage keyed by text, size and weight and tinted at draw time, so a text
// that does not change costs no font work from frame to frame, and a draw
// visits only the pixels its glyphs touch.

#include <SDL_ttf.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_map>

#include "kit/kit_internal.h"

namespace {

constexpr int kDefaultSize = 16;
constexpr int kDefaultWeight = 6;
constexpr std::size_t kCacheLimit = 256;   // distinct strings kept; a frame uses a few dozen

// Places the face may be; the first that exists wins.
const char* const kFontPaths[] = {
    "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
    "/usr/share/fonts/truetype/ipafont-gothic/ipag.ttf",
    "/usr/share/fonts/truetype/fonts-japanese-gothic.ttf",
    "/usr/share/fonts/opentype/ipaexfont-gothic/ipaexg.ttf",
    "/usr/share/fonts/ipa-gothic/ipag.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",   // last resort: no Japanese glyphs
};

// A stretch of one row where the glyphs cover something.
struct CoverRun {
    std::uint16_t row, start, length;
    std::uint32_t at;   // its first coverage value in `coverage`
};

struct CachedText {
    bool rendered = false;
    int width = 0;
    int height = 0;
    std::vector<CoverRun> runs;
    std::vector<std::uint8_t> coverage;
    std::uint64_t lastUse = 0;
};

int textSize = kDefaultSize;
int textWeight = kDefaultWeight;
bool ttfStarted = false;
std::string fontPath;
bool fontMissingLogged = false;
std::map<std::pair<int, bool>, TTF_Font*> fonts;
std::unordered_map<std::string, CachedText> cache;
std::uint64_t useCounter = 0;

bool FindFontPath() {
    if (!fontPath.empty()) return true;
    for (const char* path : kFontPaths) {
        if (SDL_RWops* file = SDL_RWFromFile(path, "rb")) {
            SDL_RWclose(file);
            fontPath = path;
            if (path != kFontPaths[0] && path != kFontPaths[1])
                KitLog("Text: IPA Gothic not found, using %s instead", path);
            return true;
        }
    }
    return false;
}

TTF_Font* FontFor(int size, bool bold) {
    auto key = std::make_pair(size, bold);
    auto found = fonts.find(key);
    if (found != fonts.end()) return found->second;
    TTF_Font* font = nullptr;
    if (ttfStarted && FindFontPath()) {
        font = TTF_OpenFont(fontPath.c_str(), size);
        if (!font) KitLog("Text: cannot open font %s at size %d: %s", fontPath.c_str(), size, TTF_GetError());
        else if (bold) TTF_SetFontStyle(font, TTF_STYLE_BOLD);
    } else if (!fontMissingLogged) {
        fontMissingLogged = true;
        KitLog("Text: no font found (install fonts-ipafont-gothic); texts are not drawn");
    }
    fonts[key] = font;   // a failure is remembered, not retried every frame
    return font;
}

void DropOldest() {
    auto oldest = cache.begin();
    for (auto it = cache.begin(); it != cache.end(); ++it)
        if (it->second.lastUse < oldest->second.lastUse) oldest = it;
    cache.erase(oldest);
}

const CachedText* RenderedText(const char* text, int size, bool bold) {
    std::string key;
    key.reserve(std::strlen(text) + 8);
    key.append(std::to_string(size)).push_back(bold ? 'b' : 'n');
    key.push_back('\0');
    key.append(text);
    auto found = cache.find(key);
    if (found != cache.end()) {
        found->second.lastUse = ++useCounter;
        return &found->second;
    }
    TTF_Font* font = FontFor(size, bold);
    if (!font) return nullptr;
    SDL_Surface* surface = TTF_RenderUTF8_Blended(font, text, SDL_Color{255, 255, 255, 255});
    CachedText entry;
    if (surface) {
        SDL_Surface* argb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(surface);
        if (argb && argb->w <= 0xffff && argb->h <= 0xffff) {
            entry.rendered = true;
            entry.width = argb->w;
            entry.height = argb->h;
            for (int y = 0; y < argb->h; ++y) {
                const auto* line = reinterpret_cast<const std::uint32_t*>(
                    static_cast<const std::uint8_t*>(argb->pixels) + y * argb->pitch);
                for (int x = 0; x < argb->w;) {
                    if (line[x] >> 24 == 0) {
                        ++x;
                        continue;
                    }
                    CoverRun run{std::uint16_t(y), std::uint16_t(x), 0, std::uint32_t(entry.coverage.size())};
                    for (; x < argb->w && line[x] >> 24 != 0; ++x)
                        entry.coverage.push_back(std::uint8_t(line[x] >> 24));
                    run.length = std::uint16_t(x - run.start);
                    entry.runs.push_back(run);
                }
            }
        }
        if (argb) SDL_FreeSurface(argb);
    }
    if (cache.size() >= kCacheLimit) DropOldest();
    entry.lastUse = ++useCounter;
    return &(cache[key] = entry);
}

// Lays white glyphs of coverage `a` tinted `tint` at opacity `opacity` over
// a pixel, in the arithmetic of SDL's software blitters, which drew the
// game's texts before and whose pictures the tests keep.
struct TextInk {
    std::uint32_t red, green, blue, opacity;
    bool plainWhite;   // untinted at full opacity: SDL's per-pixel alpha blend

    std::uint32_t Over(std::uint32_t target, std::uint32_t a) const {
        if (plainWhite) {
            if (a == 255) return 0xffffffffu;
            auto channel = [&](std::uint32_t d) { return ((255 * a) >> 8) + ((d * (255 - a)) >> 8); };
            return 0xff000000u | channel((target >> 16) & 0xff) << 16 | channel((target >> 8) & 0xff) << 8 |
                   channel(target & 0xff);
        }
        const std::uint32_t alpha = a * opacity / 255;
        auto channel = [&](std::uint32_t tint, std::uint32_t d) {
            const std::uint32_t c = alpha < 255 ? tint * alpha / 255 : tint;
            return c + (255 - alpha) * d / 255;
        };
        return 0xff000000u | channel(red, (target >> 16) & 0xff) << 16 |
               channel(green, (target >> 8) & 0xff) << 8 | channel(blue, target & 0xff);
    }
};

void DrawText(int x, int y, const char* text, KitColor color) {
    using namespace kitimpl;
    if (!CanDraw() || !text || !*text || x >= kScreenWidth || y >= kScreenHeight) return;
    int size = textSize > 0 ? textSize : kDefaultSize;
    const CachedText* rendered = RenderedText(text, size, textWeight >= 9);
    if (!rendered || !rendered->rendered) return;
    SettleClear();
    SDL_Rect place{x, y, rendered->width, rendered->height};
    PayOwedBackdrop(&place);
    SDL_RenderFlush(kit.renderer);   // shapes queued before this text lie beneath it
    const std::uint32_t opacity = kit.blend ? static_cast<std::uint32_t>(kit.blendAlpha) : 255;
    const TextInk ink{(color >> 16) & 0xff, (color >> 8) & 0xff, color & 0xff, opacity,
                      (color & 0xffffff) == 0xffffff && opacity == 255};
    auto* pixels = static_cast<std::uint32_t*>(kit.surface->pixels);
    const int pitch = kit.surface->pitch / 4;
    for (const CoverRun& run : rendered->runs) {
        const int py = y + run.row;
        if (py < 0 || py >= kScreenHeight) continue;
        const int left = x + run.start;
        const int first = std::max(left, 0), end = std::min(left + run.length, kScreenWidth);
        std::uint32_t* row = pixels + py * pitch;
        const std::uint8_t* coverage = rendered->coverage.data() + run.at;
        for (int px = first; px < end; ++px) row[px] = ink.Over(row[px], coverage[px - left]);
    }
}

}   // namespace

namespace kitimpl {

void StartText() {
    if (!ttfStarted) {
        ttfStarted = TTF_Init() == 0;
        if (!ttfStarted) KitLog("Text: cannot start SDL_ttf: %s", TTF_GetError());
    }
}

void FreeText() {
    cache.clear();
    for (auto& entry : fonts)
        if (entry.second) TTF_CloseFont(entry.second);
    fonts.clear();
    if (ttfStarted) TTF_Quit();
    ttfStarted = false;
}

void ResetText() {
    FreeText();
    textSize = kDefaultSize;
    textWeight = kDefaultWeight;
    fontMissingLogged = false;
}

}   // namespace kitimpl

using namespace kitimpl;

int SetTextSize(int size) {
    if (Recording()) Record("SetTextSize", {double(size)});
    textSize = size;
    return 0;
}

int SetTextWeight(int weight) {
    if (Recording()) Record("SetTextWeight", {double(weight)});
    textWeight = weight;
    return 0;
}

int DrawTextAt(int x, int y, const char* text, KitColor color, int edgeColor) {
    if (Recording()) Record("DrawTextAt", {double(x), double(y), double(color), double(edgeColor)}, text);
    DrawText(x, y, text, color);
    return 0;
}

// Only "%d" is a placeholder ("%%" gives a percent sign); anything else is
// drawn as it stands.
int DrawTextFormat(int x, int y, KitColor color, const char* pattern, ...) {
    std::string text;
    std::vector<double> values;
    va_list args;
    va_start(args, pattern);
    for (const char* p = pattern ? pattern : ""; *p; ++p) {
        if (p[0] == '%' && p[1] == 'd') {
            int value = va_arg(args, int);
            values.push_back(value);
            text += std::to_string(value);
            ++p;
        } else if (p[0] == '%' && p[1] == '%') {
            text += '%';
            ++p;
        } else {
            text += *p;
        }
    }
    va_end(args);
    if (Recording()) {
        KitCall call{"DrawTextFormat", {double(x), double(y), double(color)}, text};
        call.args.insert(call.args.end(), values.begin(), values.end());
        kit.calls.push_back(std::move(call));
    }
    DrawText(x, y, text.c_str(), color);
    return 0;
}
