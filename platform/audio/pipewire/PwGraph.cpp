/*
 * Mirrors a PipeWire graph for a client that runs its own thread loop. Registry globals of five
 * kinds (nodes, devices, ports, links and metadata) go into objects_ by id. Nodes and devices are
 * bound so their full properties arrive, and the first metadata named "default" is bound to fill
 * defaults_. Each event runs on the loop's thread with the lock held and ends in Changed, which
 * drops owned links that are gone and calls onChange_. Callers run Connect first and take Lock
 * around queries and actions. Links and modules this process creates are kept in links_ and
 * modules_, so they can be dropped by owner or with the connection.
 */
#include "platform/audio/pipewire/PwGraph.h"

#include <pipewire/extensions/metadata.h>
#include <pipewire/impl-module.h>
#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#include <spa/param/param.h>
#include <spa/param/props.h>
#include <spa/pod/builder.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace audio::pw {

namespace {

// The registry interface types that are mirrored; OnGlobal ignores any global of kind Other.
enum class Kind { Node, Device, Port, Link, Metadata, Other };

// Matches the registry's interface type string exactly; any type not listed below maps to Other.
Kind KindOf(const char* type) {
    if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) {
        return Kind::Node;
    }
    if (std::strcmp(type, PW_TYPE_INTERFACE_Device) == 0) {
        return Kind::Device;
    }
    if (std::strcmp(type, PW_TYPE_INTERFACE_Port) == 0) {
        return Kind::Port;
    }
    if (std::strcmp(type, PW_TYPE_INTERFACE_Link) == 0) {
        return Kind::Link;
    }
    if (std::strcmp(type, PW_TYPE_INTERFACE_Metadata) == 0) {
        return Kind::Metadata;
    }
    return Kind::Other;
}

// Merges dict into out and overwrites keys already there, but never removes a key. Items with a
// null key or value are skipped, and a null dict leaves out unchanged.
void CopyDict(const struct spa_dict* dict, Props& out) {
    if (!dict) {
        return;
    }
    const struct spa_dict_item* item;
    spa_dict_for_each(item, dict) {
        if (item->key && item->value) {
            out[item->key] = item->value;
        }
    }
}

// The pointer points into props and stays valid only until props changes.
const std::string* Find(const Props& props, const char* key) {
    auto it = props.find(key);
    return it == props.end() ? nullptr : &it->second;
}

// Parses a decimal object id from a property. A missing or empty value, trailing characters, or a
// number at or above SPA_ID_INVALID all give SPA_ID_INVALID. For example "42" gives 42, while
// "42x" and "" give SPA_ID_INVALID.
std::uint32_t IdOf(const Props& props, const char* key) {
    const std::string* v = Find(props, key);
    if (!v || v->empty()) {
        return SPA_ID_INVALID;
    }
    char* end = nullptr;
    const unsigned long id = std::strtoul(v->c_str(), &end, 10);
    return (end && *end == '\0' && id < SPA_ID_INVALID) ? static_cast<std::uint32_t>(id)
                                                        : SPA_ID_INVALID;
}

// Adds the controls a "Props" parameter lists (its "params" property: a struct of names, each
// followed by its value) to out; false when it lists none.
bool ReadControls(const struct spa_pod* param, Controls& out) {
    if (!param || !spa_pod_is_object_type(param, SPA_TYPE_OBJECT_Props)) {
        return false;
    }
    const struct spa_pod_prop* prop = spa_pod_object_find_prop(
        reinterpret_cast<const struct spa_pod_object*>(param), nullptr, SPA_PROP_params);
    if (!prop || !spa_pod_is_struct(&prop->value)) {
        return false;
    }
    // Records whether at least one numeric control was added, which is the result.
    bool any = false;
    const char* name = nullptr;
    const void* body = SPA_POD_BODY_CONST(&prop->value);
    const std::uint32_t size = SPA_POD_BODY_SIZE(&prop->value);
    // The struct alternates a name string and its value, so name holds the name that waits for its
    // value. For example ["gain", 0.5f, "mute", true] adds gain 0.5 and mute 1.0.
    for (auto* item = static_cast<const struct spa_pod*>(body); spa_pod_is_inside(body, size, item);
         item = static_cast<const struct spa_pod*>(spa_pod_next(item))) {
        if (!name) {
            // An item that is not a string where a name is due ends the walk, and what was read so
            // far is kept.
            if (spa_pod_get_string(item, &name) < 0) {
                return any;
            }
            continue;
        }
        float f = 0;
        double d = 0;
        int32_t i = 0;
        int64_t l = 0;
        bool b = false;
        std::optional<double> value;
        // Each getter fails on a pod of another type, so at most one branch matches, and every
        // numeric kind is widened to double.
        if (spa_pod_get_float(item, &f) >= 0) {
            value = f;
        } else if (spa_pod_get_double(item, &d) >= 0) {
            value = d;
        } else if (spa_pod_get_int(item, &i) >= 0) {
            value = i;
        } else if (spa_pod_get_long(item, &l) >= 0) {
            value = static_cast<double>(l);
        } else if (spa_pod_get_bool(item, &b) >= 0) {
            value = b ? 1.0 : 0.0;
        }
        // A control of another kind (a string, an array) is no number to compare: left out.
        if (value) {
            // A later value for the same name replaces the earlier one.
            out[name] = *value;
            any = true;
        }
        // Cleared whether or not a value was kept, so the next item is read as a name again.
        name = nullptr;
    }
    return any;
}

}  // namespace

