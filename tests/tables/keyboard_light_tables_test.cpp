// Walks every keyboard lighting table: its shape, every entry a key of its layout or a
// none-marker, the fixed rows the keyboards' effects share, and the product id selectors. The
// coverage checks catch a generated path that leaves a key out (the effect would never light
// it) or names a key twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tables/KeyboardLightTables.h"

namespace {

// The six LED matrices row by row, columns 0-22.
const char* const kMatrixRows[6][6] = {
    {"170 170 0 1 2 3 4 170 5 6 7 8 9 10 11 12 35 56 36 57 37 58 83",
     "170 21 22 23 24 25 26 27 28 29 30 31 32 33 34 170 170 170 170 38 39 40 41",
     "170 42 43 44 45 46 47 48 49 50 51 52 53 54 55 170 170 170 170 59 60 61 170",
     "170 63 64 65 66 67 68 69 70 71 72 73 74 62 75 170 170 170 170 76 77 78 119",
     "84 102 85 86 87 88 89 90 91 92 93 94 170 170 95 170 170 96 170 97 98 99 118",
     "105 106 107 170 170 170 108 170 170 109 170 110 170 111 170 112 113 114 115 116 170 117 170"},
    {"170 170 0 1 2 3 4 170 5 6 7 8 9 10 11 12 13 14 15 170 170 170 170",
     "170 21 22 23 24 25 26 27 28 29 30 31 32 33 34 170 35 36 37 38 39 40 41",
     "170 42 43 44 45 46 47 48 49 50 51 52 53 54 55 170 56 57 58 59 60 61 119",
     "170 63 64 65 66 67 68 69 70 71 72 73 74 62 75 170 170 170 170 76 77 78 170",
     "170 84 102 85 86 87 88 89 90 91 92 93 94 100 95 170 170 96 170 97 98 99 118",
     "105 106 107 170 170 170 108 170 170 109 170 110 170 111 170 112 113 114 115 116 170 117 170"},
    {"255 255 255 255 255 255 255 255 255 255 255 255 255 255 255 255 255 255 255 255 255 255 255",
     "255 0 22 23 24 25 26 27 28 29 30 31 32 33 34 255 255 255 255 255 255 255 255",
     "255 42 43 44 45 46 47 48 49 50 51 52 53 54 55 255 255 255 255 255 255 255 255",
     "255 63 64 65 66 67 68 69 70 71 72 73 74 62 75 255 255 255 255 255 255 255 255",
     "255 84 102 85 86 87 88 89 90 91 92 93 94 100 95 255 255 255 255 255 255 255 255",
     "255 105 106 107 170 170 108 170 170 109 170 111 170 112 110 255 255 255 255 255 255 255 255"},
    {"170 170 0 1 2 3 4 170 5 6 7 8 9 10 11 12 13 14 15 82 80 79 83",
     "170 21 22 23 24 25 26 27 28 29 30 31 32 33 34 170 35 36 37 38 39 40 41",
     "170 42 43 44 45 46 47 48 49 50 51 52 53 54 55 170 56 57 58 59 60 61 170",
     "170 63 64 65 66 67 68 69 70 71 72 73 74 62 75 170 170 170 170 76 77 78 119",
     "84 102 85 86 87 88 89 90 91 92 93 94 170 170 95 170 170 96 170 97 98 99 118",
     "105 106 107 170 170 170 108 170 170 109 170 110 170 111 170 112 113 114 115 116 170 117 170"},
    {"170 170 0 1 2 3 4 5 6 7 8 9 10 11 12 13 170 170 170 170 170 170 170",
     "170 21 22 23 24 25 26 27 28 29 30 31 32 33 34 35 170 170 170 170 170 170 170",
     "170 42 43 44 45 46 47 48 49 50 51 52 53 54 55 56 170 170 170 170 170 170 170",
     "170 63 64 65 66 67 68 69 70 71 72 73 74 62 75 37 170 170 170 170 170 170 170",
     "84 102 85 86 87 88 89 90 91 92 93 94 95 170 96 58 170 170 170 170 170 170 170",
     "105 106 107 170 170 170 108 170 170 109 110 112 113 170 114 115 170 170 170 170 170 170 170"},
    {"170 170 0 1 2 3 4 170 5 6 7 8 9 10 11 12 35 56 36 57 37 58 83",
     "170 21 22 23 24 25 26 27 28 29 30 31 32 33 34 170 170 170 170 38 39 40 41",
     "170 42 43 44 45 46 47 48 49 50 51 52 53 54 62 170 170 170 170 59 60 61 170",
     "170 63 64 65 66 67 68 69 70 71 72 73 74 55 75 170 170 170 170 76 77 78 119",
     "84 102 85 86 87 88 89 90 91 92 93 94 170 170 95 170 170 96 170 97 98 99 118",
     "105 106 107 170 170 170 108 170 170 109 170 110 170 111 170 112 113 114 115 116 170 117 170"},
};

// Collects the distinct entries of LED matrix `matrix` that IsLedKey accepts. The set drops
// repeats, so its size is the number of different keys the layout lights; the tests use it as "the
// layout" of a family or list.
std::set<int> LayoutKeys(int matrix) {
    std::set<int> keys;
    for (BYTE v : g_KeyboardLedMatrix[matrix])
        if (IsLedKey(v))
            keys.insert(v);
    return keys;
}

// Union of the keys of all g_LedMatrixCount layouts. merge moves the new elements out of each
// temporary set, and any key already present stays behind in the temporary and is discarded.
std::set<int> AllLayoutKeys() {
    std::set<int> keys;
    for (int m = 0; m < g_LedMatrixCount; ++m)
        keys.merge(LayoutKeys(m));
    return keys;
}

// Unlike LayoutKeys, this keeps order and repeats. Callers can then compare counts and positions,
// such as where the run of keys ends in an order list.
std::vector<int> Keys(std::span<const BYTE> entries) {
    std::vector<int> keys;
    for (BYTE v : entries)
        if (IsLedKey(v))
            keys.push_back(v);
    return keys;
}

// Every entry is a key of `layout` or a none-marker (170 or above); no key comes twice.
void ExpectKeysOrNone(std::span<const BYTE> entries, const std::set<int>& layout) {
    // A key that comes a second time fails the insert, so one call checks both membership and
    // uniqueness.
    std::set<int> seen;
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        const int v = entries[i];
        // None-markers are skipped before the layout check, so padding may repeat freely.
        if (!IsLedKey(v))
            continue;
        EXPECT_TRUE(layout.count(v)) << v << " is not a key of the layout";
        EXPECT_TRUE(seen.insert(v).second) << v << " comes twice";
    }
}

