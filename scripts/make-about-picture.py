#!/usr/bin/env python3
"""Draws the About window's picture: the lamp panel glowing over a night horizon, 314 x 162
pixels, written as a baseline JPEG (JFIF, 96 dpi). Standard library only, so the committed
picture can be made again anywhere.

    scripts/make-about-picture.py resources/about-picture.jpg
"""
import math
import struct
import sys

WIDTH, HEIGHT = 314, 162
HORIZON = 104
QUALITY = 92


def mix(a, b, t):
    t = min(max(t, 0.0), 1.0)
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def star(x, y):
    # A fixed scatter of small stars, from a hash of the position.
    h = (x * 73856093 ^ y * 19349663) & 0xFFFF
    return h % 211 == 0


def pixel(x, y):
    if y < HORIZON:
        colour = mix((8, 10, 48), (214, 70, 120), (y / HORIZON) ** 1.6)
        if y < 60 and star(x, y):
            colour = mix(colour, (255, 255, 230), 0.8)
        # A low sun, cut by bands towards the horizon.
        d = math.hypot(x - 157, y - HORIZON)
        if d < 52:
            band = y > 70 and (HORIZON - y) % 8 < (y - 70) / 6
            if not band:
                colour = mix((255, 236, 90), (255, 96, 40), (y - 52) / 52)
        elif d < 60:
            colour = mix(colour, (255, 140, 90), (60 - d) / 16)
    else:
        # A dark plain with a green grid running to the horizon.
        depth = (y - HORIZON + 1) / (HEIGHT - HORIZON)
        colour = mix((40, 6, 60), (12, 2, 24), depth)
        row = math.log(depth * 12 + 1) * 6
        column = (x - 157) / (depth * 40 + 0.5)
        line = min(abs(row - round(row)) / (depth + 0.05) * 0.5, abs(column - round(column)))
        if line < 0.12:
            colour = mix(colour, (0, 255, 0), (0.12 - line) / 0.12 * min(1.0, (depth * 2.5) ** 2))
    # The lamp panel, its fourth lamp lit and glowing.
    if 96 <= y < 124 and 62 <= x < 252:
        colour = (0, 0, 0)
        for k in range(7):
            lx = 72 + k * 25
            if lx <= x < lx + 20 and 104 <= y < 116:
                colour = (255, 0, 0) if k == 3 else (80, 0, 0)
    glow = 1.0 - math.hypot((x - 157) / 2, y - 110) / 34
    if glow > 0 and not (104 <= y < 116 and 147 <= x < 167):
        colour = mix(colour, (255, 30, 20), glow * glow * 0.7)
    return tuple(int(round(c)) for c in colour)


# --- Baseline JPEG encoder: 4:4:4, standard quantisation and Huffman tables. ---

