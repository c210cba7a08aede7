"""Plays the labyrinth the way the game's rules move the tank, to check a design before it ships.

The room is drawn into a raster as the game draws it (frame, cells with their pictures, the
black boxes of empty cells, the status picture, the start room's legend), and the tank is
moved in 4-pixel steps from (75, 70) in room 55, held back by the eight colour probes, taken
across the room edges at the game's thresholds, and made to take keys, open doors and reach
the exit by the cell ahead of it. Orbs are not moved: where an orb can roam (its empty cells)
is compared with where the tank drives, to count the orbs a careful player has to meet.
"""

import heapq

import make_pictures

W, H = 640, 480
ROWS, COLS = 9, 12

# Tile codes.
EMPTY, ORB, EXIT = 0, 10, 18
WALLS = {1, 11, 12, 13, 14, 15, 16, 17}
DOORS = {2: 1, 3: 2, 4: 3, 5: 4}  # door code -> key set
KEYS = {7: 1, 8: 2, 6: 3, 9: 4}   # key code -> key set
PICTURE_OF = {
    1: "sqwall01", 11: "sqwall02", 12: "sqwall03", 13: "sqwall04", 14: "hwall01",
    15: "vwall01", 16: "hwall02", 17: "vwall02", 18: "exit01", 2: "door_g", 3: "door_m",
    4: "door_p", 5: "door_y", 6: "key01", 7: "key02", 8: "key03", 9: "key04", 10: "tbot02",
}

DIRS = {1: (0, -4), 2: (0, 4), 3: (-4, 0), 4: (4, 0)}  # north, south, west, east


def cell_of(x, y):
    """cell_of_point: (row, column) from 1, ties to even."""
    return round((y + 15) / 50), round((x + 20) / 50)


class Pictures:
    def __init__(self):
        pics = make_pictures.pictures()
        self.pics = pics
        self.rows = {}
        for name, pic in pics.items():
            self.rows[name] = [bytes(pic.pixels[y * pic.width:(y + 1) * pic.width])
                               for y in range(pic.height)]

    def copy(self, ras, name, x, y):
        pic = self.pics[name]
        for j, row in enumerate(self.rows[name]):
            at = (y + j) * W + x
            ras[at:at + pic.width] = row

    def xor(self, ras, name, x, y):
        pic = self.pics[name]
        for j, row in enumerate(self.rows[name]):
            at = (y + j) * W + x
            for i, c in enumerate(row):
                ras[at + i] ^= c


def fill_black(ras, x0, y0, x1, y1):
    x0, y0, x1, y1 = max(x0, 0), max(y0, 0), min(x1, W - 1), min(y1, H - 1)
    zeros = bytes(x1 - x0 + 1)
    for y in range(y0, y1 + 1):
        ras[y * W + x0:y * W + x1 + 1] = zeros


def effective_grid(grid, ks):
    """The grid as draw_room leaves it for these key states: carried keys and open doors gone."""
    out = [row[:] for row in grid]
    for r in range(ROWS):
        for c in range(COLS):
            code = out[r][c]
            if code in KEYS and ks[KEYS[code] - 1] == 2:
                out[r][c] = EMPTY
            elif code in DOORS and ks[DOORS[code] - 1] == 3:
                out[r][c] = EMPTY
    return out


