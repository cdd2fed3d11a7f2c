#!/bin/sh
# Runs a generator with its output going to a log file in the build folder; the terminal sees the output
# only when the generator fails.
#   quiet-run.sh LOG COMMAND [ARGUMENTS...]
log=$1
shift
"$@" >"$log" 2>&1
status=$?
if [ $status -ne 0 ]; then
    cat "$log" >&2
    echo "$1 failed ($status); its output is kept in $log" >&2
fi
exit $status
