# Sourced by the window script tests: start_xvfb SIZE starts a private X
# server of SIZE (e.g. 1280x960) for the test's life and exports DISPLAY; it
# sets XVFB_PID and needs WORK and xdotool. find_game_window PID prints the
# game's window once it shows. The display number is drawn at
# random far above the ones other test runs take: a server still shutting
# down on a number handed out again would take this test's connections.
# -noreset: by default the server resets when its last client leaves (a game
# that ended, an xdotool call), and refuses the connections made meanwhile;
# the next game would find no display. So the server's state (a key left
# down) outlives each game: tests release their keys there.
start_xvfb() {
    local size=$1 number=""
    for _ in $(seq 1 20); do
        number=""
        rm -f "$WORK/displayfd"
        mkfifo "$WORK/displayfd"
        # Held open (read and write, so opening never blocks) for the server's
        # life: it may write to it again, and quits when it cannot.
        exec 4<>"$WORK/displayfd"
        Xvfb ":$((200 + RANDOM % 3000))" -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset \
            3>"$WORK/displayfd" >"$WORK/xvfb.log" 2>&1 &
        XVFB_PID=$!
        for _ in $(seq 1 20); do
            read -r -t 1 number <&4 && break
            kill -0 "$XVFB_PID" 2>/dev/null || break
        done
        if [ -n "$number" ]; then
            # Under load the server may still be setting up when it reports:
            # wait until a client gets through. One that never lets a client
            # in is given up for another.
            export DISPLAY=":$number"
            for _ in $(seq 1 150); do
                xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
                kill -0 "$XVFB_PID" 2>/dev/null || break
                sleep 0.1
            done
            echo "note: Xvfb on $DISPLAY took no connections; trying another"
            kill -9 "$XVFB_PID" 2>/dev/null
        fi
        wait "$XVFB_PID" 2>/dev/null   # the number was taken
        XVFB_PID=""
    done
    echo "FAIL: Xvfb did not start"
    cat "$WORK/xvfb.log"
    exit 1
}

# Waits up to 30 s for the game's visible window and prints its id; gives up
# at once when the game (PID) has ended.
find_game_window() {
    local id=""
    for _ in $(seq 1 150); do
        id=$(xdotool search --onlyvisible --name '^Quorvane$' 2>/dev/null | head -1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        kill -0 "$1" 2>/dev/null || return 1
        sleep 0.2
    done
    return 1
}
