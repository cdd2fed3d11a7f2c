# The tour of what an operator sees: kxclient as scripts/run.sh starts it (devsim with 4 channels, onvifsim
# with the RTSP server's colour bars), under openbox on a display of its own. It opens the live view, the
# home page, every page a home tile opens and, from each, the dialogs, menus and pickers a user opens there
# with what run.sh's devices offer (dialogs_of lists them; the title bar's too), driven with xdotool, and takes
# a PageShot of each with the legibility check: every text at 4.5:1
# against what lies behind it and not cut, every picture loaded and showing. The client's checking mode adds
# the string ids and pictures it missed. Each shot (NAME.png), its widget list (NAME.json), the widget dump
# (NAME.widgets.json) and its faults (NAME.faults) go to OUTPUT/tour; every fault, named by its shot, to
# OUTPUT/tour/faults.txt. A missing page or dialog is a fault too; the tour fails when there is any.
# Beyond the pages' own buttons it reaches what needs a state first: the two download dialogs after a search
# of devsim's records, the LAN search's results (from a devsim of its own that answers it), an operator's row
# edit after its add, the linkage copy after a channel's click, the lock (unlocked with the administrator's
# password) and, on a second start over an empty program folder, the first-run registration.
#   tour_e2e.sh SOURCE_ROOT BUILD_DIR PROGRAM_FOLDER PROBE OUTPUT_DIR
source_root=$1
build=$2
program_dir=$3
probe=$4
output=$5/tour
e2e_name=tour
. "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"

rm -rf "$output"
mkdir -p "$output"
client_folder tour
rm -f "$root/prog/kxclient.db" "$root/prog/statusConfig.ini" "$root/prog/run.lock"
printf '[function-customize]\ncomplete_version=true\n' >>"$root/prog/kxclient.ini"
# The record folder dialogs' chooser answers with a folder of the tour's (the Local Record tile asks for one).
records="$root/records"
mkdir -p "$records"
export KX_PROBE_LEGIBILITY=1 KX_PROBE_CHECK="$root/check.txt" KX_PROBE_FOLDER="$records"
faults="$output/faults.txt"
: >"$faults"
# fault TEXT: one more line of the tour's findings.
fault() { printf '%s\n' "$*" | tee -a "$faults" >&2; }
step() { echo "$(date +%T) ${SECONDS}s: $*"; }

# The super user logs in by itself (its last login password is its stored hash); run.sh adds its two devices
# to this database. Its password unlocks the lock.
cp "$root/prog/kxclientEx.db" "$db"
auto_login_super_user || fail "the super user"

# run.sh's devsim does not answer the LAN search (it binds no search address): a devsim of the tour's own does,
# on a loopback address of this run, found through the LAN Search tab's address range.
lan_address=127.$((RANDOM % 200 + 20)).$((RANDOM % 250 + 1)).$((RANDOM % 250 + 2))
echo lan-secret >"$root/lan-password"
spawn "$build/tools/devsim/devsim" --port 0 --port-file "$root/lan-port" --user admin \
    --password-file "$root/lan-password" --channels 2 --udp-address "$lan_address" --name tour-lan \
    >"$root/lan-devsim.log" 2>&1
until_ok 30 test -s "$root/lan-port" || fail "the LAN search's devsim did not start: $(cat "$root/lan-devsim.log")"

# run.sh in a process group of its own: its TERM closes the client as the user would and ends the simulators.
set -m
spawn bash "$source_root/scripts/run.sh" --build-dir "$build" --program-dir "$root/prog" --no-build \
    >"$root/run.log" 2>&1
run_pid=$spawned
set +m
fail_logs=("$root/run.log")
until_ok 120 pgrep -g "$run_pid" -x kxclient || fail "run.sh started no client"
client=$(pgrep -g "$run_pid" -x kxclient)
until_ok 120 main_window || fail "no main window"
until_ok 60 take_dump || fail "no widget dump"

