# kxclient's device road end to end against devsim: the device page typed with xdotool opens the main window
# in device-login mode and remembers the device without its password; the lock from the user menu refuses a
# wrong password and takes the device's. The next start offers the device, its close button forgets it, and
# a login with "remember" keeps only the stored form of the password (the clear text is in no file). Driven
# with xdotool; widget dumps from the probe.
#   devicelogin_e2e.sh PROGRAM_FOLDER PROBE DEVSIM OUTPUT_FOLDER
program_dir=$1
probe=$2
devsim=$3
output=$4
e2e_name=devicelogin
. "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"

password='Dev-e2e-Pw9'

root="$dir/devicelogin"
peer="$dir/peer" # devsim's own files: its password is no file of the client's
mkdir -p "$root/home" "$root/run" "$root/probe" "$peer"
chmod 700 "$root/run"
cp -a "$program_dir" "$root/prog"
cp "$probe" "$root/prog/kxclient"
printf '[function-customize]\ncomplete_version=true\n' >"$root/prog/kxclient.ini"
export HOME="$root/home" XDG_RUNTIME_DIR="$root/run"
dump="$root/probe/widgets.json"
export KX_PROBE_WIDGETS="$dump"
db="$root/prog/kxclient.db"
q() { sqlite3 -cmd '.timeout 5000' "$db" "$1"; }

start() {
    spawn "$root/prog/kxclient" >>"$root/client.log" 2>&1
    client=$spawned
}
# in_lock_bar NAME: "x y" of the widget of that name inside the visible lock bar of the last dump.
in_lock_bar() { python3 "$e2e_dump" in "$dump" Widget_Account_Lock "$1"; }
locked() { take_dump && in_lock_bar lineedit >/dev/null; }
unlocked() { take_dump && ! center Widget_Account_Lock >/dev/null && center TitleBar >/dev/null; }
type_lock_password() {
    local xy
    take_dump || return 1
    xy=$(in_lock_bar lineedit) || return 1
    xdotool mousemove $xy click 1
    sleep 0.3
    xdotool key ctrl+a BackSpace
    xdotool type --delay 40 "$1"
    sleep 0.2
    xdotool key Return
}
# close_main WHAT: device-login mode closes without asking.
close_main() { close_main_unasked "$1"; }
device_rows() { q "SELECT IP || ' ' || Port || ' ' || User || ' ' || RemeberPwd || ' ' || LastLogin FROM TDevForCMSLogin"; }
settings_say_device() { grep -rqs '^LastLoginType=true' "$root/prog" "$root/home"; }
no_clear_password() {
    # The probe's widget dumps are the test's own record of what the fields showed.
    if grep -r -a -l -F --exclude-dir=probe -- "$password" "$root" >&2; then
        fail "$1: the device password is in the files above"
    fi
}

# An administrator exists, so the login dialog shows at once.
cp "$root/prog/default.db" "$db"
q "INSERT INTO TUser(ID, Name, Type, Password) VALUES(1, 'admin', 0, 'not-a-stored-form')"
printf '%s\n' "$password" >"$peer/password"
spawn "$devsim" --port 0 --port-file "$peer/port" --user admin --password-file "$peer/password" --channels 1 \
    >/dev/null 2>>"$peer/devsim.log"
until_ok 30 test -s "$peer/port" || fail "devsim did not start"
port=$(cat "$peer/port")

# 1. The device page, typed: the main window in device-login mode, the device remembered without password.
echo "$(date +%T) ${SECONDS}s: 1. Device login"
start
shows 60 LBtnLogin "Device Login" || fail "no login dialog"
device_login "device login" "$port" "$password"
[ "$(device_rows)" = "127.0.0.1 $port admin 0 1" ] || fail "TDevForCMSLogin: $(device_rows)"
[ "$(q "SELECT length(Password) FROM TDevForCMSLogin")" = 0 ] || fail "a password kept without remember"
until_ok 30 settings_say_device || fail "the last login type is not the device's"

# 2. The lock from the user menu: a wrong password keeps it locked, the device's unlocks.
echo "$(date +%T) ${SECONDS}s: 2. Lock"
click_on m_userBtn || fail "no user button"
menu_open() { take_dump && grep -q '"className":"QMenu"' "$dump"; }
until_ok 30 menu_open || fail "no user menu"
xdotool key Down Return # the lock is the menu's first entry
until_ok 30 locked || fail "not locked from the user menu"
[ "$(field Widget_Account_Lock enabled)" = true ] || fail "the lock bar is disabled"
center TitleBar >/dev/null && fail "the title bar shows while locked"
type_lock_password "$(echo "$password" | tr '[:upper:][:lower:]' '[:lower:][:upper:]')" || fail "lock password field"
shows_text 30 "Wrong password." || fail "no tool tip for a wrong password"
locked || fail "unlocked by a wrong password"
type_lock_password "$password" || fail "lock password field"
until_ok 30 unlocked || fail "the device password did not unlock"
close_main "first close"
no_clear_password "after the first start"

# 3. The next start offers the device on the device page; its close button forgets it.
echo "$(date +%T) ${SECONDS}s: 3. Remembered device"
start
shows 60 m_EdtDevicePort || fail "the device page is not first at the next start"
[ "$(text_of m_EdtDevicePort)" = "$port" ] && [ "$(text_of m_EdtDeviceName)" = admin ] ||
    fail "the entry is not offered: $(text_of m_EdtDevicePort) $(text_of m_EdtDeviceName)"
[ -z "$(text_of m_EdtDevicePwd)" ] || fail "a password offered without remember"
click_on m_EdtDeviceIP || fail "no address field"
xdotool key alt+Down
shows 30 comboItemClose || fail "no remembered entry in the list"
click_on comboItemClose || fail "no close button on the entry"
until_ok 30 xdotool search --onlyvisible --name '^Tips$' || fail "no confirmation of the forgetting"
xdotool key Return
forgotten() { [ "$(q "SELECT count(*) FROM TDevForCMSLogin")" = 0 ]; }
until_ok 30 forgotten || fail "the entry is still stored: $(device_rows)"

# 4. With "remember": only the stored form of the password is kept.
echo "$(date +%T) ${SECONDS}s: 4. Remember"
xy=$(center m_EdtDeviceIP) || fail "no address field"
xdotool mousemove $xy click 1
sleep 0.3
xdotool key ctrl+a BackSpace
xdotool type --delay 40 "127.0.0.1"
type_into m_EdtDevicePort "$port" || fail "port field"
type_into m_EdtDeviceName admin || fail "user field"
type_into m_EdtDevicePwd "$password" || fail "password field"
click_on m_pChkRemeber || fail "no remember box"
click_on LoginBtn Login || fail "no login button"
until_ok 60 main_window || fail "no main window after the remembered login: $(text_of LabelRedTip)"
[ "$(device_rows)" = "127.0.0.1 $port admin 1 1" ] || fail "TDevForCMSLogin: $(device_rows)"
stored=$(q "SELECT Password FROM TDevForCMSLogin")
[ -n "$stored" ] && [ "$stored" != "$password" ] || fail "the remembered password: $stored"
close_main "second close"
no_clear_password "after remembering"
no_sanitizer_finding "$root/client.log" || fail "sanitizer finding"
echo "$(date +%T) ${SECONDS}s: done"
