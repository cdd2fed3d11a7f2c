# kxclient's cruise plan page end to end: devsim with four channels added to a fresh database, the home
# page's Cruise Settings tile opens the page on the default plan (legible PageShot, its row in TCruisePlan);
# the add tile opens the task dialog, the recorder's group dragged with xdotool from the dialog's tree onto
# the layout editor fills four cells, and the task saved by its Save button is read back with sqlite3.
# Driven with xdotool; widget dumps and page shots from the probe build.
#   cruise_e2e.sh PROGRAM_FOLDER PROBE DEVSIM KXDB_TOOL OUTPUT_FOLDER
program_dir=$1
probe=$2
devsim=$3
dbtool=$4
output=$5/cruise
e2e_name=cruise
. "$(dirname "${BASH_SOURCE[0]}")/../../shell/e2e_common.sh"

client_folder cruise
# The probe weighs each shot's texts and pictures (legible_shot reads its faults).
export KX_PROBE_LEGIBILITY=1
rm -rf "$output"
mkdir -p "$output"
echo Secret-42 >"$root/password"
spawn "$devsim" --port 0 --port-file "$root/port" --user admin --password-file "$root/password" --channels 4 \
    >"$root/devsim.log" 2>&1
until_ok 30 test -s "$root/port" || fail "devsim did not start"
cp "$root/prog/default.db" "$db"
"$dbtool" add-device "$db" --name Recorder --address 127.0.0.1 --port "$(cat "$root/port")" --user admin \
    --password-file "$root/password" --channels 4 >"$root/added.log" 2>&1 || fail "add-device: $(cat "$root/added.log")"

echo "$(date +%T) ${SECONDS}s: 1. The home tile opens the page on the default plan"
start
home_tile "the page" "Cruise Settings"
shows 60 m_pAddTile || fail "the tile opened no cruise plan page"
[ "$(q "SELECT Name || '|' || bDefault FROM TCruisePlan")" = "Plan0|1" ] ||
    fail "the first start's default plan: $(q 'SELECT * FROM TCruisePlan')"
[ "$(shown_text m_pLabCruiseName)" = "Plan0" ] || fail "the page shows $(shown_text m_pLabCruiseName)"
faults=$(legible_shot cruise-page) || fail "the page's shot: $faults"

echo "$(date +%T) ${SECONDS}s: 2. A task of the recorder's four channels, dragged from the tree"
click_on m_pAddTile || fail "no add tile"
shows 60 m_pViewScreen || fail "the add tile opened no task dialog"
faults=$(legible_shot cruise-task-dialog) || fail "the task dialog's shot: $faults"
# The tree's group rows and the editor, from the dump: "x y" of the row named Recorder that is a group.
take_dump || fail "no dump of the dialog"
from=$(py '["%d %d" % (r[0][0] + 20, r[0][1] + r[0][3] // 2) for c, r, i in zip(cls("CruiseTaskTree")[0]["cells"],
          cls("CruiseTaskTree")[0]["rects"], cls("CruiseTaskTree")[0]["icons"]) if i.startswith("grp") and c[0] == "Recorder"][0]') ||
    fail "no Recorder group in the task tree: $(py 'cls("CruiseTaskTree")[0]["cells"]')"
to=$(py 'mid(named("m_pViewScreen")[0])') || fail "no layout editor"
read -r fx fy <<<"$from"
read -r tx ty <<<"$to"
xdotool mousemove --sync "$fx" "$fy" mousedown 1 sleep 0.3 mousemove $((fx + 30)) "$fy" sleep 0.3 \
    mousemove $((tx - 20)) $((ty - 20)) sleep 0.3 mousemove "$tx" "$ty" sleep 0.3 mouseup 1
four_cells() { take_dump && py '[w for w in named("m_pLabCaption") if "Recorder" in w["text"]][3]' >/dev/null; }
within 60 four_cells || fail "the dropped group binds no four frames: $(py '[w["text"] for w in named("m_pLabCaption")]')"
click_on m_pEditName || fail "no name field"
xdotool type --delay 50 "Gate"
click_on CruisePlanBtn Save || fail "no Save button"
stored() { [ "$(q 'SELECT count(*) FROM TViewChannel')" = 4 ]; }
within 60 stored || fail "no cells stored: $(q 'SELECT * FROM TViewChannel')"
plan=$(q 'SELECT ID FROM TCruisePlan')
[ "$(q "SELECT Name || '|' || Time || '|' || ScreenIndex || '|' || CruisePlanID FROM TView")" = "Gate|10|1|$plan" ] ||
    fail "the task's row: $(q 'SELECT * FROM TView')"
[ "$(q 'SELECT group_concat(VideoIndex, ",") FROM (SELECT VideoIndex FROM TViewChannel ORDER BY VideoIndex)')" = "0,1,2,3" ] ||
    fail "the task's cells: $(q 'SELECT * FROM TViewChannel')"
shows 30 KXCruiseTaskWidget || fail "no tile for the task"
faults=$(legible_shot cruise-page-with-task) || fail "the page's shot with its task: $faults"

close_main "the close"
no_sanitizer_finding "$root/client.log" || fail "sanitizer findings"
echo "cruise: passed"
