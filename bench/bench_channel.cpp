// bench-deps: link sim
// Host time of the command channel against the simulated keyboard with no device latency: one
// exchange (a request and its reply) with nothing owed, beside its floor (the same 64 bytes each
// way through a pipe of the kernel), an exchange while a reply lost for good is still owed, the
// same read as the lost one again while it is owed, and one full light frame of a 126-LED keyboard
// (378 bytes, seven reports on the wired link).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchChannel.h"
#include "link/HidCommandChannel.h"
#include "platform/hid/Hid.h"
#include "sim/SimBus.h"
#include "sim/SimCommandHid.h"

namespace {

struct Rig {
    std::shared_ptr<sim::SimBus> bus = sim::SimBus::Create();
    sim::SimCommandPair kb = sim::MakeSimKeyboard(126);
    CHidCommandChannel ch;
    bool ok = false;

    Rig() {
        hid::SetBackend(bus);
        bus->Plug(kb.wired);
        kb.device->SetLogLimit(16);
        ok = benchchannel::Open(ch, *bus, kb.wired);
    }
    // The bus keeps the last reports written in a list that gets slow to trim once full; empty it
    // now and then so the figures show the channel, not the simulator's log.
    void TrimLog(int n) {
        if (n % 256 == 0) {
            kb.wired->ClearWritten();
        }
    }
    // The next settings read's reply is lost for good, under time-outs of a second: its window
    // (four time-outs) holds for the whole run. Returns when the read that lost it began.
    std::chrono::steady_clock::time_point LoseASettingsReply(BYTE* block, int length, int offset) {
        kb.device->InjectFault(sim::SimCommandFault::NoReply, 1, 0x05);
        CHidCommandChannel::Timeouts slow;
        slow.wired = 1000;
        ch.SetTimeouts(slow);
        const auto lostAt = std::chrono::steady_clock::now();
        ch.ReadConfig(block, length, offset);
        return lostAt;
    }
    ~Rig() {
        ch.m_bOpened = 0;
        ch.m_wiredHid.Close();
        bus->UnplugAll();
        hid::SetBackend(nullptr);
    }
};

void BM_Exchange(benchmark::State& state) {
    Rig rig;
    if (!rig.ok) {
        state.SkipWithError("cannot open the simulated keyboard");
        return;
    }
    // One byte of the settings: a request and its reply, nothing more. (A Begin would not do
    // here: a Begin goes only after its owner's last sequence was ended, and an End waits 10 ms.)
    int n = 0;
    BYTE b = 0;
    for (auto _ : state) {
        rig.TrimLog(++n);
        benchmark::DoNotOptimize(rig.ch.ReadConfig(&b, 1, 0));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Exchange)->Unit(benchmark::kMicrosecond);

// The floor of one exchange: a 64-byte request and a 64-byte reply, each written into a pipe and
// read out again by the same thread (four system calls; the simulated bus's exchange makes about
// as many, besides its own work).
void BM_ExchangeFloorPipe(benchmark::State& state) {
    int request[2];
    int reply[2];
    if (pipe(request) != 0 || pipe(reply) != 0) {
        state.SkipWithError("no pipe");
        return;
    }
    std::array<unsigned char, 64> out{};
    std::array<unsigned char, 64> in{};
    for (auto _ : state) {
        out[3] = static_cast<unsigned char>(out[3] + 1);
        bool ok = write(request[1], out.data(), out.size()) == 64;
        ok = read(request[0], in.data(), in.size()) == 64 && ok;
        ok = write(reply[1], in.data(), in.size()) == 64 && ok;
        ok = read(reply[0], out.data(), out.size()) == 64 && ok;
        benchmark::DoNotOptimize(ok);
    }
    for (int fd : {request[0], request[1], reply[0], reply[1]}) {
        close(fd);
    }
}
BENCHMARK(BM_ExchangeFloorPipe)->Unit(benchmark::kMicrosecond);

// A read of another place in the settings while an earlier read's reply, lost for good, is still
// owed (its window is four time-outs): the reports already waiting are looked at before each
// request, and the matcher keeps the owed request beside each new one. The lost read costs its two
// reads of a time-out once, before the figures.
void BM_ExchangeWhileAReplyIsOwed(benchmark::State& state) {
    Rig rig;
    if (!rig.ok) {
        state.SkipWithError("cannot open the simulated keyboard");
        return;
    }
    BYTE lost = 0;
    BYTE other = 0;
    const auto lostAt = rig.LoseASettingsReply(&lost, 1, 0);
    int n = 0;
    for (auto _ : state) {
        rig.TrimLog(++n);
        benchmark::DoNotOptimize(rig.ch.ReadConfig(&other, 1, 8));
    }
    // Whether the reply was still owed at the end (the window of four seconds had not passed).
    state.counters["still_owed"] =
        std::chrono::steady_clock::now() - lostAt < std::chrono::seconds(4) ? 1 : 0;
}
// One run of a fixed count, so the lost read is paid once and the window holds throughout.
BENCHMARK(BM_ExchangeWhileAReplyIsOwed)->Unit(benchmark::kMicrosecond)->Iterations(30000);

// The same read again while its own earlier reply, lost for good, is still owed: it goes at once
// as two pieces of the same bytes (a keyboard that puts the request back tells them apart), where
// it used to wait for the owed reply's window to pass.
void BM_ReadAgainWhileItsReplyIsOwed(benchmark::State& state) {
    Rig rig;
    if (!rig.ok) {
        state.SkipWithError("cannot open the simulated keyboard");
        return;
    }
    BYTE block[31];
    const auto lostAt = rig.LoseASettingsReply(block, 31, 31);
    rig.kb.device->ClearReceived();
    int n = 0;
    int failed = 0;
    for (auto _ : state) {
        rig.TrimLog(++n);
        failed += rig.ch.ReadConfig(block, 31, 31) == 1 ? 0 : 1;
    }
    state.counters["failed"] = failed;
    state.counters["still_owed"] =
        std::chrono::steady_clock::now() - lostAt < std::chrono::seconds(4) ? 1 : 0;
}
BENCHMARK(BM_ReadAgainWhileItsReplyIsOwed)->Unit(benchmark::kMicrosecond)->Iterations(20000);

void BM_ReadConfig31(benchmark::State& state) {
    Rig rig;
    if (!rig.ok) {
        state.SkipWithError("cannot open the simulated keyboard");
        return;
    }
    BYTE block[31];
    int n = 0;
    for (auto _ : state) {
        rig.TrimLog(++n);
        benchmark::DoNotOptimize(rig.ch.ReadConfig(block, 31, 31));
    }
}
BENCHMARK(BM_ReadConfig31)->Unit(benchmark::kMicrosecond);

void BM_LightFrame126(benchmark::State& state) {
    Rig rig;
    if (!rig.ok) {
        state.SkipWithError("cannot open the simulated keyboard");
        return;
    }
    std::vector<BYTE> frame(126 * 3);
    BYTE shade = 0;
    int n = 0;
    for (auto _ : state) {
        rig.TrimLog(++n);
        for (auto& b : frame) {
            b = shade;
        }
        ++shade;
        benchmark::DoNotOptimize(
            rig.ch.SendLightFrame(frame.data(), static_cast<int>(frame.size())));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.size()));
    // Frames the keyboard received whole per frame sent (1 unless chunks were dropped).
    state.counters["frames_whole"] = static_cast<double>(rig.kb.device->Memory().framesCompleted) /
                                     static_cast<double>(state.iterations());
}
BENCHMARK(BM_LightFrame126)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
