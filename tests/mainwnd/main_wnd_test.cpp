// The main window's frame: its skin and names, the control builder, the routing of
// notifications, the message contract behind the power gate, the end through "exit", and the
// worker slots' bounded stop.
#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "mainwnd/SkinObserver.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/UIMenu.h"
#include "tests/mainwnd/MainWndFixture.h"

namespace mainwndtest {
namespace {

// Every name the main skin must hold once (outside any device page).
const wchar_t* const kMainSkinNames[] = {
    L"root",
    L"closebtn",
    L"maxbtn",
    L"restorebtn",
    L"minbtn",
    L"skinbtn",
    L"setbtn",
    L"gamemodebtn",
    L"cloudbtn",
    L"smarteyesbtn",
    L"device_select_layout",
    L"device_switch",
    L"device_power_switch",
    L"device_select_prev",
    L"device_select_next",
    L"No_device_Link",
    L"nodevice_ok_btn",
    L"control_light_status",
    L"setting_progress",
    L"str_test",
    L"WebLink_btn",
    L"profile_menu_layout1",
    L"Device_menu_layout",
    L"deng_Op_tab_top",
    L"key_Op_tab_top",
    L"macro_Op_tab_top",
    L"system_Op_tab_top",
    L"cursor_Op_tab_top",
    L"6533_voice_Op_tab_top",
    L"magic_Op_tab_top",
    L"dual_function_Op_tab_top",
    L"Virtual7.1_Op_tab_top",
    L"R_light_slider",
    L"G_light_slider",
    L"B_light_slider",
    L"R_light_label",
    L"G_light_label",
    L"B_light_label",
};

int CountNamed(CControlUI* root, const wchar_t* name) {
    int n = root->GetName() == name ? 1 : 0;
    if (auto* box = dynamic_cast<CContainerUI*>(root)) {
        for (int i = 0; i < box->GetCount(); ++i) {
            n += CountNamed(box->GetItemAt(i), name);
        }
    }
    return n;
}

TEST_F(MainWndTest, TheMainSkinHoldsEveryNameOnceAndTheTitleBarIsTheMainPage) {
    Open();
    CControlUI* root = pm()->GetRoot();
    ASSERT_NE(root, nullptr);
    for (const wchar_t* name : kMainSkinNames) {
        EXPECT_EQ(CountNamed(root, name), 1) << CDuiString(name).ToUtf8();
    }
    for (const wchar_t* name : {L"closebtn", L"minbtn", L"maxbtn", L"skinbtn", L"setbtn"}) {
        EXPECT_EQ(pm()->FindControl(name)->GetVirtualWnd(), CDuiString(L"mainpage"))
            << CDuiString(name).ToUtf8();
    }
    CControlUI* probe = pm()->FindControl(L"str_test");
    EXPECT_FALSE(probe->IsVisible());
    EXPECT_TRUE(probe->IsResourceText());
    EXPECT_TRUE(probe->IsKeyboardEnabled());
}

TEST_F(MainWndTest, TheBuilderAnswersPageElementsInAnyCaseAndNothingElse) {
    Open();
    struct Case {
        const wchar_t* element;
        const wchar_t* interfaceName;  // null: no control
    };
    const Case cases[] = {
        {L"DeviceProfile", L"DeviceProfile"},
        {L"deviceprofile", L"DeviceProfile"},
        {L"DEVICEPROFILE", L"DeviceProfile"},
        {L"ComboEditContainerElement", L"ComboEditContainerElement"},
        {L"MacroControl", nullptr},
        {L"macrocontrolleft", L"MacroControlLeft"},
        {L"Button", nullptr},              // the toolkit's own classes are not the builder's
        {L"UpdateInfoListItem", nullptr},  // the settings window's builder makes its rows
        {L"NoSuchElement", nullptr},
        {L"", nullptr},
    };
    for (const Case& c : cases) {
        CControlUI* made = wnd_->CreateControl(c.element);
        if (c.interfaceName == nullptr) {
            EXPECT_EQ(made, nullptr) << CDuiString(c.element).ToUtf8();
        } else {
            ASSERT_NE(made, nullptr) << CDuiString(c.element).ToUtf8();
            EXPECT_NE(made->GetInterface(c.interfaceName), nullptr);
            delete made;
        }
    }
    // A sub-page element gives the root of its file, built into the window's manager.
    CControlUI* page = wnd_->CreateControl(L"deviceprofileui");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetName(), CDuiString(L"DeviceProfileItem"));
    EXPECT_NE(page->GetInterface(L"DeviceProfile"), nullptr);
    delete page;
    CControlUI* editor = wnd_->CreateControl(L"MacroSetControlUI");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->GetName(), CDuiString(L"MacroControlItem"));
    delete editor;
}

