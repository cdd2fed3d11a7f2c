#!/usr/bin/env bash
# Shows whether tests hold on a busy machine: runs the chosen tests ROUNDS times, JOBS at once, beside one busy
# loop per core, and prints each test's pass count. The exit code is 0 only when every run passed.
#   scripts/stress-tests.sh [-n ROUNDS] [-j JOBS] [-b BUILD] [-L LABEL]... [-R REGEX]... [-D FOLDER]...
#                           [--rounds-in-turn]
#   -n: runs of each test (default 30)
#   -j: runs at once (default twice the cores)
#   -b: the test build (default build/test, as scripts/test.sh makes it)
#   -L, -R: ctest's label and name selections; several are alternatives
#   -D: every test a folder of the sources registers (tests/users); an alternative like -L and -R
#   --rounds-in-turn: whole rounds one after another (each the selection at -j), stopping at the first round
#     that failed; for "the suites pass N full runs in a row"
# Each run's output is kept under BUILD/stress/ for the failed ones.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cores=$(nproc)
rounds=30
jobs=$((2 * cores))
build="$root/build/test"
in_turn=0
selections=()
while [ $# -gt 0 ]; do
    case "$1" in
    -n) rounds=$2; shift 2 ;;
    -j) jobs=$2; shift 2 ;;
    -b) build=$(cd "$2" && pwd); shift 2 ;;
    -L | -R | -D) selections+=("$1" "$2"); shift 2 ;;
    --rounds-in-turn) in_turn=1; shift ;;
    -h | --help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "stress-tests.sh: unknown argument: $1 (see --help)" >&2; exit 2 ;;
    esac
done
[ ${#selections[@]} -gt 0 ] || { echo "stress-tests.sh: name the tests with -R, -L or -D (see --help)" >&2; exit 2; }
[ -f "$build/CTestTestfile.cmake" ] || { echo "stress-tests.sh: no test build in $build (run scripts/test.sh)" >&2; exit 2; }

# The environment scripts/test.sh runs the tests in.
export TZ=Asia/Kolkata
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=0:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=xcb
unset DISPLAY

# Test names of every selection: ctest's -R and -L each narrow, so each selection is listed on its own.
names=$(mktemp)
loops=()
cleanup() {
    for p in "${loops[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -f "$names"
}
trap cleanup EXIT
for ((i = 0; i < ${#selections[@]}; i += 2)); do
    if [ "${selections[i]}" = -D ]; then
        [ -f "$build/${selections[i + 1]}/CTestTestfile.cmake" ] ||
            { echo "stress-tests.sh: no tests in $build/${selections[i + 1]}" >&2; exit 2; }
        (cd "$build/${selections[i + 1]}" && ctest -N)
    else
        (cd "$build" && ctest -N "${selections[i]}" "${selections[i + 1]}")
    fi | sed -n 's/^ *Test *#[0-9]*: //p' >>"$names"
done
sort -u -o "$names" "$names"
count=$(wc -l <"$names")
[ "$count" -gt 0 ] || { echo "stress-tests.sh: the selection names no test" >&2; exit 2; }

for ((i = 0; i < cores; i++)); do
    sh -c 'while :; do :; done' &
    loops+=($!)
done
out="$build/stress"
rm -rf "$out"
mkdir -p "$out"
echo "stress-tests.sh: $count test(s) x $rounds, $jobs at once, beside $cores busy loops"

# One run of one test: its own ctest call, its output kept in RUN.log and its result in RUN.pass or RUN.fail.
run_one() {
    local build=$1 out=$2 round=$3 name=$4
    local regex tag
    regex="^$(printf '%s' "$name" | sed 's/[][\.*^$+?(){}|/]/\\&/g')\$"
    tag=$(printf '%s' "$name" | tr -c 'A-Za-z0-9._-' '_').$round
    if (cd "$build" && ctest -R "$regex" --output-on-failure --timeout 1800) >"$out/$tag.log" 2>&1 &&
        grep -q "100% tests passed" "$out/$tag.log"; then
        touch "$out/$tag.pass"
    else
        touch "$out/$tag.fail"
    fi
}
export -f run_one

start=$(date +%s)
if [ "$in_turn" = 1 ]; then
    for ((r = 1; r <= rounds; r++)); do
        sed "s/^/$r\t/" "$names" | tr '\n' '\0' |
            xargs -0 -P "$jobs" -I{} bash -c 'IFS=$'"'"'\t'"'"' read -r r n <<<"$1"; run_one "$2" "$3" "$r" "$n"' _ {} "$build" "$out"
        failed=$(find "$out" -name "*.$r.fail" | wc -l)
        echo "round $r: $((count - failed)) of $count passed ($(($(date +%s) - start)) s)"
        [ "$failed" = 0 ] || break
    done
else
    for ((r = 1; r <= rounds; r++)); do sed "s/^/$r\t/" "$names"; done | tr '\n' '\0' |
        xargs -0 -P "$jobs" -I{} bash -c 'IFS=$'"'"'\t'"'"' read -r r n <<<"$1"; run_one "$2" "$3" "$r" "$n"' _ {} "$build" "$out"
fi

status=0
while IFS= read -r name; do
    tag=$(printf '%s' "$name" | tr -c 'A-Za-z0-9._-' '_')
    passed=$(find "$out" -name "$tag.*.pass" | wc -l)
    failed=$(find "$out" -name "$tag.*.fail" | wc -l)
    echo "$passed of $((passed + failed)) passed: $name"
    [ "$failed" = 0 ] || status=1
done <"$names"
find "$out" -name '*.pass' -delete
for f in "$out"/*.log; do
    [ -e "${f%.log}.fail" ] || rm -f "$f"
done
[ "$status" = 0 ] || echo "the failed runs' output: $out/*.log"
echo "$(($(date +%s) - start)) s"
exit $status
