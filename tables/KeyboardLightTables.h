// The keyboard lighting's per-layout tables: the LED matrices of the six keyboard layouts, the
// layout family of a product id, and the key paths the light effects walk (the key grid, the
// order lists, the rings, the sparkle slots, the rain phases, the cursor path, the sweep lines
// and the mode-14 lines and pairs), plus the pulse curve.
//
// Every table is constant data filled at compile time (no static initialiser runs), so any
// thread may read it at any time. Key positions are LED colour indexes 0-169 (the key index of
// a keyboard picture button); a value of 170 or above means "no LED" (g_NoLed), and the key grid
// marks an empty cell with 255 (g_NoKey). Readers skip such entries. Reading a table with the
// indexes documented beside it stays inside the table; the accessors below also answer "no LED"
// (or "no key") for a cell outside a table, so callers walking neighbours need no bounds check
// of their own.
//
// Which table a light effect takes for a product id: LedFamilyOf chooses the layout family, and
// LedMatrixOf the matrix a family reads. Per-family tables are indexed by LedFamily, the matrices
// by matrix number (family Default, A, B, C, D, E read matrices 0, 5, 3, 4, 2, 1). The ring
// lists and the mode-14 tables have selectors of their own, because those effects group the
// product ids differently.
//
// Most key paths are generated from the LED matrices by scripts/gen-keyboard-light-tables.py
// (output in KeyboardLightTablesData.cpp); the script documents each rule.
#pragma once

#include <array>
#include <span>

#include "platform/core/Types.h"

inline constexpr int g_KeyboardLedCount = 170;  // LED colour vector entries of every keyboard
inline constexpr BYTE g_NoLed = 170;  // the none-marker of the paths; any value >= 170 is no LED
inline constexpr BYTE g_NoKey = 255;  // an empty cell of g_KeyMatrix

// True for a key position that has an LED (0-169).
constexpr bool IsLedKey(int value) {
    return value >= 0 && value < g_NoLed;
}

// ---- Layout family ------------------------------------------------------------------------

enum class LedFamily : BYTE { Default, A, B, C, D, E };
inline constexpr int g_LedFamilyCount = 6;

// A: 190, 191. B: 192, 193, 200, 206, 208, 209, 214. C: 196, 197, 202, 204, 205, 212, 213, 215.
// D: 194, 195, 201, 210, 211. E: 198, 199, 203, 207, 216. Default: every other product id.
LedFamily LedFamilyOf(int productId);

// ---- LED matrices ---------------------------------------------------------------------------

// 23 columns x 6 rows of key positions, column by column: entry 6 x column + row; row 0 is the
// top row. 170 (and 255 in matrix 2) is no LED.
inline constexpr int g_LedMatrixColumns = 23;
inline constexpr int g_LedMatrixRows = 6;
inline constexpr int g_LedMatrixCount = 6;
using LedMatrix = std::array<BYTE, g_LedMatrixColumns * g_LedMatrixRows>;

// Indexed [matrix number][6 x column + row].
extern const std::array<LedMatrix, g_LedMatrixCount> g_KeyboardLedMatrix;

// The matrix number a family reads: Default 0, A 5, B 3, C 4, D 2, E 1.
constexpr int LedMatrixOf(LedFamily family) {
    constexpr int matrix[g_LedFamilyCount] = {0, 5, 3, 4, 2, 1};
    return matrix[static_cast<int>(family)];
}
inline const LedMatrix& FamilyLedMatrix(LedFamily family) {
    return g_KeyboardLedMatrix[LedMatrixOf(family)];
}
// The key at (column, row), or g_NoLed when the cell lies outside the 23 x 6 matrix. The value
// may itself be a none-marker (170 or 255).
constexpr BYTE LedMatrixCell(const LedMatrix& m, int column, int row) {
    if (column < 0 || column >= g_LedMatrixColumns || row < 0 || row >= g_LedMatrixRows)
        return g_NoLed;
    return m[g_LedMatrixRows * column + row];
}

// ---- Key grid -------------------------------------------------------------------------------

// 24 columns x 7 rows of key positions, column by column: entry 7 x column + row; 255 = no key.
// The rain effects' start states read columns 0-22, rows 0-6; column 23 holds zeros and is
// never read. Row 0 holds key 125 alone (column 20); rows 1-6 hold the key numbering's blocks
// of 21 (row 1: keys 0-20 from column 2; rows 2-6 from column 0).
inline constexpr int g_KeyMatrixColumns = 24;
inline constexpr int g_KeyMatrixReadColumns = 23;
inline constexpr int g_KeyMatrixRows = 7;
inline constexpr int g_KeyMatrixSize = g_KeyMatrixColumns * g_KeyMatrixRows;
extern const std::array<BYTE, g_KeyMatrixSize> g_KeyMatrix;

// The key at (column, row) of the key grid, or g_NoKey outside columns 0-22 and rows 0-6.
inline BYTE KeyMatrixCell(int column, int row) {
    if (column < 0 || column >= g_KeyMatrixReadColumns || row < 0 || row >= g_KeyMatrixRows)
        return g_NoKey;
    return g_KeyMatrix[static_cast<size_t>(g_KeyMatrixRows * column + row)];
}

// ---- Order lists ----------------------------------------------------------------------------

// Per family a path through every key of its layout (an inward spiral starting at the top
// right), 126 entries, 170 after the path. Indexed [LedFamily][i].
inline constexpr int g_LedOrderLength = 126;
extern const std::array<std::array<BYTE, g_LedOrderLength>, g_LedFamilyCount> g_LedOrderList;

// ---- Ring lists ---------------------------------------------------------------------------