// One mirrored global, handed to the node, device and metadata callbacks as their data, so graph
// leads them back to the Graph. proxy is set only for bound objects (nodes, devices and the one
// default metadata), and listener is hooked only while proxy is set.
struct Graph::Object {
    Graph* graph = nullptr;
    std::uint32_t id = 0;
    Kind kind = Kind::Other;
    Props props;
    pw_proxy* proxy = nullptr;
    spa_hook listener{};
    // A node's controls: asked for, and what it reported last.
    bool watched = false;
    // Stays empty until the first Props report that holds a number; after that each report merges
    // into it.
    std::optional<Controls> reported;
};

// A link this process asked for. owner tags it for DropLinks. proxy becomes null once the server
// removes it or the proxy is destroyed, and Changed then erases the entry. The listener holds the
// entry's address, so an entry must not move while it is hooked.
struct Graph::OwnedLink {
    Graph* graph = nullptr;
    std::string owner;
    std::uint32_t outPort = 0;
    std::uint32_t inPort = 0;
    pw_proxy* proxy = nullptr;
    spa_hook listener{};
};

// A module loaded into this process's context. id comes from the Graph's own counter, not from the
// server. modules_ is a list, so the address that the listener holds stays fixed.
struct Graph::OwnedModule {
    Graph* graph = nullptr;
    ModuleId id = 0;
    pw_impl_module* module = nullptr;  // null once it unloaded itself
    spa_hook listener{};
};

// Event tables filled once by the constructor and shared by every object of a kind, plus the core
// and registry hooks. waitSeq and waitDone carry one Sync round trip between the waiting thread
// and OnDone.
struct Graph::Hooks {
    spa_hook core{};
    spa_hook registry{};
    pw_core_events coreEvents{};
    pw_registry_events registryEvents{};
    pw_node_events nodeEvents{};
    pw_device_events deviceEvents{};
    pw_metadata_events metadataEvents{};
    pw_proxy_events linkEvents{};
    pw_impl_module_events moduleEvents{};
    int waitSeq = -1;
    bool waitDone = false;
};

// Only fills the event tables; nothing connects until Connect.
Graph::Graph() : hooks_(std::make_unique<Hooks>()) {
    Hooks& h = *hooks_;
    h.coreEvents.version = PW_VERSION_CORE_EVENTS;
    h.coreEvents.done = &Graph::DoneThunk;
    h.coreEvents.info = &Graph::CoreInfoThunk;
    h.coreEvents.error = &Graph::ErrorThunk;
    h.registryEvents.version = PW_VERSION_REGISTRY_EVENTS;
    h.registryEvents.global = &Graph::GlobalThunk;
    h.registryEvents.global_remove = &Graph::GlobalRemoveThunk;
    h.nodeEvents.version = PW_VERSION_NODE_EVENTS;
    h.nodeEvents.info = &Graph::NodeInfoThunk;
    h.nodeEvents.param = &Graph::NodeParamThunk;
    h.deviceEvents.version = PW_VERSION_DEVICE_EVENTS;
    h.deviceEvents.info = &Graph::DeviceInfoThunk;
    h.metadataEvents.version = PW_VERSION_METADATA_EVENTS;
    h.metadataEvents.property = &Graph::MetadataThunk;
    h.linkEvents.version = PW_VERSION_PROXY_EVENTS;
    h.linkEvents.destroy = &Graph::LinkDestroyThunk;
    h.linkEvents.removed = &Graph::LinkRemovedThunk;
    // A link that fails is handled like one the server removed: its proxy is destroyed and the
    // entry is pruned later.
    h.linkEvents.error = [](void* data, int, int, const char*) { LinkRemovedThunk(data); };
    h.moduleEvents.version = PW_VERSION_IMPL_MODULE_EVENTS;
    h.moduleEvents.destroy = &Graph::ModuleDestroyThunk;
}

// Teardown stops the loop thread, so no callback can reach this object after destruction.
Graph::~Graph() {
    Disconnect();
}

