# kxclient's downloads by file end to end: devsim with four recorded channels in one-minute files, the
# first channel's records of lengths 60, 60, 40 and 30 s, searched as on the playback page. The page's
# Download button lists window 0's files; files 3, 1 and 2 ticked with xdotool download in that order (the
# device's request log) into "Download Record/<yyyyMMdd>" of the record folder, each a whole file of its
# record's length and codec (ffprobe), the rows showing progress, then "Downloaded" and the path link
# (PageShot of the dialog). The record folder's name holds what a shell would act on and a character
# beyond Latin-1: the link hands it whole to the desktop's launcher (a stand-in first in PATH).
# Driven with xdotool; widget dumps and page shots from the probe build.
#   download_e2e.sh PROGRAM_FOLDER PROBE DEVSIM KXDB_TOOL OUTPUT_FOLDER
program_dir=$1
probe=$2
devsim=$3
dbtool=$4
output=$5
e2e_name=download
. "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"
. "$(dirname "${BASH_SOURCE[0]}")/e2e_playback_tree.sh"

client_folder download
mkdir -p "$root/bin" "$root/cwd" "$output"
export TZ=UTC
requests="$root/requests.log"
day=$(date -u +%F)

# The record folder: every character a shell would act on, and one beyond Latin-1.
records="$root/rec \$(touch x) 'q' \"dq\" é"
mkdir -p "$records"
folder="$records/Download Record/$(date -u -d "$day" +%Y%m%d)"
# The settings file has no codec: the name goes in with the escapes the settings layer reads.
python3 - "$root/prog/kxclient.ini" "$records" <<'PY'
import sys
value = "".join("\\x%x" % ord(c) if ord(c) > 0x7e else "\\" + c if c in '"\\' else c for c in sys.argv[2])
open(sys.argv[1], "a").write("[file]\nvideo=%s\nRecordType=2\n" % value)
PY
# The desktop's launcher: notes its arguments, one a line.
noted="$root/launched.txt"
cat >"$root/bin/xdg-open" <<EOF
#!/bin/sh
printf '%s\n' "\$#" "\$@" >"$noted.part"
mv "$noted.part" "$noted"
EOF
chmod +x "$root/bin/xdg-open"

# devsim: four channels; the first one's records make files of 60, 60, 40 and 30 s; each frame of a
# download is paused a little, so that a file's transfer shows its progress.
echo Secret-42 >"$root/password"
spawn "$devsim" --port 0 --port-file "$root/port" --user admin --password-file "$root/password" --channels 4 \
    --record-file-minutes 1 \
    --record "0=${day}T10:00:00..${day}T10:02:00" --record "0=${day}T10:03:00..${day}T10:03:40" \
    --record "0=${day}T10:05:00..${day}T10:05:30" --record "1=${day}T10:00:00..${day}T10:03:00" \
    --record "2=${day}T10:00:00..${day}T10:03:00" --record "3=${day}T10:00:00..${day}T10:03:00" \
    --download-frame-delay-ms 15 --request-log "$requests" >"$root/devsim.log" 2>&1
until_ok 30 test -s "$root/port" || fail "devsim did not start"
cp "$root/prog/default.db" "$db"
"$dbtool" add-device "$db" --name vault --address 127.0.0.1 --port "$(cat "$root/port")" --user admin \
    --password-file "$root/password" --channels 4 >"$root/added.log" 2>&1 || fail "add-device: $(cat "$root/added.log")"


echo "$(date +%T) ${SECONDS}s: 1. The four channels searched on the playback page"
spawn env -C "$root/cwd" PATH="$root/bin:$PATH" "$root/prog/kxclient" >>"$root/client.log" 2>&1
client=$spawned
until_ok 120 main_window || fail "no main window"
until_ok 60 take_dump || fail "no widget dump"
xy=$(py 'mid(min(cls("KXTab"), key=lambda w: w["x"])) if cls("KXTab") else None') || fail "no home tab"
xdotool mousemove $xy click 1
shows 60 HomeToolButtonText || fail "no home tiles"
click_on HomeToolButtonText "Remote Playback" || fail "the Remote Playback tile"
shows 60 m_pBtnPlayAll || fail "the tile opened no playback page"
within 60 expand_all || fail "the tree does not open: $(cat "$root/tree.txt")"
first_channel=
while read -r icon x y w h name; do
    [ "$icon" = grp0 ] && continue
    case $icon in grp*) ;; *) [ -n "$first_channel" ] || first_channel=$name ;; esac
    xdotool mousemove $((x + 10)) $((y + h / 2)) click 1
    sleep 0.3
