// bench-deps: pages
// Building the headset's audio page and the battery indicator from their skin files, as the main
// window does when it first shows: the audio page once per headset page, the indicator once for
// every one of the 24 device rows. Each build stays well under 2 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "bench/BenchSkin.h"
#include "pages/MpDevicePowerUI.h"
#include "pages/PageControls.h"
#include "pages/Voice6533ControlUI.h"
#include "platform/core/Paths.h"
#include "platform/msg/Message.h"

namespace {

using namespace DuiLib;
namespace fs = std::filesystem;

constexpr const wchar_t* kAudioFile = L"XML\\CustomControlXML\\Voice6533Control.xml";
constexpr const wchar_t* kPowerFile = L"XML\\CustomControlXML\\MpDevicePower.xml";

// Builds one skin file into pm the way the main window's builder does; the root or null.
CControlUI* Build(const wchar_t* file, CPaintManagerUI& pm) {
    CDialogBuilder builder;
    return builder.Create(file, nullptr, nullptr, &pm, nullptr);
}

void BM_BuildAudioPage(benchmark::State& state) {
    if (!benchskin::SkinReady(state)) {
        return;
    }
    CPaintManagerUI pm;
    for (auto _ : state) {
        CControlUI* root = Build(kAudioFile, pm);
        if (dynamic_cast<pages::CVoice6533ControlUI*>(root) == nullptr) {
            state.SkipWithError("the audio page did not build");
            delete root;
            return;
        }
        state.PauseTiming();
        delete root;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildAudioPage)->Unit(benchmark::kMicrosecond);

void BM_BuildPowerIndicator(benchmark::State& state) {
    if (!benchskin::SkinReady(state)) {
        return;
    }
    CPaintManagerUI pm;
    for (auto _ : state) {
        CControlUI* root = Build(kPowerFile, pm);
        if (dynamic_cast<pages::CMpDevicePowerUI*>(root) == nullptr) {
            state.SkipWithError("the battery indicator did not build");
            delete root;
            return;
        }
        state.PauseTiming();
        delete root;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildPowerIndicator)->Unit(benchmark::kMicrosecond);

// All 24 rows at start-up, each indicator built and given its first record.
void BM_BuildPowerIndicatorsForAllRows(benchmark::State& state) {
    if (!benchskin::SkinReady(state)) {
        return;
    }
    const std::uint8_t record[] = {80, 2, 0, 1, 0, 0};
    CPaintManagerUI pm;
    std::vector<CControlUI*> built;
    for (auto _ : state) {
        for (int row = 0; row < 24; ++row) {
            auto* indicator = dynamic_cast<pages::CMpDevicePowerUI*>(Build(kPowerFile, pm));
            if (indicator == nullptr) {
                state.SkipWithError("the battery indicator did not build");
                break;
            }
            indicator->SetDeviceKind(row == 0 ? 2 : 1, 0);
            indicator->SetPowerInfo(record, sizeof record);
            built.push_back(indicator);
        }
        state.PauseTiming();
        for (CControlUI* c : built) {
            delete c;
        }
        built.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildPowerIndicatorsForAllRows)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
