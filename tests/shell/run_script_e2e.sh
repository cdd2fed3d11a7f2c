# scripts/run.sh end to end, on an X display of its own under a window manager (with_openbox.sh): the client as run.sh starts it (with devsim and its
# database entry), a second run.sh while it runs, SIGTERM to the client (also during the splash) and Ctrl-C (SIGINT to run.sh's
# process group): each stop runs the client's close (statusConfig.ini written), ends within the 30 s wait and leaves
# no process of the run behind.
#   run_script_e2e.sh SOURCE_ROOT BUILD_DIR PROGRAM_FOLDER PROBE
set -u
source_root=$1
build=$2
program_dir=$3
probe=$4
# The failure picture goes to the test's build folder.
output="$build/tests/shell"
e2e_name=run_script
. "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"
now_ms() { date +%s%3N; }
# client_state PID: what a client that does not end is doing (its threads' stacks) and the end of its log.
client_state() {
    if kill -0 "$1" 2>/dev/null; then
        echo "--- the client's threads"
        timeout 120 gdb -p "$1" -batch -nx -ex "set pagination off" -ex "thread apply all bt 30" 2>&1 |
            grep -E '^(Thread|#)' | head -400
    else
        echo "--- the client has ended since"
    fi
    echo "--- the end of the client's log"
    tail -40 "$HOME/kxclient/kxclient.log" 2>&1
}
devices() { sqlite3 "$prog/kxclient.db" "SELECT * FROM TDevice ORDER BY ID"; }

prog="$dir/prog"
cp -a "$program_dir" "$prog"
rm -f "$prog/kxclient.db" "$prog/statusConfig.ini" "$prog/run.lock"
# The probe build of the client: the real start-up and close with a live view, whose grid the close writes
# to statusConfig.ini (the program as built has no live view yet, so it has nothing to write).
cp "$probe" "$prog/kxclient"
mkdir -p "$dir/home" "$dir/run"
chmod 700 "$dir/run"
export HOME="$dir/home" XDG_RUNTIME_DIR="$dir/run" KX_PROBE_LIVEVIEW="$dir/restored.txt"

# Job control: each run.sh gets a process group of its own with SIGINT heard, as a terminal runs it
# (without it a background job ignores SIGINT).
set -m
# start_run LOG: run.sh as a terminal would run it; sets run_pid, group, client and devsim.
start_run() {
    spawn bash "$source_root/scripts/run.sh" --build-dir "$build" --program-dir "$prog" --no-build \
        >"$dir/$1" 2>&1
    run_pid=$spawned
    group=$run_pid
    groups+=("$group")
    until_ok 120 pgrep -g "$group" -x kxclient || fail "$1: no client"
    client=$(pgrep -g "$group" -x kxclient)
    devsim=$(pgrep -g "$group" -x devsim)
    [ -n "$devsim" ] || fail "$1: no devsim"
    # The main window shows once the start-up is done: the close is then the full one.
    until_ok 120 main_window "$client" || fail "$1: no main window"
}

# term_client STEP: SIGTERM to the client of the run started last; its own close ends it within the 30 s wait (on
# a loaded machine closing five live streams takes seconds), writes statusConfig.ini with the window, and run.sh
# then ends devsim and itself with 0.
term_client() {
    local sent took code
    sent=$(now_ms)
    kill -TERM "$client"
    until_ok 30 ended "$client" || { client_state "$client" >&2; fail "$1: the client still runs"; }
    took=$(($(now_ms) - sent))
    echo "$1: the client ended after ${took} ms"
    until_ok 10 group_empty "$group" || fail "$1: left behind: $(alive_in_group "$group")"
    wait "$run_pid"
    code=$?
    [ "$code" -eq 0 ] || fail "$1: run.sh ended with $code"
    grep -q "isMainWindow=true" "$prog/statusConfig.ini" || fail "$1: statusConfig.ini without the window"
}

# 1. A second run.sh while the first one's client runs: a message, exit 1, nothing changed.
echo "$(date +%T) ${SECONDS}s: 1. A second run"
start_run first.log
before=$(devices)
[ -n "$before" ] || fail "run.sh stored no device"
# The device's password is in the database, and its key in the settings: the user's only.
for f in kxclient.db kxclient.ini; do
    [ "$(stat -c %a "$prog/$f")" = 600 ] || fail "$f has mode $(stat -c %a "$prog/$f") under umask $(umask)"
done
timeout 60 bash "$source_root/scripts/run.sh" --build-dir "$build" --program-dir "$prog" --no-build \
    >"$dir/second.log" 2>&1
code=$?
[ "$code" -eq 1 ] || fail "the second run ended with $code"
grep -q "still running" "$dir/second.log" || fail "the second run gave no reason"
[ "$(devices)" = "$before" ] || fail "the second run changed the device entry"
kill -0 "$client" && kill -0 "$devsim" || fail "the second run ended the first one's processes"

# 2. SIGTERM to the client while it asks whether to close: its close, then run.sh ends devsim and itself.
echo "$(date +%T) ${SECONDS}s: 2. SIGTERM to kxclient"
# shellcheck disable=SC2046 # one argument per window id
ask_close 20 $(xdotool search --onlyvisible --pid "$client" --name '^kxclient$') || fail "SIGTERM: no confirm box"
term_client SIGTERM

# 3. Ctrl-C: SIGINT to run.sh's whole process group, as the terminal sends it.
echo "$(date +%T) ${SECONDS}s: 3. Ctrl-C on run.sh"
rm -f "$prog/statusConfig.ini"
start_run ctrl-c.log
sent=$(now_ms)
kill -INT -- "-$group"
until_ok 30 group_empty "$group" || fail "Ctrl-C: left behind: $(alive_in_group "$group")"
took=$(($(now_ms) - sent))
echo "Ctrl-C: client, devsim and run.sh ended after ${took} ms"
wait "$run_pid"
code=$?
[ "$code" -eq 130 ] || fail "Ctrl-C: run.sh ended with $code"
grep -q "isMainWindow=true" "$prog/statusConfig.ini" || fail "Ctrl-C: no statusConfig.ini"
# 4. SIGTERM while the splash shows: the splash is cut short and the close runs as soon as the main
# window stands, within the same bound.
echo "$(date +%T) ${SECONDS}s: 4. SIGTERM during the splash"
rm -f "$prog/statusConfig.ini"
spawn bash "$source_root/scripts/run.sh" --build-dir "$build" --program-dir "$prog" --no-build >"$dir/splash.log" 2>&1
run_pid=$spawned
group=$run_pid
groups+=("$group")
until_ok 120 pgrep -g "$group" -x kxclient || fail "splash: no client"
client=$(pgrep -g "$group" -x kxclient)
until_ok 120 xdotool search --onlyvisible --pid "$client" || fail "splash: nothing shown"
! main_window "$client" || fail "splash: the main window came before the test could stop the splash"
term_client splash
! grep -E "ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:" "$dir"/*.log >&2 || fail "sanitizer finding"
echo "run.sh end to end: all steps passed"
