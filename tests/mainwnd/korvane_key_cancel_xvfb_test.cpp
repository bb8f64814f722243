// End to end: the real program on an X display, on a simulated keyboard and mouse that keep their
// memory in state files, driven by clicks and key presses through the X server. A key edited on
// the key page and cancelled is gone: the program's page and picture show the key as it was, the
// profile file holds it as it was, and the next Save to device of another key writes that key
// alone, so the device's memory still holds the cancelled key's own function. On the keyboard
// twice (F11 made a captured Esc, then F12 Play/Pause saved; F8 made Stop, then F7 Mute saved) and
// on the mouse once (one button made Play/Pause, then another Mute saved).
//
// Where to click is learnt from the same main window built in this process, which takes the same
// steps (tests/mainwnd/KorvaneKeysFixture.h).
#include <SDL2/SDL_scancode.h>

#include "platform/input/ScriptedInput.h"
// Last: they bring the X headers (the fixture's own; named here, they also give the test its
// virtual display and the real program's place among the window tests).
#include "tests/mainwnd/KorvaneKeysFixture.h"
#include "tests/support/OnScreen.h"
#include "tests/support/ProgramOnScreen.h"
#include "tests/support/XScreen.h"

namespace mainwndtest {
namespace {

using K = pages::CKeySetControlUI;

constexpr int kPlayRow = 1;
constexpr int kStopRow = 2;
constexpr int kMuteRow = 7;
const std::vector<int> kPlay{0x30, 0xCD, 0x00};
const std::vector<int> kMute{0x30, 0xE2, 0x00};

std::vector<int> BytesOf(const KeyCodeRecord& code) {
    return {code.Kind, code.Value1, code.Value2};
}

class KorvaneKeyCancel : public KorvaneKeys {
protected:
    // Cancel clicked: the program's picture and page show the key as this window shows it, at
    // its own function again (this window's own state is checked first).
    void Cancel(devices::CQuenmarkUSBDevice* d, int key) {
        ASSERT_NO_FATAL_FAILURE(Click(d, L"key_butt_keycancel"));
        K* page = CMainWnd::KeyPageOf(d);
        ASSERT_TRUE(page->GetCurrentAssignment().SameAssignment(DefaultHere(d, key)));
        EXPECT_TRUE(ShowsAsHere(d->GetKeyButton(key)))
            << "the program's picture still names the cancelled edit of key " << key;
        for (const wchar_t* name : {L"keyset_function_combo", L"key_butt_keycancel"}) {
            EXPECT_TRUE(ShowsAsHere(pages::FindInSubtree(d, name)))
                << CDuiString(name).ToUtf8() << " differs from this window's";
        }
    }
    KeyAssignment DefaultHere(devices::CQuenmarkUSBDevice* d, int key) {
        const auto& keys = d->GetDeviceType() == HidKindKeyboard
                               ? static_cast<devices::CQuenmarkKeyboardDevice*>(d)->GetKeyMap()
                               : static_cast<devices::CQuenmarkMouseDevice*>(d)->GetKeyMap();
        return keys[static_cast<std::size_t>(key)].Default;
    }
    // The program's profile of the device's model holds the key at its own function.
    void ExpectProfileKeepsTheDefault(const fs::path& data, int row, int key) {
        Json::Value profile;
        EXPECT_TRUE(WaitFor(
            [&] {
                profile = ProfileOf(data, row);
                return !profile.isNull() && profile["KeyList"][key]["Assignment"] ==
                                                profile["KeyList"][key]["DefaultAssignment"];
            },
            30))
            << "the profile holds key " << key << " as " << profile["KeyList"][key];
    }
    // The program's profile of the device's model comes to hold the key at `assignment`: the
    // program writes the profile after the device took the save.
    void ExpectProfileTakes(const fs::path& data, int row, int key, int assignment) {
        Json::Value profile;
        EXPECT_TRUE(WaitFor(
            [&] {
                profile = ProfileOf(data, row);
                return profile["KeyList"][key]["Assignment"].asInt() == assignment;
            },
            30))
            << "the profile holds key " << key << " as " << profile["KeyList"][key];
    }
    // Save to device clicked; true once the device's memory holds `want` for the key of `code`.
    bool SaveAndWait(devices::CQuenmarkUSBDevice* d, const fs::path& state,
                     const KeyCodeRecord& code, const std::vector<int>& want) {
        Click(d, L"key_butt_prosave");
        return WaitFor([&] { return ReadState(state).KeyEntryOfCode(code) == want; }, 60);
    }
};

TEST_F(KorvaneKeyCancel, ACancelledKeyReachesNeitherTheDeviceNorTheProfileWithTheNextSave) {
    ASSERT_TRUE(fs::exists(onscreen::ProgramPath())) << onscreen::ProgramPath();
    const fs::path devices = WriteKeyboardAndMouseDevices(xdg_.Root());
    ASSERT_FALSE(devices.empty());
    const fs::path keyboardState = xdg_.Root() / "keyboard.json";
    const fs::path mouseState = xdg_.Root() / "mouse.json";
    const fs::path folders = xdg_.Root() / "program";
    const fs::path data = folders / "data";
    onscreen::RunningProgram program(devices, xdg_.Root() / "korvane.log", folders);
    ASSERT_TRUE(program.Started());

    // This process's window on the same devices, without state files, at the program's DPI and
    // window size.
    OpenWindowAsOnTheProgramsDisplay();
    PlugJson(R"({"devices":[{"model":"keyboard","port":1},{"model":"mouse_receiver","port":2}]})");
    Pass();
    const int row = simtables::ModelRowOfIds(0x3738, 186);
    ASSERT_NO_FATAL_FAILURE(ConnectDevicesHere([&] {
        return Keyboard(row) != nullptr && Keyboard(row)->Wire().HasLayout() &&
               ConnectedMouse() != nullptr;
    }));
    devices::CQuenmarkKeyboardDevice* kb = Keyboard(row);
    devices::CQuenmarkMouseDevice* ms = ConnectedMouse();
    ASSERT_TRUE(program.WaitForLog("firmware report: product 186", 60)) << program.Log();
    ASSERT_NO_FATAL_FAILURE(FindProgramWindow());

    // The keyboard, first try: F11 becomes a keyboard key, Esc is captured from this machine's
    // keyboard into it, and the edit is cancelled; F12 becomes Play/Pause, saved to the keyboard.
    ASSERT_NO_FATAL_FAILURE(OpenKeyPage(kb));
    ASSERT_NO_FATAL_FAILURE(ChooseKey(kb, 11));
    ASSERT_NO_FATAL_FAILURE(PickFunction(kb, K::kFunctionKeyboard));
    ASSERT_NO_FATAL_FAILURE(Click(kb, L"keyset_keyboard_text_edit"));
    ASSERT_TRUE(wnd_->IsHookActive());
    // The key goes to the program's window, as the clicked window has the focus on a desktop.
    onscreen::FocusWindow(display_, windowId_);
    // The program has taken the focus once its loop answers a ping sent after the change.
    ASSERT_TRUE(onscreen::PingWindow(display_, windowId_, 1, 30))
        << "the program's window does not answer";
    onscreen::TypeKey(display_, XK_Escape);
    input::ScriptedInput keys;
    ASSERT_TRUE(keys.Tap(SDL_SCANCODE_ESCAPE));
    msg::PumpMessages();
    ASSERT_TRUE(kb->GetKeyMap()[11].Current.SameAssignment(KeyAssignment{11, 0x20, 0, 0x29}));
    ASSERT_TRUE(ShowsAsHere(kb->GetKeyButton(11))) << "the program did not take Esc into F11";
    ASSERT_NO_FATAL_FAILURE(Cancel(kb, 11));
    ExpectProfileKeepsTheDefault(data, row, 11);
    ASSERT_NO_FATAL_FAILURE(SetMedia(kb, 12, kPlayRow));
    ASSERT_TRUE(SaveAndWait(kb, keyboardState, KeyboardDefaultKeyTable[12], kPlay))
        << "Play/Pause did not reach F12";
    EXPECT_EQ(ReadState(keyboardState).KeyEntry(11), BytesOf(KeyboardDefaultKeyTable[11]))
        << "the cancelled Esc reached F11";
    ExpectProfileKeepsTheDefault(data, row, 11);
    ExpectProfileTakes(data, row, 12, 0x30CD00);

    // Second try: F8 becomes Stop and is cancelled; F7 becomes Mute, saved.
    ASSERT_NO_FATAL_FAILURE(SetMedia(kb, 8, kStopRow));
    ASSERT_TRUE(ShowsAsHere(kb->GetKeyButton(8))) << "the program did not take Stop into F8";
    ASSERT_NO_FATAL_FAILURE(Cancel(kb, 8));
    ASSERT_NO_FATAL_FAILURE(SetMedia(kb, 7, kMuteRow));
    ASSERT_TRUE(SaveAndWait(kb, keyboardState, KeyboardDefaultKeyTable[7], kMute))
        << "Mute did not reach F7";
    EXPECT_EQ(ReadState(keyboardState).KeyEntry(8), BytesOf(KeyboardDefaultKeyTable[8]))
        << "the cancelled Stop reached F8";
    EXPECT_EQ(ReadState(keyboardState).KeyEntry(12), kPlay);
    ExpectProfileKeepsTheDefault(data, row, 8);
    ExpectProfileTakes(data, row, 7, 0x30E200);

    // The mouse: its forward button becomes Play/Pause and is cancelled; its back button becomes
    // Mute, saved to the mouse.
    const int mouseRow = ms->GetTableIndex();
    ASSERT_NO_FATAL_FAILURE(OpenKeyPage(ms));
    ASSERT_NO_FATAL_FAILURE(SetMedia(ms, 3, kPlayRow));
    ASSERT_TRUE(ShowsAsHere(ms->GetKeyButton(3))) << "the program did not take Play/Pause";
    ASSERT_NO_FATAL_FAILURE(Cancel(ms, 3));
    ASSERT_NO_FATAL_FAILURE(SetMedia(ms, 4, kMuteRow));
    ASSERT_TRUE(SaveAndWait(ms, mouseState, MouseDefaultKeyTable[4], kMute))
        << "Mute did not reach the back button";
    EXPECT_EQ(ReadState(mouseState).KeyEntryOfCode(MouseDefaultKeyTable[3]),
              BytesOf(MouseDefaultKeyTable[3]))
        << "the cancelled Play/Pause reached the forward button";
    ExpectProfileKeepsTheDefault(data, mouseRow, 3);
    ExpectProfileTakes(data, mouseRow, 4, 0x30E200);
    onscreen::SavePng(xscreen::Grab(display_, window_),
                      onscreen::ShotPath("MAINWND_SHOTS", "program_key_cancel_mouse.png"));
    EXPECT_TRUE(program.Stop()) << program.Log();
}

}  // namespace
}  // namespace mainwndtest
