# The common part of the kxclient end-to-end scripts (sourced): a scratch folder removed at the exit after
# every process (pids) and process group (groups) the script started has ended, spawn for starting them,
# fail, the waiting helpers, and the probe's widget dump read by object name (e2e_dump.py). Set output (the
# folder for the failure picture) and e2e_name (its name) before sourcing; fail_logs may name logs of the
# script's own peers to show with the client's at a failure. A script may define on_exit (what it mounted,
# say) and on_fail (more to keep).
set -u
dir=$(mktemp -d)
pids=()
groups=()
e2e_dump="$(dirname "${BASH_SOURCE[0]}")/e2e_dump.py"
# At the exit: SIGTERM to what is still running (the client runs its own close, run.sh ends what it
# started), up to 30 s for all of it to end, then SIGKILL to what is left, which is said. Only then does the
# scratch folder go: a client still closing would write into a removed database.
cleanup() {
    declare -F on_exit >/dev/null && on_exit
    local p g end=$((SECONDS + 30))
    for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null; done
    for g in "${groups[@]}"; do kill -TERM -- "-$g" 2>/dev/null; done
    for p in "${pids[@]}"; do until ended "$p" || [ "$SECONDS" -ge "$end" ]; do sleep 0.1; done; done
    for g in "${groups[@]}"; do until group_empty "$g" || [ "$SECONDS" -ge "$end" ]; do sleep 0.1; done; done
    for p in "${pids[@]}"; do
        ended "$p" && continue
        echo "cleanup: still running 30 s after SIGTERM, killed: $(ps -o pid=,args= -p "$p")" >&3
        kill -KILL "$p" 2>/dev/null
    done
    for g in "${groups[@]}"; do
        group_empty "$g" && continue
        echo "cleanup: still running 30 s after SIGTERM, killed: $(alive_in_group "$g")" >&3
        kill -KILL -- "-$g" 2>/dev/null
    done
    rm -rf "$dir"
}
trap cleanup EXIT
# The test's stderr also as 3: a failure found inside a waiting helper (whose output is dropped) is said.
# Processes started with spawn do not get it.
exec 3>&2
# spawn COMMAND...: COMMAND in the background with the caller's redirections, its process id in $spawned
# and in pids. ctest reads the test's output until every holder of its pipe has closed it, so the pipe kept
# as 3 is closed for the child: one that outlived the script would otherwise hold the test until its
# timeout.
spawn() {
    "$@" 3>&- &
    spawned=$!
    pids+=("$spawned")
}
fail() {
    exec 2>&3
    echo "FAIL after ${SECONDS}s: $*" >&2
    mkdir -p "$output"
    import -window root "$output/${e2e_name}_failure.png" 2>/dev/null
    [ -n "${root-}" ] && cp "$root/client.log" "$output/${e2e_name}_client.log" 2>/dev/null
    if [ -n "${dump-}" ] && [ -f "$dump" ]; then
        echo "--- last widget dump" >&2
        sed -nE 's/.*"className":"([^"]*)".*"objectName":"([^"]*)".*/\1 \2/p' "$dump" | head -60 >&2
    fi
    for log in ${fail_logs[@]+"${fail_logs[@]}"} "$dir"/*.log "$dir"/*/*.log "$dir"/*/client.out \
               "$dir"/*/home/kxclient/kxclient.log; do
        [ -f "$log" ] && { echo "--- $log" >&2; tail -30 "$log" >&2; }
    done
    declare -F on_fail >/dev/null && on_fail
    exit 1
}
. "$(dirname "${BASH_SOURCE[0]}")/e2e_wait.sh"

