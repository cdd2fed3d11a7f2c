#!/usr/bin/python3
"""Checks a screenshot of the live view's grid cell by cell against what each cell must show.

    liveview_cells.py SHOT.ppm WIDGETS.json ONVIF.rgb EXPECTED

SHOT.ppm is the root window as a binary 8-bit PPM; WIDGETS.json the probe's widget dump taken with it, whose
visible "VideoScreen" widgets are the cells' render surfaces, numbered row by row from the top left; ONVIF.rgb the
RTSP server's still picture (--write-pattern, 640x360 RGB). EXPECTED gives each cell, comma-separated, in that
order: "onvif" (the still bars), "devsim:N" (the bars of devsim's channel N; the band below them moves, so
only the bars count) or "empty" (one plain colour).

A picture cell is compared with every candidate scaled to the cell (PSNR over the bars' rows): the expected one
must match and be clearly the best, so that devsim's first channel, whose first seven bars are the same
colours, is not taken for the camera. Prints a line per cell; exits 0 when every cell is as expected.
"""
import json
import sys

import numpy as np

SIZE = (360, 640)  # the pictures of both sources
# devsim's bars, left to right; channel N starts the row at bar N.
DEVSIM_BARS = [(255, 255, 255), (255, 255, 0), (0, 255, 255), (0, 255, 0),
               (255, 0, 255), (255, 0, 0), (0, 0, 255), (0, 0, 0)]
MATCH_DB = 20.0     # scaling, the encoders and the client's colour conversion lose some
MARGIN_DB = 6.0     # over the next best candidate
EMPTY_SPREAD = 3.0  # luma standard deviation of a plain cell


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or int(fields[3]) != 255:
        sys.exit("not a binary 8-bit PPM: %r" % fields)
    width, height = int(fields[1]), int(fields[2])
    return np.frombuffer(data, np.uint8, width * height * 3, pos + 1).reshape(height, width, 3)


def devsim_picture(channel):
    """devsim's channel picture; only its bars (the upper two thirds) are compared."""
    height, width = SIZE
    picture = np.zeros((height, width, 3), np.uint8)
    for bar in range(8):
        picture[:, bar * width // 8:(bar + 1) * width // 8] = DEVSIM_BARS[(bar + channel) % 8]
    return picture


def scaled(picture, height, width):
    """Nearest-neighbour scaling, which is enough for flat bars."""
    rows = (np.arange(height) * picture.shape[0] // height).clip(0, picture.shape[0] - 1)
    cols = (np.arange(width) * picture.shape[1] // width).clip(0, picture.shape[1] - 1)
    return picture[rows][:, cols]


def psnr(a, b):
    mse = np.mean((a.astype(np.float64) - b.astype(np.float64)) ** 2)
    return 99.0 if mse == 0 else 10 * np.log10(255.0 ** 2 / mse)


def bars_band(picture):
    """The rows within the bars of both sources, away from the edges, where scaling blurs."""
    height, width = picture.shape[:2]
    return picture[height // 20:height * 3 // 5, width // 40:width - width // 40]


def cells_of(dump):
    cells = []
    with open(dump) as f:
        for line in f:
            widget = json.loads(line)
            if widget.get("className") == "VideoScreen" and widget["width"] > 16 and widget["height"] > 16:
                cells.append((widget["y"], widget["x"], widget["width"], widget["height"]))
    # Row by row: cells of one row share their top.
    return sorted(set(cells))


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    shot = read_ppm(sys.argv[1])
    cells = cells_of(sys.argv[2])
    onvif = np.fromfile(sys.argv[3], np.uint8).reshape(SIZE[0], SIZE[1], 3)
    expected = sys.argv[4].split(",")
    candidates = {"onvif": onvif}
    candidates.update({"devsim:%d" % n: devsim_picture(n) for n in range(8)})
    if len(cells) != len(expected):
        print("%d cells on the screen, %d expected" % (len(cells), len(expected)))
        return 1
    ok = True
    for index, ((y, x, width, height), want) in enumerate(zip(cells, expected)):
        region = shot[y:y + height, x:x + width]
        if region.shape[:2] != (height, width):
            print("cell %d: outside the screen" % index)
            ok = False
            continue
        luma = region.astype(np.float64) @ np.array([0.299, 0.587, 0.114])
        spread = float(luma.std())
        if want == "empty":
            good = spread < EMPTY_SPREAD
            print("cell %d at %d,%d %dx%d: spread %.1f (empty: %s)" % (index, x, y, width, height, spread,
                                                                       "ok" if good else "WRONG"))
            ok = ok and good
            continue
        scores = {name: psnr(bars_band(region), bars_band(scaled(picture, height, width)))
                  for name, picture in candidates.items()}
        best = sorted(scores, key=scores.get, reverse=True)
        runner_up = next(name for name in best if name != want)
        good = scores.get(want, 0) >= MATCH_DB and scores[want] >= scores[runner_up] + MARGIN_DB
        if good and want == "onvif":
            # The still picture as a whole, the band under the bars too.
            whole = psnr(region, scaled(onvif, height, width))
            good = whole >= MATCH_DB - 2
            scores["onvif (whole)"] = whole
        print("cell %d at %d,%d %dx%d: %s %.1f dB, best other %s %.1f dB%s (%s)" % (
            index, x, y, width, height, want, scores.get(want, 0), runner_up, scores[runner_up],
            ", whole %.1f dB" % scores["onvif (whole)"] if "onvif (whole)" in scores else "",
            "ok" if good else "WRONG"))
        ok = ok and good
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
