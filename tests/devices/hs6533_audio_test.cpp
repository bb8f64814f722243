// The headset's audio operations on the product page with the simulated configuration library:
// the start-up's requests, the presets and band moves, the custom equalisers, the levels and the
// state pass.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "pages/PageDefs.h"
#include "pages/Voice6533ControlUI.h"
#include "platform/audio/ConfLib.h"
#include "tests/devices/HeadsetPage.h"
#include "tests/platform/audio/simconflib/SimConfLibShared.h"

namespace {

using devices::CQuenmarkHS6533Device;
using namespace devtest;
using simconflib::Names;
using simconflib::Sim;

class HeadsetAudioTest : public SimDeviceTest {
protected:
    void SetUp() override {
        SimDeviceTest::SetUp();
        ASSERT_TRUE(audio::ConfLib::Shared().Load(SIM_CONFLIB_PATH));
        Sim().Reset(populated_);
        Sim().ClearCalls();
    }
    // Builds the page (which runs the library's start-up) and loads the profile.
    void Build() {
        DeviceMainStandIn& host = Host("<TabLayout name=\"device_switch\"/>", 1100, 700);
        dev_ = BuildHeadsetPage(host);
        ASSERT_NE(dev_, nullptr);
        startUp_ = Sim().Requests();
        dev_->ApplyProfileData();
        dev_->RefreshDeviceUI();
        voice_ = dev_->GetVoicePage();
        ASSERT_NE(voice_, nullptr);
    }
    // The system settings as the saved profile file holds them.
    HeadsetSystemSet Saved() {
        CHs6533Profiledata file;
        // The device keeps its settings in the first "Device" entry of its profile file.
        file.SetDeviceIndex(0);
        file.LoadProfile(dev_->GetProfilePath());
        return file.GetSystemSetStages();
    }

    int populated_ = 1;
    // The library's requests of the page's start-up, before the profile was loaded.
    std::vector<std::string> startUp_;
    CQuenmarkHS6533Device* dev_ = nullptr;
    pages::CVoice6533ControlUI* voice_ = nullptr;
};

TEST_F(HeadsetAudioTest, StartUpWritesDefaultsOnlyWhereAReadFails) {
    // Every property the driver holds: the defaults pass only reads. The profile loaded then
    // gives the driver its equaliser (the default profile's is flat), its microphone and monitor
    // and its voice changer, as the page shows them; it names no voice, so the driver's is read.
    Build();
    std::vector<std::string> names = Names(startUp_);
    for (const std::string& n : names) {
        EXPECT_EQ(n.rfind("W ", 0), std::string::npos) << n;
    }
    std::vector<std::string> profile = {"W Enable_EQ_GFX=1"};
    for (int b = 1; b <= 10; ++b) {
        profile.push_back("W EQ_Slider" + std::to_string(b) + "=0");
    }
    profile.insert(profile.end(), {"W MuteControl=0", "W VolumeScalarControl=0.8",
                                   "W AAMuteControl=1", "W AAVolumeScalarControl=0.5",
                                   "R MagicVoice_Selection", "W Enable_MAGICVOICE=0"});
    const std::vector<std::string> all = Sim().Requests();
    ASSERT_GE(all.size(), startUp_.size());
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(startUp_.size()),
                                       all.end()),
              profile);
    // An empty driver: each read is followed by its default, in the order of the pass.
    Sim().Reset(0);
    Sim().ClearCalls();
    dev_->ResetAudioDefaults();
    const std::vector<std::string> want = {"R VirtualSurroundEffectControl",
                                           "W VirtualSurroundEffectControl",
                                           "R Enable_ENC_LFX",
                                           "W Enable_ENC_LFX",
                                           "R VolumeControl",
                                           "W VolumeControl",
                                           "R Enable_EQ_GFX",
                                           "W Enable_EQ_GFX"};
    names = Names(Sim().Requests());
    ASSERT_GE(names.size(), want.size() + 20 + 20);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 8), want);
    EXPECT_EQ(names[8], "R EQ_Slider1");
    EXPECT_EQ(names[9], "W EQ_Slider1");
    EXPECT_EQ(names[26], "R EQ_Slider10");
    EXPECT_EQ(names.back(), "W MagicVoice_Selection");
}

