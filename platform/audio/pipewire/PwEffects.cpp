#include "platform/audio/pipewire/PwEffects.h"

#include <pipewire/keys.h>
#include <spa/param/param.h>
#include <spa/param/props.h>
#include <spa/pod/builder.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/audio/conflib/MixerConfLib.h"

namespace audio::pw {

namespace {

constexpr int kConnectMs = 1500;
constexpr int kFlushMs = 500;
constexpr const char* kFilterModule = "libpipewire-module-filter-chain";
constexpr const char* kEqOwner = "equaliser";
constexpr const char* kVoiceOwner = "voice";
// A filter that keeps unloading itself is not built again until the next setting.
constexpr int kMaxSelfUnloads = 3;
// The waits for a filter's report of a change of its controls, and how many times the change is
// sent again before the filter is built with it.
constexpr std::chrono::milliseconds kFirstResend{100};
constexpr std::chrono::milliseconds kLongestResend{2000};
constexpr int kMaxResends = 6;

using Clock = std::chrono::steady_clock;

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

enum class Shown { Yes, Other, Unknown };

// Whether the node's report shows the controls (Unknown: no report, or one without them).
Shown Compare(const Controls* reported, const std::vector<std::pair<std::string, float>>& wanted) {
    if (!reported) {
        return Shown::Unknown;
    }
    bool same = true;
    for (const auto& [name, value] : wanted) {
        const auto it = reported->find(name);
        if (it == reported->end()) {
            return Shown::Unknown;
        }
        same = same && std::abs(it->second - static_cast<double>(value)) < 1e-3;
    }
    return same ? Shown::Yes : Shown::Other;
}

bool CarriesHeadsetIds(const Props& props) {
    const std::string* vendor = Get(props, PW_KEY_DEVICE_VENDOR_ID);
    const std::string* product = Get(props, PW_KEY_DEVICE_PRODUCT_ID);
    return vendor && product && UsbId(*vendor) == kHeadsetUsbVendor &&
           UsbId(*product) == kHeadsetUsbProduct;
}

}  // namespace

PipeWireEffects::PipeWireEffects() : names_(OwnFilterNames()) {
    graph_.SetOnChange([this] {
        if (!graph_.Connected()) {
            std::lock_guard<std::mutex> lock(keeperMutex_);
            lost_ = true;
            keeperWake_.notify_all();
        }
        Reconcile();
    });
}

PipeWireEffects::~PipeWireEffects() {
    Stop();
}

int PipeWireEffects::Start() {
    Stop();
    std::lock_guard<std::mutex> calls(mutex_);
    plugin_ = FindPitchPlugin();
    eqOn_ = false;
    gains_ = {};
    voiceOn_ = false;
    voice_ = 0;
    started_ = true;
    const bool connected = ConnectNow();
    {
        std::lock_guard<std::mutex> lock(keeperMutex_);
        keeperQuit_ = false;
        lost_ = !connected;
    }
    keeper_ = std::thread([this] { Keep(); });
    if (!connected) {
        Log("no audio server yet");
        return kNoServer;
    }
    return 0;
}

void PipeWireEffects::Stop() {
    StopKeeper();
    std::lock_guard<std::mutex> calls(mutex_);
    graph_.Lock();
    if (live_ && graph_.Connected()) {
        eqOn_ = false;
        voiceOn_ = false;
        Reconcile();
        // The default output given back reaches the server before the connection goes.
        graph_.Sync(kFlushMs);
    }
    live_ = false;
    started_ = false;
    graph_.Unlock();
    graph_.Disconnect();
    ForgetRunning();
}

// ---- the connection ----

bool PipeWireEffects::ConnectNow() {
    // What the last connection held is freed by the graph here, outside the server's callbacks.
    graph_.Lock();
    ForgetRunning();
    live_ = false;
    graph_.Unlock();
    if (!graph_.Connect(kConnectMs)) {
        return false;
    }
    graph_.Lock();
    live_ = true;
    // The filters again, with the settings made before; leftovers of programs that ended undone.
    Reconcile();
    graph_.Unlock();
    return true;
}

void PipeWireEffects::Keep() {
    std::chrono::milliseconds wait = kFirstRetry;
    std::unique_lock<std::mutex> lock(keeperMutex_);
    while (!keeperQuit_) {
        if (!lost_) {
            keeperWake_.wait(lock, [this] { return keeperQuit_ || lost_; });
            wait = kFirstRetry;
            continue;
        }
        // The server is away: tried again after a wait that grows while it stays away.
        if (keeperWake_.wait_for(lock, wait, [this] { return keeperQuit_; })) {
            break;
        }
        lost_ = false;
        lock.unlock();
        bool connected = false;
        {
            std::lock_guard<std::mutex> calls(mutex_);
            connected = started_ && ConnectNow();
        }
        if (connected) {
            Log("connected to the audio server again");
        }
        lock.lock();
        if (!connected) {
            lost_ = true;
            wait = std::min(wait * 2, kLongestRetry);
        }
    }
}

void PipeWireEffects::StopKeeper() {
    {
        std::lock_guard<std::mutex> lock(keeperMutex_);
        keeperQuit_ = true;
    }
    keeperWake_.notify_all();
    if (keeper_.joinable()) {
        keeper_.join();
    }
}

void PipeWireEffects::ForgetRunning() {
    eqModule_ = 0;
    eqLive_ = {};
    eqFailed_ = false;
    eqLost_ = 0;
    rerouted_ = false;
    voiceModule_ = 0;
    voiceLive_ = {};
    voiceFailed_ = false;
    voiceLost_ = 0;
    portsGiven_.clear();
}

// ---- properties ----

int PipeWireEffects::CheckOutput() const {
    if (!started_) {
        return kNotStarted;
    }
    if (!live_ || !graph_.Connected()) {
        return kNoServer;
    }
    return Headset(true) ? 0 : kNoHeadset;
}

int PipeWireEffects::CheckInput() const {
    if (!started_) {
        return kNotStarted;
    }
    if (!live_ || !graph_.Connected()) {
        return kNoServer;
    }
    if (!plugin_) {
        return kNoPlugin;
    }
    return Headset(false) ? 0 : kNoHeadset;
}

int PipeWireEffects::SetEqualiserEnabled(bool on) {
    std::lock_guard<std::mutex> calls(mutex_);
    graph_.Lock();
    const int result = CheckOutput();
    if (Kept(result)) {
        eqOn_ = on;
        eqFailed_ = false;
        eqLost_ = 0;
        Reconcile();
    }
    graph_.Unlock();
    return result;
}

int PipeWireEffects::EqualiserEnabled(bool& on) {
    std::lock_guard<std::mutex> calls(mutex_);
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
    std::lock_guard<std::mutex> calls(mutex_);
    graph_.Lock();
    const int result = CheckOutput();
    if (Kept(result)) {
        gains_[band] = gainDb;
        eqFailed_ = false;
        eqLost_ = 0;
        Reconcile();
    }
    graph_.Unlock();
    return result;
}

int PipeWireEffects::EqualiserBand(int band, int& gainDb) {
    if (band < 0 || band >= kEqualiserBands) {
        return kBadValue;
    }
    std::lock_guard<std::mutex> calls(mutex_);
    graph_.Lock();
    const int result = CheckOutput();
    if (result == 0) {
        gainDb = gains_[band];
    }
    graph_.Unlock();
    return result;
}

bool PipeWireEffects::VoiceChangerAvailable() {
    std::lock_guard<std::mutex> calls(mutex_);
    graph_.Lock();
    const bool available = live_ && graph_.Connected() && plugin_.has_value();
    graph_.Unlock();
    return available;
}

int PipeWireEffects::SetVoiceChangerEnabled(bool on) {
    std::lock_guard<std::mutex> calls(mutex_);
    graph_.Lock();
    const int result = CheckInput();
    if (Kept(result)) {
        voiceOn_ = on;
        voiceFailed_ = false;
        voiceLost_ = 0;
        Reconcile();
    }
    graph_.Unlock();
    return result;
}

int PipeWireEffects::VoiceChangerEnabled(bool& on) {
    std::lock_guard<std::mutex> calls(mutex_);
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
    std::lock_guard<std::mutex> calls(mutex_);
    graph_.Lock();
    const int result = CheckInput();
    if (Kept(result)) {
        voice_ = voice;
        voiceFailed_ = false;
        voiceLost_ = 0;
        Reconcile();
    }
    graph_.Unlock();
    return result;
}

void PipeWireEffects::LoseControlChanges(int count) {
    std::lock_guard<std::mutex> calls(mutex_);
    graph_.Lock();
    toLose_ = count;
    graph_.Unlock();
}

int PipeWireEffects::Voice(int& voice) {
    std::lock_guard<std::mutex> calls(mutex_);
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

bool PipeWireEffects::IsOutput(const std::string& name) const {
    const std::optional<std::uint32_t> node = graph_.NodeByName(name);
    const Props* props = node ? graph_.NodeProps(*node) : nullptr;
    const std::string* mediaClass = props ? Get(*props, PW_KEY_MEDIA_CLASS) : nullptr;
    return mediaClass && (*mediaClass == "Audio/Sink" || *mediaClass == "Audio/Duplex");
}

void PipeWireEffects::Reconcile() {
    if (reconciling_ || !live_) {
        return;
    }
    if (!graph_.Connected()) {
        // The server went: the filters, links and defaults went with it. Nothing of them is
        // freed from here (this runs inside the server's callbacks); the reconnection does it.
        ForgetRunning();
        return;
    }
    reconciling_ = true;
    ReconcileLeftovers();
    ReconcileEqualiser();
    ReconcileVoice();
    ScheduleResends();
    reconciling_ = false;
}

void PipeWireEffects::ReconcileLeftovers() {
    if (!graph_.HasDefaults()) {
        return;
    }
    // What an equaliser that no longer runs replaced (its program was killed, or lost the
    // server): given back for it.
    std::vector<std::pair<std::string, std::string>> stale;
    for (const auto& [key, value] : graph_.Defaults()) {
        if (key.size() > kRestoreKeyPrefix.size() && key.rfind(kRestoreKeyPrefix, 0) == 0 &&
            !graph_.NodeByName(key.substr(kRestoreKeyPrefix.size()))) {
            stale.emplace_back(key, value);
        }
    }
    for (const auto& [key, value] : stale) {
        GiveBack(key.substr(kRestoreKeyPrefix.size()), value);
        graph_.SetDefault(key, std::nullopt);
    }
    // A default output that still names an equaliser nobody runs, with nothing kept of what it
    // replaced: the session manager chooses again.
    const std::optional<std::string> configured = graph_.Default(kConfiguredSinkKey);
    const std::optional<std::string> name = configured ? NameOf(*configured) : std::nullopt;
    if (name && IsEqSinkName(*name) && !graph_.NodeByName(*name)) {
        graph_.SetDefault(kConfiguredSinkKey, std::nullopt);
    }
}

void PipeWireEffects::ReconcileEqualiser() {
    if (eqModule_ && !graph_.HasModule(eqModule_)) {
        // The filter unloaded itself (its streams went): built again while it is wanted, but not
        // without end (a few times until the next setting or the headset's return).
        Log("the equaliser filter unloaded itself");
        eqModule_ = 0;
        portsGiven_.clear();
        ++eqLost_;
    }
    const std::optional<std::uint32_t> headset = Headset(true);
    if (!headset) {
        // A filter that went with its headset is built again when the headset comes back.
        eqLost_ = 0;
    }
    const bool wanted = started_ && graph_.Connected() && eqOn_ && headset && !Flat(gains_) &&
                        !eqFailed_ && eqLost_ < kMaxSelfUnloads;
    if (!wanted) {
        if (rerouted_) {
            GiveBackDefault();
        }
        UnloadFilter(kEqOwner, eqModule_);
        eqLive_ = {};
        return;
    }
    if (!eqModule_) {
        eqModule_ = graph_.LoadModule(kFilterModule, EqualiserArgs(gains_, names_));
        if (!eqModule_) {
            Log("the equaliser filter does not load");
            eqFailed_ = true;
            eqLive_ = {};
            return;
        }
        Built(eqLive_, EqualiserParams(gains_));
    }
    GivePorts(names_.eqSink, false, {"FL", "FR"});
    GivePorts(names_.eqOutput, true, {"FL", "FR"});
    if (const auto output = graph_.NodeByName(names_.eqOutput)) {
        LinkInto(*output, *headset, kEqOwner);
    }
    if (const auto sink = graph_.NodeByName(names_.eqSink)) {
        if (Apply(eqLive_, *sink, EqualiserParams(gains_))) {
            Log("the equaliser filter does not take its gains: built again with them");
            UnloadFilter(kEqOwner, eqModule_);
            ReconcileEqualiser();
            return;
        }
        Reroute(*headset);
    }
}

void PipeWireEffects::UnloadFilter(const char* owner, Graph::ModuleId& module) {
    if (!module) {
        return;
    }
    graph_.DropLinks(owner);
    graph_.UnloadModule(module);
    module = 0;
    // The server gives the ids of removed nodes to new ones.
    portsGiven_.clear();
}

void PipeWireEffects::ReconcileVoice() {
    if (voiceModule_ && !graph_.HasModule(voiceModule_)) {
        Log("the voice filter unloaded itself");
        voiceModule_ = 0;
        portsGiven_.clear();
        ++voiceLost_;
    }
    const std::optional<std::uint32_t> source = Headset(false);
    if (!source) {
        voiceLost_ = 0;
    }
    const bool wanted = started_ && graph_.Connected() && voiceOn_ && plugin_ && source &&
                        !voiceFailed_ && voiceLost_ < kMaxSelfUnloads;
    if (!wanted) {
        UnloadFilter(kVoiceOwner, voiceModule_);
        voiceLive_ = {};
        return;
    }
    if (!voiceModule_) {
        voiceModule_ = graph_.LoadModule(kFilterModule, VoiceArgs(*plugin_, voice_, names_));
        if (!voiceModule_) {
            Log("the voice filter does not load");
            voiceFailed_ = true;
            voiceLive_ = {};
            return;
        }
        Built(voiceLive_, VoiceParams(voice_));
    }
    GivePorts(names_.voiceInput, false, {"MONO"});
    GivePorts(names_.voiceSource, true, {"MONO"});
    if (const auto input = graph_.NodeByName(names_.voiceInput)) {
        LinkInto(*source, *input, kVoiceOwner);
        if (Apply(voiceLive_, *input, VoiceParams(voice_))) {
            Log("the voice filter does not take its pitch: built again with it");
            UnloadFilter(kVoiceOwner, voiceModule_);
            ReconcileVoice();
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

void PipeWireEffects::GivePorts(const std::string& node, bool output,
                                const std::vector<std::string>& channels) {
    const std::optional<std::uint32_t> id = graph_.NodeByName(node);
    if (!id || portsGiven_.count(*id) || !graph_.PortsOf(*id, output).empty()) {
        return;
    }
    if (graph_.ConfigurePorts(*id, output, channels)) {
        portsGiven_.insert(*id);
    }
}

bool PipeWireEffects::SendParams(std::uint32_t node, const ControlList& params) {
    if (toLose_ > 0) {
        --toLose_;
        return true;
    }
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

void PipeWireEffects::Built(LiveControls& live, const ControlList& controls) {
    // Built again for the same controls: counted, so that it happens once per change.
    const bool again = live.rebuilt && live.sent == controls;
    live = {};
    live.sent = controls;
    live.rebuilt = again;
    // The new node reports what it was built with; nothing is sent unless it shows otherwise.
    live.due = Clock::now() + kFirstResend;
}

bool PipeWireEffects::Apply(LiveControls& live, std::uint32_t node, const ControlList& wanted) {
    graph_.WatchControls(node);
    const Shown shown = Compare(graph_.ReportedControls(node), wanted);
    if (shown == Shown::Yes) {
        live.node = node;
        live.sent = wanted;
        live.due.reset();
        live.resends = 0;
        return false;
    }
    const auto now = Clock::now();
    const bool newValue = live.sent != wanted;
    const bool newNode = live.node != 0 && live.node != node;
    // Another setting, or the node shows something else after it had shown what was sent: sent
    // at once (a slider moves the running filter without waiting).
    const bool resendNow =
        newValue || newNode || (!live.due && !live.gaveUp && shown == Shown::Other);
    if (resendNow) {
        if (!SendParams(node, wanted)) {
            return false;
        }
        if (newValue) {
            live.rebuilt = false;
            live.gaveUp = false;
        }
        if (newValue || !live.due) {
            live.resends = 0;
        }
        live.node = node;
        live.sent = wanted;
        live.due = now + kFirstResend;
        return false;
    }
    if (!live.due || now < *live.due) {
        return false;
    }
    if (live.resends < kMaxResends) {
        Log("a filter does not show its controls yet: sent again");
        SendParams(node, wanted);
        live.node = node;
        ++live.resends;
        live.due = now + std::min(kFirstResend * (1 << live.resends), kLongestResend);
        return false;
    }
    live.due.reset();
    if (live.rebuilt) {
        // Built with them, and still not shown: not tried again until the next change.
        Log("a filter does not report its controls");
        live.gaveUp = true;
        return false;
    }
    live.rebuilt = true;
    return true;
}

void PipeWireEffects::ScheduleResends() {
    // A resend already due waits for its filter's node to show up (the graph's change that
    // brings it reconciles), not for a wake.
    const auto now = Clock::now();
    std::optional<Clock::time_point> next;
    for (const LiveControls* live : {&eqLive_, &voiceLive_}) {
        if (live->due && *live->due > now && (!next || *live->due < *next)) {
            next = live->due;
        }
    }
    if (!next) {
        graph_.WakeAfter(std::nullopt);
        return;
    }
    graph_.WakeAfter(std::chrono::ceil<std::chrono::milliseconds>(*next - now));
}

void PipeWireEffects::Reroute(std::uint32_t headset) {
    if (!graph_.HasDefaults()) {
        return;
    }
    const std::optional<std::string> previous = graph_.Default(kConfiguredSinkKey);
    const std::optional<std::string> previousName = previous ? NameOf(*previous) : std::nullopt;
    if (rerouted_) {
        if (previousName == names_.eqSink) {
            return;
        }
        // The default output changed since (the user chose, or another program's give-back came
        // late): no longer held here, and taken again below only if it is the headset.
        rerouted_ = false;
        graph_.SetDefault(RestoreKeyOf(names_.eqSink), std::nullopt);
    }
    if (!HeadsetIsDefault(headset)) {
        return;
    }
    if (previousName && *previousName == names_.eqSink) {
        // Already this filter (the session manager kept it over a restart of the server): what
        // it replaced is not known, so the session manager chooses when it goes.
        rerouted_ = true;
        return;
    }
    if (previousName && IsEqSinkName(*previousName) && graph_.NodeByName(*previousName)) {
        // Another program's equaliser holds the default output: that program gives it back.
        return;
    }
    graph_.SetDefault(RestoreKeyOf(names_.eqSink), previous ? *previous : std::string("null"));
    graph_.SetDefault(kConfiguredSinkKey, NameValue(names_.eqSink));
    rerouted_ = true;
}

void PipeWireEffects::GiveBackDefault() {
    rerouted_ = false;
    if (!graph_.HasDefaults()) {
        return;
    }
    const std::string key = RestoreKeyOf(names_.eqSink);
    const std::optional<std::string> kept = graph_.Default(key);
    GiveBack(names_.eqSink, kept);
    if (kept) {
        graph_.SetDefault(key, std::nullopt);
    }
}

void PipeWireEffects::GiveBack(const std::string& filter, const std::optional<std::string>& kept) {
    const std::optional<std::string> configured = graph_.Default(kConfiguredSinkKey);
    // Only while the default is still that filter: a choice the user made meanwhile stays.
    if (!configured || NameOf(*configured) != filter) {
        return;
    }
    // Only an output the server still has is given back ("null", a removed device or another
    // program's filter that went are not): else the session manager chooses.
    const std::optional<std::string> keptName = kept ? NameOf(*kept) : std::nullopt;
    if (keptName && *keptName != filter && IsOutput(*keptName)) {
        graph_.SetDefault(kConfiguredSinkKey, *kept);
    } else {
        graph_.SetDefault(kConfiguredSinkKey, std::nullopt);
    }
}

}  // namespace audio::pw
