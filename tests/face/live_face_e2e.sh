# kxclient's live view with a face-capable devsim: the show-face button at the grid's right edge shows the
# grid's face-alarm panel, which holds a card for each face the device pushed; the pin keeps the panel beside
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

# A version-3 report of one face on channel 1: the snapped face, a crop and a feature.
python3 - "$dir/report.bin" <<'PY'
import struct, sys
pictures = [b"\xff\xd8face\xff\xd9", b"\xff\xd8crop\xff\xd9", b"feature"]
entry = bytearray(72)
struct.pack_into("<II", entry, 0, 72, 1)
struct.pack_into("<II", entry, 8, len(pictures[0]), len(pictures[1]))
struct.pack_into("<I", entry, 64, len(pictures[2]))
open(sys.argv[1], "wb").write(struct.pack("<IIHBB", 12, 1, 3, 0, 0) + bytes(entry) + b"".join(pictures))
PY

web_client live_face
one_device Gate --kind nvr --devinfo 552=C0080000 --face-log "$dir/face.log" --face-report "$dir/report.bin" \
    --face-report-count 3 --face-report-after "$dir/release"
start

# The show-face button: of the page's two "showorhide" strips, the one at the right edge.
show_face() { py 'mid(max(named("showorhide"), key=lambda w: w["x"]))'; }
panel_shown() { take_dump && py 'len(cls("KXFaceAlarmReport")) == 1'; }
panel_gone() { take_dump && py 'len(cls("KXFaceAlarmReport")) == 0'; }
cards() { py 'len([c for c in cls("PreViewFaceListItem") if inside(cls("KXFaceAlarmReport")[0], c)])'; }
three_cards() { take_dump && [ "$(cards)" = 3 ]; }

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
until_ok 120 three_cards || fail "the panel holds $(cards) cards"
legible_shot live_face_panel KXFaceAlarmReport >&2 || fail "the panel's PageShot above"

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