# py EXPR: EXPR over the last dump's visible widgets (e2e_dump.py find: ws, named, cls, mid, centred_in,
# dialogs, page_buttons); prints its value, fails on None, False, [] or a widget it does not find.
py() { python3 "$e2e_dump" find "$dump" "$1"; }
dumped() { take_dump && py "$1"; }
# click_xy "X Y" [BUTTON]
click_xy() { xdotool mousemove $1 click "${2:-1}"; sleep 0.3; }

# shot NAME [OBJECT]: the legible shot of OBJECT's window (the active one without); its faults are the tour's.
shot() {
    local out
    out=$(legible_shot "$@")
    [ -n "$out" ] && fault "$out"
    return 0
}

# The checks a tour polls with read the dump with grep (its keys come sorted): a Python start per round
# would take seconds on a loaded machine.
# in_dump NAME: a widget of that object name shows in the last dump.
in_dump() { grep -q "\"objectName\":\"$1\"" "$dump"; }
# no_dialog: no frame of a dialog shows.
no_dialog() { take_dump && ! grep '"top":true' "$dump" | grep -qE '"className":"(Dialog_Base|QFileDialog|QMessageBox)"'; }
# close_dialog: the top dialog's title bar close button, or Escape where its title bar is hidden; waits
# until no dialog shows.
close_dialog() {
    local xy
    for _ in 1 2 3; do
        take_dump || continue
        if xy=$(py '[mid(b) for d in dialogs() for b in named("toolbutton") if centred_in(d, b)][0]'); then
            click_xy "$xy"
        elif xy=$(py '[mid(b) for d in dialogs() for b in cls("QPushButton") if centred_in(d, b) and b["text"] == "Cancel"][0]'); then
            click_xy "$xy"
        else
            xdotool windowactivate --sync "$(xdotool getactivewindow)" key Escape 2>/dev/null
        fi
        within 10 no_dialog && return 0
    done
    return 1
}
# tops: the client's windows in the last dump, one "className objectName" a line.
tops() { grep '"top":true' "$dump" | sed -E 's/.*"className":"([^"]*)".*"objectName":"([^"]*)".*/\1 \2/'; }
# new_top BEFORE: a window that BEFORE (a tops list) lacks shows: prints its line.
new_top() {
    take_dump || return 1
    tops | grep -vxF -f <(printf '%s\n' "$1") | head -1 | grep .
}
# opens NAME X Y [BUTTON]: a click (of that mouse button) at X Y opens a window (a dialog, a menu, a picker): its shot, then it is closed
# (a dialog by its title bar's close button or Cancel, anything else by Escape). What goes wrong is a
# fault, and the tour goes on.
opens() {
    local name=$1 before window target
    before=$(take_dump && tops)
    click_xy "$2 $3" "${4:-1}"
    if ! window=$(within_value 30 new_top "$before"); then
        fault "$name: a click at $2 $3 opened no window"
        return 0
    fi
    within 20 settled || true
    target=${window#* }
    shot "$name" "${target:-(popup)}"
    case $window in
    Dialog_Base* | QFileDialog* | QMessageBox*) close_dialog || fault "$name: the dialog does not close" ;;
    *)
        # A menu or picker closes on Escape, a window of its own on a second click on what opened it.
        xdotool key Escape
        within 5 no_new_top "$before" || click_xy "$2 $3"
        within 10 no_new_top "$before" || fault "$name: the window does not close"
        ;;
    esac
}
no_new_top() { ! new_top "$1" >/dev/null; }
# within_value SECONDS COMMAND...: within, printing the command's output once it succeeds.
within_value() {
    local end=$((SECONDS + $1)) out
    shift
    until out=$("$@" 2>/dev/null); do
        [ "$SECONDS" -lt "$end" ] || return 1
        sleep 0.2
    done
    printf '%s\n' "$out"
}
# opens_named NAME EXPR [BUTTON]: opens at the middle of the widget the py expression EXPR gives.
opens_named() {
    local xy
    if ! xy=$(within_value 30 dumped "mid($2)"); then
        fault "$1: nothing shows to open it ($2)"
        return 0
    fi
    opens "$1" $xy "${3:-1}"
}

