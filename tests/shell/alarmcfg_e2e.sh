# kxclient's alarm linkage page end to end against a devsim recorder stored with kxdb-tool, whose linkage rows
# the tool makes (one channel's, dropped before the start, the client makes at its load): the Alarm
# Linkage tile opens the page (PageShot, the channel tree 210 wide); a click on channel 1, its motion
# capture and record switched on and two analysis kinds ticked, then Save: the waiting dialog goes, the
# saved message shows and sqlite3 finds exactly those switches and bits (a higher bit kept). Then one motion
# report of devsim: the snapshot of the newly switched-on capture is written. Driven with xdotool; widget
# dumps and page shots from the probe build.
#   alarmcfg_e2e.sh PROGRAM_FOLDER PROBE DEVSIM KXDB_TOOL OUTPUT_FOLDER
program_dir=$1
probe=$2
devsim=$3
dbtool=$4
output=$5
e2e_name=alarmcfg
. "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"

client_folder alarmcfg
mkdir -p "$dir/source" "$output"
printf '[function-customize]\ncomplete_version=true\n' >"$root/prog/kxclient.ini"

# tree_row TEXT: "x y" of the channel tree's row whose first cell is TEXT.
tree_row() { python3 "$e2e_dump" row "$dump" m_pTreeView "$1"; }
# page_tab TEXT: "x y" of the linkage page's tab of that text.
page_tab() { python3 "$e2e_dump" tab "$dump" "$1"; }
# analysis_box N: "x y" of the indicator of the Nth tick box of the analysis panel, read by rows (0 is "all", then PID, LCD,
# SOD, PD, FD, CC: the order of the stored bits).
analysis_box() {
    python3 "$e2e_dump" in "$dump" tabAlarmWidget HeadercheckBox --order rows --count 7 --nth $(($1 + 1)) --indicator
}
click_at() {
    xdotool mousemove $1 $2 click 1
    sleep 0.3
}
no_waiting_dialog() { take_dump && ! grep -q '"className":"WaitingDialog"' "$dump"; }

# devsim, a recorder of four channels whose reports come in the newer layout; one motion start of channel 1
# held until the linkage is saved.
echo Secret-42 >"$dir/password"
spawn "$devsim" --port 0 --port-file "$dir/port" --user admin --password-file "$dir/password" --kind hdvr \
    --channels 4 --devinfo 245=02 --devinfo 247=04 --dump-source "$dir/source" \
    --alarm-after "$dir/go" --motion 0 >/dev/null 2>>"$root/devsim.log"
until_ok 30 test -s "$dir/port" || fail "devsim did not start"

# The stored device with the linkage rows the tool makes for each channel, all switched off; channel 1's
# analysis row is given a bit beyond the six kinds, which the page must keep. Channel 4's rows are dropped:
# the client makes them again at its load.
cp "$root/prog/default.db" "$db"
"$dbtool" add-device "$db" --name gate --address 127.0.0.1 --port "$(cat "$dir/port")" --user admin \
    --password-file "$dir/password" --channels 4 >"$root/added.log" 2>&1 || fail "add-device"
channel=$(q "SELECT ID FROM TGroupChannel WHERE NO = 0 AND DeviceID = (SELECT ID FROM TDevice WHERE Name = 'gate')")
[ -n "$channel" ] || fail "no channel 1"
linkage_rows() {
    q "SELECT count(*) FROM TChannelAlarmConfig a JOIN TGroupChannel c ON c.ID = a.ChannelID
       WHERE c.DeviceID = (SELECT ID FROM TDevice WHERE Name = 'gate') AND a.TriggerCapture + a.TriggerRecord +
       a.TriggerPopup + a.TriggerSound + a.IntelligentBit = 0 AND a.AlarmType IN (0, 1, 2, 4, 8)"
}
[ "$(linkage_rows)" = 20 ] || fail "the tool made $(linkage_rows) linkage rows for 4 channels"
q "UPDATE TChannelAlarmConfig SET IntelligentBit = 256 WHERE ChannelID = $channel AND AlarmType = 4"
q "DELETE FROM TChannelAlarmConfig WHERE ChannelID = (SELECT ID FROM TGroupChannel WHERE NO = 3 AND
   DeviceID = (SELECT ID FROM TDevice WHERE Name = 'gate'))"
