# kxclient end to end under its own X display with openbox: start, second start, close with Alt+F4 and
# Return, the closing screen, the window status file, device-login mode and the restart after a log-out.
#   kxclient_e2e.sh PROGRAM_FOLDER PROBE OUTPUT_FOLDER
program_dir=$1
probe=$2
output=$3
e2e_name=kxclient
. "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"
# visible_size PID WxH: whether a visible window of PID has that size.
visible_size() {
    local w
    for w in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
        xdotool getwindowgeometry "$w" 2>/dev/null | grep -q "Geometry: $2\$" && return 0
    done
    return 1
}
# fresh NAME EXECUTABLE: a program folder of its own (a copy, as the program resolves its own path) and a
# home and runtime folder.
fresh() {
    root="$dir/$1"
    mkdir -p "$root/home" "$root/run"
    chmod 700 "$root/run"
    cp -a "$program_dir" "$root/prog"
    cp "$2" "$root/prog/kxclient"
    export HOME="$root/home" XDG_RUNTIME_DIR="$root/run"
}
start() {
    spawn "$root/prog/kxclient" >>"$root/client.log" 2>&1
    client=$spawned
    until_ok 60 main_window "$client" || fail "$1: no main window"
}
# close_confirmed: Alt+F4 on the main window, Return on the confirm box, the closing screen, exit 0.
close_confirmed() {
    ask_close 10 "$(main_window "$client")" || fail "$1: no confirm box"
    xdotool key Return
    until_ok 10 visible_size "$client" 598x366 || fail "$1: no closing screen"
    until_ok 60 ended "$client" || fail "$1: still running after the close"
    wait "$client"
    local code=$?
    [ "$code" -eq 0 ] || fail "$1: exit code $code"
}

spawn openbox --sm-disable >/dev/null 2>&1
sleep 1

# 0. No display to show a window on: one plain line and exit 1, not Qt's abort.
echo "$(date +%T) ${SECONDS}s: 0. Without a display"
fresh nodisplay "$program_dir/kxclient"
for shown in "" ":65000"; do
    env DISPLAY="$shown" timeout 30 "$root/prog/kxclient" >"$root/nodisplay.out" 2>"$root/nodisplay.err"
    code=$?
    [ "$code" = 1 ] || fail "without a display ($shown): exit $code"
    grep -q "^kxclient: cannot open the X display" "$root/nodisplay.err" ||
        fail "without a display ($shown): $(cat "$root/nodisplay.err")"
    [ "$(wc -l <"$root/nodisplay.err")" = 1 ] && [ ! -s "$root/nodisplay.out" ] ||
        fail "without a display ($shown): more than its line: $(cat "$root/nodisplay.out" "$root/nodisplay.err")"
    grep -q "cannot open the X display" "$HOME/kxclient/kxclient.log" ||
        fail "without a display ($shown): the log does not keep the cause"
done

# 1. The program as built: first start, second start, close.
echo "$(date +%T) ${SECONDS}s: 1. The program as built"
fresh plain "$program_dir/kxclient"
start "first start"
[ -f "$root/prog/kxclient.db" ] || fail "no kxclient.db"
[ "$(sqlite3 "$root/prog/kxclient.db" "SELECT count(*) FROM sqlite_master WHERE name = 'TDevice'")" = 1 ] ||
    fail "kxclient.db is not the client database"
cmp -s "$root/prog/kxclientEx.db" "$root/prog/default.db" || fail "the pristine database differs from default.db"
sleep 1
import -window root "$output/kxclient_home.png"
xdotool windowminimize --sync "$(main_window "$client")"
"$root/prog/kxclient" >>"$root/second.log" 2>&1
[ $? -eq 0 ] || fail "the second start did not end with 0"
until_ok 10 sh -c "[ \"\$(xdotool getactivewindow getwindowname)\" = kxclient ]" ||
    fail "the first window did not become active"
[ -S "$root/run/kxclient" ] || fail "no socket in the runtime folder"
close_confirmed "plain close"
# The program's own live view opens with the main window: the close saves it.
grep -q 'view_status\\1\\viewType=1' "$root/prog/statusConfig.ini" || fail "statusConfig.ini without the live view"
no_sanitizer_finding "$root/client.log" || fail "sanitizer finding"
# Nothing on the terminal from either start: the diagnostic lines are in the data folder's log.
[ ! -s "$root/client.log" ] || fail "the client wrote to the terminal: $(head -c 600 "$root/client.log")"
[ ! -s "$root/second.log" ] || fail "the second start wrote to the terminal: $(head -c 600 "$root/second.log")"
grep -q "debug: open data suc:" "$root/home/kxclient/kxclient.log" || fail "no debug line in the client's log"