TEST_F(MainWndTest, TheFactoryTableListsTheSkinClassesAndTheExistingOnesAreRegistered) {
    std::set<std::wstring> names;
    for (const wchar_t* name : mainwnd::kFactoryClassNames) {
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 25u);
    // The classes that exist today are registered by their folders during the skin set-up.
    for (const wchar_t* name :
         {L"CDeviceProfileUI", L"CComboEditContainerElementUI", L"CCloudShareListItemUI",
          L"CMacroControlUI", L"CMacroControlLeftUI"}) {
        ASSERT_TRUE(names.count(name)) << CDuiString(name).ToUtf8();
        CControlUI* c = CControlFactory::GetInstance()->CreateControl(name);
        EXPECT_NE(c, nullptr) << CDuiString(name).ToUtf8();
        delete c;
    }
}

// A notify pump that counts what reaches the window base's dispatch for its virtual window.
class ProbePump : public CNotifyPump {
public:
    ProbePump() {
        for (const CMainWnd::NotifyRoute& r : CMainWnd::NotifyRoutes()) {
            map_.entries.push_back(TNotifyMapEntry{r.type, L"", [](CNotifyPump* p, TNotifyUI&) {
                                                       ++static_cast<ProbePump*>(p)->reached;
                                                   }});
        }
    }
    const TNotifyMap* GetMessageMap() const override { return &map_; }
    int reached = 0;

private:
    TNotifyMap map_{nullptr, {}};
};

TEST_F(MainWndTest, NotificationsAreRoutedByTypeAndMostGoOnToTheBase) {
    Open();
    ProbePump probe;
    wnd_->AddVirtualWnd(L"probe", &probe);
    // A control no route acts on: a click on the web link button would start the browser.
    CControlUI* sender = pm()->FindControl(L"str_test");
    ASSERT_NE(sender, nullptr);
    sender->SetVirtualWnd(L"probe");
    std::vector<std::wstring> handlers;
    wnd_->onRoute = [&](const wchar_t* handler, TNotifyUI&) { handlers.push_back(handler); };

    for (const CMainWnd::NotifyRoute& r : CMainWnd::NotifyRoutes()) {
        if (std::wstring(r.type) == L"windowinit") {
            continue;  // once per window; it ran when the window first painted
        }
        handlers.clear();
        probe.reached = 0;
        TNotifyUI n;
        n.sType = r.type;
        n.pSender = sender;
        n.sVirtualWnd = L"probe";
        wnd_->Notify(n);
        ASSERT_EQ(handlers.size(), 1u) << CDuiString(r.type).ToUtf8();
        EXPECT_EQ(handlers[0], r.handler);
        EXPECT_EQ(probe.reached, r.toBase ? 1 : 0) << CDuiString(r.type).ToUtf8();
    }
    // "textchanged" goes where "itemclick" goes; wpremove and wpedit stop the base.
    EXPECT_EQ(std::wstring(CMainWnd::NotifyRoutes()[11].handler), L"OnItemClick");

    // A type not in the table reaches only the base.
    handlers.clear();
    TNotifyUI other;
    other.sType = L"dropdown";
    other.pSender = sender;
    other.sVirtualWnd = L"probe";
    wnd_->Notify(other);
    EXPECT_TRUE(handlers.empty());
    sender->SetVirtualWnd(L"");
    wnd_->RemoveVirtualWnd(L"probe");
}

TEST_F(MainWndTest, TimerNotificationsWriteNoDiagnosticLineInAnyCase) {
    Open();
    DebugLines log;
    TNotifyUI n;
    n.pSender = pm()->FindControl(L"WebLink_btn");
    for (const wchar_t* type : {L"timer", L"TIMER", L"Timer"}) {
        n.sType = type;
        wnd_->Notify(n);
    }
    EXPECT_EQ(log.lines, "");
    n.sType = L"msenter";
    wnd_->Notify(n);
    EXPECT_EQ(log.lines, "msenter\nWebLink_btn\n");
}

