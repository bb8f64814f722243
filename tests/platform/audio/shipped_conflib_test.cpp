// The library the program ships, built over the simulated sound cards and bound as the program
// binds it: microphone and monitor requests reach the headset card's controls and read back, a
// card without monitor controls, the requests it does not carry, and a headset that comes and
// goes after the start-up.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/audio/ConfLib.h"
#include "platform/audio/conflib/MixerConfLib.h"
#include "sim/soundcard/SimSoundCard.h"

namespace {

using audio::AudioDevice;
using audio::ConfLib;
using audio::MixerControl;
using sim::SimSoundCard;
using sim::SimSoundCards;
using sim::SimSoundCardSpec;

// Fixture for every test: each starts with no simulated cards plugged and a fresh lib_ whose
// notices are only counted, so a test can show that start-up raised none.
class ShippedLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        // Cards left by another test would otherwise be found by StartUp. TearDown repeats the
        // unplug so the next test starts empty either way.
        SimSoundCards::UnplugAll();
        // Each notice raised by the library bumps notices_. Tests compare the count with zero.
        lib_.SetNoticeHandler([this](const std::wstring&) { ++notices_; });
    }
    void TearDown() override { SimSoundCards::UnplugAll(); }

    // Registers a new card with SimSoundCards, where the library finds it, and hands the test the
    // same object so it can read and set the card's controls directly. The default shape is the
    // USB headset.
    std::shared_ptr<SimSoundCard> Plug(SimSoundCardSpec shape = SimSoundCardSpec::UsbHeadset()) {
        auto card = std::make_shared<SimSoundCard>(std::move(shape));
        SimSoundCards::Plug(card);
        return card;
    }
    // StartUp must answer DevicesChosen even with no card plugged (see
    // AHeadsetPluggedAfterTheStartUpWorks). An ASSERT in this helper returns only from the helper,
    // not from the calling test.
    void Start() {
        ASSERT_EQ(lib_.StartUp(SIMCARD_CONFLIB_PATH), audio::StartResult::DevicesChosen);
    }

    ConfLib lib_;
    int notices_ = 0;
};

TEST_F(ShippedLibrary, ListsOneOutputAndOneInputWithTheVoiceChangerBitClear) {
    Plug();
    Start();
    const auto& out = lib_.Record(AudioDevice::Output).info;
    const auto& in = lib_.Record(AudioDevice::Input).info;
    // Both fields go into one array so a failure prints type and state together. The output device
    // expects 1 and 1, the input device type 2.
    EXPECT_EQ((std::array<int, 2>{out.type, out.state}), (std::array<int, 2>{1, 1}));
    EXPECT_EQ(in.type, 2);
    EXPECT_EQ(notices_, 0) << "ConfLibInit answers 0 and the feature list has seven fields";
    EXPECT_FALSE(lib_.VoiceChangerAvailable());
    std::string features;
    // ReadText answers 0 on success and leaves the comma-separated feature list in features.
    ASSERT_EQ(lib_.ReadText(AudioDevice::Input, L"GetSupportFeature", features), 0);
    EXPECT_EQ(audio::SplitString(features, ',').size(), 7u);
}

// Both mute properties take 1 for muted. The card's switch is on exactly when the request is 0, so
// mute is the inverse of the switch.
TEST_F(ShippedLibrary, MuteReachesTheSwitchesAndReadsBack) {
    auto card = Plug();
    Start();
    const struct {
        const wchar_t* property;
        MixerControl control;
    } cases[] = {{L"MuteControl", MixerControl::CaptureSwitch},
                 {L"AAMuteControl", MixerControl::MonitorSwitch}};
    for (const auto& c : cases) {
        // Going 1, 0, 1 checks both transitions rather than only repeating the card's starting
        // state.
        for (int mute : {1, 0, 1}) {
            ASSERT_EQ(lib_.SetInt(AudioDevice::Input, c.property, mute), 0);
            EXPECT_EQ(card->Switch(c.control), mute == 0);
            int read = -1;
            ASSERT_EQ(lib_.ReadInt(AudioDevice::Input, c.property, read), 0);
            EXPECT_EQ(read, mute);
        }
        // A change made elsewhere is what the next read sees.
        card->SetSwitchState(c.control, 0, true);
        int read = -1;
        ASSERT_EQ(lib_.ReadInt(AudioDevice::Input, c.property, read), 0);
        EXPECT_EQ(read, 0);
    }
}

