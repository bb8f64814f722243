// bench-deps: fwtool_lib sim
// Host time per packet of a firmware transfer against the simulated keyboard with no latency:
// the whole round trip (request read, packet built and written, progress sent to a loopback
// listener) and the packet building alone. A USB full-speed frame is 1 ms; the host's share must
// be a small fraction of it.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "fwtool/FirmwareUpdater.h"
#include "fwtool/FwProtocol.h"
#include "platform/hid/Hid.h"
#include "sim/SimBus.h"
#include "sim/SimUpdateKeyboard.h"
#include "tests/fwtool/LoopbackServer.h"

using namespace fentrix;

namespace {

std::vector<std::uint8_t> MakeImage(std::uint32_t length) {
    std::vector<std::uint8_t> image(length);
    for (std::uint32_t i = 0; i < length; ++i) {
        image[i] = static_cast<std::uint8_t>(i * 31 + 7);
    }
    for (int i = 0; i < 4; ++i) {
        image[0x18 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    }
    return image;
}

// Keeps the simulator's log of written reports short, so its upkeep is not counted as host time.
class LogTrimmer : public IUpdateObserver {
public:
    explicit LogTrimmer(sim::SimDevice& device) : device_(device) {}
    void OnProgress(int) override {
        if (++packets_ % 256 == 0) {
            device_.ClearWritten();
        }
    }

private:
    sim::SimDevice& device_;
    int packets_ = 0;
};

void BM_TransferPerPacket(benchmark::State& state) {
    const std::uint32_t length = static_cast<std::uint32_t>(state.range(0));
    auto bus = sim::SimBus::Create();
    hid::SetBackend(bus);
    auto keyboard = sim::SimUpdateKeyboard::Create();
    keyboard->Update().SetRerequestMs(60000);
    keyboard->PlugInto(bus);
    fwtest::LoopbackServer server;

    std::vector<std::uint8_t> p(0x300, 0);
    std::memcpy(&p[0], "3738", 4);
    std::memcpy(&p[0x80], "00d2", 4);
    UpdateParamBlock params;
    params.Load({p.data(), p.size()}, nullptr);
    const auto bytes = MakeImage(length);
    FirmwareImageBuffer image;
    image.Load({bytes.data(), bytes.size()}, nullptr);

    UpdaterOptions options;
    // Without a listener the reporter stays unconnected: the transfer alone is measured.
    std::uint16_t closedPort = 0;
    if (state.range(1) == 0) {
        fwtest::LoopbackServer gone;
        closedPort = gone.Port();
    }
    options.reportPort = state.range(1) ? server.Port() : closedPort;
    options.completionDelayMs = 0;
    const std::int64_t packets = (length + 15) / 16 + 2;  // start, data packets, end
    for (auto _ : state) {
        ProgressReporter reporter;
        LogTrimmer trimmer(*keyboard);
        FirmwareUpdater updater(params, image, reporter, &trimmer, options);
        updater.Start();
        updater.RequestUpdate();
        if (!updater.WaitFinished(60000) || updater.State() != UpdateState::kDone) {
            state.SkipWithError("transfer did not complete");
            break;
        }
    }
    state.counters["packets"] = static_cast<double>(packets);
    state.counters["time_per_packet"] = benchmark::Counter(
        static_cast<double>(packets),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    bus->UnplugAll();
    hid::SetBackend(nullptr);
}
BENCHMARK(BM_TransferPerPacket)
    ->Args({0x20000, 1})
    ->Args({0x20000, 0})
    ->ArgNames({"image", "listener"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_BuildDataPacket(benchmark::State& state) {
    const auto bytes = MakeImage(0x20000);
    UpdateOutputReport out;
    std::uint32_t offset = 0;
    Report request{};
    request[0] = kReportId;
    request[2] = 1;
    for (auto _ : state) {
        std::uint16_t wanted = 0;
        benchmark::DoNotOptimize(ParsePacketRequest(request.data(), request.size(), &wanted));
        const auto data = DataPayload(bytes.data(), offset);
        out.BuildOutputReport(data.data(), data.size());
        benchmark::DoNotOptimize(out.Bytes().data());
        offset = (offset + 16) % 0x20000;
    }
}
BENCHMARK(BM_BuildDataPacket);

}  // namespace

BENCHMARK_MAIN();
