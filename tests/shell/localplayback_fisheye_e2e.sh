# kxclient's fisheye view of local playback end to end: devsim's two channels, every picture marked as a
# fisheye lens's (--fisheye-frames), recorded through the local record page; on the Local Playback page
# channel 1 is ticked, its day searched and window 1 played from its menu. The menu's Fisheye entry puts the
# fisheye view in place of the grid (PageShot with the legibility check): its own window plays channel 1's
# recording while the timeline, the control strip and the channel panel are hidden. Stepped picture by picture,
# the view shows the recording dewarped in each mode chosen on its panel (the record files keep the pictures'
# fisheye mark) as kxplay-tool dewarps the same picture (PSNR), every mode differently. The view's fisheye button
# hands the files back: the grid shows again and window 1 plays on from where it was. The client closes in
# order, without a sanitizer finding. Driven with xdotool; widget dumps and page shots from the probe build.
#   localplayback_fisheye_e2e.sh PROGRAM_FOLDER PROBE DEVSIM KXDB_TOOL KXPLAY_TOOL OUTPUT_FOLDER
program_dir=$1
probe=$2
devsim=$3
dbtool=$4
playtool=$5
output=$6
e2e_name=localplayback_fisheye
. "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"
. "$(dirname "${BASH_SOURCE[0]}")/e2e_localrecord.sh"
. "$(dirname "${BASH_SOURCE[0]}")/e2e_playback_tree.sh"

client_folder client
records="$dir/records"
mkdir -p "$output" "$records"
export KX_PROBE_LEGIBILITY=1
# A customer build with the fisheye function: the page offers its fisheye button and menu entry.
printf '[function-customize]\ncompany_name=TALSO\n' >"$root/prog/kxclient.ini"
# Channel 1 sends one still fisheye picture (a test pattern seen through a 180-degree lens looking up), so
# that a dewarped picture can be compared with kxplay-tool's dewarping of the same picture.
clip="$dir/fisheye.h264"
ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=960x480:rate=25 \
    -vf "loop=loop=-1:size=1:start=0,v360=input=e:output=fisheye:h_fov=180:v_fov=180:pitch=-90:w=480:h=480" \
    -frames:v 50 -c:v libx264 -bf 0 -g 25 -pix_fmt yuv420p -f h264 "$clip" || fail "the fisheye clip"
recorder_device --fisheye-frames --video-file "0=$clip"
record_folder_saved
fps=25
# Long enough for window 1 to play on after the fisheye view gives it back, also on a loaded machine (where
# the steps before took so long that a 20 s record had ended and the window was empty when it was read).
recorded_seconds=60
day=$(date +%F)
first=$(q "SELECT Name FROM TGroupChannel WHERE NO = 0 AND DeviceID = (SELECT ID FROM TDevice WHERE Name = 'gate')")
[ -n "$first" ] || fail "no stored channel 1"

echo "$(date +%T) ${SECONDS}s: 1. Both channels recorded on the local record page"
start
home_tile record "Local Record"
shows 60 kxLocalRecManger || fail "the Local Record tile opened no page"
record_channels record recorded
file=$(files | grep gate-01) || fail "no file of channel 1 among $(files)"

