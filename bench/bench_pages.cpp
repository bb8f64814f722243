// bench-deps: pages
// Two things a user waits for on the UI thread, each to stay well inside a quarter of a 16 ms
// display frame (4 ms): opening a message box (building its skin, laying it out and painting it)
// and a device page's profile bar loading a list of 50 profiles into its combo.
#include <benchmark/benchmark.h>

#include <json/json.h>

#include <cstdlib>
#include <filesystem>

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
        CDialogBuilder builder;
        CControlUI* root =
            builder.Create(L"XML\\CustomControlXML\\DeviceProfile.xml", nullptr, nullptr, &pm);
        pm.AttachDialog(root);
        auto* bar = dynamic_cast<pages::CDeviceProfileUI*>(root);
        bar->SetDeviceKind(2);
        bar->SetProfilePaths(core::FromPath(folder) + L"/", factory);
        state.ResumeTiming();
        bar->LoadProfiles();
        benchmark::DoNotOptimize(bar->GetSelectedProfileId());
    }
    fs::remove_all(folder);
}
BENCHMARK(BM_LoadFiftyProfiles)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
