# kxclient's log page end to end, as an ordinary account that logs in automatically: the Log tile opens the
# page (PageShot), an operation-log search shows what sqlite3 returns for the account and the accounts under
# it, newest first and 30 a page, the backup writes a workbook equal to the table, an unwritable target and
# a start after the end give their messages, and the close leaves the log-off entry. Driven with xdotool;
# widget dumps and page shots from the probe.
#   logs_e2e.sh PROGRAM_FOLDER PROBE OUTPUT_FOLDER
program_dir=$1
probe=$2
output=$3
e2e_name=logs
. "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"

client_folder logs
mkdir -p "$root/blocked.xlsx"
printf '[function-customize]\ncomplete_version=true\n' >"$root/prog/kxclient.ini"
today=$(date +%F)

# edit_text NAME: the text of the line edit inside the spin box of that object name (a date-time field).
edit_text() { python3 "$e2e_dump" in "$dump" "$1" qt_spinbox_lineedit --text; }
# text_becomes SECONDS NAME TEXT: waits until that widget's text is TEXT.
text_becomes() {
    local limit=$(($1 * 2))
    for _ in $(seq "$limit"); do
        take_dump && [ "$(text_of "$2")" = "$3" ] && return 0
        sleep 0.5
    done
    return 1
}
# save_cells FILE: the log table's shown cells as JSON.
save_cells() { field m_pTableLog cells >"$1"; }

# Accounts: the super user, the ordinary clerk (the most recent login, automatic), the helper under the
# clerk and another ordinary account. Operation rows of all four today, some of the clerk yesterday.
cp "$root/prog/default.db" "$db"
q "INSERT INTO TUser(ID, Name, Type, Password) VALUES(1, 'boss', 0, 'b');
   INSERT INTO TUser(ID, Name, Type, Password, LastLoginPwd, AutoLogin, LoginTimes, LastLoginTime, ParentUserID)
          VALUES(2, 'clerk', 1, 'x', 'x', 1, 1, '$today 00:00:00', 1);
   INSERT INTO TUser(ID, Name, Type, ParentUserID) VALUES(3, 'helper', 1, 2), (4, 'other', 1, 1);" ||
    fail "accounts"
python3 - "$today" <<'PY' | sqlite3 "$db" || fail "log rows"
import datetime, sys
today = datetime.date.fromisoformat(sys.argv[1])
def sql(s):
    return "'" + s.replace("'", "''") + "'"
rows = []
# A group name that reads as a formula, a channel name that reads as a link, a device name with a quote.
groups = {3: "=1+1"}
channels = {7: "http://x"}
devices = {11: "a'b"}
# 44 rows of the clerk and the helper (the search's own entry makes 45), 10 of the others, 3 of yesterday.
for i in range(44):
    t = datetime.datetime.combine(today, datetime.time(1, 0)) + datetime.timedelta(minutes=i)
    rows.append((2 + i % 2, t, groups.get(i, "Группа %d" % i), channels.get(i, "Kanal ü%d" % i),
                 devices.get(i, "d%d" % i)))
for i in range(10):
    t = datetime.datetime.combine(today, datetime.time(2, 0)) + datetime.timedelta(minutes=i)
    rows.append((1 if i % 2 else 4, t, "hidden", "hidden", "hidden"))
for i in range(3):
    t = datetime.datetime.combine(today, datetime.time(0, 0)) - datetime.timedelta(minutes=i + 1)
    rows.append((2, t, "yesterday", "yesterday", "yesterday"))
for user, t, group, channel, detail in rows:
    print("INSERT INTO TOperationLog(UserID, GroupID, GroupChannelID, HappenTime, LogType, Content, Comment, "
          "UserName, GroupName, ChannelName, DeviceName) VALUES(%d, -1, -1, %s, 1, 0, '', 'u', %s, %s, %s);"
          % (user, sql(t.strftime("%Y-%m-%d %H:%M:%S")), sql(group), sql(channel), sql(detail)))
PY

# 1. The Log tile opens the page: today's span, Backup disabled.
echo "$(date +%T) ${SECONDS}s: 1. The page"
start
until_ok 90 main_window || fail "no main window with automatic login"
# The live view comes first; the home page is the first tab.
until_ok 60 take_dump || fail "no widget dump"
xy=$(home_tab) || fail "no home tab"
xdotool mousemove $xy click 1
shows 60 HomeToolButtonText Log || fail "no Log tile"
click_on HomeToolButtonText Log || fail "the Log tile"
shows 60 m_pBtnSearch || fail "the Log tile opened no log page"
page_shot_has logs_page.png LogTabBar m_pComMainType m_pDateStart m_pDateEnd m_pBtnSearch m_pBtnBackup m_pTableLog \
    m_pLabPages || fail "the page's PageShot"
day=$(date +%Y/%m/%d)
[ "$(edit_text m_pDateStart)|$(edit_text m_pDateEnd)" = "$day 00:00:00|$day 23:59:59" ] ||
    fail "the span: $(edit_text m_pDateStart) - $(edit_text m_pDateEnd)"
[ "$(field m_pBtnBackup enabled)" = false ] || fail "Backup is enabled before a search"

