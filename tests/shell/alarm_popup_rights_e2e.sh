# kxclient's alarm pop-up for an operator who may watch channel 1 live but not channel 2: a devsim recorder
# stored with kxdb-tool, the operator's channel rights and both channels' pop-up linkage set with sqlite3,
# the operator logged in automatically. Once devsim reports motion on both channels, the pop-up plays
# channel 1 and names channel 2 with the no-permission text (widget dump, legible PageShot), and devsim
# made a stream of channel 1 only (its --dump-source files). SIGTERM while the pop-up plays runs the close
# without asking (exit code 0, the window grid saved). Started again, with the pop-up playing, the video's X
# connection breaks (killed at the server, as when the server goes away): the client ends at once with 1
# and says why; an exit() on the render thread would hang in the player's teardown or crash the GUI thread.
#   alarm_popup_rights_e2e.sh PROGRAM_FOLDER PROBE DEVSIM KXDB_TOOL OUTPUT_FOLDER
program_dir=$1
probe=$2
devsim=$3
dbtool=$4
output=$5
e2e_name=alarm_popup_rights
. "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"
fail_logs=("$dir/devsim.err")

client_folder client
mkdir -p "$dir/source" "$output"
export KX_PROBE_LEGIBILITY=1

# devsim, a recorder of four channels in the newer report layout: motion on channels 1 and 2 once go exists.
echo Secret-42 >"$dir/password"
spawn "$devsim" --port 0 --port-file "$dir/port" --user admin --password-file "$dir/password" --kind hdvr \
    --channels 4 --devinfo 245=02 --devinfo 247=04 --dump-source "$dir/source" \
    --alarm-after "$dir/go" --motion 0,1 --request-log "$dir/requests.txt" >/dev/null 2>>"$dir/devsim.err"
until_ok 30 test -s "$dir/port" || fail "devsim did not start"

cp "$root/prog/default.db" "$db"
"$dbtool" add-device "$db" --name gate --address 127.0.0.1 --port "$(cat "$dir/port")" --user admin \
    --password-file "$dir/password" --channels 4 >"$root/added.log" 2>&1 || fail "add-device"
ch() { q "SELECT ID FROM TGroupChannel WHERE NO = $1 AND DeviceID = (SELECT ID FROM TDevice WHERE Name = 'gate')"; }
one=$(ch 0)
two=$(ch 1)
[ -n "$one" ] && [ -n "$two" ] || fail "no channels 1 and 2"
name_two=$(q "SELECT Name FROM TGroupChannel WHERE ID = $two")
# Pop-up linkage of motion on both channels, whether the store made their rows or not.
for id in "$one" "$two"; do
    q "INSERT INTO TChannelAlarmConfig(ChannelID, AlarmType) SELECT $id, 0
       WHERE NOT EXISTS (SELECT 1 FROM TChannelAlarmConfig WHERE ChannelID = $id AND AlarmType = 0)"
    q "UPDATE TChannelAlarmConfig SET TriggerPopup = 1 WHERE ChannelID = $id AND AlarmType = 0"
done
# The operator, logged in automatically: every right on channel 1, all but the live view on channel 2.
q "INSERT INTO TUser(ID, Name, Type, Password, LastLoginPwd, AutoLogin, LoginTimes, LastLoginTime)
   VALUES(2, 'op', 1, 'o', 'o', 1, 1, '$(date +%F) 00:00:00')" || fail "the operator"
q "DELETE FROM TChannelRight WHERE UserID = 2"
q "INSERT INTO TChannelRight(UserID, GroupChannelID, LiveView, PTZControl, Capture, Record, Playback,
   DownloadRecord, RemoteRecord, LocalPlayBack) VALUES(2, $one, 1, 1, 1, 1, 1, 1, 1, 1),
   (2, $two, 0, 1, 1, 1, 1, 1, 1, 1)"
printf '[function-customize]\nAlarmSound=false\nAlarmPopup=true\n' >"$root/prog/kxclient.ini"

