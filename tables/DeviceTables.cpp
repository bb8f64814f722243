// The static device tables. Rows are given in the order the rest of the program relies on: the
// model row is also the device-bar position, the device page index and the update catalogue row.
#include "tables/DeviceTables.h"

namespace {

// Every interface except the headset's has two rows: the command collection (vendor page
// 0xFF1C, usage 0x92, collection 4) and, right after it, the notification collection (consumer
// page, collection 3), both on USB interface 1. A partner row of -1 means no partner; a paired
// command row points to its partner's command row, a notification row to its partner's
// notification row.
HidInterfaceRecord InterfaceRow(WORD vendorId, WORD productId, WORD interfaceNumber,
                                WORD collection, WORD kind, WORD subCode, WORD usagePage,
                                WORD usage, int partnerRow) {
    // These helpers are not constexpr, so g_HidInterfaceTable, which is built from their results,
    // is filled during dynamic initialization. Code that reads it from another file's static
    // initializer has no guaranteed order against that filling.
    HidInterfaceRecord r;
    r.VendorId = vendorId;
    r.ProductId = productId;
    r.InterfaceNumber = interfaceNumber;
    r.Collection = collection;
    r.Kind = kind;
    r.SubCode = subCode;
    // Every row built here starts with Present 0.
    r.Present = 0;
    r.UsagePage = usagePage;
    r.Usage = usage;
    r.Paired = partnerRow >= 0 ? 1 : 0;
    // An unpaired row stores PairedRow 0, which is also the index of a real row, so readers must
    // test Paired before following PairedRow.
    r.PairedRow = partnerRow >= 0 ? static_cast<WORD>(partnerRow) : 0;
    return r;
}

// Example: CommandRow(0x3738, 186, 1, 2) gives interface 1, collection 4, the command sub-code,
// page 0xFF1C, usage 0x92 and partner row 2. In the table, paired rows come in blocks of four
// (command, notify, partner command, partner notify), each command row naming the other command
// row and each notify row the other notify row; for example, rows 0 and 2 name each other, as do
// rows 1 and 3.
HidInterfaceRecord CommandRow(WORD vendorId, WORD productId, WORD kind, int partnerRow) {
    return InterfaceRow(vendorId, productId, 1, 4, kind, HidSubCodeCommand, 0xFF1C, 0x92,
                        partnerRow);
}

// Collection 3 on page 0x000C, usage 0x01, with the notification sub-code. A notify row's partner
// is the partner's notify row, which sits one past that partner's command row.
HidInterfaceRecord NotifyRow(WORD vendorId, WORD productId, WORD kind, int partnerRow) {
    return InterfaceRow(vendorId, productId, 1, 3, kind, HidSubCodeNotification, 0x000C, 0x01,
                        partnerRow);
}

// The headset has a single command collection on interface 3 and no notification collection.
HidInterfaceRecord HeadsetRow(WORD vendorId, WORD productId) {
    // Interface 3, collection 0, page 0x000C and usage 0x01; always unpaired.
    return InterfaceRow(vendorId, productId, 3, 0, HidKindHeadset, HidSubCodeCommand, 0x000C, 0x01,
                        -1);
}

// This option-page file, option group and power-switch name are shared by every model row; the
// path is relative, with backslash separators.
constexpr const wchar_t* kEntryXml = L"XML\\CustomControlXML\\DeviceOption.xml";
constexpr const wchar_t* kOptionGroup = L"tab_header_device";
constexpr const wchar_t* kPowerSwitch = L"device_power_switch";
// Every page row uses this light configuration name.
constexpr const wchar_t* kLightConfig = L"orvik_light";

// The texts of a catalogue row's application key are sent to the update service unencoded, so
// they keep to letters, digits and '-'.
constexpr const wchar_t* kMaker = L"Vantrel";

}  // namespace

