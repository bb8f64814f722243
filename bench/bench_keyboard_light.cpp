// bench-deps: devices sim
// The keyboard's software light effects, one frame each for 170 LEDs: every mode the keyboard
// draws itself (with MultiColor off and on), the five mode-14 variants, the seven music styles
// fed fresh levels each frame, and the frame output: packing the LED colours into the keyboard's
// page and sending it to the simulated keyboard (no latency). The light thread renders at most
// once a millisecond and the frame timer ticks every 10 ms: each must stay a small fraction of
// that (goal: under 1%, 100 us). The base effects, the sequence step and the overlay pass are
// measured in bench_light_engine.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "bench/BenchChannel.h"
#include "devices/KeyboardLightEffects.h"
#include "devices/KeyboardLightFrame.h"
#include "link/HidCommandChannel.h"
#include "platform/hid/Hid.h"
#include "sim/SimBus.h"
#include "sim/SimKeyboardModel.h"

namespace {

using devices::KeyboardLightEffects;

LightInfo Info(int mode, int multi) {
    LightInfo li{};
    li.SelectItem = static_cast<BYTE>(mode);
    li.Light = 4;
    li.Speed = 4;
    li.Fx = 1;
    li.MultiColor = static_cast<BYTE>(multi);
    li.Red = 200;
    li.Green = 100;
    li.Blue = 50;
    return li;
}

void BM_Mode(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    const int multi = static_cast<int>(state.range(1));
    KeyboardLightEffects fx;
    fx.Seed(1);
    fx.SetProductId(186);
    fx.SetLightInfo(Info(mode, multi));
    fx.Reset();
    fx.StartState(mode);
    std::vector<LedColor> leds(170);
    int n = 0;
    for (auto _ : state) {
        // Keys keep being pressed in the reactive modes, so their effects keep running.
        if ((++n & 15) == 0) {
            fx.TriggerKeyEffect(51 + (n & 63), 1);
        }
        fx.Render(mode, leds);
        benchmark::DoNotOptimize(leds.data());
    }
}

void Modes(benchmark::internal::Benchmark* b) {
    for (int mode = 1; mode <= 30; ++mode) {
        if (KeyboardLightEffects::Renders(mode) && mode != 14 && mode != 29) {
            b->Args({mode, 0});
            b->Args({mode, 1});
        }
    }
}
BENCHMARK(BM_Mode)->Apply(Modes);

// Mode 14 of each variant: product ids 186 (default), 190, 192, 196 and 194.
void BM_Mode14(benchmark::State& state) {
    KeyboardLightEffects fx;
    fx.Seed(1);
    fx.SetProductId(static_cast<int>(state.range(0)));
    fx.SetLightInfo(Info(14, 1));
    fx.Reset();
    fx.StartState(14);
    std::vector<LedColor> leds(170);
    for (auto _ : state) {
        fx.Render(14, leds);
        benchmark::DoNotOptimize(leds.data());
    }
}
BENCHMARK(BM_Mode14)->Arg(186)->Arg(190)->Arg(192)->Arg(196)->Arg(194);

void BM_MusicStyle(benchmark::State& state) {
    KeyboardLightEffects fx;
    fx.Seed(1);
    fx.SetProductId(186);
    fx.SetLightInfo(Info(29, 1));
    AudioLightSettings audio{};
    audio.AudioMode = static_cast<BYTE>(state.range(0));
    audio.SevenColorFlags = 1;
    fx.SetAudioLight(audio);
    fx.Reset();
    std::vector<LedColor> leds(170);
    std::vector<int> levels(25);
    int n = 0;
    for (auto _ : state) {
        ++n;
        for (int i = 0; i < 25; ++i) {
            levels[static_cast<std::size_t>(i)] = (n * 37 + i * 211) % 2001;
        }
        fx.SetAudioLevels(29, levels.data(), 500);
        fx.DrainInputs();
        fx.Render(29, leds);
        benchmark::DoNotOptimize(leds.data());
    }
}
BENCHMARK(BM_MusicStyle)->DenseRange(0, 6);

// Packing a frame of 170 LEDs for the model keyboard's positions.
void BM_FramePack(benchmark::State& state) {
    std::vector<LedColor> leds(170, LedColor{200, 100, 50, 128});
    std::map<BYTE, BYTE> positions;
    for (int k = 0; k < 170; ++k) {
        positions[static_cast<BYTE>(k)] = static_cast<BYTE>(k < 121 ? 120 - k : 255);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(devices::PackKeyboardFrame(leds, positions, true));
    }
}
BENCHMARK(BM_FramePack);

// The frame output's send: the packed frame to the wired model keyboard (121 positions).
void BM_FrameSend(benchmark::State& state) {
    auto bus = sim::SimBus::Create();
    hid::SetBackend(bus);
    sim::SimCommandPair kb = sim::MakeSimModelKeyboard();
    bus->Plug(kb.wired);
    CHidCommandChannel ch;
    if (!benchchannel::Open(ch, *bus, kb.wired)) {
        state.SkipWithError("the simulated keyboard does not open");
        return;
    }
    kb.device->SetLogLimit(16);
    std::vector<LedColor> leds(170, LedColor{200, 100, 50, 128});
    std::map<BYTE, BYTE> positions;
    for (int k = 0; k < 170; ++k) {
        positions[static_cast<BYTE>(k)] = static_cast<BYTE>(k < 121 ? 120 - k : 255);
    }
    for (auto _ : state) {
        const devices::KeyboardFrame frame = devices::PackKeyboardFrame(leds, positions, true);
        if (ch.SendLightFrame(frame.data(), devices::KeyboardFrameBytes(121)) != 1) {
            state.SkipWithError("a frame failed");
            break;
        }
    }
    ch.m_bOpened = 0;
    ch.m_wiredHid.Close();
    kb.device->WaitIdle();
    bus->UnplugAll();
    hid::SetBackend(nullptr);
}
BENCHMARK(BM_FrameSend);

}  // namespace

BENCHMARK_MAIN();
