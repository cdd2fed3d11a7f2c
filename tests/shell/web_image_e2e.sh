# The channel and image pages of the device web configuration end to end against devsim, under openbox:
# the device table's Setting dialog, then through the menu: the image page shows the channel's live picture
# (its colour bars match devsim's own source, PSNR >= 30 dB); the live page's channel name, renamed and its
# text dragged on the overlay, reaches the store at its place in the 704 x 576 frame; a rectangle dragged on
# the privacy-mask page becomes the stored mask area; the colour page's slider reaches the store with the
# sunrise and sunset kept; the channel information shows the streams devsim reports; leaving a page with a
# picture ends its stream on the device (devsim's live counters). A PageShot of every form, checked: not
# blank, every text readable. Driven with xdotool; widget dumps from the probe.
#   web_image_e2e.sh PROGRAM_FOLDER PROBE DEVSIM KXDB_TOOL KXNET_CLI SOURCE_ROOT OUTPUT_FOLDER
program_dir=$1
probe=$2
devsim=$3
dbtool=$4
netcli=$5
source_root=$6
output=$7
e2e_name=web_image
. "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"
. "$(dirname "${BASH_SOURCE[0]}")/web_common.sh"

channels=2
device_password='Image-e2e-Pw3'

declare -A prefix=([Img_Ctrl]=ImgCtrl [chn_live]=ChnLive [chn_sp]=ChnSp [Color_Setting]=Color [Chn_Info]=ChnInfo)
declare -A first_field=([Img_Ctrl]=ImgCtrl_IRCutMode [chn_live]=ChnLive_ChnName [chn_sp]=ChnSp_VideoCoverSwitch
                        [Color_Setting]=Color_Brightness [Chn_Info]=ChnInfo_ch_0)

# seed NAME: the channel and image pages in $dir/NAME/store.json, every byte its own; channel 0's name and
# its place known, its privacy mask in rectangles with none drawn yet, its sun times known.
seed() {
    local number s="$dir/$1/store.json"
    mkdir -p "$dir/$1"
    for number in 573 508 509 587 701; do
        python3 "$paramstore" seed "$s" "$number" --channels $channels || return 1
    done
    # Channel 1 has its three streams, channel 2 no mobile stream.
    python3 "$paramstore" set "$s" 701 0 StreamFlags 7 && python3 "$paramstore" set "$s" 701 1 StreamFlags 3 || return 1
    set_key() { python3 "$paramstore" set "$s" "$@"; }
    set_key 573 0 NewNameFlag 0 && set_key 573 0 ChnName "Gate" && set_key 573 0 ChnNameFlag 1 &&
        set_key 573 0 ChnNamePos_X 100 && set_key 573 0 ChnNamePos_Y 100 && set_key 573 0 PreviewTimeFlag 0 &&
        set_key 573 0 ChnName2Enable 0 && set_key 573 0 ShowMulitRowOsdEnable 0 &&
        set_key 509 0 ShelterMode 0 && set_key 509 0 VideoCoverNum 4 && set_key 509 0 VideoCoverSwitch 1 &&
        for part in CoverSwitch x y w h; do set_key 509 0 "VideoCoverArea.$part" "[0,0,0,0,0,0,0,0]" || return 1; done &&
        set_key 508 0 Brightness 40 && set_key 508 0 SunRiseTime.Hour 5 && set_key 508 0 SunRiseTime.Minute 47 &&
        set_key 508 0 SunSetTime.Hour 19 && set_key 508 0 SunSetTime.Minute 3
}
# near VALUE EXPECTED TOLERANCE: |VALUE - EXPECTED| <= TOLERANCE (EXPECTED may be a fraction).
near() { python3 -c 'import sys; sys.exit(abs(float(sys.argv[1]) - float(sys.argv[2])) > float(sys.argv[3]))' "$@"; }
# streams_running: devsim's count of live streams it is sending now.
streams_running() {
    "$netcli" control --host 127.0.0.1 --port "$(cat "$dir/image/port")" --user admin \
        --password-file "$dir/image/password" --main 65002 2>/dev/null | tail -1 | cut -d' ' -f1
}

web_client web_image
# A recorder whose user has every right, with the colour page (ControlBit bit 5); every channel online
# with the three streams, the OSD (ability bit 3), the privacy mask (6) and the image settings (11).
login_bits=(--kind nvr --devinfo 120=FFFFFFFF --devinfo 464=20000000)
for ch in $(seq 0 $((channels - 1))); do login_bits+=(--channel-caps "$ch:2:0:0x0000084F:0"); done
mkdir -p "$dir/source"
one_device image "${login_bits[@]}" --dump-source "$dir/source"

echo "$(date +%T) ${SECONDS}s: 1. The Setting button opens the configuration view"
configuration_view image

echo "$(date +%T) ${SECONDS}s: 2. The image page shows channel 1's live picture"
open_form Img_Ctrl || fail "no image form"
within 60 eval '[ "$(streams_running)" -ge 1 ]' || fail "the device sends no stream for the picture"
first_source
cp "$source_file" "$output/"
# picture_matches: the newest PageShot's picture matches the source's colour bars (the upper half of the
# picture, which never changes).
picture_matches() {
    legible_shot image_Img_Ctrl dialog_base >/dev/null
    psnr=$(element_psnr "$output/image_Img_Ctrl.png" ImgCtrl_picture "$source_file" 0 0 w 'h / 2')
    psnr_at_least "$psnr" 30
}
within 60 picture_matches || fail "the picture does not match the source: PSNR ${psnr:-none} dB"
echo "picture against the source: PSNR $psnr dB"
shot image_Img_Ctrl

