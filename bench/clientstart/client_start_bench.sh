#!/usr/bin/env bash
# kxclient's start to its idle main window against a bare Qt widgets window, in one run: each started in
# turn (client, bare, client, bare, ...), each measured when its window is shown and it has gone idle: CPU
# time of the process (user + system, every thread) and its peak resident memory. Prints each run, then
# the median of each figure and the ratios client/bare, then where they go: the client's start-up stages
# (CPU and wall time of each, resident memory at its end; the client writes them to the file that
# KX_STARTUP_TIMES names) and the shared libraries each process has mapped, with the anonymous and
# file-backed parts of its resident memory at idle.
#   bench/clientstart/client_start_bench.sh [--runs N] [--once client|bare] [--program-dir DIR] [BUILD_DIR]
#     --once WHICH      one start of the client or the bare window to its idle window, its figures printed,
#                       for a timer of whole processes (the process is a child of this script's)
#     BUILD_DIR         a Release build with the targets kxclient and kxbare_window (default build/release)
#     --program-dir DIR the client's program folder, to compare another build (default BUILD_DIR/program)
# Without a DISPLAY it runs itself on an Xvfb server of its own. Needs xdotool.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
runs=5
build=$root/build/release
program_dir=
once=
usage() { echo "usage: $0 [--runs N] [--once client|bare] [--program-dir DIR] [BUILD_DIR]"; }
refuse() { echo "client_start_bench.sh: $*" >&2; usage >&2; exit 2; }
while [ $# -gt 0 ]; do
    case $1 in
    -h | --help) usage; exit 0 ;;
    --runs | --once | --program-dir) [ $# -ge 2 ] || refuse "$1 needs a value" ;;&
    --runs) [[ $2 =~ ^[1-9][0-9]*$ ]] || refuse "--runs takes a whole number above 0, not '$2'"; runs=$2; shift 2 ;;
    --once) [[ $2 =~ ^(client|bare)$ ]] || refuse "--once takes client or bare, not '$2'"; once=$2; shift 2 ;;
    --program-dir) program_dir=$2; shift 2 ;;
    -*) refuse "unknown option $1" ;;
    *) build=$1; shift ;;
    esac
done
if [ -z "${DISPLAY:-}" ]; then
    # A server of its own that picks its display number itself: parallel benchmarks and tests cannot race
    # for one.
    exec "$root/tests/support/own_display.sh" "$0" --runs "$runs" ${once:+--once "$once"} \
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
# mapped_libraries PID LIST: "COUNT RESIDENT_MB" of the shared libraries the process has mapped; LIST gets
# "RESIDENT_KB PATH" of each.
mapped_libraries() {
    awk -v list="$2" '
        /^[0-9a-f]+-[0-9a-f]+ / { lib = ($6 ~ /\.so(\.|$)/) ? $6 : ""; if (lib != "") seen[lib] += 0; next }
        /^Rss:/ && lib != "" { kb += $2; seen[lib] += $2 }
        END {
            n = 0
            for (l in seen) { n++; print seen[l], l >list }
            printf "%d %.1f", n, kb / 1024
        }' "/proc/$1/smaps"
}
# measure NAME COMMAND...: starts COMMAND, waits for its window and then for it to use no CPU over
# 0.5 s; prints "CPU_SECONDS PEAK_RSS_MB LIBRARIES LIBRARY_RSS_MB ANON_RSS_MB FILE_RSS_MB" and ends it.
measure() {
    local name=$1 last now still=0
    shift
    "$@" >>"$dir/output.log" 2>&1 &
    pid=$!
    for _ in $(seq 600); do
        shown "$pid" "$name" && break
        if ! kill -0 "$pid" 2>/dev/null; then
            local code=0
            wait "$pid" || code=$?
            echo "$name ended with $code before its window showed" >&2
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
    local hwm anon file libs
    hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")
    anon=$(awk '/^RssAnon:/ { print $2 }' "/proc/$pid/status")
    file=$(awk '/^RssFile:/ { print $2 }' "/proc/$pid/status")
    libs=$(mapped_libraries "$pid" "$dir/$name.libraries")
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null || true
    pid=
    awk -v t="$now" -v hz="$ticks" -v kb="$hwm" -v libs="$libs" -v anon="$anon" -v file="$file" \
        'BEGIN { printf "%.2f %.1f %s %.1f %.1f\n", t / hz, kb / 1024, libs, anon / 1024, file / 1024 }'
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
    HOME=$round/home XDG_RUNTIME_DIR=$round/run KX_STARTUP_TIMES=$round/stages measure kxclient "$round/prog/kxclient"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

case $once in
client) client_round | cut -d' ' -f1-2; exit ;;
bare) measure kxbare_window "$bare" | cut -d' ' -f1-2; exit ;;
'') ;;
*) echo "--once takes client or bare" >&2; exit 2 ;;
esac

