// The saves that did not happen wait for whoever tells the user: each file once, in the order
// first refused, however its writer spelt its name; again only after a save of it went through;
// and those refused before anybody listened come to the first listener. Each says whether the
// change it was to keep stays in use (refused under a KeptChange of its own thread). The writers
// of the settings store and of INI files note what became of each save.
#include "platform/core/SaveRefusals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <initializer_list>
#include <ostream>
#include <thread>
#include <vector>

#include "platform/core/Ini.h"
#include "platform/core/Paths.h"
#include "platform/core/Settings.h"
#include "tests/support/TestEnv.h"

namespace core {
// How a failed comparison names a refusal.
void PrintTo(const RefusedSave& r, std::ostream* os) {
    *os << r.file << (r.changeKept ? " (change kept)" : "");
}
}  // namespace core

namespace {

namespace fs = std::filesystem;
using Files = std::vector<core::RefusedSave>;

// Refusals of changes that were not kept.
Files Plain(std::initializer_list<fs::path> files) {
    Files out;
    for (const fs::path& f : files) {
        out.push_back({f, false});
    }
    return out;
}

TEST(SaveRefusals, EachFileIsToldOnceUntilASaveOfItWentThrough) {
    core::TakeUntoldSaveRefusals();
    std::atomic<int> calls{0};
    const fs::path a = "/data/one/a.Json";
    const fs::path b = "/data/one/b.ini";

    // Refused before anybody listens: kept for the first listener, which hears of it at once.
    core::NoteSaveRefused(a);
    core::SetSaveRefusalListener([&calls] { ++calls; });
    EXPECT_EQ(calls.load(), 1);
    core::NoteSaveRefused("/data/one/../one/./a.Json");  // the same file, spelt otherwise
    core::NoteSaveRefused(b);
    EXPECT_EQ(calls.load(), 2);
    EXPECT_EQ(core::TakeUntoldSaveRefusals(), Plain({a, b}));

    // Told: refused again, nothing more to tell, until a save of it goes through.
    core::NoteSaveRefused(a);
    core::NoteSave(b, false);
    EXPECT_TRUE(core::TakeUntoldSaveRefusals().empty());
    EXPECT_EQ(calls.load(), 2);
    core::NoteSave(a, true);
    core::NoteSaveRefused(a);
    EXPECT_EQ(calls.load(), 3);
    EXPECT_EQ(core::TakeUntoldSaveRefusals(), Plain({a}));

    // Gone, the listener is called no more; what is refused meanwhile waits.
    core::NoteSaved(b);
    core::SetSaveRefusalListener(nullptr);
    core::NoteSaveRefused(b);
    EXPECT_EQ(calls.load(), 3);
    EXPECT_EQ(core::TakeUntoldSaveRefusals(), Plain({b}));
}

// A refusal is of a kept change only while a KeptChange of the refusing thread lives (one made
// with applies false, or on another thread, does not count); nested marks end with the outer
// one. A file refused again before it is taken is of a kept change when either refusal was.
TEST(SaveRefusals, OnlyARefusalUnderAKeptChangeOfItsOwnThreadSaysTheChangeIsKept) {
    core::TakeUntoldSaveRefusals();
    const fs::path plain = "/data/plain.ini";
    const fs::path nested = "/data/nested.ini";
    const fs::path after = "/data/after.ini";
    const fs::path off = "/data/off.ini";
    const fs::path other = "/data/other.ini";
    const fs::path both = "/data/both.ini";
    core::NoteSaveRefused(plain);
    {
        const core::KeptChange outer;
        {
            const core::KeptChange inner;
            core::NoteSaveRefused(nested);
        }
        core::NoteSaveRefused(after);
        std::thread([&] { core::NoteSaveRefused(other); }).join();
        core::NoteSaveRefused(both);
    }
    {
        const core::KeptChange notApplying(false);
        core::NoteSaveRefused(off);
    }
    core::NoteSaveRefused(both);
    EXPECT_EQ(core::TakeUntoldSaveRefusals(), (Files{{plain, false},
                                                     {nested, true},
                                                     {after, true},
                                                     {other, false},
                                                     {both, true},
                                                     {off, false}}));

    // Before it is taken, a plain refusal of a file turns kept with a kept refusal of it.
    core::NoteSaved(plain);
    core::NoteSaveRefused(plain);
    {
        const core::KeptChange kept;
        core::NoteSaveRefused(plain);
    }
    core::NoteSaveRefused(off);  // told already: nothing more
    EXPECT_EQ(core::TakeUntoldSaveRefusals(), (Files{{plain, true}}));
}

// The settings store and an INI file note a save that cannot happen (a folder in the file's
// place: it can be neither read, kept aside nor replaced) and one that went through.
TEST(SaveRefusals, TheSettingsStoreAndINIFilesNoteWhatBecameOfASave) {
    testenv::TempXdg xdg;
    core::TakeUntoldSaveRefusals();
    const fs::path store = core::ConfigDir() / "settings.ini";
    const fs::path ini = xdg.Root() / "main.ini";
    for (const fs::path& p : {store, ini}) {
        fs::create_directories(p / "x");
    }
    EXPECT_FALSE(core::SettingsSetDword(L"LANGUAGE", 1));
    EXPECT_FALSE(core::WriteIniValue(ini, L"SKINIMAGE", L"FLAGS", L"1"));
    EXPECT_EQ(core::TakeUntoldSaveRefusals(), Plain({store, ini}));
    for (const fs::path& p : {store, ini}) {
        fs::remove_all(p);
    }
    EXPECT_TRUE(core::SettingsSetDword(L"LANGUAGE", 1));
    EXPECT_TRUE(core::WriteIniValue(ini, L"SKINIMAGE", L"FLAGS", L"1"));
    for (const fs::path& p : {store, ini}) {
        fs::remove(p);
        fs::create_directories(p / "x");
    }
    EXPECT_FALSE(core::SettingsSetDword(L"LANGUAGE", 2));
    EXPECT_FALSE(core::WriteIniValue(ini, L"SKINIMAGE", L"FLAGS", L"0"));
    EXPECT_EQ(core::TakeUntoldSaveRefusals(), Plain({store, ini})) << "told again";
}

}  // namespace
