# kxclient's start on a database of an earlier version: devsim stored with kxdb-tool, its credentials then
# rewritten in the earlier program-key form (openssl) and the key file removed. The client logs the device
# in (devsim sees requests of a logged-in session), and after the start every credential is sealed under a
# new key file of mode 0600 that the built-in key does not read.
#   stored_secrets_e2e.sh PROGRAM_FOLDER PROBE DEVSIM KXDB_TOOL OUTPUT_FOLDER
program_dir=$1
probe=$2
devsim=$3
dbtool=$4
output=$5
e2e_name=stored_secrets
. "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"

client_folder secrets
mkdir -p "$output"
requests="$root/requests.log"
echo Secret-42 >"$root/password"
spawn "$devsim" --port 0 --port-file "$root/port" --user admin --password-file "$root/password" --channels 2 \
    --request-log "$requests" >"$root/devsim.log" 2>&1
fail_logs=("$root/devsim.log")
until_ok 30 test -s "$root/port" || fail "devsim did not start"
cp "$root/prog/default.db" "$db"
"$dbtool" add-device "$db" --name vault --address 127.0.0.1 --port "$(cat "$root/port")" --user admin \
    --password-file "$root/password" --channels 2 >"$root/added.log" 2>&1 || fail "add-device: $(cat "$root/added.log")"
key="$root/prog/kxclient.key"
[ "$(stat -c %a "$key")" = 600 ] || fail "kxdb-tool made no owner-only key file"

# The earlier version's writer: the text zero-padded to 32 bytes, AES-128-ECB under the program's key, Base64.
program_key=5e529f02e384878212cf4e9f77e29eae
earlier() {
    { printf '%s' "$1"; head -c $((32 - ${#1})) /dev/zero; } |
        openssl enc -aes-128-ecb -nopad -K "$program_key" -a -A
}
q "UPDATE TDevice SET User = '$(earlier admin)', Password = '$(earlier Secret-42)'" || fail "the earlier form"
rm -f "$key"
[ "$(q "SELECT count(*) FROM TDevice WHERE length(Password) = 44 AND length(User) = 44")" = 1 ] ||
    fail "the fixture: $(q 'SELECT User, Password FROM TDevice')"

echo "$(date +%T) ${SECONDS}s: the client starts on the earlier database"
start
until_ok 120 main_window || fail "no main window"
until_ok 90 test -s "$requests" || fail "the device did not log in with its moved password"
[ "$(stat -c %a "$key")" = 600 ] || fail "no owner-only key file after the start"
[ "$(q "SELECT count(*) FROM TDevice WHERE substr(User, 1, 5) <> 'kxs1:' OR substr(Password, 1, 5) <> 'kxs1:'")" = 0 ] ||
    fail "values of the earlier form after the start: $(q 'SELECT User, Password FROM TDevice')"
for column in User Password; do
    value=$(q "SELECT $column FROM TDevice")
    plain=$(printf '%s' "${value#kxs1:}" | openssl enc -d -aes-128-ecb -nopad -K "$program_key" -a -A 2>/dev/null |
        tr -d '\0')
    case "$plain" in admin | Secret-42) fail "the program's key reads the $column" ;; esac
done
kill -TERM "$client"
until_ok 60 ended "$client" || fail "still running after SIGTERM"
wait "$client" 2>/dev/null
no_sanitizer_finding "$root/client.log" || fail "sanitizer finding"
echo "$(date +%T) ${SECONDS}s: done"
