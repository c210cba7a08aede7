#!/usr/bin/env python3
"""Draws the game's 28 pictures into assets/sprites/ as indexed PNGs.

    tools/art/make_pictures.py [OUTDIR]

Colour rules that keep the game's exclusive-or drawing clean:
- the orb is drawn in red (4) alone, and nothing it can pass over loses all its pixels:
  walls use only colours without the red bit, so an orb gliding along a wall (drawn with
  or, taken off with exclusive or) leaves the wall exactly as it was;
- the tank uses only green, dark grey and light green (no red bit either), so tank and orb
  overlapping leave no stray pixels behind;
- every wall and door fills its 50 x 50 cell with coloured pixels, so no colour probe can
  slip into it.
"""

import os
import sys

sys.dont_write_bytecode = True  # keep the source tree free of caches
import canvas as C
from canvas import Canvas

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_OUT = os.path.normpath(os.path.join(HERE, "..", "..", "assets", "sprites"))

SMALL = C.font("Lat15-Terminus12x6")
TEXT14 = C.font("Lat15-TerminusBold14")
TEXT16 = C.font("Lat15-TerminusBold16")
BIG = C.font("Lat15-TerminusBold32x16")

CELL = 50
ORB_COLOUR = C.RED
TANK_COLOURS = {C.BLACK, C.GREEN, C.DARK_GREY, C.LIGHT_GREEN}


# --- tank ----------------------------------------------------------------------------------

def tank_north():
    c = Canvas(41, 41)
    # Treads: dark grey belts with light-green link plates, every fourth row a groove.
    for x0 in (2, 30):
        c.rect(x0, 3, x0 + 8, 38, C.DARK_GREY)
        for y in range(5, 38, 4):
            c.rect(x0 + 1, y, x0 + 7, y, C.BLACK)
        c.rect(x0, 3, x0, 38, C.GREEN)
        c.rect(x0 + 8, 3, x0 + 8, 38, C.GREEN)
        for y in (6, 14, 22, 30):
            c.rect(x0 + 3, y + 1, x0 + 5, y + 2, C.LIGHT_GREEN)
    # Hull between the treads, lit from the top left.
    c.bevel(11, 7, 29, 36, C.GREEN, C.LIGHT_GREEN, C.DARK_GREY)
    c.rect(13, 33, 27, 34, C.DARK_GREY)  # engine deck
    for x in (14, 18, 22, 26):
        c.rect(x, 33, x + 1, 34, C.BLACK)
    # Turret and gun pointing north.
    c.disc(20, 21, 7.5, C.DARK_GREY)
    c.disc(20, 21, 6.5, C.LIGHT_GREEN)
    c.disc(20.5, 21.5, 4.5, C.GREEN)
    c.rect(19, 21, 21, 23, C.LIGHT_GREEN)  # hatch
    c.rect(19, 0, 21, 14, C.LIGHT_GREEN)
    c.rect(21, 1, 21, 14, C.GREEN)
    c.rect(18, 0, 22, 2, C.DARK_GREY)  # muzzle brake
    return c


def tanks():
    north = tank_north()
    east = north.rotated()
    south = east.rotated()
    west = south.rotated()
    return {"tankn": north, "tanke": east, "tanks": south, "tankw": west}


# --- orb -----------------------------------------------------------------------------------

