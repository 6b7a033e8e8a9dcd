#!/usr/bin/env python3
"""Generates the picture placement table from data/resources/bitmap_placements.tsv.

Each row names an image id, its x and y offset, its placement flags, its
width and height and where the row comes from. The generator refuses a
table that breaks the table's rules: 1585 rows, ids 6001-9986 each named
once, offsets and sizes that fit their fields, known flags, the rows that
fill the table (origin "synthetic", model data) after every other row. The
origin stays in the data; the generated rows carry none.
"""
import argparse
import sys

ROW_COUNT = 1585
FIRST_ID, LAST_ID = 6001, 9986
KNOWN_FLAGS = 0x0001 | 0x0002 | 0x0004 | 0x0010 | 0x0020 | 0x0040 | 0x0080 | 0x2000 | 0x4000
ORIGINS = ("fixed", "fixed-size", "shipped", "synthetic")


def fail(where, message):
    sys.exit(f"{where}: {message}")


def read_rows(path):
    rows = []
    seen = set()
    synthetic_started = False
    with open(path, encoding="utf-8") as source:
        for number, line in enumerate(source, 1):
            where = f"{path}:{number}"
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            cells = line.split("\t")
            if len(cells) != 7:
                fail(where, "a row has 7 columns")
            try:
                image, x, y, width, height = (int(cells[i]) for i in (0, 1, 2, 4, 5))
                flags = int(cells[3], 0)
            except ValueError:
                fail(where, "numbers expected")
            origin = cells[6]
            if origin not in ORIGINS:
                fail(where, f"unknown origin {origin}")
            if not FIRST_ID <= image <= LAST_ID:
                fail(where, f"image id {image} outside {FIRST_ID}-{LAST_ID}")
            if image in seen:
                fail(where, f"image id {image} named twice")
            seen.add(image)
            if not (-32768 <= x <= 32767 and -32768 <= y <= 32767):
                fail(where, "offsets are 16-bit")
            if not (0 < width <= 65535 and 0 < height <= 65535):
                fail(where, "sizes are 16-bit and not 0")
            if flags & ~KNOWN_FLAGS:
                fail(where, f"unknown placement flags 0x{flags:X}")
            if origin == "synthetic":
                synthetic_started = True
                if x or y or flags:
                    fail(where, "a synthetic row has no offsets and no flags")
            elif synthetic_started:
                fail(where, "synthetic rows come last")
            rows.append((image, x, y, flags, width, height, origin))
    if len(rows) != ROW_COUNT:
        fail(path, f"{len(rows)} rows, {ROW_COUNT} expected")
    return rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--data", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    rows = read_rows(args.data)
    lines = [
        "// Generated from data/resources/bitmap_placements.tsv; do not edit.",
        '#include "code64/common/core/item_dictionary.h"',
        "",
        "namespace bitmap_placement_rows {",
        "",
        "extern const BitmapPlacementRow kRows[];",
        "extern const int kCount;",
        "",
        "const BitmapPlacementRow kRows[] = {",
    ]
    for image, x, y, flags, width, height, _origin in rows:
        lines.append(f"    {{{image}, {x}, {y}, 0x{flags:04X}, {width}, {height}}},")
    lines += ["    {0, 0, 0, 0, 0, 0},", "};", f"const int kCount = {len(rows)};", "", "}  // namespace bitmap_placement_rows", ""]
    with open(args.out, "w", encoding="utf-8") as out:
        out.write("\n".join(lines))


if __name__ == "__main__":
    main()
