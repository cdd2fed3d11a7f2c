# The channel settings dialogs end to end in kxclient, as an operator uses them with xdotool under openbox: a
# devsim recorder with two channels and a parameter store, stored in the client's database with the account
# that logs in by itself, its channels in the live view's restored grid. The first cell's menu opens the
# image settings dialog, whose sliders show devsim's stored colours; a click on the brightness slider is one
# save that devsim stores (its store and request log), Default brings back devsim's default colours, and the
# operation log holds a row per colour save (sqlite3). The Name tab shows devsim's live picture (PSNR against
# the picture devsim dumped) with the name at the device's place in the picture's half scale; applied, the
# place goes back in the device's steps, dragged it goes back converted, and a 45-byte name is cut before the
# character the device's 39 bytes would split. The Light tab's PageShot. With devsim holding the queries,
# the dialog's close comes back after its time-out with "Query failed". Then Device Management's group tab:
# the channel table's modify button opens the rename dialog, which refuses the other channel's name and
# stores "O'Brien" as typed with the dome icon (TGroupChannel, sqlite3); while sqlite3 holds the database
# locked the live view's tree keeps the stored name, and shows the new one once the row is stored.
#   channelsettings_e2e.sh PROGRAM_FOLDER PROBE DEVSIM KXDB_TOOL PARAMSTORE OUTPUT_FOLDER
program_dir=$1
probe=$2
devsim=$3
dbtool=$4
paramstore=$5
output=$6
e2e_name=channelsettings
. "$(dirname "${BASH_SOURCE[0]}")/../shell/e2e_common.sh"
python=/usr/bin/python3
mkdir -p "$output"

client_folder chset
rm -f "$db" "$root/prog/statusConfig.ini" "$root/prog/run.lock"
peer="$dir/peer"
mkdir -p "$peer"
store="$peer/store.json"
requests="$peer/requests.log"
fail_logs=("$peer/devsim.log" "$requests")

# devsim's store: each channel's colours (Chroma, Brightness, contrast, saturation at bytes 8-11) and the
# defaults a restore brings back; each channel's on-screen display (the name "Gate" at (101, 57) and the time
# at (200, 300) in the device's 704x576, both shown) and light settings.
"$python" - "$store" <<'PY' || fail "no parameter store"
import json, sys
def element(size, channel):
    e = bytearray(size)
    e[0:2] = size.to_bytes(2, "little")
    e[4] = 1 << channel
    return e
def colours(channel, chroma, brightness, contrast, saturation):
    e = element(96, channel)
    e[8:12] = bytes((chroma, brightness, contrast, saturation))
    e[13] = 50
    return e.hex()
def osd(channel, name):
    e = element(1696, channel)
    for at, v in ((8, 101), (10, 57), (12, 200), (14, 300)):
        e[at:at + 2] = v.to_bytes(2, "little")
    e[16:16 + len(name)] = name
    e[56] = 1     # ChnNameFlag
    e[57] = 1     # PreviewTimeFlag
    e[58] = 0x10  # date format 1, time format 0
    e[63] = 1
    e[1552] = 255
    return e.hex()
def light(channel):
    e = element(64, channel)
    e[13], e[14], e[17], e[18] = 1, 60, 33, 2  # FloodLightMode, FloodLightValue, LineOutVolume, FlashFrequency
    return e.hex()
def entry(*elements):
    return {"struct": "04000000", "elements": list(elements)}
json.dump({"params": {"508": entry(colours(0, 60, 90, 80, 70), colours(1, 61, 91, 81, 71)),
                      "573": entry(osd(0, b"Gate"), osd(1, b"Yard")),
                      "715": entry(light(0), light(1))},
           "defaults": {"508": entry(colours(0, 128, 50, 40, 30), colours(1, 128, 51, 41, 31))}},
          open(sys.argv[1], "w"))
PY
device_password="Dev-$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')"
(umask 077 && printf '%s\n' "$device_password" >"$peer/password")
# Parameter queries are answered while the file "queries" exists (the held-query step takes it away); the
# first channel offers light settings (ability bit 26); the pictures sent are dumped for the picture check.
queries="$peer/queries"
touch "$queries"
mkdir -p "$peer/source"
spawn "$devsim" --port 0 --port-file "$peer/port" --user admin --password-file "$peer/password" --channels 2 \
    --kind nvr --channel-caps 0:2:0:67108864:0 --param-store "$store" --request-log "$requests" \
    --query-hold "$queries" --dump-source "$peer/source" >/dev/null 2>"$peer/devsim.log"
