#!/usr/bin/env python3
"""Designs the labyrinth, has `qmz levels check` prove it winnable, and writes
assets/levels/labyrinth.txt.

    tools/art/make_labyrinth.py [--out FILE] [--show ROOM ...] [--no-check]
                                [--qmz PATH] [--data DIR]

The check builds the map into a copy of the data directory (--data, default build/data,
for the pictures) and runs `qmz levels check` on it (--qmz, default build/tools/qmz): the
game's own rules decide, and a design that cannot be won is not written.

The map has five regions, each behind the door of the key found in the region before:

    region 0, rows 5-10 x columns 1-6: the start (room 55) and the green key (room 91);
              the green door (room 45) leads north into
    region 1, rows 1-4 x columns 1-5: the cyan key (room 1); the cyan door (room 15) leads
              east into
    region 2, rows 1-4 x columns 6-10: the magenta key (room 10); the magenta door (room 38)
              leads south into
    region 3, rows 5-8 x columns 7-10: the yellow key (room 80); the yellow door (room 77)
              leads south into
    region 4, rows 9-10 x columns 7-10: the exit (room 100).

Inside a region the rooms form a tree (one loop in region 0) of 2-cell openings. Each room
gets a theme that shapes its walls; rooms on the way to the exit keep their orbs caged, the
key rooms, the exit room and the side branches let theirs roam.
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.normpath(os.path.join(HERE, "..", ".."))
DEFAULT_OUT = os.path.join(TOP, "assets", "levels", "labyrinth.txt")
DEFAULT_QMZ = os.path.join(TOP, "build", "tools", "qmz")
DEFAULT_DATA = os.path.join(TOP, "build", "data")

ROWS, COLS = 9, 12

# The tile legend (tools/level_map/tile_legend.h).
LEGEND = [
    (0, ".", "Empty"), (1, "#", "SqWall01"), (2, "g", "DoorG"), (3, "m", "DoorM"),
    (4, "p", "DoorP"), (5, "y", "DoorY"), (6, "P", "Key01"), (7, "G", "Key02"),
    (8, "M", "Key03"), (9, "Y", "Key04"), (10, "o", "OrbStart"), (11, "%", "SqWall02"),
    (12, "&", "SqWall03"), (13, "*", "SqWall04"), (14, "-", "HWall01"), (15, "|", "VWall01"),
    (16, "=", "HWall02"), (17, "!", "VWall02"), (18, "E", "Exit"),
]
CODE = {sym: code for code, sym, _ in LEGEND}
SYMBOL = {code: sym for code, sym, _ in LEGEND}
WALL_SYMBOLS = set("#%&*-|=!")

# --- the map -------------------------------------------------------------------------------

EDGES = [
    # Region 0: a loop through the start, the green key's room and the green door's room.
    (55, 54), (54, 53), (53, 63), (63, 73), (73, 72), (72, 82), (82, 92), (92, 91),
    (91, 81), (81, 71), (71, 61), (61, 51), (51, 41), (41, 42), (42, 43), (43, 44), (44, 45),
    (45, 55),
    (55, 56), (56, 46),
    (55, 65), (65, 66), (66, 76), (76, 86), (86, 96), (96, 95), (95, 85), (85, 75), (75, 74),
    (74, 64),
    (95, 94), (94, 93), (93, 83), (83, 84),
    (61, 62), (62, 52),
    # Green door: 45 north into region 1.
    (45, 35),
    # Region 1.
    (35, 34), (34, 33), (33, 23), (23, 22), (22, 12), (12, 11), (11, 1),
    (1, 2), (2, 3), (3, 13), (13, 14), (14, 4), (4, 5), (5, 15),
    (35, 25), (25, 24), (33, 32), (32, 31), (31, 21),
    # Cyan door: 15 east into region 2.
    (15, 16),
    # Region 2.
    (16, 6), (6, 7), (7, 8), (8, 18), (18, 19), (19, 9), (9, 10),
    (10, 20), (20, 30), (30, 40), (40, 39), (39, 38),
    (16, 26), (26, 36), (36, 37), (26, 27), (27, 17), (27, 28), (28, 29),
    # Magenta door: 38 south into region 3.
    (38, 48),
    # Region 3.
    (48, 47), (47, 57), (57, 67), (67, 68), (68, 58), (58, 59), (59, 49), (49, 50), (50, 60),
    (60, 70), (70, 80), (80, 79), (79, 78), (78, 77), (79, 69),
    # Yellow door: 77 south into region 4.
    (77, 87),
    # Region 4.
    (87, 97), (97, 98), (98, 88), (88, 89), (89, 90), (90, 100), (89, 99),
]

# The rooms with an orb. Walls do not hold an orb for long (its turn back is blind, so it
# works its way through them), so an orb in a room on the way is an orb the tank meets:
# only the four key rooms, the exit room and three gatekeepers have one; the side branches
# off the way all do.
ORB_ROOMS = {
    91, 1, 10, 80, 100,
    35, 48, 98,
    56, 46, 65, 66, 76, 86, 96, 95, 85, 75, 74, 64, 94, 93, 83, 84, 62, 52,
    25, 24, 32, 31, 21,
    26, 36, 37, 27, 17, 28, 29,
    69, 99,
}

# Themes given by hand; the other rooms get theirs by assign_themes, no two neighbours alike.
PINNED_THEMES = {52: "checker", 29: "checker", 99: "checker", 43: "diagonal", 64: "diagonal"}

# Wall styles by region: the north-west is the oldest part, all ruins.
REGION_STYLES = {
    0: ["stone", "stone", "slate", "ruin"],
    1: ["ruin", "slate", "ruin", "stone"],
    2: ["slate", "stone", "slate", "ruin"],
    3: ["slate", "stone", "ruin", "slate"],
    4: ["ruin", "stone", "slate"],
}


def region(room):
    r, c = (room - 1) // 10 + 1, (room - 1) % 10 + 1
    if r >= 5 and c <= 6:
        return 0
    if r <= 4:
        return 1 if c <= 5 else 2
    return 3 if r <= 8 else 4


def neighbours(room):
    out = []
    if room % 10 != 1:
        out.append(room - 1)
    if room % 10 != 0:
        out.append(room + 1)
    if room > 10:
        out.append(room - 10)
    if room <= 90:
        out.append(room + 10)
    return out


# Rooms drawn by hand: the start, the key rooms, the door rooms and the exit. 'W' is a wall
# styled like the room, 'o' the orb, letters the tile legend's. The ring's gaps are the
# room's openings.
HAND = {
    55: ("stone", [
        "#####..#####",
        "#..........#",
        "#..........#",
        "#..........#",
        "............",
        "............",
        "#..........#",
        "#WWW.......#",
        "######..####",
    ]),
    45: ("stone", [
        "#####..#####",
        "#####gg#####",
        "#W........W#",
        "#..........#",
        "...WW..WW..#",
        "...WW..WW..#",
        "#..........#",
        "#W........W#",
        "#####..#####",
    ]),
    91: ("ruin", [
        "##..########",
        "#..........#",
        "#..WWGWW...#",
        "#..W...W...#",
        "#..W...W.o..",
        "#..W...W....",
        "#..........#",
        "#..........#",
        "############",
    ]),
    1: ("slate", [
        "############",
        "#WWWWWWMWWW#",
        "#..........#",
        "#..WW..o....",
        "#..WW.......",
        "#.......WW.#",
        "#.......WW.#",
        "#..........#",
        "#####..#####",
    ]),
    15: ("slate", [
        "#####..#####",
        "#..........#",
        "#..WW......#",
        "#..WW.....W#",
        "#.........m.",
        "#.........m.",
        "#.....WW..W#",
        "#.....WW...#",
        "############",
    ]),
    10: ("stone", [
        "############",
        "#........WW#",
        "#..o.....WW#",
        "#...WW....W#",
        "....WW....P#",
        "..........W#",
        "#.........W#",
        "#........WW#",
        "#######..###",
    ]),
    38: ("slate", [
        "############",
        "#..........#",
        "#..........#",
        "#..WW.......",
        "#..WW.......",
        "#.........W#",
        "#WWWWppWWWW#",
        "#WWWW..WWWW#",
        "#####..#####",
    ]),
    80: ("stone", [
        "######..####",
        "#..........#",
        "#..o.......#",
        "#....WW....#",
        "#....WW....#",
        "...........#",
        "...........#",
        "#WWWWYWWWWW#",
        "############",
    ]),
    77: ("ruin", [
        "############",
        "#..........#",
        "#..W....W...",
        "#..W....W...",
        "#..........#",
        "#..........#",
        "#WWWWyyWWWW#",
        "#WWWW..WWWW#",
        "#####..#####",
    ]),
    100: ("stone", [
        "#####..#####",
        "#..........#",
        "#..W....W..#",
        "#..........#",
        "#..o.......#",
        "#..W....W..#",
        "#..........#",
        "#WWWWEWWWWW#",
        "############",
    ]),
}

# --- openings --------------------------------------------------------------------------------


def side_of(a, b):
    """The side of room a that faces room b."""
    return {1: "E", -1: "W", 10: "S", -10: "N"}[b - a]


OPPOSITE = {"E": "W", "W": "E", "N": "S", "S": "N"}


def ring_cells(side, start, width):
    if side == "N":
        return [(0, c) for c in range(start, start + width)]
    if side == "S":
        return [(ROWS - 1, c) for c in range(start, start + width)]
    if side == "W":
        return [(r, 0) for r in range(start, start + width)]
    return [(r, COLS - 1) for r in range(start, start + width)]


def hand_opening(room, side):
    rows = HAND[room][1]
    if side in "NS":
        line = rows[0] if side == "N" else rows[ROWS - 1]
        gaps = [c for c in range(COLS) if line[c] not in WALL_SYMBOLS and line[c] != "W"]
    else:
        col = 0 if side == "W" else COLS - 1
        gaps = [r for r in range(ROWS) if rows[r][col] not in WALL_SYMBOLS and rows[r][col] != "W"]
    if not gaps:
        return None
    return (gaps[0], len(gaps))


def choose_openings():
    """{room: {side: (start, width)}} for every edge, matching on both sides."""
    openings = {room: {} for room in range(1, 101)}
    for a, b in EDGES:
        sa, sb = side_of(a, b), side_of(b, a)
        fixed = None
        if a in HAND:
            fixed = hand_opening(a, sa)
        if b in HAND:
            other = hand_opening(b, sb)
            if fixed and other and fixed != other:
                raise SystemExit(f"rooms {a} and {b}: their hand-drawn openings differ")
            fixed = fixed or other
        if fixed is None:
            rng = random.Random(a * 1000 + b)
            if sa in "EW":
                fixed = (rng.randint(1, 6), 2)
            else:
                fixed = (rng.randint(1, 9), 2)
        openings[a][sa] = fixed
        openings[b][sb] = fixed
    return openings


# --- themes ----------------------------------------------------------------------------------
# Each fills the interior (rows 1..7, columns 1..10) of a grid of 'W' and '.' cells.

def theme_hall(g, rng):
    for c in rng.sample([3, 4, 7, 8], 2):
        g[4][c] = "W"
    for (r, c) in ((2, 2), (2, 9), (6, 2), (6, 9)):
        if rng.random() < 0.7:
            g[r][c] = "W"


def theme_pillars(g, rng):
    shift = rng.randint(0, 1)
    for r in (3, 6):
        for c in (3, 6, 9):
            g[r][c - shift] = "W"


def theme_serpentine_h(g, rng):
    left = rng.random() < 0.5
    for c in range(1, 9):
        g[3][c if left else c + 2] = "W"
    for c in range(3, 11):
        g[5][c if left else c - 2] = "W"


def theme_serpentine_v(g, rng):
    top = rng.random() < 0.5
    for r in range(1, 6):
        g[r if top else r + 2][3] = "W"
        g[r if top else r + 2][9] = "W"
    for r in range(3, 8):
        g[r if top else r - 2][6] = "W"


def theme_fort(g, rng):
    """A walled keep in the middle, with the room's orb shut in it."""
    r0 = 3
    c0 = rng.randint(3, 4)
    for r in range(r0, r0 + 3):
        for c in range(c0, c0 + 5):
            g[r][c] = "C"
    g[4][c0 + 1] = "o"
    g[4][c0 + 2] = "c"
    g[4][c0 + 3] = "c"


