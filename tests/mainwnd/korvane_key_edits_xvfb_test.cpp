// End to end: the real program on an X display, on a simulated keyboard and mouse that keep their
// memory in state files, driven by clicks through the X server. A key edit neither applied nor
// saved reaches neither the device nor the profile by another way:
// - the mouse's forward button made Stop, then its report rate set to 500 Hz: the profile file and
//   the mouse's memory take the rate and keep the forward button;
// - the keyboard's F10 made Macro#2 and left pending while Macro#1 is deleted: the keyboard's
//   memory and the profile file never get F10 = Macro#2, and the edit can still be cancelled;
// - Menu -> Exit (the mouse's edit still pending) and a new start: the page shows what the mouse
//   holds, Apply and Save to device grey; the game-mode button made Volume up and saved to the
//   device: the mouse's memory holds that one change.
//
// Where to click is learnt from the same main window built in this process, which takes the same
// steps (tests/mainwnd/KorvaneKeysFixture.h).
#include "platform/core/Paths.h"
#include "tests/support/MacroFiles.h"
// Last: they bring the X headers (the fixture's own; named here, they also give the test its
// virtual display and the real program's place among the window tests).
#include "tests/mainwnd/KorvaneKeysFixture.h"
#include "tests/support/OnScreen.h"
#include "tests/support/ProgramOnScreen.h"
#include "tests/support/XScreen.h"