bool Graph::Connect(int timeoutMs) {
    // A context that held a connection goes whole. One whose last try failed before anything of
    // this process was made on it stays: trying again costs a socket, not a context and a thread.
    if (used_) {
        Teardown();
    }
    // The loop and context are made only when none exists; a failed try that made nothing reuses
    // them.
    if (!loop_) {
        pw_init(nullptr, nullptr);
        // The client library reports to stderr; the program is quiet unless asked for
        // diagnostics.
        if (!std::getenv("PIPEWIRE_DEBUG") && !std::getenv("KORVANE_DEBUG")) {
            pw_log_set_level(SPA_LOG_LEVEL_NONE);
        }
        // The thread loop is created stopped and is started only after the context exists on its
        // loop.
        loop_ = pw_thread_loop_new("korvane-audio", nullptr);
        if (!loop_) {
            return false;
        }
        // The plain client set-up: its real-time variant may ask the session bus for priority,
        // which can take long where nothing answers.
        context_ = pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0);
        // Teardown frees whatever part was made and leaves loop_ null, so the next Connect starts
        // over.
        if (!context_ || pw_thread_loop_start(loop_) != 0) {
            Teardown();
            return false;
        }
    }
    // The loop thread may already run callbacks, so the connection is made under the lock.
    Lock();
    // Leaves no earlier core, registry or mirrored object in place before the new connection.
    DropConnection();
    core_ = pw_context_connect(context_, pw_properties_new(PW_KEY_APP_NAME, "Korvane", nullptr), 0);
    bool ok = false;
    if (core_) {
        pw_core_add_listener(core_, &hooks_->core, &hooks_->coreEvents, this);
        registry_ = pw_core_get_registry(core_, PW_VERSION_REGISTRY, 0);
        if (registry_) {
            pw_registry_add_listener(registry_, &hooks_->registry, &hooks_->registryEvents, this);
            // Set before Sync, which refuses to run without it.
            connected_ = true;
            // The first round trip lists the objects, the second brings what binding them asked
            // for (full node and device properties, the metadata's keys).
            ok = Sync(timeoutMs) && Sync(timeoutMs);
        }
    }
    // Sync releases the lock while it waits, so other threads may have loaded modules or made
    // links on this connection during it.
    const bool made = !modules_.empty() || !links_.empty();
    if (ok) {
        used_ = true;
    } else if (!made) {
        DropConnection();
    }
    Unlock();
    // Teardown takes the lock itself, so it must run after Unlock.
    if (!ok && made) {
        Teardown();
    }
    return ok;
}

void Graph::Disconnect() {
    Teardown();
}

void Graph::DropConnection() {
    // Never inside one of the loop's callbacks: a module that unloads itself when its connection
    // breaks does so from the loop, and is then no longer listed here.
    for (OwnedModule& owned : modules_) {
        if (owned.module) {
            spa_hook_remove(&owned.listener);
            pw_impl_module* module = owned.module;
            owned.module = nullptr;
            pw_impl_module_destroy(module);
        }
    }
    modules_.clear();
    // An empty owner selects every link.
    DestroyLinks({});
    // Object proxies are destroyed while the registry and core that made them still exist.
    for (auto& [id, object] : objects_) {
        DestroyObject(*object);
    }
    objects_.clear();
    defaults_.clear();
    hasDefaults_ = false;
    defaultsId_ = 0;
    // A wake asked for on this connection has nothing left to look at.
    WakeAfter(std::nullopt);
    // The registry goes before the core disconnects, since its proxy belongs to that core.
    if (registry_) {
        spa_hook_remove(&hooks_->registry);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
        registry_ = nullptr;
    }
    if (core_) {
        spa_hook_remove(&hooks_->core);
        pw_core_disconnect(core_);
        core_ = nullptr;
    }
    connected_ = false;
}

// The connection and timer are freed under the lock, then the thread is stopped, and only then are
// the context and loop destroyed, so no callback runs during their destruction. used_ is reset so
// the next Connect builds afresh.
void Graph::Teardown() {
    if (!loop_) {
        return;
    }
    Lock();
    DropConnection();
    if (wake_) {
        pw_loop_destroy_source(pw_thread_loop_get_loop(loop_), wake_);
        wake_ = nullptr;
    }
    Unlock();
    pw_thread_loop_stop(loop_);
    if (context_) {
        pw_context_destroy(context_);
        context_ = nullptr;
    }
    pw_thread_loop_destroy(loop_);
    loop_ = nullptr;
    used_ = false;
}

// Lock and Unlock do nothing without a loop, so Teardown and Disconnect are harmless when nothing
// was ever connected.
void Graph::Lock() {
    if (loop_) {
        pw_thread_loop_lock(loop_);
    }
}

void Graph::Unlock() {
    if (loop_) {
        pw_thread_loop_unlock(loop_);
    }
}

bool Graph::Connected() const {
    return connected_;
}

