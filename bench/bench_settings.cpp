// bench-deps: plat_core
// A settings file of 100,000 keys (far beyond the few the program writes, as a damaged or foreign
// file may hold): parsing it and looking keys up must stay linear, well under a second; a read of
// an unchanged store must not parse it again.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/core/FileIo.h"
#include "platform/core/Ini.h"
#include "platform/core/Paths.h"
#include "platform/core/Settings.h"

namespace fs = std::filesystem;

namespace {

constexpr int kKeys = 100000;

struct Store {
    Store() {
        std::string tmpl = (fs::temp_directory_path() / "korvane-bench-XXXXXX").string();
        char* made = mkdtemp(tmpl.data());
        if (!made) {
            std::abort();
        }
        root = made;
        setenv("XDG_CONFIG_HOME", root.c_str(), 1);
        path = core::ConfigDir() / "settings.ini";
        std::string text = "[Settings]\n";
        for (int i = 0; i < kKeys; ++i) {
            text += "Key" + std::to_string(i) + "=value " + std::to_string(i) + "\n";
        }
        text += "LANGUAGE=520\n";
        if (!core::WriteFileAtomic(path, text)) {
            std::abort();
        }
    }
    ~Store() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path root;
    fs::path path;
};

Store& TheStore() {
    static Store store;
    return store;
}

// Reading and parsing the whole file, then looking up every key in another case.
void BM_IniLoad100kKeys(benchmark::State& state) {
    Store& store = TheStore();
    for (auto _ : state) {
        core::IniFile ini(store.path);
        if (!ini.Load()) {
            state.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(ini.Get(L"SETTINGS", L"language"));
    }
}
BENCHMARK(BM_IniLoad100kKeys)->Unit(benchmark::kMillisecond);

void BM_IniLookupEveryKey(benchmark::State& state) {
    Store& store = TheStore();
    core::IniFile ini(store.path);
    ini.Load();
    std::vector<CDuiString> keys;
    for (int i = 0; i < kKeys; ++i) {
        keys.push_back(CDuiString::FromUtf8("KEY" + std::to_string(i)));
    }
    for (auto _ : state) {
        for (const CDuiString& k : keys) {
            benchmark::DoNotOptimize(ini.Get(L"settings", k));
        }
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_IniLookupEveryKey)->Unit(benchmark::kMillisecond);

// A settings read after the file changed (its time is moved on each round): read and parsed.
void BM_SettingsReadChangedStore(benchmark::State& state) {
    Store& store = TheStore();
    long tick = 0;
    for (auto _ : state) {
        timespec times[2] = {{1000000 + ++tick, 0}, {1000000 + tick, 0}};
        utimensat(AT_FDCWD, store.path.c_str(), times, 0);
        benchmark::DoNotOptimize(core::SettingsGetDword(L"LANGUAGE"));
    }
}
BENCHMARK(BM_SettingsReadChangedStore)->Unit(benchmark::kMillisecond);

// A settings read of the unchanged store: no parse.
void BM_SettingsReadUnchangedStore(benchmark::State& state) {
    TheStore();
    core::SettingsGetDword(L"LANGUAGE");
    for (auto _ : state) {
        benchmark::DoNotOptimize(core::SettingsGetDword(L"LANGUAGE"));
    }
}
BENCHMARK(BM_SettingsReadUnchangedStore)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
