// bench-deps: link
// A full keyboard profile (170 keys, a group of 170 custom colours): load it, change one value,
// save it. This is what every change on a page costs; beside it, in the same run, the floor that no
// save can go below: writing the same bytes to a new file, flushing it to disk and renaming it over
// the old one.
//
// Large profiles (2, 8 and 32 MB as saved): load, and change + save, with the time per MB, which
// must stay flat as the size grows.
//
// Without the factory keyboard profile the numbers would be those of a few bytes: the program then
// fails instead of reporting them.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "link/JsonFileUtil.h"
#include "link/ProfiledataKeyboard.h"
#include "platform/core/FileIo.h"
#include "platform/core/Paths.h"

namespace fs = std::filesystem;

namespace {

// A benchmark that could not do its work fails the program, not only its own line.
bool g_failed = false;

void Fail(benchmark::State& state, const char* why) {
    g_failed = true;
    state.SkipWithError(why);
}

std::string ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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
        full = kb.GetKeyAssignments().size() == 170;
        entry = kb.GetProfileDocument();
        bytes = ReadBytes(root / "profile.Json");
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path root;
    CDuiString factory;
    CDuiString profile;
    Json::Value entry;  // the full keyboard entry
    std::string bytes;  // the saved profile file
    bool full = false;
};

Fixture& Shared() {
    static Fixture f;
    return f;
}

// The change the save benchmarks make, a new red of the light (n counts the changes), and the
// save; whether it saved.
bool ChangeAndSave(CKeyboardProfiledata& kb, int& n) {
    LightInfo li = kb.GetLightInfo();
    li.Red = static_cast<BYTE>(++n);
    kb.SetLightInfo(li);
    return kb.SaveProfile();
}

void BM_LoadChangeSaveKeyboardProfile(benchmark::State& state) {
    Fixture& f = Shared();
    CKeyboardProfiledata kb;
    kb.SetDefaultProfilePath(f.factory);
    kb.SetProfilePath(f.profile);
    int n = 0;
    for (auto _ : state) {
        kb.LoadProfile(f.profile);
        if (!ChangeAndSave(kb, n)) {
            Fail(state, "save failed");
            break;
        }
    }
    state.counters["bytes"] = static_cast<double>(f.bytes.size());
}
BENCHMARK(BM_LoadChangeSaveKeyboardProfile)->Unit(benchmark::kMillisecond);

// The floor: the same file's bytes written, flushed and renamed into place, nothing else.
void BM_WriteFsyncRenameFloor(benchmark::State& state) {
    Fixture& f = Shared();
    const fs::path target = f.root / "floor.Json";
    for (auto _ : state) {
        if (!core::WriteFileAtomic(target, f.bytes)) {
            Fail(state, "write failed");
            break;
        }
    }
    state.counters["bytes"] = static_cast<double>(f.bytes.size());
}
BENCHMARK(BM_WriteFsyncRenameFloor)->Unit(benchmark::kMillisecond);

// The two above, taken in turns within one loop so that both meet the same disk: every iteration
// loads, changes and saves the profile, then writes the floor file. The counters give each per
// iteration, in milliseconds, and what the save costs beyond the floor.
void BM_LoadChangeSaveBesideFloor(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    Fixture& f = Shared();
    const fs::path floorFile = f.root / "floor.Json";
    CKeyboardProfiledata kb;
    kb.SetDefaultProfilePath(f.factory);
    kb.SetProfilePath(f.profile);
    Clock::duration save{};
    Clock::duration floor{};
    int n = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        kb.LoadProfile(f.profile);
        const bool saved = ChangeAndSave(kb, n);
        const auto t1 = Clock::now();
        const bool written = core::WriteFileAtomic(floorFile, f.bytes);
        const auto t2 = Clock::now();
        if (!saved || !written) {
            Fail(state, "save failed");
            break;
        }
        save += t1 - t0;
        floor += t2 - t1;
    }
    const double iterations =
        static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    const double saveMs = std::chrono::duration<double, std::milli>(save).count() / iterations;
    const double floorMs = std::chrono::duration<double, std::milli>(floor).count() / iterations;
    state.counters["load_change_save_ms"] = saveMs;
    state.counters["floor_ms"] = floorMs;
    state.counters["beyond_floor_ms"] = saveMs - floorMs;
}
BENCHMARK(BM_LoadChangeSaveBesideFloor)->Unit(benchmark::kMillisecond);

// A fresh object each time: the file is read and parsed, as at a device's first load.
void BM_LoadKeyboardProfile(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) {
        CKeyboardProfiledata kb;
        kb.SetProfilePath(f.profile);
        benchmark::DoNotOptimize(kb.LoadProfile(f.profile));
        benchmark::DoNotOptimize(kb.GetKeyAssignments());
        benchmark::DoNotOptimize(kb.GetLightColorInfo(0, 170));
    }
}
BENCHMARK(BM_LoadKeyboardProfile)->Unit(benchmark::kMillisecond);

