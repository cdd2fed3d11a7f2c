#!/bin/sh
# Runs "kxonvif-cli discover" against onvifsim children that answer probes on lo (run it through
# in_netns.sh) and checks each found camera's line and the end marker.
#   cli_discover.sh ONVIFSIM KXONVIF_CLI CASE      CASE: two | none | junk_cut | junk_deep
# junk_*: the camera first sends the prober an unreadable reply (cut off, or nested without end), then its
# own; the search must skip the one and find the camera.
set -u
sim=$1 cli=$2 case=$3
dir=$(mktemp -d)
pids=
cleanup() {
    for p in $pids; do kill "$p" 2>/dev/null && wait "$p" 2>/dev/null; done
    rm -rf "$dir"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    cat "$dir/out" >&2
    exit 1
}
start_sim() { # name, onvifsim options...
    name=$1
    shift
    "$sim" --port 0 --port-file "$dir/$name.port" --discovery "$@" >/dev/null &
    pids="$pids $!"
    tries=0
    while [ ! -s "$dir/$name.port" ]; do
        tries=$((tries + 1))
        [ $tries -gt 600 ] && { echo "onvifsim $name did not start" >&2; exit 1; }
        sleep 0.05
    done
}

from=
[ -n "${KXONVIF_TEST_HOST_NAMESPACE:-}" ] && from="--from 127.0.0.1"
if [ "$case" = two ]; then
    start_sim a --uuid urn:uuid:6f1c2a7e-0b1d-4c55-9e11-00a1b2c3d4e5 \
        --scopes "onvif://www.onvif.org/type/video_encoder onvif://www.onvif.org/name/IPCam onvif://www.onvif.org/hardware/SIM-1"
    start_sim b --uuid urn:uuid:0d9e8f7a-6b5c-4d3e-8f2a-A0B1C2D3E4F5 \
        --scopes "onvif://www.onvif.org/name/HikVision-Dome onvif://www.onvif.org/hardware/DS-2CD"
fi
case $case in
    junk_cut | junk_deep)
        start_sim a --uuid urn:uuid:6f1c2a7e-0b1d-4c55-9e11-00a1b2c3d4e5 --discovery-junk "${case#junk_}" ;;
esac
"$cli" discover --seconds 5 $from >"$dir/out"
rc=$?
[ $rc = 0 ] || fail "exit $rc"
[ "$(tail -n 1 "$dir/out")" = end ] || fail "the end marker is not last"
[ "$(grep -c '^end$' "$dir/out")" = 1 ] || fail "not one end marker"
if [ "$case" = none ]; then
    [ "$(wc -l <"$dir/out")" = 1 ] || fail "records without a camera"
    exit 0
fi
if [ "$case" != two ]; then
    [ "$(grep -c '^device ' "$dir/out")" = 1 ] || fail "not one camera"
    pa=$(cat "$dir/a.port")
    grep -qx "device ip=127.0.0.1 web_port=$pa media_port=$pa mac=00-a1-b2-c3-d4-e5 name=IPCam vendor=IPC hardware=SIM-1 channels=1" \
        "$dir/out" || fail "camera a"
    exit 0
fi
[ "$(grep -c '^device ' "$dir/out")" = 2 ] || fail "not two cameras"
pa=$(cat "$dir/a.port") pb=$(cat "$dir/b.port")
grep -qx "device ip=127.0.0.1 web_port=$pa media_port=$pa mac=00-a1-b2-c3-d4-e5 name=IPCam vendor=IPC hardware=SIM-1 channels=1" \
    "$dir/out" || fail "camera a"
grep -qx "device ip=127.0.0.1 web_port=$pb media_port=$pb mac=A0-B1-C2-D3-E4-F5 name=HikVision-Dome vendor=HIK-IPC hardware=DS-2CD channels=1" \
    "$dir/out" || fail "camera b"
exit 0
