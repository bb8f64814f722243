#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <tuple>

#include "platform/core/FileIo.h"
#include "platform/core/Ini.h"
#include "platform/core/Paths.h"
#include "platform/core/Settings.h"
#include "tests/support/DebugCapture.h"
#include "tests/support/FileModes.h"
#include "tests/support/TestEnv.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& p) {
    std::string s;
    EXPECT_TRUE(core::ReadWholeFile(p, s)) << p;
    return s;
}

// The folders a TempXdg root holds (data, config, runtime, tmp, state).
constexpr int kXdgFolders = 5;

// Files in the folder other than the ones named: a failed write must leave no temporary behind.
int CountOthers(const fs::path& dir, const fs::path& keep) {
    int n = 0;
    for (auto& e : fs::directory_iterator(dir)) {
        if (e.path() != keep) {
            ++n;
        }
    }
    return n;
}

TEST(WriteFileAtomic, WritesAndReplacesWholeFiles) {
    testenv::TempXdg xdg;
    fs::path p = xdg.Root() / "ProfileList.ini";
    std::string binary("a\0b\xFF\n", 5);
    ASSERT_TRUE(core::WriteFileAtomic(p, binary));
    EXPECT_EQ(Read(p), binary);
    ASSERT_TRUE(core::WriteFileAtomic(p, "short"));
    EXPECT_EQ(Read(p), "short");
    ASSERT_TRUE(core::WriteFileAtomic(p, ""));
    EXPECT_EQ(Read(p), "");
    EXPECT_EQ(CountOthers(xdg.Root(), p), kXdgFolders) << "only the XDG folders and the file";
}

// A rewritten file has the permissions of the file it replaces (of the file a link there points
// to, when the user made the name a link: the file the data was read from), whatever the umask;
// where there was none, a new file's under the umask. Every writer of the file layer keeps the
// rule. What a link points to is not written.
TEST(WriteFileAtomic, ARewrittenFileHasThePermissionsOfTheFileItReplaces) {
    enum class Form { Nothing, Regular, LinkToFile, LinkToNothing };
    struct Row {
        const char* name;
        Form form;
        mode_t mode;  // of the regular file, or of the file the link points to
        mode_t umask;
        mode_t expected;
    };
    const Row rows[] = {
        {"no file", Form::Nothing, 0, 022, 0644},
        {"no file, a private umask", Form::Nothing, 0, 077, 0600},
        {"a private file", Form::Regular, 0600, 022, 0600},
        {"a file the group reads", Form::Regular, 0640, 022, 0640},
        {"a read-only file", Form::Regular, 0444, 022, 0444},
        {"a file anybody writes", Form::Regular, 0666, 022, 0666},
        {"an executable file", Form::Regular, 0755, 022, 0755},
        {"a file the group reads, a private umask", Form::Regular, 0640, 077, 0640},
        {"a link to a private file", Form::LinkToFile, 0600, 022, 0600},
        {"a link to a private file, no umask", Form::LinkToFile, 0600, 0, 0600},
        {"a link to a file the group reads", Form::LinkToFile, 0640, 022, 0640},
        {"a link to a file only its owner reads", Form::LinkToFile, 0400, 022, 0400},
        {"a link to a file anybody writes", Form::LinkToFile, 0666, 022, 0666},
        {"a link to nothing", Form::LinkToNothing, 0, 022, 0644},
    };
    struct Writer {
        const char* name;
        std::function<fs::path(const testenv::TempXdg&)> path;
        std::function<bool(const fs::path&, int)> write;  // writes something new each time
    };
    const Writer writers[] = {
        {"WriteFileAtomic", [](const testenv::TempXdg& x) { return x.Root() / "data.json"; },
         [](const fs::path& p, int n) {
             return core::WriteFileAtomic(p, "{\"n\": " + std::to_string(n) + "}\n");
         }},
        {"CopyFileWhole", [](const testenv::TempXdg& x) { return x.Root() / "copy.mac"; },
         [](const fs::path& p, int n) {
             const fs::path source = p.parent_path() / "source.mac";
             return core::WriteFileAtomic(source, std::to_string(n)) &&
                    core::CopyFileWhole(source, p);
         }},
        {"an INI file", [](const testenv::TempXdg& x) { return x.Root() / "main.ini"; },
         [](const fs::path& p, int n) {
             return core::WriteIniValue(p, L"SKINIMAGE", L"FLAGS", CDuiString::Formatted(L"%d", n));
         }},
        {"the settings store",
         [](const testenv::TempXdg&) { return core::ConfigDir() / "settings.ini"; },
         [](const fs::path&, int n) {
             return core::SettingsSetDword(L"LANGUAGE", static_cast<DWORD>(n));
         }},
    };
    int n = 0;
    for (const Writer& writer : writers) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(writer.name) + ", " + row.name);
            testenv::TempXdg xdg;
            const fs::path p = writer.path(xdg);
            fs::create_directories(p.parent_path());
            std::optional<testenv::LinkedAway> linked;
            {
                testenv::ScopedUmask mask(022);
                if (row.form != Form::Nothing) {
                    ASSERT_TRUE(writer.write(p, ++n));
                }
                if (row.form == Form::Regular) {
                    ASSERT_EQ(chmod(p.c_str(), row.mode), 0);
                } else if (row.form == Form::LinkToFile) {
                    linked.emplace(p, xdg.Root() / "elsewhere", row.mode);
                } else if (row.form == Form::LinkToNothing) {
                    fs::remove(p);
                    fs::create_symlink(xdg.Root() / "nothing", p);
                }
            }
            testenv::ScopedUmask mask(row.umask);
            ASSERT_TRUE(writer.write(p, ++n));
            if (linked) {
                linked->ExpectRewrittenAs(row.expected);
            } else {
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(p)));
                EXPECT_EQ(testenv::ModeAt(p), static_cast<int>(row.expected))
                    << "0" << std::oct << testenv::ModeAt(p);
            }
            EXPECT_FALSE(fs::exists(xdg.Root() / "nothing")) << "the link to nothing was followed";
        }
    }
}