ZIGZAG = sorted(range(64), key=lambda i: (i // 8 + i % 8,
                                          i // 8 if (i // 8 + i % 8) % 2 else -(i // 8)))

LUMA_Q = [16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55,
          14, 13, 16, 24, 40, 57, 69, 56, 14, 17, 22, 29, 51, 87, 80, 62,
          18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64, 81, 104, 113, 92,
          49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99]
CHROMA_Q = [17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
            24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99] + [99] * 32

DC_LUMA = ([0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0], list(range(12)))
DC_CHROMA = ([0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0], list(range(12)))
AC_LUMA = ([0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d], bytes.fromhex(
    "01020300041105122131410613516107227114328191a1082342b1c11552d1f0"
    "2433627282090a161718191a25262728292a3435363738393a434445464748494a"
    "535455565758595a636465666768696a737475767778797a838485868788898a"
    "92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6"
    "c7c8c9cad2d3d4d5d6d7d8d9dae1e2e3e4e5e6e7e8e9eaf1f2f3f4f5f6f7f8f9fa"))
AC_CHROMA = ([0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77], bytes.fromhex(
    "000102031104052131061241510761711322328108144291a1b1c109233352f0"
    "156272d10a162434e125f11718191a262728292a35363738393a434445464748"
    "494a535455565758595a636465666768696a737475767778797a828384858687"
    "88898a92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3"
    "c4c5c6c7c8c9cad2d3d4d5d6d7d8d9dae2e3e4e5e6e7e8e9eaf2f3f4f5f6f7f8f9fa"))


def scaled(table):
    scale = 5000 / QUALITY if QUALITY < 50 else 200 - 2 * QUALITY
    return [min(max(int((q * scale + 50) // 100), 1), 255) for q in table]


def codes(table):
    bits, values = table
    assert sum(bits) == len(values)
    result, code, k = {}, 0, 0
    for length in range(1, 17):
        for _ in range(bits[length - 1]):
            result[values[k]] = (code, length)
            code, k = code + 1, k + 1
        code <<= 1
    return result


COS = [[(math.sqrt(0.5) if u == 0 else 1.0) / 2 * math.cos((2 * x + 1) * u * math.pi / 16)
        for x in range(8)] for u in range(8)]


def dct(block):
    rows = [[sum(COS[u][x] * block[y * 8 + x] for x in range(8)) for u in range(8)]
            for y in range(8)]
    return [sum(COS[v][y] * rows[y][u] for y in range(8)) for v in range(8) for u in range(8)]


class BitWriter:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.count = 0

    def put(self, code, length):
        self.acc = (self.acc << length) | code
        self.count += length
        while self.count >= 8:
            self.count -= 8
            byte = (self.acc >> self.count) & 0xFF
            self.out.append(byte)
            if byte == 0xFF:
                self.out.append(0)
        self.acc &= (1 << self.count) - 1

    def flush(self):
        if self.count:
            self.put((1 << (8 - self.count)) - 1, 8 - self.count)


def magnitude(value):
    size = abs(value).bit_length()
    return size, (value if value >= 0 else value + (1 << size) - 1)


def encode_block(writer, coefficients, previous_dc, dc_codes, ac_codes):
    diff = coefficients[0] - previous_dc
    size, bits = magnitude(diff)
    writer.put(*dc_codes[size])
    if size:
        writer.put(bits, size)
    run = 0
    for value in coefficients[1:]:
        if value == 0:
            run += 1
            continue
        while run > 15:
            writer.put(*ac_codes[0xF0])
            run -= 16
        size, bits = magnitude(value)
        writer.put(*ac_codes[(run << 4) | size])
        writer.put(bits, size)
        run = 0
    if run:
        writer.put(*ac_codes[0x00])
    return coefficients[0]


def segment(marker, payload):
    return struct.pack(">BBH", 0xFF, marker, len(payload) + 2) + payload


def jpeg(rgb):
    luma_q, chroma_q = scaled(LUMA_Q), scaled(CHROMA_Q)
    planes = [[], [], []]
    for r, g, b in rgb:
        planes[0].append(0.299 * r + 0.587 * g + 0.114 * b)
        planes[1].append(-0.168736 * r - 0.331264 * g + 0.5 * b + 128)
        planes[2].append(0.5 * r - 0.418688 * g - 0.081312 * b + 128)
    tables = [(luma_q, codes(DC_LUMA), codes(AC_LUMA))] + \
             [(chroma_q, codes(DC_CHROMA), codes(AC_CHROMA))] * 2
    writer = BitWriter()
    previous = [0, 0, 0]
    for by in range(0, HEIGHT, 8):
        for bx in range(0, WIDTH, 8):
            for c in range(3):
                # Blocks over the edge repeat the last row and column.
                block = [planes[c][min(by + y, HEIGHT - 1) * WIDTH + min(bx + x, WIDTH - 1)] - 128
                         for y in range(8) for x in range(8)]
                q, dc_codes, ac_codes = tables[c]
                freq = dct(block)
                coefficients = [int(round(freq[i] / q[i])) for i in ZIGZAG]
                previous[c] = encode_block(writer, coefficients, previous[c], dc_codes, ac_codes)
    writer.flush()

    def dht(kind_id, table):
        bits, values = table
        return bytes([kind_id]) + bytes(bits) + bytes(values)

    # JFIF 1.01, density in dots per inch: 96 x 96, no thumbnail.
    app0 = b"JFIF\0" + struct.pack(">BBBHHBB", 1, 1, 1, 96, 96, 0, 0)
    dqt = bytes([0]) + bytes(luma_q[i] for i in ZIGZAG) + \
        bytes([1]) + bytes(chroma_q[i] for i in ZIGZAG)
    sof0 = struct.pack(">BHHB", 8, HEIGHT, WIDTH, 3) + bytes([1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1])
    dhts = dht(0x00, DC_LUMA) + dht(0x10, AC_LUMA) + dht(0x01, DC_CHROMA) + dht(0x11, AC_CHROMA)
    sos = bytes([3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0])
    return (b"\xff\xd8" + segment(0xE0, app0) + segment(0xDB, dqt) + segment(0xC0, sof0)
            + segment(0xC4, dhts) + segment(0xDA, sos) + bytes(writer.out) + b"\xff\xd9")


def main(path):
    rgb = [pixel(x, y) for y in range(HEIGHT) for x in range(WIDTH)]
    with open(path, "wb") as f:
        f.write(jpeg(rgb))


if __name__ == "__main__":
    main(sys.argv[1])
