// Every part of a profile goes to the device from the profile switched to, whatever state the
// same part of the profile left was in. Two profiles of one device, the window's own keyboard (on
// its cable and behind its receiver), mouse, mouse pad or headset on simulated devices, are given
// each pair of the states a part can be in: a keyboard's light in its custom mode or not (off, or
// a moving mode) with its own custom colours either way, a key given a macro, another macro, a
// plain key or its own; a mouse's light the same, its back button likewise, its third resolution
// stage on or off; a pad's and a headset's light off or moving. Whatever the row, each profile
// keeps options of its own: a keyboard's system settings and dual functions, a mouse's settings
// and report rate, a headset's audio settings and custom equalisers. Each profile's whole write
// by a connection (a new start with its file marked, from device memory made nonsense first) says
// what the device holds of it. Then the switch, both ways, and a replug after each: every
// profile's file keeps its own parts, the device holds what the selected one's whole write gives
// it, its page shows the selected one's options, and nothing is said. A keyboard whose custom
// mode is chosen afterwards shows the colours of its profile, not those the other profile left in
// it. A profile whose file lacks those parts altogether is written as its whole write writes it,
// nothing of the other profile.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devices/MacroBlock.h"
#include "tests/mainwnd/SwitchFixture.h"
#include "tests/support/MacroFiles.h"

namespace mainwndtest {
namespace {

using namespace switching;

enum class Light { Custom, Moving, Off };
enum class Key { Own, Plain, MacroA, MacroB };

// What a row gives one profile.
struct State {
    Light light;
    Key key;
    bool thirdStageOn = true;  // a mouse's
};

struct Row {
    const char* what;
    State first, second;
};

class SwitchParts : public SwitchFixture {
public:
    void SetUp() override {
        SwitchFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // Two macros of the device's folder, which either profile's key may name.
        const std::filesystem::path folder = core::ToPath(dev_->GetUserDataDir());
        for (std::size_t i = 0; i < 2; ++i) {
            std::vector<MacroEvent> presses;
            for (int k = 0; k < 2 + static_cast<int>(i) * 2; ++k) {
                MacroEvent m{};
                m.Type = static_cast<BYTE>(10 | (k % 2 == 0 ? 0x80 : 0));
                m.Code = static_cast<BYTE>(0x04 + i);
                m.SetDelay(20);
                presses.push_back(m);
            }
            ASSERT_TRUE(testmacros::WriteMacroEvents(folder, i, presses));
        }
        ASSERT_TRUE(testmacros::WriteMacroList(folder, {"Macro#1", "Macro#2"}));
        dev_->LoadConfigFiles();
        ASSERT_NO_FATAL_FAILURE(CopyTheProfile());
    }

    // The macro block too, while the selected profile's key names a macro: the key table then
    // points into it.
    std::vector<std::uint8_t> Held() override {
        std::vector<std::uint8_t> held = SwitchFixture::Held();
        const int selected = Selected();
        if (!HasKeys() || selected < 0 || !UsesMacro(Parts(selected))) {
            return held;
        }
        const std::vector<std::uint8_t> macros = memory_->Memory().macros;
        const std::size_t size =
            macros.size() >= 4 ? std::min<std::size_t>(macros[2] | macros[3] << 8, macros.size())
                               : 0;
        held.insert(held.end(), macros.begin(), macros.begin() + static_cast<std::ptrdiff_t>(size));
        return held;
    }
    bool UsesMacro(const Json::Value& parts) {
        const int key = Keyboard() ? kKeyboardKey : kMouseButton;
        return (parts["KeyList"][key]["Assignment"].asInt() >> 16) == kKeyTypeMacro;
    }

    int ModeIndex(Light light) {
        if (light == Light::Custom) {
            return kCustomLightMode;
        }
        const CDuiString name = light == Light::Off ? L"light_mode_off" : L"light_mode_breathing";
        const std::vector<CDuiString>& names = dev_->GetDefaultLightNames();
        const auto at = std::find(names.begin(), names.end(), name);
        EXPECT_NE(at, names.end()) << name.ToUtf8();
        return static_cast<int>(at - names.begin());
    }

