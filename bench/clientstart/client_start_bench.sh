#!/usr/bin/env bash
# kxclient's start to its idle main window against a bare Qt widgets window, in one run: each started in
# turn (client, bare, client, bare, ...), each measured when its window is shown and it has gone idle: CPU
# time of the process (user + system, every thread) and its peak resident memory. Prints each run, then
# the median of each figure and the ratios client/bare.
#   bench/clientstart/client_start_bench.sh [--runs N] [--once client|bare] [--program-dir DIR] [BUILD_DIR]
#     --once WHICH      one start of the client or the bare window to its idle window, its figures printed,
#                       for a timer of whole processes (the process is a child of this script's)
#     BUILD_DIR         a Release build with the targets kxclient and kxbare_window (default build/release)
#     --program-dir DIR the client's program folder, to compare another build (default BUILD_DIR/program)
# Without a DISPLAY it runs itself under xvfb-run. Needs xdotool.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
runs=5
build=$root/build/release
program_dir=
once=
while [ $# -gt 0 ]; do
    case $1 in
    --runs) runs=$2; shift 2 ;;
    --once) once=$2; shift 2 ;;
    --program-dir) program_dir=$2; shift 2 ;;
    -*) echo "usage: $0 [--runs N] [--once client|bare] [--program-dir DIR] [BUILD_DIR]" >&2; exit 2 ;;
    *) build=$1; shift ;;
    esac
done
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" --runs "$runs" ${once:+--once "$once"} \
        --program-dir "${program_dir:-$build/program}" "$build"
fi
program_dir=${program_dir:-$build/program}
bare=$build/bench/clientstart/kxbare_window
for f in "$program_dir/kxclient" "$bare"; do
    [ -x "$f" ] || { echo "$f is missing: build the targets kxclient and kxbare_window in $build" >&2; exit 2; }
done

dir=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
ticks=$(getconf CLK_TCK)

# cpu_ticks PID: user + system clock ticks of the process so far.
cpu_ticks() {
    # Fields after the command name (which may hold blanks): utime and stime are the 12th and 13th.
    sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'
}
# shown PID NAME: whether PID has a visible window titled NAME at least 1062 pixels wide.
shown() {
    xdotool search --onlyvisible --pid "$1" 2>/dev/null | {
        while read -r w; do
            [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$2" ] || continue
            xdotool getwindowgeometry --shell "$w" | awk -F= '$1 == "WIDTH" && $2 >= 1062 { wide = 1 } END { exit !wide }' &&
                exit 0
        done
        exit 1
    }
}
# measure NAME COMMAND...: starts COMMAND, waits for its window and then for it to use no CPU over
# 0.5 s; prints "CPU_SECONDS PEAK_RSS_MB" and ends it.
measure() {
    local name=$1 last now still=0
    shift
    "$@" >>"$dir/output.log" 2>&1 &
    pid=$!
    for _ in $(seq 600); do
        shown "$pid" "$name" && break
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid"
            echo "$name ended with $? before its window showed" >&2
            cat "$dir/output.log" "$HOME/$name/$name.log" >&2 2>/dev/null
            exit 1
        fi
        sleep 0.1
    done
    shown "$pid" "$name" || { echo "$name showed no window in 60 s" >&2; exit 1; }
    last=$(cpu_ticks "$pid")
    for _ in $(seq 120); do
        sleep 0.25
        now=$(cpu_ticks "$pid")
        if [ "$now" = "$last" ]; then
            still=$((still + 1))
            [ "$still" -ge 2 ] && break
        else
            still=0
        fi
        last=$now
    done
    local hwm
    hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null || true
    pid=
    awk -v t="$now" -v hz="$ticks" -v kb="$hwm" 'BEGIN { printf "%.2f %.1f\n", t / hz, kb / 1024 }'
}
# A fresh program folder and home for each client start: the first start as a user meets it.
client_round() {
    local round=$dir/client
    rm -rf "$round"
    mkdir -p "$round/home" "$round/run"
    chmod 700 "$round/run"
    cp -a "$program_dir" "$round/prog"
    rm -f "$round/prog/kxclient.db" "$round/prog/kxclient.ini" "$round/prog/kxclientEx.ini" \
        "$round/prog/statusConfig.ini" "$round/prog/run.lock"
    HOME=$round/home XDG_RUNTIME_DIR=$round/run measure kxclient "$round/prog/kxclient"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

case $once in
client) client_round; exit ;;
bare) measure kxbare_window "$bare"; exit ;;
'') ;;
*) echo "--once takes client or bare" >&2; exit 2 ;;
esac

echo "run  client_cpu_s  client_rss_mb  bare_cpu_s  bare_rss_mb  cpu_ratio  rss_ratio"
: >"$dir/figures"
for i in $(seq "$runs"); do
    read -r ccpu crss < <(client_round)
    read -r bcpu brss < <(measure kxbare_window "$bare")
    awk -v i="$i" -v cc="$ccpu" -v cr="$crss" -v bc="$bcpu" -v br="$brss" 'BEGIN {
        printf "%3d  %12.2f  %13.1f  %10.2f  %11.1f  %9.2f  %9.2f\n", i, cc, cr, bc, br,
               (bc > 0) ? cc / bc : 0, (br > 0) ? cr / br : 0 }'
    echo "$ccpu $crss $bcpu $brss" >>"$dir/figures"
done
mc=$(awk '{ print $1 }' "$dir/figures" | median)
mr=$(awk '{ print $2 }' "$dir/figures" | median)
bc=$(awk '{ print $3 }' "$dir/figures" | median)
br=$(awk '{ print $4 }' "$dir/figures" | median)
cr=$(awk '{ print ($3 > 0) ? $1 / $3 : 0 }' "$dir/figures" | median)
rr=$(awk '{ print ($4 > 0) ? $2 / $4 : 0 }' "$dir/figures" | median)
echo "median of $runs: kxclient ${mc} s CPU, ${mr} MB peak RSS; bare window ${bc} s CPU, ${br} MB peak RSS"
echo "median ratio kxclient/bare: CPU ${cr}x, peak RSS ${rr}x (goals: kxclient <= 1.0 s CPU, RSS <= 1.2x)"
