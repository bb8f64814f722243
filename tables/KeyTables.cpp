// The one instance of each key and mouse code table.
#include "tables/KeyTables.h"

// Scan code and extended flag of rows 0 to 112, as the low-level keyboard hook reports them.
// Every pair is different. Some pairs only differ by the flag: Pause is 0x45 plain while Num Lock
// is 0x45 extended, Enter is 0x1C plain while keypad Enter is 0x1C extended, Print Screen is 0x37
// extended while keypad * is 0x37 plain. Right Shift is listed as 0x36 with the flag set, which
// is how the input layer reports it.
const KeyScanRecord KeyScanTable[KeyScanTableCount] = {
    {0x1D, 0},  // 0 keyboard_key_LCtrl
    {0x2A, 0},  // 1 keyboard_key_LShift
    {0x38, 0},  // 2 keyboard_key_LAlt
    {0x5B, 1},  // 3 keyboard_key_LWin
    {0x1D, 1},  // 4 keyboard_key_RCtrl
    {0x36, 1},  // 5 keyboard_key_RShift
    {0x38, 1},  // 6 keyboard_key_RAlt
    {0x5C, 1},  // 7 keyboard_key_RWin
    {0x1E, 0},  // 8 keyboard_key_A
    {0x30, 0},  // 9 keyboard_key_B
    {0x2E, 0},  // 10 keyboard_key_C
    {0x20, 0},  // 11 keyboard_key_D
    {0x12, 0},  // 12 keyboard_key_E
    {0x21, 0},  // 13 keyboard_key_F
    {0x22, 0},  // 14 keyboard_key_G
    {0x23, 0},  // 15 keyboard_key_H
    {0x17, 0},  // 16 keyboard_key_I
    {0x24, 0},  // 17 keyboard_key_J
    {0x25, 0},  // 18 keyboard_key_K
    {0x26, 0},  // 19 keyboard_key_L
    {0x32, 0},  // 20 keyboard_key_M
    {0x31, 0},  // 21 keyboard_key_N
    {0x18, 0},  // 22 keyboard_key_O
    {0x19, 0},  // 23 keyboard_key_P
    {0x10, 0},  // 24 keyboard_key_Q
    {0x13, 0},  // 25 keyboard_key_R
    {0x1F, 0},  // 26 keyboard_key_S
    {0x14, 0},  // 27 keyboard_key_T
    {0x16, 0},  // 28 keyboard_key_U
    {0x2F, 0},  // 29 keyboard_key_V
    {0x11, 0},  // 30 keyboard_key_W
    {0x2D, 0},  // 31 keyboard_key_X
    {0x15, 0},  // 32 keyboard_key_Y
    {0x2C, 0},  // 33 keyboard_key_Z
    {0x02, 0},  // 34 keyboard_key_1
    {0x03, 0},  // 35 keyboard_key_2
    {0x04, 0},  // 36 keyboard_key_3
    {0x05, 0},  // 37 keyboard_key_4
    {0x06, 0},  // 38 keyboard_key_5
    {0x07, 0},  // 39 keyboard_key_6
    {0x08, 0},  // 40 keyboard_key_7
    {0x09, 0},  // 41 keyboard_key_8
    {0x0A, 0},  // 42 keyboard_key_9
    {0x0B, 0},  // 43 keyboard_key_0
    {0x1C, 0},  // 44 keyboard_key_Enter
    {0x01, 0},  // 45 keyboard_key_Esc
    {0x0E, 0},  // 46 keyboard_key_BackSpace
    {0x0F, 0},  // 47 keyboard_key_Tab
    {0x39, 0},  // 48 keyboard_key_Space
    {0x0C, 0},  // 49 keyboard_key_-
    {0x0D, 0},  // 50 keyboard_key_=
    {0x1A, 0},  // 51 keyboard_key_[
    {0x1B, 0},  // 52 keyboard_key_]
    {0x2B, 0},  // 53 keyboard_key_xiegang
    {0x27, 0},  // 54 keyboard_key_;
    {0x28, 0},  // 55 keyboard_key_'
    {0x29, 0},  // 56 keyboard_key_`
    {0x33, 0},  // 57 keyboard_key_<
    {0x34, 0},  // 58 keyboard_key_.
    {0x35, 0},  // 59 keyboard_key_/
    {0x3A, 0},  // 60 keyboard_key_Caplk
    {0x3B, 0},  // 61 keyboard_key_F1
    {0x3C, 0},  // 62 keyboard_key_F2
    {0x3D, 0},  // 63 keyboard_key_F3
    {0x3E, 0},  // 64 keyboard_key_F4
    {0x3F, 0},  // 65 keyboard_key_F5
    {0x40, 0},  // 66 keyboard_key_F6
    {0x41, 0},  // 67 keyboard_key_F7
    {0x42, 0},  // 68 keyboard_key_F8
    {0x43, 0},  // 69 keyboard_key_F9
    {0x44, 0},  // 70 keyboard_key_F10
    {0x57, 0},  // 71 keyboard_key_F11
    {0x58, 0},  // 72 keyboard_key_F12
    {0x37, 1},  // 73 keyboard_key_Print Scr
    {0x46, 0},  // 74 keyboard_key_Scroll Lock
    {0x45, 0},  // 75 keyboard_key_Pause
    {0x52, 1},  // 76 keyboard_key_Insert
    {0x47, 1},  // 77 keyboard_key_Home
    {0x49, 1},  // 78 keyboard_key_Page Up
    {0x53, 1},  // 79 keyboard_key_Delete
    {0x4F, 1},  // 80 keyboard_key_End
    {0x51, 1},  // 81 keyboard_key_Page Down
    {0x4D, 1},  // 82 keyboard_key_Right
    {0x4B, 1},  // 83 keyboard_key_Left
    {0x50, 1},  // 84 keyboard_key_Down
    {0x48, 1},  // 85 keyboard_key_Up
    {0x45, 1},  // 86 keyboard_key_Num Lock
    {0x35, 1},  // 87 keyboard_key_Num /
    {0x37, 0},  // 88 keyboard_key_Num *
    {0x4A, 0},  // 89 keyboard_key_Num -
    {0x4E, 0},  // 90 keyboard_key_Num +
    {0x1C, 1},  // 91 keyboard_key_Num Enter
    {0x4F, 0},  // 92 keyboard_key_Num 1
    {0x50, 0},  // 93 keyboard_key_Num 2
    {0x51, 0},  // 94 keyboard_key_Num 3
    {0x4B, 0},  // 95 keyboard_key_Num 4
    {0x4C, 0},  // 96 keyboard_key_Num 5
    {0x4D, 0},  // 97 keyboard_key_Num 6
    {0x47, 0},  // 98 keyboard_key_Num 7
    {0x48, 0},  // 99 keyboard_key_Num 8
    {0x49, 0},  // 100 keyboard_key_Num 9
    {0x52, 0},  // 101 keyboard_key_Num 0
    {0x53, 0},  // 102 keyboard_key_Decimal
    {0x5D, 1},  // 103 keyboard_key_App
    {0x56, 0},  // 104 keyboard_key_K45
    {0x73, 0},  // 105 keyboard_key_K56
    {0x7D, 0},  // 106 keyboard_key_K14
    {0x7E, 0},  // 107 keyboard_key_K107
    {0x7B, 0},  // 108 keyboard_key_K131
    {0x79, 0},  // 109 keyboard_key_K132
    {0x70, 0},  // 110 keyboard_key_K133
    {0x71, 0},  // 111 keyboard_key_K150
    {0x72, 0},  // 112 keyboard_key_K151
};

