# Sourced by test scripts. tone_hz FFMPEG_INPUT_ARGS...: prints the frequency in Hz of the tone the input
# holds (decoded to 8000 Hz mono): 8000 over the median distance between rising zero crossings where the
# sound is loud, so a gap or a dropped piece does not move it; fails with fewer than 50 such periods.
tone_hz() {
    ffmpeg -loglevel error "$@" -f s16le -ac 1 -ar 8000 - | python3 -c '
import sys, array, statistics
s = array.array("h", sys.stdin.buffer.read())
ups = [i + a / float(a - b) for i, (a, b) in enumerate(zip(s, s[1:]))
       if a < 0 <= b and max(map(abs, s[max(0, i - 12):i + 12])) > 800]
periods = [b - a for a, b in zip(ups, ups[1:]) if b - a < 80]
if len(periods) < 50: sys.exit("no tone: %d loud periods" % len(periods))
print(int(round(8000.0 / statistics.median(periods))))'
}
