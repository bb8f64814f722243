// The lighting page's actions through the main window's routing on devices of the product skin
// with channels open to simulated devices: what each control changes, whether the device leaves
// a running sync, the profile file and the device written; the colour edits and colours; the
// keyboard-only actions; game events and their restore under the virtual clock; the sound bands
// and external values reaching the first connected keyboard; "AudioFile.json".
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "devices/QuenmarkHS6533Device.h"
#include "devices/QuenmarkKeyboardDevice.h"
#include "link/HookMessages.h"
#include "link/JsonFileUtil.h"
#include "pages/LightControlUI.h"
#include "pages/PageDefs.h"
#include "platform/core/Paths.h"
#include "platform/ui/UIList.h"
#include "platform/ui/UIProgress.h"
#include "sim/SimHeadset.h"
#include "sim/SimKeyboardModel.h"
#include "tests/mainwnd/LightingFixture.h"
#include "tests/support/EntryAnswers.h"

namespace {

using namespace mainwndtest;
using devices::CQuenmarkHS6533Device;
using devices::CQuenmarkKeyboardDevice;
using devices::CQuenmarkUSBDevice;

// Row index passed to AddBareDevice and AddProductPage for keyboards; the headset row adds a
// second headset page in the restore test.
constexpr int kKeyboardRow = 1;
constexpr int kHeadsetRow = 3;

// A keyboard class of the tests: what the main window hands it of the sound and of the other
// programs' values (the keyboard's music light reads them).
class ListeningKeyboard : public CQuenmarkUSBDevice {
public:
    // Copies every level handed over and counts the calls, so a test can tell whether the window
    // passed a block on at all, not only what the last one held.
    void SetAudioLevels(const int* levels, int count) override {
        audio.assign(levels, levels + count);
        ++audioCalls;
    }
    // Keeps only the last values; a keyboard the window never reached keeps an empty vector, which
    // the sound test reads as untouched.
    void SetExternalColour(const int* values, int count) override {
        external.assign(values, values + count);
    }
    std::vector<int> audio;
    int audioCalls = 0;
    std::vector<int> external;
};

// The palette keeps its colour as hue, saturation and brightness, so a channel read back may
// differ by a few steps.
bool NearColour(DWORD shown, DWORD want) {
    // Walks alpha (shift 24) down to blue (shift 0) and fails on the first byte more than 3 apart
    // either way, e.g. shown 0xFF7F0000 against 0xFF800000 differs by 1 in red and passes.
    for (int shift : {24, 16, 8, 0}) {
        const int a = static_cast<int>((shown >> shift) & 0xFF);
        const int b = static_cast<int>((want >> shift) & 0xFF);
        if (a - b > 3 || b - a > 3) {
            return false;
        }
    }
    return true;
}

class LightingTest : public LightingWndTest {
public:  // the case tables act through these
    // After the base setup, plugs a simulated headset and lets the entry's link check run on the
    // virtual clock; the window's own headset object must then be connected. It becomes the
    // current device and its light page is kept; a failed ASSERT here ends the test before its
    // body runs.
    void SetUp() override {
        LightingWndTest::SetUp();
        // The headset arrives: the window's own headset object connects to it.
        headset_ = sim::MakeSimHeadset();
        ASSERT_TRUE(bus_->Plug(headset_));
        Pass();
        entryanswers::AdvanceThenAnswer(500);  // the entry's link check connects it
        hs_ = dynamic_cast<CQuenmarkHS6533Device*>(Connected(CMainWnd::kHeadsets));
        ASSERT_NE(hs_, nullptr);
        MakeCurrent(hs_);
        page_ = hs_->GetLightPage();
        ASSERT_NE(page_, nullptr);
    }
    template <typename T>
    T* Child(CQuenmarkUSBDevice* d, const wchar_t* name) {
        return dynamic_cast<T*>(pages::FindInSubtree(d, name));
    }
    // Raises the notification through the paint manager as if the control had sent it; the
    // assertion prints the name so a misspelt control fails visibly instead of being skipped.
    void Notify(CQuenmarkUSBDevice* d, const wchar_t* name, const wchar_t* type) {
        CControlUI* c = pages::FindInSubtree(d, name);
        ASSERT_NE(c, nullptr) << CDuiString(name).ToUtf8();
        pm()->SendNotify(c, type);
    }
    // Reads the profile file from disk on each call, so the result shows what was saved, not the
    // in-memory light state.
    Json::Value ProfileLight(CQuenmarkUSBDevice* d) {
        CJsonFileUtil::ReadState state{};
        const Json::Value root =
            CJsonFileUtil::ReadJsonFileAt(core::ToPath(d->GetProfilePath()), state);
        // Pads and headsets keep their entry first in a file of their own; keyboards at their
        // device index.
        const int index = d->GetDeviceType() == HidKindHeadset ? 0 : d->GetDeviceIndex();
        return root["Device"][static_cast<Json::ArrayIndex>(index)]["LightInfo"];
    }
    // Count of what the simulated headset has received; tests compare it before and after an
    // action to see that something was written.
    std::size_t Writes() { return headset_->Device().ReceivedCount(); }