def draw(p, grid, ks, room, legend=True):
    """The screen after draw_frame and draw_room, with the cells of this grid and key states."""
    ras = bytearray(W * H)
    for y in (1, 465):
        for x in range(1, 602, 20):
            p.xor(ras, "border01", x, y)
    for y in range(1, 452, 15):
        p.xor(ras, "border01", 1, y)
    for y in range(1, 437, 15):
        p.xor(ras, "border01", 620, y)
    for (x, y) in ((1, 1), (620, 465), (620, 450)):
        p.xor(ras, "border01", x, y)
    p.copy(ras, "energy01", 220, 463)
    for i in range(1, 5):
        fill_black(ras, 483 + 20 * i, 467, 496 + 20 * i, 476)
    p.copy(ras, "energy01", 220, 463)
    for r in range(ROWS):
        for c in range(COLS):
            x, y = 20 + 50 * c, 15 + 50 * r
            code = grid[r][c]
            if code == EMPTY:
                fill_black(ras, x - 1, y - 1, x + 50, y + 50)
            elif code in KEYS:
                if ks[KEYS[code] - 1] == 1:
                    p.copy(ras, PICTURE_OF[code], x, y)
            elif code in DOORS:
                if ks[DOORS[code] - 1] < 3:
                    p.copy(ras, PICTURE_OF[code], x, y)
            elif code == ORB:
                # The orb is put here and taken off by its first step.
                pass
            elif code in PICTURE_OF:
                p.copy(ras, PICTURE_OF[code], x, y)
    p.copy(ras, "energy01", 220, 463)
    if room == 55 and legend:
        p.xor(ras, "qmzkeys1", 250, 180)
    return ras


def probes_clear(ras, x, y):
    for (px, py) in ((x - 1, y - 1), (x - 1, y + 20), (x - 1, y + 41), (x + 20, y - 1),
                     (x + 20, y + 41), (x + 41, y - 1), (x + 41, y + 20), (x + 41, y + 41)):
        if not (0 <= px < W and 0 <= py < H) or ras[py * W + px]:
            return False
    return True


def edge_move(room, x, y):
    """check_room_edges: the new room and position, or None when nothing happens."""
    moved = False
    if x < 26 and room % 10 != 1:
        room, x, moved = room - 1, 574, True
    if x > 574 and room % 10 != 0:
        room, x, moved = room + 1, 26, True
    if y < 23 and room > 10:
        room, y, moved = room - 10, 415, True
    if y > 415 and room <= 90:
        room, y, moved = room + 10, 23, True
    return (room, x, y) if moved else None


def orb_cells(grid):
    """Per orb start cell, the cells its orb can reach: empty cells joined side by side, never
    grid row 9 (the orb's bounds keep its corner above y 405)."""
    out = []
    for r in range(ROWS):
        for c in range(COLS):
            if grid[r][c] != ORB:
                continue
            seen = {(r, c)}
            stack = [(r, c)]
            while stack:
                a, b = stack.pop()
                for (da, db) in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                    na, nb = a + da, b + db
                    if 0 <= na < ROWS - 1 and 0 <= nb < COLS and (na, nb) not in seen \
                            and grid[na][nb] == EMPTY:
                        seen.add((na, nb))
                        stack.append((na, nb))
            out.append(((r, c), seen))
    return out


class Component:
    def __init__(self):
        self.positions = set()
        self.exits = []      # (room, x, y) entered across an edge
        self.triggers = []   # (new key states, x, y) or "win"
        self.cells = set()   # 0-based grid cells the tank's corner rounds to
        self.orbs = []       # orb start cells whose orb can reach the tank here


