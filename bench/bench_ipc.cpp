// bench-deps: plat_ipc plat_msg plat_core
// The program's socket under load from other peers: one frame from send to its handler on the UI
// thread, alone (the floor) and beside a thousand connections that send nothing or a frame's first
// bytes; 50 one-frame queries while another process connects without pause, each of which must
// reach its handler within 100 ms (at least 45 of the 50, or the program fails); and what a post
// to a peer that never accepts costs the posting thread, beside the cost of a send to a listening
// peer made on that thread.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/core/Paths.h"
#include "platform/ipc/Ipc.h"
#include "platform/msg/Message.h"
#include "tests/support/ConnectFlood.h"

namespace {

// A benchmark whose claim does not hold fails the program, not only its own line.
bool g_failed = false;

namespace fs = std::filesystem;

fs::path Folder() {
    const fs::path dir = core::TempDir() / "korvane-bench-ipc";
    fs::create_directories(dir);
    return dir;
}

int Connect(const fs::path& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// range(0): idle peers connected before each frame (half of them with a frame begun).
void BM_FrameToTheUiThread(benchmark::State& state) {
    msg::SetUiThread();
    const fs::path dir = Folder();
    std::atomic<int> got{0};
    ipc::Server server;
    if (!server.Start(dir / "bench.sock", [&got](const ipc::Message&) { got.fetch_add(1); })) {
        state.SkipWithError("no socket");
        return;
    }
    ipc::Message m;
    m.name = "VANTREL Keyboards RQ";
    const std::vector<std::uint8_t> frame = ipc::EncodeFrame(m);
    std::vector<int> idle;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < state.range(0); ++i) {
            const int fd = Connect(server.Path());
            if (fd >= 0 && i % 2 == 1) {
                send(fd, frame.data(), 5, MSG_NOSIGNAL);
            }
            idle.push_back(fd);
        }
        const int before = got.load();
        state.ResumeTiming();
        ipc::SendWithin(server.Path(), m, 1500);
        while (got.load() == before) {
            msg::PumpMessagesFor(1);
        }
        state.PauseTiming();
        for (int fd : idle) {
            if (fd >= 0) {
                close(fd);
            }
        }
        idle.clear();
        state.ResumeTiming();
    }
    server.Stop();
    fs::remove_all(dir);
}
BENCHMARK(BM_FrameToTheUiThread)->Arg(0)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);

// range(0): how the other process floods (testenv::ConnectFlood::Kind). One iteration is one
// query, from its send to its handler on the UI thread; a run is 50 queries.
void BM_QueryBesideAProcessConnectingWithoutPause(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    constexpr auto kClaim = std::chrono::milliseconds(100);
    constexpr int kNeeded = 45;
    msg::SetUiThread();
    const fs::path dir = Folder();
    std::atomic<std::uint64_t> last{UINT64_MAX};
    ipc::Server server;
    if (!server.Start(dir / "flooded.sock",
                      [&last](const ipc::Message& m) { last.store(m.lParam); })) {
        g_failed = true;
        state.SkipWithError("no socket");
        return;
    }
    const auto kind = static_cast<testenv::ConnectFlood::Kind>(state.range(0));
    testenv::ConnectFlood flood(server.Path(), kind);
    if (!flood.Started()) {
        g_failed = true;
        state.SkipWithError("the flooding process did not start");
        return;
    }
    ipc::Message query;
    query.name = "{4695579F-999A-41d4-9FAF-EFFCE93EBF18}";
    std::uint64_t n = 0;
    int inTime = 0;
    int queries = 0;
    double worstMs = 0;
    for (auto _ : state) {
        query.lParam = n++;
        const Clock::time_point began = Clock::now();
        if (ipc::Send(server.Path(), query, 1000)) {
            while (last.load() != query.lParam && Clock::now() - began < std::chrono::seconds(1)) {
                msg::PumpMessagesFor(1);
            }
        }
        const auto took = Clock::now() - began;
        ++queries;
        if (last.load() == query.lParam) {
            worstMs = std::max(worstMs, std::chrono::duration<double, std::milli>(took).count());
            inTime += took <= kClaim ? 1 : 0;
        }
    }
    state.counters["in_100ms"] = inTime;
    state.counters["worst_ms"] = worstMs;
    if (queries == 50 && inTime < kNeeded) {
        g_failed = true;
        state.SkipWithError("fewer than 45 of 50 queries reached the handler within 100 ms");
    }
    server.Stop();
    fs::remove_all(dir);
}
BENCHMARK(BM_QueryBesideAProcessConnectingWithoutPause)
    ->ArgName("flood")
    ->Arg(static_cast<int>(testenv::ConnectFlood::Kind::kHangUp))
    ->Arg(static_cast<int>(testenv::ConnectFlood::Kind::kHoldIdle))
    ->Arg(static_cast<int>(testenv::ConnectFlood::Kind::kHoldBegun))
    ->Iterations(50)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A send made on the calling thread to a listening peer: the floor of what a send costs.
void BM_SendOnTheCallingThread(benchmark::State& state) {
    msg::SetUiThread();
    const fs::path dir = Folder();
    ipc::Server server;
    if (!server.Start(dir / "ear.sock", [](const ipc::Message&) {})) {
        state.SkipWithError("no socket");
        return;
    }
    ipc::Message m;
    m.name = "hello";
    for (auto _ : state) {
        ipc::SendWithin(server.Path(), m, 1500);
        msg::PumpMessages();
    }
    server.Stop();
    fs::remove_all(dir);
}
BENCHMARK(BM_SendOnTheCallingThread)->UseRealTime()->Unit(benchmark::kMicrosecond);

// A post to a peer whose socket never accepts (a full backlog): what the posting thread pays.
void BM_PostToAPeerThatNeverAccepts(benchmark::State& state) {
    const fs::path dir = Folder();
    const fs::path deaf = dir / "deaf.sock";
    fs::remove(deaf);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, deaf.c_str(), sizeof(addr.sun_path) - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(fd, 0) != 0) {
        state.SkipWithError("no socket");
        close(fd);
        return;
    }
    ipc::Message m;
    m.name = "model list";
    {
        ipc::PeerSender sender;
        for (auto _ : state) {
            sender.Post(deaf, m, 1500);
        }
    }
    close(fd);
    fs::remove_all(dir);
}
BENCHMARK(BM_PostToAPeerThatNeverAccepts)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return g_failed ? 1 : 0;
}
