// Device-test fixtures on the simulated bus: a device class of the tests that counts what the
// device-bar entry asks of it (the base's operations are empty), the row of a model in the device
// tables, and the paths of the simulated devices' collections.
#pragma once

#include <atomic>
#include <thread>

#include "devices/DeviceOptionUI.h"
#include "devices/QuenmarkUSBDevice.h"
#include "platform/hid/Hid.h"
#include "platform/ui/UIDriver.h"
#include "sim/Descriptors.h"
#include "sim/SimBus.h"
#include "sim/SimCommandHid.h"
#include "tests/devices/DeviceTestSupport.h"

namespace devtest {

using namespace DuiLib;

// A device class of the tests: the base with counters on the operations the entry drives. Its
// connection may call a hook (a test runs the message loop there, as a connecting device that
// asks the user something does).
class CountingDevice : public devices::CQuenmarkUSBDevice {
public:
    static DuiLib::CControlUI* Create() { return new CountingDevice; }
    void ConnectDevice(int first) override {
        ++connects;
        lastFirst = first;
        if (duringConnect) {
            duringConnect();
        }
    }
    void ReadDeviceSettings() override {
        ++settingsReads;
        settingsThread = std::this_thread::get_id();
    }
    void QueryPowerStatus() override { ++powerPolls; }
    int IsWirelessLinked() override { return linked ? 1 : 0; }
    void OnReceiverLinked() override { ++receiverLinked; }
    void OnTimer1003() override { ++timer1003; }
    void OnTimer1004() override { ++timer1004; }

    int connects = 0;
    int lastFirst = -1;
    int settingsReads = 0;
    int powerPolls = 0;
    int receiverLinked = 0;
    int timer1003 = 0;
    int timer1004 = 0;
    bool linked = true;
    std::thread::id settingsThread;
    std::function<void()> duringConnect;
};

// The first model row with the vendor, product and kind.
inline int ModelRow(int vid, int pid, int kind) {
    for (int row = 0; row < g_DeviceModelTableCount; ++row) {
        const DeviceModelRecord& m = g_DeviceModelTable[row];
        if (m.VendorId == vid && m.ProductId == pid && m.Kind == kind) {
            return row;
        }
    }
    return -1;
}

// The stand-in with counting devices for the element "CountingDevice".
class CountingStandIn : public DeviceMainStandIn {
public:
    using DeviceMainStandIn::DeviceMainStandIn;
    CControlUI* CreateControl(LPCTSTR element) override {
        if (CDuiString(element) == L"CountingDevice") {
            return CountingDevice::Create();
        }
        return DeviceMainStandIn::CreateControl(element);
    }
};

class SimDeviceTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        bus_ = sim::SimBus::Create();
        hid::SetBackend(bus_);
    }
    void TearDown() override {
        host_.reset();
        bus_->UnplugAll();
        hid::SetBackend(nullptr);
        DeviceTest::TearDown();
    }
    CountingStandIn& CountingHost(const std::string& body, int cx = 1000, int cy = 400) {
        auto* h = new CountingStandIn(body, cx, cy);
        host_.reset(h);
        EXPECT_TRUE(h->Open());
        return *h;
    }
    CDuiString PathOf(const std::shared_ptr<sim::SimDevice>& d, int mi, int col) {
        return CDuiString::FromUtf8(bus_->PathOf(d, mi, col));
    }
    // The device's picture on screen: the window shown, the entry shown and selected. A light
    // thread draws only while somebody can see its device's picture (or the device takes its
    // frames).
    void ShowPicture(devices::CDeviceOptionUI& entry) {
        DuiLib::ShowWindow(host_->GetHWND(), SW_SHOW);
        entry.SetVisible(true);
        entry.SelectDevice(true);
        ASSERT_TRUE(entry.PictureShown());
    }
    // Waits in real time (the HID reads) while running posted work, until done or the bound.
    bool WaitFor(const std::function<bool()>& done, int boundMs = 2000) {
        // The condition is read before the pump: what a worker posted before the condition
        // held (a timer it arms, a refresh) has then run on this thread when the wait returns.
        for (int waited = 0; waited < boundMs; waited += 5) {
            const bool finished = done();
            msg::PumpMessages();
            if (finished) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const bool finished = done();
        msg::PumpMessages();
        return finished;
    }
    std::shared_ptr<sim::SimBus> bus_;
};

}  // namespace devtest
