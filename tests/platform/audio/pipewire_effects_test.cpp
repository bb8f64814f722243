// The shipped audio configuration library over a private PipeWire server the test starts (no
// session manager; null devices carrying the headset's USB ids stand for the headset): the
// equaliser's filter in front of the headset's sink with its gains, a band moved on the running
// filter, a flat curve and off leaving no filter and the default output as it was, the headset
// leaving, a killed program's leftovers undone at the next start, two programs on one server, a
// tone through the filter, and the voice changer with and without the pitch plugin. The server
// killed and started again while the equaliser runs, and started only after the program: the
// effects come back, and the tries wait while it is away. Without a server everything behaves as
// with no effects at all.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "platform/audio/ConfLib.h"
#include "platform/audio/pipewire/FilterChain.h"
#include "platform/audio/pipewire/PwEffects.h"
#include "tests/platform/audio/pwserver/PwTestServer.h"
#include "tests/support/ThreadWaits.h"

namespace {

using audio::AudioDevice;
using audio::ConfLib;
using audio::pw::Graph;
using audio::pw::kConfiguredSinkKey;
using audio::pw::kDefaultSinkKey;
using audio::pw::kEqSinkPrefix;
using audio::pw::NameValue;
using audio::pw::RestoreKeyOf;
using pwtest::kHeadsetSink;
using pwtest::kHeadsetSource;
using pwtest::kSpeakers;
using pwtest::PwTestServer;

constexpr std::array<int, 10> kPreset1 = {7, 11, 2, -3, -1, 4, 9, 12, 9, 5};
// Deadlines of the waits: they end as soon as what they wait for holds, and are long so that a
// busy machine does not fail the test.
constexpr int kLongWaitMs = 30000;

// This process's filters (the library loaded here names them after this process).
const audio::pw::FilterNames& Own() {
    return audio::pw::OwnFilterNames();
}

std::wstring Band(int b) {
    return L"EQ_Slider" + std::to_wstring(b + 1);
}

// Waits (bounded) until the condition holds.
bool Eventually(const std::function<bool()>& condition, int ms = kLongWaitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Stops the effects of the library loaded in this process (their reconnection included), as the
// library's last entry point does: what one test started does not reach into the next test's
// server.
void StopEffects() {
    void* handle = dlopen(SHIPPED_CONFLIB_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (!handle) {
        return;
    }
    if (auto unInit = reinterpret_cast<ConfLibUnInitFn>(dlsym(handle, "ConfLibUnInit"))) {
        unInit();
    }
    dlclose(handle);
}

class EffectsBase : public ::testing::Test {
protected:
    void TearDown() override { StopEffects(); }
    void Start(ConfLib& lib) {
        ASSERT_EQ(lib.StartUp(SHIPPED_CONFLIB_PATH), audio::StartResult::DevicesChosen);
    }
    void Preset(ConfLib& lib, const std::array<int, 10>& gains) {
        ASSERT_EQ(lib.SetInt(AudioDevice::Output, L"Enable_EQ_GFX", 1), 0);
        for (int b = 0; b < 10; ++b) {
            ASSERT_EQ(lib.SetInt(AudioDevice::Output, Band(b).c_str(), gains[b]), 0);
        }
    }
    // The filter (this process's unless named) runs, feeds the headset's sink and has these
    // gains.
    ::testing::AssertionResult FilterWith(const std::array<int, 10>& gains,
                                          const std::string& sink = Own().eqSink) {
        const std::string output = sink + ".output";
        if (!server_.WaitFor([&](Graph& g) { return g.NodeByName(sink).has_value(); },
                             kLongWaitMs)) {
            return ::testing::AssertionFailure() << "no equaliser filter";
        }
        if (!server_.WaitFor([&](Graph&) { return server_.Feeds(output, kHeadsetSink); },
                             kLongWaitMs)) {
            Graph& g = server_.Observer();
            g.Lock();
            const auto out = g.NodeByName(output);
            const auto sink = g.NodeByName(kHeadsetSink);
            const std::size_t outs = out ? g.PortsOf(*out, true).size() : 0;
            const std::size_t ins = sink ? g.PortsOf(*sink, false).size() : 0;
            g.Unlock();
            return ::testing::AssertionFailure()
                   << "the filter does not feed the headset (its " << outs
                   << " outputs, the headset's " << ins << " inputs)";
        }
        std::map<std::string, double> params;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kLongWaitMs);
        bool same = false;
        while (!same && std::chrono::steady_clock::now() < deadline) {
            params = server_.Params(sink);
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
    bool FilterGone(const std::string& sink = Own().eqSink) {
        return server_.WaitFor(
            [&](Graph& g) { return !g.NodeByName(sink) && !g.NodeByName(sink + ".output"); },
            kLongWaitMs);
    }
    // The equaliser sinks on the server, of every program.
    std::set<std::string> EqSinks() {
        std::set<std::string> sinks;
        for (const std::string& name : server_.NodesNamed(kEqSinkPrefix)) {
            if (audio::pw::IsEqSinkName(name)) {
                sinks.insert(name);
            }
        }
        return sinks;
    }

    PwTestServer server_;
};

// A server running from the start, the headset its default output.
class Effects : public EffectsBase {
protected:
    void SetUp() override {
        if (!server_.Start()) {
            GTEST_SKIP() << "no private PipeWire server: " << server_.Why();
        }
        server_.SetDefaultSink(kHeadsetSink);
    }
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
    EXPECT_TRUE(server_.DefaultNames(kConfiguredSinkKey, Own().eqSink))
        << "the headset was the default output: sound to it goes through the filter";
    for (int b = 0; b < 10; ++b) {
        int gain = -99;
        ASSERT_EQ(lib.ReadInt(AudioDevice::Output, Band(b).c_str(), gain), 0);
        EXPECT_EQ(gain, kPreset1[b]);
    }

    // A band moved: the same filter, one gain changed.
    std::optional<std::uint32_t> filter;
    server_.WaitFor([&](Graph& g) { return (filter = g.NodeByName(Own().eqSink)).has_value(); });
    ASSERT_EQ(lib.SetInt(AudioDevice::Output, L"EQ_Slider4", 5), 0);
    std::array<int, 10> moved = kPreset1;
    moved[3] = 5;
    ASSERT_TRUE(FilterWith(moved));
    server_.Observer().Lock();
    EXPECT_EQ(server_.Observer().NodeByName(Own().eqSink), filter) << "the filter was not rebuilt";
    server_.Observer().Unlock();

    // Preset 5 switches the equaliser on with a flat curve: no filter, the default as before.
    Preset(lib, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(FilterGone());
    EXPECT_TRUE(server_.DefaultBecomes(kConfiguredSinkKey, before))
        << server_.DefaultValue(kConfiguredSinkKey).value_or("none");
    EXPECT_TRUE(server_.DefaultBecomes(RestoreKeyOf(Own().eqSink).c_str(), std::nullopt));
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

TEST_F(Effects, TheHeadsetLeavingTakesTheFilterAndLeavesTheDefaultToTheServer) {
    ConfLib lib;
    Start(lib);
    Preset(lib, kPreset1);
    ASSERT_TRUE(FilterWith(kPreset1));
    ASSERT_TRUE(server_.DefaultNames(kConfiguredSinkKey, Own().eqSink));

    ASSERT_TRUE(server_.Remove(kHeadsetSink));
    EXPECT_TRUE(FilterGone());
    // The output the filter replaced is gone too: it is not written back, the session manager
    // chooses.
    EXPECT_TRUE(server_.DefaultBecomes(kConfiguredSinkKey, std::nullopt))
        << server_.DefaultValue(kConfiguredSinkKey).value_or("none");
    EXPECT_TRUE(server_.DefaultBecomes(RestoreKeyOf(Own().eqSink).c_str(), std::nullopt));
    // Without the headset's sink the equaliser is as without the server: its requests fail.
    int on = -1;
    EXPECT_NE(lib.ReadInt(AudioDevice::Output, L"Enable_EQ_GFX", on), 0);
    EXPECT_NE(lib.SetInt(AudioDevice::Output, L"EQ_Slider1", 3), 0);
}

// The client program with its equaliser on, fed through a pipe it runs until.
struct EqClient {
    pid_t pid = -1;
    int input = -1;
    std::string sink;  // its equaliser's sink
};

::testing::AssertionResult StartClient(EqClient& client) {
    std::string program = EQ_CLIENT_PATH;
    std::string library = SHIPPED_CONFLIB_PATH;
    char* argv[] = {program.data(), library.data(), nullptr};
    int in[2];
    int out[2];
    // Not inherited by a program started later: its input ends when this test closes it.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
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

// How a client program ends: from its input closed (as a program ends), or killed.
enum class End { Ends, Killed };

int Finish(EqClient& client, End end) {
    if (end == End::Killed) {
        kill(client.pid, SIGKILL);
    } else {
        close(client.input);
        client.input = -1;
    }
    int status = 0;
    waitpid(client.pid, &status, 0);
    if (client.input >= 0) {
        close(client.input);
    }
    return status;
}

class EffectsWithPrograms : public Effects {
protected:
    // Starts a client program and finds its equaliser: the sink that was not there before.
    ::testing::AssertionResult Launch(EqClient& client) {
        const std::set<std::string> before = EqSinks();
        if (auto started = StartClient(client); !started) {
            return started;
        }
        const bool found = Eventually([&] {
            for (const std::string& sink : EqSinks()) {
                if (!before.count(sink)) {
                    client.sink = sink;
                    return true;
                }
            }
            return false;
        });
        return found ? ::testing::AssertionSuccess()
                     : ::testing::AssertionFailure() << "the program's equaliser does not show";
    }
};

TEST_F(EffectsWithPrograms, AKilledProgramsFilterIsGoneAndItsDefaultGivenBackAtTheNextStart) {
    const std::optional<std::string> before = server_.DefaultValue(kConfiguredSinkKey);
    EqClient client;
    ASSERT_TRUE(Launch(client));
    EXPECT_NE(client.sink, Own().eqSink) << "each process names its filter apart";
    ASSERT_TRUE(FilterWith(kPreset1, client.sink));
    ASSERT_TRUE(server_.DefaultNames(kConfiguredSinkKey, client.sink));

    Finish(client, End::Killed);
    EXPECT_TRUE(FilterGone(client.sink)) << "the server drops a dead client's filter";
    EXPECT_TRUE(server_.DefaultNames(kConfiguredSinkKey, client.sink))
        << "the dead program could not give the default back";

    ConfLib lib;
    Start(lib);
    EXPECT_TRUE(server_.DefaultBecomes(kConfiguredSinkKey, before))
        << server_.DefaultValue(kConfiguredSinkKey).value_or("none");
    EXPECT_TRUE(server_.DefaultBecomes(RestoreKeyOf(client.sink).c_str(), std::nullopt));
    EXPECT_TRUE(EqSinks().empty());
}

TEST_F(EffectsWithPrograms, AProgramThatEndsGivesTheDefaultBack) {
    const std::optional<std::string> before = server_.DefaultValue(kConfiguredSinkKey);
    EqClient client;
    ASSERT_TRUE(Launch(client));
    ASSERT_TRUE(FilterWith(kPreset1, client.sink));
    ASSERT_TRUE(server_.DefaultNames(kConfiguredSinkKey, client.sink));

    const int status = Finish(client, End::Ends);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(FilterGone(client.sink));
    EXPECT_TRUE(server_.DefaultBecomes(kConfiguredSinkKey, before))
        << server_.DefaultValue(kConfiguredSinkKey).value_or("none");
    EXPECT_TRUE(server_.DefaultBecomes(RestoreKeyOf(client.sink).c_str(), std::nullopt));
}

// Two programs on one server (two users' sessions): each its own filter; the first holds the
// default output, hands it to the second when it ends (however it ends), and the second gives the
// user's default back.
TEST_F(EffectsWithPrograms, TwoProgramsOnOneServerKeepTheirFiltersAndTheDefaultOutput) {
    const std::optional<std::string> before = server_.DefaultValue(kConfiguredSinkKey);
    ASSERT_TRUE(before.has_value());
    for (End end : {End::Ends, End::Killed}) {
        SCOPED_TRACE(end == End::Ends ? "the first ends" : "the first is killed");
        EqClient first;
        EqClient second;
        ASSERT_TRUE(Launch(first));
        ASSERT_TRUE(FilterWith(kPreset1, first.sink));
        ASSERT_TRUE(server_.DefaultNames(kConfiguredSinkKey, first.sink));
        ASSERT_TRUE(Launch(second));
        EXPECT_NE(first.sink, second.sink);
        ASSERT_TRUE(FilterWith(kPreset1, second.sink));
        EXPECT_TRUE(FilterWith(kPreset1, first.sink)) << "the second left the first's filter be";
        EXPECT_TRUE(server_.DefaultNames(kConfiguredSinkKey, first.sink))
            << "the default output another program's equaliser holds is left to it";

        Finish(first, end);
        EXPECT_TRUE(FilterGone(first.sink));
        EXPECT_TRUE(server_.DefaultNames(kConfiguredSinkKey, second.sink))
            << "back on the headset, then on the second program's equaliser: "
            << server_.DefaultValue(kConfiguredSinkKey).value_or("none");
        EXPECT_TRUE(server_.DefaultBecomes(RestoreKeyOf(first.sink).c_str(), std::nullopt));

        Finish(second, End::Ends);
        EXPECT_TRUE(FilterGone(second.sink));
        EXPECT_TRUE(server_.DefaultBecomes(kConfiguredSinkKey, before))
            << "the user's default output survives: "
            << server_.DefaultValue(kConfiguredSinkKey).value_or("none");
        EXPECT_TRUE(server_.DefaultBecomes(RestoreKeyOf(second.sink).c_str(), std::nullopt));
        EXPECT_TRUE(server_.HasNode(kHeadsetSink));
    }
}

// What a killed program left in the server's defaults, undone by the next program: the output its
// equaliser replaced is given back only while the server still has that output.
TEST_F(Effects, ALeftDefaultIsGivenBackOnlyWhenItNamesAnOutput) {
    const std::string dead = std::string(kEqSinkPrefix) + "_dead_1";
    const std::string key = RestoreKeyOf(dead);
    const struct {
        const char* what;
        std::optional<std::string> configured;  // the default output left behind
        std::optional<std::string> kept;        // what the dead equaliser replaced
        std::optional<std::string> after;       // the default output once undone
    } cases[] = {
        {"an output the server has", NameValue(dead), NameValue(kSpeakers), NameValue(kSpeakers)},
        {"an output that is gone", NameValue(dead), NameValue("test.unplugged"), std::nullopt},
        {"no output at all", NameValue(dead), std::string("null"), std::nullopt},
        {"the equaliser itself", NameValue(dead), NameValue(dead), std::nullopt},
        {"nothing kept", NameValue(dead), std::nullopt, std::nullopt},
        {"the user chose since", NameValue(kSpeakers), NameValue(kHeadsetSink),
         NameValue(kSpeakers)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StopEffects();
        server_.SetDefault(kDefaultSinkKey, NameValue(kSpeakers));
        server_.SetDefault(kConfiguredSinkKey, c.configured);
        server_.SetDefault(key, c.kept);
        ConfLib lib;
        Start(lib);
        EXPECT_TRUE(server_.DefaultBecomes(kConfiguredSinkKey, c.after))
            << server_.DefaultValue(kConfiguredSinkKey).value_or("none");
        EXPECT_TRUE(server_.DefaultBecomes(key.c_str(), std::nullopt));
    }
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

    const std::optional<double> up = server_.ToneLevel(Own().eqSink, kHeadsetSink, 1000.0);
    const std::optional<double> down = server_.ToneLevel(Own().eqSink, kHeadsetSink, 125.0);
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
    EXPECT_FALSE(server_.HasNode(Own().voiceSource)) << "a voice alone does not switch it on";

    ASSERT_EQ(lib.SetInt(AudioDevice::Input, L"Enable_MAGICVOICE", 1), 0);
    ASSERT_TRUE(
        server_.WaitFor([](Graph& g) { return g.NodeByName(Own().voiceSource).has_value(); }));
    EXPECT_TRUE(server_.WaitFor([&](Graph&) {
        return server_.Feeds(kHeadsetSource, Own().voiceInput);
    })) << "the headset's microphone feeds the pitch filter";
    {
        server_.Observer().Lock();
        const auto source = server_.Observer().NodeByName(Own().voiceSource);
        const audio::pw::Props* props = source ? server_.Observer().NodeProps(*source) : nullptr;
        ASSERT_NE(props, nullptr);
        EXPECT_EQ(props->at("media.class"), "Audio/Source") << "programs record from it";
        server_.Observer().Unlock();
    }
    auto semitones = [&] {
        const auto params = server_.Params(Own().voiceInput);
        const auto it = params.find("pitch:Semitones");
        return it == params.end() ? -99.0 : it->second;
    };
    EXPECT_EQ(semitones(), audio::pw::VoiceOf(1).semitones);

    // Another voice: the running filter changes pitch.
    ASSERT_EQ(lib.SetInt(AudioDevice::Input, L"MagicVoice_Selection", 0), 0);
    Eventually([&] { return semitones() == audio::pw::VoiceOf(0).semitones; });
    EXPECT_EQ(semitones(), audio::pw::VoiceOf(0).semitones);
    int voice = -1;
    ASSERT_EQ(lib.ReadInt(AudioDevice::Input, L"MagicVoice_Selection", voice), 0);
    EXPECT_EQ(voice, 0);
    EXPECT_NE(lib.SetInt(AudioDevice::Input, L"MagicVoice_Selection", 4), 0);

    ASSERT_EQ(lib.SetInt(AudioDevice::Input, L"Enable_MAGICVOICE", 0), 0);
    EXPECT_TRUE(server_.WaitFor([](Graph& g) {
        return !g.NodeByName(Own().voiceSource) && !g.NodeByName(Own().voiceInput);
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
    EXPECT_FALSE(server_.HasNode(Own().voiceSource));
    // The equaliser does not need the plugin.
    EXPECT_EQ(lib.SetInt(AudioDevice::Output, L"Enable_EQ_GFX", 1), 0);
    unsetenv("LADSPA_PATH");
}

// The server killed (as a crash) and started again twenty times while the equaliser runs: the
// program notices, comes back without help, rebuilds the filter with the user's gains, takes the
// default output as at start, and a band moved after each restart reaches the new filter. Under
// the sanitizers: nothing of a broken connection is freed twice.
TEST_F(Effects, TheEqualiserComesBackAfterEachRestartOfTheServer) {
    ConfLib lib;
    Start(lib);
    Preset(lib, kPreset1);
    std::array<int, 10> gains = kPreset1;
    ASSERT_TRUE(FilterWith(gains));
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("restart " + std::to_string(round + 1));
        server_.Kill();
        int on = -1;
        ASSERT_TRUE(Eventually([&] {
            return lib.ReadInt(AudioDevice::Output, L"Enable_EQ_GFX", on);
        })) << "the server's end is noticed: the equaliser fails while it is away";
        // A band moved while the server is away fails, and the filter built when it is back
        // carries it: it is what the user has.
        const int away = (round * 3 + 5) % 10;
        gains[static_cast<std::size_t>(away)] = 12 - round;
        EXPECT_NE(lib.SetInt(AudioDevice::Output, Band(away).c_str(), gains[away]), 0);
        ASSERT_TRUE(server_.Launch()) << server_.Why();
        // As a session manager starting afresh leaves it.
        server_.SetDefaultSink(kHeadsetSink);
        ASSERT_TRUE(Eventually([&] {
            return lib.ReadInt(AudioDevice::Output, L"Enable_EQ_GFX", on) == 0;
        })) << "connected again";
        EXPECT_EQ(on, 1) << "the setting made before the restart";
        ASSERT_TRUE(FilterWith(gains)) << "the filter rebuilt with the gains the user has";
        EXPECT_TRUE(server_.DefaultNames(kConfiguredSinkKey, Own().eqSink))
            << "the default output goes through the filter, as at start";

        const int band = round % 10;
        gains[static_cast<std::size_t>(band)] = (round % 2 == 0 ? 1 : -1) * (round + 1);
        ASSERT_EQ(lib.SetInt(AudioDevice::Output, Band(band).c_str(), gains[band]), 0);
        ASSERT_TRUE(FilterWith(gains)) << "the band change reaches the new filter";
    }
    // Off, after all that: the filter goes and the default output is given back.
    ASSERT_EQ(lib.SetInt(AudioDevice::Output, L"Enable_EQ_GFX", 0), 0);
    EXPECT_TRUE(FilterGone());
    EXPECT_TRUE(server_.DefaultNames(kConfiguredSinkKey, kHeadsetSink));
}

// A server started after the program: first a stand-in that takes each connection and drops it
// at once (every try of the program shows as one connection), then the real server.
class EffectsServerLater : public EffectsBase {
protected:
    void SetUp() override {
        if (!server_.Prepare()) {
            GTEST_SKIP() << "no folder for a private PipeWire server: " << server_.Why();
        }
    }
    void TearDown() override {
        EffectsBase::TearDown();
        if (standIn_ >= 0) {
            close(standIn_);
        }
    }
    // Listens where the server's socket goes.
    bool OpenStandIn() {
        socket_ = server_.RuntimeDir() + "/pipewire-0";
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (socket_.size() >= sizeof address.sun_path) {
            return false;
        }
        std::memcpy(address.sun_path, socket_.c_str(), socket_.size() + 1);
        standIn_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        return standIn_ >= 0 &&
               bind(standIn_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
               listen(standIn_, 16) == 0;
    }
    void CloseStandIn() {
        close(standIn_);
        standIn_ = -1;
        std::filesystem::remove(socket_);
    }
    // Takes and drops the connections that come within ms (or until count have come); how many
    // came.
    int Tries(int ms, int count = 1 << 30) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        int tries = 0;
        while (tries < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                break;
            }
            pollfd p{standIn_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) == 1) {
                const int connection = accept4(standIn_, nullptr, nullptr, SOCK_CLOEXEC);
                if (connection >= 0) {
                    close(connection);
                    ++tries;
                }
            }
        }
        return tries;
    }

    std::string socket_;
    int standIn_ = -1;
};

TEST_F(EffectsServerLater, TheTriesWaitWhileTheServerIsAwayAndTheEffectsWorkOnceItIsUp) {
    ASSERT_TRUE(OpenStandIn());
    ConfLib lib;
    Start(lib);
    int on = -1;
    EXPECT_NE(lib.ReadInt(AudioDevice::Output, L"Enable_EQ_GFX", on), 0) << "no server yet";
    EXPECT_NE(lib.SetInt(AudioDevice::Output, L"Enable_EQ_GFX", 1), 0);

    // The program keeps trying: the start's try and the first five of the growing waits (0.1 s
    // to 1.6 s); after them it waits 2 s between tries. A busy machine only makes fewer tries.
    ASSERT_EQ(Tries(kLongWaitMs, 6), 6) << "the program does not try again";
    const int tries = Tries(6000);
    EXPECT_LE(tries, 4) << "6 s of 2 s waits hold at most 3 tries (one more for slack)";
    EXPECT_GE(tries, 1) << "it still tries";

    CloseStandIn();
    if (!server_.Launch()) {
        GTEST_SKIP() << "no private PipeWire server: " << server_.Why();
    }
    server_.SetDefaultSink(kHeadsetSink);
    ASSERT_TRUE(Eventually([&] {
        return lib.ReadInt(AudioDevice::Output, L"Enable_EQ_GFX", on) == 0;
    })) << "the effects work once the server is up";
    EXPECT_EQ(on, 1) << "the setting made while the server was away";
    Preset(lib, kPreset1);
    ASSERT_TRUE(FilterWith(kPreset1));
    EXPECT_TRUE(server_.DefaultNames(kConfiguredSinkKey, Own().eqSink));
    if (audio::pw::FindPitchPlugin()) {
        ASSERT_EQ(lib.SetInt(AudioDevice::Input, L"Enable_MAGICVOICE", 1), 0);
        EXPECT_TRUE(server_.WaitFor(
            [](Graph& g) { return g.NodeByName(Own().voiceSource).has_value(); }, kLongWaitMs));
    }
}

TEST(EffectsWithoutServer, EveryEffectFailsAsWithoutEffectsAndNothingWaits) {
    setenv("PIPEWIRE_REMOTE", "korvane-test-no-such-server", 1);
    ConfLib lib;
    // Nothing waits: the calling thread is not kept asleep for a server (a loaded machine may
    // keep it from running, which is not waiting).
    const std::optional<std::chrono::milliseconds> waited = threadwaits::WaitedFor([&] {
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
    });
    ASSERT_TRUE(waited.has_value()) << "no scheduler statistics (/proc/thread-self/schedstat)";
    EXPECT_LT(*waited, std::chrono::seconds(3)) << waited->count() << " ms waited";
    StopEffects();
    unsetenv("PIPEWIRE_REMOTE");
}

}  // namespace
