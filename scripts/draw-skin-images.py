#!/usr/bin/env python3
"""Draws the product skin's few images (flat colours, no outside artwork) as PNG files.

Run from the top of the source tree; the files land in resources/skin/common/ (the recoil page's
gun pictures in its shoot/ folder) and resources/skin/power/.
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


# ---- shapes for the headset page and the battery indicator ----
# A shape is a function (x, y) -> bool in image pixels; a layer paints it in one colour, four by
# four samples a pixel for smooth edges. Layers are painted in order over a transparent ground.

def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def ring(shape_outer, shape_inner):
    return lambda x, y: shape_outer(x, y) and not shape_inner(x, y)


def polygon(points):
    def inside(x, y):
        hit = False
        n = len(points)
        for i in range(n):
            (ax, ay), (bx, by) = points[i], points[(i + 1) % n]
            if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                hit = not hit
        return hit
    return inside


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def arc(cx, cy, r, width, start_deg, end_deg):
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        if abs(d - r) > width / 2:
            return False
        a = math.degrees(math.atan2(cy - y, x - cx)) % 360
        return start_deg <= a <= end_deg
    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def hex_rgba(text, alpha=255):
    text = text.lstrip("#")
    return (int(text[0:2], 16), int(text[2:4], 16), int(text[4:6], 16), alpha)


def draw_layers(path, width, height, layers):
    pixels = [[(0.0, 0.0, 0.0, 0.0)] * width for _ in range(height)]
    steps = 4
    for shape, colour in layers:
        r, g, b, a = colour
        for y in range(height):
            for x in range(width):
                hits = sum(shape(x + (i + 0.5) / steps, y + (j + 0.5) / steps)
                           for i in range(steps) for j in range(steps))
                if not hits:
                    continue
                cover = hits / (steps * steps) * a / 255
                pr, pg, pb, pa = pixels[y][x]
                out_a = cover + pa * (1 - cover)
                mix = lambda c, pc: (c * cover + pc * pa * (1 - cover)) / out_a if out_a else 0
                pixels[y][x] = (mix(r, pr), mix(g, pg), mix(b, pb), out_a)

    def pixel(x, y):
        r, g, b, a = pixels[y][x]
        return bytes((round(r), round(g), round(b), round(a * 255)))
    write_png(path, width, height, pixel)


OUTLINE = hex_rgba("C8CDD5")
DIM = hex_rgba("7A808C")
ACCENT = hex_rgba("E0462F")
GREEN = hex_rgba("4CC46A")
BOLT = hex_rgba("F5C542")
TRACK = hex_rgba("3A404C")
KNOB = hex_rgba("F2F3F5")


def battery_outline():
    # 56 x 24: the contact on the left, the body from x 4 to 44; the level bar sits inside the
    # body (the skin insets it 7, 5, 15, 5) and the right 12 pixels carry the state's sign.
    body = ring(rounded_rect(4, 2, 44, 22, 3), rounded_rect(6, 4, 42, 20, 1.5))
    contact = rounded_rect(0.5, 8, 4.5, 16, 1)
    return [(body, OUTLINE), (contact, OUTLINE)]


def bolt(x, y, scale):
    pts = [(0.55, 0), (0.05, 0.58), (0.45, 0.58), (0.3, 1), (0.95, 0.38), (0.52, 0.38), (0.75, 0)]
    return polygon([(x + px * scale, y + py * scale) for px, py in pts])


def plug(x, y):
    prongs = union(rounded_rect(x + 2, y, x + 3.6, y + 5, 0.5), rounded_rect(x + 6.4, y, x + 8, y + 5, 0.5))
    head = rounded_rect(x, y + 5, x + 10, y + 11, 2)
    cord = rounded_rect(x + 4, y + 11, x + 6, y + 16, 0.5)
    return union(prongs, head, cord)


def wireless_waves(cx, cy, colour):
    return [(arc(cx, cy, r, 1.6, 45, 135), colour) for r in (3.5, 6.5, 9.5)] + \
        [(circle(cx, cy, 1.5), colour)]


def phone(notch=False, punch=False, button=False, dashed=False):
    # 22 x 36 phone outlines.
    outer = rounded_rect(3, 1, 19, 35, 3.5)
    inner = rounded_rect(4.6, 2.6, 17.4, 33.4, 2.2)
    colour = DIM if dashed else OUTLINE
    frame = ring(outer, inner)
    if dashed:
        frame_full = frame
        frame = lambda x, y: frame_full(x, y) and (int((x + y) / 3) % 2 == 0)
    layers = [(frame, colour)]
    if notch:
        layers.append((rounded_rect(8, 2, 14, 4.5, 1.2), colour))
    if punch:
        layers.append((circle(11, 5.5, 1.3), colour))
    if button:
        layers.append((ring(circle(11, 30.5, 1.9), circle(11, 30.5, 1.0)), colour))
    return layers


def main_power():
    out = Path("resources/skin/power")
    out.mkdir(parents=True, exist_ok=True)
    draw_layers(out / "power.png", 56, 24, battery_outline())
    draw_layers(out / "powered.png", 56, 24, battery_outline() + [(plug(46, 4), OUTLINE)])
    draw_layers(out / "powering.png", 56, 24, battery_outline() + [(bolt(45, 3, 18), BOLT)])
    # Lying on a wireless charger: no level bar, the body holds the charger's waves.
    draw_layers(out / "wuxian_powering.png", 56, 24,
                battery_outline() + wireless_waves(24, 18, GREEN) + [(bolt(45, 3, 18), BOLT)])
    draw_layers(out / "Phone_type_iphone.png", 22, 36, phone(notch=True))
    draw_layers(out / "Phone_type_samsung.png", 22, 36, phone(punch=True))
    draw_layers(out / "Phone_type_other.png", 22, 36, phone(button=True))
    draw_layers(out / "Phone_type_no_device.png", 22, 36, phone(dashed=True))
    draw_layers(out / "wireless_logo.png", 20, 20, wireless_waves(10, 16, OUTLINE))


def main_audio():
    out = Path("resources/skin/common")
    # The band sliders: a thin track with a mark at 0 dB, and a flat thumb.
    track = rounded_rect(10, 2, 14, 158, 2)
    zero = rounded_rect(6, 79, 18, 81, 0.5)
    draw_layers(out / "eq_track.png", 24, 160, [(track, TRACK), (zero, DIM)])
    draw_layers(out / "eq_thumb.png", 22, 12, [(rounded_rect(0.5, 0.5, 21.5, 11.5, 3), KNOB),
                                               (rounded_rect(4, 5, 18, 7, 1), ACCENT)])
    # The level sliders: track, filled part and a round thumb.
    draw_layers(out / "level_track.png", 8, 24, [(rounded_rect(-1, 10, 9, 14, 0), TRACK)])
    draw_layers(out / "level_fore.png", 8, 24, [(rounded_rect(-1, 10, 9, 14, 0), ACCENT)])
    draw_layers(out / "level_thumb.png", 16, 16, [(circle(8, 8, 7.2), KNOB)])
    # On/off switches.
    draw_layers(out / "switch_off.png", 40, 22, [(rounded_rect(0.5, 0.5, 39.5, 21.5, 10.5), TRACK),
                                                 (circle(11, 11, 8), DIM)])
    draw_layers(out / "switch_on.png", 40, 22, [(rounded_rect(0.5, 0.5, 39.5, 21.5, 10.5), ACCENT),
                                                (circle(29, 11, 8), KNOB)])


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


def main_light():
    out = Path("resources/skin/common")
    write_png(out / "Color_dp.png", 24, 24, colour_marker)
    write_png(out / "slider_thumb.png", 10, 16, slider_thumb)
    write_png(out / "switch_left.png", 44, 22, direction_switch(True))
    write_png(out / "switch_right.png", 44, 22, direction_switch(False))
    guns = out / "shoot"
    guns.mkdir(parents=True, exist_ok=True)
    for n, polygons in enumerate(GUNS):
        write_png(guns / f"gun_{n}.png", 260, 120, gun_picture(polygons))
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


def tick(x0, y0, scale):
    # A check mark drawn as one bent bar.
    return polygon([(x0 + 0.0 * scale, y0 + 4.2 * scale), (x0 + 1.4 * scale, y0 + 2.8 * scale),
                    (x0 + 3.6 * scale, y0 + 5.0 * scale), (x0 + 8.6 * scale, y0 + 0.0 * scale),
                    (x0 + 10.0 * scale, y0 + 1.4 * scale), (x0 + 3.6 * scale, y0 + 7.8 * scale)])


def main_update():
    # The update list's check boxes, the busy ring and the done mark of the settings window.
    out = Path("resources/skin/update")
    out.mkdir(parents=True, exist_ok=True)
    box = rounded_rect(1, 1, 17, 17, 3)
    inner = rounded_rect(2.5, 2.5, 15.5, 15.5, 2)
    draw_layers(out / "check_off.png", 18, 18, [(ring(box, inner), OUTLINE)])
    draw_layers(out / "check_disabled.png", 18, 18, [(ring(box, inner), hex_rgba("4A5160"))])
    draw_layers(out / "check_on.png", 18, 18,
                [(box, ACCENT), (tick(4, 5, 1.0), KNOB)])
    draw_layers(out / "check_on_disabled.png", 18, 18,
                [(box, hex_rgba("6B3A33")), (tick(4, 5, 1.0), hex_rgba("B8BDC7"))])
    draw_layers(out / "busy_ring.png", 18, 18,
                [(arc(9, 9, 7, 2.4, 0, 360), TRACK), (arc(9, 9, 7, 2.4, 20, 250), ACCENT)])
    draw_layers(out / "done.png", 18, 18, [(circle(9, 9, 8), GREEN), (tick(4, 5.5, 1.0), KNOB)])
    draw_warning(out / "warning.png")


def draw_warning(path):
    # The mark of a check that could not be done: an amber triangle with an exclamation mark.
    ink = hex_rgba("1E2127")
    draw_layers(path, 18, 18, [(polygon([(9, 1), (17.5, 16.5), (0.5, 16.5)]), BOLT),
                               (rounded_rect(8.1, 5.5, 9.9, 11.5, 0.9), ink),
                               (circle(9, 13.8, 1.15), ink)])
# ---- device bar icons: 48 x 48, one glyph per device kind in four states ----

def device_glyph(kind):
    # The glyph of a kind, centred in 48 x 48.
    if kind == "kb":
        body = ring(rounded_rect(6, 14, 42, 34, 3), rounded_rect(8, 16, 40, 32, 1.5))
        keys = union(*[rounded_rect(11 + 6 * i, 19, 14 + 6 * i, 22, 0.6) for i in range(5)],
                     *[rounded_rect(11 + 6 * i, 24.5, 14 + 6 * i, 27.5, 0.6) for i in range(5)],
                     rounded_rect(15, 29, 33, 30.6, 0.6))
        return union(body, keys)
    if kind == "ms":
        shell = ring(rounded_rect(15, 8, 33, 40, 9), rounded_rect(17, 10, 31, 38, 7))
        wheel = rounded_rect(23, 13, 25, 20, 1)
        split = rounded_rect(23.4, 10, 24.6, 22, 0.3)
        return union(shell, wheel, split)
    if kind in ("hard_mp", "soft_mp"):
        radius = 2 if kind == "hard_mp" else 7
        pad = ring(rounded_rect(5, 13, 43, 35, radius), rounded_rect(7, 15, 41, 33, max(radius - 2, 0.5)))
        if kind == "hard_mp":
            edge = rounded_rect(9, 29, 39, 30.5, 0.5)
        else:
            edge = arc(24, 50, 22, 1.6, 62, 118)
        return union(pad, edge)
    if kind == "hd":
        band = arc(24, 26, 15, 2.2, 0, 180)
        left = rounded_rect(7, 24, 14, 38, 3)
        right = rounded_rect(34, 24, 41, 38, 3)
        return union(band, left, right)
    if kind == "hub":
        box = ring(rounded_rect(8, 16, 40, 32, 3), rounded_rect(10, 18, 38, 30, 1.5))
        ports = union(*[rounded_rect(13 + 9 * i, 22, 18 + 9 * i, 26, 0.6) for i in range(3)])
        cable = rounded_rect(23, 8, 25, 16, 0.8)
        return union(box, ports, cable)
    # Unknown: a ring with a dot.
    return union(ring(circle(24, 24, 14), circle(24, 24, 12)), circle(24, 24, 3.5))


def synchro_mark():
    # Two arrows round a circle in the lower right corner: lighting kept in step.
    return [(arc(38, 38, 7, 2, 20, 160), GREEN), (arc(38, 38, 7, 2, 200, 340), GREEN),
            (polygon([(44.5, 36), (47.5, 40), (41.5, 40)]), GREEN),
            (polygon([(31.5, 40), (34.5, 36), (28.5, 36)]), GREEN)]


def main_device_icons():
    out = Path("resources/skin/common/device_ico")
    out.mkdir(parents=True, exist_ok=True)
    backdrop = rounded_rect(1, 1, 47, 47, 8)
    for kind in ("kb", "ms", "hard_mp", "soft_mp", "hd", "hub", "unknow"):
        glyph = device_glyph(kind)
        normal = [(glyph, DIM)]
        selected = [(backdrop, hex_rgba("E0462F", 56)), (glyph, ACCENT)]
        draw_layers(out / f"{kind}_device_normal.png", 48, 48, normal)
        draw_layers(out / f"{kind}_device_selected.png", 48, 48, selected)
        draw_layers(out / f"{kind}_device_synchro_normal.png", 48, 48, normal + synchro_mark())
        draw_layers(out / f"{kind}_device_synchro_selected.png", 48, 48, selected + synchro_mark())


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
    main_audio()
    main_power()
    main_light()
    write_png(out / "background.png", 250, 160, background((30, 33, 40), (18, 20, 24), (224, 70, 47)))
    write_png(out / "background_blue.png", 250, 160, background((24, 36, 56), (14, 18, 28), (70, 140, 224)))
    write_png(out / "background_green.png", 250, 160, background((24, 44, 36), (14, 22, 18), (70, 200, 130)))
    write_png(out / "korvane.png", 256, 256, program_icon)
    main_update()
    main_device_icons()
    main_mouse()


# ---- the mouse page: the DPI sliders' bar and thumbs, and the pictures of the mouse ----

def main_mouse():
    control = Path("resources/skin/Control")
    control.mkdir(parents=True, exist_ok=True)
    draw_layers(control / "SliderBar_BK1.png", 16, 16, [(rounded_rect(0, 5, 16, 11, 1), ACCENT)])
    thumb = rounded_rect(0, 0, 12, 16, 3)
    draw_layers(control / "SliderBar1_Thumb.png", 12, 16, [(thumb, ACCENT)])
    draw_layers(control / "SliderBar2_Thumb.png", 12, 16, [(thumb, KNOB)])
    main_mouse_pictures()


# The mouse seen from above in the middle of a 760 x 212 picture (the size of the mouse page's
# picture panels, resources/skin/XML/DeviceXml/mousedevice.xml). mousedevice.xml lays its buttons
# over the parts named here: the body, each of the eleven buttons (by the mouse's key index: 0
# left, 1 right, 2 wheel, 3 forward, 4 back, 5 DPI up, 6 DPI down, 7 DPI cycle, 8 game mode, 9 DPI
# shift, 10 fire), the label chips beside the mouse with a line from each to its button, and the
# fifteen lights along the edge.
MOUSE_W, MOUSE_H = 760, 212
MOUSE_CX, MOUSE_CY, MOUSE_RX, MOUSE_RY = 380, 108, 52, 98
SPLIT_Y = 94  # where the two main buttons end and the palm begins
# Button parts: key index -> (x0, y0, x1, y1, corner radius).
MOUSE_BUTTONS = {
    2: (373, 24, 387, 56, 6),
    5: (374, 60, 386, 72, 3),
    6: (374, 75, 386, 87, 3),
    7: (371, 102, 389, 116, 7),
    8: (368, 160, 392, 172, 5),
    9: (325, 62, 336, 86, 4),
    3: (321, 96, 332, 120, 4),
    4: (321, 124, 332, 148, 4),
    10: (335, 32, 349, 50, 5),
}
# Label chips: key index -> (x, y) of a 170 x 24 chip, and the point of its button the line meets.
MOUSE_CHIP_W, MOUSE_CHIP_H = 170, 24
MOUSE_CHIPS = {
    10: ((70, 14), (342, 41)),
    0: ((70, 48), (356, 66)),
    9: ((70, 82), (330, 74)),
    3: ((70, 116), (326, 108)),
    4: ((70, 150), (326, 136)),
    2: ((520, 6), (387, 36)),
    1: ((520, 38), (412, 56)),
    5: ((520, 70), (386, 66)),
    6: ((520, 102), (386, 81)),
    7: ((520, 134), (389, 109)),
    8: ((520, 168), (392, 166)),
}


def mouse_edge_x(y, side):
    """x of the body's edge at height y (side -1 left, +1 right)."""
    t = max(-1.0, min(1.0, (y - MOUSE_CY) / MOUSE_RY))
    return MOUSE_CX + side * MOUSE_RX * math.sqrt(1 - t * t)


