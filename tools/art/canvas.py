"""A small indexed-colour canvas, the 16-colour palette, PNG in and out, console fonts.

Python 3 standard library only, so the pictures can be remade on any machine that builds
the game.
"""

import gzip
import struct
import zlib

# The classic 16-colour display, index bit 0 blue, bit 1 green, bit 2 red, bit 3 intensity.
PALETTE = [
    (0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
    (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
    (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF),
]

BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, GREY = range(8)
DARK_GREY, LIGHT_BLUE, LIGHT_GREEN, LIGHT_CYAN, LIGHT_RED, LIGHT_MAGENTA, YELLOW, WHITE = \
    range(8, 16)


class Canvas:
    def __init__(self, width, height, fill=BLACK):
        self.width = width
        self.height = height
        self.pixels = bytearray([fill]) * (width * height)

    def inside(self, x, y):
        return 0 <= x < self.width and 0 <= y < self.height

    def get(self, x, y):
        return self.pixels[y * self.width + x]

    def set(self, x, y, colour):
        if self.inside(x, y):
            self.pixels[y * self.width + x] = colour

    def rect(self, x0, y0, x1, y1, colour):
        """Fills the box with corners inclusive."""
        for y in range(max(y0, 0), min(y1, self.height - 1) + 1):
            for x in range(max(x0, 0), min(x1, self.width - 1) + 1):
                self.pixels[y * self.width + x] = colour

    def outline(self, x0, y0, x1, y1, colour, thickness=1):
        for t in range(thickness):
            self.rect(x0 + t, y0 + t, x1 - t, y0 + t, colour)
            self.rect(x0 + t, y1 - t, x1 - t, y1 - t, colour)
            self.rect(x0 + t, y0 + t, x0 + t, y1 - t, colour)
            self.rect(x1 - t, y0 + t, x1 - t, y1 - t, colour)

    def bevel(self, x0, y0, x1, y1, face, light, dark, depth=1):
        """A raised box: light top and left edges, dark bottom and right edges."""
        self.rect(x0, y0, x1, y1, face)
        for d in range(depth):
            self.rect(x0 + d, y0 + d, x1 - d, y0 + d, light)
            self.rect(x0 + d, y0 + d, x0 + d, y1 - d, light)
            self.rect(x0 + d, y1 - d, x1 - d, y1 - d, dark)
            self.rect(x1 - d, y0 + d + 1, x1 - d, y1 - d, dark)

    def line(self, x0, y0, x1, y1, colour):
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err = dx + dy
        while True:
            self.set(x0, y0, colour)
            if x0 == x1 and y0 == y1:
                return
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def disc(self, cx, cy, r, colour):
        """Pixels whose centres lie within r of (cx, cy); cx, cy may be halves."""
        for y in range(int(cy - r) - 1, int(cy + r) + 2):
            for x in range(int(cx - r) - 1, int(cx + r) + 2):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    self.set(x, y, colour)

    def ring(self, cx, cy, r_outer, r_inner, colour):
        for y in range(int(cy - r_outer) - 1, int(cy + r_outer) + 2):
            for x in range(int(cx - r_outer) - 1, int(cx + r_outer) + 2):
                d = (x - cx) ** 2 + (y - cy) ** 2
                if r_inner * r_inner < d <= r_outer * r_outer:
                    self.set(x, y, colour)

    def polygon(self, points, colour):
        """Fills a polygon by the even-odd rule, sampling pixel centres."""
        ys = [p[1] for p in points]
        for y in range(int(min(ys)), int(max(ys)) + 1):
            yc = y + 0.5
            crossings = []
            for i, (xa, ya) in enumerate(points):
                xb, yb = points[(i + 1) % len(points)]
                if (ya <= yc < yb) or (yb <= yc < ya):
                    crossings.append(xa + (yc - ya) * (xb - xa) / (yb - ya))
            crossings.sort()
            for a, b in zip(crossings[0::2], crossings[1::2]):
                for x in range(int(a + 0.5), int(b + 0.5)):
                    self.set(x, y, colour)

    def replace(self, old, new, x0=0, y0=0, x1=None, y1=None):
        x1 = self.width - 1 if x1 is None else x1
        y1 = self.height - 1 if y1 is None else y1
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                if self.get(x, y) == old:
                    self.set(x, y, new)

    def blit(self, other, x, y, transparent=None):
        for j in range(other.height):
            for i in range(other.width):
                c = other.get(i, j)
                if c != transparent:
                    self.set(x + i, y + j, c)

    def text(self, x, y, string, font, colour, scale=1, spacing=0):
        """Draws text with the font's glyphs; returns the x after the last character."""
        for ch in string:
            rows = font.glyph(ch)
            for j, row in enumerate(rows):
                for i in range(font.width):
                    if row & (1 << (font.width - 1 - i)):
                        self.rect(x + i * scale, y + j * scale, x + i * scale + scale - 1,
                                  y + j * scale + scale - 1, colour)
            x += (font.width + spacing) * scale
        return x

    def rotated(self):
        """The canvas turned a quarter clockwise."""
        out = Canvas(self.height, self.width)
        for y in range(self.height):
            for x in range(self.width):
                out.set(self.height - 1 - y, x, self.get(x, y))
        return out

    def mirrored(self):
        out = Canvas(self.width, self.height)
        for y in range(self.height):
            for x in range(self.width):
                out.set(self.width - 1 - x, y, self.get(x, y))
        return out

    def colours(self):
        return set(self.pixels)


def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def write_png(path, canvas):
    """An 8-bit indexed PNG whose palette is the 16 colours, so stored values are indices."""
    raw = bytearray()
    for y in range(canvas.height):
        raw.append(0)
        raw += canvas.pixels[y * canvas.width:(y + 1) * canvas.width]
    png = b"\x89PNG\r\n\x1a\n"
    png += _chunk(b"IHDR", struct.pack(">IIBBBBB", canvas.width, canvas.height, 8, 3, 0, 0, 0))
    png += _chunk(b"PLTE", b"".join(bytes(c) for c in PALETTE))
    png += _chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += _chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def read_png(path):
    """Reads the 8-bit indexed PNGs that write_png makes (and other 8-bit indexed ones)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG file")
    pos, idat, plte = 8, b"", None
    width = height = None
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or ctype != 3 or interlace != 0:
                raise ValueError(f"{path}: only 8-bit indexed PNGs are read here")
        elif kind == b"PLTE":
            plte = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    canvas = Canvas(width, height)
    prev = bytearray(width)
    stride = width + 1
    for y in range(height):
        ftype = raw[y * stride]
        line = bytearray(raw[y * stride + 1:(y + 1) * stride])
        for x in range(width):
            a = line[x - 1] if x else 0
            b = prev[x]
            c = prev[x - 1] if x else 0
            if ftype == 1:
                line[x] = (line[x] + a) & 255
            elif ftype == 2:
                line[x] = (line[x] + b) & 255
            elif ftype == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif ftype == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[x] = (line[x] + pred) & 255
        for x in range(width):
            colour = plte[line[x]]
            canvas.set(x, y, PALETTE.index(colour))
        prev = line
    return canvas


class Font:
    """A PSF1 or PSF2 console font, glyphs looked up by Unicode character."""

    def __init__(self, path):
        with gzip.open(path, "rb") if path.endswith(".gz") else open(path, "rb") as f:
            data = f.read()
        if data[:2] == b"\x36\x04":
            mode, size = data[2], data[3]
            count = 512 if mode & 1 else 256
            self.width, self.height, stride, offset = 8, size, size, 4
            has_table = bool(mode & 6)
            table = data[offset + count * size:]
            self.glyphs = [data[offset + i * size:offset + (i + 1) * size] for i in range(count)]
            self.map = {}
            if has_table:
                index, pos = 0, 0
                while pos + 1 < len(table) and index < count:
                    (u,) = struct.unpack("<H", table[pos:pos + 2])
                    pos += 2
                    if u == 0xFFFF:
                        index += 1
                    elif u != 0xFFFE:
                        self.map.setdefault(chr(u), index)
            self.row_bytes = 1
        elif data[:4] == b"\x72\xb5\x4a\x86":
            _, header, flags, count, size, height, width = struct.unpack("<7I", data[4:32])
            self.width, self.height = width, height
            self.row_bytes = (width + 7) // 8
            self.glyphs = [data[header + i * size:header + (i + 1) * size] for i in range(count)]
            self.map = {}
            if flags & 1:
                table = data[header + count * size:]
                index, pos = 0, 0
                while pos < len(table) and index < count:
                    b = table[pos]
                    if b == 0xFF:
                        index += 1
                        pos += 1
                    elif b == 0xFE:
                        pos += 1
                    else:
                        n = 1 if b < 0x80 else 2 if b < 0xE0 else 3 if b < 0xF0 else 4
                        self.map.setdefault(table[pos:pos + n].decode("utf-8", "replace"),
                                            index)
                        pos += n
        else:
            raise ValueError(f"{path}: not a PSF font")

    def glyph(self, ch):
        """The glyph's rows as integers, the leftmost pixel in the highest bit."""
        index = self.map.get(ch, ord(ch) if ord(ch) < len(self.glyphs) else ord("?"))
        g = self.glyphs[index]
        rows = []
        for j in range(self.height):
            value = int.from_bytes(g[j * self.row_bytes:(j + 1) * self.row_bytes], "big")
            rows.append(value >> (self.row_bytes * 8 - self.width))
        return rows

    def text_width(self, string, spacing=0):
        return len(string) * (self.width + spacing)


FONT_DIR = "/usr/share/consolefonts"


def font(name):
    return Font(f"{FONT_DIR}/{name}.psf.gz")
