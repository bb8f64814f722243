// The headset without its audio configuration library (resources without the "SDK" folder):
// the microphone toggles and levels save nothing, presets and the voice changer still reach the
// profile. A program of its own: a loaded library stays loaded for the process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "pages/MagicControlUI.h"
#include "pages/Voice6533ControlUI.h"
#include "platform/audio/ConfLib.h"
#include "platform/core/Paths.h"
#include "tests/devices/HeadsetPage.h"

namespace {

using namespace devtest;

namespace fs = std::filesystem;

class HeadsetWithoutLibrary : public SimDeviceTest {
protected:
    // The resources as they are but for the library's folder.
    void SetUp() override {
        SimDeviceTest::SetUp();
        const fs::path real = core::InstallDir();
        dir_ = fs::temp_directory_path() / ("hs6533_nolib_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        for (const fs::directory_entry& e : fs::directory_iterator(real)) {
            if (e.path().filename() != "SDK") {
                fs::create_symlink(fs::absolute(e.path()), dir_ / e.path().filename());
            }
        }
        const char* old = std::getenv("KORVANE_RESOURCES");
        old_ = old != nullptr ? old : "";
        setenv("KORVANE_RESOURCES", dir_.c_str(), 1);
    }
    void TearDown() override {
        SimDeviceTest::TearDown();
        if (old_.empty()) {
            unsetenv("KORVANE_RESOURCES");
        } else {
            setenv("KORVANE_RESOURCES", old_.c_str(), 1);
        }
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
    std::string old_;
};

TEST_F(HeadsetWithoutLibrary, MicrophoneChangesSaveNothingAndPresetsStillSave) {
    DeviceMainStandIn& host = Host("<TabLayout name=\"device_switch\"/>", 1100, 700);
    devices::CQuenmarkHS6533Device* dev = BuildHeadsetPage(host);
    ASSERT_NE(dev, nullptr);
    EXPECT_FALSE(audio::ConfLib::Shared().IsBound());
    dev->ApplyProfileData();
    auto saved = [dev] {
        CHs6533Profiledata file;
        // The device keeps its settings in the first "Device" entry of its profile file.
        file.SetDeviceIndex(0);
        file.LoadProfile(dev->GetProfilePath());
        return file.GetSystemSetStages();
    };
    dev->SaveProfile();
    const HeadsetSystemSet before = saved();

    dev->ToggleMicIn();
    dev->ToggleMicMonitor();
    dev->GetVoicePage()->SetMicInValue(before.MicInValue == 40 ? 41 : 40);
    dev->SetMicInLevel();
    dev->GetVoicePage()->SetMicMonitorValue(before.MicMoniterValue == 40 ? 41 : 40);
    dev->SetMicMonitorLevel();
    EXPECT_EQ(saved(), before);

    dev->SelectEqualizerPreset(before.EqType == 7 ? 8 : 7);
    EXPECT_EQ(saved().EqType, before.EqType == 7 ? 8 : 7);
    dev->SetMagicVoiceSelection(2);
    EXPECT_EQ(saved().MagicType, 2);
}

}  // namespace
