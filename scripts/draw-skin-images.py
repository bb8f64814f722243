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


def key_light(x, y, size=32, ring=4, radius=6):
    # The LED overlay of a key button: an opaque ring along a rounded square and a faint fill, all
    # white so the renderer can tint it with the LED colour. Outside the rounding: transparent.
    def inside(px, py, inset, r):
        lo, hi = inset, size - 1 - inset
        cx = min(max(px, lo + r), hi - r)
        cy = min(max(py, lo + r), hi - r)
        return lo <= px <= hi and lo <= py <= hi and (px - cx) ** 2 + (py - cy) ** 2 <= r * r
    if not inside(x, y, 0, radius):
        return bytes((0, 0, 0, 0))
    if not inside(x, y, ring, max(radius - ring, 1)):
        return bytes((255, 255, 255, 255))
    return bytes((255, 255, 255, 70))


def key_set_mark(x, y, size=32, leg=11):
    # The changed-key mark: an accent triangle in the top right corner, the rest transparent.
    if (size - 1 - x) + y < leg:
        return bytes((0xE0, 0x46, 0x2F, 255))
    return bytes((0, 0, 0, 0))


def combo_box(border, arrow):
    # A combo box's face for a nine-slice with corner='4,4,22,4': field colour, a one-pixel
    # border and a downward arrow in the right corner.
    def pixel(x, y, width=48, height=28):
        if x == 0 or y == 0 or x == width - 1 or y == height - 1:
            return bytes(border + (255,))
        cx, top = width - 12, 11
        if top <= y < top + 6 and abs(x - cx) <= (top + 5 - y):
            return bytes(arrow + (255,))
        return bytes((0x14, 0x16, 0x1A, 255))
    return pixel


def wheel_blueprint(x, y, width=180, height=176):
    # The background of the wheel panel: an outline of the wheel between its five buttons.
    cx, cy, rx, ry = width / 2, 76, 22, 32
    d = ((x + 0.5 - cx) / rx) ** 2 + ((y + 0.5 - cy) / ry) ** 2
    if 0.80 <= d <= 1.0:
        return bytes((0x4A, 0x51, 0x60, 255))
    return bytes((0x22, 0x26, 0x2E, 255))


def main():
    out = Path("resources/skin/common")
    out.mkdir(parents=True, exist_ok=True)
    write_png(out / "base1.png", 96, 48, rainbow)
    write_png(out / "swatch_selected.png", 24, 24, swatch_frame)
    write_png(out / "key_light.png", 32, 32, key_light)
    write_png(out / "key_set.png", 32, 32, key_set_mark)
    write_png(out / "combo_normal.png", 48, 28, combo_box((0x4A, 0x51, 0x60), (0xAE, 0xB4, 0xBF)))
    write_png(out / "blueprint_Kelpa_Kelpa.png", 180, 176, wheel_blueprint)
    write_png(out / "combo_hot.png", 48, 28, combo_box((0xE0, 0x46, 0x2F), (0xFF, 0xFF, 0xFF)))


if __name__ == "__main__":
    main()