# 2. An operation-log search: the rows sqlite3 gives for the clerk and the helper, newest first, 30 a page.
echo "$(date +%T) ${SECONDS}s: 2. Search"
click_on m_pComMainType || fail "no kind list"
xdotool key Down Return
sleep 0.3
click_on m_pBtnSearch || fail "no Search button"
text_becomes 60 m_pLabItems "45 records" || fail "the search: $(text_of m_pLabItems)"
[ "$(text_of m_pLabPages)" = /2 ] || fail "pages: $(text_of m_pLabPages)"
[ "$(field m_pBtnBackup enabled)" = true ] || fail "Backup stays disabled after a search"
save_cells "$root/page1.json"
click_on m_pBtnNext || fail "no next-page button"
text_becomes 30 m_pEditPage 2 || fail "the second page: $(text_of m_pEditPage)"
save_cells "$root/page2.json"
q "SELECT json_group_array(json_array(GroupName, ChannelName, HappenTime)) FROM (SELECT * FROM TOperationLog
   WHERE UserID IN (2, 3) AND HappenTime >= '$today 00:00:00' AND HappenTime <= '$today 23:59:59'
   ORDER BY HappenTime DESC, ID DESC)" >"$root/expected.json"
python3 - "$root/page1.json" "$root/page2.json" "$root/expected.json" <<'PY' || fail "the table and sqlite3 differ"
import json, sys
p1, p2, expected = (json.load(open(f)) for f in sys.argv[1:4])
if len(p1) != 30 or len(p2) != 15:
    sys.exit("pages of %d and %d rows" % (len(p1), len(p2)))
for page in (p1, p2):
    if [r[0] for r in page] != [str(i + 1) for i in range(len(page))]:
        sys.exit("row numbers %s" % [r[0] for r in page])
shown = [[r[1], r[2], r[4]] for r in p1 + p2]
if shown != expected:
    sys.exit("shown %s\nsqlite3 %s" % (shown[:5], expected[:5]))
if not any("a'b" in r[5] for r in p1 + p2):
    sys.exit("no details name the device a'b")
PY

# 3. The backup: "out.csv" becomes "out.xlsx", one sheet of text cells equal to the table over both pages.
echo "$(date +%T) ${SECONDS}s: 3. Backup"
click_on m_pBtnBackup || fail "no Backup button"
shows 60 fileNameEdit || fail "no file dialog"
type_into fileNameEdit "$root/out.csv" || fail "the file name field"
xdotool key Return
until_ok 60 test -s "$root/out.xlsx" || fail "no out.xlsx"
[ -e "$root/out.csv" ] && fail "out.csv was written"
/usr/bin/python3 - "$root/out.xlsx" "$root/page1.json" "$root/page2.json" <<'PY' || fail "the workbook"
import json, sys, zipfile, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
if len(book.worksheets) != 1:
    sys.exit("%d sheets" % len(book.worksheets))
rows = list(book.worksheets[0].iter_rows())
for row in rows:
    for c in row:
        if c.value is not None and c.data_type != "s":
            sys.exit("%s is not text" % c.coordinate)
values = [["" if c.value is None else c.value for c in row] + [""] * (5 - len(row)) for row in rows]
if values[0] != ["Group Name", "Channel Name", "Type", "Time", "Details"]:
    sys.exit("header %s" % values[0])
table = [r[1:6] for f in sys.argv[2:4] for r in json.load(open(f))]
if values[1:] != table:
    sys.exit("rows differ: %s / %s" % (values[1:3], table[:2]))
for name in ("=1+1", "http://x", "Группа 0", "Kanal ü0"):
    if not any(name in r[:2] for r in values):
        sys.exit("%r is not in the workbook as it stands" % name)
with zipfile.ZipFile(sys.argv[1]) as z:
    for name in z.namelist():
        if name.startswith("xl/worksheets/") and b"<f>" in z.read(name):
            sys.exit("a formula in %s" % name)
PY

# 4. A target that cannot be written (a folder of that name) gives its message.
echo "$(date +%T) ${SECONDS}s: 4. Unwritable target"
click_on m_pBtnBackup || fail "no Backup button"
shows 60 fileNameEdit || fail "no file dialog"
type_into fileNameEdit "$root/blocked.csv" || fail "the file name field"
xdotool key Return
shows_text 60 "The file could not be saved." || fail "no message for an unwritable target"

# 5. A start after the end: the year of the start one up.
echo "$(date +%T) ${SECONDS}s: 5. Start after end"
take_dump
read -r x y w h <<<"$(python3 "$e2e_dump" rect "$dump" m_pDateStart)"
[ -n "${h-}" ] || fail "no start field"
xdotool mousemove $((x + 12)) $((y + h / 2)) click 1
xdotool key Up
next_year="$(date -d '+1 year' +%Y/%m/%d) 00:00:00"
for _ in $(seq 60); do
    take_dump && [ "$(edit_text m_pDateStart)" = "$next_year" ] && break
    sleep 0.5
done
[ "$(edit_text m_pDateStart)" = "$next_year" ] || fail "the start: $(edit_text m_pDateStart)"
click_on m_pBtnSearch || fail "no Search button"
shows_text 60 "The start time must be before the end time." || fail "no message for a start after the end"

# 6. The close: exit 0; the clerk's two searches (the refused one too, as the entry comes first) and the
# log-off entry.
echo "$(date +%T) ${SECONDS}s: 6. Close"
ask_close 10 "$(main_window)" || fail "no confirm box"
xdotool key Return
until_ok 60 ended "$client" || fail "still running after the close"
wait "$client"
code=$?
[ "$code" -eq 0 ] || fail "exit code $code"
[ "$(q "SELECT group_concat(LogType, ' ') FROM (SELECT * FROM TOperationLog WHERE UserID = 2 AND LogType <> 1
        ORDER BY ID)")" = "10 10" ] ||
    fail "the page's own entries: $(q 'SELECT UserID, LogType FROM TOperationLog WHERE LogType <> 1')"
[ "$(q "SELECT UserID || ':' || LogType FROM TSystemLog ORDER BY ID DESC LIMIT 1")" = 2:2 ] ||
    fail "no log-off entry: $(q 'SELECT * FROM TSystemLog')"
no_sanitizer_finding "$root/client.log" || fail "sanitizer finding"
echo "$(date +%T) ${SECONDS}s: done"