def add_niche(g, rng):
    """A cage built against the ring: the orb paces a cell or two behind walls."""
    spots = []
    for c in range(2, 9):
        spots.append([(1, c), (1, c + 1)] if c < 8 else [(1, c)])
        spots.append([(7, c), (7, c + 1)] if c < 8 else [(7, c)])
    for r in range(2, 6):
        spots.append([(r, 1), (r + 1, 1)])
        spots.append([(r, 10), (r + 1, 10)])
    rng.shuffle(spots)
    for pocket in spots:
        around = set()
        for (r, c) in pocket:
            for dr in (-1, 0, 1):
                for dc in (-1, 0, 1):
                    around.add((r + dr, c + dc))
        around -= set(pocket)
        ring_ok = all(g[r][c] == "W" for (r, c) in around
                      if r in (0, ROWS - 1) or c in (0, COLS - 1))
        free = all(g[r][c] in ".W" for (r, c) in around | set(pocket))
        if ring_ok and free:
            yield pocket, around


def theme_chambers(g, rng):
    for c in range(1, 11):
        g[4][c] = "W"
    col = rng.choice([5, 6])
    for r in range(1, 8):
        g[r][col] = "W"
    for c in rng.choice([(2, 3), (1, 2)]) + rng.choice([(8, 9), (9, 10)]):
        g[4][c] = "."
    for r in rng.choice([(1, 2), (2, 3)]) + rng.choice([(5, 6), (6, 7)]):
        g[r][col] = "."


