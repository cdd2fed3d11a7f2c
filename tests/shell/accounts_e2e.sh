# kxclient's account page end to end, as the super user that logs in automatically, with four stored
# channels (kxdb-tool): the Account tile opens the page (PageShot), the add button opens the editor, and
# xdotool adds an operator with live view on two of the four channels; sqlite3 then finds the operator's
# salted hash and live view on exactly those two. Driven with xdotool; widget dumps and page shots from the
# probe.
#   accounts_e2e.sh PROGRAM_FOLDER PROBE DBTOOL OUTPUT_FOLDER
program_dir=$1
probe=$2
dbtool=$3
output=$4
e2e_name=accounts
. "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"

client_folder accounts
printf '[function-customize]\ncomplete_version=true\n' >"$root/prog/kxclient.ini"
op_password='0p-e2e-Secret'

# rights_box NAME: "x y" of the check box of the channel row of that name in the editor's tree.
rights_box() { python3 "$e2e_dump" row "$dump" m_pTreeGroup "$1" 10; }

# The super user logs in automatically (its last login password is its stored hash); four channels stored.
cp "$root/prog/default.db" "$db"
auto_login_super_user || fail "the super user"
printf 'x\n' >"$dir/password"
"$dbtool" add-device "$db" --name gate --address 127.0.0.1 --port 1 --user admin \
    --password-file "$dir/password" --channels 4 >"$root/added.log" 2>&1 || fail "add-device"
names=()
while IFS= read -r name; do names+=("$name"); done < <(q "SELECT Name FROM TGroupChannel ORDER BY NO")
[ "${#names[@]}" -eq 4 ] || fail "channels: ${names[*]}"

# 1. The Account tile opens the page.
echo "$(date +%T) ${SECONDS}s: 1. The page"
start
until_ok 90 main_window || fail "no main window with automatic login"
until_ok 60 take_dump || fail "no widget dump"
xy=$(home_tab) || fail "no home tab"
xdotool mousemove $xy click 1
shows 60 HomeToolButtonText "Account Management" || fail "no Account tile"
click_on HomeToolButtonText "Account Management" || fail "the Account tile"
shows 60 tableView || fail "the Account tile opened no account page"
page_shot_has accounts_page.png tableView tablebtn || fail "the page's PageShot"
[ "$(field tableView cells | python3 -c 'import json,sys; print(json.load(sys.stdin)[0][1])')" = admin ] ||
    fail "the table: $(field tableView cells)"

# 2. Add: name, password twice, live view taken off channels 2 and 3, OK.
echo "$(date +%T) ${SECONDS}s: 2. Add an operator"
click_on tablebtn || fail "no add button"
shows 60 m_pEdtUserName || fail "the add button opened no editor"
type_into m_pEdtUserName op || fail "the name field"
type_into m_pEdtNewPwd "$op_password" || fail "the password field"
type_into m_pEdtConfirm "$op_password" || fail "the confirm field"
for n in 2 3; do
    take_dump || fail "dump"
    xy=$(rights_box "${names[$n]}") || fail "no row of ${names[$n]} in the tree"
    xdotool mousemove $xy click 1
    sleep 0.3
done
click_on tablebtn OK || fail "no OK button"
op_stored() { [ "$(q "SELECT count(*) FROM TUser WHERE Name = 'op'")" = 1 ]; }
until_ok 60 op_stored || fail "no operator stored"
stored=$(q "SELECT Password FROM TUser WHERE Name = 'op'")
case "$stored" in pbkdf2-sha256\$*) ;; *) fail "the stored password: $stored" ;; esac
password_verifies "$stored" "$op_password" || fail "the hash does not verify"
rights_of() {
    q "SELECT group_concat(LiveView || PTZControl, ' ') FROM (SELECT r.LiveView, r.PTZControl FROM TChannelRight r
       JOIN TGroupChannel c ON c.ID = r.GroupChannelID WHERE r.UserID = (SELECT ID FROM TUser WHERE Name = 'op')
       ORDER BY c.NO)"
}
rights_stored() { [ "$(rights_of)" = "11 11 01 01" ]; }
until_ok 30 rights_stored || fail "the operator's rights (LiveView PTZ by channel): $(rights_of)"
shows 30 tableView || fail "no table after the editor"
take_dump
field tableView cells | grep -q '"op"' || fail "the table does not list the operator: $(field tableView cells)"

# 3. The close: exit 0, nothing typed in clear in any file.
echo "$(date +%T) ${SECONDS}s: 3. Close"
ask_close 10 "$(main_window)" || fail "no confirm box"
xdotool key Return
until_ok 60 ended "$client" || fail "still running after the close"
wait "$client"
code=$?
[ "$code" -eq 0 ] || fail "exit code $code"
if grep -r -a -l -F -- "$op_password" "$root/prog" "$root/home" "$root/client.log" >&2; then
    fail "the typed password is stored in the files above"
fi
no_sanitizer_finding "$root/client.log" || fail "sanitizer finding"
echo "$(date +%T) ${SECONDS}s: done"
