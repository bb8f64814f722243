// bench-deps: pages
// Two things a user waits for on the UI thread, each to stay well inside a quarter of a 16 ms
// display frame (4 ms): opening a message box (building its skin, laying it out and painting it)
// and a device page's profile bar loading a list of 50 profiles into its combo.
//
// Beside that floor, a list of thousands of profiles without ids (made elsewhere: the program never
// makes more than 50): the bar keeps the list aside, cuts it to 50 and writes their profile files,
// and must be done within a second, or the program fails.
#include <benchmark/benchmark.h>

#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/BenchSkin.h"
#include "link/JsonFileUtil.h"
#include "pages/DeviceProfileUI.h"
#include "pages/MsgWnd.h"
#include "pages/PageControls.h"
#include "platform/core/Paths.h"
#include "platform/msg/Message.h"
#include "platform/ui/UIDriver.h"

namespace {

using namespace DuiLib;
namespace fs = std::filesystem;

// A benchmark whose claim does not hold fails the program, not only its own line.
bool g_failed = false;

// A profile bar built from its skin, on the folder, as a mouse page sets it up.
pages::CDeviceProfileUI* NewBar(CPaintManagerUI& pm, const fs::path& folder,
                                const CDuiString& factory) {
    CDialogBuilder builder;
    CControlUI* root =
        builder.Create(L"XML\\CustomControlXML\\DeviceProfile.xml", nullptr, nullptr, &pm);
    pm.AttachDialog(root);
    auto* bar = dynamic_cast<pages::CDeviceProfileUI*>(root);
    bar->SetDeviceKind(2);
    bar->SetProfilePaths(core::FromPath(folder) + L"/", factory);
    return bar;
}

void BM_OpenMessageBox(benchmark::State& state) {
    if (!benchskin::SkinReady(state)) {
        return;
    }
    for (auto _ : state) {
        auto* box = new pages::CMsgWnd;
        box->Create(nullptr, L"msgwnd", WS_POPUP | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW);
        box->SetMessageTitle(L"tips_text_1");
        box->SetMessageText(L"message_text_35", 1);
        box->SetConfirmText(L"ok_text_1");
        box->SetCancelText(L"cancel_text_1");
        box->SetDPI(96);
        box->SetButtonMode(pages::kConfirmAndCancel);
        box->CenterWindow();
        UiDriver::Paint(box->GetHWND());
        box->DestroyWindow();
    }
    msg::PumpMessages();
}
BENCHMARK(BM_OpenMessageBox)->Unit(benchmark::kMicrosecond);

void BM_LoadFiftyProfiles(benchmark::State& state) {
    if (!benchskin::SkinReady(state)) {
        return;
    }
    const fs::path folder =
        core::TempDir() / ("korvane-bench-profiles-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const CDuiString factory =
        core::FromPath(benchskin::Resources() / "DefaultData" / "DefaultDataJason" / "mouse.Json");
    Json::Value list(Json::objectValue);
    for (int i = 0; i < pages::CDeviceProfileUI::kMaxProfiles; ++i) {
        const std::string id = CJsonFileUtil::MakeTimeStamp();
        Json::Value doc = CJsonFileUtil::ReadJsonFile(factory);
        doc["profilename"] = "Profile " + std::to_string(i + 1);
        doc["profileUUID"] = id;
        CJsonFileUtil::WriteJsonFileAt(folder / (id + ".Json"), doc);
        Json::Value entry;
        entry["profilename"] = doc["profilename"];
        entry["profileUUID"] = id;
        entry["profileislink"] = 0;
        entry["profilelinkmame"] = "";
        list["profilelist"].append(entry);
    }
    list["profileselect"] = 17;
    CJsonFileUtil::WriteJsonFileAt(folder / "ProfileList.ini", list);

    for (auto _ : state) {
        state.PauseTiming();
        CPaintManagerUI pm;
        pages::CDeviceProfileUI* bar = NewBar(pm, folder, factory);
        state.ResumeTiming();
        bar->LoadProfiles();
        benchmark::DoNotOptimize(bar->GetSelectedProfileId());
    }
    fs::remove_all(folder);
}
BENCHMARK(BM_LoadFiftyProfiles)->Unit(benchmark::kMicrosecond);

// range(0): entries in the list, none with an id. Each iteration starts from the long list in a
// folder without profile files, as a first start with such a list does.
void BM_LoadAListOfThousands(benchmark::State& state) {
    if (!benchskin::SkinReady(state)) {
        return;
    }
    const fs::path folder =
        core::TempDir() / ("korvane-bench-long-list-" + std::to_string(getpid()));
    const CDuiString factory =
        core::FromPath(benchskin::Resources() / "DefaultData" / "DefaultDataJason" / "mouse.Json");
    std::string text = R"({"profilelist":[)";
    for (int i = 0; i < state.range(0); ++i) {
        text += (i == 0 ? "" : ",") + std::string(R"({"profilename":"Profile )") +
                std::to_string(i + 1) + "\"}";
    }
    text += R"(],"profileselect":0})";
    double worstMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(folder);
        fs::create_directories(folder);
        std::ofstream(folder / "ProfileList.ini", std::ios::binary) << text;
        CPaintManagerUI pm;
        pages::CDeviceProfileUI* bar = NewBar(pm, folder, factory);
        state.ResumeTiming();
        const auto began = std::chrono::steady_clock::now();
        bar->LoadProfiles();
        worstMs = std::max(worstMs, std::chrono::duration<double, std::milli>(
                                        std::chrono::steady_clock::now() - began)
                                        .count());
        benchmark::DoNotOptimize(bar->GetSelectedProfileId());
    }
    state.counters["worst_ms"] = worstMs;
    if (worstMs > 1000) {
        g_failed = true;
        const std::string why = "a long list took the profile bar " +
                                std::to_string(static_cast<int>(worstMs)) +
                                " ms, more than a second";
        state.SkipWithError(why.c_str());
    }
    fs::remove_all(folder);
}
BENCHMARK(BM_LoadAListOfThousands)
    ->Arg(3000)
    ->Arg(20000)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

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