// The window and its tray entry both show the program's icon from the skin.
TEST_F(MainWndTest, TheWindowAndItsTrayEntryShowTheProgramsIcon) {
    Open();
    auto* host = dynamic_cast<HeadlessHostWindow*>(wnd_->GetHost());
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->IconSize().cx, 256);
    EXPECT_EQ(host->IconSize().cy, 256);
    ASSERT_EQ(HeadlessTray::ShownTrays().size(), 1u);
    EXPECT_EQ(HeadlessTray::ShownTrays()[0]->IconSize().cx, 256);
    EXPECT_EQ(HeadlessTray::ShownTrays()[0]->IconSize().cy, 256);
}

TEST_F(MainWndTest, TheTitleBarsCloseButtonHidesToTheTrayAndNeverEndsTheWindow) {
    Open();
    ASSERT_TRUE(IsWindowVisible(hwnd()));
    ASSERT_TRUE(wnd_->HasTrayIcon());
    ASSERT_TRUE(UiDriver::Click(hwnd(), L"closebtn"));
    msg::PumpMessages();
    EXPECT_TRUE(msg::IsWindow(hwnd()));
    EXPECT_FALSE(IsWindowVisible(hwnd()));
    // The tray's left click brings it back, and hides it again.
    ASSERT_TRUE(UiDriver::ClickTray(WM_LBUTTONUP));
    msg::PumpMessages();
    EXPECT_TRUE(IsWindowVisible(hwnd()));
    ASSERT_TRUE(UiDriver::ClickTray(WM_LBUTTONUP));
    msg::PumpMessages();
    EXPECT_FALSE(IsWindowVisible(hwnd()));
}

TEST_F(MainWndTest, TheSecondCopysRequestBringsAHiddenWindowBack) {
    Open();
    DuiLib::ShowWindow(hwnd(), SW_HIDE);
    DebugLines log;
    Send(mainwnd::WM_BRING_TO_FRONT_MSG, 0, 1);
    EXPECT_TRUE(IsWindowVisible(hwnd()));
    EXPECT_TRUE(log.Has("软件标示"));
    // No device is connected yet: the hint layer shows.
    EXPECT_TRUE(pm()->FindControl(L"No_device_Link")->IsVisible());
}