// Rows 8 and 9 carry vendor and product id 0: no real interface matches them. A mouse is only
// ever attached through its receiver (rows 10 and 11); rows 8 and 9 are the mouse model's key
// and the partner that maps the receiver to it. A keyboard receiver's product id is its
// keyboard's plus one.
const HidInterfaceRecord g_HidInterfaceTable[g_HidInterfaceTableCount] = {
    CommandRow(0x3738, 186, 1, 2),      // 0
    NotifyRow(0x3738, 186, 1, 3),       // 1
    CommandRow(0x3738, 187, 9, 0),      // 2
    NotifyRow(0x3738, 187, 9, 1),       // 3
    CommandRow(0x3299, 186, 1, 6),      // 4
    NotifyRow(0x3299, 186, 1, 7),       // 5
    CommandRow(0x3299, 187, 9, 4),      // 6
    NotifyRow(0x3299, 187, 9, 5),       // 7
    CommandRow(0x0000, 0, 2, 10),       // 8
    NotifyRow(0x0000, 0, 2, 11),        // 9
    CommandRow(0x320F, 0x221D, 6, 8),   // 10
    NotifyRow(0x320F, 0x221D, 6, 9),    // 11
    CommandRow(0x320F, 0x1004, 3, -1),  // 12
    NotifyRow(0x320F, 0x1004, 3, -1),   // 13
    HeadsetRow(0x0C76, 0x1630),         // 14
    CommandRow(0x3738, 188, 1, 17),     // 15
    NotifyRow(0x3738, 188, 1, 18),      // 16
    CommandRow(0x3738, 189, 9, 15),     // 17
    NotifyRow(0x3738, 189, 9, 16),      // 18
    CommandRow(0x3738, 190, 1, 21),     // 19
    NotifyRow(0x3738, 190, 1, 22),      // 20
    CommandRow(0x3738, 191, 9, 19),     // 21
    NotifyRow(0x3738, 191, 9, 20),      // 22
    CommandRow(0x3738, 192, 1, 25),     // 23
    NotifyRow(0x3738, 192, 1, 26),      // 24
    CommandRow(0x3738, 193, 9, 23),     // 25
    NotifyRow(0x3738, 193, 9, 24),      // 26
    CommandRow(0x3738, 208, 1, 29),     // 27
    NotifyRow(0x3738, 208, 1, 30),      // 28
    CommandRow(0x3738, 209, 9, 27),     // 29
    NotifyRow(0x3738, 209, 9, 28),      // 30
    CommandRow(0x3738, 196, 1, 33),     // 31
    NotifyRow(0x3738, 196, 1, 34),      // 32
    CommandRow(0x3738, 197, 9, 31),     // 33
    NotifyRow(0x3738, 197, 9, 32),      // 34
    CommandRow(0x3738, 212, 1, 37),     // 35
    NotifyRow(0x3738, 212, 1, 38),      // 36
    CommandRow(0x3738, 213, 9, 35),     // 37
    NotifyRow(0x3738, 213, 9, 36),      // 38
    CommandRow(0x3738, 204, 1, 41),     // 39
    NotifyRow(0x3738, 204, 1, 42),      // 40
    CommandRow(0x3738, 205, 9, 39),     // 41
    NotifyRow(0x3738, 205, 9, 40),      // 42
    CommandRow(0x3738, 200, 1, -1),     // 43
    NotifyRow(0x3738, 200, 1, -1),      // 44
    CommandRow(0x3738, 214, 1, -1),     // 45
    NotifyRow(0x3738, 214, 1, -1),      // 46
    CommandRow(0x3738, 206, 1, -1),     // 47
    NotifyRow(0x3738, 206, 1, -1),      // 48
    CommandRow(0x3738, 202, 1, -1),     // 49
    NotifyRow(0x3738, 202, 1, -1),      // 50
    CommandRow(0x3738, 215, 1, -1),     // 51
    NotifyRow(0x3738, 215, 1, -1),      // 52
    CommandRow(0x3738, 210, 1, 55),     // 53
    NotifyRow(0x3738, 210, 1, 56),      // 54
    CommandRow(0x3738, 211, 9, 53),     // 55
    NotifyRow(0x3738, 211, 9, 54),      // 56
    CommandRow(0x3738, 194, 1, 59),     // 57
    NotifyRow(0x3738, 194, 1, 60),      // 58
    CommandRow(0x3738, 195, 9, 57),     // 59
    NotifyRow(0x3738, 195, 9, 58),      // 60
    CommandRow(0x3738, 198, 1, 63),     // 61
    NotifyRow(0x3738, 198, 1, 64),      // 62
    CommandRow(0x3738, 199, 9, 61),     // 63
    NotifyRow(0x3738, 199, 9, 62),      // 64
    CommandRow(0x3738, 203, 1, -1),     // 65
    NotifyRow(0x3738, 203, 1, -1),      // 66
    CommandRow(0x3738, 207, 1, -1),     // 67
    NotifyRow(0x3738, 207, 1, -1),      // 68
    CommandRow(0x3738, 216, 1, -1),     // 69
    NotifyRow(0x3738, 216, 1, -1),      // 70
    CommandRow(0x3738, 201, 1, -1),     // 71
    NotifyRow(0x3738, 201, 1, -1),      // 72
};