done <"$root/tree.txt"
# The calendar marks the test day once the month search of the ticked channels is in.
click_on tablebtn Search || fail "no Search button"
# The page's Download button is enabled once the search found records for the current window.
download_ready() { take_dump && py 'any(w["enabled"] for w in named("m_pBtnDownload"))'; }
within 120 download_ready || fail "the Download button stays disabled after the search"

echo "$(date +%T) ${SECONDS}s: 2. The download dialog lists window 0's files"
click_on m_pBtnDownload || fail "no Download button"
# rows: the dialog's rows as "number begin end status" lines, tab-separated.
rows() {
    take_dump && py '"\n".join("\t".join([str(k + 1)] + c[1:3] + [c[4]]) for k, c in
                               enumerate(cls("QTableView")[0]["cells"]))' >"$root/rows.txt"
}
within 60 rows || fail "no dialog with a file list"
cat "$root/rows.txt"
py 'named("m_pLabTitle")[0]["text"] == sys.argv[3]' "$first_channel" ||
    fail "the dialog's title is not the first channel's $first_channel: $(text_of m_pLabTitle)"
cat >"$root/want.txt" <<EOF
1	$day 10:00:00	$day 10:01:00	Not selected
2	$day 10:01:00	$day 10:02:00	Not selected
3	$day 10:03:00	$day 10:03:40	Not selected
4	$day 10:05:00	$day 10:05:30	Not selected
EOF
diff "$root/want.txt" "$root/rows.txt" >&2 || fail "the dialog does not list window 0's four files"

echo "$(date +%T) ${SECONDS}s: 3. Files 3, 1 and 2 ticked download in that order"
# tick N: a click on the check image of file N, drawn a quarter into its first cell.
tick() {
    local xy
    xy=$(py 'next("%d %d" % (r[0][0] + r[0][2] // 4, r[0][1] + r[0][3] // 2)
                  for k, r in enumerate(cls("QTableView")[0]["rects"]) if k + 1 == int(sys.argv[3]))' "$1") ||
        return 1
    xdotool mousemove $xy click 1
}
status_of() { sed -n "${1}p" "$root/rows.txt" | cut -f4; }
for n in 3 1 2; do
    waiting() { rows && [ "$(status_of "$n")" = Waiting ]; }
    # A click while the window manager still places the dialog misses the row: tick again, only while the
    # row still shows no tick (a second click on a ticked row would take the tick away).
    for _ in 1 2 3; do
        rows && [ "$(status_of "$n")" = "Not selected" ] || break
        tick "$n" || fail "no row $n"
        within 10 waiting && break
    done
    within 30 waiting || fail "file $n is not waiting after its tick: $(cat "$root/rows.txt")"
done
[ "$(status_of 4)" = "Not selected" ] || fail "file 4 is ticked: $(cat "$root/rows.txt")"
click_on tablebtn Download || fail "no download button in the dialog"

# A running file's status cell holds the progress bar the delegate draws: no text, and a chunk of one
# colour (the bar's) across its middle that no other status cell shows.
progress_shown() {
    rows || return 1
    import -window root -depth 8 "$root/root.ppm" 2>/dev/null || return 1
    python3 "$e2e_dump" table-progress "$dump" "$root/root.ppm"
}
within 60 progress_shown || fail "no progress shown while a file downloads"
convert "$root/root.ppm" "$output/download_progress.png"
finished() { rows && [ "$(cut -f4 "$root/rows.txt" | tr '\n' ,)" = "Downloaded,Downloaded,Downloaded,Not selected," ]; }
within 180 finished || fail "the three files are not downloaded: $(cat "$root/rows.txt")"
# The order of the device's download requests: each names its file by its begin time.
python3 - "$requests" >"$root/order.txt" <<'PY' || fail "devsim logged no downloads"
import struct, sys
for line in open(sys.argv[1]):
    main, sub, hexed = line.split()
    if main not in ("131", "406"):
        continue
    p = bytes.fromhex(hexed)
    head = struct.unpack_from("<I", p, 0)[0]
    b = p[head + 4:head + 12]
    print("%02d:%02d:%02d" % (b[4], b[5], b[6]))
PY
[ "$(tr '\n' ' ' <"$root/order.txt")" = "10:03:00 10:00:00 10:01:00 " ] ||
    fail "the downloads were asked in the order $(tr '\n' ' ' <"$root/order.txt")"