TEST_F(MainWndTest, ThePowerGateHoldsTrayAndTimersButNotArrivalsMenusOrTheEnd) {
    Open();
    DebugLines log;
    Send(WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
    EXPECT_FALSE(wnd_->IsPowerGateOpen());

    // Tray clicks and the tray menu's timer wait while the system sleeps.
    const bool shown = IsWindowVisible(hwnd());
    Send(mainwnd::WM_TRAY_ICON_MSG, mainwnd::kProgramIcon, WM_LBUTTONUP);
    EXPECT_EQ(IsWindowVisible(hwnd()), shown);
    Send(WM_TIMER, mainwnd::TIMER_TRAY_MENU, 0);
    EXPECT_TRUE(CMenuWnd::GetOpenMenus().empty());

    // Arrivals and removals are handled at once.
    Send(mainwnd::WM_DEVICE_ARRIVED_MSG, 5, 0);
    Send(mainwnd::WM_DEVICE_REMOVED_MSG, 6, 0);
    EXPECT_TRUE(log.Has("添加一个键盘设备"));
    EXPECT_TRUE(log.Has("删除一个键盘设备"));

    // Any resume opens the gate: here the one after a user's wake-up.
    Send(WM_POWERBROADCAST, 0x0007, 0);
    EXPECT_TRUE(wnd_->IsPowerGateOpen());
    Send(mainwnd::WM_TRAY_ICON_MSG, mainwnd::kProgramIcon, WM_LBUTTONUP);
    EXPECT_NE(IsWindowVisible(hwnd()), shown);

    // Asleep again: the menu's "exit" still ends the window.
    Send(WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
    MenuCmd cmd{};
    std::wcscpy(cmd.szName, L"exit");
    Send(mainwnd::WM_MENU_COMMAND_MSG, 0, reinterpret_cast<LPARAM>(&cmd));
    msg::PumpMessages();
    EXPECT_FALSE(msg::IsWindow(hwnd()));
    EXPECT_TRUE(log.Has("退出测试"));
}

TEST_F(MainWndTest, ActivationAndTheLightingRequestOfOtherPrograms) {
    Open();
    Send(WM_ACTIVATE, 1, 0);
    EXPECT_TRUE(wnd_->IsActive());
    Send(WM_MOUSELEAVE);
    EXPECT_TRUE(wnd_->IsActive());  // an active window stays active when the pointer leaves
    Send(WM_ACTIVATE, 0, 0);
    EXPECT_FALSE(wnd_->IsActive());
    Send(WM_MOUSEHOVER);
    EXPECT_TRUE(wnd_->IsActive());

    CControlUI* status = pm()->FindControl(L"control_light_status");
    Send(mainwnd::WM_LIGHT_CONTROL_REQUEST_MSG, 2, 0);  // not a request: nothing changes
    EXPECT_TRUE(wnd_->IsLightingControlled());
    Send(mainwnd::WM_LIGHT_CONTROL_REQUEST_MSG, 1, 0);
    EXPECT_FALSE(wnd_->IsLightingControlled());
    // The button shows the language's text for the state (Chinese: "不控制灯光").
    EXPECT_EQ(status->GetText(),
              CDuiString(CResourceManager::GetInstance()->GetText(L"light_control_off")));
    EXPECT_NE(status->GetText(), CDuiString(L"light_control_off"));
    Send(mainwnd::WM_LIGHT_CONTROL_REQUEST_MSG, 1, 7);  // unknown value: the flag stays
    EXPECT_FALSE(wnd_->IsLightingControlled());
    Send(mainwnd::WM_LIGHT_CONTROL_REQUEST_MSG, 1, 1);
    EXPECT_TRUE(wnd_->IsLightingControlled());
    EXPECT_EQ(status->GetText(),
              CDuiString(CResourceManager::GetInstance()->GetText(L"light_control_on")));
    EXPECT_NE(status->GetText(), CDuiString(L"light_control_on"));
}

TEST_F(MainWndTest, DeviceMessagesNameOnlyDevicesOfTheWindowsLists) {
    Open();
    // A value that is no device of the lists is never taken for one.
    EXPECT_FALSE(wnd_->IsKnownDevice(0));
    EXPECT_FALSE(wnd_->IsKnownDevice(reinterpret_cast<WPARAM>(pm()->GetRoot())));
    Send(mainwnd::WM_DEVICE_NOTIFY_MSG, 0x1234, 0x0402);
    Send(mainwnd::WM_DEVICE_LIGHT_ENABLED_MSG, 0x1234, 0x0801);
    EXPECT_TRUE(msg::IsWindow(hwnd()));
}

TEST_F(MainWndTest, CopyDataBlocksAreCutToTheirBuffers) {
    Open();
    std::vector<int> samples(600);
    for (int i = 0; i < 600; ++i) {
        samples[i] = i + 1;
    }
    COPYDATASTRUCT block;
    block.dwData = 1;
    block.cbData = static_cast<DWORD>(samples.size() * sizeof(int));  // longer than 500 ints
    block.lpData = samples.data();
    Send(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&block));
    EXPECT_EQ(wnd_->GetAudioSamples()[0], 1);
    EXPECT_EQ(wnd_->GetAudioSamples()[499], 500);

    const int two[2] = {7, 8};
    block.dwData = 2;
    block.cbData = sizeof(two);
    block.lpData = const_cast<int*>(two);
    Send(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&block));
    EXPECT_EQ(wnd_->GetCopyValues()[1], 8);
    EXPECT_EQ(wnd_->GetCopyValues()[2], 0);

    // Empty blocks and other kinds change nothing.
    block.dwData = 2;
    block.cbData = 0;
    Send(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&block));
    block.dwData = 9;
    block.cbData = sizeof(two);
    Send(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&block));
    EXPECT_EQ(wnd_->GetCopyValues()[0], 7);
    EXPECT_EQ(wnd_->GetAudioSamples()[0], 1);
}

// An owned window that notes whether the main window still existed when it was closed.
class OwnedProbe : public WindowImplBase {
public:
    explicit OwnedProbe(HWND main) : m_main(main) {}
    bool closedBeforeMain = false;
    bool closed = false;

protected:
    LPCTSTR GetWindowClassName() const override { return L"OwnedProbe"; }
    CDuiString GetSkinFile() override {
        return L"<Window size=\"100,60\"><VerticalLayout name=\"root\"/></Window>";
    }
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override {
        if (uMsg == WM_CLOSE) {
            closed = true;
            closedBeforeMain = msg::IsWindow(m_main) && IsWindowVisible(m_main);
        }
        return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
    }
    void OnFinalMessage(HWND) override {}

private:
    HWND m_main;
};

