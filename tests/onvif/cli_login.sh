#!/bin/sh
# Runs "kxonvif-cli login" against an onvifsim child set up for one case and checks the statuses, the
# records printed and, in the camera's request dump, where and how often it was asked.
#   cli_login.sh ONVIFSIM KXONVIF_CLI CASE
# CASE: ok | refused_profiles | refused_services | media2_only | five_profiles | foreign_host | mixed_case |
#       wrong_password | digest_md5 | digest_sha256 | digest_wrong_password | guarded_clock |
#       guarded_clock_wrong_password
set -u
sim=$1 cli=$2 case=$3
. "$(dirname "$0")/sim_lib.sh"

printf 'Secret-42\n' >"$dir/password"
account="--user admin --password-file $dir/password"
attempts=1
# Real time-outs except where the pause between attempts is measured: scaled down a hundredfold, a request's
# time-out is a few tens of milliseconds, which a loaded machine misses (a wrong password then read as no answer).
scale=1
wait_clock=
case $case in
    ok) start_sim $account --stream-main rtsp://127.0.0.1:8554/main; wait_clock=--wait-clock ;;
    refused_profiles) start_sim $account --fault-profiles; attempts=2; scale=100 ;;
    refused_services) start_sim $account --fault-services ;;
    media2_only) start_sim $account --no-media ;;
    five_profiles) start_sim $account --profiles 5 ;;
    foreign_host) start_sim $account --report-host 192.0.2.7 --report-port 8899 ;;
    mixed_case) start_sim $account --mixed-case-paths ;;
    wrong_password) start_sim $account; printf 'Wrong-7\n' >"$dir/password" ;;
    # SOAP protected by HTTP Digest alone (gSOAP's own Digest server), no WS-Security token checked.
    digest_md5) start_sim $account --soap-auth digest --digest-algorithm md5 ;;
    digest_sha256) start_sim $account --soap-auth digest --digest-algorithm sha256 ;;
    digest_wrong_password) start_sim $account --soap-auth digest; printf 'Wrong-7\n' >"$dir/password" ;;
    # HTTP Digest in front of every request, the clock read included, and the token checked behind it; the
    # camera's clock two hours ahead, so a token timed by this computer's clock is refused as stale.
    guarded_clock) start_sim $account --soap-auth both --clock-offset 7200 ;;
    guarded_clock_wrong_password) start_sim $account --soap-auth both; printf 'Wrong-7\n' >"$dir/password" ;;
esac
# The session's 22 s pause, divided by 100 where it is measured.
start=$(date +%s%N)
"$cli" login --host 127.0.0.1 --port "$port" $account --attempts $attempts --time-scale $scale $wait_clock >"$dir/out" 2>"$dir/err"
rc=$?
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
statuses=$(sed -n 's/^status //p' "$dir/out" | tr '\n' ' ')
# No status once the session was stopped.
[ "$(tail -n 1 "$dir/out")" = stopped ] || fail "output after the stop"

