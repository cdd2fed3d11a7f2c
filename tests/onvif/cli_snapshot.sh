#!/bin/sh
# Runs "kxonvif-cli snapshot" against an onvifsim child serving a JPEG at its snapshot URL and checks the
# file it writes (or must not write). curl checks the URL first, so that a fault is placed on the right
# side.
#   cli_snapshot.sh ONVIFSIM KXONVIF_CLI CASE
# CASE: digest | basic | other_host | wrong_password | chunked | cut | silent | sha256 | close
set -u
sim=$1 cli=$2 case=$3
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

ffmpeg -v error -f lavfi -i testsrc=size=320x240 -frames:v 1 "$dir/served.jpg" || fail "no test picture"
printf 'Secret-42\n' >"$dir/password"
auth=digest answer=whole algorithm=both
case $case in
    basic) auth=basic ;;
    chunked | cut | silent | close) answer=$case ;;
    sha256) algorithm=sha256 ;;
esac
ONVIFSIM_PASSWORD=Secret-42 "$sim" --port 0 --port-file "$dir/port" --user admin --snapshot "$dir/served.jpg" \
    --snapshot-auth $auth --snapshot-answer $answer --digest-algorithm $algorithm >/dev/null &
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
url="http://127.0.0.1:$port/onvif/snapshot.jpg"

if [ "$answer" = whole ] || [ "$answer" = close ]; then
    code=$(curl -s -o "$dir/curl.jpg" -w '%{http_code}' --"$auth" -u admin:Secret-42 "$url")
    [ "$code" = 200 ] && cmp -s "$dir/curl.jpg" "$dir/served.jpg" || fail "curl --$auth did not get the picture ($code)"
    code=$(curl -s -o /dev/null -w '%{http_code}' --"$auth" -u admin:Wrong-7 "$url")
    [ "$code" = 401 ] || fail "curl --$auth with a wrong password got $code"
    curl -s -D "$dir/challenge" -o /dev/null "$url"
    grep -qi "^WWW-Authenticate: $auth " "$dir/challenge" || fail "no $auth challenge"
    if [ $algorithm = sha256 ]; then
        grep -qi "^WWW-Authenticate: digest .*algorithm=SHA-256" "$dir/challenge" || fail "no SHA-256 challenge"
        grep -qi "algorithm=MD5" "$dir/challenge" && fail "an MD5 challenge beside SHA-256"
    fi
    if [ $answer = close ]; then
        curl -s -D "$dir/picture-head" -o /dev/null --digest -u admin:Secret-42 "$url"
        # The last head is the picture's (the first, the challenge's).
        awk '/^HTTP\//{head=""} {head=head $0 "\n"} END{printf "%s", head}' "$dir/picture-head" |
            grep -qi "^Content-Length" && fail "the close-delimited answer has a length"
    fi
fi

password=--password-file
case $case in
    # 192.0.2.1 is a documentation address no host answers: only the login host can give the picture.
    other_host) "$cli" snapshot --url "http://192.0.2.1:$port/onvif/snapshot.jpg" --host 127.0.0.1 --user admin \
                    --password-file "$dir/password" --out "$dir/got.jpg" --timeout 10 ;;
    wrong_password) "$cli" snapshot --url "$url" --user admin --password Wrong-7 --out "$dir/got.jpg" --timeout 10 ;;
    silent) KXONVIF_PASSWORD=Secret-42 "$cli" snapshot --url "$url" --user admin --out "$dir/got.jpg" --timeout 1 ;;
    *) KXONVIF_PASSWORD=Secret-42 "$cli" snapshot --url "$url" --user admin --out "$dir/got.jpg" --timeout 10 ;;
esac >"$dir/out" 2>"$dir/err"
rc=$?

case $case in
digest | basic | other_host | sha256 | close)
    [ $rc = 0 ] || fail "exit $rc"
    cmp "$dir/got.jpg" "$dir/served.jpg" || fail "the file differs from the served picture"
    ;;
*)
    [ $rc = 1 ] || fail "exit $rc"
    [ -e "$dir/got.jpg" ] && fail "a file was written"
    [ -e "$dir/got.jpg.part" ] && fail "a partial file was left"
    grep -q "no picture" "$dir/err" || fail "no message"
    ;;
esac
grep -q "Secret-42" "$dir/out" "$dir/err" && fail "the password was shown"
exit 0