// Copies the first n entries as ints so EXPECT_EQ can compare them with a vector<int>. The callers
// keep n within the span's size.
std::vector<int> Prefix(std::span<const BYTE> entries, size_t n) {
    return {entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(n)};
}

// ---- families and matrices --------------------------------------------------------------

TEST(KeyboardLightTables, FamilyAndMatrixOfEveryProductId) {
    // One row groups product ids with the family and matrix index they must map to.
    struct Case {
        std::vector<int> ids;
        LedFamily family;
        int matrix;
    };
    // The last row holds ids outside every other list, including 0, -1 and 190 + 65536. Since
    // these expect Default and matrix 0, an id is not reduced to its low 16 bits before lookup; if
    // it were, 190 + 65536 would map to family A.
    const std::vector<Case> cases = {
        {{190, 191}, LedFamily::A, 5},
        {{192, 193, 200, 206, 208, 209, 214}, LedFamily::B, 3},
        {{196, 197, 202, 204, 205, 212, 213, 215}, LedFamily::C, 4},
        {{194, 195, 201, 210, 211}, LedFamily::D, 2},
        {{198, 199, 203, 207, 216}, LedFamily::E, 1},
        {{186, 187, 188, 189, 0, -1, 217, 0x1630, 190 + 65536}, LedFamily::Default, 0},
    };
    for (const Case& c : cases)
        for (int id : c.ids) {
            SCOPED_TRACE(id);
            EXPECT_EQ(c.family, LedFamilyOf(id));
            EXPECT_EQ(c.matrix, LedMatrixOf(LedFamilyOf(id)));
            // This compares addresses, so FamilyLedMatrix must hand back a reference into
            // g_KeyboardLedMatrix, not a copy.
            EXPECT_EQ(&g_KeyboardLedMatrix[c.matrix], &FamilyLedMatrix(LedFamilyOf(id)));
        }
}

