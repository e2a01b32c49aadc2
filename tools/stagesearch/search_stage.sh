#!/bin/bash
# Finds a free-play script for one stage with quorvane-stagesearch and writes
# it to tests/stages/stageNN.txt.
#   tools/stagesearch/search_stage.sh BUILD_DIR N [stagesearch options...]
# Stage 1 of a timed game (the how-to start) is searched with N = game1.
set -euo pipefail
build=$(cd "$1" && pwd)
stage=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$build/data" "$work/data"
# A best score unlocks stages 5 and 6 in the list.
printf '\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' > "$work/data/save/SAVE.dat"
if [ "$stage" = game1 ]; then
  "$root/tests/stages/prefix.sh" game 1 > "$work/prefix.txt"
  out="$root/tests/stages/game-stage01.txt"
else
  "$root/tests/stages/prefix.sh" select "$stage" > "$work/prefix.txt"
  out="$root/tests/stages/stage0$stage.txt"
fi
# Per stage: the keys worth trying and the places the search must be led to
# (launchers whose ride starts by going back or up, the warp entry).
keys="Right,Right+Z,-,Left,Left+Z,Z"
waypoints=""
case $stage in
  3) waypoints="320:420,560:288,5632:352,5760:480,9984:512,10240:288" ;;
  4) keys="Right,Right+Z,-,Left,Left+Z,Z,Up,Down,Right+Down" ;;
  5) waypoints="2112:352,warp" ;;
  6) keys="Right,Right+Z,-,Left,Left+Z,Z,Up,Down,Right+Down"
     waypoints="2432:288,2620:96,warp" ;;
esac
"$build/quorvane-stagesearch" --data "$work/data" --prefix "$work/prefix.txt" --out "$out" \
  --keys "$keys" ${waypoints:+--waypoints "$waypoints"} "$@"