    // Profile i takes the state, and is held by the device.
    void Give(int i, const State& s) {
        if (Selected() != i) {
            ASSERT_NO_FATAL_FAILURE(Choose(i));
            ASSERT_TRUE(told_.empty());
        }
        MakeCurrent(dev_);
        // Each profile keeps options of its own whatever the row.
        GiveOptions(i);
        dev_->GetLightPage()->SetMode(ModeIndex(s.light));
        wnd_->OnLightModeSelected();
        // Brightness and red differ whatever the mode.
        LightInfo light = LightOf(dev_);
        light.Light = static_cast<BYTE>(i == 0 ? 3 : 1);
        light.Red = static_cast<BYTE>(i == 0 ? 0x40 : 0x80);
        dev_->SetLightInfo(light);
        if (auto* ms = dynamic_cast<CQuenmarkMouseDevice*>(dev_)) {
            std::vector<DpiStage> stages = ms->GetDpiStages();
            ASSERT_GE(stages.size(), 3u);
            stages[0].StageDPIX = stages[0].StageDPIY = static_cast<WORD>(i == 0 ? 800 : 1200);
            stages[2].StageActive = s.thirdStageOn ? 1 : 0;
            ms->SetDpiStages(stages);
        }
        ASSERT_EQ(
            dev_->WriteDeviceSettings(0, 0, 1, mainwnd::ScreenWidth(), mainwnd::ScreenHeight()),
            cmd::kResultOk);
        if (auto* kb = dynamic_cast<CQuenmarkKeyboardDevice*>(dev_)) {
            // Its own colours, in the profile only: its whole write below gives them to the
            // keyboard.
            std::vector<LedColor> leds = kb->Profile().GetLightColorInfo(0, kb->GetLedCount());
            ASSERT_FALSE(leds.empty());
            leds[0] = LedColor{static_cast<BYTE>(i == 0 ? 0x12 : 0x65), 0x34,
                               static_cast<BYTE>(i == 0 ? 0x56 : 0x21), 0xFF};
            kb->Profile().SetLightColorInfo(leds, 0);
        }
        dev_->SaveProfile();
        if (HasKeys()) {
            auto* kb = dynamic_cast<CQuenmarkKeyboardDevice*>(dev_);
            auto* ms = dynamic_cast<CQuenmarkMouseDevice*>(dev_);
            std::vector<KeyAssignmentEntry> keys =
                kb != nullptr ? kb->GetKeyMap() : ms->GetKeyMap();
            const int key = Keyboard() ? kKeyboardKey : kMouseButton;
            KeyAssignment& a = keys[key].Current;
            switch (s.key) {
                case Key::Own:
                    a = keys[key].Default;
                    break;
                case Key::Plain:
                    a = Keyboard() ? keys[key + 1].Default : kPlay;
                    break;
                case Key::MacroA:
                case Key::MacroB:
                    a = KeyAssignment{static_cast<WORD>(key), kKeyTypeMacro,
                                      static_cast<BYTE>(s.key == Key::MacroA ? 0 : 1), 0};
                    break;
            }
            a.KeyIndex = static_cast<WORD>(key);
            const devices::KeyTableWrite w =
                kb != nullptr ? kb->WriteKeyList(0, keys) : ms->WriteKeyList(0, keys);
            ASSERT_TRUE(w.Whole());
        }
    }

