#!/usr/bin/env python3
"""Writes tables/KeyboardLightTablesData.cpp: the per-layout key paths of the keyboard lighting.

Run from the top of the source tree after changing a layout or a rule below; the output is
committed, so a build never runs this script. The output is deterministic (integer geometry
only, no randomness).

Inputs: the six LED matrices (23 columns x 6 rows of key indexes, 170 or 255 = no LED) and the
key index numbering (keys numbered in blocks of 21 per key row: 0-20 the Esc row, 21-41 the number
row, 42-62 the Tab row, 63-83 the Caps row, 84-104 the Shift row, 105-125 the Ctrl row). A few
leading rows of several tables are fixed values the keyboards' own effects use; they are kept
exactly and the rules below continue them. Each rule is documented where it is applied.
"""
import math
from pathlib import Path

NO_LED = 170  # any value of 170 or above is no LED
NO_KEY = 255  # the key matrix's empty cell
COLS, ROWS = 23, 6

# The LED matrices, row by row (columns 0-22). Matrix numbers: 0 Default, 1 family E, 2 family D,
# 3 family B, 4 family C, 5 family A.
MATRIX_ROWS = {
    0: """170 170 0 1 2 3 4 170 5 6 7 8 9 10 11 12 35 56 36 57 37 58 83
          170 21 22 23 24 25 26 27 28 29 30 31 32 33 34 170 170 170 170 38 39 40 41
          170 42 43 44 45 46 47 48 49 50 51 52 53 54 55 170 170 170 170 59 60 61 170
          170 63 64 65 66 67 68 69 70 71 72 73 74 62 75 170 170 170 170 76 77 78 119
          84 102 85 86 87 88 89 90 91 92 93 94 170 170 95 170 170 96 170 97 98 99 118
          105 106 107 170 170 170 108 170 170 109 170 110 170 111 170 112 113 114 115 116 170 117 170""",
    1: """170 170 0 1 2 3 4 170 5 6 7 8 9 10 11 12 13 14 15 170 170 170 170
          170 21 22 23 24 25 26 27 28 29 30 31 32 33 34 170 35 36 37 38 39 40 41
          170 42 43 44 45 46 47 48 49 50 51 52 53 54 55 170 56 57 58 59 60 61 119
          170 63 64 65 66 67 68 69 70 71 72 73 74 62 75 170 170 170 170 76 77 78 170
          170 84 102 85 86 87 88 89 90 91 92 93 94 100 95 170 170 96 170 97 98 99 118
          105 106 107 170 170 170 108 170 170 109 170 110 170 111 170 112 113 114 115 116 170 117 170""",
    2: """255 255 255 255 255 255 255 255 255 255 255 255 255 255 255 255 255 255 255 255 255 255 255
          255 0 22 23 24 25 26 27 28 29 30 31 32 33 34 255 255 255 255 255 255 255 255
          255 42 43 44 45 46 47 48 49 50 51 52 53 54 55 255 255 255 255 255 255 255 255
          255 63 64 65 66 67 68 69 70 71 72 73 74 62 75 255 255 255 255 255 255 255 255
          255 84 102 85 86 87 88 89 90 91 92 93 94 100 95 255 255 255 255 255 255 255 255
          255 105 106 107 170 170 108 170 170 109 170 111 170 112 110 255 255 255 255 255 255 255 255""",
    3: """170 170 0 1 2 3 4 170 5 6 7 8 9 10 11 12 13 14 15 82 80 79 83
          170 21 22 23 24 25 26 27 28 29 30 31 32 33 34 170 35 36 37 38 39 40 41
          170 42 43 44 45 46 47 48 49 50 51 52 53 54 55 170 56 57 58 59 60 61 170
          170 63 64 65 66 67 68 69 70 71 72 73 74 62 75 170 170 170 170 76 77 78 119
          84 102 85 86 87 88 89 90 91 92 93 94 170 170 95 170 170 96 170 97 98 99 118
          105 106 107 170 170 170 108 170 170 109 170 110 170 111 170 112 113 114 115 116 170 117 170""",
    4: """170 170 0 1 2 3 4 5 6 7 8 9 10 11 12 13 170 170 170 170 170 170 170
          170 21 22 23 24 25 26 27 28 29 30 31 32 33 34 35 170 170 170 170 170 170 170
          170 42 43 44 45 46 47 48 49 50 51 52 53 54 55 56 170 170 170 170 170 170 170
          170 63 64 65 66 67 68 69 70 71 72 73 74 62 75 37 170 170 170 170 170 170 170
          84 102 85 86 87 88 89 90 91 92 93 94 95 170 96 58 170 170 170 170 170 170 170
          105 106 107 170 170 170 108 170 170 109 110 112 113 170 114 115 170 170 170 170 170 170 170""",
    5: """170 170 0 1 2 3 4 170 5 6 7 8 9 10 11 12 35 56 36 57 37 58 83
          170 21 22 23 24 25 26 27 28 29 30 31 32 33 34 170 170 170 170 38 39 40 41
          170 42 43 44 45 46 47 48 49 50 51 52 53 54 62 170 170 170 170 59 60 61 170
          170 63 64 65 66 67 68 69 70 71 72 73 74 55 75 170 170 170 170 76 77 78 119
          84 102 85 86 87 88 89 90 91 92 93 94 170 170 95 170 170 96 170 97 98 99 118
          105 106 107 170 170 170 108 170 170 109 170 110 170 111 170 112 113 114 115 116 170 117 170""",
}