// The text rows are read column by column against the table, which stores each matrix column-major
// with six rows per column. Cell (c, r) sits at index 6 * c + r; for example, matrix 0 row 1
// column 1 is 21 at index 7.
TEST(KeyboardLightTables, LedMatricesHoldTheirRowsColumnByColumn) {
    for (int m = 0; m < g_LedMatrixCount; ++m) {
        for (int r = 0; r < g_LedMatrixRows; ++r) {
            SCOPED_TRACE("matrix " + std::to_string(m) + " row " + std::to_string(r));
            std::istringstream row(kMatrixRows[m][r]);
            int value = 0;
            for (int c = 0; c < g_LedMatrixColumns; ++c) {
                // An ASSERT here stops this row when its text has fewer than 23 numbers, so the
                // column loop never reads a stale value.
                ASSERT_TRUE(row >> value);
                EXPECT_EQ(value, g_KeyboardLedMatrix[m][6 * c + r]) << "column " << c;
                EXPECT_EQ(value, LedMatrixCell(g_KeyboardLedMatrix[m], c, r));
            }
            // A successful extra read would mean the text row has more columns than the table.
            EXPECT_FALSE(row >> value) << "more than 23 columns";
        }
        // Every cell a key or a none-marker, no key in two cells.
        ExpectKeysOrNone(g_KeyboardLedMatrix[m], AllLayoutKeys());
    }
    // These are distinct-key counts. The Default layout has 104 keys, the family-E layout (matrix
    // 1) has 107, and family D (matrix 2) has 64, since its outer border is all 255.
    EXPECT_EQ(104u, LayoutKeys(0).size());
    EXPECT_EQ(107u, LayoutKeys(1).size());
    EXPECT_EQ(64u, LayoutKeys(2).size());
    // Outside the matrix there is no LED.
    for (auto [c, r] : std::vector<std::pair<int, int>>{{-1, 0}, {23, 0}, {0, -1}, {0, 6}, {-2, 8}})
        EXPECT_EQ(g_NoLed, LedMatrixCell(g_KeyboardLedMatrix[0], c, r));
}

// ---- key grid ---------------------------------------------------------------------------

TEST(KeyboardLightTables, KeyGridKeepsItsFixedCellsAndGivesEveryKeyOneCell) {
    // The key grid is 7 rows by 24 columns (7 * 24 = 168), stored column-major, so cell (c, r) is
    // at 7 * c + r.
    ASSERT_EQ(168u, g_KeyMatrix.size());
    auto at = [](int c, int r) { return static_cast<int>(g_KeyMatrix[7 * c + r]); };
    for (int c = 0; c < 23; ++c)
        EXPECT_EQ(c == 20 ? 125 : 255, at(c, 0)) << "row 0 column " << c;
    EXPECT_EQ(255, at(0, 1));
    EXPECT_EQ(255, at(1, 1));
    // Row 1 counts up from column 2, so column c holds c - 2, giving keys 0 to 20.
    for (int c = 2; c < 23; ++c)
        EXPECT_EQ(c - 2, at(c, 1)) << "row 1 column " << c;
    const std::map<int, std::vector<int>> beginnings = {
        {2, {21, 22, 23}}, {3, {42}}, {4, {63}}, {5, {84}}, {6, {105, 106, 107}}};
    for (const auto& [r, keys] : beginnings)
        for (size_t c = 0; c < keys.size(); ++c)
            EXPECT_EQ(keys[c], at(static_cast<int>(c), r)) << "row " << r;
    // Column 23 holds zeros. The checking loop below stops at column 22; otherwise these zeros
    // would clash with key 0 at (2, 1).
    for (int r = 0; r < 7; ++r)
        EXPECT_EQ(0, at(23, r)) << "column 23 row " << r;

    // Columns 0-22: no key twice; the derived rows (2-6) hold only keys some layout lights.
    std::set<int> seen;
    const std::set<int> all = AllLayoutKeys();
    for (int c = 0; c < 23; ++c)
        for (int r = 0; r < 7; ++r) {
            const int k = at(c, r);
            // 255 marks an empty grid cell and takes no part in the uniqueness check.
            if (k == 255)
                continue;
            EXPECT_LT(k, 170);
            EXPECT_TRUE(seen.insert(k).second) << k << " twice";
            if (r >= 2) {
                EXPECT_TRUE(all.count(k)) << k << " at " << c << "," << r;
            }
            // The accessor must agree with the raw table for every in-range cell.
            EXPECT_EQ(k, KeyMatrixCell(c, r));
        }
    // Every key of every layout gets a start phase from its cell.
    for (int k : all)
        EXPECT_TRUE(seen.count(k)) << "key " << k << " has no cell";
    EXPECT_EQ(g_NoKey, KeyMatrixCell(23, 0));  // the zero column is never read
    // Negative columns and rows past 6 also give g_NoKey instead of reading outside the table.
    EXPECT_EQ(g_NoKey, KeyMatrixCell(-1, 1));
    EXPECT_EQ(g_NoKey, KeyMatrixCell(0, 7));
}

