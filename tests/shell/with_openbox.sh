# Runs a command on the current X display under openbox, which the command's windows need to be stacked
# and activated as on a desktop.
#   with_openbox.sh COMMAND [ARGUMENTS...]
set -u
log=$(mktemp)
openbox --sm-disable >/dev/null 2>"$log" &
wm=$!
trap 'kill $wm 2>/dev/null; rm -f "$log"' EXIT
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
for _ in $(seq 1200); do
    wm_ready && break
    kill -0 "$wm" 2>/dev/null || break
    sleep 0.05
done
wm_ready || { echo "openbox did not start on $DISPLAY:" >&2; cat "$log" >&2; exit 1; }
"$@"
