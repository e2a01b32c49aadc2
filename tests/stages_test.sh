#!/usr/bin/env bash
# The six stages and the title backdrop: their files are well formed, every
# kind of cell is used, and every stage is proved beatable by replaying the
# checked-in input scripts under tests/stages/ through the real game:
#   - each stage from the free-play list to its goal, with a stopwatch between
#     60 and 90 per cent of the stage's written limit;
#   - a whole game in hard mode and one in the third mode, from the title
#     through all six stages to the ending, with each stage's tally, the final
#     score and the save file's bytes as recorded in tests/stages/game-mode*.txt.
# Usage: stages_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
BUILD=$(cd "$1" && pwd)
SRC=$(cd "$2" && pwd)
REPLAY=$BUILD/quorvane-replay
STAGES=$SRC/tests/stages
DATA=$BUILD/data
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# A fresh copy of the data folder for one run; with "unlocked", a save file
# whose best score opens stages 5 and 6 of the list.
fresh_data() {
  local dir=$WORK/$1
  rm -rf "$dir"
  cp -r "$DATA" "$dir"
  rm -f "$dir/save/SAVE.dat"
  if [ "${2:-}" = unlocked ]; then
    printf '\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' > "$dir/save/SAVE.dat"
  fi
  echo "$dir"
}

field() {   # field NAME < trace line
  tr ' ' '\n' | sed -n "s/^$1=//p" | head -n 1
}

map_line() {   # map_line FILE N: line N of a map without its CR
  sed -n "${2}p" "$1" | tr -d '\r'
}

# The game's legend of cell kinds, one line a kind: "CELL SOLID RULE LOOK MADE_IN_PLAY".
legend() {
  LC_ALL=C sed -n "s/^ *{'\(.\)', *\(true\|false\), *CellRule::\([A-Za-z]*\), *CellLook::\([A-Za-z]*\), *[0-9]*, *\(true\|false\)}.*/\1 \2 \3 \4 \5/p" \
    "$SRC/game/cell_kinds.h"
}
solid=$(legend | awk '$2 == "true" { printf "%s", $1 }')
ground=$(legend | awk '$4 == "Ground" { printf "%s", $1 }')
[ -n "$solid" ] && [ -n "$ground" ] || { echo "FAIL: no legend in game/cell_kinds.h"; exit 1; }

