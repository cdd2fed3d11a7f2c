# kxclient's local files page end to end, with files the client itself makes: devsim's two channels stored as
# the device "gate", the picture and record folders set in kxclient.ini. In the live view (its home tile) the
# first channel is opened from the tree into a cell; the pointer over the playing cell shows its control bar,
# whose snapshot button files a picture of the bars and whose record button records until the file is past the
# size the search skips and stops at a second click. The File Management tile opens the page; the group
# clicked in the tree and Search list the picture (its cell shows the bars on a root screenshot), the Record
# tab's search lists the record (its cell shows the snapshot picture written beside it). PageShots of both
# tabs with the legibility check.
#   files_e2e.sh PROGRAM_FOLDER PROBE DEVSIM KXDB_TOOL OUTPUT_FOLDER
program_dir=$1
probe=$2
devsim=$3
dbtool=$4
output=$5
e2e_name=files
. "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"
. "$(dirname "${BASH_SOURCE[0]}")/e2e_localrecord.sh"

client_folder client
mkdir -p "$output"
records="$dir/records"
pictures="$dir/pictures"
mkdir -p "$records" "$pictures"
export KX_PROBE_LEGIBILITY=1
# The system's Python: the pictures need its PIL.
py3=/usr/bin/python3
echo Secret-42 >"$dir/password"
fail_logs+=("$dir/devsim.err")
spawn "$devsim" --port 0 --port-file "$dir/port" --user admin --password-file "$dir/password" --channels 2 \
    --pregenerate >/dev/null 2>>"$dir/devsim.err"
until_ok 30 test -s "$dir/port" || fail "devsim did not start"
cp "$root/prog/default.db" "$db"
"$dbtool" add-device "$db" --name gate --address 127.0.0.1 --port "$(cat "$dir/port")" --user admin \
    --password-file "$dir/password" --channels 2 >"$dir/added.txt" || fail "add-device: $(cat "$dir/added.txt")"
printf '[file]\npicture=%s\nvideo=%s\n' "$pictures" "$records" >>"$root/prog/kxclient.ini"