// ---- order lists --------------------------------------------------------------------------

TEST(KeyboardLightTables, EachOrderListWalksEveryKeyOfItsLayoutOnce) {
    // Each family's order list holds 126 entries: the key path first, then padding.
    for (int f = 0; f < g_LedFamilyCount; ++f) {
        SCOPED_TRACE("family " + std::to_string(f));
        const auto& list = g_LedOrderList[f];
        ASSERT_EQ(126u, list.size());
        // The cast assumes the family with underlying value f owns g_LedOrderList[f], so the list
        // is checked against that family's own matrix.
        const std::set<int> layout = LayoutKeys(LedMatrixOf(static_cast<LedFamily>(f)));
        ExpectKeysOrNone(list, layout);
        const std::vector<int> keys = Keys(list);
        // Set equality proves the path covers the layout. Together with the no-repeat check above,
        // each layout key appears exactly once.
        EXPECT_EQ(layout, std::set<int>(keys.begin(), keys.end()));
        // The path comes first; 170 fills the rest.
        for (size_t i = keys.size(); i < list.size(); ++i)
            EXPECT_EQ(g_NoLed, list[i]) << i;
    }
    EXPECT_EQ(64u, Keys(g_LedOrderList[static_cast<int>(LedFamily::D)]).size());
    // In matrix 0 the Default path starts at the top-right key 83. It runs right to left along row
    // 0 (columns 22 to 2), then goes down column 1 through 21, 42 and 63.
    const std::vector<int> start = {83, 58, 37, 57, 36, 56, 35, 12, 11, 10, 9, 8,
                                    7,  6,  5,  4,  3,  2,  1,  0,  21, 42, 63};
    EXPECT_EQ(start, Prefix(g_LedOrderList[0], start.size()));
}

// ---- ring lists ---------------------------------------------------------------------------