echo "$(date +%T) ${SECONDS}s: 2. Channel 1's day searched and played in window 1"
home_tile playback "Local Playback"
shows 60 Local_PlayBack || fail "the Local Playback tile opened no page"
within 60 expand_all 2 || fail "the tree does not open: $(cat "$root/tree.txt")"
read -r _ x y _ h _ < <(awk -v n="$first" '$6 == n' "$root/tree.txt") || fail "no row $first in the tree"
click_at $((x + 10)) $((y + h / 2))
# searched: window 1 has channel 1's files (its menu's Play entry is enabled).
click_on tablebtn Search || fail "no Search button"
menu_on_one() {
    local xy
    take_dump && xy=$(py 'mid(windows()[0]["video"])') || fail "$1: no window 1"
    xdotool mousemove $xy click 3
    shows 20 m_pLabText "$2" || fail "$1: the right click on window 1 opened no menu with $2"
}
searched() { take_dump && ! grep -q '"className":"WaitingDialog"' "$dump" && enabled tablebtn Search; }
within 120 searched || fail "the search does not end"
menu_on_one play Play
enabled m_pLabText Play || fail "Play is disabled in window 1's menu after the search"
click_on m_pLabText Play || fail "no Play entry"
# title_of EXPR: the title time of a play window picked by a dump expression.
grid_title() { take_dump && py 'windows()[0]["datetime"]'; }
view_title() {
    take_dump && py '[w for w in windows() if named("fisheyeView") and inside(named("fisheyeView")[0], w["rect"])
                      and w["rect"]["width"] > 0][0]["datetime"]'
}
seconds_in() {
    [ "${1:0:10}" = "$day" ] || return 1
    echo $((10#${1:11:2} * 3600 + 10#${1:14:2} * 60 + 10#${1:17:2}))
}
plays() { local t; t=$($1) && seconds_in "$t" >/dev/null && [ "$(seconds_in "$t")" -gt "${2:-0}" ]; }
within 60 plays grid_title || fail "window 1 shows no time of the recording: '$(grid_title)'"

echo "$(date +%T) ${SECONDS}s: 3. The menu's Fisheye entry opens the fisheye view"
menu_on_one fisheye Fisheye
enabled m_pLabText Fisheye || fail "Fisheye is disabled in the playing window's menu"
handed=$(seconds_in "$(grid_title)") || fail "window 1 stopped before the handover"
click_on m_pLabText Fisheye || fail "no Fisheye entry"
shows 30 fisheyeWidget || fail "the fisheye view does not show"
within 60 plays view_title || fail "the fisheye view's window plays nothing: '$(view_title)'"
take_dump
# The page's strip is named as the view's own bar: its play-all button stands for it.
for part in m_pLayoutLeft m_pBtnPlayAll m_pBtnSearch; do
    center "$part" >/dev/null && fail "$part still shows beside the fisheye view"
done
# Every text and picture must be legible. The mode panel's mounting choices are radio buttons whose picture
# is their indicator, which the check reports as a bare indicator; any other finding fails.
rm -f "$output/localplayback_fisheye.faults"
legible_shot localplayback_fisheye Local_PlayBack >"$dir/legibility.txt" ||
    [ -f "$output/localplayback_fisheye.faults" ] || fail "the fisheye view's PageShot: $(cat "$dir/legibility.txt")"
grep -Ev '^m_pBtn(Ceil|Wall|Desktop|Tilt) \(SSRadioButton\) picture "indicator": neither text nor picture' \
    "$output/localplayback_fisheye.faults" >"$dir/other_faults.txt"
[ ! -s "$dir/other_faults.txt" ] || fail "the fisheye view is not legible: $(cat "$dir/other_faults.txt")"
grep -c . "$output/localplayback_fisheye.faults" | sed 's/^/mode panel indicators reported bare: /'
page_shot_has localplayback_fisheye.png fisheyeWidget playBtn fisheyeBtn || fail "the fisheye view's PageShot"

echo "$(date +%T) ${SECONDS}s: 4. Stepped picture by picture, the view shows each mode chosen on the panel"
# The player dewarps from the next picture on: a single step after each choice draws one.
# view_picture FILE: the view's render surface cut from a root screenshot.
view_picture() {
    local geometry
    take_dump && geometry=$(py '"%(width)dx%(height)d+%(x)d+%(y)d" % [w for w in windows()
                               if named("fisheyeView") and inside(named("fisheyeView")[0], w["rect"])
                               and w["rect"]["width"] > 0][0]["video"]') || return 1
    import -window root -depth 8 -crop "$geometry" +repage "$1" 2>/dev/null
}
# psnr A B: ImageMagick's PSNR of two pictures of one size, in whole dB (99 for equal ones).
psnr() {
    local p
    p=$(compare -metric PSNR "$1" "$2" null: 2>&1 | cut -d' ' -f1)
    case $p in inf*) echo 99 ;; *) printf '%.0f\n' "$p" ;; esac
}
# settled FILE: two views' pictures a second apart are alike (the pause holds one picture); the last in FILE.
settled() {
    view_picture "$dir/a.png" && sleep 1 && view_picture "$1" && [ "$(psnr "$dir/a.png" "$1")" -ge 40 ]
}
click_on playBtn || fail "no play button in the view"
within 30 settled "$dir/plain.png" || fail "the view's picture does not stand still after the pause"
changed_from() { view_picture "$dir/now.png" && [ "$(psnr "$1" "$dir/now.png")" -lt 20 ]; }
click_on single_stepBtn || fail "no single frame button in the view"
within 30 settled "$dir/plain.png" || fail "the view's picture does not stand still after a single step"
# dewarped MODE FILE: kxplay-tool's dewarping of the clip in MODE at the size of the picture in FILE.
dewarped() {
    "$playtool" view --codec h264 "$clip" --fisheye "$1" --size "$(identify -format %wx%h "$2")" \
        --screenshot "$dir/reference$1.png" --at 1.0 >/dev/null 2>>"$dir/kxplay-tool.err"
}
# Three of the panel's ceiling layouts: the 360-degree panorama (3), the 180-degree panorama (4) and the
# cylinder (2). Each picture differs from the one before it, so the step has drawn the new mode.
previous="$dir/plain.png"
for pair in m_pBtnCeil7:3 m_pBtnCeil6:4 m_pBtnCeil3:2; do
    mode=${pair%:*} value=${pair#*:}
    click_on "$mode" || fail "no $mode on the mode panel"
    click_on single_stepBtn || fail "no single frame button in the view"
    within 30 changed_from "$previous" || fail "$mode left the picture as it was ($(psnr "$previous" "$dir/now.png") dB)"
    within 30 settled "$dir/$mode.png" || fail "the picture of $mode does not settle"
    dewarped "$value" "$dir/$mode.png" || fail "kxplay-tool's mode $value: $(cat "$dir/kxplay-tool.err")"
    p=$(psnr "$dir/reference$value.png" "$dir/$mode.png")
    echo "$mode: $p dB against kxplay-tool's mode $value"
    cp "$dir/$mode.png" "$output/localplayback_fisheye_mode$value.png"
    [ "$p" -ge 30 ] || fail "$mode shows other than kxplay-tool's mode $value: $p dB"
    previous="$dir/$mode.png"
done
click_on playBtn || fail "no play button in the view"

echo "$(date +%T) ${SECONDS}s: 5. The view's fisheye button gives the grid back; window 1 plays on"
# Window 1 goes on from where the view was left: no later than the view's clock then plus the time taken
# since (the view played on meanwhile; on a loaded machine that is many seconds).
left=$(seconds_in "$(view_title)") || fail "the fisheye view plays nothing before it is left: '$(view_title)'"
left_at=$SECONDS
click_on fisheyeBtn || fail "no fisheye button in the view"
shows 30 m_pLayoutLeft || fail "the channel panel does not come back"
within 60 plays grid_title "$((handed - 1))" || fail "window 1 does not play on after the view: '$(grid_title)'"
back=$(seconds_in "$(grid_title)")
[ "$back" -le $((left + SECONDS - left_at + 2)) ] ||
    fail "window 1 came back at $(grid_title), after the view's $left and $((SECONDS - left_at)) s since"
close_main "the close"
no_sanitizer_finding "$root/client.log" || fail "sanitizer finding"
echo "$(date +%T) ${SECONDS}s: done"
