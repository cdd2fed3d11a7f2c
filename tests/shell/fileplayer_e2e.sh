# kxclient's file player end to end: a recording of devsim's first channel stored as the device "gate" lies in
# the record folder set in kxclient.ini, under the name the client gives its manual records (30 s of ffmpeg's
# pattern recorded by kxplay-tool). The File Management tile opens the page; the group clicked in the tree and
# the Record tab's Search list it; a double click on its cell opens it in the file player, whose progress label
# runs through the recording's 30 s and whose stop button ends it. PageShot of the playing player with the
# legibility check.
#   fileplayer_e2e.sh PROGRAM_FOLDER PROBE DEVSIM KXDB_TOOL KXPLAY_TOOL OUTPUT_FOLDER
program_dir=$1
probe=$2
devsim=$3
dbtool=$4
playtool=$5
output=$6
e2e_name=fileplayer
. "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"
. "$(dirname "${BASH_SOURCE[0]}")/e2e_localrecord.sh"

client_folder client
records="$dir/records"
pictures="$dir/pictures"
mkdir -p "$output" "$records" "$pictures"
export KX_PROBE_LEGIBILITY=1
recorder_device
printf '[file]\npicture=%s\nvideo=%s\n' "$pictures" "$records" >>"$root/prog/kxclient.ini"

echo "$(date +%T) ${SECONDS}s: 1. A recording of channel 1 where the client files its manual records"
channel=$(q "SELECT ID FROM TGroupChannel WHERE NO = 0 AND DeviceID = (SELECT ID FROM TDevice WHERE Name = 'gate')")
[ -n "$channel" ] || fail "no stored channel 1"
# Two minutes ago, and today: the page searches today's files.
begin=$(($(date +%s) - 120))
midnight=$(date -d 'today 00:00:00' +%s)
[ "$begin" -gt "$midnight" ] || begin=$((midnight + 1))
day=$(date -d "@$begin" +%Y%m%d)
stamp=$(date -d "@$begin" +%Y%m%d%H%M%S)
folder="$records/Manual Record/$day"
mkdir -p "$folder"
record="$folder/${channel}_5_gate-01_${stamp}.mp4"
ffmpeg -v error -f lavfi -i testsrc2=size=704x470:rate=25 -frames:v 751 -c:v libx264 -preset ultrafast -g 25 \
    -bf 0 -pix_fmt yuv420p -f h264 "$dir/pattern.h264" || fail "ffmpeg made no stream"
"$playtool" record --codec h264 --start-time "${begin}000000" "$dir/pattern.h264" "$record" >"$dir/record.txt" ||
    fail "kxplay-tool record: $(cat "$dir/record.txt")"
[ "$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 \
    "$record")" = 751 ] || fail "the recording does not hold the 751 frames"

echo "$(date +%T) ${SECONDS}s: 2. The File Management tile opens the page, its Record tab finds the recording"
start
home_tile "the tile" "File Management"
shows 60 m_pGroupTreeWidget || fail "the File Management tile opened no page"
take_dump
xy=$(python3 "$e2e_dump" row "$dump" m_treeView root) || fail "no root in the tree: $(cells m_treeView | paste -sd'|')"
xdotool mousemove $xy click --repeat 2 --delay 80 1
opened() { take_dump && python3 "$e2e_dump" row "$dump" m_treeView gate >/dev/null; }
until_ok 30 opened || fail "no group gate in the opened tree"
click_at $(python3 "$e2e_dump" row "$dump" m_treeView gate)
take_dump
xy=$(python3 "$e2e_dump" tab "$dump" Record) || fail "no Record tab"
click_at $xy
shows 30 m_pLabTab "Play Record" || fail "the Record tab did not open"
click_on tablebtn Search || fail "no Search button"
shows_text 60 "1/1" || fail "the search showed no page of files"

echo "$(date +%T) ${SECONDS}s: 3. A double click on its cell opens it in the file player"
take_dump
read -r x y _ < <(python3 "$e2e_dump" rect "$dump" m_pPictureView) || fail "no thumbnail view"
xdotool mousemove $((x + 9 + 93)) $((y + 9 + 68)) click --repeat 2 --delay 80 1
shows 60 Widget_Menu_OpenVideo || fail "the double click opened no file player"
# progress: the seconds the player's label counts, of the recording's 30.
progress() {
    take_dump && python3 "$e2e_dump" find "$dump" '[w["text"] for w in named("label")
        if inside(named("Widget_Menu_OpenVideo")[0], w) and w.get("text", "").endswith("/00:00:30")][0]'
}
seconds_past() {
    local shown
    shown=$(progress) || return 1
    [ "$((10#${shown:6:2}))" -gt "$1" ]
}
within 60 seconds_past 0 || fail "the player's label does not count: $(progress)"
first=$(progress)
legible_shot fileplayer Widget_Menu_OpenVideo || fail "the file player's PageShot"
within 60 seconds_past "$((10#${first:6:2}))" || fail "the player's label stays at $first"

echo "$(date +%T) ${SECONDS}s: 4. Stop ends it"
take_dump
# The control row is the lowest row of buttons: play, pause, stop, ... from the left.
xy=$(py '(lambda b: mid(sorted((w for w in b if w["y"] == max(v["y"] for v in b)), key=lambda w: w["x"])[2]))(
          [w for w in named("previewCtrBtn") if inside(named("Widget_Menu_OpenVideo")[0], w)])') ||
    fail "no stop button on the player"
click_at $xy
shows_text 30 "No file playing" || fail "the stop left the player playing: $(progress)"

close_main "the end"
echo "$(date +%T) ${SECONDS}s: done"
