# Waiting helpers of the kxclient end-to-end scripts (sourced).
# until_ok SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds; fails after SECONDS.
until_ok() {
    local limit=$(($1 * 10))
    shift
    for _ in $(seq "$limit"); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}
# window PID NAME: prints the id of PID's visible window titled NAME; fails while there is none.
window() {
    local w
    for w in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
        [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$2" ] && { echo "$w"; return 0; }
    done
    return 1
}
ended() { ! kill -0 "$1" 2>/dev/null; }
# ask_close SECONDS WINDOW...: Alt+F4 on the window until the confirm box ("Tips") shows; fails after SECONDS.
# A key sent before the window manager has given the window the focus goes elsewhere (on a loaded machine
# it does), so it is sent again while no box shows.
ask_close() {
    local rounds=$(($1 / 2)) w
    shift
    for _ in $(seq "$rounds"); do
        for w in "$@"; do xdotool windowactivate --sync "$w" >/dev/null 2>&1; done
        xdotool key alt+F4
        until_ok 2 xdotool search --onlyvisible --name '^Tips$' && return 0
    done
    return 1
}
# within SECONDS COMMAND...: until_ok for checks that take a dump or a screenshot each round: bounded by
# the time, not by a number of rounds.
within() {
    local end=$((SECONDS + $1))
    shift
    until "$@" >/dev/null 2>&1; do
        [ "$SECONDS" -lt "$end" ] || return 1
        sleep 0.2
    done
}
