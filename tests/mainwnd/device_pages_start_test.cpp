// The device pages at the start: the window initialises without building them; a device that comes
// has its page built on arrival, in its model row's place, and the other pages follow in the idle
// turns of the loop, each in its place too, without disturbing the devices already shown. A page
// built late starts in the state the window gave its devices, and a window that ends before the
// idle turns builds nothing more.
#include "tests/mainwnd/DeviceBarFixture.h"

namespace mainwndtest {
namespace {

class DevicePagesAtStart : public DeviceBarTest {
protected:
    // Creates the window and lets it initialise ("windowinit", on its first paint) without
    // running the loop's idle turns.
    void InitialiseOnly() {
        wnd_ = std::make_unique<RecordingMainWnd>();
        ASSERT_NE(wnd_->Create(nullptr, L"VANTREL Keyboards RQ", 0x96CA0000, 0, 0, 0, 800, 572),
                  nullptr);
        UiDriver::Paint(hwnd());
    }
    CTabLayoutUI* Tabs(const wchar_t* name) {
        return static_cast<CTabLayoutUI*>(pm()->FindControl(name)->GetInterface(L"TabLayout"));
    }
    // The model row of every bar entry's device, in bar order; every entry n must be bound to
    // page n and indicator n.
    std::vector<int> BoundRows() {
        std::vector<int> rows;
        const std::vector<devices::CDeviceOptionUI*> entries = wnd_->DeviceBarEntries();
        CTabLayoutUI* pages = Tabs(L"device_switch");
        CTabLayoutUI* power = Tabs(L"device_power_switch");
        EXPECT_EQ(static_cast<int>(entries.size()), pages->GetCount());
        EXPECT_EQ(static_cast<int>(entries.size()), power->GetCount());
        EXPECT_EQ(entries.size(), wnd_->PowerIndicators().size());
        for (std::size_t n = 0; n < entries.size(); ++n) {
            devices::CQuenmarkUSBDevice* d = entries[n]->GetDevice();
            EXPECT_EQ(static_cast<int>(n), entries[n]->GetBindTabIndex()) << n;
            EXPECT_EQ(static_cast<int>(n), entries[n]->GetDeviceIndex()) << n;
            EXPECT_EQ(pages->GetItemAt(static_cast<int>(n)), static_cast<CControlUI*>(d)) << n;
            EXPECT_EQ(power->GetItemAt(static_cast<int>(n)),
                      reinterpret_cast<CControlUI*>(d->GetPowerIndicator()))
                << n;
            EXPECT_EQ(wnd_->PowerIndicators()[n],
                      reinterpret_cast<CControlUI*>(d->GetPowerIndicator()))
                << n;
            const HidInterfaceRecord rec = d->GetDeviceInfo();
            rows.push_back(FindDeviceModel(rec.VendorId, rec.ProductId, rec.Kind, 0));
        }
        return rows;
    }
};

TEST_F(DevicePagesAtStart, ArrivalsTakeTheirRowPlacesAndTheIdleTurnsFillInTheRest) {
    ASSERT_NO_FATAL_FAILURE(InitialiseOnly());
    EXPECT_TRUE(wnd_->DeviceBarEntries().empty()) << "no page is built while initialising";
    EXPECT_TRUE(wnd_->DevicePagesPending());

    // Devices of rows 19, 4 and 2 come in that order: each page goes before those of later rows.
    const int late = FindDeviceModel(0x3738, 198, HidKindKeyboard, 0);
    const int early = FindDeviceModel(0x3299, 186, HidKindKeyboard, 0);
    ASSERT_EQ(19, late);
    ASSERT_EQ(4, early);
    PlugJson(R"({"devices":[{"model":"keyboard","vid":14136,"pid":198},)"
             R"({"model":"keyboard","vid":12953,"pid":186},{"model":"mousepad"}]})");
    // The pass's arrivals are direct calls on this thread; no idle turn runs.
    wnd_->RunDeviceWatchPass(watch_, nullptr);
    const std::vector<int> arrived = BoundRows();
    ASSERT_EQ(arrived, (std::vector<int>{2, early, late}));
    devices::CQuenmarkUSBDevice* current = wnd_->GetCurrentDevice();
    ASSERT_NE(nullptr, current);
    std::vector<devices::CQuenmarkUSBDevice*> came;
    for (devices::CDeviceOptionUI* e : wnd_->DeviceBarEntries()) {
        EXPECT_TRUE(e->IsShown());
        EXPECT_EQ(1, e->GetDevice()->CommandChannel().m_bOpened.load());
        came.push_back(e->GetDevice());
    }
    EXPECT_EQ(wnd_->BarPositionOf(current), wnd_->GetSelectedOption());

    msg::PumpMessages();
    EXPECT_FALSE(wnd_->DevicePagesPending());
    const std::vector<int> rows = BoundRows();
    ASSERT_EQ(static_cast<int>(rows.size()), g_DeviceModelTableCount);
    for (int r = 0; r < g_DeviceModelTableCount; ++r) {
        EXPECT_EQ(r, rows[static_cast<std::size_t>(r)]);
    }
    // The devices that came keep their entries shown, their channels and the selection; the page
    // and the indicator on show are still the current device's.
    for (devices::CQuenmarkUSBDevice* d : came) {
        SCOPED_TRACE(d->GetModelName().ToUtf8());
        EXPECT_TRUE(EntryOf(d)->IsShown());
        EXPECT_EQ(1, d->CommandChannel().m_bOpened.load());
    }
    int shown = 0;
    for (devices::CDeviceOptionUI* e : wnd_->DeviceBarEntries()) {
        shown += e->IsShown() ? 1 : 0;
    }
    EXPECT_EQ(3, shown);
    EXPECT_EQ(current, wnd_->GetCurrentDevice());
    const int position = wnd_->BarPositionOf(current);
    EXPECT_EQ(position, wnd_->GetSelectedOption());
    EXPECT_EQ(position, Tabs(L"device_switch")->GetCurSel());
    EXPECT_EQ(position, Tabs(L"device_power_switch")->GetCurSel());
    // The class lists follow the rows too.
    int previous = -1;
    for (devices::CQuenmarkUSBDevice* d : wnd_->DevicesOf(CMainWnd::kKeyboards)) {
        EXPECT_LT(previous, d->GetTableIndex());
        previous = d->GetTableIndex();
    }
}

// The window tells its devices whether it is active and whether the program has the lighting;
// pages built after that start as the others are.
TEST_F(DevicePagesAtStart, APageBuiltLaterStartsInTheStateTheWindowGaveItsDevices) {
    ASSERT_NO_FATAL_FAILURE(InitialiseOnly());
    Send(WM_ACTIVATE, 0, 0);  // deactivated
    Send(mainwnd::WM_LIGHT_CONTROL_REQUEST_MSG, 1, 0);
    msg::PumpMessages();
    ASSERT_FALSE(wnd_->DevicePagesPending());
    for (CMainWnd::DeviceClass cls :
         {CMainWnd::kKeyboards, CMainWnd::kMice, CMainWnd::kMousePads, CMainWnd::kHeadsets}) {
        const std::vector<devices::CQuenmarkUSBDevice*> devices = wnd_->DevicesOf(cls);
        ASSERT_FALSE(devices.empty());
        // Headsets keep their light and their flags, as when the window tells them.
        const int expected = cls == CMainWnd::kHeadsets ? 1 : 0;
        for (devices::CQuenmarkUSBDevice* d : devices) {
            SCOPED_TRACE(d->GetModelName().ToUtf8());
            EXPECT_EQ(expected, d->IsWindowActive());
            EXPECT_EQ(expected, d->IsLightingEnabled());
        }
    }
}

TEST_F(DevicePagesAtStart, AWindowThatEndsBeforeItsIdleTurnsBuildsNoMorePages) {
    ASSERT_NO_FATAL_FAILURE(InitialiseOnly());
    wnd_->Exit();
    msg::PumpMessages();
    EXPECT_TRUE(wnd_->AllDevices().empty());
    EXPECT_FALSE(wnd_->DevicePagesPending());
}

}  // namespace
}  // namespace mainwndtest
