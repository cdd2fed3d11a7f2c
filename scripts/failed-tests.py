#!/usr/bin/env python3
"""Prints a short account of each test the last ctest run of a build folder failed: the lines that say
why (a failed check, a sanitizer's finding, a FAIL line of a script) and the end of its output.

ctest --output-on-failure prints whole outputs in the middle of a long run; a CI log that keeps only the
end of the run then loses why a test failed.
    failed-tests.py BUILD_FOLDER
"""
import re
import sys
from pathlib import Path

WHY = re.compile(r"FAIL|^type_into |^take_dump:|Failure|ERROR: |runtime error:|Expected|Which is|Value of:|"
                 r"Actual:|timed out|Timeout|terminate called|Segmentation|Aborted")
KEEP_WHY = 12
KEEP_END = 12


def outputs(log_text):
    """Maps each test's name to the lines of its output in LastTest.log."""
    found = {}
    for block in log_text.split("\n----------------------------------------------------------\n\n"):
        name = re.search(r"^\d+/\d+ Test: (.+)$", block, re.M)
        out = re.search(r"^Output:\n-+\n(.*?)^<end of output>", block, re.M | re.S)
        if name and out:
            found[name.group(1)] = out.group(1).splitlines()
    return found


def main():
    if len(sys.argv) != 2 or sys.argv[1] in ("-h", "--help"):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    if not Path(sys.argv[1]).is_dir():
        print("failed-tests.py: no build folder %s" % sys.argv[1], file=sys.stderr)
        return 2
    temporary = Path(sys.argv[1]) / "Testing" / "Temporary"
    failed_list = temporary / "LastTestsFailed.log"
    if not failed_list.exists():
        return 0
    failed = [line.split(":", 1)[1].strip() for line in failed_list.read_text().splitlines() if ":" in line]
    if not failed:
        return 0
    log = temporary / "LastTest.log"
    found = outputs(log.read_text(errors="replace")) if log.exists() else {}
    print("==== why %d test(s) failed" % len(failed))
    for name in failed:
        lines = found.get(name, [])
        print("== %s (%d lines of output)" % (name, len(lines)))
        why = [l for l in lines if WHY.search(l)][:KEEP_WHY]
        for line in why:
            print("  ! " + line[:300])
        for line in lines[-KEEP_END:]:
            if line not in why:
                print("  | " + line[:300])
    return 0


if __name__ == "__main__":
    sys.exit(main())
