# The session scripts/run.sh opens, end to end on a fresh program folder under openbox: run.sh itself (the
# probe build as its client) makes the administrator account and its 0600 account file, starts devsim with
# its record catalogue and the client logged in as that administrator. Account Management lists it and adds
# an operator; Lock, then the account file's password unlocks; the Log tile's page shows the session's lock
# and unlock; remote playback marks yesterday and today, finds the catalogue's records on both days (kinds
# and gap on the timeline), says so for a day without records, and plays one. PageShots of the pages with
# every text's contrast checked. Driven with xdotool; widget dumps and page shots from the probe.
#   runsession_e2e.sh SOURCE_ROOT BUILD_DIR PROGRAM_FOLDER PROBE OUTPUT_FOLDER
source_root=$1
build=$2
program_dir=$3
probe=$4
output=$5
e2e_name=runsession
. "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"
. "$(dirname "${BASH_SOURCE[0]}")/e2e_playback_tree.sh"
group=
# run.sh runs in a process group of its own: the whole group goes at the end.
cleanup() {
    [ -n "$group" ] && kill -KILL -- "-$group" 2>/dev/null
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    rm -rf "$dir"
}

client_folder session
prog="$root/prog"
rm -f "$prog/kxclient.db" "$prog/kxclient.ini" "$prog/statusConfig.ini" "$prog/run.lock" "$prog/kxclient-account.txt"
mkdir -p "$output"
fail_logs=("$root/run.log")

# legible SHOT_NAME: the probe's last PageShot, copied to $output/SHOT_NAME, holds its page's texts legibly:
# every enabled text widget of the last dump inside the shot's window and below its title bar (the bar's
# own look is the frame's matter) reads against its background at 4.5:1 or more (the commonest colour of
# its rectangle is the background, the colour of at least 3 pixels that stands out most the text).
legible() {
    local shot
    shot=$(ls -v "$root/probe/shots"/shot-*.png 2>/dev/null | tail -1)
    [ -n "$shot" ] || { echo "no PageShot" >&2; return 1; }
    cp "$shot" "$output/$1"
    /usr/bin/python3 "$e2e_dump" legible "$shot" "${shot%.png}.json" "$dump"
}
# open_tile TEXT: the home tab, then its tile of that text.
open_tile() {
    take_dump || return 1
    xy=$(home_tab) || return 1
    xdotool mousemove $xy click 1
    shows 60 HomeToolButtonText "$1" || return 1
    click_on HomeToolButtonText "$1"
}

echo "$(date +%T) ${SECONDS}s: 1. run.sh: the account and the client logged in as it"
set -m
spawn bash "$source_root/scripts/run.sh" --build-dir "$build" --program-dir "$prog" --no-build >"$root/run.log" 2>&1
run_pid=$spawned
group=$run_pid
set +m
# started: the client runs; run.sh's end before it is a failure at once.
started() {
    pgrep -g "$group" -x kxclient >/dev/null && return 0
    ended "$run_pid" && fail "run.sh ended before its client started"
    return 1
}
within 120 started || fail "run.sh started no client"
client=$(pgrep -g "$group" -x kxclient)
account="$prog/kxclient-account.txt"
[ "$(grep -c "password is in $account" "$root/run.log")" = 1 ] || fail "run.sh does not name the account file once"
[ "$(stat -c %a "$account")" = 600 ] || fail "the account file has mode $(stat -c %a "$account")"
[ "$(sed -n 's/^name: //p' "$account")" = admin ] || fail "the account file names no admin"
password=$(sed -n 's/^password: //p' "$account")
[ "${#password}" -ge 12 ] || fail "the account file's password is ${#password} characters long"
grep -qF -- "$password" "$root/run.log" && fail "run.sh printed the password"
ps -eo args | grep -F -- "$password" | grep -v grep && fail "the password is on a command line"
[ "$(q "SELECT count(*) || ' ' || Name || ' ' || AutoLogin FROM TUser WHERE Type = 0")" = "1 admin 1" ] ||
    fail "TUser: $(q 'SELECT Name, Type, AutoLogin FROM TUser')"
password_verifies "$(q "SELECT Password FROM TUser WHERE Type = 0")" "$password" ||
    fail "the stored hash does not verify"
until_ok 120 main_window || fail "no main window"
until_ok 60 take_dump || fail "no widget dump"
center LoginBtn >/dev/null && fail "a login dialog shows: the client did not log in as the administrator"
[ "$(q "SELECT LoginTimes FROM TUser WHERE Name = 'admin'")" -ge 1 ] || fail "no login recorded"

