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
# cell_psnr SHOT COL ROW: the PSNR in dB between the inside of cell (ROW, COL) of the 4 x 4 grid over the
# overlay (which lies on the picture) in the PageShot SHOT and the same part of the source. A tinted cell lies
# far below an untinted one.
cell_psnr() { element_psnr "$1" drawFrame "$source_file" "$2 * (w / 4) + 4" "$3 * (h / 4) + 4" 'w / 4 - 8' 'h / 4 - 8'; }

web_client web_motion
# A camera whose user has every right, one alarm output.
login_bits=(--kind ipc --devinfo 120=FFFFFFFF --devinfo 169=01)
for ch in $(seq 0 $((channels - 1))); do login_bits+=(--channel-caps "$ch:2:0:0x000008CF:0"); done
mkdir -p "$dir/source"
one_device motion "${login_bits[@]}" --dump-source "$dir/source"

echo "$(date +%T) ${SECONDS}s: 1. The Setting button opens the configuration view"
configuration_view motion

echo "$(date +%T) ${SECONDS}s: 2. The motion page shows the picture with the stored grid over it"
open_form alarm_motion || fail "no motion form"
first_source
# grid_over_picture: the newest PageShot shows the picture, cell (0, 0) tinted and cell (0, 3) not.
grid_over_picture() {
    legible_shot motion_alarm_motion dialog_base >/dev/null
    shot="$output/motion_alarm_motion.png"
    watched=$(cell_psnr "$shot" 0 0)
    clear=$(cell_psnr "$shot" 3 0)
    [ -n "$watched" ] && psnr_at_least "$clear" 28 && ! psnr_at_least "$watched" 22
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