TEST(KeyboardLightTables, RingListsHaveTheirShapesAndPutEveryKeyOnOneRing) {
    // rings is the ring count and width is the slots per ring; matrix is the layout the list must
    // cover, and ringsInUse is how many leading rings hold keys.
    struct Case {
        RingListId id;
        int rings;
        int width;
        int matrix;
        int ringsInUse;
    };
    const std::vector<Case> cases = {
        {RingListId::Default, 12, 12, 0, 12}, {RingListId::B, 12, 12, 3, 12},
        {RingListId::E, 12, 12, 1, 12},       {RingListId::D, 12, 12, 2, 8},
        {RingListId::P201, 8, 13, 2, 8},      {RingListId::P202, 9, 13, 4, 9},
        {RingListId::C, 9, 13, 4, 9},
    };
    ASSERT_EQ(static_cast<size_t>(g_RingListCount), cases.size());
    for (const Case& c : cases) {
        SCOPED_TRACE("ring list " + std::to_string(static_cast<int>(c.id)));
        const RingList& list = RingListOf(c.id);
        ASSERT_EQ(c.rings, list.rings);
        ASSERT_EQ(c.width, list.width);
        // Keys are stored flat, rings * width entries in all.
        ASSERT_EQ(static_cast<size_t>(c.rings * c.width), list.keys.size());
        const std::set<int> layout = LayoutKeys(c.matrix);
        ExpectKeysOrNone(list.keys, layout);
        const std::vector<int> keys = Keys(list.keys);
        EXPECT_EQ(layout, std::set<int>(keys.begin(), keys.end()));
        // Ring 0 is the centre alone; every ring in use holds a key, the others none.
        EXPECT_EQ(51, list.Key(0, 0));
        for (int k = 1; k < c.width; ++k)
            EXPECT_FALSE(IsLedKey(list.Key(0, k)));
        // A ring is in use exactly when its first slot holds a key, so the used rings come first.
        // The D list, for example, has 12 rings, and only rings 1 to 7 hold keys after the centre
        // ring.
        for (int ring = 1; ring < c.rings; ++ring) {
            const bool any = IsLedKey(list.Key(ring, 0));
            EXPECT_EQ(ring < c.ringsInUse, any) << "ring " << ring;
        }
        // Indexing one past the last ring or slot gives g_NoKey instead of a neighbouring entry.
        EXPECT_EQ(g_NoKey, list.Key(c.rings, 0));
        EXPECT_EQ(g_NoKey, list.Key(0, c.width));
    }
    const RingList& def = RingListOf(RingListId::Default);
    // Ring 1 of the Default list holds the six neighbours of 51 in matrix 0: 30 and 31 above it,
    // 50 and 52 beside it, and 71 and 72 below it.
    const std::vector<int> ring1 = {30, 50, 71, 72, 52, 31};
    for (size_t k = 0; k < ring1.size(); ++k)
        EXPECT_EQ(ring1[k], def.Key(1, static_cast<int>(k)));
    for (int k = 6; k < 12; ++k)
        EXPECT_FALSE(IsLedKey(def.Key(1, k)));
}

// The static effect (mode 6) and the rainbow effect (mode 18) may choose different ring lists for
// the same id. 201 uses P201 and then D, while 202 and 215 use P202 and then C; every other id
// uses one list for both.
TEST(KeyboardLightTables, RingListChoiceByProductIdForTheStaticAndRainbowEffects) {
    struct Case {
        int id;
        RingListId mode6;
        RingListId mode18;
    };
    const std::vector<Case> cases = {
        {201, RingListId::P201, RingListId::D},
        {202, RingListId::P202, RingListId::C},
        {215, RingListId::P202, RingListId::C},
        {196, RingListId::C, RingListId::C},
        {213, RingListId::C, RingListId::C},
        {194, RingListId::D, RingListId::D},
        {211, RingListId::D, RingListId::D},
        {192, RingListId::B, RingListId::B},
        {214, RingListId::B, RingListId::B},
        {198, RingListId::E, RingListId::E},
        {216, RingListId::E, RingListId::E},
        {190, RingListId::Default, RingListId::Default},
        {186, RingListId::Default, RingListId::Default},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(c.mode6, Mode6RingListOf(c.id));
        EXPECT_EQ(c.mode18, Mode18RingListOf(c.id));
        // The chosen list names keys of the keyboard's own layout only.
        const std::set<int> own = LayoutKeys(LedMatrixOf(LedFamilyOf(c.id)));
        for (RingListId id : {c.mode6, c.mode18})
            for (int k : Keys(RingListOf(id).keys))
                EXPECT_TRUE(own.count(k)) << k;
    }
}

// ---- sparkles ------------------------------------------------------------------------------

