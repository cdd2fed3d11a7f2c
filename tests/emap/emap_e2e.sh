# kxclient's e-map page end to end, driven with xdotool on the test's own display: the home tile opens the
# page; maps added through the add tile and the picture chooser are byte-equal copies in "E-Map" beside the
# program (cmp, mode 0644), many pictures at once, a used name stopping a confirmation that is then repeated
# (no duplicate rows), a rename that renames the picture; names and pictures aimed outside the folder change
# no file there (sha256sum); a map with two devsim channels dragged from the tree and a hot region to a
# second map, followed in preview mode and back; a restart shows the same; deleting asks first and takes the
# map's objects and the hot regions leading to it. Rows read back with sqlite3.
#   emap_e2e.sh PROGRAM_FOLDER PROBE DEVSIM KXDB_TOOL OUTPUT_FOLDER
program_dir=$1
probe=$2
devsim=$3
dbtool=$4
output=$5/emap
e2e_name=emap
. "$(dirname "${BASH_SOURCE[0]}")/../shell/e2e_common.sh"

client_folder emap
export KX_PROBE_LEGIBILITY=1
rm -rf "$output"
mkdir -p "$output" "$root/pics"
emap="$root/prog/E-Map"
echo Secret-42 >"$root/password"
spawn "$devsim" --port 0 --port-file "$root/port" --user admin --password-file "$root/password" --channels 4 \
    >"$root/devsim.log" 2>&1
until_ok 30 test -s "$root/port" || fail "devsim did not start"
cp "$root/prog/default.db" "$db"
"$dbtool" add-device "$db" --name Recorder --address 127.0.0.1 --port "$(cat "$root/port")" --user admin \
    --password-file "$root/password" --channels 4 >"$root/added.log" 2>&1 || fail "add-device: $(cat "$root/added.log")"
# The page's tile is offered to accounts with the e-map right: a super user has it.
auto_login_super_user || fail "the super user"
convert -size 4000x3000 xc:'#d8d0b0' -fill '#806040' -draw 'rectangle 400,300 3600,2700' "$root/pics/plan.JPG"
for i in 0 1 2; do convert -size 800x600 "xc:#a0c0e$i" "$root/pics/f$i.png"; done
convert -size 800x600 xc:'#c0e0a0' "$root/pics/yard.png"
convert -size 64x48 xc:'#ffffff' "png:$root/pics/x.ini"

