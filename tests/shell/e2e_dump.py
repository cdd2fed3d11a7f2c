#!/usr/bin/python3
"""Queries of the probe's widget dump (KX_PROBE_WIDGETS: one JSON object per line per widget, then
{"end": N}) and of a PageShot's widget list, for the end-to-end scripts.

    e2e_dump.py COMMAND DUMP ARGS...

A point is printed as "x y" (global, the centre unless said otherwise). A command that finds nothing prints
nothing and exits 1; a value of false exits 1 as well.

    center DUMP NAME [TEXT]      the first visible widget of that object name (and text)
    center-any DUMP NAME [TEXT]  the first visible widget of that object name or class (and text)
    text DUMP NAME               the text of the first widget of that object name (shown or not)
    shown-text DUMP NAME         the text of the first visible widget of that object name
    field DUMP NAME KEY          the KEY of the first visible widget of that object name, as JSON
    enabled DUMP NAME [TEXT]     whether the first visible widget of that name (and text) is enabled
    leftmost DUMP CLASS          the leftmost visible widget of that class (the home page's tab for KXTab)
    row DUMP NAME TEXT [LEFT]    the first cell of the row of the visible view NAME whose first cell is TEXT;
                                 with LEFT, LEFT pixels right of the cell's left edge (its check box)
    tab DUMP TEXT                the visible tab bar's tab of that text
    rect DUMP NAME               "x y width height" of the first visible widget of that object name
    count DUMP CLASS             the number of visible widgets of that class
    of-class DUMP WHAT CLASS [NAME]
                                 of the first visible widget of that class (and object name): WHAT is center,
                                 size ("WxH"), top (its top row's cells, tab-separated), row:TEXT (the first row
                                 whose second cell is TEXT) or rows (how many)
    in DUMP OUTER NAME [--nth N] [--order dump|x|rows] [--count C] [--text] [--indicator]
                                 the Nth (from 1) visible widget of object name NAME whose top left lies in a
                                 visible widget of object name OUTER, in dump order (the first OUTER holding
                                 one), left to right in the first OUTER (x) or read by rows (rows); --count: the
                                 OUTER must hold exactly C; prints its text, or the point of a tick box's
                                 indicator (at its left), instead of its centre
    cell DUMP VIEW KEYCOLUMN KEY COLUMN
                                 the text of COLUMN in the first row of the visible widget VIEW (object name or
                                 class) whose KEYCOLUMN is KEY; fails when it is empty
    row-buttons DUMP VIEW KEYCOLUMN KEY COLUMN N
                                 the Nth (from 1) of the three 25-pixel buttons centred in that cell
    calendar-day DUMP DAY [before]
                                 "x y width height" of the calendar's button of day DAY of the month shown, or
                                 of the month before (the days before the shown month's first)
    calendar-mark DUMP SHOT.ppm DAY
                                 whether the calendar's button of day DAY of the month shown carries the mark
                                 of a recorded day on the root screenshot: the orange triangle in its lower
                                 right corner
    timeline-rows DUMP SHOT.ppm  the playback timeline's (remote or local) four rows on the root screenshot:
                                 per row the filled (green) runs as fractions of the time scale, "from-to ..."
    timeline-kinds DUMP SHOT.ppm the first row's runs by record kind, "kind from-to" a line
    table-progress DUMP SHOT.ppm whether the one running download of the visible table's rows (its fifth
                                 column empty) shows a progress colour no finished row shows, in a run of three
    table-blue DUMP SHOT.ppm     per row of the visible table, the pure blue pixels of its sixth column's shown
                                 part
    tree-groups DUMP NAME        the group rows of the tree view NAME with the icons of their own rows, as
                                 JSON {group: [its icon, its channels' icons...]}
    shot-has SHOT.json NAME...   the PageShot's widget list holds every object NAME (says what it lacks)
    shot-width SHOT.json NAME    the width of the PageShot's first widget of that object name
    legible SHOT.png SHOT.json DUMP
                                 the PageShot's texts of the dump read against their background (4.5:1); says
                                 which do not (needs numpy: the system's python3)
    eval DUMP EXPR [ARG...]      EXPR over the visible widgets (see NAMESPACE); prints its value, fails on None
                                 or False; the ARGs are sys.argv[3:]
    find DUMP EXPR [ARG...]      as eval, but a missing widget (IndexError, KeyError) or [] is "not shown"
    where DUMP EXPR              the first widget, shown or not, for which EXPR over w holds
"""
import json
import sys


