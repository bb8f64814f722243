// Writes of the user's files against planted links, a full disk and leftovers of killed
// processes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "platform/core/FileIo.h"
#include "platform/core/FileIoTesting.h"
#include "platform/core/Paths.h"
#include "tests/support/DebugCapture.h"
#include "tests/support/PlantedLink.h"
#include "tests/support/TestEnv.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& p) {
    std::string s;
    EXPECT_TRUE(core::ReadWholeFile(p, s)) << p;
    return s;
}

std::set<std::string> Names(const fs::path& dir) {
    std::set<std::string> names;
    for (auto& e : fs::directory_iterator(dir)) {
        names.insert(e.path().filename().string());
    }
    return names;
}

// A model folder in the user's data folder and, outside it, a file somebody wants overwritten.
struct DataAndOutside {
    testenv::TempXdg xdg;
    fs::path data = core::UserDataDir() / "keyboard";
    fs::path outside = xdg.Root() / "outside";
    fs::path victim = outside / "victim";
    fs::path profile = data / "p.Json";
    static constexpr const char* kVictimBytes = "bytes outside the data folder";

    DataAndOutside() {
        fs::create_directories(data);
        fs::create_directories(outside);
        EXPECT_TRUE(core::WriteFileAtomic(victim, kVictimBytes));
    }
    ~DataAndOutside() { core::test_only::SetBeforeTemporaryCreate({}); }

    void ExpectOutsideUnchanged() const {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(victim)));
        EXPECT_EQ(Read(victim), kVictimBytes);
        EXPECT_EQ(Names(outside), std::set<std::string>{"victim"}) << "nothing new outside";
    }
};

