// Walks of the key and mouse code tables: sizes, the parallel rows, the scan-code lookup and the
// shape of the mouse rows that the recorder and the action rows rely on.
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>
#include <utility>

#include "platform/input/KeyCodes.h"
#include "tables/DeviceKeyTables.h"
#include "tables/KeyTables.h"

namespace {

std::wstring Name(int row) {
    return KeyNameTable[row];
}

TEST(KeyTables, RowCounts) {
    EXPECT_EQ(113, KeyScanTableCount);
    EXPECT_EQ(142, KeyCodeTableCount);
    EXPECT_EQ(142, KeyNameTableCount);
    EXPECT_EQ(15, MouseCodeTableCount);
    EXPECT_EQ(16, MouseActionNameTableCount);
    EXPECT_EQ(5, MouseButtonNameTableCount);
    EXPECT_EQ(std::size(KeyScanTable), static_cast<size_t>(KeyScanTableCount));
    EXPECT_EQ(std::size(KeyCodeTable), static_cast<size_t>(KeyCodeTableCount));
    EXPECT_EQ(std::size(KeyNameTable), static_cast<size_t>(KeyNameTableCount));
    EXPECT_EQ(std::size(MouseCodeTable), static_cast<size_t>(MouseCodeTableCount));
    EXPECT_EQ(std::size(MouseActionNameTable), static_cast<size_t>(MouseActionNameTableCount));
    EXPECT_EQ(std::size(MouseButtonNameTable), static_cast<size_t>(MouseButtonNameTableCount));
    EXPECT_EQ(10, g_MinMacroDelay);
}

TEST(KeyTables, EveryCodeRowHasOneOfTheFiveKindsAndValidValues) {
    for (int row = 0; row < KeyCodeTableCount; ++row) {
        SCOPED_TRACE(row);
        const KeyCodeRecord& k = KeyCodeTable[row];
        switch (k.Kind) {
            case KeyKindKeyboard:
                if (row < KeyModifierRowCount) {
                    // Modifier rows in bit order: LCtrl 1, LShift 2 ... RWin 128.
                    EXPECT_EQ(1 << row, k.Value1);
                    EXPECT_EQ(0, k.Value2);
                } else {
                    EXPECT_EQ(0, k.Value1);
                    EXPECT_NE(0, k.Value2);
                }
                break;
            case KeyKindConsumer:
                EXPECT_NE(0, k.Value1 | (k.Value2 << 8));
                break;
            case KeyKindSystem:
                EXPECT_TRUE(k.Value1 == 1 || k.Value1 == 2 || k.Value1 == 4) << int(k.Value1);
                EXPECT_EQ(0, k.Value2);
                break;
            case KeyKindMacro:
                EXPECT_EQ(0xA2, k.Value1);
                EXPECT_GE(k.Value2, 1);
                EXPECT_LE(k.Value2, 5);
                break;
            case KeyKindFunction:
                EXPECT_TRUE(k.Value1 == 0x01 || k.Value1 == 0x1B) << int(k.Value1);
                EXPECT_EQ(0, k.Value2);
                break;
            default:
                ADD_FAILURE() << "unknown kind " << int(k.Kind);
        }
    }
}

// Readers find a key by its codes and take the first match, so two rows with the same codes
// would make the second key unreachable.
TEST(KeyTables, CodesAndNamesAreUnique) {
    std::set<std::tuple<int, int, int>> codes;
    std::set<std::wstring> names;
    for (int row = 0; row < KeyCodeTableCount; ++row) {
        const KeyCodeRecord& k = KeyCodeTable[row];
        EXPECT_TRUE(codes.insert({k.Kind, k.Value1, k.Value2}).second) << "row " << row;
        ASSERT_NE(nullptr, KeyNameTable[row]) << "row " << row;
        EXPECT_FALSE(Name(row).empty()) << "row " << row;
        EXPECT_TRUE(names.insert(Name(row)).second) << "row " << row;
    }
}

// Every language key is "keyboard_key_..." except the browser stop key, whose key is "wed_stop".
TEST(KeyTables, NamePrefixWithItsOneException) {
    for (int row = 0; row < KeyNameTableCount; ++row) {
        if (row == 130) {
            EXPECT_EQ(L"wed_stop", Name(row));
        } else {
            EXPECT_EQ(0u, Name(row).rfind(L"keyboard_key_", 0)) << "row " << row;
        }
    }
}

// The three tables are parallel: families of keys whose name spells out their code must line up.
TEST(KeyTables, NamesLineUpWithCodes) {
    for (int i = 0; i < 26; ++i) {
        const int row = 8 + i;
        EXPECT_EQ(std::wstring(L"keyboard_key_") + wchar_t(L'A' + i), Name(row));
        EXPECT_EQ(0x04 + i, KeyCodeTable[row].Value2) << "row " << row;
    }
    for (int i = 0; i < 10; ++i) {  // 1..9 then 0
        const wchar_t digit = i < 9 ? wchar_t(L'1' + i) : L'0';
        EXPECT_EQ(std::wstring(L"keyboard_key_") + digit, Name(34 + i));
        EXPECT_EQ(0x1E + i, KeyCodeTable[34 + i].Value2);
        EXPECT_EQ(std::wstring(L"keyboard_key_Num ") + digit, Name(92 + i));
        EXPECT_EQ(0x59 + i, KeyCodeTable[92 + i].Value2);
    }
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(L"keyboard_key_F" + std::to_wstring(i + 1), Name(61 + i));
        EXPECT_EQ(0x3A + i, KeyCodeTable[61 + i].Value2);
    }
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(L"keyboard_key_M" + std::to_wstring(i + 1), Name(135 + i));
        EXPECT_EQ(KeyKindMacro, KeyCodeTable[135 + i].Kind);
        EXPECT_EQ(i + 1, KeyCodeTable[135 + i].Value2);
    }
    const wchar_t* modifiers[] = {L"LCtrl", L"LShift", L"LAlt", L"LWin",
                                  L"RCtrl", L"RShift", L"RAlt", L"RWin"};
    for (int row = 0; row < KeyModifierRowCount; ++row) {
        EXPECT_EQ(std::wstring(L"keyboard_key_") + modifiers[row], Name(row));
    }
    EXPECT_EQ(L"keyboard_key_FN", Name(140));
    EXPECT_EQ(0x01, KeyCodeTable[140].Value1);
    EXPECT_EQ(L"keyboard_key_GM", Name(141));
    EXPECT_EQ(0x1B, KeyCodeTable[141].Value1);
}

