// Stands for a game source that reaches for SDL. The sdl_boundary tests build
// it with the game's settings and pass only when it fails on that include.
#include SDL_HEADER
#include "kit/kit.h"

int ProbeWindowFlags() { return SDL_WINDOW_SHOWN; }