const KeyCodeRecord KeyCodeTable[KeyCodeTableCount] = {
    {0x20, 0x01, 0x00},  // 0 keyboard_key_LCtrl
    {0x20, 0x02, 0x00},  // 1 keyboard_key_LShift
    {0x20, 0x04, 0x00},  // 2 keyboard_key_LAlt
    {0x20, 0x08, 0x00},  // 3 keyboard_key_LWin
    {0x20, 0x10, 0x00},  // 4 keyboard_key_RCtrl
    {0x20, 0x20, 0x00},  // 5 keyboard_key_RShift
    {0x20, 0x40, 0x00},  // 6 keyboard_key_RAlt
    {0x20, 0x80, 0x00},  // 7 keyboard_key_RWin
    {0x20, 0x00, 0x04},  // 8 keyboard_key_A
    {0x20, 0x00, 0x05},  // 9 keyboard_key_B
    {0x20, 0x00, 0x06},  // 10 keyboard_key_C
    {0x20, 0x00, 0x07},  // 11 keyboard_key_D
    {0x20, 0x00, 0x08},  // 12 keyboard_key_E
    {0x20, 0x00, 0x09},  // 13 keyboard_key_F
    {0x20, 0x00, 0x0A},  // 14 keyboard_key_G
    {0x20, 0x00, 0x0B},  // 15 keyboard_key_H
    {0x20, 0x00, 0x0C},  // 16 keyboard_key_I
    {0x20, 0x00, 0x0D},  // 17 keyboard_key_J
    {0x20, 0x00, 0x0E},  // 18 keyboard_key_K
    {0x20, 0x00, 0x0F},  // 19 keyboard_key_L
    {0x20, 0x00, 0x10},  // 20 keyboard_key_M
    {0x20, 0x00, 0x11},  // 21 keyboard_key_N
    {0x20, 0x00, 0x12},  // 22 keyboard_key_O
    {0x20, 0x00, 0x13},  // 23 keyboard_key_P
    {0x20, 0x00, 0x14},  // 24 keyboard_key_Q
    {0x20, 0x00, 0x15},  // 25 keyboard_key_R
    {0x20, 0x00, 0x16},  // 26 keyboard_key_S
    {0x20, 0x00, 0x17},  // 27 keyboard_key_T
    {0x20, 0x00, 0x18},  // 28 keyboard_key_U
    {0x20, 0x00, 0x19},  // 29 keyboard_key_V
    {0x20, 0x00, 0x1A},  // 30 keyboard_key_W
    {0x20, 0x00, 0x1B},  // 31 keyboard_key_X
    {0x20, 0x00, 0x1C},  // 32 keyboard_key_Y
    {0x20, 0x00, 0x1D},  // 33 keyboard_key_Z
    {0x20, 0x00, 0x1E},  // 34 keyboard_key_1
    {0x20, 0x00, 0x1F},  // 35 keyboard_key_2
    {0x20, 0x00, 0x20},  // 36 keyboard_key_3
    {0x20, 0x00, 0x21},  // 37 keyboard_key_4
    {0x20, 0x00, 0x22},  // 38 keyboard_key_5
    {0x20, 0x00, 0x23},  // 39 keyboard_key_6
    {0x20, 0x00, 0x24},  // 40 keyboard_key_7
    {0x20, 0x00, 0x25},  // 41 keyboard_key_8
    {0x20, 0x00, 0x26},  // 42 keyboard_key_9
    {0x20, 0x00, 0x27},  // 43 keyboard_key_0
    {0x20, 0x00, 0x28},  // 44 keyboard_key_Enter
    {0x20, 0x00, 0x29},  // 45 keyboard_key_Esc
    {0x20, 0x00, 0x2A},  // 46 keyboard_key_BackSpace
    {0x20, 0x00, 0x2B},  // 47 keyboard_key_Tab
    {0x20, 0x00, 0x2C},  // 48 keyboard_key_Space
    {0x20, 0x00, 0x2D},  // 49 keyboard_key_-
    {0x20, 0x00, 0x2E},  // 50 keyboard_key_=
    {0x20, 0x00, 0x2F},  // 51 keyboard_key_[
    {0x20, 0x00, 0x30},  // 52 keyboard_key_]
    {0x20, 0x00, 0x31},  // 53 keyboard_key_xiegang
    {0x20, 0x00, 0x33},  // 54 keyboard_key_;
    {0x20, 0x00, 0x34},  // 55 keyboard_key_'
    {0x20, 0x00, 0x35},  // 56 keyboard_key_`
    {0x20, 0x00, 0x36},  // 57 keyboard_key_<
    {0x20, 0x00, 0x37},  // 58 keyboard_key_.
    {0x20, 0x00, 0x38},  // 59 keyboard_key_/
    {0x20, 0x00, 0x39},  // 60 keyboard_key_Caplk
    {0x20, 0x00, 0x3A},  // 61 keyboard_key_F1
    {0x20, 0x00, 0x3B},  // 62 keyboard_key_F2
    {0x20, 0x00, 0x3C},  // 63 keyboard_key_F3
    {0x20, 0x00, 0x3D},  // 64 keyboard_key_F4
    {0x20, 0x00, 0x3E},  // 65 keyboard_key_F5
    {0x20, 0x00, 0x3F},  // 66 keyboard_key_F6
    {0x20, 0x00, 0x40},  // 67 keyboard_key_F7
    {0x20, 0x00, 0x41},  // 68 keyboard_key_F8
    {0x20, 0x00, 0x42},  // 69 keyboard_key_F9
    {0x20, 0x00, 0x43},  // 70 keyboard_key_F10
    {0x20, 0x00, 0x44},  // 71 keyboard_key_F11
    {0x20, 0x00, 0x45},  // 72 keyboard_key_F12
    {0x20, 0x00, 0x46},  // 73 keyboard_key_Print Scr
    {0x20, 0x00, 0x47},  // 74 keyboard_key_Scroll Lock
    {0x20, 0x00, 0x48},  // 75 keyboard_key_Pause
    {0x20, 0x00, 0x49},  // 76 keyboard_key_Insert
    {0x20, 0x00, 0x4A},  // 77 keyboard_key_Home
    {0x20, 0x00, 0x4B},  // 78 keyboard_key_Page Up
    {0x20, 0x00, 0x4C},  // 79 keyboard_key_Delete
    {0x20, 0x00, 0x4D},  // 80 keyboard_key_End
    {0x20, 0x00, 0x4E},  // 81 keyboard_key_Page Down
    {0x20, 0x00, 0x4F},  // 82 keyboard_key_Right
    {0x20, 0x00, 0x50},  // 83 keyboard_key_Left
    {0x20, 0x00, 0x51},  // 84 keyboard_key_Down
    {0x20, 0x00, 0x52},  // 85 keyboard_key_Up
    {0x20, 0x00, 0x53},  // 86 keyboard_key_Num Lock
    {0x20, 0x00, 0x54},  // 87 keyboard_key_Num /
    {0x20, 0x00, 0x55},  // 88 keyboard_key_Num *
    {0x20, 0x00, 0x56},  // 89 keyboard_key_Num -
    {0x20, 0x00, 0x57},  // 90 keyboard_key_Num +
    {0x20, 0x00, 0x58},  // 91 keyboard_key_Num Enter
    {0x20, 0x00, 0x59},  // 92 keyboard_key_Num 1
    {0x20, 0x00, 0x5A},  // 93 keyboard_key_Num 2
    {0x20, 0x00, 0x5B},  // 94 keyboard_key_Num 3
    {0x20, 0x00, 0x5C},  // 95 keyboard_key_Num 4
    {0x20, 0x00, 0x5D},  // 96 keyboard_key_Num 5
    {0x20, 0x00, 0x5E},  // 97 keyboard_key_Num 6
    {0x20, 0x00, 0x5F},  // 98 keyboard_key_Num 7
    {0x20, 0x00, 0x60},  // 99 keyboard_key_Num 8
    {0x20, 0x00, 0x61},  // 100 keyboard_key_Num 9
    {0x20, 0x00, 0x62},  // 101 keyboard_key_Num 0
    {0x20, 0x00, 0x63},  // 102 keyboard_key_Decimal
    {0x20, 0x00, 0x65},  // 103 keyboard_key_App
    {0x20, 0x00, 0x64},  // 104 keyboard_key_K45
    {0x20, 0x00, 0x87},  // 105 keyboard_key_K56
    {0x20, 0x00, 0x89},  // 106 keyboard_key_K14
    {0x20, 0x00, 0x85},  // 107 keyboard_key_K107
    {0x20, 0x00, 0x8B},  // 108 keyboard_key_K131
    {0x20, 0x00, 0x8A},  // 109 keyboard_key_K132
    {0x20, 0x00, 0x88},  // 110 keyboard_key_K133
    {0x20, 0x00, 0x91},  // 111 keyboard_key_K150
    {0x20, 0x00, 0x90},  // 112 keyboard_key_K151
    {0x20, 0x00, 0x32},  // 113 keyboard_key_K42
    {0x30, 0x92, 0x01},  // 114 keyboard_key_Launch App2
    {0x30, 0x23, 0x02},  // 115 keyboard_key_Browaer Home
    {0x30, 0xCD, 0x00},  // 116 keyboard_key_Media Play Pause
    {0x30, 0x21, 0x02},  // 117 keyboard_key_Browser Search
    {0x30, 0x8A, 0x01},  // 118 keyboard_key_Launch Mail
    {0x30, 0xE9, 0x00},  // 119 keyboard_key_Volume Up
    {0x30, 0xE2, 0x00},  // 120 keyboard_key_Volume Mute
    {0x30, 0xB7, 0x00},  // 121 keyboard_key_Media Stop
    {0x30, 0xEA, 0x00},  // 122 keyboard_key_Volume Down
    {0x30, 0x2A, 0x02},  // 123 keyboard_key_Browser Favorites
    {0x30, 0x25, 0x02},  // 124 keyboard_key_Browser ForWard
    {0x30, 0x24, 0x02},  // 125 keyboard_key_Browser Back
    {0x30, 0xB6, 0x00},  // 126 keyboard_key_Media Prev Track
    {0x30, 0xB5, 0x00},  // 127 keyboard_key_Media Next Track
    {0x30, 0x94, 0x01},  // 128 keyboard_key_Computer
    {0x30, 0x27, 0x02},  // 129 keyboard_key_Browser Refresh
    {0x30, 0x26, 0x02},  // 130 wed_stop
    {0x30, 0x83, 0x01},  // 131 keyboard_key_Launch Media Select
    {0x40, 0x01, 0x00},  // 132 keyboard_key_Power
    {0x40, 0x02, 0x00},  // 133 keyboard_key_Sleep
    {0x40, 0x04, 0x00},  // 134 keyboard_key_Wakeup
    {0xD0, 0xA2, 0x01},  // 135 keyboard_key_M1
    {0xD0, 0xA2, 0x02},  // 136 keyboard_key_M2
    {0xD0, 0xA2, 0x03},  // 137 keyboard_key_M3
    {0xD0, 0xA2, 0x04},  // 138 keyboard_key_M4
    {0xD0, 0xA2, 0x05},  // 139 keyboard_key_M5
    {0xA0, 0x01, 0x00},  // 140 keyboard_key_FN
    {0xA0, 0x1B, 0x00},  // 141 keyboard_key_GM
};