// The recorder turns a scan row into "Type" 10 when value 2 is set, otherwise 9 when value 1 is
// set: every recordable row must give exactly one of them, modifiers first.
TEST(KeyTables, EveryScanRowIsARecordableKeyboardKey) {
    std::set<std::pair<int, int>> seen;
    for (int row = 0; row < KeyScanTableCount; ++row) {
        SCOPED_TRACE(row);
        const KeyScanRecord& s = KeyScanTable[row];
        EXPECT_TRUE(s.Extended == 0 || s.Extended == 1);
        EXPECT_NE(0, s.ScanCode);
        EXPECT_TRUE(seen.insert({s.ScanCode, s.Extended}).second) << "duplicate scan pair";
        const KeyCodeRecord& k = KeyCodeTable[row];
        EXPECT_EQ(KeyKindKeyboard, k.Kind);
        const int type = k.Value2 != 0 ? MacroEventKey : (k.Value1 != 0 ? MacroEventModifier : 0);
        EXPECT_EQ(row < KeyModifierRowCount ? MacroEventModifier : MacroEventKey, type);
        EXPECT_EQ(row, FindKeyScanRow(s.ScanCode, s.Extended));
    }
}

TEST(KeyTables, ScanLookupQuirks) {
    struct Case {
        int scan;
        int extended;
        int row;  // -1: no row
        const wchar_t* name;
    };
    const Case cases[] = {
        {0x45, 0, 75, L"keyboard_key_Pause"},
        {0x45, 1, 86, L"keyboard_key_Num Lock"},
        {0x36, 1, 5, L"keyboard_key_RShift"},
        {0x36, 0, -1, nullptr},  // right Shift is only known with the flag set
        {0x1C, 0, 44, L"keyboard_key_Enter"},
        {0x1C, 1, 91, L"keyboard_key_Num Enter"},
        {0x37, 1, 73, L"keyboard_key_Print Scr"},
        {0x37, 0, 88, L"keyboard_key_Num *"},
        {0x1D, 0, 0, L"keyboard_key_LCtrl"},
        {0x1D, 1, 4, L"keyboard_key_RCtrl"},
        {0x47, 0, 98, L"keyboard_key_Num 7"},
        {0x47, 1, 77, L"keyboard_key_Home"},
        {0x45, 2, 86, L"keyboard_key_Num Lock"},  // any non-zero flag counts as set
        {0x145, 0, -1, nullptr},                  // not truncated to 0x45
        {0x00, 0, -1, nullptr},
        {-1, 0, -1, nullptr},
        {0x2A, 1, -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.scan << " ext " << c.extended);
        const int row = FindKeyScanRow(c.scan, c.extended);
        EXPECT_EQ(c.row, row);
        if (c.row >= 0 && row >= 0) {
            EXPECT_EQ(c.name, Name(row));
        }
    }
    // The codes sent for the keys whose scan codes are easy to confuse.
    EXPECT_EQ(0x48, KeyCodeTable[75].Value2);  // Pause
    EXPECT_EQ(0x53, KeyCodeTable[86].Value2);  // Num Lock
    EXPECT_EQ(0x20, KeyCodeTable[5].Value1);   // right Shift modifier bit
    EXPECT_EQ(0x28, KeyCodeTable[44].Value2);  // Enter
    EXPECT_EQ(0x58, KeyCodeTable[91].Value2);  // keypad Enter
}