// Whatever is planted, and whichever name it takes, the file outside the data folder stays as it
// was; the data file itself ends up a real file holding what was written (or, when the write is
// refused, nothing is written anywhere).
TEST(PlantedLinks, NoWriteReachesAFileOutsideTheDataFolder) {
    enum class Outcome { Written, KeptAside, Refused };
    struct Row {
        const char* name;
        std::function<void(DataAndOutside&)> plant;
        std::function<bool(DataAndOutside&)> act;
        Outcome outcome;
        bool atTemporary = false;  // planted at a temporary name, which then stays as planted
        bool needsSuperUser = false;
    };
    auto write = [](DataAndOutside& f) { return core::WriteFileAtomic(f.profile, "new profile"); };
    auto keepAside = [](DataAndOutside& f) {
        EXPECT_TRUE(core::WriteFileAtomic(f.profile, "{ damaged"));
        return core::KeepAside(f.profile);
    };
    // Plants at the exact name of the first temporary file of the given file, just before it is
    // created.
    using Plant = std::function<void(const fs::path& at, const fs::path& victim)>;
    auto atFirstTemporary = [](std::string file, Plant how) {
        return [file, how](DataAndOutside& f) {
            auto planted = std::make_shared<bool>(false);
            const std::string prefix = file + ".tmp";
            fs::path victim = f.victim;
            core::test_only::SetBeforeTemporaryCreate([=](const fs::path& at) {
                if (!*planted && at.filename().string().rfind(prefix, 0) == 0) {
                    *planted = true;
                    how(at, victim);
                }
            });
        };
    };
    auto symlinkTo = [](const fs::path& at, const fs::path& victim) {
        fs::create_symlink(victim, at);
    };
    auto hardLinkTo = [](const fs::path& at, const fs::path& victim) {
        fs::create_hard_link(victim, at);
    };
    const Row rows[] = {
        {.name = "a link at the profile",
         .plant = [](DataAndOutside& f) { fs::create_symlink(f.victim, f.profile); },
         .act = write,
         .outcome = Outcome::Written},
        {.name = "a link at its \".bad\" name",
         .plant = [](DataAndOutside& f) { fs::create_symlink(f.victim, f.data / "p.Json.bad"); },
         .act = keepAside,
         .outcome = Outcome::KeptAside},
        {.name = "a link at the temporary name of a write",
         .plant = atFirstTemporary("p.Json", symlinkTo),
         .act = write,
         .outcome = Outcome::Written,
         .atTemporary = true},
        {.name = "a hard link at the temporary name of a write",
         .plant = atFirstTemporary("p.Json", hardLinkTo),
         .act = write,
         .outcome = Outcome::Written,
         .atTemporary = true},
        {.name = "a link at the temporary name of the \".bad\" copy",
         .plant = atFirstTemporary("p.Json.bad", symlinkTo),
         .act = keepAside,
         .outcome = Outcome::KeptAside,
         .atTemporary = true},
        {.name = "another user's link at the folder itself",
         .plant =
             [](DataAndOutside& f) {
                 fs::path folder = f.data / "planted";
                 fs::create_directory_symlink(f.outside, folder);
                 ASSERT_EQ(lchown(folder.c_str(), 65534, 65534), 0);
             },
         .act =
             [](DataAndOutside& f) {
                 std::string error;
                 bool ok = core::WriteFileAtomic(f.data / "planted" / "victim", "new", &error);
                 EXPECT_NE(error.find("link"), std::string::npos) << error;
                 EXPECT_FALSE(core::KeepAside(f.data / "planted" / "victim"));
                 return ok;
             },
         .outcome = Outcome::Refused,
         .needsSuperUser = true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.needsSuperUser && geteuid() != 0) {
            // Only the super-user can make a link that belongs to somebody else.
            std::printf("[ SKIPPED  ] row \"%s\": needs the super-user\n", row.name);
            continue;
        }
        DataAndOutside f;
        row.plant(f);
        EXPECT_EQ(row.act(f), row.outcome != Outcome::Refused);
        f.ExpectOutsideUnchanged();
        if (row.outcome == Outcome::Written) {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(f.profile)));
            EXPECT_EQ(Read(f.profile), "new profile");
        }
        if (row.outcome == Outcome::KeptAside) {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(f.data / "p.Json.bad")));
            EXPECT_EQ(Read(f.data / "p.Json.bad"), "{ damaged");
        }
        // Nothing of the program's is left behind; a name planted at a temporary one stays as
        // it was planted.
        int temporaries = 0;
        for (const std::string& name : Names(f.data)) {
            fs::path p = f.data / name;
            if (name.find(".tmp") != std::string::npos) {
                ++temporaries;
                EXPECT_TRUE(fs::equivalent(p, f.victim)) << name << " is what was planted";
            } else if (name == "p.Json.bad.1") {
                // A link at a copy's name counts as a copy kept earlier: it moves up, unfollowed.
                EXPECT_TRUE(fs::is_symlink(p));
                EXPECT_EQ(fs::read_symlink(p), f.victim);
            } else {
                EXPECT_TRUE(name == "p.Json" || name == "p.Json.bad" || name == "planted") << name;
            }
        }
        EXPECT_EQ(temporaries, row.atTemporary ? 1 : 0);
    }
}

// A damaged file that is a link (planted, or the user's own) is set aside by renaming the link:
// what it points to is neither read, copied nor changed, however large or whatever it is. The
// fresh file written next is a file of its own.
TEST(PlantedLinks, ALinkInPlaceOfADamagedFileIsSetAsideItself) {
    struct Row {
        const char* name;
        testenv::LinkTarget target;
        std::size_t limit;  // the largest file the caller would copy
    };
    const Row rows[] = {
        {"a link to a private file", testenv::LinkTarget::DamagedFile, core::kMaxCopySize},
        {"a link to a file too large to copy", testenv::LinkTarget::DamagedFile, 4},
        {"a link to a folder", testenv::LinkTarget::Folder, core::kMaxCopySize},
        {"a link to nothing", testenv::LinkTarget::Nothing, core::kMaxCopySize},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DataAndOutside f;
        testenv::PlantedLink link(f.profile, row.target, f.xdg.Root() / "elsewhere");
        testenv::DebugCapture log;
        ASSERT_TRUE(core::KeepAside(f.profile, row.limit));
        EXPECT_FALSE(fs::exists(fs::symlink_status(f.profile))) << "the link itself moved";
        link.ExpectSetAside();
        link.ExpectNoCopyIn(f.data);
        EXPECT_EQ(Names(f.data), (std::set<std::string>{"p.Json.bad"}));
        EXPECT_EQ(log.Text(), "damaged file " + f.profile.string() +
                                  ", a link, kept aside as p.Json.bad; the link itself was moved, "
                                  "what it points to was neither read nor copied\n");

        ASSERT_TRUE(core::WriteFileAtomic(f.profile, "fresh"));
        link.ExpectOwnFileAt();
        link.ExpectSetAside();
        f.ExpectOutsideUnchanged();
    }
}

