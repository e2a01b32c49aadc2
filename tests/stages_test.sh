#!/usr/bin/env bash
# The six stages and the title backdrop: their files are well formed, every
# kind of cell is used, and every stage is proved beatable by replaying the
# checked-in input scripts under tests/stages/ through the real game:
#   - each stage from the free-play list to its goal, with a stopwatch between
#     60 and 90 per cent of the stage's written limit;
#   - a whole game in hard mode and one in the third mode, from the title
#     through all six stages to the ending, with each stage's tally, the final
#     score and the save file's bytes as recorded in tests/stages/game-mode*.txt.
# Each proof's run must also follow its recorded trace frame by frame
# (tests/stages/sums/, per-frame checksums); the first frame and field that
# leave it are reported.
# Usage: stages_test.sh BUILD_DIR SOURCE_DIR [CASE]
#   CASE: files, stageNN or game-modeM (one proof, as ctest -R runs it); all
#   of them when left out. With QUORVANE_RECORD=1 in the environment a proof
#   records its trace and, for a whole game, its tally, instead of comparing;
#   with QUORVANE_TRACE_DIR=DIR it leaves each run's whole trace in DIR.
set -euo pipefail
BUILD=$(cd "$1" && pwd)
SRC=$(cd "$2" && pwd)
CASE=${3:-all}
REPLAY=$BUILD/quorvane-replay
STAGES=$SRC/tests/stages
DATA=$BUILD/data
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
SUMS=$STAGES/sums
RECORD=${QUORVANE_RECORD:-}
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
  awk -v name="$1=" '{ for (i = 1; i <= NF; i++) if (index($i, name) == 1) { print substr($i, length(name) + 1); exit } }'
}

map_line() {   # map_line FILE N: line N of a map without its CR
  sed -n "${2}p" "$1" | tr -d '\r'
}

# The number of stages, as the game counts them.
STAGE_COUNT=$(sed -n 's/^constexpr int kStages = \([0-9]*\);.*/\1/p' "$SRC/game/stage_start.h")
[ -n "$STAGE_COUNT" ] || { echo "FAIL: no stage count in game/stage_start.h"; exit 1; }

# The game's legend of cell kinds, one line a kind: "CELL SOLID RULE LOOK MADE_IN_PLAY".
legend() {
  LC_ALL=C sed -n "s/^ *{'\(.\)', *\(true\|false\), *CellRule::\([A-Za-z]*\), *CellLook::\([A-Za-z]*\), *[0-9]*, *\(true\|false\)}.*/\1 \2 \3 \4 \5/p" \
    "$SRC/game/cell_kinds.h"
}
solid=$(legend | awk '$2 == "true" { printf "%s", $1 }')
ground=$(legend | awk '$4 == "Ground" { printf "%s", $1 }')
[ -n "$solid" ] && [ -n "$ground" ] || { echo "FAIL: no legend in game/cell_kinds.h"; exit 1; }

# The run against its recorded per-frame checksums, first, so that a proof
# that no longer holds says where its run left the recorded one.
check_trace() {   # check_trace NAME TRACE
  local sums=$SUMS/$1.sums where
  if [ -n "${QUORVANE_TRACE_DIR:-}" ]; then
    mkdir -p "$QUORVANE_TRACE_DIR"
    cp "$2" "$QUORVANE_TRACE_DIR/$1.trace"
  fi
  [ -z "$RECORD" ] || return 0
  if [ ! -f "$sums" ]; then
    fail "$1: no recorded trace; record it with QUORVANE_RECORD=1 ctest -R $1"
  elif ! where=$(python3 "$STAGES/trace_sums.py" check "$2" "$sums"); then
    fail "$1 leaves its recorded trace at $where"
    echo "  (if the change is meant, record again: QUORVANE_RECORD=1 ctest --test-dir BUILD_DIR -R $1)"
  fi
}

# When recording, the checksums of a proof that holds, written afresh.
record_trace() {   # record_trace NAME TRACE FAILURES_BEFORE
  local sums=$SUMS/$1.sums
  [ -n "$RECORD" ] && [ "$failures" -eq "$3" ] || return 0
  mkdir -p "$SUMS"
  python3 "$STAGES/trace_sums.py" record "$2" "$sums"
  echo "$1: recorded $(($(grep -vc '^#' "$sums") - 1)) frames in tests/stages/sums/$1.sums"
}

# ---- each stage from the free-play list --------------------------------------
prove_stage() {   # prove_stage N
  local n=$1 name script dir last s idx t limit pct before=$failures
  name=$(printf 'stage%02d' "$n")
  script=$STAGES/$name.txt
  [ -f "$script" ] || { fail "stage $n has no script"; return; }
  dir=$(fresh_data "free$n" unlocked)
  { bash "$STAGES/prefix.sh" select "$n"; cat "$script"; echo "2 -"; } > "$WORK/free$n.txt"
  "$REPLAY" --data "$dir" --input "$WORK/free$n.txt" --trace > "$WORK/free$n.trace"
  check_trace "$name" "$WORK/free$n.trace"
  last=$(tail -n 1 "$WORK/free$n.trace")
  s=$(field scene <<<"$last")
  idx=$(field stageCursor <<<"$last")
  t=$(field elapsedFrames <<<"$last")
  limit=$(map_line "$DATA/mapdata/$name.txt" 22)
  if [ "$s" != 2 ] || [ "$idx" != $((n - 1)) ]; then
    fail "stage $n: the script does not reach the goal (scene $s, stage $((idx + 1)))"
    return
  fi
  pct=$((t * 100 / limit))
  echo "stage $n: goal after $t frames, limit $limit ($pct%)"
  if [ $((t * 10)) -lt $((limit * 6)) ] || [ $((t * 10)) -gt $((limit * 9)) ]; then
    fail "stage $n: stopwatch $t is not within 60 to 90 per cent of the limit $limit"
  fi
  record_trace "$name" "$WORK/free$n.trace" "$before"
}

