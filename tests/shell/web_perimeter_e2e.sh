# The perimeter pages of the device web configuration end to end against devsim, under openbox: the Setting
# dialog, then through the menu: the zone page shows channel 1's live picture; four clicks on it with the real
# pointer make a zone whose corners reach the store as the first four rule lines, in the 704 x 576 frame; on
# the line page a line dragged and its direction chosen with the keyboard reach the store, and the picture
# shows the line with its arrow. A PageShot of each form, checked: not blank, every text readable.
#   web_perimeter_e2e.sh PROGRAM_FOLDER PROBE DEVSIM KXDB_TOOL KXNET_CLI SOURCE_ROOT OUTPUT_FOLDER
program_dir=$1
probe=$2
devsim=$3
dbtool=$4
netcli=$5
source_root=$6
output=$7
e2e_name=web_perimeter
. "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"
. "$(dirname "${BASH_SOURCE[0]}")/web_common.sh"

channels=2
device_password='Perimeter-e2e-Pw3'

declare -A first_field=([Perimeter_Zone]=PerimeterZone_ChnSwitch [Perimeter_Line]=PerimeterLine_ChnSwitch)

unused_lines='[-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1]'
# Both pages every byte their own but for channel 1's rule lines, none in use, and its directions all A to B.
seed() {
    local s="$dir/$1/store.json"
    mkdir -p "$dir/$1"
    python3 "$paramstore" seed "$s" 703 --channels $channels &&
        python3 "$paramstore" seed "$s" 566 --channels $channels &&
        python3 "$paramstore" set "$s" 703 0 RuleLine.x1 "$unused_lines" &&
        python3 "$paramstore" set "$s" 566 0 RuleLine.x1 "$unused_lines" &&
        python3 "$paramstore" set "$s" 566 0 NewRuleType 0
}
# The all-status report: channel 1 with the zone and line pages (bits 0 and 1 at byte 768).
all_status() { python3 -c 'print("610=" + "00" * 768 + "03" + "00" * 231)'; }

# ref X Y: the point of the 704 x 576 frame under the screen point (X, Y) of the overlay box vx vy vw vh.
ref() { echo $(((($1 - vx) * 704 + vw / 2) / vw)) $(((($2 - vy) * 576 + vh / 2) / vh)); }
# near WANT GOT: two lists of numbers agree within 4 frame pixels each.
near() {
    python3 -c 'import json, sys
a, b = json.loads(sys.argv[1]), json.loads(sys.argv[2])
sys.exit(not (len(a) == len(b) and all(abs(x - y) <= 4 for x, y in zip(a, b))))' "$1" "$2"
}
# arrow_pixels SHOT ID: how many pixels of element ID in the PageShot SHOT have the arrows' red.
arrow_pixels() {
    local x y w h
    read -r x y w h < <(element_box "$1" "$2") && [ -n "$h" ] || return 1
    ffmpeg -v error -i "$1" -vf "crop=$w:$h:$x:$y" -f rawvideo -pix_fmt rgb24 - | python3 -c 'import sys
px = sys.stdin.buffer.read()
print(sum(1 for i in range(0, len(px) - 2, 3) if px[i] > 200 and px[i + 1] < 110 and px[i + 2] < 110))'
}

web_client web_perimeter
# A recorder whose user has every right, with the smart pages (PageControl bit 3); every channel online with
# the three streams, the live picture (ability 3) and intelligent analysis (ability 16).
login_bits=(--kind nvr --devinfo 120=FFFFFFFF --devinfo 416=08000000 --status-answer "$(all_status)")
for ch in $(seq 0 $((channels - 1))); do login_bits+=(--channel-caps "$ch:2:0:0x000108CF:0"); done
mkdir -p "$dir/source"
one_device perimeter "${login_bits[@]}" --dump-source "$dir/source"

echo "$(date +%T) ${SECONDS}s: 1. The Setting button opens the configuration view"
configuration_view perimeter

echo "$(date +%T) ${SECONDS}s: 2. The zone page shows channel 1's live picture"
open_form Perimeter_Zone || fail "no zone form"
first_source
live_picture() {
    legible_shot perimeter_zone_live dialog_base >/dev/null
    # The middle half of the picture.
    psnr=$(element_psnr "$output/perimeter_zone_live.png" drawFrame "$source_file" 'w / 4' 'h / 4' 'w / 2' 'h / 2')
    psnr_at_least "$psnr" 20
}
within 60 live_picture || fail "the picture under the overlay against the source: ${psnr:-none} dB"
echo "the picture against the source: $psnr dB"

