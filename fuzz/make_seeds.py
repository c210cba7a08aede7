#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into fuzz/corpus/<target>/seed-*.

    fuzz/make_seeds.py [QMZ]

With the path of a built qmz, the level-map seeds are made too: `qmz levels dump` of a few
levels files (empty, cut short, odd, full, with records past room 100).

The seeds are small, valid or nearly valid inputs in each target's input layout (see the
comment at the top of each target). Inputs the fuzzers find are kept beside them under
their own names; this script never touches those.
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")


def picture(width, height, colour_of):
    """The planar layout: width, height, then per pixel row four plane rows."""
    row_bytes = (width + 7) // 8
    out = bytearray(struct.pack("<HH", width, height))
    for r in range(height):
        for k in range(4):
            for b in range(row_bytes):
                value = 0
                for bit in range(8):
                    j = b * 8 + bit
                    if j < width and (colour_of(j, r) >> k) & 1:
                        value |= 0x80 >> bit
                out.append(value)
    return bytes(out)


def image(payload, length=None, signature=0xFD):
    length = len(payload) if length is None else length
    return bytes([signature]) + struct.pack("<HHH", 0x9A00, 0, length) + payload


def robostat(dead=()):
    table = bytearray(216)
    for room in dead:
        table[2 * (room - 1)] = 9
    return bytes(table)


def write(target, name, data):
    directory = os.path.join(CORPUS, target)
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, "seed-" + name), "wb") as f:
        f.write(data)


def memory_image_seeds():
    def prefix(slot, mode_action=0x04, x=20, y=15):
        return bytes([slot, mode_action]) + struct.pack("<hh", x, y)

    cell = picture(50, 50, lambda j, r: 7 if 20 <= j < 30 and 20 <= r < 30 else 5)
    odd = picture(13, 7, lambda j, r: (j + r) % 16)
    tank = picture(41, 41, lambda j, r: 14 if j in (0, 40) or r in (0, 40) else 0)
    wide = picture(641, 1, lambda j, r: 3)
    tall = picture(1, 481, lambda j, r: 9)
    seeds = {
        "cell": prefix(17) + image(cell),
        "odd-width": prefix(0, 0x00, 627, 473) + image(odd),
        "tank-or": prefix(8, 0x00, 599, 439) + image(tank),
        "tank-mode9": prefix(9, 0x01, 599, 309) + image(tank),
        "tank-mode7": prefix(10, 0x02, 279, 159) + image(tank),
        "wider-than-screen": prefix(25) + image(wide),
        "taller-than-screen": prefix(26) + image(tall),
        "empty-picture": prefix(24) + image(picture(0, 0, lambda j, r: 0)),
        "header-only": prefix(3) + image(b""),
        "six-bytes": prefix(3) + image(b"")[:6],
        "empty-file": prefix(3),
        "truncated": prefix(17) + image(cell)[:-1],
        "oversized": prefix(17) + image(cell + bytes(3100)),
        "length-past-file": prefix(17) + image(cell, length=0xFFFF),
        "extra-after-payload": prefix(17) + image(cell) + b"tail bytes",
        "zero-signature": prefix(17) + image(cell, signature=0),
        "robostat": prefix(22) + image(robostat((12, 55, 99))),
        "negative-place": prefix(17, 0x08, -50, -3) + image(cell),
    }
    for name, data in seeds.items():
        write("fuzz_memory_image", name, data)


def levels_seeds():
    codes = list(range(-1, 20)) + [-32768, 32767, 0x1234]
    packed = b"".join(struct.pack("<h", c) for c in codes)
    room1 = b"".join(struct.pack("<h", (i * 7) % 19) for i in range(108))
    # Room 55 starts at record 5833: reach it with spread records.
    room55 = bytes(2 * 5832) + b"".join(struct.pack("<h", [1, 0, 10, 18, 2, 7][i % 6])
                                         for i in range(108))
    raw_record = bytearray(128 * 3)
    raw_record[0:2] = b"\xff\xff"
    raw_record[128:130] = struct.pack("<h", 10)
    raw_record[256:258] = struct.pack("<h", 18)
    seeds = {
        "codes": b"\x01" + packed,
        "room1": b"\x03" + room1,
        "room55": b"\x05" + room55,
        "debug-dead-orbs": b"\x83" + room1,
        "raw-records": b"\x00" + bytes(raw_record),
        "raw-odd-length": b"\x00" + b"\x0a",
        "raw-empty": b"\x00",
        "extremes": b"\x01" + struct.pack("<hh", -32768, 32767) * 54,
    }
    for name, data in seeds.items():
        write("fuzz_levels", name, data)


