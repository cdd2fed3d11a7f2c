# kxclient's face recognition page end to end, with two devsims of which only one reports face bits: the
# home tile opens the page with one device tile (PageShot); the tile is disabled while its devsim is gone and
# while it is back on its port with its face channel refused, enabled once that opens; a double click slides
# to that device's face search page, whose search goes to that device and whose Return slides back to the list.
#   face_page_e2e.sh PROGRAM_FOLDER PROBE DEVSIM KXDB_TOOL SOURCE_ROOT OUTPUT_FOLDER
program_dir=$1
probe=$2
devsim=$3
dbtool=$4
source_root=$5
output=$6
e2e_name=face_page
. "$source_root/tests/shell/e2e_common.sh"
. "$source_root/tests/shell/web_common.sh"

channels=2
device_password='Face-page-Pw7'
seed() { mkdir -p "$dir/$1" && echo '{}' >"$dir/$1/store.json"; }
face_bits=(--kind nvr --devinfo 552=C0080000 --face-log "$dir/face.log")

web_client face_page
start_devsim Gate "${face_bits[@]}" || fail "devsim Gate did not start"
gate_pid=$devsim_pid
gate_port=$(cat "$dir/Gate/port")
start_devsim Yard --kind nvr || fail "devsim Yard did not start"
add_device Gate || fail "add-device Gate: $(cat "$root/added.log")"
add_device Yard || fail "add-device Yard: $(cat "$root/added.log")"
auto_login_super_user || fail "the super user"
start

# tiles: the names on the visible device tiles, in their order; tile_enabled: whether the Gate tile is.
tiles() { py '" ".join(w["text"] for w in named("m_pLabName") if any(inside(t, w) for t in cls("KXFaceDevItem")))'; }
tile_enabled() { take_dump && py 'cls("KXFaceDevItem")[0]["enabled"]' >/dev/null; }
tile_disabled() { take_dump && ! py 'cls("KXFaceDevItem")[0]["enabled"]' >/dev/null; }

echo "$(date +%T) ${SECONDS}s: 1. The home tile opens the page with the face-capable device's tile alone"
home_tile "1" "$(client_text 651)"
page_open() { take_dump && py 'len(cls("KXFaceIDEx")) > 0' >/dev/null; }
until_ok 60 page_open || fail "no face recognition page"
until_ok 60 tile_enabled || fail "the Gate tile is not enabled once Gate logged in"
# Yard logged in too (its tile would have come by now had it face bits).
until_ok 60 grep -q . "$dir/Yard/requests.log" || fail "Yard was never asked"
take_dump || fail "no dump"
[ "$(tiles)" = Gate ] || fail "the tiles: '$(tiles)'"
[ "$(shown_text m_pLabFaceDevTitle)" = "$(client_text 804)" ] || fail "the title: $(shown_text m_pLabFaceDevTitle)"
legible_shot face_page_list KXFaceDevItem >&2 || fail "the list's PageShot above"

echo "$(date +%T) ${SECONDS}s: 2. Gate gone: its tile is disabled; back without its face channel: still; with it: enabled"
kill "$gate_pid"
wait "$gate_pid" 2>/dev/null
until_ok 90 tile_disabled || fail "the tile stays enabled without Gate"
[ "$(tiles)" = Gate ] || fail "the tiles without Gate: '$(tiles)'"
# A double click on the disabled tile opens nothing.
xy=$(center KXFaceDevItem) || fail "no tile"
xdotool mousemove $xy click --repeat 2 --delay 80 1
sleep 1
take_dump && [ -z "$(py 'cls("KXFaceID")' 2>/dev/null | tr -d '[]')" ] || fail "a disabled tile opened the search page"
# Gate comes back with its face engine late: logged in, its face channel refused. The page's requests would
# be lost, so the tile stays disabled until the channel is open.
spawn "$devsim" --port "$gate_port" --port-file "$dir/Gate/port" --user admin --password-file "$dir/Gate/password" \
    --channels $channels --param-store "$dir/Gate/store.json" --request-log "$dir/Gate/requests.log" \
    "${face_bits[@]}" --face-param-after "$dir/face_engine_up" >/dev/null 2>>"$dir/Gate/devsim.log"
until_ok 90 grep -q "refused face parameter channel" "$dir/Gate/requests.log" ||
    fail "the client never opened Gate's face channel"
tile_disabled || fail "the tile is enabled while Gate's face channel is refused"
touch "$dir/face_engine_up"
until_ok 90 tile_enabled || fail "the tile stays disabled with Gate back"

echo "$(date +%T) ${SECONDS}s: 3. A double click slides to Gate's face search page; Return slides back"
xy=$(center KXFaceDevItem) || fail "no tile"
xdotool mousemove $xy click --repeat 2 --delay 80 1
search_page() { take_dump && center m_pBtnReturn >/dev/null && ! center KXFaceDevItem >/dev/null; }
until_ok 30 search_page || fail "no face search page after the double click"
legible_shot face_page_search m_pComparePic >&2 || fail "the search page's PageShot above"
# The page is Gate's: its search goes to Gate.
click_on m_pBtnSearch || fail "no Search button"
until_ok 60 grep -q AI_searchSnapedFaces "$dir/face.log" || fail "Gate was not asked for snapped faces"
no_wait() { take_dump && [ "$(py 'len(cls("WaitingDialog"))')" = 0 ]; }
until_ok 90 no_wait || fail "the search's wait dialog stays"
click_on m_pBtnReturn || fail "no Return button"
list_page() { take_dump && center KXFaceDevItem >/dev/null && ! center m_pBtnReturn >/dev/null; }
until_ok 30 list_page || fail "Return did not slide back to the list"

close_main "close"
no_sanitizer_finding "$root/client.log" || fail "sanitizer finding"
echo "$(date +%T) ${SECONDS}s: done"
