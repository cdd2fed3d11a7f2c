#!/usr/bin/env python3
"""Checks a screenshot of the live view's 3x3 grid: the ONVIF camera's still colour bars in one cell, moving
or textured video in the cells that play the device's channels, and empty cells elsewhere.

    liveview_cells.py SHOT.ppm BARS_CELL VIDEO_CELLS EMPTY_CELLS

Cells are numbered row by row from 0; VIDEO_CELLS and EMPTY_CELLS are comma-separated. The cell of the
bars gives the grid: its width and height are found from the bars, the other cells lie beside it at the
same pitch. Prints what it found and exits 0 when every cell is as expected, 1 otherwise.
"""
import sys

# 100% colour bars, left to right.
BARS = [(255, 255, 255), (255, 255, 0), (0, 255, 255), (0, 255, 0), (255, 0, 255), (255, 0, 0), (0, 0, 255)]
NEAR = 60  # per component, after the client's scaling and the encoder's losses


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    parts = []
    pos = 0
    while len(parts) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        parts.append(data[pos:end])
        pos = end
    pos += 1
    if parts[0] != b"P6" or int(parts[3]) != 255:
        sys.exit("not a binary 8-bit PPM")
    return int(parts[1]), int(parts[2]), data[pos:]


def near(p, q):
    return all(abs(a - b) <= NEAR for a, b in zip(p, q))


def bars_in_row(width, pixels, y):
    """(left, right) of the seven bars in row y, or None."""
    row = [tuple(pixels[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)]
    runs = []  # (colour index, start, end)
    x = 0
    while x < width:
        match = next((i for i, c in enumerate(BARS) if near(row[x], c)), None)
        start = x
        while x < width and match is not None and near(row[x], BARS[match]):
            x += 1
        if match is None:
            x += 1
            continue
        if x - start >= 8:
            runs.append((match, start, x))
    for i in range(len(runs) - 6):
        seq = runs[i:i + 7]
        if [r[0] for r in seq] == list(range(7)):
            widths = [r[2] - r[1] for r in seq]
            if max(widths) - min(widths) <= max(6, max(widths) // 4):
                return seq[0][1], seq[6][2]
    return None


def region_spread(width, pixels, x0, y0, x1, y1):
    """Mean absolute deviation of the luma of a cell's inner part."""
    values = []
    for y in range(y0, y1, 3):
        for x in range(x0, x1, 3):
            o = (y * width + x) * 3
            values.append((pixels[o] * 299 + pixels[o + 1] * 587 + pixels[o + 2] * 114) // 1000)
    if not values:
        return 0.0
    mean = sum(values) / len(values)
    return sum(abs(v - mean) for v in values) / len(values)


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    width, height, pixels = read_ppm(sys.argv[1])
    bars_cell = int(sys.argv[2])
    video = [int(c) for c in sys.argv[3].split(",") if c]
    empty = [int(c) for c in sys.argv[4].split(",") if c]
    rows = [(y, bars_in_row(width, pixels, y)) for y in range(0, height, 2)]
    rows = [(y, span) for y, span in rows if span]
    if not rows:
        print("no colour bars on the screen")
        return 1
    # The bars' rows: the longest block of rows with about the same span.
    left, right = rows[len(rows) // 2][1]
    top = min(y for y, s in rows if abs(s[0] - left) <= 4 and abs(s[1] - right) <= 4)
    bottom = max(y for y, s in rows if abs(s[0] - left) <= 4 and abs(s[1] - right) <= 4)
    cell_w = right - left
    # The still picture's upper two thirds are the seven bars (smpte100).
    cell_h = int((bottom - top) * 3 / 2)
    print(f"bars at x {left}-{right}, y {top}-{bottom}: cell about {cell_w}x{cell_h}")
    col0, row0 = bars_cell % 3, bars_cell // 3
    ok = True
    for cell in video + empty:
        col, row = cell % 3, cell // 3
        x0 = left + (col - col0) * cell_w + cell_w // 6
        y0 = top + (row - row0) * cell_h + cell_h // 6
        x1, y1 = x0 + cell_w * 2 // 3, y0 + cell_h * 2 // 3
        if x0 < 0 or y0 < 0 or x1 > width or y1 > height:
            print(f"cell {cell}: outside the screen")
            ok = False
            continue
        spread = region_spread(width, pixels, x0, y0, x1, y1)
        want_video = cell in video
        good = spread > 8 if want_video else spread < 3
        print(f"cell {cell}: spread {spread:.1f} ({'video' if want_video else 'empty'}: {'ok' if good else 'WRONG'})")
        ok = ok and good
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
