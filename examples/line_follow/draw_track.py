#!/usr/bin/env python3
"""Draws the line-following floor: a black rounded rectangle, 2 cm wide, on white.

The image covers the 1 m x 1 m floor of worlds/line.wbt once (its floorTileSize is its
floorSize), so a pixel is 1/512 m; its top row lies along the floor's +y edge. The line's
edges are antialiased, which the ground sensors read as grey between black and white.

    python3 draw_track.py [OUTPUT.png]    (default: worlds/textures/track.png beside it)
"""
import math
import os
import struct
import sys
import zlib

SIDE = 512  # pixels
FLOOR = 1.0  # metres the image spans
# The line's middle: a rectangle of these half sides with corners rounded to this radius,
# centred on the floor.
HALF_X = 0.35
HALF_Y = 0.30
CORNER = 0.15
WIDTH = 0.02
SUBSAMPLES = 4  # per pixel side, for the antialiasing


def distance_to_line(x, y):
    """The distance in metres from (x, y) to the middle of the line."""
    qx = abs(x) - (HALF_X - CORNER)
    qy = abs(y) - (HALF_Y - CORNER)
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    inside = min(max(qx, qy), 0.0)
    return abs(outside + inside - CORNER)


def grey_of_pixel(column, row):
    """0 black to 255 white: the share of the pixel the line leaves white."""
    size = FLOOR / SIDE
    black = 0
    for i in range(SUBSAMPLES):
        for j in range(SUBSAMPLES):
            x = -FLOOR / 2 + (column + (i + 0.5) / SUBSAMPLES) * size
            y = FLOOR / 2 - (row + (j + 0.5) / SUBSAMPLES) * size
            if distance_to_line(x, y) <= WIDTH / 2:
                black += 1
    return round(255 * (1 - black / SUBSAMPLES**2))


def png(width, height, rows):
    """An 8-bit greyscale PNG of these rows of bytes."""

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)
    # Filter type 0 (none) in front of every row.
    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "worlds", "textures",
                                                             "track.png")
    rows = [[grey_of_pixel(c, r) for c in range(SIDE)] for r in range(SIDE)]
    with open(out, "wb") as f:
        f.write(png(SIDE, SIDE, rows))


if __name__ == "__main__":
    main()
