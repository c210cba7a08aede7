#!/usr/bin/env python3
"""Lays pictures out on one sheet, enlarged, for looking at them:

    preview.py [-s SCALE] OUT.png PNG...
"""

import sys

sys.dont_write_bytecode = True  # keep the source tree free of caches
import canvas as C


def main():
    args = sys.argv[1:]
    scale = 3
    if args[0] == "-s":
        scale, args = int(args[1]), args[2:]
    out, paths = args[0], args[1:]
    pics = [C.read_png(p) for p in paths]
    width = 1600
    x = y = 0
    row_h = 0
    places = []
    for pic in pics:
        w, h = pic.width * scale + 8, pic.height * scale + 8
        if x + w > width:
            x, y, row_h = 0, y + row_h, 0
        places.append((x, y))
        x += w
        row_h = max(row_h, h)
    sheet = C.Canvas(width, y + row_h, C.DARK_GREY)
    for pic, (px, py) in zip(pics, places):
        sheet.rect(px + 2, py + 2, px + pic.width * scale + 5, py + pic.height * scale + 5, 0)
        for j in range(pic.height):
            for i in range(pic.width):
                c = pic.get(i, j)
                if c:
                    sheet.rect(px + 4 + i * scale, py + 4 + j * scale,
                               px + 3 + (i + 1) * scale, py + 3 + (j + 1) * scale, c)
    C.write_png(out, sheet)


if __name__ == "__main__":
    main()
