#!/usr/bin/env python3
"""Draws the skin atlas OrinPlayer.png: every image of the windows is cut from it by an image
description ("file='OrinPlayer.png' source='l,t,r,b'"), so each icon stands at the rectangle its
window names. Pure standard library: shapes are sampled 4x4 per pixel and the PNG is written
with zlib.

    python3 make_atlas.py OUTPUT.png
"""
import math
import struct
import sys
import zlib

WIDTH, HEIGHT = 460, 710
SAMPLES = 4

pixels = bytearray(WIDTH * HEIGHT * 4)  # RGBA, straight alpha, transparent


def blend(x, y, color, coverage):
    """Paints `color` (r, g, b, a) over pixel (x, y) with the given coverage (0..1)."""
    if coverage <= 0 or not (0 <= x < WIDTH and 0 <= y < HEIGHT):
        return
    i = (y * WIDTH + x) * 4
    sa = color[3] / 255.0 * coverage
    da = pixels[i + 3] / 255.0
    oa = sa + da * (1 - sa)
    if oa <= 0:
        return
    for k in range(3):
        pixels[i + k] = int(round((color[k] * sa + pixels[i + k] * da * (1 - sa)) / oa))
    pixels[i + 3] = int(round(oa * 255))


def fill(inside, box, color):
    """Fills the points for which inside(x, y) holds, within box (l, t, r, b)."""
    l, t, r, b = box
    step = 1.0 / SAMPLES
    for py in range(int(math.floor(t)), int(math.ceil(b))):
        for px in range(int(math.floor(l)), int(math.ceil(r))):
            hits = 0
            for sy in range(SAMPLES):
                y = py + (sy + 0.5) * step
                for sx in range(SAMPLES):
                    if inside(px + (sx + 0.5) * step, y):
                        hits += 1
            blend(px, py, color, hits / (SAMPLES * SAMPLES))


# --- shapes ---------------------------------------------------------------------------------

def circle(cx, cy, radius, color):
    fill(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius,
         (cx - radius - 1, cy - radius - 1, cx + radius + 1, cy + radius + 1), color)


def ring(cx, cy, radius, width, color):
    inner = radius - width
    fill(lambda x, y: inner * inner <= (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius,
         (cx - radius - 1, cy - radius - 1, cx + radius + 1, cy + radius + 1), color)


def rect(l, t, r, b, color):
    fill(lambda x, y: l <= x <= r and t <= y <= b, (l, t, r, b), color)


def rounded(l, t, r, b, radius, color):
    def inside(x, y):
        if not (l <= x <= r and t <= y <= b):
            return False
        dx = max(l + radius - x, 0, x - (r - radius))
        dy = max(t + radius - y, 0, y - (b - radius))
        return dx * dx + dy * dy <= radius * radius
    fill(inside, (l, t, r, b), color)


def rounded_frame(l, t, r, b, radius, width, color):
    def inside_box(x, y, l, t, r, b, radius):
        if not (l <= x <= r and t <= y <= b):
            return False
        dx = max(l + radius - x, 0, x - (r - radius))
        dy = max(t + radius - y, 0, y - (b - radius))
        return dx * dx + dy * dy <= radius * radius
    w = width
    fill(lambda x, y: inside_box(x, y, l, t, r, b, radius) and
         not inside_box(x, y, l + w, t + w, r - w, b - w, max(radius - w, 0)), (l, t, r, b), color)


def polygon(points, color):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]

    def inside(x, y):
        result = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result
    fill(inside, (min(xs), min(ys), max(xs), max(ys)), color)


def line(x0, y0, x1, y1, width, color):
    half = width / 2.0
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy or 1e-9

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
        qx, qy = x0 + t * dx - x, y0 + t * dy - y
        return qx * qx + qy * qy <= half * half
    fill(inside, (min(x0, x1) - half - 1, min(y0, y1) - half - 1, max(x0, x1) + half + 1, max(y0, y1) + half + 1),
         color)


def polyline(points, width, color):
    for a, b in zip(points, points[1:]):
        line(a[0], a[1], b[0], b[1], width, color)


# --- colours ---------------------------------------------------------------------------------

WHITE = (255, 255, 255, 255)
BLUE = (43, 122, 214, 255)
BLUE_HOT = (74, 150, 236, 255)
ORANGE = (255, 127, 0, 255)
ORANGE_HOT = (255, 160, 64, 255)
GREEN = (46, 170, 96, 255)
RED = (216, 58, 52, 255)
YELLOW = (242, 180, 24, 255)
GREY = (120, 120, 120, 255)
GREY_LIGHT = (170, 170, 170, 255)
GREY_DARK = (86, 86, 86, 255)
PURPLE = (137, 88, 200, 255)
TEAL = (30, 150, 160, 255)


