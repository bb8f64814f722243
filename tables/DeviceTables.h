// Static device tables: every HID interface the program may attach, the supported models with
// their pages, the update catalogue and the per-model firmware update programs.
//
// The tables are filled when the program is loaded and never written afterwards. They are plain
// data with public fields and a count beside each table, so that other modules (the simulated
// devices among them) can walk the rows. This header depends on nothing above platform/core.
//
// Three of the record types own text (CDuiString) because they also serve as working copies:
// the main window's interface list holds HidInterfaceRecord entries with a device path, and the
// update list holds UpdateItem entries. Their tables are therefore initialised before main() runs
// but not at compile time: do not read them from another file's static initialiser.
#pragma once

#include "platform/core/DuiString.h"
#include "platform/core/Types.h"

// Interface kind codes. A device object's type is always the wired code; a receiver interface is
// shown under the model of its paired wired interface.
enum HidInterfaceKind : WORD {
    HidKindKeyboard = 1,
    HidKindMouse = 2,
    HidKindMousePad = 3,
    HidKindMouseReceiver = 6,
    HidKindHeadset = 7,
    HidKindKeyboardReceiver = 9,
};

// SubCode of an interface row.
inline constexpr WORD HidSubCodeCommand = 0;         // vendor page collection, command channel
inline constexpr WORD HidSubCodeNotification = 255;  // consumer page collection, notifications

struct HidInterfaceRecord {
    WORD VendorId = 0;
    WORD ProductId = 0;
    WORD InterfaceNumber = 0;  // the hexadecimal number after "&mi_" in the device path
    WORD Collection = 0;       // the hexadecimal number after "&col"; 0 when the path has none
    WORD Kind = 0;             // HidInterfaceKind
    WORD SubCode = 0;          // HidSubCodeCommand or HidSubCodeNotification
    WORD Present = 0;          // 1 while a list entry is attached; 0 in every table row
    WORD UsagePage = 0;
    WORD Usage = 0;
    WORD Paired = 0;        // 1 when the row has a partner (wired and receiver of one model)
    WORD PairedRow = 0;     // row of the partner; read only when Paired is 1
    CDuiString DevicePath;  // path while present; empty in every table row

    // Equal when they name the same interface; Present, Paired, PairedRow and DevicePath do not
    // take part.
    bool operator==(const HidInterfaceRecord& o) const {
        return VendorId == o.VendorId && ProductId == o.ProductId &&
               InterfaceNumber == o.InterfaceNumber && Collection == o.Collection &&
               Kind == o.Kind && SubCode == o.SubCode && UsagePage == o.UsagePage &&
               Usage == o.Usage;
    }
    bool operator!=(const HidInterfaceRecord& o) const { return !(*this == o); }
};

// One supported model: how it is found from an interface and what its device-bar entry gets.
struct DeviceModelRecord {
    const wchar_t* EntryXml;         // skin XML of the device-bar entry
    const wchar_t* OptionGroup;      // option group of the entry's "device_select" option
    const wchar_t* PowerSwitchName;  // tab layout that holds the power indicators
    const wchar_t* ModelName;        // model layout name; user data folder and default data name
    int DeviceIndex;                 // 0 keyboard, 1 mouse, 2 mouse pad, 3 headset
    int VendorId;                    // lookup key
    int ProductId;                   // lookup key
    int Kind;                        // lookup key: kind of the model's wired interface
    int Mode;                        // lookup key; 0 in every row
};

// Row n belongs to g_DeviceModelTable row n.
struct DevicePageRecord {
    int LedCount;
    int KeyCount;                    // key buttons of the device picture
    int PowerDisplayed;              // 1 when the model reports its power state
    int LogoLed;                     // LED shown on the mouse's logo button, -1 for none
    const wchar_t* PageXml;          // skin XML of the device page; its root creates the device
    const wchar_t* LightConfigName;  // base name of the light configuration file
};

// One row of the update catalogue, and one element of the update list.
struct UpdateItem {
    int Family = 0;    // 0 the application; 1 or 2 a device family
    int LinkMode = 1;  // the update list sets -1 when the version was read through the receiver
    int Version = 0;   // current version; 0 when the device is absent
    CDuiString Maker;
    CDuiString Project;  // "ALL" for the application
    CDuiString ProductName;
    CDuiString ListName;     // shown in the update list ("AP" for the application)
    CDuiString VersionText;  // only the application row has one
};

// A model's firmware update program.
struct UpdatePackageRecord {
    const wchar_t* szUpdatePackage;  // path relative to the "Update" folder, '\' separated
    WORD ProductId;
    WORD VendorId;
    DWORD Version;  // firmware version of the package, compared in its low 16 bits
};

inline constexpr int g_HidInterfaceTableCount = 73;
inline constexpr int g_DeviceModelTableCount = 24;
inline constexpr int g_DevicePageTableCount = g_DeviceModelTableCount;
inline constexpr int g_UpdateItemTableCount = 25;  // one per model row, then the application
inline constexpr int g_UpdatePackageInfoCount = 33;

extern const HidInterfaceRecord g_HidInterfaceTable[g_HidInterfaceTableCount];
extern const DeviceModelRecord g_DeviceModelTable[g_DeviceModelTableCount];
extern const DevicePageRecord g_DevicePageTable[g_DevicePageTableCount];
extern const UpdateItem g_UpdateItemTable[g_UpdateItemTableCount];
extern const UpdatePackageRecord g_UpdatePackageInfo[g_UpdatePackageInfoCount];

// The first g_HidInterfaceTable row whose Kind, SubCode, VendorId and ProductId equal the
// arguments, or -1. Values outside 16 bits match no row.
int FindHidInterface(int vendorId, int productId, int kind, int subCode);

// The first g_DeviceModelTable row whose Kind, Mode, VendorId and ProductId equal the arguments,
// or -1. Receivers are mapped to their wired partner before the lookup: their keys find no row.
int FindDeviceModel(int vendorId, int productId, int kind, int mode);