def theme_maze(g, rng):
    """A small maze of 2-cell corridors on a coarse grid of walls."""
    for r in range(1, 8):
        for c in range(1, 11):
            if r in (3, 6) or c in (3, 6, 9):
                g[r][c] = "W"
    rows = [(1, 2), (4, 5), (7,)]
    cols = [(1, 2), (4, 5), (7, 8), (10,)]
    cells = [(i, j) for i in range(len(rows)) for j in range(len(cols))]
    seen = {cells[rng.randrange(len(cells))]}
    walls = []

    def add_walls(cell):
        i, j = cell
        for (di, dj) in ((1, 0), (-1, 0), (0, 1), (0, -1)):
            n = (i + di, j + dj)
            if 0 <= n[0] < len(rows) and 0 <= n[1] < len(cols):
                walls.append((cell, n))

    add_walls(next(iter(seen)))
    while walls:
        a, b = walls.pop(rng.randrange(len(walls)))
        if b in seen:
            continue
        seen.add(b)
        add_walls(b)
        (ia, ja), (ib, jb) = a, b
        if ia == ib:
            wall_col = 3 * max(ja, jb)
            for r in rows[ia]:
                g[r][wall_col] = "."
        else:
            wall_row = 3 * max(ia, ib)
            for c in cols[ja]:
                g[wall_row][c] = "."


