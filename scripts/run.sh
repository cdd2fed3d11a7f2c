#!/usr/bin/env bash
# Installs what is missing, builds what it starts (the client kxclient with its program folder, devsim,
# onvifsim and kxdb-tool) in the release configuration and starts the client with two simulated devices on
# loopback stored in the client's database (replacing the last run's): devsim with 4 channels and a record
# catalogue of today and yesterday, and onvifsim, an ONVIF camera whose main stream is still colour bars from
# the GStreamer RTSP server. The client opens logged in as its administrator, with its live view showing the
# five channels in a 3x3 grid. The administrator account is made on the first run, with a random password
# written to kxclient-account.txt (mode 0600) in the program folder; the client logs in automatically.
# Closing the client ends the simulators. Ctrl-C (or SIGTERM to this script) runs the client's own close,
# then ends them. A second start while a client of this program folder runs says so and does nothing.
#
#   scripts/run.sh [--build-dir DIR] [--program-dir DIR] [--no-build] [--no-simulators]
#     --build-dir DIR    a build folder (default build/release, configured on the first run)
#     --program-dir DIR  the client's program folder (default DIR/program of the build folder)
#     --no-build         starts what the build folder holds as it is
#     --no-simulators    starts the client alone, with the simulated devices of earlier runs removed from its
#                        database: real devices are added in the client (Device Management, Add)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build/release"
program=
make=1
simulators=1
while [ $# -gt 0 ]; do
    case $1 in
    --build-dir) build=$2; shift 2 ;;
    --program-dir) program=$2; shift 2 ;;
    --no-build) make=0; shift ;;
    --no-simulators) simulators=0; shift ;;
    *) echo "usage: scripts/run.sh [--build-dir DIR] [--program-dir DIR] [--no-build] [--no-simulators]" >&2; exit 2 ;;
    esac
done
program=${program:-$build/program}

# The lock lives as long as a client of this run: the client inherits it (the simulator does not), so a
# second run never rewrites the device entry of a client that still uses it.
mkdir -p "$program"
exec 9>>"$program/run.lock"
if ! flock -n 9; then
    echo "run.sh: another run.sh with the program folder $program is still running; close its client first" >&2
    exit 1
fi

if [ "$make" = 1 ]; then
    bash "$root/scripts/install-deps.sh"
    # Configured once; the build re-runs CMake by itself when a CMakeLists.txt changes.
    if [ ! -f "$build/build.ninja" ]; then
        echo "run.sh: configuring the release build in $build (checks the compiler and libraries: about a minute, longer on a busy machine)"
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKX_TESTS=OFF >/dev/null
    fi
    cmake --build "$build" -j "$(nproc)" --target kxclient devsim onvifsim kxdb-tool
fi

