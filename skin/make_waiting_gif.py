#!/usr/bin/env python3
"""Draws the waiting animation of the download selection window (the program's Res/waiting.gif):
a ring of twelve dots whose bright head goes round, one step per frame. Pure standard library:
each frame is sampled 4x4 per pixel into a small palette and written as an animated GIF with a
plain LZW encoder.

    python3 make_waiting_gif.py OUTPUT.gif
"""
import math
import struct
import sys

SIZE = 48
DOTS = 12
SAMPLES = 4
DELAY_CS = 8  # hundredths of a second per frame

# Palette: 0 transparent, then the head's orange fading to the trail's grey.
SHADES = 8
PALETTE = [(0, 0, 0)]
for i in range(SHADES):
    t = i / (SHADES - 1)
    PALETTE.append((int(255 + (110 - 255) * t), int(127 + (110 - 127) * t), int(0 + (110 - 0) * t)))
while len(PALETTE) < 16:
    PALETTE.append((0, 0, 0))


def frame(step):
    pixels = bytearray(SIZE * SIZE)
    centre = SIZE / 2
    ring = SIZE / 2 - 7
    for dot in range(DOTS):
        age = (step - dot) % DOTS  # 0: the head
        shade = 1 + min(age, SHADES - 1)
        angle = 2 * math.pi * dot / DOTS - math.pi / 2
        cx = centre + ring * math.cos(angle)
        cy = centre + ring * math.sin(angle)
        radius = 4.2 if age == 0 else 3.4
        for py in range(int(cy - radius - 1), int(cy + radius + 2)):
            for px in range(int(cx - radius - 1), int(cx + radius + 2)):
                if not (0 <= px < SIZE and 0 <= py < SIZE):
                    continue
                hits = 0
                for sy in range(SAMPLES):
                    for sx in range(SAMPLES):
                        x = px + (sx + 0.5) / SAMPLES
                        y = py + (sy + 0.5) / SAMPLES
                        if (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius:
                            hits += 1
                if hits * 2 >= SAMPLES * SAMPLES:
                    pixels[py * SIZE + px] = shade
    return pixels


def lzw(indices, min_code_size):
    clear = 1 << min_code_size
    end = clear + 1
    out = bytearray()
    bits = 0
    nbits = 0

    def emit(code, width):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += width
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8

    table = {}
    width = min_code_size + 1
    next_code = end + 1
    emit(clear, width)
    current = bytes([indices[0]])
    for value in indices[1:]:
        candidate = current + bytes([value])
        if candidate in table or len(candidate) == 1:
            current = candidate
            continue
        emit(table[current] if len(current) > 1 else current[0], width)
        if next_code < 4096:
            table[candidate] = next_code
            if next_code == (1 << width) and width < 12:
                width += 1
            next_code += 1
        else:
            emit(clear, width)
            table = {}
            width = min_code_size + 1
            next_code = end + 1
        current = bytes([value])
    emit(table[current] if len(current) > 1 else current[0], width)
    emit(end, width)
    if nbits:
        out.append(bits & 0xFF)
    return bytes(out)


def sub_blocks(data):
    out = bytearray()
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out.append(len(chunk))
        out += chunk
    out.append(0)
    return bytes(out)


def write_gif(path):
    gif = bytearray(b"GIF89a")
    gif += struct.pack("<HHBBB", SIZE, SIZE, 0xF3, 0, 0)  # global colour table of 16 entries
    for r, g, b in PALETTE:
        gif += bytes([r, g, b])
    gif += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"  # loop for ever
    for step in range(DOTS):
        gif += b"\x21\xF9\x04" + struct.pack("<BHBB", 0x09, DELAY_CS, 0, 0)  # restore to background, transparent 0
        gif += b"\x2C" + struct.pack("<HHHHB", 0, 0, SIZE, SIZE, 0)
        gif.append(4)
        gif += sub_blocks(lzw(frame(step), 4))
    gif += b"\x3B"
    with open(path, "wb") as out:
        out.write(gif)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: make_waiting_gif.py OUTPUT.gif")
    write_gif(sys.argv[1])
