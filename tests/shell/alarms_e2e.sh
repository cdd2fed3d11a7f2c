# kxclient's alarm intake end to end: a devsim recorder stored with kxdb-tool, channel 1's linkage (capture,
# record, pop-up, sound) set with sqlite3 before the start, motion reports devsim pushes after the login. The
# list's top row, the snapshot (devsim's picture), the alarm record (ffprobe), the pop-up dialog (four views,
# nine with five channels, closed after the pop-up time), Alarm.WAV's tone in an ALSA WAV output; then the
# sound and pop-up switches clicked off, kept in the settings file over a restart, and no sound and no pop-up
# for the next alarm. Widget dumps and PageShots from the probe build.
#   alarms_e2e.sh PROGRAM_FOLDER PROBE DEVSIM KXDB_TOOL SOURCE_FOLDER OUTPUT_FOLDER
program_dir=$1
probe=$2
devsim=$3
dbtool=$4
source_dir=$5
output=$6
e2e_name=alarms
. "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"
fail_logs=("$dir/devsim.err" "$dir/requests.txt")
. "$source_dir/tests/support/tone_hz.sh"

# The linkage runs its full 30005 ms: under the sanitizers each pop-up tile takes seconds to open, and the
# first tile must still show when the fifth channel alarms.
divisor=1
tone=880  # Alarm.WAV's tone
client_folder client
mkdir -p "$dir/source" "$output"
export ALSA_CONFIG_PATH="$source_dir/tests/data/audio/asound.conf"
wav="$dir/played.wav"
export KX_PROBE_TIME_DIVISOR=$divisor KX_PROBE_AUDIO_OUT="kxwav:FILE=$wav"
ini="$root/prog/kxclient.ini"

# devsim, a recorder of eight channels whose device information announces the newer report layout. Each
# login gets the motion starts again: channel 1's once go1 exists, channels 2-5's once go2 does.
echo Secret-42 >"$dir/password"
spawn "$devsim" --port 0 --port-file "$dir/port" --user admin --password-file "$dir/password" --kind hdvr \
    --channels 8 --devinfo 245=02 --devinfo 247=04 --dump-source "$dir/source" \
    --alarm-after "$dir/go1" --motion 0 --alarm-after "$dir/go2" --motion 1,2,3,4 \
    --request-log "$dir/requests.txt" >/dev/null 2>>"$dir/devsim.err"
until_ok 30 test -s "$dir/port" || fail "devsim did not start"
port=$(cat "$dir/port")

# The stored device, its five channels' linkage and both switches on, before the first start.
cp "$root/prog/default.db" "$db"
"$dbtool" add-device "$db" --name gate --address 127.0.0.1 --port "$port" --user admin \
    --password-file "$dir/password" --channels 8 >"$dir/added.txt" || fail "add-device: $(cat "$dir/added.txt")"
ch() { q "SELECT ID FROM TGroupChannel WHERE NO = $1 AND DeviceID = (SELECT ID FROM TDevice WHERE Name = 'gate')"; }
# The tool made each channel's linkage rows, switched off.
q "UPDATE TChannelAlarmConfig SET TriggerCapture = 1, TriggerRecord = 1, TriggerPopup = 1, TriggerSound = 1
   WHERE ChannelID = $(ch 0) AND AlarmType = 0"
for n in 1 2 3 4; do
    q "UPDATE TChannelAlarmConfig SET TriggerPopup = 1 WHERE ChannelID = $(ch $n) AND AlarmType = 0"
done
[ "$(q 'SELECT count(*) FROM TChannelAlarmConfig WHERE TriggerPopup = 1')" = 5 ] || fail "linkage rows"
printf '[function-customize]\nAlarmSound=true\nAlarmPopup=true\n' >"$ini"