// Writing what a file already holds changes nothing on disk: same file, same times. Any other
// content (one byte other, or longer), other permissions of a kept-aside copy, or a link at the
// name is written as always.
TEST(WriteFileAtomic, AWriteOfTheBytesAlreadyThereLeavesTheFileAsItWas) {
    testenv::TempXdg xdg;
    const fs::path p = xdg.Root() / "ProfileList.ini";
    auto stamp = [&p] {
        struct stat st {};
        EXPECT_EQ(lstat(p.c_str(), &st), 0);
        return std::make_tuple(st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec,
                               S_ISREG(st.st_mode));
    };
    auto age = [&p] {
        const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), old, AT_SYMLINK_NOFOLLOW), 0);
    };
    const std::string text(100000, 'x');
    ASSERT_TRUE(core::WriteFileAtomic(p, text));
    age();
    const auto before = stamp();
    ASSERT_TRUE(core::WriteFileAtomic(p, text));
    EXPECT_EQ(stamp(), before) << "unchanged content was written again";

    std::string other = text;
    other[70000] = 'y';
    for (const std::string& next : {other, text + "x", std::string("short")}) {
        age();
        const auto old = stamp();
        ASSERT_TRUE(core::WriteFileAtomic(p, next));
        EXPECT_EQ(Read(p), next);
        EXPECT_NE(stamp(), old);
    }
    EXPECT_EQ(CountOthers(xdg.Root(), p), kXdgFolders) << "no temporary left";

    // A link at the name holding the same bytes: the name becomes a file of its own.
    const fs::path elsewhere = xdg.Root() / "elsewhere";
    ASSERT_TRUE(core::WriteFileAtomic(elsewhere, "linked"));
    fs::remove(p);
    fs::create_symlink(elsewhere, p);
    ASSERT_TRUE(core::WriteFileAtomic(p, "linked"));
    EXPECT_TRUE(std::get<3>(stamp())) << "the link was kept";
    EXPECT_EQ(Read(p), "linked");

    // A kept-aside copy of the same bytes takes the permissions of the file it copies.
    ASSERT_TRUE(core::KeepAside(p));
    const fs::path bad = xdg.Root() / "ProfileList.ini.bad";
    ASSERT_EQ(chmod(p.c_str(), 0600), 0);
    ASSERT_TRUE(core::KeepAside(p));
    struct stat st {};
    ASSERT_EQ(stat(bad.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(WriteFileAtomic, AMissingFolderFailsWithAReason) {
    testenv::TempXdg xdg;
    std::string error;
    EXPECT_FALSE(core::WriteFileAtomic(xdg.Root() / "no such folder" / "a.json", "{}", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(fs::exists(xdg.Root() / "no such folder"));
}

TEST(WriteFileAtomic, AReadOnlyFolderLeavesTheOldFileWhole) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "permissions do not bind the super-user";
    }
    testenv::TempXdg xdg;
    fs::path dir = xdg.Root() / "ro";
    fs::create_directories(dir);
    fs::path p = dir / "macro.config";
    ASSERT_TRUE(core::WriteFileAtomic(p, "old content"));
    chmod(dir.c_str(), 0555);
    std::string error;
    EXPECT_FALSE(core::WriteFileAtomic(p, "new content", &error));
    chmod(dir.c_str(), 0755);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(Read(p), "old content");
    EXPECT_EQ(CountOthers(dir, p), 0);
}

// A write that fails half way (the disk full, a size limit) must not leave a shortened file.
TEST(WriteFileAtomic, AWriteThatFailsHalfWayLeavesTheOldFileWholeAndNoTemporary) {
    testenv::TempXdg xdg;
    fs::path p = xdg.Root() / "profile.Json";
    const std::string old(3000, 'o');
    ASSERT_TRUE(core::WriteFileAtomic(p, old));

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    bool ok = core::WriteFileAtomic(p, std::string(100000, 'n'), &error);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(ok);
    EXPECT_NE(error.find("write"), std::string::npos) << error;
    EXPECT_EQ(Read(p), old);
    EXPECT_EQ(CountOthers(xdg.Root(), p), kXdgFolders) << "the temporary file was removed";
}

TEST(ReadWholeFile, RefusesWhatIsNotARegularFile) {
    testenv::TempXdg xdg;
    std::string out = "stale";
    EXPECT_FALSE(core::ReadWholeFile(xdg.Root() / "missing", out));
    EXPECT_TRUE(out.empty());
    // A folder where a data file is expected: an error, not an exception or a huge buffer.
    EXPECT_FALSE(core::ReadWholeFile(xdg.Root(), out));
    fs::path fifo = xdg.Root() / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(core::ReadWholeFile(fifo, out)) << "and a FIFO does not hang the reader";
}

TEST(ReadWholeFile, ReadsFilesWhoseSizeTheFolderDoesNotKnow) {
    std::string out;
    ASSERT_TRUE(core::ReadWholeFile("/proc/self/status", out));
    EXPECT_NE(out.find("Name:"), std::string::npos);
}

// A size limit refuses a file before it is read, also one whose size the folder does not tell;
// a device node that never ends is refused at once, whatever the limit.
TEST(ReadWholeFile, ASizeLimitRefusesLargerFilesWithTheirReason) {
    testenv::TempXdg xdg;
    fs::path p = xdg.Root() / "ten";
    ASSERT_TRUE(core::WriteFileAtomic(p, "0123456789"));
    struct Case {
        fs::path path;
        std::size_t limit;
        bool ok;
        int code;
    };
    const Case cases[] = {
        {p, 10, true, 0},
        {p, 9, false, EFBIG},
        {p, 0, false, EFBIG},
        {"/proc/self/status", 16, false, EFBIG},
        {"/dev/zero", core::kNoSizeLimit, false, EINVAL},
        {"/dev/null", core::kNoSizeLimit, false, EINVAL},
        {xdg.Root() / "missing", 10, false, ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string() + " limit " + std::to_string(c.limit));
        std::string out = "stale";
        int code = -1;
        EXPECT_EQ(core::ReadWholeFile(c.path, out, c.limit, &code), c.ok);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(out, c.ok ? "0123456789" : "");
    }
}

// Lines of the captured log that contain text.
int LinesWith(const std::string& log, const std::string& text) {
    int n = 0;
    for (std::size_t at = 0; (at = log.find(text, at)) != std::string::npos; at += text.size()) {
        ++n;
    }
    return n;
}

// Damaged versions of one file kept aside in a row: each gets a copy of its own, the newest under
// "<name>.bad", the older ones under "<name>.bad.1".. "<name>.bad.4"; the sixth pushes out the
// first. Each copy made is named in one log line.
TEST(KeepAside, EachDamagedVersionKeepsACopyOfItsOwnUpToFive) {
    testenv::TempXdg xdg;
    const fs::path folder = xdg.Root() / "keyboard";
    fs::create_directory(folder);
    const fs::path p = folder / "ProfileList.ini";
    auto copy = [&](int age) {
        return fs::path(p.string() + (age == 0 ? ".bad" : ".bad." + std::to_string(age)));
    };
    EXPECT_TRUE(core::KeepAside(p)) << "nothing to keep";
    EXPECT_FALSE(fs::exists(copy(0)));

    constexpr int kVersions = 7;
    for (int v = 1; v <= kVersions; ++v) {
        SCOPED_TRACE(v);
        const std::string damaged = "{ damaged list " + std::to_string(v);
        ASSERT_TRUE(core::WriteFileAtomic(p, damaged));
        testenv::DebugCapture log;
        ASSERT_TRUE(core::KeepAside(p));
        EXPECT_EQ(Read(p), damaged) << "the damaged file itself is left to the caller";
        const int kept = std::min(v, core::kKeptAsideCopies);
        for (int age = 0; age < kept; ++age) {
            EXPECT_EQ(Read(copy(age)), "{ damaged list " + std::to_string(v - age)) << age;
        }
        EXPECT_FALSE(fs::exists(copy(kept))) << "no copy beyond the bound";
        EXPECT_EQ(CountOthers(folder, p), kept) << "the copies and nothing else";
        EXPECT_EQ(LinesWith(log.Text(), "\n"), 1) << log.Text();
        EXPECT_EQ(LinesWith(log.Text(), p.string() + " kept aside as ProfileList.ini.bad"), 1)
            << log.Text();
        if (v > 1) {
            EXPECT_NE(log.Text().find("ProfileList.ini.bad." + std::to_string(kept - 1)),
                      std::string::npos)
                << log.Text();
        }
        EXPECT_EQ(log.Text().find("oldest") != std::string::npos, v > core::kKeptAsideCopies)
            << log.Text();
    }

    // The same damage again makes no copy: the older ones stay.
    {
        testenv::DebugCapture log;
        ASSERT_TRUE(core::KeepAside(p));
        EXPECT_EQ(log.Text(), "");
        EXPECT_EQ(Read(copy(core::kKeptAsideCopies - 1)), "{ damaged list 3");
    }

    // A gap among the names (a copy the user removed) is filled; nothing older is removed.
    fs::remove(copy(2));
    ASSERT_TRUE(core::WriteFileAtomic(p, "{ damaged list 8"));
    ASSERT_TRUE(core::KeepAside(p));
    const char* expected[] = {"{ damaged list 8", "{ damaged list 7", "{ damaged list 6",
                              "{ damaged list 4", "{ damaged list 3"};
    for (int age = 0; age < core::kKeptAsideCopies; ++age) {
        EXPECT_EQ(Read(copy(age)), expected[age]) << age;
    }
}

// A copy that cannot be put in place is reported (false, and a log line): the older copies stay
// as they were and nothing of the attempt is left behind.
TEST(KeepAside, ACopyThatCannotBePlacedLeavesTheOlderOnesAndSaysSo) {
    testenv::TempXdg xdg;
    const fs::path folder = xdg.Root() / "macros";
    fs::create_directory(folder);
    const fs::path p = folder / "macro.config";
    ASSERT_TRUE(core::WriteFileAtomic(p, "first damage"));
    ASSERT_TRUE(core::KeepAside(p));
    // A folder where the older copy would move to.
    fs::create_directory(folder / "macro.config.bad.1");
    ASSERT_TRUE(core::WriteFileAtomic(p, "second damage"));
    testenv::DebugCapture log;
    EXPECT_FALSE(core::KeepAside(p));
    EXPECT_EQ(Read(p), "second damage");
    EXPECT_EQ(Read(folder / "macro.config.bad"), "first damage");
    EXPECT_TRUE(fs::is_empty(folder / "macro.config.bad.1"));
    EXPECT_EQ(CountOthers(folder, p), 2) << "no temporary left";
    EXPECT_NE(log.Text().find("no copy kept of the damaged file " + p.string()), std::string::npos)
        << log.Text();
}

}  // namespace
