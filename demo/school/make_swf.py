#!/usr/bin/env python3
"""Writes the demo school's document pages: small uncompressed SWF movies, one frame each, with a
background colour, a card and the page number drawn as seven-segment digits (shapes only, no
fonts, no scripts).

usage: make_swf.py OUTPUT.swf PAGE_NUMBER PALETTE_INDEX
"""
import struct
import sys

WIDTH, HEIGHT = 800, 600  # pixels; SWF coordinates are twips (1/20 pixel)
TWIPS = 20

PALETTES = [  # background, card, ink
    ((0x1F, 0x5F, 0xA8), (0xF4, 0xF6, 0xF9), (0x1F, 0x5F, 0xA8)),
    ((0x27, 0xAE, 0x60), (0xFD, 0xFE, 0xF4), (0x1E, 0x84, 0x49)),
    ((0xC0, 0x39, 0x2B), (0xFF, 0xF5, 0xEE), (0x92, 0x2B, 0x21)),
    ((0x8E, 0x44, 0xAD), (0xF8, 0xF0, 0xFB), (0x6C, 0x34, 0x83)),
    ((0xD3, 0x54, 0x00), (0xFE, 0xF5, 0xE7), (0xA0, 0x40, 0x00)),
]

# Seven segments as rectangles (x, y, w, h) in a 120 x 220 digit box; stroke 24.
SEGMENTS = {
    "a": (0, 0, 120, 24), "b": (96, 0, 24, 110), "c": (96, 110, 24, 110), "d": (0, 196, 120, 24),
    "e": (0, 110, 24, 110), "f": (0, 0, 24, 110), "g": (0, 98, 120, 24),
}
DIGITS = {
    "0": "abcdef", "1": "bc", "2": "abged", "3": "abgcd", "4": "fgbc",
    "5": "afgcd", "6": "afgedc", "7": "abc", "8": "abcdefg", "9": "abcdfg",
}


class BitWriter:
    def __init__(self):
        self.data = bytearray()
        self.acc = 0
        self.count = 0

    def ub(self, value, bits):
        for i in reversed(range(bits)):
            self.acc = (self.acc << 1) | ((value >> i) & 1)
            self.count += 1
            if self.count == 8:
                self.data.append(self.acc)
                self.acc = 0
                self.count = 0

    def sb(self, value, bits):
        self.ub(value & ((1 << bits) - 1), bits)

    def align(self):
        if self.count:
            self.data.append(self.acc << (8 - self.count))
            self.acc = 0
            self.count = 0

    def bytes(self):
        self.align()
        return bytes(self.data)


def signed_bits(*values):
    """Bits a signed field needs to hold every value."""
    bits = 1
    for v in values:
        while not (-(1 << (bits - 1)) <= v < (1 << (bits - 1))):
            bits += 1
    return bits


def rect(xmin, xmax, ymin, ymax):
    w = BitWriter()
    n = signed_bits(xmin, xmax, ymin, ymax)
    w.ub(n, 5)
    for v in (xmin, xmax, ymin, ymax):
        w.sb(v, n)
    return w.bytes()


def tag(code, body):
    if len(body) < 0x3F:
        return struct.pack("<H", (code << 6) | len(body)) + body
    return struct.pack("<HI", (code << 6) | 0x3F, len(body)) + body


def define_shape(shape_id, colour, rectangles):
    """DefineShape with one solid fill and no lines; each rectangle drawn clockwise."""
    xs = [x for (x, y, w, h) in rectangles] + [x + w for (x, y, w, h) in rectangles]
    ys = [y for (x, y, w, h) in rectangles] + [y + h for (x, y, w, h) in rectangles]
    body = struct.pack("<H", shape_id) + rect(min(xs), max(xs), min(ys), max(ys))
    body += bytes([1, 0x00]) + bytes(colour) + bytes([0])  # one solid fill style, no line styles
    w = BitWriter()
    w.ub(1, 4)  # fill style index bits
    w.ub(0, 4)  # line style index bits
    first = True
    for (x, y, width, height) in rectangles:
        # Style change: move to the corner (and select fill style 1 the first time).
        w.ub(0, 1)
        w.ub(0, 1)  # new styles
        w.ub(0, 1)  # line style
        w.ub(1 if first else 0, 1)  # fill style 1
        w.ub(0, 1)  # fill style 0
        w.ub(1, 1)  # move to
        n = signed_bits(x, y)
        w.ub(n, 5)
        w.sb(x, n)
        w.sb(y, n)
        if first:
            w.ub(1, 1)
            first = False
        for dx, dy in ((width, 0), (0, height), (-width, 0), (0, -height)):
            n = max(signed_bits(dx if dx else dy), 2)
            w.ub(1, 1)  # edge
            w.ub(1, 1)  # straight
            w.ub(n - 2, 4)
            w.ub(0, 1)  # not a general line
            w.ub(1 if dx == 0 else 0, 1)  # vertical?
            w.sb(dy if dx == 0 else dx, n)
    w.ub(0, 6)  # end of shape
    return tag(2, body + w.bytes())


def place(shape_id, depth):
    return tag(26, bytes([0x02]) + struct.pack("<HH", depth, shape_id))


def digit_rectangles(text, left, top, scale):
    out = []
    for i, ch in enumerate(text):
        x0 = left + i * 160 * scale
        for s in DIGITS[ch]:
            x, y, w, h = SEGMENTS[s]
            out.append(((x0 + x * scale) * TWIPS, (top + y * scale) * TWIPS, w * scale * TWIPS, h * scale * TWIPS))
    return out


def page_movie(page, palette):
    background, card, ink = PALETTES[palette % len(PALETTES)]
    number = str(page)
    digits_width = len(number) * 160 - 40
    body = tag(69, struct.pack("<I", 0))  # FileAttributes: no scripts, no network
    body += tag(9, bytes(background))     # SetBackgroundColor
    body += define_shape(1, card, [(60 * TWIPS, 60 * TWIPS, (WIDTH - 120) * TWIPS, (HEIGHT - 120) * TWIPS)])
    body += place(1, 1)
    bars = [(100 * TWIPS, (110 + 40 * i) * TWIPS, (WIDTH - 200 - 90 * i) * TWIPS, 14 * TWIPS) for i in range(3)]
    body += define_shape(2, background, bars)
    body += place(2, 2)
    body += define_shape(3, ink, digit_rectangles(number, (WIDTH - digits_width) // 2, 260, 1))
    body += place(3, 3)
    body += tag(1, b"")  # ShowFrame
    body += tag(0, b"")  # End
    header = rect(0, WIDTH * TWIPS, 0, HEIGHT * TWIPS) + struct.pack("<HH", 12 << 8, 1)
    length = 8 + len(header) + len(body)
    return b"FWS" + bytes([10]) + struct.pack("<I", length) + header + body


def main():
    if len(sys.argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    path, page, palette = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    with open(path, "wb") as out:
        out.write(page_movie(page, palette))
    return 0


if __name__ == "__main__":
    sys.exit(main())