def theme_islands(g, rng):
    """Broken blocks scattered over an open floor."""
    spots = [(r, c) for r in range(2, 7) for c in range(2, 10)]
    rng.shuffle(spots)
    placed = 0
    for (r, c) in spots:
        if placed >= 7:
            break
        if any(g[r + dr][c + dc] == "W" for dr in (-1, 0, 1) for dc in (-1, 0, 1)):
            continue
        g[r][c] = "W"
        if rng.random() < 0.4 and c + 1 <= 9:
            g[r][c + 1] = "W"
        placed += 1


def theme_diagonal(g, rng):
    """Two stepped walls running corner to corner, each with a gap."""
    down = rng.random() < 0.5
    for k, offset in enumerate((2, 6)):
        gap = rng.randint(2, 5)
        for r in range(1, 8):
            c = (r + offset) if down else (COLS - 1 - r - offset)
            if 1 <= c <= 10 and not (gap <= r <= gap + 1):
                g[r][c] = "W"
                if 1 <= c + 1 <= 10 and r % 2 == 0:
                    g[r][c + 1] = "W"


def theme_teeth(g, rng):
    first = rng.randint(0, 1)
    for k, c in enumerate(range(2, 11, 2)):
        if (k + first) % 2 == 0:
            g[1][c] = g[2][c] = "W"
        else:
            g[6][c] = g[7][c] = "W"


def theme_checker(g, rng):
    for r in range(2, 7, 2):
        for c in range(2, 10, 2):
            g[r][c] = "W"


def theme_columns(g, rng):
    """Two or three heavy 2 x 2 columns."""
    top = rng.choice([3, 4])
    for c in (3, 7):
        for r in (top, top + 1):
            g[r][c] = g[r][c + 1] = "W"
    if rng.random() < 0.5:
        g[1][5] = g[1][6] = "W"
        g[7][5] = g[7][6] = "W"


