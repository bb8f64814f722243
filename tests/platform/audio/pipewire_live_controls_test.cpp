// A running filter's controls over a private PipeWire server (the effects object built here, not
// through the configuration library): a change the filter does not take (lost on its way, as one
// that reaches a node before it takes parameters, or a node that is going) is sent again until the
// filter shows it, for the equaliser's gains and the voice's pitch; a filter that never shows it
// is built again with it; a preset applied while the filter is being built reaches it whole when
// every change sent meanwhile is lost; and gains changed on the filter by someone else are set
// back.
#include <gtest/gtest.h>

#include <spa/param/param.h>
#include <spa/param/props.h>
#include <spa/pod/builder.h>

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/audio/pipewire/FilterChain.h"
#include "platform/audio/pipewire/PwEffects.h"
#include "tests/platform/audio/pwserver/PwTestServer.h"

namespace {

using audio::pw::Graph;
using audio::pw::PipeWireEffects;
using pwtest::kHeadsetSink;
using pwtest::PwTestServer;
using ControlList = std::vector<std::pair<std::string, float>>;

constexpr std::array<int, 10> kPreset = {7, 11, 2, -3, -1, 4, 9, 12, 9, 5};
// Long deadlines: the waits end as soon as what they wait for holds.
constexpr int kLongWaitMs = 30000;

const audio::pw::FilterNames& Own() {
    return audio::pw::OwnFilterNames();
}

ControlList Gains(const std::array<int, 10>& gains) {
    return audio::pw::EqualiserParams(gains);
}

class LiveControls : public ::testing::Test {
protected:
    void SetUp() override {
        if (!server_.Start()) {
            GTEST_SKIP() << "no private PipeWire server: " << server_.Why();
        }
        server_.SetDefaultSink(kHeadsetSink);
        ASSERT_EQ(effects_.Start(), 0);
    }
    void TearDown() override { effects_.Stop(); }

    // The node's controls as the server lists them show these values.
    ::testing::AssertionResult Shows(const std::string& node, const ControlList& controls) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kLongWaitMs);
        std::map<std::string, double> params;
        while (std::chrono::steady_clock::now() < deadline) {
            params = server_.Params(node);
            bool same = true;
            for (const auto& [name, value] : controls) {
                const auto it = params.find(name);
                same = same && it != params.end() && it->second == value;
            }
            if (same) {
                return ::testing::AssertionSuccess();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        auto failure = ::testing::AssertionFailure() << node << " shows:";
        for (const auto& [name, value] : params) {
            failure << " " << name << "=" << value;
        }
        return failure;
    }
    // Which filter runs under the name: the node's serial, never given to another node (ids
    // are). Read once the node is the only one of that name (a filter built again replaces one
    // that goes), and once the observer has caught up with the server: what the server listed
    // before (a new filter) is in its picture.
    std::string Serial(const std::string& node) {
        Graph& observer = server_.Observer();
        observer.Lock();
        observer.Sync(kLongWaitMs);
        observer.Unlock();
        std::string serial;
        server_.WaitFor(
            [&](Graph& g) {
                int count = 0;
                serial.clear();
                for (std::uint32_t id : g.Nodes()) {
                    const audio::pw::Props& props = *g.NodeProps(id);
                    const auto name = props.find("node.name");
                    const auto it = props.find("object.serial");
                    if (name != props.end() && name->second == node) {
                        ++count;
                        serial = it == props.end() ? std::string() : it->second;
                    }
                }
                return count == 1 && !serial.empty();
            },
            kLongWaitMs);
        return serial;
    }

    PwTestServer server_;
    PipeWireEffects effects_;
};

// A filter running with its first controls, and a change of them.
struct Case {
    const char* what;
    bool voice;
    std::function<void(PipeWireEffects&)> build;
    ControlList built;
    std::function<void(PipeWireEffects&)> change;
    ControlList changed;
};

std::vector<Case> Cases() {
    std::array<int, 10> moved = kPreset;
    moved[3] = 5;
    return {
        {"a band of the equaliser", false,
         [](PipeWireEffects& e) {
             ASSERT_EQ(e.SetEqualiserEnabled(true), 0);
             for (int b = 0; b < 10; ++b) {
                 ASSERT_EQ(e.SetEqualiserBand(b, kPreset[b]), 0);
             }
         },
         Gains(kPreset), [](PipeWireEffects& e) { ASSERT_EQ(e.SetEqualiserBand(3, 5), 0); },
         Gains(moved)},
        {"the voice's pitch", true,
         [](PipeWireEffects& e) {
             ASSERT_EQ(e.SetVoice(1), 0);
             ASSERT_EQ(e.SetVoiceChangerEnabled(true), 0);
         },
         audio::pw::VoiceParams(1), [](PipeWireEffects& e) { ASSERT_EQ(e.SetVoice(3), 0); },
         audio::pw::VoiceParams(3)},
    };
}

const std::string& NodeOf(const Case& c) {
    return c.voice ? Own().voiceInput : Own().eqSink;
}

bool Skipped(const Case& c) {
    return c.voice && !audio::pw::FindPitchPlugin();
}

TEST_F(LiveControls, AChangeTheFilterDoesNotTakeIsSentAgainUntilItShows) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        if (Skipped(c)) {
            continue;
        }
        c.build(effects_);
        ASSERT_TRUE(Shows(NodeOf(c), c.built));
        const std::string filter = Serial(NodeOf(c));
        ASSERT_FALSE(filter.empty());

