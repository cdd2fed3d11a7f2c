#!/bin/sh
# Runs the OnvifSearch tests of kxwrapper_tests with one onvifsim answering probes on lo (run it through
# tests/onvif/in_netns.sh).   onvif_search_gtest.sh ONVIFSIM KXWRAPPER_TESTS
set -u
sim=$1 tests=$2
dir=$(mktemp -d)
"$sim" --port 0 --port-file "$dir/port" --discovery >/dev/null &
pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null; rm -rf "$dir"' EXIT
tries=0
while [ ! -s "$dir/port" ]; do
    tries=$((tries + 1))
    [ $tries -gt 600 ] && { echo "onvifsim did not start" >&2; exit 1; }
    sleep 0.05
done
KXONVIF_TEST_SIM_PORT=$(cat "$dir/port") "$tests" --gtest_filter='OnvifSearch.*'
