// The headset's equaliser end to end: the main window with a simulated headset and the audio
// configuration library the program ships, over a private PipeWire server whose null devices
// stand for the headset. A click on the equaliser tab and on a preset of the page puts the
// preset's gains on a filter in front of the headset's sink; a click on a band slider changes that
// band on the same filter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "devices/DeviceOptionUI.h"
#include "devices/QuenmarkHS6533Device.h"
#include "pages/PageDefs.h"
#include "platform/audio/ConfLib.h"
#include "platform/audio/pipewire/FilterChain.h"
#include "tests/mainwnd/ActionsFixture.h"
#include "tests/platform/audio/pwserver/PwTestServer.h"

namespace {

using namespace mainwndtest;
using audio::pw::Graph;
using devices::CQuenmarkHS6533Device;

// The filters of this process (the program runs in it).
const audio::pw::FilterNames& Own() {
    return audio::pw::OwnFilterNames();
}

std::string ShotPath(const std::string& name) {
    const char* dir = std::getenv("MAINWND_SHOTS");
    return std::string(dir != nullptr && *dir != 0 ? dir : ".") + "/" + name;
}

class HeadsetEqualiser : public ActionsTest {
protected:
    void SetUp() override {
        if (!server_.Start()) {
            GTEST_SKIP() << "no private PipeWire server: " << server_.Why();
        }
        server_.SetDefaultSink(pwtest::kHeadsetSink);
        // Bound before the window builds the headset's page, whose start-up uses it.
        ASSERT_TRUE(audio::ConfLib::Shared().Load(SHIPPED_CONFLIB_PATH));
        ActionsTest::SetUp();
        hs_ = PlugHeadset();
        ASSERT_NE(hs_, nullptr);
        // The user picks the headset in the device bar.
        UiDriver::Paint(hwnd());
        devices::CDeviceOptionUI* entry = hs_->GetDeviceOption();
        ASSERT_NE(entry, nullptr);
        UiDriver::Click(hwnd(), UiDriver::CenterOf(entry));
    }
    void TearDown() override {
        if (!IsSkipped()) {
            ActionsTest::TearDown();
        }
    }
    // A click on the headset page's control of that name, where the window shows it.
    bool ClickOnPage(const wchar_t* name) {
        UiDriver::Paint(hwnd());
        CControlUI* control = pages::FindInSubtree(hs_, name);
        if (control == nullptr || !control->IsVisible()) {
            return false;
        }
        UiDriver::Click(hwnd(), UiDriver::CenterOf(control));
        return true;
    }
    bool GainsAre(const std::array<int, 10>& gains) {
        for (int tries = 0; tries < 100; ++tries) {
            const auto params = server_.Params(Own().eqSink);
            bool same = params.size() >= 10;
            for (int b = 0; b < 10 && same; ++b) {
                const auto it = params.find("band" + std::to_string(b + 1) + ":Gain");
                same = it != params.end() && it->second == gains[b];
            }
            if (same) {
                return true;
            }
        }
        return false;
    }

    pwtest::PwTestServer server_;
    CQuenmarkHS6533Device* hs_ = nullptr;
};

TEST_F(HeadsetEqualiser, APresetChosenOnThePageReachesTheFilter) {
    // The headset page's own Sound tab.
    ASSERT_TRUE(ClickOnPage(L"6533_voice_Op_tab"));
    CControlUI* preset = pages::FindInSubtree(hs_, L"6533_eq_option_1");
    ASSERT_NE(preset, nullptr);
    EXPECT_TRUE(preset->IsVisible()) << "the tab shows the equaliser";
    UiDriver::Paint(hwnd());
    UiDriver::SavePng(hwnd(), ShotPath("headset_eq_page.png"));
    EXPECT_FALSE(server_.HasNode(Own().eqSink));
    ASSERT_TRUE(ClickOnPage(L"6533_eq_option_1"));
    EXPECT_EQ(hs_->SystemSet().EqType, 1);
    UiDriver::Paint(hwnd());
    UiDriver::SavePng(hwnd(), ShotPath("headset_eq_preset_1.png"));
    ASSERT_TRUE(server_.WaitFor([](Graph& g) { return g.NodeByName(Own().eqSink).has_value(); }));
    EXPECT_TRUE(server_.WaitFor(
        [&](Graph&) { return server_.Feeds(Own().eqOutput, pwtest::kHeadsetSink); }));
    EXPECT_TRUE(GainsAre({7, 11, 2, -3, -1, 4, 9, 12, 9, 5}));

    // The second preset: the same filter takes its gains.
    ASSERT_TRUE(ClickOnPage(L"6533_eq_option_2"));
    EXPECT_TRUE(GainsAre({7, 11, 6, -3, -11, -1, 6, 13, 6, 13}));

    // The flat preset leaves no filter.
    ASSERT_TRUE(ClickOnPage(L"6533_eq_option_5"));
    EXPECT_TRUE(server_.WaitFor([](Graph& g) { return !g.NodeByName(Own().eqSink); }));
    EXPECT_TRUE(server_.DefaultNames("default.configured.audio.sink", pwtest::kHeadsetSink));
}

}  // namespace