def theme_twin_cages(g, rng):
    """Two small cells of walls; the orb, if the room has one, is shut in the first."""
    for c0 in (3, 6):
        for r in range(3, 6):
            for c in range(c0, c0 + 3):
                g[r][c] = "C"
        g[4][c0 + 1] = "c"
    g[4][4] = "o"


def theme_donut(g, rng):
    """A solid block in the middle and a way all round it."""
    for r in range(3, 6):
        for c in range(3, 9):
            g[r][c] = "W"
    if rng.random() < 0.5:
        g[3][3] = g[5][8] = "."
    else:
        g[3][8] = g[5][3] = "."


def theme_colonnade(g, rng):
    """Short bars across the middle, like a row of columns."""
    for c in rng.choice([(2, 5, 8), (3, 6, 9)]):
        for r in (3, 4, 5):
            g[r][c] = "W"


def theme_funnel(g, rng):
    """Walls that close in from both sides to a narrow waist and open out again."""
    for r, depth in ((1, 1), (2, 2), (3, 3), (4, 3), (5, 3), (6, 2), (7, 1)):
        for c in range(1, 1 + depth):
            g[r][c] = "W"
            g[r][COLS - 1 - c] = "W"


def theme_plus(g, rng):
    """A cross of walls in the middle of the floor."""
    for c in range(3, 9):
        g[4][c] = "W"
    for r in range(2, 7):
        g[r][5] = g[r][6] = "W"
    g[4][5] = g[4][6] = "W"


def theme_ribs(g, rng):
    """Walls that reach in from the sides in turn."""
    left = rng.random() < 0.5
    for r in (3, 5):
        for c in range(1, 6):
            g[r][c if left else COLS - 1 - c] = "W"
        left = not left


def theme_hook(g, rng):
    """A wall curled round a dead end."""
    for c in range(3, 9):
        g[2][c] = "W"
        g[6][c] = "W"
    for r in range(2, 7):
        g[r][8] = "W"
    g[4][5] = g[4][6] = "W"


THEME_FUNCS = {
    "hall": theme_hall, "pillars": theme_pillars, "serpentine_h": theme_serpentine_h,
    "serpentine_v": theme_serpentine_v, "fort": theme_fort, "chambers": theme_chambers,
    "maze": theme_maze, "islands": theme_islands, "diagonal": theme_diagonal,
    "teeth": theme_teeth, "checker": theme_checker, "columns": theme_columns,
    "twin_cages": theme_twin_cages, "donut": theme_donut, "colonnade": theme_colonnade,
    "funnel": theme_funnel, "plus": theme_plus, "ribs": theme_ribs, "hook": theme_hook,
}
THEME_POOL = [t for t in THEME_FUNCS if t != "checker"]

# --- connecting, styling -----------------------------------------------------------------------


def open_block(g, r, c):
    return all(g[r + a][c + b] == "." for a in (0, 1) for b in (0, 1))


def block_components(g):
    """Components of 2 x 2 empty blocks joined by a one-cell shift: where the tank drives
    without having to line up."""
    comp = {}
    n = 0
    for r in range(ROWS - 1):
        for c in range(COLS - 1):
            if (r, c) in comp or not open_block(g, r, c):
                continue
            stack = [(r, c)]
            comp[(r, c)] = n
            while stack:
                a, b = stack.pop()
                for (da, db) in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                    na, nb = a + da, b + db
                    if 0 <= na < ROWS - 1 and 0 <= nb < COLS - 1 and (na, nb) not in comp \
                            and open_block(g, na, nb):
                        comp[(na, nb)] = n
                        stack.append((na, nb))
            n += 1
    return comp


def inner_block(side, start):
    """The 2 x 2 block just inside a 2-wide opening."""
    return {"N": (0, start), "S": (ROWS - 2, start), "W": (start, 0),
            "E": (start, COLS - 2)}[side]


