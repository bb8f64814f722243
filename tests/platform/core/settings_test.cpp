#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/FileIo.h"
#include "platform/core/Ini.h"
#include "platform/core/Paths.h"
#include "platform/core/Settings.h"
#include "tests/support/PlantedLink.h"
#include "tests/support/TestEnv.h"

namespace {

namespace fs = std::filesystem;

TEST(Settings, ValuesLiveInTheConfigFolderAndSurviveEachOther) {
    testenv::TempXdg xdg;
    EXPECT_FALSE(core::SettingsGetDword(L"LANGUAGE").has_value()) << "nothing stored yet";
    ASSERT_TRUE(core::SettingsSetDword(L"LANGUAGE", 520));
    ASSERT_TRUE(core::SettingsSetString(L"DisplayVersion", L"1.1.1.5"));
    ASSERT_TRUE(core::SettingsSetDword(L"LANGUAGE", 0xFFFFFFFFu));
    EXPECT_EQ(core::SettingsGetDword(L"LANGUAGE"), 0xFFFFFFFFu);
    EXPECT_EQ(core::SettingsGetString(L"DisplayVersion"), CDuiString(L"1.1.1.5"));
    EXPECT_EQ(core::ProgramVersion(), L"1.1.1.5");

    fs::path store = core::ConfigDir() / "settings.ini";
    EXPECT_EQ(store.parent_path().parent_path(), xdg.Root() / "config");
    EXPECT_TRUE(fs::exists(store));
}

TEST(Settings, ADwordThatIsNotANumberReadsAsAbsent) {
    testenv::TempXdg xdg;
    // A sign is not part of a stored number: the conversion would wrap a negative value round,
    // so "-18446744073709551615" would read as 1.
    const wchar_t* bad[] = {L"",
                            L"abc",
                            L"12abc",
                            L"4294967296",
                            L"-1",
                            L"99999999999999999999999",
                            L"-18446744073709551615",
                            L"-0"};
    for (const wchar_t* text : bad) {
        ASSERT_TRUE(core::SettingsSetString(L"LANGUAGE", text));
        EXPECT_FALSE(core::SettingsGetDword(L"LANGUAGE").has_value()) << CDuiString(text).ToUtf8();
    }
    ASSERT_TRUE(core::SettingsSetString(L"LANGUAGE", L"4294967295"));
    EXPECT_EQ(core::SettingsGetDword(L"LANGUAGE"), 4294967295u);
}

TEST(Settings, WithoutAStoredVersionTheBuildVersionIsUsed) {
    testenv::TempXdg xdg;
    CDuiString v = core::ProgramVersion();
    EXPECT_FALSE(v.IsEmpty());
    EXPECT_EQ(std::count(v.str().begin(), v.str().end(), L'.'), 3) << v.ToUtf8();
}

TEST(Settings, AStoreThatCannotBeReadIsNotReplaced) {
    testenv::TempXdg xdg;
    fs::path store = core::ConfigDir() / "settings.ini";
    fs::create_directories(store / "x");
    EXPECT_FALSE(core::SettingsSetDword(L"LANGUAGE", 1));
    EXPECT_FALSE(core::SettingsGetDword(L"LANGUAGE").has_value());
    EXPECT_TRUE(fs::is_directory(store / "x"));
}

// A store far larger than settings ever are is not read; like any unreadable store it is kept
// aside (never through a link planted at the ".bad" name) before a write replaces it.
TEST(Settings, AnOversizeStoreIsRefusedAndKeptAsideBeforeAWrite) {
    testenv::TempXdg xdg;
    const fs::path store = core::ConfigDir() / "settings.ini";
    const fs::path victim = xdg.Root() / "victim";
    ASSERT_TRUE(core::WriteFileAtomic(victim, "outside"));
    ASSERT_TRUE(core::WriteFileAtomic(store, "[Settings]\nLANGUAGE=5\n"));
    EXPECT_EQ(core::SettingsGetDword(L"LANGUAGE"), 5u);
    const auto oversize = core::IniFile::kMaxFileSize + 1;
    fs::resize_file(store, oversize);
    EXPECT_FALSE(core::SettingsGetDword(L"LANGUAGE").has_value()) << "refused unread";
    fs::create_symlink(victim, store.string() + ".bad");

    ASSERT_TRUE(core::SettingsSetDword(L"LANGUAGE", 7));
    EXPECT_EQ(core::SettingsGetDword(L"LANGUAGE"), 7u);
    std::string text;
    ASSERT_TRUE(core::ReadWholeFile(victim, text));
    EXPECT_EQ(text, "outside");
    const fs::path bad = store.string() + ".bad";
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(bad)));
    EXPECT_EQ(fs::file_size(bad), oversize);
    ASSERT_TRUE(core::ReadWholeFile(bad, text, oversize));
    EXPECT_EQ(text.rfind("[Settings]\nLANGUAGE=5\n", 0), 0u);

    // One too large even to copy is left as it is, and the write fails.
    fs::resize_file(store, core::kMaxCopySize + 1);
    EXPECT_FALSE(core::SettingsSetDword(L"LANGUAGE", 8));
    EXPECT_EQ(fs::file_size(store), core::kMaxCopySize + 1);
    EXPECT_EQ(fs::file_size(bad), oversize);
}

