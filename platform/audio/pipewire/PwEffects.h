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
//   the default output is given back as it was, unless the user chose another one meanwhile.
// - What a previous run that was killed left in the server's defaults is undone by Start.
// - The voice filter exists while the voice changer is on, the pitch plugin is installed and the
//   headset's source is there; it is a source of its own ("korvane_voice"), the default input is
//   not changed. A voice change reaches the running filter as a parameter.
// - No call waits on the server longer than a bounded time: Start two round trips of at most
//   1.5 s each, Stop one of at most 0.5 s.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "platform/audio/AudioEffects.h"
#include "platform/audio/pipewire/FilterChain.h"
#include "platform/audio/pipewire/PwGraph.h"

namespace audio::pw {

// Keys of the server's "default" metadata.
inline constexpr const char* kDefaultSinkKey = "default.audio.sink";
inline constexpr const char* kConfiguredSinkKey = "default.configured.audio.sink";
// Where the default output that the equaliser replaced is kept while it is replaced (a JSON
// value, "null" when none was configured).
inline constexpr const char* kRestoreKey = "korvane.eq.replaced-default";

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

private:
    // All below with the graph's lock held.
    int CheckOutput() const;
    int CheckInput() const;
    std::optional<std::uint32_t> Headset(bool sink) const;
    bool HeadsetIsDefault(std::uint32_t headset) const;
    void Reconcile();
    void ReconcileEqualiser();
    void ReconcileVoice();
    void LinkInto(std::uint32_t from, std::uint32_t to, const char* owner);
    // Gives a filter's stream node its ports (once per node).
    void GivePorts(const char* node, bool output, const std::vector<std::string>& channels);
    bool SendParams(std::uint32_t node, const std::vector<std::pair<std::string, float>>& params);
    void Reroute(std::uint32_t headset);
    void GiveBackDefault();

    Graph graph_;
    bool started_ = false;
    bool reconciling_ = false;
    std::optional<std::string> plugin_;

    // What was set.
    bool eqOn_ = false;
    Gains gains_{};
    bool voiceOn_ = false;
    int voice_ = 0;

    // What runs.
    pw_impl_module* eqModule_ = nullptr;
    Gains eqApplied_{};
    bool eqFailed_ = false;
    bool rerouted_ = false;
    pw_impl_module* voiceModule_ = nullptr;
    int voiceApplied_ = 0;
    bool voiceFailed_ = false;
    std::set<std::uint32_t> portsGiven_;
};

}  // namespace audio::pw
