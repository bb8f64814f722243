// Every model of the device tables, plugged as the program plugs it on simulated devices, connects
// and shows its page: the page the window built for its model row, with the model's key and LED
// counts, and a picture whose every key the connected device holds at a position of its own (the
// LED the device gives that position lights the key).
#include <set>

#include "devices/QuenmarkKeyboardDevice.h"
#include "devices/QuenmarkMouseDevice.h"
#include "link/JsonFileUtil.h"
#include "pages/DevicePictureUI.h"
#include "sim/fromtables/SimFromTables.h"
#include "tests/mainwnd/DeviceBarFixture.h"

namespace mainwndtest {
namespace {

class DeviceModels : public DeviceBarTest {
protected:
};

// The key indices of the "key_N" buttons of a picture.
std::set<int> PictureKeys(CControlUI* picture) {
    std::set<int> keys;
    auto* box = picture != nullptr ? static_cast<CContainerUI*>(picture->GetInterface(L"Container"))
                                   : nullptr;
    for (int i = 0; box != nullptr && i < box->GetCount(); ++i) {
        CDuiString prefix;
        int n = -1;
        CControlUI* child = box->GetItemAt(i);
        if (CDuiString(child->GetClass()) == L"DeviceKeyButton" &&
            SplitIndexedName(child->GetName(), prefix, n) && prefix.CompareNoCase(L"key_") == 0) {
            keys.insert(n);
        }
    }
    return keys;
}

TEST_F(DeviceModels, EveryModelConnectsAndShowsItsPageWithItsKeysAndLeds) {
    OpenWindow();
    for (int row = 0; row < g_DeviceModelTableCount; ++row) {
        const DeviceModelRecord& model = g_DeviceModelTable[row];
        const DevicePageRecord& page = g_DevicePageTable[row];
        SCOPED_TRACE("model row " + std::to_string(row) + " " +
                     CDuiString(model.ModelName).ToUtf8());
        const simtables::SimModel sim = simtables::MakeModel(row);
        for (const auto& d : {sim.wired, sim.receiver}) {
            if (d) {
                ASSERT_TRUE(bus_->Plug(d));
            }
        }
        Pass();
        devices::CQuenmarkUSBDevice* device = PageOf(row);
        ASSERT_NE(device, nullptr);
        auto* kb = dynamic_cast<devices::CQuenmarkKeyboardDevice*>(device);
        auto* mouse = dynamic_cast<devices::CQuenmarkMouseDevice*>(device);
        EXPECT_EQ(model.DeviceIndex == 0, kb != nullptr);
        EXPECT_EQ(model.DeviceIndex == 1, mouse != nullptr);
        // Connected: the channel is open and a keyboard or mouse has read its layout.
        auto connected = [&] {
            return device->CommandChannel().IsOpen() != 0 &&
                   (kb == nullptr || kb->Wire().HasLayout()) &&
                   (mouse == nullptr || mouse->Wire().HasLayout());
        };
        for (int i = 0; i < 100 && !connected(); ++i) {
            core::AdvanceVirtualClock(100);
            msg::PumpMessages();
        }
        ASSERT_TRUE(connected());

        // Its entry shows and selects its page.
        devices::CDeviceOptionUI* entry = EntryOf(device);
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(entry->IsVisible());
        wnd_->SelectDeviceOption(entry->GetBindTabIndex(), true, true);
        msg::PumpMessages();
        EXPECT_EQ(wnd_->GetCurrentDevice(), device);
        auto* pages = static_cast<CTabLayoutUI*>(pm()->FindControl(L"device_switch"));
        ASSERT_NE(pages, nullptr);
        EXPECT_EQ(pages->GetItemAt(pages->GetCurSel()), device);
        EXPECT_EQ(device->GetKeyCount(), page.KeyCount);
        EXPECT_EQ(device->GetLedCount(), page.LedCount);

        const sim::SimCommandMemory memory = sim.memory->Memory();
        if (kb != nullptr) {
            // The device's positions are the picture's keys; each key has its position and the
            // LED the device numbers that position with.
            const std::set<int> keys = PictureKeys(kb->GetSelectPanel());
            EXPECT_EQ(static_cast<int>(keys.size()), kb->Wire().Info().KeyCount());
            for (int k : keys) {
                const int position = kb->Wire().KeyPosition(k);
                ASSERT_LT(position, memory.info[5]) << "key " << k;
                const KeyCodeRecord& code = KeyboardDefaultKeyTable[k];
                EXPECT_EQ(memory.layout[position * 3], code.Kind) << "key " << k;
                EXPECT_EQ(memory.layout[position * 3 + 1], code.Value1) << "key " << k;
                EXPECT_EQ(memory.layout[position * 3 + 2], code.Value2) << "key " << k;
                EXPECT_EQ(kb->Wire().LedPosition(k), memory.ledIndex[position]) << "key " << k;
                EXPECT_NE(kb->GetKeyButton(k), nullptr) << "key " << k;
                EXPECT_NE(kb->GetLightButton(k), nullptr) << "key " << k;
            }
        } else if (mouse != nullptr) {
            EXPECT_EQ(static_cast<int>(PictureKeys(mouse->GetSelectPanel()).size()),
                      MouseDefaultKeyCount);
            for (int k = 0; k < MouseDefaultKeyCount; ++k) {
                EXPECT_EQ(mouse->Wire().KeyPosition(k), k) << "button " << k;
            }
        }
        // Every LED of the model has its light button on the page (a keyboard's in the picture
        // shown: buttons of another national picture stay bound where this one names none).
        int lights = 0;
        for (int n = 0; n < device->GetLedCount(); ++n) {
            CControlUI* light = device->GetLightButton(n);
            lights +=
                light != nullptr && (kb == nullptr || light->GetParent() == kb->GetSelectPanel())
                    ? 1
                    : 0;
        }
        if (kb != nullptr) {
            EXPECT_EQ(lights, kb->Wire().Info().KeyCount());
        } else {
            EXPECT_EQ(lights, page.LedCount);
        }

        for (const auto& d : {sim.wired, sim.receiver}) {
            if (d) {
                bus_->Unplug(d);
            }
        }
        Pass();
    }
}

}  // namespace
}  // namespace mainwndtest
