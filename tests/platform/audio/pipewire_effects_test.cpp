// The shipped audio configuration library over a private PipeWire server the test starts (no
// session manager; null devices carrying the headset's USB ids stand for the headset): the
// equaliser's filter in front of the headset's sink with its gains, a band moved on the running
// filter, a flat curve and off leaving no filter and the default output as it was, the headset
// leaving, a killed program's leftovers undone at the next start, a tone through the filter, and
// the voice changer with and without the pitch plugin. Without a server everything behaves as
// with no effects at all.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/audio/ConfLib.h"
#include "platform/audio/pipewire/FilterChain.h"
#include "platform/audio/pipewire/PwEffects.h"
#include "tests/platform/audio/pwserver/PwTestServer.h"

namespace {

using audio::AudioDevice;
using audio::ConfLib;
using audio::pw::Graph;
using audio::pw::kConfiguredSinkKey;
using audio::pw::kEqOutputName;
using audio::pw::kEqSinkName;
using audio::pw::kRestoreKey;
using audio::pw::kVoiceInputName;
using audio::pw::kVoiceSourceName;
using pwtest::kHeadsetSink;
using pwtest::kHeadsetSource;
using pwtest::kSpeakers;
using pwtest::PwTestServer;

constexpr std::array<int, 10> kPreset1 = {7, 11, 2, -3, -1, 4, 9, 12, 9, 5};

std::wstring Band(int b) {
    return L"EQ_Slider" + std::to_wstring(b + 1);
}

class Effects : public ::testing::Test {
protected:
    void SetUp() override {
        if (!server_.Start()) {
            GTEST_SKIP() << "no private PipeWire server: " << server_.Why();
        }
        server_.SetDefaultSink(kHeadsetSink);
    }
    void Start(ConfLib& lib) {
        ASSERT_EQ(lib.StartUp(SHIPPED_CONFLIB_PATH), audio::StartResult::DevicesChosen);
    }
    void Preset(ConfLib& lib, const std::array<int, 10>& gains) {
        ASSERT_EQ(lib.SetInt(AudioDevice::Output, L"Enable_EQ_GFX", 1), 0);
        for (int b = 0; b < 10; ++b) {
            ASSERT_EQ(lib.SetInt(AudioDevice::Output, Band(b).c_str(), gains[b]), 0);
        }
    }
    // The filter runs, feeds the headset's sink and has these gains.
    ::testing::AssertionResult FilterWith(const std::array<int, 10>& gains) {
        if (!server_.WaitFor([](Graph& g) { return g.NodeByName(kEqSinkName).has_value(); })) {
            return ::testing::AssertionFailure() << "no equaliser filter";
        }
        if (!server_.WaitFor([&](Graph&) { return server_.Feeds(kEqOutputName, kHeadsetSink); })) {
            Graph& g = server_.Observer();
            g.Lock();
            const auto out = g.NodeByName(kEqOutputName);
            const auto sink = g.NodeByName(kHeadsetSink);
            const std::size_t outs = out ? g.PortsOf(*out, true).size() : 0;
            const std::size_t ins = sink ? g.PortsOf(*sink, false).size() : 0;
            g.Unlock();
            return ::testing::AssertionFailure()
                   << "the filter does not feed the headset (its " << outs
                   << " outputs, the headset's " << ins << " inputs)";
        }
        std::map<std::string, double> params;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
        bool same = false;
        while (!same && std::chrono::steady_clock::now() < deadline) {
            params = server_.Params(kEqSinkName);
            same = true;
            for (int b = 0; b < 10; ++b) {
                const auto it = params.find("band" + std::to_string(b + 1) + ":Gain");
                same = same && it != params.end() && it->second == gains[b];
            }
        }
        if (!same) {
            auto failure = ::testing::AssertionFailure() << "gains:";
            for (const auto& [name, value] : params) {
                failure << " " << name << "=" << value;
            }
            return failure;
        }
        return ::testing::AssertionSuccess();
    }
    bool FilterGone() {
        return server_.WaitFor(
            [](Graph& g) { return !g.NodeByName(kEqSinkName) && !g.NodeByName(kEqOutputName); });
    }