# shows_bars PICTURE [X Y W H]: the picture (or that region of it) shows devsim's first channel, stretched
# to it: eight bars across its upper two thirds, each sampled a quarter down from the top, away from the
# middle where a record's play mark lies.
shows_bars() {
    "$py3" - "$@" <<'PY'
import sys
from PIL import Image
BARS = [(255, 255, 255), (255, 255, 0), (0, 255, 255), (0, 255, 0),
        (255, 0, 255), (255, 0, 0), (0, 0, 255), (0, 0, 0)]
picture = Image.open(sys.argv[1]).convert("RGB")
x, y, w, h = [int(v) for v in sys.argv[2:6]] if len(sys.argv) > 2 else (0, 0, *picture.size)
seen = []
for bar, want in enumerate(BARS):
    at = (x + (2 * bar + 1) * w // 16, y + h // 4)
    # The middle of a small patch: encoding blurs the colours a little, scaling the edges more.
    patch = [picture.getpixel((at[0] + dx, at[1] + dy)) for dx in (-2, 0, 2) for dy in (-2, 0, 2)]
    got = tuple(sorted(p[c] for p in patch)[4] for c in range(3))
    seen.append(got)
    if any(abs(g - e) > 48 for g, e in zip(got, want)):
        sys.exit("bar %d shows %r: %r" % (bar, got, seen))
PY
}
# root_shot: a root screenshot in $dir/shot.ppm.
root_shot() { import -window root -depth 8 "$dir/shot.ppm" 2>/dev/null; }
# cell_plays: a fresh dump and root screenshot on which a cell's render surface shows the bars; $surface is
# that surface's "x y width height".
cell_plays() {
    local rect
    take_dump && root_shot || return 1
    while read -r rect; do
        shows_bars "$dir/shot.ppm" $rect >/dev/null 2>&1 && { surface=$rect; return 0; }
    done < <(py '"\n".join("%d %d %d %d" % (w["x"], w["y"], w["width"], w["height"]) for w in cls("VideoScreen"))')
    return 1
}
# bar_button N: "x y" of the Nth button from the left on the playing cell's control bar (snapshot, record,
# ...). The pointer goes off the grid and then onto the cell's frame, its 1-pixel border left of the render
# surface: the surface's own X child takes no crossing events, and without an entry the bar stays hidden.
bar_button() {
    local sx sy sw sh
    read -r sx sy sw sh <<<"$surface"
    xdotool mousemove $((sx - 40)) $((sy + sh / 2))
    xdotool mousemove $((sx - 1)) $((sy + sh / 2))
    take_dump && python3 "$e2e_dump" in "$dump" previewControlBar left --order x --nth "$1"
}
# made KIND: the one file the client made under the pictures ("picture") or records ("record", its ".png"
# snapshot aside), printed; fails while there is none.
made() {
    local found
    if [ "$1" = picture ]; then
        found=$(find "$pictures" -type f -size +0)
    else
        found=$(find "$records" -type f -size +0 ! -name '*.png')
    fi
    [ -n "$found" ] && [ "$(printf '%s\n' "$found" | wc -l)" = 1 ] && printf '%s\n' "$found"
}
# size_above FILE BYTES; readable FILE: ffprobe finds a duration in it, which a record only has once stopped.
size_above() { [ "$(stat -c %s "$1" 2>/dev/null || echo 0)" -gt "$2" ]; }
readable() { ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 "$1" 2>/dev/null | grep -qE '^[0-9.]*[1-9]'; }

# first_cell_shows: the visible thumbnail view's first cell (9 pixels in, 186 x 137) shows the bars on a root
# screenshot.
first_cell_shows() {
    local x y
    take_dump && root_shot || return 1
    read -r x y _ < <(python3 "$e2e_dump" rect "$dump" m_pPictureView) || return 1
    shows_bars "$dir/shot.ppm" $((x + 9)) $((y + 9)) 186 137
}
# search TAB STEP: Search on the current tab; its page bar shows one page.
search() {
    click_on tablebtn Search || fail "$2: no Search button"
    shows_text 60 "1/1" || fail "$2: the search showed no page of files"
}

echo "$(date +%T) ${SECONDS}s: 1. A snapshot and a record made in the live view"
start
home_tile "the live view" "Live View"
shows 60 m_pGroupTree || fail "the Live View tile opened no live view"
# expand ROW CHILD: the live view's tree row ROW opened by its branch mark, left of the row in the tree's
# indentation (a double click on a group opens its channels), until its row CHILD shows.
tree_row() { take_dump && python3 "$e2e_dump" row "$dump" m_pGroupTree "$@"; }
expand() {
    until_ok 60 tree_row "$1" >/dev/null || fail "no row $1 in the live view's tree"
    click_at $(tree_row "$1" -10)
    until_ok 30 tree_row "$2" >/dev/null || fail "row $1 did not open on $2"
}
expand root gate
expand gate gate-01
xy=$(tree_row gate-01) || fail "the channel row went"
xdotool mousemove $xy click --repeat 2 --delay 80 1
within 120 cell_plays || fail "no cell shows the first channel's picture"
convert "$dir/shot.ppm" "$output/files_live.png"

until_ok 30 bar_button 1 >/dev/null || fail "the pointer over the playing cell shows no control bar"
click_at $(bar_button 1)
until_ok 60 made picture >/dev/null || fail "the snapshot button filed no picture: $(find "$pictures" -type f)"
picture=$(made picture)
until_ok 30 shows_bars "$picture" || fail "the snapshot is no picture of the channel: $(shows_bars "$picture" 2>&1)"

until_ok 30 bar_button 2 >/dev/null || fail "no record button on the cell's control bar"
click_at $(bar_button 2)
until_ok 60 made record >/dev/null || fail "the record button started no record: $(find "$records" -type f)"
record=$(made record)
# Past the size the search skips while recording: the stop only adds its index.
until_ok 120 size_above "$record" 20480 || fail "the record stays at $(stat -c %s "$record") bytes"
until_ok 30 bar_button 2 >/dev/null || fail "no record button to stop the record"
click_at $(bar_button 2)
until_ok 60 readable "$record" || fail "ffprobe cannot read the stopped record"
size_above "$record" 20480 || fail "the stopped record has $(stat -c %s "$record") bytes"
# The record's snapshot picture, which its cell on the page shows.
until_ok 30 test -s "${record%.*}.png" || fail "no snapshot picture beside the record: $(ls "$(dirname "$record")")"
shows_bars "${record%.*}.png" || fail "the record's snapshot is no picture of the channel"

echo "$(date +%T) ${SECONDS}s: 2. The File Management tile opens the page"
home_tile "the tile" "File Management"
shows 60 m_pGroupTreeWidget || fail "the File Management tile opened no page"

echo "$(date +%T) ${SECONDS}s: 3. The picture found and shown"
# The tree opens on its root: a double click opens it.
take_dump
xy=$(python3 "$e2e_dump" row "$dump" m_treeView root) || fail "no root in the tree: $(cells m_treeView | paste -sd'|')"
xdotool mousemove $xy click --repeat 2 --delay 80 1
opened() { take_dump && python3 "$e2e_dump" row "$dump" m_treeView gate >/dev/null; }
until_ok 30 opened || fail "no group gate in the opened tree: $(cells m_treeView | paste -sd'|')"
click_at $(python3 "$e2e_dump" row "$dump" m_treeView gate)
search pictures "pictures"
until_ok 30 first_cell_shows || fail "the first cell does not show the picture"
legible_shot files_pictures || fail "the pictures tab's PageShot"

echo "$(date +%T) ${SECONDS}s: 4. The record found and shown by its snapshot"
take_dump
xy=$(python3 "$e2e_dump" tab "$dump" Record) || fail "no Record tab"
click_at $xy
shows 30 m_pLabTab "Play Record" || fail "the Record tab did not open"
search records "records"
until_ok 30 first_cell_shows || fail "the record's cell does not show its snapshot"
legible_shot files_records || fail "the records tab's PageShot"

close_main "the end"
echo "$(date +%T) ${SECONDS}s: done"
