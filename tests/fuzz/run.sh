#!/usr/bin/env bash
# Builds the fuzzers with clang in their own build folder and runs each for a
# bounded time, seeded with the rule fixtures and the stage maps: the map
# reader's target (from memory, fast) and the stage rules' target.
# Usage: tests/fuzz/run.sh BUILD_DIR SOURCE_DIR
#   QUORVANE_FUZZ_SECONDS: seconds for both together (default 60), split
#   between the map reader (QUORVANE_FUZZ_MAP_SECONDS, default a third) and the rules.
# Exits non-zero when an input crashes; the input is left in BUILD_DIR/fuzz-rules/artifacts.
set -euo pipefail
BUILD_DIR=$(realpath -m "$1")
SOURCE_DIR=$(realpath "$2")
SECONDS_TO_RUN=${QUORVANE_FUZZ_SECONDS:-60}
MAP_SECONDS=${QUORVANE_FUZZ_MAP_SECONDS:-$((SECONDS_TO_RUN / 3))}
RULES_SECONDS=$((SECONDS_TO_RUN - MAP_SECONDS))
FUZZ_BUILD="$BUILD_DIR/fuzz-rules"
mkdir -p "$BUILD_DIR"   # the logs lie beside the fuzzers' own build folder

cmake -S "$SOURCE_DIR/tests/fuzz" -B "$FUZZ_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >"$FUZZ_BUILD.configure.log" 2>&1 \
  || { cat "$FUZZ_BUILD.configure.log"; exit 1; }
cmake --build "$FUZZ_BUILD" -j"$(nproc)" >"$FUZZ_BUILD.build.log" 2>&1 \
  || { tail -50 "$FUZZ_BUILD.build.log"; exit 1; }

SEEDS="$FUZZ_BUILD/seeds"
WORK="$FUZZ_BUILD/work"
ARTIFACTS="$FUZZ_BUILD/artifacts"
rm -rf "$SEEDS" "$WORK"
mkdir -p "$SEEDS" "$WORK/mapdata" "$ARTIFACTS"
cp "$SOURCE_DIR"/tests/fixtures/rules/* "$SEEDS"/ 2>/dev/null || true
cp "$SOURCE_DIR"/assets/maps/*.txt "$SEEDS"/ 2>/dev/null || true

# Runs one target; its corpus persists between runs in the build folder.
fuzz() {
  local target=$1 seconds=$2
  local corpus="$FUZZ_BUILD/corpus-$target" log="$FUZZ_BUILD/$target.log"
  mkdir -p "$corpus"
  set +e
  (cd "$WORK" && "$FUZZ_BUILD/$target" -max_total_time="$seconds" -max_len=12000 \
    -dict="$SOURCE_DIR/tests/fuzz/rules.dict" -timeout=30 -print_final_stats=1 \
    -artifact_prefix="$ARTIFACTS/$target-" "$corpus" "$SEEDS") >"$log" 2>&1
  local status=$?
  set -e
  local runs
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  echo "$target: ${runs:-unknown} executions in about $seconds s, $(( ${runs:-0} / (seconds > 0 ? seconds : 1) )) a second (exit $status)"
  if [ "$status" -ne 0 ]; then
    grep -E 'ERROR|runtime error|SUMMARY|Test unit written' "$log" | head -40
    echo "full log: $log"
    exit "$status"
  fi
}

fuzz map_fuzzer "$MAP_SECONDS"
fuzz rules_fuzzer "$RULES_SECONDS"
