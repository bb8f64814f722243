// bench-deps: devices link sim
// Host time of the key-assignment actions on the UI thread against the simulated model keyboard
// with no device latency: building the macro block from the user's macro files and sending it,
// then the key table, as the main window does after a key assignment. The channel's fixed 10 ms
// pause before each closing 0x02 is left out of the reported time (it is a sleep, not work); the
// raw time is the counter "with_pauses_ms".
//
// The keyboard's macro memory holds at most 255 x 128 bytes, so 50 macros of 250 actions (about
// 50 KB) never fit: that case reads and sizes all 50 files and refuses the block. The largest set
// of 250-action macros that fits (32 of them, 32,208 bytes) is built and sent.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/BenchChannel.h"
#include "devices/KeyWire.h"
#include "link/JsonFileUtil.h"
#include "link/JsonHelpers.h"
#include "platform/hid/Hid.h"
#include "sim/SimBus.h"
#include "sim/SimKeyboardModel.h"

namespace {

namespace fs = std::filesystem;

constexpr int kActions = 250;
constexpr double kPauseMs = 10.0;  // per closing 0x02

devices::MacroEvents Actions(int seed) {
    devices::MacroEvents v(kActions);
    for (int i = 0; i < kActions; ++i) {
        v[i].SetDelay(static_cast<WORD>(10 + (i + seed) % 90));
        v[i].Type = static_cast<BYTE>((i % 2 ? 0x00 : 0x80) | 10);
        v[i].Code = static_cast<BYTE>(4 + (i / 2 + seed) % 40);
    }
    return v;
}

struct Rig {
    std::shared_ptr<sim::SimBus> bus = sim::SimBus::Create();
    sim::SimCommandPair kb;
    CHidCommandChannel ch;
    devices::CKeyWire wire{devices::KeyWireModel::Keyboard()};
    std::vector<KeyAssignmentEntry> keys;
    fs::path folder;
    bool ok = false;

