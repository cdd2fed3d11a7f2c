#!/usr/bin/env bash
# Installs what is missing, builds the libFuzzer targets (clang, ASan + UBSan) in build/fuzz and runs each
# for SECONDS (default 60; a target may ask for longer), all targets side by side, the longest first. The
# exit code is the result: a crash, leak, time-out or undefined behaviour fails the target, and its
# reproducer is left in build/fuzz.
#   fuzz.sh [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-60}
[[ $seconds =~ ^[1-9][0-9]*$ ]] || { echo "usage: fuzz.sh [SECONDS]" >&2; exit 2; }
bash "$root/scripts/install-deps.sh"

jobs=$(nproc)
fuzz="$root/build/fuzz"
cmake -S "$root" -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_FUZZ=ON -DKX_FUZZ_SECONDS="$seconds" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$fuzz" -j "$jobs" --target fuzzers
cd "$fuzz" && ctest --output-on-failure -j "$jobs"
