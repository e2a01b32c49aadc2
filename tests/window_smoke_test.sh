#!/usr/bin/env bash
# Smoke test of the real game window under a virtual X server: the window
# named "Quorvane" opens at 640 x 480, a second copy ends with -1, without
# focus the game waits without using the CPU, Escape ends the game with 0,
# "-f" fills the screen, and without a display the game ends with -1.
# Arguments: BUILD_DIR SOURCE_DIR
set -u
BUILD_DIR=$(cd "$1" && pwd)
GAME="$BUILD_DIR/quorvane"
DATA="$BUILD_DIR/data"
SCREEN_W=1280
SCREEN_H=960

if [ ! -f "$DATA/media/char.png" ]; then
    echo "SKIP: $DATA/media/char.png is missing; build the data folder first"
    exit 0
fi
for tool in Xvfb xdotool xwininfo; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/setup.sh)"; exit 1; }
done

WORK=$(mktemp -d)
XVFB_PID=""
GAME_PIDS=()
cleanup() {
    for pid in "${GAME_PIDS[@]}"; do kill "$pid" 2>/dev/null; done
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT
# A private copy of the data folder: other tests run games in the build's
# folder at the same time, and each run starts Log.txt afresh.
cp -r "$DATA" "$WORK/data"
rm -f "$WORK/data/Log.txt" "$WORK/data/save/SAVE.dat"
DATA="$WORK/data"

# A private X server, and a private runtime folder so the one-copy lock does
# not meet a game the user may be running.
source "$(dirname "$0")/xvfb.sh"
start_xvfb "${SCREEN_W}x${SCREEN_H}"
export XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export SDL_AUDIODRIVER=dummy

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Starts the game in the background; sets GAME_PID. A start the display
# refused (a server stalling under load) is tried again.
start_game() {
    for _ in 1 2 3; do
        (cd "$DATA" && exec "$GAME" "$@") >"$WORK/game.out" 2>&1 &
        GAME_PID=$!
        GAME_PIDS+=("$GAME_PID")
        sleep 0.5
        grep -q "cannot open a display" "$WORK/game.out" || return 0
        wait "$GAME_PID" 2>/dev/null
    done
}

# Waits up to 20 s for the game to end; sets EXIT_CODE.
wait_exit() {
    EXIT_CODE=timeout
    for _ in $(seq 1 100); do
        if ! kill -0 "$1" 2>/dev/null; then
            wait "$1"
            EXIT_CODE=$?
            return 0
        fi
        sleep 0.2
    done
}

press_escape() {
    xdotool windowfocus "$1" >/dev/null 2>&1
    xdotool keydown --window "$1" Escape 2>/dev/null
    sleep 0.2
    # Released on the server itself, as the game may have closed the window
    # already: a key left down there would end the next game at its start.
    xdotool keyup Escape 2>/dev/null
}

size_of() {
    xwininfo -id "$1" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'
}

# 1. A window of 640 x 480 named Quorvane.
start_game
FIRST=$GAME_PID
if WINDOW=$(find_game_window "$GAME_PID"); then
    size=$(size_of "$WINDOW")
    [ "$size" = "640x480" ] || fail "window is $size, expected 640x480"
    echo "ok: window \"Quorvane\" opened ($size)"

    # 2. A second copy fails to start and ends with -1.
    (cd "$DATA" && exec "$GAME") >"$WORK/second.out" 2>&1 &
    SECOND=$!
    GAME_PIDS+=("$SECOND")
    wait_exit "$SECOND"
    code=$EXIT_CODE
    [ "$code" = "255" ] || fail "second copy ended with $code, expected 255 (-1)"
    [ "$code" = "255" ] && echo "ok: second copy ended with -1"
    grep -q "already running" "$DATA/Log.txt" 2>/dev/null || fail "Log.txt does not say why the second copy stopped"
    kill -0 "$FIRST" 2>/dev/null || fail "the first copy ended when the second started"

    # 2b. So does a copy on the same data folder with another runtime folder
    # (another login, sudo, a launcher): the folder itself is locked.
    mkdir -m 700 "$WORK/runtime2"
    (cd "$DATA" && XDG_RUNTIME_DIR="$WORK/runtime2" exec "$GAME") >"$WORK/third.out" 2>&1 &
    THIRD=$!
    GAME_PIDS+=("$THIRD")
    wait_exit "$THIRD"
    [ "$EXIT_CODE" = "255" ] || fail "a copy with another runtime folder ended with $EXIT_CODE, expected 255 (-1)"
    [ "$EXIT_CODE" = "255" ] && echo "ok: a copy on the same data folder with another runtime folder ended with -1"
    grep -q "already running in this folder" "$DATA/Log.txt" 2>/dev/null || fail "Log.txt does not say the folder is in use"
    # ... and a copy on another data folder that shares this one's save folder.
    mkdir "$WORK/data2"
    for entry in "$DATA"/*; do [ "$(basename "$entry")" = Log.txt ] || ln -s "$entry" "$WORK/data2/"; done
    (cd "$WORK/data2" && XDG_RUNTIME_DIR="$WORK/runtime2" exec "$GAME") >"$WORK/fourth.out" 2>&1 &
    FOURTH=$!
    GAME_PIDS+=("$FOURTH")
    wait_exit "$FOURTH"
    [ "$EXIT_CODE" = "255" ] || fail "a copy sharing the save folder ended with $EXIT_CODE, expected 255 (-1)"
    [ "$EXIT_CODE" = "255" ] && echo "ok: a copy on another data folder sharing the save folder ended with -1"

    # 3. Without focus the game stands still and does not spin the CPU. The
    # music worker is left out: on a busy machine it may still be
    # synthesising the title's tune, once, which is no spinning.
    cpu_ticks() {
        local total=0 task
        for task in /proc/"$FIRST"/task/*; do
            [ "$(cat "$task/comm" 2>/dev/null)" = QuorvaneMusic ] && continue
            total=$((total + $(awk '{print $14 + $15}' "$task/stat" 2>/dev/null || echo 0)))
        done
        echo "$total"
    }
    ROOT=$(xwininfo -root | awk '/Window id/ {print $4}')
    xdotool windowfocus "$ROOT" >/dev/null 2>&1
    sleep 0.5
    before=$(cpu_ticks)
    sleep 2
    after=$(cpu_ticks)
    idle=$((after - before))
    # Two seconds are 200 ticks; a waiting game uses next to none of them.
    [ "$idle" -le 20 ] || fail "without focus the game used $idle CPU ticks in 2 s"
    [ "$idle" -le 20 ] && echo "ok: without focus the game waited ($idle ticks in 2 s)"

    # 4. Escape ends the game with 0.
    press_escape "$WINDOW"
    wait_exit "$FIRST"
    code=$EXIT_CODE
    [ "$code" = "0" ] || fail "Escape: game ended with $code, expected 0"
    [ "$code" = "0" ] && echo "ok: Escape ended the game with 0"
else
    fail "no window named Quorvane appeared"
    cat "$WORK/game.out"
fi

# 5. "-f": full screen, the window as large as the screen; Escape still ends it.
start_game -f
if WINDOW=$(find_game_window "$GAME_PID"); then
    # The switch to full screen settles after mapping, and may map the
    # window anew: look it up again until it fills the screen.
    for _ in $(seq 1 20); do
        sleep 0.5
        WINDOW=$(find_game_window "$GAME_PID") || break
        size=$(size_of "$WINDOW" 2>/dev/null)
        [ "$size" = "${SCREEN_W}x${SCREEN_H}" ] && break
    done
    [ "$size" = "${SCREEN_W}x${SCREEN_H}" ] || fail "-f: window is $size, expected ${SCREEN_W}x${SCREEN_H}"
    [ "$size" = "${SCREEN_W}x${SCREEN_H}" ] && echo "ok: -f filled the screen ($size)"
    press_escape "$WINDOW"
    wait_exit "$GAME_PID"
    code=$EXIT_CODE
    [ "$code" = "0" ] || fail "-f: Escape ended the game with $code, expected 0"
    # A copy left running would hold the one-copy lock for the next check.
    kill "$GAME_PID" 2>/dev/null && wait "$GAME_PID" 2>/dev/null
else
    fail "-f: no window named Quorvane appeared"
    cat "$WORK/game.out"
fi

# 6. No display: the game ends with -1 and says why.
(cd "$DATA" && DISPLAY=:9999 SDL_VIDEODRIVER=x11 exec "$GAME") >"$WORK/nodisplay.out" 2>&1 &
NODISPLAY=$!
GAME_PIDS+=("$NODISPLAY")
wait_exit "$NODISPLAY"
[ "$EXIT_CODE" = "255" ] || fail "no display: game ended with $EXIT_CODE, expected 255 (-1)"
grep -q "cannot open a display" "$DATA/Log.txt" 2>/dev/null || fail "no display: Log.txt does not say why"
grep -q "cannot open a display" "$WORK/nodisplay.out" || fail "no display: nothing on stderr"
[ "$EXIT_CODE" = "255" ] && echo "ok: without a display the game ended with -1"
# ... and says it once on stderr where Log.txt cannot be written.
mkdir "$WORK/nolog"
for entry in "$DATA"/*; do [ "$(basename "$entry")" = Log.txt ] || ln -s "$entry" "$WORK/nolog/"; done
mkdir "$WORK/nolog/Log.txt"
(cd "$WORK/nolog" && DISPLAY=:9999 SDL_VIDEODRIVER=x11 exec "$GAME") >"$WORK/nolog.out" 2>&1 &
NOLOG=$!
GAME_PIDS+=("$NOLOG")
wait_exit "$NOLOG"
said=$(grep -c "cannot open a display" "$WORK/nolog.out")
[ "$EXIT_CODE" = "255" ] && [ "$said" = 1 ] || fail "no display, no Log.txt: ended with $EXIT_CODE, said so $said times on stderr"
[ "$said" = 1 ] && echo "ok: without a display or a Log.txt the game said why once on stderr"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "window smoke test passed"
