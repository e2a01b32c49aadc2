#!/bin/bash
# Walks one stage with quorvane-stagesearch --explore and writes its report:
# states that hold the player for good (HOLD), standing places from which the
# goal cannot be reached without dying (DEAD-END), stars that nothing takes.
#   tools/stagesearch/check_traps.sh BUILD_DIR N REPORT [X0:X1]
# With X0:X1 only that part of the stage is walked (leaving it counts as a way
# on), led there by the stage's proof tests/stages/stageNN.txt: long stages
# with many crumble blocks are checked part by part, with some overlap.
set -euo pipefail
build=$(cd "$1" && pwd)
stage=$2
report=$(realpath -m "$3")
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$build/data" "$work/data"
printf '\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' > "$work/data/save/SAVE.dat"
"$root/tests/stages/prefix.sh" select "$stage" > "$work/prefix.txt"
window=()
if [ -n "${4:-}" ]; then window=(--window "$4" --lead "$root/tests/stages/stage0$stage.txt"); fi
"$build/quorvane-stagesearch" --data "$work/data" --prefix "$work/prefix.txt" --explore "$report" \
  --keys "-,Left,Right,Z,Left+Z,Right+Z,Down,Up" --budget 3000000 "${window[@]}"