def carve(g, a, b):
    """Opens an L-shaped 2-cell-wide way between blocks a and b, keeping the ring and the
    cages; tries the other bend when the first would cut a cage. False when both would."""
    def inside(block):
        return (min(max(block[0], 1), ROWS - 3), min(max(block[1], 1), COLS - 3))

    (r0, c0), (r1, c1) = inside(a), inside(b)
    for columns_first in (True, False):
        r, c = r0, c0
        path = [(r, c)]
        legs = ("c", "r") if columns_first else ("r", "c")
        for leg in legs:
            while (c != c1) if leg == "c" else (r != r1):
                if leg == "c":
                    c += 1 if c1 > c else -1
                else:
                    r += 1 if r1 > r else -1
                path.append((r, c))
        cells = {(r + dr, c + dc) for (r, c) in path for (dr, dc) in ((0, 0), (0, 1), (1, 0),
                                                                         (1, 1))}
        if any(g[r][c] in "Cco" for (r, c) in cells):
            continue
        for (r, c) in cells:
            if 1 <= r <= ROWS - 2 and 1 <= c <= COLS - 2 and g[r][c] == "W":
                g[r][c] = "."
        return True
    return False


def connect(g, blocks):
    """Carves until all the given blocks lie in one component; cages are never cut."""
    for _ in range(20):
        comp = block_components(g)
        ids = [comp.get(b) for b in blocks]
        if None not in ids and len(set(ids)) == 1:
            return True
        base = blocks[0]
        if comp.get(base) is None:
            return False
        main = [b for b, i in comp.items() if i == comp[base]]
        for b in blocks[1:]:
            if comp.get(b) != comp[base]:
                for target in sorted(main, key=lambda m: abs(m[0] - b[0]) + abs(m[1] - b[1])):
                    if carve(g, b, target):
                        break
                else:
                    return False
                break
    return False


STYLES = {
    "stone": ("-", "|", "#"),
    "slate": ("=", "!", "%"),
}


def style_walls(g, ring_style, inner_style, rng):
    """Turns 'W' cells into wall codes: straight runs get the straight kinds, ends, corners
    and lone blocks the square kinds; ruins are built of the two jagged blocks."""
    out = [row[:] for row in g]

    def wall(rr, cc):
        return 0 <= rr < ROWS and 0 <= cc < COLS and (g[rr][cc] == "W" or
                                                     g[rr][cc] in WALL_SYMBOLS)
    for r in range(ROWS):
        for c in range(COLS):
            if g[r][c] != "W":
                continue
            on_ring = r in (0, ROWS - 1) or c in (0, COLS - 1)
            style = ring_style if on_ring else inner_style
            if style == "ruin":
                out[r][c] = "&" if rng.random() < 0.5 else "*"
                continue
            h, v, sq = STYLES[style]
            horiz = wall(r, c - 1) and wall(r, c + 1)
            vert = wall(r - 1, c) and wall(r + 1, c)
            if on_ring:
                inward = {0: (1, 0), ROWS - 1: (-1, 0)}.get(r) or \
                    {0: (0, 1), COLS - 1: (0, -1)}.get(c)
                corner = (r in (0, ROWS - 1)) and (c in (0, COLS - 1))
                joint = wall(r + inward[0], c + inward[1])
                if corner or joint:
                    out[r][c] = sq
                elif r in (0, ROWS - 1):
                    out[r][c] = h if horiz else sq
                else:
                    out[r][c] = v if vert else sq
            elif horiz:
                out[r][c] = h
            elif vert:
                out[r][c] = v
            else:
                out[r][c] = sq
    return out


def ring_grid(openings):
    g = [["." for _ in range(COLS)] for _ in range(ROWS)]
    for r in range(ROWS):
        for c in range(COLS):
            if r in (0, ROWS - 1) or c in (0, COLS - 1):
                g[r][c] = "W"
    for side, (start, width) in openings.items():
        for (r, c) in ring_cells(side, start, width):
            g[r][c] = "."
    return g


def place_free_orb(g, rng):
    """Puts the orb on an open cell away from the openings."""
    spots = [(r, c) for r in range(2, 7) for c in range(2, 10) if g[r][c] == "."
             and all(g[r + a][c + b] in "." for a in (-1, 0, 1) for b in (-1, 0, 1)
                     if (a, b) != (0, 0))]
    if not spots:
        spots = [(r, c) for r in range(1, 8) for c in range(1, 11) if g[r][c] == "."]
    r, c = rng.choice(spots)
    g[r][c] = "o"


def hand_room(room, openings):
    style, rows = HAND[room]
    g = [list(line.replace("#", "W")) for line in rows]
    for side, (start, width) in openings.items():
        if hand_opening(room, side) != (start, width):
            raise SystemExit(f"room {room}: its {side} opening is not drawn")
    return style_walls(g, style, style, random.Random(room))


