#!/usr/bin/env bash
# The stage proofs heard through the game's mixer: each run of
# tests/stages_test.sh written by `quorvane-replay --mix`, with its music and
# its effects alone, and measured by quorvane-mixmeter. No sample of any run
# clips, and the effects' loudest moments (short-term loudness, 3 s) stand
# within a window above the music. Prints the figures of every run.
# Usage: mix_test.sh BUILD_DIR SOURCE_DIR
# QUORVANE_MIX_STEMS=1 measures the music and the effects of the whole games
# too (slower; for figures).
set -euo pipefail
BUILD=$(cd "$1" && pwd)
SRC=$(cd "$2" && pwd)
REPLAY=$BUILD/quorvane-replay
METER=$BUILD/quorvane-mixmeter
STAGES=$SRC/tests/stages
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
# The effects over the music at their loudest, in LU.
MARGIN_LOW=1
MARGIN_HIGH=8
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

field() {   # field NAME < figures line
  tr ' ' '\n' | sed -n "s/^$1=//p" | head -n 1
}

# The input of a run, as the stage proofs assemble it.
script_of() {
  case $1 in
    free*)
      bash "$STAGES/prefix.sh" select "${1#free}"
      cat "$STAGES/stage0${1#free}.txt"
      echo "2 -" ;;
    game*)
      bash "$STAGES/prefix.sh" game "${1#game}"
      cat "$STAGES/game-stage01.txt"
      for n in 2 3 4 5 6; do echo "1 Space"; echo "1 -"; echo "1 Z"; cat "$STAGES/stage0$n.txt"; done
      echo "1 Space"; echo "1 -"; echo "1 Z"; echo "3 -" ;;
  esac
}

# mix RUN PART: writes $WORK/RUN.PART.wav from a fresh data folder.
mix() {
  local dir=$WORK/$1.$2
  rm -rf "$dir"
  cp -r "$BUILD/data" "$dir"
  rm -f "$dir/save/SAVE.dat"
  case $1 in free*)
    printf '\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' > "$dir/save/SAVE.dat" ;;
  esac
  "$REPLAY" --data "$dir" --input "$WORK/$1.txt" --mix "$WORK/$1.$2.wav" --mix-part "$2" > /dev/null
  rm -rf "$dir"
}

runs=(free1 free2 free3 free4 free5 free6 game1 game2)
for run in "${runs[@]}"; do
  script_of "$run" > "$WORK/$run.txt"
  # The whole games play the same stages again: their mix alone is checked.
  parts=(all)
  case $run:${QUORVANE_MIX_STEMS:-} in free*|*:1) parts+=(music effects) ;; esac
  for part in "${parts[@]}"; do mix "$run" "$part"; done
  if [ "${#parts[@]}" = 3 ]; then
    figures=$("$METER" "$WORK/$run.all.wav" "$WORK/$run.music.wav" "$WORK/$run.effects.wav")
  else
    figures=$("$METER" "$WORK/$run.all.wav")
  fi
  echo "$run: $figures"
  rm -f "$WORK/$run".*.wav
  clipped=$(field clipped <<<"$figures")
  [ "$clipped" = 0 ] || fail "$run: $clipped samples clip"
  margin=$(field margin <<<"$figures")
  if [ -n "$margin" ] && [ "$margin" != none ]; then
    awk -v m="$margin" -v lo="$MARGIN_LOW" -v hi="$MARGIN_HIGH" 'BEGIN { exit !(m >= lo && m <= hi) }' ||
      fail "$run: the effects stand $margin LU over the music at their loudest, not $MARGIN_LOW to $MARGIN_HIGH"
  fi
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "No run clips; the effects stand $MARGIN_LOW to $MARGIN_HIGH LU over the music."