        effects_.LoseControlChanges(1);
        c.change(effects_);
        EXPECT_TRUE(Shows(NodeOf(c), c.changed));
        EXPECT_EQ(Serial(NodeOf(c)), filter) << "sent again to the running filter, not rebuilt";
    }
}

TEST_F(LiveControls, AFilterThatNeverShowsTheChangeIsBuiltAgainWithIt) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        if (Skipped(c)) {
            continue;
        }
        c.build(effects_);
        ASSERT_TRUE(Shows(NodeOf(c), c.built));
        const std::string filter = Serial(NodeOf(c));

        // Every change sent is lost: the resends give nothing, and the filter is built again.
        effects_.LoseControlChanges(1 << 20);
        c.change(effects_);
        EXPECT_TRUE(Shows(NodeOf(c), c.changed));
        const std::string rebuilt = Serial(NodeOf(c));
        EXPECT_NE(rebuilt, filter) << "a new filter, built with the change";

        // Changes reach the new filter as parameters again.
        effects_.LoseControlChanges(0);
        c.build(effects_);
        EXPECT_TRUE(Shows(NodeOf(c), c.built));
        EXPECT_EQ(Serial(NodeOf(c)), rebuilt);
    }
}

// A preset is one band after another: the first builds the filter, the others are sent to it
// once its node shows up. None of those reaching it still leaves it with the whole preset.
TEST_F(LiveControls, APresetReachesAFilterThatLostEveryChangeSentWhileItWasBuilt) {
    // Ten bands send nine changes at most.
    effects_.LoseControlChanges(9);
    ASSERT_EQ(effects_.SetEqualiserEnabled(true), 0);
    for (int b = 0; b < 10; ++b) {
        ASSERT_EQ(effects_.SetEqualiserBand(b, kPreset[b]), 0);
    }
    EXPECT_TRUE(Shows(Own().eqSink, Gains(kPreset)));
}

