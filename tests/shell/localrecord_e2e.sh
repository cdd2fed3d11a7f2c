# kxclient's local record page end to end on a fresh program folder: the home page's Local Record tile asks
# for a record folder first (the save-path dialog; the probe's folder chooser answers with a folder of the
# test's), and the accepted dialog opens the page. devsim's two channels, both on a strategy that records
# all week (sqlite3 before the start), are listed; ticking both and Start records them (files appear and
# ffprobe reads them), Stop finishes them (their index rows get their times). The overwrite policy and the save paths are in kxclient.ini
# (configparser) and stay there over a restart, which opens the page without asking. PageShots of the dialog
# and of the page with the legibility check.
#   localrecord_e2e.sh PROGRAM_FOLDER PROBE DEVSIM KXDB_TOOL OUTPUT_FOLDER
program_dir=$1
probe=$2
devsim=$3
dbtool=$4
output=$5
e2e_name=localrecord
. "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"
. "$(dirname "${BASH_SOURCE[0]}")/e2e_localrecord.sh"

client_folder client
mkdir -p "$output"
records="$dir/records"
mkdir -p "$records"
ini="$root/prog/kxclient.ini"
export KX_PROBE_FOLDER="$records" KX_PROBE_LEGIBILITY=1
recorder_device

# stored KEY: a value of kxclient.ini as configparser reads it ("section/key"; array keys as "1\filepath").
stored() {
    python3 - "$ini" "$1" <<'PY'
import configparser, sys
c = configparser.RawConfigParser()
c.read(sys.argv[1])
section, key = sys.argv[2].split("/", 1)
print(c.get(section, key, fallback=""))
PY
}

# 1. The tile on a fresh program folder: the save-path dialog.
echo "$(date +%T) ${SECONDS}s: 1. The record folder"
start
home_tile "first start" "Local Record"
shows 60 kxLocalSetRecPath || fail "the tile did not ask for a record folder"
legible_shot localrecord_dialog kxLocalSetRecPath || fail "the dialog's PageShot"

# The folder change control of the first row: the chooser answers with the test's folder, which the row
# then shows. Closed without Save: no page, nothing stored; the tile asks again.
shows_folder() { take_dump && cells m_pTableDisk | head -1 | grep -qF "$records"; }
choose_folder() {
    click_at $(point m_pTableDisk 0 3) || fail "$1: no folder change control"
    until_ok 30 shows_folder || fail "$1: the row shows $(cells m_pTableDisk | head -1)"
}
choose_folder "before the close"
click_at $(python3 "$e2e_dump" in "$dump" dialog_titlebar toolbutton) || fail "no close button on the dialog"
dialog_gone() { take_dump && ! center kxLocalSetRecPath >/dev/null; }
until_ok 30 dialog_gone || fail "the dialog stays after its close"
center kxLocalRecManger >/dev/null && fail "the closed dialog opened the page"
[ "$(stored 'LocalRecordSaveMng/1\filepath')" != "$records" ] || fail "the closed dialog stored the folder"
click_on HomeToolButtonText "Local Record" || fail "the Local Record tile after the close"
shows 60 kxLocalSetRecPath || fail "the tile did not ask again after the close"
# Its tick makes the chosen folder the current one on Save.
choose_folder "after the close"
click_at $(point m_pTableDisk 0 0 10) || fail "no row tick"
click_on tablebtn Save || fail "no Save button"
shows 60 kxLocalRecManger || fail "the accepted dialog opened no page"
take_dump
shows 10 kxLocalSetRecPath && fail "the dialog stays after Save"
legible_shot localrecord_page kxLocalRecManger || fail "the page's PageShot"

# 2. devsim's channels, ticked and started: files appear and grow; Stop finishes them.
echo "$(date +%T) ${SECONDS}s: 2. Start and Stop"
record_channels "Start and Stop"

# 3. The policy "never delete" saved with the folders, kept over a restart, which opens the page at once.
echo "$(date +%T) ${SECONDS}s: 3. Settings over a restart"
click_on m_pComOverWrite || fail "no policy box"
xdotool key Home Return
never_delete() { take_dump && [ "$(shown_text m_pComOverWrite)" = "Never delete recordings" ]; }
until_ok 30 never_delete || fail "policy chosen: $(shown_text m_pComOverWrite)"
click_on tablebtn Save || fail "no Save button"
saved() {
    [ "$(stored localRecord/overwriteIndex)" = -1 ] &&
        [ "$(stored 'LocalRecordSaveMng/1\filepath')" = "$records" ] &&
        [ "$(stored 'LocalRecordSaveMng/1\status')" = 2 ]
}
until_ok 30 saved || fail "kxclient.ini: policy $(stored localRecord/overwriteIndex), \
folder $(stored 'LocalRecordSaveMng/1\filepath') $(stored 'LocalRecordSaveMng/1\status')"
close_main "first close"
saved || fail "kxclient.ini after the close"
start
home_tile restart "Local Record"
shows 60 kxLocalRecManger || fail "no page at the restart"
shows 5 kxLocalSetRecPath && fail "the record folder is asked for again"
[ "$(shown_text m_pComOverWrite)" = "Never delete recordings" ] || fail "policy shown: $(shown_text m_pComOverWrite)"
saved || fail "kxclient.ini after the restart"
close_main "second close"
no_sanitizer_finding "$root/client.log" || fail "sanitizer finding"
echo "$(date +%T) ${SECONDS}s: done"
