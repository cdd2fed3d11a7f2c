# kxclient's accounts end to end with the complete version switched on: the first-run registration, the
# login dialog with the remembered name and password, the reset by security questions and the automatic
# login, on a fresh program folder and home. Driven with xdotool; widget dumps and a PageShot from the probe.
#   users_e2e.sh PROGRAM_FOLDER PROBE OUTPUT_FOLDER
program_dir=$1
probe=$2
output=$3
e2e_name=users
. "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"

password='Kx-Adm1n-pw7'
new_password='N3w-Kx-pw8'
answer1='Fluffy-e2e-answer'
answer2='Lisbon-e2e-answer'

client_folder users
printf '[function-customize]\ncomplete_version=true\n' >"$root/prog/kxclient.ini"

# tip_is SECONDS TEXT: a message label of the dialogs shows TEXT.
tip_is() {
    tip_shown() { take_dump && center LabelRedTip "$1" >/dev/null; }
    within "$1" tip_shown "$2"
}
quit_dialog() {
    click_on m_pBtnClose || fail "$1: no close button"
    until_ok 30 ended "$client" || fail "$1: still running after the dialog's close"
    wait "$client"
    local code=$?
    [ "$code" -eq 0 ] || fail "$1: exit code $code"
}
no_secret_stored() {
    local secret
    for secret in "$password" "$new_password" "$answer1" "$answer2"; do
        if grep -r -a -l -F -- "$secret" "$root/prog" "$root/home" "$root/client.log" >&2; then
            fail "$1: a typed secret is stored in the files above"
        fi
    done
}

# 1. First start: the registration dialog, then the login dialog.
echo "$(date +%T) ${SECONDS}s: 1. Registration"
start
shows 60 m_pEdtPwd || fail "no registration dialog"
shot_with 60 m_pEdtPwd || fail "no PageShot of the registration dialog"
cp "$shot" "$output/users_registration.png"
python3 "$e2e_dump" shot-has "${shot%.png}.json" m_pEdtPwd m_pEdtPwdConfirm m_pWidgetWizard tablebtn ||
    fail "the registration PageShot lacks its fields"
[ "$(convert "$shot" -format %k info:)" -gt 8 ] || fail "the registration PageShot is blank"
type_into m_pEdtPwd "$password" || fail "password field"
type_into m_pEdtPwdConfirm "$password" || fail "confirmation field"
click_on tablebtn Next || fail "no Next button"
shows 60 m_pComQ1 || fail "no questions page"
for combo in m_pComQ1 m_pComQ2; do
    click_on "$combo" || fail "$combo"
    xdotool key Down Return
    sleep 0.3
done
take_dump
type_into m_pEdtAnswer1 "$answer1" || fail "first answer"
type_into m_pEdtAnswer2 "$answer2" || fail "second answer"
click_on tablebtn Finish || fail "no Finish button"
shows 60 m_EdtAccountPwd || fail "no login dialog after the registration"
[ "$(q "SELECT count(*) || ' ' || Name || ' ' || substr(Password, 1, 14) FROM TUser WHERE Type = 0")" = \
  '1 admin pbkdf2-sha256$' ] || fail "TUser: $(q 'SELECT Name, Type, substr(Password, 1, 20) FROM TUser')"
[ "$(q "SELECT count(*) FROM TUser")" = 1 ] || fail "more than one account"
[ "$(q "SELECT group_concat(QuestionID || ':' || substr(Answer, 1, 14), ' ') FROM TUserPwdSecurity")" = \
  '1:pbkdf2-sha256$ 6:pbkdf2-sha256$' ] || fail "TUserPwdSecurity: $(q 'SELECT * FROM TUserPwdSecurity')"
quit_dialog "login dialog after the registration"
no_secret_stored "after the registration"