# ---- the files --------------------------------------------------------------
maps=()
for n in 1 2 3 4 5 6; do maps+=("$DATA/mapdata/stage0$n.txt"); done
maps+=("$DATA/media/title.txt")
for f in "${maps[@]}"; do
  [ -f "$f" ] || { fail "$f is missing"; continue; }
  cmp -s "$f" "$SRC/assets/maps/$(basename "$f")" || fail "$f differs from its source"
  # 22 lines, each ending in CR LF; rows of exactly 400 cells.
  bad=$(LC_ALL=C awk '
    { if (substr($0, length($0), 1) != "\r") print "line " NR " does not end in CR LF"
      if (NR <= 20 && length($0) != 401) print "row " NR " has " length($0) - 1 " cells"
      if ((NR == 21 || NR == 22) && $0 !~ /^[0-9]+\r$/) print "line " NR " is not a number" }
    END { if (NR != 22) print NR " lines" }' "$f")
  [ -z "$bad" ] || fail "$(basename "$f"): $bad"
  [ "$(tail -c 2 "$f" | od -An -c | tr -d ' ')" = '\r\n' ] || fail "$(basename "$f") does not end in CR LF"
  limit=$(map_line "$f" 22)
  [ "$limit" -gt 0 ] && [ "$limit" -lt 9999 ] || [ "$(basename "$f")" = title.txt ] ||
    fail "$(basename "$f"): limit $limit is not below 9999"
  # Every warp entry has its pipe right below it.
  bad=$(LC_ALL=C awk 'NR <= 20 { row[NR] = $0 }
    END { for (r = 1; r < 20; r++) for (c = 1; c <= 400; c++)
            if (substr(row[r], c, 1) == "!" && substr(row[r + 1], c, 1) != "#")
              print "entry without pipe at column " c - 1 " row " r - 1 }' "$f")
  [ -z "$bad" ] || fail "$(basename "$f"): $bad"
  # Launchers that would hold a player for good (the title's player never
  # moves): one that throws downward must have no solid cell under it or under
  # its throw's first step, or the player lands there, still on it, and is
  # thrown again and again; the hold launcher '5' sits behind a '6' in a
  # barrel whose wall rises to the top, so no one comes down at its mouth.
  if [ "$(basename "$f")" != title.txt ]; then
    bad=$(LC_ALL=C awk -v solid="$solid" -v ground="$ground" 'NR <= 20 { row[NR] = $0 }
      END { for (r = 1; r <= 20; r++) for (c = 1; c <= 400; c++) {
              ch = substr(row[r], c, 1)
              if (ch == "1" || ch == "2" || ch == "3") {
                from = (ch == "1") ? c - 1 : c; to = (ch == "3") ? c + 1 : c
                for (k = from; k <= to; k++)
                  if (r < 20 && k >= 1 && k <= 400 && index(solid, substr(row[r + 1], k, 1)) > 0)
                    print "launcher " ch " throws into the ground at column " c - 1 " row " r - 1
              }
              if (ch == "5") {
                ok = c > 1 && r < 20 && substr(row[r], c - 1, 1) == "6"
                for (k = c - 1; k <= c && ok; k++) {
                  if (index(ground, substr(row[r + 1], k, 1)) == 0) ok = 0
                  for (rr = 1; rr < r; rr++) if (index(ground, substr(row[rr], k, 1)) == 0) ok = 0
                }
                if (!ok) print "hold launcher open at column " c - 1 " row " r - 1
              } } }' "$f")
    [ -z "$bad" ] || fail "$(basename "$f"): $bad"
  fi
  LC_ALL=C head -n 20 "$f" | grep -q A || fail "$(basename "$f") has no start cell"
done
# Background kinds 0 to 5, one for each stage.
kinds=$(for n in 1 2 3 4 5 6; do map_line "$DATA/mapdata/stage0$n.txt" 21; done | sort | tr '\n' ' ')
[ "$kinds" = "0 1 2 3 4 5 " ] || fail "background kinds of the stages: $kinds"
# Stage 1 starts a timed game at (16, 480): ground under row 15 at the left.
row16=$(sed -n 17p "$DATA/mapdata/stage01.txt")
g1=${row16:0:1} g2=${row16:1:1}
if [ -z "$g1" ] || [ -z "$g2" ] || [[ $ground != *"$g1"* ]] || [[ $ground != *"$g2"* ]]; then
  fail "stage 1 has no ground under its how-to start"
fi
# Every kind of cell of the legend is used in some stage, but open air and
# the kinds that only play makes (what crumble blocks become).
cells=$(for n in 1 2 3 4 5 6; do head -n 20 "$DATA/mapdata/stage0$n.txt"; done)
for ch in $(legend | awk '$1 != "." && $5 == "false" { print $1 }'); do
  grep -qF -- "$ch" <<<"$cells" || fail "no stage uses the cell '$ch'"
done

# ---- each stage from the free-play list --------------------------------------
for n in 1 2 3 4 5 6; do
  script=$STAGES/stage0$n.txt
  [ -f "$script" ] || { fail "stage $n has no script"; continue; }
  dir=$(fresh_data "free$n" unlocked)
  { bash "$STAGES/prefix.sh" select "$n"; cat "$script"; echo "2 -"; } > "$WORK/free$n.txt"
  last=$("$REPLAY" --data "$dir" --input "$WORK/free$n.txt")
  s=$(field scene <<<"$last")
  idx=$(field stageCursor <<<"$last")
  t=$(field elapsedFrames <<<"$last")
  limit=$(map_line "$DATA/mapdata/stage0$n.txt" 22)
  if [ "$s" != 2 ] || [ "$idx" != $((n - 1)) ]; then
    fail "stage $n: the script does not reach the goal (scene $s, stage $((idx + 1)))"
    continue
  fi
  pct=$((t * 100 / limit))
  echo "stage $n: goal after $t frames, limit $limit ($pct%)"
  if [ $((t * 10)) -lt $((limit * 6)) ] || [ $((t * 10)) -gt $((limit * 9)) ]; then
    fail "stage $n: stopwatch $t is not within 60 to 90 per cent of the limit $limit"
  fi
done

# ---- whole games --------------------------------------------------------------
# The tally of each stage as the stage clear shows it, then the best scores and
# the save file after the ending.
for mode in 1 2; do
  dir=$(fresh_data "game$mode")
  {
    bash "$STAGES/prefix.sh" game "$mode"
    cat "$STAGES/game-stage01.txt"
    for n in 2 3 4 5 6; do
      echo "1 Space   # goal: on to the tally"
      echo "1 -"
      echo "1 Z       # the next stage"
      cat "$STAGES/stage0$n.txt"
    done
    echo "1 Space"
    echo "1 -"
    echo "1 Z       # the final tally: on to the ending"
    echo "3 -"
  } > "$WORK/game$mode.txt"
  "$REPLAY" --data "$dir" --input "$WORK/game$mode.txt" --trace > "$WORK/game$mode.trace"
  summary=$(LC_ALL=C awk '
    { for (i = 1; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] } }
    v["scene"] == 6 && !(v["stageIndex"] in seen) {
      seen[v["stageIndex"]] = 1
      printf "stage %d timeLeft %d stars %d total %d score %d\n", v["stageIndex"] + 1,
             v["timeLeft"], v["stars"], v["totalScore"], v["timeLeft"] + 10 * v["stars"] + v["totalScore"]
    }
    END { printf "end scene %s hiScore %s\n", v["scene"], v["hiScore"] }' "$WORK/game$mode.trace")
  bytes=$(od -An -tx1 "$dir/save/SAVE.dat" 2>/dev/null | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')
  actual=$(printf '%s\nsave %s\n' "$summary" "$bytes")
  echo "$actual" | sed "s/^/mode $mode: /"
  expected=$(grep -v '^#' "$STAGES/game-mode$mode.txt" || true)
  [ "$actual" = "$expected" ] || {
    fail "whole game in mode $mode differs from tests/stages/game-mode$mode.txt"
    diff <(echo "$expected") <(echo "$actual") || true
  }
  # The save file holds the final score, little-endian, in the mode's slot.
  final=$(awk '/^stage 6 /{ print $NF }' <<<"$summary")
  if [ -n "$final" ]; then
    want=""
    for slot in 0 1 2; do
      v=0
      [ "$slot" = "$mode" ] && v=$final
      want+=$(printf '%02x %02x %02x %02x ' $((v & 255)) $(((v >> 8) & 255)) $(((v >> 16) & 255)) $(((v >> 24) & 255)))
    done
    [ "$bytes" = "${want% }" ] || fail "mode $mode: save file $bytes, expected ${want% }"
  else
    fail "mode $mode: the game did not reach the final tally"
  fi
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "All stage proofs passed."
