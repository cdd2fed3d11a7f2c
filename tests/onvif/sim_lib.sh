# Shell helpers of the ONVIF command-line tests: a temporary folder, an onvifsim child, failure output and
# a timed play. Source after setting sim (the onvifsim binary); sets dir; start_sim ARGS... sets port and pid.
dir=$(mktemp -d)
pid=
extra_pids=
cleanup() {
    for p in $pid $extra_pids; do
        kill "$p" 2>/dev/null && wait "$p" 2>/dev/null
    done
    rm -rf "$dir"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    echo "--- output" >&2; cat "$dir/out" "$dir/err" >&2 2>/dev/null
    exit 1
}
# Waits for a port file written by a child (pid $2).
wait_port_file() {
    tries=0
    while [ ! -s "$1" ]; do
        tries=$((tries + 1))
        if [ $tries -gt 600 ] || ! kill -0 "$2" 2>/dev/null; then
            echo "$1 was not written" >&2
            exit 1
        fi
        sleep 0.05
    done
}
start_sim() {
    mkdir -p "$dir/dump"
    "$sim" --port 0 --port-file "$dir/port" --dump-requests "$dir/dump" "$@" >/dev/null &
    pid=$!
    wait_port_file "$dir/port" $pid
    port=$(cat "$dir/port")
}
# Requests received whose body names an operation (local name of the body's first element).
count_requests() {
    grep -l "<[a-z0-9]*:$1[ >]" "$dir"/dump/*.xml 2>/dev/null | wc -l
}
# Whether child $1 still runs (a child that ended stays a zombie until it is waited for).
running() {
    [ -r "/proc/$1/stat" ] && ! grep -q '^[0-9]* ([^)]*) Z' "/proc/$1/stat"
}
# play_for ES SECONDS CMD...: runs a streaming command (statuses to $dir/out) and ends it with SIGTERM
# SECONDS after its video began to reach the file ES; rc is its exit code. The time a loaded machine takes
# to connect and set the stream up is not counted.
play_for() {
    es=$1 seconds=$2
    shift 2
    "$@" >"$dir/out" 2>"$dir/err" &
    player=$!
    extra_pids="$extra_pids $player"
    tries=0
    until [ -s "$es" ] || ! running $player || [ $tries -gt 1200 ]; do
        tries=$((tries + 1))
        sleep 0.05
    done
    [ -s "$es" ] && sleep "$seconds"
    kill -TERM $player 2>/dev/null
    wait $player
    rc=$?
}
