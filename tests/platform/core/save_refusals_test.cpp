// The saves that did not happen wait for whoever tells the user: each file once, in the order
// first refused, however its writer spelt its name; again only after a save of it went through;
// and those refused before anybody listened come to the first listener. The writers of the
// settings store and of INI files note what became of each save.
#include "platform/core/SaveRefusals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <vector>

#include "platform/core/Ini.h"
#include "platform/core/Paths.h"
#include "platform/core/Settings.h"
#include "tests/support/TestEnv.h"

namespace {

namespace fs = std::filesystem;
using Files = std::vector<fs::path>;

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
    EXPECT_EQ(core::TakeUntoldSaveRefusals(), (Files{a, b}));

    // Told: refused again, nothing more to tell, until a save of it goes through.
    core::NoteSaveRefused(a);
    core::NoteSave(b, false);
    EXPECT_TRUE(core::TakeUntoldSaveRefusals().empty());
    EXPECT_EQ(calls.load(), 2);
    core::NoteSave(a, true);
    core::NoteSaveRefused(a);
    EXPECT_EQ(calls.load(), 3);
    EXPECT_EQ(core::TakeUntoldSaveRefusals(), Files{a});

    // Gone, the listener is called no more; what is refused meanwhile waits.
    core::NoteSaved(b);
    core::SetSaveRefusalListener(nullptr);
    core::NoteSaveRefused(b);
    EXPECT_EQ(calls.load(), 3);
    EXPECT_EQ(core::TakeUntoldSaveRefusals(), Files{b});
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
    EXPECT_EQ(core::TakeUntoldSaveRefusals(), (Files{store, ini}));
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
    EXPECT_EQ(core::TakeUntoldSaveRefusals(), (Files{store, ini})) << "told again";
}

}  // namespace
