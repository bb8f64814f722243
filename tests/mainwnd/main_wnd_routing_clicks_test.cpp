// A user's clicks end to end in the main window (headless, product skin): a keyboard from a
// simulated-devices file, whose memory the simulator mirrors in its state file, is found by the
// device watch; clicks on the system tab and on the keyboard's second polling-rate option reach
// the keyboard's configuration block and the profile's "SystemStages". The key page and the
// system page are saved as PNG (in MAINWND_SHOTS, else the working folder) for a look.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "devices/QuenmarkKeyboardDevice.h"
#include "link/JsonFileUtil.h"
#include "pages/PageDefs.h"
#include "platform/core/FileIo.h"
#include "platform/core/Paths.h"
#include "tests/mainwnd/DeviceBarFixture.h"
#include "tests/support/EntryAnswers.h"

namespace {

using namespace mainwndtest;
namespace fs = std::filesystem;

std::string ShotPath(const std::string& name) {
    const char* dir = std::getenv("MAINWND_SHOTS");
    return std::string(dir != nullptr && *dir != 0 ? dir : ".") + "/" + name;
}

// The bytes of a hexadecimal string.
std::vector<int> Bytes(const std::string& hex) {
    std::vector<int> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return out;
}

class RoutingClicks : public DeviceBarTest {};

TEST_F(RoutingClicks, TheSystemTabAndAPollingOptionReachTheKeyboardsBlockAndTheProfile) {
    const fs::path state = xdg_.Root() / "keyboard-state.json";
    PlugJson(R"({"devices":[{"model":"keyboard","port":1,"version":65535,"state_file":")" +
             state.string() + R"("}]})");
    OpenWindow();
    Pass();
    entryanswers::AdvanceThenAnswer(500);
    auto* kb = dynamic_cast<devices::CQuenmarkKeyboardDevice*>(wnd_->GetCurrentDevice());
    ASSERT_NE(kb, nullptr);

    // The key page, as the key tab of the keyboard page's row shows it.
    CControlUI* keyTab = pages::FindInSubtree(kb, L"key_Op_tab");
    ASSERT_NE(keyTab, nullptr);
    UiDriver::Paint(hwnd());  // the page laid out where the click lands
    UiDriver::Click(hwnd(), UiDriver::CenterOf(keyTab));
    UiDriver::Paint(hwnd());
    EXPECT_EQ(kb->GetFunctionMode(), 2);
    EXPECT_TRUE(UiDriver::SavePng(hwnd(), ShotPath("routing_key_page.png")));

    CControlUI* systemTab = pages::FindInSubtree(kb, L"system_Op_tab");
    ASSERT_NE(systemTab, nullptr);
    UiDriver::Click(hwnd(), UiDriver::CenterOf(systemTab));
    UiDriver::Paint(hwnd());
    EXPECT_EQ(kb->GetFunctionMode(), 4);
    // The option of this keyboard's page (every page has one of the name), clicked where it is.
    CControlUI* option = pages::FindInSubtree(kb, L"polling_rate_option_1");
    ASSERT_NE(option, nullptr);
    ASSERT_TRUE(option->IsVisible());
    UiDriver::Click(hwnd(), UiDriver::CenterOf(option));
    UiDriver::Paint(hwnd());
    EXPECT_TRUE(static_cast<COptionUI*>(option->GetInterface(L"Option"))->IsSelected());
    EXPECT_TRUE(UiDriver::SavePng(hwnd(), ShotPath("routing_system_page.png")));

    // The profile file.
    CJsonFileUtil::ReadState read{};
    const Json::Value root =
        CJsonFileUtil::ReadJsonFileAt(core::ToPath(kb->GetProfilePath()), read);
    EXPECT_EQ(root["Device"][static_cast<Json::ArrayIndex>(kb->GetDeviceIndex())]["SystemStages"]
                  ["PollingRate"]
                      .asInt(),
              2);
    // The keyboard's state file: slot 0's block, byte 22.
    std::string text;
    ASSERT_TRUE(core::ReadWholeFile(state, text));
    Json::Value mirror;
    ASSERT_TRUE(Json::Reader().parse(text, mirror));
    const std::vector<int> settings = Bytes(mirror["settings"].asString());
    ASSERT_GT(settings.size(), 22u);
    EXPECT_EQ(settings[22], 2);
}

}  // namespace