// A store that is a link is read through it (the user may keep it elsewhere); one that cannot be
// read that way is set aside as the link itself before a write, and the new store is a file of
// its own: nothing the link points to is copied, written or created.
TEST(Settings, AStoreThatIsALinkNoValueCanBeReadFromIsSetAsideItself) {
    struct Row {
        const char* name;
        testenv::LinkTarget target;
        std::uintmax_t size;
    };
    const Row rows[] = {
        {"a link to a file too large for settings", testenv::LinkTarget::DamagedFile,
         core::IniFile::kMaxFileSize + 1},
        {"a link to a folder", testenv::LinkTarget::Folder, 0},
        {"a link to nothing", testenv::LinkTarget::Nothing, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testenv::TempXdg xdg;
        fs::create_directories(core::ConfigDir());
        const fs::path store = core::ConfigDir() / "settings.ini";
        testenv::PlantedLink link(store, row.target, xdg.Root() / "elsewhere", row.size);
        EXPECT_FALSE(core::SettingsGetDword(L"LANGUAGE").has_value());
        ASSERT_TRUE(core::SettingsSetDword(L"LANGUAGE", 7));
        EXPECT_EQ(core::SettingsGetDword(L"LANGUAGE"), 7u);
        link.ExpectOwnFileAt();
        link.ExpectKeptAsideUnfollowed(core::ConfigDir());
    }
}

// Reads reuse the store while the file is the one last read; a change by anybody else is seen.
TEST(Settings, AStoreChangedByAnotherWriterIsReadAgain) {
    testenv::TempXdg xdg;
    const fs::path store = core::ConfigDir() / "settings.ini";
    ASSERT_TRUE(core::SettingsSetDword(L"LANGUAGE", 1));
    EXPECT_EQ(core::SettingsGetDword(L"LANGUAGE"), 1u);
    EXPECT_EQ(core::SettingsGetDword(L"LANGUAGE"), 1u);

    // Another instance saves (a new file renamed into place).
    ASSERT_TRUE(core::WriteFileAtomic(store, "[Settings]\nLANGUAGE=2\n"));
    EXPECT_EQ(core::SettingsGetDword(L"LANGUAGE"), 2u);
    // An editor writes in place.
    std::ofstream(store, std::ios::trunc) << "[Settings]\nLANGUAGE=30\n";
    EXPECT_EQ(core::SettingsGetDword(L"LANGUAGE"), 30u);
    fs::remove(store);
    EXPECT_FALSE(core::SettingsGetDword(L"LANGUAGE").has_value());
    // A new configuration folder is another store.
    ASSERT_TRUE(core::SettingsSetDword(L"LANGUAGE", 4));
    {
        testenv::TempXdg other;
        EXPECT_FALSE(core::SettingsGetDword(L"LANGUAGE").has_value());
    }
}

}  // namespace