dir=$(mktemp -d)
devsim_pid=
rtsp_pid=
onvif_pid=
client_pid=
stop_client() {
    [ -n "$client_pid" ] && kill -TERM "$client_pid" 2>/dev/null || true
}
cleanup() {
    if [ -n "$client_pid" ] && kill -0 "$client_pid" 2>/dev/null; then
        stop_client
        wait "$client_pid" 2>/dev/null || true
    fi
    for pid in "$devsim_pid" "$onvif_pid" "$rtsp_pid"; do
        [ -n "$pid" ] || continue
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Passwords of this run only: the simulated devices have no accounts of their own to keep. They travel in
# files of this run's private folder, never on a command line, where every user could read them with ps.
(umask 077 && od -An -N8 -tx1 /dev/urandom | tr -d ' \n' >"$dir/password" &&
    od -An -N8 -tx1 /dev/urandom | tr -d ' \n' >"$dir/onvif-password")

# Waits for a simulator's port file; shows its log and fails when it ends first.
wait_port() { # pid port-file log name
    for _ in $(seq 400); do
        [ -s "$2" ] && return 0
        kill -0 "$1" 2>/dev/null || { cat "$3" >&2; echo "$4 did not start" >&2; exit 1; }
        sleep 0.05
    done
    [ -s "$2" ] || { echo "$4 did not start" >&2; exit 1; }
}

# The recorder's catalogue, on the device's clock (the client's local time): every channel recorded
# yesterday and today, normal (1), motion (4) and alarm (2) records, with a gap of 40 minutes in each day.
record_options() {
    local day ch
    for day in "$(date -d yesterday +%F)" "$(date +%F)"; do
        for ch in 0 1 2 3; do
            printf -- '--record\n%s\n' "$ch=${day}T00:00:00..${day}T01:00:00:1" "$ch=${day}T01:00:00..${day}T01:20:00:4" \
                "$ch=${day}T02:00:00..${day}T03:00:00:2"
        done
    done
}
dvr_options=()
# The account is the device's administrator: every set right (login answer bytes 120-123, bits 0-9), so its
# configuration pages save as a real recorder's administrator does.
if [ "$simulators" = 1 ]; then
    mapfile -t dvr_options < <(record_options)
    "$build/tools/devsim/devsim" --port 0 --port-file "$dir/port" --user admin --password-file "$dir/password" \
        --channels 4 --audio g711a --pregenerate --motion 0@600000 --devinfo 120=ff030000 "${dvr_options[@]}" \
        >"$dir/devsim.log" 2>&1 9>&- &
    devsim_pid=$!
    wait_port "$devsim_pid" "$dir/port" "$dir/devsim.log" devsim
    port=$(cat "$dir/port")
    echo "devsim: 4 channels on 127.0.0.1:$port, recorded yesterday and today from 00:00 to 03:00, motion on channel 1 every 10 minutes"

    # A background job's standard input is /dev/null, whose end would stop the server: it reads no knobs.
    /usr/bin/python3 "$root/tools/onvifsim/rtsp-server.py" --port 0 --port-file "$dir/rtsp-port" --pattern bars --no-knobs \
        >"$dir/rtsp.log" 2>&1 9>&- &
    rtsp_pid=$!
    wait_port "$rtsp_pid" "$dir/rtsp-port" "$dir/rtsp.log" "the RTSP server"
    rtsp_port=$(cat "$dir/rtsp-port")
    "$build/tools/onvifsim/onvifsim" --port 0 --port-file "$dir/onvif-port" --user admin \
        --password-file "$dir/onvif-password" --stream-main "rtsp://127.0.0.1:$rtsp_port/stream" \
        >"$dir/onvifsim.log" 2>&1 9>&- &
    onvif_pid=$!
    wait_port "$onvif_pid" "$dir/onvif-port" "$dir/onvifsim.log" onvifsim
    onvif_port=$(head -n1 "$dir/onvif-port")
    echo "onvifsim: an ONVIF camera on 127.0.0.1:$onvif_port (colour bars from RTSP port $rtsp_port)"
fi

# The client makes kxclient.db from its pristine copy on its first start; the device goes in before that.
# The database holds device passwords: the user's own, made whole through a temporary file or not at all.
if [ ! -s "$program/kxclient.db" ]; then
    (umask 077 && cp "$program/kxclientEx.db" "$program/kxclient.db.new") &&
        mv -f "$program/kxclient.db.new" "$program/kxclient.db" ||
        { rm -f "$program/kxclient.db.new"; echo "run.sh: kxclient.db could not be made" >&2; exit 1; }
fi
chmod 600 "$program/kxclient.db"
dbtool="$build/tools/kxdb-tool/kxdb-tool"

# The administrator account, made once per program folder as the first-run registration would make it; the
# client logs in as it automatically. Its password is random and lives only in the account file (0600) and,
# hashed, in the database.
account="$program/kxclient-account.txt"
(umask 077 && printf 'Kx%s\n' "$(head -c 12 /dev/urandom | base64 | tr '+/' 'Rt')" >"$dir/admin-password")
code=0
"$dbtool" --settings "$program/kxclient.ini" add-admin "$program/kxclient.db" --name admin \
    --password-file "$dir/admin-password" >/dev/null 2>"$dir/admin.log" 9>&- || code=$?
case $code in
0)
    (umask 077 && printf 'name: admin\npassword: %s\n' "$(cat "$dir/admin-password")" >"$account.new") &&
        mv -f "$account.new" "$account"
    echo "run.sh: the client logs in as its administrator, admin; the password is in $account"
    ;;
