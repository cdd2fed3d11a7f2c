#!/usr/bin/env bash
# Installs what is missing, builds the release configuration and starts the most complete program there is.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/install-deps.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKX_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
exec "$build/tools/kxplay-tool/kxplay-tool" version