# home: the main window's first tab, the home page.
home() {
    take_dump && click_xy "$(home_tab)" && within 30 eval 'take_dump && in_dump KXHomepage'
}
# settled: the last dump and one taken a moment later show the same widgets in the same places (a page still laying
# itself out, a dialog still moving, would be shot half drawn). Texts may change (the title bar's clock).
layout_of() { grep -o '"\(className\|objectName\|x\|y\|width\|height\)":[^,}]*' "$dump"; }
settled() {
    { [ -f "$dump" ] || take_dump; } && layout_of >"$root/before.txt" || return 1
    sleep 0.3
    take_dump && layout_of | cmp -s - "$root/before.txt"
}
slug() { tr 'A-Z' 'a-z' <<<"$1" | tr -cs 'a-z0-9' '-' | sed 's/^-*//; s/-*$//'; }
# tab_of BAR TEXT: the middle of the tab of that text on the tab bar of that object name.
tab_of() {
    py "[\"%d %d\" % (t['x'] + t['width'] // 2, t['y'] + t['height'] // 2) for b in named('$1') for t in b['tabs'] if t['text'] == '$2'][0]"
}
# page NAME: the page that shows now, once laid out, shot as NAME.
page() {
    within 30 settled || true
    shot "$1"
}

step "1. The live view, once both devices' channels play"
# The tree's rows: the 4 channels of devsim and the camera's, each with an icon of an online status.
channels_online() { take_dump && py 'sum(1 for i in cls("PreviewTree")[0]["icons"] if i.startswith("ch") and i != "ch0") >= 4'; }
within 120 channels_online || fault "live-view: devsim's channels are not online in the tree within 120 s"
page live-view
opens_named live-view-layout-picker 'named("m_pBtnLayout")[0]'
opens_named live-view-save-view 'named("m_pBtnSaveView")[0]'
opens_named live-view-cell-menu 'cls("PreviewVideo")[0]' 3

step "2. The home page"
home || fail "no home page"
page home
tiles=()
while IFS= read -r t; do tiles+=("$t"); done < <(py '"\n".join(w["text"] for w in named("HomeToolButtonText"))')
[ "${#tiles[@]}" -ge 1 ] || fail "no tiles on the home page"
echo "tiles: ${tiles[*]}"

. "$(dirname "${BASH_SOURCE[0]}")/e2e_playback_tree.sh"
# playback_downloads: a devsim channel ticked and today searched (run.sh's devsim recorded today from 00:00),
# then the download by file and the download by time, this one of the span 00:10 to 00:40 marked on the
# first timeline row after the clip button's first click; its second click opens the dialog.
playback_downloads() {
    local icon x y w h name left right row
    within 60 expand_all || { fault "playback: the tree does not open: $(cat "$root/tree.txt")"; return 0; }
    read -r icon x y w h name < <(awk '$1 ~ /^grp/ { group = $6 } $1 !~ /^grp/ && group == "devsim"' "$root/tree.txt") ||
        { fault "playback: no devsim channel in the tree: $(cat "$root/tree.txt")"; return 0; }
    click_xy "$((x + 10)) $((y + h / 2))"
    click_on tablebtn Search || { fault "playback: no Search button"; return 0; }
    if ! within 120 dumped 'named("m_pBtnDownload")[0]["enabled"]'; then
        fault "playback: Download stays disabled after the search of $name"
        return 0
    fi
    page playback-searched
    opens_named playback-download-file 'named("m_pBtnDownload")[0]'
    click_on m_pBtnClipVideo || { fault "playback: no clip button"; return 0; }
    read -r left right row < <(py '(lambda t: "%d %d %d" % (t["x"] + 120, t["x"] + t["width"] - 83,
                                                         t["y"] + 30 + 12))(cls("Widget_Playback_TimeCtrl")[0])') ||
        { fault "playback: no timeline"; return 0; }
    xdotool mousemove $((left + (right - left) * 10 / 1440)) "$row" mousedown 1
    sleep 0.3
    xdotool mousemove $((left + (right - left) * 25 / 1440)) "$row"
    sleep 0.3
    xdotool mousemove $((left + (right - left) * 40 / 1440)) "$row" mouseup 1
    sleep 0.3
    opens_named playback-download-time 'named("m_pBtnClipVideo")[0]'
}

