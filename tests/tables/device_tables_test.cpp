// Walks of the static device tables: the invariants that discovery, the device pages, the device
// bar and the update check rely on, and the two lookups.
#include <gtest/gtest.h>

#include <cwctype>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "link/Profiledata.h"
#include "platform/core/Paths.h"
#include "tables/DeviceTables.h"
#include "tests/support/TestEnv.h"

namespace {

bool Contains(const std::wstring& text, const wchar_t* part) {
    return text.find(part) != std::wstring::npos;
}

std::wstring Lower(std::wstring s) {
    for (wchar_t& c : s) {
        c = static_cast<wchar_t>(std::towlower(c));
    }
    return s;
}

bool IsReceiverKind(int kind) {
    return kind == HidKindKeyboardReceiver || kind == HidKindMouseReceiver;
}

int WiredKindOf(int kind) {
    if (kind == HidKindKeyboardReceiver) {
        return HidKindKeyboard;
    }
    if (kind == HidKindMouseReceiver) {
        return HidKindMouse;
    }
    return kind;
}

TEST(DeviceTables, RowCounts) {
    EXPECT_EQ(73, g_HidInterfaceTableCount);
    EXPECT_EQ(24, g_DeviceModelTableCount);
    EXPECT_EQ(24, g_DevicePageTableCount);
    EXPECT_EQ(25, g_UpdateItemTableCount);
    EXPECT_EQ(33, g_UpdatePackageInfoCount);
    EXPECT_EQ(std::size(g_HidInterfaceTable), static_cast<size_t>(g_HidInterfaceTableCount));
    EXPECT_EQ(std::size(g_DeviceModelTable), static_cast<size_t>(g_DeviceModelTableCount));
    EXPECT_EQ(std::size(g_DevicePageTable), static_cast<size_t>(g_DevicePageTableCount));
    EXPECT_EQ(std::size(g_UpdateItemTable), static_cast<size_t>(g_UpdateItemTableCount));
    EXPECT_EQ(std::size(g_UpdatePackageInfo), static_cast<size_t>(g_UpdatePackageInfoCount));
}

// Every interface but the headset's is a command row followed by its notification row, with the
// collections, usages and ids that discovery matches against the device's own descriptor.
TEST(DeviceTables, InterfaceRowsComeInCommandNotificationPairs) {
    const std::set<int> kinds = {1, 2, 3, 6, 7, 9};
    for (int row = 0; row < g_HidInterfaceTableCount; ++row) {
        SCOPED_TRACE(row);
        const HidInterfaceRecord& r = g_HidInterfaceTable[row];
        EXPECT_EQ(1u, kinds.count(r.Kind));
        EXPECT_EQ(0, r.Present);
        EXPECT_TRUE(r.DevicePath.IsEmpty());
        if (r.Kind == HidKindHeadset) {
            EXPECT_EQ(14, row);
            EXPECT_EQ(HidSubCodeCommand, r.SubCode);
            EXPECT_EQ(3, r.InterfaceNumber);
            EXPECT_EQ(0, r.Collection);
            EXPECT_EQ(0x000C, r.UsagePage);
            EXPECT_EQ(0x01, r.Usage);
            EXPECT_EQ(0, r.Paired);
            continue;
        }
        EXPECT_EQ(1, r.InterfaceNumber);
        if (r.SubCode == HidSubCodeCommand) {
            EXPECT_EQ(4, r.Collection);
            EXPECT_EQ(0xFF1C, r.UsagePage);
            EXPECT_EQ(0x92, r.Usage);
            ASSERT_LT(row + 1, g_HidInterfaceTableCount);
            const HidInterfaceRecord& n = g_HidInterfaceTable[row + 1];
            EXPECT_EQ(HidSubCodeNotification, n.SubCode);
            EXPECT_EQ(r.VendorId, n.VendorId);
            EXPECT_EQ(r.ProductId, n.ProductId);
            EXPECT_EQ(r.Kind, n.Kind);
            EXPECT_EQ(r.Paired, n.Paired);
        } else {
            EXPECT_EQ(HidSubCodeNotification, r.SubCode);
            EXPECT_EQ(3, r.Collection);
            EXPECT_EQ(0x000C, r.UsagePage);
            EXPECT_EQ(0x01, r.Usage);
            ASSERT_GT(row, 0);
            EXPECT_EQ(HidSubCodeCommand, g_HidInterfaceTable[row - 1].SubCode);
        }
    }
}

// Discovery attaches the first free entry that equals a found interface; two equal rows would
// leave the second one unreachable.
TEST(DeviceTables, InterfaceRowsAreDistinct) {
    std::set<std::tuple<int, int, int, int>> keys;
    for (int a = 0; a < g_HidInterfaceTableCount; ++a) {
        const HidInterfaceRecord& r = g_HidInterfaceTable[a];
        EXPECT_TRUE(keys.insert({r.VendorId, r.ProductId, r.Kind, r.SubCode}).second) << a;
        EXPECT_EQ(a, FindHidInterface(r.VendorId, r.ProductId, r.Kind, r.SubCode));
        for (int b = a + 1; b < g_HidInterfaceTableCount; ++b) {
            EXPECT_FALSE(r == g_HidInterfaceTable[b]) << a << " and " << b;
        }
    }
}

TEST(DeviceTables, PairingIsSymmetric) {
    for (int row = 0; row < g_HidInterfaceTableCount; ++row) {
        SCOPED_TRACE(row);
        const HidInterfaceRecord& r = g_HidInterfaceTable[row];
        if (r.Paired != 1) {
            EXPECT_EQ(0, r.Paired);
            EXPECT_EQ(0, r.PairedRow);
            // Receivers are always shown under a wired model, so they need a partner.
            EXPECT_FALSE(IsReceiverKind(r.Kind));
            continue;
        }
        ASSERT_LT(r.PairedRow, g_HidInterfaceTableCount);
        ASSERT_NE(row, r.PairedRow);
        const HidInterfaceRecord& p = g_HidInterfaceTable[r.PairedRow];
        EXPECT_EQ(1, p.Paired);
        EXPECT_EQ(row, p.PairedRow) << "partner does not point back";
        EXPECT_EQ(r.SubCode, p.SubCode) << "command pairs with command, notification with "
                                           "notification";
        // One side is the receiver of the other's wired kind.
        EXPECT_NE(IsReceiverKind(r.Kind), IsReceiverKind(p.Kind));
        EXPECT_EQ(WiredKindOf(r.Kind), WiredKindOf(p.Kind));
        if (r.Kind == HidKindKeyboardReceiver) {
            EXPECT_EQ(p.VendorId, r.VendorId);
            EXPECT_EQ(p.ProductId + 1, r.ProductId) << "a receiver is its keyboard's id plus one";
        }
    }
}

// Every model key finds its wired command collection, and every interface of the table leads to
// exactly the model it is shown under (receivers through their partner).
TEST(DeviceTables, EveryModelFindsItsCommandInterfaceAndBack) {
    const int deviceIndexOfKind[8] = {-1, 0, 1, 2, -1, -1, -1, 3};
    for (int row = 0; row < g_DeviceModelTableCount; ++row) {
        SCOPED_TRACE(row);
        const DeviceModelRecord& m = g_DeviceModelTable[row];
        EXPECT_EQ(0, m.Mode);
        ASSERT_TRUE(m.Kind == 1 || m.Kind == 2 || m.Kind == 3 || m.Kind == 7);
        EXPECT_EQ(deviceIndexOfKind[m.Kind], m.DeviceIndex);
        const int iface = FindHidInterface(m.VendorId, m.ProductId, m.Kind, m.Mode);
        ASSERT_GE(iface, 0);
        EXPECT_EQ(HidSubCodeCommand, g_HidInterfaceTable[iface].SubCode);
        EXPECT_EQ(row, FindDeviceModel(m.VendorId, m.ProductId, m.Kind, m.Mode)) << "key unique";
    }
    std::set<int> modelsReached;
    for (int row = 0; row < g_HidInterfaceTableCount; ++row) {
        SCOPED_TRACE(row);
        const HidInterfaceRecord* key = &g_HidInterfaceTable[row];
        if (IsReceiverKind(key->Kind) && key->Paired == 1) {
            key = &g_HidInterfaceTable[key->PairedRow];
        }
        const int model = FindDeviceModel(key->VendorId, key->ProductId, WiredKindOf(key->Kind), 0);
        ASSERT_GE(model, 0);
        modelsReached.insert(model);
    }
    EXPECT_EQ(static_cast<size_t>(g_DeviceModelTableCount), modelsReached.size());
}

// The keyboards reached through a receiver are those whose wired rows are paired; the models
// named "_WIRED"/"_wired" have none.
TEST(DeviceTables, ReceiverModelsAreThePairedKeyboards) {
    const std::set<int> receiverModels = {1, 4, 5, 6, 7, 8, 9, 10, 11, 17, 18, 19};
    for (int row = 0; row < g_DeviceModelTableCount; ++row) {
        const DeviceModelRecord& m = g_DeviceModelTable[row];
        if (m.Kind != HidKindKeyboard) {
            continue;
        }
        SCOPED_TRACE(row);
        const int iface = FindHidInterface(m.VendorId, m.ProductId, m.Kind, 0);
        ASSERT_GE(iface, 0);
        const bool paired = g_HidInterfaceTable[iface].Paired == 1;
        EXPECT_EQ(receiverModels.count(row) == 1, paired);
        EXPECT_EQ(!paired, Contains(Lower(m.ModelName), L"_wired"));
    }
}

// The page table runs parallel to the model table: each page row fits the model of its row.
TEST(DeviceTables, PageRowsFitTheirModels) {
    const wchar_t* pageOfDeviceIndex[4] = {nullptr, L"XML\\DeviceXml\\mousedevice.xml",
                                           L"XML\\DeviceXml\\mousepaddevice.xml",
                                           L"XML\\DeviceXml\\hs6533device.xml"};
    const int counts[4][3] = {{170, 170, 1}, {15, 11, 1}, {15, 0, 0}, {13, 0, 0}};
    for (int row = 0; row < g_DeviceModelTableCount; ++row) {
        SCOPED_TRACE(row);
        const DeviceModelRecord& m = g_DeviceModelTable[row];
        const DevicePageRecord& p = g_DevicePageTable[row];
        EXPECT_EQ(std::wstring(L"XML\\CustomControlXML\\DeviceOption.xml"), m.EntryXml);
        EXPECT_EQ(std::wstring(L"tab_header_device"), m.OptionGroup);
        EXPECT_EQ(std::wstring(L"device_power_switch"), m.PowerSwitchName);
        EXPECT_EQ(std::wstring(L"orvik_light"), p.LightConfigName);
        EXPECT_EQ(-1, p.LogoLed);
        ASSERT_GE(m.DeviceIndex, 0);
        ASSERT_LT(m.DeviceIndex, 4);
        EXPECT_EQ(counts[m.DeviceIndex][0], p.LedCount);
        EXPECT_EQ(counts[m.DeviceIndex][1], p.KeyCount);
        EXPECT_EQ(counts[m.DeviceIndex][2], p.PowerDisplayed);
        const std::wstring page = p.PageXml;
        if (m.DeviceIndex != 0) {
            EXPECT_EQ(std::wstring(pageOfDeviceIndex[m.DeviceIndex]), page);
            continue;
        }
        // Keyboards: the page names the model's series and says "wired" when the model does.
        const std::wstring name = m.ModelName;
        EXPECT_EQ(0u, page.rfind(L"XML\\DeviceXml\\keyboarddevice", 0));
        bool series = false;
        for (const wchar_t* s : {L"_T52_", L"_T57_", L"_T59_", L"_T60_"}) {
            if (Contains(name, s)) {
                series = true;
                EXPECT_TRUE(Contains(page, s)) << page;
            }
        }
        if (!series) {
            EXPECT_EQ(std::wstring(L"XML\\DeviceXml\\keyboarddevice.xml"), page);
        }
        EXPECT_EQ(Contains(Lower(name), L"wired"), Contains(Lower(page), L"wired"));
    }
    // Two models that differ only in vendor id share their name and page.
    EXPECT_EQ(std::wstring(g_DeviceModelTable[1].ModelName), g_DeviceModelTable[4].ModelName);
    EXPECT_EQ(std::wstring(g_DevicePageTable[1].PageXml), g_DevicePageTable[4].PageXml);
}

// The update catalogue runs parallel to the model table too: the name shown for a keyboard row
// is the one of its model's series, with "Wireless" exactly when the model has a receiver.
TEST(DeviceTables, UpdateRowsFitTheirModels) {
    for (int row = 0; row < g_DeviceModelTableCount; ++row) {
        const DeviceModelRecord& m = g_DeviceModelTable[row];
        const UpdateItem& u = g_UpdateItemTable[row];
        SCOPED_TRACE(row);
        EXPECT_TRUE(u.Family == 1 || u.Family == 2);
        if (m.DeviceIndex == 1) {
            EXPECT_EQ(L"MS", u.ListName);
        }
        if (m.DeviceIndex != 0) {
            continue;
        }
        const std::wstring name = m.ModelName;
        const std::wstring list = u.ListName.str();
        if (Contains(name, L"_T52_")) {
            EXPECT_TRUE(Contains(list, L"TKL")) << list;
        } else if (Contains(name, L"_T60_")) {
            EXPECT_TRUE(Contains(list, L"75%")) << list;
        } else if (Contains(name, L"_T59_")) {
            EXPECT_TRUE(Contains(list, L"Comp")) << list;
        } else if (Contains(name, L"_T57_")) {
            EXPECT_TRUE(Contains(list, L"Kelpa V2")) << list;
            EXPECT_FALSE(Contains(list, L"TKL") || Contains(list, L"75%") ||
                         Contains(list, L"Comp"))
                << list;
        } else {
            EXPECT_EQ(L"Marvoni 1800", u.ListName);
            continue;
        }
        const int iface = FindHidInterface(m.VendorId, m.ProductId, m.Kind, 0);
        ASSERT_GE(iface, 0);
        EXPECT_EQ(g_HidInterfaceTable[iface].Paired == 1, Contains(list, L"Wireless")) << list;
    }
}

// The application row is last and the only one the update check takes for the program; the
// texts that make a row's application key go to the service unencoded and must name one row.
TEST(DeviceTables, UpdateCatalogueRowsAndKeys) {
    std::set<std::wstring> keys;
    for (int row = 0; row < g_UpdateItemTableCount; ++row) {
        SCOPED_TRACE(row);
        const UpdateItem& u = g_UpdateItemTable[row];
        const bool app = row == g_UpdateItemTableCount - 1;
        EXPECT_EQ(1, u.LinkMode);
        EXPECT_EQ(0, u.Version);
        EXPECT_EQ(app, u.Family == 0);
        EXPECT_EQ(app, Lower(u.Project.str()) == L"all");
        EXPECT_EQ(app ? L"V1.1.1.5" : L"", u.VersionText);
        EXPECT_FALSE(u.ListName.IsEmpty());
        EXPECT_LE(u.Project.GetLength(), 10);
        for (const CDuiString* text : {&u.Maker, &u.Project, &u.ProductName}) {
            EXPECT_FALSE(text->IsEmpty());
            for (wchar_t c : text->str()) {
                EXPECT_TRUE((c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') ||
                            (c >= L'0' && c <= L'9') || c == L'-')
                    << "character " << int(c);
            }
        }
        const std::wstring key = u.Maker.str() + L"_" + std::to_wstring(u.Family) + L"_" +
                                 u.Project.str() + L"_" + u.ProductName.str();
        EXPECT_TRUE(keys.insert(key).second) << "key of another row";
    }
    EXPECT_EQ(L"ALL", g_UpdateItemTable[24].Project);
    EXPECT_EQ(L"AP", g_UpdateItemTable[24].ListName);
}

TEST(DeviceTables, LookupExamples) {
    struct Case {
        const char* what;
        int vendorId, productId, kind, code;
        int hidRow, modelRow;  // expected results of FindHidInterface and FindDeviceModel
    };
    const Case cases[] = {
        {"mouse key", 0, 0, 2, 0, 8, 0},
        {"T410 with vendor 0x3738", 0x3738, 186, 1, 0, 0, 1},
        {"T410 with vendor 0x3299", 0x3299, 186, 1, 0, 4, 4},
        {"keyboard receiver", 0x3738, 187, 9, 0, 2, -1},
        {"mouse receiver", 0x320F, 0x221D, 6, 0, 10, -1},
        {"headset command", 0x0C76, 0x1630, 7, 0, 14, 3},
        {"headset notification", 0x0C76, 0x1630, 7, 255, -1, -1},
        {"notification collection", 0x3738, 188, 1, 255, 16, -1},
        {"mode other than 0", 0x3738, 186, 1, 1, -1, -1},
        {"wrong kind", 0x3738, 186, 9, 0, -1, -1},
        {"unknown product", 0x3738, 250, 1, 0, -1, -1},
        {"vendor beyond 16 bits", 0x10000, 0, 2, 0, -1, -1},
        {"product beyond 16 bits", 0x3738, 186 + 0x10000, 1, 0, -1, -1},
        {"negative ids", -1, -1, 2, 0, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.hidRow, FindHidInterface(c.vendorId, c.productId, c.kind, c.code));
        EXPECT_EQ(c.modelRow, FindDeviceModel(c.vendorId, c.productId, c.kind, c.code));
    }
}

// A receiver interface is shown under its wired partner's model.
TEST(DeviceTables, ReceiverRowMapsToItsWiredModel) {
    const struct {
        int receiverRow;
        int modelRow;
    } cases[] = {{2, 1}, {3, 1}, {6, 4}, {10, 0}, {11, 0}, {64, 19}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.receiverRow);
        const HidInterfaceRecord& r = g_HidInterfaceTable[c.receiverRow];
        ASSERT_TRUE(IsReceiverKind(r.Kind));
        ASSERT_EQ(1, r.Paired);
        const HidInterfaceRecord& wired = g_HidInterfaceTable[r.PairedRow];
        EXPECT_EQ(c.modelRow,
                  FindDeviceModel(wired.VendorId, wired.ProductId, WiredKindOf(r.Kind), 0));
    }
}

// The device object takes its factory data by the model name; every model row must find a factory
// profile there with one key entry per key of its device picture.
TEST(DeviceTables, EveryModelHasAFactoryProfileWithItsKeys) {
    testenv::TempXdg xdg;
    const std::filesystem::path folder =
        testenv::ResourceDir() / "DefaultData" / "DefaultDataJason";
    for (int m = 0; m < g_DeviceModelTableCount; ++m) {
        const DeviceModelRecord& model = g_DeviceModelTable[m];
        SCOPED_TRACE(testing::Message() << "model row " << m << " " << model.ModelName);
        const std::filesystem::path factory =
            folder / core::ToPath(CDuiString(model.ModelName) + L".Json");
        ASSERT_TRUE(std::filesystem::is_regular_file(factory));
        CBasicProfiledata data;
        data.SetDefaultProfilePath(core::FromPath(factory));
        std::string name = "p";
        name += std::to_string(m);
        name += ".Json";
        const std::filesystem::path profile = xdg.Root() / name;
        ASSERT_TRUE(data.LoadProfile(core::FromPath(profile)).isObject());
        EXPECT_EQ(static_cast<int>(data.GetKeyAssignments().size()), g_DevicePageTable[m].KeyCount);
    }
}

TEST(DeviceTables, InterfaceRecordEqualityIgnoresStateFields) {
    HidInterfaceRecord base = g_HidInterfaceTable[0];
    base.DevicePath = L"/dev/hidraw3";
    const HidInterfaceRecord copy = base;
    EXPECT_EQ(L"/dev/hidraw3", copy.DevicePath) << "a copy keeps the path";
    EXPECT_TRUE(copy == base);

    WORD HidInterfaceRecord::*const identity[] = {&HidInterfaceRecord::VendorId,
                                                  &HidInterfaceRecord::ProductId,
                                                  &HidInterfaceRecord::InterfaceNumber,
                                                  &HidInterfaceRecord::Collection,
                                                  &HidInterfaceRecord::Kind,
                                                  &HidInterfaceRecord::SubCode,
                                                  &HidInterfaceRecord::UsagePage,
                                                  &HidInterfaceRecord::Usage};
    for (auto field : identity) {
        HidInterfaceRecord other = base;
        other.*field = static_cast<WORD>(other.*field + 1);
        EXPECT_FALSE(other == base);
        EXPECT_TRUE(other != base);
    }
    HidInterfaceRecord state = base;
    state.Present = 1;
    state.Paired = 0;
    state.PairedRow = 40;
    state.DevicePath = L"/dev/hidraw9";
    EXPECT_TRUE(state == base);
}

// The firmware update programs: one per keyboard interface (wired and receiver), found by product
// and vendor id; above product id 187 the vendor is always 0x3738, which the lookup relies on.
TEST(DeviceTables, UpdatePackagesCoverEveryKeyboardInterfaceOnce) {
    std::map<std::pair<int, int>, int> packages;
    for (int row = 0; row < g_UpdatePackageInfoCount; ++row) {
        SCOPED_TRACE(row);
        const UpdatePackageRecord& p = g_UpdatePackageInfo[row];
        EXPECT_TRUE(packages.insert({{p.VendorId, p.ProductId}, row}).second) << "duplicate";
        if (p.ProductId > 187) {
            EXPECT_EQ(0x3738, p.VendorId);
        }
        EXPECT_NE(0u, p.Version & 0xFFFF);
        const std::wstring path = p.szUpdatePackage;
        const size_t slash = path.find(L'\\');
        ASSERT_NE(std::wstring::npos, slash);
        EXPECT_EQ(std::wstring::npos, path.find(L'\\', slash + 1));
        ASSERT_GE(path.size(), 4u);
        EXPECT_EQ(L".exe", path.substr(path.size() - 4));
        // A version written in the file name ("...-V0113.exe", "..._V0133.exe") is the row's.
        const size_t v = path.rfind(L'V');
        if (v != std::wstring::npos && v > slash && v + 1 < path.size() - 4) {
            const std::wstring digits = path.substr(v + 1, path.size() - 4 - v - 1);
            EXPECT_EQ(p.Version, std::stoul(digits, nullptr, 16)) << path;
        }
    }
    int keyboardInterfaces = 0;
    for (int row = 0; row < g_HidInterfaceTableCount; ++row) {
        const HidInterfaceRecord& r = g_HidInterfaceTable[row];
        if (r.SubCode != HidSubCodeCommand ||
            (r.Kind != HidKindKeyboard && r.Kind != HidKindKeyboardReceiver)) {
            continue;
        }
        ++keyboardInterfaces;
        EXPECT_EQ(1u, packages.count({r.VendorId, r.ProductId})) << "interface row " << row;
    }
    EXPECT_EQ(g_UpdatePackageInfoCount, keyboardInterfaces);
    // Spot rows: the second vendor's keyboard and a wired model's program.
    EXPECT_EQ(7, packages[std::make_pair(0x3299, 186)]);
    const int wired = packages[std::make_pair(0x3738, 200)];
    EXPECT_EQ(std::wstring(L"T52\\T52-US-V111.exe"), g_UpdatePackageInfo[wired].szUpdatePackage);
}

}  // namespace
