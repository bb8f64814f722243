/*
 * Runs a private PipeWire server for the tests and answers questions about its graph. Prepare
 * makes a temporary root holding a runtime folder and a configuration with a dummy driver and
 * three null devices, then points this process's PipeWire clients at that folder. Launch spawns
 * the server there, waits for its socket, opens the test's own Client (which holds the "default"
 * metadata and plays and records tones) and connects graph_, the observer, waiting until the
 * devices are listed. Each query holds graph_'s lock while it reads, and WaitFor polls a condition
 * under that lock. Kill and the destructor end the process and close the client; the destructor
 * also deletes the root.
 */
#include "tests/platform/audio/pwserver/PwTestServer.h"

#include <fcntl.h>
#include <json/json.h>
#include <pipewire/extensions/metadata.h>
#include <pipewire/impl-metadata.h>
#include <pipewire/pipewire.h>
#include <signal.h>
#include <spa/param/audio/format-utils.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/pipewire/FilterChain.h"

// The process environment, copied into the server's environment in Launch with XDG_RUNTIME_DIR
// replaced.
extern char** environ;

namespace pwtest {

namespace fs = std::filesystem;
using Graph = audio::pw::Graph;
using audio::pw::Port;

namespace {

// Matches default.clock.rate in WriteConfig and the rate of the streams' format, so phase steps
// and periods computed from it agree with what the server runs.
constexpr int kRate = 48000;

void Sleep(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// How many stretches a tone's level is measured on (about 20 ms each).
constexpr std::size_t kWholeStretches = 24;

// The amplitude of the sine of hz (whose period is a whole number of samples) that one cycle's
// piece of a recording holds, measured over the whole periods it spans; nullopt when the piece is
// not that sine alone (within -40 dB): silence, a gap, a jump or a filter settling in it.
std::optional<double> SteadyAmplitude(const std::vector<float>& piece, double hz) {
    // Rounded so the sine repeats over a whole number of samples: 1000 Hz gives 48. Rates above
    // 96000 Hz round to 0, and n is then 0 instead of dividing by zero.
    const std::size_t period = static_cast<std::size_t>(std::lround(kRate / hz));
    // Truncated to whole periods: a 1024-frame piece at 48 samples per period keeps 21 periods, so
    // n is 1008.
    const std::size_t n = period == 0 ? 0 : piece.size() / period * period;
    if (n == 0) {
        return std::nullopt;
    }
    const double w = 2.0 * M_PI * hz / kRate;
    double c = 0;
    double s = 0;
    double energy = 0;
    // Correlates the piece with a cosine and a sine at w, which picks up the tone whatever its
    // phase, and sums the piece's total energy.
    for (std::size_t i = 0; i < n; ++i) {
        const double x = piece[i];
        c += x * std::cos(w * static_cast<double>(i));
        s += x * std::sin(w * static_cast<double>(i));
        energy += x * x;
    }
    // Over whole periods the sine's part is orthogonal to the rest.
    const double amplitude = 2.0 * std::sqrt(c * c + s * s) / static_cast<double>(n);
    // The energy of a sine of that amplitude over n samples: 0.1² / 2 · 1008 = 5.04.
    const double sine = amplitude * amplitude / 2.0 * static_cast<double>(n);
    // With 5.04 in all, more than 0.000504 outside the sine rejects the piece.
    if (amplitude < 1e-4 || energy - sine > 1e-4 * energy) {
        return std::nullopt;
    }
    return amplitude;
}

}  // namespace

// The test's own client: it holds the "default" metadata (as a session manager would) and plays
// and records the test tones.
struct PwTestServer::Client {
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_impl_metadata* defaults = nullptr;
    pw_proxy* metadata = nullptr;
    pw_stream* tone = nullptr;
    // Set by Stream. pw_stream_destroy in Close releases them.
    pw_stream* capture = nullptr;
    // The hooks and event tables are members because the stream listener keeps pointers to them
    // for as long as the streams live.
    spa_hook toneHook{};
    spa_hook captureHook{};
    pw_stream_events toneEvents{};
    pw_stream_events captureEvents{};