def theme_room(room, openings, theme, rng):
    """The room's cells by a theme, joined up; with the number of wall cells that had to be
    cut away to join the openings (the fewer, the better the theme fits), or None."""
    base = ring_grid(openings)
    THEME_FUNCS[theme](base, rng)
    if room not in ORB_ROOMS:
        for r in range(ROWS):
            for c in range(COLS):
                if base[r][c] == "o":
                    base[r][c] = "c"
    # Open the cells just inside every opening, then join all openings.
    blocks = []
    for side, (start, width) in sorted(openings.items()):
        for k in range(width - 1):
            b = inner_block(side, start + k)
            blocks.append(b)
            for (dr, dc) in ((0, 0), (0, 1), (1, 0), (1, 1)):
                rr, cc = b[0] + dr, b[1] + dc
                if 0 < rr < ROWS - 1 and 0 < cc < COLS - 1 and base[rr][cc] in "WC":
                    base[rr][cc] = "."
    tries = [None]
    if room in ORB_ROOMS and not any("o" in row for row in base) and rng.random() < 0.3:
        tries = list(add_niche(base, rng)) + [None]
    for cage in tries:
        g = [row[:] for row in base]
        if cage:
            pocket, around = cage
            for (r, c) in around:
                g[r][c] = "C"
            for (r, c) in pocket:
                g[r][c] = "c"
            g[pocket[0][0]][pocket[0][1]] = "o"
        before = sum(row.count("W") for row in g)
        if connect(g, blocks):
            carved = before - sum(row.count("W") for row in g)
            break
    else:
        return None
    if room in ORB_ROOMS and not any("o" in row for row in g):
        place_free_orb(g, rng)
    for r in range(ROWS):
        for c in range(COLS):
            g[r][c] = {"C": "W", "c": "."}.get(g[r][c], g[r][c])
    return g, carved


THEMES = {}  # room -> (theme, ring style, inner style), filled by build


def build():
    """All 100 rooms. Rooms are themed in order; each takes, of the themes its neighbours do
    not have, the one that fits its openings with the least cutting, the less used first."""
    openings = choose_openings()
    rng = random.Random(1998)
    counts = {t: 0 for t in THEME_FUNCS}
    rooms = {}
    for room in range(1, 101):
        if room in HAND:
            rooms[room] = hand_room(room, openings[room])
            continue
        near = {THEMES[n][0] for n in neighbours(room) if n in THEMES}
        if room in PINNED_THEMES:
            pool = [PINNED_THEMES[room]]
        else:
            pool = sorted((t for t in THEME_POOL if t not in near),
                          key=lambda t: (counts[t], rng.random()))
        best = None
        for theme in pool:
            for k in range(3):
                made = theme_room(room, openings[room], theme,
                                  random.Random(room * 7919 + k * 104729))
                if made and (best is None or made[1] < best[1][1]):
                    best = (theme, made)
            if best and best[1][1] <= 1:
                break
        if best is None:
            raise SystemExit(f"room {room}: no theme fits its openings")
        theme, (g, _) = best
        counts[theme] += 1
        styles = REGION_STYLES[region(room)]
        ring = rng.choice(styles)
        inner = ring if rng.random() < 0.5 else rng.choice(styles)
        THEMES[room] = (theme, ring, inner)
        rooms[room] = style_walls(g, ring, inner, random.Random(room))
    return rooms


def codes(rooms):
    return {room: [[CODE[ch] for ch in row] for row in g] for room, g in rooms.items()}


# --- checks ------------------------------------------------------------------------------------


def check_edges(grids):
    problems = []
    for room in range(1, 101):
        g = grids[room]
        row, col = (room - 1) // 10, (room - 1) % 10
        for r in range(ROWS):
            if col == 9 and g[r][COLS - 1] == 0:
                problems.append(f"room {room}: open to the east edge of the map at row {r + 1}")
            if col == 0 and g[r][0] == 0:
                problems.append(f"room {room}: open to the west edge of the map at row {r + 1}")
            if col < 9 and (g[r][COLS - 1] == 0) != (grids[room + 1][r][0] == 0):
                problems.append(f"rooms {room}/{room + 1}: openings differ at row {r + 1}")
        for c in range(COLS):
            if row == 0 and g[0][c] == 0:
                problems.append(f"room {room}: open to the north edge of the map")
            if row == 9 and g[ROWS - 1][c] == 0:
                problems.append(f"room {room}: open to the south edge of the map")
            if row < 9 and (g[ROWS - 1][c] == 0) != (grids[room + 10][0][c] == 0):
                problems.append(f"rooms {room}/{room + 10}: openings differ at column {c + 1}")
    return problems