# 2. A live view: the status file at the close, the windows back at the next start.
echo "$(date +%T) ${SECONDS}s: 2. A live view"
fresh live "$probe"
export KX_PROBE_LIVEVIEW="$root/restored.txt" KX_PROBE_CHECK="$root/check.txt"
start "live view"
close_confirmed "live view close"
python3 - "$root/prog/statusConfig.ini" <<'PY' || fail "statusConfig.ini"
import configparser, sys
c = configparser.RawConfigParser()
c.optionxform = str
c.read(sys.argv[1])
w = c["window_status"]
v = "1\\view_status\\1\\"
m = v + "mainview_status\\1\\"
s = m + "stream_status\\"
expected = {
    "size": "1", "1\\isMainWindow": "true", "1\\isFullScreen": "true", v[:-2] + "size": "1",
    v + "viewType": "1", v + "isCurView": "true", v + "Emap_status\\size": "0", m[:-2] + "size": "1",
    m + "screenIndex": "9", m + "screenBeginIndex": "4", m + "isScreenEnlarge": "1", m + "autoSwitchIsOn": "0",
    s + "size": "2", s + "1\\groupChannelID": "42", s + "1\\isCurSelected": "1", s + "2\\groupChannelID": "43",
    s + "2\\videoIndex": "3", s + "2\\isSoundOn": "1",
}
bad = {k: (w.get(k), e) for k, e in expected.items() if w.get(k) != e}
if bad or not w.get("1\\windowGeometry", "").startswith("@Rect("):
    sys.exit("unexpected: %r" % bad)
# A window the live view was dragged into, for the next start.
for k in list(w):
    if k.startswith("1\\"):
        w["2" + k[1:]] = w[k]
w["size"] = "2"
w["2\\isMainWindow"] = "false"
w["2\\isFullScreen"] = "false"
w["2\\windowGeometry"] = "@Rect(100 120 800 600)"
with open(sys.argv[1], "w") as f:
    c.write(f, space_around_delimiters=False)
PY
[ -s "$root/check.txt" ] && fail "checking mode found: $(cat "$root/check.txt")"
start "restore"
until_ok 10 visible_size "$client" 800x600 || fail "the restored sub-window is not shown"
printf '%s\n' "restored main=1 shown=0 screen=9 streams=42,43" "restored main=0 shown=0 screen=9 streams=42,43" |
    cmp -s - "$root/restored.txt" || fail "restored: $(cat "$root/restored.txt")"
close_confirmed "restore close"
no_sanitizer_finding "$root/client.log" || fail "sanitizer finding"
unset KX_PROBE_LIVEVIEW KX_PROBE_CHECK

# 3. Device-login mode: a close asks nothing, shows no closing screen and saves nothing.
echo "$(date +%T) ${SECONDS}s: 3. Device-login mode"
fresh device "$probe"
export KX_PROBE_DEVICE_LOGIN=1
echo "[window_status]" >"$root/prog/statusConfig.ini"
cp "$root/prog/statusConfig.ini" "$root/status.before"
start "device login"
close_main_unasked "device login"
grep -q "598x366" "$root/client.log" && fail "device login: closing screen"
cmp -s "$root/status.before" "$root/prog/statusConfig.ini" || fail "device login: statusConfig.ini changed"

# 4. Log-out (device-login mode): the program starts again and the new process is the first instance.
echo "$(date +%T) ${SECONDS}s: 4. Log-out"
export KX_PROBE_LOGOUT="$root/logged-out" KX_PROBE_PIDS="$root/pids"
# The probe logs out half a second after the main window shows: too short a sight to wait for on a busy
# machine, so the first process is known by its log-out mark and its end.
spawn "$root/prog/kxclient" >>"$root/client.log" 2>&1
client=$spawned
until_ok 60 ended "$client" || fail "log-out: the first process still runs"
[ -f "$root/logged-out" ] || fail "log-out: the first process ended without logging out"
wait "$client" || fail "log-out: exit code $?"
until_ok 30 sh -c "[ \$(wc -l <'$root/pids') -eq 2 ]" || fail "log-out: no restart"
restarted=$(tail -1 "$root/pids")
pids+=("$restarted")
until_ok 60 main_window "$restarted" || fail "log-out: the restarted client shows no window"
"$root/prog/kxclient" >>"$root/third.log" 2>&1 || fail "log-out: a further start did not end with 0"
[ "$(wc -l <"$root/pids")" -eq 3 ] || fail "log-out: pids $(cat "$root/pids")"
kill "$restarted"
until_ok 20 ended "$restarted" || fail "log-out: the restarted client does not end"
no_sanitizer_finding "$root/client.log" || fail "sanitizer finding"
echo "kxclient end to end: all steps passed"
