# kxclient's local record page end to end on a fresh program folder: the home page's Local Record tile asks
# for a record folder first (the save-path dialog; the probe's folder chooser answers with a folder of the
# test's), and the accepted dialog opens the page. devsim's two channels, both on a strategy that records
# all week (sqlite3 before the start), are listed; ticking both and Start records them (files appear and
# ffprobe reads them), Stop finishes them (their index rows get their times). The overwrite policy and the save paths are in kxclient.ini
# (configparser) and stay there over a restart, which opens the page without asking. PageShots of the dialog
# and of the page with the legibility check.
#   localrecord_e2e.sh PROGRAM_FOLDER PROBE DEVSIM KXDB_TOOL OUTPUT_FOLDER
program_dir=$1
probe=$2
devsim=$3
dbtool=$4
output=$5
e2e_name=localrecord
. "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"
fail_logs=("$dir/devsim.err")

client_folder client
mkdir -p "$output"
records="$dir/records"
mkdir -p "$records"
ini="$root/prog/kxclient.ini"
export KX_PROBE_FOLDER="$records" KX_PROBE_LEGIBILITY=1

echo Secret-42 >"$dir/password"
spawn "$devsim" --port 0 --port-file "$dir/port" --user admin --password-file "$dir/password" --channels 2 \
    >/dev/null 2>>"$dir/devsim.err"
until_ok 30 test -s "$dir/port" || fail "devsim did not start"
cp "$root/prog/default.db" "$db"
"$dbtool" add-device "$db" --name gate --address 127.0.0.1 --port "$(cat "$dir/port")" --user admin \
    --password-file "$dir/password" --channels 2 >"$dir/added.txt" || fail "add-device: $(cat "$dir/added.txt")"
# Every half hour of every day records (bit 0 of each of the 48 cells).
day=$(printf '1,%.0s' $(seq 48))
q "INSERT INTO TLocalRecordStrategy(Name, SundayPlan, MondayPlan, TuesdayPlan, WednesdayPlan, ThursdayPlan,
   FridayPlan, SaturdayPlan) VALUES('always', '$day', '$day', '$day', '$day', '$day', '$day', '$day')"
q "INSERT INTO TLocalRecordSchedule(ChannelID, StrategyID) SELECT c.ID, s.ID FROM TGroupChannel c,
   TLocalRecordStrategy s"
[ "$(q 'SELECT count(*) FROM TLocalRecordSchedule')" = 2 ] || fail "schedule rows"