// Links set aside take their turn among the copies: they move up a name each time, the oldest
// goes when all names are taken (the link removed, its file left), and a link that cannot be set
// aside stays where it is.
TEST(PlantedLinks, LinksSetAsideTakeTheirTurnAmongTheCopies) {
    DataAndOutside f;
    auto copy = [&](int age) {
        return fs::path(f.profile.string() + (age == 0 ? ".bad" : ".bad." + std::to_string(age)));
    };
    // Oldest first: a damaged file, a link, a damaged file, a link, a damaged file, a link.
    constexpr int kDamages = core::kKeptAsideCopies + 1;
    for (int d = 0; d < kDamages; ++d) {
        if (d % 2 == 0) {
            ASSERT_TRUE(core::WriteFileAtomic(f.profile, "{ damage " + std::to_string(d)));
        } else {
            fs::remove(f.profile);
            fs::create_symlink(f.victim, f.profile);
        }
        ASSERT_TRUE(core::KeepAside(f.profile)) << d;
        ASSERT_TRUE(core::WriteFileAtomic(f.profile, "fresh"));
    }
    for (int age = 0; age < core::kKeptAsideCopies; ++age) {
        SCOPED_TRACE(age);
        const int d = kDamages - 1 - age;
        if (d % 2 == 0) {
            EXPECT_EQ(Read(copy(age)), "{ damage " + std::to_string(d));
        } else {
            EXPECT_TRUE(fs::is_symlink(copy(age)));
            EXPECT_EQ(fs::read_symlink(copy(age)), f.victim);
        }
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(copy(core::kKeptAsideCopies))));
    f.ExpectOutsideUnchanged();

    // A folder where the older copies would move: the link stays in place, and says so.
    DataAndOutside g;
    ASSERT_TRUE(core::WriteFileAtomic(g.profile, "{ first damage"));
    ASSERT_TRUE(core::KeepAside(g.profile));
    fs::create_directory(g.data / "p.Json.bad.1");
    fs::remove(g.profile);
    fs::create_symlink(g.victim, g.profile);
    testenv::DebugCapture log;
    EXPECT_FALSE(core::KeepAside(g.profile));
    EXPECT_EQ(fs::read_symlink(g.profile), g.victim) << "the link is where it was";
    EXPECT_EQ(Read(g.data / "p.Json.bad"), "{ first damage");
    EXPECT_NE(log.Text().find("no copy kept of the damaged file " + g.profile.string()),
              std::string::npos)
        << log.Text();
    g.ExpectOutsideUnchanged();
}

// A folder link the user made (a data folder moved to another disk) is the user's choice: files
// are written where it points.
TEST(PlantedLinks, AFolderLinkOfTheUsersOwnIsFollowed) {
    DataAndOutside f;
    fs::path moved = f.data / "moved";
    fs::create_directory_symlink(f.outside, moved);
    ASSERT_TRUE(core::WriteFileAtomic(moved / "profile.Json", "{}"));
    EXPECT_EQ(Read(f.outside / "profile.Json"), "{}");
    EXPECT_TRUE(fs::is_symlink(moved)) << "the link itself stays";
}

// setrlimit(RLIMIT_FSIZE) stands in for a full disk: writes past the limit fail with EFBIG.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved_;
        small.rlim_cur = bytes;
        ok_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    bool Ok() const { return ok_; }

private:
    rlimit saved_{};
    void (*oldHandler_)(int) = nullptr;
    bool ok_ = false;
};