until_ok 30 test -s "$peer/port" || fail "devsim did not start"

# The database as run.sh makes it: the administrator that logs in by itself, and the recorder.
cp "$root/prog/kxclientEx.db" "$db"
chmod 600 "$db"
(umask 077 && printf 'Kx-%s\n' "$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')" >"$dir/admin-password")
"$dbtool" --settings "$root/prog/kxclient.ini" add-admin "$db" --name admin --password-file "$dir/admin-password" \
    >/dev/null 2>"$dir/dbtool.log" || fail "no administrator"
read -r -a ids < <("$dbtool" --settings "$root/prog/kxclient.ini" add-device "$db" --name Porch \
    --address 127.0.0.1 --port "$(cat "$peer/port")" --user admin --password-file "$peer/password" --channels 2 \
    --vendor own 2>>"$dir/dbtool.log" | sed -n 's/^channel ids: //p')
[ "${#ids[@]}" = 2 ] || fail "the recorder was not stored: ${ids[*]-}"
first_name=$(q "SELECT Name FROM TGroupChannel WHERE ID = ${ids[0]}")
second_name=$(q "SELECT Name FROM TGroupChannel WHERE ID = ${ids[1]}")
[ -n "$first_name" ] && [ -n "$second_name" ] || fail "the channels have no names"
# The live view's saved grid: the 3x3 layout with the two channels in its first cells, the first selected.
{
    printf '[window_status]\n'
    printf '1\\windowGeometry=@Rect(0 0 1280 800)\n1\\isFullScreen=false\n1\\isCurWindow=true\n'
    printf '1\\isMainWindow=true\n1\\maxTabIndex=1\n'
    view='1\view_status\1'
    grid="$view\\mainview_status\\1"
    printf '%s\\isCurView=true\n%s\\viewType=1\n%s\\order=0\n' "$view" "$view" "$view"
    printf '%s\\screenIndex=4\n%s\\screenBeginIndex=0\n%s\\isScreenEnlarge=0\n' "$grid" "$grid" "$grid"
    printf '%s\\autoSwitchInterval=0\n%s\\autoSwitchIndependent=0\n%s\\autoSwitchIsOn=0\n' "$grid" "$grid" "$grid"
    for cell in 0 1; do
        entry="$grid\\stream_status\\$((cell + 1))"
        printf '%s\\groupChannelID=%s\n%s\\videoIndex=%s\n' "$entry" "${ids[$cell]}" "$entry" "$cell"
        printf '%s\\isCurSelected=%s\n%s\\isSoundOn=0\n' "$entry" "$([ "$cell" = 0 ] && echo 1 || echo 0)" "$entry"
    done
    printf '%s\\stream_status\\size=2\n%s\\mainview_status\\size=1\n' "$grid" "$view"
    printf '1\\view_status\\size=1\nsize=1\n'
} >"$root/prog/statusConfig.ini"