TEST_F(HeadsetAudioTest, PresetsWriteTheirGainsAndABandMoveStoresNothing) {
    Build();
    Sim().ClearCalls();
    dev_->SelectEqualizerPreset(5);
    std::vector<std::string> want = {"W Enable_EQ_GFX=1"};
    for (int b = 1; b <= 10; ++b) {
        want.push_back("W EQ_Slider" + std::to_string(b) + "=0");
    }
    EXPECT_EQ(Sim().Requests(), want);
    EXPECT_EQ(Saved().EqType, 5);

    dev_->SelectEqualizerPreset(2);
    EXPECT_EQ(voice_->GetEqBandValue(4), -11);
    const HeadsetSystemSet before = Saved();
    const std::vector<int> values = dev_->EqValues();
    voice_->SetEqBandValue(3, 9);
    Sim().ClearCalls();
    dev_->SetEqualizerBand(3);
    EXPECT_EQ(Sim().Requests(), (std::vector<std::string>{"W EQ_Slider4=9"}));
    EXPECT_EQ(voice_->GetEqPreset(), 13);
    EXPECT_EQ(voice_->GetSelectedCustomEq(), -1);
    EXPECT_EQ(Saved(), before);
    EXPECT_EQ(dev_->EqValues(), values);
}

TEST_F(HeadsetAudioTest, CustomEqualisersKeepTheirValuesWithTheirNames) {
    Build();
    auto save = [&](const wchar_t* name, int gain) {
        for (int b = 0; b < 10; ++b) {
            voice_->SetEqBandValue(b, gain);
        }
        voice_->SetCustomEqNameEditText(name);
        return dev_->SaveCustomEqualizer();
    };
    // No name and none selected.
    voice_->SetCustomEqNameEditText(L"");
    EXPECT_EQ(dev_->SaveCustomEqualizer(), -1);
    EXPECT_EQ(save(L"Bass", 1), 1);
    EXPECT_EQ(save(L"Voice", 2), 1);
    EXPECT_EQ(save(L"Game", 3), 1);
    EXPECT_EQ(save(L"bASS", 4), 0);  // a name differing only in case
    EXPECT_EQ(dev_->CustomEqNames().size(), 3u);
    EXPECT_EQ(Saved().CustomEqSeletIndex, 2);

    // Deleting the middle one: "Game" keeps its values.
    voice_->SelectCustomEq(1);
    dev_->DeleteCustomEqualizer();
    EXPECT_EQ(dev_->CustomEqNames(), (std::vector<CDuiString>{L"Bass", L"Game"}));
    EXPECT_EQ(dev_->Profile().GetCustomEqValues(0), std::vector<int>(10, 1));
    EXPECT_EQ(dev_->Profile().GetCustomEqValues(1), std::vector<int>(10, 3));
    CHs6533Profiledata file;
    file.SetDeviceIndex(0);
    file.LoadProfile(dev_->GetProfilePath());
    EXPECT_EQ(file.GetCustomEqNames(), (std::vector<CDuiString>{L"Bass", L"Game"}));
    EXPECT_EQ(file.GetCustomEqValues(1), std::vector<int>(10, 3));

    // Up to twenty names; the 21st is refused.
    for (int i = static_cast<int>(dev_->CustomEqNames().size()); i < 20; ++i) {
        ASSERT_EQ(save((L"eq" + std::to_wstring(i)).c_str(), 0), 1) << i;
    }
    EXPECT_EQ(save(L"one too many", 0), -1);
    EXPECT_EQ(dev_->CustomEqNames().size(), 20u);
}