// Rings of key positions around key 51; ring 0 is the centre alone. A list holds `rings` rings
// of `width` entries, ring by ring (entry ring x width + k); 255 pads a ring.
struct RingList {
    int rings;
    int width;
    std::span<const BYTE> keys;

    constexpr BYTE Key(int ring, int k) const {
        if (ring < 0 || ring >= rings || k < 0 || k >= width)
            return g_NoKey;
        return keys[static_cast<size_t>(ring * width + k)];
    }
};

enum class RingListId : BYTE {
    Default,  // 12 rings of 12
    B,        // family B, 12 of 12
    E,        // family E, 12 of 12
    D,        // 194, 195, 210, 211: 12 of 12, rings 8-11 empty
    P201,     // 201: 8 rings of 13
    P202,     // 202, 215: 9 rings of 13
    C,        // the rest of family C: 9 rings of 13
};
inline constexpr int g_RingListCount = 7;
// Indexed by RingListId.
extern const std::array<RingList, g_RingListCount> g_RingGroupList;

inline const RingList& RingListOf(RingListId id) {
    return g_RingGroupList[static_cast<int>(id)];
}
// The list the static effect's multicolour ring reveal (mode 6) draws: 201 P201; 202, 215 P202;
// 196, 197, 204, 205, 212, 213 C; 194, 195, 210, 211 D; family B B; family E E; every other id
// (family A too) Default.
RingListId Mode6RingListOf(int productId);
// The list the ring rainbow (mode 18) draws: family B B; family E E; family C (202 and 215 too) C;
// family D (201 too) D; every other id Default.
RingListId Mode18RingListOf(int productId);

// ---- Sparkles -------------------------------------------------------------------------------

// Slots 0-106 hold key positions, slot 107 holds 170.
inline constexpr int g_SparkleSlotCount = 108;
extern const std::array<BYTE, g_SparkleSlotCount> g_SparkleSlots;
// Slot numbers: a permutation of 0-107, then three zeros (drawn with rand() modulo 111).
inline constexpr int g_SparklePoolSize = 111;
extern const std::array<BYTE, g_SparklePoolSize> g_SparklePool;

// ---- Rain phases ----------------------------------------------------------------------------

// Start phases (even, 0-190: indexes of g_PulseCurve) for 23 columns x 6 rows, entry
// 6 x column + row, then a 0. Read with 6 x column + row for the key grid's rows 0-6, so row 6
// takes the next column's row 0 and the last column's row 6 reads the trailing 0.
inline constexpr int g_RainPhaseTableSize = 23 * 6 + 1;
extern const std::array<BYTE, g_RainPhaseTableSize> g_RainPhaseTable;

// ---- Cursor path ----------------------------------------------------------------------------

// The cursor walks positions 0-169. Positions 0-109 hold 108 keys and two 170 entries
// (positions 66 and 80); positions 110-125 hold 170; positions 126-169 lie outside the table.
inline constexpr int g_CursorPathPositions = 170;
inline constexpr int g_CursorPathSize = 126;
extern const std::array<BYTE, g_CursorPathSize> g_CursorPath;

// The key at a cursor position, or g_NoLed for an empty position and one outside the path.
inline BYTE CursorPathKey(int position) {
    if (position < 0 || position >= g_CursorPathSize)
        return g_NoLed;
    return g_CursorPath[static_cast<size_t>(position)];
}

// ---- Sweep lines --------------------------------------------------------------------------

// 52 lines of 12 key positions (170 = none), indexed [line][k]; one line per frame.
inline constexpr int g_SweepLineCount = 52;
inline constexpr int g_SweepLineWidth = 12;
extern const std::array<std::array<BYTE, g_SweepLineWidth>, g_SweepLineCount> g_SweepLines;

// ---- Mode 14 --------------------------------------------------------------------------------

enum class Mode14Variant : BYTE { Default, T410De, T52, T60, T59 };
inline constexpr int g_Mode14VariantCount = 5;

// T410De: 190, 191. T52: 192, 193, 200, 206, 208, 209, 214. T60: 196, 197, 202, 204, 205, 212,
// 213, 215. T59: 194, 195, 201, 210, 211. Default: every other product id (family E too).
Mode14Variant Mode14VariantOf(int productId);

// The lines lit one per frame in stage 0: `lines` lines of `width` keys (170 = none), entry
// line x width + k. 20 lines of 6; the T59 variant 15 lines of 4.
struct Mode14Lines {
    int lines;
    int width;
    std::span<const BYTE> keys;

    constexpr BYTE Key(int line, int k) const {
        if (line < 0 || line >= lines || k < 0 || k >= width)
            return g_NoLed;
        return keys[static_cast<size_t>(line * width + k)];
    }
};
// Indexed by Mode14Variant.
extern const std::array<Mode14Lines, g_Mode14VariantCount> g_Mode14Lines;

// The 16 pairs lit in stage 1, indexed [Mode14Variant][pair].
struct LedKeyPair {
    BYTE first;
    BYTE second;
};
inline constexpr int g_Mode14PairCount = 16;
extern const std::array<std::array<LedKeyPair, g_Mode14PairCount>, g_Mode14VariantCount>
    g_Mode14Pairs;

// The key stage 2 starts its ripple from, and the key whose fade stages 3 and 4 watch.
struct Mode14Keys {
    BYTE trigger;
    BYTE watch;
};
extern const std::array<Mode14Keys, g_Mode14VariantCount> g_Mode14Keys;

// ---- Pulse curve ----------------------------------------------------------------------------

// 192 brightness factors: a quick rise over 16 entries, a fall from 255 to 22 over 48, a tail
// from 20 to 1 over 16, then 112 zeros.
inline constexpr int g_PulseCurveSize = 192;
extern const std::array<BYTE, g_PulseCurveSize> g_PulseCurve;
