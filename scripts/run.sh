#!/usr/bin/env bash
# Sets the machine up, builds the game and runs it from its data folder.
# Arguments are passed on to the game ("-f" for full screen).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}

bash scripts/setup.sh
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_TESTS=OFF -DQUORVANE_BENCH=OFF
cmake --build "$BUILD_DIR" -j "$(nproc)" --target quorvane data
cd "$BUILD_DIR/data"
exec "$BUILD_DIR/quorvane" "$@"
