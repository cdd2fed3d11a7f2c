#!/bin/sh
# Runs "kxonvif-cli param" by message type against onvifsim and checks the fields printed and, with
# xmllint, the requests the camera received.
#   cli_param.sh ONVIFSIM KXONVIF_CLI CASE
# CASE: info | users | time | time_host_zone | encoder | encoder_3072 | sub_encoder | maintenance | unknown
#       colour | image_control | motion | network | osd | colour_no_sharpness
set -u
sim=$1 cli=$2 case=$3
. "$(dirname "$0")/sim_lib.sh"

printf 'Secret-42\n' >"$dir/password"
args="--user admin --password-file $dir/password"
case $case in
# The login's clock step gives the camera this computer's zone (the test's TZ is Asia/Kolkata) just after
# status 101, beside the command's own requests: the camera starts with that zone, so both orders agree.
time) start_sim $args --marker --no-local-time --time-zone CST-05:30 ;;
encoder_3072) start_sim $args --bitrate-max 3072 ;;
colour_no_sharpness) start_sim $args --no-sharpness-range ;;
*) start_sim $args ;;
esac

# param EXPECTED_EXIT ACTION TYPE ARGS...
param() {
    want=$1; shift
    "$cli" param "$@" --host 127.0.0.1 --port "$port" $args >"$dir/out" 2>"$dir/err"
    rc=$?
    [ $rc = "$want" ] || fail "param $*: exit $rc"
}
field() { sed -n "s/^$1=//p" "$dir/out"; }
expect() { [ "$(field "$1")" = "$2" ] || fail "$1 is '$(field "$1")', expected '$2'"; }
# The newest request whose body is the operation, and a value in it.
last_of() { grep -l "<[a-z0-9]*:$1[ >]" "$dir"/dump/*.xml | tail -n 1; }
x() { xmllint --xpath "string($2)" "$(last_of "$1")"; }
# Each session's clock step sends its own SetSystemDateAndTime beside the command's: the command's is the
# newest one whose body holds TEXT.
clock_set() { grep -l "$1" $(grep -l "<[a-z0-9]*:SetSystemDateAndTime[ >]" "$dir"/dump/*.xml) | tail -n 1; }
xc() { xmllint --xpath "string($2)" "$(clock_set "$1")"; }
# The local names of the last SetImagingSettings' settings, in the order sent.
imaging_order() {
    n=$(x SetImagingSettings "count(//*[local-name()='ImagingSettings']/*)")
    i=1
    while [ $i -le "$n" ]; do
        printf '%s ' "$(x SetImagingSettings "local-name(//*[local-name()='ImagingSettings']/*[$i])")"
        i=$((i + 1))
    done
}

case $case in
info)
    param 0 query 502
    expect DeviceName onvifsim; expect MacAddr 00-1a-2b-3c-4d-5e; expect SoftwareVer 1.0.0
    expect HardwareVer SIM-1; expect IpAddr 127.0.0.1; expect WebPort "$port"
    [ -n "$(field SerialNumber)" ] || fail "serial number"
    # Only a query serves 502.
    param 1 set 502
    ;;
users)
    param 0 query 505 --json --out "$dir/user.bin"
    grep -qx '{"fields":{"Admin":1,"Password":"","UserName":"admin"},"type":505}' "$dir/out" ||
        fail "user record $(grep '^{' "$dir/out")"
    # The password is never handed out: bytes 32-63 of the record are zero.
    [ "$(od -v -An -tx1 -j32 -N32 "$dir/user.bin" | tr -d ' \n')" = "$(printf '%064d' 0)" ] || fail "password bytes"
    # Two accounts in one SetUser: an administrator and one without the flag, sent as User.
    cat "$dir/user.bin" "$dir/user.bin" >"$dir/two.bin"
    printf 'guest' | dd of="$dir/two.bin" bs=1 seek=65 conv=notrunc 2>/dev/null
    printf '\000' | dd of="$dir/two.bin" bs=1 seek=129 conv=notrunc 2>/dev/null
    param 0 set 505 --in "$dir/two.bin" --set Password=New-Pass-1
    [ "$(x SetUser "count(//*[local-name()='User'])")" = 2 ] || fail "users sent"
    [ "$(x SetUser "//*[local-name()='User'][1]/*[local-name()='UserLevel']")" = Administrator ] || fail "admin level"
    [ "$(x SetUser "//*[local-name()='User'][2]/*[local-name()='Username']")" = guest ] || fail "second name"
    [ "$(x SetUser "//*[local-name()='User'][2]/*[local-name()='UserLevel']")" = User ] || fail "user level"
    [ "$(x SetUser "//*[local-name()='User'][2]/*[local-name()='Password']")" = New-Pass-1 ] || fail "password sent"
    ;;
time)
    param 0 query 524 --out "$dir/time.bin"
    expect TimeZone CST-05:30; expect Marker 1; expect TimeType 0
    expect NtpType 0; expect NtpAddress 192.0.2.10
    # Without LocalDateTime the camera's UTC is shown in its zone: 5:30 ahead of UTC.
    utc=$(date -u +%s)
    shown=$(TZ=UTC date -d "$(field Year)-$(field Month)-$(field Day) $(field Hour):$(field Minute):$(field Second)" +%s)
    diff=$((shown - utc - 19800))
    [ ${diff#-} -le 120 ] || fail "local time off by $diff s"
    # Query then set: the zone goes back unchanged and the local time becomes the same UTC instant.
    param 0 set 524 --in "$dir/time.bin" --set Hour=8,Minute=0,Second=0,Year=2020,Month=1,Day=1
    [ "$(xc 2020 "//*[local-name()='TZ']")" = CST-05:30 ] || fail "zone sent"
    [ "$(xc 2020 "//*[local-name()='UTCDateTime']//*[local-name()='Hour']")" = 2 ] &&
        [ "$(xc 2020 "//*[local-name()='UTCDateTime']//*[local-name()='Minute']")" = 30 ] ||
        fail "UTC time sent"
    param 0 query 524; expect TimeZone CST-05:30
    # NTP: no zone and no date, then SetNTP with the address in the field of its type.
    param 0 set 524 --in "$dir/time.bin" --set TimeType=1,NtpType=2,NtpAddress=ntp.example.org
    [ "$(xc '>NTP<' "count(//*[local-name()='TZ'])")" = 0 ] || fail "zone sent with NTP"
    [ "$(x SetNTP "//*[local-name()='DNSname']")" = ntp.example.org ] || fail "NTP name"
    [ "$(x SetNTP "//*[local-name()='FromDHCP']")" = false ] || fail "NTP from DHCP"
    param 0 query 524; expect NtpType 2; expect NtpAddress ntp.example.org
    ;;
time_host_zone)
    param 0 set 524 --set TimeZone=IST,ZoneSource=1
    [ -n "$(clock_set IST-05:30)" ] || fail "host zone"
    sent=$(TZ=UTC date -d "$(xc IST-05:30 "concat(//*[local-name()='Year'],'-',//*[local-name()='Month'],'-',//*[local-name()='Day'],' ',//*[local-name()='Hour'],':',//*[local-name()='Minute'],':',//*[local-name()='Second'])")" +%s)
    diff=$((sent - $(date -u +%s)))
    [ ${diff#-} -le 120 ] || fail "UTC sent off by $diff s"
    ;;
encoder)
    param 0 query 570 --out "$dir/enc.bin"
    expect Num 4; expect Fps 25; expect CustomBitrate 4096; expect IFrameInterval 50; expect VideoQuality 5
    expect ResolutionsetIndex 0; expect BitRateMode 1; expect UsedEncType 1
    # Baseline, Main and High supported (bits 4, 5, 7), Main current (1).
    expect ProfileLevel $((0x10 | 0x20 | 0x80 | 1))
    # 512 to 4096 kbit/s: bit-rate numbers 13 to 22.
    expect Resolution0.BitrateRange $((0x7FE000)); expect Resolution1.Width 1280; expect Resolution1.Height 720
    param 0 set 570 --in "$dir/enc.bin" --set ResolutionsetIndex=1,Fps=15,CustomBitrate=2048,IFrameInterval=30
    # Only the current profile number goes out, not the supported ones of the high bits.
    [ "$(x SetVideoEncoderConfiguration "//*[local-name()='H264Profile']")" = Main ] || fail "profile sent"
    [ "$(x SetVideoEncoderConfiguration "//*[local-name()='Width']")" = 1280 ] || fail "width sent"
    [ "$(x SetVideoEncoderConfiguration "//*[local-name()='FrameRateLimit']")" = 15 ] || fail "frame rate sent"
    [ "$(x SetVideoEncoderConfiguration "//*[local-name()='GovLength']")" = 30 ] || fail "GOP sent"
    [ "$(x SetVideoEncoderConfiguration "//*[local-name()='ForcePersistence']")" = true ] || fail "persistence"
    # The element the bindings do not model goes back as it was read.
    [ "$(x SetVideoEncoderConfiguration "//*[local-name()='Configuration']/*[local-name()='SessionTimeout']")" = PT60S ] ||
        fail "unknown element not returned"
    param 0 query 570
    expect ResolutionsetIndex 1; expect Fps 15; expect CustomBitrate 2048; expect IFrameInterval 30
    # A current profile number beyond High is refused before anything is sent.
    before=$(count_requests SetVideoEncoderConfiguration)
    param 1 set 570 --in "$dir/enc.bin" --set ProfileLevel=0x0F
    [ "$(count_requests SetVideoEncoderConfiguration)" = "$before" ] || fail "bad profile sent"
    ;;
encoder_3072)
    # 3072 is bit-rate number 28: the range covers 13 to 28.
    param 0 query 570; expect Resolution0.BitrateRange $(( (1 << 29) - (1 << 13) ))
    ;;
sub_encoder)
    # The sub profile's H.265 encoder has no form in the Media service: its values are read through Media2
    # (704x576 is the third size of the options), and a set goes back through Media2 as H.265.
    param 0 query 571 --out "$dir/sub.bin"
    expect Num 4; expect Fps 15; expect CustomBitrate 1024; expect ResolutionsetIndex 2; expect VideoQuality 5
    param 0 set 571 --in "$dir/sub.bin" --set Fps=10,CustomBitrate=768
    grep -q "<trt:SetVideoEncoderConfiguration" "$dir"/dump/*.xml && fail "sub set sent through Media"
    [ "$(count_requests SetVideoEncoderConfiguration)" = 1 ] || fail "sub set not sent once"
    [ "$(x SetVideoEncoderConfiguration "//*[local-name()='Encoding']")" = H265 ] || fail "encoding sent"
    [ "$(x SetVideoEncoderConfiguration "//*[local-name()='FrameRateLimit']")" = 10 ] || fail "frame rate sent"
    [ "$(x SetVideoEncoderConfiguration "//*[local-name()='Width']")" = 704 ] || fail "width sent"
    param 0 query 571; expect Fps 10; expect CustomBitrate 768
    ;;
maintenance)
    param 0 set 521
    [ "$(x SetSystemFactoryDefault "//*[local-name()='FactoryDefault']")" = Hard ] || fail "factory default"
    param 0 test 303
    [ "$(count_requests SystemReboot)" = 1 ] || fail "reboot"
    param 1 test 304
    ;;
colour)
    # Brightness 50 of 0-255 reads as 19 %; contrast 100 as 39 %; sharpness 10 of 0-100 as 10 %.
    param 0 query 508 --out "$dir/colour.bin"
    expect Brightness 19; expect Contrast 39; expect Saturation 50; expect Sharpness 10
    param 0 set 508 --in "$dir/colour.bin" --set Brightness=50,Sharpness=100
    [ "$(x SetImagingSettings "//*[local-name()='Brightness']")" = 127.5 ] || fail "brightness sent"
    [ "$(x SetImagingSettings "//*[local-name()='Sharpness']")" = 100 ] || fail "sharpness sent"
    [ "$(x SetImagingSettings "//*[local-name()='ForcePersistence']")" = false ] || fail "persistence"
    # What the bindings do not model goes back as read; the rest of the settings too.
    [ "$(x SetImagingSettings "//*[local-name()='Extension']/*[local-name()='ImageStabilization']/*[local-name()='Level']")" = 0.5 ] ||
        fail "unknown element not returned"
    [ "$(x SetImagingSettings "//*[local-name()='IrCutFilter']")" = AUTO ] || fail "IR cut filter changed"
    # Untouched values go back as the camera gave them: saturation 128 reads as 50 % and stays 128.
    [ "$(x SetImagingSettings "//*[local-name()='ColorSaturation']")" = 128 ] || fail "saturation sent"
    [ "$(x SetImagingSettings "//*[local-name()='Contrast']")" = 100 ] || fail "contrast sent"
    [ "$(imaging_order)" = "BacklightCompensation Brightness ColorSaturation Contrast Exposure Focus IrCutFilter Sharpness WideDynamicRange WhiteBalance Extension " ] ||
        fail "settings sent in the order $(imaging_order)"
    [ "$(x SetImagingSettings "//*[local-name()='Exposure']/*[local-name()='MaxGain']")" = 42 ] || fail "exposure sent"
    [ "$(x SetImagingSettings "//*[local-name()='Focus']/*[local-name()='AutoFocusMode']")" = MANUAL ] || fail "focus sent"
    param 0 query 508; expect Brightness 50; expect Sharpness 100
    # A percentage past the top sends the range's maximum, not a value the camera would refuse.
    param 0 set 508 --in "$dir/colour.bin" --set Saturation=150
    [ "$(x SetImagingSettings "//*[local-name()='ColorSaturation']")" = 255 ] || fail "saturation past the range"
    ;;
colour_no_sharpness)
    # No sharpness range: its byte stays as it was (zero), the other values read as on any camera.
    param 0 query 508 --out "$dir/colour.bin"
    expect Brightness 19; expect Contrast 39; expect Saturation 50; expect Sharpness 0
    param 0 set 508 --in "$dir/colour.bin" --set Brightness=60,Sharpness=90
    # The new brightness (60 % of 255), the others exactly as read, and no sharpness at all.
    [ "$(x SetImagingSettings "//*[local-name()='Brightness']")" = 153 ] || fail "brightness sent"
    [ "$(x SetImagingSettings "//*[local-name()='ColorSaturation']")" = 128 ] || fail "saturation sent"
    [ "$(x SetImagingSettings "//*[local-name()='Contrast']")" = 100 ] || fail "contrast sent"
    [ "$(x SetImagingSettings "//*[local-name()='IrCutFilter']")" = AUTO ] || fail "IR cut filter changed"
    [ "$(imaging_order)" = "BacklightCompensation Brightness ColorSaturation Contrast Exposure Focus IrCutFilter WideDynamicRange WhiteBalance Extension " ] ||
        fail "settings sent: $(imaging_order)"
    # The camera kept its sharpness; the brightness reads back as set.
    param 0 query 508; expect Brightness 60; expect Sharpness 0
    ;;
image_control)
    param 0 query 587
    expect IRCutMode 2; expect BackLightMode 0; expect DwdrMode 0; expect WBMode 0
    # Only a query serves 587.
    param 1 set 587 --set IRCutMode=1
    [ "$(count_requests SetImagingSettings)" = 0 ] || fail "587 set sent"
    ;;
motion)
    # The camera's rule: all 22 x 18 cells; its module: sensitivity 50, level 3.
    param 0 query 516 --out "$dir/motion.bin"
    expect MbCol 22; expect MbRow 18; expect Sensitivity 3; expect ChnSwitch 1
    [ "$(field BlockRegion | cut -c1-100)" = "$(printf 'f%.0s' $(seq 100))" ] || fail "grid"
    [ "$(field BlockRegion | cut -c101-)" = "$(printf '0%.0s' $(seq 300))" ] || fail "grid tail"
    # The first cell only (bit 0 of the device's first byte) is the top bit of "ActiveCells"; 50 bytes
    # are packed for 22 x 18: 0x80 and a run of 49 zero bytes.
    param 0 set 516 --in "$dir/motion.bin" --set BlockRegion=01,Sensitivity=3
    [ "$(x ModifyRules "//*[@Name='ActiveCells']/@Value")" = "$(printf '\000\200\320\000' | base64)" ] ||
        fail "cells sent $(x ModifyRules "//*[@Name='ActiveCells']/@Value")"
    [ "$(x ModifyAnalyticsModules "//*[@Name='Sensitivity']/@Value")" = 62 ] || fail "sensitivity sent"
    [ "$(x ModifyAnalyticsModules "//*[local-name()='CellLayout']/@Columns")" = 22 ] || fail "layout returned"
    param 0 query 516
    expect Sensitivity 2
    [ "$(field BlockRegion | cut -c1-4)" = 0100 ] || fail "grid read back"
    # More than 2,048 cells: refused unsent.
    param 1 set 516 --in "$dir/motion.bin" --set MbCol=64,MbRow=33
    [ "$(count_requests ModifyRules)" = 1 ] || fail "large grid sent"
    ;;
network)
    param 0 query 511 --out "$dir/net.bin"
    expect IPAddr 127.0.0.1; expect NetMask 255.0.0.0; expect GateWay 127.0.0.254; expect dns1 127.0.0.53
    expect WebPort "$port"; expect Port 554; expect NetworkMode 1; expect EnableDHCP 0
    # Same ports: no SetNetworkProtocols; the mask gives the prefix; the camera asks for a restart.
    param 0 set 511 --in "$dir/net.bin" --set IPAddr=127.0.0.9,NetMask=255.255.255.0,GateWay=127.0.0.1
    [ "$(count_requests SetNetworkProtocols)" = 0 ] || fail "ports sent unchanged"
    [ "$(x SetNetworkInterfaces "//*[local-name()='Manual']/*[local-name()='Address']")" = 127.0.0.9 ] || fail "address"
    [ "$(x SetNetworkInterfaces "//*[local-name()='PrefixLength']")" = 24 ] || fail "prefix"
    [ "$(x SetNetworkInterfaces "//*[local-name()='MTU']")" = 1500 ] || fail "MTU"
    [ "$(x SetNetworkDefaultGateway "//*[local-name()='IPv4Address']")" = 127.0.0.1 ] || fail "gateway"
    [ "$(x SetDNS "//*[local-name()='IPv4Address']")" = 127.0.0.53 ] || fail "DNS"
    [ "$(count_requests SystemReboot)" = 1 ] || fail "no restart after the change"
    param 0 query 511; expect IPAddr 127.0.0.9; expect NetMask 255.255.255.0
    # A changed RTSP port goes out with the protocol list as read; DHCP sends no address.
    param 0 set 511 --in "$dir/net.bin" --set Port=8554,NetworkMode=0
    [ "$(x SetNetworkProtocols "//*[local-name()='NetworkProtocols'][*[local-name()='Name']='RTSP']/*[local-name()='Port']")" = 8554 ] ||
        fail "RTSP port"
    [ "$(x SetNetworkProtocols "//*[local-name()='NetworkProtocols'][*[local-name()='Name']='HTTPS']/*[local-name()='Port']")" = 443 ] ||
        fail "HTTPS entry"
    [ "$(x SetNetworkInterfaces "//*[local-name()='DHCP']")" = true ] || fail "DHCP"
    [ "$(x SetNetworkInterfaces "count(//*[local-name()='Manual'])")" = 0 ] || fail "address with DHCP"
    ;;
osd)
    # The camera's date text sits at (0, 0), the middle of the 704 x 576 frame, as dd/MM/yyyy with a
    # 12-hour clock; its channel name at (-1, 1), the top left.
    param 0 query 573 --out "$dir/osd.bin"
    expect DateTimePos_X 352; expect DateTimePos_Y 288; expect DateTimeMode $((0x21)); expect PreviewTimeFlag 1
    expect ChnNamePos_X 0; expect ChnNamePos_Y 0; expect ChnName "Camera 01"; expect ChnNameFlag 1
    expect DateFormat0 MM/dd/yyyy; expect DateFormat3 yyyy/MM/dd
    # Date text moved and reformatted; channel name renamed and moved to the middle.
    param 0 set 573 --in "$dir/osd.bin" --set DateTimePos_X=0,DateTimePos_Y=0,DateTimeMode=0x10,ChnName=Gate,ChnNamePos_X=352,ChnNamePos_Y=288
    osd_of() { grep -l "token=\"$1\"" $(grep -l "<[a-z0-9]*:SetOSD[ >]" "$dir"/dump/*.xml) | tail -n 1; }
    xo() { xmllint --xpath "string($2)" "$(osd_of "$1")"; }
    [ "$(xo OSD_1 "//*[local-name()='Pos']/@x")" = -1 ] && [ "$(xo OSD_1 "//*[local-name()='Pos']/@y")" = 1 ] ||
        fail "date position"
    [ "$(xo OSD_1 "//*[local-name()='DateFormat']")" = yyyy-MM-dd ] && [ "$(xo OSD_1 "//*[local-name()='TimeFormat']")" = HH:mm:ss ] ||
        fail "date formats"
    [ "$(xo OSD_1 "//*[local-name()='FontSize']")" = 32 ] || fail "font size"
    # The colour the bindings do not model goes back in its place, before the text.
    [ "$(xo OSD_1 "name(//*[local-name()='FontSize']/following-sibling::*[1])")" = tt:FontColor ] || fail "colour"
    [ "$(xo OSD_2 "//*[local-name()='PlainText']")" = Gate ] || fail "name text"
    [ "$(xo OSD_2 "//*[local-name()='Pos']/@x")" = 0 ] && [ "$(xo OSD_2 "//*[local-name()='Pos']/@y")" = 0 ] ||
        fail "name position"
    # Time off: the date text is deleted; name off likewise; both back on: created anew.
    param 0 set 573 --in "$dir/osd.bin" --set PreviewTimeFlag=0,ChnNameFlag=0
    [ "$(count_requests DeleteOSD)" = 2 ] || fail "texts not deleted"
    param 0 query 573; expect PreviewTimeFlag 0; expect ChnNameFlag 0
    param 0 set 573 --in "$dir/osd.bin" --set ChnName=Door
    [ "$(count_requests CreateOSD)" = 2 ] || fail "texts not created"
    [ "$(x CreateOSD "//*[local-name()='PlainText']")" = Door ] || fail "created name"
    x CreateOSD "//*[local-name()='OSD']/@token" | grep -q '^osdtoken_[0-9]*$' || fail "created token"
    param 0 query 573; expect ChnName Door; expect PreviewTimeFlag 1; expect DateTimeMode $((0x21))
    ;;
unknown)
    # Types no class serves fail without a request beyond the session's own.
    before=$(ls "$dir"/dump/*.xml | wc -l)
    param 1 set 570 --set ResolutionsetIndex=8
    param 1 test 999
    [ "$(count_requests SetVideoEncoderConfiguration)" = 0 ] || fail "index 8 sent"
    ;;
esac
exit 0
