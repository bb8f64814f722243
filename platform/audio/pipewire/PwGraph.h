// One connection to the desktop's PipeWire server, run by a thread of its own, and a mirror of
// the server's objects the headset's effects need: nodes and devices with their full properties,
// ports, links and the "default" metadata (which names the default output).
//
// Promises:
// - Connect and Sync never wait longer than the time they are given: a server that does not
//   answer makes them fail, it never hangs the caller.
// - Everything except Connect and Disconnect is called with the lock held (Lock/Unlock, or from
//   OnChange, which runs on the connection's thread with the lock held).
// - Links made here and filter modules loaded here belong to this process: the server removes
//   them when the process ends, however it ends.
// - OnChange is called after every change of the mirror (an object added, removed, its
//   properties, the reported controls of a watched node or the metadata changed, the connection
//   lost), and once when a wake asked for with WakeAfter comes.
// - When the connection breaks (the server ended), nothing is freed in the server's callbacks:
//   Connected turns false, OnChange runs, and what the dead connection held (links, modules that
//   did not unload themselves, proxies) is freed once, by Disconnect or the next Connect, from
//   the caller's thread. A module that unloads itself is never destroyed again here.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct pw_thread_loop;
struct pw_context;
struct pw_core;
struct pw_registry;
struct pw_proxy;
struct pw_impl_module;
struct spa_pod;
struct spa_dict;
struct pw_node_info;
struct pw_device_info;
struct pw_core_info;
struct spa_source;

namespace audio::pw {

using Props = std::map<std::string, std::string>;
// A filter's controls by name ("band3:Gain" -> 4), as its node reports them.
using Controls = std::map<std::string, double>;

struct Port {
    std::uint32_t id = 0;
    std::uint32_t node = 0;
    bool output = false;
    bool monitor = false;
    std::string channel;  // "FL", "FR", "MONO" ...
};

class Graph {
public:
    Graph();
    ~Graph();
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;

    // Connects (the server named by the environment, as every PipeWire client) and waits at most
    // timeoutMs for the first picture of the server. False when there is no server or it does not
    // answer in time (then nothing stays connected; the connection's thread may stay, idle, for
    // the next try). Drops an earlier connection first. Not with the lock held.
    bool Connect(int timeoutMs);
    // Unloads the modules loaded here and disconnects. Not with the lock held.
    void Disconnect();

    void Lock();
    void Unlock();

    void SetOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

    // ---- with the lock held ----
    bool Connected() const;
    // A round trip to the server: everything sent before it has been handled when it returns
    // true. Waits at most timeoutMs (the lock is released meanwhile, so OnChange may run).
    bool Sync(int timeoutMs);

    std::vector<std::uint32_t> Nodes() const;
    const Props* NodeProps(std::uint32_t node) const;
    // The node of that name; of two (one going, one just made) the newer.
    std::optional<std::uint32_t> NodeByName(const std::string& name) const;
    // The properties of the device a node belongs to (null when it has none or it is unknown).
    const Props* DeviceOf(std::uint32_t node) const;
    // The node's ports of one direction, in the order of their ids.
    std::vector<Port> PortsOf(std::uint32_t node, bool output) const;
    bool Linked(std::uint32_t outPort, std::uint32_t inPort) const;

    // Links two ports; the link belongs to owner (a name of the caller's) until DropLinks(owner)
    // or until either port goes.
    void Link(const Port& out, const Port& in, const std::string& owner);
    void DropLinks(const std::string& owner);

    // Loads a module into this process (0 when it fails); UnloadModule removes it with all it
    // created. After the connection broke a module is left to Disconnect (or to itself).
    using ModuleId = std::uint64_t;
    ModuleId LoadModule(const char* name, const std::string& args);
    void UnloadModule(ModuleId module);
    // Whether the module is loaded and has not unloaded itself.
    bool HasModule(ModuleId module) const;

    // Sets a parameter of a node (bound here); false when the node is unknown. True says it was
    // sent, not that the node took it: that shows in what the node reports.
    bool SetNodeParam(std::uint32_t node, std::uint32_t paramId, const spa_pod* param);
    // Asks the node to report its controls (its "Props" parameter) now and at each change of
    // them. Once per node; nothing when the node is unknown.
    void WatchControls(std::uint32_t node);
    // The controls a watched node reported last; null before its first report.
    const Controls* ReportedControls(std::uint32_t node) const;
    // Gives a stream node one port per channel ("FL", "FR", "MONO") on its output or input side,
    // as a session manager does before it links a stream.
    bool ConfigurePorts(std::uint32_t node, bool output, const std::vector<std::string>& channels);

    // OnChange runs once after the given time (a later call replaces the wake; nullopt cancels it).
    void WakeAfter(std::optional<std::chrono::milliseconds> after);

    // The "default" metadata, subject 0. HasDefaults is false when the server keeps none.
    bool HasDefaults() const;
    std::optional<std::string> Default(const std::string& key) const;
    // Every key with its value.
    const std::map<std::string, std::string>& Defaults() const { return defaults_; }
    // Sets a key (a JSON value) or, with nullopt, removes it.
    void SetDefault(const std::string& key, const std::optional<std::string>& json);

private:
    struct Object;
    struct OwnedLink;
    struct OwnedModule;

    void Changed();
    void OnGlobal(std::uint32_t id, const char* type, const struct spa_dict* props);
    void OnGlobalRemove(std::uint32_t id);
    void OnDone(std::uint32_t id, int seq);
    void OnError(std::uint32_t id, int res);
    void OnMetadataProperty(std::uint32_t subject, const char* key, const char* value);
    void DestroyObject(Object& object);
    void DestroyLinks(const std::string& owner);
    // Frees what the connection holds (lock held, never inside a callback of the loop).
    void DropConnection();
    void Teardown();

    static void GlobalThunk(void*, std::uint32_t, std::uint32_t, const char*, std::uint32_t,
                            const struct spa_dict*);
    static void GlobalRemoveThunk(void*, std::uint32_t);
    static void DoneThunk(void*, std::uint32_t, int);
    static void CoreInfoThunk(void*, const struct pw_core_info*);
    static void ErrorThunk(void*, std::uint32_t, int, int, const char*);
    static void NodeInfoThunk(void*, const struct pw_node_info*);
    static void NodeParamThunk(void*, int, std::uint32_t, std::uint32_t, std::uint32_t,
                               const struct spa_pod*);
    static void WakeThunk(void*, std::uint64_t);
    static void DeviceInfoThunk(void*, const struct pw_device_info*);
    static int MetadataThunk(void*, std::uint32_t, const char*, const char*, const char*);
    static void LinkRemovedThunk(void*);
    static void LinkDestroyThunk(void*);
    static void ModuleDestroyThunk(void*);

    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    pw_registry* registry_ = nullptr;
    struct Hooks;
    std::unique_ptr<Hooks> hooks_;
    bool connected_ = false;
    // A connection was made on this context (it goes whole at the next Connect).
    bool used_ = false;
    std::uint32_t clockRate_ = 48000;
    spa_source* wake_ = nullptr;

    std::map<std::uint32_t, std::unique_ptr<Object>> objects_;
    std::uint32_t defaultsId_ = 0;
    bool hasDefaults_ = false;
    std::map<std::string, std::string> defaults_;
    std::list<OwnedLink> links_;
    std::list<OwnedModule> modules_;
    ModuleId nextModule_ = 1;
    std::function<void()> onChange_;
};

}  // namespace audio::pw