echo "$(date +%T) ${SECONDS}s: 2. The home page's tiles"
xy=$(home_tab) || fail "no home tab"
xdotool mousemove $xy click 1
shows 60 HomeToolButtonText "Account Management" || fail "no Account Management tile"
tiles=$(py '"|".join(w.get("text", "") for w in named("HomeToolButtonText"))')
echo "tiles: $tiles"
for tile in "Live View" "Remote Playback" "Log" "Device Management" "Alarm Linkage" "Account Management"; do
    case "|$tiles|" in *"|$tile|"*) ;; *) fail "no $tile tile: $tiles" ;; esac
done
legible session_home.png || fail "the home page's texts"

echo "$(date +%T) ${SECONDS}s: 3. Account Management lists the administrator and adds an operator"
op_password='0p-Sess1on-pw'
click_on HomeToolButtonText "Account Management" || fail "the Account Management tile"
shows 60 tableView || fail "the tile opened no account page"
page_shot_has session_accounts.png tableView tablebtn || fail "the account page's PageShot"
legible session_accounts.png || fail "the account page's texts"
[ "$(field tableView cells | python3 -c 'import json,sys; print(json.load(sys.stdin)[0][1])')" = admin ] ||
    fail "the table: $(field tableView cells)"
[ "$(field tablebtn enabled)" = true ] || fail "the add button is disabled"
click_on tablebtn || fail "no add button"
shows 60 m_pEdtUserName || fail "the add button opened no editor"
type_into m_pEdtUserName op || fail "the name field"
type_into m_pEdtNewPwd "$op_password" || fail "the password field"
type_into m_pEdtConfirm "$op_password" || fail "the confirm field"
click_on tablebtn OK || fail "no OK button"
op_stored() { [ "$(q "SELECT count(*) FROM TUser WHERE Name = 'op' AND Type = 1")" = 1 ]; }
until_ok 60 op_stored || fail "no operator stored"
listed() { take_dump && field tableView cells | grep -q '"op"'; }
within 30 listed || fail "the table does not list the operator: $(field tableView cells)"

echo "$(date +%T) ${SECONDS}s: 4. Lock; the account file's password unlocks"
# lock_menu: the user menu opened and its first entry, the lock, taken with the keys.
locked() { take_dump && center lineedit >/dev/null && ! center m_userBtn >/dev/null; }
lock_menu() {
    click_on m_userBtn || return 1
    until_ok 10 xdotool search --onlyvisible --pid "$client" --class . >/dev/null
    sleep 0.5
    xdotool key Down Return
    within 10 locked
}
within 60 lock_menu || fail "the user menu's lock did not lock the window"
type_into lineedit "wrong-$password" || fail "the lock's password field"
xdotool key Return
sleep 1
locked || fail "a wrong password unlocked"
type_into lineedit "$password" || fail "the lock's password field"
xdotool key Return
unlocked() { take_dump && center m_userBtn >/dev/null && ! center lineedit >/dev/null; }
within 30 unlocked || fail "the stored password did not unlock"
lock_rows() { q "SELECT group_concat(LogType, ' ') FROM (SELECT LogType FROM TSystemLog WHERE LogType IN (3, 4) ORDER BY ID)"; }
logged_lock() { [ "$(lock_rows)" = "3 4" ]; }
until_ok 30 logged_lock || fail "the system log's lock entries: $(lock_rows)"

echo "$(date +%T) ${SECONDS}s: 5. The Log tile: the session's entries"
open_tile Log || fail "the Log tile"
shows 60 m_pBtnSearch || fail "the Log tile opened no log page"
# The kinds: Alarm, Operation, System; System is the third.
click_on m_pComMainType || fail "no kind list"
xdotool key Down Down Return
sleep 0.3
take_dump && [ "$(text_of m_pComMainType)" = System ] || fail "the kind: $(text_of m_pComMainType)"
click_on m_pBtnSearch || fail "no Search button"
expected=$(q "SELECT count(*) FROM TSystemLog WHERE HappenTime >= '$(date +%F) 00:00:00'")
searched() { take_dump && [ "$(text_of m_pLabItems)" = "$expected records" ]; }
within 60 searched || fail "the system log search: $(text_of m_pLabItems), sqlite3 has $expected"
[ "$expected" -ge 2 ] || fail "$expected system log entries"
page_shot_has session_log.png m_pTableLog m_pBtnSearch || fail "the log page's PageShot"
legible session_log.png || fail "the log page's texts"

