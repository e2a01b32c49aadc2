#!/usr/bin/env bash
# The maps under assets/maps/ are what tools/stagesearch/make_maps.py writes:
# the script is their source, so a map edited by hand, or a script changed
# without writing its maps again, fails here with the first line that differs.
# Usage: maps_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
SRC=$(cd "$2" && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
python3 "$SRC/tools/stagesearch/make_maps.py" --out "$WORK"
failures=0
for made in "$WORK"/*; do
  name=$(basename "$made")
  kept=$SRC/assets/maps/$name
  if [ ! -f "$kept" ]; then
    echo "FAIL: make_maps.py writes $name, which assets/maps/ does not hold"
    failures=$((failures + 1))
  elif ! where=$(cmp "$kept" "$made" 2>&1); then
    line=$(sed -n 's/.*line \([0-9]*\).*/\1/p' <<<"$where")
    echo "FAIL: assets/maps/$name differs from what make_maps.py writes, first on line ${line:-?}"
    failures=$((failures + 1))
  fi
done
for kept in "$SRC"/assets/maps/*; do
  [ -f "$WORK/$(basename "$kept")" ] || {
    echo "FAIL: assets/maps/$(basename "$kept") is not written by make_maps.py"
    failures=$((failures + 1))
  }
done
if [ "$failures" -ne 0 ]; then
  echo "Write the maps again: python3 tools/stagesearch/make_maps.py"
  exit 1
fi
echo "assets/maps/ is what make_maps.py writes."
