# The motion detection page of the device web configuration end to end against devsim, under openbox: the
# Setting dialog, then through the menu: the page shows channel 1's live picture with the stored grid drawn
# over it (a watched cell tinted against devsim's own source, an unwatched one not); cells dragged over with
# the real pointer and a sensitivity chosen with the keyboard reach the store as grid bits and the code byte,
# the rest of the area as it was. A PageShot of the form, checked: not blank, every text readable.
#   web_motion_e2e.sh PROGRAM_FOLDER PROBE DEVSIM KXDB_TOOL KXNET_CLI SOURCE_ROOT OUTPUT_FOLDER
program_dir=$1
probe=$2
devsim=$3
dbtool=$4
netcli=$5
source_root=$6
output=$7
e2e_name=web_motion
. "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"
. "$(dirname "${BASH_SOURCE[0]}")/web_common.sh"
mkdir -p "$output"

paramstore="$source_root/tools/devsim/params/paramstore.py"
lg_file="$source_root/res/www/tree/lg/ENU.xml"
channels=2
device_password='Motion-e2e-Pw5'

declare -A first_field=([alarm_motion]=Motion_ChnSwitch)

# A 4 x 4 grid on channel 1 with cell (row 0, column 0) watched; the bytes past the 16 cells are the seed's.
seed() {
    local s="$dir/$1/store.json"
    mkdir -p "$dir/$1"
    python3 "$paramstore" seed "$s" 516 --channels $channels || return 1
    local area
    area=$(python3 -c 'import json; print(json.dumps([1, 0] + [(7 * i) & 255 for i in range(2, 200)]))')
    python3 "$paramstore" set "$s" 516 0 MbRow 4 && python3 "$paramstore" set "$s" 516 0 MbCol 4 &&
        python3 "$paramstore" set "$s" 516 0 BlockRegion "$area" &&
        python3 "$paramstore" set "$s" 516 0 Sensitivity 4 && python3 "$paramstore" set "$s" 516 0 ChnSwitch 1
}
# cell_psnr SHOT ID SOURCE COL ROW: the PSNR in dB between the inside of cell (ROW, COL) of the 4 x 4 grid
# over element ID (the overlay, which lies on the picture) of the PageShot SHOT and the same part of the first picture of SOURCE scaled to the
# element. A tinted cell lies far below an untinted one.
cell_psnr() {
    local geometry
    geometry=$(python3 -c 'import json, sys
shot = json.load(open(sys.argv[1]))
w = shot["window"]
e = next(e for e in shot.get("elements", []) if e["id"] == sys.argv[2] and e["width"] > 0)
print(e["x"] - w["x"], e["y"] - w["y"], e["width"], e["height"])' "${1%.png}.json" "$2") || return 1
    read -r x y w h <<<"$geometry"
    local cw=$((w / 4)) ch=$((h / 4))
    local cx=$(($4 * cw + 4)) cy=$(($5 * ch + 4)) iw=$((cw - 8)) ih=$((ch - 8))
    ffmpeg -v error -i "$1" -i "$3" -filter_complex \
        "[0:v]crop=$w:$h:$x:$y,crop=$iw:$ih:$cx:$cy,format=rgb24,gblur=sigma=1.5[a];[1:v]select=eq(n\,0),scale=$w:$h,crop=$iw:$ih:$cx:$cy,format=rgb24,gblur=sigma=1.5[b];[a][b]psnr=stats_file=-" \
        -frames:v 1 -f null - 2>&1 | sed -n 's/.*psnr_avg:\([0-9.inf]*\).*/\1/p' | head -1
}

web_client web_motion
# A camera whose user has every right, one alarm output.
login_bits=(--kind ipc --devinfo 120=FFFFFFFF --devinfo 169=01)
for ch in $(seq 0 $((channels - 1))); do login_bits+=(--channel-caps "$ch:2:0:0x000008CF:0"); done
mkdir -p "$dir/source"
start_devsim motion "${login_bits[@]}" --dump-source "$dir/source" || fail "devsim did not start"
add_device motion || fail "add-device: $(cat "$root/added.log")"
auto_login_super_user || fail "the super user"

echo "$(date +%T) ${SECONDS}s: 1. The Setting button opens the configuration view"
configuration_view motion

echo "$(date +%T) ${SECONDS}s: 2. The motion page shows the picture with the stored grid over it"
open_form alarm_motion || fail "no motion form"
source_file=
within 60 eval 'source_file=$(ls "$dir"/source/ch0_* 2>/dev/null | head -1); [ -n "$source_file" ]' ||
    fail "devsim wrote no source of channel 1"
# grid_over_picture: the newest PageShot shows the picture, cell (0, 0) tinted and cell (0, 3) not.
grid_over_picture() {
    legible_shot motion_alarm_motion dialog_base >/dev/null
    shot="$output/motion_alarm_motion.png"
    watched=$(cell_psnr "$shot" drawFrame "$source_file" 0 0)
    clear=$(cell_psnr "$shot" drawFrame "$source_file" 3 0)
    [ -n "$watched" ] && [ -n "$clear" ] &&
        [ "$(python3 -c 'import sys; f = lambda v: 99.0 if v == "inf" else float(v); print(f(sys.argv[2]) >= 28 and f(sys.argv[1]) < 22)' "$watched" "$clear")" = True ]
}
within 60 grid_over_picture || fail "cell (0, 0) against the source: ${watched:-none} dB, cell (0, 3): ${clear:-none} dB"
echo "watched cell against the source: $watched dB, unwatched: $clear dB"
shot motion_alarm_motion

echo "$(date +%T) ${SECONDS}s: 3. Cells dragged over and a sensitivity chosen reach the store"
take_dump && read -r vx vy vw vh < <(box drawFrame) || fail "no overlay on the motion page"
# From the middle of cell (1, 0) to the middle of cell (2, 1): cells 4, 5, 8 and 9 become watched.
drag $((vx + vw / 8)) $((vy + vh * 3 / 8)) $((vx + vw * 3 / 8)) $((vy + vh * 5 / 8))
[ "$(element_value Motion_Sensitivity)" = 4 ] || fail "the sensitivity shows code $(element_value Motion_Sensitivity)"
click_element Motion_Sensitivity || fail "no sensitivity list"
sleep 0.5
xdotool key Down Down Return
within 10 eval 'take_dump && [ "$(element_value Motion_Sensitivity)" = 2 ]' ||
    fail "the sensitivity list shows code $(element_value Motion_Sensitivity) after two steps down"
click_element Motion_save || fail "no save button"
says_and_closes "$(lg IDS_SAVE_SUCCESS)" || fail "no save message for the motion page"
[ "$(stored motion 516 0 Sensitivity)" = 2 ] || fail "the store holds sensitivity $(stored motion 516 0 Sensitivity)"
python3 - "$(stored motion 516 0 BlockRegion)" <<'PY' || fail "the stored area is $(stored motion 516 0 BlockRegion)"
import json, sys
area = json.loads(sys.argv[1])
want = [0x31, 0x03] + [(7 * i) & 255 for i in range(2, 200)]
sys.exit(area != want)
PY
shot motion_alarm_motion_saved

close_dialog || fail "the dialog did not close"
close_main "close"
no_sanitizer_finding "$root/client.log" || fail "sanitizer finding"
echo "web motion page end to end: all steps passed"