def mouse_lights():
    """The fifteen lights: 0-6 down the left edge, 13-7 down the right edge, 14 at the tail.
    Each is (x, y) of a 14 x 14 light centred on the edge."""
    spots = {}
    for n in range(7):
        y = 34 + n * 21
        spots[n] = (round(mouse_edge_x(y, -1)) - 7, y - 7)
        spots[13 - n] = (round(mouse_edge_x(y, 1)) - 7, y - 7)
    spots[14] = (MOUSE_CX - 7, MOUSE_CY + MOUSE_RY - 9)
    return spots


def draw_boxed(path, width, height, layers):
    """draw_layers for big pictures: each layer is (shape, colour, box) and only its box
    (x0, y0, x1, y1) is sampled."""
    pixels = [[(0.0, 0.0, 0.0, 0.0)] * width for _ in range(height)]
    steps = 3
    for shape, colour, box in layers:
        r, g, b, a = colour
        x0, y0, x1, y1 = (max(0, int(box[0]) - 1), max(0, int(box[1]) - 1),
                          min(width, int(box[2]) + 2), min(height, int(box[3]) + 2))
        for y in range(y0, y1):
            for x in range(x0, x1):
                hits = sum(shape(x + (i + 0.5) / steps, y + (j + 0.5) / steps)
                           for i in range(steps) for j in range(steps))
                if not hits:
                    continue
                cover = hits / (steps * steps) * a / 255
                pr, pg, pb, pa = pixels[y][x]
                out_a = cover + pa * (1 - cover)
                mix = lambda c, pc: (c * cover + pc * pa * (1 - cover)) / out_a if out_a else 0
                pixels[y][x] = (mix(r, pr), mix(g, pg), mix(b, pb), out_a)

    def pixel(x, y):
        r, g, b, a = pixels[y][x]
        return bytes((round(r), round(g), round(b), round(a * 255)))
    write_png(path, width, height, pixel)


