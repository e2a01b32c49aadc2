/* The floor of the window benchmark: the least an SDL2 program can do to
 * show a changing 640 x 480 picture at 60 frames a second, through the window
 * surface with SDL's framebuffer acceleration off. Writes the monotonic time
 * of each present to QUORVANE_FRAME_TIMES as the game does. */
#include <SDL.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static int64_t now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

int main(void) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window =
        SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480, 0);
    if (!window) return 1;
    const char* path = getenv("QUORVANE_FRAME_TIMES");
    FILE* times = path ? fopen(path, "ab") : NULL;
    const int64_t frame = 1000000000 / 60;
    int64_t deadline = now_ns();
    for (unsigned n = 0;; ++n) {
        SDL_Event event;
        int quit = 0;
        while (SDL_PollEvent(&event)) quit |= event.type == SDL_QUIT;
        if (quit) break;
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        if (!surface) break;
        for (int y = 0; y < surface->h; ++y) {
            Uint32* row = (Uint32*)((Uint8*)surface->pixels + y * surface->pitch);
            for (int x = 0; x < surface->w; ++x)
                row[x] = (Uint32)(((x + n) & 255) << 16 | ((y + n) & 255) << 8 | (n & 255));
        }
        int64_t wait = deadline - now_ns();
        if (wait > 0) {
            struct timespec t = {wait / 1000000000, wait % 1000000000};
            nanosleep(&t, NULL);
        }
        SDL_UpdateWindowSurface(window);
        int64_t shown = now_ns();
        deadline = shown - deadline > frame / 2 ? shown + frame : deadline + frame;
        if (times) fwrite(&shown, sizeof shown, 1, times);
    }
    if (times) fclose(times);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