namespace mainwndtest {
namespace {

using K = pages::CKeySetControlUI;

constexpr int kStopRow = 2;
constexpr int kVolumeUpRow = 6;
constexpr int kReportRate500 = 2;  // the option and the code the mouse's page holds
constexpr int kForward = 3;
constexpr int kGameMode = 8;
constexpr int kF10 = 10;

std::vector<int> BytesOf(const KeyCodeRecord& code) {
    return {code.Kind, code.Value1, code.Value2};
}

int Packed(const KeyCodeRecord& code) {
    return (code.Kind << 16) | (code.Value1 << 8) | code.Value2;
}

// Two macros of four key events each, as the keyboard's macro page lists them.
void WriteTwoMacros(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::vector<MacroEvent> presses;
    for (int k = 0; k < 4; ++k) {
        MacroEvent m{};
        m.Type = static_cast<BYTE>(10 | (k % 2 == 0 ? 0x80 : 0));
        m.Code = 0x04;
        m.SetDelay(20);
        presses.push_back(m);
    }
    for (std::size_t i = 0; i < 2; ++i) {
        ASSERT_TRUE(testmacros::WriteMacroEvents(folder, i, presses));
    }
    ASSERT_TRUE(testmacros::WriteMacroList(folder, {"Macro#1", "Macro#2"}));
}

class KorvaneKeyEdits : public KorvaneKeys {
protected:
    // This window anew on the devices plugged here, once its keyboard and mouse are connected.
    void ConnectHere(int row) {
        ASSERT_NO_FATAL_FAILURE(ConnectDevicesHere([&] {
            return Keyboard(row) != nullptr && Keyboard(row)->Wire().HasLayout() &&
                   ConnectedMouse() != nullptr;
        }));
    }
    // The program's page shows the control as this window does (enabled or grey alike).
    void ExpectShownAsHere(devices::CQuenmarkUSBDevice* d, const wchar_t* name) {
        CControlUI* c = pages::FindInSubtree(d, name);
        ASSERT_NE(c, nullptr) << CDuiString(name).ToUtf8();
        ASSERT_NO_FATAL_FAILURE(ScrollIntoSight(c));
        EXPECT_TRUE(ShowsAsHere(c)) << CDuiString(name).ToUtf8() << " differs from this window's";
    }
    // Menu -> Exit in the program's window; true once the program ended by itself.
    bool ExitThroughTheMenu(onscreen::RunningProgram& program) {
        CControlUI* button = pm()->FindControl(L"menubtn");
        if (!ShowsAsHere(button)) {
            ADD_FAILURE() << "the program does not show its menu button" << Shot("no_menu_button");
            return false;
        }
        ClickScreen(OnScreen(button));
        std::vector<RECT> menus;
        if (!WaitFor([&] { return !(menus = onscreen::ShownPopups(display_)).empty(); }, 10)) {
            ADD_FAILURE() << "the menu did not open" << Shot("no_menu");
            return false;
        }
        // The third of its three items, 30 pixels high each between 4-pixel insets, clicked once
        // the menu has painted its items (their text among its background).
        const RECT m = menus.front();
        const RECT exitItem{m.left, m.top + (m.bottom - m.top) * 64 / 98, m.right,
                            m.top + (m.bottom - m.top) * 94 / 98};
        if (!WaitFor(
                [&] {
                    const xscreen::Picture item = xscreen::Grab(display_, exitItem);
                    return std::set<std::uint32_t>(item.px.begin(), item.px.end()).size() > 8;
                },
                30)) {
            ADD_FAILURE() << "the menu shows no Exit" << Shot("menu_blank");
            return false;
        }
        ClickScreen(POINT{(m.left + m.right) / 2, m.top + (m.bottom - m.top) * 79 / 98});
        return WaitFor([&] { return !program.Running(); }, 30) && program.EndStatus() == 0;
    }
};

TEST_F(KorvaneKeyEdits, AnEditNotSavedReachesNeitherTheDeviceNorTheProfileByAnotherWay) {
    ASSERT_TRUE(fs::exists(onscreen::ProgramPath())) << onscreen::ProgramPath();
    const fs::path devices = WriteKeyboardAndMouseDevices(xdg_.Root());
    ASSERT_FALSE(devices.empty());
    const fs::path keyboardState = xdg_.Root() / "keyboard.json";
    const fs::path mouseState = xdg_.Root() / "mouse.json";
    const fs::path folders = xdg_.Root() / "program";
    const fs::path data = folders / "data";
    const int row = simtables::ModelRowOfIds(0x3738, 186);
    const fs::path model = core::ToPath(g_DeviceModelTable[row].ModelName);
    // The keyboard's two macros, for the program and for this window.
    ASSERT_NO_FATAL_FAILURE(WriteTwoMacros(data / "VANTREL Keyboards RQ" / model));
    ASSERT_NO_FATAL_FAILURE(WriteTwoMacros(core::UserDataDir() / model));

    int mouseRow = -1;
    {
        onscreen::RunningProgram program(devices, xdg_.Root() / "start1.log", folders);
        ASSERT_TRUE(program.Started());
        OpenWindowAsOnTheProgramsDisplay();
        PlugJson(
            R"({"devices":[{"model":"keyboard","port":1},{"model":"mouse_receiver","port":2}]})");
        Pass();
        ASSERT_NO_FATAL_FAILURE(ConnectHere(row));
        devices::CQuenmarkMouseDevice* ms = ConnectedMouse();
        devices::CQuenmarkKeyboardDevice* kb = Keyboard(row);
        mouseRow = ms->GetTableIndex();
        ASSERT_TRUE(program.WaitForLog("firmware report: product 186", 60)) << program.Log();
        ASSERT_NO_FATAL_FAILURE(FindProgramWindow());

        // The forward button made Stop: neither applied nor saved.
        ASSERT_NO_FATAL_FAILURE(OpenKeyPage(ms));
        ASSERT_NO_FATAL_FAILURE(SetMedia(ms, kForward, kStopRow));
        ASSERT_TRUE(ShowsAsHere(ms->GetKeyButton(kForward))) << "the program did not take Stop";
        // The report rate, 500 Hz, on the mouse's settings page: written and saved at once.
        ASSERT_NO_FATAL_FAILURE(Click(pages::FindInSubtree(ms, L"system_Op_tab")));
        const std::wstring rateName = L"polling_rate_option_" + std::to_wstring(kReportRate500);
        CControlUI* rate = pages::FindInSubtree(ms, rateName.c_str());
        ASSERT_NE(rate, nullptr);
        ASSERT_NO_FATAL_FAILURE(ScrollIntoSight(rate));
        ASSERT_TRUE(ShowsAsHere(rate)) << "the settings page did not come up";
        ASSERT_NO_FATAL_FAILURE(Click(rate));
        Json::Value profile;
        ASSERT_TRUE(WaitFor(
            [&] {
                profile = ProfileOf(data, mouseRow);
                return profile["ReportStages"]["StageActive"].asInt() == kReportRate500;
            },
            30))
            << "the report rate did not reach the profile";
        EXPECT_EQ(profile["KeyList"][kForward]["Assignment"].asInt(),
                  Packed(MouseDefaultKeyTable[kForward]))
            << "the profile took the unsaved Stop";
        ASSERT_TRUE(WaitFor(
            [&] {
                return ReadState(mouseState).settings.size() > 11 &&
                       ReadState(mouseState).settings[11] == kReportRate500;
            },
            30))
            << "the report rate did not reach the mouse";
        EXPECT_EQ(ReadState(mouseState).KeyEntryOfCode(MouseDefaultKeyTable[kForward]),
                  BytesOf(MouseDefaultKeyTable[kForward]))
            << "the mouse took the unsaved Stop";

        // The keyboard: F10 made Macro#2, left pending; Macro#1 deleted from the side list.
        ASSERT_NO_FATAL_FAILURE(OpenKeyPage(kb));
        ASSERT_NO_FATAL_FAILURE(ChooseKey(kb, kF10));
        ASSERT_NO_FATAL_FAILURE(PickFunction(kb, K::kFunctionMacro));
        ASSERT_NO_FATAL_FAILURE(Pick(kb, L"keyset_macro_combo", 1));
        ASSERT_NO_FATAL_FAILURE(Pick(kb, L"keyset_macro_over_combo", 0));
        ASSERT_TRUE(kb->GetKeyMap()[kF10].Current.SameAssignment(KeyAssignment{kF10, 0x70, 1, 0}));
        ASSERT_TRUE(ShowsAsHere(kb->GetKeyButton(kF10))) << "the program did not take Macro#2";
        ASSERT_NO_FATAL_FAILURE(Click(pages::FindInSubtree(kb, L"macro_Op_tab")));
        auto* left = dynamic_cast<CListUI*>(pages::FindInSubtree(kb, L"macro_name_list_left"));
        ASSERT_NE(left, nullptr);
        ASSERT_EQ(left->GetCount(), 2);
        ASSERT_TRUE(ShowsAsHere(left)) << "the macro page did not come up";
        ASSERT_NO_FATAL_FAILURE(Click(left->GetItemAt(0)));
        ASSERT_EQ(left->GetCurSel(), 0);
        // The button in sight before its question is answered: nothing pumps the answer away first.
        CControlUI* remove = pages::FindInSubtree(kb, L"macro_btn_name_sub_lift");
        ASSERT_NE(remove, nullptr);
        ASSERT_NO_FATAL_FAILURE(ScrollIntoSight(remove));
        ConfirmNextBox();
        ASSERT_NO_FATAL_FAILURE(Click(remove));
        ASSERT_EQ(left->GetCount(), 1) << "Macro#1 was not deleted here";
        const fs::path config = data / "VANTREL Keyboards RQ" / model / "macro.config";
        ASSERT_TRUE(WaitFor(
            [&] {
                Json::Value list;
                return Json::Reader().parse(ReadText(config), list) &&
                       list["MacroInfo"].size() == 1;
            },
            30))
            << "the program did not delete Macro#1";
        const std::vector<int> f10 = BytesOf(KeyboardDefaultKeyTable[kF10]);
        EXPECT_EQ(ReadState(keyboardState).KeyEntry(kF10), f10)
            << "the keyboard took F10 = Macro#2";
        EXPECT_EQ(ProfileOf(data, row)["KeyList"][kF10]["Assignment"].asInt(),
                  Packed(KeyboardDefaultKeyTable[kF10]))
            << "the profile took F10 = Macro#2";

        // The edit is still there, on Macro#2, and can be cancelled.
        ASSERT_NO_FATAL_FAILURE(Click(pages::FindInSubtree(kb, L"key_Op_tab")));
        ASSERT_NO_FATAL_FAILURE(ScrollIntoSight(kb->GetKeyButton(kF10)));
        EXPECT_TRUE(ShowsAsHere(kb->GetKeyButton(kF10))) << "the program lost the pending F10";
        ASSERT_NO_FATAL_FAILURE(Click(kb, L"key_butt_keycancel"));
        ASSERT_TRUE(kb->GetKeyMap()[kF10].Current.SameAssignment(kb->GetKeyMap()[kF10].Default));
        EXPECT_TRUE(ShowsAsHere(kb->GetKeyButton(kF10))) << "the program still shows F10's edit";
        ExpectShownAsHere(kb, L"key_butt_prosave");
        EXPECT_EQ(ReadState(keyboardState).KeyEntry(kF10), f10);
        EXPECT_EQ(ProfileOf(data, row)["KeyList"][kF10]["Assignment"].asInt(),
                  Packed(KeyboardDefaultKeyTable[kF10]));

        ASSERT_TRUE(ExitThroughTheMenu(program)) << program.Log();
    }

    // A new start, of the program and of this window.
    Close();
    OpenWindowAsOnTheProgramsDisplay();
    watch_.firstPass = true;
    Pass();
    ASSERT_NO_FATAL_FAILURE(ConnectHere(row));
    devices::CQuenmarkMouseDevice* ms = ConnectedMouse();
    devices::CQuenmarkKeyboardDevice* kb = Keyboard(row);
    onscreen::RunningProgram again(devices, xdg_.Root() / "start2.log", folders);
    ASSERT_TRUE(again.Started());
    ASSERT_TRUE(again.WaitForLog("firmware report: product 186", 60)) << again.Log();
    ASSERT_NO_FATAL_FAILURE(FindProgramWindow());

    // Each window starts on a device of its own choosing: the keyboard chosen in both first.
    ASSERT_NO_FATAL_FAILURE(OpenKeyPage(kb));
    // The page shows what the mouse holds: the forward button at its own function, nothing to
    // apply, cancel or save.
    ASSERT_NO_FATAL_FAILURE(OpenKeyPage(ms));
    EXPECT_TRUE(ShowsAsHere(ms->GetKeyButton(kForward)))
        << "the program shows the forward button otherwise";
    ASSERT_NO_FATAL_FAILURE(ChooseKey(ms, kForward));
    ASSERT_EQ(
        CMainWnd::KeyPageOf(ms)->GetFunctionItemData(CMainWnd::KeyPageOf(ms)->GetFunctionIndex()),
        K::kFunctionDefault);
    ExpectShownAsHere(ms, L"keyset_function_combo");
    for (const wchar_t* button :
         {L"key_butt_keysave", L"key_butt_keycancel", L"key_butt_prosave"}) {
        ASSERT_FALSE(pages::FindInSubtree(ms, button)->IsEnabled());
        ExpectShownAsHere(ms, button);
    }

    // The game-mode button made Volume up and saved to the device: the mouse holds that alone.
    ASSERT_NO_FATAL_FAILURE(SetMedia(ms, kGameMode, kVolumeUpRow));
    ASSERT_NO_FATAL_FAILURE(Click(ms, L"key_butt_prosave"));
    const std::vector<int> volumeUp{0x30, 0xE9, 0x00};
    ASSERT_TRUE(WaitFor(
        [&] {
            return ReadState(mouseState).KeyEntryOfCode(MouseDefaultKeyTable[kGameMode]) ==
                   volumeUp;
        },
        60))
        << "Volume up did not reach the game-mode button";
    const DeviceState mouse = ReadState(mouseState);
    const int gameMode = mouse.PositionOfCode(MouseDefaultKeyTable[kGameMode]);
    for (std::size_t p = 0; p < mouse.layout.size() / 3 && p * 3 + 2 < mouse.keys.size(); ++p) {
        if (static_cast<int>(p) != gameMode) {
            EXPECT_EQ(
                std::vector<int>(mouse.keys.begin() + p * 3, mouse.keys.begin() + p * 3 + 3),
                std::vector<int>(mouse.layout.begin() + p * 3, mouse.layout.begin() + p * 3 + 3))
                << "position " << p;
        }
    }
    Json::Value profile;
    EXPECT_TRUE(WaitFor(
        [&] {
            profile = ProfileOf(data, mouseRow);
            return profile["KeyList"][kGameMode]["Assignment"].asInt() == 0x30E900;
        },
        30));
    EXPECT_EQ(profile["KeyList"][kForward]["Assignment"].asInt(),
              Packed(MouseDefaultKeyTable[kForward]));

    onscreen::SavePng(xscreen::Grab(display_, window_),
                      onscreen::ShotPath("MAINWND_SHOTS", "program_key_edits.png"));
    EXPECT_TRUE(again.Stop()) << again.Log();
}

}  // namespace
}  // namespace mainwndtest