    // Guards hz, phase and recorded. These are shared between the process callbacks, which run on
    // the realtime data thread because of PW_STREAM_FLAG_RT_PROCESS, and ToneLevel on the test's
    // thread.
    std::mutex mutex;
    double hz = 1000.0;
    // Carried across cycles so the tone stays continuous from one buffer to the next.
    double phase = 0.0;
    // What the capture stream received, one piece per cycle it ran (a cycle a loaded machine
    // dropped leaves a gap between two pieces, or silence in one).
    std::vector<std::vector<float>> recorded;

    // Returns false partway, leaving whatever was made so far. Launch then calls Close on it
    // before trying again. Success needs both the connection and the exported metadata.
    bool Open() {
        pw_init(nullptr, nullptr);
        loop = pw_thread_loop_new("pwtest", nullptr);
        if (!loop) {
            return false;
        }
        context = pw_context_new(pw_thread_loop_get_loop(loop), nullptr, 0);
        if (!context || pw_thread_loop_start(loop) != 0) {
            return false;
        }
        // The loop thread is already running, so the connection and export happen under its lock.
        pw_thread_loop_lock(loop);
        core = pw_context_connect(context, nullptr, 0);
        if (core) {
            // Kept here and offered to the server, as a session manager keeps it.
            defaults = pw_context_create_metadata(
                context, "default", pw_properties_new(PW_KEY_METADATA_NAME, "default", nullptr), 0);
            if (defaults) {
                pw_properties* props = pw_properties_new(PW_KEY_METADATA_NAME, "default", nullptr);
                metadata = pw_core_export(core, PW_TYPE_INTERFACE_Metadata, &props->dict,
                                          pw_impl_metadata_get_implementation(defaults), 0);
                pw_properties_free(props);
            }
        }
        pw_thread_loop_unlock(loop);
        return core && metadata;
    }

    // Fills each buffer with interleaved stereo F32 frames, the same sample in both channels, at a
    // peak of 0.1.
    static void OnTone(void* data) {
        auto* c = static_cast<Client*>(data);
        pw_buffer* b = pw_stream_dequeue_buffer(c->tone);
        if (!b) {
            return;
        }
        spa_buffer* buf = b->buffer;
        auto* dst = static_cast<float*>(buf->datas[0].data);
        if (dst) {
            const uint32_t stride = 2 * sizeof(float);
            uint32_t frames = buf->datas[0].maxsize / stride;
            // A request of 0 gives no hint, and the whole buffer is filled.
            if (b->requested && b->requested < frames) {
                frames = static_cast<uint32_t>(b->requested);
            }
            std::lock_guard<std::mutex> lock(c->mutex);
            for (uint32_t i = 0; i < frames; ++i) {
                const float v = static_cast<float>(0.1 * std::sin(c->phase));
                // At 1000 Hz each frame advances 2π/48. Wrapping keeps the phase small so the sine
                // stays precise over long runs.
                c->phase += 2.0 * M_PI * c->hz / kRate;
                if (c->phase > 2.0 * M_PI) {
                    c->phase -= 2.0 * M_PI;
                }
                dst[2 * i] = v;
                dst[2 * i + 1] = v;
            }
            // Tells the server how many bytes of the buffer hold frames.
            buf->datas[0].chunk->offset = 0;
            buf->datas[0].chunk->stride = stride;
            buf->datas[0].chunk->size = frames * stride;
        }
        pw_stream_queue_buffer(c->tone, b);
    }

    // Keeps only the left channel of each interleaved frame, one piece per cycle, sized by the
    // chunk that was filled rather than by the buffer's capacity.
    static void OnCapture(void* data) {
        auto* c = static_cast<Client*>(data);
        pw_buffer* b = pw_stream_dequeue_buffer(c->capture);
        if (!b) {
            return;
        }
        spa_buffer* buf = b->buffer;
        const auto* src = static_cast<const float*>(buf->datas[0].data);
        if (src) {
            const uint32_t frames = buf->datas[0].chunk->size / (2 * sizeof(float));
            // The copy is made before the lock is taken, so the lock is held only for the push.
            std::vector<float> piece(frames);
            for (uint32_t i = 0; i < frames; ++i) {
                piece[i] = src[2 * i];
            }
            std::lock_guard<std::mutex> lock(c->mutex);
            c->recorded.push_back(std::move(piece));
        }
        pw_stream_queue_buffer(c->capture, b);
    }

