#!/usr/bin/env bash
# The game knows only the kit: no SDL header, no wall clock, no platform
# calls outside kit/. Tools, tests and benchmarks may include both.
set -euo pipefail
SRC=${2:-$(dirname "$0")/..}
cd "$SRC"
fail=0
if grep -rnE '#\s*include\s*[<"](SDL|SDL2/)' game/; then
  echo "SDL included in game/"; fail=1
fi
if grep -rnE '#\s*include\s*<(chrono|ctime|time\.h|sys/time\.h|thread)>' game/; then
  echo "clock or thread headers in game/"; fail=1
fi
# Files and everything else of the operating system go through the kit too.
if grep -rnE '#\s*include\s*[<"](fcntl|unistd|dirent|dlfcn|poll|pthread|signal|termios|windows|io)\.h[>"]|#\s*include\s*[<"](sys|linux|asm)/|#\s*include\s*<(filesystem|fstream|csignal)>' game/; then
  echo "platform headers in game/"; fail=1
fi
if grep -rnE 'kit_headless\.h' game/; then
  echo "game/ includes the headless controls"; fail=1
fi
# The window benchmark's floor is a bare SDL2 program on purpose: it
# measures what SDL2 alone costs, beside the game.
if grep -rnE '#\s*include\s*[<"](SDL|SDL2/)' tools/ tests/ bench/ 2>/dev/null | grep -v '^bench/window_floor\.c:'; then
  echo "SDL included outside kit/"; fail=1
fi
exit $fail