TEST(KeyboardLightTables, SparkleSlotsAndPool) {
    // There are 108 slots: 107 keys, then g_NoLed at index 107.
    ASSERT_EQ(108u, g_SparkleSlots.size());
    // In matrix 1 the slots start at the top row's right end, column 18 (key 15). They run left to
    // column 2 (key 0), then go down column 1 through 21, 42, 63 and 84, and finish at 105 and 106
    // in the bottom row.
    const std::vector<int> start = {15, 14, 13, 12, 11, 10, 9,  8,  7,  6,   5,
                                    4,  3,  2,  1,  0,  21, 42, 63, 84, 105, 106};
    EXPECT_EQ(start, Prefix(g_SparkleSlots, start.size()));
    EXPECT_EQ(g_NoLed, g_SparkleSlots[107]);
    for (int s = 0; s < 107; ++s)
        EXPECT_TRUE(IsLedKey(g_SparkleSlots[s])) << "slot " << s;
    // The slots hold the keys of the family-E layout, each once.
    ExpectKeysOrNone(g_SparkleSlots, LayoutKeys(1));
    // 107 distinct keys equals LayoutKeys(1).size(), so the slots hold the whole family-E layout.
    EXPECT_EQ(107u, Keys(g_SparkleSlots).size());

    // The pool's first 108 entries index slots rather than keys. For example, pool[0] = 88 picks
    // slot 88.
    ASSERT_EQ(111u, g_SparklePool.size());
    const std::vector<int> poolStart = {88, 24, 101, 57, 49, 20, 5, 14};
    EXPECT_EQ(poolStart, Prefix(g_SparklePool, poolStart.size()));
    // Sorting the 108 slot indexes and matching them to 0 to 107 proves they are a permutation, so
    // each slot is picked exactly once per pass.
    std::vector<int> slots(g_SparklePool.begin(), g_SparklePool.begin() + 108);
    std::sort(slots.begin(), slots.end());
    for (int s = 0; s < 108; ++s)
        EXPECT_EQ(s, slots[s]);
    // The three trailing pool entries are zero.
    EXPECT_EQ(0, g_SparklePool[108]);
    EXPECT_EQ(0, g_SparklePool[109]);
    EXPECT_EQ(0, g_SparklePool[110]);
}

// ---- rain phases --------------------------------------------------------------------------

TEST(KeyboardLightTables, RainPhasesAreValidPulseIndexesWithTheTrailingZero) {
    // The rain phase table holds 139 entries. Each must be an even index below g_PulseCurveSize,
    // so it can index g_PulseCurve directly.
    ASSERT_EQ(139u, g_RainPhaseTable.size());
    const std::vector<int> column0 = {72, 52, 32, 12, 182, 162};
    EXPECT_EQ(column0, Prefix(g_RainPhaseTable, 6));
    // Index 138 = 6 * 22 + 6 is the highest index read for grid column 22 row 6, and that entry
    // must be zero.
    EXPECT_EQ(0, g_RainPhaseTable[138]);
    for (size_t i = 0; i < g_RainPhaseTable.size(); ++i) {
        EXPECT_LT(g_RainPhaseTable[i], g_PulseCurveSize) << i;
        EXPECT_EQ(0, g_RainPhaseTable[i] % 2) << i;  // the phase grows by 2 and wraps at 192
    }
    // Reading the key grid's rows 0-6 stays inside the table.
    EXPECT_LT(6 * 22 + 6, static_cast<int>(g_RainPhaseTable.size()));
}

// ---- cursor path ----------------------------------------------------------------------------

TEST(KeyboardLightTables, CursorPathShape) {
    // The cursor path stores 126 entries, but g_CursorPathPositions counts 170 positions. The
    // accessor answers g_NoLed for stored padding, for positions past the table and for values
    // outside it.
    ASSERT_EQ(126u, g_CursorPath.size());
    EXPECT_EQ(170, g_CursorPathPositions);
    // The fixed start runs 0 to 15 and skips 16. It then takes 17 to 20 and turns onto 41 and 40.
    const std::vector<int> start = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                    11, 12, 13, 14, 15, 17, 18, 19, 20, 41, 40};
    EXPECT_EQ(start, Prefix(g_CursorPath, start.size()));
    // Positions 66 and 80 are gaps inside the path itself.
    EXPECT_EQ(g_NoLed, g_CursorPath[66]);
    EXPECT_EQ(g_NoLed, g_CursorPath[80]);
    // The first 110 entries hold 108 keys, 110 minus the two gaps; everything after them is
    // padding.
    int keys = 0;
    for (int p = 0; p < 110; ++p)
        keys += IsLedKey(g_CursorPath[p]) ? 1 : 0;
    EXPECT_EQ(108, keys);
    for (int p = 110; p < 126; ++p)
        EXPECT_EQ(g_NoLed, g_CursorPath[p]) << p;
    // After the fixed start, the cursor only runs over keys the Default layout lights (its fade
    // pass walks the Default order list).
    ExpectKeysOrNone(std::span(g_CursorPath).subspan(start.size()), LayoutKeys(0));
    std::set<int> allowed = AllLayoutKeys();
    allowed.insert({17, 18, 19, 20});  // fixed start entries no layout lights
    // Over the whole path, including 17 to 20, no key appears twice.
    ExpectKeysOrNone(g_CursorPath, allowed);
    for (int p : {-1, 126, 150, 169, 170})
        EXPECT_EQ(g_NoLed, CursorPathKey(p)) << p;
    // The accessor must match stored entry 20, the turn onto 41.
    EXPECT_EQ(41, CursorPathKey(20));
}