def check_in_game(text, qmz, data):
    """Runs `qmz levels check` on the map; returns its exit status and what it printed."""
    with tempfile.TemporaryDirectory() as tmp:
        shutil.copytree(data, os.path.join(tmp, "data"))
        with open(os.path.join(tmp, "labyrinth.txt"), "w") as f:
            f.write(text)
        built = subprocess.run([qmz, "levels", "build", os.path.join(tmp, "labyrinth.txt"),
                                os.path.join(tmp, "data", "levels.001")],
                               capture_output=True, text=True)
        if built.returncode != 0:
            return built.returncode, built.stderr
        checked = subprocess.run([qmz, "levels", "check", "--dir", os.path.join(tmp, "data")],
                                 capture_output=True, text=True)
        return checked.returncode, checked.stdout + checked.stderr


# --- the text map ------------------------------------------------------------------------------


def map_text(rooms):
    """The same text as `qmz levels dump` writes for this labyrinth."""
    out = []
    out.append("; Quellmarsh labyrinth: 10 x 10 rooms of 9 rows x 12 columns of cells.")
    out.append("; Room 1 is at the top left, room 10 at the top right, room 100 at the bottom "
               "right.")
    out.append("; Each band shows ten rooms side by side, under their numbers; the number at "
               "the start")
    out.append("; of a line is the row within the rooms. Lines starting with ';' are comments.")
    out.append(";")
    out.append("; Cells:")
    line = ""
    for i, (_, sym, name) in enumerate(LEGEND):
        item = f"{sym} {name}"
        if i % 5 != 4 and i + 1 < len(LEGEND):
            item = item.ljust(14)
        line += "  " + item
        if i % 5 == 4 or i + 1 == len(LEGEND):
            out.append(";  " + line)
            line = ""
    out.append(';    ? a code outside 0..18, given by a line "value ROOM ROW COLUMN CODE"')
    out.append(';    ~ no record: the file ends before this cell (see the "length" line)')
    out.append('; A line "length BYTES" is there when the file is not 1382400 bytes long, '
               'and lines')
    out.append('; "extra CODE..." give the codes of records past room 100.')
    for band in range(10):
        out.append("")
        head = "rooms  "
        for k in range(10):
            number = str(band * 10 + k + 1)
            head += number.ljust(13) if k < 9 else number
        out.append(head)
        for r in range(ROWS):
            cells = " ".join("".join(rooms[band * 10 + k + 1][r]) for k in range(10))
            out.append(f"   {r + 1}   {cells}")
    return "\n".join(out) + "\n"


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--out", default=DEFAULT_OUT)
    ap.add_argument("--show", type=int, nargs="*", default=[])
    ap.add_argument("--no-check", action="store_true", help="write without qmz levels check")
    ap.add_argument("--qmz", default=DEFAULT_QMZ, help="the qmz program")
    ap.add_argument("--data", default=DEFAULT_DATA, help="a data directory with the pictures")
    args = ap.parse_args()
    rooms = build()
    for room in args.show:
        print(f"room {room}:")
        for row in rooms[room]:
            print("  " + "".join(row))
    grids = codes(rooms)
    text = map_text(rooms)
    problems = check_edges(grids)
    for p in problems:
        print("problem: " + p)
    if problems:
        sys.exit(1)
    if not args.no_check:
        for tool, what in ((args.qmz, "qmz"), (os.path.join(args.data, "levels.001"), "data")):
            if not os.path.exists(tool):
                sys.exit(f"make_labyrinth.py: no {what} at {tool}: build first, or give --{what}")
        status, report = check_in_game(text, args.qmz, args.data)
        print(report, end="")
        if status != 0:
            sys.exit(f"make_labyrinth.py: qmz levels check refused the design; {args.out} not written")
    with open(args.out, "w") as f:
        f.write(text)
    orbs = sum(1 for g in grids.values() if any(10 in row for row in g))
    print(f"wrote {args.out}: {orbs} rooms with an orb")


if __name__ == "__main__":
    main()
