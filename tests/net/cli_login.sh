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

. "$(dirname "$0")/cli_common.sh"

start_devsim "$devsim" --user admin --password Secret-42 "$@"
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