# stored CHANNEL KEY: that colour of the channel in devsim's store.
stored() { "$python" "$paramstore" get "$store" 508 "$@"; }
# saves: the colour saves devsim was sent (set, main 216, of parameter 508).
saves() { grep -c '^216 508 ' "$requests" 2>/dev/null; }
# camera_rows: the operation log's camera parameter rows (kind 7, manner 5) of the first channel.
camera_rows() { q "SELECT count(*) FROM TOperationLog WHERE LogType = 7 AND Content = 5 AND ChannelName = '$first_name'"; }
rows_are() { [ "$(camera_rows)" = "$1" ]; }
stored_is() { [ "$(stored "$1" "$2")" = "$3" ]; }
# spin NAME: the value the spin box NAME shows.
spin() { python3 "$e2e_dump" in "$dump" "$1" qt_spinbox_lineedit --text; }
# colours_shown B C S H: the dialog's colour tab is enabled and shows those values.
colours_shown() {
    take_dump && enabled groupBox_rgb && [ "$(spin mBrightnessSpinBox)" = "$1" ] &&
        [ "$(spin mContrastSpinBox)" = "$2" ] && [ "$(spin mSaturationSpinbox)" = "$3" ] &&
        [ "$(spin mColorSpinBox)" = "$4" ]
}
colours_text() {
    echo "brightness $(spin mBrightnessSpinBox) contrast $(spin mContrastSpinBox)" \
        "saturation $(spin mSaturationSpinbox) colour $(spin mColorSpinBox), enabled: $(field groupBox_rgb enabled)"
}
status_is() { take_dump && [ "$(shown_text mInfoLabel)" = "$1" ]; }
# close_button: the dialog frame's close button (the rightmost tool button of its title bar).
close_button() {
    py '"%d %d" % tuple((b["x"] + b["width"] // 2, b["y"] + b["height"] // 2) for b in sorted(
        (b for b in named("toolbutton") if inside(named("dialog_titlebar")[0], b)), key=lambda b: b["x"]))[-1]'
}
close_enabled() {
    take_dump && py 'sorted((b for b in named("toolbutton") if inside(named("dialog_titlebar")[0], b)),
                           key=lambda b: b["x"])[-1]["enabled"]'
}
no_dialog() { take_dump && ! grep -q '"objectName":"dialog_titlebar"' "$dump"; }
# menu_entry TEXT: "x y" of the open menu's enabled entry of that text (the entries are widgets: a disabled
# entry's label is disabled with it).
menu_entry() {
    py 'next(mid(w) for w in named("m_pLabText") if w.get("text") == sys.argv[3] and w["enabled"] and
             any(inside(m, w) for m in cls("QMenu")))' "$1"
}
menu_open() { take_dump && menu_entry "$1"; }
# press X Y [BUTTON]: a click there. No --sync: xdotool waits forever for a move to where the pointer is.
press() {
    xdotool mousemove "$1" "$2"
    sleep 0.2
    xdotool click "${3:-1}"
}

echo "$(date +%T) ${SECONDS}s: 1. The client logs in by itself and opens the saved cells"
export KX_PROBE_LEGIBILITY=1
start
until_ok 120 main_window || fail "no main window"
# The grid's cells, row by row: the first shows the first channel once the recorder is logged in.
first_cell() {
    py '"%d %d" % tuple((w["x"] + w["width"] // 2, w["y"] + w["height"] // 2) for w in sorted(
        (w for w in cls("VideoScreen") if w["width"] > 16 and w["height"] > 16), key=lambda w: (w["y"], w["x"])))[0]'
}
within 120 eval 'take_dump && first_cell' || fail "no grid"
read -r cx cy < <(first_cell)
until_ok 120 grep -q '^890 610 ' "$requests" || fail "the recorder did not log in"

echo "$(date +%T) ${SECONDS}s: 2. The first cell's menu opens the image settings dialog"
# open_image_dialog: the first cell's menu entry opens the dialog. The menu offers it once the cell plays its
# channel: until then it is asked again.
open_image_dialog() {
    local opened=0
    for _ in $(seq 30); do
        press "$cx" "$cy" 1
        press "$cx" "$cy" 3
        if within 5 menu_open Colour; then
            opened=1
            break
        fi
        xdotool key Escape
        sleep 1
    done
    [ "$opened" = 1 ] || fail "the cell's menu offers no image settings"
    read -r mx my < <(menu_entry Colour)
    press "$mx" "$my" 1
    within 30 eval 'take_dump && python3 "$e2e_dump" tab "$dump" Colour' || fail "no image settings dialog"
}
open_image_dialog
[ "$(q "SELECT count(*) FROM TOperationLog WHERE LogType = 7 AND Content = 5")" = 0 ] || fail "operation rows before any save"

echo "$(date +%T) ${SECONDS}s: 3. The colour tab shows devsim's stored colours"
read -r tx ty < <(python3 "$e2e_dump" tab "$dump" Colour)
press "$tx" "$ty" 1
within 60 colours_shown 90 80 70 60 || fail "the sliders: $(colours_text)"
within 30 close_enabled || fail "the dialog's close stays held after the answers"
legible_shot channelsettings_colour groupBox_rgb >&2 || fail "the colour tab's PageShot"
[ "$(saves)" = 0 ] || fail "$(saves) colour saves before any move"