def ellipse(cx, cy, rx, ry):
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1


def thick_segment(ax, ay, bx, by, width):
    return lambda x, y: segment_distance(x, y, ax, ay, bx, by) <= width / 2


def main_mouse_pictures():
    out = Path("resources/skin/common")
    body = ellipse(MOUSE_CX, MOUSE_CY, MOUSE_RX, MOUSE_RY)
    body_box = (MOUSE_CX - MOUSE_RX, MOUSE_CY - MOUSE_RY, MOUSE_CX + MOUSE_RX, MOUSE_CY + MOUSE_RY)
    inner = ellipse(MOUSE_CX, MOUSE_CY, MOUSE_RX - 2, MOUSE_RY - 2)
    shell = hex_rgba("2A2F38")
    edge = hex_rgba("5A606B")
    seam = hex_rgba("14161A")
    part = hex_rgba("3A414E")
    lit = hex_rgba("4A5160")

    def mouse(with_buttons):
        layers = [(body, edge, body_box), (inner, shell, body_box)]
        # The two main buttons, a shade lighter than the palm, split down the middle.
        fronts = lambda x, y: inner(x, y) and y < SPLIT_Y
        layers.append((fronts, hex_rgba("323844"), body_box))
        layers.append((lambda x, y: inner(x, y) and abs(y - SPLIT_Y) < 1.2, seam, body_box))
        layers.append((lambda x, y: inner(x, y) and y < SPLIT_Y and abs(x - MOUSE_CX) < 1.0,
                       seam, body_box))
        if with_buttons:
            for n, (x0, y0, x1, y1, r) in MOUSE_BUTTONS.items():
                layers.append((rounded_rect(x0 - 1, y0 - 1, x1 + 1, y1 + 1, r + 1), seam,
                               (x0 - 1, y0 - 1, x1 + 1, y1 + 1)))
                layers.append((rounded_rect(x0, y0, x1, y1, r), part, (x0, y0, x1, y1)))
            # The wheel's ribs.
            x0, y0, x1, y1, _ = MOUSE_BUTTONS[2]
            for y in range(y0 + 5, y1 - 3, 5):
                layers.append((thick_segment(x0 + 3, y, x1 - 3, y, 1.2), lit, (x0, y - 1, x1, y + 2)))
            # A line from each chip to the point of its button, ending in a dot there.
            for n, ((cx, cy), (tx, ty)) in MOUSE_CHIPS.items():
                sx = cx + MOUSE_CHIP_W if cx < MOUSE_CX else cx
                sy = cy + MOUSE_CHIP_H / 2
                layers.append((thick_segment(sx, sy, tx, ty, 1.2), hex_rgba("6A717D"),
                               (min(sx, tx), min(sy, ty), max(sx, tx), max(sy, ty))))
                layers.append((circle(tx, ty, 2.6), ACCENT, (tx - 3, ty - 3, tx + 3, ty + 3)))
        else:
            # The light strips along the edges and the logo's place on the palm.
            for side in (-1, 1):
                strip = lambda x, y, s=side: (abs(x - mouse_edge_x(y, s)) < 2.5 and 26 <= y <= 170)
                layers.append((strip, hex_rgba("1E2127"),
                               (MOUSE_CX - MOUSE_RX - 4, 20, MOUSE_CX + MOUSE_RX + 4, 176)))
            layers.append((rounded_rect(356, 128, 404, 152, 6), hex_rgba("23272E"),
                           (356, 128, 404, 152)))
        return layers

    draw_boxed(out / "mouse_buttons.png", MOUSE_W, MOUSE_H, mouse(True))
    draw_boxed(out / "mouse_lights.png", MOUSE_W, MOUSE_H, mouse(False))


if __name__ == "__main__":
    main()
