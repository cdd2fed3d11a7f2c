# kxclient's device-list import under a close: the super user imports a large list (a chain of groups near
# the size the reader takes) through Device Management's Import button and the file dialog, driven with
# xdotool; while the progress dialog shows, SIGTERM arrives. The client ends promptly with exit code 0 and
# nothing of the list is stored (sqlite3); the next start imports a list of 20,000 chained groups whole.
#   device_import_e2e.sh PROGRAM_FOLDER PROBE OUTPUT_FOLDER
program_dir=$1
probe=$2
output=$3
e2e_name=device_import
. "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"

client_folder import
printf '[function-customize]\ncomplete_version=true\n' >"$root/prog/kxclient.ini"
cp "$root/prog/default.db" "$db"
auto_login_super_user || fail "the super user"

# chain FILE N: N groups, each below the one before, and one device in the last (150,000: about 12 MB).
chain() {
    python3 - "$1" "$2" <<'PY'
import sys
n = int(sys.argv[2])
with open(sys.argv[1], "w") as f:
    f.write('<?xml version="1.0"?>\n<tree>\n')
    f.write('<Devices DeviceName="Far" IP="127.0.0.1" MediaPort="2" ChannelNum="1" Protocol="0" '
            'm_nLoginType="0" nID="7" GroupID="%d" encode="0" UserName="admin" Password="x"/>\n' % (1000 + n - 1))
    for i in range(n):
        f.write('<Groups GroupName="Level %d" ID="%d" ParentID="%d"/>\n' % (i, 1000 + i, 1 if i == 0 else 999 + i))
    f.write('</tree>\n')
PY
}
long="$root/home/long.xml"
chain "$long" 150000 || fail "the long list"
list="$root/home/chain.xml"
chain "$list" 20000 || fail "the list"
counts="SELECT (SELECT count(*) FROM TDevice) || '/' || (SELECT count(*) FROM TGroup)"
before=$(q "$counts")

# dumped_import: "x y" of the device list's Import button in a fresh dump.
dumped_import() {
    take_dump && py 'mid(sorted((w for w in named("tablebtn", "QPushButton") if w["y"] < named("tableView")[0]["y"]), key=lambda w: w["x"])[1])'
}
# open_import FILE: the client started, the Device Management page shown and FILE chosen in the file dialog.
open_import() {
    start
    until_ok 90 main_window || fail "no main window with automatic login"
    until_ok 60 take_dump || fail "no widget dump"
    xy=$(home_tab) || fail "no home tab"
    xdotool mousemove $xy click 1
    shows 60 HomeToolButtonText "Device Management" || fail "no Device Management tile"
    click_on HomeToolButtonText "Device Management" || fail "the Device Management tile"
    # The list's buttons above its table, left to right: export, import, add, delete.
    within 60 dumped_import || fail "the tile opened no page with an Import button"
    xdotool mousemove $(dumped_import) click 1
    shows 60 fileNameEdit || fail "no file dialog"
    type_into fileNameEdit "$1" || fail "the file's name was not typed"
    xdotool key Return
}

echo "$(date +%T) ${SECONDS}s: 1. SIGTERM during the import"
open_import "$long"
shows 60 ImportProgress || fail "no progress dialog"
kill -TERM "$client"
until_ok 60 ended "$client" || fail "still running 60 s after SIGTERM"
wait "$client"
code=$?
[ "$code" = 0 ] || fail "exit code $code"
[ "$(q "$counts")" = "$before" ] || fail "a part of the list was stored: $(q "$counts") against $before"
grep -q "device list import" "$root/home/kxclient/kxclient.log" ||
    fail "the log does not say the import was stopped"

echo "$(date +%T) ${SECONDS}s: 2. A list of 20,000 chained groups imports whole"
open_import "$list"
far_stored() { [ "$(q "SELECT count(*) FROM TDevice WHERE Name = 'Far'")" = 1 ]; }
until_ok 300 far_stored || fail "the list was not stored"
[ "$(q "SELECT count(*) FROM TGroup")" = $(( ${before#*/} + 20000 )) ] ||
    fail "groups stored: $(q "SELECT count(*) FROM TGroup")"
[ "$(q "SELECT max(length(Path)) FROM TGroup")" -lt 400 ] || fail "paths as deep as the chain"
kill -TERM "$client"
until_ok 60 ended "$client" || fail "still running 60 s after SIGTERM"
no_sanitizer_finding "$root/client.log" || fail "a sanitizer finding"
echo "$(date +%T) ${SECONDS}s: done"