echo "$(date +%T) ${SECONDS}s: 4. A click on the brightness slider is one save that devsim stores"
read -r sx sy sw sh < <(python3 "$e2e_dump" rect "$dump" mBrightnessSlider) || fail "no brightness slider"
# A quarter along the groove: the slider jumps there.
press $((sx + sw / 4)) $((sy + sh / 2)) 1
moved() { take_dump && b=$(spin mBrightnessSpinBox) && [ "$b" != 90 ]; }
within 30 moved || fail "the click did not move the slider: $(colours_text)"
shown_brightness=$(spin mBrightnessSpinBox)
[ "$shown_brightness" -gt 20 ] && [ "$shown_brightness" -lt 110 ] ||
    fail "a quarter along the slider shows $shown_brightness"
until_ok 30 stored_is 0 Brightness "$shown_brightness" ||
    fail "devsim stores brightness $(stored 0 Brightness), the slider shows $shown_brightness"
within 30 status_is "Saved successfully" || fail "the status line: $(shown_text mInfoLabel)"
[ "$(saves)" = 1 ] || fail "$(saves) colour saves for one click"
for check in "0 contrast 80" "0 saturation 70" "0 Chroma 60" "1 Brightness 91"; do
    set -- $check
    [ "$(stored "$1" "$2")" = "$3" ] || fail "channel $1's $2 became $(stored "$1" "$2")"
done
until_ok 30 rows_are 1 ||
    fail "operation rows after one save: $(camera_rows)"

echo "$(date +%T) ${SECONDS}s: 5. Default brings back devsim's default colours"
click_on tablebtn Default || fail "no Default button"
within 60 colours_shown 50 40 30 128 || fail "after Default: $(colours_text)"
[ "$(stored 0 Brightness)" = 50 ] && [ "$(stored 0 contrast)" = 40 ] ||
    fail "devsim's store after Default: brightness $(stored 0 Brightness), contrast $(stored 0 contrast)"
[ "$(stored 1 Brightness)" = 91 ] || fail "Default changed the other channel: $(stored 1 Brightness)"
[ "$(stored 0 RestoreDefaults)" = 0 ] || fail "the restore flag was stored"
within 30 enabled tablebtn Default || fail "Default stays disabled"
[ "$(saves)" = 2 ] || fail "$(saves) colour saves after Default"
until_ok 30 rows_are 2 ||
    fail "operation rows after two saves: $(camera_rows)"
[ "$(q "SELECT count(*) FROM TOperationLog WHERE LogType = 7 AND Content = 5")" = 2 ] ||
    fail "camera operation rows: $(q "SELECT LogType, Content, ChannelName FROM TOperationLog WHERE LogType = 7 AND Content = 5")"
within 30 close_enabled || fail "the close stays held after the saves"

echo "$(date +%T) ${SECONDS}s: 6. The Name tab shows devsim's live picture, the name where the device has it"
read -r tx ty < <(python3 "$e2e_dump" tab "$dump" Name) || fail "no Name tab"
press "$tx" "$ty" 1
within 30 eval 'take_dump && enabled groupBox_name' || fail "the Name tab stays disabled"
[ "$(shown_text lineEdit_name)" = Gate ] || fail "the name field shows $(shown_text lineEdit_name)"
# at NAME: "x y" of the widget NAME within the picture.
at() {
    py '"%d %d" % tuple(named(sys.argv[3])[0][k] - named("PictureStream")[0][k] for k in ("x", "y"))' "$1"
}
[ "$(python3 "$e2e_dump" rect "$dump" PictureStream | cut -d' ' -f3-)" = "352 288" ] ||
    fail "the picture is $(python3 "$e2e_dump" rect "$dump" PictureStream)"
[ "$(at nameLabel)" = "50 28" ] || fail "the device's (101, 57) shows at $(at nameLabel)"
within 60 eval 'source_file=$(ls "$peer"/source/ch0_sub* 2>/dev/null | head -1); [ -n "$source_file" ]' ||
    fail "devsim dumped no picture of the first channel: $(ls "$peer/source")"
