// A private PipeWire server for the tests of the headset's effects: started by the test in a
// runtime folder of its own, without a session manager, with the "default" metadata (held by the
// server's own test client) and null devices standing for the headset (a sink and a source that
// carry its USB ids) and for a second output ("speakers"). Every PipeWire client of the test
// process, the audio configuration library included, finds this server through
// PIPEWIRE_RUNTIME_DIR, which Start sets and the destructor takes back.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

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

    // Starts the server and connects the observer; false (with Why) when it cannot.
    bool Start();
    const std::string& Why() const { return why_; }
    const std::string& RuntimeDir() const { return runtime_; }

    // The observer's picture of the server (lock it around direct use).
    audio::pw::Graph& Observer() { return graph_; }
    // Waits at most ms for the condition (checked with the observer locked).
    bool WaitFor(const std::function<bool(audio::pw::Graph&)>& condition, int ms = 4000);

    // The default output as a session manager would leave it: both keys name the node.
    void SetDefaultSink(const std::string& node);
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
    // Whether every input port of to is fed by an output port of from.
    bool Feeds(const std::string& from, const std::string& to);
    // The node's live filter parameters ("band1:Gain" -> 7), as the server lists them.
    std::map<std::string, double> Params(const std::string& node);

    // A stereo sine of hz (a multiple of 25 Hz) played into the node's inputs, measured (RMS, dB
    // full scale) at the monitor of monitorOf. nullopt when nothing arrives.
    std::optional<double> ToneLevel(const std::string& into, const std::string& monitorOf,
                                    double hz);

private:
    struct Client;
    bool WriteConfig(const std::string& path);

    std::string why_;
    std::string root_;
    std::string runtime_;
    pid_t pid_ = -1;
    std::optional<std::string> savedRuntimeDir_;
    audio::pw::Graph graph_;
    std::unique_ptr<Client> client_;
};

}  // namespace pwtest
