// The simulated devices the program uses are made from the interface table: every row must be
// found by enumeration with the markers, usage page and usage the row gives.
#include <gtest/gtest.h>

#include "platform/hid/Hid.h"
#include "sim/Descriptors.h"
#include "sim/SimBus.h"
#include "sim/SimHeadset.h"
#include "sim/fromtables/SimFromTables.h"
#include "tables/DeviceTables.h"

namespace {

bool Listed(const std::vector<hid::InterfaceInfo>& list, const HidInterfaceRecord& row) {
    for (const auto& i : list) {
        hid::PathParts p = hid::ParsePath(i.path);
        if (i.attributes.VendorID == row.VendorId && i.attributes.ProductID == row.ProductId &&
            p.vid == row.VendorId && p.pid == row.ProductId && p.hasMi &&
            p.mi == row.InterfaceNumber && p.col == row.Collection &&
            i.usagePage == row.UsagePage && i.usage == row.Usage) {
            return true;
        }
    }
    return false;
}

TEST(SimFromTables, EveryTableRowIsEnumeratedFromItsSimulatedDevice) {
    auto ids = simtables::TableDeviceIds();
    ASSERT_FALSE(ids.empty());
    for (const auto& [vid, pid] : ids) {
        auto bus = sim::SimBus::Create();
        auto dev = std::make_shared<sim::SimDevice>(simtables::SpecFromTable(vid, pid));
        std::string error;
        ASSERT_TRUE(bus->Plug(dev, -1, &error)) << std::hex << vid << ":" << pid << " " << error;
        std::vector<hid::InterfaceInfo> list;
        ASSERT_TRUE(bus->Enumerate(list));
        for (int i = 0; i < g_HidInterfaceTableCount; ++i) {
            const HidInterfaceRecord& row = g_HidInterfaceTable[i];
            if (row.VendorId == vid && row.ProductId == pid) {
                EXPECT_TRUE(Listed(list, row)) << "table row " << i;
            }
        }
    }
}

TEST(SimFromTables, EveryModelPlugsWithTheRowsOfItsInterfaces) {
    for (int m = 0; m < g_DeviceModelTableCount; ++m) {
        simtables::SimModel model = simtables::MakeModel(m);
        ASSERT_TRUE(model.wired || model.receiver) << "model " << m;
        auto bus = sim::SimBus::Create();
        std::vector<std::pair<WORD, WORD>> plugged;
        for (const auto& dev : {model.wired, model.receiver}) {
            if (dev) {
                ASSERT_TRUE(bus->Plug(dev));
                plugged.emplace_back(dev->Shape().vendorId, dev->Shape().productId);
            }
        }
        std::vector<hid::InterfaceInfo> list;
        ASSERT_TRUE(bus->Enumerate(list));
        // The model's own lookup key is among the plugged devices.
        const DeviceModelRecord& rec = g_DeviceModelTable[m];
        bool keyPlugged = false;
        for (const auto& p : plugged) {
            keyPlugged = keyPlugged || (p.first == rec.VendorId && p.second == rec.ProductId);
        }
        EXPECT_TRUE(keyPlugged) << "model " << m;
        for (int i = 0; i < g_HidInterfaceTableCount; ++i) {
            const HidInterfaceRecord& row = g_HidInterfaceTable[i];
            for (const auto& p : plugged) {
                if (row.VendorId == p.first && row.ProductId == p.second) {
                    EXPECT_TRUE(Listed(list, row)) << "model " << m << " table row " << i;
                }
            }
        }
    }
}

// The hand-made devices (the kinds of a devices file and of the lower layers' tests) carry the ids
// of table devices; each must still show every row the table gives for its ids.
TEST(SimFromTables, HandMadeDevicesShowTheRowsOfTheirIds) {
    struct Case {
        const char* name;
        sim::DeviceSpec shape;
    };
    const Case cases[] = {
        {"keyboard", sim::KeyboardSpec()},
        {"keyboard receiver", sim::ReceiverSpec()},
        {"mouse receiver", sim::MouseReceiverSpec()},
        {"mouse pad", sim::MousePadSpec()},
        {"headset", sim::HeadsetSpec()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bus = sim::SimBus::Create();
        ASSERT_TRUE(bus->Plug(std::make_shared<sim::SimDevice>(c.shape)));
        std::vector<hid::InterfaceInfo> list;
        ASSERT_TRUE(bus->Enumerate(list));
        int rows = 0;
        for (int i = 0; i < g_HidInterfaceTableCount; ++i) {
            const HidInterfaceRecord& row = g_HidInterfaceTable[i];
            if (row.VendorId == c.shape.vendorId && row.ProductId == c.shape.productId) {
                ++rows;
                EXPECT_TRUE(Listed(list, row)) << "table row " << i;
            }
        }
        EXPECT_GT(rows, 0) << "no table row has the device's ids";
    }
}

TEST(SimFromTables, TheHeadsetModelIsTheSimulatedHeadset) {
    int row = -1;
    for (int m = 0; m < g_DeviceModelTableCount && row < 0; ++m) {
        row = g_DeviceModelTable[m].DeviceIndex == 3 ? m : -1;
    }
    ASSERT_GE(row, 0);
    simtables::SimModel model = simtables::MakeModel(row);
    auto headset = std::dynamic_pointer_cast<sim::SimHeadset>(model.wired);
    ASSERT_TRUE(headset);
    EXPECT_FALSE(model.receiver);
    EXPECT_EQ(headset->DevicePtr(), model.memory);
    EXPECT_EQ(model.memory->Memory().settings[4], sim::kHeadsetOwnedByte4);
}

TEST(SimFromTables, OutOfRangeModelMakesNothing) {
    EXPECT_FALSE(simtables::MakeModel(-1).wired);
    EXPECT_FALSE(simtables::MakeModel(g_DeviceModelTableCount).receiver);
    EXPECT_TRUE(simtables::SpecFromTable(0x1234, 0x5678).interfaces.empty());
}

TEST(SimFromTables, DefaultDevicesCoverEveryDeviceKind) {
    auto bus = sim::SimBus::Create();
    std::string error;
    auto models = simtables::PlugDefaultDevices(*bus, &error);
    EXPECT_EQ(models.size(), 4u) << error;
    std::vector<hid::InterfaceInfo> list;
    ASSERT_TRUE(bus->Enumerate(list));
    bool kinds[4] = {};
    for (int m = 0; m < g_DeviceModelTableCount; ++m) {
        const DeviceModelRecord& rec = g_DeviceModelTable[m];
        for (const auto& i : list) {
            if (i.attributes.VendorID == rec.VendorId && i.attributes.ProductID == rec.ProductId &&
                rec.DeviceIndex >= 0 && rec.DeviceIndex < 4) {
                kinds[rec.DeviceIndex] = true;
            }
        }
    }
    for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(kinds[k]) << "device kind " << k;
    }
}

}  // namespace