// Percent maps to raw by rounding to the nearest step, and raw maps back the same way. For
// example, 37% of 62 steps is 22.94, written as 23, and 23/62 reads back as 37. The 1% case writes
// 1, which reads back as 1.6%, rounded to 2. On the 31-step monitor, 50% is 15.5, written as 16,
// which reads back as 51.6%, rounded to 52.
TEST_F(ShippedLibrary, LevelsAreLinearOverTheRawRangeAndReadBack) {
    auto card = Plug();
    Start();
    // Microphone 0..62 steps, monitor 0..31.
    const struct {
        const wchar_t* property;
        int channel;
        MixerControl control;
        int percent;
        long raw;
        int readBack;
    } cases[] = {
        {L"VolumeScalarControl", -1, MixerControl::CaptureVolume, 37, 23, 37},
        {L"VolumeScalarControl", -1, MixerControl::CaptureVolume, 0, 0, 0},
        {L"VolumeScalarControl", -1, MixerControl::CaptureVolume, 100, 62, 100},
        {L"VolumeScalarControl", -1, MixerControl::CaptureVolume, 1, 1, 2},
        {L"AAVolumeScalarControl", 0, MixerControl::MonitorVolume, 37, 11, 35},
        {L"AAVolumeScalarControl", 0, MixerControl::MonitorVolume, 50, 16, 52},
        {L"AAVolumeScalarControl", 0, MixerControl::MonitorVolume, 100, 31, 100},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(lib_.SetLevel(AudioDevice::Input, c.property, c.percent, c.channel), 0);
        // Streaming the percent labels which case failed.
        EXPECT_EQ(card->Raw(c.control), c.raw) << c.percent;
        int read = -1;
        ASSERT_EQ(lib_.ReadLevel(AudioDevice::Input, c.property, read, c.channel), 0);
        EXPECT_EQ(read, c.readBack) << c.percent;
    }
    // Out of range is clamped, not refused.
    ASSERT_EQ(lib_.SetLevel(AudioDevice::Input, L"VolumeScalarControl", 250, -1), 0);
    // 250% lands on the microphone's top raw step, 62.
    EXPECT_EQ(card->Raw(MixerControl::CaptureVolume), 62);
}

// With 1000 raw steps, raw 369 is 36.9%. A read that truncated would give 36; the library rounds
// to the nearest percent and gives 37.
TEST_F(ShippedLibrary, ALevelReadBackRoundsToTheNearestPercent) {
    SimSoundCardSpec shape = SimSoundCardSpec::UsbHeadset();
    shape.captureVolume.rawMax = 1000;
    auto card = Plug(shape);
    Start();
    card->SetRawState(MixerControl::CaptureVolume, 0, 369);
    int read = -1;
    ASSERT_EQ(lib_.ReadLevel(AudioDevice::Input, L"VolumeScalarControl", read, -1), 0);
    EXPECT_EQ(read, 37) << "0.369 reads as 37, not 36";
}