const wchar_t* const KeyNameTable[KeyNameTableCount] = {
    L"keyboard_key_LCtrl",                // 0
    L"keyboard_key_LShift",               // 1
    L"keyboard_key_LAlt",                 // 2
    L"keyboard_key_LWin",                 // 3
    L"keyboard_key_RCtrl",                // 4
    L"keyboard_key_RShift",               // 5
    L"keyboard_key_RAlt",                 // 6
    L"keyboard_key_RWin",                 // 7
    L"keyboard_key_A",                    // 8
    L"keyboard_key_B",                    // 9
    L"keyboard_key_C",                    // 10
    L"keyboard_key_D",                    // 11
    L"keyboard_key_E",                    // 12
    L"keyboard_key_F",                    // 13
    L"keyboard_key_G",                    // 14
    L"keyboard_key_H",                    // 15
    L"keyboard_key_I",                    // 16
    L"keyboard_key_J",                    // 17
    L"keyboard_key_K",                    // 18
    L"keyboard_key_L",                    // 19
    L"keyboard_key_M",                    // 20
    L"keyboard_key_N",                    // 21
    L"keyboard_key_O",                    // 22
    L"keyboard_key_P",                    // 23
    L"keyboard_key_Q",                    // 24
    L"keyboard_key_R",                    // 25
    L"keyboard_key_S",                    // 26
    L"keyboard_key_T",                    // 27
    L"keyboard_key_U",                    // 28
    L"keyboard_key_V",                    // 29
    L"keyboard_key_W",                    // 30
    L"keyboard_key_X",                    // 31
    L"keyboard_key_Y",                    // 32
    L"keyboard_key_Z",                    // 33
    L"keyboard_key_1",                    // 34
    L"keyboard_key_2",                    // 35
    L"keyboard_key_3",                    // 36
    L"keyboard_key_4",                    // 37
    L"keyboard_key_5",                    // 38
    L"keyboard_key_6",                    // 39
    L"keyboard_key_7",                    // 40
    L"keyboard_key_8",                    // 41
    L"keyboard_key_9",                    // 42
    L"keyboard_key_0",                    // 43
    L"keyboard_key_Enter",                // 44
    L"keyboard_key_Esc",                  // 45
    L"keyboard_key_BackSpace",            // 46
    L"keyboard_key_Tab",                  // 47
    L"keyboard_key_Space",                // 48
    L"keyboard_key_-",                    // 49
    L"keyboard_key_=",                    // 50
    L"keyboard_key_[",                    // 51
    L"keyboard_key_]",                    // 52
    L"keyboard_key_xiegang",              // 53
    L"keyboard_key_;",                    // 54
    L"keyboard_key_'",                    // 55
    L"keyboard_key_`",                    // 56
    L"keyboard_key_<",                    // 57
    L"keyboard_key_.",                    // 58
    L"keyboard_key_/",                    // 59
    L"keyboard_key_Caplk",                // 60
    L"keyboard_key_F1",                   // 61
    L"keyboard_key_F2",                   // 62
    L"keyboard_key_F3",                   // 63
    L"keyboard_key_F4",                   // 64
    L"keyboard_key_F5",                   // 65
    L"keyboard_key_F6",                   // 66
    L"keyboard_key_F7",                   // 67
    L"keyboard_key_F8",                   // 68
    L"keyboard_key_F9",                   // 69
    L"keyboard_key_F10",                  // 70
    L"keyboard_key_F11",                  // 71
    L"keyboard_key_F12",                  // 72
    L"keyboard_key_Print Scr",            // 73
    L"keyboard_key_Scroll Lock",          // 74
    L"keyboard_key_Pause",                // 75
    L"keyboard_key_Insert",               // 76
    L"keyboard_key_Home",                 // 77
    L"keyboard_key_Page Up",              // 78
    L"keyboard_key_Delete",               // 79
    L"keyboard_key_End",                  // 80
    L"keyboard_key_Page Down",            // 81
    L"keyboard_key_Right",                // 82
    L"keyboard_key_Left",                 // 83
    L"keyboard_key_Down",                 // 84
    L"keyboard_key_Up",                   // 85
    L"keyboard_key_Num Lock",             // 86
    L"keyboard_key_Num /",                // 87
    L"keyboard_key_Num *",                // 88
    L"keyboard_key_Num -",                // 89
    L"keyboard_key_Num +",                // 90
    L"keyboard_key_Num Enter",            // 91
    L"keyboard_key_Num 1",                // 92
    L"keyboard_key_Num 2",                // 93
    L"keyboard_key_Num 3",                // 94
    L"keyboard_key_Num 4",                // 95
    L"keyboard_key_Num 5",                // 96
    L"keyboard_key_Num 6",                // 97
    L"keyboard_key_Num 7",                // 98
    L"keyboard_key_Num 8",                // 99
    L"keyboard_key_Num 9",                // 100
    L"keyboard_key_Num 0",                // 101
    L"keyboard_key_Decimal",              // 102
    L"keyboard_key_App",                  // 103
    L"keyboard_key_K45",                  // 104
    L"keyboard_key_K56",                  // 105
    L"keyboard_key_K14",                  // 106
    L"keyboard_key_K107",                 // 107
    L"keyboard_key_K131",                 // 108
    L"keyboard_key_K132",                 // 109
    L"keyboard_key_K133",                 // 110
    L"keyboard_key_K150",                 // 111
    L"keyboard_key_K151",                 // 112
    L"keyboard_key_K42",                  // 113
    L"keyboard_key_Launch App2",          // 114
    L"keyboard_key_Browaer Home",         // 115
    L"keyboard_key_Media Play Pause",     // 116
    L"keyboard_key_Browser Search",       // 117
    L"keyboard_key_Launch Mail",          // 118
    L"keyboard_key_Volume Up",            // 119
    L"keyboard_key_Volume Mute",          // 120
    L"keyboard_key_Media Stop",           // 121
    L"keyboard_key_Volume Down",          // 122
    L"keyboard_key_Browser Favorites",    // 123
    L"keyboard_key_Browser ForWard",      // 124
    L"keyboard_key_Browser Back",         // 125
    L"keyboard_key_Media Prev Track",     // 126
    L"keyboard_key_Media Next Track",     // 127
    L"keyboard_key_Computer",             // 128
    L"keyboard_key_Browser Refresh",      // 129
    L"wed_stop",                          // 130
    L"keyboard_key_Launch Media Select",  // 131
    L"keyboard_key_Power",                // 132
    L"keyboard_key_Sleep",                // 133
    L"keyboard_key_Wakeup",               // 134
    L"keyboard_key_M1",                   // 135
    L"keyboard_key_M2",                   // 136
    L"keyboard_key_M3",                   // 137
    L"keyboard_key_M4",                   // 138
    L"keyboard_key_M5",                   // 139
    L"keyboard_key_FN",                   // 140
    L"keyboard_key_GM",                   // 141
};