# --- file-type icons: 28 x 28 cells whose centre 19 x 19 (offset 4) is also cut alone ---------

def video_glyph(l, t, color):
    rounded(l + 4, t + 5, l + 23, t + 22, 3, color)
    polygon([(l + 11, t + 9), (l + 11, t + 18), (l + 18.5, t + 13.5)], WHITE)


def document_glyph(l, t, color):
    polygon([(l + 6, t + 4), (l + 17, t + 4), (l + 22, t + 9), (l + 22, t + 23), (l + 6, t + 23)], color)
    polygon([(l + 17, t + 4), (l + 22, t + 9), (l + 17, t + 9)], (255, 255, 255, 150))
    for row in (12, 15, 18):
        rect(l + 9, t + row, l + 19, t + row + 1.3, WHITE)


def lesson_glyph(l, t, color):
    rounded(l + 4, t + 6, l + 14, t + 21, 2, color)
    polygon([(l + 7, t + 10.5), (l + 7, t + 16.5), (l + 12, t + 13.5)], WHITE)
    rounded(l + 15, t + 6, l + 23, t + 21, 2, color)
    for row in (10, 13, 16):
        rect(l + 16.5, t + row, l + 21.5, t + row + 1.2, WHITE)


def flash_glyph(l, t, color):
    rounded(l + 4, t + 4, l + 23, t + 23, 3, color)
    polygon([(l + 15, t + 7), (l + 9, t + 15), (l + 13.5, t + 15), (l + 12, t + 21), (l + 18.5, t + 12),
             (l + 14, t + 12)], WHITE)


def other_glyph(l, t, color):
    rounded(l + 5, t + 4, l + 22, t + 23, 3, color)
    circle(l + 13.5, t + 13.5, 4.5, WHITE)
    circle(l + 13.5, t + 13.5, 2.2, color)


video_glyph(0, 0, BLUE)          # 0,0,28,28 video (selection list)
video_glyph(30, 0, BLUE)         # 30,0,58,28 video; 34,4,53,23 its small cut
document_glyph(60, 0, GREEN)     # 60,0,88,28 document
lesson_glyph(90, 0, PURPLE)      # 90,0,118,28 three-screen lesson; 94,4,113,23 small
video_glyph(330, 0, GREY_LIGHT)  # greyed video
document_glyph(330, 30, GREY_LIGHT)  # greyed document
other_glyph(360, 30, TEAL)       # other file types
flash_glyph(390, 30, ORANGE)     # Flash courseware; 394,34,413,53 small
other_glyph(420, 30, GREY_LIGHT)  # greyed other


# --- tick boxes 17 x 17 -----------------------------------------------------------------------

def box(l, t, frame, inner):
    rounded(l, t, l + 17, t + 17, 3, frame)
    rounded(l + 1.5, t + 1.5, l + 15.5, t + 15.5, 2, inner)


box(125, 5, GREY_LIGHT, (62, 62, 62, 255))      # not ticked
box(155, 5, GREY_DARK, (80, 80, 80, 255))       # greyed
box(185, 5, ORANGE, ORANGE)                     # ticked
polyline([(189, 13.5), (192.5, 17), (198.5, 10)], 2.2, WHITE)

# --- info mark, arrows, expanded course ---------------------------------------------------------
circle(224, 14, 8.5, (224, 140, 40, 255))      # 214,4,234,24 why a row is greyed
rect(223, 12, 225, 19, WHITE)
circle(224, 9.5, 1.3, WHITE)
polygon([(251, 8), (251, 20), (258, 14)], GREY_LIGHT)   # 244,4,264,24 collapsed
polygon([(278, 11), (290, 11), (284, 18)], GREY_LIGHT)  # 274,4,294,24 expanded
# 304,1,323,27: an open course folder
polygon([(305, 7), (311, 7), (313, 9), (321, 9), (321, 12), (305, 12)], (230, 170, 60, 255))
polygon([(305, 12), (323, 12), (320, 24), (305, 24)], (246, 196, 84, 255))


# --- download list buttons: 20 x 20 cells, normal at y 34, hot at y 64 --------------------------

def start_button(l, t, color):
    circle(l + 9.5, t + 9.5, 9, color)
    line(l + 9.5, t + 4.5, l + 9.5, t + 12.5, 2, WHITE)
    polygon([(l + 5.5, t + 10.5), (l + 13.5, t + 10.5), (l + 9.5, t + 15)], WHITE)


