#!/usr/bin/env bash
# Every tool answers --help and -h with its usage on standard output, one line
# describing each of its options, and exits 0; an option it does not know
# prints the usage on standard error and exits 2.
set -uo pipefail
BUILD=$1
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail=0
problem() { echo "FAIL: $*"; fail=1; }

# A tool, then every option (or argument) its usage must describe.
while read -r tool options; do
  for ask in --help -h; do
    "$BUILD/$tool" "$ask" >"$WORK/out" 2>"$WORK/err"
    code=$?
    [ "$code" = 0 ] || problem "$tool $ask exits $code"
    [ -s "$WORK/err" ] && problem "$tool $ask writes to standard error"
    head -n 1 "$WORK/out" | grep -q "^usage: $tool " || problem "$tool $ask prints no usage line"
    # An option's line: indented, the option (after "-h, " for --help), at
    # most one word for its value, then two spaces and what it does.
    for option in $options --help; do
      grep -qE -- "^ +(-h, )?$option( [^ ]+)?  +[^ ]" "$WORK/out" ||
        problem "$tool $ask describes no $option"
    done
  done
  "$BUILD/$tool" --no-such-option >"$WORK/out" 2>"$WORK/err"
  code=$?
  [ "$code" = 2 ] || problem "$tool with an unknown option exits $code"
  [ -s "$WORK/out" ] && problem "$tool with an unknown option writes to standard output"
  grep -q "^usage: $tool " "$WORK/err" || problem "$tool with an unknown option prints no usage"
done <<'TOOLS'
quorvane-replay --data --input --frames --trace --kit-trace --shot --seed --args --mix --mix-part
quorvane-assetgen --assets --out --contact-sheet
quorvane-stagesearch --data --prefix --out --beam --step --max-frames --star-weight --per-cell --novelty --keys --waypoints --allow-falls --quiet --explore --budget --grain --window --lead
quorvane-mixmeter MIX.wav MUSIC.wav EFFECTS.wav
TOOLS

# An option given without its value is named as such, not taken for an
# unknown one: exit 2 and the usage on standard error.
while read -r tool option; do
  "$BUILD/$tool" "$option" >"$WORK/out" 2>"$WORK/err"
  code=$?
  [ "$code" = 2 ] || problem "$tool $option without a value exits $code"
  grep -q -- "$option needs a value" "$WORK/err" || problem "$tool $option without a value: $(head -n 1 "$WORK/err")"
  grep -q "^usage: $tool " "$WORK/err" || problem "$tool $option without a value prints no usage"
done <<'VALUED'
quorvane-replay --data
quorvane-assetgen --assets
quorvane-assetgen --contact-sheet
quorvane-stagesearch --out
VALUED
exit $fail