    // What profile i's whole write leaves in the device: a new start with profile i selected and
    // marked in its file (as a program ended in a switch to it leaves them), on a device whose
    // colours, keys and macros are nonsense (a keyboard's settings block too), so that a part the
    // write leaves out shows.
    void Reference(int i) {
        const std::filesystem::path folder = core::ToPath(dev_->GetUserDataDir());
        const std::string id = ids_[i];
        const int position = Position(i);
        ASSERT_GE(position, 0);
        const bool keyboard = Keyboard();
        ASSERT_NO_FATAL_FAILURE(Restart([&] {
            Json::Value list =
                CJsonFileUtil::ReadJsonFile(core::FromPath(folder / "ProfileList.ini"));
            list["profileselect"] = position;
            ASSERT_TRUE(CJsonFileUtil::WriteJsonFileAt(folder / "ProfileList.ini", list));
            Json::Value profile =
                CJsonFileUtil::ReadJsonFile(core::FromPath(folder / (id + ".Json")));
            profile["Device"][0u]["KeysUnknown"] = 2;
            ASSERT_TRUE(CJsonFileUtil::WriteJsonFileAt(folder / (id + ".Json"), profile));
            memory_->EditMemory([keyboard](sim::SimCommandMemory& m) {
                std::fill(m.colours.begin(), m.colours.end(), 0x5A);
                std::fill(m.keys.begin(), m.keys.end(), 0x5A);
                std::fill(m.macros.begin(), m.macros.end(), 0x5A);
                if (keyboard) {
                    std::fill(m.settings.begin(), m.settings.end(), 0x5A);
                }
            });
        }));
        ASSERT_EQ(Selected(), i);
        ASSERT_TRUE(dev_->HoldsProfile()) << "the connection did not give profile " << i;
        ASSERT_FALSE(Entry(i).isMember("KeysUnknown"));
        held_[i] = Held();
        parts_[i] = Parts(i);
    }

    // Profile i's file without the parts a connection or a switch writes from it besides its
    // keys (the light, the custom colours, the stages and options).
    void StripParts(int i) {
        const std::filesystem::path file =
            core::ToPath(dev_->GetUserDataDir()) / (ids_[i] + ".Json");
        Json::Value profile = CJsonFileUtil::ReadJsonFile(core::FromPath(file));
        Json::Value& entry = profile["Device"][0u];
        for (const char* name :
             {"LightInfo", "CustomLightMode", "SystemStages", "DualFunction", "DPIStages"}) {
            entry.removeMember(name);
        }
        ASSERT_TRUE(CJsonFileUtil::WriteJsonFileAt(file, profile));
    }

    // The user chooses the keyboard's custom mode on its lighting page: the colours shown and
    // stored are those of the profile selected.
    void ExpectTheCustomModeShowsItsOwnColours() {
        auto* kb = static_cast<CQuenmarkKeyboardDevice*>(dev_);
        const int selected = Selected();
        MakeCurrent(kb);
        kb->GetLightPage()->SetMode(kCustomLightMode);
        wnd_->OnLightModeSelected();
        EXPECT_EQ(Entry(selected)["CustomLightMode"], parts_[selected]["CustomLightMode"])
            << "profile " << selected << " took another's custom colours";
        const LedColor shown = kb->GetLedColor(0);
        const std::vector<LedColor> own = kb->Profile().GetLightColorInfo(0, kb->GetLedCount());
        EXPECT_EQ(shown.Red, selected == 0 ? 0x12 : 0x65);
        EXPECT_EQ(shown.Blue, selected == 0 ? 0x56 : 0x21);
        EXPECT_EQ(own[0].Red, shown.Red);
    }

    // The row's states given to the two profiles, each's whole write taken for reference, then
    // the switch both ways with a replug after each; a keyboard's custom mode chosen afterwards
    // in each.
    void SwitchEachWay(const Row& row) {
        SCOPED_TRACE(row.what);
        ASSERT_NO_FATAL_FAILURE(Give(0, row.first));
        ASSERT_NO_FATAL_FAILURE(Give(1, row.second));
        ASSERT_NO_FATAL_FAILURE(Reference(0));
        ASSERT_NO_FATAL_FAILURE(Reference(1));
        ASSERT_NE(held_[0], held_[1]);
        for (int to : {0, 1}) {
            SCOPED_TRACE("to profile " + std::to_string(to));
            ASSERT_NO_FATAL_FAILURE(Choose(to));
            EXPECT_TRUE(told_.empty()) << "a switch taken whole says nothing";
            ExpectEachProfileHeldWhereItBelongs();
            ASSERT_TRUE(bus_->Unplug(hid_));
            ASSERT_NO_FATAL_FAILURE(Back(Leave::Pulled));
            SCOPED_TRACE("after a replug");
            ExpectEachProfileHeldWhereItBelongs();
        }
        if (Keyboard()) {
            for (int to : {0, 1}) {
                SCOPED_TRACE("the custom mode chosen in profile " + std::to_string(to));
                ASSERT_NO_FATAL_FAILURE(Choose(to));
                ExpectTheCustomModeShowsItsOwnColours();
            }
        }
    }