# lan_results: the Filter dialog's range holds only the tour's LAN devsim: its row lists.
lan_results() {
    opens_named devices-lan-filter '[w for w in named("tablebtn") if w["text"] == "Filter"][0]'
    click_on tablebtn Filter || { fault "devices-lan: no Filter button"; return 0; }
    within 30 eval 'take_dump && in_dump lineEdit_start' || { fault "devices-lan: no range dialog"; return 0; }
    type_into lineEdit_start "$lan_address" && type_into lineEdit_end "$lan_address" ||
        { fault "devices-lan: the range fields"; close_dialog; return 0; }
    click_on tablebtn Search || { fault "devices-lan: no Search in the range dialog"; return 0; }
    found() { take_dump && py "any('$lan_address' in c for w in named('OnlineTableView') for c in w['cells'])"; }
    within 60 found || fault "devices-lan: the range search does not list $lan_address"
    page devices-lan-results
}

# account_edit: an operator added through the add dialog, then its row's edit button (the first of the two
# buttons centred in the last column) opens the editor on it.
account_edit() {
    local xy
    click_on tablebtn || { fault "accounts: no add button"; return 0; }
    within 30 eval 'take_dump && in_dump m_pEdtUserName' || { fault "accounts: the add button opened no editor"; return 0; }
    within 20 settled || true
    shot accounts-add m_pEdtUserName
    type_into m_pEdtUserName op && type_into m_pEdtNewPwd "$admin_password" &&
        type_into m_pEdtConfirm "$admin_password" || { fault "accounts: the editor's fields"; close_dialog; return 0; }
    click_on tablebtn OK || { fault "accounts: no OK in the editor"; return 0; }
    listed() { take_dump && py '[c for c in named("tableView")[0]["cells"] if c[1] == "op"]'; }
    within 60 listed || { fault "accounts: the operator is not listed after the editor's OK"; return 0; }
    xy=$(py '[(lambda r: "%d %d" % (r[0] + (r[2] - 43) // 2 + 10, r[1] + r[3] // 2))(r[3])
              for c, r in zip(named("tableView")[0]["cells"], named("tableView")[0]["rects"]) if c[1] == "op"][0]') ||
        { fault "accounts: no row of op"; return 0; }
    opens accounts-edit $xy
}

# record_folder: a fresh program folder has no record folder, so the Local Record tile asks for one first (the
# save-path dialog, shot): the first row's folder changed to the tour's through the chooser, ticked and saved
# opens the page.
record_folder() {
    local xy
    within 60 eval 'take_dump && in_dump kxLocalSetRecPath' ||
        { fault "local-record: the tile asked for no record folder"; return 0; }
    within 20 settled || true
    shot local-record-folder kxLocalSetRecPath
    xy=$(py '(lambda r: "%d %d" % (r[0] + r[2] // 2, r[1] + r[3] // 2))(named("m_pTableDisk")[0]["rects"][0][3])') &&
        click_xy "$xy" || { fault "local-record: no folder change control"; close_dialog; return 0; }
    within 30 dumped "any('$records' in c for c in named('m_pTableDisk')[0]['cells'][0])" ||
        { fault "local-record: the chosen folder is not shown"; close_dialog; return 0; }
    xy=$(py '(lambda r: "%d %d" % (r[0] + 10, r[1] + r[3] // 2))(named("m_pTableDisk")[0]["rects"][0][0])') &&
        click_xy "$xy" || { fault "local-record: no row tick"; close_dialog; return 0; }
    click_on tablebtn Save || { fault "local-record: no Save in the dialog"; close_dialog; return 0; }
    # The saved notice lies over the page's corner until it closes by itself.
    within 60 eval 'take_dump && in_dump kxLocalRecManger && ! grep -q "\"className\":\"Widget_Popup\"" "$dump"' ||
        fault "local-record: the page did not open, or the saved notice stays over it"
}

