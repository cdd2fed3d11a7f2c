#!/bin/sh
# Runs the Events tests of kxonvif_tests (run it through in_netns.sh, so the listener's local address and
# the camera's stay on this namespace's lo).   events_gtest.sh KXONVIF_TESTS
KXONVIF_TEST_EVENTS=1 exec "$1" --gtest_filter='Events.*'
