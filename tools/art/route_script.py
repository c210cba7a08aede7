#!/usr/bin/env python3
"""Writes the checker's way through the labyrinth as a headless script, and the labyrinth with
its orbs taken out, to try the way in the game itself:

    route_script.py SCRIPT MAP_WITHOUT_ORBS
    qmz levels build MAP_WITHOUT_ORBS DIR/levels.001     (DIR: a copy of build/data)
    cd DIR && quellmarsh --headless --script SCRIPT --report report.json

The report ends at the win screen's wait. With the orbs left in, the way is the same, but an
orb that blocks a step or hits the tank puts the fixed script off its course.
"""

import sys

sys.dont_write_bytecode = True  # keep the source tree free of caches
import labyrinth_check as check
import make_labyrinth


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    rooms = make_labyrinth.build()
    lab = check.Labyrinth(make_labyrinth.codes(rooms))
    _, path, _ = lab.solve()
    if not path:
        sys.exit("the exit cannot be reached")
    with open(sys.argv[1], "w") as f:
        f.write("\n".join(check.script_for(lab, path)) + "\n")
    no_orbs = {r: [["." if ch == "o" else ch for ch in row] for row in g] for r, g in rooms.items()}
    with open(sys.argv[2], "w") as f:
        f.write(make_labyrinth.map_text(no_orbs))


if __name__ == "__main__":
    main()