// The 24 model rows, indexed 0 to 23. g_DevicePageTable has the same 24 rows, and
// g_UpdateItemTable has those 24 plus the application row, so adding or reordering a model means
// doing the same in both. Each row has its own vendor and product pair. Rows 1 and 4 share a model
// name and differ only by vendor, 0x3738 against 0x3299. The products of rows 12 to 16 and 20 to
// 23 are exactly those of the unpartnered interface rows 43 to 52 and 65 to 72.
const DeviceModelRecord g_DeviceModelTable[g_DeviceModelTableCount] = {
    {kEntryXml, kOptionGroup, kPowerSwitch, L"mouse", 1, 0x0000, 0, 2, 0},                   // 0
    {kEntryXml, kOptionGroup, kPowerSwitch, L"keyboard_T410_US", 0, 0x3738, 186, 1, 0},      // 1
    {kEntryXml, kOptionGroup, kPowerSwitch, L"MousePad", 2, 0x320F, 0x1004, 3, 0},           // 2
    {kEntryXml, kOptionGroup, kPowerSwitch, L"HD", 3, 0x0C76, 0x1630, 7, 0},                 // 3
    {kEntryXml, kOptionGroup, kPowerSwitch, L"keyboard_T410_US", 0, 0x3299, 186, 1, 0},      // 4
    {kEntryXml, kOptionGroup, kPowerSwitch, L"keyboard_T410_CZ", 0, 0x3738, 188, 1, 0},      // 5
    {kEntryXml, kOptionGroup, kPowerSwitch, L"keyboard_T410_DE", 0, 0x3738, 190, 1, 0},      // 6
    {kEntryXml, kOptionGroup, kPowerSwitch, L"keyboard_T410_T52_US", 0, 0x3738, 192, 1, 0},  // 7
    {kEntryXml, kOptionGroup, kPowerSwitch, L"keyboard_T410_T52_CZ", 0, 0x3738, 208, 1, 0},  // 8
    {kEntryXml, kOptionGroup, kPowerSwitch, L"keyboard_T410_T60_US", 0, 0x3738, 196, 1, 0},  // 9
    {kEntryXml, kOptionGroup, kPowerSwitch, L"keyboard_T410_T60_CZ", 0, 0x3738, 212, 1, 0},  // 10
    {kEntryXml, kOptionGroup, kPowerSwitch, L"keyboard_T410_T60_GE", 0, 0x3738, 204, 1, 0},  // 11
    {kEntryXml, kOptionGroup, kPowerSwitch, L"keyboard_T410_T52_US_WIRED", 0, 0x3738, 200, 1,
     0},  // 12
    {kEntryXml, kOptionGroup, kPowerSwitch, L"keyboard_T410_T52_CZ_WIRED", 0, 0x3738, 214, 1,
     0},  // 13
    {kEntryXml, kOptionGroup, kPowerSwitch, L"keyboard_T410_T52_GE_WIRED", 0, 0x3738, 206, 1,
     0},  // 14
    {kEntryXml, kOptionGroup, kPowerSwitch, L"keyboard_T410_T60_US_WIRED", 0, 0x3738, 202, 1,
     0},  // 15
    {kEntryXml, kOptionGroup, kPowerSwitch, L"keyboard_T410_T60_CZ_WIRED", 0, 0x3738, 215, 1,
     0},                                                                                     // 16
    {kEntryXml, kOptionGroup, kPowerSwitch, L"keyboard_T410_T59_jk", 0, 0x3738, 210, 1, 0},  // 17
    {kEntryXml, kOptionGroup, kPowerSwitch, L"keyboard_T410_T59_us", 0, 0x3738, 194, 1, 0},  // 18
    {kEntryXml, kOptionGroup, kPowerSwitch, L"keyboard_T410_T57_us", 0, 0x3738, 198, 1, 0},  // 19
    {kEntryXml, kOptionGroup, kPowerSwitch, L"keyboard_T410_T57_wired_us", 0, 0x3738, 203, 1,
     0},  // 20
    {kEntryXml, kOptionGroup, kPowerSwitch, L"keyboard_T410_T57_wired_de", 0, 0x3738, 207, 1,
     0},  // 21
    {kEntryXml, kOptionGroup, kPowerSwitch, L"keyboard_T410_T57_wired_jk", 0, 0x3738, 216, 1,
     0},  // 22
    {kEntryXml, kOptionGroup, kPowerSwitch, L"keyboard_T410_T59_wired_us", 0, 0x3738, 201, 1,
     0},  // 23
};

