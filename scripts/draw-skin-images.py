#!/usr/bin/env python3
"""Draws the product skin's few images (flat colours, no outside artwork) as PNG files.

Run from the top of the source tree; the files land in resources/skin/common/.
"""
import colorsys
import math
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


def colour_marker(x, y, size=24):
    # The multicolour marker of the lighting page: a ring of hues around a white middle.
    cx = cy = (size - 1) / 2
    dx, dy = x - cx, y - cy
    r = math.hypot(dx, dy)
    if r > size / 2 - 0.5:
        return bytes((0, 0, 0, 0))
    if r < size / 5:
        return bytes((255, 255, 255, 255))
    h = (math.atan2(dy, dx) / (2 * math.pi)) % 1.0
    cr, cg, cb = colorsys.hsv_to_rgb(h, 0.9, 1.0)
    return bytes((int(cr * 255), int(cg * 255), int(cb * 255), 255))


def rounded(x, y, w, h, radius):
    # Whether a pixel centre lies inside a rounded rectangle.
    px, py = x + 0.5, y + 0.5
    qx = min(max(px, radius), w - radius)
    qy = min(max(py, radius), h - radius)
    return math.hypot(px - qx, py - qy) <= radius


def slider_thumb(x, y, w=10, h=16):
    inside = rounded(x, y, w, h, 3)
    return bytes((240, 242, 245, 255)) if inside else bytes((0, 0, 0, 0))


def direction_switch(knob_left):
    # The direction switch: a dark track with the knob on the side of the active caption.
    def pixel(x, y, w=44, h=22):
        if not rounded(x, y, w, h, 11):
            return bytes((0, 0, 0, 0))
        kx = 11 if knob_left else w - 11
        if math.hypot(x + 0.5 - kx, y + 0.5 - 11) <= 8:
            return bytes((255, 255, 255, 255))
        return bytes((224, 70, 47, 255)) if knob_left else bytes((74, 81, 96, 255))
    return pixel


def inside_polygon(px, py, points):
    inside = False
    j = len(points) - 1
    for i, (xi, yi) in enumerate(points):
        xj, yj = points[j]
        if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


# Side views of the four guns of the recoil page, as polygons on a 260 x 120 picture. Each gun
# has a body, a barrel, a grip, a magazine and a stock of its own proportions.
GUNS = [
    # assault rifle: long barrel, curved magazine, full stock
    [[(20, 44), (70, 40), (70, 34), (180, 34), (180, 40), (246, 40), (246, 48), (180, 48),
      (180, 62), (70, 62), (24, 74), (14, 74)],
     [(112, 62), (132, 62), (140, 100), (122, 102)],
     [(84, 62), (98, 62), (92, 88), (80, 86)],
     [(120, 28), (160, 28), (160, 34), (120, 34)]],
    # submachine gun: short barrel, straight magazine, folding stock
    [[(40, 46), (60, 46), (60, 38), (170, 38), (170, 44), (214, 44), (214, 52), (170, 52),
      (170, 64), (60, 64), (40, 60)],
     [(128, 64), (142, 64), (142, 108), (128, 108)],
     [(76, 64), (90, 64), (84, 92), (72, 90)],
     [(24, 44), (40, 44), (40, 48), (24, 48)]],
    # light machine gun: heavy body, box magazine, bipod
    [[(14, 46), (64, 40), (64, 30), (190, 30), (190, 38), (250, 38), (250, 48), (190, 48),
      (190, 66), (64, 66), (20, 78), (10, 78)],
     [(110, 66), (150, 66), (150, 96), (110, 96)],
     [(78, 66), (92, 66), (86, 92), (74, 90)],
     [(214, 48), (218, 48), (232, 84), (228, 86)],
     [(206, 48), (210, 48), (200, 86), (196, 84)]],
    # carbine: medium barrel, scope, short stock
    [[(30, 46), (74, 42), (74, 36), (176, 36), (176, 42), (232, 42), (232, 50), (176, 50),
      (176, 62), (74, 62), (34, 72), (24, 72)],
     [(118, 62), (134, 62), (138, 96), (122, 96)],
     [(86, 62), (100, 62), (94, 88), (82, 86)],
     [(100, 22), (160, 22), (160, 32), (100, 32)],
     [(124, 32), (132, 32), (132, 36), (124, 36)]],
]


def gun_picture(polygons, w=260, h=120):
    def pixel(x, y):
        hits = 0
        for sx in (0.25, 0.75):
            for sy in (0.25, 0.75):
                if any(inside_polygon(x + sx, y + sy, poly) for poly in polygons):
                    hits += 1
        if hits == 0:
            return bytes((0, 0, 0, 0))
        # A cool grey, brighter toward the top edge.
        shade = int(150 + 60 * (1 - y / h))
        return bytes((shade, shade + 4, min(255, shade + 12), 64 * hits - 1 if hits < 4 else 255))
    return pixel


def main():
    out = Path("resources/skin/common")
    out.mkdir(parents=True, exist_ok=True)
    write_png(out / "base1.png", 96, 48, rainbow)
    write_png(out / "swatch_selected.png", 24, 24, swatch_frame)
    write_png(out / "Color_dp.png", 24, 24, colour_marker)
    write_png(out / "slider_thumb.png", 10, 16, slider_thumb)
    write_png(out / "switch_left.png", 44, 22, direction_switch(True))
    write_png(out / "switch_right.png", 44, 22, direction_switch(False))
    guns = out / "shoot"
    guns.mkdir(parents=True, exist_ok=True)
    for n, polygons in enumerate(GUNS):
        write_png(guns / f"gun_{n}.png", 260, 120, gun_picture(polygons))


if __name__ == "__main__":
    main()
