#!/usr/bin/env python3
"""Fails when two pictures cut from the image atlas OrinPlayer.png overlap in part.

Every `source='left,top,right,bottom'` in the skins and the sources names a cell of the atlas.
Two cells are the same, apart, or one holds the other (an icon and its inner square); a cell
that reaches into another shows that picture's edge on screen.
Usage: check_atlas_regions.py [project-folder]
"""
import glob
import itertools
import os
import re
import sys

top = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
files = glob.glob(os.path.join(top, "skin", "*.ui")) + glob.glob(os.path.join(top, "src", "**", "*.[ch]*"), recursive=True)
cells = {}
for path in files:
    with open(path, encoding="utf-8") as f:
        for match in re.finditer(r"source='(\d+),(\d+),(\d+),(\d+)'", f.read()):
            cells.setdefault(tuple(map(int, match.groups())), set()).add(os.path.relpath(path, top))


def holds(a, b):
    return a[0] <= b[0] and a[1] <= b[1] and b[2] <= a[2] and b[3] <= a[3]


def meet(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


faults = [(a, b) for a, b in itertools.combinations(sorted(cells), 2) if meet(a, b) and not holds(a, b) and not holds(b, a)]
for a, b in faults:
    print(f"atlas cells overlap in part: {a} ({', '.join(sorted(cells[a]))}) and {b} ({', '.join(sorted(cells[b]))})")
if not cells:
    print("no atlas cells found")
    sys.exit(1)
if faults:
    sys.exit(1)
print(f"{len(cells)} atlas cells, none overlapping another in part")