def parse_matrix(text):
    rows = [[int(v) for v in line.split()] for line in text.strip().splitlines()]
    assert len(rows) == ROWS and all(len(r) == COLS for r in rows)
    flat = [0] * (COLS * ROWS)
    for r, row in enumerate(rows):
        for c, v in enumerate(row):
            flat[ROWS * c + r] = v
    return flat


MATRIX = [parse_matrix(MATRIX_ROWS[m]) for m in range(6)]
# Family order Default, A, B, C, D, E and the matrix each family reads.
FAMILY_MATRIX = [0, 5, 3, 4, 2, 1]


def cell(m, c, r):
    if 0 <= c < COLS and 0 <= r < ROWS:
        return MATRIX[m][ROWS * c + r]
    return NO_LED


def keys_of(m):
    return {v for v in MATRIX[m] if v < NO_LED}


def key_cell(m, key):
    for c in range(COLS):
        for r in range(ROWS):
            if cell(m, c, r) == key:
                return c, r
    raise KeyError(key)


def row_keys(m, r):
    return [cell(m, c, r) for c in range(COLS) if cell(m, c, r) < NO_LED]


UNION = set().union(*(keys_of(m) for m in range(6)))


def pad(seq, size, fill):
    assert len(seq) <= size, (len(seq), size)
    return list(seq) + [fill] * (size - len(seq))


def spiral(m):
    """Keys of a layout as an inward spiral over its key rows: the top row from right to left, the
    first key of each row between top and bottom downwards, the bottom row from left to right, the
    last key of each of those rows upwards; then the same on what is left inside."""
    rows = [row_keys(m, r) for r in range(ROWS)]
    rows = [r for r in rows if r]
    out = []
    while rows:
        out += reversed(rows[0])
        rows = rows[1:]
        if not rows:
            break
        middle, bottom = rows[:-1], rows[-1]
        out += [r[0] for r in middle]
        middle = [r[1:] for r in middle]
        out += bottom
        out += [r[-1] for r in reversed(middle) if r]
        rows = [r[:-1] for r in middle]
        rows = [r for r in rows if r]
    assert len(out) == len(set(out)) == len(keys_of(m))
    return out


# --- g_KeyMatrix: 24 columns x 7 rows, entry 7 x column + row, 255 = no key --------------------
# Fixed: row 0 holds key 125 alone (column 20); row 1 holds 0-20 from column 2; rows 2-6 begin
# with 21, 42, 63, 84 and 105 in column 0; column 23 holds zeros. The grid is the key numbering
# itself: row r (1-6) holds the r-th block of 21 key indexes, so rows 2-6 continue as key
# 21(r-1) + column for columns 0-20. A derived cell keeps a key only when some layout has an LED
# for it (placeholders and keys no keyboard lights stay 255), and key 125 stays in row 0 alone.
def key_matrix():
    km = [NO_KEY] * (24 * 7)
    km[7 * 20 + 0] = 125
    for c in range(2, 23):
        km[7 * c + 1] = c - 2
    for r in range(2, 7):
        for c in range(0, 21):
            k = 21 * (r - 1) + c
            if k in UNION and k != 125:
                km[7 * c + r] = k
    for r in range(7):
        km[7 * 23 + r] = 0
    return km


# --- g_LedOrderList: per family 126 entries, 170 after the path --------------------------------
# Each family's path is the spiral of its layout (all its keys). The Default path's fixed start
# (83, 58, 37, 57, 36, 56, 35, 12, 11, ..., 1, 0, 21, 42, 63) is the start of that spiral.
DEFAULT_ORDER_START = [83, 58, 37, 57, 36, 56, 35] + list(range(12, -1, -1)) + [21, 42, 63]


