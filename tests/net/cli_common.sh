# Sourced by the kxnet-cli test scripts: a private folder removed at exit with the devsim child, fail(),
# the display check and the devsim start.
dir=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
fail() {
    echo "$*" >&2
    exit 1
}

# need_display: a view test without an X display is skipped (exit 77), not failed.
need_display() {
    if [ -z "${DISPLAY:-}" ]; then
        echo "no X display: skipped (its ctest registration gives it a display of its own)"
        exit 77
    fi
}

# start_devsim DEVSIM [OPTION...]: a devsim child on a port the kernel chose; sets pid and port. Its
# standard error goes to $dir/devsim.err.
start_devsim() {
    _devsim=$1
    shift
    rm -f "$dir/port"
    "$_devsim" --port 0 --port-file "$dir/port" "$@" >/dev/null 2>>"$dir/devsim.err" &
    pid=$!
    _tries=0
    while [ ! -s "$dir/port" ]; do
        _tries=$((_tries + 1))
        { [ $_tries -gt 400 ] || ! kill -0 "$pid" 2>/dev/null; } && fail "devsim did not start: $(cat "$dir/devsim.err")"
        sleep 0.05
    done
    port=$(cat "$dir/port")
}
