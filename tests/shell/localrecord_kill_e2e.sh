# kxclient's local recording across a kill: a devsim device stored with kxdb-tool, channel 1 put under an
# all-week record strategy, checked and started (sqlite3), a record folder as the one current save path of
# the settings, so that the client records the channel from its start in account-login mode. Once the
# channel's file holds a few seconds, well past the size the start-up repair looks at, the client is killed
# (SIGKILL): its index row stays without times. The restarted client's repair gives that row the
# times of the file's first and last whole frame as the player's reader finds them (kxplay-tool dump), within
# the client's first run; the reader gives every whole frame, which a copy into a finished MP4 (kxplay-tool
# convert) shows ffmpeg decoding without error, as H.264, as many as the reader counted. The restarted
# client records on and closes in order. Driven with xdotool; widget dumps from the probe build.
#   localrecord_kill_e2e.sh PROGRAM_FOLDER PROBE DEVSIM KXDB_TOOL KXPLAY_TOOL OUTPUT_FOLDER
program_dir=$1
probe=$2
devsim=$3
dbtool=$4
playtool=$5
output=$6
e2e_name=localrecord_kill
. "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"
fail_logs=("$dir/devsim.err")

client_folder client
fps=25

# A dense stream (moving noise, a key frame a second), so that a file passes the repair's 100 KiB floor within
# seconds; devsim, a recorder (its channels report their connection state), sends it on both channels.
ffmpeg -v error -f lavfi -i "testsrc2=size=640x360:rate=$fps,noise=alls=20:allf=t+u" -t 10 -c:v libx264 \
    -preset veryfast -tune zerolatency -bf 0 -g "$fps" -pix_fmt yuv420p -f h264 "$dir/source.h264" ||
    fail "ffmpeg did not make the source"
echo Secret-42 >"$dir/password"
spawn "$devsim" --port 0 --port-file "$dir/port" --user admin --password-file "$dir/password" --kind nvr --channels 2 \
    --video-file "0=$dir/source.h264" --video-file "1=$dir/source.h264" --file-fps "$fps" \
    >/dev/null 2>>"$dir/devsim.err"
until_ok 30 test -s "$dir/port" || fail "devsim did not start"

cp "$root/prog/default.db" "$db"
"$dbtool" add-device "$db" --name gate --address 127.0.0.1 --port "$(cat "$dir/port")" --user admin \
    --password-file "$dir/password" --channels 2 >"$dir/added.txt" || fail "add-device: $(cat "$dir/added.txt")"
auto_login_super_user || fail "the super user"
# The record folder: the one save path, current, with a reserve far below the free space.
records="$root/records"
mkdir -p "$records"
printf '[LocalRecordSaveMng]\nsize=1\ncurSavePathInfoIndex=0\n1\\Filepath=%s\n1\\status=2\n1\\reservedSize=64\n' \
    "$records" >>"$root/prog/kxclient.ini"
# Every half hour of the week records normally (bit 0); files are cut after 30 minutes, far beyond this run.
plan=$(printf '1,%.0s' $(seq 48))
q "INSERT INTO TLocalRecordStrategy(Name, LocalRecordStreamType, RecordType, SundayPlan, MondayPlan, TuesdayPlan,
   WednesdayPlan, ThursdayPlan, FridayPlan, SaturdayPlan, switchFileTime)
   VALUES('all week', 0, 0, '$plan', '$plan', '$plan', '$plan', '$plan', '$plan', '$plan', 30)"
channel=$(q "SELECT ID FROM TGroupChannel WHERE NO = 0 AND DeviceID = (SELECT ID FROM TDevice WHERE Name = 'gate')")
[ -n "$channel" ] || fail "no stored channel 1"
q "INSERT INTO TLocalRecordSchedule(ChannelID, StrategyID, IsChecked, IsStart)
   VALUES($channel, (SELECT ID FROM TLocalRecordStrategy WHERE Name = 'all week'), 1, 1)"