// Round trip to the server; the lock must be held, because the timed wait releases it while
// waiting. The deadline is absolute and fixed once, so a wake-up that finds the round trip
// unfinished cannot extend it (timeoutMs 500 means now plus 500 ms). The result is false on
// timeout or when OnError drops the connection.
bool Graph::Sync(int timeoutMs) {
    if (!connected_ || !core_) {
        return false;
    }
    struct timespec deadline {};
    pw_thread_loop_get_time(loop_, &deadline, static_cast<int64_t>(timeoutMs) * SPA_NSEC_PER_MSEC);
    hooks_->waitDone = false;
    hooks_->waitSeq = pw_core_sync(core_, PW_ID_CORE, 0);
    while (connected_ && !hooks_->waitDone) {
        if (pw_thread_loop_timed_wait_full(loop_, &deadline) == -ETIMEDOUT) {
            break;
        }
    }
    return connected_ && hooks_->waitDone;
}

// ---- events (the loop's thread, lock held) ----

void Graph::Changed() {
    // Owned links whose proxy was removed or destroyed are erased here, outside their own
    // callbacks.
    for (auto it = links_.begin(); it != links_.end();) {
        it = it->proxy ? std::next(it) : links_.erase(it);
    }
    if (onChange_) {
        onChange_();
    }
}

void Graph::DoneThunk(void* data, std::uint32_t id, int seq) {
    static_cast<Graph*>(data)->OnDone(id, seq);
}

// Only the reply to the latest Sync counts; a done event for an older sequence is ignored.
void Graph::OnDone(std::uint32_t id, int seq) {
    if (id == PW_ID_CORE && seq == hooks_->waitSeq) {
        hooks_->waitDone = true;
        pw_thread_loop_signal(loop_, false);
    }
}

// Keeps the server's default clock rate for ConfigurePorts. A value that is missing, unparsable or
// outside 8000 to 768000 leaves the earlier clockRate_: "48000" is stored, while "abc" parses to 0
// and is ignored.
void Graph::CoreInfoThunk(void* data, const struct pw_core_info* info) {
    auto* graph = static_cast<Graph*>(data);
    const char* rate =
        info && info->props ? spa_dict_lookup(info->props, "default.clock.rate") : nullptr;
    const unsigned long value = rate ? std::strtoul(rate, nullptr, 10) : 0;
    if (value >= 8000 && value <= 768000) {
        graph->clockRate_ = static_cast<std::uint32_t>(value);
    }
}

void Graph::ErrorThunk(void* data, std::uint32_t id, int, int res, const char*) {
    static_cast<Graph*>(data)->OnError(id, res);
}

void Graph::OnError(std::uint32_t id, int res) {
    // Only the connection itself failing matters here: a refused link or parameter shows as the
    // object not appearing, and the next change retries it. What the connection held is left as
    // it is: the modules on it unload themselves from the loop, and the rest is freed by
    // Disconnect, outside every callback.
    if (id == PW_ID_CORE && res == -EPIPE && connected_) {
        // The signal wakes a Sync that is waiting, which then returns false.
        connected_ = false;
        pw_thread_loop_signal(loop_, false);
        Changed();
    }
}

void Graph::GlobalThunk(void* data, std::uint32_t id, std::uint32_t, const char* type,
                        std::uint32_t, const struct spa_dict* props) {
    static_cast<Graph*>(data)->OnGlobal(id, type, props);
}

// Every global of a known kind is mirrored with its registry properties. Only nodes, devices and
// the first "default" metadata are bound; ports and links stay as their registry properties alone.
void Graph::OnGlobal(std::uint32_t id, const char* type, const struct spa_dict* props) {
    const Kind kind = KindOf(type);
    if (kind == Kind::Other) {
        return;
    }
    auto object = std::make_unique<Object>();
    object->graph = this;
    object->id = id;
    object->kind = kind;
    CopyDict(props, object->props);
    switch (kind) {
        case Kind::Node:
            object->proxy = static_cast<pw_proxy*>(
                pw_registry_bind(registry_, id, PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, 0));
            if (object->proxy) {
                pw_node_add_listener(reinterpret_cast<pw_node*>(object->proxy), &object->listener,
                                     &hooks_->nodeEvents, object.get());
            }
            break;
        case Kind::Device:
            object->proxy = static_cast<pw_proxy*>(
                pw_registry_bind(registry_, id, PW_TYPE_INTERFACE_Device, PW_VERSION_DEVICE, 0));
            if (object->proxy) {
                pw_device_add_listener(reinterpret_cast<pw_device*>(object->proxy),
                                       &object->listener, &hooks_->deviceEvents, object.get());
            }
            break;
        case Kind::Metadata: {
            const std::string* name = Find(object->props, PW_KEY_METADATA_NAME);
            // Only one metadata is bound: later globals named "default" are mirrored unbound while
            // one is held.
            if (!hasDefaults_ && name && *name == "default") {
                object->proxy = static_cast<pw_proxy*>(pw_registry_bind(
                    registry_, id, PW_TYPE_INTERFACE_Metadata, PW_VERSION_METADATA, 0));
                if (object->proxy) {
                    pw_metadata_add_listener(reinterpret_cast<pw_metadata*>(object->proxy),
                                             &object->listener, &hooks_->metadataEvents,
                                             object.get());
                    hasDefaults_ = true;
                    defaultsId_ = id;
                }
            }
            break;
        }
        default:
            break;
    }
    objects_[id] = std::move(object);
    Changed();
}

