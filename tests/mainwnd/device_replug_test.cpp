// A device pulled and plugged back between two looks of the device watch, on every kind of device
// the watch attaches: the look takes it as a removal and a new connection, so what the user does
// next goes to the device plugged now (its interfaces keep their paths), never to the dead handle
// of the one pulled.
#include "devices/QuenmarkKeyboardDevice.h"
#include "devices/QuenmarkMouseDevice.h"
#include "sim/fromtables/SimFromTables.h"
#include "tests/mainwnd/DeviceBarFixture.h"
#include "tests/support/EntryAnswers.h"

namespace mainwndtest {
namespace {

class DeviceReplug : public DeviceBarTest {
protected:
    // Runs the device's connection on the program's clock until its channel is open and a
    // keyboard or mouse has read its layout and its entry shows (behind a receiver, once the link
    // check found the device).
    bool Connect(devices::CQuenmarkUSBDevice* device) {
        auto* kb = dynamic_cast<devices::CQuenmarkKeyboardDevice*>(device);
        auto* mouse = dynamic_cast<devices::CQuenmarkMouseDevice*>(device);
        auto connected = [&] {
            return device->CommandChannel().IsOpen() != 0 &&
                   (kb == nullptr || kb->Wire().HasLayout()) &&
                   (mouse == nullptr || mouse->Wire().HasLayout()) && EntryOf(device) != nullptr &&
                   EntryOf(device)->IsShown();
        };
        for (int i = 0; i < 100 && !connected(); ++i) {
            entryanswers::AdvanceThenAnswer(100);
        }
        return connected();
    }
};

// The first model row of a kind that has the interface the case plugs.
int RowOf(int kind, bool receiver) {
    for (int row = 0; row < g_DeviceModelTableCount; ++row) {
        if (g_DeviceModelTable[row].DeviceIndex != kind) {
            continue;
        }
        const simtables::SimModel sim = simtables::MakeModel(row);
        if ((receiver ? sim.receiver : sim.wired) != nullptr) {
            return row;
        }
    }
    return -1;
}

TEST_F(DeviceReplug, APullAndPlugWithinOneLookIsARemovalAndANewConnectionOnEveryKind) {
    struct Case {
        const char* name;
        int kind;  // DeviceIndex of the model table
        bool receiver;
    };
    const Case cases[] = {
        {"keyboard on its cable", 0, false},
        {"keyboard behind its receiver", 0, true},
        {"mouse", 1, true},
        {"mouse pad", 2, false},
        {"headset", 3, false},
    };
    OpenWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int row = RowOf(c.kind, c.receiver);
        ASSERT_GE(row, 0);
        const simtables::SimModel sim = simtables::MakeModel(row);
        const std::shared_ptr<sim::SimDevice> plugged = c.receiver ? sim.receiver : sim.wired;
        const std::size_t arrivedBefore = Rec().arrivals.size();
        const std::size_t removals = Rec().removals.size();
        ASSERT_TRUE(bus_->Plug(plugged));
        Pass();
        devices::CQuenmarkUSBDevice* device = PageOf(row);
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(Connect(device));
        const std::size_t attached = Rec().arrivals.size() - arrivedBefore;
        ASSERT_GT(attached, 0u);
        const std::size_t arrivals = arrivedBefore + attached;

        // Pulled and plugged back into the same port before the watch looks again.
        const int port = bus_->PortOf(plugged);
        ASSERT_TRUE(bus_->Unplug(plugged));
        ASSERT_TRUE(bus_->Plug(plugged, port));
        Pass();
        // Every interface attached before left and came back in that one look.
        EXPECT_EQ(removals + attached, Rec().removals.size());
        EXPECT_EQ(arrivals + attached, Rec().arrivals.size());
        ASSERT_TRUE(Connect(device));

        // A settings write reaches the device plugged now: the whole profile, held afterwards.
        device->ProfileSwitchBegins();
        EXPECT_TRUE(device->MendProfile());
        EXPECT_TRUE(device->HoldsProfile());
        // And the look after finds nothing more to do.
        Pass();
        EXPECT_EQ(removals + attached, Rec().removals.size());
        EXPECT_EQ(arrivals + attached, Rec().arrivals.size());

        ASSERT_TRUE(bus_->Unplug(plugged));
        Pass();
    }
}

}  // namespace
}  // namespace mainwndtest