    PwTestServer server_;
};

TEST_F(Effects, EqualiserFollowsPresetsBandsAndOffAndGivesTheDefaultBack) {
    const std::optional<std::string> before = server_.DefaultValue(kConfiguredSinkKey);
    ConfLib lib;
    Start(lib);
    int on = -1;
    ASSERT_EQ(lib.ReadInt(AudioDevice::Output, L"Enable_EQ_GFX", on), 0);
    EXPECT_EQ(on, 0);

    Preset(lib, kPreset1);
    ASSERT_TRUE(FilterWith(kPreset1));
    EXPECT_TRUE(server_.DefaultNames(kConfiguredSinkKey, kEqSinkName))
        << "the headset was the default output: sound to it goes through the filter";
    for (int b = 0; b < 10; ++b) {
        int gain = -99;
        ASSERT_EQ(lib.ReadInt(AudioDevice::Output, Band(b).c_str(), gain), 0);
        EXPECT_EQ(gain, kPreset1[b]);
    }

    // A band moved: the same filter, one gain changed.
    std::optional<std::uint32_t> filter;
    server_.WaitFor([&](Graph& g) { return (filter = g.NodeByName(kEqSinkName)).has_value(); });
    ASSERT_EQ(lib.SetInt(AudioDevice::Output, L"EQ_Slider4", 5), 0);
    std::array<int, 10> moved = kPreset1;
    moved[3] = 5;
    ASSERT_TRUE(FilterWith(moved));
    server_.Observer().Lock();
    EXPECT_EQ(server_.Observer().NodeByName(kEqSinkName), filter) << "the filter was not rebuilt";
    server_.Observer().Unlock();

    // Preset 5 switches the equaliser on with a flat curve: no filter, the default as before.
    Preset(lib, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(FilterGone());
    EXPECT_TRUE(server_.DefaultBecomes(kConfiguredSinkKey, before))
        << server_.DefaultValue(kConfiguredSinkKey).value_or("none");
    EXPECT_TRUE(server_.DefaultBecomes(kRestoreKey, std::nullopt));
    ASSERT_EQ(lib.ReadInt(AudioDevice::Output, L"Enable_EQ_GFX", on), 0);
    EXPECT_EQ(on, 1) << "reads answer what was set";

    // On again, then off.
    Preset(lib, kPreset1);
    ASSERT_TRUE(FilterWith(kPreset1));
    ASSERT_EQ(lib.SetInt(AudioDevice::Output, L"Enable_EQ_GFX", 0), 0);
    EXPECT_TRUE(FilterGone());
    EXPECT_TRUE(server_.DefaultBecomes(kConfiguredSinkKey, before))
        << server_.DefaultValue(kConfiguredSinkKey).value_or("none");
    EXPECT_TRUE(server_.HasNode(kHeadsetSink));

    // Out of the sliders' range, or not a band: refused.
    EXPECT_NE(lib.SetInt(AudioDevice::Output, L"EQ_Slider1", 21), 0);
    EXPECT_NE(lib.SetInt(AudioDevice::Output, L"EQ_Slider11", 1), 0);
    EXPECT_NE(lib.SetInt(AudioDevice::Output, L"EQ_Slider01", 1), 0);
    int gain = -99;
    ASSERT_EQ(lib.ReadInt(AudioDevice::Output, L"EQ_Slider1", gain), 0);
    EXPECT_EQ(gain, kPreset1[0]);
}

TEST_F(Effects, AnotherDefaultOutputIsLeftAlone) {
    server_.SetDefaultSink(kSpeakers);
    ConfLib lib;
    Start(lib);
    Preset(lib, kPreset1);
    ASSERT_TRUE(FilterWith(kPreset1));
    EXPECT_TRUE(server_.DefaultNames(kConfiguredSinkKey, kSpeakers));
    ASSERT_EQ(lib.SetInt(AudioDevice::Output, L"Enable_EQ_GFX", 0), 0);
    EXPECT_TRUE(FilterGone());
    EXPECT_TRUE(server_.DefaultNames(kConfiguredSinkKey, kSpeakers));
}

TEST_F(Effects, TheHeadsetLeavingTakesTheFilterAndGivesTheDefaultBack) {
    const std::optional<std::string> before = server_.DefaultValue(kConfiguredSinkKey);
    ConfLib lib;
    Start(lib);
    Preset(lib, kPreset1);
    ASSERT_TRUE(FilterWith(kPreset1));
    ASSERT_TRUE(server_.DefaultNames(kConfiguredSinkKey, kEqSinkName));

    ASSERT_TRUE(server_.Remove(kHeadsetSink));
    EXPECT_TRUE(FilterGone());
    EXPECT_TRUE(server_.DefaultBecomes(kConfiguredSinkKey, before))
        << server_.DefaultValue(kConfiguredSinkKey).value_or("none");
    // Without the headset's sink the equaliser is as without the server: its requests fail.
    int on = -1;
    EXPECT_NE(lib.ReadInt(AudioDevice::Output, L"Enable_EQ_GFX", on), 0);
    EXPECT_NE(lib.SetInt(AudioDevice::Output, L"EQ_Slider1", 3), 0);
}

// The client program with its equaliser on, fed through a pipe it runs until.
struct EqClient {
    pid_t pid = -1;
    int input = -1;
};

::testing::AssertionResult StartClient(EqClient& client) {
    std::string program = EQ_CLIENT_PATH;
    std::string library = SHIPPED_CONFLIB_PATH;
    char* argv[] = {program.data(), library.data(), nullptr};
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0) {
        return ::testing::AssertionFailure() << "no pipes";
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const int spawned = posix_spawn(&client.pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    client.input = in[1];
    char said[8] = {};
    const ssize_t n = spawned == 0 ? read(out[0], said, sizeof said - 1) : -1;
    close(out[0]);
    if (n <= 0) {
        return ::testing::AssertionFailure() << "the client program did not start its equaliser";
    }
    return ::testing::AssertionSuccess();
}

int Wait(EqClient& client) {
    int status = 0;
    waitpid(client.pid, &status, 0);
    close(client.input);
    return status;
}

TEST_F(Effects, AKilledProgramsFilterIsGoneAndItsDefaultGivenBackAtTheNextStart) {
    const std::optional<std::string> before = server_.DefaultValue(kConfiguredSinkKey);
    EqClient client;
    ASSERT_TRUE(StartClient(client));
    ASSERT_TRUE(FilterWith(kPreset1));
    ASSERT_TRUE(server_.DefaultNames(kConfiguredSinkKey, kEqSinkName));

    kill(client.pid, SIGKILL);
    Wait(client);
    EXPECT_TRUE(FilterGone()) << "the server drops a dead client's filter";
    EXPECT_TRUE(server_.DefaultNames(kConfiguredSinkKey, kEqSinkName))
        << "the dead program could not give the default back";

    ConfLib lib;
    Start(lib);
    EXPECT_TRUE(server_.DefaultBecomes(kConfiguredSinkKey, before))
        << server_.DefaultValue(kConfiguredSinkKey).value_or("none");
    EXPECT_TRUE(server_.DefaultBecomes(kRestoreKey, std::nullopt));
    EXPECT_FALSE(server_.HasNode(kEqSinkName));
}

TEST_F(Effects, AProgramThatEndsGivesTheDefaultBack) {
    const std::optional<std::string> before = server_.DefaultValue(kConfiguredSinkKey);
    EqClient client;
    ASSERT_TRUE(StartClient(client));
    ASSERT_TRUE(FilterWith(kPreset1));
    ASSERT_TRUE(server_.DefaultNames(kConfiguredSinkKey, kEqSinkName));

    close(client.input);
    int status = 0;
    waitpid(client.pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(FilterGone());
    EXPECT_TRUE(server_.DefaultBecomes(kConfiguredSinkKey, before))
        << server_.DefaultValue(kConfiguredSinkKey).value_or("none");
    EXPECT_TRUE(server_.DefaultBecomes(kRestoreKey, std::nullopt));
}

TEST_F(Effects, AToneAtABandsCentreChangesByTheBandsGain) {
    const std::optional<double> straight = server_.ToneLevel(kHeadsetSink, kHeadsetSink, 1000.0);
    ASSERT_TRUE(straight.has_value()) << "no sound through the test server";
    const std::optional<double> straightLow = server_.ToneLevel(kHeadsetSink, kHeadsetSink, 125.0);
    ASSERT_TRUE(straightLow.has_value());

    ConfLib lib;
    Start(lib);
    ASSERT_EQ(lib.SetInt(AudioDevice::Output, L"Enable_EQ_GFX", 1), 0);
    ASSERT_EQ(lib.SetInt(AudioDevice::Output, L"EQ_Slider6", 9), 0);   // 1 kHz
    ASSERT_EQ(lib.SetInt(AudioDevice::Output, L"EQ_Slider3", -6), 0);  // 125 Hz
    ASSERT_TRUE(FilterWith({0, 0, -6, 0, 0, 9, 0, 0, 0, 0}));

    const std::optional<double> up = server_.ToneLevel(kEqSinkName, kHeadsetSink, 1000.0);
    const std::optional<double> down = server_.ToneLevel(kEqSinkName, kHeadsetSink, 125.0);
    ASSERT_TRUE(up.has_value() && down.has_value());
    EXPECT_NEAR(*up - *straight, 9.0, 1.0);
    EXPECT_NEAR(*down - *straightLow, -6.0, 1.0);
}

TEST_F(Effects, AVoiceIsAPitchFilterBehindTheHeadsetsMicrophone) {
    if (!audio::pw::FindPitchPlugin()) {
        GTEST_SKIP() << "the pitch plugin (rubberband-ladspa) is not installed";
    }
    ConfLib lib;
    Start(lib);
    EXPECT_TRUE(lib.VoiceChangerAvailable());
    int on = -1;
    ASSERT_EQ(lib.ReadInt(AudioDevice::Input, L"Enable_MAGICVOICE", on), 0);
    EXPECT_EQ(on, 0);
    ASSERT_EQ(lib.SetInt(AudioDevice::Input, L"MagicVoice_Selection", 1), 0);
    EXPECT_FALSE(server_.HasNode(kVoiceSourceName)) << "a voice alone does not switch it on";

    ASSERT_EQ(lib.SetInt(AudioDevice::Input, L"Enable_MAGICVOICE", 1), 0);
    ASSERT_TRUE(
        server_.WaitFor([](Graph& g) { return g.NodeByName(kVoiceSourceName).has_value(); }));
    EXPECT_TRUE(server_.WaitFor([&](Graph&) {
        return server_.Feeds(kHeadsetSource, kVoiceInputName);
    })) << "the headset's microphone feeds the pitch filter";
    {
        server_.Observer().Lock();
        const auto source = server_.Observer().NodeByName(kVoiceSourceName);
        const audio::pw::Props* props = source ? server_.Observer().NodeProps(*source) : nullptr;
        ASSERT_NE(props, nullptr);
        EXPECT_EQ(props->at("media.class"), "Audio/Source") << "programs record from it";
        server_.Observer().Unlock();
    }
    auto semitones = [&] {
        const auto params = server_.Params(kVoiceInputName);
        const auto it = params.find("pitch:Semitones");
        return it == params.end() ? -99.0 : it->second;
    };
    EXPECT_EQ(semitones(), audio::pw::VoiceOf(1).semitones);

    // Another voice: the running filter changes pitch.
    ASSERT_EQ(lib.SetInt(AudioDevice::Input, L"MagicVoice_Selection", 0), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    while (semitones() != audio::pw::VoiceOf(0).semitones &&
           std::chrono::steady_clock::now() < deadline) {
    }
    EXPECT_EQ(semitones(), audio::pw::VoiceOf(0).semitones);
    int voice = -1;
    ASSERT_EQ(lib.ReadInt(AudioDevice::Input, L"MagicVoice_Selection", voice), 0);
    EXPECT_EQ(voice, 0);
    EXPECT_NE(lib.SetInt(AudioDevice::Input, L"MagicVoice_Selection", 4), 0);

    ASSERT_EQ(lib.SetInt(AudioDevice::Input, L"Enable_MAGICVOICE", 0), 0);
    EXPECT_TRUE(server_.WaitFor([](Graph& g) {
        return !g.NodeByName(kVoiceSourceName) && !g.NodeByName(kVoiceInputName);
    }));
}

TEST_F(Effects, WithoutThePitchPluginTheVoiceChangerFailsAndSaysSo) {
    const std::filesystem::path empty = server_.RuntimeDir() + "/no-plugins";
    std::filesystem::create_directories(empty);
    setenv("LADSPA_PATH", empty.c_str(), 1);
    ConfLib lib;
    Start(lib);
    EXPECT_FALSE(lib.VoiceChangerAvailable()) << "the voice-changer bit is clear";
    int on = -1;
    EXPECT_NE(lib.ReadInt(AudioDevice::Input, L"Enable_MAGICVOICE", on), 0);
    EXPECT_NE(lib.SetInt(AudioDevice::Input, L"Enable_MAGICVOICE", 1), 0);
    EXPECT_NE(lib.SetInt(AudioDevice::Input, L"MagicVoice_Selection", 1), 0);
    EXPECT_FALSE(server_.HasNode(kVoiceSourceName));
    // The equaliser does not need the plugin.
    EXPECT_EQ(lib.SetInt(AudioDevice::Output, L"Enable_EQ_GFX", 1), 0);
    unsetenv("LADSPA_PATH");
}

TEST(EffectsWithoutServer, EveryEffectFailsAsWithoutEffectsAndNothingWaits) {
    setenv("PIPEWIRE_REMOTE", "korvane-test-no-such-server", 1);
    ConfLib lib;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(lib.StartUp(SHIPPED_CONFLIB_PATH), audio::StartResult::DevicesChosen);
    EXPECT_FALSE(lib.VoiceChangerAvailable());
    const struct {
        AudioDevice device;
        const wchar_t* name;
    } cases[] = {{AudioDevice::Output, L"Enable_EQ_GFX"},
                 {AudioDevice::Output, L"EQ_Slider1"},
                 {AudioDevice::Output, L"EQ_Slider10"},
                 {AudioDevice::Input, L"Enable_MAGICVOICE"},
                 {AudioDevice::Input, L"MagicVoice_Selection"}};
    for (const auto& c : cases) {
        int v = -1;
        EXPECT_NE(lib.ReadInt(c.device, c.name, v), 0);
        EXPECT_NE(lib.SetInt(c.device, c.name, 1), 0);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    unsetenv("PIPEWIRE_REMOTE");
}

}  // namespace