// The hook is removed before the proxy is destroyed, so no event reaches the Object after this;
// the entry itself stays in objects_ for the caller to erase.
void Graph::DestroyObject(Object& object) {
    if (object.proxy) {
        spa_hook_remove(&object.listener);
        pw_proxy_destroy(object.proxy);
        object.proxy = nullptr;
    }
}

void Graph::GlobalRemoveThunk(void* data, std::uint32_t id) {
    static_cast<Graph*>(data)->OnGlobalRemove(id);
}

// Ids that were never mirrored (kind Other) are ignored. When the bound defaults metadata goes,
// hasDefaults_ is cleared, so the next "default" metadata to appear is bound in its place.
void Graph::OnGlobalRemove(std::uint32_t id) {
    auto it = objects_.find(id);
    if (it == objects_.end()) {
        return;
    }
    DestroyObject(*it->second);
    if (hasDefaults_ && id == defaultsId_) {
        hasDefaults_ = false;
        defaults_.clear();
    }
    objects_.erase(it);
    Changed();
}

// The full properties add to the registry ones; keys that disappear from info stay as they were.
void Graph::NodeInfoThunk(void* data, const struct pw_node_info* info) {
    auto* object = static_cast<Object*>(data);
    if (info && info->props) {
        CopyDict(info->props, object->props);
        object->graph->Changed();
    }
}

void Graph::NodeParamThunk(void* data, int, std::uint32_t id, std::uint32_t, std::uint32_t,
                           const struct spa_pod* param) {
    auto* object = static_cast<Object*>(data);
    // Only nodes given to WatchControls are tracked, and only their Props parameter.
    if (id != SPA_PARAM_Props || !object->watched) {
        return;
    }
    // A node may list its controls over several "Props" (a converter's and a filter's): each
    // report adds to what the others said.
    Controls controls = object->reported.value_or(Controls{});
    // No change is reported when the param holds no number or repeats what was known. For example
    // {gain:0.5} plus a report {mute:1} becomes {gain:0.5, mute:1}.
    if (!ReadControls(param, controls) || object->reported == controls) {
        return;
    }
    object->reported = std::move(controls);
    object->graph->Changed();
}

void Graph::WakeThunk(void* data, std::uint64_t) {
    auto* graph = static_cast<Graph*>(data);
    // After the connection broke only its loss is news (the reconnection acts on that).
    if (graph->connected_) {
        graph->Changed();
    }
}

void Graph::DeviceInfoThunk(void* data, const struct pw_device_info* info) {
    auto* object = static_cast<Object*>(data);
    if (info && info->props) {
        CopyDict(info->props, object->props);
        object->graph->Changed();
    }
}

// The return value is 0 for every property.
int Graph::MetadataThunk(void* data, std::uint32_t subject, const char* key, const char*,
                         const char* value) {
    auto* object = static_cast<Object*>(data);
    object->graph->OnMetadataProperty(subject, key, value);
    return 0;
}

// Only global settings (subject PW_ID_CORE) are kept. A null key clears them all, a null value
// removes that key, and values are stored as the server's text.
void Graph::OnMetadataProperty(std::uint32_t subject, const char* key, const char* value) {
    if (subject != PW_ID_CORE) {
        return;
    }
    if (!key) {
        defaults_.clear();
    } else if (!value) {
        defaults_.erase(key);
    } else {
        defaults_[key] = value;
    }
    Changed();
}

// The proxy is copied and the field cleared before the destroy, and the hook is removed first, so
// LinkDestroyThunk is not called for it. The entry stays with a null proxy until Changed erases
// it.
void Graph::LinkRemovedThunk(void* data) {
    auto* link = static_cast<OwnedLink*>(data);
    if (link->proxy) {
        pw_proxy* proxy = link->proxy;
        spa_hook_remove(&link->listener);
        link->proxy = nullptr;
        pw_proxy_destroy(proxy);
    }
}

void Graph::ModuleDestroyThunk(void* data) {
    // The module unloaded itself (its connection broke, or its streams went). Nothing is called
    // from here: the removal of its nodes that follows tells the owner.
    auto* owned = static_cast<OwnedModule*>(data);
    spa_hook_remove(&owned->listener);
    owned->module = nullptr;
}

// The proxy is being destroyed elsewhere (with its core, for example); the entry only forgets it
// and is pruned by Changed.
void Graph::LinkDestroyThunk(void* data) {
    auto* link = static_cast<OwnedLink*>(data);
    if (link->proxy) {
        spa_hook_remove(&link->listener);
        link->proxy = nullptr;
    }
}

// ---- queries and actions (lock held) ----