channel_name=$(q "SELECT Name FROM TGroupChannel WHERE ID = $channel")
# The super user, logged in automatically.
q "INSERT INTO TUser(ID, Name, Type, Password, LastLoginPwd, AutoLogin, LoginTimes, LastLoginTime)
   VALUES(1, 'boss', 0, 'b', 'b', 1, 1, '$(date +%F) 00:00:00')" || fail "the account"

# 1. The tile opens the page.
echo "$(date +%T) ${SECONDS}s: 1. The page"
start
until_ok 90 main_window || fail "no main window"
until_ok 60 take_dump || fail "no widget dump"
remade() { [ "$(linkage_rows)" = 19 ]; }
until_ok 60 remade || fail "channel 4's linkage rows were not made at the load ($(linkage_rows) rows)"
xy=$(home_tab) || fail "no home tab"
xdotool mousemove $xy click 1
shows 60 HomeToolButtonText "Alarm Linkage" || fail "no Alarm Linkage tile"
click_on HomeToolButtonText "Alarm Linkage" || fail "the tile"
shows 60 m_pTreeView || fail "the tile opened no linkage page"
page_shot_has alarmcfg_page.png m_pTreeView tabAlarmWidget CaptureSwitch_Motion RecordSwitch_Motion ||
    fail "the page's PageShot"
tree_width=$(python3 "$e2e_dump" shot-width "${shot%.png}.json" m_pTreeView) && [ "$tree_width" = 210 ] ||
    fail "the page's PageShot: the tree is ${tree_width-no} wide"

# 2. Channel 1, its motion capture and record on, PID and FD ticked, Save.
echo "$(date +%T) ${SECONDS}s: 2. Save"
row_shows() { take_dump && tree_row "$channel_name" >/dev/null; }
until_ok 60 row_shows || fail "no row $channel_name in the tree"
click_at $(tree_row "$channel_name")
save_enabled() { take_dump && enabled tablebtn Save; }
until_ok 30 save_enabled || fail "Save stays disabled after the channel's click"
click_on CaptureSwitch_Motion || fail "no capture switch"
click_on RecordSwitch_Motion || fail "no record switch"
take_dump
xy=$(page_tab Smart) || fail "no Smart tab"
click_at $xy
take_dump
pid=$(analysis_box 1) || fail "the analysis boxes: $pid"
fd=$(analysis_box 5) || fail "the analysis boxes: $fd"
click_at $pid
click_at $fd
click_on tablebtn Save || fail "no Save button"
shows_text 60 "Saved successfully." || fail "no saved message"
until_ok 60 no_waiting_dialog || fail "the waiting dialog stays"
row() {
    q "SELECT TriggerCapture || TriggerRecord || TriggerPopup || TriggerSound || ' ' || IntelligentBit
       FROM TChannelAlarmConfig WHERE ChannelID = $channel AND AlarmType = $1"
}
[ "$(row 0)" = "1100 0" ] || fail "the motion row: $(row 0)"
[ "$(row 4)" = "0000 $((256 | 1 | 16))" ] || fail "the analysis row: $(row 4)"
for type in 1 2 8; do
    [ "$(row $type)" = "0000 0" ] || fail "row $type changed: $(row $type)"
done

# 3. The saved linkage drives the next alarm: channel 1's motion start is captured.
echo "$(date +%T) ${SECONDS}s: 3. Motion"
touch "$dir/go"
# The picture folder's name holds a space.
captured() {
    [ -s "$dir/source/snapshot_ch0.jpg" ] &&
        find "$root/home" -name '*.jpg' -type f -exec cmp -s {} "$dir/source/snapshot_ch0.jpg" \; -print | grep -q .
}
until_ok 90 captured || fail "no snapshot of channel 1 after its motion start"

# 4. The close.
echo "$(date +%T) ${SECONDS}s: 4. Close"
ask_close 10 "$(main_window)" || fail "no confirm box"
xdotool key Return
until_ok 90 ended "$client" || fail "still running after the close"
wait "$client"
code=$?
[ "$code" -eq 0 ] || fail "exit code $code"
no_sanitizer_finding "$root/client.log" || fail "sanitizer finding"
echo "$(date +%T) ${SECONDS}s: done"
