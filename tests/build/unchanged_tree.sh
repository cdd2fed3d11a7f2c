#!/bin/sh
# A configured tree that is configured again with nothing changed has no work left: a second build runs no
# generator, compiler or linker (every file the configure step writes keeps its time stamp).
#   unchanged_tree.sh CMAKE NINJA BUILD_DIR
set -u
cmake=$1 ninja=$2 build=$3
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! "$cmake" "$build" >"$log" 2>&1; then
    cat "$log" >&2
    echo "configuring $build again failed" >&2
    exit 1
fi
# The manifest by its full path: ninja then plans the build itself instead of stopping at the glob check,
# which a dry run always counts as work.
cd "$build" || exit 1
"$ninja" -f "$build/build.ninja" -n -d explain >"$log" 2>&1
status=$?
if [ $status -ne 0 ] || ! grep -qx 'ninja: no work to do.' "$log"; then
    cat "$log" >&2
    echo "a second build of the unchanged tree would do the work above" >&2
    exit 1
fi
