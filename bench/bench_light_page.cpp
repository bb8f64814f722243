// bench-deps: pages
// The lighting page's two costs that multiply with the number of device pages: light sync shows
// the current device's setting on every device's page (SetLightInfo with its layout switch, to stay
// well under 1 ms each), and start-up builds "LightControl.xml" for each of the 24 device pages (to
// stay well under 2 ms each).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "bench/BenchSkin.h"
#include "link/JsonFileUtil.h"
#include "pages/LightControlUI.h"
#include "pages/PageControls.h"
#include "platform/core/Paths.h"
#include "platform/msg/Message.h"

namespace {

using namespace DuiLib;
namespace fs = std::filesystem;

constexpr const wchar_t* kLightPage = L"XML\\CustomControlXML\\LightControl.xml";

void BM_BuildLightControlPage(benchmark::State& state) {
    if (!benchskin::SkinReady(state)) {
        return;
    }
    for (auto _ : state) {
        CPaintManagerUI pm;
        CDialogBuilder builder;
        CControlUI* root = builder.Create(kLightPage, nullptr, nullptr, &pm);
        if (root == nullptr) {
            state.SkipWithError("LightControl.xml does not build");
            return;
        }
        pm.AttachDialog(root);
    }
}
BENCHMARK(BM_BuildLightControlPage)->Unit(benchmark::kMicrosecond);

// A keyboard page switching between two modes with different panels, as light sync does when the
// current device's mode changes.
void BM_SetLightInfoWithLayoutSwitch(benchmark::State& state) {
    if (!benchskin::SkinReady(state)) {
        return;
    }
    CPaintManagerUI pm;
    CDialogBuilder builder;
    auto* page =
        dynamic_cast<pages::CLightControlUI*>(builder.Create(kLightPage, nullptr, nullptr, &pm));
    if (page == nullptr) {
        state.SkipWithError("LightControl.xml does not build");
        return;
    }
    pm.AttachDialog(page);
    const Json::Value doc = CJsonFileUtil::ReadJsonFile(
        core::FromPath(benchskin::Resources() / "DefaultData" / "default_light.json"));
    std::vector<CDuiString> names;
    std::vector<int> flags;
    for (const Json::Value& mode : doc["DefaultLightName"][0]) {
        names.push_back(CDuiString::FromUtf8(mode["LightName"].asString()));
        flags.push_back(mode["visible"].asBool() ? 1 : 0);
    }
    page->SetDeviceKind(static_cast<int>(state.range(0)));
    page->SetModeList(names, flags, 4, 4);
    LightInfo a{};
    a.SelectItem = 1;
    a.Light = 4;
    a.Speed = 2;
    a.Fx = 1;
    a.Red = 200;
    LightInfo b = a;
    b.SelectItem = state.range(0) == 1 ? 29 : 3;
    b.MultiColor = 1;
    b.Blue = 90;
    bool flip = false;
    for (auto _ : state) {
        page->SetLightInfo(flip ? a : b);
        flip = !flip;
    }
    benchmark::DoNotOptimize(page->GetMode());
}
BENCHMARK(BM_SetLightInfoWithLayoutSwitch)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