# add_map NAME PATH...: the add tile, the name typed, the pictures chosen (one path, or a folder then names)
# and OK pressed.
# in_dialog NAME [TEXT]: "x y" of the add or modify dialog's widget of that name (and text).
in_dialog() {
    take_dump && py '[mid(b) for d in cls("KXAddEmapWidget") for b in named(sys.argv[3]) if inside(d, b) and (len(sys.argv) < 5 or b.get("text") == sys.argv[4])][0]' "$@"
}
click_in_dialog() {
    local xy
    sleep 0.5
    xy=$(in_dialog "$@") || return 1
    xdotool mousemove $xy click 1
    sleep 0.3
}
# choose PATH | choose FOLDER NAMES: the chooser opened from the dialog; a folder is entered first, then the
# names (quoted, space-separated) are chosen in it.
choose() {
    click_in_dialog toolbutton || fail "no chooser button"
    shows 60 fileNameEdit || fail "no picture chooser"
    type_into fileNameEdit "$1" || fail "the chooser's file name"
    xdotool key Return
    if [ $# -gt 1 ]; then
        # The folder is listed before the names are typed (they are checked against its files).
        sleep 1.5
        shows 30 fileNameEdit || fail "the chooser closed on the folder $1"
        type_into fileNameEdit "$2" || fail "the chooser's file names"
        xdotool key Return
    fi
    within 30 no_chooser || fail "the chooser did not close on $*"
}
no_chooser() { take_dump && ! center fileNameEdit >/dev/null; }
open_add() {
    click_on m_pAddMapTile || fail "no add tile"
    shows 60 m_pEditMapName || fail "the add tile opened no dialog"
    type_into m_pEditMapName "$1" || fail "the map name"
}
confirm_dialog() { click_in_dialog tablebtn OK || fail "no OK button"; }
dialog_gone() { take_dump && ! center m_pEditMapName >/dev/null; }
rows() { q "SELECT group_concat(Name, ',') FROM (SELECT Name FROM TEmap ORDER BY ID)"; }

echo "$(date +%T) ${SECONDS}s: 1. The home tile opens the page"
start
until_ok 90 main_window || fail "no main window"
until_ok 60 take_dump || fail "no widget dump"
xdotool mousemove $(home_tab) click 1
shows 60 HomeToolButtonText "E-map" || fail "no E-map tile among: $(py '[w.get("text") for w in named("HomeToolButtonText")]')"
click_on HomeToolButtonText "E-map" || fail "the E-map tile"
shows 60 m_pAddMapTile || fail "the tile opened no e-map page"
faults=$(legible_shot emap-page) || fail "the page's shot: $faults"

echo "$(date +%T) ${SECONDS}s: 2. Ground from a 4000x3000 plan.JPG"
open_add Ground
choose "$root/pics/plan.JPG"
[ "$(shown_text m_pEmapPath)" = "$root/pics/plan.JPG" ] || fail "the path field shows $(shown_text m_pEmapPath)"
faults=$(legible_shot emap-add-dialog m_pEditMapName) || fail "the add dialog's shot: $faults"
confirm_dialog
within 60 dialog_gone || fail "the dialog stayed open"
[ "$(rows)" = Ground ] || fail "maps: $(rows)"
[ "$(q "SELECT Path FROM TEmap WHERE Name = 'Ground'")" = "$emap/Ground.JPG" ] || fail "Ground's path: $(q 'SELECT Path FROM TEmap')"
cmp "$root/pics/plan.JPG" "$emap/Ground.JPG" || fail "the copy differs"
[ "$(stat -c %a "$emap/Ground.JPG")" = 644 ] || fail "the copy's mode is $(stat -c %a "$emap/Ground.JPG")"

echo "$(date +%T) ${SECONDS}s: 3. Three pictures at once"
open_add Floor
choose "$root/pics" '"f0.png" "f1.png" "f2.png"'
confirm_dialog
within 60 dialog_gone || fail "the dialog stayed open"
[ "$(rows)" = "Ground,Floor(0),Floor(1),Floor(2)" ] || fail "maps: $(rows)"
for i in 0 1 2; do cmp "$root/pics/f$i.png" "$emap/Floor($i).png" || fail "Floor($i)'s copy"; done

echo "$(date +%T) ${SECONDS}s: 4. A used name stops a confirmation; the repeated one hands each map over once"
open_add "Deck(1)"
choose "$root/pics/yard.png"
confirm_dialog
within 60 dialog_gone || fail "the dialog stayed open"
open_add Deck
choose "$root/pics" '"f0.png" "f1.png"'
confirm_dialog
sleep 1
take_dump && center m_pEditMapName >/dev/null || fail "a used name ended the dialog"
type_into m_pEditMapName Roof || fail "the second name"
confirm_dialog
within 60 dialog_gone || fail "the dialog stayed open"
[ "$(rows)" = "Ground,Floor(0),Floor(1),Floor(2),Deck(1),Roof(0),Roof(1)" ] || fail "maps: $(rows)"
[ -z "$(q 'SELECT Name FROM TEmap GROUP BY Name, Path HAVING count(*) > 1')" ] || fail "duplicate maps"

echo "$(date +%T) ${SECONDS}s: 5. Ground renamed Plan renames its picture"
# The modify button of the tile named Ground.
tile_button() {
    take_dump && py '[mid(b) for t in cls("KXCruiseTaskWidget") for n in named("m_pLabName") if inside(t, n) and n["text"] == sys.argv[3] for b in named(sys.argv[4]) if inside(t, b)][0]' "$1" "$2"
}
xy=$(tile_button Ground m_pBtnModify) || fail "no modify button on Ground's tile"
xdotool mousemove $xy click 1
shows 60 m_pEditMapName || fail "no modify dialog"
type_into m_pEditMapName Plan || fail "the new name"
confirm_dialog
within 60 dialog_gone || fail "the modify dialog stayed open"
[ "$(q "SELECT Path FROM TEmap WHERE Name = 'Plan'")" = "$emap/Plan.JPG" ] || fail "Plan's path: $(q 'SELECT Name, Path FROM TEmap')"
[ -e "$emap/Ground.JPG" ] && fail "Ground.JPG is still there"
cmp "$root/pics/plan.JPG" "$emap/Plan.JPG" || fail "the renamed picture differs"

echo "$(date +%T) ${SECONDS}s: 6. Names and pictures aimed outside the folder change nothing there"
program_sums() { (cd "$root/prog" && find . -path ./E-Map -prune -o -type f ! -name 'kxclient.db*' -print0 | sort -z | xargs -0 sha256sum); }
program_sums >"$root/sums.before"
open_add ../kxclient
choose "$root/pics/x.ini"
confirm_dialog
# The refusal's pop-up says the click was taken; the dialog stays for another name.
refusal_shown() { take_dump && [ "$(python3 "$e2e_dump" count "$dump" Widget_Popup)" -gt 0 ]; }
within 60 refusal_shown || fail "no refusal of ../kxclient"
take_dump && center m_pEditMapName >/dev/null || fail "the dialog accepted ../kxclient"
within 30 click_in_dialog tablebtn Cancel || fail "no Cancel button"
within 60 dialog_gone || fail "the dialog stayed open"
cp "$root/pics/yard.png" "$root/prog/beside.png"
program_sums >"$root/sums.before"
xy=$(tile_button Plan m_pBtnModify) || fail "no modify button on Plan's tile"
xdotool mousemove $xy click 1
shows 60 m_pEditMapName || fail "no modify dialog"
choose "$root/prog/beside.png"
confirm_dialog
within 60 dialog_gone || fail "the modify dialog stayed open"
program_sums >"$root/sums.after"
diff "$root/sums.before" "$root/sums.after" >&2 || fail "files beside the program changed"
cmp "$root/pics/yard.png" "$emap/Plan.png" || fail "Plan's new picture"
[ "$(q "SELECT Path FROM TEmap WHERE Name = 'Plan'")" = "$emap/Plan.png" ] || fail "Plan's path: $(q 'SELECT Name, Path FROM TEmap')"
[ "$(rows)" = "Plan,Floor(0),Floor(1),Floor(2),Deck(1),Roof(0),Roof(1)" ] || fail "maps: $(rows)"

echo "$(date +%T) ${SECONDS}s: 7. Two channels on Floor(0), a hot region to Floor(1), followed in preview"
xy=$(tile_button "Floor(0)" m_pLabPic) || fail "no Floor(0) tile"
xdotool mousemove $xy click --repeat 2 --delay 80 1
editor_shown() { take_dump && py 'cls("KXEditEmapWidget")[0]' >/dev/null; }
within 60 editor_shown || fail "the double click opened no map"
faults=$(legible_shot emap-map m_pBtnPreview) || fail "the map's shot: $faults"
channel_row() { take_dump && py '["%d %d" % (rr[0][0] + 20, rr[0][1] + rr[0][3] // 2) for t in named("m_pTreeView")[:1] for c, rr in zip(t["cells"], t["rects"]) if c[0] == sys.argv[3]][0]' "$1"; }
drag_channel() {
    local from to
    from=$(channel_row "$1") || fail "no row $1 in the tree: $(py 'named("m_pTreeView")[0].get("cells")')"
    read -r fx fy <<<"$from"
    read -r tx ty <<<"$2"
    xdotool mousemove --sync "$fx" "$fy" mousedown 1 sleep 0.3 mousemove $((fx + 30)) "$fy" sleep 0.3 \
        mousemove $((tx - 20)) $((ty - 20)) sleep 0.3 mousemove "$tx" "$ty" sleep 0.3 mouseup 1
}
# The tree starts folded: root, then the recorder's group, opened by double clicks on their rows.
tree_row() { take_dump && py '["%d %d" % (rr[0][0] + 20, rr[0][1] + rr[0][3] // 2) for t in named("m_pTreeView")[:1] for c, rr in zip(t["cells"], t["rects"]) if c[0] == sys.argv[3]][0]' "$1"; }
tree_rows() { take_dump && py '",".join(c[0] for t in named("m_pTreeView")[:1] for c in t["cells"])'; }
for group in root Recorder; do
    xy=$(tree_row "$group") || continue
    xdotool mousemove $xy click --repeat 2 --delay 80 1
    sleep 1
done
channels=$(tree_rows | tr ',' '\n' | grep -v -x -e root -e Recorder | head -2)
[ "$(wc -l <<<"$channels")" = 2 ] || fail "no two channels in the tree: $(tree_rows)"
first=$(sed -n 1p <<<"$channels")
second=$(sed -n 2p <<<"$channels")
take_dump
read -r mx my <<<"$(py 'mid(cls("KXEditEmapWidget")[0])')"
spots() { [ "$(q 'SELECT count(*) FROM TEmapObject WHERE Type = 0')" = "$1" ]; }
drag_channel "$first" "$((mx - 150)) $my"
within 60 spots 1 || fail "the first drop stored no hot spot: $(q 'SELECT * FROM TEmapObject')"
drag_channel "$second" "$((mx + 100)) $((my + 50))"
within 60 spots 2 || fail "the second drop stored no hot spot: $(q 'SELECT * FROM TEmapObject')"
floor0=$(q "SELECT ID FROM TEmap WHERE Name = 'Floor(0)'")
floor1=$(q "SELECT ID FROM TEmap WHERE Name = 'Floor(1)'")
[ "$(q "SELECT count(DISTINCT ChannelID) FROM TEmapObject WHERE Type = 0 AND EmapID = $floor0")" = 2 ] ||
    fail "hot spots: $(q 'SELECT * FROM TEmapObject')"
click_on m_pBtnAddMap || fail "no add hot region button"
shows 60 m_pMapsList || fail "no hot region dialog"
take_dump
# The map's check box at the left of its first cell.
xy=$(py '["%d %d" % (rr[0][0] + 10, rr[0][1] + rr[0][3] // 2) for t in named("m_pMapsList")[:1] for c, rr in zip(t["cells"], t["rects"]) if "Floor(1)" in c][0]') ||
    fail "Floor(1) is not offered: $(py 'named("m_pMapsList")[0].get("cells")')"
xdotool mousemove $xy click 1
click_on m_pYes || fail "no Yes in the hot region dialog"
regions() { [ "$(q "SELECT count(*) FROM TEmapObject WHERE Type = 1 AND EmapID = $floor0 AND LinkMapID = $floor1")" = 1 ]; }
within 60 regions || fail "no hot region stored: $(q 'SELECT * FROM TEmapObject')"
click_on m_pBtnPreview || fail "no preview switch"
shows 30 m_pBtnClearAlarm || fail "no preview mode"
# Each object double clicked in turn: a hot spot opens its live dialog (a framed dialog), the hot region
# Floor(1).
live_or_map() {
    take_dump || return 1
    py 'dialogs()[0]' >/dev/null 2>&1 && { echo live; return 0; }
    [ "$(py 'len(cls("Widget_emap_Object"))')" = 0 ] && { echo map; return 0; }
    return 1
}
objects=$(py '"\n".join(mid(w) for w in named("m_Emapobject"))') ||
    fail "no objects on the map"
[ "$(wc -l <<<"$objects")" = 3 ] || fail "the map shows $(wc -l <<<"$objects") objects"
lives=0
followed=0
while read -r ox oy; do
    [ "$followed" = 1 ] && break
    xdotool mousemove "$ox" "$oy" click --repeat 2 --delay 80 1
    within 60 live_or_map || fail "a double click on $ox $oy opened nothing"
    case "$(live_or_map)" in
    live)
        lives=$((lives + 1))
        # The live dialog's close button, the last button of its title bar.
        xy=$(py '[mid(b) for d in dialogs() for b in named("toolbutton") if inside(d, b)][-1]') || fail "no close button on the live dialog"
        xdotool mousemove $xy click 1
        live_closed() { take_dump && ! py 'dialogs()[0]' >/dev/null 2>&1; }
        within 30 live_closed || fail "the live dialog stayed open"
        ;;
    map) followed=1 ;;
    esac
