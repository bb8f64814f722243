#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <tuple>

#include "platform/core/FileIo.h"
#include "platform/core/FileIoTesting.h"
#include "platform/core/Ini.h"
#include "platform/core/Paths.h"
#include "platform/core/SaveRefusals.h"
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

// A rewritten file has the permissions of the file its data was read from (of the file a link
// there points to, when the user made the name a link), whatever the umask: only the permission
// bits, the owner always reading and writing it, group and others never more than they had. Where
// there was none, a new file's under the umask. Every writer of the file layer keeps the rule.
// What a link points to is not written.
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
        {"a file anybody writes", Form::Regular, 0666, 022, 0666},
        {"a set-user-id program", Form::Regular, 04755, 022, 0755},
        {"a set-group-id program", Form::Regular, 02750, 022, 0750},
        {"a sticky file anybody writes", Form::Regular, 01666, 022, 0666},
        {"a file nobody may read", Form::Regular, 0, 022, 0600},
        {"a file its owner only writes", Form::Regular, 0200, 022, 0600},
        {"a read-only file", Form::Regular, 0444, 022, 0644},
        {"a file the group reads, a private umask", Form::Regular, 0640, 077, 0640},
        {"a link to a private file", Form::LinkToFile, 0600, 022, 0600},
        {"a link to a private file, no umask", Form::LinkToFile, 0600, 0, 0600},
        {"a link to a file the group reads", Form::LinkToFile, 0640, 022, 0640},
        {"a link to a file anybody writes", Form::LinkToFile, 0666, 022, 0666},
        {"a link to a set-user-id program", Form::LinkToFile, 04755, 022, 0755},
        {"a link to a set-group-id program", Form::LinkToFile, 02750, 022, 0750},
        {"a link to a sticky file anybody writes", Form::LinkToFile, 01666, 022, 0666},
        {"a link to a file nobody may read", Form::LinkToFile, 0, 022, 0600},
        {"a link to a file its owner only writes", Form::LinkToFile, 0200, 022, 0600},
        {"a link to a file only its owner reads", Form::LinkToFile, 0400, 022, 0600},
        {"a link to nothing", Form::LinkToNothing, 0, 022, 0644},
    };
    struct Writer {
        const char* name;
        std::function<fs::path(const testenv::TempXdg&)> path;
        std::function<bool(const fs::path&, int)> write;  // writes something new each time
        bool readsTheFile;                                // reads the file before writing it
    };
    const Writer writers[] = {
        {"WriteFileAtomic", [](const testenv::TempXdg& x) { return x.Root() / "data.json"; },
         [](const fs::path& p, int n) {
             return core::WriteFileAtomic(p, "{\"n\": " + std::to_string(n) + "}\n");
         },
         false},
        // From a source that allows everything, which narrows nothing (see the copy's own test).
        {"CopyFileWhole", [](const testenv::TempXdg& x) { return x.Root() / "copy.mac"; },
         [](const fs::path& p, int n) {
             const fs::path source = p.parent_path() / "source.mac";
             return core::WriteFileAtomic(source, std::to_string(n)) &&
                    chmod(source.c_str(), 0777) == 0 && core::CopyFileWhole(source, p);
         },
         false},
        {"an INI file", [](const testenv::TempXdg& x) { return x.Root() / "main.ini"; },
         [](const fs::path& p, int n) {
             return core::WriteIniValue(p, L"SKINIMAGE", L"FLAGS", CDuiString::Formatted(L"%d", n));
         },
         true},
        {"the settings store",
         [](const testenv::TempXdg&) { return core::ConfigDir() / "settings.ini"; },
         [](const fs::path&, int n) {
             return core::SettingsSetDword(L"LANGUAGE", static_cast<DWORD>(n));
         },
         true},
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
            const bool written = writer.write(p, ++n);
            if (!written && writer.readsTheFile && !testenv::CanRead(row.mode)) {
                // A file this user cannot read is never replaced unread: it stays as it was.
                if (linked) {
                    linked->ExpectUntouched();
                }
                continue;
            }
            ASSERT_TRUE(written);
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

// A copy (an import, an export) replaces a file, or makes one, that allows group and others no
// more than the file copied did; the owner reads and writes it.
TEST(CopyFileWhole, ACopyAllowsNoMoreThanItsSource) {
    struct Row {
        const char* name;
        mode_t source;
        int target;  // the permissions of the file replaced; -1: none
        mode_t expected;
    };
    const Row rows[] = {
        {"a private file over one anybody writes", 0600, 0666, 0600},
        {"a private file to a new name", 0600, -1, 0600},
        {"a file the group reads over one anybody reads", 0640, 0644, 0640},
        {"a file anybody reads over a private one", 0644, 0600, 0600},
        {"a set-user-id program to a new name", 04755, -1, 0644},
        {"a file its owner only reads over a set-group-id program", 0400, 02750, 0600},
    };
    testenv::ScopedUmask mask(022);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testenv::TempXdg xdg;
        const fs::path source = xdg.Root() / "source.mac";
        const fs::path target = xdg.Root() / "target.mac";
        ASSERT_TRUE(core::WriteFileAtomic(source, "{\"Events\": []}\n"));
        ASSERT_EQ(chmod(source.c_str(), row.source), 0);
        if (row.target >= 0) {
            ASSERT_TRUE(core::WriteFileAtomic(target, "old"));
            ASSERT_EQ(chmod(target.c_str(), static_cast<mode_t>(row.target)), 0);
        }
        ASSERT_TRUE(core::CopyFileWhole(source, target));
        EXPECT_EQ(testenv::ModeAt(target), static_cast<int>(row.expected))
            << "0" << std::oct << testenv::ModeAt(target);
        EXPECT_EQ(testenv::ModeAt(source), static_cast<int>(row.source));
    }
}

