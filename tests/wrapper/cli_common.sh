# Sourced by the kxwrap-cli test scripts: a private folder removed at exit with the devsim child and the
# children in $extra_pids, fail() with the output so far, a devsim child that knows the password, and a
# script run that checks no output holds the password.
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
    echo "$mode: $*" >&2
    [ -f "$dir/out" ] && cut -c1-400 "$dir/out" >&2
    exit 1
}
password=Secret-42
printf '%s\n' "$password" >"$dir/password"

start_devsim() {
    DEVSIM_PASSWORD=$password "$devsim" --port 0 --port-file "$dir/port" --user admin "$@" \
        >/dev/null 2>"$dir/devsim.err" &
    pid=$!
    tries=0
    while [ ! -s "$dir/port" ]; do
        tries=$((tries + 1))
        { [ $tries -gt 400 ] || ! kill -0 "$pid" 2>/dev/null; } && fail "devsim did not start"
        sleep 0.05
    done
    port=$(cat "$dir/port")
    login="{\"call\":\"device_login\",\"device\":\"d\",\"json\":{\"ip or id\":\"127.0.0.1\",\"media port\":$port,\"user\":\"admin\"}}"
}

# run_script EXPECTED_EXIT: the script on stdin, the password from a file. A run that does not end within
# a minute (a hang at exit) is killed and fails with 124.
run_script() {
    cat >"$dir/script"
    timeout -k 5 60 "$cli" run "$dir/script" --password-file "$dir/password" >"$dir/out" 2>"$dir/err"
    rc=$?
    [ "$rc" = "$1" ] || fail "exit $rc, expected $1: $(cat "$dir/err")"
    ! grep -q "$password" "$dir/out" "$dir/err" || fail "the password shows in the output"
}

has() {
    grep -q -- "$1" "$dir/out" || fail "missing: $1"
}