done <<<"$objects"
[ "$followed" = 1 ] || fail "no object led to Floor(1)"
click_on m_pBtnBack || fail "no back button on Floor(1)"
back_on_first() { take_dump && [ "$(py 'len(cls("Widget_emap_Object"))')" = 3 ] && center m_pBtnClearAlarm >/dev/null; }
within 60 back_on_first || fail "going back showed no Floor(0) in preview mode"
click_on m_pBtnPreview || fail "no edit switch"
click_on m_pBtnBack || fail "no back button on Floor(0)"
shows 60 m_pAddMapTile || fail "no tiles after going back"

echo "$(date +%T) ${SECONDS}s: 8. A restart shows the same"
close_main "the close before the restart"
start
home_tile "the page after the restart" "E-map"
shows 60 m_pAddMapTile || fail "no e-map page after the restart"
take_dump
[ "$(py '",".join(n["text"] for n in sorted(named("m_pLabName"), key=lambda w: (w["y"], w["x"])))')" = \
    "Plan,Floor(0),Floor(1),Floor(2),Deck(1),Roof(0),Roof(1)" ] || fail "tiles after the restart: $(py '[n["text"] for n in named("m_pLabName")]')"
xy=$(tile_button "Floor(0)" m_pLabPic) || fail "no Floor(0) tile"
xdotool mousemove $xy click --repeat 2 --delay 80 1
three_objects() { take_dump && [ "$(py 'len(cls("Widget_emap_Object"))')" = 3 ]; }
within 60 three_objects || fail "Floor(0) shows $(py 'len(cls("Widget_emap_Object"))') objects after the restart"
click_on m_pBtnBack || fail "no back button"
shows 60 m_pAddMapTile || fail "no tiles after going back"