# 2. The next start: the remembered name, a wrong password, then the right one with "remember".
echo "$(date +%T) ${SECONDS}s: 2. Login"
start
shows 60 m_EdtAccountPwd || fail "no login dialog at the second start"
[ "$(text_of m_EdtAccountName)" = admin ] || fail "the name is not remembered: $(text_of m_EdtAccountName)"
type_into m_EdtAccountPwd "wrong-$password" || fail "password field"
click_on LoginBtn Login || fail "no login button"
tip_is 60 "Wrong user name or password." || fail "a wrong password: $(text_of LabelRedTip)"
type_into m_EdtAccountPwd "$password" || fail "password field"
click_on m_pChkRememberPwd || fail "no remember box"
click_on LoginBtn Login || fail "no button: LoginBtn Login"
until_ok 60 main_window || fail "no main window after the login"
[ "$(q "SELECT RememberPwd || ' ' || substr(RememberedPwd, 1, 5) || ' ' || AutoLogin FROM TUser")" = '1 kxs1: 0' ] ||
    fail "the remembered password: $(q 'SELECT RememberPwd, length(RememberedPwd), AutoLogin FROM TUser')"
close_main "login close"
no_secret_stored "after remembering the password"

# 3. The field is refilled; a reset by the questions; the remembered and the old password no longer count.
echo "$(date +%T) ${SECONDS}s: 3. Reset"
start
shows 60 m_EdtAccountPwd || fail "no login dialog at the third start"
[ "$(text_of m_EdtAccountPwd)" = "$password" ] || fail "the password field is not refilled"
click_on m_LabForgotPwd || fail "no forgot-password link"
shows 60 m_pEdtAnswer1 || fail "no reset dialog"
type_into m_pEdtAnswer1 "$answer2" || fail "first answer"
type_into m_pEdtAnswer2 "$answer1" || fail "second answer"
click_on tablebtn Next || fail "no button: tablebtn Next"
tip_is 60 "An answer is wrong." || fail "swapped answers: $(text_of LabelRedTip)"
type_into m_pEdtAnswer1 "$answer1" || fail "first answer"
type_into m_pEdtAnswer2 "$answer2" || fail "second answer"
click_on tablebtn Next || fail "no button: tablebtn Next"
shows 60 m_pStrengthwidget || fail "no new-password page"
type_into m_pEdtPwd "$new_password" || fail "new password field"
type_into m_pEdtPwdConfirm "$new_password" || fail "new confirmation field"
click_on tablebtn Finish || fail "no button: tablebtn Finish"
shows 60 LoginBtn Login || fail "no login dialog after the reset"
click_on LoginBtn Login || fail "no button: LoginBtn Login"
tip_is 60 "The password has changed. Please log in again." || fail "remembered after a reset: $(text_of LabelRedTip)"
type_into m_EdtAccountPwd "$password" || fail "password field"
click_on LoginBtn Login || fail "no button: LoginBtn Login"
tip_is 60 "Wrong user name or password." || fail "the old password: $(text_of LabelRedTip)"
type_into m_EdtAccountPwd "$new_password" || fail "password field"
click_on m_pChkAutoLogin || fail "no automatic-login box"
click_on LoginBtn Login || fail "no button: LoginBtn Login"
until_ok 60 main_window || fail "no main window with the new password"
close_main "reset close"
no_secret_stored "after the reset"

# 4. Automatic login: no dialog.
echo "$(date +%T) ${SECONDS}s: 4. Automatic login"
start
until_ok 60 main_window || fail "no main window with automatic login"
take_dump
center LoginBtn >/dev/null && fail "the login dialog showed with automatic login"
close_main "automatic login close"

# 5. A password changed since the last login stops the automatic login: the dialog shows again.
echo "$(date +%T) ${SECONDS}s: 5. Changed password"
q "UPDATE TUser SET Password = (SELECT Answer FROM TUserPwdSecurity LIMIT 1)"
start
shows 60 m_EdtAccountPwd || fail "no login dialog after the password changed"
quit_dialog "changed password"
no_secret_stored "at the end"
! grep -E "ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:" "$root/client.log" >&2 || fail "sanitizer finding"
echo "$(date +%T) ${SECONDS}s: done"
