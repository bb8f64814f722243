#include "platform/audio/pipewire/PwEffects.h"

#include <pipewire/keys.h>
#include <spa/param/param.h>
#include <spa/param/props.h>
#include <spa/pod/builder.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/audio/conflib/MixerConfLib.h"

namespace audio::pw {

namespace {

constexpr int kConnectMs = 1500;
constexpr int kFlushMs = 500;
constexpr const char* kFilterModule = "libpipewire-module-filter-chain";
constexpr const char* kEqOwner = "equaliser";
constexpr const char* kVoiceOwner = "voice";

void Log(const char* text) {
    if (std::getenv("KORVANE_DEBUG")) {
        std::fprintf(stderr, "audio effects: %s\n", text);
    }
}

bool Flat(const Gains& gains) {
    return std::all_of(gains.begin(), gains.end(), [](int g) { return g == 0; });
}

const std::string* Get(const Props& props, const char* key) {
    auto it = props.find(key);
    return it == props.end() ? nullptr : &it->second;
}

bool CarriesHeadsetIds(const Props& props) {
    const std::string* vendor = Get(props, PW_KEY_DEVICE_VENDOR_ID);
    const std::string* product = Get(props, PW_KEY_DEVICE_PRODUCT_ID);
    return vendor && product && UsbId(*vendor) == kHeadsetUsbVendor &&
           UsbId(*product) == kHeadsetUsbProduct;
}

}  // namespace

PipeWireEffects::PipeWireEffects() = default;

PipeWireEffects::~PipeWireEffects() {
    Stop();
}

int PipeWireEffects::Start() {
    Stop();
    plugin_ = FindPitchPlugin();
    eqOn_ = false;
    gains_ = {};
    voiceOn_ = false;
    voice_ = 0;
    graph_.SetOnChange([this] { Reconcile(); });
    if (!graph_.Connect(kConnectMs)) {
        Log("no audio server");
        return kNoServer;
    }
    graph_.Lock();
    started_ = true;
    // A run that ended without cleaning up (killed) may have left the default output on its
    // equaliser, which no longer exists: a live one would be listed.
    if (!graph_.NodeByName(kEqSinkName)) {
        GiveBackDefault();
    }
    graph_.Unlock();
    return 0;
}

void PipeWireEffects::Stop() {
    graph_.Lock();
    if (started_) {
        eqOn_ = false;
        voiceOn_ = false;
        Reconcile();
        // The default output given back reaches the server before the connection goes.
        graph_.Sync(kFlushMs);
        started_ = false;
    }
    graph_.Unlock();
    graph_.Disconnect();
    eqModule_ = nullptr;
    voiceModule_ = nullptr;
    rerouted_ = false;
    portsGiven_.clear();
}

// ---- properties ----

int PipeWireEffects::CheckOutput() const {
    if (!started_) {
        return kNotStarted;
    }
    if (!graph_.Connected()) {
        return kNoServer;
    }
    return Headset(true) ? 0 : kNoHeadset;
}

int PipeWireEffects::CheckInput() const {
    if (!started_) {
        return kNotStarted;
    }
    if (!graph_.Connected()) {
        return kNoServer;
    }
    if (!plugin_) {
        return kNoPlugin;
    }
    return Headset(false) ? 0 : kNoHeadset;
}

int PipeWireEffects::SetEqualiserEnabled(bool on) {
    graph_.Lock();
    const int result = CheckOutput();
    if (result == 0) {
        eqOn_ = on;
        eqFailed_ = false;
        Reconcile();
    }
    graph_.Unlock();
    return result;
}

int PipeWireEffects::EqualiserEnabled(bool& on) {
    graph_.Lock();
    const int result = CheckOutput();
    if (result == 0) {
        on = eqOn_;
    }
    graph_.Unlock();
    return result;
}

int PipeWireEffects::SetEqualiserBand(int band, int gainDb) {
    if (band < 0 || band >= kEqualiserBands || gainDb < kEqualiserMinGain ||
        gainDb > kEqualiserMaxGain) {
        return kBadValue;
    }
    graph_.Lock();
    const int result = CheckOutput();
    if (result == 0) {
        gains_[band] = gainDb;
        eqFailed_ = false;
        Reconcile();
    }
    graph_.Unlock();
    return result;
}

int PipeWireEffects::EqualiserBand(int band, int& gainDb) {
    if (band < 0 || band >= kEqualiserBands) {
        return kBadValue;
    }
    graph_.Lock();
    const int result = CheckOutput();
    if (result == 0) {
        gainDb = gains_[band];
    }
    graph_.Unlock();
    return result;
}

bool PipeWireEffects::VoiceChangerAvailable() {
    graph_.Lock();
    const bool available = started_ && graph_.Connected() && plugin_.has_value();
    graph_.Unlock();
    return available;
}

int PipeWireEffects::SetVoiceChangerEnabled(bool on) {
    graph_.Lock();
    const int result = CheckInput();
    if (result == 0) {
        voiceOn_ = on;
        voiceFailed_ = false;
        Reconcile();
    }
    graph_.Unlock();
    return result;
}

int PipeWireEffects::VoiceChangerEnabled(bool& on) {
    graph_.Lock();
    const int result = CheckInput();
    if (result == 0) {
        on = voiceOn_;
    }
    graph_.Unlock();
    return result;
}

int PipeWireEffects::SetVoice(int voice) {
    if (voice < 0 || voice >= kVoiceCount) {
        return kBadValue;
    }
    graph_.Lock();
    const int result = CheckInput();
    if (result == 0) {
        voice_ = voice;
        voiceFailed_ = false;
        Reconcile();
    }
    graph_.Unlock();
    return result;
}

int PipeWireEffects::Voice(int& voice) {
    graph_.Lock();
    const int result = CheckInput();
    if (result == 0) {
        voice = voice_;
    }
    graph_.Unlock();
    return result;
}

// ---- the server's side ----

std::optional<std::uint32_t> PipeWireEffects::Headset(bool sink) const {
    const char* wanted = sink ? "Audio/Sink" : "Audio/Source";
    for (std::uint32_t node : graph_.Nodes()) {
        const Props* props = graph_.NodeProps(node);
        const std::string* mediaClass = props ? Get(*props, PW_KEY_MEDIA_CLASS) : nullptr;
        if (!mediaClass || *mediaClass != wanted || Get(*props, kFilterKey)) {
            continue;
        }
        const Props* device = graph_.DeviceOf(node);
        if (CarriesHeadsetIds(*props) || (device && CarriesHeadsetIds(*device))) {
            return node;
        }
    }
    return std::nullopt;
}

bool PipeWireEffects::HeadsetIsDefault(std::uint32_t headset) const {
    const Props* props = graph_.NodeProps(headset);
    const std::string* name = props ? Get(*props, PW_KEY_NODE_NAME) : nullptr;
    if (!name) {
        return false;
    }
    // The session manager's choice when it made one, else the user's.
    std::optional<std::string> value = graph_.Default(kDefaultSinkKey);
    if (!value) {
        value = graph_.Default(kConfiguredSinkKey);
    }
    return value && NameOf(*value) == *name;
}

void PipeWireEffects::Reconcile() {
    if (reconciling_) {
        return;
    }
    reconciling_ = true;
    ReconcileEqualiser();
    ReconcileVoice();
    reconciling_ = false;
}

void PipeWireEffects::ReconcileEqualiser() {
    const std::optional<std::uint32_t> headset = Headset(true);
    const bool wanted = started_ && graph_.Connected() && eqOn_ && headset && !Flat(gains_);
    if (!wanted) {
        if (rerouted_) {
            GiveBackDefault();
        }
        if (eqModule_) {
            graph_.DropLinks(kEqOwner);
            graph_.UnloadModule(eqModule_);
            eqModule_ = nullptr;
            // The server gives the ids of removed nodes to new ones.
            portsGiven_.clear();
        }
        return;
    }
    if (!eqModule_) {
        if (eqFailed_) {
            return;
        }
        eqModule_ = graph_.LoadModule(kFilterModule, EqualiserArgs(gains_));
        if (!eqModule_) {
            Log("the equaliser filter does not load");
            eqFailed_ = true;
            return;
        }
        eqApplied_ = gains_;
    }
    GivePorts(kEqSinkName, false, {"FL", "FR"});
    GivePorts(kEqOutputName, true, {"FL", "FR"});
    if (const auto output = graph_.NodeByName(kEqOutputName)) {
        LinkInto(*output, *headset, kEqOwner);
    }
    if (const auto sink = graph_.NodeByName(kEqSinkName)) {
        if (eqApplied_ != gains_ && SendParams(*sink, EqualiserParams(gains_))) {
            eqApplied_ = gains_;
        }
        Reroute(*headset);
    }
}

void PipeWireEffects::ReconcileVoice() {
    const std::optional<std::uint32_t> source = Headset(false);
    const bool wanted = started_ && graph_.Connected() && voiceOn_ && plugin_ && source;
    if (!wanted) {
        if (voiceModule_) {
            graph_.DropLinks(kVoiceOwner);
            graph_.UnloadModule(voiceModule_);
            voiceModule_ = nullptr;
            portsGiven_.clear();
        }
        return;
    }
    if (!voiceModule_) {
        if (voiceFailed_) {
            return;
        }
        voiceModule_ = graph_.LoadModule(kFilterModule, VoiceArgs(*plugin_, voice_));
        if (!voiceModule_) {
            Log("the voice filter does not load");
            voiceFailed_ = true;
            return;
        }
        voiceApplied_ = voice_;
    }
    GivePorts(kVoiceInputName, false, {"MONO"});
    GivePorts(kVoiceSourceName, true, {"MONO"});
    if (const auto input = graph_.NodeByName(kVoiceInputName)) {
        LinkInto(*source, *input, kVoiceOwner);
        if (voiceApplied_ != voice_ && SendParams(*input, VoiceParams(voice_))) {
            voiceApplied_ = voice_;
        }
    }
}

void PipeWireEffects::LinkInto(std::uint32_t from, std::uint32_t to, const char* owner) {
    std::vector<Port> outs = graph_.PortsOf(from, true);
    // A source's own outputs rather than its monitor, when it has both.
    const bool hasPlain =
        std::any_of(outs.begin(), outs.end(), [](const Port& p) { return !p.monitor; });
    if (hasPlain) {
        std::erase_if(outs, [](const Port& p) { return p.monitor; });
    }
    const std::vector<Port> ins = graph_.PortsOf(to, false);
    if (outs.empty() || ins.empty()) {
        return;
    }
    bool anyMatch = false;
    for (const Port& in : ins) {
        for (const Port& out : outs) {
            if (out.channel == in.channel) {
                graph_.Link(out, in, owner);
                anyMatch = true;
                break;
            }
        }
    }
    // Channels named differently (a mono headset, a stereo microphone): in order, one each.
    if (!anyMatch) {
        for (std::size_t i = 0; i < ins.size() && i < outs.size(); ++i) {
            graph_.Link(outs[i], ins[i], owner);
        }
        if (outs.size() < ins.size()) {
            graph_.Link(outs.back(), ins[outs.size()], owner);
        }
    }
}

void PipeWireEffects::GivePorts(const char* node, bool output,
                                const std::vector<std::string>& channels) {
    const std::optional<std::uint32_t> id = graph_.NodeByName(node);
    if (!id || portsGiven_.count(*id) || !graph_.PortsOf(*id, output).empty()) {
        return;
    }
    if (graph_.ConfigurePorts(*id, output, channels)) {
        portsGiven_.insert(*id);
    }
}

bool PipeWireEffects::SendParams(std::uint32_t node,
                                 const std::vector<std::pair<std::string, float>>& params) {
    std::uint8_t buffer[4096];
    struct spa_pod_builder b;
    spa_pod_builder_init(&b, buffer, sizeof buffer);
    struct spa_pod_frame object;
    struct spa_pod_frame list;
    spa_pod_builder_push_object(&b, &object, SPA_TYPE_OBJECT_Props, SPA_PARAM_Props);
    spa_pod_builder_prop(&b, SPA_PROP_params, 0);
    spa_pod_builder_push_struct(&b, &list);
    for (const auto& [name, value] : params) {
        spa_pod_builder_string(&b, name.c_str());
        spa_pod_builder_float(&b, value);
    }
    spa_pod_builder_pop(&b, &list);
    auto* pod = static_cast<struct spa_pod*>(spa_pod_builder_pop(&b, &object));
    return pod && graph_.SetNodeParam(node, SPA_PARAM_Props, pod);
}

void PipeWireEffects::Reroute(std::uint32_t headset) {
    if (rerouted_ || !graph_.HasDefaults() || !HeadsetIsDefault(headset)) {
        return;
    }
    const std::optional<std::string> previous = graph_.Default(kConfiguredSinkKey);
    graph_.SetDefault(kRestoreKey, previous ? *previous : std::string("null"));
    graph_.SetDefault(kConfiguredSinkKey, NameValue(kEqSinkName));
    rerouted_ = true;
}

void PipeWireEffects::GiveBackDefault() {
    rerouted_ = false;
    if (!graph_.HasDefaults()) {
        return;
    }
    const std::optional<std::string> kept = graph_.Default(kRestoreKey);
    const std::optional<std::string> configured = graph_.Default(kConfiguredSinkKey);
    // Only while the default is still the equaliser: a choice the user made meanwhile stays.
    if (configured && NameOf(*configured) == std::string(kEqSinkName)) {
        if (kept && *kept != "null") {
            graph_.SetDefault(kConfiguredSinkKey, *kept);
        } else {
            graph_.SetDefault(kConfiguredSinkKey, std::nullopt);
        }
    }
    if (kept) {
        graph_.SetDefault(kRestoreKey, std::nullopt);
    }
}

}  // namespace audio::pw

// The entry the audio configuration library looks up: one object for the process's life, whose
// destruction at exit gives everything back.
extern "C" __attribute__((visibility("default"))) audio::AudioEffects* KorvaneAudioEffects() {
    static audio::pw::PipeWireEffects effects;
    return &effects;
}
