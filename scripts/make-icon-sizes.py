#!/usr/bin/env python3
"""Makes the desktop and Windows icons from the application icon. Standard library only.

    scripts/make-icon-sizes.py resources/icon.png resources APP_ID SIZE...

(`ninja icons` in the build folder runs it with the build's application id and sizes)

writes, into the given folder:
  hicolor/<N>x<N>/apps/org.vantrel.ZarnOn.png  the icon theme's sizes, RGBA: those up to the
                                                icon's own resampled by area, the larger ones
                                                drawn afresh from its shapes (make-icon.py)
  vt-zarn-on.ico                                the Windows icon: the application icon itself,
                                                unscaled with its 256-colour palette and mask,
                                                and the same images as the theme's at its sizes
"""
import importlib.util
import os
import struct
import sys
import zlib


def icon_drawing():
    """make-icon.py, beside this script, as a module."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "make-icon.py")
    spec = importlib.util.spec_from_file_location("make_icon", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module



def read_png(path):
    """Returns (width, height, palette, indices) of an 8-bit palette PNG, palette as RGBA."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"{path}: not a PNG file")
    pos, chunks = 8, {}
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        chunks[kind] = chunks.get(kind, b"") + data[pos + 8:pos + 8 + length]
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunks[b"IHDR"])
    if (depth, colour, interlace) != (8, 3, 0):
        sys.exit(f"{path}: expected an 8-bit palette image without interlacing")
    plte, trns = chunks[b"PLTE"], chunks.get(b"tRNS", b"")
    palette = [tuple(plte[i:i + 3]) + (trns[i // 3] if i // 3 < len(trns) else 255,)
               for i in range(0, len(plte), 3)]

    raw, rows, prev = zlib.decompress(chunks[b"IDAT"]), [], bytes(width)
    for y in range(height):
        start = y * (width + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + width])
        for x in range(width):
            a = line[x - 1] if x else 0
            b = prev[x]
            c = prev[x - 1] if x else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, palette, rows


def resample(pixels, size):
    """Area-averages a square RGBA image to size x size, with alpha premultiplied so transparent
    pixels lend no colour to the edges."""
    n = len(pixels)

    def weights(dst):
        # For each target pixel, the source pixels it covers and by how much.
        scale, table = n / dst, []
        for i in range(dst):
            lo, hi = i * scale, (i + 1) * scale
            spans = [(j, min(hi, j + 1) - max(lo, j)) for j in range(int(lo), min(n, int(hi) + 1))]
            table.append([(j, w) for j, w in spans if w > 0])
        return table

    table = weights(size)
    area = (n / size) ** 2
    pre = [[(r * a, g * a, b * a, a) for r, g, b, a in row] for row in pixels]
    out = []
    for ys in table:
        row = []
        for xs in table:
            acc = [0.0, 0.0, 0.0, 0.0]
            for y, wy in ys:
                for x, wx in xs:
                    w = wy * wx
                    p = pre[y][x]
                    for k in range(4):
                        acc[k] += p[k] * w
            a = acc[3] / area
            if a < 0.5:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(min(255, round(acc[k] / acc[3])) for k in range(3)) + (round(a),))
        out.append(row)
    return out


def png_rgba(rows):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body)))

    size = len(rows)
    raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in rows)
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico_palette_image(width, height, palette, rows):
    """The icon's own image as it is: an 8-bit DIB with its palette, bottom-up, then the 1-bit
    mask that marks the fully transparent pixels."""
    if any(a not in (0, 255) for *_, a in palette):
        sys.exit("the icon's palette has partial transparency, which an 8-bit icon cannot keep")
    xor = b""
    for row in reversed(rows):
        xor += row + bytes((width + 3) // 4 * 4 - width)
    colours = b"".join(bytes((b, g, r, 0)) for r, g, b, _ in palette)
    colours += bytes(4 * (256 - len(palette)))
    mask = ico_mask([[palette[i][3] for i in row] for row in rows])
    header = struct.pack("<IiiHHIIiiII", 40, width, 2 * height, 1, 8, 0, len(xor) + len(mask),
                         0, 0, 256, 0)
    return 8, header + colours + xor + mask


def ico_rgba_image(rows):
    """A drawn or resampled size: 32-bit BGRA with its mask, or PNG at 256, the size Windows
    reads only in that form."""
    size = len(rows)
    if size >= 256:
        return 32, png_rgba(rows)
    xor = b"".join(bytes(c for r, g, b, a in row for c in (b, g, r, a)) for row in reversed(rows))
    mask = ico_mask([[a for *_, a in row] for row in rows])
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, len(xor) + len(mask),
                         0, 0, 0, 0)
    return 32, header + xor + mask


def ico_mask(alphas):
    """The AND mask, bottom-up: a set bit where a pixel is wholly see-through."""
    stride = (len(alphas[0]) + 31) // 32 * 4
    mask = b""
    for row in reversed(alphas):
        bits = bytearray(stride)
        for x, a in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(bits)
    return mask


def ico(images):
    """An icon file of (size, (bits per pixel, image)) pairs, smallest first."""
    images = sorted(images)
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = data = b""
    for size, (bits, image) in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, bits, len(image),
                               offset + len(data))
        data += image
    return directory + entries + data


def main(source, out, app_id, sizes):
    width, height, palette, rows = read_png(source)
    if width != height:
        sys.exit(f"{source}: expected a square icon")
    rgba = [[palette[i] for i in row] for row in rows]
    drawing = icon_drawing()
    if width != drawing.SIZE:
        sys.exit(f"{source}: the icon is {width} pixels, make-icon.py draws {drawing.SIZE}")
    images = [(width, ico_palette_image(width, height, palette, rows))]
    for size in sizes:
        folder = os.path.join(out, "hicolor", f"{size}x{size}", "apps")
        os.makedirs(folder, exist_ok=True)
        image = drawing.draw(size) if size > width else resample(rgba, size)
        with open(os.path.join(folder, app_id + ".png"), "wb") as f:
            f.write(png_rgba(image))
        if size != width:
            images.append((size, ico_rgba_image(image)))
    with open(os.path.join(out, "vt-zarn-on.ico"), "wb") as f:
        f.write(ico(images))


if __name__ == "__main__":
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2], sys.argv[3], [int(s) for s in sys.argv[4:]])
