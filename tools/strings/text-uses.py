#!/usr/bin/env python3
"""Lists every string-table id with its English text, the code lines that use it and, given a folder of
Markdown texts, the sentences that cite it, so that a wording can be checked against all of its uses.

    text-uses.py SOURCE_ROOT [--docs FOLDER]   one block per id: "=== id<TAB>text", then "  S" citing sentences
                                              and "  C file:line function: code" uses
    text-uses.py SOURCE_ROOT --missing        the uses of ids that res/Language/ENU.tsv lacks; exit 1 if any

Code uses are found by pattern, not by compiling: LoadStringFromID(N) and the message helpers called with a
number, named constants whose name says text, tip, title, label, caption, header or message, int arrays with
such a name, rows of tables whose struct has such a field, and "for (int id : {...})" lists. An id reached
another way (arithmetic, a number handed through) is not listed.
"""
import importlib.util
import pathlib
import re
import sys

MAX_TEXT_ID = 9999
TEXTY = re.compile(r"text|tip|title|label|caption|header|msg|message|hint|prompt|placeholder", re.I)
NOT_TEXTY = re.compile(r"height|width|size|bytes|colou?r|ms\b|count|sound|flag", re.I)
FUNCTION = re.compile(r"^[A-Za-z_][\w:<>,\s*&~]*?\b([\w~]+(?:::[\w~]+)*)\s*\([^;]*$")
CALL = re.compile(r"\b(?:LoadStringFromID|message|showMessage|popup|showTip|confirmed|titleOf|textOf)\(\s*(\d+)\s*\)")
CHOICE = re.compile(r"LoadStringFromID\([^()]*\?\s*(\d+)\s*:\s*(\d+)\s*\)")
ID_LIST = re.compile(r"for \(int \w+ : \{([\d,\s]+)\}\)")
CONSTANT = re.compile(r"\b(k\w+)\s*=\s*(\d+)\s*[;,]")
ARRAY = re.compile(r"\b(\w+)\s+(\w+)\s*\[\w*\]\s*=")
STRUCT = re.compile(r"struct\s+(\w+)\s*\{(.*?)\n\s*\};", re.S)
FIELD = re.compile(r"^\s*(?:const\s+)?[\w:<>*\s]+?[\s*&](\w+)(?:\s*=\s*[^;]*)?\s*;", re.M)


def texty(name):
    return bool(TEXTY.search(name)) and not NOT_TEXTY.search(name)


def load_texts(root):
    texts = {}
    for line in (root / "res/Language/ENU.tsv").read_text(encoding="utf-8").splitlines():
        if line and not line.startswith("#"):
            key, _, text = line.partition("\t")
            texts[int(key)] = text
    return texts


def load_citations(root, docs):
    spec = importlib.util.spec_from_file_location("cited", root / "tools/strings/cited-texts.py")
    cited_texts = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(cited_texts)
    cited = {}
    for path in sorted(docs.glob("*.md")):
        text = path.read_text(encoding="utf-8")
        for n, where in list(cited_texts.prose_citations(text)) + list(cited_texts.table_citations(text)):
            line = f"{path.stem}: {where[:300]}"
            if line not in cited.setdefault(n, []):
                cited[n].append(line)
    return cited


def split_cells(row):
    """The comma-separated cells of a brace row, nested brackets and quotes kept whole."""
    cells, depth, cell, quote = [], 0, "", None
    for ch in row:
        if quote:
            cell += ch
            quote = None if ch == quote else quote
            continue
        if ch in "\"'":
            quote = ch
        elif ch in "({[":
            depth += 1
        elif ch in ")}]":
            depth -= 1
        elif ch == "," and depth == 0:
            cells.append(cell.strip())
            cell = ""
            continue
        cell += ch
    if cell.strip():
        cells.append(cell.strip())
    return cells


def text_columns(files):
    """For each struct of the code: the positions of its fields that hold a text id."""
    columns = {}
    for path in files:
        for m in STRUCT.finditer(path.read_text(errors="replace")):
            fields = FIELD.findall(m.group(2))
            columns[m.group(1)] = [k for k, field in enumerate(fields) if texty(field)]
    return columns


def file_uses(root, path, columns, uses):
    function, constants, table = "?", {}, None
    for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
        m = FUNCTION.match(line)
        if m and not line.lstrip().startswith(("if", "for", "while", "return", "#", "//")):
            function = m.group(1)
        found = {int(n) for n in CALL.findall(line)}
        for pair in CHOICE.findall(line):
            found.update(int(n) for n in pair)
        m = ID_LIST.search(line)
        if m:
            found.update(int(n) for n in re.findall(r"\d+", m.group(1)))
        m = CONSTANT.search(line)
        if m and texty(m.group(1)):
            constants[m.group(1)] = int(m.group(2))
            continue
        m = ARRAY.search(line)
        if m:
            kind, name = m.group(1), m.group(2)
            if kind == "int" and texty(name):
                table = None, line[m.end():]
            elif columns.get(kind):
                table = columns[kind], line[m.end():]
            else:
                table = None
            body = table[1] if table else ""
        else:
            body = line
        if table:
            if table[0] is None:
                found.update(int(n) for n in re.findall(r"(?<![\w.#x])(\d{1,4})(?![\w.])", body))
            else:
                for row in re.findall(r"\{([^{}]*)\}", body):
                    cells = split_cells(row)
                    found.update(int(cells[k]) for k in table[0] if k < len(cells) and cells[k].isdigit())
            if "};" in line:
                table = None
        found.update(n for name, n in constants.items() if re.search(rf"\b{name}\b", line))
        for n in found:
            uses.setdefault(n, []).append(f"{path.relative_to(root)}:{number} {function}: {line.strip()[:160]}")


def main():
    args = sys.argv[1:]
    missing_only = args[1:] == ["--missing"]
    if not (len(args) == 1 or missing_only or (len(args) == 3 and args[1] == "--docs")):
        sys.exit(__doc__)
    root = pathlib.Path(args[0])
    texts = load_texts(root)
    cited = load_citations(root, pathlib.Path(args[2])) if len(args) == 3 else {}
    files = [p for p in sorted(root.glob("app/**/*")) if p.suffix in (".cpp", ".h")]
    columns = text_columns(files)
    uses = {}
    for path in files:
        file_uses(root, path, columns, uses)
    if missing_only:
        gaps = [n for n in sorted(uses) if n not in texts and n <= MAX_TEXT_ID]
        for n in gaps:
            for where in uses[n]:
                print(f"{n}\t{where}")
        sys.exit(1 if gaps else 0)
    for n in sorted(set(texts) | {n for n in uses if n <= MAX_TEXT_ID}):
        print(f"=== {n}\t{texts.get(n, '<none>')}")
        for where in cited.get(n, []):
            print(f"  S {where}")
        for where in uses.get(n, []):
            print(f"  C {where}")


if __name__ == "__main__":
    main()
