# kxclient on a store it cannot use, as the operator meets it: a full disk at the first start (40 kB left
# on a tmpfs), a damaged database, a read-only program folder, no database at all, tables that lack columns
# (added, or refused when they cannot be). Each time a dialog says why before any main
# window, the log says it too, the program ends with -1 and leaves no half-made file; the next start on a
# sound disk comes up. Then the modes of what the client makes, under the umasks 000 and 022.
#   kxclient_store_e2e.sh PROGRAM_FOLDER OUTPUT_FOLDER
# Run as root in a mount namespace of its own (unshare -m): it mounts a tmpfs and a read-only bind.
set -u
program_dir=$1
output=$2
e2e_name=kxclient_store
. "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"
# Before the folder goes: the clients end at once (no close of theirs writes to it), the mounts come off.
on_exit() {
    for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null; done
    umount "$dir/disk" 2>/dev/null
    umount "$dir/ro/prog" 2>/dev/null
}
[ "$(id -u)" = 0 ] || fail "needs root for its tmpfs and read-only mounts"
# home NAME: a home and runtime folder of its own for the next start.
home() {
    root="$dir/$1"
    mkdir -p "$root/home" "$root/run"
    chmod 700 "$root/run"
    export HOME="$root/home" XDG_RUNTIME_DIR="$root/run"
}
# start_from PROGRAM: the client of that program folder, its output in $root/client.out.
start_from() {
    spawn "$1/kxclient" >>"$root/client.out" 2>&1
    client=$spawned
}
# refused CASE PROGRAM TEXT: the start shows the dialog with TEXT (grabbed to OUTPUT/kxclient_CASE.png),
# never a main window; Return closes it and the program ends with -1, the cause in its log.
refused() {
    local name=$1 prog=$2 text=$3 w code
    start_from "$prog"
    until_ok 60 window "$client" "The client cannot start" || fail "$name: no dialog"
    main_window "$client" >/dev/null && fail "$name: a main window beside the dialog"
    w=$(window "$client" "The client cannot start")
    import -window root "$output/kxclient_$name.png" || fail "$name: no screenshot"
    xdotool windowactivate --sync "$w" && xdotool key Return
    until_ok 20 ended "$client" || fail "$name: still running after the dialog"
    wait "$client"
    code=$?
    [ "$code" = 255 ] || fail "$name: exit code $code"
    grep -q "warning: start-up: .*$text" "$root/home/kxclient/kxclient.log" || fail "$name: the log has no \"$text\""
    [ ! -s "$root/client.out" ] || fail "$name: the client wrote to the terminal: $(head -c 400 "$root/client.out")"
}
# comes_up PROGRAM: the start shows the main window; SIGTERM then runs its close.
comes_up() {
    start_from "$1"
    until_ok 60 main_window "$client" || fail "$2: no main window"
    kill -TERM "$client"
    until_ok 60 ended "$client" || fail "$2: still running after SIGTERM"
    wait "$client" || fail "$2: exit code $?"
}
is_client_database() {
    [ "$(sqlite3 "$1" "SELECT count(*) FROM sqlite_master WHERE name = 'TDevice'")" = 1 ]
}

# 1. A full disk at the first start: 40 kB free, the pristine database alone is 80 kB.
echo "$(date +%T) ${SECONDS}s: 1. Full disk"
home full
mkdir -p "$dir/disk"
size=$(du -sk "$program_dir" | cut -f1)
mount -t tmpfs -o size=$((size + 2048))k tmpfs "$dir/disk" || fail "no tmpfs"
cp -a "$program_dir" "$dir/disk/prog"
rm -f "$dir/disk/prog/kxclient.db" "$dir/disk/prog/kxclient.ini" "$dir/disk/prog/kxclientEx.ini"
free=$(df -k --output=avail "$dir/disk" | tail -1)
fallocate -l $(((free - 40) * 1024)) "$dir/disk/filler" || fail "no filler"
[ "$(df -k --output=avail "$dir/disk" | tail -1)" -le 40 ] || fail "more than 40 kB free"
refused full-disk "$dir/disk/prog" "kxclient.db\" not made from .*No space left on device"
[ -e "$dir/disk/prog/kxclient.db" ] && fail "full disk: kxclient.db left ($(stat -c %s "$dir/disk/prog/kxclient.db") bytes)"
ls "$dir/disk/prog" | grep -q '^kxclient\.db\.' && fail "full disk: a temporary file left: $(ls "$dir/disk/prog")"
# A full disk after the database was made: the settings cannot be saved.
home full-settings
rm -f "$dir/disk/filler" "$dir/disk/prog/kxclient.ini" "$dir/disk/prog/kxclient.ini.lock"
cp "$dir/disk/prog/kxclientEx.db" "$dir/disk/prog/kxclient.db"
fallocate -l $(($(df -k --output=avail "$dir/disk" | tail -1) * 1024)) "$dir/disk/filler" || fail "no filler"
refused full-disk-settings "$dir/disk/prog" "the settings file .*kxclient.ini\" cannot be saved"
rm -f "$dir/disk/prog/kxclient.db" "$dir/disk/prog/kxclient.ini"
# The same program folder on a sound disk.
home full-next
cp -a "$dir/disk/prog" "$dir/full-next/prog"
comes_up "$dir/full-next/prog" "next start"
is_client_database "$dir/full-next/prog/kxclient.db" || fail "next start: kxclient.db is not the client database"
# The empty database that an earlier version left on a full disk is made anew, not used as it is.
home empty-left
cp -a "$program_dir" "$root/prog"
: >"$root/prog/kxclient.db"
comes_up "$root/prog" "empty database left"
is_client_database "$root/prog/kxclient.db" || fail "empty database left: kxclient.db was not made anew"

