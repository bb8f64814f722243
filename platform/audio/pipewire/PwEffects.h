// The headset's effects on the desktop's PipeWire server: the equaliser is a filter-chain in front
// of the headset's sink, the voice changer a pitch-shifting filter-chain behind its microphone,
// both run inside this process (the server drops them, and their links, when it ends).
//
// Promises:
// - The headset is the server's sink (and source) whose node or device carries the headset's USB
//   ids. Without a server, or without that sink (source), the effect's properties fail.
// - The equaliser filter exists while the equaliser is on, the headset's sink is there and some
//   band is not flat; a band change reaches the running filter as a parameter (no new filter, no
//   gap in the sound). While it exists and the headset is the default output, the default output
//   is the filter; when it goes (off, all bands flat, the headset gone, Stop, the process ending)
//   the default output is given back as it was, unless the user chose another one meanwhile, and
//   only when what it was still names an output of the server (else the server's session
//   manager chooses).
// - A change of a running filter's controls (the gains, the voice's pitch) counts as made only
//   once the filter's node reports it. One the filter does not take (it came before the node
//   took parameters, or went to a node that was going) is sent again 0.1 s after, then waiting
//   twice as long each time up to 2 s; after six resends without it the filter is built again
//   with it, once per change. A filter that reports other values than were set (another program
//   changed them) gets them again. Nothing waits or is sent while the filter shows what was set.
// - Filters are named per process (FilterChain.h): two programs on one server keep their own
//   filters and defaults. A default output that another program's equaliser holds is left to
//   that program.
// - What a program that was killed left in the server's defaults (the default output on its
//   equaliser, what that equaliser replaced) is undone by any program running on the server.
// - The voice filter exists while the voice changer is on, the pitch plugin is installed and the
//   headset's source is there; it is a source of its own ("korvane_voice_<id>"), the default
//   input is not changed. A voice change reaches the running filter as a parameter.
// - The server may go and come (restarted, or started after the program): while it is away the
//   effects' properties fail; when it comes (back) the connection is made again and the filters
//   are rebuilt with the settings made before. The reconnection waits between tries, from 0.1 s
//   doubling to at most 2 s; nothing spins while the server is away. Nothing of a broken
//   connection is freed inside the server's callbacks, and nothing twice.
// - No call waits on the server longer than a bounded time: Start two round trips of at most
//   1.5 s each, Stop one of at most 0.5 s; a call made while a reconnection is under way waits
//   for it (two round trips at most).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/audio/AudioEffects.h"
#include "platform/audio/pipewire/FilterChain.h"
#include "platform/audio/pipewire/PwGraph.h"

namespace audio::pw {

// Keys of the server's "default" metadata.
inline constexpr const char* kDefaultSinkKey = "default.audio.sink";
inline constexpr const char* kConfiguredSinkKey = "default.configured.audio.sink";
// Where the default output that an equaliser replaced is kept while it is replaced (a JSON value,
// "null" when none was configured): this prefix followed by the equaliser sink's node name.
inline constexpr std::string_view kRestoreKeyPrefix = "korvane.eq.replaced-default.";
inline std::string RestoreKeyOf(const std::string& eqSink) {
    return std::string(kRestoreKeyPrefix) + eqSink;
}
// The reconnection's waits while the server is away.
inline constexpr std::chrono::milliseconds kFirstRetry{100};
inline constexpr std::chrono::milliseconds kLongestRetry{2000};

class PipeWireEffects final : public AudioEffects {
public:
    PipeWireEffects();
    ~PipeWireEffects() override;

    int Start() override;
    void Stop() override;

    int SetEqualiserEnabled(bool on) override;
    int EqualiserEnabled(bool& on) override;
    int SetEqualiserBand(int band, int gainDb) override;
    int EqualiserBand(int band, int& gainDb) override;

    bool VoiceChangerAvailable() override;
    int SetVoiceChangerEnabled(bool on) override;
    int VoiceChangerEnabled(bool& on) override;
    int SetVoice(int voice) override;
    int Voice(int& voice) override;