3) ;; # made on an earlier run (or registered in the client): kept as it is
*) cat "$dir/admin.log" >&2; echo "run.sh: the administrator account could not be stored" >&2; exit 1 ;;
esac

if [ "$simulators" = 0 ]; then
    for name in devsim onvif; do
        "$dbtool" remove-device "$program/kxclient.db" --name "$name" 9>&- ||
            { echo "run.sh: the simulated device $name could not be removed" >&2; exit 1; }
    done
    rm -f "$program/statusConfig.ini"
    echo "run.sh: no simulators; add your devices in the client: Device Management, Add"
fi
add_device() { # name port password-file channels vendor
    "$dbtool" --settings "$program/kxclient.ini" add-device "$program/kxclient.db" \
        --name "$1" --address 127.0.0.1 --port "$2" --user admin --password-file "$3" --channels "$4" \
        --vendor "$5" 9>&- | sed -n 's/^channel ids: //p'
}
if [ "$simulators" = 1 ]; then
    devsim_ids=$(add_device devsim "$port" "$dir/password" 4 own)
    onvif_ids=$(add_device onvif "$onvif_port" "$dir/onvif-password" 1 onvif)
    read -r -a ids <<<"$devsim_ids $onvif_ids"
    [ "${#ids[@]}" = 5 ] || { echo "run.sh: the devices were not stored" >&2; exit 1; }

    # The devices are new on every run, so the live view's saved cells are written for their channels: one main
    # window whose live view shows the 3x3 layout (index 4) with the five channels in cells 0 to 4. The grid's
    # own restore opens them once the devices are logged in.
    status="$program/statusConfig.ini"
    {
        printf '[window_status]\n'
        printf '1\\windowGeometry=@Rect(0 0 1280 800)\n1\\isFullScreen=false\n1\\isCurWindow=true\n'
        printf '1\\isMainWindow=true\n1\\maxTabIndex=1\n'
        view='1\view_status\1'
        grid="$view\\mainview_status\\1"
        printf '%s\\isCurView=true\n%s\\viewType=1\n%s\\order=0\n' "$view" "$view" "$view"
        printf '%s\\screenIndex=4\n%s\\screenBeginIndex=0\n%s\\isScreenEnlarge=0\n' "$grid" "$grid" "$grid"
        printf '%s\\autoSwitchInterval=0\n%s\\autoSwitchIndependent=0\n%s\\autoSwitchIsOn=0\n' \
            "$grid" "$grid" "$grid"
        for cell in 0 1 2 3 4; do
            entry="$grid\\stream_status\\$((cell + 1))"
            printf '%s\\groupChannelID=%s\n%s\\videoIndex=%s\n' "$entry" "${ids[$cell]}" "$entry" "$cell"
            printf '%s\\isCurSelected=%s\n%s\\isSoundOn=0\n' "$entry" "$([ "$cell" = 0 ] && echo 1 || echo 0)" "$entry"
        done
        printf '%s\\stream_status\\size=5\n%s\\mainview_status\\size=1\n' "$grid" "$view"
        printf '1\\view_status\\size=1\nsize=1\n'
    } >"$status.new" && mv -f "$status.new" "$status"
fi

# In the background, so that this script hears Ctrl-C and SIGTERM while the client runs and can hand them
# on as the client's own close.
signal=0
trap 'signal=130; stop_client' INT
trap 'signal=143; stop_client' TERM
"$program/kxclient" &
client_pid=$!
while :; do
    code=0
    wait "$client_pid" || code=$?
    # A trapped signal ends the wait early, with the client still running.
    kill -0 "$client_pid" 2>/dev/null || break
done
client_pid=
[ "$signal" = 0 ] || exit "$signal"
exit "$code"