echo "$(date +%T) ${SECONDS}s: 5b. Device Management: each stored device's type and protocol"
open_tile "Device Management" || fail "the Device Management tile"
shows 60 tableView || fail "the tile opened no device list"
# Columns: check, number, name, address, type, protocol. The type comes with the login's answer, the
# protocol from the stored kind: run.sh stores devsim as the family's own and the camera as ONVIF.
own=$(awk -F'\t' '$1 == 584 {print $2}' "$source_root/res/Language/ENU.tsv")
onvif=$(awk -F'\t' '$1 == 587 {print $2}' "$source_root/res/Language/ENU.tsv")
row_of() { field tableView cells | python3 -c 'import json, sys; print("|".join(next(([r[2], r[4], r[5]] for r in json.load(sys.stdin) if r[2] == sys.argv[1]), [])))' "$1"; }
typed() { take_dump && [ "$(row_of devsim)" = "devsim|DVR|$own" ] && [ "$(row_of onvif)" = "onvif|IPC|$onvif" ]; }
within 120 typed || fail "the device list's rows: devsim $(row_of devsim), onvif $(row_of onvif)"
page_shot_has session_devices.png tableView || fail "the device list's PageShot"
legible session_devices.png || fail "the device list's texts"

echo "$(date +%T) ${SECONDS}s: 5c. The alarm list: devsim's motion alarm of the login, with its date and time"
# The bottom bar's Alarm button unfolds the list; run.sh's devsim reports motion on its first channel at each
# login. Nothing is linked, so the row's record column says there is none.
click_on tablebtn Alarm || fail "no Alarm button"
top_row() { py '"|".join(cls("alarm_tableview")[0]["cells"][0]) if cls("alarm_tableview") and cls("alarm_tableview")[0].get("cells") else None'; }
alarmed() { take_dump && [ -n "$(top_row)" ]; }
within 120 alarmed || fail "no row in the alarm list"
IFS='|' read -r when where _ _ _ record <<<"$(top_row)"
[[ $when =~ ^[0-9]{4}-[01][0-9]-[0-3][0-9]\ [0-2][0-9]:[0-5][0-9]:[0-5][0-9]$ ]] || fail "the row's time: $when"
case $where in devsim\ *) ;; *) fail "the row's channel: $where" ;; esac
[ "$record" = "No record" ] || fail "the row's record column: $record"
page_shot_has session_alarms.png alarm widget_statusbar || fail "the alarm list's PageShot"
legible session_alarms.png || fail "the alarm list's texts"
# Folded again: the pages below are checked at the size they have without it.
click_on tablebtn Alarm || fail "no Alarm button"
folded() { take_dump && ! cls_shown alarm_tableview; }
cls_shown() { grep -q "\"className\":\"$1\"" "$dump"; }
within 30 folded || fail "the alarm list does not fold"