// The capture layer reports a key by the scan code its window-system code (the HID usage) maps to;
// the recorder finds the row by that scan code and sends the row's usage to the device. Each row
// must therefore be found again from its own usage, or a recorded key plays back as another.
TEST(KeyTables, EachScanRowIsFoundFromTheKeyOfItsOwnUsage) {
    for (int row = 0; row < KeyScanTableCount; ++row) {
        SCOPED_TRACE(testing::Message() << "row " << row << " " << KeyNameTable[row]);
        const KeyCodeRecord& k = KeyCodeTable[row];
        int usage = k.Value2;
        if (row < KeyModifierRowCount) {
            // Modifiers carry their bit; their usages are 0xE0 to 0xE7 in bit order.
            ASSERT_EQ(0, k.Value1 & (k.Value1 - 1)) << "one modifier bit";
            usage = 0xE0;
            for (int bit = k.Value1; bit > 1; bit >>= 1) {
                ++usage;
            }
        }
        input::KeyCode code;
        ASSERT_TRUE(input::TranslateScancode(usage, &code)) << "usage " << usage;
        EXPECT_EQ(KeyScanTable[row].ScanCode, code.scan);
        EXPECT_EQ(KeyScanTable[row].Extended, code.extended ? 1 : 0);
        EXPECT_EQ(row, FindKeyScanRow(code.scan, code.extended ? 1 : 0));
    }
}

TEST(KeyTables, RowsWithoutScanCodeAreTheUnrecordableKeys) {
    // Row 113 is a keyboard key without a hook scan code; the rest are media, system, macro
    // and function keys.
    EXPECT_EQ(KeyKindKeyboard, KeyCodeTable[113].Kind);
    EXPECT_EQ(0x32, KeyCodeTable[113].Value2);
    for (int row = 114; row < KeyCodeTableCount; ++row) {
        EXPECT_NE(KeyKindKeyboard, KeyCodeTable[row].Kind) << "row " << row;
    }
    // Consumer usages are little-endian 16-bit values of the Consumer page.
    EXPECT_EQ(L"keyboard_key_Media Play Pause", Name(116));
    EXPECT_EQ(0x00CD, KeyCodeTable[116].Value1 | (KeyCodeTable[116].Value2 << 8));
    EXPECT_EQ(L"keyboard_key_Launch App2", Name(114));
    EXPECT_EQ(0x0192, KeyCodeTable[114].Value1 | (KeyCodeTable[114].Value2 << 8));
}

