#!/usr/bin/env python3
"""Draws the product skin's few images (flat colours, no outside artwork) as PNG files.

Run from the top of the source tree; the files land in resources/skin/common/.
"""
import colorsys
import struct
import zlib
from pathlib import Path


def write_png(path, width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    Path(path).write_bytes(png)


def rainbow(x, y, width=96, height=48):
    # The seven-colour preview: the hue runs left to right, brighter at the top.
    h = x / width
    v = 1.0 - 0.25 * (y / height)
    r, g, b = colorsys.hsv_to_rgb(h, 0.85, v)
    return bytes((int(r * 255), int(g * 255), int(b * 255), 255))


def swatch_frame(x, y, size=24):
    # The frame over a chosen colour swatch: two pixels of white around a transparent middle.
    edge = x < 2 or y < 2 or x >= size - 2 or y >= size - 2
    return bytes((255, 255, 255, 255)) if edge else bytes((0, 0, 0, 0))


def main():
    out = Path("resources/skin/common")
    out.mkdir(parents=True, exist_ok=True)
    write_png(out / "base1.png", 96, 48, rainbow)
    write_png(out / "swatch_selected.png", 24, 24, swatch_frame)


if __name__ == "__main__":
    main()