std::vector<std::uint32_t> Graph::Nodes() const {
    std::vector<std::uint32_t> nodes;
    for (const auto& [id, object] : objects_) {
        if (object->kind == Kind::Node) {
            nodes.push_back(id);
        }
    }
    return nodes;
}

const Props* Graph::NodeProps(std::uint32_t node) const {
    auto it = objects_.find(node);
    return it != objects_.end() && it->second->kind == Kind::Node ? &it->second->props : nullptr;
}

std::optional<std::uint32_t> Graph::NodeByName(const std::string& name) const {
    // A filter built again has a node of the old one's name until the server has removed the
    // old one: the newest node (its serial the highest; ids are given again) is the one that
    // stays.
    std::optional<std::uint32_t> found;
    unsigned long long newest = 0;
    for (const auto& [id, object] : objects_) {
        if (object->kind != Kind::Node) {
            continue;
        }
        const std::string* n = Find(object->props, PW_KEY_NODE_NAME);
        if (!n || *n != name) {
            continue;
        }
        const std::string* serial = Find(object->props, PW_KEY_OBJECT_SERIAL);
        // A missing serial counts as 0, and on equal serials the first match is kept. For example
        // two nodes named "x" with serials 10 and 57 give the one with 57.
        const unsigned long long s = serial ? std::strtoull(serial->c_str(), nullptr, 10) : 0;
        if (!found || s > newest) {
            found = id;
            newest = s;
        }
    }
    return found;
}

// Follows the node's device.id property. The result is null when node is not a node, has no valid
// device id, or names no mirrored device.
const Props* Graph::DeviceOf(std::uint32_t node) const {
    const Props* props = NodeProps(node);
    if (!props) {
        return nullptr;
    }
    auto it = objects_.find(IdOf(*props, PW_KEY_DEVICE_ID));
    return it != objects_.end() && it->second->kind == Kind::Device ? &it->second->props : nullptr;
}

// Scans every mirrored port for node.id equal to node. A direction of "out" selects outputs; any
// other value counts as input, and a missing one is skipped.
std::vector<Port> Graph::PortsOf(std::uint32_t node, bool output) const {
    std::vector<Port> ports;
    for (const auto& [id, object] : objects_) {
        if (object->kind != Kind::Port || IdOf(object->props, PW_KEY_NODE_ID) != node) {
            continue;
        }
        const std::string* direction = Find(object->props, PW_KEY_PORT_DIRECTION);
        if (!direction || (*direction == "out") != output) {
            continue;
        }
        Port port;
        port.id = id;
        port.node = node;
        port.output = output;
        const std::string* monitor = Find(object->props, PW_KEY_PORT_MONITOR);
        port.monitor = monitor && *monitor == "true";
        if (const std::string* channel = Find(object->props, PW_KEY_AUDIO_CHANNEL)) {
            port.channel = *channel;
        } else if (const std::string* name = Find(object->props, PW_KEY_PORT_NAME)) {
            // "playback_FL", "monitor_FR": the channel follows the last underscore.
            const std::size_t cut = name->rfind('_');
            // "playback_FL" gives "FL"; a name with no underscore is used whole.
            port.channel = cut == std::string::npos ? *name : name->substr(cut + 1);
        }
        ports.push_back(std::move(port));
    }
    return ports;
}

// A live link of this process counts even before the server lists it, and so does any link the
// server lists, whoever made it.
bool Graph::Linked(std::uint32_t outPort, std::uint32_t inPort) const {
    for (const OwnedLink& link : links_) {
        if (link.proxy && link.outPort == outPort && link.inPort == inPort) {
            return true;
        }
    }
    for (const auto& [id, object] : objects_) {
        if (object->kind == Kind::Link && IdOf(object->props, PW_KEY_LINK_OUTPUT_PORT) == outPort &&
            IdOf(object->props, PW_KEY_LINK_INPUT_PORT) == inPort) {
            return true;
        }
    }
    return false;
}

// Does nothing when disconnected or when the pair is already linked, so repeated calls add no
// duplicate link.
void Graph::Link(const Port& out, const Port& in, const std::string& owner) {
    if (!connected_ || Linked(out.id, in.id)) {
        return;
    }
    pw_properties* props = pw_properties_new(nullptr, nullptr);
    pw_properties_setf(props, PW_KEY_LINK_OUTPUT_NODE, "%u", out.node);
    pw_properties_setf(props, PW_KEY_LINK_OUTPUT_PORT, "%u", out.id);
    pw_properties_setf(props, PW_KEY_LINK_INPUT_NODE, "%u", in.node);
    pw_properties_setf(props, PW_KEY_LINK_INPUT_PORT, "%u", in.id);
    // Gone with this process, whatever way it ends.
    pw_properties_set(props, PW_KEY_OBJECT_LINGER, "false");
    auto* proxy = static_cast<pw_proxy*>(pw_core_create_object(
        core_, "link-factory", PW_TYPE_INTERFACE_Link, PW_VERSION_LINK, &props->dict, 0));
    // The properties are needed only for the request, so they are freed whether or not it
    // succeeded.
    pw_properties_free(props);
    if (!proxy) {
        return;
    }
    links_.emplace_back();
    OwnedLink& link = links_.back();
    link.graph = this;
    link.owner = owner;
    link.outPort = out.id;
    link.inPort = in.id;
    link.proxy = proxy;
    // The listener data is the entry's address, which must stay fixed while the link is hooked.
    pw_proxy_add_listener(proxy, &link.listener, &hooks_->linkEvents, &link);
}