echo "$(date +%T) ${SECONDS}s: 3. Four clicks on the picture make a zone of four corners"
take_dump && read -r vx vy vw vh < <(box drawFrame) || fail "no overlay on the zone page"
xs=() ys=()
for corner in "1 1" "7 1" "7 6" "2 7"; do
    read -r cx cy <<<"$corner"
    px=$((vx + vw * cx / 8)) py=$((vy + vh * cy / 8))
    xdotool mousemove --sync "$px" "$py" click 1
    sleep 0.3
    read -r rx ry < <(ref "$px" "$py")
    xs+=("$rx") ys+=("$ry")
done
click_element PerimeterZone_save || fail "no save button on the zone form"
says_and_closes "$(lg IDS_SAVE_SUCCESS)" || fail "no save message for the zone"
got_x=$(stored perimeter 703 0 RuleLine.x1) got_y=$(stored perimeter 703 0 RuleLine.y1)
want_x="[${xs[0]},${xs[1]},${xs[2]},${xs[3]}]" want_y="[${ys[0]},${ys[1]},${ys[2]},${ys[3]}]"
near "$want_x" "$(python3 -c 'import json, sys; print(json.loads(sys.argv[1])[:4])' "$got_x")" &&
    near "$want_y" "$(python3 -c 'import json, sys; print(json.loads(sys.argv[1])[:4])' "$got_y")" ||
    fail "the zone's corners are x $got_x y $got_y, the clicks x $want_x y $want_y"
[ "$(python3 -c 'import json, sys; print(json.loads(sys.argv[1])[4])' "$got_x")" = -1 ] ||
    fail "a fifth rule line is in use: $got_x"
shot perimeter_zone

echo "$(date +%T) ${SECONDS}s: 4. A line dragged on the line page with both directions"
open_form Perimeter_Line || fail "no line form"
take_dump && read -r vx vy vw vh < <(box drawFrame) || fail "no overlay on the line page"
legible_shot perimeter_line_empty dialog_base >/dev/null || fail "no PageShot of the line page"
red_before=$(arrow_pixels "$output/perimeter_line_empty.png" drawFrame)
x0=$((vx + vw / 4)) y0=$((vy + vh / 2)) x1=$((vx + vw * 3 / 4)) y1=$((vy + vh / 2))
drag "$x0" "$y0" "$x1" "$y1"
[ "$(element_value PerimeterLine_RuleDirection)" = 0 ] ||
    fail "the direction shows code $(element_value PerimeterLine_RuleDirection)"
click_element PerimeterLine_RuleDirection || fail "no direction list"
sleep 0.5
xdotool key Down Down Return
within 10 eval 'take_dump && [ "$(element_value PerimeterLine_RuleDirection)" = 2 ]' ||
    fail "the direction list shows code $(element_value PerimeterLine_RuleDirection) after two steps down"
with_arrows() {
    legible_shot perimeter_line_drawn dialog_base >/dev/null
    arrows=$(arrow_pixels "$output/perimeter_line_drawn.png" drawFrame)
    [ "${arrows:-0}" -ge $((${red_before:-0} + 20)) ]
}
within 30 with_arrows || fail "the picture shows ${arrows:-no} pixels of the arrows' red, ${red_before:-none} before the line"
click_element PerimeterLine_save || fail "no save button on the line form"
says_and_closes "$(lg IDS_SAVE_SUCCESS)" || fail "no save message for the line"
read -r ax ay < <(ref "$x0" "$y0")
read -r bx by < <(ref "$x1" "$y1")
line=$(python3 -c 'import json, sys; print([json.loads(a)[0] for a in sys.argv[1:]])' \
    "$(stored perimeter 566 0 RuleLine.x1)" "$(stored perimeter 566 0 RuleLine.y1)" \
    "$(stored perimeter 566 0 RuleLine.x2)" "$(stored perimeter 566 0 RuleLine.y2)")
near "[$ax, $ay, $bx, $by]" "$line" || fail "the stored line is $line, the drag [$ax, $ay, $bx, $by]"
[ "$(stored perimeter 566 0 NewRuleType)" = 2 ] ||
    fail "the store holds directions $(stored perimeter 566 0 NewRuleType), not rule 1 both ways"
shot perimeter_line

close_dialog || fail "the dialog did not close"
close_main "close"
no_sanitizer_finding "$root/client.log" || fail "sanitizer finding"
echo "web perimeter pages end to end: all steps passed"
