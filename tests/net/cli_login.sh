#!/bin/sh
# Runs "kxnet-cli login" against a devsim child and checks its exit code and one status line.
#   cli_login.sh DEVSIM KXNET_CLI EXPECT_EXIT EXPECT_LINE PASSWORD [--unreachable] [devsim options...]
# --unreachable: the devsim is ended before the login, so nothing listens on its port any more.
set -u
devsim=$1 cli=$2 expect_exit=$3 expect_line=$4 password=$5
shift 5
unreachable=0
if [ "${1:-}" = "--unreachable" ]; then
    unreachable=1
    shift
fi

dir=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT

"$devsim" --port 0 --port-file "$dir/port" --user admin --password Secret-42 "$@" >/dev/null &
pid=$!
tries=0
while [ ! -s "$dir/port" ]; do
    tries=$((tries + 1))
    if [ $tries -gt 400 ] || ! kill -0 "$pid" 2>/dev/null; then
        echo "devsim did not start" >&2
        exit 1
    fi
    sleep 0.05
done
port=$(cat "$dir/port")
if [ $unreachable = 1 ]; then
    kill "$pid"
    wait "$pid" 2>/dev/null
    pid=
fi

"$cli" login --host 127.0.0.1 --port "$port" --user admin --password "$password" >"$dir/out"
rc=$?
cat "$dir/out"
if [ "$rc" != "$expect_exit" ]; then
    echo "kxnet-cli exited with $rc, expected $expect_exit" >&2
    exit 1
fi
if ! grep -qx "$expect_line" "$dir/out"; then
    echo "no line \"$expect_line\" in the output" >&2
    exit 1
fi
if grep -q "$password" "$dir/out"; then
    echo "the password appeared in the output" >&2
    exit 1
fi
exit 0