// An empty owner drops every owned link.
void Graph::DropLinks(const std::string& owner) {
    if (!connected_) {
        // Gone with the connection: the proxies are freed with it.
        for (auto it = links_.begin(); it != links_.end();) {
            if (!owner.empty() && it->owner != owner) {
                ++it;
                continue;
            }
            if (it->proxy) {
                spa_hook_remove(&it->listener);
                it->proxy = nullptr;
            }
            // Only the hooks are removed here, not the proxies.
            it = links_.erase(it);
        }
        return;
    }
    DestroyLinks(owner);
}

// Selects by owner as DropLinks does, but destroys each proxy; the hook is removed first, so no
// destroy callback reaches the entry while it is erased.
void Graph::DestroyLinks(const std::string& owner) {
    for (auto it = links_.begin(); it != links_.end();) {
        if (!owner.empty() && it->owner != owner) {
            ++it;
            continue;
        }
        if (it->proxy) {
            pw_proxy* proxy = it->proxy;
            spa_hook_remove(&it->listener);
            it->proxy = nullptr;
            pw_proxy_destroy(proxy);
        }
        it = links_.erase(it);
    }
}

// Loads the module into this process's own context. It returns 0 when disconnected or when loading
// fails; otherwise each load takes the next value of nextModule_.
Graph::ModuleId Graph::LoadModule(const char* name, const std::string& args) {
    if (!connected_) {
        return 0;
    }
    // Entries whose module unloaded itself are pruned first, so they do not accumulate.
    modules_.remove_if([](const OwnedModule& owned) { return !owned.module; });
    pw_impl_module* module = pw_context_load_module(context_, name, args.c_str(), nullptr);
    if (!module) {
        return 0;
    }
    modules_.emplace_back();
    OwnedModule& owned = modules_.back();
    owned.graph = this;
    owned.id = nextModule_++;
    owned.module = module;
    pw_impl_module_add_listener(module, &owned.listener, &hooks_->moduleEvents, &owned);
    return owned.id;
}

void Graph::UnloadModule(ModuleId id) {
    // After the connection broke the module is left to itself and to Disconnect.
    if (!connected_) {
        return;
    }
    for (auto it = modules_.begin(); it != modules_.end(); ++it) {
        if (it->id == id) {
            // The module may already have unloaded itself; the entry is erased either way, and an
            // unknown id does nothing.
            if (it->module) {
                spa_hook_remove(&it->listener);
                pw_impl_module* module = it->module;
                it->module = nullptr;
                pw_impl_module_destroy(module);
            }
            modules_.erase(it);
            return;
        }
    }
}

// False both for an unknown id and for a listed module that unloaded itself.
bool Graph::HasModule(ModuleId id) const {
    for (const OwnedModule& owned : modules_) {
        if (owned.id == id) {
            return owned.module != nullptr;
        }
    }
    return false;
}

// True only means the request was sent: a node that refuses the parameter gives no error here.
bool Graph::SetNodeParam(std::uint32_t node, std::uint32_t paramId, const spa_pod* param) {
    auto it = objects_.find(node);
    if (!connected_ || it == objects_.end() || it->second->kind != Kind::Node ||
        !it->second->proxy) {
        return false;
    }
    pw_node_set_param(reinterpret_cast<pw_node*>(it->second->proxy), paramId, 0, param);
    return true;
}

// Subscribes once per node to its Props parameter; the reports arrive through NodeParamThunk and
// merge into reported.
void Graph::WatchControls(std::uint32_t node) {
    auto it = objects_.find(node);
    if (!connected_ || it == objects_.end() || it->second->kind != Kind::Node ||
        !it->second->proxy || it->second->watched) {
        return;
    }
    it->second->watched = true;
    std::uint32_t ids[] = {SPA_PARAM_Props};
    pw_node_subscribe_params(reinterpret_cast<pw_node*>(it->second->proxy), ids, 1);
}

// The pointer stays valid until the node's next report or its removal.
const Controls* Graph::ReportedControls(std::uint32_t node) const {
    auto it = objects_.find(node);
    if (it == objects_.end() || it->second->kind != Kind::Node || !it->second->reported) {
        return nullptr;
    }
    return &*it->second->reported;
}