def pause_button(l, t, color):
    circle(l + 9.5, t + 9.5, 9, color)
    rect(l + 6.5, t + 5.5, l + 8.5, t + 13.5, WHITE)
    rect(l + 10.5, t + 5.5, l + 12.5, t + 13.5, WHITE)


def delete_button(l, t, color):
    circle(l + 9.5, t + 9.5, 9, color)
    line(l + 6, t + 6, l + 13, t + 13, 2, WHITE)
    line(l + 13, t + 6, l + 6, t + 13, 2, WHITE)


def waiting_button(l, t, color):
    circle(l + 9.5, t + 9.5, 9, color)
    ring(l + 9.5, t + 9.5, 6, 1.4, WHITE)
    polyline([(l + 9.5, t + 6), (l + 9.5, t + 9.5), (l + 12, t + 11)], 1.4, WHITE)


for top, hot in ((34, False), (64, True)):
    start_button(215, top, ORANGE_HOT if hot else ORANGE)
    pause_button(245, top, ORANGE_HOT if hot else ORANGE)
    delete_button(275, top, (232, 96, 90, 255) if hot else GREY)
    waiting_button(305, top, BLUE_HOT if hot else BLUE)


# --- caption buttons: 30 x 30, states normal / hot / pushed, row y 100 --------------------------

CAPTION_STATES = [(0, 0, 0, 0), (255, 255, 255, 50), (0, 0, 0, 60)]


def caption_cell(l, state, glyph):
    t = 100
    if state == 1 and glyph == "close":
        rect(l, t, l + 30, t + 30, RED)
    elif state:
        rect(l, t, l + 30, t + 30, CAPTION_STATES[state])
    if glyph == "close":
        line(l + 10, t + 10, l + 20, t + 20, 1.6, WHITE)
        line(l + 20, t + 10, l + 10, t + 20, 1.6, WHITE)
    elif glyph == "min":
        rect(l + 9, t + 15, l + 21, t + 16.5, WHITE)
    elif glyph == "max":
        rounded_frame(l + 9, t + 9, l + 21, t + 21, 1, 1.5, WHITE)
    elif glyph == "restore":
        rounded_frame(l + 12, t + 8, l + 22, t + 18, 1, 1.4, WHITE)
        rect(l + 8, t + 12, l + 18, t + 22, (0, 0, 0, 0))
        rounded_frame(l + 8, t + 12, l + 18, t + 22, 1, 1.4, WHITE)


for index, glyph in enumerate(["close", "min", "max", "restore"]):
    for state in range(3):
        caption_cell(index * 90 + state * 30, state, glyph)


# --- toolbar buttons: 24 x 24, states normal / hot / disabled, row y 140 --------------------------

def toolbar_cell(l, state, glyph):
    t = 140
    color = [WHITE, (255, 214, 150, 255), (255, 255, 255, 90)][state]
    if state == 1:
        rounded(l, t, l + 24, t + 24, 4, (255, 255, 255, 40))
    cx, cy = l + 12, t + 12
    if glyph == "back":
        polyline([(cx + 3, cy - 6), (cx - 3, cy), (cx + 3, cy + 6)], 2.2, color)
    elif glyph == "forward":
        polyline([(cx - 3, cy - 6), (cx + 3, cy), (cx - 3, cy + 6)], 2.2, color)
    elif glyph == "home":
        polygon([(cx, cy - 8), (cx + 8, cy - 1), (cx - 8, cy - 1)], color)
        rect(cx - 5.5, cy - 1, cx + 5.5, cy + 7, color)
        rect(cx - 1.7, cy + 2, cx + 1.7, cy + 7, (31, 95, 168, 255))
    elif glyph == "centre":
        polygon([(cx - 8, cy - 6), (cx - 0.8, cy - 4), (cx - 0.8, cy + 8), (cx - 8, cy + 6)], color)
        polygon([(cx + 8, cy - 6), (cx + 0.8, cy - 4), (cx + 0.8, cy + 8), (cx + 8, cy + 6)], color)
    elif glyph == "download":
        line(cx, cy - 8, cx, cy + 2, 2.2, color)
        polygon([(cx - 5, cy - 1), (cx + 5, cy - 1), (cx, cy + 4)], color)
        rect(cx - 8, cy + 6, cx + 8, cy + 8, color)


for index, glyph in enumerate(["back", "forward", "home", "centre", "download"]):
    for state in range(3):
        toolbar_cell(index * 80 + state * 24, state, glyph)