def order_lists():
    lists = []
    for fam, m in enumerate(FAMILY_MATRIX):
        path = spiral(m)
        if fam == 0:
            assert path[: len(DEFAULT_ORDER_START)] == DEFAULT_ORDER_START
        lists.append(pad(path, 126, NO_LED))
    return lists


# --- g_RingGroupList: rings around key 51 ----------------------------------------------------
# Rings are counted on the key grid as hexagons (neighbours of (c, r): up (c, r-1), up-right
# (c+1, r-1), left, right, down-left (c-1, r+1), down (c, r+1)), the way key rows are staggered.
# Ring 0 is the centre key 51; ring 1 its neighbours counter-clockwise from straight up (Default:
# 30, 50, 71, 72, 52, 31). The other keys of the layout, in order of hex distance and then
# counter-clockwise angle from straight up, are shared out in that order over the remaining
# rings as evenly as possible, so every key of the layout lies on exactly one ring.
RING_LISTS = [
    # name, matrix, rings, width, rings in use
    ("Default", 0, 12, 12, 12),
    ("B", 3, 12, 12, 12),
    ("E", 1, 12, 12, 12),
    ("D", 2, 12, 12, 8),  # 194, 195, 210, 211: rings 8-11 empty
    ("P201", 2, 8, 13, 8),
    ("P202", 4, 9, 13, 9),  # 202, 215
    ("C", 4, 9, 13, 9),
]
RING_CENTRE = 51


def hex_distance(dq, dr):
    return (abs(dq) + abs(dr) + abs(dq + dr)) // 2


def ccw_from_up(dq, dr):
    # Screen position of a cell relative to the centre (x right, y up); rows are offset by half a
    # key. The angle is measured counter-clockwise from the "up" neighbour's direction.
    x, y = dq + dr / 2.0, -dr * math.sqrt(3) / 2.0
    up = math.atan2(math.sqrt(3) / 2.0, -0.5)
    return (math.atan2(y, x) - up) % (2 * math.pi)


