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


def background(top, bottom, glow):
    # The main window's backdrop: a vertical blend from top to bottom with a soft glow of the
    # accent colour in the upper right corner.
    def pixel(x, y, width=250, height=160):
        t = y / (height - 1)
        base = [top[i] * (1 - t) + bottom[i] * t for i in range(3)]
        dx = (x - width * 0.85) / width
        dy = (y - height * 0.05) / height
        g = max(0.0, 1.0 - (dx * dx + dy * dy) * 4.0) * 0.18
        return bytes([int(min(255, base[i] * (1 - g) + glow[i] * g)) for i in range(3)] + [255])
    return pixel


def segment_distance(px, py, ax, ay, bx, by):
    vx, vy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy)))
    cx, cy = ax + t * vx, ay + t * vy
    return ((px - cx) ** 2 + (py - cy) ** 2) ** 0.5


def program_icon(x, y, size=256):
    # A rounded keycap in the accent colour with a white "K" on it.
    s = size / 256.0
    px, py = x + 0.5, y + 0.5
    # Coverage of the rounded square (radius 48, inset 8), with one pixel of soft edge.
    inset, radius = 8 * s, 48 * s
    qx = max(abs(px - size / 2) - (size / 2 - inset - radius), 0.0)
    qy = max(abs(py - size / 2) - (size / 2 - inset - radius), 0.0)
    d = (qx * qx + qy * qy) ** 0.5 - radius
    cover = max(0.0, min(1.0, 0.5 - d))
    if cover <= 0.0:
        return bytes((0, 0, 0, 0))
    t = py / size
    red = (int(236 - 40 * t), int(84 - 30 * t), int(58 - 22 * t))
    # The keycap's top face, a shade lighter.
    face = abs(px - size / 2) < 84 * s and 40 * s < py < 196 * s
    if face:
        red = tuple(min(255, c + 18) for c in red)
    stroke = 17 * s
    k = min(segment_distance(px, py, 96 * s, 70 * s, 96 * s, 186 * s),
            segment_distance(px, py, 166 * s, 70 * s, 104 * s, 130 * s),
            segment_distance(px, py, 118 * s, 118 * s, 170 * s, 186 * s))
    ink = max(0.0, min(1.0, stroke / 2 + 0.5 - k))
    rgb = [int(red[i] * (1 - ink) + 255 * ink) for i in range(3)]
    return bytes(rgb + [int(255 * cover)])


def main():
    out = Path("resources/skin/common")
    out.mkdir(parents=True, exist_ok=True)
    write_png(out / "base1.png", 96, 48, rainbow)
    write_png(out / "swatch_selected.png", 24, 24, swatch_frame)
    write_png(out / "background.png", 250, 160, background((30, 33, 40), (18, 20, 24), (224, 70, 47)))
    write_png(out / "background_blue.png", 250, 160, background((24, 36, 56), (14, 18, 28), (70, 140, 224)))
    write_png(out / "background_green.png", 250, 160, background((24, 44, 36), (14, 22, 18), (70, 200, 130)))
    write_png(out / "korvane.png", 256, 256, program_icon)


if __name__ == "__main__":
    main()
