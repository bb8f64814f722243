#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/core/FileIo.h"
#include "platform/core/Paths.h"
#include "platform/core/Settings.h"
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

}  // namespace
