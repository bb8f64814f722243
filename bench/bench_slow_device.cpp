// bench-deps: link sim
// How long the keyboard's connect sequence (0x01 0x03 0x07 0x1B 0x02 0x08 0x05 0x05, the tables
// of a 126-key keyboard in several reports) holds its thread, wired and through the receiver,
// beside the command time-out of the run (shortened to kTimeOutMs so that the slow rows end soon):
//   answers at once             the floor: the host's own work;
//   late, one action            every answer comes just inside the time-out and the sequence is
//                               one action: it should take one time-out (counter held_per_timeout
//                               near 1) and stop asking (answered: the commands that got through);
//   late, command by command    the same device with every command on its own: what one action
//                               on such a device used to cost, a time-out per command.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "bench/BenchChannel.h"
#include "link/CommandReport.h"
#include "link/HidCommandChannel.h"
#include "platform/hid/Hid.h"
#include "sim/SimBus.h"
#include "sim/SimCommandHid.h"

namespace {

constexpr DWORD kTimeOutMs = 200;
constexpr int kLatencyMs = 180;

enum Row { kAtOnce = 0, kLateOneAction = 1, kLateEachCommand = 2 };

struct Rig {
    std::shared_ptr<sim::SimBus> bus = sim::SimBus::Create();
    sim::SimCommandPair kb = sim::MakeSimKeyboard(126);
    CHidCommandChannel ch;
    bool ok = false;

    explicit Rig(bool receiver) {
        hid::SetBackend(bus);
        bus->Plug(kb.wired);
        bus->Plug(kb.receiver);
        kb.device->SetLogLimit(16);
        kb.receiver->Port().SetLogLimit(16);
        ok = benchchannel::Open(ch, *bus, receiver ? kb.receiver : kb.wired, receiver) &&
             ch.QueryLinkStatus();
        CHidCommandChannel::Timeouts t;
        t.wired = kTimeOutMs;
        t.receiver = kTimeOutMs;
        t.receiverShort = kTimeOutMs / 2;
        ch.SetTimeouts(t);
        ch.SetTableSize(126 * 3);
    }
    void Latency(int ms) {
        kb.device->SetLatencyMs(ms);
        kb.receiver->Port().SetLatencyMs(ms);
    }
    // The connect's commands; how many were answered.
    int ConnectSequence() {
        int answered = 0;
        auto note = [&answered](int r) { answered += r == cmd::kResultOk ? 1 : 0; };
        DeviceInfoBlock info;
        std::vector<BYTE> table(512);
        BYTE config[31];
        note(ch.BeginTransaction());
        note(ch.ReadDeviceInfo(&info));
        note(ch.ReadLayoutTable(table.data()));
        note(ch.ReadLedIndexTable(table.data()));
        note(ch.EndTransaction(1));
        note(ch.ReadKeyAssignments(table.data(), 0));
        note(ch.ReadConfig(config, 1, 0));
        note(ch.ReadConfig(config, 31, 0));
        return answered;
    }
    ~Rig() {
        Latency(0);
        kb.device->WaitIdle();
        kb.receiver->Port().WaitIdle();
        ch.m_bOpened = 0;
        ch.m_wiredHid.Close();
        ch.m_receiverHid.Close();
        bus->UnplugAll();
        hid::SetBackend(nullptr);
    }
};

void BM_ConnectSequence(benchmark::State& state) {
    const Row row = static_cast<Row>(state.range(0));
    Rig rig(state.range(1) != 0);
    if (!rig.ok) {
        state.SkipWithError("cannot open the simulated keyboard");
        return;
    }
    rig.Latency(row == kAtOnce ? 0 : kLatencyMs);
    int answered = 0;
    std::chrono::steady_clock::duration held{};
    for (auto _ : state) {
        const auto began = std::chrono::steady_clock::now();
        if (row == kLateOneAction) {
            CHidCommandChannel::Operation action;
            answered = rig.ConnectSequence();
        } else {
            answered = rig.ConnectSequence();
        }
        held += std::chrono::steady_clock::now() - began;
        // What the device still owes arrives before the next round.
        state.PauseTiming();
        rig.kb.device->WaitIdle();
        rig.kb.receiver->Port().WaitIdle();
        state.ResumeTiming();
    }
    const double heldMs = std::chrono::duration<double, std::milli>(held).count() /
                          static_cast<double>(state.iterations());
    state.counters["held_ms"] = heldMs;
    state.counters["timeout_ms"] = kTimeOutMs;
    state.counters["held_per_timeout"] = heldMs / kTimeOutMs;
    state.counters["answered"] = answered;
}
BENCHMARK(BM_ConnectSequence)
    ->ArgNames({"row", "receiver"})
    ->Args({kAtOnce, 0})
    ->Args({kAtOnce, 1})
    ->Args({kLateOneAction, 0})
    ->Args({kLateOneAction, 1})
    ->Args({kLateEachCommand, 0})
    ->Args({kLateEachCommand, 1})
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
