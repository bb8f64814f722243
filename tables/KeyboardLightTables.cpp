// Product id selectors of the keyboard lighting tables, and the pulse curve. The per-layout key
// paths are in KeyboardLightTablesData.cpp (generated).
#include "tables/KeyboardLightTables.h"

#include <initializer_list>

namespace {

bool In(int productId, std::initializer_list<int> ids) {
    for (int id : ids)
        if (id == productId)
            return true;
    return false;
}

}  // namespace

// Tests the families in the order A, B, C, D, E and returns the first that lists the id. The five
// lists share no id, so the order does not change the answer; for example, 201 is found only in
// D's list.
LedFamily LedFamilyOf(int productId) {
    if (In(productId, {190, 191}))
        return LedFamily::A;
    if (In(productId, {192, 193, 200, 206, 208, 209, 214}))
        return LedFamily::B;
    if (In(productId, {196, 197, 202, 204, 205, 212, 213, 215}))
        return LedFamily::C;
    if (In(productId, {194, 195, 201, 210, 211}))
        return LedFamily::D;
    if (In(productId, {198, 199, 203, 207, 216}))
        return LedFamily::E;
    return LedFamily::Default;
}

// The ids 201, 202 and 215 are checked before falling back to the mode-18 choice. For example, 201
// belongs to family D and gets P201 here, but Mode18RingListOf gives it D.
RingListId Mode6RingListOf(int productId) {
    if (productId == 201)
        return RingListId::P201;
    if (In(productId, {202, 215}))
        return RingListId::P202;
    return Mode18RingListOf(productId);  // every other id draws the ring rainbow's list
}

// Family A has no case of its own, so it reaches default and shares RingListId::Default with
// unlisted ids.
RingListId Mode18RingListOf(int productId) {
    switch (LedFamilyOf(productId)) {
        case LedFamily::B:
            return RingListId::B;
        case LedFamily::C:
            return RingListId::C;
        case LedFamily::D:
            return RingListId::D;
        case LedFamily::E:
            return RingListId::E;
        default:
            return RingListId::Default;
    }
}

// Family E and unlisted ids both fall through to Mode14Variant::Default.
Mode14Variant Mode14VariantOf(int productId) {
    switch (LedFamilyOf(productId)) {
        case LedFamily::A:
            return Mode14Variant::T410De;
        case LedFamily::B:
            return Mode14Variant::T52;
        case LedFamily::C:
            return Mode14Variant::T60;
        case LedFamily::D:
            return Mode14Variant::T59;
        default:
            return Mode14Variant::Default;
    }
}

// The initialiser lists 80 values: 16 rising, 48 falling and 16 in the tail. std::array aggregate
// initialisation sets the remaining 112 of the 192 entries to zero.
const std::array<BYTE, g_PulseCurveSize> g_PulseCurve = {
    // rise
    0, 4, 8, 14, 22, 33, 45, 61, 77, 94, 114, 134, 158, 182, 206, 234,
    // the falling half of the breath curve, from 255 down to 22
    255, 248, 241, 234, 227, 220, 213, 206, 200, 194, 188, 182, 176, 170, 164, 158, 152, 146, 140,
    134, 129, 124, 119, 114, 109, 104, 99, 94, 89, 85, 81, 77, 73, 69, 65, 61, 57, 53, 49, 45, 42,
    39, 36, 33, 30, 27, 24, 22,
    // tail
    20, 18, 16, 14, 12, 10, 9, 8, 7, 6, 5, 4, 3, 2, 2, 1,
    // 112 zeros follow (value-initialised)
};