# picture_psnr: the PSNR in dB between the screen's picture and devsim's first dumped picture scaled to it,
# over the rows between the name and the time label in the upper half, where the colour bars stand still;
# both get the same light blur (an edge falling within a pixel after two scalings is no fault).
picture_psnr() {
    local x y w h top rows
    read -r x y w h top rows < <(py '(lambda p, n, t: "%d %d %d %d %d %d" % (p["x"], p["y"], p["width"], p["height"],
        n["y"] + n["height"] - p["y"] + 2, min(t["y"] - p["y"], p["height"] // 2) - (n["y"] + n["height"] - p["y"]) - 4))(
        named("PictureStream")[0], named("nameLabel")[0], named("timeLabel")[0])') && [ "${rows:-0}" -ge 16 ] || return 1
    import -window root "$dir/screen.png" 2>/dev/null || return 1
    ffmpeg -v error -i "$dir/screen.png" -i "$source_file" -filter_complex \
        "[0:v]crop=$w:$rows:$x:$((y + top)),format=rgb24,gblur=sigma=1.5[a];[1:v]select=eq(n\,0),scale=$w:$h,crop=$w:$rows:0:$top,format=rgb24,gblur=sigma=1.5[b];[a][b]psnr=stats_file=-" \
        -frames:v 1 -f null - 2>&1 | sed -n 's/.*psnr_avg:\([0-9.inf]*\).*/\1/p' | head -1
}
picture_matches() {
    take_dump && psnr=$(picture_psnr) && [ -n "$psnr" ] &&
        "$python" -c 'import sys; sys.exit(not (sys.argv[1] == "inf" or float(sys.argv[1]) >= 30))' "$psnr"
}
within 60 picture_matches || fail "the picture does not match devsim's: PSNR ${psnr:-none} dB"
echo "the picture against devsim's: PSNR $psnr dB"
# The name and time labels stand over the picture in the device's overlay red, as the device draws them
# into its video: what the picture shows behind them is the camera's, not the dialog's.
faults=$(legible_shot channelsettings_name groupBox_name)
others=$(printf '%s\n' "$faults" | grep -v -e nameLabel -e timeLabel | grep .) && fail "the Name tab's PageShot: $others"

echo "$(date +%T) ${SECONDS}s: 7. Applied without a drag, devsim stores the place the device had, in its steps"
# osd CHANNEL KEY: that on-screen-display value of the channel in devsim's store.
osd() { "$python" "$paramstore" get "$store" 573 "$@"; }
osd_saves() { grep -c '^216 573 ' "$requests" 2>/dev/null; }
name_at() { [ "$(osd 0 ChnNamePos_X) $(osd 0 ChnNamePos_Y)" = "$1" ]; }
click_on tablebtn Apply || fail "no Apply button"
until_ok 30 name_at "100 56" || fail "devsim stores the name at $(osd 0 ChnNamePos_X), $(osd 0 ChnNamePos_Y)"
[ "$(osd 0 DateTimePos_X) $(osd 0 DateTimePos_Y)" = "200 300" ] || fail "the time moved"
[ "$(osd 1 ChnName)" = Yard ] || fail "the other channel's name became $(osd 1 ChnName)"
within 30 status_is "Saved successfully" || fail "the status line: $(shown_text mInfoLabel)"

echo "$(date +%T) ${SECONDS}s: 8. The name dragged and a 45-byte name reach devsim converted and cut whole"
take_dump && read -r gx gy < <(center nameLabel) || fail "no name label"
xdotool mousemove "$gx" "$gy"
sleep 0.3
xdotool mousedown 1
for i in 1 2 3 4; do
    xdotool mousemove $((gx + 10 * i)) $((gy + 30 * i / 4))
    sleep 0.2
done
xdotool mouseup 1
within 10 eval 'take_dump && [ "$(at nameLabel)" = "90 58" ]' || fail "the dragged name shows at $(at nameLabel)"
# 37 bytes, a three-byte character over the 39th byte, five more: the device's 39 bytes end before it.
long_name="$(printf 'n%.0s' $(seq 37))€tail1"
[ "$(printf %s "$long_name" | wc -c)" = 45 ] || fail "the long name is not 45 bytes"
type_into lineEdit_name "$long_name" || fail "the name field"
click_on tablebtn Apply || fail "no Apply button"
until_ok 30 name_at "180 116" || fail "devsim stores the dragged name at $(osd 0 ChnNamePos_X), $(osd 0 ChnNamePos_Y)"
[ "$(osd 0 ChnName)" = "$(printf 'n%.0s' $(seq 37))" ] || fail "devsim stores the name $(osd 0 ChnName)"
[ "$(osd_saves)" = 2 ] || fail "$(osd_saves) on-screen-display saves for two applies"
within 30 status_is "Saved successfully" || fail "the status line: $(shown_text mInfoLabel)"

echo "$(date +%T) ${SECONDS}s: 9. The Light tab shows the channel's light settings"
read -r tx ty < <(python3 "$e2e_dump" tab "$dump" Light) || fail "no Light tab"
press "$tx" "$ty" 1
within 30 eval 'take_dump && enabled groupBox_light' || fail "the Light tab stays disabled"
legible_shot channelsettings_light groupBox_light >&2 || fail "the Light tab's PageShot"
within 30 close_enabled || fail "the close stays held"
read -r bx by < <(close_button)
press "$bx" "$by" 1
within 30 no_dialog || fail "the dialog did not close"

echo "$(date +%T) ${SECONDS}s: 10. With devsim holding the queries, close comes back after the time-out"
rm -f "$queries"
open_image_dialog
# The dialog's own time-out (15 s) ends the wait.
within 60 eval 'close_enabled && [ "$(shown_text mInfoLabel)" = "Query failed" ]' ||
    fail "the status line: $(shown_text mInfoLabel), close enabled: $(close_enabled && echo yes)"
touch "$queries"
take_dump && ! enabled groupBox_rgb || fail "the colours are offered without an answer"
read -r bx by < <(close_button)
press "$bx" "$by" 1
within 30 no_dialog || fail "the dialog did not close"

echo "$(date +%T) ${SECONDS}s: 11. Device Management's channel table opens the rename dialog"
until_ok 60 take_dump || fail "no widget dump"
xy=$(home_tab) || fail "no home tab"
press $xy 1
shows 60 HomeToolButtonText "Device Management" || fail "no Device Management tile"
click_on HomeToolButtonText "Device Management" || fail "the Device Management tile"
within 60 eval 'take_dump && python3 "$e2e_dump" tab "$dump" Group' || fail "no group tab"
read -r gx gy < <(python3 "$e2e_dump" tab "$dump" Group)
press "$gx" "$gy" 1
within 60 eval 'take_dump && python3 "$e2e_dump" row "$dump" m_pTreeView Porch' || fail "no Porch group in the tree"
read -r px py < <(python3 "$e2e_dump" row "$dump" m_pTreeView Porch)
press "$px" "$py" 1
modify_button() { python3 "$e2e_dump" cell "$dump" m_chTableView 3 "$1" 3 >/dev/null &&
    py 'next("%d %d" % (r[6][0] + r[6][2] // 2, r[6][1] + r[6][3] // 2) for c, r in zip(named("m_chTableView")[0]["cells"],
         named("m_chTableView")[0]["rects"]) if c[3] == sys.argv[3])' "$1"; }