TEST_F(MainWndTest, ExitClosesTheOwnedWindowsFirstThenTheWindowAndPostsTheQuit) {
    Open();
    OwnedProbe owned(hwnd());
    ASSERT_NE(owned.Create(hwnd(), L"owned", WS_POPUP | WS_VISIBLE, 0), nullptr);
    wnd_->SetOwnedWindow(CMainWnd::kSettingsWnd, owned.GetHWND());
    MenuCmd cmd{};
    std::wcscpy(cmd.szName, L"exit");
    Send(mainwnd::WM_MENU_COMMAND_MSG, 0, reinterpret_cast<LPARAM>(&cmd));
    msg::PumpMessages();
    EXPECT_TRUE(owned.closed);
    EXPECT_TRUE(owned.closedBeforeMain);
    EXPECT_FALSE(msg::IsWindow(hwnd()));
    // The loop the start-up runs ends with the posted quit.
    EXPECT_EQ(msg::RunMessageLoop(), 0);
}

TEST_F(MainWndTest, AWorkerBlockedInASendToTheUiThreadIsReleasedAndJoined) {
    Open();
    std::atomic<bool> sending{false};
    std::atomic<bool> returned{false};
    const HWND target = hwnd();
    // Slot 0 is the device watch's; any other free slot does.
    ASSERT_TRUE(wnd_->StartWorker(5, [&sending, &returned, target](core::Event& stop) {
        sending = true;
        // The UI thread does not pump while it stops the workers: only the stop event ends this.
        msg::SendMessage(target, WM_USER + 77, 0, 0);
        returned = true;
        stop.Wait(INFINITE);
    }));
    while (!sending) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // inside the send
    DebugLines log;
    wnd_->StopWorkerThreads();
    EXPECT_TRUE(returned);
    EXPECT_FALSE(wnd_->IsWorkerRunning(5));
    EXPECT_TRUE(log.Has("所有对象处于激发状态"));
    EXPECT_FALSE(log.Has("超时"));
}

TEST_F(MainWndTest, AWorkerThatIgnoresItsStopIsDetachedWithItsStateAlive) {
    Open();
    auto state = std::make_shared<std::atomic<int>>(0);
    // Slot 8 runs the light sync; a free slot takes the deaf worker.
    ASSERT_TRUE(wnd_->StartWorker(19, [state](core::Event&) {
        // Deaf to its stop event for longer than the bound.
        std::this_thread::sleep_for(std::chrono::milliseconds(1300));
        state->store(1);
    }));
    DebugLines log;
    wnd_->StopWorkerThreads();
    EXPECT_TRUE(log.Has("超时"));
    // The detached thread still finishes its work on state it shares.
    for (int i = 0; i < 300 && state->load() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(state->load(), 1);
}

TEST_F(MainWndTest, KeyCaptureDisablesTheDeviceBarWhileItRuns) {
    Open();
    wnd_->SetHookActive(1, true, 1, 0);
    EXPECT_TRUE(wnd_->IsHookActive());
    EXPECT_FALSE(wnd_->GetDeviceSelectionState());
    EXPECT_FALSE(pm()->FindControl(L"device_select_layout")->IsEnabled());
    wnd_->SetHookActive(1, false, 1, 0);
    EXPECT_FALSE(wnd_->IsHookActive());
    EXPECT_TRUE(wnd_->GetDeviceSelectionState());
}

TEST_F(MainWndTest, TheWindowLeavesTheSkinObserverWhenItGoes) {
    mainwnd::SkinChangedObserver& observer = mainwnd::GetSkinChangedObserver();
    const std::size_t before = observer.ReceiverCount();
    Open();
    EXPECT_EQ(observer.ReceiverCount(), before + 1);
    wnd_->Exit();
    msg::PumpMessages();
    wnd_.reset();
    EXPECT_EQ(observer.ReceiverCount(), before);
    mainwnd::SkinChangedParam p;
    p.bgimage = L"common/background.png";
    observer.Broadcast(p);  // reaches no window that is gone
}

}  // namespace
}  // namespace mainwndtest