echo "run  client_cpu_s  client_rss_mb  bare_cpu_s  bare_rss_mb  cpu_ratio  rss_ratio"
: >"$dir/figures"
for i in $(seq "$runs"); do
    read -r ccpu crss clibs clibmb canon cfile < <(client_round)
    # The stages up to the window, then what the client did from its last mark until it went idle.
    if [ -s "$dir/client/stages" ]; then
        awk -v cpu="$ccpu" -v hwm="$crss" '{ print } END { printf "until_idle %d - %d\n", cpu * 1000, hwm * 1024 }' \
            "$dir/client/stages" >"$dir/stages.$i"
    fi
    read -r bcpu brss blibs blibmb banon bfile < <(measure kxbare_window "$bare")
    echo "$clibs $clibmb $canon $cfile $blibs $blibmb $banon $bfile" >>"$dir/memory"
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

# Where the client's CPU and memory go: the median over the runs of each stage's CPU and wall time and of
# the resident memory at its end.
stage_files=("$dir"/stages.*)
if [ -e "${stage_files[0]}" ]; then
    echo
    echo "kxclient start-up stages (median of ${#stage_files[@]}; CPU and wall time of the stage," \
        "resident memory at its end)"
    awk '
        FNR == 1 { run++; prev_cpu = 0; prev_wall = 0 }
        {
            if (!($1 in known)) { known[$1] = 1; order[++stages] = $1 }
            # The total at idle comes from the kernel in clock ticks: a few ms below the last mark is noise.
            cpu[$1, run] = ($2 > prev_cpu) ? $2 - prev_cpu : 0; prev_cpu = $2
            wall[$1, run] = ($3 == "-") ? -1 : $3 - prev_wall; if ($3 != "-") prev_wall = $3
            rss[$1, run] = $4 / 1024
        }
        function median(values, n,    i, j, t) {
            for (i = 2; i <= n; i++) for (j = i; j > 1 && values[j - 1] > values[j]; j--) {
                t = values[j]; values[j] = values[j - 1]; values[j - 1] = t }
            return (n % 2) ? values[(n + 1) / 2] : (values[n / 2] + values[n / 2 + 1]) / 2
        }
        END {
            printf "%-26s %8s %8s %8s\n", "stage", "cpu_s", "wall_s", "rss_mb"
            for (s = 1; s <= stages; s++) {
                name = order[s]; n = 0; delete c; delete w; delete r
                for (i = 1; i <= run; i++) if ((name, i) in cpu) {
                    n++; c[n] = cpu[name, i]; w[n] = wall[name, i]; r[n] = rss[name, i]
                }
                if (n == 0) continue
                mw = median(w, n)
                printf "%-26s %8.3f %8s %8.1f\n", name, median(c, n) / 1000,
                       (mw < 0) ? "-" : sprintf("%.3f", mw / 1000), median(r, n)
            }
        }' "${stage_files[@]}"
fi
echo
echo "mapped libraries and resident memory at idle (median of $runs)"
echo "process        libraries  library_rss_mb  anon_rss_mb  file_rss_mb"
for col in 1 5; do
    name=kxclient
    [ "$col" = 5 ] && name=kxbare_window
    printf "%-13s" "$name"
    for k in 0 1 2 3; do
        v=$(awk -v c=$((col + k)) '{ print $c }' "$dir/memory" | median)
        if [ "$k" = 0 ]; then printf "  %9s" "$v"; else printf "  %13s" "$v"; fi
    done
    echo
done

# The libraries only the client maps, heaviest first (the last run's): what its links and plugins pull in.
if [ -s "$dir/kxclient.libraries" ] && [ -s "$dir/kxbare_window.libraries" ]; then
    echo
    awk 'NR == FNR { bare[$2] = 1; next } !($2 in bare) { n++; kb += $1; print $1, $2 }
         END { printf "%d libraries %.1f MB\n", n, kb / 1024 >"/dev/stderr" }' \
        "$dir/kxbare_window.libraries" "$dir/kxclient.libraries" 2>"$dir/only" | sort -rn >"$dir/only.list"
    echo "libraries only kxclient maps: $(cat "$dir/only") resident; the heaviest:"
    head -12 "$dir/only.list" | awk '{ printf "  %7.1f MB  %s\n", $1 / 1024, $2 }'
fi