within 60 eval 'take_dump && modify_button "$first_name"' || fail "the channel table lacks $first_name"
read -r mx my < <(modify_button "$first_name")
press "$mx" "$my" 1
shows 30 m_plinedit || fail "no rename dialog"
[ "$(shown_text m_plinedit)" = "$first_name" ] || fail "the rename dialog shows $(shown_text m_plinedit)"
[ "$(field m_radiogun checked)" = true ] || fail "the gun icon is not chosen at first"

echo "$(date +%T) ${SECONDS}s: 12. The other channel's name is refused"
type_into m_plinedit "$second_name" || fail "the name field"
click_on tablebtn Save || fail "no Save button"
shows_text 10 "This name is already used." || fail "no refusal of a name in use"
[ "$(q "SELECT Name FROM TGroupChannel WHERE ID = ${ids[0]}")" = "$first_name" ] || fail "the taken name was stored"
take_dump && center m_plinedit >/dev/null || fail "the refusal closed the dialog"

echo "$(date +%T) ${SECONDS}s: 13. O'Brien with the dome icon is stored as typed"
type_into m_plinedit "O'Brien" || fail "the name field"
ball=$(python3 "$e2e_dump" in "$dump" Mydialogwidget m_radioball --indicator) || fail "no dome icon choice"
press $ball 1
within 10 eval 'take_dump && [ "$(field m_radioball checked)" = true ]' || fail "the dome icon is not chosen"
click_on tablebtn Save || fail "no Save button"
row_is() { [ "$(q "SELECT Name || '|' || Reserve2 FROM TGroupChannel WHERE ID = ${ids[0]}")" = "O'Brien|1" ]; }
until_ok 30 row_is || fail "the stored row: $(q "SELECT Name, Reserve2 FROM TGroupChannel WHERE ID = ${ids[0]}")"
[ "$(q "SELECT Name || '|' || Reserve2 FROM TGroupChannel WHERE ID = ${ids[1]}")" = "$second_name|0" ] ||
    fail "the other channel changed: $(q "SELECT Name, Reserve2 FROM TGroupChannel WHERE ID = ${ids[1]}")"
