#!/bin/sh
# Runs "kxonvif-cli info" against an onvifsim child whose clock runs three hours ahead and checks the
# output, the exit code and, with xmllint, the requests the camera received.
#   cli_info.sh ONVIFSIM KXONVIF_CLI CASE
# CASE: ok | password_env | wrong_password | no_utc | no_answer
set -u
sim=$1 cli=$2 case=$3
offset=10800
dir=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    echo "--- output" >&2; cat "$dir/out" "$dir/err" >&2
    exit 1
}

mkdir "$dir/dump"
printf 'Secret-42\n' >"$dir/password"
sim_args="--port 0 --port-file $dir/port --user admin --clock-offset $offset --dump-requests $dir/dump"
sim_args="$sim_args --report-host 192.0.2.7 --report-port 8899"
[ "$case" = no_utc ] && sim_args="$sim_args --no-utc"
ONVIFSIM_PASSWORD=Secret-42 "$sim" $sim_args >/dev/null &
pid=$!
tries=0
while [ ! -s "$dir/port" ]; do
    tries=$((tries + 1))
    if [ $tries -gt 600 ] || ! kill -0 "$pid" 2>/dev/null; then
        echo "onvifsim did not start" >&2
        exit 1
    fi
    sleep 0.05
done
port=$(cat "$dir/port")
if [ "$case" = no_answer ]; then
    kill "$pid"
    wait "$pid" 2>/dev/null
    pid=
fi

case $case in
    ok | no_utc | no_answer) "$cli" info --host 127.0.0.1 --port "$port" --user admin --password-file "$dir/password" ;;
    password_env) KXONVIF_PASSWORD=Secret-42 "$cli" info --host 127.0.0.1 --port "$port" --user admin ;;
    wrong_password) "$cli" info --host 127.0.0.1 --port "$port" --user admin --password Wrong-7 ;;
esac >"$dir/out" 2>"$dir/err"
rc=$?

xpath() { xmllint --xpath "string($1)" "$2" 2>/dev/null; }
secured=$(grep -l 'Security' "$dir"/dump/*.xml 2>/dev/null)

case $case in
ok | password_env)
    [ $rc = 0 ] || fail "exit $rc"
    grep -qx "manufacturer: onvifsim" "$dir/out" || fail "no device information"
    # Service addresses are rebuilt on the login address, keeping the reported path's case.
    grep -qx "capability device: http://127.0.0.1:$port/onvif/device_service" "$dir/out" || fail "device address"
    grep -qx "capability media: http://127.0.0.1:$port/onvif/Media" "$dir/out" || fail "media address"
    grep -q "192.0.2.7" "$dir/out" && fail "a reported host was used"
    clock=$(sed -n 's/^clock: //p' "$dir/out")
    clock_s=$(date -u -d "$clock" +%s) || fail "clock line"
    ahead=$((clock_s - $(date -u +%s)))
    [ $ahead -gt $((offset - 300)) ] && [ $ahead -lt $((offset + 300)) ] || fail "camera clock $clock is not hours ahead"
    for f in "$dir"/dump/*.xml; do
        xmllint --noout "$f" || fail "$f is not well-formed"
    done
    [ -n "$secured" ] || fail "no request carried a token"
    for f in $secured; do
        created=$(xpath "//*[local-name()='UsernameToken']/*[local-name()='Created']" "$f")
        created_s=$(date -u -d "$created" +%s) || fail "Created \"$created\""
        # The camera's clock plus whole seconds elapsed since it was read.
        [ $created_s -ge $clock_s ] && [ $((created_s - clock_s)) -le 120 ] || fail "Created $created vs clock $clock"
        enc=$(xpath "//*[local-name()='Nonce']/@EncodingType" "$f")
        [ "$enc" = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-soap-message-security-1.0#Base64Binary" ] ||
            fail "Nonce EncodingType $enc"
        nonce=$(xpath "//*[local-name()='Nonce']" "$f")
        [ "$(printf '%s' "$nonce" | base64 -d | wc -c)" = 20 ] || fail "Nonce $nonce is not Base64 of 20 bytes"
        type=$(xpath "//*[local-name()='Password']/@Type" "$f")
        case $type in *#PasswordDigest) ;; *) fail "Password Type $type" ;; esac
    done
    ids=$(for f in "$dir"/dump/*.xml; do xpath "//*[local-name()='MessageID']" "$f"; echo; done | grep -c .)
    unique=$(for f in "$dir"/dump/*.xml; do xpath "//*[local-name()='MessageID']" "$f"; echo; done | grep . | sort -u | wc -l)
    [ "$ids" -ge 4 ] && [ "$ids" = "$unique" ] || fail "MessageIDs: $ids in all, $unique different"
    ;;
wrong_password)
    [ $rc = 1 ] || fail "exit $rc"
    grep -q "refused the user name or password" "$dir/err" || fail "no refusal message"
    ;;
no_utc)
    [ $rc = 1 ] || fail "exit $rc"
    grep -qx "clock: none" "$dir/out" || fail "clock shown"
    grep -q "refused the user name or password" "$dir/err" || fail "no refusal message"
    grep -l "GetServices" "$dir"/dump/*.xml >/dev/null || fail "GetServices was not sent"
    # No clock read, no offset known: the token is timed by this computer's clock, which the camera
    # (hours ahead) refuses, rather than left out.
    f=$(grep -l "GetServices" $secured | head -n 1)
    [ -n "$f" ] || fail "GetServices went out without a token"
    created_s=$(date -u -d "$(xpath "//*[local-name()='UsernameToken']/*[local-name()='Created']" "$f")" +%s) ||
        fail "Created"
    behind=$(($(date -u +%s) - created_s))
    [ $behind -ge 0 ] && [ $behind -le 120 ] || fail "Created is $behind s from this computer's clock"
    ;;
no_answer)
    [ $rc = 3 ] || fail "exit $rc"
    grep -q "no answer from 127.0.0.1:$port" "$dir/err" || fail "no message"
    ;;
esac
grep -q "Secret-42" "$dir/out" "$dir/err" "$dir"/dump/* && fail "the password appeared in clear"
exit 0
