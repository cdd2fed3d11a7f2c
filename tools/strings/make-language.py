#!/usr/bin/env python3
"""Writes a string table from its source list.

    make-language.py SOURCE.tsv OUT.xml [--count N]

SOURCE.tsv: one text a line, "id<TAB>text"; "\\n" in a text stands for a line break, "%1" and "%2" are
place markers. The table holds one "string" element per id from 0 to the highest id (at least N - 1,
default 1243 ids), in id order; an id without a text gets an empty element, so the positions hold.
"""
import sys
from xml.sax.saxutils import escape


def main():
    args = sys.argv[1:]
    count = 1243
    if "--count" in args:
        at = args.index("--count")
        count = int(args[at + 1])
        del args[at:at + 2]
    if len(args) != 2:
        sys.exit(__doc__)
    texts = {}
    with open(args[0], encoding="utf-8") as source:
        for number, line in enumerate(source, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            key, sep, text = line.partition("\t")
            if not sep or not key.isdigit():
                sys.exit(f"{args[0]}:{number}: expected id<TAB>text")
            if int(key) in texts:
                sys.exit(f"{args[0]}:{number}: id {key} given twice")
            texts[int(key)] = text.replace("\\n", "\n")
    last = max([count - 1] + list(texts))
    with open(args[1], "w", encoding="utf-8", newline="\n") as out:
        out.write('<?xml version="1.0" encoding="UTF-8"?>\n<language name="ENU">\n')
        for n in range(last + 1):
            text = texts.get(n, "")
            out.write(f"  <string>{escape(text)}</string>\n" if text else "  <string/>\n")
        out.write("</language>\n")


if __name__ == "__main__":
    main()