TEST(MouseTables, TypeBytesCarryThePressBitAndTheEventType) {
    const int buttonRows = MouseCodeTableCount - 5;  // rows 0-9
    for (int row = 0; row < MouseCodeTableCount; ++row) {
        SCOPED_TRACE(row);
        const MouseCodeRecord& m = MouseCodeTable[row];
        const int type = m.TypeByte & MacroEventTypeMask;
        const bool press = (m.TypeByte & MacroEventPressBit) != 0;
        if (row < buttonRows) {
            EXPECT_EQ(MacroEventMouseButton, type);
            // Button down messages are 0x201, 0x204, 0x207, 0x20B; the up message follows.
            const bool downMessage = m.Message == 0x201 || m.Message == 0x204 ||
                                     m.Message == 0x207 || m.Message == 0x20B;
            EXPECT_EQ(downMessage, press);
            EXPECT_TRUE(m.ButtonBit == 1 || m.ButtonBit == 2 || m.ButtonBit == 4 ||
                        m.ButtonBit == 8 || m.ButtonBit == 16);
        } else if (row < MouseCodeTableCount - 1) {
            // Moves: the axis is the event type itself; the bit means left or up.
            EXPECT_TRUE(type == MacroEventMoveX || type == MacroEventMoveY);
            EXPECT_EQ(type, m.Message);
            EXPECT_EQ(0, m.ButtonBit);
        } else {
            EXPECT_EQ(0x20A, m.Message);
            EXPECT_EQ(0, m.TypeByte);
        }
    }
    EXPECT_EQ(0x84, MouseCodeTable[10].TypeByte);
    EXPECT_EQ(0x04, MouseCodeTable[11].TypeByte);
    EXPECT_EQ(0x85, MouseCodeTable[12].TypeByte);
    EXPECT_EQ(0x05, MouseCodeTable[13].TypeByte);
}

TEST(MouseTables, ButtonRowsComeInPressReleasePairsNamedByTheirButton) {
    // The button bit of each entry of MouseButtonNameTable (left, middle, right, forward, back).
    const int buttonBits[MouseButtonNameTableCount] = {0x01, 0x04, 0x02, 0x10, 0x08};
    for (int row = 0; row < MouseCodeTableCount - 5; row += 2) {
        SCOPED_TRACE(row);
        const MouseCodeRecord& down = MouseCodeTable[row];
        const MouseCodeRecord& up = MouseCodeTable[row + 1];
        EXPECT_EQ(down.ButtonBit, up.ButtonBit);
        EXPECT_EQ(down.Message + 1, up.Message);
        EXPECT_EQ(std::wstring(MouseActionNameTable[row]), MouseActionNameTable[row + 1]);
        int button = -1;
        for (int b = 0; b < MouseButtonNameTableCount; ++b) {
            if (buttonBits[b] == down.ButtonBit) {
                button = b;
            }
        }
        ASSERT_GE(button, 0);
        EXPECT_EQ(std::wstring(MouseButtonNameTable[button]), MouseActionNameTable[row]);
    }
    EXPECT_EQ(std::wstring(L"mouse_move_to_left_text"), MouseActionNameTable[10]);
    EXPECT_EQ(std::wstring(L"mouse_move_to_down_text"), MouseActionNameTable[13]);
    EXPECT_EQ(std::wstring(L"mouse_cursor_text"), MouseActionNameTable[14]);
    EXPECT_EQ(std::wstring(L"mouse_text"), MouseActionNameTable[15]);
}

// The factory tables find a key's position on a device by its three bytes: a row left out would
// read as 00 00 00 and every following key would name the wrong code, and a code that appears
// twice would send two keys to one position.
TEST(DeviceKeyTables, EveryKeyHasItsOwnCodeAndOnlyTheKnownRowsArePlaceholders) {
    std::set<int> codes;
    for (int k = 0; k < KeyboardDefaultKeyCount; ++k) {
        SCOPED_TRACE(k);
        const KeyCodeRecord& row = KeyboardDefaultKeyTable[k];
        const bool placeholder = k == 18 || k == 19 || k == 20 || k == 104 || k >= 126;
        EXPECT_EQ(IsPlaceholderKeyRow(row), placeholder);
        if (!placeholder) {
            EXPECT_TRUE(codes.insert((row.Kind << 16) | (row.Value1 << 8) | row.Value2).second);
        }
    }
    EXPECT_EQ(codes.size(), 122u);
    const KeyCodeRecord& last = KeyboardDefaultKeyTable[125];
    EXPECT_EQ(std::make_pair(last.Kind, last.Value1), std::make_pair(BYTE{0x20}, BYTE{0x80}));
    const KeyCodeRecord& fire = MouseDefaultKeyTable[MouseDefaultKeyCount - 1];
    EXPECT_EQ(fire.Kind, 0x14);
    EXPECT_EQ(fire.Value2, 0x02);
}

}  // namespace
