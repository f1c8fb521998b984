#!/usr/bin/env python3
"""Draws the application icon: seven lamps on a black panel, the middle one lit, as a
100 x 100 PNG with a 256-colour palette. Standard library only.

    scripts/make-icon.py resources/icon.png
"""
import math
import struct
import sys
import zlib

SIZE = 100


def pixel(x, y):
    # Rounded steel-blue tile.
    r = 14
    cx, cy = min(max(x, r), SIZE - 1 - r), min(max(y, r), SIZE - 1 - r)
    if math.hypot(x - cx, y - cy) > r:
        return (0, 0, 0, 0)
    shade = 1.0 - y / SIZE * 0.45
    tile = (int(40 * shade), int(70 * shade), int(110 * shade))
    # Black panel band with a green title line above it.
    if 18 <= y < 24 and 12 <= x < 88:
        return (0, 255, 0)
    if 30 <= y < 70 and 8 <= x < 92:
        colour = (0, 0, 0)
        for k in range(7):
            lx = 12 + k * 11
            if lx <= x < lx + 9 and 42 <= y < 58:
                colour = (255, 0, 0) if k == 3 else (70, 0, 0)
        # Red glow around the lit lamp.
        glow = max(0.0, 1.0 - math.hypot(x - 49.5, y - 50) / 20)
        if colour == (0, 0, 0) and glow > 0:
            colour = (int(200 * glow * glow), 0, 0)
        return colour
    return tile


def draw(size, samples=4):
    """The same shapes drawn at size x size as RGBA rows, each pixel the mean of samples x samples
    points of the 100-unit drawing (premultiplied, so the see-through corners lend no colour),
    for the sizes above the icon's own: scaled up, its pixels would show as steps."""
    scale = SIZE / size
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for j in range(samples):
                # A pixel of the 100-unit drawing is evaluated at its corner: sample centres
                # are shifted by half of one.
                v = (y + (j + 0.5) / samples) * scale - 0.5
                for i in range(samples):
                    p = pixel((x + (i + 0.5) / samples) * scale - 0.5, v)
                    if len(p) == 3:
                        acc[0] += p[0]
                        acc[1] += p[1]
                        acc[2] += p[2]
                        acc[3] += 1
            if acc[3] == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(round(c / acc[3]) for c in acc[:3])
                           + (round(255 * acc[3] / samples ** 2),))
        rows.append(row)
    return rows


def main(path):
    rows = [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]
    palette = sorted({p for row in rows for p in row})
    assert len(palette) <= 256, len(palette)
    palette += [(0, 0, 0)] * (256 - len(palette))
    index = {p: i for i, p in enumerate(palette) if i == palette.index(p)}
    raw = b"".join(b"\0" + bytes(index[p] for p in row) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    plte = b"".join(bytes(p[:3]) for p in palette)
    trns = bytes(0 if len(p) == 4 else 255 for p in palette)
    png = (b"\x89PNG\r\n\x1a\n"
           + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 3, 0, 0, 0))
           + chunk(b"PLTE", plte) + chunk(b"tRNS", trns)
           + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main(sys.argv[1])