const MouseCodeRecord MouseCodeTable[MouseCodeTableCount] = {
    {0x201, 0x01, 0x81},  // 0 left button down
    {0x202, 0x01, 0x01},  // 1 left button up
    {0x204, 0x02, 0x81},  // 2 right button down
    {0x205, 0x02, 0x01},  // 3 right button up
    {0x207, 0x04, 0x81},  // 4 middle button down
    {0x208, 0x04, 0x01},  // 5 middle button up
    {0x20B, 0x10, 0x81},  // 6 X button down, forward
    {0x20C, 0x10, 0x01},  // 7 X button up, forward
    {0x20B, 0x08, 0x81},  // 8 X button down, back
    {0x20C, 0x08, 0x01},  // 9 X button up, back
    {4, 0x00, 0x84},      // 10 horizontal move to the left
    {4, 0x00, 0x04},      // 11 horizontal move to the right
    {5, 0x00, 0x85},      // 12 vertical move up
    {5, 0x00, 0x05},      // 13 vertical move down
    {0x20A, 0x00, 0x00},  // 14 wheel
};

const wchar_t* const MouseActionNameTable[MouseActionNameTableCount] = {
    L"mouse_key_left",          L"mouse_key_left",
    L"mouse_key_right",         L"mouse_key_right",
    L"mouse_key_middle",        L"mouse_key_middle",
    L"mouse_key_forward",       L"mouse_key_forward",
    L"mouse_key_back",          L"mouse_key_back",
    L"mouse_move_to_left_text", L"mouse_move_to_right_text",
    L"mouse_move_to_up_text",   L"mouse_move_to_down_text",
    L"mouse_cursor_text",       L"mouse_text",
};

const wchar_t* const MouseButtonNameTable[MouseButtonNameTableCount] = {
    L"mouse_key_left",    L"mouse_key_middle", L"mouse_key_right",
    L"mouse_key_forward", L"mouse_key_back",
};

int FindKeyScanRow(int scanCode, int extended) {
    const int flag = extended != 0 ? 1 : 0;
    for (int row = 0; row < KeyScanTableCount; ++row) {
        if (KeyScanTable[row].ScanCode == scanCode && KeyScanTable[row].Extended == flag) {
            return row;
        }
    }
    return -1;
}
