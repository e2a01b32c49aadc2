#!/usr/bin/env bash
# Sets the machine up, checks the sources' format (clang-format), builds
# everything and runs every test: the normal build, then the unit tests again
# under AddressSanitizer and UndefinedBehaviorSanitizer with the real window,
# then the fuzzers (the map reader's and the stage rules').
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
JOBS=${JOBS:-$(nproc)}

bash scripts/setup.sh
bash scripts/check_format.sh

export SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$ROOT/tests/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR" -j "$JOBS"
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS"

cmake -S . -B "$BUILD_DIR-asan" -DCMAKE_BUILD_TYPE=Debug -DQUORVANE_SANITIZE=ON
cmake --build "$BUILD_DIR-asan" -j "$JOBS"
ctest --test-dir "$BUILD_DIR-asan" --output-on-failure -j "$JOBS" -L unit
# The real window under the sanitizers: Escape ends it with 0 and no report,
# through the window surface and through a texture (the graphics driver), and
# with damaged tunes.
bash tests/window_smoke_test.sh "$BUILD_DIR-asan" "$ROOT"
QUORVANE_PRESENT=texture bash tests/window_smoke_test.sh "$BUILD_DIR-asan" "$ROOT"
bash tests/damaged_music_window_test.sh "$BUILD_DIR-asan" "$ROOT"

if [ -f tests/fuzz/run.sh ]; then
  bash tests/fuzz/run.sh "$BUILD_DIR-fuzz" "$ROOT"
fi
echo "All tests passed."
