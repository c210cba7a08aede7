#!/usr/bin/env python3
"""Draws rooms of the labyrinth as the game draws them, for looking at them:

    render_rooms.py OUT.png ROOM...      (rooms side by side, at half size)
"""

import sys

sys.dont_write_bytecode = True  # keep the source tree free of caches
import canvas as C
import labyrinth_check as check
import make_labyrinth


def main():
    out, rooms = sys.argv[1], [int(a) for a in sys.argv[2:]]
    grids = make_labyrinth.codes(make_labyrinth.build())
    pics = check.Pictures()
    per_row = 3
    sheet = C.Canvas(per_row * 330, ((len(rooms) + per_row - 1) // per_row) * 250, C.DARK_GREY)
    for i, room in enumerate(rooms):
        ras = check.draw(pics, grids[room], (1, 1, 1, 1), room)
        x0, y0 = (i % per_row) * 330 + 5, (i // per_row) * 250 + 5
        for y in range(0, 480, 2):
            for x in range(0, 640, 2):
                sheet.set(x0 + x // 2, y0 + y // 2, ras[y * 640 + x])
        sheet.text(x0 + 4, y0 + 2, str(room), C.font("Lat15-TerminusBold16"), C.WHITE)
    C.write_png(out, sheet)


if __name__ == "__main__":
    main()