    std::vector<Row> Rows() {
        if (Keyboard()) {
            return {
                {"custom with a macro key / moving with a plain key",
                 {Light::Custom, Key::MacroA},
                 {Light::Moving, Key::Plain}},
                {"off with a plain key / custom with a macro key",
                 {Light::Off, Key::Plain},
                 {Light::Custom, Key::MacroA}},
                {"custom with a macro / custom with another macro",
                 {Light::Custom, Key::MacroA},
                 {Light::Custom, Key::MacroB}},
                {"moving with its own key / off with a plain key",
                 {Light::Moving, Key::Own},
                 {Light::Off, Key::Plain}},
            };
        }
        if (GetParam() == Kind::Mouse) {
            return {
                {"moving, a macro, third stage on / off, a plain key, third stage off",
                 {Light::Moving, Key::MacroA, true},
                 {Light::Off, Key::Plain, false}},
                {"off, its own key, third stage off / moving, a macro, third stage on",
                 {Light::Off, Key::Own, false},
                 {Light::Moving, Key::MacroA, true}},
                {"a macro / another macro",
                 {Light::Moving, Key::MacroA, true},
                 {Light::Moving, Key::MacroB, true}},
            };
        }
        return {
            {"moving / off", {Light::Moving, Key::Own}, {Light::Off, Key::Own}},
            {"off / moving", {Light::Off, Key::Own}, {Light::Moving, Key::Own}},
            {"moving / moving", {Light::Moving, Key::Own}, {Light::Moving, Key::Own}},
        };
    }
};

// The rows of states in two halves, each a test of its own: a row costs two new starts of the
// window, and a whole table of them on a loaded machine took longer than a test may.
TEST_P(SwitchParts, EachPartGoesFromTheProfileSwitchedToWhateverTheOtherHeld) {
    const std::vector<Row> rows = Rows();
    for (std::size_t i = 0; i < rows.size() / 2; ++i) {
        ASSERT_NO_FATAL_FAILURE(SwitchEachWay(rows[i]));
    }
}

TEST_P(SwitchParts, EachPartGoesFromTheProfileSwitchedToWhateverTheOtherHeldInTheOtherStates) {
    const std::vector<Row> rows = Rows();
    for (std::size_t i = rows.size() / 2; i < rows.size(); ++i) {
        ASSERT_NO_FATAL_FAILURE(SwitchEachWay(rows[i]));
    }
}

// Parts the profile switched to does not hold at all (a file written by hand or by an older
// program): the switch writes what its whole write writes of it, nothing of the other profile.
TEST_P(SwitchParts, PartsTheProfileSwitchedToLacksComeFromItsWholeWriteNotFromTheOther) {
    ASSERT_NO_FATAL_FAILURE(Give(0, Rows().front().first));
    ASSERT_NO_FATAL_FAILURE(Give(1, Rows().front().second));
    ASSERT_NO_FATAL_FAILURE(StripParts(0));
    ASSERT_NO_FATAL_FAILURE(Reference(0));
    ASSERT_NO_FATAL_FAILURE(Reference(1));
    // Its connection read them back: they go again.
    ASSERT_NO_FATAL_FAILURE(StripParts(0));
    ASSERT_NO_FATAL_FAILURE(Choose(0));
    EXPECT_TRUE(told_.empty());
    EXPECT_EQ(Held(), held_[0]) << "the device holds parts of the other profile";
    EXPECT_TRUE(dev_->HoldsProfile());
    EXPECT_FALSE(Entry(0).isMember("KeysUnknown"));
}

// A part the device did not take leaves the profile's file marked, and the device is given the
// whole profile at its next connection; a connection that cannot give it says so once, naming the
// device and the profile, and a later one that can says nothing. Each way a key device may not take
// its key table: its macros refused, its macros too large for its memory, its key table refused;
// each met in a switch, and in a connection that writes the profile whole after a switch the
// device refused. Then the profile's own file lost or damaged while the device's state is unknown:
// the file made again says so at once, however the program ends next.
TEST_P(SwitchParts, WhatTheDeviceDidNotTakeKeepsTheProfileMarkedUntilAConnectionGivesIt) {
    const std::filesystem::path folder = core::ToPath(dev_->GetUserDataDir());
    ASSERT_NO_FATAL_FAILURE(Give(0, {Light::Moving, Key::MacroA}));
    ASSERT_NO_FATAL_FAILURE(Give(1, {Light::Off, Key::Plain}));
    // The macro the first profile's key names, and one too large for the device's memory.
    std::vector<MacroEvent> small, large;
    {
        MacroEvent m{};
        m.Type = 10 | 0x80;
        m.Code = 0x04;
        m.SetDelay(20);
        small.assign(2, m);
        const std::size_t capacity = std::size_t{memory_->Memory().info[6]} * 128;
        large.assign(capacity / 4 + 8, m);
    }
    ASSERT_TRUE(testmacros::WriteMacroEvents(folder, 0, small));
    enum class Miss { MacrosRefused, MacrosTooLarge, KeysRefused };
    struct Case {
        const char* what;
        Miss miss;
        bool inSwitch;  // else in the connection after a switch whose settings were refused
    };
    std::vector<Case> cases;
    if (HasKeys()) {
        for (bool inSwitch : {true, false}) {
            cases.push_back({"macros refused", Miss::MacrosRefused, inSwitch});
            cases.push_back({"macros too large", Miss::MacrosTooLarge, inSwitch});
            cases.push_back({"key table refused", Miss::KeysRefused, inSwitch});
        }
    }
    auto miss = [&](Miss m) {
        switch (m) {
            case Miss::MacrosRefused:
                memory_->InjectFault(sim::SimCommandFault::StatusError, 1000, cmd::kOpWriteMacros);
                break;
            case Miss::MacrosTooLarge:
                ASSERT_TRUE(testmacros::WriteMacroEvents(folder, 0, large));
                break;
            case Miss::KeysRefused:
                memory_->InjectFault(sim::SimCommandFault::StatusError, 1000,
                                     cmd::kOpWriteKeyAssignments);
                break;
        }
    };
    // What a connection that cannot give the profile says: macros too large, by how many actions
    // (a block holds 16 bytes of header and 6 per macro besides its events, 4 bytes each).
    auto notOnDevice = [&](Miss m) {
        const int capacity = memory_->Memory().info[6] * 128;
        const int tooMany = (16 + 6 + static_cast<int>(large.size()) * 4 - capacity + 3) / 4;
        return m == Miss::MacrosTooLarge ? NotOnDeviceTooLargeNotice(dev_, tooMany)
                                         : NotOnDeviceNotice(dev_);
    };
    auto mend = [&] {
        memory_->ClearFaults();
        ASSERT_TRUE(testmacros::WriteMacroEvents(folder, 0, small));
    };
    // Plugged again: the notices the connection gave, in order.
    auto replug = [&]() -> std::vector<std::wstring> {
        memory_->WaitIdle();
        pagetest::BoxWatch boxes(hwnd());
        EXPECT_TRUE(bus_->Unplug(hid_));
        Pass();
        EXPECT_TRUE(bus_->Plug(hid_));
        Pass();
        memory_->ClearReceived();
        AwaitConnection();
        // A notice is posted by the connection; it has been shown once the window is idle.
        for (int i = 0; i < 20; ++i) {
            msg::PumpMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return boxes.Texts();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (c.inSwitch ? ", in a switch" : ", in a connection"));
        if (Selected() != 1) {
            ASSERT_NO_FATAL_FAILURE(Choose(1));
        }
        ASSERT_TRUE(dev_->HoldsProfile());
        if (c.inSwitch) {
            ASSERT_NO_FATAL_FAILURE(miss(c.miss));
            ASSERT_NO_FATAL_FAILURE(Choose(0));
            EXPECT_FALSE(told_.empty()) << "the switch says what the device did not take";
        } else {
            memory_->InjectFault(sim::SimCommandFault::StatusError, 1, cmd::kOpWriteConfig);
            ASSERT_NO_FATAL_FAILURE(Choose(0));
            memory_->ClearFaults();
            EXPECT_FALSE(told_.empty());
            ASSERT_NO_FATAL_FAILURE(miss(c.miss));
            EXPECT_EQ(replug(), (std::vector<std::wstring>{notOnDevice(c.miss)}))
                << "the connection that could not give the profile says so";
        }
        EXPECT_FALSE(dev_->HoldsProfile());
        EXPECT_EQ(Entry(0)["KeysUnknown"], Json::Value(2)) << "the profile's file is not marked";
        // Once: a connection that cannot give it either says nothing more.
        EXPECT_EQ(replug(), c.inSwitch ? std::vector<std::wstring>{notOnDevice(c.miss)}
                                       : std::vector<std::wstring>{});
        EXPECT_EQ(replug(), std::vector<std::wstring>{});
        EXPECT_FALSE(dev_->HoldsProfile());
        EXPECT_EQ(Entry(0)["KeysUnknown"], Json::Value(2));
        // A connection that gives it: the mark goes, and nothing is said.
        ASSERT_NO_FATAL_FAILURE(mend());
        EXPECT_EQ(replug(), std::vector<std::wstring>{});
        EXPECT_TRUE(dev_->HoldsProfile());
        EXPECT_FALSE(Entry(0).isMember("KeysUnknown"));
    }

    // The file of the profile whose device state is unknown lost, or damaged, meanwhile.
    for (bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "its file damaged" : "its file lost");
        if (Selected() != 1) {
            ASSERT_NO_FATAL_FAILURE(Choose(1));
        }
        memory_->InjectFault(sim::SimCommandFault::StatusError, 1000, cmd::kOpWriteConfig);
        ASSERT_NO_FATAL_FAILURE(Choose(0));
        ASSERT_FALSE(dev_->HoldsProfile());
        const std::filesystem::path file = folder / (ids_[0] + ".Json");
        std::error_code ec;
        std::filesystem::remove(file, ec);
        if (damaged) {
            ASSERT_TRUE(core::WriteFileAtomic(file, "{ not json"));
        }
        // Connected again, the device still refusing: nothing else saves the profile.
        replug();
        EXPECT_EQ(Entry(0)["KeysUnknown"], Json::Value(2)) << "the file made again is not marked";
        ASSERT_NO_FATAL_FAILURE(mend());
        replug();
        EXPECT_TRUE(dev_->HoldsProfile());
        EXPECT_FALSE(Entry(0).isMember("KeysUnknown"));
    }
}

// A switch the device leaves says one message once its writes are done, naming the device and
// the parts it did not take, whatever the window handles afterwards. The device pulled (or out of
// its receiver's reach) at the settings write and back only once the switch has ended: the
// message is shown, naming it, and its return gives it the profile silently. Out of reach and
// back after three link questions while the message is open, so that its connection gives it the
// profile meanwhile: the one message still comes, and nothing after it.
TEST_P(SwitchParts, ASwitchsNoticeNamesTheDeviceOnceWhateverComesAfterIt) {
    ASSERT_NO_FATAL_FAILURE(Give(0, {Light::Moving, Key::MacroA}));
    ASSERT_NO_FATAL_FAILURE(Give(1, {Light::Off, Key::Plain}));
    // The message of the parts not taken, up to the device's name.
    const std::wstring sentence = Filled(L"profile_apply_failed_text", NameOf(dev_), L"");
    const std::wstring start =
        sentence.substr(0, sentence.find(NameOf(dev_)) + NameOf(dev_).size());
    auto namesTheDevice = [&start](const std::wstring& text) {
        return text.compare(0, start.size(), start) == 0;
    };
    std::vector<Leave> ways = {Leave::Pulled};
    if (Receiver()) {
        ways.push_back(Leave::OutOfReach);
    }
    for (Leave how : ways) {
        SCOPED_TRACE(how == Leave::Pulled ? "pulled, back after the switch"
                                          : "out of reach, back after the switch");
        if (Selected() != 1) {
            ASSERT_NO_FATAL_FAILURE(Choose(1));
        }
        ASSERT_NO_FATAL_FAILURE(LeaveAt(how, cmd::kOpWriteConfig));
        ASSERT_NO_FATAL_FAILURE(Choose(0));
        const std::vector<std::wstring> seen = told_;
        // One message: the parts not taken, naming the device.
        ASSERT_EQ(seen.size(), 1u)
            << "a switch the device did not take says " << testing::PrintToString(seen);
        EXPECT_TRUE(namesTheDevice(seen[0])) << CDuiString(seen[0]).ToUtf8();
        {
            pagetest::BoxWatch boxes(hwnd());
            ASSERT_NO_FATAL_FAILURE(Back(how));
            EXPECT_EQ(boxes.Texts(), std::vector<std::wstring>{}) << "its return says something";
        }
        EXPECT_TRUE(dev_->HoldsProfile());
        EXPECT_FALSE(Entry(0).isMember("KeysUnknown"));
    }
    if (!Receiver()) {
        return;
    }
    SCOPED_TRACE("out of reach, back while the switch's first message is open");
    ASSERT_NO_FATAL_FAILURE(Choose(1));
    // Out of reach from the settings write on; back after three link questions.
    sim::SimCommandReceiver& receiver = pair_.Receiver();
    ASSERT_NO_FATAL_FAILURE(LeaveAt(Leave::OutOfReach, cmd::kOpWriteConfig));
    receiver.SetUnplugHook([&receiver] { receiver.LoseLinkAfter(0, 3); });
    std::vector<std::wstring> seen;
    bool heldWhileOpen = false;
    std::unique_ptr<pagetest::BoxWatch> later;
    // The first message is read while the window goes on: the device comes back, and its
    // connection gives it the profile. Whatever opens after it is recorded too.
    pagetest::ConfirmBoxWhenIdle(hwnd(), seen, [&] {
        for (int i = 0; i < 30 && !dev_->HoldsProfile(); ++i) {
            entryanswers::AdvanceThenAnswer(devices::CDeviceOptionUI::kReceiverWatchMs);
        }
        heldWhileOpen = dev_->HoldsProfile();
        later = std::make_unique<pagetest::BoxWatch>(hwnd());
    });
    MakeCurrent(dev_);
    auto* combo = static_cast<CComboUI*>(
        pages::FindInSubtree(dev_, L"device_profile_combo")->GetInterface(L"Combo"));
    ASSERT_TRUE(combo->SelectItem(Position(0)));
    UiDriver::Advance(CMainWnd::kApplyProfileDelayMs);
    msg::PumpMessages();
    ASSERT_TRUE(later != nullptr) << "the switch said nothing";
    for (const std::wstring& t : later->Texts()) {
        seen.push_back(t);
    }
    later.reset();
    // One message, the parts the device lacked, naming it, though its connection gave it the
    // profile while the message was read; nothing after it.
    ASSERT_EQ(seen.size(), 1u) << testing::PrintToString(seen);
    EXPECT_TRUE(namesTheDevice(seen[0])) << CDuiString(seen[0]).ToUtf8();
    EXPECT_TRUE(heldWhileOpen) << "the device did not come back while the message was open";
    EXPECT_TRUE(dev_->HoldsProfile());
    EXPECT_FALSE(Entry(0).isMember("KeysUnknown"));
    EXPECT_EQ(Selected(), 0);
}

INSTANTIATE_TEST_SUITE_P(Devices, SwitchParts,
                         ::testing::Values(Kind::KeyboardCable, Kind::KeyboardReceiver, Kind::Mouse,
                                           Kind::Pad, Kind::Headset),
                         KindName);

}  // namespace
}  // namespace mainwndtest