// The expected ranges agree with the step counts: -12 + 62 × 0.496 = 18.75 for the microphone, and
// -23 + 31 × 1.0 = 8 for the monitor.
TEST_F(ShippedLibrary, DecibelsComeFromTheMixer) {
    auto card = Plug();
    Start();
    const struct {
        const wchar_t* property;
        double value;
    } ranges[] = {{L"GetMaxVol", 18.75}, {L"GetMinVol", -12.0},   {L"GetVolStep", 0.496},
                  {L"GetAAMaxVol", 8.0}, {L"GetAAMinVol", -23.0}, {L"GetAAVolStep", 1.0}};
    for (const auto& r : ranges) {
        double v = 0;
        ASSERT_EQ(lib_.ReadDouble(AudioDevice::Input, r.property, v), 0);
        EXPECT_NEAR(v, r.value, 0.001);
        // Read only.
        EXPECT_NE(lib_.SetFloat(AudioDevice::Input, r.property, 1.0f), 0);
    }
    // 0 dB is step 24 of the microphone (-12 dB + 24 x 0.496 dB), -7 dB step 16 of the monitor.
    ASSERT_EQ(lib_.SetFloat(AudioDevice::Input, L"VolumeControl", 0.0f, -1), 0);
    // 12 / 0.496 = 24.19, so step 24 is the nearest to 0 dB.
    EXPECT_EQ(card->Raw(MixerControl::CaptureVolume), 24);
    ASSERT_EQ(lib_.SetFloat(AudioDevice::Input, L"AAVolumeControl", -7.0f, 0), 0);
    EXPECT_EQ(card->Raw(MixerControl::MonitorVolume), 16);
    double db = 99;
    // Step 16 reads back as -23 + 16 × 1.0 = -7 dB.
    ASSERT_EQ(lib_.ReadDouble(AudioDevice::Input, L"AAVolumeControl", db, 0), 0);
    EXPECT_NEAR(db, -7.0, 0.01);
}

// With a two-channel monitor, the extra argument is -1 for every channel or a channel index for
// just that one.
TEST_F(ShippedLibrary, TheExtraChoosesAllChannelsOrOne) {
    SimSoundCardSpec shape = SimSoundCardSpec::UsbHeadset();
    shape.monitorVolume.channels = 2;
    shape.monitorSwitch.channels = 2;
    auto card = Plug(shape);
    Start();
    card->SetRawState(MixerControl::MonitorVolume, 0, 10);
    card->SetRawState(MixerControl::MonitorVolume, 1, 10);
    ASSERT_EQ(lib_.SetLevel(AudioDevice::Input, L"AAVolumeScalarControl", 100, 1), 0);
    // Channel 0 keeps raw 10, so reading it alone gives 10/31 = 32.3%, shown as 32.
    EXPECT_EQ(card->Raw(MixerControl::MonitorVolume, 0), 10);
    EXPECT_EQ(card->Raw(MixerControl::MonitorVolume, 1), 31);
    int level = -1;
    ASSERT_EQ(lib_.ReadLevel(AudioDevice::Input, L"AAVolumeScalarControl", level, 0), 0);
    EXPECT_EQ(level, 32);
    ASSERT_EQ(lib_.ReadLevel(AudioDevice::Input, L"AAVolumeScalarControl", level, -1), 0);
    EXPECT_EQ(level, 100) << "all channels read as the loudest";
    // Setting with -1 writes both channels.
    ASSERT_EQ(lib_.SetLevel(AudioDevice::Input, L"AAVolumeScalarControl", 0, -1), 0);
    EXPECT_EQ(card->Raw(MixerControl::MonitorVolume, 0), 0);
    EXPECT_EQ(card->Raw(MixerControl::MonitorVolume, 1), 0);

    // Muted only when every channel is off.
    ASSERT_EQ(lib_.SetInt(AudioDevice::Input, L"AAMuteControl", 1), 0);
    card->SetSwitchState(MixerControl::MonitorSwitch, 1, true);
    int mute = -1;
    ASSERT_EQ(lib_.ReadInt(AudioDevice::Input, L"AAMuteControl", mute), 0);
    EXPECT_EQ(mute, 0);
    ASSERT_EQ(lib_.ReadInt(AudioDevice::Input, L"AAMuteControl", mute, 0), 0);
    EXPECT_EQ(mute, 1);

    // A channel the control does not have, and one no headset has.
    EXPECT_NE(lib_.ReadLevel(AudioDevice::Input, L"VolumeScalarControl", level, 1), 0);
    EXPECT_NE(lib_.SetLevel(AudioDevice::Input, L"AAVolumeScalarControl", 50, 2), 0);
}

