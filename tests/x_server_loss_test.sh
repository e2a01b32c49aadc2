#!/usr/bin/env bash
# The X server goes away under the running game (xvfb-run killed, a remote
# session dropped): Xlib ends the process through exit(). The game must end
# then at once, with a failure code but no abort ("terminate called", a core)
# and its save untouched. It used to abort: the music worker thread was still
# running when exit() ran the destructors.
# Arguments: BUILD_DIR SOURCE_DIR
set -u
BUILD_DIR=$(cd "$1" && pwd)
GAME="$BUILD_DIR/quorvane"
if [ ! -f "$BUILD_DIR/data/media/char.png" ]; then
    echo "SKIP: the data folder is not built"
    exit 0
fi
for tool in Xvfb xdotool xwininfo; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/setup.sh)"; exit 1; }
done

WORK=$(mktemp -d)
XVFB_PID=""
GAME_PID=""
cleanup() {
    [ -n "$GAME_PID" ] && kill -9 "$GAME_PID" 2>/dev/null
    [ -n "$XVFB_PID" ] && kill -9 "$XVFB_PID" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT
source "$(dirname "$0")/xvfb.sh"
export XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export SDL_AUDIODRIVER=dummy
ulimit -c 0

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A save the game had written before: it must come through byte for byte.
save_bytes() {
    printf 'QUORVANE-TEST-SAVE'
    head -c 4096 /dev/zero | tr '\0' '\1'
}

# How the server goes: the signal it gets, and whether the game has the focus
# (running frames) or waits without it (in SDL's event wait).
cases=(
    "server shut down while the game runs|TERM|focus"
    "server killed while the game runs|KILL|focus"
    "server killed while the game waits unfocused|KILL|nofocus"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r name signal focus <<<"$entry"
    start_xvfb 800x600
    DATA="$WORK/data"
    rm -rf "$DATA"
    cp -r "$BUILD_DIR/data" "$DATA"
    rm -f "$DATA/Log.txt"
    mkdir -p "$DATA/save"
    save_bytes >"$DATA/save/SAVE.dat"
    (cd "$DATA" && exec "$GAME") >"$WORK/game.out" 2>&1 &
    GAME_PID=$!
    if ! window=$(find_game_window "$GAME_PID"); then
        fail "$name: no window"
        cat "$WORK/game.out" "$WORK/xvfb.log"
        kill -9 "$GAME_PID" 2>/dev/null
        GAME_PID=""
        kill -9 "$XVFB_PID" 2>/dev/null
        wait "$XVFB_PID" 2>/dev/null
        XVFB_PID=""
        continue
    fi
    # The sound has started once the music worker runs (the window opens
    # first); it is the thread the exit used to trip over.
    for _ in $(seq 1 100); do
        grep -qx QuorvaneMusic /proc/"$GAME_PID"/task/*/comm 2>/dev/null && break
        sleep 0.1
    done
    grep -qx QuorvaneMusic /proc/"$GAME_PID"/task/*/comm 2>/dev/null ||
        echo "note: $name: no music worker (no soundfont?)"
    if [ "$focus" = focus ]; then
        xdotool windowfocus "$window" >/dev/null 2>&1
    else
        xdotool windowfocus "$(xwininfo -root 2>/dev/null | awk '/Window id/ {print $4}')" >/dev/null 2>&1
    fi
    sleep 1
    kill -"$signal" "$XVFB_PID"
    for _ in $(seq 1 50); do
        kill -0 "$XVFB_PID" 2>/dev/null || break
        sleep 0.1
    done
    kill -9 "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
    XVFB_PID=""
    # A few seconds are plenty: the game notices at its next frame, or within
    # a quarter of a second while it waits. The bound is generous for a busy
    # machine; a game that hangs never meets it.
    code=timeout
    for _ in $(seq 1 100); do
        if ! kill -0 "$GAME_PID" 2>/dev/null; then
            wait "$GAME_PID"
            code=$?
            break
        fi
        sleep 0.1
    done
    if [ "$code" = timeout ]; then
        fail "$name: the game still ran 10 s after the server went"
        kill -9 "$GAME_PID" 2>/dev/null
        wait "$GAME_PID" 2>/dev/null
    elif [ "$code" -ge 128 ] || [ "$code" = 0 ]; then
        fail "$name: the game ended with $code, expected a failure code (1-127) and no signal"
    else
        echo "ok: $name: the game ended with $code"
    fi
    GAME_PID=""
    if grep -q "terminate called\|Aborted\|core dumped" "$WORK/game.out"; then
        fail "$name: the game aborted:"
        cat "$WORK/game.out"
    fi
    cmp -s "$DATA/save/SAVE.dat" <(save_bytes) || fail "$name: the save changed"
    [ -e "$DATA/save/SAVE.dat.tmp" ] && fail "$name: a half-written save was left"
done

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "X server loss test passed"
