#!/usr/bin/env bash
# Builds the stage-rules fuzzer with clang in its own build folder and runs it
# for a bounded time, seeded with the rule fixtures and the stage maps.
# Usage: tests/fuzz/run.sh BUILD_DIR SOURCE_DIR   (QUORVANE_FUZZ_SECONDS, default 60)
# Exits non-zero when an input crashes; the input is left in BUILD_DIR/fuzz-rules/artifacts.
set -euo pipefail
BUILD_DIR=$(realpath -m "$1")
SOURCE_DIR=$(realpath "$2")
SECONDS_TO_RUN=${QUORVANE_FUZZ_SECONDS:-60}
FUZZ_BUILD="$BUILD_DIR/fuzz-rules"
mkdir -p "$BUILD_DIR"   # the logs lie beside the fuzzer's own build folder

cmake -S "$SOURCE_DIR/tests/fuzz" -B "$FUZZ_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >"$FUZZ_BUILD.configure.log" 2>&1 \
  || { cat "$FUZZ_BUILD.configure.log"; exit 1; }
cmake --build "$FUZZ_BUILD" -j"$(nproc)" >"$FUZZ_BUILD.build.log" 2>&1 \
  || { tail -50 "$FUZZ_BUILD.build.log"; exit 1; }

SEEDS="$FUZZ_BUILD/seeds"
CORPUS="$FUZZ_BUILD/corpus"
WORK="$FUZZ_BUILD/work"
ARTIFACTS="$FUZZ_BUILD/artifacts"
rm -rf "$SEEDS" "$WORK"
mkdir -p "$SEEDS" "$CORPUS" "$WORK/mapdata" "$ARTIFACTS"
cp "$SOURCE_DIR"/tests/fixtures/rules/* "$SEEDS"/ 2>/dev/null || true
cp "$SOURCE_DIR"/assets/maps/*.txt "$SEEDS"/ 2>/dev/null || true

LOG="$FUZZ_BUILD/fuzz.log"
set +e
(cd "$WORK" && "$FUZZ_BUILD/rules_fuzzer" -max_total_time="$SECONDS_TO_RUN" -max_len=12000 \
  -dict="$SOURCE_DIR/tests/fuzz/rules.dict" -timeout=30 -print_final_stats=1 -artifact_prefix="$ARTIFACTS/" "$CORPUS" "$SEEDS") >"$LOG" 2>&1
status=$?
set -e

runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$LOG" | grep -o '[0-9]*$' | tail -1)
echo "rules fuzzer: ${runs:-unknown} executions in about ${SECONDS_TO_RUN} s (exit $status)"
if [ "$status" -ne 0 ]; then
  grep -E 'ERROR|runtime error|SUMMARY|Test unit written' "$LOG" | head -40
  echo "full log: $LOG"
  exit "$status"
fi
