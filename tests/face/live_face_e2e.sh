# kxclient's live view with a face-capable devsim: the show-face button at the grid's right edge shows the
# grid's face-alarm panel, which holds a card for each face and object the device pushed, newest first, dark
# cards of their size and texts (the screen's pixels read with ImageMagick); the pin keeps the panel beside
# the cells; the button hides it again.
#   live_face_e2e.sh PROGRAM_FOLDER PROBE DEVSIM KXDB_TOOL SOURCE_ROOT OUTPUT_FOLDER
program_dir=$1
probe=$2
devsim=$3
dbtool=$4
source_root=$5
output=$6
e2e_name=live_face
. "$source_root/tests/shell/e2e_common.sh"
. "$source_root/tests/shell/web_common.sh"

channels=2
device_password='Live-face-Pw5'
seed() { mkdir -p "$dir/$1" && echo '{}' >"$dir/$1/store.json"; }

# A version-3 report of a face on channel 1 and an object of type 2 (a vehicle) on channel 2, their
# pictures JPEGs of one colour each.
python3 - "$dir/report.bin" <<'PY'
import struct, subprocess, sys
def jpeg(colour):
    return subprocess.run(["convert", "-size", "96x96", "xc:" + colour, "jpeg:-"], capture_output=True,
                          check=True).stdout
def when(second):
    return struct.pack("<HBBBBBx", 26, 12, 18, 10, 0, second)
def entry(channel, kind, snap, pictures, feature=b""):
    e = bytearray(72)
    sizes = [len(p) for p in pictures] + [0] * (2 - len(pictures))
    struct.pack_into("<IIIII", e, 0, 72, channel, sizes[0], sizes[1], snap)
    e[36:44] = when(0)
    e[44:52] = when(5)
    e[54] = kind
    struct.pack_into("<I", e, 64, len(feature))
    return bytes(e) + b"".join(pictures) + feature
body = entry(0, 0, 7001, [jpeg("#3060c0"), jpeg("#c06030")], b"feature") + entry(1, 2, 7002, [jpeg("#30c060")])
open(sys.argv[1], "wb").write(struct.pack("<IIHBB", 12, 2, 3, 0, 0) + body)
PY

web_client live_face
one_device Gate --kind nvr --devinfo 552=C0080000 --face-log "$dir/face.log" --face-report "$dir/report.bin" \
    --face-report-after "$dir/release"
start

# The show-face button: of the page's two "showorhide" strips, the one at the right edge.
show_face() { py 'mid(max(named("showorhide"), key=lambda w: w["x"]))'; }
panel_shown() { take_dump && py 'len(cls("KXFaceAlarmReport")) == 1'; }
panel_gone() { take_dump && py 'len(cls("KXFaceAlarmReport")) == 0'; }
cards() { py 'len([c for c in cls("PreViewFaceListItem") if inside(cls("KXFaceAlarmReport")[0], c)])'; }
two_cards() { take_dump && [ "$(cards)" = 2 ]; }
# card N: of the panel's cards from the top, the Nth (from 1): "height|name|title|channel|time|X Y", X Y a
# point of its title bar just inside its top right corner. (The list lays each card out to its row's width.)
card() {
    py '(lambda c: "%d|%s|%s|%s|%s|%d %d" % (c["height"],
            *[[w.get("text", "") for w in named(n) if inside(c, w)][0]
              for n in ("m_pLabFaceName", "m_pLabItemTitle", "m_pLabCh", "m_pLabTime")],
            *(lambda t: (t["x"] + t["width"] - 4, t["y"] + 4))([w for w in named("m_pTitleFrame") if inside(c, w)][0])))(
        sorted([c for c in cls("PreViewFaceListItem") if inside(cls("KXFaceAlarmReport")[0], c)],
               key=lambda c: c["y"])[int(sys.argv[3]) - 1])' "$1"
}
# pixel X Y: the colour of the screen's pixel as #rrggbb.
pixel() {
    import -window root "$dir/root.png" && convert "$dir/root.png" -format "%[hex:p{$1,$2}]" info: |
        cut -c1-6 | tr 'A-F' 'a-f' | sed 's/^/#/'
}

echo "$(date +%T) ${SECONDS}s: 1. The live view with Gate logged in offers the show-face button"
home_tile "1" "Live View"
until_ok 120 grep -q AI_getGroupConfig "$dir/face.log" || fail "no group request reached the device"
button_shown() { take_dump && show_face >/dev/null && [ "$(py 'len(named("showorhide"))')" = 2 ]; }
until_ok 60 button_shown || fail "no show-face button"
panel_gone || fail "the panel shows before the button was clicked"

echo "$(date +%T) ${SECONDS}s: 2. Gate's pushed faces become cards of the panel the button shows"
touch "$dir/release"
click_at $(show_face)
until_ok 30 panel_shown || fail "the button did not show the panel"
until_ok 120 two_cards || fail "the panel holds $(cards) cards"
legible_shot live_face_panel KXFaceAlarmReport >&2 || fail "the panel's PageShot above"
# Newest first: the vehicle, then the unmatched face; both dark cards of the unmatched height.
take_dump || fail "no dump"
vehicle=$(card 1) && face=$(card 2) || fail "the cards cannot be read"
# The time a card shows is the end of the sighting.
[ "${vehicle%|*}" = "152|$(client_text 1007)||CH2|2026-12-18 10:00:05" ] || fail "the first card: $vehicle"
[ "${face%|*}" = "152||$(client_text 1135)|CH1|2026-12-18 10:00:05" ] || fail "the second card: $face"
for c in "$vehicle" "$face"; do
    [ "$(pixel ${c##*|})" = "#16191e" ] || fail "the title bar of '$c' is $(pixel ${c##*|}), not dark"
done

echo "$(date +%T) ${SECONDS}s: 3. Pinned, the panel sits beside the cells; the button hides it"
click_on m_pbtnFix || fail "no pin button"
beside() {
    take_dump && py 'all(c["x"] + c["width"] <= cls("KXFaceAlarmReport")[0]["x"] for c in cls("PreviewVideoFrame"))'
}
until_ok 30 beside || fail "the pinned panel lies over the cells"
take_dump || fail "no dump"
click_at $(show_face)
until_ok 30 panel_gone || fail "the button did not hide the panel"

close_main "close"
no_sanitizer_finding "$root/client.log" || fail "sanitizer finding"
echo "$(date +%T) ${SECONDS}s: done"
