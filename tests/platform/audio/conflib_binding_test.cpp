// The binding of the audio configuration library against the simulated library: the start-up and
// device choice, the failure paths (absent, an entry point missing, ConfLibInit failing, a short
// feature list, no output device, failing reads and writes), the values requests carry and how
// texts come back.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <climits>
#include <string>
#include <vector>

#include "platform/audio/ConfLib.h"
#include "tests/platform/audio/simconflib/SimConfLibClient.h"
#include "tests/support/TestEnv.h"

namespace {

using audio::AudioDevice;
using audio::ConfLib;
using audio::StartResult;

// Fixture giving each test a reset simulated library and a ConfLib whose notices are collected in
// order, so tests can compare their exact texts and count.
class Binding : public ::testing::Test {
protected:
    void SetUp() override {
        sim_.Reset(1);
        // Without this handler, notices would not be recorded and the notice assertions below
        // would have nothing to compare.
        lib_.SetNoticeHandler([this](const std::wstring& text) { notices_.push_back(text); });
    }

    // Declared before lib_, so it is built before lib_ and destroyed after it.
    simconflib::Client sim_{SIM_CONFLIB_PATH};
    ConfLib lib_;
    std::vector<std::wstring> notices_;
};

// Turns the recorded calls into short strings that one vector comparison can check. Device count
// and lookup calls get their device id in parentheses, and PropertyControl becomes direction,
// property and device id; a read of GetSupportFeature on device 32 becomes "R
// GetSupportFeature@32". Any other entry keeps its bare name.
std::vector<std::string> EntryCalls(const simconflib::Client& sim) {
    std::vector<std::string> out;
    for (const SimConfLibCall& c : sim.Calls()) {
        std::string e = c.entry;
        if (e == "GetDeviceCount" || e == "GetDeviceById") {
            e += "(" + std::to_string(c.deviceId) + ")";
        } else if (e == "PropertyControl") {
            e = std::string(c.set ? "W " : "R ") + c.property + "@" + std::to_string(c.deviceId);
        }
        out.push_back(e);
    }
    return out;
}

TEST(BindingPath, TheProgramFindsTheShippedLibraryBelowItsResources) {
    // The tests run with KORVANE_RESOURCES at the build's resources, where the build puts the
    // shipped library.
    const auto path = ConfLib::DefaultLibraryPath();
    // The expected folder depends on pointer size: x64 for 8-byte pointers, x86 otherwise.
    EXPECT_EQ(path.parent_path(),
              testenv::ResourceDir() / "SDK" / (sizeof(void*) == 8 ? "x64" : "x86") / "vista");
    EXPECT_EQ(path.filename(), "osConfLib.so");
    ConfLib lib;
    // Load with no argument uses the default path; on failure, its error text is printed with the
    // assertion.
    ASSERT_TRUE(lib.Load()) << lib.LoadError();
    // Checks every entry index and names the missing entry point in the failure message.
    for (int e = 0; e < audio::kConfLibEntryCount; ++e) {
        EXPECT_TRUE(lib.HasEntryPoint(static_cast<audio::ConfLibEntry>(e)))
            << audio::kConfLibEntryNames[e];
    }
}

// Nothing can be bound from a missing file. Every request then returns kNotCalled and leaves the
// caller's value as it was (5, 0.5, "kept"). Both device records keep type 0, and no notice is
// raised.
TEST(BindingPath, AnAbsentLibraryLeavesEveryRequestFailingWithoutACall) {
    ConfLib lib;
    int notices = 0;
    lib.SetNoticeHandler([&](const std::wstring&) { ++notices; });
    EXPECT_EQ(lib.StartUp("/nonexistent/SDK/x64/vista/osConfLib.so"), StartResult::NotLoaded);
    EXPECT_FALSE(lib.IsBound());
    EXPECT_FALSE(lib.LoadError().empty());
    int value = 5;
    double level = 0.5;
    std::string text = "kept";
    SurroundEffectParam param{4, -1, 0};
    EXPECT_EQ(lib.Init(), ConfLib::kNotCalled);
    EXPECT_EQ(lib.SetInt(AudioDevice::Input, L"MuteControl", 1), ConfLib::kNotCalled);
    EXPECT_EQ(lib.SetLevel(AudioDevice::Input, L"VolumeScalarControl", 37, -1),
              ConfLib::kNotCalled);
    EXPECT_EQ(lib.ReadInt(AudioDevice::Input, L"MuteControl", value), ConfLib::kNotCalled);
    EXPECT_EQ(lib.ReadDouble(AudioDevice::Input, L"VolumeControl", level, -1), ConfLib::kNotCalled);
    EXPECT_EQ(lib.ReadText(AudioDevice::Output, L"EQ_Slider1", text), ConfLib::kNotCalled);
    EXPECT_EQ(lib.ReadSurround(AudioDevice::Output, L"VirtualSurroundEffectControl", param),
              ConfLib::kNotCalled);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(level, 0.5);
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(lib.Record(AudioDevice::Output).info.type, 0);
    EXPECT_EQ(lib.Record(AudioDevice::Input).info.type, 0);
    EXPECT_EQ(notices, 0);
}

// The expected order is init, device list, two counts for direction 0, a lookup, then a count and
// lookup for direction 1. The features of the two chosen devices are read last.
TEST_F(Binding, StartUpChoosesTheDevicesAndReadsTheirFeatures) {
    ASSERT_EQ(lib_.StartUp(SIM_CONFLIB_PATH), StartResult::DevicesChosen);
    EXPECT_EQ(EntryCalls(sim_),
              (std::vector<std::string>{"ConfLibInit", "CreateDeviceList", "GetDeviceCount(0)",
                                        "GetDeviceCount(0)", "GetDeviceById(0)",
                                        "GetDeviceCount(1)", "GetDeviceById(1)",
                                        "R GetSupportFeature@32", "R GetSupportFeature@16"}));
    EXPECT_EQ(lib_.Record(AudioDevice::Output).info.id, kSimOutputId);
    EXPECT_EQ(lib_.Record(AudioDevice::Input).info.id, kSimInputId);
    // Fields 0, 4 and 6 of "131072,11,12,13,14,15,16".
    EXPECT_EQ(lib_.Record(AudioDevice::Input).feature, (std::array<int, 3>{131072, 14, 16}));
    EXPECT_EQ(lib_.Record(AudioDevice::Output).feature, (std::array<int, 3>{131072, 14, 16}));
    EXPECT_TRUE(lib_.VoiceChangerAvailable());
    EXPECT_TRUE(notices_.empty());
}

// Traced: type 1 is searched first, and id 4 has it but state 0. Type 12 follows, and id 3 is in
// state 1, so it wins over id 1, which is earlier in the list but of type 4. The input is id 8,
// the first of type 2, even though its state is 0.
TEST_F(Binding, TheOutputDeviceIsTheFirstInUseOfTheWantedTypesInOrder) {
    // Types are searched in the order 1, 12, 7, 4, each over the whole list; only state 1 counts
    // for the output. The input is the first of type 2, whatever its state.
    const ConfLibDeviceInfo outputs[] = {{1, 4, 0, 1}, {2, 7, 0, 0}, {3, 12, 0, 1},
                                         {4, 1, 0, 0}, {5, 7, 0, 1}, {6, 12, 0, 1}};
    const ConfLibDeviceInfo inputs[] = {{7, 3, 0, 1}, {8, 2, 0, 0}, {9, 2, 0, 1}};
    sim_.SetDevices(0, outputs, 6);
    sim_.SetDevices(1, inputs, 3);
    ASSERT_EQ(lib_.StartUp(SIM_CONFLIB_PATH), StartResult::DevicesChosen);
    EXPECT_EQ(lib_.Record(AudioDevice::Output).info.id, 3);
    EXPECT_EQ(lib_.Record(AudioDevice::Input).info.id, 8);

    // Neither device has state 1, so no output is chosen. The input list is unchanged, so the
    // input stays at id 8.
    const ConfLibDeviceInfo onlyIdle[] = {{1, 1, 0, 0}, {2, 4, 0, 2}};
    sim_.SetDevices(0, onlyIdle, 2);
    // Re-runs the device choice on the running library without a new start-up.
    lib_.FindDevices();
    EXPECT_EQ(lib_.Record(AudioDevice::Output).info.type, 0) << "no output device in use";
    EXPECT_EQ(lib_.Record(AudioDevice::Input).info.id, 8);
}

// The device lookup still works without PropertyControl, but features stay zero. Property requests
// return kNotCalled and leave mute at 9.
TEST_F(Binding, ALibraryWithoutPropertyControlChoosesDevicesButCarriesNoRequest) {
    // Resets the separately loaded library that lacks PropertyControl, independent of the
    // fixture's client.
    simconflib::Client lacking(SIM_CONFLIB_NOPROPERTY_PATH);
    lacking.Reset(1);
    ConfLib lib;
    ASSERT_EQ(lib.StartUp(SIM_CONFLIB_NOPROPERTY_PATH), StartResult::DevicesChosen);
    EXPECT_FALSE(lib.HasEntryPoint(audio::ConfLibEntry::PropertyControl));
    EXPECT_TRUE(lib.HasEntryPoint(audio::ConfLibEntry::GetDeviceById));
    EXPECT_EQ(lib.Record(AudioDevice::Input).info.id, kSimInputId);
    EXPECT_EQ(lib.Record(AudioDevice::Input).feature, (std::array<int, 3>{}));
    EXPECT_FALSE(lib.VoiceChangerAvailable());
    int mute = 9;
    EXPECT_EQ(lib.ReadInt(AudioDevice::Input, L"MuteControl", mute), ConfLib::kNotCalled);
    EXPECT_EQ(lib.SetLevel(AudioDevice::Input, L"VolumeScalarControl", 37, -1),
              ConfLib::kNotCalled);
    EXPECT_EQ(mute, 9);
}

// A nonzero init result produces exactly one notice with this text. Device choice still completes.
TEST_F(Binding, AFailingInitIsNoticedAndTheStartUpGoesOn) {
    sim_.SetInitResult(3);
    EXPECT_EQ(lib_.StartUp(SIM_CONFLIB_PATH), StartResult::DevicesChosen);
    EXPECT_EQ(notices_, (std::vector<std::wstring>{L"ConfLibInit called failed!"}));
    EXPECT_EQ(lib_.Record(AudioDevice::Input).info.id, kSimInputId);
}

// With an empty output list, the start-up stops after the first count call.
TEST_F(Binding, NoOutputDeviceEndsTheStartUpAndRequestsGoWithZeroDescriptors) {
    sim_.SetDevices(0, nullptr, 0);
    EXPECT_EQ(lib_.StartUp(SIM_CONFLIB_PATH), StartResult::NoOutputDevice);
    // No input device was looked for either.
    EXPECT_EQ(EntryCalls(sim_),
              (std::vector<std::string>{"ConfLibInit", "CreateDeviceList", "GetDeviceCount(0)"}));
    EXPECT_EQ(lib_.Record(AudioDevice::Input).info.type, 0);
    sim_.ClearCalls();
    // The write is still passed on with device id 0, and the library's refusal comes back as a
    // nonzero result.
    EXPECT_NE(lib_.SetInt(AudioDevice::Input, L"MuteControl", 1), 0);
    ASSERT_EQ(sim_.CallCount(), 1) << "the request reaches the library, which refuses it";
    EXPECT_EQ(sim_.Calls()[0].deviceId, 0);
}

// Six fields leave field 6 missing, so the input's features stay zero and a notice is raised. The
// output device's full list is unaffected.
TEST_F(Binding, AShortFeatureListIsNoticedAndKeepsTheValues) {
    sim_.SetProperty(kSimInputId, "GetSupportFeature", "131072,1,2,3,4,5");
    ASSERT_EQ(lib_.StartUp(SIM_CONFLIB_PATH), StartResult::DevicesChosen);
    EXPECT_EQ(notices_, (std::vector<std::wstring>{L"UpdateAPOAvailable failed!"}));
    EXPECT_EQ(lib_.Record(AudioDevice::Input).feature, (std::array<int, 3>{}));
    EXPECT_FALSE(lib_.VoiceChangerAvailable());
    EXPECT_EQ(lib_.Record(AudioDevice::Output).feature, (std::array<int, 3>{131072, 14, 16}));

    // A failed read changes nothing and is not noticed.
    sim_.FailProperty("GetSupportFeature", 1, 0);
    lib_.QuerySupportFeature(AudioDevice::Output);
    EXPECT_EQ(lib_.Record(AudioDevice::Output).feature, (std::array<int, 3>{131072, 14, 16}));
    EXPECT_EQ(notices_.size(), 1u);
}

// Each write kind carries a different extra: the level, the plain integer, the float with channel
// 0, and the surround parameter for the output device.
TEST_F(Binding, WritesCarryTheirValueAndExtra) {
    ASSERT_EQ(lib_.StartUp(SIM_CONFLIB_PATH), StartResult::DevicesChosen);
    sim_.ClearCalls();
    SurroundEffectParam surround{4, -1, 0};
    EXPECT_EQ(lib_.SetLevel(AudioDevice::Input, L"VolumeScalarControl", 37, -1), 0);
    EXPECT_EQ(lib_.SetInt(AudioDevice::Input, L"MuteControl", 1), 0);
    EXPECT_EQ(lib_.SetFloat(AudioDevice::Input, L"AAVolumeControl", 0.0f, 0), 0);
    EXPECT_EQ(lib_.SetSurround(AudioDevice::Output, L"VirtualSurroundEffectControl", 0, surround),
              0);
    const auto calls = sim_.Calls();
    ASSERT_EQ(calls.size(), 4u);
    // 37 is written as the float 0.37.
    EXPECT_EQ(calls[0].floatValue, 0.37f);
    EXPECT_EQ(calls[0].extraKind, 1);
    EXPECT_EQ(calls[0].channel, -1);
    EXPECT_EQ(calls[0].deviceId, kSimInputId);
    EXPECT_EQ(calls[1].intValue, 1);
    EXPECT_EQ(calls[1].extraKind, 0);
    EXPECT_EQ(calls[2].channel, 0);
    EXPECT_EQ(calls[3].deviceId, kSimOutputId);
    // The surround write goes with extraKind 2 and carries kind 4 and value -1 from the parameter.
    EXPECT_EQ(calls[3].extraKind, 2);
    EXPECT_EQ(calls[3].surround.kind, 4);
    EXPECT_EQ(calls[3].surround.value, -1);
    for (const auto& c : calls) {
        EXPECT_EQ(c.set, 1) << c.property;
    }
    // The simulated device stores the written level as the text "0.37".
    EXPECT_EQ(sim_.Property(kSimInputId, "VolumeScalarControl"), "0.37");
}

TEST_F(Binding, LevelsReadBackRoundedToTheNearestPercent) {
    ASSERT_EQ(lib_.StartUp(SIM_CONFLIB_PATH), StartResult::DevicesChosen);
    const struct {
        const char* text;
        int percent;
    } cases[] = {{"0.369", 37},  {"0.37", 37}, {"0.371", 37},     {"0.004", 0},
                 {"0.996", 100}, {"1", 100},   {"0", 0},          {"0.5", 50},
                 {"abc", 0},     {"nan", 0},   {"1e300", INT_MAX}};
    for (const auto& c : cases) {
        sim_.SetProperty(kSimInputId, "VolumeScalarControl", c.text);
        int percent = -7;
        EXPECT_EQ(lib_.ReadLevel(AudioDevice::Input, L"VolumeScalarControl", percent, -1), 0);
        EXPECT_EQ(percent, c.percent) << c.text;
    }
}

// A leading space is skipped and trailing letters are ignored, so " 12abc" gives 12. No number
// gives 0, and a value beyond int clamps to INT_MAX.
TEST_F(Binding, IntegerReadsTakeTheLeadingNumber) {
    ASSERT_EQ(lib_.StartUp(SIM_CONFLIB_PATH), StartResult::DevicesChosen);
    const struct {
        const char* text;
        int value;
    } cases[] = {{"1", 1}, {" 12abc", 12}, {"-3", -3}, {"x", 0}, {"99999999999", INT_MAX}};
    for (const auto& c : cases) {
        sim_.SetProperty(kSimInputId, "MagicVoice_Selection", c.text);
        int value = -7;
        EXPECT_EQ(lib_.ReadInt(AudioDevice::Input, L"MagicVoice_Selection", value), 0);
        EXPECT_EQ(value, c.value) << c.text;
    }
}

// Both reads and writes of MuteControl fail here, so the caller's 4 is kept and the stored value
// stays "0".
TEST_F(Binding, FailingReadsAndWritesLeaveTheCallersValues) {
    ASSERT_EQ(lib_.StartUp(SIM_CONFLIB_PATH), StartResult::DevicesChosen);
    sim_.FailProperty("MuteControl", 1, 1);
    int mute = 4;
    EXPECT_NE(lib_.ReadInt(AudioDevice::Input, L"MuteControl", mute), 0);
    EXPECT_EQ(mute, 4);
    EXPECT_NE(lib_.SetInt(AudioDevice::Input, L"MuteControl", 1), 0);
    EXPECT_EQ(sim_.Property(kSimInputId, "MuteControl"), "0");
    // A property the driver has no value for reads as a failure too.
    sim_.RemoveProperty(kSimInputId, "AAMuteControl");
    EXPECT_NE(lib_.ReadInt(AudioDevice::Input, L"AAMuteControl", mute), 0);
    EXPECT_EQ(mute, 4);
}

TEST_F(Binding, TextsEndInsideTheirBuffer) {
    ASSERT_EQ(lib_.StartUp(SIM_CONFLIB_PATH), StartResult::DevicesChosen);
    // A library that fills the whole value buffer leaves no NUL: the text ends at the buffer's
    // last byte, and nothing past the buffer is read (the buffers are exact heap blocks).
    const std::string full(audio::kConfLibValueSize, '7');
    sim_.SetRawAnswer("GetMaxVol", full.data(), static_cast<int>(full.size()));
    std::string text;
    ASSERT_EQ(lib_.ReadText(AudioDevice::Input, L"GetMaxVol", text), 0);
    // One byte fewer than the buffer comes back, since the last byte is kept for the text's end.
    EXPECT_EQ(text, std::string(audio::kConfLibValueSize - 1, '7'));

    // Each read starts from a cleared buffer: a short unterminated answer after a long one is
    // read alone.
    sim_.SetRawAnswer("GetMaxVol", "12", 2);
    ASSERT_EQ(lib_.ReadText(AudioDevice::Input, L"GetMaxVol", text), 0);
    EXPECT_EQ(text, "12");
}

// Fields 0, 4 and 6 of "7,0,0,0,8,0,9," give 7, 8 and 9. The padding only lengthens the last
// field.
TEST_F(Binding, TheFeatureBufferIsClearedWhole) {
    ASSERT_EQ(lib_.StartUp(SIM_CONFLIB_PATH), StartResult::DevicesChosen);
    ASSERT_TRUE(notices_.empty());
    // A list that fills the whole 2048-byte buffer, unterminated: read up to the buffer's end.
    std::string full = "7,0,0,0,8,0,9,";
    full.resize(audio::kConfLibFeatureSize, '1');
    sim_.SetRawAnswer("GetSupportFeature", full.data(), static_cast<int>(full.size()));
    lib_.QuerySupportFeature(AudioDevice::Input);
    EXPECT_EQ(lib_.Record(AudioDevice::Input).feature, (std::array<int, 3>{7, 8, 9}));

    // Then an unterminated two-field list longer than half the buffer: had only the first half
    // been cleared, the end of the earlier list would still follow it and make seven fields.
    std::string shortList = "5,6";
    shortList.resize(audio::kConfLibFeatureSize / 2 + 100, ' ');
    // Its first field is all spaces and reads as 0, while fields 4 and 6 are "4" and "6". Being
    // long enough, it raises no notice and sets the features to {0, 4, 6}.
    std::string stale = std::string(audio::kConfLibFeatureSize / 2 + 100, ' ') + ",1,2,3,4,5,6,7";
    sim_.SetRawAnswer("GetSupportFeature", stale.data(), static_cast<int>(stale.size()));
    lib_.QuerySupportFeature(AudioDevice::Input);
    ASSERT_EQ(notices_.size(), 0u);
    sim_.SetRawAnswer("GetSupportFeature", shortList.data(), static_cast<int>(shortList.size()));
    lib_.QuerySupportFeature(AudioDevice::Input);
    // The two-field list is too short, so a notice is raised and the {0, 4, 6} from the earlier
    // read is kept. This shows the earlier list's tail was not picked up.
    EXPECT_EQ(notices_, (std::vector<std::wstring>{L"UpdateAPOAvailable failed!"}));
    EXPECT_EQ(lib_.Record(AudioDevice::Input).feature, (std::array<int, 3>{0, 4, 6}));
}

// Load binds the library without choosing devices, so feature queries have no device and make no
// call at all.
TEST_F(Binding, NoDeviceChosenMeansNoFeatureRead) {
    ConfLib lib;
    ASSERT_TRUE(lib.Load(SIM_CONFLIB_PATH));
    sim_.ClearCalls();
    lib.QuerySupportFeature(AudioDevice::Input);
    lib.QuerySupportFeature(AudioDevice::Output);
    EXPECT_EQ(sim_.CallCount(), 0);
}

// Leading, doubled and trailing separators all yield no piece, and empty input gives an empty
// vector.
TEST(SplitString, DropsEmptyPieces) {
    EXPECT_EQ(audio::SplitString("a,,b,", ','), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(audio::SplitString(",,", ','), std::vector<std::string>{});
    EXPECT_EQ(audio::SplitString("", ','), std::vector<std::string>{});
    EXPECT_EQ(audio::SplitString("1,2", ','), (std::vector<std::string>{"1", "2"}));
}

}  // namespace
