/*
 * Lists the modifier rows whose bit is set in Value1, then the first non-modifier row with the
 * same type and Value2, joining the resolved names with "+".
 */
#include "devices/KeyComboText.h"

#include "tables/KeyTables.h"

namespace devices {

CDuiString KeyComboText(const KeyAssignment& a,
                        const std::function<CDuiString(const wchar_t* key)>& resolve) {
    CDuiString text;
    auto append = [&](int row) {
        if (!text.IsEmpty()) {
            text += L"+";
        }
        text += resolve(KeyNameTable[row]);
    };
    for (int i = 0; i < KeyModifierRowCount; ++i) {
        if ((a.Value1 & KeyCodeTable[i].Value1) != 0) {
            append(i);
        }
    }
    for (int i = KeyModifierRowCount; i < KeyCodeTableCount; ++i) {
        const KeyCodeRecord& r = KeyCodeTable[i];
        // Rows carrying a modifier bit are skipped, and a zero Value2 never matches, so a
        // modifier-only combination gets no key name.
        if (r.Kind == a.Type && r.Value1 == 0 && r.Value2 == a.Value2 && a.Value2 != 0) {
            append(i);
            break;
        }
    }
    return text;
}

}  // namespace devices
