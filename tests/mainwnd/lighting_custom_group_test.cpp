// A custom colour group picked on the lighting page of a connected keyboard in its custom light
// mode, as the simulated keyboard sees it: the group is taken before the settings are written,
// the settings go out before the group's colours, and the light profile is not loaded again in
// between (a reload in the custom mode would read the colours back from the keyboard).
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "devices/QuenmarkKeyboardDevice.h"
#include "link/JsonFileUtil.h"
#include "pages/LightControlUI.h"
#include "pages/PageDefs.h"
#include "platform/core/Paths.h"
#include "sim/SimKeyboardModel.h"
#include "tests/mainwnd/LightingFixture.h"
#include "tests/support/EntryAnswers.h"

namespace {

using namespace mainwndtest;
using devices::CQuenmarkKeyboardDevice;

constexpr int kCustomMode = 19;
constexpr int kReadSettings = 0x05;
constexpr int kWriteSettings = 0x06;
constexpr int kReadColours = 0x0A;
constexpr int kWriteColours = 0x0B;

// The opcodes the keyboard received, in order, each run of one opcode counted once.
std::vector<int> OpcodeRuns(sim::SimCommandDevice& device) {
    std::vector<int> ops;
    for (const sim::CommandBytes& r : device.Received()) {
        if (ops.empty() || ops.back() != r[3]) {
            ops.push_back(r[3]);
        }
    }
    device.ClearReceived();
    return ops;
}

int IndexOf(const std::vector<int>& ops, int op) {
    const auto it = std::find(ops.begin(), ops.end(), op);
    return it == ops.end() ? -1 : static_cast<int>(it - ops.begin());
}

class CustomGroupTest : public LightingWndTest {};

TEST_F(CustomGroupTest, TheGroupIsWrittenWithTheSettingsThenItsColoursWithoutAProfileReload) {
    sim::SimCommandPair sim = sim::MakeSimModelKeyboard();
    ASSERT_TRUE(bus_->Plug(sim.wired));
    Pass();
    entryanswers::AdvanceThenAnswer(500);  // the entry's link check connects it
    auto* kb = dynamic_cast<CQuenmarkKeyboardDevice*>(Connected(CMainWnd::kKeyboards));
    ASSERT_NE(kb, nullptr);
    MakeCurrent(kb);
    pages::CLightControlUI* page = kb->GetLightPage();
    ASSERT_NE(page, nullptr);

    // The custom light mode, chosen on the page.
    page->SetMode(kCustomMode);
    wnd_->OnLightModeSelected();
    entryanswers::AdvanceThenAnswer(500);
    ASSERT_EQ(kb->GetLightInfo().SelectItem, kCustomMode);
    OpcodeRuns(*sim.device);

    auto* groups =
        dynamic_cast<CComboUI*>(pages::FindInSubtree(kb, L"light_combo_custommodeSelect"));
    ASSERT_NE(groups, nullptr);
    ASSERT_GT(groups->GetCount(), 2);
    groups->SelectItem(2, false, false);
    wnd_->OnLightCustomModeSelected();
    const std::vector<int> ops = OpcodeRuns(*sim.device);

    // Settings out first, then the colours of the group; nothing is read back.
    const int settings = IndexOf(ops, kWriteSettings);
    const int colours = IndexOf(ops, kWriteColours);
    ASSERT_GE(settings, 0);
    ASSERT_GE(colours, 0);
    EXPECT_LT(settings, colours);
    EXPECT_EQ(IndexOf(ops, kReadColours), -1);
    EXPECT_EQ(IndexOf(ops, kReadSettings), -1);
    // The group is the keyboard's and the profile's, and the mode stays.
    EXPECT_EQ(kb->GetLightInfo().CustomGroup, 2);
    EXPECT_EQ(kb->GetLightInfo().SelectItem, kCustomMode);
    CJsonFileUtil::ReadState state{};
    const Json::Value root =
        CJsonFileUtil::ReadJsonFileAt(core::ToPath(kb->GetProfilePath()), state);
    const Json::Value light =
        root["Device"][static_cast<Json::ArrayIndex>(kb->GetDeviceIndex())]["LightInfo"];
    EXPECT_EQ(light["CustomGroup"].asInt(), 2);
    EXPECT_EQ(light["SelectItem"].asInt(), kCustomMode);
}

}  // namespace