// The store reads its document through a link and writes it back while another program keeps
// swapping what the link leads to, between a private file and one anybody may read and write:
// the new file takes the permissions of the file the lines were read from, never those of the
// file the link leads to by the time it is written. The swaps go on throughout the rewrites.
TEST(WriteFileAtomic, ALinkSwappedDuringARewriteNeverWidensTheLinesRead) {
    struct Writer {
        const char* name;
        fs::path (*path)(const testenv::TempXdg&);
        bool (*write)(const fs::path&, int);
    };
    const Writer writers[] = {
        {"the settings store",
         [](const testenv::TempXdg&) { return core::ConfigDir() / "settings.ini"; },
         [](const fs::path&, int n) {
             return core::SettingsSetDword(L"LANGUAGE", static_cast<DWORD>(n));
         }},
        {"an INI file", [](const testenv::TempXdg& x) { return x.Root() / "main.ini"; },
         [](const fs::path& p, int n) {
             return core::WriteIniValue(p, L"Settings", L"LANGUAGE",
                                        CDuiString::Formatted(L"%d", n));
         }},
    };
    constexpr int kRewrites = 1500;
    // Thousands of rewrites: the disk needs no flush of each.
    struct NoSync {
        NoSync() { core::test_only::SkipDiskSync(true); }
        ~NoSync() { core::test_only::SkipDiskSync(false); }
    } noSync;
    testenv::ScopedUmask mask(022);
    for (const Writer& writer : writers) {
        SCOPED_TRACE(writer.name);
        testenv::TempXdg xdg;
        const fs::path p = writer.path(xdg);
        fs::create_directories(p.parent_path());
        const fs::path away = xdg.Root() / "elsewhere";
        fs::create_directories(away);
        const fs::path privateFile = away / "private.ini";
        const fs::path openFile = away / "open.ini";
        ASSERT_TRUE(core::WriteFileAtomic(privateFile, "[Settings]\nFROM=private\n"));
        ASSERT_TRUE(core::WriteFileAtomic(openFile, "[Settings]\nFROM=open\n"));
        ASSERT_EQ(chmod(privateFile.c_str(), 0600), 0);
        ASSERT_EQ(chmod(openFile.c_str(), 0666), 0);
        // settings.ini -> elsewhere/current -> one of the two: the rewrite replaces the name with
        // a file of its own, the swapping goes on at the link behind it.
        const fs::path current = away / "current";
        fs::create_symlink(privateFile, current);

        // Swaps until the rewrites are done (or a failed assertion leaves the loop).
        class Swapper {
        public:
            Swapper(const fs::path& link, const fs::path& a, const fs::path& b)
                : thread_([this, link, a, b] {
                      const fs::path next = link.parent_path() / "next";
                      for (bool toB = true; !stop_.load(); toB = !toB) {
                          std::error_code ec;
                          fs::remove(next, ec);
                          fs::create_symlink(toB ? b : a, next, ec);
                          fs::rename(next, link, ec);
                          swaps_.fetch_add(1);
                      }
                  }) {}
            ~Swapper() {
                stop_.store(true);
                thread_.join();
            }
            int Swaps() const { return swaps_.load(); }

        private:
            std::atomic<bool> stop_{false};
            std::atomic<int> swaps_{0};
            std::thread thread_;
        };
        std::optional<Swapper> swapper;
        swapper.emplace(current, privateFile, openFile);
        int readPrivate = 0;
        int readOpen = 0;
        int wider = 0;
        for (int i = 0; i < kRewrites; ++i) {
            std::error_code ec;
            fs::remove(p, ec);
            fs::create_symlink(current, p);
            ASSERT_TRUE(writer.write(p, i));
            ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(p)));
            const std::string text = Read(p);
            const int mode = testenv::ModeAt(p);
            if (text.find("FROM=private") != std::string::npos) {
                ++readPrivate;
                wider += (mode & 077) != 0 ? 1 : 0;
            } else {
                EXPECT_NE(text.find("FROM=open"), std::string::npos) << text;
                ++readOpen;
            }
        }
        const int swaps = swapper->Swaps();
        swapper.reset();
        EXPECT_EQ(wider, 0) << "of " << readPrivate << " rewrites of the private file's lines";
        EXPECT_GT(readPrivate, 0) << "no rewrite read the private file";
        std::printf(
            "%s: %d rewrites of the private file's lines, %d of the open file's, %d swaps\n",
            writer.name, readPrivate, readOpen, swaps);
        EXPECT_EQ(testenv::ModeAt(privateFile), 0600);
        EXPECT_EQ(Read(privateFile), "[Settings]\nFROM=private\n") << "what the link led to";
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