// ---- sweep lines --------------------------------------------------------------------------

// The sweep is drawn on every keyboard, so together its lines reach every key of every layout.
TEST(KeyboardLightTables, SweepLinesReachEveryKey) {
    ASSERT_EQ(52u, g_SweepLines.size());
    const std::vector<int> line0 = {25, 26, 50, 51};
    EXPECT_FALSE(IsLedKey(g_SweepLines[0][0]));
    EXPECT_EQ(line0, Prefix(std::span(g_SweepLines[0]).subspan(1), 4));
    for (int k = 5; k < 12; ++k)
        EXPECT_FALSE(IsLedKey(g_SweepLines[0][k]));
    const std::set<int> layout = AllLayoutKeys();
    std::set<int> swept;
    for (size_t line = 0; line < g_SweepLines.size(); ++line) {
        SCOPED_TRACE("line " + std::to_string(line));
        ASSERT_EQ(12u, g_SweepLines[line].size());
        ExpectKeysOrNone(g_SweepLines[line], layout);
        for (int k : Keys(g_SweepLines[line]))
            if (k != 51) {  // every line ends at the centre
                EXPECT_TRUE(swept.insert(k).second) << k << " on two lines";
            }
    }
    // The centre key 51 was left out of the uniqueness check, so it is added once before the sets
    // are compared.
    swept.insert(51);
    // The union of all lines must equal the union of every layout, so no keyboard has a key the
    // sweep never reaches.
    EXPECT_EQ(layout, swept);
}

// ---- mode 14 ------------------------------------------------------------------------------

TEST(KeyboardLightTables, Mode14VariantTablesFitTheirLayouts) {
    // Each variant has a line table (lines by width), a layout matrix, a trigger key where the
    // ripple starts and a watch key that the stages wait on.
    struct Case {
        Mode14Variant variant;
        int lines;
        int width;
        int matrix;
        int trigger;
        int watch;
    };
    const std::vector<Case> cases = {
        {Mode14Variant::Default, 20, 6, 0, 52, 105}, {Mode14Variant::T410De, 20, 6, 5, 52, 118},
        {Mode14Variant::T52, 20, 6, 3, 50, 105},     {Mode14Variant::T60, 20, 6, 4, 50, 105},
        {Mode14Variant::T59, 15, 4, 2, 50, 105},
    };
    ASSERT_EQ(static_cast<size_t>(g_Mode14VariantCount), cases.size());
    for (const Case& c : cases) {
        const int v = static_cast<int>(c.variant);
        SCOPED_TRACE("variant " + std::to_string(v));
        const Mode14Lines& lines = g_Mode14Lines[v];
        ASSERT_EQ(c.lines, lines.lines);
        ASSERT_EQ(c.width, lines.width);
        ASSERT_EQ(static_cast<size_t>(c.lines * c.width), lines.keys.size());
        const std::set<int> layout = LayoutKeys(c.matrix);
        ExpectKeysOrNone(lines.keys, layout);
        // Every line must light something in its first slot, so no line of the variant is empty.
        for (int line = 0; line < c.lines; ++line)
            EXPECT_TRUE(IsLedKey(lines.Key(line, 0))) << "line " << line << " lights nothing";
        // Out-of-range lookups give g_NoLed here, whereas ring lists give g_NoKey.
        EXPECT_EQ(g_NoLed, lines.Key(c.lines, 0));
        EXPECT_EQ(g_NoLed, lines.Key(0, c.width));

        // Each variant has 16 pairs. All 32 keys must be distinct and belong to the variant's
        // layout.
        ASSERT_EQ(16u, g_Mode14Pairs[v].size());
        std::set<int> paired;
        for (const LedKeyPair& p : g_Mode14Pairs[v]) {
            EXPECT_TRUE(layout.count(p.first)) << int{p.first};
            EXPECT_TRUE(layout.count(p.second)) << int{p.second};
            EXPECT_TRUE(paired.insert(p.first).second);
            EXPECT_TRUE(paired.insert(p.second).second);
        }
        EXPECT_EQ(c.trigger, g_Mode14Keys[v].trigger);
        EXPECT_EQ(c.watch, g_Mode14Keys[v].watch);
    }
}

