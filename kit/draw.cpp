// Shapes, colours and blending.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "kit/kit_internal.h"

using namespace kitimpl;

namespace {

// An opaque box written straight into the picture: SDL's fill is slower.
void FillOpaque(SDL_Rect box, KitColor color) {
    SDL_Rect screen{0, 0, kScreenWidth, kScreenHeight};
    if (!SDL_IntersectRect(&box, &screen, &box)) return;
    SDL_RenderFlush(kit.renderer);   // what was queued lies beneath
    const std::uint32_t pixel = 0xff000000u | (color & 0xffffff);
    auto* pixels = static_cast<std::uint32_t*>(kit.surface->pixels);
    const int pitch = kit.surface->pitch / 4;
    std::uint32_t* first = pixels + box.y * pitch + box.x;
    std::fill_n(first, box.w, pixel);
    for (int y = 1; y < box.h; ++y) std::memcpy(first + y * pitch, first, sizeof(std::uint32_t) * box.w);
}

}   // namespace

namespace kitimpl {

void ResetDraw() {
    kit.blend = false;
    kit.blendAlpha = 255;
}

void SettleClear(const SDL_Rect* covered, bool exact) {
    if (!kit.clearPending) return;
    if (!CanDraw()) {
        kit.clearPending = false;
        return;
    }
    const SDL_Rect owed = kit.clearRect;
    SDL_Rect inside{0, 0, 0, 0};
    if (covered && !SDL_IntersectRect(covered, &owed, &inside)) inside = SDL_Rect{0, 0, 0, 0};
    const bool fullHeight = inside.h == owed.h, fullWidth = inside.w == owed.w;
    if (exact && inside.w > 0 && inside.h > 0 && (fullHeight || fullWidth)) {
        // What the drawing leaves of the owed box is one box (or none): it
        // stays owed, for a drawing after this one to cover in turn.
        SDL_Rect rest = owed;
        if (fullHeight && fullWidth) {
            kit.clearPending = false;
            return;
        }
        if (fullHeight && inside.x == owed.x)
            rest = SDL_Rect{inside.x + inside.w, owed.y, owed.w - inside.w, owed.h};
        else if (fullHeight && inside.x + inside.w == owed.x + owed.w)
            rest = SDL_Rect{owed.x, owed.y, owed.w - inside.w, owed.h};
        else if (fullWidth && inside.y == owed.y)
            rest = SDL_Rect{owed.x, inside.y + inside.h, owed.w, owed.h - inside.h};
        else if (fullWidth && inside.y + inside.h == owed.y + owed.h)
            rest = SDL_Rect{owed.x, owed.y, owed.w, owed.h - inside.h};
        if (rest.w != owed.w || rest.h != owed.h) {
            kit.clearRect = rest;
            return;
        }
    }
    kit.clearPending = false;
    // The bands of the owed box above and below the covered box, then left
    // and right of it.
    const KitColor color = kit.clearColor;
    if (inside.w <= 0 || inside.h <= 0) {
        FillOpaque(owed, color);
        return;
    }
    FillOpaque(SDL_Rect{owed.x, owed.y, owed.w, inside.y - owed.y}, color);
    FillOpaque(SDL_Rect{owed.x, inside.y + inside.h, owed.w, owed.y + owed.h - inside.y - inside.h}, color);
    FillOpaque(SDL_Rect{owed.x, inside.y, inside.x - owed.x, inside.h}, color);
    FillOpaque(SDL_Rect{inside.x + inside.w, inside.y, owed.x + owed.w - inside.x - inside.w, inside.h},
               color);
}

void SetShapeColor(KitColor color) {
    SDL_SetRenderDrawBlendMode(kit.renderer, kit.blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(kit.renderer, (color >> 16) & 0xff, (color >> 8) & 0xff, color & 0xff,
                           kit.blend ? kit.blendAlpha : 255);
}

}   // namespace kitimpl

namespace {

void FillSpan(int x1, int x2, int y) {   // x1..x2 inclusive
    SDL_Rect span{x1, y, x2 - x1 + 1, 1};
    SDL_RenderFillRect(kit.renderer, &span);
}

}   // namespace

KitColor MakeColor(int red, int green, int blue) {
    if (Recording()) Record("MakeColor", {double(red), double(green), double(blue)});
    return (KitColor(red & 0xff) << 16) | (KitColor(green & 0xff) << 8) | KitColor(blue & 0xff);
}

// Covers x1..x2-1 and y1..y2-1. The outline is drawn as four rectangles that
// do not overlap, so a blended outline has even corners.
int DrawRect(int x1, int y1, int x2, int y2, KitColor color, int fill) {
    if (Recording())
        Record("DrawRect", {double(x1), double(y1), double(x2), double(y2), double(color), double(fill)});
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
    if (x1 == x2 || y1 == y2 || !CanDraw()) return 0;
    // An opaque fill of the whole picture replaces a pending one, and waits
    // in its place for what covers it.
    if (fill && !kit.blend && x1 <= 0 && y1 <= 0 && x2 >= kScreenWidth && y2 >= kScreenHeight) {
        kit.clearPending = true;
        kit.clearColor = 0xff000000u | (color & 0xffffff);
        kit.clearRect = SDL_Rect{0, 0, kScreenWidth, kScreenHeight};
        ForgetOwedBackdrop();
        return 0;
    }
    SettleClear();
    int width = x2 - x1, height = y2 - y1;
    const SDL_Rect box{x1, y1, width, height};
    if (fill && !kit.blend) {
        CoverOwedBackdrop(box);
        FillOpaque(box, color);
        return 0;
    }
    PayOwedBackdrop(&box);
    SetShapeColor(color);
    if (fill || width <= 2 || height <= 2) {
        SDL_RenderFillRect(kit.renderer, &box);
        return 0;
    }
    SDL_Rect sides[4] = {
        {x1, y1, width, 1},
        {x1, y2 - 1, width, 1},
        {x1, y1 + 1, 1, height - 2},
        {x2 - 1, y1 + 1, 1, height - 2},
    };
    SDL_RenderFillRects(kit.renderer, sides, 4);
    return 0;
}

// Circles are built from horizontal spans, one per row, so no pixel is drawn
// twice: a blended circle has an even opacity.
int PaintCircle(int x, int y, int radius, KitColor color, int fill, int thickness) {
    if (Recording())
        Record("PaintCircle",
               {double(x), double(y), double(radius), double(color), double(fill), double(thickness)});
    if (radius < 0 || !CanDraw()) return 0;
    if (x + radius < 0 || x - radius >= kScreenWidth || y + radius < 0 || y - radius >= kScreenHeight)
        return 0;
    SettleClear();
    const SDL_Rect bounds{x - radius, y - radius, 2 * radius + 1, 2 * radius + 1};
    PayOwedBackdrop(&bounds);
    SetShapeColor(color);
    // Half-width of the circle's row dy, for a circle of radius r.
    auto halfWidth = [](int r, int dy) {
        if (r < 0 || dy > r || dy < -r) return -1;
        long long limit = static_cast<long long>(r) * r + r;   // r^2 + r: rounder small circles
        long long rows = static_cast<long long>(dy) * dy;
        int w = static_cast<int>(std::sqrt(static_cast<double>(limit - rows)));
        while (w > 0 && static_cast<long long>(w) * w + rows > limit) --w;
        while (static_cast<long long>(w + 1) * (w + 1) + rows <= limit) ++w;
        return w;
    };
    for (int dy = -radius; dy <= radius; ++dy) {
        int outer = halfWidth(radius, dy);
        if (fill) {
            FillSpan(x - outer, x + outer, y + dy);
            continue;
        }
        // The ring: the row's pixels outside the circle one smaller, a band
        // one pixel wide around the radius.
        int inner = halfWidth(radius - 1, dy);
        if (inner < 0) {
            FillSpan(x - outer, x + outer, y + dy);
        } else if (inner < outer) {
            FillSpan(x - outer, x - inner - 1, y + dy);
            FillSpan(x + inner + 1, x + outer, y + dy);
        }
    }
    return 0;
}

int SetBlendMode(int mode, int value) {
    if (Recording()) Record("SetBlendMode", {double(mode), double(value)});
    kit.blend = mode == 1;
    kit.blendAlpha = kit.blend ? std::clamp(value, 0, 255) : 255;
    return 0;
}