// The folder's flush fails once the new file is renamed into place: the file holds the new bytes
// and readers see them, so the write counts as done; the failure is said in the debug output. For
// the settings store and INI files too, so nobody is told of a save that did not happen.
TEST(WriteFileAtomic, AFolderFlushThatFailsAfterTheRenameStillCountsAsSaved) {
    testenv::TempXdg xdg;
    const fs::path p = xdg.Root() / "profile.Json";
    ASSERT_TRUE(core::WriteFileAtomic(p, "old"));
    core::TakeUntoldSaveRefusals();
    core::test_only::FailFolderSync(EIO);
    testenv::DebugCapture debug;
    std::string error;
    const bool written = core::WriteFileAtomic(p, "new", &error);
    const bool settings = core::SettingsSetDword(L"LANGUAGE", 2052);
    const bool ini = core::WriteIniValue(xdg.Root() / "main.ini", L"SKINIMAGE", L"FLAGS", L"1");
    core::test_only::FailFolderSync(0);

    EXPECT_TRUE(written) << error;
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_EQ(Read(p), "new");
    EXPECT_EQ(CountOthers(xdg.Root(), p), kXdgFolders + 1) << "the XDG folders and main.ini";
    EXPECT_NE(debug.Text().find("saved " + p.string() +
                                ", but flushing the folder failed: " + std::strerror(EIO)),
              std::string::npos)
        << debug.Text();
    EXPECT_TRUE(settings);
    EXPECT_EQ(core::SettingsGetDword(L"LANGUAGE"), 2052u);
    EXPECT_TRUE(ini);
    EXPECT_EQ(Read(xdg.Root() / "main.ini"), "[SKINIMAGE]\nFLAGS=1\n");
    EXPECT_TRUE(core::TakeUntoldSaveRefusals().empty()) << "nothing to tell the user";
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