    // Autoconnect is off so that the streams are linked only where ToneLevel links them. The
    // listener's data is this Client, which is how the static callbacks reach it.
    pw_stream* Stream(const char* name, pw_direction direction, spa_hook& hook,
                      pw_stream_events& events, void (*process)(void*)) {
        events.version = PW_VERSION_STREAM_EVENTS;
        events.process = process;
        pw_stream* s = pw_stream_new(
            core, name,
            pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_NODE_NAME, name,
                              PW_KEY_NODE_AUTOCONNECT, "false", "adapter.auto-port-config",
                              "{ mode = dsp position = preserve }", nullptr));
        if (!s) {
            return nullptr;
        }
        pw_stream_add_listener(s, &hook, &events, this);
        // Only needs room for the one format pod offered.
        std::uint8_t buffer[1024];
        spa_pod_builder b;
        spa_pod_builder_init(&b, buffer, sizeof buffer);
        spa_audio_info_raw info{};
        info.format = SPA_AUDIO_FORMAT_F32;
        info.rate = kRate;
        info.channels = 2;
        info.position[0] = SPA_AUDIO_CHANNEL_FL;
        info.position[1] = SPA_AUDIO_CHANNEL_FR;
        // Offers only F32 at kRate in stereo FL FR, which is the layout OnTone writes and
        // OnCapture reads.
        const spa_pod* params[1] = {spa_format_audio_raw_build(&b, SPA_PARAM_EnumFormat, &info)};
        pw_stream_connect(
            s, direction, PW_ID_ANY,
            static_cast<pw_stream_flags>(PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS),
            params, 1);
        return s;
    }

    bool OpenStreams() {
        // Once made, the streams stay open across ToneLevel calls; only their links are dropped.
        if (tone) {
            return true;
        }
        // Created under the loop lock because the loop thread is running.
        pw_thread_loop_lock(loop);
        tone = Stream("pwtest.tone", PW_DIRECTION_OUTPUT, toneHook, toneEvents, &OnTone);
        capture =
            Stream("pwtest.capture", PW_DIRECTION_INPUT, captureHook, captureEvents, &OnCapture);
        pw_thread_loop_unlock(loop);
        return tone && capture;
    }