# ---- whole games --------------------------------------------------------------
# The tally of each stage as the stage clear shows it, then the best scores and
# the save file after the ending.
prove_game() {   # prove_game MODE
  local mode=$1 dir summary bytes actual expected final want slot v script before=$failures
  local recorded=$STAGES/game-mode$mode.txt
  dir=$(fresh_data "game$mode")
  {
    bash "$STAGES/prefix.sh" game "$mode"
    cat "$STAGES/game-stage01.txt"
    for script in "${LATER_STAGES[@]}"; do
      echo "1 Space   # goal: on to the tally"
      echo "1 -"
      echo "1 Z       # the next stage"
      cat "$script"
    done
    echo "1 Space"
    echo "1 -"
    echo "1 Z       # the final tally: on to the ending"
    echo "3 -"
  } > "$WORK/game$mode.txt"
  "$REPLAY" --data "$dir" --input "$WORK/game$mode.txt" --trace > "$WORK/game$mode.trace"
  check_trace "game-mode$mode" "$WORK/game$mode.trace"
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
  if [ -n "$RECORD" ]; then
    { grep '^#' "$recorded" 2>/dev/null || true; echo "$actual"; } > "$WORK/recorded.txt"
    cp "$WORK/recorded.txt" "$recorded"
  fi
  expected=$(grep -v '^#' "$recorded" || true)
  [ "$actual" = "$expected" ] || {
    fail "whole game in mode $mode differs from tests/stages/game-mode$mode.txt"
    diff <(echo "$expected") <(echo "$actual") || true
  }
  # The save file holds the final score, little-endian, in the mode's slot.
  final=$(awk -v last="${#STAGE_SCRIPTS[@]}" '$1 == "stage" && $2 == last { print $NF }' <<<"$summary")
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
  record_trace "game-mode$mode" "$WORK/game$mode.trace" "$before"
}

finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
  fi
  echo "All stage proofs passed."
  exit 0
}

# The proofs, one script a stage; a whole game plays stage 1 from the how-to
# page's start (game-stage01.txt), then the free-play scripts of the others.
STAGE_SCRIPTS=("$STAGES"/stage[0-9][0-9].txt)
LATER_STAGES=("${STAGE_SCRIPTS[@]:1}")

case $CASE in
  stage[0-9][0-9]) prove_stage $((10#${CASE#stage})); finish ;;
  game-mode[0-9]) prove_game "${CASE#game-mode}"; finish ;;
  files | all) ;;
  *) echo "unknown case $CASE (files, stageNN, game-modeM)"; exit 2 ;;
esac

# ---- the files --------------------------------------------------------------
maps=()
for n in $(seq 1 "$STAGE_COUNT"); do maps+=("$DATA/mapdata/stage0$n.txt"); done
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
  # (awk reads the whole file: grep -q behind a pipe may close it early, and
  # the writer's broken pipe fails the pipeline.)
  LC_ALL=C awk 'NR <= 20 && /A/ { found = 1 } END { exit !found }' "$f" ||
    fail "$(basename "$f") has no start cell"
done
# Background kinds 0 to 5, one for each stage.
kinds=$(for n in $(seq 1 "$STAGE_COUNT"); do map_line "$DATA/mapdata/stage0$n.txt" 21; done | sort | tr '\n' ' ')
[ "$kinds" = "$(seq 0 $((STAGE_COUNT - 1)) | tr '\n' ' ')" ] || fail "background kinds of the stages: $kinds"
# Stage 1 starts a timed game at (16, 480): ground under row 15 at the left.
row16=$(sed -n 17p "$DATA/mapdata/stage01.txt")
g1=${row16:0:1} g2=${row16:1:1}
if [ -z "$g1" ] || [ -z "$g2" ] || [[ $ground != *"$g1"* ]] || [[ $ground != *"$g2"* ]]; then
  fail "stage 1 has no ground under its how-to start"
fi
# Every kind of cell of the legend is used in some stage, but open air and
# the kinds that only play makes (what crumble blocks become).
cells=$(for n in $(seq 1 "$STAGE_COUNT"); do head -n 20 "$DATA/mapdata/stage0$n.txt"; done)
for ch in $(legend | awk '$1 != "." && $5 == "false" { print $1 }'); do
  grep -qF -- "$ch" <<<"$cells" || fail "no stage uses the cell '$ch'"
done

[ "$CASE" = files ] && finish
for script in "${STAGE_SCRIPTS[@]}"; do
  n=$(basename "$script" .txt)
  prove_stage $((10#${n#stage}))
done
for mode in 1 2; do prove_game "$mode"; done
finish
