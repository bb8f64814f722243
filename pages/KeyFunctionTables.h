// The key functions a key or mouse button can be given besides a keyboard key: the rows of the
// key assignment page's combo boxes. Row i of a table is item i of its combo box, and each row
// carries the language key its item shows, so the skin's items, the page and the devices' key
// labels read one table. The keyboard keys themselves are KeyCodeTable and KeyNameTable.
#pragma once

#include <span>

#include "platform/core/Types.h"

namespace pages {

// One assignment a combo item stands for: the type code and the two value bytes of a
// KeyAssignment, and the item's language key.
struct KeyFunctionRow {
    WORD Row;
    BYTE Type;
    BYTE Value1;
    BYTE Value2;
    const wchar_t* NameKey;
};

// Type codes of the assignments the page builds.
inline constexpr BYTE kKeyTypeMouseButton = 0x10;
inline constexpr BYTE kKeyTypeMouseSwing = 0x11;
inline constexpr BYTE kKeyTypeMouseWheel = 0x12;
inline constexpr BYTE kKeyTypeMouseDpi = 0x13;
inline constexpr BYTE kKeyTypeMouseFire = 0x14;
inline constexpr BYTE kKeyTypeKeyboard = 0x20;
inline constexpr BYTE kKeyTypeMedia = 0x30;
inline constexpr BYTE kKeyTypeSystem = 0x40;
inline constexpr BYTE kKeyTypeRecoil = 0x72;
inline constexpr BYTE kKeyTypeExtra = 0xA0;
inline constexpr BYTE kKeyTypeShortcutNone = 0xB0;

// Mouse buttons (HID button bits), in the order of MouseButtonNameTable.
inline constexpr KeyFunctionRow g_MouseKeyFunctionTable[] = {
    {0, 0x10, 0x01, 0, L"mouse_key_left"},  {1, 0x10, 0x04, 0, L"mouse_key_middle"},
    {2, 0x10, 0x02, 0, L"mouse_key_right"}, {3, 0x10, 0x10, 0, L"mouse_key_forward"},
    {4, 0x10, 0x08, 0, L"mouse_key_back"},
};

// Resolution steps: up, down, cycle.
inline constexpr KeyFunctionRow g_MouseDpiFunctionTable[] = {
    {0, 0x13, 1, 0, L"mouse_key_DPI_add"},
    {1, 0x13, 2, 0, L"mouse_key_DPI_sub"},
    {2, 0x13, 3, 0, L"mouse_key_DPI_loop"},
};

// HID consumer usages, low byte first.
inline constexpr KeyFunctionRow g_MediaKeyTable[] = {
    {0, 0x30, 0x83, 0x01, L"media_text"},    {1, 0x30, 0xCD, 0x00, L"media_play"},
    {2, 0x30, 0xB7, 0x00, L"media_stop"},    {3, 0x30, 0xB6, 0x00, L"media_prev"},
    {4, 0x30, 0xB5, 0x00, L"media_next"},    {5, 0x30, 0xEA, 0x00, L"media_vol_sub"},
    {6, 0x30, 0xE9, 0x00, L"media_vol_add"}, {7, 0x30, 0xE2, 0x00, L"media_mute"},
    {8, 0x30, 0x23, 0x02, L"web_text"},      {9, 0x30, 0x27, 0x02, L"web_refresh"},
    {10, 0x30, 0x26, 0x02, L"wed_stop"},     {11, 0x30, 0x24, 0x02, L"wed_back"},
    {12, 0x30, 0x25, 0x02, L"wed_forward"},  {13, 0x30, 0x2A, 0x02, L"wed_favorite"},
    {14, 0x30, 0x21, 0x02, L"web_search"},   {15, 0x30, 0x94, 0x01, L"media_mypc"},
    {16, 0x30, 0x92, 0x01, L"media_calc"},   {17, 0x30, 0x8A, 0x01, L"media_mail"},
};

// System control bits: power, sleep, wake up.
inline constexpr KeyFunctionRow g_SystemKeyTable[] = {
    {0, 0x40, 0x01, 0, L"system_power"},
    {1, 0x40, 0x02, 0, L"system_sleep"},
    {2, 0x40, 0x04, 0, L"system_wake_up"},
};

// Editing shortcuts: right Ctrl with a key.
inline constexpr KeyFunctionRow g_ShortcutKeyTable[] = {
    {0, 0x20, 0x10, 0x12, L"custem_open"},       {1, 0x20, 0x10, 0x11, L"custem_new"},
    {2, 0x20, 0x10, 0x1D, L"custem_undo"},       {3, 0x20, 0x10, 0x16, L"custem_save"},
    {4, 0x20, 0x10, 0x06, L"custem_copy"},       {5, 0x20, 0x10, 0x1B, L"custem_cut"},
    {6, 0x20, 0x10, 0x19, L"custem_paste"},      {7, 0x20, 0x10, 0x09, L"custem_find"},
    {8, 0x20, 0x10, 0x04, L"custem_select_all"}, {9, 0x20, 0x10, 0x2D, L"custem_narrow"},
    {10, 0x20, 0x10, 0x2E, L"custem_magnify"},
};

// Device-specific extra keys. Rows 4 and 5 are the key light steps of keyboards with three
// links, rows 6 and 7 those of wired-only keyboards; the page shows one pair.
inline constexpr KeyFunctionRow g_ExtraKeyTable[] = {
    {0, 0x30, 0x70, 0x00, L"extra_scrbright_de"}, {1, 0x30, 0x6F, 0x00, L"extra_scrbright_in"},
    {2, 0x20, 0x08, 0x2B, L"extra_task_view"},    {3, 0x20, 0x08, 0x08, L"extra_file_explorer"},
    {4, 0xA0, 0x06, 0x00, L"extra_ledbright_de"}, {5, 0xA0, 0x05, 0x00, L"extra_ledbright_in"},
    {6, 0xA0, 0x0A, 0x00, L"extra_ledbright_de"}, {7, 0xA0, 0x09, 0x00, L"extra_ledbright_in"},
};

// The guns of the recoil macro (function 10), value 1 = item index.
inline constexpr const wchar_t* g_GunNameTable[] = {L"gun_1_txt", L"gun_2_txt", L"gun_3_txt",
                                                    L"gun_4_txt"};

// The first row of table with the type and values, or -1.
int FindKeyFunctionRow(std::span<const KeyFunctionRow> table, BYTE type, BYTE value1, BYTE value2);

}  // namespace pages