# At a failure: what the client was given to record and what it made of it.
on_fail() {
    echo "--- schedule rows: $(q 'SELECT * FROM TLocalRecordSchedule' | tr '\n' ' ')" >&2
    echo "--- index tables: $(q "SELECT name FROM sqlite_master WHERE name GLOB 'TLocalRecordFileInfo_*'" |
        tr '\n' ' ')" >&2
    echo "--- files written in this run:" >&2
    find "$root/home" "$records" -type f -newer "$dir/source.h264" | head -20 >&2
}

# newest_table: the per-day index table with the greatest name; row: the channel's last row there as
# "ID|path|StartTime|EndTime".
newest_table() {
    q "SELECT name FROM sqlite_master WHERE type = 'table' AND name GLOB 'TLocalRecordFileInfo_*'
       ORDER BY name DESC LIMIT 1"
}
row() {
    local table
    table=$(newest_table) && [ -n "$table" ] &&
        q "SELECT ID, filePath, ifnull(StartTime, ''), ifnull(EndTime, '') FROM $table
           WHERE ChannelId = $channel ORDER BY ID DESC LIMIT 1"
}
size_of() { stat -c %s "$1" 2>/dev/null || echo 0; }
# grown_past BYTES: the channel's open file holds more than BYTES.
grown_past() {
    local r
    r=$(row) && [ -n "$r" ] && [ "$(size_of "$(cut -d'|' -f2 <<<"$r")")" -gt "$1" ]
}
seconds_of() { date -d "$1" +%s; }

echo "$(date +%T) ${SECONDS}s: 1. The started channel records from the client's start"
started_at=$(date +%s)
start
until_ok 120 main_window || fail "no main window"
# Four seconds of the stream: well past the repair's floor, and frames enough to see the file whole.
past=$(($(size_of "$dir/source.h264") * 4 / 10))
until_ok 120 grown_past "$past" || fail "channel 1 recorded no file past $past bytes: row '$(row)'"
IFS='|' read -r id file begin end <<<"$(row)"
[ -z "$begin" ] && [ -z "$end" ] || fail "the open file's row has times already: '$begin' '$end'"
[ "$(stat -c %a "$file")" = 600 ] || fail "the record file is $(stat -c %a "$file"), not 0600"

echo "$(date +%T) ${SECONDS}s: 2. SIGKILL mid-file: the row stays without times"
kill -KILL "$client"
wait "$client" 2>/dev/null
killed_at=$(date +%s)
killed_size=$(size_of "$file")
IFS='|' read -r id2 _ begin end <<<"$(q "SELECT ID, filePath, ifnull(StartTime, ''), ifnull(EndTime, '')
                                         FROM $(newest_table) WHERE ID = $id")"
[ "$id2" = "$id" ] && [ -z "$begin" ] && [ -z "$end" ] ||
    fail "after the kill the row is '$id2' '$begin' '$end'"

echo "$(date +%T) ${SECONDS}s: 3. The restart's repair gives the row its times"
start
until_ok 120 main_window || fail "no main window after the restart"
timed() {
    IFS='|' read -r begin end <<<"$(q "SELECT ifnull(StartTime, ''), ifnull(EndTime, '')
                                       FROM $(newest_table) WHERE ID = $id")"
    [ -n "$begin" ] && [ -n "$end" ]
}
until_ok 120 timed || fail "the repair left row $id without times"
[ "$(size_of "$file")" = "$killed_size" ] || fail "the killed run's file changed after the restart"
b=$(seconds_of "$begin") && e=$(seconds_of "$end") || fail "row $id's times do not read: '$begin' '$end'"
[ "$b" -ge $((started_at - 2)) ] && [ "$e" -le $((killed_at + 2)) ] && [ "$b" -le "$e" ] ||
    fail "row $id's times $begin .. $end are not within the first run" \
        "($(date -d @"$started_at" '+%F %T') .. $(date -d @"$killed_at" '+%F %T'))"

