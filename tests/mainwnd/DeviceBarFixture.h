// The main window with the product skin on its own simulated bus, for the device watch, arrival
// and removal, device pages and device-bar tests. The window starts no watch thread: the tests run
// the watch's passes themselves on the UI thread (where the pass's sends are direct calls), so
// every arrival and removal happens at a known point. The window records the arrival and removal
// messages it handles, in order.
#pragma once

#include <string>
#include <vector>

#include "devices/QuenmarkKeyboardDevice.h"
#include "sim/SimCommandHid.h"
#include "sim/SimKeyboardModel.h"
#include "sim/fromtables/SimFromTables.h"
#include "tests/mainwnd/MainWndFixture.h"

namespace mainwndtest {

class RecordingMainWnd : public CMainWnd {
public:
    bool StartDeviceWatch() override { return true; }
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override {
        if (uMsg == mainwnd::WM_DEVICE_ARRIVED_MSG) {
            arrivals.push_back(static_cast<int>(wParam));
        } else if (uMsg == mainwnd::WM_DEVICE_REMOVED_MSG) {
            removals.push_back(static_cast<int>(wParam));
        } else if (uMsg != 0 && uMsg == mainwnd::WM_BRING_TO_FRONT_MSG) {
            ++bringToFront;
        }
        return CMainWnd::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
    }
    std::vector<int> arrivals;
    std::vector<int> removals;
    int bringToFront = 0;
};

class DeviceBarTest : public MainWndTest {
protected:
    // The page of a model row: the device object built for it.
    devices::CQuenmarkUSBDevice* PageOf(int row) {
        const int kind = g_DeviceModelTable[row].DeviceIndex;
        const CMainWnd::DeviceClass cls = kind == 0   ? CMainWnd::kKeyboards
                                          : kind == 1 ? CMainWnd::kMice
                                          : kind == 2 ? CMainWnd::kMousePads
                                                      : CMainWnd::kHeadsets;
        for (devices::CQuenmarkUSBDevice* d : wnd_->DevicesOf(cls)) {
            // A headset's page keeps its initial table index; there is one headset model.
            if (d->GetTableIndex() == row || cls == CMainWnd::kHeadsets) {
                return d;
            }
        }
        return nullptr;
    }
    // Opens the window; passes are run by Pass().
    void OpenWindow() {
        wnd_ = std::make_unique<RecordingMainWnd>();
        ASSERT_NE(wnd_->Create(nullptr, L"VANTREL Keyboards RQ", 0x96CA0000, 0, 0, 0, 800, 572),
                  nullptr);
        UiDriver::Paint(hwnd());
        msg::PumpMessages();
        Rec().arrivals.clear();
        Rec().removals.clear();
        Rec().bringToFront = 0;
    }
    RecordingMainWnd& Rec() { return static_cast<RecordingMainWnd&>(*wnd_); }
    void Pass() {
        wnd_->RunDeviceWatchPass(watch_, nullptr);
        msg::PumpMessages();
    }
    std::wstring Path(const std::shared_ptr<sim::SimDevice>& d, int collection) {
        const std::string p = bus_->PathOf(d, 1, collection);
        return std::wstring(p.begin(), p.end());
    }
    // The keyboard object of a model row; null when its page was not built.
    devices::CQuenmarkKeyboardDevice* Keyboard(int modelRow) {
        for (devices::CQuenmarkUSBDevice* d : wnd_->DevicesOf(CMainWnd::kKeyboards)) {
            if (d->GetTableIndex() == modelRow) {
                return dynamic_cast<devices::CQuenmarkKeyboardDevice*>(d);
            }
        }
        return nullptr;
    }
    devices::CDeviceOptionUI* EntryOf(devices::CQuenmarkUSBDevice* d) {
        return d != nullptr ? d->GetDeviceOption() : nullptr;
    }
    // Plugs devices from the devices file form, as the program plugs them: each the device of the
    // model of its ids.
    void PlugJson(const std::string& json) {
        simtables::RegisterModelDeviceFactories();
        std::string why;
        ASSERT_TRUE(sim::LoadDevicesJson(*bus_, json, &why)) << why;
    }

    CMainWnd::DeviceWatchState watch_;
};

}  // namespace mainwndtest
