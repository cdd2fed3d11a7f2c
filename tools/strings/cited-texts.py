#!/usr/bin/env python3
"""Lists every string-table id that a folder of Markdown texts cites, with the citing sentences.

    cited-texts.py FOLDER            id, a tab and one citing sentence per line, in id order
    cited-texts.py FOLDER --ids      the ids only, one a line

An id is cited by prose such as "text 206", "string 4", "texts 22/283", "strings 521 to 532",
"LoadStringFromID(60)", and by the number cells of a table column headed as a text, a title, a tool tip,
a label or a caption.
"""
import pathlib
import re
import sys

MAX_ID = 1242
NUMBER = r"\d{1,4}"
LIST = rf"{NUMBER}(?:\s*(?:,|/|\band\b|\bor\b|\bto\b|–)\s*{NUMBER})*"
PROSE = re.compile(
    rf"(?:\b(?:[Tt]exts?|[Ss]trings?|[Tt]itles?|[Tt]ool ?tips?)(?:\s+(?:ids?|numbers?))?\s+|LoadStringFromID\(\s*)({LIST})"
)
# A number that is part of a date, a time, a version or a size is no id.
NOT_AN_ID = re.compile(r"\d+\s*(?:[-:.×x]\s*\d|%|\s*(?:ms|px|pixels|bytes|MB|seconds)\b)")
TEXT_HEADER = re.compile(r"\b(?:text|string|title|tool ?tip|label|caption|header)s?\b", re.I)
NOT_TEXT_HEADER = re.compile(r"colou?r|style|object|image|picture|form|design|codec|key|time|kind|sheet|type|class", re.I)
CELL_IDS = re.compile(rf"^(?:(?:text|string)\s+)?({LIST})(?:\s*\(.*\))?$", re.I)


def expand(listed):
    """Numbers of a list such as "22/283" or "521 to 532"."""
    ids, ranged = [], False
    for token in re.split(r"\s*(,|/|\band\b|\bor\b|\bto\b|–)\s*", listed):
        if token in (",", "/", "and", "or"):
            ranged = False
        elif token in ("to", "–"):
            ranged = True
        elif token:
            n = int(token)
            ids.extend(range(ids[-1] + 1, n + 1) if ranged and ids else [n])
            ranged = False
    return ids


def sentence_around(text, pos):
    start = max(text.rfind("\n", 0, pos), text.rfind(". ", 0, pos) + 1)
    end_candidates = [i for i in (text.find("\n", pos), text.find(". ", pos)) if i >= 0]
    end = min(end_candidates) if end_candidates else len(text)
    return text[start:end + 1].strip(" |\n")


def prose_citations(text):
    for m in PROSE.finditer(text):
        if NOT_AN_ID.match(text, m.start(1)):
            continue
        for n in expand(m.group(1)):
            yield n, sentence_around(text, m.start())


def table_citations(text):
    lines = text.split("\n")
    for i, line in enumerate(lines):
        if not (line.startswith("|") and i + 1 < len(lines) and re.match(r"^\|[\s:|-]+\|$", lines[i + 1])):
            continue
        header = [c.strip() for c in line.strip().strip("|").split("|")]
        columns = [k for k, h in enumerate(header) if TEXT_HEADER.search(h) and not NOT_TEXT_HEADER.search(h)]
        if not columns:
            continue
        for row in lines[i + 2:]:
            if not row.startswith("|"):
                break
            cells = [c.strip().strip("`") for c in row.strip().strip("|").split("|")]
            for k in columns:
                m = CELL_IDS.match(cells[k]) if k < len(cells) else None
                if m:
                    for n in expand(m.group(1)):
                        yield n, row.strip()


def main():
    if len(sys.argv) < 2 or len(sys.argv) > 3 or (len(sys.argv) == 3 and sys.argv[2] != "--ids"):
        sys.exit(__doc__)
    cited = {}
    for path in sorted(pathlib.Path(sys.argv[1]).glob("*.md")):
        text = path.read_text(encoding="utf-8")
        for n, where in list(prose_citations(text)) + list(table_citations(text)):
            if 0 <= n <= MAX_ID:
                cited.setdefault(n, [])
                if where not in cited[n]:
                    cited[n].append(where)
    for n in sorted(cited):
        if len(sys.argv) == 3:
            print(n)
        else:
            for where in cited[n]:
                print(f"{n}\t{where}")


if __name__ == "__main__":
    main()