echo "$(date +%T) ${SECONDS}s: 4. Each file is its record, whole"
[ -d "$folder" ] || fail "no day folder $folder"
find "$records" -type f | sort >"$root/files.txt"
[ "$(wc -l <"$root/files.txt")" = 3 ] || fail "not three files under the record folder: $(cat "$root/files.txt")"
while IFS=$'\t' read -r n begin end status; do
    [ "$status" = Downloaded ] || continue
    stamp=$(date -u -d "$begin" +%Y%m%d%H%M%S)
    file=$(grep -F "$stamp" "$root/files.txt") || fail "no file of $begin: $(cat "$root/files.txt")"
    [ "$(dirname "$file")" = "$folder" ] || fail "file $n is not in the day folder: $file"
    want=$(($(date -u -d "$end" +%s) - $(date -u -d "$begin" +%s)))
    ffprobe -v error -select_streams v:0 -show_entries stream=codec_name:format=duration -of csv=p=0 \
        "$file" >"$root/probe.txt" 2>&1 || fail "ffprobe cannot read file $n: $(cat "$root/probe.txt")"
    tr '\n' ' ' <"$root/probe.txt"
    echo "(file $n, $want s)"
    python3 - "$root/probe.txt" "$want" <<'PY' || fail "file $n is not an h264 file of $want s: $(cat "$root/probe.txt")"
import sys
lines = [l.strip() for l in open(sys.argv[1]) if l.strip()]
codec, seconds = lines[0], float(lines[1])
sys.exit(0 if codec == "h264" and abs(seconds - float(sys.argv[2])) <= 1 else 1)
PY
done <"$root/rows.txt"

echo "$(date +%T) ${SECONDS}s: 5. The rows show the path link (PageShot)"
# Each dump also shoots the active window: the dialog.
rows || fail "no dump"
# The link is drawn in blue in the file's last cell: on the downloaded rows, not on file 4's.
links() {
    import -window root -depth 8 "$root/root.ppm" 2>/dev/null || return 1
    python3 "$e2e_dump" table-blue "$dump" "$root/root.ppm"
}
links >"$root/links.txt" || fail "no screenshot"
read -r l1 l2 l3 l4 <"$root/links.txt"
[ "$l1" -gt 20 ] && [ "$l2" -gt 20 ] && [ "$l3" -gt 20 ] && [ "$l4" = 0 ] ||
    fail "the path links (blue pixels per row): $(cat "$root/links.txt")"
shot=$(ls -v "$root/probe/shots"/shot-*.png | tail -1)
cp "$shot" "$output/download_dialog.png"
python3 "$e2e_dump" shot-has "${shot%.png}.json" Widget_Playback_DownloadRecord_File tableWiew m_pLabTitle ||
    fail "the PageShot is not the dialog's"

echo "$(date +%T) ${SECONDS}s: 6. A path link opens its folder, named whole"
# The link of file 1, near the start of its text.
xy=$(py '"%d %d" % (lambda r: (r[0] + 30, r[1] + r[3] // 2))(cls("QTableView")[0]["rects"][0][5])') ||
    fail "no link cell"
xdotool mousemove $xy click 1
until_ok 60 test -s "$noted" || fail "the link launched nothing"
python3 - "$noted" "$folder" <<'PY' || fail "the launcher was given $(cat "$noted")"
import sys, urllib.parse
lines = open(sys.argv[1], encoding="utf-8").read().split("\n")
url = urllib.parse.urlparse(lines[1])
sys.exit(0 if lines[0] == "1" and url.scheme == "file" and urllib.parse.unquote(url.path) == sys.argv[2] else 1)
PY
for place in "$root/cwd" "$root/home" "$root/prog" "$root/bin" "$records" "$root"; do
    [ ! -e "$place/x" ] || fail "a file x appeared in $place"
done

echo "$(date +%T) ${SECONDS}s: 7. The dialog and the client close"
# The close button of the dialog's title bar.
close_dialog() {
    take_dump || return 1
    py 'len(named("Widget_Playback_DownloadRecord_File")) > 0' || return 0
    xy=$(py 'next(mid(b) for b in named("toolbutton") for d in named("dialog_titlebar")
                  if d["x"] <= b["x"] < d["x"] + d["width"] and d["y"] <= b["y"] < d["y"] + d["height"])') ||
        return 1
    xdotool mousemove $xy click 1
    return 1
}
within 60 close_dialog || fail "the dialog does not close"
ask_close 20 "$(main_window)" || fail "no confirm box"
xdotool key Return
until_ok 60 ended "$client" || fail "the client still runs after the close"
wait "$client" || fail "the client ended with $?"
no_sanitizer_finding "$root/client.log" || fail "sanitizer finding"
echo "download end to end: all steps passed"