# The dialogs a user opens from each page, by the tile's page.
dialogs_of() {
    case $1 in
    "Remote Playback")
        opens_named playback-layout-menu 'named("m_pBtnLayoutMenu")[0]'
        playback_downloads
        ;;
    Log)
        # The operation log (the kinds' second) holds this run's log-in.
        click_on m_pComMainType || fault "log: no kind list"
        xdotool key Down Return
        click_on m_pBtnSearch Search || fault "log: no Search button"
        within 60 dumped 'named("m_pBtnBackup")[0]["enabled"]' || fault "log: Backup stays disabled after a search"
        page log-searched
        opens_named log-backup 'named("m_pBtnBackup")[0]'
        ;;
    "Device Management")
        # The list's buttons, left to right: export, import, add, delete.
        opens_named devices-export 'page_buttons()[0]'
        opens_named devices-import 'page_buttons()[1]'
        opens_named devices-add 'page_buttons()[2]'
        # The devsim row's operation buttons (Modify, Setting, Delete: 25 px, 5 apart, centred in the cell).
        local op='[r[-1] for r, c in zip(named("tableView")[0]["rects"], named("tableView")[0]["cells"]) if c[2] == "devsim"][0]'
        for b in "0 modify" "2 delete"; do
            set -- $b
            xy=$(py "(lambda r: '%d %d' % (r[0] + (r[2] - 85) // 2 + $1 * 30 + 12, r[1] + r[3] // 2))($op)") &&
                opens "devices-row-$2" $xy || fault "devices-row-$2: no devsim row"
        done
        xy=$(tab_of qt_tabwidget_tabbar "LAN Search") && click_xy "$xy" || fault "devices: no LAN Search tab"
        page devices-lan-search
        lan_results
        xy=$(tab_of qt_tabwidget_tabbar "Group") && click_xy "$xy" || fault "devices: no Group tab"
        page devices-group
        ;;
    "Account Management")
        account_edit
        ;;
    "Alarm Linkage")
        # The copy needs a channel to copy from.
        xy=$(within_value 60 dumped '[(lambda r: "%d %d" % (r[0] + r[2] // 2, r[1] + r[3] // 2))(r[0])
                                       for t in named("m_pTreeView") for c, r in zip(t["cells"], t["rects"])
                                       if c and c[0].startswith("devsim-")][0]') &&
            click_xy "$xy" || fault "alarm-linkage: no devsim channel in the tree"
        # A channel without linkage rows (they come with the client's own add of a channel) keeps it disabled.
        within 30 dumped '[w for w in named("tablebtn") if w["text"] == "Copy" and w["enabled"]]' ||
            fault "alarm-linkage: Copy stays disabled after a click on a devsim channel (has it linkage rows?)"
        opens_named alarm-linkage-copy '[w for w in named("tablebtn") if w["text"] == "Copy"][0]'
        ;;
    "System Settings")
        xy=$(tab_of qt_tabwidget_tabbar File) && click_xy "$xy" || fault "settings: no File tab"
        page settings-file
        ;;
    esac
}

step "3. Every page of a tile, and its dialogs"
for t in "${tiles[@]}"; do
    name=$(slug "$t")
    step "   $t"
    home || { fault "$name: the home page does not come back"; continue; }
    click_on HomeToolButtonText "$t" || { fault "$name: no click on its tile"; continue; }
    [ "$t" = "Local Record" ] && record_folder
    if ! within 60 eval 'take_dump && ! in_dump KXHomepage'; then
        fault "$name: the tile opened no page"
        continue
    fi
    page "page-$name"
    dialogs_of "$t"
