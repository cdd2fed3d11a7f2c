# kxclient's alarm record when its device is deleted meanwhile: a devsim recorder stored with kxdb-tool,
# channel 1's record linkage set with sqlite3 before the start, the device page open when devsim pushes a
# motion start. While the record runs the device is deleted with the page's delete button: every connection
# to devsim ends (ss), the record file is closed (ffprobe reads its length) and the device is no longer
# stored. Widget dumps from the probe build.
#   alarm_record_delete_e2e.sh PROGRAM_FOLDER PROBE DEVSIM KXDB_TOOL OUTPUT_FOLDER
program_dir=$1
probe=$2
devsim=$3
dbtool=$4
output=$5
e2e_name=alarm_record_delete
. "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"
fail_logs=("$dir/devsim.err")

client_folder client

# devsim, a recorder of four channels in the newer report layout: a motion start on channel 1 once go exists.
echo Secret-42 >"$dir/password"
spawn "$devsim" --port 0 --port-file "$dir/port" --user admin --password-file "$dir/password" --kind hdvr \
    --channels 4 --devinfo 245=02 --devinfo 247=04 --alarm-after "$dir/go" --motion 0 \
    >/dev/null 2>>"$dir/devsim.err"
until_ok 30 test -s "$dir/port" || fail "devsim did not start"
port=$(cat "$dir/port")

cp "$root/prog/default.db" "$db"
"$dbtool" add-device "$db" --name gate --address 127.0.0.1 --port "$port" --user admin \
    --password-file "$dir/password" --channels 4 >"$dir/added.txt" || fail "add-device: $(cat "$dir/added.txt")"
# The tool made each channel's linkage rows, switched off.
q "UPDATE TChannelAlarmConfig SET TriggerRecord = 1 WHERE AlarmType = 0 AND ChannelID = (SELECT ID FROM TGroupChannel
   WHERE NO = 0 AND DeviceID = (SELECT ID FROM TDevice WHERE Name = 'gate'))"
[ "$(q 'SELECT count(*) FROM TChannelAlarmConfig WHERE TriggerRecord = 1')" = 1 ] || fail "linkage row"
# The pop-up and the sound stay off: only the record holds the device's stream.
printf '[function-customize]\nAlarmSound=false\nAlarmPopup=false\n' >"$root/prog/kxclient.ini"

# The client's connections to devsim: the login's and one per stream.
sessions() { ss -Htn state established "( dport = :$port )" | wc -l; }
sessions_at_least() { [ "$(sessions)" -ge "$1" ]; }
no_sessions() { [ "$(sessions)" = 0 ]; }
# query QUERY ARGS...: answers a query on the last dump; fails when it has none.
query() {
    local what=$1
    shift
    case $what in
        centre) python3 "$e2e_dump" center-any "$dump" "$@" ;;  # NAME [TEXT]: a widget of that name or class
        widget) python3 "$e2e_dump" of-class "$dump" center "$@" ;;  # CLASS NAME
        home) home_tab ;;
        cell) python3 "$e2e_dump" cell "$dump" "$@" ;;  # VIEW NAMECOLUMN NAME COLUMN: the text of that cell
        delete) python3 "$e2e_dump" row-buttons "$dump" "$@" 3 ;;  # the third of the three buttons in that cell
        *) return 2 ;;
    esac
}
# shows SECONDS QUERY ARGS...: waits until the query has an answer in a fresh dump.
shows() {
    local end=$((SECONDS + $1))
    shift
    while [ "$SECONDS" -lt "$end" ]; do
        ended "$client" && return 1
        take_dump && query "$@" >/dev/null 2>&1 && return 0
        sleep 0.5
    done
    return 1
}
click() {
    local xy
    sleep 0.5  # a dialog that just showed may still be moving into place
    take_dump || return 1
    xy=$(query "$@") || return 1
    xdotool mousemove --sync $xy click 1
    sleep 0.3
}

echo "$(date +%T) ${SECONDS}s: 1. Start; the alarm list unfolded, the device page open"
start
until_ok 60 sessions_at_least 1 || fail "the device did not log in"
shows 60 widget QPushButton tablebtn || fail "no alarm list button"
click widget QPushButton tablebtn || fail "the alarm list button"
shows 30 centre alarm_tableview || fail "the alarm list does not unfold"
shows 60 home || fail "no home tab"
click home || fail "the home tab"
shows 60 centre HomeToolButtonText "Device Management" || fail "no device management tile"
click centre HomeToolButtonText "Device Management" || fail "the tile"
shows 60 cell tableView 2 gate 2 || fail "the page does not list the device"

echo "$(date +%T) ${SECONDS}s: 2. Motion on channel 1: the record starts"
touch "$dir/go"
shows 60 cell alarm_tableview 1 "gate gate-01" 5 || fail "no record named in the alarm list"
take_dump
name=$(query cell alarm_tableview 1 "gate gate-01" 5)
until_ok 60 sessions_at_least 2 || fail "no stream for the record: $(sessions) connections"
written() { [ -n "$(find "$root" -name "$name" -type f -size +0)" ]; }
until_ok 60 written || fail "no record file $name"
record=$(find "$root" -name "$name" -type f | head -1)

echo "$(date +%T) ${SECONDS}s: 3. The device deleted while it records"
click delete tableView 2 gate 10 || fail "no delete button on the row"
shows 30 centre tablebtn OK || fail "no confirm box"
click centre tablebtn OK || fail "the confirm box's OK"
unstored() { [ "$(q "SELECT count(*) FROM TDevice WHERE Name = 'gate'")" = 0 ]; }
until_ok 60 unstored || fail "the device is still stored"
until_ok 60 no_sessions || fail "$(sessions) connections to devsim stay open"
# Closed well before the linkage's 30 s: the record's length is known and short of them.
seconds=$(ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 "$record") ||
    fail "ffprobe cannot read the record"
python3 -c "import sys; s = float(sys.argv[1]); sys.exit(not 0 < s < 30)" "$seconds" ||
    fail "the record lasts '$seconds' s"

echo "$(date +%T) ${SECONDS}s: 4. Close"
ask_close 10 "$(main_window)" || fail "no confirm box at the close"
xdotool key Return
until_ok 60 ended "$client" || fail "still running after the close"
wait "$client"
code=$?
[ "$code" -eq 0 ] || fail "exit code $code"
no_sanitizer_finding "$root/client.log" || fail "sanitizer finding"
echo "$(date +%T) ${SECONDS}s: done"