    // The simulated device on the bus, as opposed to hs_, the window's object that talks to it.
    std::shared_ptr<sim::SimHeadset> headset_;
    CQuenmarkHS6533Device* hs_ = nullptr;
    pages::CLightControlUI* page_ = nullptr;
};

// Runs each case from the same starting state and checks the sync flag, the saved profile field
// and that the headset got a write.
TEST_F(LightingTest, EachControlChangesItsFieldAndSaysWhetherTheDeviceLeavesTheSync) {
    struct Case {
        const char* what;
        std::function<void(LightingTest&)> act;
        const char* key;  // the field, as the profile's "LightInfo" names it
        // The value the profile must hold afterwards.
        int expected;
        // Whether the sync flag, set to 1 before the action, must end at 0.
        bool leavesSync;
    };
    const Case cases[] = {
        {"speed",
         [](LightingTest& t) {
             t.Child<CSliderUI>(t.hs_, L"deng_speed_slider")->SetValue(3);
             t.Notify(t.hs_, L"deng_speed_slider", L"valuechanged");
         },
         "Speed", 3, true},
        {"brightness",
         [](LightingTest& t) {
             t.Child<CSliderUI>(t.hs_, L"deng_light_slider")->SetValue(1);
             t.Notify(t.hs_, L"deng_light_slider", L"valuechanged");
         },
         "Light", 1, true},
        {"multicolour",
         [](LightingTest& t) {
             t.page_->SetMultiColor(1);
             t.Notify(t.hs_, L"deng_7color_check", L"selectchanged");
         },
         "MultiColor", 1, true},
        {"direction",
         [](LightingTest& t) {
             t.page_->SetDirection(0);
             t.Notify(t.hs_, L"deng_FX_Op", L"selectchanged");
         },
         "Fx", 0, true},
        {"mode",
         [](LightingTest& t) {
             t.Child<CComboUI>(t.hs_, L"light_combo_modeSelect")->SelectItem(3, false, false);
             t.Notify(t.hs_, L"light_combo_modeSelect", L"itemselect");
         },
         "SelectItem", 3, true},
        {"preset colour 2", [](LightingTest& t) { t.Notify(t.hs_, L"color_option_2", L"click"); },
         "Red", static_cast<int>((pages::CLightControlUI::GetPresetColor(2) >> 16) & 0xFF), false},
    };
    // Each case starts from Fx 1 and MultiColor 0 so that direction 0 and multicolour 1 are real
    // changes, and with the sync flag at 1 so its clearing can be seen.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LightInfo start = hs_->GetLightInfo();
        start.Fx = 1;
        start.MultiColor = 0;
        hs_->SetLightInfo(start);
        hs_->CommandChannel().m_bLightSync = 1;
        const std::size_t before = Writes();
        c.act(*this);
        // Only the preset-colour case keeps the sync at 1; every control case must clear it.
        EXPECT_EQ(hs_->CommandChannel().m_bLightSync.load() == 0, c.leavesSync);
        EXPECT_EQ(ProfileLight(hs_)[c.key].asInt(), c.expected);
        EXPECT_GT(Writes(), before);  // the configuration went to the headset
    }
}