echo "$(date +%T) ${SECONDS}s: 4. The killed file reads to its last whole frame, at the row's times"
# A kill may land inside a frame's write: the reader then reports one damaged part, after the last whole
# frame (exit status 1); any other loss is a fault.
"$playtool" dump "$file" >"$dir/dump.txt" 2>"$dir/dump.err"
lost=$(grep -c '^ *- ' "$dir/dump.txt")
[ "$lost" = 0 ] || { [ "$lost" = 1 ] && tail -2 "$dir/dump.txt" | head -1 | grep -q '^ *- '; } ||
    fail "the reader finds the file damaged before its end: $(grep '^ *- ' "$dir/dump.txt" | head -3)"
frames=$(sed -n 's/^\([0-9]*\) frames, .*/\1/p' "$dir/dump.txt")
range=$(sed -n 's/^time range \(.*\) UTC, .*/\1/p' "$dir/dump.txt")
[ "${frames:-0}" -gt $((fps * 2)) ] && [ -n "$range" ] ||
    fail "the reader gives ${frames:-no} frames, range '$range': $(cat "$dir/dump.err")"
first=$(TZ=UTC date -d "${range% .. *}" +%s) && last=$(TZ=UTC date -d "${range#* .. }" +%s) ||
    fail "the reader's range does not read: $range"
# The index keeps whole seconds: its times are the reader's to within one.
[ $((b - first)) -le 1 ] && [ $((first - b)) -le 1 ] && [ $((e - last)) -le 1 ] && [ $((last - e)) -le 1 ] ||
    fail "row $id holds $begin .. $end, the file's frames span $range UTC"
"$playtool" convert "$file" "$dir/whole.mp4" >/dev/null 2>"$dir/convert.err"
[ -s "$dir/whole.mp4" ] || fail "the reader's frames do not copy: $(head -5 "$dir/convert.err")"
codec=$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name -of csv=p=0 "$dir/whole.mp4")
[ "$codec" = h264 ] || fail "the file holds '$codec', not H.264"
decoded=$(ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames -of csv=p=0 \
    "$dir/whole.mp4")
[ "$decoded" = "$frames" ] || fail "ffmpeg decodes $decoded pictures of the $frames frames the reader gave"
ffmpeg -v error -nostdin -i "$dir/whole.mp4" -f null - 2>"$dir/decode.err" && [ ! -s "$dir/decode.err" ] ||
    fail "decoding the frames reports: $(head -5 "$dir/decode.err")"

echo "$(date +%T) ${SECONDS}s: 5. The restarted client records on and closes in order"
until_ok 120 eval '[ "$(row | cut -d"|" -f1)" != "$id" ]' || fail "the restarted client opened no new file"
close_main "the close"
newest=$(row)
[ -n "$(cut -d'|' -f3 <<<"$newest")" ] && [ -n "$(cut -d'|' -f4 <<<"$newest")" ] ||
    fail "the close left the new file's row without times: '$newest'"
# Finished: ffmpeg reads the file to its end, without a word, at the row's length.
last_file=$(cut -d'|' -f2 <<<"$newest")
ffmpeg -v error -nostdin -i "$last_file" -f null - 2>"$dir/last.err" && [ ! -s "$dir/last.err" ] ||
    fail "the file the close finished does not read whole: $(head -5 "$dir/last.err")"
length=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$last_file")
span=$(($(seconds_of "$(cut -d'|' -f4 <<<"$newest")") - $(seconds_of "$(cut -d'|' -f3 <<<"$newest")")))
awk -v l="$length" -v s="$span" 'BEGIN { d = l - s; exit !(l > 0 && d <= 1.05 && d >= -1.05) }' ||
    fail "the finished file lasts ${length:-?} s, its row $span s"
no_sanitizer_finding "$root/client.log" || fail "sanitizer findings in the client's log"
echo "PASS in ${SECONDS}s"
