#!/usr/bin/env python3
"""Draws the programs' and the installer's icon and writes it as a Windows .ico file.

    make_icon.py OUT.ico

The picture: a blue tile with rounded corners holding a sine wave drawn as sampled bars (the PCM
the parser delivers), in 16, 24, 32, 48 and 256 pixels. Everything is computed here, with no
image library, so the same script gives the same bytes on every machine.
"""
import math
import struct
import sys
import zlib

SIZES = (16, 24, 32, 48, 256)
SUBSAMPLES = 4  # per side, for smooth edges


def tile_coverage(x, y):
    """1 inside the rounded tile (the unit square less its corners), 0 outside."""
    margin, radius = 0.03, 0.2
    lo, hi = margin + radius, 1 - margin - radius
    cx, cy = min(max(x, lo), hi), min(max(y, lo), hi)
    return 1.0 if (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius and margin <= x <= 1 - margin \
        and margin <= y <= 1 - margin else 0.0


def bars(size):
    """The sample bars for a picture SIZE pixels wide: (left, right, top, bottom) in unit units."""
    count = 7 if size <= 24 else 11
    left, right = 0.16, 0.84
    width = (right - left) / count
    out = []
    for i in range(count):
        phase = (i + 0.5) / count
        value = math.sin(phase * 2 * math.pi)
        top, bottom = sorted((0.5, 0.5 - 0.3 * value))
        # At least a sliver, so that a bar at the zero crossing still shows.
        if bottom - top < 0.04:
            top, bottom = 0.48, 0.52
        gap = width * (0.22 if size > 24 else 0.12)
        out.append((left + i * width + gap / 2, left + (i + 1) * width - gap / 2, top, bottom))
    return out


def pixel(size, px, py, shapes):
    r = g = b = a = 0.0
    n = SUBSAMPLES
    for sy in range(n):
        for sx in range(n):
            x = (px + (sx + 0.5) / n) / size
            y = (py + (sy + 0.5) / n) / size
            if not tile_coverage(x, y):
                continue
            if any(l <= x <= rr and t <= y <= bb for l, rr, t, bb in shapes):
                colour = (0.98, 0.86, 0.30)  # warm yellow bars
            elif abs(y - 0.5) < 0.012 and 0.12 < x < 0.88:
                colour = (0.70, 0.82, 0.95)  # the zero line
            else:
                shade = 0.25 + 0.35 * (1 - y)  # lighter at the top
                colour = (0.10, shade, 0.45 + 0.35 * (1 - y))
            r, g, b, a = r + colour[0], g + colour[1], b + colour[2], a + 1
    if a == 0:
        return (0, 0, 0, 0)
    return (round(255 * r / a), round(255 * g / a), round(255 * b / a), round(255 * a / (n * n)))


def picture(size):
    shapes = bars(size)
    return [[pixel(size, x, y, shapes) for x in range(size)] for y in range(size)]


def bmp_entry(size, rows):
    """A 32-bit DIB as an icon holds it: the header with twice the height, rows bottom up, BGRA,
    then the 1-bit AND mask (all zero: the alpha channel says what shows)."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((bl, gr, re, al)) for row in reversed(rows) for re, gr, bl, al in row)
    mask_row = ((size + 31) // 32) * 4
    return header + pixels + bytes(mask_row * size)


def png_entry(size, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + bytes(v for p in row for v in p) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: make_icon.py OUT.ico\n")
        return 2
    images = [(size, png_entry(size, picture(size)) if size >= 256 else bmp_entry(size, picture(size)))
              for size in SIZES]
    data = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in images:
        data += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    data += b"".join(image for _, image in images)
    with open(sys.argv[1], "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
