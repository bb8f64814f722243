// Taking device pages out of the main window: a destroyed page takes its entry, its page and its
// power indicator along and every later entry moves down to stay bound to its own page and
// indicator; positions that do not exist change nothing; destroying all pages leaves no page,
// entry, indicator or device behind, the first rows' included, and a connected device stops
// talking to its hardware while the window still stands.
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/mainwnd/DeviceBarFixture.h"

namespace mainwndtest {
namespace {

CContainerUI* Box(CPaintManagerUI* pm, const wchar_t* name) {
    return static_cast<CContainerUI*>(pm->FindControl(name)->GetInterface(L"Container"));
}

// The interface row the window builds and destroys the page of a model row with.
int InterfaceRowOf(int modelRow) {
    const DeviceModelRecord& m = g_DeviceModelTable[modelRow];
    return FindHidInterface(m.VendorId, m.ProductId, m.Kind, m.Mode);
}

class DevicePagesRemoval : public DeviceBarTest {
protected:
    void SetUp() override {
        DeviceBarTest::SetUp();
        OpenWindow();
    }
    // The devices of the entries, in bar order.
    std::vector<devices::CQuenmarkUSBDevice*> BarDevices() {
        std::vector<devices::CQuenmarkUSBDevice*> out;
        for (devices::CDeviceOptionUI* e : wnd_->DeviceBarEntries()) {
            out.push_back(e->GetDevice());
        }
        return out;
    }
    // Every entry n is bound to page n and indicator n of its own device, and the bar holds the
    // devices given, in that order.
    void ExpectBoundInOrder(const std::vector<devices::CQuenmarkUSBDevice*>& devices) {
        const std::vector<devices::CDeviceOptionUI*> entries = wnd_->DeviceBarEntries();
        ASSERT_EQ(devices.size(), entries.size());
        CContainerUI* pages = Box(pm(), L"device_switch");
        CContainerUI* power = Box(pm(), L"device_power_switch");
        ASSERT_EQ(static_cast<int>(devices.size()), pages->GetCount());
        ASSERT_EQ(static_cast<int>(devices.size()), power->GetCount());
        for (std::size_t n = 0; n < entries.size(); ++n) {
            SCOPED_TRACE(n);
            devices::CDeviceOptionUI* e = entries[n];
            const int at = static_cast<int>(n);
            EXPECT_EQ(devices[n], e->GetDevice());
            EXPECT_EQ(at, e->GetBindTabIndex());
            EXPECT_EQ(CDuiString(L"device_switch"), CDuiString(e->GetBindTabName()));
            EXPECT_EQ(at, e->GetDeviceIndex());
            EXPECT_EQ(CDuiString(L"device_power_switch"), e->GetDevicePath());
            EXPECT_EQ(static_cast<CControlUI*>(devices[n]), pages->GetItemAt(at));
            EXPECT_EQ(reinterpret_cast<CControlUI*>(devices[n]->GetPowerIndicator()),
                      power->GetItemAt(at));
        }
    }
    void DestroyPageOf(devices::CQuenmarkUSBDevice* device) {
        const int model = device->GetTableIndex();
        const int row = InterfaceRowOf(model);
        ASSERT_GE(row, 0);
        const int mode = g_DeviceModelTable[model].Mode;
        switch (g_DeviceModelTable[model].Kind) {
            case HidKindKeyboard:
                wnd_->DestroyKeyboardPage(row, mode);
                break;
            case HidKindMouse:
                wnd_->DestroyMousePage(row, mode);
                break;
            case HidKindMousePad:
                wnd_->DestroyMousePadPage(row, mode);
                break;
            default:
                FAIL() << "no destroyer for kind " << g_DeviceModelTable[model].Kind;
        }
    }
    CMainWnd::DeviceClass ClassOf(devices::CQuenmarkUSBDevice* device) {
        switch (g_DeviceModelTable[device->GetTableIndex()].Kind) {
            case HidKindKeyboard:
                return CMainWnd::kKeyboards;
            case HidKindMouse:
                return CMainWnd::kMice;
            case HidKindMousePad:
                return CMainWnd::kMousePads;
            default:
                return CMainWnd::kHeadsets;
        }
    }
};

TEST_F(DevicePagesRemoval, ADestroyedPageTakesItsEntryAndIndicatorAndLaterEntriesMoveDown) {
    std::vector<devices::CQuenmarkUSBDevice*> left = BarDevices();
    ASSERT_GE(left.size(), 8u);
    ExpectBoundInOrder(left);
    // A middle page, the first, the last, then one just after the first: each time the later
    // entries move down one place and still reach their own page and indicator.
    const auto middle = [](const std::vector<devices::CQuenmarkUSBDevice*>& v) {
        return v.size() / 2;
    };
    const auto first = [](const std::vector<devices::CQuenmarkUSBDevice*>&) {
        return std::size_t{0};
    };
    const auto last = [](const std::vector<devices::CQuenmarkUSBDevice*>& v) {
        return v.size() - 1;
    };
    const auto second = [](const std::vector<devices::CQuenmarkUSBDevice*>&) {
        return std::size_t{1};
    };
    for (const auto& pick :
         std::vector<std::function<std::size_t(const std::vector<devices::CQuenmarkUSBDevice*>&)>>{
             middle, first, last, second}) {
        std::size_t at = pick(left);
        // Headsets have no table index of their own to find their page by: take the next one.
        while (left[at]->GetTableIndex() < 0) {
            at = (at + 1) % left.size();
        }
        devices::CQuenmarkUSBDevice* gone = left[at];
        const CMainWnd::DeviceClass cls = ClassOf(gone);
        SCOPED_TRACE(gone->GetModelName().ToUtf8());
        ASSERT_NO_FATAL_FAILURE(DestroyPageOf(gone));
        left.erase(left.begin() + static_cast<std::ptrdiff_t>(at));
        ExpectBoundInOrder(left);
        for (devices::CQuenmarkUSBDevice* d : wnd_->DevicesOf(cls)) {
            EXPECT_NE(d, gone);
        }
        EXPECT_EQ(left.size(), wnd_->AllDevices().size());
    }
    // Bar positions follow the entries: the first device left is found at place 0.
    EXPECT_EQ(0, wnd_->BarPositionOf(left.front()));
    EXPECT_EQ(static_cast<int>(left.size()) - 1, wnd_->BarPositionOf(left.back()));
}

TEST_F(DevicePagesRemoval, PositionsThatDoNotExistChangeNothing) {
    const std::vector<devices::CQuenmarkUSBDevice*> all = BarDevices();
    const int n = static_cast<int>(all.size());
    const struct {
        int power;
        int position;
    } cases[] = {{-1, -1}, {n, n}, {n + 7, -1}, {-1, n}, {-5, -5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.power) + "," + std::to_string(c.position));
        wnd_->RemoveDeviceOption(c.power, c.position);
        ExpectBoundInOrder(all);
    }
}

TEST_F(DevicePagesRemoval, DestroyingAllPagesLeavesNothingAndAConnectedDeviceFallsSilent) {
    // The keyboard of one of the first rows, connected on the cable: its settings change on the
    // keyboard is read back while its page stands.
    sim::SimCommandPair sim = sim::MakeSimModelKeyboard();
    devices::CQuenmarkKeyboardDevice* kb =
        Keyboard(FindDeviceModel(0x3738, 186, HidKindKeyboard, 0));
    ASSERT_NE(kb, nullptr);
    ASSERT_LT(kb->GetTableIndex(), 6);
    ASSERT_TRUE(bus_->Plug(sim.wired));
    Pass();
    ASSERT_EQ(1, kb->CommandChannel().m_bOpened.load());
    ASSERT_TRUE(sim::ChangeSettingsOnKeyboard(sim, false, [](sim::SimCommandMemory& m) {
        m.settings[6] = 77;  // slot 0's red
    }));
    for (int i = 0; i < 200 && kb->GetLightInfo().Red != 77; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        msg::PumpMessages();
        UiDriver::Advance(10);
    }
    ASSERT_EQ(77, kb->GetLightInfo().Red);

    wnd_->DestroyAllDevicePages();
    ASSERT_TRUE(msg::IsWindow(hwnd()));
    EXPECT_EQ(0, Box(pm(), L"device_switch")->GetCount());
    EXPECT_EQ(0, Box(pm(), L"device_power_switch")->GetCount());
    EXPECT_TRUE(wnd_->DeviceBarEntries().empty());
    EXPECT_TRUE(wnd_->AllDevices().empty());
    EXPECT_EQ(nullptr, wnd_->GetCurrentDevice());

    // Nobody reads the keyboard any more: a second change brings no request to it.
    sim.device->ClearReceived();
    sim::ChangeSettingsOnKeyboard(sim, false, [](sim::SimCommandMemory& m) { m.settings[6] = 99; });
    for (int i = 0; i < 40; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        msg::PumpMessages();
        UiDriver::Advance(50);
    }
    EXPECT_EQ(0u, sim.device->ReceivedCount());
    // The watch's next pass finds the keyboard but no page to give it.
    Pass();
    EXPECT_TRUE(wnd_->AllDevices().empty());
}

}  // namespace
}  // namespace mainwndtest
