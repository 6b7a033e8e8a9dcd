#!/usr/bin/env python3
"""Writes landscape.png, the picture of the sample document: a small
landscape (sky, sun, hills, a lake) drawn from arithmetic, so the same
bytes come out on every run. Needs only the standard library."""
import math
import os
import struct
import zlib

WIDTH, HEIGHT = 320, 200


def pixel(x, y):
    # Sky: a blue gradient towards the horizon.
    r, g, b = 90 + y // 2, 150 + y // 3, 235
    # Sun with a soft rim.
    d = math.hypot(x - 240, y - 55)
    if d < 26:
        r, g, b = 255, 214, 60
    elif d < 32:
        t = (d - 26) / 6
        r, g, b = int(255 * (1 - t) + r * t), int(214 * (1 - t) + g * t), int(60 * (1 - t) + b * t)
    # Two rows of hills.
    far = 120 + 18 * math.sin(x / 37.0) + 9 * math.sin(x / 13.0 + 1)
    near = 150 + 14 * math.sin(x / 51.0 + 2) + 6 * math.sin(x / 19.0)
    if y > far:
        r, g, b = 70, 130 + (x * 7) % 20, 80
    if y > near:
        r, g, b = 40, 100 + (x * 3 + y) % 25, 45
    # A lake with ripples.
    if y > 170 and abs(x - 110) < 70 - (y - 170):
        ripple = 12 if (y + x // 8) % 6 == 0 else 0
        r, g, b = 40 + ripple, 90 + ripple, 170 + ripple
    return bytes((min(r, 255), min(g, 255), min(b, 255)))


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main():
    rows = b"".join(b"\0" + b"".join(pixel(x, y) for x in range(WIDTH)) for y in range(HEIGHT))
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(rows, 9))
    png += chunk(b"IEND", b"")
    target = os.path.join(os.path.dirname(os.path.abspath(__file__)), "landscape.png")
    with open(target, "wb") as out:
        out.write(png)


if __name__ == "__main__":
    main()