def load(path):
    return [w for w in (json.loads(line) for line in open(path)) if "end" not in w]


def visible(ws):
    return [w for w in ws if w.get("width", 0) > 0]


def mid(w):
    return "%d %d" % (w["x"] + w["width"] // 2, w["y"] + w["height"] // 2)


def shot_widgets(path):
    shot = json.load(open(path))
    return shot["widgets"] if isinstance(shot, dict) else shot


class Namespace(dict):
    """What eval and find's expressions see: ws (the visible widgets), named(name, cls), cls(c), mid(w),
    inside(outer, w) (w's top left corner in outer), centred_in(outer, w) (w's centre in outer), windows()
    (the playback windows), dialogs() and page_buttons()."""

    def __init__(self, ws):
        super().__init__(ws=ws, named=self.named, cls=self.cls, mid=mid, inside=self.inside,
                         centred_in=self.centred_in, windows=self.windows, dialogs=self.dialogs,
                         page_buttons=self.page_buttons, json=json, sys=sys)
        self.ws = ws

    def named(self, name, cls=None):
        return [w for w in self.ws if w.get("objectName") == name and (cls is None or w.get("className") == cls)]

    def cls(self, c):
        return [w for w in self.ws if w.get("className") == c]

    @staticmethod
    def inside(outer, w):
        return (outer["x"] <= w["x"] < outer["x"] + outer["width"] and
                outer["y"] <= w["y"] < outer["y"] + outer["height"])

    @staticmethod
    def centred_in(outer, w):
        return (outer["x"] <= w["x"] + w["width"] // 2 < outer["x"] + outer["width"] and
                outer["y"] <= w["y"] + w["height"] // 2 < outer["y"] + outer["height"])

    def windows(self):
        """The playback windows (remote or local) in the order of their numbers, each as {"rect", "video"
        (its render surface), "window", "datetime", "speed" (its title's texts)}. The speed label is also
        named "datetime" and stands right of the time."""
        out = []
        for v in self.cls("Widget_Playback_Video") + self.cls("Widget_LocalPlayback_Video"):
            kids = [w for w in self.ws if w is not v and self.inside(v, w)]

            def named_in(name):
                return sorted((w for w in kids if w.get("objectName") == name), key=lambda w: w["x"])
            dates = named_in("datetime") + [{}, {}]
            out.append({"rect": v, "video": (named_in("video") + [None])[0],
                        "window": "".join(w.get("text", "") for w in named_in("window")),
                        "datetime": dates[0].get("text", ""), "speed": dates[1].get("text", "")})
        return sorted(out, key=lambda d: int("0" + "".join(c for c in d["window"] if c.isdigit())))

    def dialogs(self):
        """The client's dialog windows, the framed ones and Qt's own."""
        return [w for w in self.ws if w.get("top") and w["className"] in ("Dialog_Base", "QFileDialog", "QMessageBox")]

    def page_buttons(self):
        """The page's own push buttons named "tablebtn" (not the status bar's), left to right."""
        return sorted((w for w in self.named("tablebtn", "QPushButton") if 78 < w["y"] < 860), key=lambda w: w["x"])


def first(ws, name, text=""):
    return next((w for w in visible(ws) if w.get("objectName") == name and (not text or w.get("text") == text)),
                None)


def of_class(ws, what, cls, name=""):
    for w in visible(ws):
        if w.get("className") != cls or (name and w.get("objectName") != name):
            continue
        if what == "center":
            return answer(mid(w))
        if what == "size":
            return answer("%dx%d" % (w["width"], w["height"]))
        if what == "top":
            cells = w.get("cells", [])
            if cells:
                return answer("\t".join(cells[0]))
        elif what.startswith("row:"):
            rows = [r for r in w.get("cells", []) if len(r) > 1 and r[1] == what[4:]]
            if rows:
                return answer("\t".join(rows[0]))
        elif what == "rows":
            return answer(len(w.get("cells", [])))
        else:
            sys.exit("e2e_dump.py of-class: unknown %s" % what)
    return 1


def inside_of(ws, args):
    import argparse
    parser = argparse.ArgumentParser(prog="e2e_dump.py in")
    parser.add_argument("outer")
    parser.add_argument("name")
    parser.add_argument("--nth", type=int, default=1)
    parser.add_argument("--order", choices=("dump", "x", "rows"), default="dump")
    parser.add_argument("--count", type=int)
    parser.add_argument("--text", action="store_true")
    parser.add_argument("--indicator", action="store_true")
    a = parser.parse_args(args)
    outers = [w for w in visible(ws) if w.get("objectName") == a.outer]
    if a.order != "dump":
        outers = outers[:1]
    for outer in outers:
        found = [w for w in visible(ws) if w.get("objectName") == a.name and Namespace.inside(outer, w)]
        if a.order == "x":
            found.sort(key=lambda w: w["x"])
        elif a.order == "rows":
            found.sort(key=lambda w: (w["y"], w["x"]))
        if a.count is not None and len(found) != a.count:
            sys.exit("%d %s in %s" % (len(found), a.name, a.outer))
        if len(found) < a.nth:
            continue
        w = found[a.nth - 1]
        if a.text:
            return answer(w.get("text", ""))
        if a.indicator:
            # A box takes a press on its indicator at its left, not on the rest of its width.
            return answer("%d %d" % (w["x"] + min(8, w["width"] // 2), w["y"] + w["height"] // 2))
        return answer(mid(w))
    return 1


def calendar_button(ws, day, before=False):
    buttons = [w for w in visible(ws) if w.get("className") == "KxCalendarButton"]
    texts = [b.get("text") for b in buttons]
    if "1" not in texts:
        return None
    first_day = texts.index("1")
    part = buttons[:first_day] if before else buttons[first_day:]
    texts = [b.get("text") for b in part]
    return part[texts.index(day)] if day in texts else None


def calendar_day(ws, day, before):
    b = calendar_button(ws, day, before)
    return answer(b and "%d %d %d %d" % (b["x"], b["y"], b["width"], b["height"]))


# The record mark's colour (the default look's).
RECORD_MARK = (255, 85, 0)


def calendar_mark(ws, shot, day):
    """The mark is a triangle over the last third of the button's bottom and right edges: a square well
    inside it, off the edge pixels, must be all of its colour."""
    b = calendar_button(ws, day)
    if b is None:
        return 1
    width, _, pixels = read_ppm(shot)
    side = max(2, min(b["width"], b["height"]) // 8)
    right, bottom = b["x"] + b["width"] - 2, b["y"] + b["height"] - 2
    seen = {tuple(pixels[((y * width) + x) * 3:((y * width) + x) * 3 + 3])
            for y in range(bottom - side, bottom) for x in range(right - side, right)}
    return 0 if seen == {RECORD_MARK} else 1


def read_ppm(path):
    """A binary 8-bit PPM as (width, height, pixels)."""
    header = open(path, "rb").read().split(b"\n", 3)
    width, height = map(int, header[1].split())
    return width, height, header[3]


def shot_query(cmd, ws, shot):
    width, _, pixels = read_ppm(shot)

    def pixel(x, y):
        o = (y * width + x) * 3
        return tuple(pixels[o:o + 3])
    if cmd.startswith("timeline"):
        t = next((w for w in ws if w.get("className") in ("Widget_Playback_TimeCtrl", "Widget_LocalPlayback_TimeCtrl")),
                 None)
        if t is None:
            return 1
        left, right = t["x"] + 120, t["x"] + t["width"] - 83

        def at(x):
            return "%.3f" % ((x - left) / (right - left))
        if cmd == "timeline-rows":
            for r in range(4):
                y = t["y"] + 30 + 25 * r + 10
                runs, start = [], None
                for x in range(left, right + 1):
                    red, green, blue = pixel(x, y)
                    filled = green > 150 and red < 120 and blue < 120
                    if filled and start is None:
                        start = x
                    if not filled and start is not None:
                        runs.append("%s-%s" % (at(start), at(x)))
                        start = None
                print(" ".join(runs))
            return 0

        def kind_of(r, g, b):
            if g > 200 and r < 80 and b < 80:
                return "normal"
            if r > 200 and g > 200 and b < 80:
                return "motion"
            if r > 200 and g < 80 and b < 80:
                return "alarm"
            return None
        y = t["y"] + 30 + 10
        runs, start, kind = [], None, None
        for x in range(left, right + 2):
            k = kind_of(*pixel(x, y)) if x <= right else None
            if k != kind:
                if kind is not None:
                    runs.append("%s %s-%s" % (kind, at(start), at(x)))
                start, kind = x, k
        print("\n".join(runs))
        return 0
    view = next((w for w in ws if w.get("className") == "QTableView"), None)
    if view is None:
        return 1
    if cmd == "table-progress":
        import collections

        def middle(rect):
            x, y, w, h = rect
            return [pixel(c, y + h // 2) for c in range(x, x + w)]
        running = [k for k, c in enumerate(view["cells"]) if c[4] == ""]
        if len(running) != 1:
            return 1
        cell = middle(view["rects"][running[0]][4])
        others = {p for k, c in enumerate(view["cells"]) if c[4] != "" for p in middle(view["rects"][k][4])}
        coloured = [p for p in cell if max(p) - min(p) > 60]
        if not coloured:
            return 1
        chunk = collections.Counter(coloured).most_common(1)[0][0]
        run = longest = 0
        for p in cell:
            run = run + 1 if p == chunk else 0
            longest = max(longest, run)
        return 0 if chunk not in others and longest >= 3 else 1

    def blue(rect):
        # The part of the cell the view shows: the column may run past its right edge.
        x, y, w, h = rect
        right = min(x + w, view["x"] + view["width"])
        return sum(1 for r in range(y, y + h) for c in range(x, right) if pixel(c, r) == (0, 0, 255))
    print(" ".join("%d" % blue(r[5]) for r in view["rects"]))
    return 0


def legible(png, meta, dump):
    """Every enabled text widget of the dump inside the shot's window and below its title bar (the bar's own
    look is the frame's matter) reads against its background at 4.5:1 or more: the commonest colour of its
    rectangle is the background, the colour of at least 3 pixels that stands out most the text."""
    import subprocess
    import numpy as np
    shot = json.load(open(meta))
    win = shot["window"]
    raw = subprocess.run(["convert", png, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    img = np.frombuffer(raw, np.uint8).reshape(win["height"], win["width"], 3)
    def lum(c):
        c = np.asarray(c, float) / 255.0
        c = np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4)
        return 0.2126 * c[..., 0] + 0.7152 * c[..., 1] + 0.0722 * c[..., 2]
    bars = [w for w in shot["widgets"] if w.get("className") == "TitleBar"]
    top = max((b["y"] + b["height"] for b in bars), default=win["y"])
    checked, bad = 0, []
    for line in open(dump):
        w = json.loads(line)
        text = w.get("text", "")
        if "end" in w or not isinstance(text, str) or not text.strip() or not w.get("enabled", True):
            continue
        if w.get("className") not in ("QLabel", "QPushButton", "QCheckBox", "QRadioButton", "QToolButton",
                                      "HomeToolButtonText", "KxPushButton", "QComboBox", "KXComboBox"):
            continue
        x, y, wd, ht = w["x"] - win["x"], w["y"] - win["y"], w["width"], w["height"]
        if wd < 4 or ht < 4 or w["y"] < top or x < 0 or y < 0 or x + wd > win["width"] or y + ht > win["height"]:
            continue
        area = img[y:y + ht, x:x + wd].reshape(-1, 3)
        colours, counts = np.unique(area, axis=0, return_counts=True)
        back = colours[counts.argmax()]
        seen = colours[counts >= 3]
        lb, ls = lum(back), lum(seen)
        ratio = ((np.maximum(lb, ls) + 0.05) / (np.minimum(lb, ls) + 0.05)).max()
        checked += 1
        if ratio < 4.5:
            bad.append("%s %s \"%s\": %.2f:1" % (w.get("className"), w.get("objectName"), text, ratio))
    if bad or checked == 0:
        sys.exit("%d texts checked; illegible: %s" % (checked, "; ".join(bad)))
    print("%d texts legible" % checked)


def answer(value):
    if value is None or value is False:
        return 1
    print(value if value is not True else "")
    return 0


def command(cmd, path, args):
    if cmd == "center":
        w = first(load(path), args[0], args[1] if len(args) > 1 else "")
        return answer(w and mid(w))
    if cmd == "center-any":
        text = args[1] if len(args) > 1 else None
        w = next((w for w in visible(load(path)) if args[0] in (w.get("objectName"), w.get("className"))
                  and (text is None or w.get("text") == text)), None)
        return answer(w and mid(w))
    if cmd == "text":
        w = next((w for w in load(path) if w.get("objectName") == args[0]), None)
        return answer(w and w.get("text", ""))
    if cmd == "shown-text":
        w = first(load(path), args[0])
        return answer(w and w.get("text", ""))
    if cmd == "field":
        w = first(load(path), args[0])
        return answer(w and json.dumps(w.get(args[1])))
    if cmd == "enabled":
        w = first(load(path), args[0], args[1] if len(args) > 1 else "")
        return 0 if w and w.get("enabled") else 1
    if cmd == "leftmost":
        ws = [w for w in visible(load(path)) if w.get("className") == args[0]]
        return answer(mid(min(ws, key=lambda w: w["x"])) if ws else None)
    if cmd == "row":
        left = int(args[2]) if len(args) > 2 else None
        for w in visible(load(path)):
            if w.get("objectName") != args[0]:
                continue
            for cells, rects in zip(w.get("cells", []), w.get("rects", [])):
                if cells and cells[0] == args[1]:
                    x, y, width, height = rects[0]
                    return answer("%d %d" % (x + (width // 2 if left is None else left), y + height // 2))
        return 1
    if cmd == "tab":
        for w in visible(load(path)):
            for t in w.get("tabs", []):
                if t["text"] == args[0]:
                    return answer(mid(t))
        return 1
    if cmd == "rect":
        w = first(load(path), args[0])
        return answer(w and "%d %d %d %d" % (w["x"], w["y"], w["width"], w["height"]))
    if cmd == "count":
        return answer(sum(1 for w in visible(load(path)) if w.get("className") == args[0]))
    if cmd == "of-class":
        return of_class(load(path), *args)
    if cmd == "in":
        return inside_of(load(path), args)
    if cmd in ("cell", "row-buttons"):
        view = next((w for w in visible(load(path)) if args[0] in (w.get("objectName"), w.get("className"))), None)
        key_column, key, column = int(args[1]), args[2], int(args[3])
        for cells, rects in zip(view.get("cells", []), view.get("rects", [])) if view else []:
            if cells[key_column] == key:
                if cmd == "cell":
                    return answer(cells[column] or None)
                x, y, w, h = rects[column]
                size, spacing = 25, 5
                left = x + (w - size * 3 - spacing * 2) // 2
                return answer("%d %d" % (left + (int(args[4]) - 1) * (size + spacing) + size // 2, y + h // 2))
        return 1
    if cmd == "calendar-day":
        return calendar_day(load(path), args[0], len(args) > 1 and args[1] == "before")
    if cmd == "calendar-mark":
        return calendar_mark(load(path), args[0], args[1])
    if cmd in ("timeline-rows", "timeline-kinds", "table-progress", "table-blue"):
        return shot_query(cmd, visible(load(path)), args[0])
    if cmd == "legible":
        return legible(path, *args)
    if cmd == "tree-groups":
        for w in load(path):
            if w.get("objectName") == args[0]:
                groups = {}
                current = None
                for cells, icon in zip(w["cells"], w["icons"]):
                    if icon.startswith("grp"):
                        current = cells[0]
                        groups[current] = [icon]
                    elif current is not None:
                        groups[current].append(icon)
                return answer(json.dumps(groups, sort_keys=True))
        return 1
    if cmd == "shot-has":
        missing = set(args) - {w.get("objectName") for w in shot_widgets(path)}
        if missing:
            sys.exit("the PageShot lacks %s" % sorted(missing))
        return 0
    if cmd == "shot-width":
        w = next((w for w in shot_widgets(path) if w.get("objectName") == args[0]), None)
        return answer(w and w["width"])
    if cmd in ("eval", "find"):
        names = Namespace(visible(load(path)))
        sys.argv = [sys.argv[0], path] + args  # the expression's own arguments are sys.argv[3:]
        try:
            value = eval(args[0], names)
        except (IndexError, KeyError):
            if cmd == "eval":
                raise
            return 1  # what it looks for does not show (yet)
        return 1 if cmd == "find" and value == [] else answer(value)
    if cmd == "where":
        for w in load(path):
            if eval(args[0], {"w": w}):
                return answer(mid(w))
        return 1
    sys.exit("e2e_dump.py: unknown command %s" % cmd)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    sys.exit(command(sys.argv[1], sys.argv[2], sys.argv[3:]))
