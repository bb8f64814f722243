/*
 * Sends diagnostic text to stderr when KORVANE_DEBUG is set to a non-empty value other than "0",
 * and to each registered sink in id order. Each function reads the variable once, on first use.
 * g_haveSinks mirrors whether the sink map is non-empty, so writers skip the mutex when it is
 * empty; the mutex guards the map and the id counter.
 */
#include "platform/core/Debug.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

namespace core {

namespace {
std::mutex g_sinkMutex;
std::map<int, std::function<void(const std::string&)>>& Sinks() {
    static std::map<int, std::function<void(const std::string&)>> sinks;
    return sinks;
}
int g_nextSink = 1;
std::atomic<bool> g_haveSinks{false};

bool EnvEnabled() {
    const char* v = std::getenv("KORVANE_DEBUG");
    return v && *v && std::string_view(v) != "0";
}
}  // namespace

bool DebugEnabled() {
    static const bool env = EnvEnabled();
    return env || g_haveSinks.load(std::memory_order_relaxed);
}

void OutputDebugString(std::string_view utf8) {
    static const bool env = EnvEnabled();
    if (env) {
        std::fwrite(utf8.data(), 1, utf8.size(), stderr);
        std::fflush(stderr);
    }
    if (g_haveSinks.load(std::memory_order_relaxed)) {
        std::lock_guard<std::mutex> lock(g_sinkMutex);
        std::string line(utf8);
        // Sinks run with g_sinkMutex held, so a sink must not write a diagnostic or add or remove
        // a sink itself: the std::mutex is not recursive.
        for (auto& [id, sink] : Sinks()) {
            sink(line);
        }
    }
}

void OutputDebugString(std::wstring_view wide) {
    if (!DebugEnabled()) {
        return;
    }
    OutputDebugString(std::string_view(WideToUtf8(wide)));
}

void DebugPrintf(const char* literalText) { OutputDebugString(std::string_view(literalText ? literalText : "")); }

int AddDebugSink(std::function<void(const std::string&)> sink) {
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    int id = g_nextSink++;
    Sinks()[id] = std::move(sink);
    g_haveSinks = true;
    return id;
}

void RemoveDebugSink(int id) {
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    Sinks().erase(id);
    g_haveSinks = !Sinks().empty();
}

}  // namespace core
