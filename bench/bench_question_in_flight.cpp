// bench-deps: link sim
// What a periodic question in flight (the receiver's link watch, asked on the entry's thread)
// costs the user's action and the owner's closing, on a keyboard behind its receiver whose every
// answer comes just inside the command time-out (both shortened to a tenth of the real 5 s so the
// rows end soon: kTimeOutMs, kLatencyMs):
//   action alone          the floor: a settings write (0x01, 0x06, 0x02) as one action with no
//                         question out; it takes one time-out (held_per_timeout near 1);
//   action, question out  the same write started while the watch's question waits for its late
//                         answer: the question gives way, so the write should cost what it costs
//                         alone, not the question's wait and then its own time-out (near 2);
//   close alone           the floor of the owner taking the channel to close its interfaces;
//   close, question out   the same while the question waits: held_ms should stay near the floor,
//                         not near the question's answer time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>

#include "bench/BenchChannel.h"
#include "link/CommandReport.h"
#include "link/HidCommandChannel.h"
#include "platform/hid/Hid.h"
#include "sim/SimBus.h"
#include "sim/SimCommandHid.h"

namespace {

constexpr DWORD kTimeOutMs = 500;
constexpr int kLatencyMs = 450;

enum Row { kActionAlone = 0, kActionQuestionOut = 1, kCloseAlone = 2, kCloseQuestionOut = 3 };

struct Rig {
    std::shared_ptr<sim::SimBus> bus = sim::SimBus::Create();
    sim::SimCommandPair kb = sim::MakeSimKeyboard(126);
    CHidCommandChannel ch;
    std::thread asker;
    bool ok = false;

    Rig() {
        hid::SetBackend(bus);
        bus->Plug(kb.receiver);
        kb.device->SetLogLimit(16);
        kb.receiver->Port().SetLogLimit(16);
        ok = benchchannel::Open(ch, *bus, kb.receiver, true) && ch.QueryLinkStatus();
        CHidCommandChannel::Timeouts t;
        t.wired = kTimeOutMs;
        t.receiver = kTimeOutMs;
        t.receiverShort = kTimeOutMs / 2;
        ch.SetTimeouts(t);
        kb.device->SetLatencyMs(kLatencyMs);
        kb.receiver->Port().SetLatencyMs(kLatencyMs);
    }
    // The watch's question, on a thread of its own; returns once the receiver has it.
    void AskQuestion() {
        const std::size_t before = kb.receiver->Port().ReceivedCount();
        asker = std::thread([this] {
            CHidCommandChannel::Operation operation;
            CHidCommandChannel::Background background;
            ch.QueryLinkStatus();
        });
        while (kb.receiver->Port().ReceivedCount() == before) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    void SettingsWrite() {
        CHidCommandChannel::Operation action;
        const BYTE settings[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        ch.BeginTransaction();
        ch.WriteConfig(settings, sizeof settings, 0);
        ch.EndTransaction(1);
    }
    void TakeForClosing() {
        CHidCommandChannel::Preempt preempt(&ch);
        CSingleLock io(&ch.m_ioLock);
    }
    // The question ends and every late answer arrives before the next round.
    void Settle() {
        if (asker.joinable()) {
            asker.join();
        }
        kb.device->WaitIdle();
        kb.receiver->Port().WaitIdle();
        // The answers the last round left are taken before the next round asks.
        ch.QueryLinkStatus();
    }
    ~Rig() {
        Settle();
        ch.m_bOpened = 0;
        ch.m_receiverHid.Close();
        kb.device->SetLatencyMs(0);
        kb.receiver->Port().SetLatencyMs(0);
        kb.device->WaitIdle();
        kb.receiver->Port().WaitIdle();
        bus->UnplugAll();
        hid::SetBackend(nullptr);
    }
};

void BM_QuestionInFlight(benchmark::State& state) {
    const Row row = static_cast<Row>(state.range(0));
    Rig rig;
    if (!rig.ok) {
        state.SkipWithError("cannot open the simulated keyboard");
        return;
    }
    std::chrono::steady_clock::duration held{};
    for (auto _ : state) {
        state.PauseTiming();
        if (row == kActionQuestionOut || row == kCloseQuestionOut) {
            rig.AskQuestion();
        }
        state.ResumeTiming();
        const auto began = std::chrono::steady_clock::now();
        if (row == kActionAlone || row == kActionQuestionOut) {
            rig.SettingsWrite();
        } else {
            rig.TakeForClosing();
        }
        held += std::chrono::steady_clock::now() - began;
        state.PauseTiming();
        rig.Settle();
        state.ResumeTiming();
    }
    const double heldMs = std::chrono::duration<double, std::milli>(held).count() /
                          static_cast<double>(state.iterations());
    state.counters["held_ms"] = heldMs;
    state.counters["timeout_ms"] = kTimeOutMs;
    state.counters["held_per_timeout"] = heldMs / kTimeOutMs;
}
BENCHMARK(BM_QuestionInFlight)
    ->ArgNames({"row"})
    ->Arg(kActionAlone)
    ->Arg(kActionQuestionOut)
    ->Arg(kCloseAlone)
    ->Arg(kCloseQuestionOut)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