TEST_F(ShippedLibrary, ACardWithoutMonitorControlsFailsOnlyTheMonitorRequests) {
    // UsbHeadset(false) builds the headset without monitor controls. Microphone requests must
    // still succeed on it.
    auto card = Plug(SimSoundCardSpec::UsbHeadset(false));
    Start();
    double db = 0;
    int value = -1;
    // The state pass skips the monitor when "GetAAMaxVol" fails.
    EXPECT_NE(lib_.ReadDouble(AudioDevice::Input, L"GetAAMaxVol", db), 0);
    EXPECT_NE(lib_.ReadInt(AudioDevice::Input, L"AAMuteControl", value), 0);
    EXPECT_NE(lib_.SetInt(AudioDevice::Input, L"AAMuteControl", 1), 0);
    EXPECT_NE(lib_.SetLevel(AudioDevice::Input, L"AAVolumeScalarControl", 50, 0), 0);
    // A failed read leaves the caller's value untouched.
    EXPECT_EQ(value, -1);
    EXPECT_EQ(lib_.ReadDouble(AudioDevice::Input, L"GetMaxVol", db), 0);
    EXPECT_EQ(lib_.SetInt(AudioDevice::Input, L"MuteControl", 1), 0);
    // Mute 1 turns the capture switch off, just as on a full headset.
    EXPECT_FALSE(card->Switch(MixerControl::CaptureSwitch));
}

// Each request here fails both to read and to set, whichever device it names, including the
// microphone properties when they are sent to the output device.
TEST_F(ShippedLibrary, EqualiserSurroundAndVoiceRequestsFail) {
    auto card = Plug();
    Start();
    const struct {
        AudioDevice device;
        const wchar_t* property;
    } cases[] = {
        {AudioDevice::Output, L"Enable_EQ_GFX"},
        {AudioDevice::Output, L"EQ_Slider1"},
        {AudioDevice::Output, L"EQ_Slider10"},
        {AudioDevice::Output, L"Enable_RFX_GFX"},
        {AudioDevice::Output, L"RFX_ENVIRONMENT"},
        {AudioDevice::Output, L"RFX_ROOMSIZE"},
        {AudioDevice::Input, L"Enable_ENC_LFX"},
        {AudioDevice::Input, L"Enable_MAGICVOICE"},
        {AudioDevice::Input, L"MagicVoice_Selection"},
        {AudioDevice::Input, L"Enable_MICECHO"},
        // The microphone belongs to the input device only.
        {AudioDevice::Output, L"MuteControl"},
        {AudioDevice::Output, L"VolumeScalarControl"},
    };
    for (const auto& c : cases) {
        int value = -1;
        EXPECT_NE(lib_.ReadInt(c.device, c.property, value), 0);
        EXPECT_NE(lib_.SetInt(c.device, c.property, 1), 0);
        // The failed read must not write to value.
        EXPECT_EQ(value, -1);
    }
    SurroundEffectParam surround{4, -1, 0};
    EXPECT_NE(lib_.ReadSurround(AudioDevice::Output, L"VirtualSurroundEffectControl", surround), 0);
    EXPECT_NE(lib_.SetSurround(AudioDevice::Output, L"VirtualSurroundEffectControl", 0, surround),
              0);
    // Writes() counts writes the simulated card received. Zero shows that none of the refused
    // requests reached the mixer.
    EXPECT_EQ(card->Writes(), 0);
}

