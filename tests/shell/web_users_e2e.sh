# The device's user accounts page of the device web configuration end to end against devsim, under openbox:
# the device table's Setting dialog, then through the menu to the accounts; another account's password is
# changed with the real keyboard and reaches only that account; the first account's change is refused with a
# wrong current password (its text shows) and taken with the right one, after which only the new password
# logs in to the device (kxnet-cli). No password the store holds shows in the page. A PageShot of the form,
# checked: not blank, every text readable. Driven with xdotool; widget dumps from the probe.
#   web_users_e2e.sh PROGRAM_FOLDER PROBE DEVSIM KXDB_TOOL KXNET_CLI SOURCE_ROOT OUTPUT_FOLDER
program_dir=$1
probe=$2
devsim=$3
dbtool=$4
netcli=$5
source_root=$6
output=$7
e2e_name=web_users
. "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"
. "$(dirname "${BASH_SOURCE[0]}")/web_common.sh"

channels=4
device_password='Users-e2e-Pw5'
op_password='Op-e2e-Pw2'
guest_password='Guest-e2e-Pw8'

# seed NAME: three accounts; the first one's password is the one devsim's logins take.
seed() {
    local s="$dir/$1/store.json" i name
    mkdir -p "$dir/$1"
    python3 "$paramstore" seed "$s" 505 --channels 3 || return 1
    local names=(admin op guest) passwords=("$device_password" "$op_password" "$guest_password")
    for i in 0 1 2; do
        name=${names[$i]}
        for kv in "UserName $name" "UserName2 $name" "c32Password ${passwords[$i]}" "Password short-$i" \
            "Password2 short-$i" "HaveUser 1"; do
            # shellcheck disable=SC2086
            python3 "$paramstore" set "$s" 505 "$i" $kv || return 1
        done
    done
}
form_filled() { take_dump && [ "$(shown_text SysUser_name_2)" = guest ]; }
# device_login PASSWORD: kxnet-cli logs in to the devsim with it.
device_login() {
    printf '%s\n' "$1" >"$dir/try-password"
    "$netcli" login --host 127.0.0.1 --port "$(cat "$dir/users/port")" --user admin \
        --password-file "$dir/try-password" >/dev/null 2>&1
}
# no_stored_password: no password of the store is in the shown page (its elements' texts and values).
no_stored_password() {
    local p
    take_dump || return 1
    for p in "$device_password" "$op_password" "$guest_password"; do
        if grep -qF -- "$p" "$dump"; then
            echo "the page shows a stored password" >&2
            return 1
        fi
    done
}
# change_password ROW CURRENT NEW: the account of that row of the list chosen, the password fields typed
# with the real keyboard (the current one only for the first account), then saved.
change_password() {
    click_element "SysUser_row_$1" || return 1
    if [ "$1" = 0 ]; then
        type_element SysUser_curPsw "$2" || return 1
    fi
    type_element SysUser_newPsw "$3" && type_element SysUser_confirmPsw "$3" && click_element SysUser_save
}

web_client web_users
# A recorder whose user has every right.
one_device users --kind nvr --devinfo 120=FFFFFFFF
device_login "$device_password" || fail "the seeded password does not log in"

echo "$(date +%T) ${SECONDS}s: 1. The Setting button opens the configuration view"
configuration_view users

echo "$(date +%T) ${SECONDS}s: 2. The accounts page lists the accounts and shows no password"
open_form syspm_user || fail "no accounts form"
[ "$(shown_text SysUser_name_0)" = admin ] && [ "$(shown_text SysUser_name_1)" = op ] ||
    fail "the list shows $(shown_text SysUser_name_0), $(shown_text SysUser_name_1)"
no_stored_password || fail "a stored password in the page"
shot users_syspm_user

echo "$(date +%T) ${SECONDS}s: 3. Another account's new password reaches only that account"
change_password 1 "" 'Op-New-Pw4' || fail "the op account's password could not be typed"
says_and_closes "$(lg IDS_SAVE_SUCCESS)" || fail "no save message for the op account"
[ "$(stored users 505 1 c32Password)" = 'Op-New-Pw4' ] || fail "the store holds $(stored users 505 1 c32Password) for op"
[ "$(stored users 505 0 c32Password)" = "$device_password" ] &&
    [ "$(stored users 505 2 c32Password)" = "$guest_password" ] || fail "another account's password changed"
shot users_syspm_user_op

echo "$(date +%T) ${SECONDS}s: 4. The first account's change: a wrong current password is refused"
change_password 0 'Not-the-Pw1' 'Admin-New-Pw6' || fail "the first account's passwords could not be typed"
says_and_closes "$(lg IDS_USER_CURRENT_WRONG)" || fail "no text for the wrong current password"
[ "$(stored users 505 0 c32Password)" = "$device_password" ] || fail "a refused change reached the store"

echo "$(date +%T) ${SECONDS}s: 5. With the right current password it is taken; only the new one logs in"
change_password 0 "$device_password" 'Admin-New-Pw6' || fail "the first account's passwords could not be typed"
says_and_closes "$(lg IDS_SAVE_SUCCESS)" || fail "no save message for the first account"
[ "$(stored users 505 0 c32Password)" = 'Admin-New-Pw6' ] || fail "the store holds another first password"
device_login 'Admin-New-Pw6' || fail "the new password does not log in"
! device_login "$device_password" || fail "the old password still logs in"
no_stored_password || fail "a stored password in the page after the saves"
shot users_syspm_user_saved

close_dialog || fail "the dialog did not close"
close_main "close"
no_sanitizer_finding "$root/client.log" || fail "sanitizer finding"
echo "web user accounts page end to end: all steps passed"
