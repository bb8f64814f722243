// The shipped library over real ALSA. Listing the cards works on any machine (with no sound
// cards at all too); the headset's controls are only touched where a card with its USB id is
// present, and then only written with the values they already hold.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/audio/ConfLib.h"
#include "platform/audio/alsa/AlsaMixer.h"
#include "platform/audio/conflib/MixerConfLib.h"

namespace {

using audio::AudioDevice;

bool HeadsetPresent(std::string* listing) {
    audio::AlsaMixer mixer;
    bool found = false;
    for (const audio::MixerCardInfo& c : mixer.Cards()) {
        char id[16];
        std::snprintf(id, sizeof id, "%04x:%04x", c.usbVendor, c.usbProduct);
        *listing += " card " + std::to_string(c.index) + " " + id + " " + c.name + ";";
        found = found || (c.usbVendor == audio::kHeadsetUsbVendor &&
                          c.usbProduct == audio::kHeadsetUsbProduct);
    }
    return found;
}

TEST(AlsaLibrary, WithoutTheHeadsetItsRequestsFailAndTheRestStillAnswers) {
    std::string listing;
    const bool present = HeadsetPresent(&listing);
    // The equaliser would answer through a desktop's audio server: this test is about ALSA alone.
    setenv("PIPEWIRE_REMOTE", "korvane-test-no-such-server", 1);
    audio::ConfLib lib;
    ASSERT_EQ(lib.StartUp(SHIPPED_CONFLIB_PATH), audio::StartResult::DevicesChosen);
    EXPECT_FALSE(lib.VoiceChangerAvailable());
    int eq = -1;
    EXPECT_NE(lib.ReadInt(AudioDevice::Output, L"EQ_Slider1", eq), 0);
    if (present) {
        GTEST_SKIP() << "a headset card is present:" << listing;
    }
    int mute = -1;
    EXPECT_NE(lib.ReadInt(AudioDevice::Input, L"MuteControl", mute), 0);
    EXPECT_NE(lib.SetInt(AudioDevice::Input, L"MuteControl", 0), 0);
}

TEST(AlsaLibrary, TheHeadsetCardKeepsWhatItHeld) {
    std::string listing;
    if (!HeadsetPresent(&listing)) {
        GTEST_SKIP() << "no sound card with USB id 0c76:1630 here (cards:"
                     << (listing.empty() ? " none;" : listing) << ")";
    }
    audio::ConfLib lib;
    ASSERT_EQ(lib.StartUp(SHIPPED_CONFLIB_PATH), audio::StartResult::DevicesChosen);
    int mute = -1;
    ASSERT_EQ(lib.ReadInt(AudioDevice::Input, L"MuteControl", mute), 0);
    ASSERT_EQ(lib.SetInt(AudioDevice::Input, L"MuteControl", mute), 0);
    int again = -1;
    ASSERT_EQ(lib.ReadInt(AudioDevice::Input, L"MuteControl", again), 0);
    EXPECT_EQ(again, mute);

    double db = 0;
    ASSERT_EQ(lib.ReadDouble(AudioDevice::Input, L"VolumeControl", db, -1), 0);
    int level = -1;
    ASSERT_EQ(lib.ReadLevel(AudioDevice::Input, L"VolumeScalarControl", level, -1), 0);
    ASSERT_EQ(lib.SetFloat(AudioDevice::Input, L"VolumeControl", static_cast<float>(db), -1), 0);
    double dbAgain = 0;
    ASSERT_EQ(lib.ReadDouble(AudioDevice::Input, L"VolumeControl", dbAgain, -1), 0);
    EXPECT_NEAR(dbAgain, db, 0.01);
    int levelAgain = -1;
    ASSERT_EQ(lib.ReadLevel(AudioDevice::Input, L"VolumeScalarControl", levelAgain, -1), 0);
    EXPECT_EQ(levelAgain, level);
}

}  // namespace