// Starting with no card still lists the devices. Requests then fail until a matching headset
// appears, and the library finds it at request time without starting again.
TEST_F(ShippedLibrary, AHeadsetPluggedAfterTheStartUpWorks) {
    Start();  // no card yet: the devices are listed all the same
    int mute = -1;
    EXPECT_NE(lib_.SetInt(AudioDevice::Input, L"MuteControl", 1), 0);
    EXPECT_NE(lib_.ReadInt(AudioDevice::Input, L"MuteControl", mute), 0);

    // Another card is not the headset.
    SimSoundCardSpec other = SimSoundCardSpec::UsbHeadset();
    // Only the vendor id differs from the headset shape, so the library must tell the cards apart
    // by that id.
    other.usbVendor = 0x046D;
    auto speakers = Plug(other);
    EXPECT_NE(lib_.SetInt(AudioDevice::Input, L"MuteControl", 1), 0);
    EXPECT_EQ(speakers->Writes(), 0);

    auto headset = Plug();
    ASSERT_EQ(lib_.SetInt(AudioDevice::Input, L"MuteControl", 1), 0);
    EXPECT_FALSE(headset->Switch(MixerControl::CaptureSwitch));
    ASSERT_EQ(lib_.ReadInt(AudioDevice::Input, L"MuteControl", mute), 0);
    EXPECT_EQ(mute, 1);

    // Unplugged, its requests fail; plugged again (a new card), they reach it.
    SimSoundCards::Unplug(headset);
    EXPECT_NE(lib_.SetInt(AudioDevice::Input, L"MuteControl", 0), 0);
    auto again = Plug();
    ASSERT_EQ(lib_.SetLevel(AudioDevice::Input, L"VolumeScalarControl", 100, -1), 0);
    EXPECT_EQ(again->Raw(MixerControl::CaptureVolume), 62);
}

// While the card refuses, both a read and a level set fail. Once it stops refusing, reads succeed
// again, so a single failure does not cut the library off from the card.
TEST_F(ShippedLibrary, AMixerThatRefusesFailsTheRequest) {
    auto card = Plug();
    Start();
    card->SetFailing(true);
    int value = -1;
    EXPECT_NE(lib_.ReadInt(AudioDevice::Input, L"MuteControl", value), 0);
    EXPECT_NE(lib_.SetLevel(AudioDevice::Input, L"VolumeScalarControl", 10, -1), 0);
    EXPECT_EQ(value, -1);
    card->SetFailing(false);
    EXPECT_EQ(lib_.ReadInt(AudioDevice::Input, L"MuteControl", value), 0);
}

// MixerControl's entry point is called directly over a bare SimMixer, without ConfLib. A null
// property, a null value pointer, a value pointer holding null and an empty device info are each
// refused.
TEST_F(ShippedLibrary, BadArgumentsAreRefused) {
    sim::SimMixer mixer;
    audio::MixerConfLib lib(mixer);
    Plug();
    // The value is a pointer to this text buffer, passed by address. A successful request writes
    // its answer into the buffer as text.
    char text[audio::kConfLibValueSize] = {};
    void* value = text;
    void* none = nullptr;
    const ConfLibDeviceInfo input = audio::MixerConfLib::kInputDevice;
    EXPECT_NE(lib.PropertyControl(input, nullptr, &value, nullptr, 0), 0);
    EXPECT_NE(lib.PropertyControl(input, L"MuteControl", nullptr, nullptr, 0), 0);
    EXPECT_NE(lib.PropertyControl(input, L"MuteControl", &none, nullptr, 0), 0);
    EXPECT_NE(lib.PropertyControl(ConfLibDeviceInfo{}, L"MuteControl", &value, nullptr, 0), 0);
    int count = 5;
    EXPECT_NE(lib.GetDeviceCount(2, &count), 0);
    EXPECT_NE(lib.GetDeviceCount(0, nullptr), 0);
    ConfLibDeviceInfo info{};
    EXPECT_NE(lib.GetDeviceById(1, 1, &info), 0);
    // The headset was plugged after the library was built and is still found. Its capture switch
    // starts on, so the mute reads as "0".
    EXPECT_EQ(lib.PropertyControl(input, L"MuteControl", &value, nullptr, 0), 0);
    EXPECT_STREQ(text, "0");
}

}  // namespace
