#!/bin/sh
# Runs the Discovery tests of kxonvif_tests with one onvifsim answering probes on lo (run it through
# in_netns.sh).   discovery_gtest.sh ONVIFSIM KXONVIF_TESTS
set -u
sim=$1 tests=$2
dir=$(mktemp -d)
"$sim" --port 0 --port-file "$dir/port" --discovery --uuid urn:uuid:7d0e7f44-1a2b-4c3d-8e9f-123456789abc >/dev/null &
pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null; rm -rf "$dir"' EXIT
tries=0
while [ ! -s "$dir/port" ]; do
    tries=$((tries + 1))
    [ $tries -gt 600 ] && { echo "onvifsim did not start" >&2; exit 1; }
    sleep 0.05
done
KXONVIF_TEST_SIM_PORT=$(cat "$dir/port") "$tests" --gtest_filter='Discovery.*'