// One row per model row, at the same index. Rows 1, 4, 5 and 6 all name keyboarddevice.xml, so
// those four models share one picture file; every other row names its own file.
const DevicePageRecord g_DevicePageTable[g_DevicePageTableCount] = {
    {15, 11, 1, -1, L"XML\\DeviceXml\\mousedevice.xml", kLightConfig},                     // 0
    {170, 170, 1, -1, L"XML\\DeviceXml\\keyboarddevice.xml", kLightConfig},                // 1
    {15, 0, 0, -1, L"XML\\DeviceXml\\mousepaddevice.xml", kLightConfig},                   // 2
    {13, 0, 0, -1, L"XML\\DeviceXml\\hs6533device.xml", kLightConfig},                     // 3
    {170, 170, 1, -1, L"XML\\DeviceXml\\keyboarddevice.xml", kLightConfig},                // 4
    {170, 170, 1, -1, L"XML\\DeviceXml\\keyboarddevice.xml", kLightConfig},                // 5
    {170, 170, 1, -1, L"XML\\DeviceXml\\keyboarddevice.xml", kLightConfig},                // 6
    {170, 170, 1, -1, L"XML\\DeviceXml\\keyboarddevice_T52_US.xml", kLightConfig},         // 7
    {170, 170, 1, -1, L"XML\\DeviceXml\\keyboarddevice_T52_CZ.xml", kLightConfig},         // 8
    {170, 170, 1, -1, L"XML\\DeviceXml\\keyboarddevice_T60_US.xml", kLightConfig},         // 9
    {170, 170, 1, -1, L"XML\\DeviceXml\\keyboarddevice_T60_CZ.xml", kLightConfig},         // 10
    {170, 170, 1, -1, L"XML\\DeviceXml\\keyboarddevice_T60_GER.xml", kLightConfig},        // 11
    {170, 170, 1, -1, L"XML\\DeviceXml\\keyboarddevice_T52_US_wired.xml", kLightConfig},   // 12
    {170, 170, 1, -1, L"XML\\DeviceXml\\keyboarddevice_T52_CZ_wired.xml", kLightConfig},   // 13
    {170, 170, 1, -1, L"XML\\DeviceXml\\keyboarddevice_T52_GER_wired.xml", kLightConfig},  // 14
    {170, 170, 1, -1, L"XML\\DeviceXml\\keyboarddevice_T60_US_wired.xml", kLightConfig},   // 15
    {170, 170, 1, -1, L"XML\\DeviceXml\\keyboarddevice_T60_CZ_wired.xml", kLightConfig},   // 16
    {170, 170, 1, -1, L"XML\\DeviceXml\\keyboarddevice_T59_jk.xml", kLightConfig},         // 17
    {170, 170, 1, -1, L"XML\\DeviceXml\\keyboarddevice_T59_us.xml", kLightConfig},         // 18
    {170, 170, 1, -1, L"XML\\DeviceXml\\keyboarddevice_T57_us.xml", kLightConfig},         // 19
    {170, 170, 1, -1, L"XML\\DeviceXml\\keyboarddevice_T57_wired_us.xml", kLightConfig},   // 20
    {170, 170, 1, -1, L"XML\\DeviceXml\\keyboarddevice_T57_wired_de.xml", kLightConfig},   // 21
    {170, 170, 1, -1, L"XML\\DeviceXml\\keyboarddevice_T57_wired_jk.xml", kLightConfig},   // 22
    {170, 170, 1, -1, L"XML\\DeviceXml\\keyboarddevice_T59_wired_us.xml", kLightConfig},   // 23
};