    // Tears down under the lock in the reverse order of Open, and stops the loop before the
    // context and loop are destroyed. A second call does nothing because loop and context are
    // cleared.
    void Close() {
        if (loop) {
            pw_thread_loop_lock(loop);
            if (tone) {
                pw_stream_destroy(tone);
            }
            if (capture) {
                pw_stream_destroy(capture);
            }
            if (metadata) {
                pw_proxy_destroy(metadata);
            }
            if (defaults) {
                pw_impl_metadata_destroy(defaults);
            }
            if (core) {
                pw_core_disconnect(core);
            }
            pw_thread_loop_unlock(loop);
            pw_thread_loop_stop(loop);
        }
        if (context) {
            pw_context_destroy(context);
        }
        if (loop) {
            pw_thread_loop_destroy(loop);
        }
        loop = nullptr;
        context = nullptr;
    }
};

PwTestServer::PwTestServer() = default;

PwTestServer::~PwTestServer() {
    // The server is ended first, then the observer and the test client are closed, and the
    // temporary root is removed last.
    EndServer(SIGTERM);
    graph_.Disconnect();
    if (client_) {
        client_->Close();
    }
    if (!root_.empty()) {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
}

// Sends the signal and polls for up to 500 × 10 ms = 5 s. A process still running then gets
// SIGKILL and a blocking wait. This does nothing when no server runs, and pid_ is -1 afterwards.
void PwTestServer::EndServer(int signal) {
    if (pid_ <= 0) {
        return;
    }
    kill(pid_, signal);
    int status = 0;
    for (int i = 0; i < 500 && waitpid(pid_, &status, WNOHANG) == 0; ++i) {
        Sleep(10);
    }
    if (waitpid(pid_, &status, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    }
    pid_ = -1;
}

void PwTestServer::Kill() {
    EndServer(SIGKILL);
    // A killed server leaves its socket behind; the next one replaces it, and Launch waits for it.
    std::error_code ec;
    fs::remove(fs::path(runtime_) / "pipewire-0", ec);
    // The observer and client lose their server. The client is dropped so that the next Launch
    // opens a new one.
    graph_.Disconnect();
    if (client_) {
        client_->Close();
        client_.reset();
    }
}

bool PwTestServer::WriteConfig(const std::string& path) {
    // Writes one adapter object wrapping a null audio sink. Only headset devices get the vendor
    // and product ids. monitor = true gives a sink output monitor ports, which ToneLevel records
    // from.
    auto device = [](const char* name, const char* mediaClass, const char* position, bool headset) {
        std::string text = std::string(
                               "    { factory = adapter args = { factory.name = "
                               "support.null-audio-sink node.name = ") +
                           name + " node.description = " + name + " media.class = " + mediaClass +
                           " audio.position = [ " + position + " ]";
        if (headset) {
            text += " device.vendor.id = \"0x0c76\" device.product.id = \"0x1630\"";
        }
        return text +
               " adapter.auto-port-config = { mode = dsp monitor = true position = preserve } "
               "} }\n";
    };
    std::ofstream out(path);
    // With no hardware, Dummy-Driver drives the graph. A quantum of 1024 at 48000 Hz is a cycle of
    // about 21 ms, which is the length of one recorded piece.
    out << "context.properties = {\n"
           "    core.daemon = true\n    core.name = pipewire-0\n"
           "    default.clock.rate = 48000\n    default.clock.quantum = 1024\n"
           "    support.dbus = false\n    log.level = 1\n}\n"
           "context.spa-libs = {\n"
           "    audio.convert.* = audioconvert/libspa-audioconvert\n"
           "    support.* = support/libspa-support\n}\n"
           "context.modules = [\n"
           "    { name = libpipewire-module-protocol-native }\n"
           "    { name = libpipewire-module-metadata }\n"
           "    { name = libpipewire-module-spa-node-factory }\n"
           "    { name = libpipewire-module-client-node }\n"
           "    { name = libpipewire-module-adapter }\n"
           "    { name = libpipewire-module-link-factory }\n"
           "    { name = libpipewire-module-access }\n"
           "]\n"
           "context.objects = [\n"
           "    { factory = spa-node-factory args = { factory.name = support.node.driver "
           "node.name = Dummy-Driver priority.driver = 20000 } }\n"
        << device(kHeadsetSink, "Audio/Sink", "FL FR", true)
        << device(kHeadsetSource, "Audio/Source", "MONO", true)
        << device(kSpeakers, "Audio/Sink", "FL FR", false) << "]\n";
    return static_cast<bool>(out);
}

bool PwTestServer::Start() {
    return Prepare() && Launch();
}

bool PwTestServer::Prepare() {
    // mkdtemp replaces the X's in place, so the pattern becomes the root's path.
    char pattern[] = "/tmp/korvane-pw-XXXXXX";
    if (!mkdtemp(pattern)) {
        why_ = "no temporary folder";
        return false;
    }
    root_ = pattern;
    runtime_ = root_ + "/run";
    fs::create_directories(runtime_);
    fs::permissions(runtime_, fs::perms::owner_all);
    if (!WriteConfig(root_ + "/server.conf")) {
        why_ = "cannot write the server's configuration";
        return false;
    }
    // Clients made by this process and its children, such as the observer, the effects object and
    // pw-dump, find the private server's socket here. PIPEWIRE_REMOTE is removed so that it cannot
    // name another server.
    setenv("PIPEWIRE_RUNTIME_DIR", runtime_.c_str(), 1);
    unsetenv("PIPEWIRE_REMOTE");
    return true;
}

bool PwTestServer::Launch() {
    const std::string config = root_ + "/server.conf";
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        // Every entry except XDG_RUNTIME_DIR is kept. That one is pointed at runtime_ so the
        // server puts its socket there.
        if (entry.rfind("XDG_RUNTIME_DIR=", 0) != 0) {
            env.push_back(entry);
        }
    }
    env.push_back("XDG_RUNTIME_DIR=" + runtime_);
    // argv and envp point into these strings, so the strings must outlive posix_spawnp.
    std::vector<char*> envp;
    for (std::string& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    std::string program = "pipewire";
    std::string flag = "-c";
    std::string conf = config;
    char* argv[] = {program.data(), flag.data(), conf.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = root_ + "/server.log";
    // The server's standard output goes to the log, and standard error is duplicated onto it.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int spawned = posix_spawnp(&pid_, "pipewire", &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        pid_ = -1;
        why_ = "the PipeWire server (pipewire) is not installed";
        return false;
    }
    const fs::path socket = fs::path(runtime_) / "pipewire-0";
    // Generous: the machine may be busy.
    for (int i = 0; i < 3000 && !fs::exists(socket); ++i) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            why_ = "the PipeWire server ended at start (see its log)";
            return false;
        }
        Sleep(10);
    }
    if (!fs::exists(socket)) {
        why_ = "the PipeWire server did not open its socket within 30 s";
        return false;
    }
    // The socket's file is there from its bind, before the server listens on it: a connection
    // made in between is refused, and a busy machine widens that gap.
    for (int i = 0; i < 300; ++i) {
        // Retried up to 300 × 50 ms = 15 s while the server is not yet listening.
        client_ = std::make_unique<Client>();
        if (client_->Open()) {
            break;
        }
        client_->Close();
        client_.reset();
        Sleep(50);
    }
    if (!client_) {
        why_ = "cannot connect to the test's PipeWire server";
        return false;
    }
    if (!graph_.Connect(10000)) {
        why_ = "the test's PipeWire server does not answer";
        return false;
    }
    // Ready once the defaults are present, both headset nodes exist and the headset sink has input
    // ports, which ToneLevel and the filters link to.
    const bool ready = WaitFor(
        [](Graph& g) {
            return g.HasDefaults() && g.NodeByName(kHeadsetSink) && g.NodeByName(kHeadsetSource) &&
                   !g.PortsOf(*g.NodeByName(kHeadsetSink), false).empty();
        },
        30000);
    if (!ready) {
        why_ = "the test's PipeWire server does not list its devices";
        return false;
    }
    return true;
}

bool PwTestServer::WaitFor(const std::function<bool(Graph&)>& condition, int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The condition is checked at least once even when ms is 0. The lock is released between
    // checks so the observer can take in the server's updates.
    while (true) {
        graph_.Lock();
        const bool holds = condition(graph_);
        graph_.Unlock();
        if (holds) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        Sleep(10);
    }
}

void PwTestServer::SetDefault(const std::string& key, const std::optional<std::string>& json) {
    graph_.Lock();
    graph_.SetDefault(key, json);
    // The round trip makes the server hold the value before this returns.
    graph_.Sync(2000);
    graph_.Unlock();
}

std::vector<std::string> PwTestServer::NodesNamed(std::string_view prefix) {
    std::vector<std::string> names;
    graph_.Lock();
    for (std::uint32_t node : graph_.Nodes()) {
        const audio::pw::Props* props = graph_.NodeProps(node);
        const auto it = props ? props->find("node.name") : audio::pw::Props::const_iterator{};
        if (props && it != props->end() && it->second.rfind(prefix, 0) == 0) {
            names.push_back(it->second);
        }
    }
    graph_.Unlock();
    return names;
}

void PwTestServer::SetDefaultSink(const std::string& node) {
    graph_.Lock();
    graph_.SetDefault("default.audio.sink", audio::pw::NameValue(node));
    graph_.SetDefault("default.configured.audio.sink", audio::pw::NameValue(node));
    graph_.Sync(2000);
    graph_.Unlock();
}

std::optional<std::string> PwTestServer::DefaultValue(const char* key) {
    graph_.Lock();
    // Synced first, so a value written earlier is in the observer's picture when it is read.
    graph_.Sync(2000);
    std::optional<std::string> value = graph_.Default(key);
    graph_.Unlock();
    return value;
}

std::optional<std::string> PwTestServer::DefaultName(const char* key) {
    const std::optional<std::string> value = DefaultValue(key);
    return value ? audio::pw::NameOf(*value) : std::nullopt;
}

bool PwTestServer::DefaultBecomes(const char* key, const std::optional<std::string>& value) {
    return WaitFor([&](Graph& g) { return g.Default(key) == value; });
}

bool PwTestServer::DefaultNames(const char* key, const std::string& node) {
    return WaitFor([&](Graph& g) {
        const std::optional<std::string> v = g.Default(key);
        return v && audio::pw::NameOf(*v) == node;
    });
}

// The id comes from the observer, and the node is destroyed through the test client's own
// registry. That registry's proxy is kept until the node is gone from the observer, and only then
// destroyed.
bool PwTestServer::Remove(const std::string& node) {
    graph_.Lock();
    const std::optional<std::uint32_t> id = graph_.NodeByName(node);
    graph_.Unlock();
    if (!id) {
        return false;
    }
    // The client's loop thread is running, so its objects are used under its lock.
    pw_thread_loop_lock(client_->loop);
    pw_registry* registry = pw_core_get_registry(client_->core, PW_VERSION_REGISTRY, 0);
    pw_registry_destroy(registry, *id);
    pw_thread_loop_unlock(client_->loop);
    const bool gone = WaitFor([&](Graph& g) { return !g.NodeByName(node); });
    pw_thread_loop_lock(client_->loop);
    pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
    pw_thread_loop_unlock(client_->loop);
    return gone;
}

bool PwTestServer::HasNode(const std::string& node) {
    graph_.Lock();
    const bool has = graph_.NodeByName(node).has_value();
    graph_.Unlock();
    return has;
}

// True only when the target has input ports and every one of them is linked from some output port
// of the source. It is false when either node is missing.
bool PwTestServer::Feeds(const std::string& from, const std::string& to) {
    graph_.Lock();
    bool feeds = false;
    const auto a = graph_.NodeByName(from);
    const auto b = graph_.NodeByName(to);
    if (a && b) {
        const std::vector<Port> outs = graph_.PortsOf(*a, true);
        const std::vector<Port> ins = graph_.PortsOf(*b, false);
        feeds = !ins.empty();
        for (const Port& in : ins) {
            bool fed = false;
            for (const Port& out : outs) {
                fed = fed || graph_.Linked(out.id, in.id);
            }
            feeds = feeds && fed;
        }
    }
    graph_.Unlock();
    return feeds;
}

// pw-dump inherits PIPEWIRE_RUNTIME_DIR from Prepare, so it lists the private server. Any failure
// to run or parse it returns an empty map.
std::map<std::string, double> PwTestServer::Params(const std::string& node) {
    std::map<std::string, double> params;
    FILE* pipe = popen("pw-dump 2>/dev/null", "r");
    if (!pipe) {
        return params;
    }
    std::string text;
    char chunk[65536];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
        text.append(chunk, n);
    }
    pclose(pipe);
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors) || !root.isArray()) {
        return params;
    }
    for (const Json::Value& object : root) {
        const Json::Value& info = object["info"];
        if (!info.isObject() || info["props"]["node.name"].asString() != node) {
            continue;
        }
        for (const Json::Value& props : info["params"]["Props"]) {
            const Json::Value& list = props["params"];
            // Props params is a flat list of name and value pairs. A trailing unpaired entry is
            // skipped. Booleans become 1 or 0, and a later node of the same name overwrites an
            // earlier one.
            for (Json::ArrayIndex i = 0; i + 1 < list.size(); i += 2) {
                if (list[i].isString() && list[i + 1].isNumeric()) {
                    params[list[i].asString()] = list[i + 1].asDouble();
                } else if (list[i].isString() && list[i + 1].isBool()) {
                    params[list[i].asString()] = list[i + 1].asBool() ? 1.0 : 0.0;
                }
            }
        }
    }
    return params;
}