// One-shot timer on the loop, created only when first asked for and then reused; nullopt disarms
// it. WakeThunk fires on the loop's thread.
void Graph::WakeAfter(std::optional<std::chrono::milliseconds> after) {
    if (!loop_) {
        return;
    }
    pw_loop* loop = pw_thread_loop_get_loop(loop_);
    if (!wake_) {
        if (!after) {
            return;
        }
        wake_ = pw_loop_add_timer(loop, &Graph::WakeThunk, this);
        if (!wake_) {
            return;
        }
    }
    // A zero time disarms the timer: a wake asked for is at least a millisecond away.
    struct timespec value {};
    if (after) {
        // 1500 ms gives 1 s and 500000000 ns; 0 ms is raised to 1 ms so it still arms the timer.
        const long long ms = std::max<long long>(after->count(), 1);
        value.tv_sec = static_cast<time_t>(ms / 1000);
        value.tv_nsec = static_cast<long>((ms % 1000) * 1000000);
    }
    pw_loop_update_timer(loop, wake_, &value, nullptr, false);
}

// Puts the node's ports into dsp mode with planar 32-bit float at the server's clock rate. It
// fails on no channels or more than SPA_AUDIO_MAX_CHANNELS, and channel names other than FL, FR
// and MONO become UNKNOWN positions.
bool Graph::ConfigurePorts(std::uint32_t node, bool output,
                           const std::vector<std::string>& channels) {
    if (channels.empty() || channels.size() > SPA_AUDIO_MAX_CHANNELS) {
        return false;
    }
    spa_audio_info_raw info{};
    info.format = SPA_AUDIO_FORMAT_F32P;
    // The ports run at the server's clock; a stream refuses a port format without a rate.
    info.rate = clockRate_;
    info.channels = static_cast<std::uint32_t>(channels.size());
    for (std::size_t c = 0; c < channels.size(); ++c) {
        const std::string& name = channels[c];
        info.position[c] = name == "FL"     ? SPA_AUDIO_CHANNEL_FL
                           : name == "FR"   ? SPA_AUDIO_CHANNEL_FR
                           : name == "MONO" ? SPA_AUDIO_CHANNEL_MONO
                                            : SPA_AUDIO_CHANNEL_UNKNOWN;
    }
    // One buffer holds both the format pod and the PortConfig object that copies it in as its
    // format property.
    std::uint8_t buffer[1024];
    struct spa_pod_builder b;
    spa_pod_builder_init(&b, buffer, sizeof buffer);
    struct spa_pod* format = spa_format_audio_raw_build(&b, SPA_PARAM_Format, &info);
    if (!format) {
        return false;
    }
    struct spa_pod_frame frame;
    spa_pod_builder_push_object(&b, &frame, SPA_TYPE_OBJECT_ParamPortConfig, SPA_PARAM_PortConfig);
    spa_pod_builder_prop(&b, SPA_PARAM_PORT_CONFIG_direction, 0);
    spa_pod_builder_id(&b, output ? SPA_DIRECTION_OUTPUT : SPA_DIRECTION_INPUT);
    spa_pod_builder_prop(&b, SPA_PARAM_PORT_CONFIG_mode, 0);
    spa_pod_builder_id(&b, SPA_PARAM_PORT_CONFIG_MODE_dsp);
    spa_pod_builder_prop(&b, SPA_PARAM_PORT_CONFIG_monitor, 0);
    spa_pod_builder_bool(&b, false);
    spa_pod_builder_prop(&b, SPA_PARAM_PORT_CONFIG_format, 0);
    spa_pod_builder_raw_padded(&b, format, SPA_POD_SIZE(format));
    auto* param = static_cast<struct spa_pod*>(spa_pod_builder_pop(&b, &frame));
    return param && SetNodeParam(node, SPA_PARAM_PortConfig, param);
}

// False once the connection drops, even if keys remain in defaults_.
bool Graph::HasDefaults() const {
    return connected_ && hasDefaults_;
}

// Returns the stored text as the server sent it or as SetDefault kept it.
std::optional<std::string> Graph::Default(const std::string& key) const {
    auto it = defaults_.find(key);
    if (it == defaults_.end()) {
        return std::nullopt;
    }
    return it->second;
}

// A value is sent as a JSON-typed string, while nullopt sends null type and value, which removes
// the key. Nothing is sent without the bound defaults metadata.
void Graph::SetDefault(const std::string& key, const std::optional<std::string>& json) {
    if (!HasDefaults()) {
        return;
    }
    auto it = objects_.find(defaultsId_);
    if (it == objects_.end() || !it->second->proxy) {
        return;
    }
    auto* metadata = reinterpret_cast<pw_metadata*>(it->second->proxy);
    pw_metadata_set_property(metadata, PW_ID_CORE, key.c_str(), json ? "Spa:String:JSON" : nullptr,
                             json ? json->c_str() : nullptr);
    // Kept at once: the server's echo comes later, and decisions until then use this.
    if (json) {
        defaults_[key] = *json;
    } else {
        defaults_.erase(key);
    }
}

}  // namespace audio::pw