    // For the tests: the next count changes sent to a running filter's controls are lost on the
    // way, as a change that the filter does not take is.
    void LoseControlChanges(int count);

private:
    using ControlList = std::vector<std::pair<std::string, float>>;
    // The controls a running filter should show, and how far it is from showing them.
    struct LiveControls {
        // The node they were last sent to; 0 while the filter was built with them (none sent).
        std::uint32_t node = 0;
        ControlList sent;
        // When they are sent again unless the node's report shows them by then; nullopt while
        // nothing waits for a report.
        std::optional<std::chrono::steady_clock::time_point> due;
        int resends = 0;
        // The filter was built again for them; with gaveUp, nothing more is tried until the next
        // change.
        bool rebuilt = false;
        bool gaveUp = false;
    };

    // All below with the graph's lock held.
    int CheckOutput() const;
    int CheckInput() const;
    // Whether a setting is kept after its check: when it passed, and while the server is away
    // (the setting fails, but it is what the user has, so the filters rebuilt when the server
    // comes back carry it).
    static bool Kept(int result) { return result == 0 || result == kNoServer; }
    std::optional<std::uint32_t> Headset(bool sink) const;
    bool HeadsetIsDefault(std::uint32_t headset) const;
    bool IsOutput(const std::string& name) const;
    void Reconcile();
    void ReconcileLeftovers();
    void ReconcileEqualiser();
    void ReconcileVoice();
    // The filter of owner goes, with its links; module becomes 0.
    void UnloadFilter(const char* owner, Graph::ModuleId& module);
    void LinkInto(std::uint32_t from, std::uint32_t to, const char* owner);
    // Gives a filter's stream node its ports (once per node).
    void GivePorts(const std::string& node, bool output, const std::vector<std::string>& channels);
    bool SendParams(std::uint32_t node, const ControlList& params);
    // The filter was built with these controls.
    static void Built(LiveControls& live, const ControlList& controls);
    // Brings the node's controls to wanted: sends them when they changed or the node reports
    // others, again while its report does not show them. True when resending gave nothing and
    // the filter is to be built again with them.
    bool Apply(LiveControls& live, std::uint32_t node, const ControlList& wanted);
    // The next resend of either filter, or none.
    void ScheduleResends();
    void Reroute(std::uint32_t headset);
    void GiveBackDefault();
    // The default output back from the equaliser sink filter to kept (a JSON value or "null"),
    // while the default still names that filter.
    void GiveBack(const std::string& filter, const std::optional<std::string>& kept);
    // What ran on a connection that is gone: forgotten, not freed (the graph frees it).
    void ForgetRunning();

    // Without the graph's lock.
    bool ConnectNow();
    void Keep();
    void StopKeeper();

    Graph graph_;
    const FilterNames& names_;
    // Serialises the calls with the reconnection (which replaces the graph's connection).
    std::mutex mutex_;
    bool started_ = false;
    // Set once the connection is made and adopted: the graph's changes are acted on.
    bool live_ = false;
    bool reconciling_ = false;
    std::optional<std::string> plugin_;

    // What was set.
    bool eqOn_ = false;
    Gains gains_{};
    bool voiceOn_ = false;
    int voice_ = 0;

    // What runs.
    Graph::ModuleId eqModule_ = 0;
    LiveControls eqLive_;
    bool eqFailed_ = false;
    int eqLost_ = 0;
    bool rerouted_ = false;
    Graph::ModuleId voiceModule_ = 0;
    LiveControls voiceLive_;
    bool voiceFailed_ = false;
    int voiceLost_ = 0;
    std::set<std::uint32_t> portsGiven_;
    int toLose_ = 0;

    // The reconnection: a thread that waits for the connection to break, then tries again with
    // growing waits until the server answers.
    std::thread keeper_;
    std::mutex keeperMutex_;
    std::condition_variable keeperWake_;
    bool keeperQuit_ = false;
    bool lost_ = false;
};

}  // namespace audio::pw
