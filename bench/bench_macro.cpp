// bench-deps: macro
// The macro editor on the UI thread. The main window shows a macro when it is selected and saves
// it after every edit: showing a 250-action macro (reading its file, building the rows, laying out
// and painting the page) and saving it (the rows written as the macro file) must each stay inside
// a quarter of a 16 ms display frame (4 ms). One recorded event (a hook message turned into a row)
// must take well under 1 ms.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <json/json.h>

#include <cstdlib>
#include <filesystem>

#include "bench/BenchSkin.h"
#include "link/HookMessages.h"
#include "link/JsonFileUtil.h"
#include "macro/MacroControlUI.h"
#include "macro/MacroControls.h"
#include "pages/PageControls.h"
#include "platform/core/Paths.h"
#include "platform/input/InputRecords.h"
#include "platform/msg/Message.h"
#include "platform/ui/UIDriver.h"

namespace {

using namespace DuiLib;
namespace fs = std::filesystem;

// A window holding one macro editor, as a device page holds it.
class Host : public WindowImplBase {
public:
    CDuiString GetSkinFile() override {
        return L"<?xml version=\"1.0\" encoding=\"UTF-8\"?><Window size=\"1000,620\">"
               L"<VerticalLayout><MacroSetControlUI/></VerticalLayout></Window>";
    }
    LPCTSTR GetWindowClassName() const override { return L"MacroBenchHost"; }
    CControlUI* CreateControl(LPCTSTR pstrClass) override {
        return macro::CreateMacroControl(pstrClass, &m_pm);
    }
    macro::CMacroControlUI* Editor() {
        return dynamic_cast<macro::CMacroControlUI*>(m_pm.FindControl(L"MacroControlItem"));
    }
};

// A macro folder with one macro of 250 actions.
struct Folder {
    Folder() {
        root = core::TempDir() / ("korvane-bench-macro-" + std::to_string(getpid()));
        fs::create_directories(root);
        Json::Value config;
        config["MacroInfo"][0]["MacroName"] = "Macro#1";
        config["MacroInfo"][0]["Guid"] = id;
        CJsonFileUtil::WriteJsonFileAt(root / "macro.config", config);
        Json::Value doc;
        for (int i = 0; i < 250; ++i) {
            Json::Value e;
            e["Action"] = i % 2 == 0 ? "down" : "up";
            e["Button"] = 4 + (i / 2) % 20;
            e["Delay"] = std::to_string(20 + i);
            e["Type"] = 10;
            doc["Events"].append(e);
        }
        doc["Guid"] = id;
        doc["MacroName"] = "Macro#1";
        doc["Version"] = 64;
        CJsonFileUtil::WriteJsonFileAt(root / (id + ".mac"), doc);
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    const std::string id = "2026_01_01_00_00_00_000";
    fs::path root;
};

// Opens host's window with its editor on the folder's macro list; the editor.
macro::CMacroControlUI* OpenEditor(Host& host, const Folder& folder) {
    host.Create(nullptr, L"bench", WS_POPUP, 0);
    macro::CMacroControlUI* editor = host.Editor();
    editor->SetMacroDir(core::FromPath(folder.root) + L"/");
    editor->LoadMacroList();
    return editor;
}

void BM_ShowMacroOf250Actions(benchmark::State& state) {
    if (!benchskin::SkinReady(state, macro::RegisterMacroControls)) {
        return;
    }
    Folder folder;
    Host host;
    macro::CMacroControlUI* editor = OpenEditor(host, folder);
    for (auto _ : state) {
        editor->ShowSelectedMacro();
        UiDriver::Paint(host.GetHWND());
        // Rows removed by the next show are destroyed later, as in the program's loop.
        state.PauseTiming();
        msg::PumpMessages();
        state.ResumeTiming();
    }
    host.DestroyWindow();
    msg::PumpMessages();
}
BENCHMARK(BM_ShowMacroOf250Actions)->Unit(benchmark::kMicrosecond);

void BM_SaveMacroOf250Actions(benchmark::State& state) {
    if (!benchskin::SkinReady(state, macro::RegisterMacroControls)) {
        return;
    }
    Folder folder;
    Host host;
    macro::CMacroControlUI* editor = OpenEditor(host, folder);
    editor->ShowSelectedMacro();
    for (auto _ : state) {
        benchmark::DoNotOptimize(editor->SaveMacro());
    }
    host.DestroyWindow();
    msg::PumpMessages();
}
BENCHMARK(BM_SaveMacroOf250Actions)->Unit(benchmark::kMicrosecond);

void BM_RecordOneKeyEvent(benchmark::State& state) {
    if (!benchskin::SkinReady(state, macro::RegisterMacroControls)) {
        return;
    }
    Folder folder;
    Host host;
    macro::CMacroControlUI* editor = OpenEditor(host, folder);
    editor->DeleteAllActions();
    editor->StartRecording(macro::MacroRecordTimeReal);
    auto* list = dynamic_cast<CListUI*>(host.GetPaintManager()->FindControl(L"macro_action_list"));
    int n = 0;
    for (auto _ : state) {
        input::KeyHookRecord rec;
        rec.scanCode = 0x1E + (n % 8);
        input::KeyRecordScope scope(rec);
        editor->HandleHookMessage(WM_HOOK_KEY_KBMACRO_MSG, n % 2 == 0 ? WM_KEYDOWN : WM_KEYUP,
                                  scope.Param());
        ++n;
        if (list->GetCount() >= 200) {
            state.PauseTiming();
            editor->DeleteAllActions();
            msg::PumpMessages();
            state.ResumeTiming();
        }
    }
    editor->StopRecording();
    host.DestroyWindow();
    msg::PumpMessages();
}
BENCHMARK(BM_RecordOneKeyEvent)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