within 30 no_dialog || fail "the rename dialog stays open"
within 30 eval 'take_dump && python3 "$e2e_dump" cell "$dump" m_chTableView 3 '"\"O'Brien\""' 3' ||
    fail "the channel table does not show the new name"

echo "$(date +%T) ${SECONDS}s: 14. While sqlite3 holds the database locked the tree keeps the stored name"
# page CONTENT: the main window's page tab that shows a widget of object name CONTENT, chosen (the tabs stand
# in the order their pages were opened).
page() {
    local n xy
    for n in 0 1 2 3; do
        take_dump && xy=$(py 'mid(sorted(cls("KXTab"), key=lambda w: w["x"])[int(sys.argv[3])])' "$n") || return 1
        press $xy 1
        shows 10 "$1" && return 0
    done
    return 1
}
# tree_shows NAME: the live view's group tree, where the first cell's group stands open, has a row NAME.
tree_shows() { py 'any(sys.argv[3] in cells for w in named("m_pGroupTree") for cells in w.get("cells", []))' "$1"; }
page m_pGroupTree || fail "no live view tree"
within 30 eval "take_dump && tree_shows \"O'Brien\"" || fail "the live view's tree does not show O'Brien"
page m_chTableView || fail "no channel table"
# sqlite3 takes the lock (waiting while the client writes) and keeps it until the file "release" exists.
spawn sqlite3 "$db" ".timeout 30000" "BEGIN EXCLUSIVE;" \
    ".system sh -c 'until [ -e \"$dir/release\" ]; do sleep 0.1; done'" "COMMIT;" >"$dir/lock.log" 2>&1
locked() { ! sqlite3 -cmd '.timeout 0' "$db" 'BEGIN IMMEDIATE; ROLLBACK;' >/dev/null 2>&1; }
until_ok 30 locked || fail "sqlite3 did not lock the database: $(cat "$dir/lock.log")"
# rename_to FROM TO: the row FROM's modify button, TO typed and saved.
rename_to() {
    local from=$1 to=$2
    within 60 eval 'take_dump && modify_button "$from"' || fail "the channel table lacks $from"
    read -r mx my < <(modify_button "$from")
    press "$mx" "$my" 1
    shows 30 m_plinedit || fail "no rename dialog"
    type_into m_plinedit "$to" || fail "the name field"
    click_on tablebtn Save || fail "no Save button"
}
rename_to "O'Brien" Gatehouse
shows_text 90 "Save failed." || fail "no message that the name was not stored"
within 60 no_dialog || fail "the rename dialog stays open"
page m_pGroupTree || fail "no live view tree"
take_dump && tree_shows "O'Brien" && ! tree_shows Gatehouse || fail "the tree left the stored name"
touch "$dir/release"
until_ok 30 eval '! locked' || fail "sqlite3 keeps the database locked"
[ "$(q "SELECT Name FROM TGroupChannel WHERE ID = ${ids[0]}")" = "O'Brien" ] || fail "the row changed while locked"

echo "$(date +%T) ${SECONDS}s: 15. Once the row can be stored, the tree shows the new name"
page m_chTableView || fail "no channel table"
rename_to "O'Brien" Gatehouse
until_ok 30 eval '[ "$(q "SELECT Name FROM TGroupChannel WHERE ID = ${ids[0]}")" = Gatehouse ]' ||
    fail "the stored name: $(q "SELECT Name FROM TGroupChannel WHERE ID = ${ids[0]}")"
within 30 no_dialog || fail "the rename dialog stays open"
page m_pGroupTree || fail "no live view tree"
within 30 eval 'take_dump && tree_shows Gatehouse' || fail "the tree does not show the new name"

echo "$(date +%T) ${SECONDS}s: 16. Close"
close_main "close"
no_sanitizer_finding "$root/client.log" || fail "sanitizer finding"
echo "$(date +%T) ${SECONDS}s: done"
