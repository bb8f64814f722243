#!/usr/bin/env python3
"""Draws the dual-function pictures of the compact keyboards as PNG files.

The system page of a compact keyboard shows, beside its four dual-function options, a picture of
the keyboard with the keys those options change: picture n (0-15) shows the state where option i
is on when bit i of n is set (0: the number row gives F1-F12, 1: Y gives Print Screen, 2: W, A,
S, D give the arrows, 3: right Shift, Alt, Menu and Ctrl give the arrows). Changed keys are drawn
in the accent colour with their new legend, the others with their own. The key layouts are those
of scripts/gen-keyboard-skin.py. Run from anywhere; the files land in
resources/skin/common/DualFunctionPictrue/<model>/<n>.png; commit them.
"""
import importlib.util
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
module_def = importlib.util.spec_from_file_location("skin", os.path.join(HERE, "gen-keyboard-skin.py"))
skin = importlib.util.module_from_spec(module_def)
module_def.loader.exec_module(skin)

WIDTH, HEIGHT = skin.DUAL_PICTURE
MODELS = {"keyboard_T410_T59_us": "us", "keyboard_T410_T59_wired_us": "us",
          "keyboard_T410_T59_jk": "jk"}

BACKGROUND = (0x1A, 0x1D, 0x22)
BOARD = (0x14, 0x16, 0x1A)
KEY = (0x26, 0x2A, 0x31)
BORDER = (0x4A, 0x51, 0x60)
ACCENT = (0xE0, 0x46, 0x2F)
TEXT = (0xD0, 0xD4, 0xDB)
DIM = (0x6A, 0x70, 0x7C)
WHITE = (0xFF, 0xFF, 0xFF)

# A 5 x 7 pixel font for the legends (rows top to bottom, '#' set).
GLYPHS = {
    "0": [" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "],
    "1": ["  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "],
    "2": [" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"],
    "3": ["#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "],
    "4": ["   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "],
    "5": ["#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "],
    "6": ["  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "],
    "7": ["#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "],
    "8": [" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "],
    "9": [" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "],
    "-": ["     ", "     ", "     ", "#####", "     ", "     ", "     "],
    "=": ["     ", "     ", "#####", "     ", "#####", "     ", "     "],
    "A": [" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"],
    "C": [" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "],
    "D": ["#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "],
    "E": ["#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"],
    "F": ["#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "],
    "H": ["#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"],
    "I": [" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "],
    "L": ["#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"],
    "M": ["#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"],
    "N": ["#   #", "##  #", "# # #", "#  ##", "#   #", "#   #", "#   #"],
    "P": ["#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "],
    "R": ["#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"],
    "S": [" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "],
    "T": ["#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "],
    "U": ["#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "],
    "W": ["#   #", "#   #", "#   #", "# # #", "# # #", "## ##", "#   #"],
    "Y": ["#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "],
}
# Arrows, 7 x 7.
ARROWS = {
    "up": ["   #   ", "  ###  ", " # # # ", "#  #  #", "   #   ", "   #   ", "   #   "],
    "down": ["   #   ", "   #   ", "   #   ", "#  #  #", " # # # ", "  ###  ", "   #   "],
    "left": ["   #   ", "  #    ", " #     ", "#######", " #     ", "  #    ", "   #   "],
    "right": ["   #   ", "    #  ", "     # ", "#######", "     # ", "    #  ", "   #   "],
}

NUMBER_ROW = list(range(22, 34))
NUMBER_LEGENDS = ["1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "-", "="]
# (bit, key index, legend with the option off, legend with it on)
CHANGES = ([(0, n, NUMBER_LEGENDS[i], f"F{i + 1}") for i, n in enumerate(NUMBER_ROW)] +
           [(1, 48, "Y", "PRTSC"),
            (2, 44, "W", "up"), (2, 64, "A", "left"), (2, 65, "S", "down"),
            (2, 66, "D", "right"),
            (3, 95, "SHIFT", "up"), (3, 109, "ALT", "left"), (3, 111, "MENU", "down"),
            (3, 112, "CTRL", "right")])


class Canvas:
    def __init__(self, width, height, colour):
        self.width, self.height = width, height
        self.pixels = [list(colour) * width for _ in range(height)]

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][3 * x:3 * x + 3] = colour

    def rect(self, x0, y0, x1, y1, colour):
        for y in range(max(0, y0), min(self.height, y1)):
            for x in range(max(0, x0), min(self.width, x1)):
                self.pixels[y][3 * x:3 * x + 3] = colour

    def key(self, x0, y0, x1, y1, face, border):
        self.rect(x0, y0, x1, y1, border)
        self.rect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, face)

    def bitmap(self, rows, x, y, scale, colour):
        for r, line in enumerate(rows):
            for c, ch in enumerate(line):
                if ch == "#":
                    self.rect(x + c * scale, y + r * scale, x + (c + 1) * scale,
                              y + (r + 1) * scale, colour)

    def legend(self, text, x0, y0, x1, y1, colour):
        if text in ARROWS:
            rows = ARROWS[text]
            scale = 2 if x1 - x0 >= 20 else 1
            w, h = 7 * scale, 7 * scale
            self.bitmap(rows, x0 + (x1 - x0 - w) // 2, y0 + (y1 - y0 - h) // 2, scale, colour)
            return
        for scale in (2, 1):
            w = len(text) * 6 * scale - scale
            if w <= x1 - x0 - 6:
                break
        h = 7 * scale
        x = x0 + (x1 - x0 - w) // 2
        y = y0 + (y1 - y0 - h) // 2
        for ch in text:
            self.bitmap(GLYPHS[ch], x, y, scale, colour)
            x += 6 * scale

    def png(self):
        raw = b"".join(b"\x00" + bytes(row) for row in self.pixels)

        def chunk(kind, data):
            body = kind + data
            return (struct.pack(">I", len(data)) + body +
                    struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def draw(variant, flags):
    keys = skin.sixty(variant)
    cols, rows = skin.extent(keys)
    unit = min((WIDTH - 20) / cols, (HEIGHT - 20) / rows)
    left = int((WIDTH - cols * unit) / 2)
    top = int((HEIGHT - rows * unit) / 2)
    canvas = Canvas(WIDTH, HEIGHT, BACKGROUND)
    canvas.rect(left - 6, top - 6, int(left + cols * unit) + 6, int(top + rows * unit) + 6, BOARD)
    changes = {n: (bit, off, on) for bit, n, off, on in CHANGES}
    for n, x, y, w, h in keys:
        x0, y0 = int(left + x * unit), int(top + y * unit)
        x1, y1 = int(left + (x + w) * unit) - 2, int(top + (y + h) * unit) - 2
        if n not in changes:
            canvas.key(x0, y0, x1, y1, KEY, BORDER)
            continue
        bit, off, on = changes[n]
        if flags & (1 << bit):
            canvas.key(x0, y0, x1, y1, ACCENT, ACCENT)
            canvas.legend(on, x0, y0, x1, y1, WHITE)
        else:
            canvas.key(x0, y0, x1, y1, KEY, BORDER)
            canvas.legend(off, x0, y0, x1, y1, TEXT if len(off) == 1 else DIM)
    return canvas.png()


def main():
    root = os.path.join(HERE, "..", "resources", "skin", "common", "DualFunctionPictrue")
    for model, variant in MODELS.items():
        folder = os.path.join(root, model)
        os.makedirs(folder, exist_ok=True)
        for n in range(16):
            with open(os.path.join(folder, f"{n}.png"), "wb") as f:
                f.write(draw(variant, n))


if __name__ == "__main__":
    main()