# 2. A damaged database: its file is kept as it is for the operator to restore or move away.
echo "$(date +%T) ${SECONDS}s: 2. Damaged database"
for damage in garbage truncated; do
    home "damaged-$damage"
    cp -a "$program_dir" "$root/prog"
    case $damage in
    garbage) head -c 81920 /dev/urandom >"$root/prog/kxclient.db" ;;
    truncated) head -c 40000 "$program_dir/kxclientEx.db" >"$root/prog/kxclient.db" ;;
    esac
    cp "$root/prog/kxclient.db" "$root/damaged.db"
    refused "damaged-$damage" "$root/prog" "the database .*kxclient.db\" cannot be used"
    cmp -s "$root/damaged.db" "$root/prog/kxclient.db" || fail "damaged $damage: the database was changed"
done

# 3. A read-only program folder, after a first start that made everything.
echo "$(date +%T) ${SECONDS}s: 3. Read-only program folder"
home ro
mkdir -p "$dir/ro/prog"
cp -a "$dir/full-next/prog/." "$dir/ro/prog/"
mount --bind "$dir/ro/prog" "$dir/ro/prog" && mount -o remount,bind,ro "$dir/ro/prog" || fail "no read-only bind"
refused read-only "$dir/ro/prog" "the program folder .* takes no new file: .*Read-only file system"

# 4. Modes: the settings file, the database, the window status file and the data folders are the user's
# only, whatever the umask; what an earlier run left readable by others (a copy under umask 022) is narrowed.
echo "$(date +%T) ${SECONDS}s: 4. File modes"
# private_modes WHEN FILE...: each FILE of the program folder and every data folder has the owner's access only.
private_modes() {
    local when=$1 f
    shift
    for f in "$@"; do
        [ "$(stat -c %a "$root/prog/$f")" = 600 ] || fail "$when: $f has mode $(stat -c %a "$root/prog/$f")"
    done
    [ "$(find "$HOME/kxclient" -type d | wc -l)" -ge 10 ] || fail "$when: the data folders are missing"
    f=$(find "$HOME/kxclient" -type d ! -perm 700 -printf '%m %p\n')
    [ -z "$f" ] || fail "$when: data folders open to others: $f"
}
for mask in 000 022; do
    home "umask-$mask"
    cp -a "$program_dir" "$root/prog"
    rm -f "$root/prog/kxclient.db" "$root/prog/kxclient.ini" "$root/prog/kxclientEx.ini"
    (umask "$mask" && comes_up "$root/prog" "umask $mask first start") || exit 1
    private_modes "umask $mask first start and save" kxclient.db kxclient.ini statusConfig.ini
    chmod 644 "$root/prog/kxclient.db" "$root/prog/statusConfig.ini"
    chmod 755 "$HOME/kxclient" "$HOME/kxclient/log" "$HOME/kxclient/video/Alarm Record"
    (umask "$mask" && comes_up "$root/prog" "umask $mask second start") || exit 1
    private_modes "umask $mask second start" kxclient.db kxclient.ini kxclientEx.ini statusConfig.ini
done

# 5. Neither database nor pristine copy: the dialog names both, and the program folder is left as it was.
echo "$(date +%T) ${SECONDS}s: 5. No database"
home no-database
cp -a "$program_dir" "$root/prog"
rm -f "$root/prog/kxclient.db" "$root/prog/kxclientEx.db"
ls -A "$root/prog" >"$root/before"
refused no-database "$root/prog" "neither the database \".*/kxclient.db\" nor its pristine copy \".*/kxclientEx.db\" is there"
ls -A "$root/prog" | diff "$root/before" - >&2 || fail "no database: the program folder changed"

# 6. Tables that lack columns: what SQLite can add is added with the schema's default and the rows stay; a
# column it cannot add refuses the database, which is left as it was.
echo "$(date +%T) ${SECONDS}s: 6. Missing columns"
home columns-added
cp -a "$program_dir" "$root/prog"
cp "$program_dir/kxclientEx.db" "$root/prog/kxclient.db"
sqlite3 -bail "$root/prog/kxclient.db" "INSERT INTO TView(Name, CruisePlanID) VALUES ('front', 4);
    DROP INDEX TView_CruisePlanID; ALTER TABLE TView DROP COLUMN CruisePlanID;
    ALTER TABLE TDevice DROP COLUMN SupportFaceOP" || fail "columns added: no damaged database"
comes_up "$root/prog" "columns added"
[ "$(sqlite3 "$root/prog/kxclient.db" "SELECT Name, CruisePlanID FROM TView WHERE Name = 'front'")" = "front|-1" ] ||
    fail "columns added: TView.CruisePlanID not added, or the row lost"
[ "$(sqlite3 "$root/prog/kxclient.db" "SELECT dflt_value FROM pragma_table_info('TDevice') WHERE name = 'SupportFaceOP'")" = 0 ] ||
    fail "columns added: TDevice.SupportFaceOP not added"
home column-refused
cp -a "$program_dir" "$root/prog"
cp "$program_dir/kxclientEx.db" "$root/prog/kxclient.db"
sqlite3 -bail "$root/prog/kxclient.db" "DROP INDEX TChannelRight_User; ALTER TABLE TChannelRight DROP COLUMN UserID;
    ALTER TABLE TDevice DROP COLUMN SupportFaceOP" || fail "column refused: no damaged database"
cp "$root/prog/kxclient.db" "$root/damaged.db"
refused column-refused "$root/prog" "the table TChannelRight has no column UserID, and it cannot be added"
cmp -s "$root/damaged.db" "$root/prog/kxclient.db" || fail "column refused: the database was changed"
echo "kxclient store faults: all steps passed"
