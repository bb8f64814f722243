// bench-deps: link
// A full keyboard profile (170 keys, a group of 170 custom colours): load it, change one value,
// save it. This is what every change on a page costs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "link/ProfiledataKeyboard.h"
#include "platform/core/Paths.h"

namespace fs = std::filesystem;

namespace {

struct Fixture {
    Fixture() {
        std::string tmpl = (fs::temp_directory_path() / "korvane-bench-XXXXXX").string();
        char* made = mkdtemp(tmpl.data());
        if (!made) {
            std::abort();
        }
        root = made;
        factory = core::FromPath(core::InstallDir() / "DefaultData" / "DefaultDataJason" /
                                 "keyboard_T410_US.Json");
        profile = core::FromPath(root / "profile.Json");
        // The first load creates the user's file from the factory profile.
        CKeyboardProfiledata kb;
        kb.SetDefaultProfilePath(factory);
        kb.SetProfilePath(profile);
        kb.LoadProfile(profile);
        kb.GetLightColorInfo(0, 170);
        kb.SaveProfile();
        // Without the factory profile the file would hold an empty entry, and the numbers would
        // be those of a few bytes instead of a full keyboard.
        full = kb.GetKeyAssignments().size() == 170;
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path root;
    CDuiString factory;
    CDuiString profile;
    bool full = false;
};

// True when the shared profile is a full keyboard profile; otherwise the benchmark is skipped.
bool Ready(benchmark::State& state, const Fixture& f) {
    if (!f.full) {
        state.SkipWithError(
            "no full keyboard factory profile: build korvane_resources or set KORVANE_RESOURCES");
    }
    return f.full;
}

Fixture& Shared() {
    static Fixture f;
    return f;
}

void BM_LoadChangeSaveKeyboardProfile(benchmark::State& state) {
    Fixture& f = Shared();
    if (!Ready(state, f)) {
        return;
    }
    CKeyboardProfiledata kb;
    kb.SetDefaultProfilePath(f.factory);
    kb.SetProfilePath(f.profile);
    int n = 0;
    for (auto _ : state) {
        kb.LoadProfile(f.profile);
        LightInfo li = kb.GetLightInfo();
        li.Red = static_cast<BYTE>(++n);
        kb.SetLightInfo(li);
        if (!kb.SaveProfile()) {
            state.SkipWithError("save failed");
            break;
        }
    }
}
BENCHMARK(BM_LoadChangeSaveKeyboardProfile)->Unit(benchmark::kMillisecond);

void BM_LoadKeyboardProfile(benchmark::State& state) {
    Fixture& f = Shared();
    if (!Ready(state, f)) {
        return;
    }
    CKeyboardProfiledata kb;
    kb.SetProfilePath(f.profile);
    for (auto _ : state) {
        benchmark::DoNotOptimize(kb.LoadProfile(f.profile));
        benchmark::DoNotOptimize(kb.GetKeyAssignments());
        benchmark::DoNotOptimize(kb.GetLightColorInfo(0, 170));
    }
}
BENCHMARK(BM_LoadKeyboardProfile)->Unit(benchmark::kMillisecond);

void BM_SaveKeyboardProfile(benchmark::State& state) {
    Fixture& f = Shared();
    if (!Ready(state, f)) {
        return;
    }
    CKeyboardProfiledata kb;
    kb.SetProfilePath(f.profile);
    kb.LoadProfile(f.profile);
    for (auto _ : state) {
        if (!kb.SaveProfile()) {
            state.SkipWithError("save failed");
            break;
        }
    }
}
BENCHMARK(BM_SaveKeyboardProfile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