echo "$(date +%T) ${SECONDS}s: 9. Deleting Floor(1) asks first and takes its hot regions"
xy=$(tile_button "Floor(1)" m_pBtnDel) || fail "no delete button on Floor(1)'s tile"
xdotool mousemove $xy click 1
shows_text 60 "Delete this map?" || fail "no confirmation"
faults=$(legible_shot emap-delete-confirm "(popup)") || true
xdotool key Escape
sleep 1
[ "$(q "SELECT count(*) FROM TEmap WHERE ID = $floor1")" = 1 ] || fail "a cancelled delete removed the map"
xy=$(tile_button "Floor(1)" m_pBtnDel) || fail "no delete button on Floor(1)'s tile"
xdotool mousemove $xy click 1
shows_text 60 "Delete this map?" || fail "no confirmation"
xdotool key Return
gone() { [ "$(q "SELECT count(*) FROM TEmap WHERE ID = $floor1")" = 0 ]; }
within 60 gone || fail "Floor(1) is still stored"
regions_gone() { [ "$(q "SELECT count(*) FROM TEmapObject WHERE LinkMapID = $floor1 OR EmapID = $floor1")" = 0 ]; }
within 60 regions_gone || fail "objects of or leading to Floor(1): $(q 'SELECT * FROM TEmapObject')"
[ -e "$emap/Floor(1).png" ] || fail "the deleted map's picture was removed"
[ "$(q 'SELECT count(*) FROM TEmapObject WHERE Type = 0')" = 2 ] || fail "the other map's hot spots went"

close_main "the close"
no_sanitizer_finding "$root/client.log" || fail "sanitizer findings"
echo "emap: passed"
