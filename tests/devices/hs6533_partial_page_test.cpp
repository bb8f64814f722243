// A headset page that carries only its profile bar, its light picture and its lighting page (no
// equaliser and microphone page, no voice-changer page), with the simulated audio configuration
// library: every audio operation and the page refresh run without those pages. What needs a
// missing page to read from (levels, band moves, custom equalisers, the voice-changer switch)
// asks the driver nothing and saves nothing; what carries its own value (the mute toggles, the
// voice selection, the presets) still reaches the driver and the profile.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "devices/QuenmarkHS6533Device.h"
#include "link/ProfiledataHeadset.h"
#include "pages/LightControlUI.h"
#include "platform/audio/ConfLib.h"
#include "tests/devices/HeadsetPage.h"
#include "tests/platform/audio/simconflib/SimConfLibShared.h"

namespace {

using devices::CQuenmarkHS6533Device;
using namespace devtest;
using simconflib::Sim;

// The headset page without its audio and voice-changer pages: the picture the light pages bind
// (13 LEDs) and the lighting page below the profile bar.
std::string PartialHeadsetPage() {
    std::string page =
        "<TabLayout name=\"device_switch\"><QuenmarkHS6533Device name=\"hs\"><VerticalLayout>"
        "<DeviceProfileUI/>"
        "<Container name=\"hs6533_device_key_light\" width=\"560\" height=\"64\">";
    for (int i = 0; i < 13; ++i) {
        const int x = 20 + 40 * i;
        page += "<DeviceKeyButton name=\"light_" + std::to_string(i) + "\" float=\"true\" pos=\"" +
                std::to_string(x) + ",20," + std::to_string(x + 18) + ",38\"/>";
    }
    page += "</Container><LightSetControlUI/></VerticalLayout></QuenmarkHS6533Device></TabLayout>";
    return page;
}

class HeadsetPartialPage : public SimDeviceTest {
protected:
    void SetUp() override {
        SimDeviceTest::SetUp();
        ASSERT_TRUE(audio::ConfLib::Shared().Load(SIM_CONFLIB_PATH));
        Sim().Reset(1);
        DeviceMainStandIn& host = Host(PartialHeadsetPage(), 1100, 700);
        dev_ = host.Find<CQuenmarkHS6533Device>(L"hs");
        ASSERT_NE(dev_, nullptr);
        ASSERT_NE(host.SetUpDevice(dev_, DeviceSetup::FromTables(kHeadsetRow)), nullptr);
        ASSERT_NE(dev_->GetLightPage(), nullptr);
        ASSERT_EQ(dev_->GetVoicePage(), nullptr);
        ASSERT_EQ(dev_->GetMagicPage(), nullptr);
        dev_->ApplyProfileData();
        Sim().ClearCalls();
    }
    HeadsetSystemSet Saved() {
        CHs6533Profiledata file;
        file.SetDeviceIndex(0);
        file.LoadProfile(dev_->GetProfilePath());
        return file.GetSystemSetStages();
    }
    CQuenmarkHS6533Device* dev_ = nullptr;
};

TEST_F(HeadsetPartialPage, TheRefreshShowsTheLightAndTouchesNoMissingPage) {
    LightInfo info = dev_->GetLightInfo();
    info.SelectItem = 3;
    dev_->SetLightInfo(info);
    const HeadsetSystemSet before = Saved();
    dev_->RefreshDeviceUI();
    EXPECT_EQ(dev_->GetLightPage()->GetMode(), 3);
    EXPECT_TRUE(Sim().Requests().empty());
    EXPECT_EQ(Saved(), before);
    // The state pass reads the driver and keeps the values for pages that are not there.
    dev_->ReadAudioState();
    EXPECT_FALSE(Sim().Requests().empty());
    dev_->RefreshDeviceUI();
    EXPECT_EQ(Saved(), before);
}

TEST_F(HeadsetPartialPage, OperationsThatReadAMissingPageAskAndSaveNothing) {
    const struct {
        const char* what;
        std::function<void(CQuenmarkHS6533Device&)> run;
    } cases[] = {
        {"microphone level", [](CQuenmarkHS6533Device& d) { d.SetMicInLevel(); }},
        {"monitor level", [](CQuenmarkHS6533Device& d) { d.SetMicMonitorLevel(); }},
        {"voice changer switch", [](CQuenmarkHS6533Device& d) { d.ToggleMagicVoice(); }},
        {"band move", [](CQuenmarkHS6533Device& d) { d.SetEqualizerBand(3); }},
        {"custom equaliser", [](CQuenmarkHS6533Device& d) { d.ApplyCustomEqualizer(); }},
        {"save custom", [](CQuenmarkHS6533Device& d) { EXPECT_EQ(d.SaveCustomEqualizer(), -1); }},
        {"delete custom", [](CQuenmarkHS6533Device& d) { d.DeleteCustomEqualizer(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const HeadsetSystemSet before = Saved();
        const HeadsetSystemSet held = dev_->SystemSet();
        const std::vector<int> eq = dev_->EqValues();
        Sim().ClearCalls();
        c.run(*dev_);
        EXPECT_TRUE(Sim().Requests().empty());
        EXPECT_EQ(Saved(), before);
        EXPECT_EQ(dev_->SystemSet(), held);
        EXPECT_EQ(dev_->EqValues(), eq);
    }
}

TEST_F(HeadsetPartialPage, OperationsWithTheirOwnValueStillReachTheDriverAndTheProfile) {
    const int muted = dev_->MicMuted();
    dev_->ToggleMicIn();
    EXPECT_EQ(Sim().Property(kSimInputId, "MuteControl"), muted ? "0" : "1");
    EXPECT_EQ(Saved().MicInSelect, muted ? 1 : 0);

    Sim().ClearCalls();
    dev_->ToggleMicMonitor();
    EXPECT_EQ(Sim().Requests().size(), 1u);
    EXPECT_EQ(Saved().MicMoniterSelect, dev_->SystemSet().MicMoniterSelect);

    Sim().ClearCalls();
    dev_->SetMagicVoiceSelection(2);
    EXPECT_EQ(Sim().Requests(), (std::vector<std::string>{"W MagicVoice_Selection=1"}));
    EXPECT_EQ(Saved().MagicType, 2);

    Sim().ClearCalls();
    dev_->SelectEqualizerPreset(5);
    EXPECT_EQ(Sim().Requests().size(), 11u);
    EXPECT_EQ(Saved().EqType, 5);
    EXPECT_EQ(dev_->EqValues(), std::vector<int>(10, 0));

    // The custom type is taken; with no page to pick an entry from, no curve is written.
    Sim().ClearCalls();
    dev_->SelectEqualizerPreset(CHs6533Profiledata::kCustomEqType);
    EXPECT_TRUE(Sim().Requests().empty());
    EXPECT_EQ(dev_->SystemSet().EqType, CHs6533Profiledata::kCustomEqType);
}

}  // namespace