class Labyrinth:
    def __init__(self, rooms):
        """rooms: {room number: 9 x 12 list of codes}."""
        self.rooms = rooms
        self.p = Pictures()
        self.drawings = {}
        self.components = {}  # (room, relevant key states, legend) -> {position: Component}
        # The key sets whose key or door lies in each room: only they change its drawing.
        self.relevant = {}
        for room, grid in rooms.items():
            sets = set()
            for row in grid:
                for code in row:
                    if code in KEYS:
                        sets.add(KEYS[code] - 1)
                    if code in DOORS:
                        sets.add(DOORS[code] - 1)
            self.relevant[room] = tuple(sorted(sets))

    def _view(self, room, ks):
        """The key states with those that do not matter in this room set to 1."""
        return tuple(ks[i] if i in self.relevant[room] else 1 for i in range(4))

    def drawing(self, room, ks, legend=True):
        ks = self._view(room, ks)
        key = (room, ks, legend)
        if key not in self.drawings:
            grid = self.rooms[room]
            self.drawings[key] = (draw(self.p, grid, ks, room, legend), effective_grid(grid, ks))
        return self.drawings[key]

    def component(self, room, ks, x, y, legend=True):
        ks = self._view(room, ks)
        comps = self.components.setdefault((room, ks, legend), {})
        if (x, y) in comps:
            return comps[(x, y)]
        ras, grid = self.drawing(room, ks, legend)
        comp = Component()
        todo = [(x, y)]
        comp.positions.add((x, y))
        while todo:
            px, py = todo.pop()
            comps[(px, py)] = comp
            r, c = cell_of(px, py)
            comp.cells.add((r - 1, c - 1))
            crossing = edge_move(room, px, py)
            if crossing:
                comp.exits.append(crossing)
                continue  # the next pass changes the room before any move
            for d, (dx, dy) in DIRS.items():
                qx, qy = px + dx, py + dy
                self._trigger(comp, room, ks, grid, ras, px, py, d, qx, qy)
                if (qx, qy) not in comp.positions and probes_clear(ras, qx, qy):
                    comp.positions.add((qx, qy))
                    todo.append((qx, qy))
        for start, cells in orb_cells(grid):
            if cells & comp.cells:
                comp.orbs.append(start)
        return comp

    def _trigger(self, comp, room, ks, grid, ras, px, py, d, qx, qy):
        dx, dy = DIRS[d]
        r, c = cell_of(qx, qy)
        r, c = r + (dy // 4), c + (dx // 4)
        r, c = min(max(r, 1), 9), min(max(c, 1), 12)
        code = grid[r - 1][c - 1]
        if code not in KEYS and code not in DOORS and code != EXIT:
            return
        # The cell ahead is looked up with the facing of the step before; the tank faces d
        # when it came in moving d, or when d is blocked and pressing d turned it.
        if not (probes_clear(ras, px - dx, py - dy) or not probes_clear(ras, qx, qy)):
            return
        new = list(ks)
        if code in KEYS:
            index, value = KEYS[code] - 1, 2
            new[index] = value
            if code == 9:  # the probes still run after this key
                ras2, _ = self.drawing(room, tuple(new), False)
                if not probes_clear(ras2, qx, qy):
                    qx, qy = px, py
        elif code in DOORS and ks[DOORS[code] - 1] == 2:
            index, value = DOORS[code] - 1, 3
        elif code == EXIT:
            comp.triggers.append(("win", 0, qx, qy, d))
            return
        else:
            return
        comp.triggers.append((index, value, qx, qy, d))

    def solve(self):
        """Dijkstra from the start, each component that an orb can reach costing 1. Returns
        (cost to the exit or None, the path of (room, key states) steps, rooms seen)."""
        start = (55, (1, 1, 1, 1), 75, 70, True)
        best = {}
        heap = [(0, 0, start, None)]
        parents = {}
        counter = 1
        seen_rooms = set()
        while heap:
            cost, _, state, parent = heapq.heappop(heap)
            room, ks, x, y, legend = state
            comp = self.component(room, ks, x, y, legend)
            ckey = (id(comp), ks)
            if ckey in best:
                continue
            best[ckey] = cost
            parents[ckey] = (parent, room, ks, bool(comp.orbs))
            seen_rooms.add(room)
            for target in comp.triggers:
                if target[0] == "win":
                    path = []
                    k = ckey
                    while k is not None:
                        par, r, s, orb = parents[k]
                        path.append((r, s, orb))
                        k = par
                    return cost, path[::-1], seen_rooms
                index, value, qx, qy, _ = target
                new_ks = ks[:index] + (value,) + ks[index + 1:]
                nxt = (room, new_ks, qx, qy, False)
                heapq.heappush(heap, (cost + self._cost(nxt), counter, nxt, ckey))
                counter += 1
            for (nroom, nx, ny) in comp.exits:
                nxt = (nroom, ks, nx, ny, True)
                heapq.heappush(heap, (cost + self._cost(nxt), counter, nxt, ckey))
                counter += 1
        return None, [], seen_rooms

    def _cost(self, state):
        # An orb goes through walls in the end, so every room with one counts.
        return 1 if any(ORB in row for row in self.rooms[state[0]]) else 0

    def reachable_rooms(self):
        """Every room some key states let the tank into, by plain search."""
        start = (55, (1, 1, 1, 1), 75, 70, True)
        todo = [start]
        done = set()
        rooms = set()
        while todo:
            room, ks, x, y, legend = todo.pop()
            comp = self.component(room, ks, x, y, legend)
            if (id(comp), ks) in done:
                continue
            done.add((id(comp), ks))
            rooms.add(room)
            for target in comp.triggers:
                if target[0] != "win":
                    index, value, qx, qy, _ = target
                    new_ks = ks[:index] + (value,) + ks[index + 1:]
                    todo.append((room, new_ks, qx, qy, False))
            for (nroom, nx, ny) in comp.exits:
                todo.append((nroom, ks, nx, ny, True))
        return rooms


def walk(lab, room, ks, start, legend, goal):
    """Positions from start to the first position for which goal(position) holds, by single
    4-pixel steps inside the room; None when there is none."""
    ras, _ = lab.drawing(room, ks, legend)
    prev = {start: None}
    todo = [start]
    for p in todo:
        if goal(p):
            path = []
            while p is not None:
                path.append(p)
                p = prev[p]
            return path[::-1]
        if p != start and edge_move(room, *p):
            continue
        for (dx, dy) in DIRS.values():
            q = (p[0] + dx, p[1] + dy)
            if q not in prev and probes_clear(ras, *q):
                prev[q] = p
                todo.append(q)
    return None


DIR_NAME = {(0, -4): "up", (0, 4): "down", (-4, 0): "left", (4, 0): "right"}


def script_for(lab, path):
    """A headless script that drives the tank along a solved path of (room, key states) steps:
    one arrow press and one pass per 4-pixel step."""
    lines = ["key 1", "key space"]
    room, ks, pos, legend = 55, (1, 1, 1, 1), (75, 70), True
    facing = None
    steps = [(r, s) for (r, s, _) in path]
    for i in range(1, len(steps) + 1):
        nroom, nks = steps[i] if i < len(steps) else (room, "win")
        if nroom != room:
            # Drive to a position whose edge move leads to the next room.
            def goal(p):
                m = edge_move(room, *p)
                return m is not None and m[0] == nroom
            moves = walk(lab, room, ks, pos, legend, goal)
            for a, b in zip(moves, moves[1:]):
                d = (b[0] - a[0], b[1] - a[1])
                lines += [f"key {DIR_NAME[d]}", "passes 1"]
                facing = d
            lines += ["passes 1", "key space"]
            room, x, y = edge_move(room, *moves[-1])
            pos, legend = (x, y), True
            continue
        # Same room: a key, a door or the exit is taken by stepping at it.
        comp = lab.component(room, ks, pos[0], pos[1], legend)
        want = [t for t in comp.triggers if (t[0] == "win") == (nks == "win")
                and (nks == "win" or ks[:t[0]] + (t[1],) + ks[t[0] + 1:] == nks)]
        ras, grid = lab.drawing(room, ks, legend)

        def trigger_from(p):
            for t in want:
                d = DIRS[t[4]]
                if (p[0] + d[0], p[1] + d[1]) == (t[2], t[3]):
                    return d
            return None
        moves = walk(lab, room, ks, pos, legend, lambda p: trigger_from(p) is not None)
        for a, b in zip(moves, moves[1:]):
            d = (b[0] - a[0], b[1] - a[1])
            lines += [f"key {DIR_NAME[d]}", "passes 1"]
            facing = d
        p = moves[-1]
        d = trigger_from(p)
        if facing != d:
            back = (p[0] - d[0], p[1] - d[1])
            if probes_clear(ras, *back):
                lines += [f"key {DIR_NAME[(-d[0], -d[1])]}", "passes 1",
                          f"key {DIR_NAME[d]}", "passes 1"]
            else:
                lines += [f"key {DIR_NAME[d]}", "passes 1"]
        lines += [f"key {DIR_NAME[d]}", "passes 1"]
        if nks == "win":
            return lines
        t = next(t for t in want if (t[2], t[3]) == (p[0] + d[0], p[1] + d[1])
                 and DIRS[t[4]] == d)
        ks, pos, legend, facing = nks, (t[2], t[3]), False, d
    return lines