    explicit Rig(int macros) {
        sim::SimKeyboardModelLayout shape;
        shape.macroUnits = 255;
        kb = sim::MakeSimModelKeyboard(shape);
        hid::SetBackend(bus);
        bus->Plug(kb.wired);
        kb.device->SetLogLimit(16);
        ok = benchchannel::Open(ch, *bus, kb.wired) && wire.ReadDeviceLayout(ch) == 1;

        folder =
            fs::temp_directory_path() / ("korvane_bench_keywire_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        Json::Value config(Json::objectValue);
        Json::Value& list = jsonx::ArrayMember(config, "MacroInfo");
        for (int m = 0; m < macros; ++m) {
            Json::Value entry(Json::objectValue);
            entry["MacroName"] = "Macro#" + std::to_string(m + 1);
            entry["Guid"] = "bench_" + std::to_string(m);
            list.append(entry);
            Json::Value file(Json::objectValue);
            Json::Value& events = jsonx::ArrayMember(file, "Events");
            for (const MacroEvent& e : Actions(m)) {
                MacroEventToJson(e, events.append(Json::Value()));
            }
            ok = ok && CJsonFileUtil::WriteJsonFileAt(
                           folder / ("bench_" + std::to_string(m) + ".mac"), file);
        }
        ok = ok && CJsonFileUtil::WriteJsonFileAt(folder / "macro.config", config);
        // The first keys of the keyboard play one macro each.
        keys.resize(KeyboardDefaultKeyCount);
        int macro = 0;
        for (int k = 0; k < KeyboardWireKeyCount && macro < macros; ++k) {
            const KeyCodeRecord& row = KeyboardDefaultKeyTable[k];
            keys[k].Default = {static_cast<WORD>(k), row.Kind, row.Value1, row.Value2};
            keys[k].Current = keys[k].Default;
            if (wire.KeyPosition(k) != 0xFF) {
                keys[k].Current = {static_cast<WORD>(k), 0x70, static_cast<BYTE>(macro++), 0};
            }
        }
    }
    ~Rig() {
        ch.m_bOpened = 0;
        ch.m_wiredHid.Close();
        bus->UnplugAll();
        hid::SetBackend(nullptr);
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

// Macro block and key table, as one key assignment sends them. The first `changed` macro files
// look changed (a new modification time) before each send, so those are parsed again.
void SendBoth(benchmark::State& state, int macros, int expectMacros, int changed = 0) {
    Rig rig(macros);
    if (!rig.ok) {
        state.SkipWithError("cannot set up the simulated keyboard");
        return;
    }
    double raw = 0;
    auto stamp = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (auto _ : state) {
        if (changed > 0) {
            stamp += std::chrono::seconds(1);
            for (int m = 0; m < changed; ++m) {
                std::error_code ec;
                fs::last_write_time(rig.folder / ("bench_" + std::to_string(m) + ".mac"), stamp,
                                    ec);
            }
        }
        const auto start = std::chrono::steady_clock::now();
        const int sent =
            rig.wire.WriteMacros(rig.ch, rig.wire.UsedMacros(rig.keys, rig.folder), rig.folder);
        int pauses = 0;
        if (sent == 0) {
            ++pauses;
            if (rig.wire.WriteKeyAssignments(rig.ch, 0, rig.keys, rig.folder) == 1) {
                ++pauses;
            }
        }
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        raw += ms;
        state.SetIterationTime((ms - pauses * kPauseMs) / 1000.0);
        if ((sent == 0) != (expectMacros == 0)) {
            state.SkipWithError("unexpected macro write result");
            break;
        }
        rig.kb.wired->ClearWritten();
    }
    state.counters["with_pauses_ms"] = raw / static_cast<double>(state.iterations());
}

void BM_SendMacrosAndKeyTable_32x250(benchmark::State& state) {
    SendBoth(state, 32, 0);
}
BENCHMARK(BM_SendMacrosAndKeyTable_32x250)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same right after every macro file changed: each is parsed again.
void BM_SendMacrosAndKeyTable_32x250_Changed(benchmark::State& state) {
    SendBoth(state, 32, 0, 32);
}
BENCHMARK(BM_SendMacrosAndKeyTable_32x250_Changed)->UseManualTime()->Unit(benchmark::kMillisecond);

// The usual case while editing: the macro editor saved one macro since the last send.
void BM_SendMacrosAndKeyTable_32x250_OneChanged(benchmark::State& state) {
    SendBoth(state, 32, 0, 1);
}
BENCHMARK(BM_SendMacrosAndKeyTable_32x250_OneChanged)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_RefuseMacros_50x250(benchmark::State& state) {
    SendBoth(state, 50, 1);
}
BENCHMARK(BM_RefuseMacros_50x250)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RefuseMacros_50x250_Changed(benchmark::State& state) {
    SendBoth(state, 50, 1, 50);
}
BENCHMARK(BM_RefuseMacros_50x250_Changed)->UseManualTime()->Unit(benchmark::kMillisecond);

// Only the key table (no macro key), for comparison.
void BM_SendKeyTable(benchmark::State& state) {
    Rig rig(0);
    if (!rig.ok) {
        state.SkipWithError("cannot set up the simulated keyboard");
        return;
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(rig.wire.WriteKeyAssignments(rig.ch, 0, rig.keys, rig.folder));
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        state.SetIterationTime((ms - kPauseMs) / 1000.0);
        rig.kb.wired->ClearWritten();
    }
}
BENCHMARK(BM_SendKeyTable)->UseManualTime()->Unit(benchmark::kMillisecond);

// The block alone, in memory: 50 macros of 250 actions.
void BM_BuildMacroBlock_50x250(benchmark::State& state) {
    std::vector<devices::MacroEvents> macros;
    for (int m = 0; m < 50; ++m) {
        macros.push_back(Actions(m));
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(devices::BuildMacroBlock(macros));
    }
}
BENCHMARK(BM_BuildMacroBlock_50x250)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
