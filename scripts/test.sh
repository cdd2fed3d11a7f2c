#!/usr/bin/env bash
# Installs what is missing, builds the test configuration (Debug, ASan + UBSan, -Werror) and runs every test.
# The exit code is the test result.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/install-deps.sh"

# A zone that is not UTC and has a half-hour offset, so local and UTC times cannot be mixed up unseen.
export TZ=Asia/Kolkata
# intercept_tls_get_addr=0: GCC 12's sanitizer runtime misreads some dynamic TLS blocks (the GL driver's among
# them) as an old glibc layout, and LeakSanitizer's exit check then dies with "Tracer caught signal 11".
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=0:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=xcb
# Debian's python3, which has the modules install-deps.sh installs. A version manager's shim ahead of it on
# the path runs several shell processes per call (seconds of CPU on a loaded machine), and the tests call
# python3 thousands of times.
export PATH="/usr/bin:$PATH"
jobs=$(nproc)

build="$root/build/test"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKX_SANITIZE=ON -DKX_WERROR=ON >/dev/null
cmake --build "$build" -j "$jobs"

status=0
# No shared display: each test that needs one starts an X server of its own (tests/support/own_display.sh).
tests_failed=0
(cd "$build" && env -u DISPLAY ctest --output-on-failure -j "$jobs") || tests_failed=1
# Why each failed, in a few lines: here, next to ctest's list, and again as the run's last lines.
[ "$tests_failed" = 0 ] || { status=1; python3 "$root/scripts/failed-tests.py" "$build" || true; }

# GCC's flow warnings (-Warray-bounds, -Wstringop-overflow, -Wmaybe-uninitialized) depend on the optimiser:
# the sanitized -O0 build above never sees what -O3 reports. The release configuration with -Werror compiles
# every program the run script builds (a few minutes of CPU, nothing to run).
release="$root/build/release-werror"
cmake -S "$root" -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKX_TESTS=OFF -DKX_WERROR=ON >/dev/null
cmake --build "$release" -j "$jobs" || status=1

# libFuzzer targets need clang; they build in a configuration of their own. Here each runs a short while
# (the device reports a minute); scripts/fuzz.sh gives them a minute each.
bash "$root/scripts/fuzz.sh" 20 || status=1
[ "$tests_failed" = 0 ] || python3 "$root/scripts/failed-tests.py" "$build" || true
exit $status
