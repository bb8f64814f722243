#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/Debug.h"
#include "platform/core/Paths.h"
#include "tests/support/TestEnv.h"

namespace {

namespace fs = std::filesystem;

TEST(Paths, UserFoldersFollowTheXdgVariablesAndAreCreated) {
    testenv::TempXdg xdg;
    fs::path data = core::UserDataDir();
    EXPECT_EQ(data, xdg.Root() / "data" / "VANTREL Keyboards RQ");
    EXPECT_TRUE(fs::is_directory(data));
    EXPECT_EQ(core::ConfigDir(), xdg.Root() / "config" / "VANTREL Keyboards RQ");
    fs::path run = core::RuntimeDir();
    EXPECT_EQ(run, xdg.Root() / "runtime" / "VANTREL Keyboards RQ");
    struct stat st {};
    ASSERT_EQ(stat(run.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "other users cannot reach the program's sockets";
    EXPECT_EQ(core::TempDir(), xdg.Root() / "tmp");
}

TEST(Paths, ARelativeXdgValueIsIgnored) {
    testenv::TempXdg xdg;
    // The fallback makes its folder, so HOME points into the test's own folder, not the user's.
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    const fs::path home = xdg.Root() / "home";
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", "relative/data", 1);
    fs::path data = core::UserDataDir();
    EXPECT_EQ(data, home / ".local" / "share" / "VANTREL Keyboards RQ");
    if (oldHome) {
        setenv("HOME", savedHome.c_str(), 1);
    } else {
        unsetenv("HOME");
    }
}

// Without XDG_RUNTIME_DIR the runtime folder falls back to a fixed name in the shared temp folder;
// one that is a link planted there must not be followed.
TEST(Paths, TheTempFallbackForTheRuntimeFolderIsNeverALinkElsewhere) {
    testenv::TempXdg xdg;
    const char* oldHome = std::getenv("HOME");
    std::string savedHome = oldHome ? oldHome : "";
    fs::path home = xdg.Root() / "home";
    fs::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_RUNTIME_DIR");

    fs::path elsewhere = xdg.Root() / "elsewhere";
    fs::create_directories(elsewhere);
    fs::path planted = core::TempDir() / ("korvane-" + std::to_string(getuid()));
    fs::create_directory_symlink(elsewhere, planted);
    fs::path run = core::RuntimeDir();
    EXPECT_TRUE(fs::is_empty(elsewhere)) << run;
    EXPECT_EQ(run.parent_path().parent_path(), home / ".cache");
    struct stat st {};
    ASSERT_EQ(stat(run.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Without the planted link the usual folder is used and made private.
    fs::remove(planted);
    run = core::RuntimeDir();
    EXPECT_EQ(run.parent_path(), planted);
    ASSERT_EQ(lstat(planted.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    if (oldHome) {
        setenv("HOME", savedHome.c_str(), 1);
    } else {
        unsetenv("HOME");
    }
}

// With XDG_RUNTIME_DIR set, the product folder there must be a real folder of this user too: a
// link or another user's folder is named as the problem, and nothing of it is changed.
TEST(Paths, APlantedRuntimeFolderUnderXdgRuntimeDirIsNamedAsAProblem) {
    testenv::TempXdg xdg;
    const fs::path run = fs::path(std::getenv("XDG_RUNTIME_DIR"));
    EXPECT_EQ(core::RuntimeDirProblem(), "");
    const fs::path product = core::RuntimeDir();
    fs::remove(product);
    const fs::path elsewhere = xdg.Root() / "elsewhere";
    fs::create_directories(elsewhere);
    fs::permissions(elsewhere, fs::perms::all);
    fs::create_directory_symlink(elsewhere, product);
    EXPECT_NE(core::RuntimeDirProblem().find("not a folder"), std::string::npos);
    EXPECT_EQ(fs::status(elsewhere).permissions() & fs::perms::all, fs::perms::all);
    if (geteuid() == 0) {
        fs::remove(product);
        fs::create_directory(product);
        ASSERT_EQ(chown(product.c_str(), 65534, 65534), 0);
        fs::permissions(product, fs::perms::all);
        EXPECT_NE(core::RuntimeDirProblem().find("belongs to user 65534"), std::string::npos);
        EXPECT_EQ(fs::status(product).permissions() & fs::perms::all, fs::perms::all)
            << "another user's folder is not touched";
    }
    (void)run;
}

// Without HOME the user's files go only to folders of the user's: the XDG folders when they are
// set, else the home folder the account names when it is the user's; never the shared temporary
// folder. Without any, the folders are empty and the problem is named.
TEST(Paths, WithoutHomeOnlyFoldersOfTheUsersOwnAreUsed) {
    testenv::TempXdg xdg;
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    unsetenv("HOME");

    EXPECT_EQ(core::UserDirsProblem(), "");
    EXPECT_EQ(core::UserDataDir(), xdg.Root() / "data" / "VANTREL Keyboards RQ");
    EXPECT_EQ(core::ConfigDir(), xdg.Root() / "config" / "VANTREL Keyboards RQ");

    // Without the XDG folders: the account's home, and only when it is a folder of the user's.
    unsetenv("XDG_DATA_HOME");
    const passwd* account = getpwuid(getuid());
    const fs::path accountHome =
        account != nullptr && account->pw_dir != nullptr ? fs::path(account->pw_dir) : fs::path();
    struct stat st {};
    const bool own = !accountHome.empty() && stat(accountHome.c_str(), &st) == 0 &&
                     S_ISDIR(st.st_mode) && st.st_uid == getuid();
    EXPECT_EQ(core::HomeDir(), own ? accountHome : fs::path());
    EXPECT_EQ(core::UserDirsProblem().empty(), own);
    if (!own) {
        // Nothing is made anywhere, and the sentence names what to set.
        EXPECT_TRUE(core::UserDataDir().empty());
        EXPECT_NE(core::UserDirsProblem().find("HOME"), std::string::npos);
    }
    EXPECT_TRUE(fs::is_empty(core::TempDir())) << "nothing lands in the temporary folder";

    if (oldHome) {
        setenv("HOME", savedHome.c_str(), 1);
    }
}

TEST(Paths, WidePathsFromTablesAndFiles) {
    struct Case {
        const wchar_t* wide;
        const char* expected;
    };
    const Case cases[] = {
        {L"skin\\XML\\DeviceXml\\k1.xml", "skin/XML/DeviceXml/k1.xml"},
        {L"Update\\\u547D.exe", "Update/\xE5\x91\xBD.exe"},
        {L"", ""},
        {L"/abs/file.json", "/abs/file.json"},
    };
    for (const auto& c : cases) {
        fs::path p = core::ToPath(c.wide);
        EXPECT_EQ(p.string(), c.expected);
        if (std::wstring(c.wide).find(L'\\') == std::wstring::npos) {
            EXPECT_EQ(core::FromPath(p), c.wide) << "round trip";
        }
    }
    EXPECT_TRUE(fs::exists(core::ProgramDir()));
}

// A folder whose name is not UTF-8 (a home folder named in another encoding) must still give a
// wide path that leads back to it: an empty one would put the files under "/" instead.
TEST(Paths, NamesThatAreNotUtf8ConvertBackToTheSameBytes) {
    const char* paths[] = {
        "/home/jos\xE9/.local/share",      // Latin-1
        "/data/\xE5\x91",                  // a UTF-8 sequence cut short
        "/data/\xC0\xAF/\xED\xA0\x80x",    // overlong and surrogate forms
        "/data/ok-\xE5\x91\xBD/\xFF\xFE",  // valid text beside bytes that are not
    };
    for (const char* bytes : paths) {
        SCOPED_TRACE(bytes);
        const CDuiString wide = core::FromPath(fs::path(bytes));
        ASSERT_FALSE(wide.IsEmpty());
        EXPECT_EQ(core::ToPath(wide).string(), bytes);
        EXPECT_EQ(core::ToPath(wide + L"/profile.Json").string(),
                  std::string(bytes) + "/profile.Json");
    }
    EXPECT_EQ(core::FromPath(fs::path("/data/ok-\xE5\x91\xBD")), L"/data/ok-\u547D")
        << "valid names convert as before";
}

TEST(Debug, TextIsWrittenAsItIsAndFormatsOnlyComeFromLiterals) {
    std::vector<std::string> lines;
    int id = core::AddDebugSink([&](const std::string& s) { lines.push_back(s); });
    EXPECT_TRUE(core::DebugEnabled());
    core::OutputDebugString(std::string_view("100%s %n done\n"));  // text from outside: no format
    core::OutputDebugString(std::wstring_view(L"\u547D\u4EE4:\n"));
    core::DebugPrintf(L"id %d name %s\n", 7, L"k1");
    core::DebugPrintf(L"wrong %d\n", L"text");  // a mismatch prints the format as it stands
    core::RemoveDebugSink(id);
    core::DebugPrintf(L"after %d\n", 1);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "100%s %n done\n");
    EXPECT_EQ(lines[1], "\xE5\x91\xBD\xE4\xBB\xA4:\n");
    EXPECT_EQ(lines[2], "id 7 name k1\n");
    EXPECT_EQ(lines[3], "wrong %d\n");
}

}  // namespace