# widget FIELD CLASS [NAME]: FIELD ("x y", "size", "cells" as JSON, "top") of the first visible widget of
# that class (and object name) in the last dump.
widget() { python3 "$e2e_dump" of-class "$dump" "$@"; }
# count CLASS: how many visible widgets of that class the last dump holds.
count() { python3 "$e2e_dump" count "$dump" "$1"; }
# dumped SECONDS COMMAND...: takes dumps until COMMAND succeeds on one; fails after SECONDS.
dumped() {
    local end=$((SECONDS + $1))
    shift
    while [ "$SECONDS" -lt "$end" ]; do
        ended "$client" && return 1
        take_dump && "$@" >/dev/null 2>&1 && return 0
        sleep 0.5
    done
    return 1
}
# status_button N: "x y" of the Nth tool button from the left in the alarm bar (1 clear, 2 sound, 3 pop-up).
status_button() { python3 "$e2e_dump" in "$dump" widget_statusbar toolbutton --nth "$1" --order x; }
click_at() {
    xdotool mousemove $1 $2 click 1
    sleep 0.3
}
# The client asks for the device's status once it handled the login (the reports come after that).
logins() { grep -c '^890 610 ' "$dir/requests.txt" 2>/dev/null; }
online_after() { [ "$(logins)" -gt "$1" ]; }
shot_of() {
    local shot
    shot=$(ls -t "$root/probe/shots"/shot-*.png 2>/dev/null | head -1)
    [ -n "$shot" ] || fail "no PageShot of $1"
    [ "$(convert "$shot" -format %k info:)" -gt 8 ] || fail "the PageShot of $1 is blank"
    cp "$shot" "$output/alarms_$1.png"
}

# 1. Start; the stored device logs in and subscribes; the alarm bar's list is unfolded.
echo "$(date +%T) ${SECONDS}s: 1. Start"
start
until_ok 60 main_window || fail "no main window"
until_ok 60 online_after 0 || fail "the device did not log in"
dumped 30 widget center QPushButton tablebtn || fail "no alarm list button"
click_at $(widget center QPushButton tablebtn)
dumped 30 widget center alarm_tableview || fail "the alarm list does not unfold"

# 2. A motion start on channel 1: the top row and the pop-up at four views; four more channels alarming
# meanwhile grow it to nine. Then channel 1's snapshot, sound and record; the pop-up goes after its time.
echo "$(date +%T) ${SECONDS}s: 2. Motion on channel 1"
touch "$dir/go1"
dumped 60 widget top alarm_tableview || fail "no row in the alarm list"
IFS=$'\t' read -r -a row <<<"$(widget top alarm_tableview)"
[ "${row[1]:-}" = "gate gate-01" ] || fail "top row: ${row[*]}"
[ "$(widget rows alarm_tableview)" = 1 ] || fail "rows: $(widget rows alarm_tableview)"
# The account login keeps the alarm in the alarm log: a motion row (log type 3) of channel 1.
logged() { [ "$(q "SELECT count(*) FROM TAlarmLog WHERE LogType = 3 AND GroupChannelID = $(ch 0)")" -ge 1 ]; }
until_ok 30 logged || fail "no alarm log row of channel 1: $(q 'SELECT LogType, GroupChannelID FROM TAlarmLog')"
dumped 60 widget size AlarmVideoScreen || fail "no pop-up dialog"
touch "$dir/go2"
[ "$(widget size AlarmVideoScreen)" = 704x576 ] || fail "pop-up screen $(widget size AlarmVideoScreen)"
[ "$(count KXPreviewVideoForEmap)" = 4 ] || fail "pop-up tiles: $(count KXPreviewVideoForEmap)"
# The pop-up is a tool window, never the active one: the screen shows it over the main window.
import -window root "$output/alarms_popup.png"
nine() { [ "$(widget size AlarmVideoScreen)" = 750x614 ] && [ "$(count KXPreviewVideoForEmap)" = 9 ]; }
dumped 60 nine || fail "five channels: the pop-up screen is $(widget size AlarmVideoScreen), $(count KXPreviewVideoForEmap) tiles"
five() { [ "$(widget rows alarm_tableview)" = 5 ]; }
dumped 60 five || fail "five channels: $(widget rows alarm_tableview) rows"
shot_of bar
# The snapshot and the record are named in channel 1's row once taken.
has_files() { widget "row:gate gate-01" alarm_tableview | awk -F'\t' '$5 != "" && $6 != "" { ok = 1 } END { exit !ok }'; }
dumped 60 has_files || fail "the row names no snapshot or record: $(widget "row:gate gate-01" alarm_tableview)"
IFS=$'\t' read -r -a row <<<"$(widget "row:gate gate-01" alarm_tableview)"
picture=$(find "$root" -name "${row[4]}" -type f | head -1)
record=$(find "$root" -name "${row[5]}" -type f | head -1)
[ -n "$picture" ] || fail "no snapshot file ${row[4]}"
cmp -s "$picture" "$dir/source/snapshot_ch0.jpg" || fail "the snapshot differs from devsim's picture"
heard() { [ "$(tone_hz -i "$wav" 2>/dev/null)" = "$tone" ]; }
until_ok 60 heard || fail "no $tone Hz tone in the sound: $(tone_hz -i "$wav" 2>&1)"
echo "$(date +%T) ${SECONDS}s: 3. The pop-up time"
gone() { ! widget size AlarmVideoScreen; }
dumped 120 gone || fail "the pop-up dialog stays after the pop-up time"
[ -n "$record" ] || fail "no record file ${row[5]}"
seconds=$(ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 "$record") ||
    fail "ffprobe cannot read the record"