// Family, LinkMode, Version, Maker, Project, ProductName, ListName, VersionText. The application
// row is last and is recognised by its Project "ALL".
const UpdateItem g_UpdateItemTable[g_UpdateItemTableCount] = {
    {1, 1, 0, kMaker, L"MS01", L"Mouse", L"MS", L""},                   // 0
    {1, 1, 0, kMaker, L"T410", L"US", L"Marvoni 1800", L""},            // 1
    {1, 1, 0, kMaker, L"MP01", L"MousePad", L"Marvoni 1800", L""},      // 2
    {2, 1, 0, kMaker, L"HS6533", L"Headset", L"Marvoni 1800", L""},     // 3
    {2, 1, 0, kMaker, L"T410-3299", L"US", L"Marvoni 1800", L""},       // 4
    {2, 1, 0, kMaker, L"T410", L"CZ", L"Marvoni 1800", L""},            // 5
    {2, 1, 0, kMaker, L"T410", L"DE", L"Marvoni 1800", L""},            // 6
    {2, 1, 0, kMaker, L"T52W", L"US", L"Kelpa V2 TKL Wireless", L""},   // 7
    {1, 1, 0, kMaker, L"T52W", L"CZ", L"Kelpa V2 TKL Wireless", L""},   // 8
    {1, 1, 0, kMaker, L"T60W", L"US", L"Kelpa V2 75% Wireless", L""},   // 9
    {2, 1, 0, kMaker, L"T60W", L"CZ", L"Kelpa V2 75% Wireless", L""},   // 10
    {2, 1, 0, kMaker, L"T60W", L"DE", L"Kelpa V2 75% Wireless", L""},   // 11
    {2, 1, 0, kMaker, L"T52", L"US", L"Kelpa V2 TKL", L""},             // 12
    {2, 1, 0, kMaker, L"T52", L"CZ", L"Kelpa V2 TKL", L""},             // 13
    {2, 1, 0, kMaker, L"T52", L"DE", L"Kelpa V2 TKL", L""},             // 14
    {1, 1, 0, kMaker, L"T60", L"US", L"Kelpa V2 75%", L""},             // 15
    {1, 1, 0, kMaker, L"T60", L"CZ", L"Kelpa V2 75%", L""},             // 16
    {2, 1, 0, kMaker, L"T59W", L"JK", L"Kelpa V2 Comp.Wireless", L""},  // 17
    {2, 1, 0, kMaker, L"T59W", L"US", L"Kelpa V2 Comp.Wireless", L""},  // 18
    {2, 1, 0, kMaker, L"T57W", L"US", L"Kelpa V2 Wireless", L""},       // 19
    {2, 1, 0, kMaker, L"T57", L"US", L"Kelpa V2", L""},                 // 20
    {2, 1, 0, kMaker, L"T57", L"DE", L"Kelpa V2", L""},                 // 21
    {1, 1, 0, kMaker, L"T57", L"JK", L"Kelpa V2", L""},                 // 22
    {1, 1, 0, kMaker, L"T59", L"US", L"Kelpa V2 Compact", L""},         // 23
    {0, 1, 0, kMaker, L"ALL", L"Korvane", L"AP", L"V1.1.1.5"},          // 24
};