done

step "4. The title bar's user menu and its About and Switch User"
opens_named user-menu 'named("m_userBtn")[0]'
# menu_entry NAME TEXT: the user menu's entry of that text opens a window.
menu_entry() {
    local xy
    xy=$(within_value 30 dumped 'mid(named("m_userBtn")[0])') || { fault "$1: no user button"; return 0; }
    click_xy "$xy"
    if ! xy=$(within_value 30 dumped "[mid(a) for m in cls('QMenu') for a in m['actions'] if a['text'] == '$2'][0]"); then
        fault "$1: no entry $2 in the user menu"
        xdotool key Escape
        return 0
    fi
    opens "$1" $xy
}
menu_entry about About
menu_entry switch-user "Switch User"

step "4b. The lock, unlocked with the administrator's password"
locked() { take_dump && in_dump lineedit && ! in_dump m_userBtn; }
unlocked() { take_dump && in_dump m_userBtn && ! in_dump lineedit; }
if xy=$(within_value 30 dumped 'mid(named("m_userBtn")[0])') && click_xy "$xy" &&
    xy=$(within_value 30 dumped "[mid(a) for m in cls('QMenu') for a in m['actions'] if a['text'] == 'Lock'][0]") &&
    click_xy "$xy" && within 30 locked; then
    within 20 settled || true
    shot lock lineedit
    type_into lineedit "$admin_password" && xdotool key Return && within 30 unlocked ||
        fail "the administrator's password does not unlock"
else
    fault "lock: the user menu's Lock does not lock"
    xdotool key Escape
fi

step "5. The close asks first"
main=$(main_window) || fail "no main window"
ask_close 30 "$main" || fault "close: no confirm box"
# The box is placed by the window manager after Qt placed it; a move to where it lies tells Qt.
tips=$(xdotool search --onlyvisible --name '^Tips$' 2>/dev/null | head -1)
[ -n "$tips" ] && eval "$(xdotool getwindowgeometry --shell "$tips")" && xdotool windowmove "$tips" "$X" "$Y"
within 20 settled || true
shot close-confirm dialog_base
xdotool key Return
until_ok 90 ended "$client" || fail "the client still runs after the close"
until_ok 30 ended "$run_pid" || fail "run.sh still runs after the client ended"
# run.sh's output holds the client's.
no_sanitizer_finding "$root/run.log" || fault "sanitizer finding in the client (run.log)"
cp "$root/run.log" "$output/run.log" 2>/dev/null

step "6. The first-run registration, on an empty program folder"
client_folder first-run
rm -f "$root/prog/kxclient.db" "$root/prog/statusConfig.ini" "$root/prog/run.lock" "$root/prog/kxclient-account.txt"
printf '[function-customize]\ncomplete_version=true\n' >>"$root/prog/kxclient.ini"
start
if shows 60 m_pEdtPwd; then
    within 20 settled || true
    shot first-run m_pEdtPwd
    type_into m_pEdtPwd "$admin_password" && type_into m_pEdtPwdConfirm "$admin_password" &&
        click_on tablebtn Next && shows 60 m_pComQ1 || fault "first-run: no questions page after Next"
    within 20 settled || true
    shot first-run-questions m_pComQ1
    # The registration is not finished: this client has shown what it had to.
    kill "$client"
    until_ok 60 ended "$client" || fail "the first-run client still runs after its TERM"
else
    fault "first-run: no registration dialog"
fi
no_sanitizer_finding "$root/client.log" || fault "sanitizer finding in the first-run client"

# The checking mode's report of both clients: string ids and pictures asked for and not found.
if [ -s "$KX_PROBE_CHECK" ]; then
    sed 's/^/checking mode: /' "$KX_PROBE_CHECK" | while IFS= read -r line; do fault "$line"; done
fi

step "done: $(grep -c . "$faults") faults, listed in $faults"
[ ! -s "$faults" ]