# popup_state: the pop-up's places in the last dump as "<tile titles>|<panel title>|<panel text>".
popup_state() {
    py '"%s|%s|%s" % (",".join(w.get("text", "") for w in named("alarmVideoLab") if w.get("text", "")),
        ",".join(w.get("text", "") for w in named("alarmNoRightTitle")),
        ",".join(w.get("text", "") for w in named("alarmNoRightText"))) if cls("AlarmVideoScreen") else None'
}
logins() { grep -c '^890 610 ' "$dir/requests.txt" 2>/dev/null; }
online() { [ "$(logins)" -gt 0 ]; }

echo "$(date +%T) ${SECONDS}s: 1. Start as the operator"
start
until_ok 90 main_window || fail "no main window with the operator's automatic login"
until_ok 60 online || fail "the device did not log in"

echo "$(date +%T) ${SECONDS}s: 2. Motion on channels 1 and 2"
touch "$dir/go"
expected="$(q "SELECT Name FROM TGroupChannel WHERE ID = $one")|$name_two|No permission."
both_shown() { take_dump && [ "$(popup_state)" = "$expected" ]; }
until_ok 90 both_shown || fail "the pop-up shows '$(popup_state)', not '$expected'"
legible_shot alarm_popup_rights alarmNoRightPanel >&2 || fail "the pop-up's PageShot"
# devsim makes a channel's pictures when its first stream opens: channel 1's, never channel 2's.
until_ok 60 test -s "$dir/source/ch0_sub.h264" || fail "no stream of channel 1: $(ls "$dir/source")"
ls "$dir/source" | grep -q '^ch1_' && fail "a stream of channel 2: $(ls "$dir/source")"
no_sanitizer_finding "$root/client.log" || fail "sanitizer finding"

echo "$(date +%T) ${SECONDS}s: 3. SIGTERM while the pop-up plays"
rm -f "$root/prog/statusConfig.ini"
kill -TERM "$client"
until_ok 60 ended "$client" || fail "still running 60 s after SIGTERM"
wait "$client"
code=$?
[ "$code" -eq 0 ] || fail "SIGTERM: exit code $code"
grep -q "isMainWindow=true" "$root/prog/statusConfig.ini" || fail "SIGTERM: the close saved no window grid"
no_sanitizer_finding "$root/client.log" || fail "sanitizer finding at the close"

# video_windows: the windows nested in the client's Qt windows but made on another of its connections, the
# GL views' children. The ids of one connection's windows share the bits above the lowest 21 (the server's
# default split).
video_windows() {
    xwininfo -root -tree | python3 -c '
import re, sys
base = int(sys.argv[1]) >> 21
outer = []
for line in sys.stdin:
    m = re.match(r"^( *)(0x[0-9a-f]+) ", line)
    if not m:
        continue
    depth, window = len(m.group(1)), int(m.group(2), 16)
    while outer and outer[-1][0] >= depth:
        outer.pop()
    if window >> 21 != base and any(w >> 21 == base for _, w in outer):
        print(hex(window))
    outer.append((depth, window))' "$(main_window)" | grep .
}
echo "$(date +%T) ${SECONDS}s: 4. The video's X connection breaks while the pop-up plays"
before=$(logins)
start
until_ok 90 main_window || fail "restart: no main window"
logged_in_again() { [ "$(logins)" -gt "$before" ]; }
until_ok 60 logged_in_again || fail "restart: the device did not log in"
until_ok 90 both_shown || fail "restart: the pop-up shows '$(popup_state)', not '$expected'"
until_ok 60 video_windows || fail "restart: no video window in the pop-up"
xkill -id "$(video_windows | head -1)" >/dev/null 2>&1 || fail "xkill"
until_ok 30 ended "$client" || fail "still running 30 s after its video's X connection broke"
wait "$client"
code=$?
[ "$code" -eq 1 ] || fail "lost X connection: exit code $code"
grep -q "the X display was lost" "$root/client.log" || fail "lost X connection: not said"
no_sanitizer_finding "$root/client.log" || fail "sanitizer finding after the lost X connection"
echo "$(date +%T) ${SECONDS}s: done"
