// A private PipeWire server for the tests of the headset's effects: started by the test in a
// runtime folder of its own, without a session manager, with the "default" metadata (held by the
// server's own test client) and null devices standing for the headset (a sink and a source that
// carry its USB ids) and for a second output ("speakers"). Every PipeWire client of the test
// process, the audio configuration library included, finds this server through
// PIPEWIRE_RUNTIME_DIR, which Prepare sets; the destructor leaves it naming the removed folder, so
// a client that tries again later (the effects reconnect) finds no server rather than the
// desktop's. The server can be killed and started again in the same folder, as a crash and a
// restart of the desktop's server would.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/pipewire/PwGraph.h"

namespace pwtest {

inline constexpr const char* kHeadsetSink = "test.headset.sink";
inline constexpr const char* kHeadsetSource = "test.headset.source";
inline constexpr const char* kSpeakers = "test.speakers";

class PwTestServer {
public:
    PwTestServer();
    ~PwTestServer();
    PwTestServer(const PwTestServer&) = delete;
    PwTestServer& operator=(const PwTestServer&) = delete;

    // Prepare, then Launch; false (with Why) when it cannot.
    bool Start();
    // The runtime folder and the environment, without a server: clients started now find none.
    bool Prepare();
    // Starts the server (again, after Kill) and connects the observer and the metadata's keeper,
    // which starts empty.
    bool Launch();
    // Kills the server as a crash would, then lets the test's own clients go.
    void Kill();
    const std::string& Why() const { return why_; }
    const std::string& RuntimeDir() const { return runtime_; }

    // The observer's picture of the server (lock it around direct use).
    audio::pw::Graph& Observer() { return graph_; }
    // Waits at most ms for the condition (checked with the observer locked).
    bool WaitFor(const std::function<bool(audio::pw::Graph&)>& condition, int ms = 4000);

    // The default output as a session manager would leave it: both keys name the node.
    void SetDefaultSink(const std::string& node);
    // Sets a key of the "default" metadata (a JSON value), or removes it with nullopt.
    void SetDefault(const std::string& key, const std::optional<std::string>& json);
    // The node a default key names (nullopt when the key is absent).
    std::optional<std::string> DefaultName(const char* key);
    std::optional<std::string> DefaultValue(const char* key);
    // Waits (bounded) until a default key holds the value (nullopt: until it is absent), or
    // names the node: a change reaches the observer through the metadata's keeper, later than
    // any round trip of the observer's own.
    bool DefaultBecomes(const char* key, const std::optional<std::string>& value);
    bool DefaultNames(const char* key, const std::string& node);
    // Removes a node from the server (a device unplugged).
    bool Remove(const std::string& node);

    bool HasNode(const std::string& node);
    // The names of the nodes whose name starts with prefix.
    std::vector<std::string> NodesNamed(std::string_view prefix);
    // Whether every input port of to is fed by an output port of from.
    bool Feeds(const std::string& from, const std::string& to);
    // The node's live filter parameters ("band1:Gain" -> 7, a switch 1 or 0), as the server lists
    // them.
    std::map<std::string, double> Params(const std::string& node);

    // A stereo sine of hz (whose period is a whole number of samples at 48 kHz) played into the
    // node's inputs, measured (RMS, dB full scale) at the monitor of monitorOf on the cycles that
    // came through whole. nullopt when too few of them arrive within a minute.
    std::optional<double> ToneLevel(const std::string& into, const std::string& monitorOf,
                                    double hz);

private:
    struct Client;
    bool WriteConfig(const std::string& path);
    void EndServer(int signal);

    std::string why_;
    std::string root_;
    std::string runtime_;
    pid_t pid_ = -1;
    audio::pw::Graph graph_;
    std::unique_ptr<Client> client_;
};

}  // namespace pwtest