python3 -c "import sys; s = float(sys.argv[1]); sys.exit(not 30.005 / $divisor * 0.25 < s < 30.005 / $divisor * 1.5)" \
    "$seconds" || fail "the record lasts $seconds s"

# 4. Both switches clicked off: stored in the settings file, read at the next start; no sound, no pop-up.
echo "$(date +%T) ${SECONDS}s: 4. Switches off"
take_dump
click_at $(status_button 2)
click_at $(status_button 3)
close_main "first close"
read_switch() {
    python3 - "$ini" "$1" <<'PY'
import configparser, sys
c = configparser.RawConfigParser()
c.optionxform = str
c.read(sys.argv[1])
print(c.get("function-customize", sys.argv[2], fallback=""))
PY
}
[ "$(read_switch AlarmSound)" = false ] || fail "sound switch stored as '$(read_switch AlarmSound)'"
[ "$(read_switch AlarmPopup)" = false ] || fail "pop-up switch stored as '$(read_switch AlarmPopup)'"
rm -f "$wav" "$dir/go1" "$dir/go2"
before=$(logins)
start
until_ok 60 main_window || fail "no main window at the restart"
until_ok 60 online_after "$before" || fail "the device did not log in again"
dumped 30 widget center QPushButton tablebtn || fail "no alarm list button at the restart"
click_at $(widget center QPushButton tablebtn)
touch "$dir/go1" "$dir/go2"
# The reports come again: five rows and channel 1's record, which ends after the sound would have started;
# no pop-up showed and nothing was played.
dumped 60 five || fail "the alarms after the restart: $(widget rows alarm_tableview) rows"
widget size AlarmVideoScreen && fail "a pop-up with the switch off"
recorded() {
    local name
    name=$(widget "row:gate gate-01" alarm_tableview | cut -f6)
    [ -n "$name" ] && [ "$name" != "${row[5]}" ] || return 1
    second_record=$(find "$root" -name "$name" -type f | head -1)
    [ -n "$second_record" ]
}
dumped 60 recorded || fail "no record of channel 1 after the restart"
# The record, ended at the linkage time, is well past the sound's delay.
second_done() {
    python3 -c "import sys; sys.exit(not float(sys.argv[1]) >= 1)" \
        "$(ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 "$second_record" 2>/dev/null)"
}
end=$((SECONDS + 120))
until second_done; do
    [ "$SECONDS" -lt "$end" ] || fail "the record after the restart does not end"
    sleep 1
done
take_dump
widget size AlarmVideoScreen && fail "a pop-up with the switch off"
[ -s "$wav" ] && fail "a sound with the switch off"
close_main "second close"
no_sanitizer_finding "$root/client.log" || fail "sanitizer finding"
echo "$(date +%T) ${SECONDS}s: done"