// Each row gives an update program's relative path, then a product id, a vendor id and a value
// whose digits match the V number in the file name (keyboard-US_up_V0133 with 0x133, T52-US-V111
// with 0x111); rows 0 to 2 and 6 have no V number in their names and carry 0x105. Products of both
// command partners appear, for example 186 and 187. Vendor 0x3299 appears only in rows 6 and 7.
// The row order follows neither the model table nor the interface table.
const UpdatePackageRecord g_UpdatePackageInfo[g_UpdatePackageInfoCount] = {
    {L"T410-Wireless\\2.4G-US_up.exe", 187, 0x3738, 0x105},                 // 0
    {L"T410-Wireless\\2.4G-CZ_up.exe", 189, 0x3738, 0x105},                 // 1
    {L"T410-Wireless\\2.4G-DE_up.exe", 191, 0x3738, 0x105},                 // 2
    {L"T410-Wireless\\keyboard-US_up_V0133.exe", 186, 0x3738, 0x133},       // 3
    {L"T410-Wireless\\keyboard-CZ_up_V0133.exe", 188, 0x3738, 0x133},       // 4
    {L"T410-Wireless\\keyboard-DE_up_V0133.exe", 190, 0x3738, 0x133},       // 5
    {L"T410-Wireless\\2.4G-US_up_3299.exe", 187, 0x3299, 0x105},            // 6
    {L"T410-Wireless\\keyboard-US_up_3299_V0133.exe", 186, 0x3299, 0x133},  // 7
    {L"T52-Wireless\\T52-wireless-US-V0113.exe", 192, 0x3738, 0x113},       // 8
    {L"T52-Wireless\\T52-wireless-US-2.4-V0101.exe", 193, 0x3738, 0x101},   // 9
    {L"T52-Wireless\\T52-wireless-CZ-V0107.exe", 208, 0x3738, 0x107},       // 10
    {L"T52-Wireless\\T52-wireless-CZ-2.4-V0101.exe", 209, 0x3738, 0x101},   // 11
    {L"T57-Wireless\\T57-wireless-US-V0113.exe", 198, 0x3738, 0x113},       // 12
    {L"T57-Wireless\\T57-wireless-US-2.4-V0105.exe", 199, 0x3738, 0x105},   // 13
    {L"T59-Wireless\\T59-wireless-US-V0109.exe", 194, 0x3738, 0x109},       // 14
    {L"T59-Wireless\\T59-wireless-US-2.4-V0103.exe", 195, 0x3738, 0x103},   // 15
    {L"T59-Wireless\\T59-wireless-CZ-V0107.exe", 210, 0x3738, 0x107},       // 16
    {L"T59-Wireless\\T59-wireless-CZ-2.4-V0103.exe", 211, 0x3738, 0x103},   // 17
    {L"T60-Wireless\\T60-wireless-US-V0115.exe", 196, 0x3738, 0x115},       // 18
    {L"T60-Wireless\\T60-wireless-US-2.4-V0101.exe", 197, 0x3738, 0x101},   // 19
    {L"T60-Wireless\\T60-wireless-CZ-V0108.exe", 212, 0x3738, 0x108},       // 20
    {L"T60-Wireless\\T60-wireless-CZ-2.4-V0101.exe", 213, 0x3738, 0x101},   // 21
    {L"T60-Wireless\\T60-wireless-DE-V0108.exe", 204, 0x3738, 0x108},       // 22
    {L"T60-Wireless\\T60-wireless-DE-2.4-V0101.exe", 205, 0x3738, 0x101},   // 23
    {L"T52\\T52-US-V111.exe", 200, 0x3738, 0x111},                          // 24
    {L"T52\\T52-CZ-V108.exe", 214, 0x3738, 0x108},                          // 25
    {L"T52\\T52-DE-V108.exe", 206, 0x3738, 0x108},                          // 26
    {L"T57\\T57-CZ-V0113.exe", 216, 0x3738, 0x113},                         // 27
    {L"T57\\T57-DE-V0113.exe", 207, 0x3738, 0x113},                         // 28
    {L"T57\\T57-US-V0114.exe", 203, 0x3738, 0x114},                         // 29
    {L"T59\\T59-US-V114.exe", 201, 0x3738, 0x114},                          // 30
    {L"T60\\T60-US-V114.exe", 202, 0x3738, 0x114},                          // 31
    {L"T60\\T60-CZ-V112.exe", 215, 0x3738, 0x112},                          // 32
};

// Linear search that returns the first row whose kind, sub-code, vendor and product all match, or
// -1 when none does; interface number, collection and usage are not compared. Example: (0x3738,
// 187, 9, HidSubCodeCommand) gives row 2, and the same ids with HidSubCodeNotification give row 3.
// Vendor 0x3299 with product 186 finds row 4, not row 0, because the vendor must match too.
int FindHidInterface(int vendorId, int productId, int kind, int subCode) {
    for (int row = 0; row < g_HidInterfaceTableCount; ++row) {
        const HidInterfaceRecord& r = g_HidInterfaceTable[row];
        if (r.Kind == kind && r.SubCode == subCode && r.VendorId == vendorId &&
            r.ProductId == productId) {
            return row;
        }
    }
    return -1;
}

// Same first-match linear search over the model table, comparing kind, mode, vendor and product,
// with -1 when nothing matches. Because every model row has its own vendor and product pair, kind
// and mode only decide whether that one row matches. No model row carries the product 187 of
// interface rows 2 and 3, so searching with 0x3738 and 187 returns -1.
int FindDeviceModel(int vendorId, int productId, int kind, int mode) {
    for (int row = 0; row < g_DeviceModelTableCount; ++row) {
        const DeviceModelRecord& r = g_DeviceModelTable[row];
        if (r.Kind == kind && r.Mode == mode && r.VendorId == vendorId &&
            r.ProductId == productId) {
            return row;
        }
    }
    return -1;
}
