#!/bin/sh
# Runs "kxonvif-cli capture" through a device session on onvifsim: the file equals the JPEG onvifsim serves.
#   cli_capture.sh ONVIFSIM KXONVIF_CLI CASE
# CASE: digest | other_host | basic
set -u
sim=$1 cli=$2 case=$3
. "$(dirname "$0")/sim_lib.sh"

printf 'Secret-42\n' >"$dir/password"
ffmpeg -v error -f lavfi -i testsrc=size=320x240 -frames:v 1 "$dir/served.jpg" || fail "no test picture"
args="--user admin --password-file $dir/password --snapshot $dir/served.jpg"
case $case in
    digest) start_sim $args ;;
    # The snapshot address names another host: the picture (and the password) stay with the login host.
    other_host) start_sim $args --report-host 192.0.2.7 ;;
    basic) start_sim $args --snapshot-auth basic ;;
esac
"$cli" capture "$dir/got.jpg" --host 127.0.0.1 --port "$port" --user admin --password-file "$dir/password" \
    >"$dir/out" 2>"$dir/err" || fail "exit $?"
cmp -s "$dir/got.jpg" "$dir/served.jpg" || fail "the file differs from the served picture"
grep -qx "capture: $(stat -c %s "$dir/served.jpg") bytes" "$dir/out" || fail "size line"
[ -e "$dir/got.jpg.part" ] && fail "a partial file was left"
# The snapshot address was asked for the sub profile.
grep -l "GetSnapshotUri" "$dir"/dump/*.xml | xargs grep -q "Profile_2" || fail "not asked for the sub profile"
exit 0