echo "$(date +%T) ${SECONDS}s: 6. Remote playback: yesterday and today recorded"
open_tile "Remote Playback" || fail "the Remote Playback tile"
shows 60 m_pBtnPlayAll || fail "the tile opened no playback page"
within 60 expand_all || fail "the tree does not open: $(cat "$root/tree.txt")"
today=$(date +%F)
yesterday=$(date -d yesterday +%F)
# day_rect DATE: "x y w h" of that day's calendar button in the last dump (a day of the month before stands
# before the shown month's first).
day_rect() {
    # shellcheck disable=SC2046 # "before" or nothing
    python3 "$e2e_dump" calendar-day "$dump" "$(date -d "$1" +%-d)" \
        $([ "$(date -d "$1" +%Y%m)" -lt "$(date +%Y%m)" ] && echo before)
}
# day_shot DATE NAME: that day's calendar button cut from a root screenshot into $root/NAME.png.
day_shot() {
    local x y w h
    take_dump && import -window root -depth 8 "$root/root.png" 2>/dev/null || return 1
    read -r x y w h < <(day_rect "$1") || return 1
    convert "$root/root.png" -crop "$((w - 4))x$((h - 4))+$((x + 2))+$((y + 2))" +repage "$root/$2.png"
}
# timeline: the first row's runs by kind as "kind start-end" fractions of the day (green normal, yellow
# motion, red alarm), from a root screenshot of the timeline (the row 30 down, the day from x 120 to 83
# pixels before the right edge).
timeline() {
    take_dump && import -window root -depth 8 "$root/root.ppm" 2>/dev/null || return 1
    python3 "$e2e_dump" timeline-kinds "$dump" "$root/root.ppm" >"$root/timeline.txt"
}
# catalogue_shown: the row shows 00:00-01:00 normal, 01:00-01:20 motion, the gap, 02:00-03:00 alarm.
catalogue_shown() {
    timeline && python3 - "$root/timeline.txt" <<'PY'
import sys
want = [("normal", 0, 1), ("motion", 1, 4 / 3), ("alarm", 2, 3)]
runs = [l.split() for l in open(sys.argv[1]) if l.strip()]
if len(runs) != len(want):
    sys.exit(1)
for (kind, span), (k, a, b) in zip(runs, want):
    s, e = map(float, span.split("-"))
    if kind != k or abs(s - a / 24) > 0.006 or abs(e - b / 24) > 0.006:
        sys.exit(1)
PY
}
search_day() { # DATE
    local x y w h
    take_dump && read -r x y w h < <(day_rect "$1") || return 1
    xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
    sleep 0.3
    click_on tablebtn Search
}
# The calendar marks both days once the device's first channel is ticked (its month search is in).
take_dump || fail "no dump"
for day in "$yesterday" "$today"; do day_shot "$day" "before-$day" || fail "no calendar button of $day"; done
read -r _ x y _ h _ < <(grep -v '^grp' "$root/tree.txt" | head -1) || fail "no channel row: $(cat "$root/tree.txt")"
xdotool mousemove $((x + 10)) $((y + h / 2)) click 1
differs() { [ "$(compare -metric AE "$root/before-$1.png" "$root/$1.png" null: 2>&1)" != 0 ]; }
marked() { day_shot "$yesterday" "$yesterday" && differs "$yesterday" && day_shot "$today" "$today" && differs "$today"; }
within 60 marked || fail "the calendar does not mark $yesterday and $today"
for day in "$yesterday" "$today"; do
    search_day "$day" || fail "no search of $day"
    within 120 catalogue_shown || fail "the timeline of $day: $(cat "$root/timeline.txt")"
    echo "$day: $(tr '\n' ',' <"$root/timeline.txt")"
done
page_shot_has session_playback.png Remote_PlayBack KxCalendar m_pBtnPlayAll || fail "the playback page's PageShot"
legible session_playback.png || fail "the playback page's texts"
# A day of this month without records: the search says so.
if [ "$(date +%-d)" -ge 4 ]; then empty=$(date -d "3 days ago" +%F); else empty=$(date -d "2 days" +%F); fi
search_day "$empty" || fail "no search of $empty"
shows_text 60 "No record found." || fail "a search of $empty without records says nothing"

echo "$(date +%T) ${SECONDS}s: 7. Today's record plays"
search_day "$today" || fail "no search of today"
within 120 catalogue_shown || fail "the timeline of today: $(cat "$root/timeline.txt")"
click_on m_pBtnPlayAll || fail "no Play all button"
clock() { take_dump && py '[w["text"][11:19] for w in named("datetime") if w.get("text", "").startswith(sys.argv[3])][0]' "$today"; }
within 60 clock >/dev/null || fail "the window shows no time of $today"
first=$(clock)
moved() { [ "$(clock)" \> "$first" ]; }
within 60 moved || fail "the played time stands at $first"
echo "playing at $(clock), from $first"
bars() {
    take_dump && import -window root -depth 8 "$root/root.png" 2>/dev/null || return 1
    read -r vx vy vw vh < <(py '(lambda v: "%d %d %d %d" % (v["x"], v["y"], v["width"], v["height"]))(named("video")[0])')
    [ "$(convert "$root/root.png" -crop "${vw}x$((vh / 4))+$vx+$((vy + vh / 10))" +repage -colors 16 -format %k info:)" -ge 6 ]
}
within 60 bars || fail "the playback window shows no colour bars"
convert "$root/root.png" "$output/session_playing.png"

echo "$(date +%T) ${SECONDS}s: 8. Close: run.sh ends with the client"
ask_close 20 "$(main_window)" || fail "no confirm box"
xdotool key Return
until_ok 60 ended "$client" || fail "the client still runs after the close"
until_ok 30 ended "$run_pid" || fail "run.sh still runs after the client's close"
wait "$run_pid"
code=$?
[ "$code" -eq 0 ] || fail "run.sh ended with $code"
group=
if grep -r -a -l -F -- "$op_password" "$prog" "$root/home" "$root/run.log" >&2; then
    fail "the operator's password is stored in the files above"
fi
no_sanitizer_finding "$root/run.log" || fail "sanitizer finding"
echo "$(date +%T) ${SECONDS}s: done"