def orb():
    """A spiked red sphere with an angry black face: red alone, shaded by black dither."""
    import math
    c = Canvas(41, 41)
    cx = cy = 20
    for k in range(8):
        a = k * math.pi / 4 + math.pi / 8
        tip = (cx + 0.5 + 20 * math.cos(a), cy + 0.5 + 20 * math.sin(a))
        left = (cx + 0.5 + 13 * math.cos(a - 0.3), cy + 0.5 + 13 * math.sin(a - 0.3))
        right = (cx + 0.5 + 13 * math.cos(a + 0.3), cy + 0.5 + 13 * math.sin(a + 0.3))
        c.polygon([left, tip, right], ORB_COLOUR)
    c.disc(cx, cy, 15.5, C.BLACK)
    c.disc(cx, cy, 14.5, ORB_COLOUR)
    # The shadowed lower right: a dither that thickens towards the rim.
    for y in range(41):
        for x in range(41):
            d = math.hypot(x - cx, y - cy)
            lit = (x - cx) + (y - cy)
            if d <= 14.5 and lit > 4:
                if (d > 12.5 and (x + y) % 2 == 0) or (d > 10.5 and lit > 12 and x % 2 == 0
                                                         and y % 2 == 0):
                    c.set(x, y, C.BLACK)
    # Two slanted, angry eyes: black with red pupils.
    for side in (-1, 1):
        inner = cx + side * 2
        outer = cx + side * 11
        c.polygon([(inner + 0.5, 18), (outer + 0.5, 13), (outer + 0.5, 22), (inner + 0.5, 22)],
                  C.BLACK)
        px = cx + side * 7
        c.rect(min(px, px + side), 19, max(px, px + side), 20, ORB_COLOUR)
    # A jagged grin.
    points = []
    for i in range(9):
        points.append((11 + i * 2.4, 27 if i % 2 == 0 else 30))
    for (x0, y0), (x1, y1) in zip(points, points[1:]):
        c.line(int(x0), y0, int(x1), y1, C.BLACK)
        c.line(int(x0), y0 + 1, int(x1), y1 + 1, C.BLACK)
    return c


# --- walls ---------------------------------------------------------------------------------

