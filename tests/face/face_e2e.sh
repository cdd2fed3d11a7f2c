# kxclient with a face-capable devsim end to end: the face service registered by the program asks the
# device for its face groups once the device's face channel opens (the request as devsim's face log holds it,
# compared with jq -S); face files a crashed run left behind are gone and the cache folder is private; twelve
# pushed face records, sent only after the group answer, become twelve private ".face" files, each one whole
# record (python's reader) with the four added keys.
#   face_e2e.sh PROGRAM_FOLDER PROBE DEVSIM KXDB_TOOL SOURCE_ROOT OUTPUT_FOLDER
program_dir=$1
probe=$2
devsim=$3
dbtool=$4
source_root=$5
output=$6
e2e_name=face
. "$source_root/tests/shell/e2e_common.sh"
. "$source_root/tests/shell/web_common.sh"

channels=2
device_password='Face-e2e-Pw4'
seed() { mkdir -p "$dir/$1" && echo '{}' >"$dir/$1/store.json"; }

# A version-3 report of one face on channel 1: the snapped face, a crop and a feature.
python3 - "$dir/report.bin" <<'PY'
import struct, sys
pictures = [b"\xff\xd8face\xff\xd9", b"\xff\xd8crop\xff\xd9", b"feature"]
entry = bytearray(72)
struct.pack_into("<II", entry, 0, 72, 1)
struct.pack_into("<II", entry, 8, len(pictures[0]), len(pictures[1]))
struct.pack_into("<I", entry, 64, len(pictures[2]))
open(sys.argv[1], "wb").write(struct.pack("<IIHBB", 12, 1, 3, 0, 0) + bytes(entry) + b"".join(pictures))
PY

web_client face
cache="$HOME/kxclient/facePicChche"
mkdir -p "$cache" && echo '{"left": "behind"}' >"$cache/old.face" && chmod 755 "$cache"
one_device Gate --kind nvr --devinfo 552=C0080000 --face-log "$dir/face.log" --face-report "$dir/report.bin" \
    --face-report-count 12 --face-report-after "$dir/release"
start

echo "$(date +%T) ${SECONDS}s: 1. The device is asked for its face groups"
until_ok 120 grep -q AI_getGroupConfig "$dir/face.log" || fail "no group request reached the device"
expected='{"msgType":"AI_getGroupConfig","data":{"MsgId":"VMS","TypeFlags":1,"DefaultVal":0,"WithInternal":0,"SimpleInfo":0}}'
[ "$(head -n 1 "$dir/face.log" | jq -S -c .)" = "$(echo "$expected" | jq -S -c .)" ] ||
    fail "the group request: $(head -n 1 "$dir/face.log")"

echo "$(date +%T) ${SECONDS}s: 2. The cache folder is private and holds nothing of an earlier run"
[ ! -e "$cache/old.face" ] || fail "a face file of an earlier run is still there"
[ "$(stat -c %a "$cache")" = 700 ] || fail "the cache folder has mode $(stat -c %a "$cache")"

echo "$(date +%T) ${SECONDS}s: 3. Twelve pushed face records become twelve private face files"
touch "$dir/release"
faces() { [ "$(find "$cache" -name '*.face' -size +0 | wc -l)" -eq 12 ]; }
until_ok 120 faces || fail "$(find "$cache" -name '*.face' | wc -l) face files"
[ -z "$(find "$cache" -name '*.face' ! -perm 600)" ] || fail "face files not private: $(ls -l "$cache")"
python3 - "$cache" <<'PY' || fail "the face files"
import glob, json, os, sys
files = sorted(glob.glob(sys.argv[1] + "/*.face"))
assert len(files) == 12, files
for path in files:
    record = json.load(open(path))
    assert sorted(record) == ["Chn", "DevId", "DeviceName", "EndTime", "Feature", "Image2", "Image3", "Score",
                              "SnapId", "StartTime", "UniquelyId", "alarmType"], sorted(record)
    assert os.path.basename(path).split("-")[0] == str(record["DevId"]), (path, record["DevId"])
    assert record["alarmType"] == "FaceInfo" and record["DeviceName"] == "Gate", record
    assert record["UniquelyId"].startswith("Gate-1-{"), record["UniquelyId"]
PY
no_sanitizer_finding "$root/client.log" || fail "sanitizer finding"
echo "$(date +%T) ${SECONDS}s: done"
