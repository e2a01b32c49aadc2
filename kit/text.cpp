// Text in the kit's default face, IPA Gothic (it has the full-width forms and
// symbols the game writes). Rendered strings are kept as white textures keyed
// by text, size and weight and tinted at draw time, so a text that does not
// change costs no font work from frame to frame.

#include <SDL_ttf.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <map>
#include <unordered_map>

#include "kit/kit_internal.h"

namespace {

constexpr int kDefaultSize = 16;
constexpr int kDefaultWeight = 6;
constexpr std::size_t kCacheLimit = 256;  // distinct strings kept; a frame uses a few dozen

// Places the face may be; the first that exists wins.
const char* const kFontPaths[] = {
    "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
    "/usr/share/fonts/truetype/ipafont-gothic/ipag.ttf",
    "/usr/share/fonts/truetype/fonts-japanese-gothic.ttf",
    "/usr/share/fonts/opentype/ipaexfont-gothic/ipaexg.ttf",
    "/usr/share/fonts/ipa-gothic/ipag.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",  // last resort: no Japanese glyphs
};

struct CachedText {
    SDL_Texture* texture = nullptr;
    int width = 0;
    int height = 0;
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
    fonts[key] = font;  // a failure is remembered, not retried every frame
    return font;
}

void DropOldest() {
    auto oldest = cache.begin();
    for (auto it = cache.begin(); it != cache.end(); ++it)
        if (it->second.lastUse < oldest->second.lastUse) oldest = it;
    if (oldest->second.texture) SDL_DestroyTexture(oldest->second.texture);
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
        entry.texture = SDL_CreateTextureFromSurface(kitimpl::kit.renderer, surface);
        entry.width = surface->w;
        entry.height = surface->h;
        SDL_FreeSurface(surface);
        if (entry.texture) SDL_SetTextureBlendMode(entry.texture, SDL_BLENDMODE_BLEND);
    }
    if (cache.size() >= kCacheLimit) DropOldest();
    entry.lastUse = ++useCounter;
    return &(cache[key] = entry);
}

void DrawText(int x, int y, const char* text, KitColor color) {
    using namespace kitimpl;
    if (!CanDraw() || !text || !*text || x >= kScreenWidth || y >= kScreenHeight) return;
    int size = textSize > 0 ? textSize : kDefaultSize;
    const CachedText* rendered = RenderedText(text, size, textWeight >= 9);
    if (!rendered || !rendered->texture) return;
    SettleClear();
    SDL_Rect place{x, y, rendered->width, rendered->height};
    PayOwedBackdrop(&place);
    SDL_SetTextureColorMod(rendered->texture, (color >> 16) & 0xff, (color >> 8) & 0xff, color & 0xff);
    SDL_SetTextureAlphaMod(rendered->texture, kit.blend ? kit.blendAlpha : 255);
    SDL_RenderCopy(kit.renderer, rendered->texture, nullptr, &place);
}

}  // namespace

namespace kitimpl {

void StartText() {
    if (!ttfStarted) {
        ttfStarted = TTF_Init() == 0;
        if (!ttfStarted) KitLog("Text: cannot start SDL_ttf: %s", TTF_GetError());
    }
}

void FreeText() {
    for (auto& entry : cache)
        if (entry.second.texture) SDL_DestroyTexture(entry.second.texture);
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

}  // namespace kitimpl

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