# --- logo 32 x 32 at 0,180; tab highlight 80 x 30 at 40,180; account button 140 x 26 -----------
circle(16, 196, 15, ORANGE)
ring(16, 196, 15, 2, (255, 200, 120, 255))
polygon([(12, 188), (12, 204), (24, 196)], WHITE)
rounded(40, 180, 120, 210, 4, (255, 255, 255, 46))   # tab, hot
rounded(130, 180, 210, 210, 4, (255, 255, 255, 70))  # tab, selected
rect(140, 206, 200, 209, ORANGE)
rounded(0, 230, 140, 256, 13, (255, 255, 255, 36))   # account/sign-in button, normal
rounded(150, 230, 290, 256, 13, (255, 255, 255, 70))  # hot
rounded(300, 230, 440, 256, 13, ORANGE)               # sign-in button, prominent
rounded(0, 262, 80, 284, 3, (255, 127, 0, 60))        # menu item, hot
rounded(100, 262, 180, 290, 4, ORANGE)                # box button, normal
rounded(190, 262, 270, 290, 4, ORANGE_HOT)            # box button, hot
rounded(280, 262, 360, 290, 4, (200, 100, 0, 255))    # box button, pushed

# --- account box with its menu arrow: 140 x 26, normal at 0,480, hot at 150,480 -----------------
# (clear of the folding tabs at y 400..464, whose tops would show along the box's lower edge)
for left, alpha, arrow in ((0, 36, WHITE), (150, 70, (255, 214, 150, 255))):
    rounded(left, 480, left + 140, 506, 13, (255, 255, 255, alpha))
    polygon([(left + 117, 490), (left + 129, 490), (left + 123, 497)], arrow)

# --- empty download list: 64 x 64 at 0,300 ----------------------------------------------------
rounded(6, 338, 58, 360, 5, (255, 255, 255, 60))
rounded_frame(6, 338, 58, 360, 5, 2, GREY_LIGHT)
line(32, 304, 32, 334, 5, GREY_LIGHT)
polygon([(20, 326), (44, 326), (32, 340)], GREY_LIGHT)


# --- play window: the course list's folding tab, 16 x 64 at y 400 -------------------------------
# Its left corners are round, its right edge meets the list; the arrow points where the list goes.

def fold_tab(l, color, arrow_left):
    t = 400
    rounded(l, t, l + 22, t + 64, 6, color)   # the right-hand corners fall outside the cell
    for py in range(t, t + 64):
        for px in range(l + 16, l + 22):
            pixels[(py * WIDTH + px) * 4 + 3] = 0
    cx, cy = l + 8, t + 32
    if arrow_left:
        polyline([(cx + 2, cy - 5), (cx - 2.5, cy), (cx + 2, cy + 5)], 1.8, WHITE)
    else:
        polyline([(cx - 2, cy - 5), (cx + 2.5, cy), (cx - 2, cy + 5)], 1.8, WHITE)


fold_tab(0, (58, 58, 58, 235), True)     # 0,400,16,464 list folded: bring it back
fold_tab(20, (255, 127, 0, 235), True)   # 20,400,36,464 the same, hot
fold_tab(40, (58, 58, 58, 235), False)   # 40,400,56,464 list shown: fold it away


# --- message box icons 58 x 58 at y 640 -------------------------------------------------------
circle(239, 669, 27, RED)                       # 210,640,268,698 error
line(229, 659, 249, 679, 5, WHITE)
line(249, 659, 229, 679, 5, WHITE)
circle(299, 669, 27, BLUE)                      # 270,640,328,698 information
rect(296, 664, 302, 684, WHITE)
circle(299, 655, 3.6, WHITE)
circle(358, 669, 26, (58, 140, 220, 255))       # 330,640,386,698 question
polyline([(349, 661), (351, 655), (358, 652), (365, 655), (367, 661), (363, 666), (358, 670), (358, 675)],
         5, WHITE)
circle(358, 683, 3.2, WHITE)
polygon([(419, 643), (447, 694), (391, 694)], YELLOW)  # 390,640,448,698 warning
rect(416, 661, 422, 681, (60, 44, 0, 255))
circle(419, 687, 3.2, (60, 44, 0, 255))


def write_png(path):
    raw = bytearray()
    stride = WIDTH * 4
    for y in range(HEIGHT):
        raw.append(0)
        raw += pixels[y * stride:(y + 1) * stride]

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: make_atlas.py OUTPUT.png")
    write_png(sys.argv[1])