# point VIEW ROW COLUMN [LEFT]: "x y" of a cell of the last dump's visible view VIEW: its centre, or LEFT
# pixels right of its left edge.
point() {
    python3 - "$dump" "$@" <<'PY'
import json, sys
dump, name, row, column = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
left = int(sys.argv[5]) if len(sys.argv) > 5 else None
for line in open(dump):
    w = json.loads(line)
    if w.get("objectName") == name and "rects" in w and len(w["rects"]) > row:
        x, y, width, height = w["rects"][row][column]
        print("%d %d" % (x + (left if left is not None else width // 2), y + height // 2))
        sys.exit(0)
sys.exit(1)
PY
}
# cells VIEW: the shown rows of the visible view VIEW, one a line, cells tab-separated.
cells() {
    python3 - "$dump" "$1" <<'PY'
import json, sys
for line in open(sys.argv[1]):
    w = json.loads(line)
    if w.get("objectName") == sys.argv[2] and "cells" in w:
        print("\n".join("\t".join(r) for r in w["cells"]))
        sys.exit(0)
sys.exit(1)
PY
}
# header_box VIEW: "x y" of the check box of the header of view VIEW (3 pixels into the first section, 9 down,
# 13 x 13, inside the view's 1-pixel frame).
header_box() {
    local x y
    read -r x y _ < <(python3 "$e2e_dump" rect "$dump" "$1") || return 1
    echo "$((x + 1 + 3 + 6)) $((y + 1 + 9 + 6))"
}
click_at() {
    xdotool mousemove $1 $2 click 1
    sleep 0.3
}
# stored KEY: a value of kxclient.ini as configparser reads it ("section/key"; array keys as "1\filepath").
stored() {
    python3 - "$ini" "$1" <<'PY'
import configparser, sys
c = configparser.RawConfigParser()
c.read(sys.argv[1])
section, key = sys.argv[2].split("/", 1)
print(c.get(section, key, fallback=""))
PY
}
# open_tile STEP: the home page's Local Record tile clicked on the started client's main window.
open_tile() {
    until_ok 90 main_window || fail "$1: no main window"
    until_ok 60 take_dump || fail "$1: no widget dump"
    xy=$(home_tab) || fail "$1: no home tab"
    xdotool mousemove $xy click 1
    shows 60 HomeToolButtonText "Local Record" || fail "$1: no Local Record tile"
    click_on HomeToolButtonText "Local Record" || fail "$1: the Local Record tile"
}
# index_of FILE: the record index table of FILE's day; timed FILE: the stop wrote FILE's times into it.
index_of() { echo "TLocalRecordFileInfo_$(basename "$(dirname "$1")")"; }
timed() {
    [ "$(q "SELECT count(*) FROM $(index_of "$1") WHERE filePath = '$1' AND StartTime != '' AND EndTime != ''")" = 1 ]
}
status_of() { cells m_pTableRecord | cut -f6 | sort -u | paste -sd,; }
files() { find "$records" -type f -size +0 -newer "$dir/started" | sort; }

# 1. The tile on a fresh program folder: the save-path dialog.
echo "$(date +%T) ${SECONDS}s: 1. The record folder"
start
open_tile "first start"
shows 60 kxLocalSetRecPath || fail "the tile did not ask for a record folder"
legible_shot localrecord_dialog kxLocalSetRecPath || fail "the dialog's PageShot"

# The folder change control of the first row: the chooser answers with the test's folder, which the row
# then shows. Closed without Save: no page, nothing stored; the tile asks again.
shows_folder() { take_dump && cells m_pTableDisk | head -1 | grep -qF "$records"; }
choose_folder() {
    click_at $(point m_pTableDisk 0 3) || fail "$1: no folder change control"
    until_ok 30 shows_folder || fail "$1: the row shows $(cells m_pTableDisk | head -1)"
}
choose_folder "before the close"
click_at $(python3 "$e2e_dump" in "$dump" dialog_titlebar toolbutton) || fail "no close button on the dialog"
dialog_gone() { take_dump && ! center kxLocalSetRecPath >/dev/null; }
until_ok 30 dialog_gone || fail "the dialog stays after its close"
center kxLocalRecManger >/dev/null && fail "the closed dialog opened the page"
[ "$(stored 'LocalRecordSaveMng/1\filepath')" != "$records" ] || fail "the closed dialog stored the folder"
click_on HomeToolButtonText "Local Record" || fail "the Local Record tile after the close"
shows 60 kxLocalSetRecPath || fail "the tile did not ask again after the close"
# Its tick makes the chosen folder the current one on Save.
choose_folder "after the close"
click_at $(point m_pTableDisk 0 0 10) || fail "no row tick"
click_on tablebtn Save || fail "no Save button"
shows 60 kxLocalRecManger || fail "the accepted dialog opened no page"
take_dump
shows 10 kxLocalSetRecPath && fail "the dialog stays after Save"
legible_shot localrecord_page kxLocalRecManger || fail "the page's PageShot"

# 2. devsim's channels, ticked and started: files appear and grow; Stop finishes them.
echo "$(date +%T) ${SECONDS}s: 2. Start and Stop"
listed() { take_dump && [ "$(cells m_pTableRecord | grep -c 'gate')" = 2 ]; }
until_ok 60 listed || fail "the channels to record: $(cells m_pTableRecord)"
click_at $(header_box m_pTableRecord) || fail "no header tick"
touch "$dir/started"
click_on tablebtn "Start Recording" || fail "no Start button"
both_channels() { files | grep -q gate-01 && files | grep -q gate-02; }
until_ok 120 both_channels || fail "record files: $(find "$records" | head) states $(status_of)"
recording() { take_dump && [ "$(status_of)" = Recording ]; }
until_ok 60 recording || fail "states while recording: $(status_of)"
click_on tablebtn "Stop Recording" || fail "no Stop button"
stopped() { take_dump && [ "$(status_of)" = "Recording stopped" ]; }
until_ok 60 stopped || fail "states after Stop: $(status_of)"
buttons_back() { take_dump && enabled tablebtn "Start Recording" && enabled tablebtn "Stop Recording"; }
until_ok 30 buttons_back || fail "Start and Stop stay disabled after the stop"
for f in $(files); do
    seconds=$(ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 "$f") ||
        fail "ffprobe cannot read $f"
    python3 -c "import sys; sys.exit(not float(sys.argv[1]) > 0)" "$seconds" || fail "$f lasts $seconds s"
    until_ok 30 timed "$f" || fail "index row of $f: $(q "SELECT * FROM $(index_of "$f")")"
done

# 3. The policy "never delete" saved with the folders, kept over a restart, which opens the page at once.
echo "$(date +%T) ${SECONDS}s: 3. Settings over a restart"
click_on m_pComOverWrite || fail "no policy box"
xdotool key Home Return
sleep 0.3
click_on tablebtn Save || fail "no Save button"
saved() {
    [ "$(stored localRecord/overwriteIndex)" = -1 ] &&
        [ "$(stored 'LocalRecordSaveMng/1\filepath')" = "$records" ] &&
        [ "$(stored 'LocalRecordSaveMng/1\status')" = 2 ]
}
until_ok 30 saved || fail "kxclient.ini: policy $(stored localRecord/overwriteIndex), \
folder $(stored 'LocalRecordSaveMng/1\filepath') $(stored 'LocalRecordSaveMng/1\status')"
close_main "first close"
saved || fail "kxclient.ini after the close"
start
open_tile restart
shows 60 kxLocalRecManger || fail "no page at the restart"
shows 5 kxLocalSetRecPath && fail "the record folder is asked for again"
[ "$(shown_text m_pComOverWrite)" = "Never delete recordings" ] || fail "policy shown: $(shown_text m_pComOverWrite)"
saved || fail "kxclient.ini after the restart"
close_main "second close"
no_sanitizer_finding "$root/client.log" || fail "sanitizer finding"
echo "$(date +%T) ${SECONDS}s: done"
