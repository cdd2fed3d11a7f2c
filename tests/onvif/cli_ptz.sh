#!/bin/sh
# Runs "kxonvif-cli ptz" commands through a device session on onvifsim and checks, with xmllint, the PTZ
# and Imaging requests the camera received.
#   cli_ptz.sh ONVIFSIM KXONVIF_CLI CASE
# CASE: moves | presets_tour | focus | no_imaging | refused
set -u
sim=$1 cli=$2 case=$3
. "$(dirname "$0")/sim_lib.sh"

printf 'Secret-42\n' >"$dir/password"
args="--user admin --password-file $dir/password"
if [ "$case" = no_imaging ]; then start_sim $args --no-imaging; else start_sim $args; fi

# PTZ and Imaging requests received so far, in order (the session's own Device, Media and event requests
# aside, among them the clock step and the event subscription that may run beside the command).
ptz_requests() { grep -L "<tds:\|<trt:\|<tr2:\|<tev:\|<wsnt:" "$dir"/dump/*.xml 2>/dev/null; }
# ptz EXPECTED_EXIT ARGS...: runs one command; last is the newest PTZ or Imaging request after it.
last=
ptz() {
    want=$1; shift
    before=$(ptz_requests | wc -l)
    "$cli" ptz "$@" --host 127.0.0.1 --port "$port" $args >"$dir/out" 2>"$dir/err"
    rc=$?
    [ $rc = "$want" ] || fail "ptz $*: exit $rc"
    last=$(ptz_requests | tail -n 1)
    new=$(($(ptz_requests | wc -l) - before))
}
x() { xmllint --xpath "string($1)" "$last"; }
op() { xmllint --xpath "local-name(//*[local-name()='Body']/*)" "$last"; }
generic=http://www.onvif.org/ver10/tptz/PanTiltSpaces/VelocityGenericSpace
move() { # PAN TILT ZOOM: a ContinuousMove with that velocity in the generic space
    [ "$(op)" = ContinuousMove ] || fail "$(op) instead of ContinuousMove"
    [ "$(x "//*[local-name()='ProfileToken']")" = Profile_1 ] || fail "profile token"
    [ "$(x "//*[local-name()='PanTilt']/@x")" = "$1" ] && [ "$(x "//*[local-name()='PanTilt']/@y")" = "$2" ] ||
        fail "pan/tilt $(x "//*[local-name()='PanTilt']/@x") $(x "//*[local-name()='PanTilt']/@y"), expected $1 $2"
    [ "$(x "//*[local-name()='PanTilt']/@space")" = $generic ] || fail "velocity space"
    [ "$(x "//*[local-name()='Zoom']/@x")" = "$3" ] || fail "zoom $(x "//*[local-name()='Zoom']/@x")"
}

case $case in
moves)
    ptz 0 right --speed 50; move 0.5 0 0
    ptz 0 8 --speed 50; move 0.5 -0.5 0
    ptz 0 up-left --speed 25; move -0.25 0.25 0
    ptz 0 scan --speed 100; move -1 0 0
    # Speeds of one hundredth and less round into the dead zone: nothing moves.
    ptz 0 up --speed 0; move 0 0 0
    ptz 0 zoom-out --speed 100
    [ "$(op)" = ContinuousMove ] && [ "$(x "//*[local-name()='Zoom']/@x")" = -1 ] || fail "zoom out"
    xmllint --xpath "//*[local-name()='PanTilt']" "$last" >/dev/null 2>&1 && fail "zoom-only move with PanTilt"
    ptz 0 left --stop
    [ "$(op)" = Stop ] && [ "$(x "//*[local-name()='PanTilt']")" = true ] || fail "stop"
    ptz 1 15; [ $new = 0 ] || fail "iris sent a request"
    ;;
presets_tour)
    # Preset numbers are places in the camera's list (four presets to begin with), read before each.
    ptz 0 goto-preset --preset 3
    [ "$(op)" = GotoPreset ] && [ "$(x "//*[local-name()='PresetToken']")" = 3 ] || fail "goto preset 3"
    grep -q GetPresets "$(ptz_requests | tail -n 2 | head -n 1)" || fail "no preset listing first"
    ptz 1 goto-preset --preset 7
    [ "$(op)" = GetPresets ] || fail "goto preset 7 sent $(op)"
    ptz 1 set-preset --preset 0
    [ "$(op)" = GetPresets ] || fail "set preset 0 sent $(op)"
    ptz 0 set-preset --preset 5
    [ "$(op)" = SetPreset ] || fail "set preset 5 sent $(op)"
    xmllint --xpath "//*[local-name()='PresetToken']" "$last" >/dev/null 2>&1 && fail "a new preset with a token"
    ptz 0 remove-preset --preset 3
    [ "$(op)" = RemovePreset ] && [ "$(x "//*[local-name()='PresetToken']")" = 3 ] || fail "remove preset 3"
    ptz 0 tour
    [ "$(op)" = OperatePresetTour ] || fail "$(op) instead of OperatePresetTour"
    # The camera's first tour has no token: the second one is operated.
    [ "$(x "//*[local-name()='PresetTourToken']")" = PresetTour_2 ] || fail "tour token"
    [ "$(x "//*[local-name()='Operation']")" = Start ] || fail "tour start"
    prev=$(ptz_requests | tail -n 2 | head -n 1)
    grep -q GetPresetTours "$prev" || fail "no tour lookup first"
    ptz 0 tour --stop
    [ "$(x "//*[local-name()='Operation']")" = Stop ] || fail "tour stop"
    ;;
focus)
    ptz 0 focus-near --speed 50
    [ "$(op)" = Move ] && [ "$(x "//*[local-name()='Speed']")" = -0.5 ] || fail "focus near $(x "//*[local-name()='Speed']")"
    [ "$(x "//*[local-name()='VideoSourceToken']")" = VideoSource_1 ] || fail "video source token"
    ptz 0 focus-far --speed 25
    [ "$(op)" = Move ] && [ "$(x "//*[local-name()='Speed']")" = 0.25 ] || fail "focus far"
    ptz 0 focus-far --stop
    [ "$(op)" = Stop ] || fail "focus stop"
    grep -q "/onvif/Imaging" "${last%.xml}.http" || fail "focus not sent to Imaging"
    ;;
no_imaging)
    ptz 0 left --speed 50; move -0.5 0 0
    ptz 1 focus-near --speed 50; [ $new = 0 ] || fail "focus without Imaging sent a request"
    grep -qx "ptz 13: failed" "$dir/out" || fail "focus result"
    ;;
refused)
    # A wrong password never connects: nothing is sent and the command fails.
    printf 'Wrong-7\n' >"$dir/password"
    ptz 1 right
    ;;
esac
exit 0
