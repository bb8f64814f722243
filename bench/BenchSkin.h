// The product skin for the UI benchmarks: where the built resources are, and the headless UI
// thread with the skin folder, the English language and the pages' shared resources loaded.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "pages/PageControls.h"
#include "platform/core/Paths.h"
#include "platform/msg/Message.h"
#include "platform/ui/UIlib.h"

namespace benchskin {

// The built resources: $KORVANE_RESOURCES, else the build folder's copy beside bench/.
inline std::filesystem::path Resources() {
    const char* env = std::getenv("KORVANE_RESOURCES");
    return env != nullptr && *env != 0 ? std::filesystem::path(env)
                                       : core::ProgramDir().parent_path() / "share" / "korvane";
}

// Points the UI at the skin folder on a headless UI thread and registers the pages' controls
// (and those registerMore adds); false when the skin's resources do not load.
inline bool SetUpSkin(void (*registerMore)() = nullptr) {
    setenv("KORVANE_UI", "headless", 1);
    msg::SetUiThread();
    DuiLib::CPaintManagerUI::SetResourcePath(core::FromPath(Resources() / "skin"));
    pages::RegisterPageControls();
    if (registerMore != nullptr) {
        registerMore();
    }
    return DuiLib::CResourceManager::GetInstance()->LoadResource(L"res.xml") &&
           DuiLib::CResourceManager::GetInstance()->LoadLanguage(L"lan_en.xml") &&
           pages::LoadSharedSkinResources();
}

// SetUpSkin for a benchmark: false, with the state marked skipped, when the skin is missing.
inline bool SkinReady(benchmark::State& state, void (*registerMore)() = nullptr) {
    if (!SetUpSkin(registerMore)) {
        state.SkipWithError("the product skin is not where the benchmark looks");
        return false;
    }
    return true;
}

}  // namespace benchskin