case $case in
ok)
    [ $rc = 0 ] || fail "exit $rc"
    [ "$statuses" = "0 101 " ] || fail "statuses $statuses"
    grep -qx "profile 0: media=Profile_1/mainStream media2=Profile_1/mainStream encoder=VideoEncoderConfig_1 encoding=2/H264 size=1920x1080 fps=25 bitrate=4096 audio=AudioEncoderConfig_1/PCMU ptz=PTZConfig_1" "$dir/out" || fail "main profile record"
    # The sub profile's H.265 encoder exists only in Media2 (asked for with Type All): size from there.
    grep -qx "profile 1: media=Profile_2/subStream media2=Profile_2/subStream encoder=VideoEncoderConfig_2 encoding=7/H265 size=704x576 fps=15 bitrate=1024 audio=AudioEncoderConfig_2/G726 ptz=" "$dir/out" || fail "sub profile record"
    grep -q "^profile 2: media=Profile_3/thirdStream" "$dir/out" || fail "third profile record"
    grep -qx "stream 0: rtsp://127.0.0.1:8554/main" "$dir/out" || fail "main stream address"
    grep -qx "stream 2: rtsp://127.0.0.1:554/profile3" "$dir/out" || fail "third stream address"
    grep -qx "user list: readable" "$dir/out" || fail "user probe"
    [ "$(count_requests GetStreamUri)" = 3 ] || fail "GetStreamUri count"
    # The clock step sends this computer's zone as POSIX text (east of UTC is negative there); the session
    # was stopped only after it had read the camera's clock back.
    grep -q "^clock zone: not read" "$dir/out" && fail "the clock was not read back"
    f=$(grep -l "SetSystemDateAndTime" "$dir"/dump/*.xml) || fail "no clock step"
    [ "$(count_requests SetSystemDateAndTime)" = 1 ] || fail "SetSystemDateAndTime count"
    tz=$(xmllint --xpath "string(//*[local-name()='TZ'])" "$f")
    case $(date +%z) in
        +0000) want=CST ;;
        +*) want="CST-$(date +%z | cut -c2-3):$(date +%z | cut -c4-5)" ;;
        -*) want="CST+$(date +%z | cut -c2-3):$(date +%z | cut -c4-5)" ;;
    esac
    [ "$tz" = "$want" ] || fail "clock zone $tz, expected $want"
    ;;
refused_profiles)
    [ $rc = 1 ] || fail "exit $rc"
    [ "$statuses" = "0 104 2 0 104 2 " ] || fail "statuses $statuses"
    # The second attempt waits for the (scaled) pause; GetServices is not asked after a refusal.
    [ $elapsed_ms -ge 200 ] || fail "no pause between attempts ($elapsed_ms ms)"
    [ "$(count_requests GetServices)" = 0 ] || fail "GetServices asked after the refusal"
    ;;
refused_services)
    [ $rc = 0 ] || fail "exit $rc"
    [ "$statuses" = "0 104 101 " ] || fail "statuses $statuses"
    ;;
media2_only)
    [ $rc = 0 ] || fail "exit $rc"
    [ "$statuses" = "0 101 " ] || fail "statuses $statuses"
    grep -q "^profile 1: media=/ media2=Profile_2/subStream .*encoding=7/H265 size=704x576" "$dir/out" || fail "Media2 record"
    grep -q "^stream " "$dir/out" && fail "stream addresses without Media"
    [ "$(count_requests GetStreamUri)" = 0 ] || fail "GetStreamUri without Media"
    ;;
five_profiles)
    [ $rc = 0 ] || fail "exit $rc"
    [ "$(count_requests GetStreamUri)" = 5 ] || fail "GetStreamUri count $(count_requests GetStreamUri)"
    grep -qx "stream 4: rtsp://127.0.0.1:554/profile5" "$dir/out" || fail "fifth stream address"
    grep -q "^profile 3" "$dir/out" && fail "a fourth profile record"
    ;;
foreign_host | mixed_case)
    [ $rc = 0 ] || fail "exit $rc"
    [ "$statuses" = "0 101 " ] || fail "statuses $statuses"
    grep -q "192.0.2.7\|8899" "$dir/out" && fail "a reported host or port was used"
    if [ $case = mixed_case ]; then
        grep -l "GetStreamUri" "$dir"/dump/*.xml | sed 's/xml$/http/' | xargs head -qn1 | sort -u |
            grep -qx "POST /onvif/Media_Svc/MainStream HTTP/1.1.*" || fail "Media path not as given"
        grep -qx "capability media2: http://127.0.0.1:$port/onvif/Media2_Svc/AllTypes" "$dir/out" || fail "Media2 path"
    fi
    ;;
wrong_password | digest_wrong_password)
    [ $rc = 1 ] || fail "exit $rc"
    [ "$statuses" = "0 104 2 " ] || fail "statuses $statuses"
    if [ $case = digest_wrong_password ]; then
        # The challenge is answered once, not again after the second 401.
        [ "$(count_requests GetProfiles)" = 2 ] || fail "GetProfiles count"
        answered=$(grep -l "<[a-z0-9]*:GetProfiles[ >]" "$dir"/dump/*.xml | sed 's/xml$/http/' |
            xargs grep -l "^Authorization: Digest" | wc -l)
        [ "$answered" = 1 ] || fail "$answered GetProfiles with a Digest answer"
    fi
    ;;
digest_md5 | digest_sha256)
    [ $rc = 0 ] || fail "exit $rc"
    [ "$statuses" = "0 101 " ] || fail "statuses $statuses"
    grep -q "^stream 0: rtsp://" "$dir/out" || fail "no stream address"
    algorithm=MD5
    [ $case = digest_sha256 ] && algorithm=SHA-256
    grep -qi "^Authorization: Digest .*algorithm=$algorithm,.*qop=auth," "$dir"/dump/*.http || fail "no $algorithm answer"
    ;;
guarded_clock)
    [ $rc = 0 ] || fail "exit $rc"
    [ "$statuses" = "0 101 " ] || fail "statuses $statuses"
    grep -q "^stream 0: rtsp://" "$dir/out" || fail "no stream address"
    # The clock read was answered with Digest, and every request that needs the account carried both.
    clock=$(grep -l "<[a-z0-9]*:GetSystemDateAndTime[ >]" "$dir"/dump/*.xml | sed 's/xml$/http/')
    [ -n "$clock" ] || fail "the clock was not read"
    grep -l "^Authorization: Digest " $clock >/dev/null || fail "no clock read with a Digest answer"
    for f in $(grep -l "<[a-z0-9]*:GetProfiles[ >]" "$dir"/dump/*.xml); do
        grep -q "UsernameToken" "$f" && grep -q "^Authorization: Digest " "${f%xml}http" && ok=1
    done
    [ "${ok:-}" = 1 ] || fail "no GetProfiles with both a token and a Digest answer"
    ;;
guarded_clock_wrong_password)
    [ $rc = 1 ] || fail "exit $rc"
    [ "$statuses" = "0 104 2 " ] || fail "statuses $statuses"
    # The first request is refused after its one Digest answer: no more follow.
    [ "$(ls "$dir"/dump/*.http | wc -l)" = 2 ] || fail "$(ls "$dir"/dump/*.http | wc -l) requests"
    [ "$(grep -l "^Authorization: Digest" "$dir"/dump/*.http | wc -l)" = 1 ] || fail "Digest answers"
    ;;
esac
grep -q "Secret-42" "$dir/out" "$dir/err" && fail "the password appeared in clear"
exit 0