TEST_F(HeadsetAudioTest, DeletingTheLastCustomEqualiserGoesBackToPresetOneAndTheCustomOptionsOff) {
    Build();
    // Preset 1 as this profile stores it (not the built-in table): what the sliders show after.
    const std::vector<int> stored = {1, 2, 3, 4, 5, -5, -4, -3, -2, -1};
    dev_->Profile().SetEqValue(1, stored);
    // A band moved: the custom curve, its options on; saved under a name.
    voice_->SetEqBandValue(0, 6);
    dev_->SetEqualizerBand(0);
    voice_->SetCustomEqNameEditText(L"Only");
    ASSERT_EQ(dev_->SaveCustomEqualizer(), 1);
    auto customOptions = [&] {
        std::vector<bool> enabled;
        for (const wchar_t* name : {L"custom_eq_name_combo", L"custom_eq_name_edit",
                                    L"hs_EQ_btn_save", L"hs_EQ_btn_delete"}) {
            CControlUI* c = pages::FindInSubtree(dev_, name);
            enabled.push_back(c != nullptr && c->IsEnabled());
        }
        return enabled;
    };
    ASSERT_EQ(customOptions(), std::vector<bool>(4, true));

    Sim().ClearCalls();
    voice_->SelectCustomEq(0);
    dev_->DeleteCustomEqualizer();
    EXPECT_TRUE(dev_->CustomEqNames().empty());
    EXPECT_EQ(voice_->GetEqPreset(), 1);
    EXPECT_EQ(Saved().EqType, 1);
    EXPECT_EQ(dev_->EqValues(), stored);
    for (int b = 0; b < 10; ++b) {
        EXPECT_EQ(voice_->GetEqBandValue(b), stored[static_cast<std::size_t>(b)]) << b;
    }
    EXPECT_EQ(customOptions(), std::vector<bool>(4, false));
    EXPECT_TRUE(Sim().Requests().empty()) << "the driver is not written";

    // Deleting with none selected changes nothing.
    dev_->DeleteCustomEqualizer();
    EXPECT_EQ(Saved().EqType, 1);
}

TEST_F(HeadsetAudioTest, LevelsAndTogglesGoToTheMicrophoneAndSaveOnSuccess) {
    Build();
    voice_->SetMicInValue(37);
    dev_->SetMicInLevel();
    EXPECT_NEAR(std::atof(Sim().Property(kSimInputId, "VolumeScalarControl").c_str()), 0.37, 1e-6);
    EXPECT_EQ(Saved().MicInValue, 37);
    // Read back rounded: 0.369 is 37, not 36.
    Sim().SetProperty(kSimInputId, "VolumeScalarControl", "0.369");
    dev_->ReadAudioState();
    EXPECT_EQ(dev_->SystemSet().MicInValue, 37);

    const int muted = dev_->MicMuted();
    dev_->ToggleMicIn();
    EXPECT_EQ(Sim().Property(kSimInputId, "MuteControl"), muted ? "0" : "1");
    EXPECT_EQ(Saved().MicInSelect, muted ? 1 : 0);
    // A refused write saves nothing.
    Sim().FailProperty("MuteControl", 0, 1);
    const HeadsetSystemSet before = Saved();
    dev_->ToggleMicIn();
    EXPECT_EQ(Saved(), before);
}

class HeadsetAudioNoVoiceChanger : public HeadsetAudioTest {};

TEST_F(HeadsetAudioNoVoiceChanger, StatePassLeavesTheSwitchButReadsTheVoice) {
    Sim().SetProperty(kSimInputId, "GetSupportFeature", "0,11,12,13,14,15,16");
    Sim().SetProperty(kSimInputId, "Enable_MAGICVOICE", "1");
    Sim().SetProperty(kSimInputId, "MagicVoice_Selection", "2");
    Build();
    EXPECT_FALSE(audio::ConfLib::Shared().VoiceChangerAvailable());
    dev_->ReadAudioState();
    EXPECT_EQ(dev_->SystemSet().MagicEnable, 0);
    EXPECT_EQ(dev_->SystemSet().MagicType, 3);
}

}  // namespace