TEST(KeepAside, AFullDiskLeavesTheOlderCopyWhole) {
    DataAndOutside f;
    const fs::path bad = f.data / "p.Json.bad";
    std::string older(150002, 'o');
    older.front() = '<';
    older.back() = '>';
    ASSERT_TRUE(core::WriteFileAtomic(bad, older));
    const std::string damaged(300000, 'd');
    ASSERT_TRUE(core::WriteFileAtomic(f.profile, damaged));
    bool kept = true;
    {
        FileSizeLimit full(49152);
        ASSERT_TRUE(full.Ok());
        kept = core::KeepAside(f.profile);
    }
    EXPECT_FALSE(kept);
    EXPECT_EQ(Read(bad), older);
    EXPECT_EQ(Read(f.profile), damaged);
    EXPECT_EQ(Names(f.data), (std::set<std::string>{"p.Json", "p.Json.bad"})) << "no temporary";

    ASSERT_TRUE(core::KeepAside(f.profile)) << "with room again";
    EXPECT_EQ(Read(bad), damaged);
    EXPECT_EQ(Read(f.data / "p.Json.bad.1"), older) << "the older copy moved, whole";
}

pid_t EndedProcess() {
    pid_t pid = fork();
    if (pid == 0) {
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return pid;
}

void Backdate(const fs::path& p, std::time_t seconds) {
    const std::time_t when = std::time(nullptr) - seconds;
    timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
}

// Temporary files a killed process left are removed when their folder is next written; nothing
// else is, and nothing in another folder.
TEST(StaleTemporaries, AreRemovedWhenTheFolderIsNextWrittenAndNothingElseIs) {
    DataAndOutside f;
    const std::string ended = std::to_string(EndedProcess());
    const std::string running = std::to_string(getppid());
    const std::string self = std::to_string(getpid());
    const std::time_t hour = 3600, days = 2 * 24 * 3600;
    struct Entry {
        std::string name;
        std::time_t age;
        bool removed;
    };
    const Entry entries[] = {
        {"p.Json.tmp" + ended + "_k3j9x0a1b2c4", hour, true},
        {"settings.ini.tmp" + ended + "_17", hour, true},  // the counter of older builds
        {"p.Json.tmp" + running + "_aaaa", days, true},    // a pid since reused
        {"p.Json.tmp" + ended + "_fresh", 0, false},       // a writer that may still be at work
        {"p.Json.tmp" + running + "_bbbb", hour, false},
        {"p.Json.tmp" + self + "_cccc", hour, false},
        // Names of other forms, however old.
        {"p.Json.tmp", days, false},
        {"p.Json.tmp" + ended, days, false},
        {"p.Json.tmp" + ended + "_", days, false},
        {"p.Json.tmp" + ended + "_ab.c", days, false},
        {"p.Json.tmp" + ended + "_a-b", days, false},
        {"p.Json.tmpx" + ended + "_a", days, false},
        {"p.Json.TMP" + ended + "_a", days, false},
        {".tmp" + ended + "_a", days, false},
        {"p.Json.tmp0_a", days, false},
        {"p.Json.tmp99999999999999999999_a", days, false},
        {"p.Json.bad", days, false},
        {"notes.txt", days, false},
    };
    for (const Entry& e : entries) {
        ASSERT_TRUE(core::WriteFileAtomic(f.data / e.name, "x"));
    }
    // Matching names that are not files of ours.
    fs::create_directory(f.data / ("folder.tmp" + ended + "_d"));
    fs::create_symlink(f.victim, f.data / ("link.tmp" + ended + "_l"));
    ASSERT_TRUE(core::WriteFileAtomic(f.outside / ("q.tmp" + ended + "_o"), "x"));
    for (const Entry& e : entries) {
        Backdate(f.data / e.name, e.age);
    }
    Backdate(f.data / ("folder.tmp" + ended + "_d"), days);
    Backdate(f.data / ("link.tmp" + ended + "_l"), days);
    Backdate(f.outside / ("q.tmp" + ended + "_o"), days);

    ASSERT_TRUE(core::WriteFileAtomic(f.profile, "{}"));

    for (const Entry& e : entries) {
        EXPECT_EQ(fs::exists(fs::symlink_status(f.data / e.name)), !e.removed) << e.name;
    }
    EXPECT_TRUE(fs::is_directory(f.data / ("folder.tmp" + ended + "_d")));
    EXPECT_TRUE(fs::is_symlink(f.data / ("link.tmp" + ended + "_l")));
    EXPECT_EQ(Read(f.victim), DataAndOutside::kVictimBytes);
    EXPECT_TRUE(fs::exists(f.outside / ("q.tmp" + ended + "_o"))) << "another folder";
}

// The start-up sweep: stale temporaries in the folder and below it go, through no link and in no
// other folder; fresh ones and other names stay.
TEST(StaleTemporaries, TheStartUpSweepReachesFoldersBelowButNoLink) {
    DataAndOutside f;
    const std::string ended = std::to_string(EndedProcess());
    const std::time_t hour = 3600;
    const fs::path deep = f.data / "Profiles" / "Keyboard";
    fs::create_directories(deep);
    const fs::path stale[] = {f.data / ("macro.config.tmp" + ended + "_a1"),
                              deep / ("p.Json.tmp" + ended + "_b2")};
    const fs::path kept[] = {f.data / ("fresh.Json.tmp" + ended + "_c3"), deep / "p.Json",
                             f.outside / ("q.tmp" + ended + "_o")};
    for (const fs::path& p : stale) {
        ASSERT_TRUE(core::WriteFileAtomic(p, "x"));
        Backdate(p, hour);
    }
    for (const fs::path& p : kept) {
        ASSERT_TRUE(core::WriteFileAtomic(p, "x"));
    }
    Backdate(kept[2], hour);
    fs::create_directory_symlink(f.outside, f.data / "link");
    core::RemoveStaleTemporariesBelow(f.data);
    for (const fs::path& p : stale) {
        EXPECT_FALSE(fs::exists(p)) << p;
    }
    for (const fs::path& p : kept) {
        EXPECT_TRUE(fs::exists(p)) << p;
    }
}

// A file copied whole for an import or an export: read completely first, then written as every
// data file is.
TEST(CopyFileWhole, CopiesRegularFilesAndLeavesTheTargetAloneOtherwise) {
    DataAndOutside f;
    const fs::path source = f.outside / "export.Json";
    const std::string bytes("{\"a\":\0\xFF}", 9);
    ASSERT_TRUE(core::WriteFileAtomic(source, bytes));
    const fs::path target = f.data / "import.Json";
    std::string error;
    ASSERT_TRUE(core::CopyFileWhole(source, target, &error)) << error;
    EXPECT_EQ(Read(target), bytes);

    // Over an existing target: replaced whole, its permissions kept.
    ASSERT_TRUE(core::WriteFileAtomic(source, "second"));
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);
    ASSERT_TRUE(core::CopyFileWhole(source, target, &error)) << error;
    EXPECT_EQ(Read(target), "second");
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_TRUE(core::CopyFileWhole(target, target, &error)) << "onto itself: " << error;
    EXPECT_EQ(Read(target), "second");

    const fs::path fifo = f.outside / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Bad {
        fs::path source;
        std::size_t limit;
        const char* reason;
    };
    const Bad bad[] = {
        {f.outside / "missing", core::kMaxCopySize, "No such file"},
        {f.outside, core::kMaxCopySize, "Is a directory"},
        {fifo, core::kMaxCopySize, "not a regular file"},
        {"/dev/zero", core::kMaxCopySize, "not a regular file"},
        {source, 5, "too large"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.source.string());
        error.clear();
        EXPECT_FALSE(core::CopyFileWhole(b.source, target, &error, b.limit));
        EXPECT_NE(error.find(b.reason), std::string::npos) << error;
        EXPECT_EQ(Read(target), "second");
    }
    EXPECT_FALSE(core::CopyFileWhole(source, f.data / "no folder" / "x.Json", &error));
    EXPECT_EQ(Names(f.data), (std::set<std::string>{"import.Json"}));
}

}  // namespace