void BM_SaveKeyboardProfile(benchmark::State& state) {
    Fixture& f = Shared();
    CKeyboardProfiledata kb;
    kb.SetProfilePath(f.profile);
    kb.LoadProfile(f.profile);
    for (auto _ : state) {
        if (!kb.SaveProfile()) {
            Fail(state, "save failed");
            break;
        }
    }
}
BENCHMARK(BM_SaveKeyboardProfile)->Unit(benchmark::kMillisecond);

// A valid profile of about mb megabytes as saved: the keyboard's entry followed by as many copies
// of it as other devices' entries as it takes. Made once per size.
const fs::path& LargeProfile(int mb) {
    static std::map<int, fs::path> made;
    auto it = made.find(mb);
    if (it != made.end()) {
        return it->second;
    }
    Fixture& f = Shared();
    const std::size_t target = static_cast<std::size_t>(mb) << 20;
    const std::size_t per = std::max<std::size_t>(f.bytes.size(), 1);
    Json::Value doc(Json::objectValue);
    Json::Value& devices = doc["Device"];
    for (std::size_t size = 0; size < target; size += per) {
        devices.append(f.entry);
    }
    doc["profilename"] = "large";
    fs::path path = f.root / ("large" + std::to_string(mb) + ".Json");
    if (!CJsonFileUtil::WriteJsonFileAt(path, doc)) {
        std::abort();
    }
    return made.emplace(mb, path).first->second;
}

// The profile sizes of the large-profile benchmarks, in megabytes, each run long enough to
// settle.
void LargeSizes(benchmark::internal::Benchmark* b) {
    b->Arg(2)->Arg(8)->Arg(32)->MinTime(2.0)->Unit(benchmark::kMillisecond);
}

void SetPerMegabyte(benchmark::State& state, const fs::path& file) {
    const double mb = static_cast<double>(fs::file_size(file)) / (1 << 20);
    state.counters["MB"] = mb;
    // Seconds per MB (shown with SI prefixes: 30m is 30 ms per MB).
    state.counters["s_per_MB"] = benchmark::Counter(
        mb, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Load from disk with the reads a device makes after a load.
void BM_LargeProfileLoad(benchmark::State& state) {
    const fs::path& file = LargeProfile(static_cast<int>(state.range(0)));
    const CDuiString path = core::FromPath(file);
    for (auto _ : state) {
        CKeyboardProfiledata kb;
        kb.SetProfilePath(path);
        benchmark::DoNotOptimize(kb.LoadProfile(path));
        benchmark::DoNotOptimize(kb.GetKeyAssignments());
        benchmark::DoNotOptimize(kb.GetLightColorInfo(0, 170));
    }
    SetPerMegabyte(state, file);
}
BENCHMARK(BM_LargeProfileLoad)->Apply(LargeSizes);

// A change and a save after the profile was loaded and saved once (every save after the first).
void BM_LargeProfileChangeSave(benchmark::State& state) {
    const fs::path& file = LargeProfile(static_cast<int>(state.range(0)));
    const CDuiString path = core::FromPath(file);
    CKeyboardProfiledata kb;
    kb.SetProfilePath(path);
    kb.LoadProfile(path);
    if (!kb.SaveProfile()) {
        Fail(state, "save failed");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        if (!ChangeAndSave(kb, n)) {
            Fail(state, "save failed");
            break;
        }
    }
    SetPerMegabyte(state, file);
}
BENCHMARK(BM_LargeProfileChangeSave)->Apply(LargeSizes);

// The first save after a load: the file is checked once more before it is replaced.
void BM_LargeProfileLoadChangeSave(benchmark::State& state) {
    const fs::path& file = LargeProfile(static_cast<int>(state.range(0)));
    const CDuiString path = core::FromPath(file);
    int n = 0;
    for (auto _ : state) {
        CKeyboardProfiledata kb;
        kb.SetProfilePath(path);
        kb.LoadProfile(path);
        if (!ChangeAndSave(kb, n)) {
            Fail(state, "save failed");
            break;
        }
    }
    SetPerMegabyte(state, file);
}
BENCHMARK(BM_LargeProfileLoadChangeSave)->Apply(LargeSizes);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    const Fixture& f = Shared();
    if (!f.full) {
        std::fprintf(stderr,
                     "bench_profile: no full keyboard factory profile at %s (build the "
                     "korvane_resources target or set KORVANE_RESOURCES)\n",
                     f.factory.ToUtf8().c_str());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_failed) {
        std::fprintf(stderr, "bench_profile: a benchmark failed\n");
        return 1;
    }
    return 0;
}