// The edits clamp and default: empty or non-numeric text becomes 0, "-5" becomes 0, "300" becomes
// 255, and the edit then shows the stored value.
TEST_F(LightingTest, ColourEditsReadEveryTextAsAChannelValueAndShowWhatTheyTook) {
    struct Case {
        const wchar_t* edit;
        const wchar_t* text;
        int value;
        const wchar_t* shown;
    };
    const Case cases[] = {
        {L"deng_edit_G", L"", 0, L"0"},        {L"deng_edit_B", L"300", 255, L"255"},
        {L"deng_edit_R", L"-5", 0, L"0"},      {L"deng_edit_G", L"abc", 0, L"0"},
        {L"deng_edit_R", L"120", 120, L"120"}, {L"deng_edit_B", L"255", 255, L"255"},
    };
    // Distinct channels and multicolour on, so that each edit both changes one channel and is seen
    // to turn multicolour off.
    LightInfo start = hs_->GetLightInfo();
    start.Red = 10;
    start.Green = 20;
    start.Blue = 30;
    start.MultiColor = 1;
    hs_->SetLightInfo(start);
    for (const Case& c : cases) {
        SCOPED_TRACE(CDuiString(c.text).ToUtf8());
        CControlUI* edit = pages::FindInSubtree(hs_, c.edit);
        ASSERT_NE(edit, nullptr);
        edit->SetText(c.text);
        // Set again before each case, since the previous case cleared it.
        hs_->CommandChannel().m_bLightSync = 1;
        // Losing focus is what commits the edit's text.
        Notify(hs_, c.edit, L"killfocus");
        const LightInfo got = hs_->GetLightInfo();
        // Every edit name starts with "deng_edit_", ten characters, so index 10 is the channel
        // letter: R gives 0, G gives 1, B gives 2.
        const int channel = c.edit[10] == L'R' ? 0 : c.edit[10] == L'G' ? 1 : 2;
        const BYTE values[3] = {got.Red, got.Green, got.Blue};
        EXPECT_EQ(values[channel], c.value);
        EXPECT_EQ(edit->GetText(), CDuiString(c.shown));
        EXPECT_EQ(got.MultiColor, 0);
        EXPECT_EQ(page_->GetMultiColor(), 0);
        EXPECT_EQ(hs_->CommandChannel().m_bLightSync.load(), 0);
        // The palette is compared within a few steps to the opaque colour of the stored channels,
        // as it keeps hue, saturation and brightness.
        EXPECT_TRUE(NearColour(page_->GetPaletteColor(),
                               mainwnd::OpaqueArgb(got.Red, got.Green, got.Blue)));
    }
}