def saved_game_seeds():
    def save(lines, table=None, flags=8, keys=0):
        table = image(robostat()) if table is None else table
        text = "".join(line + "\r\n" for line in lines).encode()
        return bytes([flags, keys]) + struct.pack("<H", len(text)) + text + table

    new_game = ["55", "70", "75", "1", "1", "1", "1", "123"]
    seeds = {
        "new-game": save(new_game),
        "new-game-quit": save(new_game, flags=0x80 | 4),
        "moved": save(["54", "230", "375", "2", "3", "1", "2", "45"], image(robostat((54, 55))),
                      flags=12, keys=0b10011011),
        "seven-numbers": save(new_game[:7]),
        "blank-line": save(new_game[:3] + [""] + new_game[3:]),
        "overflow": save(["1E+39"] + new_game[1:]),
        "hex": save(["&HFFFF"] + new_game[1:]),
        "room-0": save(["0"] + new_game[1:]),
        "room-101": save(["101"] + new_game[1:]),
        "room-fraction": save(["55.5"] + new_game[1:]),
        "room-negative": save(["-3"] + new_game[1:]),
        "one-line": save(["55,70,75,1,1,1,1,123"]),
        "off-screen": save(["55", "-400", "9000", "1", "1", "1", "1", "123"]),
        "weak": save(["55", "70", "75", "1", "1", "1", "1", "1"], flags=3),
        "robostat-7": save(new_game, image(robostat())[:7]),
        "robostat-100": save(new_game, image(robostat())[:100]),
        "robostat-400": save(new_game, image(bytes(393))),
        "no-savegame": save(new_game, flags=0x20),
        "no-robostat": save(new_game, flags=0x40),
    }
    for name, data in seeds.items():
        write("fuzz_saved_game", name, data)


def read_number_seeds():
    seeds = {
        "eight-lines": b"55\r\n70\r\n75\r\n1\r\n1\r\n1\r\n1\r\n123\r\n",
        "commas": b"55,70 , 75\t1,1,1,1,123",
        "forms": b"-3 .5 1.5E+3 2D-2 &HFF &O17 &17 1E+39 12AB +7 - . E5\r\n",
        "ctrl-z": b"1\r\n2\x1a3\r\n",
        "long-line": b" ".join(b"%d" % i for i in range(300)),
        "bare-lf": b"1\n2\n\n3\r\r\n",
        "tiny": b"1E-50 0.00000001 340282350000000000000000000000000000000",
    }
    for name, data in seeds.items():
        write("fuzz_read_number", name, data)


SCRIPTS = {
    "new-game": "key 1\nkey space\npasses 40\n",
    "quit-save": "key 1\nkey space\npasses 3\nkey q\npasses 1\ntype y\nkey enter\n",
    "story": "key 3\nkey a\nkey a\nkey 4\n",
    "restore": "key 2\nkey space\npasses 5\n",
    "keys": "# every kind of line\nclock 23:59:59.99\nclock-step 0.05\nkey 1 up down left right\n"
            "key ext:59 chr:200 shift esc tab backspace ctrl-c\ntype hello\tworld\n"
            "passes 10\nshot a.png\nreport r.json\n",
    "drive": "key 1\nkey space\npasses 5\nkey right\npasses 30\nkey g\npasses 5\nkey s\n"
             "passes 5\nkey up\npasses 30\nkey G\nkey space\npasses 2\nkey p\nkey a\npasses 3\n",
    "bad-line": "key 1\nkey f13\n",
}


def script_seeds():
    for name, text in SCRIPTS.items():
        write("fuzz_script", name, text.encode())
        write("fuzz_headless_run", name, text.encode())
    write("fuzz_script", "crlf", b"key 1\r\npasses 2\r\n\r\n  # note\r\n")
    write("fuzz_script", "bad-count", b"passes 0\n")


def qmz_levels_dump_seeds():
    codes = b"".join(struct.pack("<h", c) for c in list(range(-1, 20)) + [-32768, 32767])
    past_room_100 = bytes(2 * 10800) + struct.pack("<hh", 7, -5)
    seeds = {
        "empty": b"\x00",
        "one-byte": b"\x00\x12",
        "cut-after-low-byte": b"\x00" + b"\x01\x00" + bytes(126) + b"\xff",
        "codes": b"\x01" + codes,
        "odd-codes": b"\x01" + codes + b"\x09",
        "past-room-100": b"\x01" + past_room_100,
    }
    for name, data in seeds.items():
        write("fuzz_qmz_levels_dump", name, data)


def qmz_sprite_seeds():
    sprites = os.path.join(HERE, "..", "assets", "sprites")
    for name in sorted(os.listdir(sprites)):
        if name.endswith(".png"):
            with open(os.path.join(sprites, name), "rb") as f:
                write("fuzz_qmz_sprite", name[:-4], f.read())


def qmz_levels_seeds(qmz):
    import subprocess
    import tempfile

    full = bytearray(10800 * 128)
    for i in range(10800):
        full[i * 128:i * 128 + 2] = struct.pack("<h", (i * 7) % 19)
    full[0:2] = struct.pack("<h", -32768)
    full[128:130] = struct.pack("<h", 32767)
    full[256:258] = b"\xff\xff"
    files = {
        "empty": b"",
        "one-byte": b"\x12",
        "odd": b"\x01\x00" + bytes(126) + b"\x05",
        "zeros": bytes(10800 * 128),
        "full": bytes(full),
        "extra": bytes(full) + struct.pack("<h", 7) + bytes(126) + struct.pack("<h", -5),
    }
    with tempfile.TemporaryDirectory() as scratch:
        for name, data in files.items():
            path = os.path.join(scratch, name + ".001")
            with open(path, "wb") as f:
                f.write(data)
            text = subprocess.run([qmz, "levels", "dump", path], check=True,
                                  capture_output=True).stdout
            write("fuzz_qmz_levels", name, text)


def main():
    memory_image_seeds()
    levels_seeds()
    saved_game_seeds()
    read_number_seeds()
    script_seeds()
    qmz_sprite_seeds()
    qmz_levels_dump_seeds()
    if len(sys.argv) > 1:
        qmz_levels_seeds(sys.argv[1])
    return 0


if __name__ == "__main__":
    sys.exit(main())
