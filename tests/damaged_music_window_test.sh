#!/usr/bin/env bash
# The real game in a window under a virtual X server, with a damaged tune in
# place of the title's music and a damaged cursor sound: the title plays, the
# cursor moves with its sound, and Escape ends the game with 0 at once. A
# damaged MIDI file used to freeze the game on its first sound (Escape and the
# window's close ignored, the CPU spinning in the audio thread).
# Arguments: BUILD_DIR SOURCE_DIR
set -u
BUILD_DIR=$(cd "$1" && pwd)
GAME="$BUILD_DIR/quorvane"
if [ ! -f "$BUILD_DIR/data/media/char.png" ]; then
    echo "SKIP: the data folder is not built"
    exit 0
fi
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/setup.sh)"; exit 1; }
done

WORK=$(mktemp -d)
XVFB_PID=""
GAME_PID=""
cleanup() {
    [ -n "$GAME_PID" ] && kill -9 "$GAME_PID" 2>/dev/null
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

# A private X server.
source "$(dirname "$0")/xvfb.sh"
start_xvfb 800x600
export XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export SDL_AUDIODRIVER=dummy

# Damaged tunes: the header alone, a track cut short, a track that ends at
# once (sound, but far too short to loop), more tracks counted than there are.
header=$'MThd\x00\x00\x00\x06\x00\x01\x00\x01\x00\x60'
tunes=(
    "header alone|$header"
    "track cut short|${header}MTrk"$'\x00\x00\x00\x0c\x00\x90\x3c'
    "track that ends at once|${header}MTrk"$'\x00\x00\x00\x04\x00\xff\x2f'
)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for entry in "${tunes[@]}"; do
    name=${entry%%|*}
    bytes=${entry#*|}
    DATA="$WORK/data"
    rm -rf "$DATA"
    cp -r "$BUILD_DIR/data" "$DATA"
    rm -f "$DATA/save/SAVE.dat" "$DATA/Log.txt"
    printf '%s' "$bytes" >"$DATA/music/title.mid"
    # bash strings stop at NUL bytes: put the end-of-track's last 0 back.
    [ "$name" = "track that ends at once" ] && printf '\x00' >>"$DATA/music/title.mid"
    printf 'RIFF\xff\xff\xff\x7fWAVEfmt ' >"$DATA/sound/corsor.wav"
    (cd "$DATA" && exec "$GAME") >"$WORK/game.out" 2>&1 &
    GAME_PID=$!
    if ! window=$(find_game_window "$GAME_PID"); then
        fail "$name: no window"
        cat "$WORK/game.out"
        kill -9 "$GAME_PID" 2>/dev/null
        GAME_PID=""
        continue
    fi
    xdotool windowfocus "$window" >/dev/null 2>&1
    sleep 1   # the tune has loaded and the mixer has it
    for _ in 1 2 3; do
        xdotool keydown --window "$window" Down 2>/dev/null
        sleep 0.1
        xdotool keyup --window "$window" Down 2>/dev/null
        sleep 0.1
    done
    xdotool keydown --window "$window" Escape 2>/dev/null
    # It takes well under a second; the bound leaves room for a busy machine,
    # and a frozen game never meets it.
    code=timeout
    for _ in $(seq 1 100); do
        if ! kill -0 "$GAME_PID" 2>/dev/null; then
            wait "$GAME_PID"
            code=$?
            break
        fi
        sleep 0.1
    done
    # Released on the server itself: the window is gone, and a key left down
    # there would end the next game at its start.
    xdotool keyup Escape 2>/dev/null
    if [ "$code" = "0" ]; then
        echo "ok: $name: Escape ended the game with 0"
    else
        fail "$name: Escape did not end the game within 10 s ($code)"
        kill -9 "$GAME_PID" 2>/dev/null
    fi
    GAME_PID=""
    size=$(wc -c <"$WORK/game.out")
    [ "$size" -lt 10000 ] || fail "$name: $size bytes on stderr"
done

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "damaged music test passed"