TEST_F(LightingTest, PaletteAndPresetColoursDecodeAsArgb) {
    struct Case {
        DWORD argb;
        int r, g, b;
    };
    // The second case has alpha 0x00: the channels still come from bits 16, 8 and 0, so 0x00FF0080
    // gives 255, 0 and 128.
    for (const Case& c : {Case{0xFF102030, 0x10, 0x20, 0x30}, Case{0x00FF0080, 0xFF, 0, 0x80}}) {
        auto* palette = pages::FindInSubtree(hs_, L"deng_Color_Pallet");
        ASSERT_NE(palette, nullptr);
        page_->SetPaletteColor(c.argb);
        Notify(hs_, L"deng_Color_Pallet", L"colorchanged");
        const LightInfo got = hs_->GetLightInfo();
        EXPECT_EQ((std::array<int, 3>{got.Red, got.Green, got.Blue}),
                  (std::array<int, 3>{c.r, c.g, c.b}));
        // The three colour edits are rewritten from the decoded channels, as decimal text.
        EXPECT_EQ(page_->GetColorEditR(), CDuiString(std::to_wstring(c.r)));
        EXPECT_EQ(page_->GetColorEditG(), CDuiString(std::to_wstring(c.g)));
        EXPECT_EQ(page_->GetColorEditB(), CDuiString(std::to_wstring(c.b)));
    }
    // Presets 0 to 9 through their buttons; each stored channel equals the preset's byte, and the
    // palette matches the preset with alpha forced to 0xFF.
    for (int n = 0; n < 10; ++n) {
        Notify(hs_, (L"color_option_" + std::to_wstring(n)).c_str(), L"click");
        const DWORD argb = pages::CLightControlUI::GetPresetColor(n);
        const LightInfo got = hs_->GetLightInfo();
        EXPECT_EQ((std::array<DWORD, 3>{got.Red, got.Green, got.Blue}),
                  (std::array<DWORD, 3>{(argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF}))
            << n;
        EXPECT_TRUE(NearColour(page_->GetPaletteColor(), argb | 0xFF000000u)) << n;
    }
}

// The three keyboard-only entries, called with the headset current, change neither its light state
// nor what was written to it.
TEST_F(LightingTest, KeyboardOnlyCombosDoNothingOnAHeadset) {
    const LightInfo before = hs_->GetLightInfo();
    const std::size_t writes = Writes();
    wnd_->OnLightCustomModeSelected();
    wnd_->OnLightZZCCModeSelected();
    wnd_->FillKeyboardCustomColours(1);
    EXPECT_EQ(hs_->GetLightInfo(), before);
    EXPECT_EQ(Writes(), writes);
}

// Mode 0 is saved first so that the return mode recorded by the event can be checked.
TEST_F(LightingTest, AGameEventShowsItsModeAndTheSameDeviceGetsItsModeBackFiveSecondsAfterTheLast) {
    LightInfo start = hs_->GetLightInfo();
    start.SelectItem = 0;
    hs_->SetLightInfo(start);
    hs_->SaveProfile();
    // (0, 3): shown at once, the mode to return to is 1 (mode 0 reads as 1 for this class).
    Send(Game_Start, 0, 3);
    EXPECT_EQ(hs_->GetLightInfo().SelectItem, 3);
    EXPECT_EQ(hs_->GetLightInfo().OldLedmode, 1);
    EXPECT_EQ(ProfileLight(hs_)["SelectItem"].asInt(), 3);
    // Three seconds of virtual time, short of the five-second restore.
    UiDriver::Advance(3000);
    Send(Game_Kill, 0, 2);  // a second event 3 s later re-arms the restore
    EXPECT_EQ(hs_->GetLightInfo().SelectItem, 2);
    UiDriver::Advance(4000);
    EXPECT_EQ(hs_->GetLightInfo().SelectItem, 2);  // 7 s after the first, 4 s after the second
    // 5.1 s after the second event the restore fires once, back to the return mode 1, and saves it
    // to the profile.
    UiDriver::Advance(1100);
    EXPECT_EQ(hs_->GetLightInfo().SelectItem, 1);
    EXPECT_EQ(ProfileLight(hs_)["SelectItem"].asInt(), 1);
    // Six more seconds without events: the mode stays, so no second restore was left armed.
    UiDriver::Advance(6000);
    EXPECT_EQ(hs_->GetLightInfo().SelectItem, 1);  // one restore only
}

// Each pair has a value outside what the headset accepts, such as (0, modes), one past its last
// mode code, or a negative value on either side.
TEST_F(LightingTest, GameEventsOutsideTheDevicesModesOrClassesChangeNothing) {
    const LightInfo before = hs_->GetLightInfo();
    const int modes = static_cast<int>(hs_->GetModeCodes().size());
    ASSERT_GT(modes, 0);
    for (const auto& [w, l] : {std::pair{3, 1}, std::pair{-1, 1}, std::pair{0, modes},
                               std::pair{1, -1}, std::pair{2, 255}}) {
        Send(Game_End, static_cast<WPARAM>(w), static_cast<LPARAM>(l));
        EXPECT_EQ(hs_->GetLightInfo(), before) << w << " " << l;
    }
    // Running the clock past five seconds shows that no restore was armed either.
    UiDriver::Advance(6000);
    EXPECT_EQ(hs_->GetLightInfo(), before);
}

TEST_F(LightingTest, TheRestoreReturnsTheDeviceThatGotTheEventEvenAfterTheSelectionMoved) {
    // A second headset page, to move the selection to before the restore fires.
    auto* other = AddProductPage<CQuenmarkHS6533Device>(kHeadsetRow);
    ASSERT_NE(other, nullptr);
    LightInfo mine = hs_->GetLightInfo();
    mine.SelectItem = 2;
    hs_->SetLightInfo(mine);
    Send(Game_Death, 2, 4);  // not the keyboard class: its own mode comes back
    EXPECT_EQ(hs_->GetLightInfo().SelectItem, 4);
    // The selection moves after the event and before the timer, so the restore cannot rely on the
    // current device.
    MakeCurrent(other);
    const LightInfo otherBefore = other->GetLightInfo();
    // At 5.1 s the device that got the event returns to mode 2 and the newly selected one is left
    // as it was.
    UiDriver::Advance(5100);
    EXPECT_EQ(hs_->GetLightInfo().SelectItem, 2);
    EXPECT_EQ(other->GetLightInfo(), otherBefore);
}

TEST_F(LightingTest, SoundBandsAndExternalValuesGoToTheFirstConnectedKeyboard) {
    // Two bare keyboards; only the second gets a channel open to the simulated wired keyboard, so
    // the first, listed earlier but closed, must receive nothing.
    auto* closed = AddBareDevice<ListeningKeyboard>(kKeyboardRow, 16);
    auto* open = AddBareDevice<ListeningKeyboard>(kKeyboardRow, 16);
    auto keyboard = sim::MakeSimModelKeyboard();
    ASSERT_TRUE(bus_->Plug(keyboard.wired));
    ASSERT_TRUE(OpenChannel(open, bus_->PathOf(keyboard.wired, 1, 4), false));

    // 2000 bytes read as 500 int32 values: entries 4, 9, 14 and so on are 1000, the rest 400.
    std::vector<std::uint8_t> block(2000, 0);
    for (int i = 0; i < 500; ++i) {
        const std::int32_t v = i % 5 == 4 ? 1000 : 400;
        std::memcpy(&block[static_cast<std::size_t>(i) * 4], &v, 4);
    }
    // Wraps the bytes in a WM_COPYDATA message; dwData carries the kind, 1 for sound bands and 2
    // for external values in these tests.
    auto send = [&](const std::vector<std::uint8_t>& bytes, int kind) {
        COPYDATASTRUCT cds{};
        cds.dwData = static_cast<std::uintptr_t>(kind);
        cds.cbData = static_cast<DWORD>(bytes.size());
        cds.lpData = const_cast<std::uint8_t*>(bytes.data());
        Send(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    };
    send(block, 1);  // bands: (0 + 4 x 400) / 4 = 400
    send(block, 1);  // identical: a quarter, 100
    // The first two blocks are not handed to the keyboard; only the third is.
    EXPECT_EQ(open->audioCalls, 0);
    send(block, 1);  // 25, and handed on
    ASSERT_EQ(open->audioCalls, 1);
    EXPECT_EQ(closed->audioCalls, 0);
    // All 500 levels reach the keyboard: the first 25 are 25 and from index 25 on they are 0.
    ASSERT_EQ(open->audio.size(), 500u);
    EXPECT_EQ(open->audio[0], 25);
    EXPECT_EQ(open->audio[24], 25);
    EXPECT_EQ(open->audio[25], 0);

    // 24 bytes read as six int32 values, the first three 200, 0 and 7, the rest zero; all six
    // reach the open keyboard.
    std::vector<std::uint8_t> values(24, 0);
    const std::int32_t rgb[3] = {200, 0, 7};
    std::memcpy(values.data(), rgb, sizeof(rgb));
    send(values, 2);
    EXPECT_EQ(open->external, (std::vector<int>{200, 0, 7, 0, 0, 0}));
    EXPECT_TRUE(closed->external.empty());
}

TEST_F(LightingTest, TheKeyboardsZoneModeIsStoredAndItsModeChangeKeepsItsOwnExtras) {
    auto* kb = AddProductPage<CQuenmarkKeyboardDevice>(kKeyboardRow);
    ASSERT_NE(kb, nullptr);
    ASSERT_NE(kb->GetLightPage(), nullptr);
    MakeCurrent(kb);
    // CustomGroup 2 and Key1ToF1 1 are set first so the later mode change can be shown to keep
    // them.
    LightInfo start = kb->GetLightInfo();
    start.CustomGroup = 2;
    start.Key1ToF1 = 1;
    kb->SetLightInfo(start);
    auto* zone = Child<CComboUI>(kb, L"light_combo_ZZCCmodeSelect");
    ASSERT_NE(zone, nullptr);
    ASSERT_GT(zone->GetCount(), 1);
    // Sync is set before the zone selection to show that this combo, unlike the mode combo, leaves
    // it alone.
    kb->CommandChannel().m_bLightSync = 1;
    zone->SelectItem(1, false, false);
    Notify(kb, L"light_combo_ZZCCmodeSelect", L"itemselect");
    EXPECT_EQ(kb->GetLightInfo().ZZCCLedMode, 1);
    EXPECT_EQ(ProfileLight(kb)["ZZCCLedMode"].asInt(), 1);
    EXPECT_EQ(kb->CommandChannel().m_bLightSync.load(), 1);  // the zone mode keeps a sync

    auto* modes = Child<CComboUI>(kb, L"light_combo_modeSelect");
    ASSERT_NE(modes, nullptr);
    // Mode 5 changes SelectItem, keeps the custom group, Key1ToF1 and the zone mode 1 chosen
    // above, and clears the sync.
    modes->SelectItem(5, false, false);
    Notify(kb, L"light_combo_modeSelect", L"itemselect");
    const LightInfo got = kb->GetLightInfo();
    EXPECT_EQ(got.SelectItem, 5);
    EXPECT_EQ((std::array<int, 3>{got.CustomGroup, got.Key1ToF1, got.ZZCCLedMode}),
              (std::array<int, 3>{2, 1, 1}));
    EXPECT_EQ(kb->CommandChannel().m_bLightSync.load(), 0);
}

TEST_F(LightingTest, TheLightingSwitchAndTheActiveFlagReachMicePadsAndKeyboardsNotHeadsets) {
    auto* kb = AddBareDevice<ListeningKeyboard>(kKeyboardRow, 16);
    // A bare mouse in row 0 alongside the bare keyboard and the connected headset.
    auto* mouse = AddBareDevice<CQuenmarkUSBDevice>(0, 11);
    // lParam 0 turns lighting off on the keyboard and mouse; the headset stays enabled.
    Send(mainwnd::WM_LIGHT_CONTROL_REQUEST_MSG, 1, 0);
    EXPECT_EQ((std::array<int, 3>{kb->IsLightingEnabled(), mouse->IsLightingEnabled(),
                                  hs_->IsLightingEnabled()}),
              (std::array<int, 3>{0, 0, 1}));
    // lParam 1 turns it back on for both.
    Send(mainwnd::WM_LIGHT_CONTROL_REQUEST_MSG, 1, 1);
    EXPECT_EQ((std::array<int, 2>{kb->IsLightingEnabled(), mouse->IsLightingEnabled()}),
              (std::array<int, 2>{1, 1}));
    // Deactivation clears the active flag on the keyboard and mouse while the headset keeps 1;
    // wParam 1 sets it again.
    Send(WM_ACTIVATE, 0, 0);
    EXPECT_EQ(
        (std::array<int, 3>{kb->IsWindowActive(), mouse->IsWindowActive(), hs_->IsWindowActive()}),
        (std::array<int, 3>{0, 0, 1}));
    Send(WM_ACTIVATE, 1, 0);
    EXPECT_EQ(kb->IsWindowActive(), 1);
}

TEST_F(LightingTest, TheSyncRunsFromWindowInitAndTheDeviceBarsFlagReachesEveryPage) {
    // The worker the window starts at init is already running before the test acts.
    EXPECT_TRUE(wnd_->IsWorkerRunning(8));
    // Passing true sets each light page's same-mode flag; a second call with the device already in
    // sync leaves its flag at 1.
    wnd_->SetSyncModeOnAllDevices(true);
    EXPECT_EQ(page_->GetSameModeFlag(), 1);
    hs_->CommandChannel().m_bLightSync = 1;
    wnd_->SetSyncModeOnAllDevices(true);
    EXPECT_EQ(hs_->CommandChannel().m_bLightSync.load(), 1);
    // Fewer than two entries shown: the pages stop offering it and every device leaves.
    wnd_->SetSyncModeOnAllDevices(false);
    EXPECT_EQ(page_->GetSameModeFlag(), 0);
    EXPECT_EQ(hs_->CommandChannel().m_bLightSync.load(), 0);

    // Captures debug output from here on, so the stop's log line can be checked.
    DebugLines log;
    wnd_->StopWorkerThreads();
    EXPECT_FALSE(wnd_->IsWorkerRunning(8));
    // The worker writes this line when it exits.
    EXPECT_TRUE(log.Has("同步灯光线程设定退出"));
}

TEST_F(LightingTest, AGameEventFromAPeerLightsAKeyboardAndFiveSecondsLaterItsModeReturns) {
    auto* kb = AddProductPage<CQuenmarkKeyboardDevice>(kKeyboardRow);
    ASSERT_NE(kb, nullptr);
    // At least 13 mode codes, so mode 12 from the peer is within range.
    ASSERT_GT(kb->GetModeCodes().size(), 12u);
    MakeCurrent(kb);
    LightInfo start = kb->GetLightInfo();
    start.SelectItem = 0;
    kb->SetLightInfo(start);
    // As the program's socket hands a peer's message to the window.
    ipc::Message event;
    event.name = "Game_Start";
    event.wParam = 0;
    event.lParam = 12;
    // Pumping the queue lets the window handle the peer's message before the checks.
    CMainWnd::DeliverPeerMessage(hwnd(), event);
    msg::PumpMessages();
    // Mode 12 shown and saved, with 1 recorded as the mode to return to, as for the headset's mode
    // 0.
    EXPECT_EQ(kb->GetLightInfo().SelectItem, 12);
    EXPECT_EQ(kb->GetLightInfo().OldLedmode, 1);
    EXPECT_EQ(ProfileLight(kb)["SelectItem"].asInt(), 12);
    // 5.1 s later the keyboard is back on mode 1, in memory and in the profile.
    UiDriver::Advance(5100);
    EXPECT_EQ(kb->GetLightInfo().SelectItem, 1);
    EXPECT_EQ(ProfileLight(kb)["SelectItem"].asInt(), 1);
}

TEST_F(LightingTest, TheCustomColourButtonsAndGroupOfAConnectedKeyboard) {
    auto keyboard = sim::MakeSimModelKeyboard();
    ASSERT_TRUE(bus_->Plug(keyboard.wired));
    // The same connect sequence as SetUp uses for the headset, here bringing up the window's
    // keyboard object.
    Pass();
    entryanswers::AdvanceThenAnswer(500);
    auto* kb = dynamic_cast<CQuenmarkKeyboardDevice*>(Connected(CMainWnd::kKeyboards));
    ASSERT_NE(kb, nullptr);
    MakeCurrent(kb);
    // A known colour, so the bright button can be seen copying it to the LEDs.
    LightInfo light = kb->GetLightInfo();
    light.Red = 30;
    light.Green = 60;
    light.Blue = 90;
    kb->SetLightInfo(light);
    // Cleared so the count checked later holds only the buttons' writes.
    keyboard.device->ClearReceived();
    struct Case {
        const wchar_t* button;
        std::array<int, 3> rgb;
    };
    for (const Case& c : {Case{L"custom_bright_color_btn", {30, 60, 90}},
                          Case{L"custom_off_color_btn", {0, 0, 0}}}) {
        SCOPED_TRACE(CDuiString(c.button).ToUtf8());
        Notify(kb, c.button, L"click");
        // The first and the last LED are checked for each button: the bright button copies the
        // light colour, the off button gives black.
        for (int led : {0, kb->GetLedCount() - 1}) {
            const LedColor got = kb->GetLedColor(static_cast<unsigned>(led));
            EXPECT_EQ((std::array<int, 3>{got.Red, got.Green, got.Blue}), c.rgb) << led;
        }
    }
    EXPECT_GT(keyboard.device->ReceivedCount(), 0u);  // written to the keyboard
    // The custom group: stored in the light state and the profile; the sync flag stays.
    auto* groups = Child<CComboUI>(kb, L"light_combo_custommodeSelect");
    ASSERT_NE(groups, nullptr);
    ASSERT_GT(groups->GetCount(), 1);
    // Sync is set before the group selection to show that the custom group leaves it alone.
    kb->CommandChannel().m_bLightSync = 1;
    groups->SelectItem(1, false, false);
    Notify(kb, L"light_combo_custommodeSelect", L"itemselect");
    EXPECT_EQ(kb->GetLightInfo().CustomGroup, 1);
    EXPECT_EQ(ProfileLight(kb)["CustomGroup"].asInt(), 1);
    EXPECT_EQ(kb->CommandChannel().m_bLightSync.load(), 1);
    // Not a keyboard: nothing.
    MakeCurrent(hs_);
    const auto before = hs_->LedColours();
    wnd_->FillKeyboardCustomColours(1);
    EXPECT_EQ(hs_->LedColours(), before);
}

}  // namespace
