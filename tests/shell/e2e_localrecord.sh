# The local recorder's part of the kxclient end-to-end scripts (sourced after e2e_common.sh): devsim's two
# channels stored as the device "gate" on a strategy that records all week, the record page's views read
# from the probe's widget dump, and a recording of both channels made on that page as an operator makes it.
# Needs $devsim and $dbtool, the client's folder (client_folder) and $records, the record folder.

# recorder_device [DEVSIM_OPTION...]: devsim with two channels (port in $dir/port, errors in $dir/devsim.err)
# stored in the client's fresh database as "gate"; both channels on the strategy "always", every half hour of
# every day (bit 0 of each of the 48 cells).
recorder_device() {
    local day
    echo Secret-42 >"$dir/password"
    fail_logs+=("$dir/devsim.err")
    spawn "$devsim" --port 0 --port-file "$dir/port" --user admin --password-file "$dir/password" --channels 2 "$@" \
        >/dev/null 2>>"$dir/devsim.err"
    until_ok 30 test -s "$dir/port" || fail "devsim did not start"
    cp "$root/prog/default.db" "$db"
    "$dbtool" add-device "$db" --name gate --address 127.0.0.1 --port "$(cat "$dir/port")" --user admin \
        --password-file "$dir/password" --channels 2 >"$dir/added.txt" || fail "add-device: $(cat "$dir/added.txt")"
    day=$(printf '1,%.0s' $(seq 48))
    q "INSERT INTO TLocalRecordStrategy(Name, SundayPlan, MondayPlan, TuesdayPlan, WednesdayPlan, ThursdayPlan,
       FridayPlan, SaturdayPlan) VALUES('always', '$day', '$day', '$day', '$day', '$day', '$day', '$day')"
    q "INSERT INTO TLocalRecordSchedule(ChannelID, StrategyID) SELECT c.ID, s.ID FROM TGroupChannel c,
       TLocalRecordStrategy s"
    [ "$(q 'SELECT count(*) FROM TLocalRecordSchedule')" = 2 ] || fail "schedule rows"
}
# record_folder_saved: $records as the one, current save path of kxclient.ini (with a reserve far below the
# free space), as the record folder dialog stores it: the Local Record tile then opens the page at once.
record_folder_saved() {
    printf '[LocalRecordSaveMng]\nsize=1\ncurSavePathInfoIndex=0\n1\\Filepath=%s\n1\\status=2\n1\\reservedSize=64\n' \
        "$records" >>"$root/prog/kxclient.ini"
}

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
# index_of FILE: the record index table of FILE's day; timed FILE: the stop wrote FILE's times into it.
index_of() { echo "TLocalRecordFileInfo_$(basename "$(dirname "$1")")"; }
timed() {
    [ "$(q "SELECT count(*) FROM $(index_of "$1") WHERE filePath = '$1' AND StartTime != '' AND EndTime != ''")" = 1 ]
}
status_of() { cells m_pTableRecord | cut -f6 | sort -u | paste -sd,; }
# files: the record files of the last record_channels (made since its start).
files() { find "$records" -type f -size +0 -newer "$dir/started" | sort; }

# recorded: both record files of the recording hold $recorded_seconds of pictures at $fps as $playtool's
# reader finds them in the growing files (a COMMAND for record_channels).
frames_in() { "$playtool" dump "$1" 2>/dev/null | sed -n 's/^\([0-9]*\) frames, .*/\1/p'; }
recorded() {
    local f n
    [ "$(files | wc -l)" = 2 ] || return 1
    for f in $(files); do
        n=$(frames_in "$f")
        [ "${n:-0}" -ge $((recorded_seconds * fps)) ] || return 1
    done
}
# record_channels STEP [COMMAND...]: on the shown local record page, both channels of gate ticked and
# started: each gets a file and both show Recording; then COMMAND, when given, is waited for (120 s at most)
# before Stop. Stop finishes the files: ffprobe reads each, and its index row has its times.
record_channels() {
    local step=$1 f seconds
    shift
    listed() { take_dump && [ "$(cells m_pTableRecord | grep -c 'gate')" = 2 ]; }
    until_ok 60 listed || fail "$step: the channels to record: $(cells m_pTableRecord)"
    click_at $(header_box m_pTableRecord) || fail "$step: no header tick"
    touch "$dir/started"
    click_on tablebtn "Start Recording" || fail "$step: no Start button"
    both_channels() { files | grep -q gate-01 && files | grep -q gate-02; }
    until_ok 120 both_channels || fail "$step: record files: $(find "$records" | head) states $(status_of)"
    recording() { take_dump && [ "$(status_of)" = Recording ]; }
    until_ok 60 recording || fail "$step: states while recording: $(status_of)"
    if [ $# -gt 0 ]; then
        within 120 "$@" || fail "$step: $* did not come while recording"
    fi
    click_on tablebtn "Stop Recording" || fail "$step: no Stop button"
    stopped() { take_dump && [ "$(status_of)" = "Recording stopped" ]; }
    until_ok 60 stopped || fail "$step: states after Stop: $(status_of)"
    buttons_back() { take_dump && enabled tablebtn "Start Recording" && enabled tablebtn "Stop Recording"; }
    until_ok 30 buttons_back || fail "$step: Start and Stop stay disabled after the stop"
    for f in $(files); do
        seconds=$(ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 "$f") ||
            fail "$step: ffprobe cannot read $f"
        python3 -c "import sys; sys.exit(not float(sys.argv[1]) > 0)" "$seconds" || fail "$step: $f lasts $seconds s"
        until_ok 30 timed "$f" || fail "$step: index row of $f: $(q "SELECT * FROM $(index_of "$f")")"
    done
}
