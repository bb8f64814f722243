// End to end: the real program on an X display, on the simulated devices of the sample devices
// file (sim/sample-devices), driven by clicks and key presses through the X server. On two
// keyboard models (the tenkeyless wireless keyboard and the compact wired one) a user sets one key
// to Play/Pause, records a macro and gives it to another key, and saves both to the keyboard: the
// keyboard's state file then holds Play/Pause at the first key's position of the model's own key
// table, the macro key at the second's, and the recorded macro in its macro memory.
//
// The same way, on a keyboard of a devices file and on the keyboard the program plugs without
// one, a user sets a key and the polling rate; the program's next start finds both in the
// keyboard, which kept its memory, and in the profile the connection reads them into.
//
// Where to click is learnt from the same main window built in this process (headless, product
// skin, the same devices without state files), which takes the same steps: a control's place in
// it is its place in the program's window, whose corner is found on the screen.
// Last: they bring the X headers (the fixture's own; named here, they also give the test its
// virtual display and the real program's place among the window tests).
#include "tests/mainwnd/KorvaneKeysFixture.h"
#include "tests/support/OnScreen.h"
#include "tests/support/ProgramOnScreen.h"
#include "tests/support/XScreen.h"

namespace mainwndtest {
namespace {

TEST_F(KorvaneKeys, KeysAndARecordedMacroReachTwoKeyboardModelsAtTheirPositions) {
    ASSERT_TRUE(fs::exists(onscreen::ProgramPath())) << onscreen::ProgramPath();
    // The sample devices file, its state files beside it.
    const fs::path folder = xdg_.Root() / "sample";
    fs::create_directories(folder);
    const fs::path devices = folder / "devices.json";
    fs::copy_file(testenv::SourceDir() / "sim" / "sample-devices" / "devices.json", devices);
    const fs::path log = xdg_.Root() / "korvane.log";
    // The program keeps its files apart from this process's window.
    onscreen::RunningProgram program(devices, log, xdg_.Root() / "program");
    ASSERT_TRUE(program.Started());

    // This process's window: the same devices, without state files. Its mouse receiver answers
    // its first link query late, as a starved thread of this process may have it: the mouse then
    // connects here well after the keyboards on their cables, and this window's bar must list it,
    // as the program's does, before the two are compared.
    Json::Value list;
    ASSERT_TRUE(Json::Reader().parse(ReadText(devices), list));
    for (Json::Value& e : list["devices"]) {
        e.removeMember("state_file");
        if (e["model"] == "mouse_receiver") {
            e["link_reply_ms"] = 300;
            e["late_link_replies"] = 1;
        }
    }
    OpenWindowAsOnTheProgramsDisplay();
    PlugJson(Json::FastWriter().write(list));
    Pass();
    const int t52 = simtables::ModelRowOfIds(0x3738, 192);
    const int t59 = simtables::ModelRowOfIds(0x3738, 201);
    ASSERT_NE(Keyboard(t52), nullptr);
    ASSERT_NE(Keyboard(t59), nullptr);
    ASSERT_NO_FATAL_FAILURE(ConnectDevicesHere([&] {
        return Keyboard(t52)->Wire().HasLayout() && Keyboard(t59)->Wire().HasLayout() &&
               ConnectedMouse() != nullptr;
    }));

    // The program's window, once its keyboards have connected.
    ASSERT_TRUE(program.WaitForLog("firmware report: product 192", 60)) << program.Log();
    ASSERT_TRUE(program.WaitForLog("firmware report: product 201", 60)) << program.Log();
    ASSERT_NO_FATAL_FAILURE(FindProgramWindow());
    RECT own{};
    ASSERT_TRUE(DuiLib::GetWindowRect(hwnd(), &own));
    ASSERT_EQ(own.right - own.left, window_.right - window_.left);
    ASSERT_EQ(own.bottom - own.top, window_.bottom - window_.top);
    ASSERT_TRUE(ShowsAsHere(pm()->FindControl(L"device_select_layout")))
        << "the program's device bar differs from this window's";

    SetKeysOnKeyboard(t52, 43, 22, folder / "keyboard-t52.state.json");
    SetKeysOnKeyboard(t59, 44, 23, folder / "keyboard-t59.state.json");
    EXPECT_TRUE(program.Stop()) << program.Log();
}

// A key and the polling rate a user sets survive the program's restart on a devices file: the
// keyboard keeps them in its state file, and the connection reads them back into the profile.
TEST_F(KorvaneKeys, AKeyAndThePollingRateSetOnADevicesFilesKeyboardOutliveARestart) {
    ASSERT_TRUE(fs::exists(onscreen::ProgramPath())) << onscreen::ProgramPath();
    const fs::path devices = xdg_.Root() / "devices.json";
    ASSERT_TRUE(core::WriteFileAtomic(
        devices, R"({"devices":[{"model":"keyboard","port":1,"state_file":"keyboard.json"}]})"));
    const int row = simtables::ModelRowOfIds(0x3738, 186);
    ChangesOutliveARestart(
        devices, xdg_.Root() / "keyboard.json", row, 43,
        [this] { PlugJson(R"({"devices":[{"model":"keyboard","port":1}]})"); }, false);
}

// The same on the devices the program plugs without a devices file, which keep their memory in
// the user's state folder.
TEST_F(KorvaneKeys, AKeyAndThePollingRateSetOnTheDefaultKeyboardOutliveARestart) {
    ASSERT_TRUE(fs::exists(onscreen::ProgramPath())) << onscreen::ProgramPath();
    const fs::path state = xdg_.Root() / "program" / "state" / "VANTREL Keyboards RQ" / "sim" /
                           "keyboard-3738-00ba.json";
    const int row = simtables::ModelRowOfIds(0x3738, 186);
    ChangesOutliveARestart(
        fs::path(), state, row, 43, [this] { simtables::PlugDefaultDevices(*bus_); }, true);
}

}  // namespace
}  // namespace mainwndtest