echo "$(date +%T) ${SECONDS}s: 3. Leaving the page ends its stream"
open_form Chn_Info || fail "no channel information"
within 60 eval '[ "$(streams_running)" = 0 ]' || fail "the device still sends $(streams_running) streams"

echo "$(date +%T) ${SECONDS}s: 4. The channel information shows the streams devsim reports"
# stream_text CH N: what devsim reports for stream N of channel CH, as width x height, rate and bit rate, or
# the text of a stream the channel lacks.
stream_text() {
    python3 - "$1" "$2" "$(stored image 701 "$1" StreamFlags)" "$(stored image 701 "$1" Width)" \
        "$(stored image 701 "$1" Height)" "$(stored image 701 "$1" Fps)" "$(stored image 701 "$1" Bitrate)" \
        "$(lg IDS_CHN_NO_STREAM)" <<'PY'
import json, sys
n = int(sys.argv[2])
flags = int(sys.argv[3])
w, h, fps, rate = (json.loads(a)[n] for a in sys.argv[4:8])
print("%d x %d,%dFps,%dKbps" % (w, h, fps, rate) if flags >> n & 1 else sys.argv[8])
PY
}
take_dump || fail "no widget dump"
for ch in $(seq 0 $((channels - 1))); do
    n=0
    for stream in Mainstream Substream Mobilestream; do
        want=$(stream_text "$ch" $n)
        [ "$(shown_text "ChnInfo_${stream}_$ch")" = "$want" ] ||
            fail "channel $((ch + 1)) $stream shows '$(shown_text "ChnInfo_${stream}_$ch")', devsim reports '$want'"
        n=$((n + 1))
    done
done
shot image_Chn_Info

echo "$(date +%T) ${SECONDS}s: 5. The live page: the name renamed and dragged reaches the store"
open_form chn_live || fail "no live form"
type_element ChnLive_ChnName "Dock gate" || fail "the name was not typed"
# Tab takes the name, as leaving the field does; the overlay then draws it.
xdotool key Tab
take_dump && read -r vx vy vw vh < <(box drawFrame) || fail "no overlay on the live page"
# The name stands at (100, 100) of 704 x 576: grabbed a few pixels into its text, moved 60 and 40 pixels.
gx=$((vx + 100 * vw / 704 + 6))
gy=$((vy + 100 * vh / 576 + 6))
drag $gx $gy $((gx + 60)) $((gy + 40))
click_element ChnLive_save || fail "no save button"
says_and_closes "$(lg IDS_SAVE_SUCCESS)" || fail "no save message for the live texts"
[ "$(stored image 573 0 ChnName)" = "Dock gate" ] || fail "the store holds the name $(stored image 573 0 ChnName)"
want_x=$(python3 -c "print(100 + 60 * 704 / $vw)")
want_y=$(python3 -c "print(100 + 40 * 576 / $vh)")
near "$(stored image 573 0 ChnNamePos_X)" "$want_x" 4 && near "$(stored image 573 0 ChnNamePos_Y)" "$want_y" 4 ||
    fail "the name stands at $(stored image 573 0 ChnNamePos_X),$(stored image 573 0 ChnNamePos_Y), not near $want_x,$want_y"
shot image_chn_live

echo "$(date +%T) ${SECONDS}s: 6. A rectangle dragged on the privacy-mask page becomes the stored area"
open_form chn_sp || fail "no privacy-mask form"
take_dump && read -r vx vy vw vh < <(box drawFrame) || fail "no overlay on the privacy-mask page"
drag $((vx + 40)) $((vy + 40)) $((vx + 140)) $((vy + 120))
click_element ChnSp_save || fail "no save button on the privacy-mask page"
says_and_closes "$(lg IDS_SAVE_SUCCESS)" || fail "no save message for the privacy mask"
area=$(for part in CoverSwitch x y w h; do printf '%s ' "$(stored image 509 0 "VideoCoverArea.$part")"; done)
python3 - "$vw" "$vh" $area <<'PY' || fail "the stored mask areas (switch, x, y, w, h) are $area"
import json, sys
sx, sy = 704 / float(sys.argv[1]), 576 / float(sys.argv[2])
on, x, y, w, h = (json.loads(a)[0] for a in sys.argv[3:8])
want = {"x": (x, 40 * sx), "y": (y, 40 * sy), "w": (w, 100 * sx), "h": (h, 80 * sy)}
sys.exit(on == 0 or any(abs(got - expected) > 4 for got, expected in want.values()))
PY
shot image_chn_sp

echo "$(date +%T) ${SECONDS}s: 7. The colour slider reaches the store; the sun times stay"
open_form Color_Setting || fail "no colour form"
take_dump && read -r sx sy sw sh < <(box Color_Brightness) || fail "no brightness slider"
xdotool mousemove --sync $((sx + sw * 3 / 4)) $((sy + sh / 2)) click 1
sleep 0.3
take_dump && moved=$(element_value Color_Brightness)
[ -n "$moved" ] && [ "$moved" != 40 ] || fail "the slider shows $moved after the click"
click_element Color_save || fail "no save button on the colour page"
says_and_closes "$(lg IDS_SAVE_SUCCESS)" || fail "no save message for the colours"
[ "$(stored image 508 0 Brightness)" = "$moved" ] || fail "the store holds brightness $(stored image 508 0 Brightness), the page $moved"
[ "$(stored image 508 0 SunRiseTime.Hour):$(stored image 508 0 SunRiseTime.Minute)" = "5:47" ] &&
    [ "$(stored image 508 0 SunSetTime.Hour):$(stored image 508 0 SunSetTime.Minute)" = "19:3" ] ||
    fail "the sun times changed"
shot image_Color_Setting

close_dialog || fail "the dialog did not close"
close_main "close"
no_sanitizer_finding "$root/client.log" || fail "sanitizer finding"
echo "web image pages end to end: all steps passed"
