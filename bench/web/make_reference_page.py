#!/usr/bin/env python3
"""The reference page of the web benchmark: one page as large as the files the device web pages read from
their start to the first form, their style sheets inline, their other texts parsed as text (not run), and at
its end a content area holding a shown channel selector, as a form has. Writes the page and a qrc listing it
(prefix /bench).

    make_reference_page.py PAGE QRC FILE...
"""
import html
import os
import sys

page, qrc, files = sys.argv[1], sys.argv[2], sys.argv[3:]
total = sum(os.path.getsize(f) for f in files)
styles = "".join(open(f, encoding="utf-8", errors="replace").read() for f in files if f.endswith(".css"))
texts = "".join(open(f, encoding="utf-8", errors="replace").read() for f in files if not f.endswith(".css"))
head = '<!DOCTYPE html>\n<html><head><meta charset="utf-8"><style>%s</style></head><body>\n' % styles
tail = ('</textarea>\n<div id="content"><select id="Bench_channel"><option value="0">1</option></select></div>\n'
        '</body></html>\n')
body = '<textarea style="display: none">' + html.escape(texts, quote=False)
size = len((head + body + tail).encode("utf-8"))
with open(page, "w", encoding="utf-8") as out:
    out.write(head + body + " " * max(0, total - size) + tail)
with open(qrc, "w", encoding="utf-8") as out:
    out.write('<RCC><qresource prefix="/bench"><file>%s</file></qresource></RCC>\n' % os.path.basename(page))