TEST_F(LiveControls, GainsChangedOnTheFilterBySomeoneElseAreSetBack) {
    ASSERT_EQ(effects_.SetEqualiserEnabled(true), 0);
    for (int b = 0; b < 10; ++b) {
        ASSERT_EQ(effects_.SetEqualiserBand(b, kPreset[b]), 0);
    }
    ASSERT_TRUE(Shows(Own().eqSink, Gains(kPreset)));

    // Another client of the server sets the filter flat; it sees the filter report that, then
    // the gains set again.
    const ControlList flat = Gains({});
    bool sawFlat = false;
    Graph& g = server_.Observer();
    // What watches the filter's reports goes with this test, however it ends.
    struct Watcher {
        Graph& g;
        ~Watcher() {
            g.Lock();
            g.SetOnChange(nullptr);
            g.Unlock();
        }
    } watcher{g};
    g.Lock();
    const auto sink = g.NodeByName(Own().eqSink);
    if (!sink) {
        g.Unlock();
        FAIL() << "no equaliser filter";
    }
    g.WatchControls(*sink);
    g.SetOnChange([&] {
        const audio::pw::Controls* reported = g.ReportedControls(*sink);
        bool same = reported != nullptr;
        for (const auto& [name, value] : flat) {
            same = same && reported->count(name) && reported->at(name) == value;
        }
        sawFlat = sawFlat || same;
    });
    std::uint8_t buffer[4096];
    spa_pod_builder b;
    spa_pod_builder_init(&b, buffer, sizeof buffer);
    spa_pod_frame object;
    spa_pod_frame list;
    spa_pod_builder_push_object(&b, &object, SPA_TYPE_OBJECT_Props, SPA_PARAM_Props);
    spa_pod_builder_prop(&b, SPA_PROP_params, 0);
    spa_pod_builder_push_struct(&b, &list);
    for (const auto& [name, value] : flat) {
        spa_pod_builder_string(&b, name.c_str());
        spa_pod_builder_float(&b, value);
    }
    spa_pod_builder_pop(&b, &list);
    auto* pod = static_cast<spa_pod*>(spa_pod_builder_pop(&b, &object));
    const bool sent = g.SetNodeParam(*sink, SPA_PARAM_Props, pod);
    g.Unlock();
    ASSERT_TRUE(sent);

    EXPECT_TRUE(server_.WaitFor([&](Graph&) { return sawFlat; }, kLongWaitMs))
        << "the filter took the other client's gains";
    EXPECT_TRUE(Shows(Own().eqSink, Gains(kPreset)));
}

// A filter built again has its nodes' names while the old one's nodes are still going: a node
// looked up by name is the newer one, whichever id the server gave it (ids are given again), so
// what is sent to the filter by name reaches the one that stays.
TEST_F(LiveControls, OfTwoNodesOfOneNameTheNewerIsTheOneFoundByIt) {
    const audio::pw::FilterNames names = audio::pw::FilterNamesFor("twice");
    Graph graph;
    ASSERT_TRUE(graph.Connect(kLongWaitMs));
    graph.Lock();
    const Graph::ModuleId first =
        graph.LoadModule("libpipewire-module-filter-chain", audio::pw::EqualiserArgs({}, names));
    ASSERT_NE(first, 0u);
    graph.Unlock();
    // The serial of every node of the name, once count of them are listed.
    auto serials = [&](std::size_t count) {
        std::map<unsigned long long, std::uint32_t> bySerial;
        graph.Lock();
        for (int i = 0; i < 400 && bySerial.size() != count; ++i) {
            graph.Sync(kLongWaitMs);
            bySerial.clear();
            for (std::uint32_t id : graph.Nodes()) {
                const audio::pw::Props& props = *graph.NodeProps(id);
                const auto name = props.find("node.name");
                const auto serial = props.find("object.serial");
                if (name != props.end() && name->second == names.eqSink && serial != props.end()) {
                    bySerial[std::stoull(serial->second)] = id;
                }
            }
            if (bySerial.size() != count) {
                graph.Unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                graph.Lock();
            }
        }
        const std::optional<std::uint32_t> found = graph.NodeByName(names.eqSink);
        graph.Unlock();
        EXPECT_EQ(bySerial.size(), count);
        return std::make_pair(bySerial, found);
    };
    const auto [alone, foundAlone] = serials(1);
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(foundAlone, alone.begin()->second);
    graph.Lock();
    const Graph::ModuleId second =
        graph.LoadModule("libpipewire-module-filter-chain", audio::pw::EqualiserArgs({}, names));
    graph.Unlock();
    ASSERT_NE(second, 0u);
    const auto [both, foundOfBoth] = serials(2);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(foundOfBoth, both.rbegin()->second) << "the older node was found by the name";
    graph.Disconnect();
}

}  // namespace