# client_folder NAME: the client's program folder (its kxclient the probe), home, runtime folder and probe
# output below $dir/NAME, which becomes $root; $dump is the probe's widget dump, $db the client's database.
client_folder() {
    root="$dir/$1"
    mkdir -p "$root/home" "$root/run" "$root/probe/shots"
    chmod 700 "$root/run"
    cp -a "$program_dir" "$root/prog"
    cp "$probe" "$root/prog/kxclient"
    export HOME="$root/home" XDG_RUNTIME_DIR="$root/run"
    dump="$root/probe/widgets.json"
    export KX_PROBE_WIDGETS="$dump" KX_PROBE_SHOTS="$root/probe/shots"
    db="$root/prog/kxclient.db"
}
# q SQL: a query on the client's database that waits out the client's own writes.
q() { sqlite3 -cmd '.timeout 5000' "$db" "$1"; }
# password_hash PASSWORD: the stored form of a client account's password (salted PBKDF2-HMAC-SHA256).
password_hash() {
    printf %s "$1" | python3 -c '
import base64, hashlib, os
salt = os.urandom(16)
h = hashlib.pbkdf2_hmac("sha256", open(0, "rb").read(), salt, 1000)
print("pbkdf2-sha256$1000$%s$%s" % (base64.b64encode(salt).decode(), base64.b64encode(h).decode()))'
}
# password_verifies STORED PASSWORD: STORED is the salted PBKDF2-HMAC-SHA256 form of PASSWORD.
password_verifies() {
    python3 -c '
import base64, hashlib, hmac, sys
scheme, rounds, salt, h = sys.argv[1].split("$")
derived = hashlib.pbkdf2_hmac("sha256", sys.argv[2].encode(), base64.b64decode(salt), int(rounds))
sys.exit(0 if scheme == "pbkdf2-sha256" and hmac.compare_digest(derived, base64.b64decode(h)) else 1)' "$1" "$2"
}
# auto_login_super_user: a super user "admin" that logs in by itself (its last login password is its stored
# hash), with a password of this run in $admin_password.
auto_login_super_user() {
    local hash
    admin_password="Kx-$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')"
    hash=$(password_hash "$admin_password") || return 1
    q "INSERT INTO TUser(Name, Type, Password, LastLoginPwd, AutoLogin, LoginTimes, LastLoginTime)
       VALUES('admin', 0, '$hash', '$hash', 1, 1, '$(date '+%F %T')')"
}
# start: the client of the program folder $root/prog, its output in $root/client.log.
start() {
    spawn "$root/prog/kxclient" >>"$root/client.log" 2>&1
    client=$spawned
}
# main_window [PID]: prints the id of the visible main window of PID (the last started client by default):
# named kxclient, at least 1062 wide (the splash is smaller); fails while there is none.
main_window() {
    local w width
    for w in $(xdotool search --onlyvisible --pid "${1:-${client-}}" --name '^kxclient$' 2>/dev/null); do
        width=$(xdotool getwindowgeometry "$w" 2>/dev/null | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
        [ -n "$width" ] && [ "$width" -ge 1062 ] && { echo "$w"; return 0; }
    done
    return 1
}
# alive_in_group GROUP: the processes of that group that still run (a leader the script has not waited for
# stays a zombie until then); group_empty GROUP: none.
alive_in_group() { ps -e -o pgid=,stat=,pid=,args= | awk -v g="$1" '$1 == g && $2 !~ /^Z/'; }
group_empty() { [ -z "$(alive_in_group "$1")" ]; }
no_sanitizer_finding() {
    ! grep -E "ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:" "$1" >&2
}

# The probe's widget dump (KX_PROBE_WIDGETS=$dump); the functions below read the last one.
# take_dump: a fresh widget dump of the client.
take_dump() {
    rm -f "$dump"
    # The probe answers the signal once it shows a window; before that the signal would end it.
    xdotool search --onlyvisible --pid "$client" >/dev/null 2>&1 || return 1
    kill -USR1 "$client" 2>/dev/null || return 1
    # A loaded machine may take seconds for the dump and its PageShot: a missing dump is said, as the
    # caller's next step then fails for want of it.
    until_ok 30 grep -q '"end"' "$dump" && return 0
    echo "take_dump: no widget dump within 30 s" >&3
    return 1
}
# center NAME [TEXT]: "x y" of the first visible widget of that object name (and text) in the last dump.
center() { python3 "$e2e_dump" center "$dump" "$1" "${2-}"; }
# text_of NAME: the text of the first widget of that object name in the last dump, shown or not.
text_of() { python3 "$e2e_dump" text "$dump" "$1"; }
# field NAME KEY: a value of the first visible widget of that object name in the last dump, as JSON.
field() { python3 "$e2e_dump" field "$dump" "$1" "$2"; }
# enabled NAME [TEXT]: whether the first visible widget of that name (and text) is enabled.
enabled() { python3 "$e2e_dump" enabled "$dump" "$1" "${2-}"; }
# home_tab: "x y" of the main window's first tab (the home page).
home_tab() { python3 "$e2e_dump" leftmost "$dump" KXTab; }
# page_shot_has FILE NAME...: the probe's last PageShot ($shot), copied to $output/FILE, holds a widget of
# every object NAME and is not blank; says what it lacks.
page_shot_has() {
    local out=$1
    shift
    shot=$(ls -v "$root/probe/shots"/shot-*.png 2>/dev/null | tail -1)
    [ -n "$shot" ] || { echo "no PageShot" >&2; return 1; }
    cp "$shot" "$output/$out"
    python3 "$e2e_dump" shot-has "${shot%.png}.json" "$@" || return 1
    [ "$(convert "$shot" -format %k info:)" -gt 8 ] || { echo "the PageShot is blank" >&2; return 1; }
}
# shows SECONDS NAME [TEXT]: waits until a widget of that name (and text) is visible.
shows() {
    local limit=$(($1 * 2)) name=$2 text=${3-}
    for _ in $(seq "$limit"); do
        ended "$client" && return 1
        take_dump && center "$name" "$text" >/dev/null && return 0
        sleep 0.5
    done
    return 1
}
click_on() {
    local xy
    # A fresh dump: a dialog that just showed may still be moving into place.
    sleep 0.5
    take_dump || return 1
    xy=$(center "$@") || return 1
    xdotool mousemove $xy click 1
    sleep 0.3
}
# click_at X Y: a left click there.
click_at() {
    xdotool mousemove $1 $2 click 1
    sleep 0.3
}
# home_tile STEP TEXT: on the started client's main window, the home tab and then its tile of that text.
home_tile() {
    local xy
    until_ok 90 main_window || fail "$1: no main window"
    until_ok 60 take_dump || fail "$1: no widget dump"
    xy=$(home_tab) || fail "$1: no home tab"
    xdotool mousemove $xy click 1
    shows 60 HomeToolButtonText "$2" || fail "$1: no $2 tile"
    click_on HomeToolButtonText "$2" || fail "$1: the $2 tile"
}
# shown_text NAME: the text of the first visible widget of that object name in the last dump.
shown_text() { python3 "$e2e_dump" shown-text "$dump" "$1"; }
# shows_text SECONDS TEXT: waits until a widget of that text shows.
shows_text() {
    local limit=$(($1 * 4))
    for _ in $(seq "$limit"); do
        ended "$client" && return 1
        take_dump && grep -qF "\"text\":\"$2\"" "$dump" && return 0
        sleep 0.25
    done
    return 1
}
# close_main STEP: Alt+F4 on the main window and Return on the confirm box; the client ends with 0.
close_main() {
    ask_close 10 "$(main_window)" || fail "$1: no confirm box"
    xdotool key Return
    until_ok 60 ended "$client" || fail "$1: still running after the close"
    wait "$client"
    local code=$?
    [ "$code" -eq 0 ] || fail "$1: exit code $code"
}
# close_main_unasked STEP: Alt+F4 on the main window of a client that closes without asking (device-login
# mode); the client ends with 0.
close_main_unasked() {
    local w
    for _ in $(seq 10); do
        w=$(main_window) || break
        xdotool windowactivate --sync "$w" >/dev/null 2>&1
        xdotool key alt+F4
        until_ok 5 ended "$client" && break
    done
    until_ok 60 ended "$client" || fail "$1: still running after the close"
    wait "$client"
    local code=$?
    [ "$code" -eq 0 ] || fail "$1: exit code $code"
}
# client_has_focus: the X focus is on a window of the client (Qt hands the keys on to the field's window
# from any of them; the typed text is checked after), not on the window manager's.
client_has_focus() { [ "$(xdotool getwindowpid "$(xdotool getwindowfocus 2>/dev/null)" 2>/dev/null)" = "$client" ]; }
# type_into NAME TEXT: clears the field and types TEXT. The keys go where the X focus is; after the click
# the window manager moves it to the client, on a loaded machine only seconds later: the keys wait for it.
# A field that does not hold TEXT after the typing is clicked and typed into again; each failed round is
# said.
type_into() {
    local round shown
    for round in 1 2 3 4 5; do
        if ! click_on "$1"; then
            echo "type_into $1: round $round: no click on the field" >&3
            continue
        fi
        if ! until_ok 10 client_has_focus; then
            echo "type_into $1: round $round: the keys would go to window $(xdotool getwindowfocus)" >&3
            continue
        fi
        xdotool key ctrl+a BackSpace
        xdotool type --delay 40 "$2"
        sleep 0.2
        take_dump && shown=$(shown_text "$1") && [ "$shown" = "$2" ] && return 0
        echo "type_into $1: round $round: the field holds ${#shown} characters of the ${#2} typed" >&3
    done
    return 1
}
# device_login LABEL PORT PASSWORD: on the open login dialog, the Device Login page filled for admin at
# 127.0.0.1:PORT and sent; fails (its messages led by LABEL) unless the main window then shows. The address
# field's input mask shows the address spaced out, so it is typed once the client has the focus rather than
# checked by type_into.
device_login() {
    local label=$1 port=$2 password=$3 xy
    click_on LBtnLogin "Device Login" || fail "$label: no device login button"
    shows 30 m_EdtDevicePort || fail "$label: no device page"
    xy=$(center m_EdtDeviceIP) || fail "$label: no address field"
    xdotool mousemove $xy click 1
    until_ok 10 client_has_focus || fail "$label: the address field has no focus"
    xdotool key ctrl+a BackSpace
    xdotool type --delay 40 "127.0.0.1"
    type_into m_EdtDevicePort "$port" || fail "$label: port field"
    type_into m_EdtDeviceName admin || fail "$label: user field"
    type_into m_EdtDevicePwd "$password" || fail "$label: password field"
    click_on LoginBtn Login || fail "$label: no login button"
    until_ok 60 main_window || fail "$label: no main window after the device login: $(text_of LabelRedTip)"
}
# legible_shot NAME [OBJECT]: a PageShot of the window holding a visible widget of object name OBJECT (the
# open pop-up for "(popup)", the active window without one) with the legibility check (the client runs with
# KX_PROBE_LEGIBILITY=1, which shoots only these rounds); the shot, its widget list, the widget dump and
# the faults go to $output/NAME.{png,json,widgets.json,faults}.
# Prints each fault as "NAME: fault"; fails when there is one, or when no shot of this round came.
legible_shot() {
    local name=$1 n base round
    printf '%s\n' "${2:-(active)}" >"$root/probe/shots/target"
    # A window the window manager is still placing is not shot: asked again for up to ten rounds. So is a
    # picture whose every fault is of a window not painted yet when the grab came (a web page's answer laid
    # out but not drawn, a window just mapped that still shows its bare background): each text drawn in its
    # own background's colour, each picture one colour. A fault that stays so still fails.
    for round in $(seq 10); do
        take_dump || { echo "$name: no widget dump"; rm -f "$root/probe/shots/target"; return 1; }
        n=$(sed -n 's/^{"end":\([0-9]*\)}$/\1/p' "$dump")
        base="$root/probe/shots/shot-$n"
        if [ -f "$base.faults" ]; then
            [ "$round" -lt 10 ] && [ -s "$base.faults" ] &&
                ! grep -qvE 'contrast 1\.00:1 \((#[0-9a-f]{6}) on \1\)$|shows no picture \(one colour, #[0-9a-f]{6}\)$' \
                    "$base.faults" || break
        fi
        sleep 0.5
    done
    rm -f "$root/probe/shots/target"
    [ -f "$base.faults" ] || { echo "$name: no PageShot (no window, or not where the client believes it is)"; return 1; }
    if [ -n "${2-}" ] && [ "$2" != '(popup)' ] && ! grep -q "\"objectName\": \"$2\"" "$base.json"; then
        echo "$name: no window shows $2"
        return 1
    fi
    mkdir -p "$output"
    cp "$base.png" "$output/$name.png"
    cp "$base.json" "$output/$name.json"
    cp "$dump" "$output/$name.widgets.json"
    cp "$base.faults" "$output/$name.faults"
    sed "s/^/$name: /" "$base.faults"
    [ ! -s "$base.faults" ]
}
# shot_with SECONDS NAME: waits until the probe's newest PageShot holds a widget of that object name, taking
# fresh dumps: the probe shoots the active window, and a window that just showed may not be active yet when
# the first dump finds it (under load that can take seconds). $shot is that PageShot.
shot_with() {
    local limit=$(($1 * 2)) name=$2
    for _ in $(seq "$limit"); do
        ended "$client" && return 1
        if take_dump; then
            shot=$(ls -v "$root/probe/shots"/shot-*.png 2>/dev/null | tail -1)
            [ -n "$shot" ] && grep -q "\"objectName\": *\"$name\"" "${shot%.png}.json" && return 0
        fi
        sleep 0.5
    done
    return 1
}

# py EXPR [ARG...]: evaluates EXPR over the last dump's visible widgets (ws, with named, cls, mid, inside and
# the others of e2e_dump.py); prints its value, fails on None or False. The ARGs are sys.argv[3:].
py() { python3 "$e2e_dump" eval "$dump" "$@"; }