def ring_list(m, rings, width, used):
    c0, r0 = key_cell(m, RING_CENTRE)
    others = []
    for c in range(COLS):
        for r in range(ROWS):
            k = cell(m, c, r)
            if k >= NO_LED or k == RING_CENTRE:
                continue
            dq, dr = c - c0, r - r0
            others.append((hex_distance(dq, dr), round(ccw_from_up(dq, dr), 9), k))
    others.sort()
    ring = [[RING_CENTRE], [k for d, a, k in others if d == 1]]
    rest = [k for d, a, k in others if d != 1]
    slots = used - 2
    for i in range(slots):
        ring.append(rest[len(rest) * i // slots : len(rest) * (i + 1) // slots])
    while len(ring) < rings:
        ring.append([])
    out = []
    for keys in ring:
        out += pad(keys, width, NO_KEY)
    return out


# --- g_SparkleSlots: 108 slots, slots 0-106 keys, slot 107 none -----------------------------
# The fixed start (15, 14, ..., 1, 0, 21, 42, 63, 84, 105, 106) is the start of the spiral of the
# family-E layout, whose 107 keys fill slots 0-106 exactly.
SPARKLE_START = list(range(15, -1, -1)) + [21, 42, 63, 84, 105, 106]


def sparkle_slots():
    path = spiral(1)
    assert path[: len(SPARKLE_START)] == SPARKLE_START and len(path) == 107
    return path + [NO_LED]


# --- g_SparklePool: 111 slot numbers, a permutation of 0-107 then three zeros -------------------
# Fixed start 88, 24, 101, 57, 49, 20, 5, 14; the other slot numbers follow in the order of the
# multiples of 41 modulo 108 (41 and 108 share no factor, so every number comes once).
POOL_START = [88, 24, 101, 57, 49, 20, 5, 14]


def sparkle_pool():
    pool = list(POOL_START)
    for i in range(108):
        s = 41 * i % 108
        if s not in pool:
            pool.append(s)
    assert sorted(pool) == list(range(108))
    return pool + [0, 0, 0]


# --- g_RainPhaseTable: 23 x 6 phases, entry 6 x column + row, then one 0 ---------------------
# Fixed column 0: 72, 52, 32, 12, 182, 162: each row 20 phase steps behind the one above, going
# round the pulse's 190 phases (12 - 20 gives 182). Each column starts 8 steps behind the one to
# its left, going round the same way, so the drops fall diagonally. Entry 138 is the 0 that the
# last column's seventh key-matrix row reads.
def down(a, d):
    return a - d if a >= d else a - d + 190


def rain_phases():
    out = []
    top = 72
    for c in range(COLS):
        a = top
        for r in range(ROWS):
            out.append(a)
            a = down(a, 20)
        top = down(top, 8)
    assert out[:6] == [72, 52, 32, 12, 182, 162]
    return out + [0]


# --- g_CursorPath: 126 entries; 110 path positions, then 170 -----------------------------------
# The cursor runs the key numbering's rows as a snake: 0-20 forwards, 41-21 backwards, 42-62
# forwards, 83-63 backwards, 84-104 forwards, 125-105 backwards. Fixed start: 0-15, 17, 18, 19,
# 20, 41, 40. From there a key is on the path when the Default layout has an LED for it; the
# path holds 108 keys, with a gap (170) at positions 66 and 80, and ends when the 108th key is
# placed (so LAlt, LWin and LCtrl, last in the walk, are not on it).
CURSOR_START = list(range(0, 16)) + [17, 18, 19, 20, 41, 40]


def cursor_path():
    walk = []
    for block in range(6):
        keys = list(range(21 * block, 21 * block + 21))
        walk += keys if block % 2 == 0 else list(reversed(keys))
    rest = walk[walk.index(40) + 1 :]
    path = list(CURSOR_START)
    default_keys = keys_of(0)
    for k in rest:
        if sum(1 for p in path if p < NO_LED) == 108:
            break
        if len(path) in (66, 80):
            path.append(NO_LED)
        if k in default_keys:
            path.append(k)
    assert len(path) == 110 and path[66] == NO_LED and path[80] == NO_LED
    return pad(path, 126, NO_LED)


# --- g_SweepLines: 52 lines of 12 keys ---------------------------------------------------------
# A radar sweep round key 51, drawn on every layout, so it covers the keys of all six layouts:
# each key sits where the first layout that has it puts it (Default, then the B, E, C, A and D
# layouts). Fixed line 0: none, 25, 26, 50, 51. Lines 1-51 share out the other keys by their
# angle from key 51 (cells one key apart each way), going clockwise from line 0's direction in 51
# equal sectors; each line lists its keys from the outside in (at most 11) and ends with key 51,
# like line 0.
SWEEP_LINE0 = [NO_LED, 25, 26, 50, 51]


def sweep_lines():
    c0, r0 = key_cell(0, 51)
    start = math.atan2(-(1 - r0), 5 - c0)  # the direction of key 25 from key 51
    sectors = [[] for _ in range(51)]
    for k in sorted(UNION):
        if k in SWEEP_LINE0:
            continue
        c, r = key_cell(next(m for m in (0, 3, 1, 4, 5, 2) if k in keys_of(m)), k)
        x, y = c - c0, -(r - r0)
        clockwise = (start - math.atan2(y, x)) % (2 * math.pi)
        sector = int(clockwise * 51 / (2 * math.pi)) % 51
        sectors[sector].append((-(x * x + y * y), k))
    lines = [pad(SWEEP_LINE0, 12, NO_LED)]
    for s in sectors:
        s.sort()
        keys = [k for _, k in s]
        assert len(keys) <= 11, keys
        lines.append(pad(keys + [51], 12, NO_LED))
    return lines


# --- g_Mode14Lines, g_Mode14Pairs per mode-14 variant -----------------------------------------
# Stage 0 lights the lines one per frame: the variant layout's keys column by column (top to
# bottom in each column) shared out over the lines as evenly as possible, a line keeping at most
# its width (the 60% layout has 64 keys for 15 lines of 4, so 4 keys are on no line). Stage 1's
# pairs are two sparks entering from opposite corners: pair p is the p-th key reading the layout
# row by row from the top left, and the p-th reading it backwards from the bottom right.
MODE14 = [
    # name, matrix, lines, width, trigger key, watch key
    ("Default", 0, 20, 6, 52, 105),
    ("T410De", 5, 20, 6, 52, 118),
    ("T52", 3, 20, 6, 50, 105),
    ("T60", 4, 20, 6, 50, 105),
    ("T59", 2, 15, 4, 50, 105),
]


def mode14_lines(m, lines, width):
    keys = [cell(m, c, r) for c in range(COLS) for r in range(ROWS) if cell(m, c, r) < NO_LED]
    out = []
    for i in range(lines):
        chunk = keys[len(keys) * i // lines : len(keys) * (i + 1) // lines][:width]
        out += pad(chunk, width, NO_LED)
    return out


def mode14_pairs(m):
    reading = [k for r in range(ROWS) for k in row_keys(m, r)]
    return [(reading[p], reading[-1 - p]) for p in range(16)]


# --- output -----------------------------------------------------------------------------------
def fmt(values, per_line=16, indent="    "):
    lines = []
    for i in range(0, len(values), per_line):
        lines.append(indent + ", ".join(str(v) for v in values[i : i + per_line]) + ",")
    return "\n".join(lines)


def main():
    out = []
    w = out.append
    w("// Generated by scripts/gen-keyboard-light-tables.py; do not edit by hand, change the script")
    w("// and run it again. The rules that derive each table are documented in the script.")
    w('#include "tables/KeyboardLightTables.h"')
    w("")
    w("// One row, ring, line or column of a table per line, as the script writes them.")
    w("// clang-format off")
    w("")
    w("namespace {")
    w("")
    for name, m, rings, width, used in RING_LISTS:
        data = ring_list(m, rings, width, used)
        w(f"constexpr std::array<BYTE, {rings * width}> kRings{name} = {{")
        w(fmt(data, width))
        w("};")
    for name, m, lines, width, _, _ in MODE14:
        data = mode14_lines(m, lines, width)
        w(f"constexpr std::array<BYTE, {lines * width}> kMode14Lines{name} = {{")
        w(fmt(data, width))
        w("};")
    w("")
    w("}  // namespace")
    w("")
    w("const std::array<LedMatrix, g_LedMatrixCount> g_KeyboardLedMatrix = {{")
    for m in range(6):
        w(f"    // matrix {m}, column by column")
        w("    {{")
        w(fmt(MATRIX[m], ROWS, "        "))
        w("    }},")
    w("}};")
    w("")
    w("const std::array<BYTE, g_KeyMatrixSize> g_KeyMatrix = {")
    w(fmt(key_matrix(), 7))
    w("};")
    w("")
    w("const std::array<std::array<BYTE, g_LedOrderLength>, g_LedFamilyCount> g_LedOrderList = {{")
    for fam, lst in zip("Default A B C D E".split(), order_lists()):
        w(f"    // family {fam}")
        w("    {{")
        w(fmt(lst, 14, "        "))
        w("    }},")
    w("}};")
    w("")
    w("const std::array<RingList, g_RingListCount> g_RingGroupList = {{")
    for name, m, rings, width, used in RING_LISTS:
        w(f"    {{{rings}, {width}, kRings{name}}},")
    w("}};")
    w("")
    w("const std::array<BYTE, g_SparkleSlotCount> g_SparkleSlots = {")
    w(fmt(sparkle_slots()))
    w("};")
    w("")
    w("const std::array<BYTE, g_SparklePoolSize> g_SparklePool = {")
    w(fmt(sparkle_pool()))
    w("};")
    w("")
    w("const std::array<BYTE, g_RainPhaseTableSize> g_RainPhaseTable = {")
    w(fmt(rain_phases(), 6))
    w("};")
    w("")
    w("const std::array<BYTE, g_CursorPathSize> g_CursorPath = {")
    w(fmt(cursor_path()))
    w("};")
    w("")
    w("const std::array<std::array<BYTE, g_SweepLineWidth>, g_SweepLineCount> g_SweepLines = {{")
    for line in sweep_lines():
        w("    {" + ", ".join(str(v) for v in line) + "},")
    w("}};")
    w("")
    w("const std::array<Mode14Lines, g_Mode14VariantCount> g_Mode14Lines = {{")
    for name, m, lines, width, _, _ in MODE14:
        w(f"    {{{lines}, {width}, kMode14Lines{name}}},")
    w("}};")
    w("")
    w("const std::array<std::array<LedKeyPair, g_Mode14PairCount>, g_Mode14VariantCount> "
      "g_Mode14Pairs = {{")
    for name, m, *_ in MODE14:
        w(f"    // {name}")
        pairs = [f"{{{a}, {b}}}" for a, b in mode14_pairs(m)]
        w("    {{")
        for i in range(0, 16, 8):
            w("        " + ", ".join(pairs[i : i + 8]) + ",")
        w("    }},")
    w("}};")
    w("")
    w("const std::array<Mode14Keys, g_Mode14VariantCount> g_Mode14Keys = {{")
    for name, m, lines, width, trigger, watch in MODE14:
        w(f"    {{{trigger}, {watch}}},  // {name}")
    w("}};")
    w("")
    w("// clang-format on")
    Path("tables/KeyboardLightTablesData.cpp").write_text("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