TEST(KeyboardLightTables, Mode14VariantByProductIdAndItsKeysOnThatKeyboard) {
    // Default serves both the family-E ids (198, 199, 203, 207, 216) and the Default-family ids.
    // That is why its trigger 52 and watch 105 are checked against matrix 1 as well as matrix 0.
    const std::map<Mode14Variant, std::vector<int>> ids = {
        {Mode14Variant::T410De, {190, 191}},
        {Mode14Variant::T52, {192, 193, 200, 206, 208, 209, 214}},
        {Mode14Variant::T60, {196, 197, 202, 204, 205, 212, 213, 215}},
        {Mode14Variant::T59, {194, 195, 201, 210, 211}},
        {Mode14Variant::Default, {186, 187, 198, 199, 203, 207, 216, 0}},
    };
    for (const auto& [variant, list] : ids)
        for (int id : list) {
            SCOPED_TRACE(id);
            EXPECT_EQ(variant, Mode14VariantOf(id));
            // The ripple must start on, and the stages wait for, keys this keyboard has; the
            // stage-1 wait watches key 72.
            const std::set<int> own = LayoutKeys(LedMatrixOf(LedFamilyOf(id)));
            const Mode14Keys& keys = g_Mode14Keys[static_cast<int>(variant)];
            EXPECT_TRUE(own.count(keys.trigger));
            EXPECT_TRUE(own.count(keys.watch));
            // Key 72 must exist on every keyboard, because the stage-1 wait reads it whatever the
            // variant.
            EXPECT_TRUE(own.count(72));
        }
}

// ---- pulse curve --------------------------------------------------------------------------

TEST(KeyboardLightTables, PulseCurve) {
    // The pulse curve has 192 entries. It rises from 0 to 234 over entries 0 to 15, peaks at 255
    // at entry 16, falls strictly to 22 by entry 63, tails off from 20 to 1 over entries 64 to 79,
    // and is 0 from 80 on.
    ASSERT_EQ(192u, g_PulseCurve.size());
    const std::vector<int> rise = {0,  4,  8,   14,  22,  33,  45,  61,
                                   77, 94, 114, 134, 158, 182, 206, 234};
    EXPECT_EQ(rise, Prefix(g_PulseCurve, 16));
    // The breath curve's falling half: 255 down to 22 over entries 16-63.
    EXPECT_EQ(255, g_PulseCurve[16]);
    EXPECT_EQ(248, g_PulseCurve[17]);
    EXPECT_EQ(129, g_PulseCurve[36]);
    EXPECT_EQ(22, g_PulseCurve[63]);
    // Each entry from 17 to 63 must be lower than the one before it, so the falling half has no
    // flat step.
    for (int i = 17; i < 64; ++i)
        EXPECT_LT(g_PulseCurve[i], g_PulseCurve[i - 1]) << i;
    const std::vector<int> tail = {20, 18, 16, 14, 12, 10, 9, 8, 7, 6, 5, 4, 3, 2, 2, 1};
    EXPECT_EQ(tail, Prefix(std::span(g_PulseCurve).subspan(64), 16));
    // The zeros from 80 on give every rain phase in that range a dark key.
    for (int i = 80; i < 192; ++i)
        EXPECT_EQ(0, g_PulseCurve[i]) << i;
}

}  // namespace