def bricks(horizontal, face, light, mortar, shade):
    """Courses of bricks that run on seamlessly into the next cell of the same kind."""
    c = Canvas(CELL, CELL, mortar)
    course, length = 10, 25
    for row in range(CELL // course):
        y0 = row * course
        offset = 0 if row % 2 == 0 else length // 2 + 1
        for k in range(-1, CELL // length + 2):
            x0 = k * length - offset
            x1 = x0 + length - 2
            y1 = y0 + course - 2
            c.rect(max(x0, 0), y0, min(x1, CELL - 1), y1, face)
            c.rect(max(x0, 0), y0, min(x1, CELL - 1), y0, light)
            if x0 >= 0:
                c.rect(x0, y0, x0, y1, light)
            c.rect(max(x0 + 1, 0), y1, min(x1, CELL - 1), y1, shade)
    # Pits in the brick faces, spaced so that a run of cells looks worn, not printed.
    for (x, y) in ((7, 4), (31, 13), (18, 24), (42, 35), (9, 44), (36, 3)):
        c.set(x, y, shade)
        c.set(x + 1, y, shade)
    if not horizontal:
        c = c.rotated()
    return c


def stone_block(face, light, dark, accent):
    """A single dressed block with a deep bevel and a carved square."""
    c = Canvas(CELL, CELL, dark)
    c.bevel(0, 0, CELL - 1, CELL - 1, face, light, dark, depth=3)
    c.outline(11, 11, 38, 38, dark)
    c.outline(12, 12, 37, 37, light)
    c.rect(13, 13, 36, 36, face)
    c.rect(19, 19, 30, 30, accent)
    c.outline(19, 19, 30, 30, dark)
    return c


def steel_block(face, light, dark, rivet):
    c = Canvas(CELL, CELL, dark)
    c.bevel(0, 0, CELL - 1, CELL - 1, face, light, dark, depth=2)
    for y in (16, 33):
        c.rect(2, y, CELL - 3, y, dark)
        c.rect(2, y + 1, CELL - 3, y + 1, light)
    for (x, y) in ((6, 6), (42, 6), (6, 42), (42, 42), (24, 24)):
        c.rect(x, y, x + 2, y + 2, rivet)
        c.set(x + 2, y + 2, dark)
    return c


def jagged(base, rock, light, dark, seed):
    """An old broken block: a rough stone with a jagged outline and cracks on a dark bed,
    and saw teeth round the rim that the treads catch on."""
    import math
    import random
    rnd = random.Random(seed)
    c = Canvas(CELL, CELL, base)
    points = []
    n = 16
    for k in range(n):
        a = 2 * math.pi * k / n + rnd.uniform(-0.1, 0.1)
        r = (23 if k % 2 == 0 else 16) + rnd.uniform(-2, 2)
        points.append((24.5 + r * math.cos(a), 24.5 + r * math.sin(a)))
    c.polygon(points, rock)
    for (xa, ya), (xb, yb) in zip(points, points[1:] + points[:1]):
        # Edges that face the light (up and left) are lit, the others shaded.
        nx, ny = (yb - ya), -(xb - xa)
        colour = light if nx + ny < 0 else dark
        c.line(int(xa), int(ya), int(xb), int(yb), colour)
    for _ in range(3):
        x, y = 24.0, 24.0
        a = rnd.uniform(0, 2 * math.pi)
        for _ in range(5):
            a += rnd.uniform(-0.9, 0.9)
            nx, ny = x + 4 * math.cos(a), y + 4 * math.sin(a)
            c.line(int(x), int(y), int(nx), int(ny), dark)
            x, y = nx, ny
    for i in range(0, CELL, 8):
        c.polygon([(i, 0), (i + 4, 5), (i + 8, 0)], dark)
        c.polygon([(i, CELL), (i + 4, CELL - 5), (i + 8, CELL)], dark)
        c.polygon([(0, i), (5, i + 4), (0, i + 8)], dark)
        c.polygon([(CELL, i), (CELL - 5, i + 4), (CELL, i + 8)], dark)
    return c


def walls():
    return {
        # Blue dungeon stone and green-grey slate, each as horizontal and vertical courses.
        "hwall01": bricks(True, C.BLUE, C.LIGHT_BLUE, C.DARK_GREY, C.DARK_GREY),
        "vwall01": bricks(False, C.BLUE, C.LIGHT_BLUE, C.DARK_GREY, C.DARK_GREY),
        "hwall02": bricks(True, C.CYAN, C.LIGHT_CYAN, C.DARK_GREY, C.BLUE),
        "vwall02": bricks(False, C.CYAN, C.LIGHT_CYAN, C.DARK_GREY, C.BLUE),
        "sqwall01": stone_block(C.LIGHT_BLUE, C.LIGHT_CYAN, C.BLUE, C.DARK_GREY),
        "sqwall02": steel_block(C.DARK_GREY, C.LIGHT_CYAN, C.BLUE, C.LIGHT_CYAN),
        "sqwall03": jagged(C.DARK_GREY, C.GREEN, C.LIGHT_GREEN, C.BLUE, 3),
        "sqwall04": jagged(C.DARK_GREY, C.CYAN, C.LIGHT_CYAN, C.BLUE, 4),
    }


# --- keys, doors, exit ---------------------------------------------------------------------

# Key set by set: key file, door file, colour, shade, symbol on bow and door.
KEY_SETS = [
    ("key02", "door_g", C.LIGHT_GREEN, C.GREEN, "circle"),
    ("key03", "door_m", C.LIGHT_CYAN, C.CYAN, "square"),
    ("key01", "door_p", C.LIGHT_MAGENTA, C.MAGENTA, "diamond"),
    ("key04", "door_y", C.YELLOW, C.BROWN, "triangle"),
]


def symbol(c, cx, cy, r, kind, colour):
    if kind == "circle":
        c.disc(cx, cy, r, colour)
    elif kind == "square":
        c.rect(int(cx - r + 0.5), int(cy - r + 0.5), int(cx + r - 0.5), int(cy + r - 0.5),
               colour)
    elif kind == "diamond":
        c.polygon([(cx - r - 1, cy), (cx, cy - r - 1), (cx + r + 1, cy), (cx, cy + r + 1)],
                  colour)
    else:
        c.polygon([(cx - r - 1, cy + r), (cx, cy - r - 1), (cx + r + 1, cy + r)], colour)


def key(colour, shade, kind):
    c = Canvas(CELL, CELL)
    # Bow on the left, shaft to the right, two bits hanging down.
    c.disc(15.5, 24.5, 10, shade)
    c.disc(15, 24, 9, colour)
    symbol(c, 15, 24, 4, kind, C.BLACK)
    c.rect(24, 22, 44, 26, colour)
    c.rect(24, 26, 44, 26, shade)
    c.rect(36, 27, 38, 33, colour)
    c.rect(41, 27, 44, 31, colour)
    c.rect(38, 27, 38, 33, shade)
    c.rect(44, 27, 44, 31, shade)
    c.rect(26, 22, 44, 22, C.WHITE)
    # Sparkles.
    for (x, y) in ((7, 12), (42, 15), (30, 36)):
        c.set(x, y, C.WHITE)
        c.set(x - 1, y, colour)
        c.set(x + 1, y, colour)
        c.set(x, y - 1, colour)
        c.set(x, y + 1, colour)
    return c


def door(colour, shade, kind):
    c = Canvas(CELL, CELL, C.DARK_GREY)
    c.outline(0, 0, CELL - 1, CELL - 1, C.GREY)
    c.rect(4, 4, 45, 45, colour)
    for x in range(10, 45, 7):
        c.rect(x, 4, x, 45, shade)  # planks
    for y in (9, 40):
        c.rect(4, y, 45, y + 1, C.DARK_GREY)  # iron bands
        for x in (7, 24, 41):
            c.set(x, y, C.GREY)
    c.rect(15, 15, 34, 34, C.DARK_GREY)
    c.rect(16, 16, 33, 33, colour)
    symbol(c, 24.5, 21.5, 4, kind, shade)
    # Keyhole.
    c.disc(24.5, 27.5, 2, C.DARK_GREY)
    c.rect(24, 28, 25, 32, C.DARK_GREY)
    return c


def exit_picture():
    c = Canvas(CELL, CELL, C.WHITE)
    # Chequered white and yellow rim, five pixels deep.
    for y in range(CELL):
        for x in range(CELL):
            if min(x, y, CELL - 1 - x, CELL - 1 - y) < 5:
                c.set(x, y, C.WHITE if ((x // 5) + (y // 5)) % 2 == 0 else C.YELLOW)
    c.rect(5, 5, 44, 44, C.BLACK)
    c.outline(5, 5, 44, 44, C.BROWN)
    c.text(13, 7, "EXIT", SMALL, C.YELLOW)
    # An arrow leading through, and stairs.
    c.polygon([(24.5, 19), (33, 28), (28, 28), (28, 34), (21, 34), (21, 28), (16, 28)],
              C.LIGHT_GREEN)
    for k in range(4):
        c.rect(10 + k * 7, 41 - k * 2, 16 + k * 7, 42 - k * 2, C.WHITE)
    return c


# --- frame and status bar ------------------------------------------------------------------

def border():
    """19 x 14, so that the 20 x 15 pitch of the frame leaves a black seam between tiles."""
    c = Canvas(19, 14)
    c.bevel(0, 0, 18, 13, C.GREY, C.WHITE, C.DARK_GREY)
    c.rect(8, 6, 10, 7, C.DARK_GREY)
    c.set(8, 6, C.WHITE)
    return c


def energy():
    """The status bar from x 220 to 502, y 463 to 479: a label, the black trough of the
    strength bar (x 286..409, y 467..473) and a pointer to the key slots at x 503."""
    c = Canvas(283, 17)
    # Rows 0 and 1 lie over the play area: leave them black.
    c.bevel(0, 2, 282, 15, C.GREY, C.WHITE, C.DARK_GREY)
    c.text(4, 3, "STRENGTH", SMALL, C.BLUE)
    c.rect(65, 3, 190, 11, C.DARK_GREY)  # trough rim: x 285..410, y 466..474
    c.rect(66, 4, 189, 10, C.BLACK)      # the bar's own area
    for x in range(66 + 30, 190, 31):    # scale marks under the trough
        c.set(x, 13, C.DARK_GREY)
    c.text(214, 3, "KEYS", SMALL, C.BLUE)
    c.polygon([(244, 5), (250, 8.5), (244, 12)], C.BLUE)
    c.rect(253, 3, 282, 15, C.GREY)
    c.rect(282, 2, 282, 15, C.DARK_GREY)
    return c


# --- title, menu and the room-55 legend ----------------------------------------------------

def scale2x(src):
    """EPX pixel-art doubling: smooths diagonals without blurring colours."""
    out = Canvas(src.width * 2, src.height * 2)
    for y in range(src.height):
        for x in range(src.width):
            p = src.get(x, y)
            a = src.get(x, y - 1) if y > 0 else 0
            b = src.get(x + 1, y) if x + 1 < src.width else 0
            cc = src.get(x - 1, y) if x > 0 else 0
            d = src.get(x, y + 1) if y + 1 < src.height else 0
            e0 = a if (cc == a and cc != d and a != b) else p
            e1 = b if (a == b and a != cc and b != d) else p
            e2 = cc if (d == cc and d != b and cc != a) else p
            e3 = d if (b == d and b != a and d != cc) else p
            out.set(2 * x, 2 * y, e0)
            out.set(2 * x + 1, 2 * y, e1)
            out.set(2 * x, 2 * y + 1, e2)
            out.set(2 * x + 1, 2 * y + 1, e3)
    return out


def logo_word(word, gradient, outline, shadow):
    """The word in the big console font, doubled twice by EPX, shaded top to bottom."""
    top, bottom = 6, 28  # the rows of the glyphs that hold capitals
    mask = Canvas(len(word) * 16, bottom - top)
    for i, ch in enumerate(word):
        for j, row in enumerate(BIG.glyph(ch)[top:bottom]):
            for k in range(16):
                if row & (1 << (15 - k)):
                    mask.set(i * 16 + k, j, 1)
    big = scale2x(scale2x(mask))
    out = Canvas(big.width + 6, big.height + 6)
    for y in range(big.height):
        for x in range(big.width):
            if big.get(x, y):
                for dy in range(4, 7):
                    for dx in range(4, 7):
                        out.set(x + dx, y + dy, shadow)
    for y in range(big.height):
        for x in range(big.width):
            if big.get(x, y):
                for dy in range(0, 3):
                    for dx in range(0, 3):
                        out.set(x + dx, y + dy, outline)
    for y in range(big.height):
        band = gradient[min(len(gradient) - 1, y * len(gradient) // big.height)]
        for x in range(big.width):
            if big.get(x, y):
                out.set(x + 1, y + 1, band)
    return out


def title_picture(word, gradient, outline, shadow, height, scenery):
    c = Canvas(376, height)
    w = logo_word(word, gradient, outline, shadow)
    x0 = (c.width - w.width) // 2
    c.blit(w, x0, 0, transparent=0)
    scenery(c, w.height)
    return c


def title1_scenery(c, h):
    # A row of rivets under the first word, like the frame of the game screen.
    for x in range(20, 356, 12):
        c.rect(x, h + 2, x + 5, h + 4, C.DARK_GREY)
        c.set(x, h + 2, C.GREY)


def title2_scenery(c, h):
    # Marsh water and reeds under the second word, with an orb lurking among them.
    import math
    y = h + 4
    for x in range(0, c.width):
        wave = int(1.5 * math.sin(x / 7.0))
        c.set(x, y + 8 + wave, C.BLUE)
        if x % 3 == 0:
            c.set(x, y + 13 - wave, C.BLUE)
    for k, x in enumerate(range(8, 368, 17)):
        tall = 10 + (k * 7) % 9
        c.line(x, y + 10, x + (k % 3) - 1, y + 10 - tall, C.GREEN)
        c.rect(x + (k % 3) - 2, y + 10 - tall, x + (k % 3) - 1, y + 13 - tall, C.BROWN)
    mini = orb()
    for j in range(0, 41, 2):
        for i in range(0, 41, 2):
            if mini.get(i, j):
                c.set(300 + i // 2, y - 4 + j // 2, C.RED)


def title1():
    return title_picture("QUELL", [C.WHITE, C.YELLOW, C.YELLOW, C.LIGHT_RED, C.RED],
                         C.BROWN, C.DARK_GREY, 100, title1_scenery)


def title2():
    return title_picture("MARSH", [C.LIGHT_CYAN, C.LIGHT_GREEN, C.LIGHT_GREEN, C.GREEN,
                                   C.CYAN], C.BLUE, C.DARK_GREY, 122, title2_scenery)


def keycap(c, x, y, w, label, font=TEXT14, face=C.GREY, pad=2):
    h = font.height + 2 * pad
    c.bevel(x, y, x + w - 1, y + h - 1, face, C.WHITE, C.DARK_GREY)
    tx = x + (w - font.text_width(label)) // 2
    c.text(tx, y + pad, label, font, C.BLACK)
    return h


def arrow_cap(c, x, y, direction):
    size = 18
    c.bevel(x, y, x + size - 1, y + size - 1, C.GREY, C.WHITE, C.DARK_GREY)
    cx, cy = x + 8.5, y + 8.5
    shapes = {
        "up": [(cx - 5, cy + 3), (cx, cy - 4), (cx + 5, cy + 3)],
        "down": [(cx - 5, cy - 3), (cx, cy + 4), (cx + 5, cy - 3)],
        "left": [(cx + 3, cy - 5), (cx - 4, cy), (cx + 3, cy + 5)],
        "right": [(cx - 3, cy - 5), (cx + 4, cy), (cx - 3, cy + 5)],
    }
    c.polygon(shapes[direction], C.BLACK)


def menu():
    """200 wide, put with copy at (220, 140): a blue panel with the four choices."""
    c = Canvas(200, 186, C.BLUE)
    c.outline(0, 0, 199, 185, C.LIGHT_CYAN)
    c.outline(2, 2, 197, 183, C.LIGHT_BLUE)
    title = "MAIN MENU"
    c.text((200 - TEXT16.text_width(title)) // 2, 9, title, TEXT16, C.YELLOW)
    c.rect(20, 29, 179, 29, C.LIGHT_BLUE)
    choices = [("1", "New game"), ("2", "Restore game"), ("3", "The story"), ("4", "Quit")]
    for i, (k, label) in enumerate(choices):
        y = 40 + i * 32
        keycap(c, 28, y, 24, k, TEXT16)
        c.text(64, y + 2, label, TEXT16, C.WHITE)
    hint = "Press a number"
    c.text((200 - SMALL.text_width(hint)) // 2, 168, hint, SMALL, C.LIGHT_CYAN)
    return c


def qmzkeys1():
    """The controls legend of the start room, 200 x 90 at (250, 180): a solid panel, so the
    tank drives round it rather than into it."""
    c = Canvas(200, 90, C.BLUE)
    c.outline(0, 0, 199, 89, C.LIGHT_BLUE)
    c.outline(1, 1, 198, 88, C.LIGHT_CYAN)
    c.text((200 - TEXT14.text_width("CONTROLS")) // 2, 3, "CONTROLS", TEXT14, C.YELLOW)
    c.rect(8, 18, 191, 18, C.LIGHT_BLUE)
    c.rect(86, 22, 86, 84, C.LIGHT_BLUE)
    # Arrow keys in the usual inverted T.
    arrow_cap(c, 33, 24, "up")
    arrow_cap(c, 13, 44, "left")
    arrow_cap(c, 33, 44, "down")
    arrow_cap(c, 53, 44, "right")
    c.text(23, 64, "drive", TEXT14, C.WHITE)
    c.text(4, 77, "(keeps going)", SMALL, C.LIGHT_CYAN)
    # Space and the letter keys, one a row.
    rows = [("SPACE", 44, "stop"), ("S", 18, "speed"), ("P", 18, "pause"),
            ("Q", 18, "quit, save")]
    for i, (cap, width, label) in enumerate(rows):
        y = 22 + i * 16
        keycap(c, 94, y, width, cap, SMALL, pad=1)
        if len(label) < 7:
            c.text(94 + width + 5, y, label, TEXT14, C.WHITE)
        else:
            c.text(94 + width + 5, y + 1, label, SMALL, C.WHITE)
    return c


# --- all of them ---------------------------------------------------------------------------

def pictures():
    out = {}
    out.update(tanks())
    out["tbot02"] = orb()
    out.update(walls())
    for key_name, door_name, colour, shade, kind in KEY_SETS:
        out[key_name] = key(colour, shade, kind)
        out[door_name] = door(colour, shade, kind)
    out["exit01"] = exit_picture()
    out["border01"] = border()
    out["energy01"] = energy()
    out["title1"] = title1()
    out["title2"] = title2()
    out["menu01"] = menu()
    out["qmzkeys1"] = qmzkeys1()
    return out


def main():
    outdir = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_OUT
    os.makedirs(outdir, exist_ok=True)
    pics = pictures()
    assert len(pics) == 28, sorted(pics)
    for name, pic in sorted(pics.items()):
        C.write_png(os.path.join(outdir, name + ".png"), pic)
    print(f"wrote {len(pics)} pictures to {outdir}")


if __name__ == "__main__":
    main()