std::optional<double> PwTestServer::ToneLevel(const std::string& into, const std::string& monitorOf,
                                              double hz) {
    if (!client_->OpenStreams()) {
        return std::nullopt;
    }
    {
        std::lock_guard<std::mutex> lock(client_->mutex);
        client_->hz = hz;
    }
    // Gives each stream stereo ports if it has none yet. Once all four nodes have at least two
    // ports, it links the tone into the target and the monitored node's monitor into the capture,
    // channel by channel, under the label "tone".
    const bool ready = WaitFor([&](Graph& g) {
        const auto tone = g.NodeByName("pwtest.tone");
        const auto capture = g.NodeByName("pwtest.capture");
        const auto target = g.NodeByName(into);
        const auto monitored = g.NodeByName(monitorOf);
        if (!tone || !capture || !target || !monitored) {
            return false;
        }
        if (g.PortsOf(*tone, true).empty()) {
            g.ConfigurePorts(*tone, true, {"FL", "FR"});
        }
        if (g.PortsOf(*capture, false).empty()) {
            g.ConfigurePorts(*capture, false, {"FL", "FR"});
        }
        const auto toneOuts = g.PortsOf(*tone, true);
        const auto captureIns = g.PortsOf(*capture, false);
        const auto targetIns = g.PortsOf(*target, false);
        const auto monitors = g.PortsOf(*monitored, true);
        if (toneOuts.size() < 2 || captureIns.size() < 2 || targetIns.size() < 2 ||
            monitors.size() < 2) {
            return false;
        }
        for (std::size_t i = 0; i < 2; ++i) {
            g.Link(toneOuts[i], targetIns[i], "tone");
            g.Link(monitors[i], captureIns[i], "tone");
        }
        return true;
    });
    if (!ready) {
        return std::nullopt;
    }
    // The level is measured on the stretches that came through whole: a loaded machine drops
    // cycles (silence, a gap, a filter starting over), and those stretches are left out rather
    // than averaged in, however many there are. Recording goes on until enough whole ones came.
    {
        std::lock_guard<std::mutex> lock(client_->mutex);
        // Pieces from earlier calls are discarded. looked then marks how many of the new pieces
        // have already been measured, so each one is measured once.
        client_->recorded.clear();
    }
    std::vector<double> amplitudes;
    std::size_t looked = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (amplitudes.size() < kWholeStretches && std::chrono::steady_clock::now() < deadline) {
        Sleep(10);
        std::vector<std::vector<float>> pieces;
        {
            std::lock_guard<std::mutex> lock(client_->mutex);
            pieces.assign(client_->recorded.begin() + static_cast<std::ptrdiff_t>(looked),
                          client_->recorded.end());
            looked = client_->recorded.size();
        }
        for (const std::vector<float>& piece : pieces) {
            if (const std::optional<double> a = SteadyAmplitude(piece, hz)) {
                amplitudes.push_back(*a);
            }
        }
    }
    graph_.Lock();
    // The links are dropped whether or not enough pieces were measured.
    graph_.DropLinks("tone");
    graph_.Sync(2000);
    graph_.Unlock();
    if (amplitudes.size() < kWholeStretches) {
        return std::nullopt;
    }
    // The median amplitude is used, which keeps a few stray whole pieces from moving the result.
    // An amplitude of 0.1 gives an RMS of 0.0707, which is about -23.0 dB.
    std::nth_element(amplitudes.begin(), amplitudes.begin() + amplitudes.size() / 2,
                     amplitudes.end());
    // RMS of a sine of that amplitude.
    return 20.0 * std::log10(amplitudes[amplitudes.size() / 2] / std::sqrt(2.0));
}

}  // namespace pwtest
