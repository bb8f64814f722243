/*
 * Tests how the profile classes load, repair and save per-device JSON profile files, and how they
 * read key lists, macro links and light sequences out of those documents. A fixture builds a
 * throwaway folder holding a one-entry factory profile and a model folder for the user profile.
 * Prepare points an object at both and at device index 0, and every test calls it before
 * LoadProfile. Load falls back to the factory entry and writes it into the file, and bytes a
 * rewrite would lose are first copied to a sibling ending in ".bad". Saves replace only the
 * object's own element of the "Device" array, start from what is on disk at that moment, and
 * refuse before touching anything when the written result could not be read back.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "link/JsonFileUtil.h"
#include "link/Profiledata.h"
#include "link/ProfiledataHeadset.h"
#include "link/ProfiledataKeyboard.h"
#include "link/ProfiledataMouse.h"
#include "platform/core/Debug.h"
#include "platform/core/Paths.h"
#include "tests/support/DebugCapture.h"
#include "tests/support/PlantedLink.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

// Creates missing parent folders, then writes in binary mode so zero bytes and invalid UTF-8 in
// the test data reach the disk unchanged; the stream flushes and closes when it leaves scope,
// before the caller reads the file.
void WriteBytes(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

// Returns the file's exact bytes; a missing or unreadable path yields an empty string, because the
// failed stream gives no characters.
std::string ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Text that does not parse fails the current test with the text shown, but the value is still
// returned so the caller can go on.
Json::Value Parse(const std::string& text) {
    Json::Value v;
    EXPECT_TRUE(CJsonFileUtil::ParseText(text, v)) << text;
    return v;
}

using testenv::DebugCapture;

// Reads through the same reader the profile code uses and discards the read state, so callers see
// only the returned value.
Json::Value ReadJson(const fs::path& p) {
    CJsonFileUtil::ReadState state;
    return CJsonFileUtil::ReadJsonFileAt(p, state);
}

// A temporary data folder with a small factory profile for the model "kb".
class ProfileTest : public ::testing::Test {
protected:
    // The factory document has a profile's layout: a "Device" array whose element 0 is
    // factoryEntry_, plus a top-level name. The user profile is only named here, not created, so
    // each test decides whether it exists and what it holds.
    void SetUp() override {
        factoryEntry_ = Parse(R"({"LightInfo":{"SelectItem":3,"Red":200},
                                  "KeyList":[{"Assignment":2097193,"DefaultAssignment":2097193}]})");
        Json::Value factory;
        factory["Device"].append(factoryEntry_);
        factory["profilename"] = "Default";
        // The factory file and the model folder both live under the temporary root, so no test
        // reads or writes outside it.
        factoryPath_ = env_.Root() / "install" / "DefaultData" / "DefaultDataJason" / "kb.Json";
        fs::create_directories(factoryPath_.parent_path());
        ASSERT_TRUE(CJsonFileUtil::WriteJsonFileAt(factoryPath_, factory));
        modelDir_ = env_.Root() / "data" / "kb";
        fs::create_directories(modelDir_);
        profilePath_ = modelDir_ / "2024_01_01_00_00_00_000.Json";
    }

    // Sets the factory path the load falls back to, the profile path saves write to, and index 0,
    // which makes element 0 of "Device" this object's entry.
    template <typename T>
    void Prepare(T& data) {
        data.SetDefaultProfilePath(core::FromPath(factoryPath_));
        data.SetProfilePath(core::FromPath(profilePath_));
        data.SetDeviceIndex(0);
    }

    // Appends ".bad" to the whole name, so "x.Json" maps to "x.Json.bad" rather than having its
    // extension replaced.
    fs::path Bad(const fs::path& p) const { return fs::path(p.string() + ".bad"); }

    testenv::TempXdg env_;
    // Kept so tests can compare what a load returns with exactly the entry the factory file holds.
    Json::Value factoryEntry_;
    fs::path factoryPath_;
    fs::path modelDir_;
    fs::path profilePath_;
};

TEST_F(ProfileTest, LoadFallsBackToTheFactoryEntryAndKeepsDamagedFilesAside) {
    struct Case {
        const char* name;
        bool create;
        std::string bytes;
        bool keptAside;          // a ".bad" copy holds the old bytes
        const char* keptMember;  // a top-level member that must survive ("" for none)
    };
    // Every case expects the factory entry back and written to Device[0]. Unreadable bytes are
    // copied aside whole; valid files that only lack a usable entry are patched in place with
    // their other members kept and no copy; files that parse but would not be written back byte
    // for byte, or whose Device member must be replaced, are both copied aside and patched.
    const Case cases[] = {
        {"missing", false, "", false, ""},
        {"not json", true, "abc", true, ""},
        {"truncated", true, R"({"Device":[{"LightInfo":{"Red":1)", true, ""},
        {"zero byte inside", true, std::string("{\"Device\":[{\"a\":\0 1}]}", 22), true, ""},
        {"empty file", true, "", true, ""},
        {"root is an array", true, "[1,2,3]", true, ""},
        {"entry is null", true, R"({"Device":[null],"profilename":"Mine","profileUUID":"u1"})",
         false, "profilename"},
        {"no entries", true, R"({"Device":[],"profileUUID":"u1"})", false, "profileUUID"},
        {"no Device", true, R"({"profilename":"Mine"})", false, "profilename"},
        {"Device of the wrong kind", true, R"({"Device":"x","profilename":"Mine"})", true,
         "profilename"},
        {"entry of the wrong kind", true, R"({"Device":[5],"profilename":"Mine"})", true,
         "profilename"},
        // Valid JSON, but the writer could not give these bytes back unchanged.
        {"not UTF-8", true, "{\"Device\":[null],\"profilename\":\"M\x8e\"}", true, ""},
        {"text after the JSON value", true, R"({"Device":[null]} {"profilename":"Mine"})", true,
         ""},
        {"text after a zero byte", true, std::string("{\"Device\":[null]}\0{\"x\":1}", 24), true,
         ""},
        {"a member named twice", true, R"({"Device":[null],"profilename":"A","profilename":"B"})",
         true, ""},
        {"a name the writer would cut", true, R"({"Device":[null],"a\u0000b":1,"a":2})", true, ""},
        {"an escape the writer would change", true, R"({"Device":[null],"profilename":"\udc00"})",
         true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the profile and the copy from the previous case, so each case starts from its
        // own bytes and the check for a copy is meaningful.
        fs::remove(profilePath_);
        fs::remove(Bad(profilePath_));
        if (c.create) {
            WriteBytes(profilePath_, c.bytes);
        }
        // Read before the load so members the repair must keep can be compared with what the
        // damaged file held.
        Json::Value before = ReadJson(profilePath_);

        CBasicProfiledata data;
        Prepare(data);
        Json::Value doc;
        // No input may make the load throw; the returned value and the in-memory document must
        // both equal the factory entry.
        ASSERT_NO_THROW(doc = data.LoadProfile(core::FromPath(profilePath_)));
        EXPECT_EQ(doc, factoryEntry_);
        EXPECT_EQ(data.GetProfileDocument(), factoryEntry_);

        Json::Value after = ReadJson(profilePath_);
        ASSERT_TRUE(after.isObject());
        EXPECT_EQ(after["Device"][0u], factoryEntry_);
        // An empty keptMember means nothing is checked; its first character is then the
        // terminating zero.
        if (*c.keptMember) {
            EXPECT_EQ(after[c.keptMember], before[c.keptMember]);
        }
        // The copy exists exactly when the case expects one, and then holds the original bytes,
        // zero bytes and invalid UTF-8 included.
        EXPECT_EQ(fs::exists(Bad(profilePath_)), c.keptAside);
        if (c.keptAside) {
            EXPECT_EQ(ReadBytes(Bad(profilePath_)), c.bytes);
        }
    }
}

// Comparing both the bytes and the modification time shows that the load did not even rewrite
// identical content, and no copy appears.
TEST_F(ProfileTest, LoadingAValidFileWritesNothing) {
    const std::string text = R"({"Device":[{"LightInfo":{"Red":9}}],"profilename":"Mine"})";
    WriteBytes(profilePath_, text);
    auto stamp = fs::last_write_time(profilePath_);
    CBasicProfiledata data;
    Prepare(data);
    EXPECT_EQ(data.LoadProfile(core::FromPath(profilePath_)), Parse(R"({"LightInfo":{"Red":9}})"));
    EXPECT_EQ(ReadBytes(profilePath_), text);
    EXPECT_EQ(fs::last_write_time(profilePath_), stamp);
    EXPECT_FALSE(fs::exists(Bad(profilePath_)));
}

TEST_F(ProfileTest, AFileThatCannotBeKeptAsideIsLeftAlone) {
    // A folder where the profile should be: it cannot be read, and no copy of it can be made, so
    // it must not be replaced. The factory entry serves in memory.
    fs::create_directories(profilePath_ / "inside");
    CBasicProfiledata data;
    Prepare(data);
    EXPECT_EQ(data.LoadProfile(core::FromPath(profilePath_)), factoryEntry_);
    EXPECT_TRUE(fs::is_directory(profilePath_ / "inside"));
    // Saving must fail rather than replace the folder, and the folder must still be there
    // afterwards.
    EXPECT_FALSE(data.SaveProfile());
    EXPECT_TRUE(fs::is_directory(profilePath_ / "inside"));

    // The same for a file too large to be any profile: no copy of that size is made.
    fs::path huge = modelDir_ / "huge.Json";
    WriteBytes(huge, "{}");
    // Makes the file 36 MiB (36 << 20 = 37,748,736 bytes) larger than the read limit; resize_file
    // pads it with zero bytes, so only its size matters here.
    fs::resize_file(huge, CJsonFileUtil::kMaxFileSize + (std::uintmax_t{36} << 20));
    data.SetProfilePath(core::FromPath(huge));
    EXPECT_EQ(data.LoadProfile(core::FromPath(huge)), factoryEntry_);
    EXPECT_FALSE(data.SaveProfile());
    // No copy of a file this large is made, and the file keeps its size.
    EXPECT_FALSE(fs::exists(Bad(huge)));
    EXPECT_EQ(fs::file_size(huge), CJsonFileUtil::kMaxFileSize + (std::uintmax_t{36} << 20));

    // The same for a named pipe, which must not wait for a writer either.
    fs::path pipe = modelDir_ / "pipe.Json";
    // A FIFO with no writer: a plain blocking open for reading waits until a writer appears, so
    // this test hangs if the load or save opens it that way.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    data.SetProfilePath(core::FromPath(pipe));
    EXPECT_EQ(data.LoadProfile(core::FromPath(pipe)), factoryEntry_);
    EXPECT_FALSE(data.SaveProfile());
    EXPECT_TRUE(fs::is_fifo(pipe));
}

// A profile that is a link and cannot be read through it is set aside as the link itself,
// whatever the size of what it points to; the factory entry is written to a file of its own.
TEST_F(ProfileTest, AProfileThatIsALinkIsSetAsideItself) {
    struct Row {
        const char* name;
        testenv::LinkTarget target;
        std::uintmax_t size;
    };
    // The size applies to the damaged file the link points to; the second row makes that target
    // larger than the read limit.
    const Row rows[] = {
        {"a link to a damaged private file", testenv::LinkTarget::DamagedFile, 0},
        {"a link to a file too large for any profile", testenv::LinkTarget::DamagedFile,
         CJsonFileUtil::kMaxFileSize + (std::uintmax_t{36} << 20)},
        {"a link to a folder", testenv::LinkTarget::Folder, 0},
        {"a link to nothing", testenv::LinkTarget::Nothing, 0},
    };
    // Each row gets its own target folder (elsewhere1, elsewhere2, ...), so what earlier rows
    // planted cannot affect later ones.
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Removes the previous row's copy, so the check that the link itself was kept aside sees
        // only this row's copy.
        fs::remove(Bad(profilePath_));
        testenv::PlantedLink link(profilePath_, row.target,
                                  env_.Root() / ("elsewhere" + std::to_string(++n)), row.size);
        CBasicProfiledata data;
        Prepare(data);
        EXPECT_EQ(data.LoadProfile(core::FromPath(profilePath_)), factoryEntry_);
        link.ExpectOwnFileAt();
        EXPECT_EQ(ReadJson(profilePath_)["Device"][0u], factoryEntry_);
        link.ExpectKeptAsideUnfollowed(modelDir_);
    }
}

TEST_F(ProfileTest, MissingFactoryProfileLeavesANullEntryThatIsFilledLater) {
    CBasicProfiledata data;
    // The factory path names a file that does not exist, so the load has nothing to fall back to:
    // it returns null and writes a file holding a null entry.
    data.SetDefaultProfilePath(core::FromPath(env_.Root() / "nowhere.Json"));
    EXPECT_TRUE(data.LoadProfile(core::FromPath(profilePath_)).isNull());
    EXPECT_EQ(ReadJson(profilePath_), Parse(R"({"Device":[null]})"));
    // A null entry reads as a default light record and an empty key list.
    EXPECT_EQ(data.GetLightInfo(), LightInfo{});
    EXPECT_TRUE(data.GetKeyAssignments().empty());

    // Once a factory file exists, loading the same profile again replaces the null entry with the
    // factory one, in memory and on disk.
    data.SetDefaultProfilePath(core::FromPath(factoryPath_));
    EXPECT_EQ(data.LoadProfile(core::FromPath(profilePath_)), factoryEntry_);
    EXPECT_EQ(ReadJson(profilePath_)["Device"][0u], factoryEntry_);
}

TEST_F(ProfileTest, SaveReplacesOnlyTheDeviceEntry) {
    WriteBytes(profilePath_, R"({"Device":[{"LightInfo":{"Red":1}},{"other":"device"}],
                                 "profilename":"Mine","profileUUID":"u1","extra":[1,2]})");
    // The file holds a second device's element and top-level members that are not this object's;
    // the save must carry them over untouched.
    CBasicProfiledata data;
    Prepare(data);
    data.LoadProfile(core::FromPath(profilePath_));
    LightInfo li{};
    li.Red = 77;
    data.SetLightInfo(li);
    ASSERT_TRUE(data.SaveProfile());

    Json::Value after = ReadJson(profilePath_);
    EXPECT_EQ(after["Device"][0u]["LightInfo"]["Red"].asInt(), 77);
    EXPECT_EQ(after["Device"][1u], Parse(R"({"other":"device"})"));
    EXPECT_EQ(after["profilename"].asString(), "Mine");
    EXPECT_EQ(after["profileUUID"].asString(), "u1");
    EXPECT_EQ(after["extra"], Parse("[1,2]"));

    // A deleted file is written anew with the entry alone.
    fs::remove(profilePath_);
    // With no file on disk, the save writes a new document holding only "Device", whose single
    // element is the in-memory entry.
    ASSERT_TRUE(data.SaveProfile());
    Json::Value fresh = ReadJson(profilePath_);
    EXPECT_EQ(fresh.getMemberNames(), std::vector<std::string>{"Device"});
    EXPECT_EQ(fresh["Device"][0u], data.GetProfileDocument());

    // An entry at a higher index grows the array with nulls.
    data.SetDeviceIndex(2);
    // Index 2 with a one-element array: the save pads index 1 with null and puts the entry at
    // index 2, leaving element 0 as it was.
    ASSERT_TRUE(data.SaveDeviceEntry(Parse(R"({"x":1})"), core::FromPath(profilePath_)));
    Json::Value grown = ReadJson(profilePath_);
    ASSERT_EQ(grown["Device"].size(), 3u);
    EXPECT_EQ(grown["Device"][0u], fresh["Device"][0u]);
    EXPECT_TRUE(grown["Device"][1u].isNull());
    EXPECT_EQ(grown["Device"][2u]["x"].asInt(), 1);
}

TEST_F(ProfileTest, SaveKeepsADamagedFileAsideAndReportsFailures) {
    // Each file's bytes hold something a rewrite would drop; a copy keeps them.
    const std::string damaged[] = {
        "{broken",
        R"({"Device":[{"a":0}]} {"Device":[{"a":5}]})",
        std::string("{\"Device\":[]}\0{\"more\":1}", 25),
        R"({"Device":[],"profilename":"A","profilename":"B"})",
    };
    // Each damaged text below is saved over without a load first; the save itself reads the file,
    // copies its bytes aside and writes a "Device" array holding only the new entry.
    CBasicProfiledata data;
    Prepare(data);
    for (const std::string& bytes : damaged) {
        SCOPED_TRACE(bytes);
        fs::remove(Bad(profilePath_));
        WriteBytes(profilePath_, bytes);
        ASSERT_TRUE(data.SaveDeviceEntry(Parse(R"({"a":1})"), core::FromPath(profilePath_)));
        EXPECT_EQ(ReadBytes(Bad(profilePath_)), bytes);
        EXPECT_EQ(ReadJson(profilePath_)["Device"], Parse(R"([{"a":1}])"));
    }
    // A file this program wrote needs no copy.
    fs::remove(Bad(profilePath_));
    ASSERT_TRUE(data.SaveDeviceEntry(Parse(R"({"a":2})"), core::FromPath(profilePath_)));
    EXPECT_FALSE(fs::exists(Bad(profilePath_)));

    // Saves report failure when the parent folder does not exist, and for an empty path.
    EXPECT_FALSE(data.SaveDeviceEntry(Parse("{}"), core::FromPath(modelDir_ / "no" / "such.Json")));
    EXPECT_FALSE(data.WriteJson(Parse("{}"), core::FromPath(modelDir_ / "no" / "such.Json")));
    EXPECT_FALSE(data.SaveDeviceEntry(Parse("{}"), L""));
}

TEST_F(ProfileTest, AChangeMadeByAnotherProgramBetweenTwoSavesSurvives) {
    // Another program (a second instance, a sync tool, an editor) writes the profile between two
    // saves of one object. The second save must start from what that program wrote, not from what
    // the object read or wrote before.
    enum class How {
        Rename,            // a new file renamed over the old one
        InPlace,           // the same file rewritten
        InPlaceSameTimes,  // rewritten and given back its old times, as copying tools do
    };
    struct Case {
        const char* name;
        How how;
        bool sameSize;  // only "Mine1" becomes "Them1"; otherwise members are added
    };
    // Same-size cases matter because neither size nor, in the last case, the access and
    // modification times then show the change; only the content does.
    const Case cases[] = {
        {"renamed over, other size", How::Rename, false},
        {"renamed over, same size", How::Rename, true},
        {"rewritten in place, other size", How::InPlace, false},
        {"rewritten in place, same size, right away", How::InPlace, true},
        {"rewritten in place, same size and times", How::InPlaceSameTimes, true},
    };
    for (const Case& c : cases) {
        // savedBefore chooses whether the object's own write or only its load comes before the
        // other program's change; the second save must pick up the change in both orders.
        for (bool savedBefore : {true, false}) {
            SCOPED_TRACE(std::string(c.name) +
                         (savedBefore ? ", between two saves" : ", between the load and the save"));
            WriteBytes(profilePath_,
                       R"({"Device":[{"LightInfo":{"Red":1,"Green":2}}],"profilename":"Mine1"})");
            CBasicProfiledata data;
            Prepare(data);
            data.LoadProfile(core::FromPath(profilePath_));
            LightInfo li = data.GetLightInfo();
            if (savedBefore) {
                li.Red = 10;
                data.SetLightInfo(li);
                ASSERT_TRUE(data.SaveProfile());
            }

            // The other program's change.
            const std::string ours = ReadBytes(profilePath_);
            std::string theirs = ours;
            if (c.sameSize) {
                // Replacing "Mine1" by "Them1" keeps the byte count, so a check on file size alone
                // would miss the change.
                theirs.replace(theirs.find("Mine1"), 5, "Them1");
            } else {
                // Otherwise the document gets a longer name and a second Device element, so a
                // top-level member and another device's entry must both survive.
                Json::Value doc = Parse(ours);
                doc["profilename"] = "Them1, renamed";
                doc["Device"][1u]["their"] = "device";
                theirs = CJsonFileUtil::StyledText(doc);
            }
            // Guards that each case really has, or lacks, the same size it claims.
            ASSERT_EQ(theirs.size() == ours.size(), c.sameSize);
            struct stat before {};
            // These times are given back after the rewrite in the InPlaceSameTimes case.
            ASSERT_EQ(stat(profilePath_.c_str(), &before), 0);
            if (c.how == How::Rename) {
                fs::path tmp = modelDir_ / "other-program.tmp";
                WriteBytes(tmp, theirs);
                // rename replaces the profile with a different file in one step, so the path now
                // names a new inode.
                fs::rename(tmp, profilePath_);
            } else {
                WriteBytes(profilePath_, theirs);
                if (c.how == How::InPlaceSameTimes) {
                    // utimensat takes the access time, then the modification time; restoring both
                    // leaves the content, and the change time that utimensat cannot set, as the
                    // only differences.
                    const struct timespec times[2] = {before.st_atim, before.st_mtim};
                    ASSERT_EQ(utimensat(AT_FDCWD, profilePath_.c_str(), times, 0), 0);
                }
            }

            li.Red = 20;
            data.SetLightInfo(li);
            ASSERT_TRUE(data.SaveProfile());
            Json::Value after = ReadJson(profilePath_);
            // Only this object's entry changes: the new Red lands in Device[0] while the other
            // program's name and second element stay.
            EXPECT_EQ(after["Device"][0u]["LightInfo"]["Red"].asInt(), 20);
            EXPECT_EQ(after["profilename"].asString(), c.sameSize ? "Them1" : "Them1, renamed");
            if (!c.sameSize) {
                EXPECT_EQ(after["Device"][1u], Parse(R"({"their":"device"})"));
            }
            // What the other program wrote was valid, so nothing is kept aside.
            EXPECT_FALSE(fs::exists(Bad(profilePath_)));

            // A load after another program changed this device's own entry gives that entry.
            Json::Value doc = after;
            // Changing Green in this device's own entry shows that LoadProfile reads the file
            // again rather than returning the entry the object holds.
            doc["Device"][0u]["LightInfo"]["Green"] = 42;
            WriteBytes(profilePath_, CJsonFileUtil::StyledText(doc));
            EXPECT_EQ(data.LoadProfile(core::FromPath(profilePath_))["LightInfo"]["Green"].asInt(),
                      42);
        }
    }

    // Damage done by another program between two saves is kept aside as always.
    CBasicProfiledata data;
    Prepare(data);
    ASSERT_TRUE(data.SaveDeviceEntry(Parse(R"({"a":1})"), core::FromPath(profilePath_)));
    WriteBytes(profilePath_, "{broken");
    // The second save finds "{broken" on disk, keeps those bytes aside, and writes a fresh
    // document holding only the new entry.
    ASSERT_TRUE(data.SaveDeviceEntry(Parse(R"({"a":2})"), core::FromPath(profilePath_)));
    EXPECT_EQ(ReadBytes(Bad(profilePath_)), "{broken");
    EXPECT_EQ(ReadJson(profilePath_), Parse(R"({"Device":[{"a":2}]})"));
}

TEST_F(ProfileTest, ALoadAfterASaveGivesWhatReadingTheFileGives) {
    // The object keeps the file it wrote; a load from it must equal a load from disk, also where
    // the written form changes a value (a number kind, text that is not UTF-8, a name the writer
    // cuts, a number that is not a number).
    Json::Value unsignedNumber = Parse(R"({"LightInfo":{"Red":1}})");
    // Json::Value(7u) is unsigned, while reading 7 back from text gives a signed value; 1 << 63
    // exceeds every signed 64-bit number, so it can only come back as unsigned.
    unsignedNumber["LightInfo"]["Blue"] = Json::Value(7u);
    unsignedNumber["Huge"] = Json::Value(Json::UInt64{1} << 63);
    Json::Value notUtf8 = Parse("{}");
    notUtf8["Name"] = std::string("M\x8e");
    Json::Value cutName = Parse("{}");
    // The length 3 is needed because a plain literal would end the name at the zero byte.
    cutName[std::string("a\0b", 3)] = 1;
    Json::Value notFinite = Parse("{}");
    // NaN is no JSON number, so what is written differs from the value held.
    notFinite["Rate"] = std::numeric_limits<double>::quiet_NaN();
    // Each entry is saved, then loaded through the same object and through a fresh one that can
    // only read the file; both loads must match.
    for (const Json::Value& entry : {unsignedNumber, notUtf8, cutName, notFinite}) {
        SCOPED_TRACE(entry.toStyledString());
        fs::remove(profilePath_);
        CBasicProfiledata data;
        Prepare(data);
        ASSERT_TRUE(data.SaveDeviceEntry(entry, core::FromPath(profilePath_)));
        Json::Value kept = data.LoadProfile(core::FromPath(profilePath_));
        CBasicProfiledata fresh;
        Prepare(fresh);
        EXPECT_EQ(kept, fresh.LoadProfile(core::FromPath(profilePath_)));
    }
}

TEST_F(ProfileTest, AProfileTooLargeToReadBackIsRefusedBeforeAnythingIsReplaced) {
    // Deep nesting makes the written form (three spaces of indentation per level) far larger than
    // the file: a file of about a hundred kilobytes becomes one too large to be read back.
    const std::string nest = std::string(420, '[') + "1" + std::string(420, ']');
    // One nest is 420 opening brackets, a 1 and 420 closing brackets, 841 bytes; the outer
    // bracket, 130 nests, 129 commas and the closing bracket make 109,461 bytes, and the assertion
    // below checks each file stays under the read limit.
    std::string deep = "[" + nest;
    for (int i = 1; i < 130; ++i) {
        deep += "," + nest;
    }
    deep += "]";
    const std::string entry = R"({"LightInfo":{"Red":1}})";
    struct Case {
        const char* name;
        std::string bytes;
        bool entryFound;  // the load finds the entry (otherwise it tries to write the factory one)
    };
    // The duplicate-member case also needs a copy, yet the older ".bad" must survive, because the
    // refusal comes before any copy is made.
    const Case cases[] = {
        {"valid", R"({"Device":[)" + entry + R"(],"deep":)" + deep + "}", true},
        {"damaged: a member named twice",
         R"({"Device":[)" + entry + R"(],"deep":)" + deep + R"(,"deep":0,"deep":)" + deep + "}",
         true},
        {"entry missing", R"({"Device":[null],"deep":)" + deep + "}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LT(c.bytes.size(), CJsonFileUtil::kMaxFileSize);
        WriteBytes(profilePath_, c.bytes);
        // A pre-existing copy shows that the refused save neither replaces nor removes an earlier
        // copy.
        WriteBytes(Bad(profilePath_), "an older copy");
        // Captures debug output from here on, so a refusal during the load (the entry-missing case
        // tries to write) or during the save is seen.
        DebugCapture debug;
        CBasicProfiledata data;
        Prepare(data);
        Json::Value doc = data.LoadProfile(core::FromPath(profilePath_));
        EXPECT_EQ(doc, c.entryFound ? Parse(entry) : factoryEntry_);
        LightInfo li = data.GetLightInfo();
        li.Red = 99;
        data.SetLightInfo(li);
        // The save must fail, leaving the profile bytes, the older copy and the folder listing
        // exactly as they were.
        EXPECT_FALSE(data.SaveProfile());

        EXPECT_EQ(ReadBytes(profilePath_), c.bytes);
        EXPECT_EQ(ReadBytes(Bad(profilePath_)), "an older copy");
        // Only the profile and its copy may remain, so no temporary file from a started write is
        // left behind.
        for (const auto& e : fs::directory_iterator(modelDir_)) {
            EXPECT_TRUE(e.path() == profilePath_ || e.path() == Bad(profilePath_)) << e.path();
        }
        EXPECT_NE(debug.Text().find("WriteJsonFile refused: " + profilePath_.string()),
                  std::string::npos);
    }
}

TEST_F(ProfileTest, ConfigDocumentIsLoadedAndSavedByTheGivenPath) {
    fs::path other = modelDir_ / "other.Json";
    WriteBytes(
        other,
        R"({"Device":[{"KeyList":[{"Assignment":1,"DefaultAssignment":2}]}],"profilename":"B"})");
    CBasicProfiledata data;
    Prepare(data);
    // The config path is set but never written: SaveConfig writes to the path it is given.
    data.SetConfigPath(core::FromPath(modelDir_ / "orvik_light.config"));
    data.LoadProfile(core::FromPath(profilePath_));
    // LoadConfig takes element 0 of "Device" in the given file and keeps it apart from the profile
    // document.
    EXPECT_EQ(data.LoadConfig(core::FromPath(other))["KeyList"][0u]["Assignment"].asInt(), 1);

    std::vector<KeyAssignmentEntry> keys = data.GetConfigKeyAssignments();
    ASSERT_EQ(keys.size(), 1u);
    // Only the current assignment changes; the save must leave DefaultAssignment and the other
    // file's top-level name alone.
    keys[0].Current = KeyAssignment::Unpack(0x700305);
    data.SetConfigKeyAssignments(keys);
    ASSERT_TRUE(data.SaveConfig(core::FromPath(other)));

    Json::Value after = ReadJson(other);
    EXPECT_EQ(after["Device"][0u]["KeyList"][0u]["Assignment"].asInt(), 0x700305);
    EXPECT_EQ(after["Device"][0u]["KeyList"][0u]["DefaultAssignment"].asInt(), 2);
    EXPECT_EQ(after["profilename"].asString(), "B");
    EXPECT_FALSE(fs::exists(modelDir_ / "orvik_light.config"));
    // The profile document is untouched by config edits.
    EXPECT_EQ(data.GetProfileDocument(), factoryEntry_);
}

TEST_F(ProfileTest, PathSetters) {
    CBasicProfiledata data;
    // An empty path is ignored, so the earlier profile path stays; the factory path behaves the
    // same.
    data.SetProfilePath(L"/a/p.Json");
    data.SetProfilePath(L"");
    EXPECT_EQ(data.GetProfilePath(), L"/a/p.Json");
    data.SetDefaultProfilePath(L"/f.Json");
    data.SetDefaultProfilePath(L"");
    EXPECT_EQ(data.GetDefaultProfilePath(), L"/f.Json");
    // The config path differs: an empty value is accepted and clears it.
    data.SetConfigPath(L"/a/orvik_light.config");
    data.SetConfigPath(L"");
    EXPECT_EQ(data.GetConfigPath(), L"");
    // Both -1 and 100000 are rejected, and the index stays 3.
    data.SetDeviceIndex(3);
    data.SetDeviceIndex(-1);
    data.SetDeviceIndex(100000);
    EXPECT_EQ(data.GetDeviceIndex(), 3);

    // Profile files are named <model>/<id>.Json under the user data folder.
    fs::path user = core::UserDataDir();
    EXPECT_EQ(CBasicProfiledata::ProfilePathFor(L"kb", L"id1"),
              core::FromPath(user / "kb" / "id1.Json"));
    // Ids that are empty, are "..", or contain a forward or back slash give an empty path, so an
    // id cannot name a file outside the model folder.
    for (const wchar_t* unsafe : {L"", L"../id1", L"a/b", L"a\\b", L".."}) {
        EXPECT_EQ(CBasicProfiledata::ProfilePathFor(L"kb", unsafe), L"") << unsafe;
    }
    EXPECT_EQ(CBasicProfiledata::LightConfigPathFor(L"kb", L"orvik_light"),
              core::FromPath(user / "kb" / "orvik_light.config"));
    EXPECT_EQ(CBasicProfiledata::FactoryProfilePathFor(L"HD"),
              core::FromPath(core::InstallDir() / "DefaultData" / "DefaultDataJason" / "HD.Json"));
}

TEST_F(ProfileTest, NullsAddedByReadingAreSavedAndReadBackAsZeros) {
    // Most members are missing; the first key has no members at all and the second has no default.
    WriteBytes(profilePath_, R"({"Device":[{"LightInfo":{"Red":5,"MultiColor":true},
                                            "KeyList":[{},{"Assignment":65536}]}]})");
    CBasicProfiledata data;
    Prepare(data);
    // Getters that find a member missing add it to the in-memory document as null and return a
    // default: Red 5, true read as 1, and zero elsewhere.
    data.LoadProfile(core::FromPath(profilePath_));
    LightInfo li = data.GetLightInfo();
    EXPECT_EQ(li.Red, 5);
    EXPECT_EQ(li.MultiColor, 1);
    EXPECT_EQ(li.Ret3, 0);
    EXPECT_EQ(data.GetAudioLightInfo(), AudioLightSettings{});
    EXPECT_TRUE(data.GetLightList().empty());
    ASSERT_EQ(data.GetKeyAssignments().size(), 2u);
    ASSERT_TRUE(data.SaveProfile());

    // The save writes those added members as JSON null, for top-level groups, light fields and key
    // fields alike.
    Json::Value saved = ReadJson(profilePath_)["Device"][0u];
    EXPECT_TRUE(saved.isMember("AudioLightInfo"));
    EXPECT_TRUE(saved["AudioLightInfo"].isNull());
    EXPECT_TRUE(saved.isMember("LightList"));
    EXPECT_TRUE(saved["LightInfo"].isMember("Ret3"));
    EXPECT_TRUE(saved["LightInfo"]["Ret3"].isNull());
    EXPECT_TRUE(saved["KeyList"][0u]["Assignment"].isNull());
    EXPECT_TRUE(saved["KeyList"][1u]["DefaultAssignment"].isNull());

    // The same file read again: nulls are 0, false and "".
    CBasicProfiledata again;
    Prepare(again);
    again.LoadProfile(core::FromPath(profilePath_));
    EXPECT_EQ(again.GetLightInfo().Ret3, 0);
    EXPECT_EQ(again.GetAudioLightInfo(), AudioLightSettings{});
    std::vector<KeyAssignmentEntry> keys = again.GetKeyAssignments();
    ASSERT_EQ(keys.size(), 2u);
    // A null Assignment packs to 0; the second key's 65536 is 0x010000, whose Type byte is 1.
    EXPECT_EQ(keys[0].Current.Pack(), 0);
    EXPECT_EQ(keys[1].Current.Type, 1);
    EXPECT_EQ(keys[1].Default.Pack(), 0);

    // Writing the record back stores every key as an integer.
    again.SetLightInfo(again.GetLightInfo());
    // Writing the light record back replaces nulls and the boolean with integers: Ret3 becomes 0
    // and MultiColor true becomes 1.
    EXPECT_TRUE(again.GetProfileDocument()["LightInfo"]["Ret3"].isInt());
    EXPECT_EQ(again.GetProfileDocument()["LightInfo"]["MultiColor"], Json::Value(1));
}

TEST_F(ProfileTest, DocumentsOfTheWrongKindReadAsDefaultsAndNeverThrow) {
    // Every member of the wrong kind, as a broken import could carry it.
    WriteBytes(profilePath_, R"({"Device":[{
        "KeyList":{"a":1}, "LightInfo":[1,2], "AudioLightInfo":"x", "LightList":7,
        "CustomLightMode":{"CustomLightModeGroupIndex":"two","LightColorInfo":{"x":1}},
        "DualFunction":[], "SystemStages":"s", "DPIStages":{"StageActive":[],"StageDPIs":{}},
        "ReportStages":5, "CorrectInfo":{"a":1}, "SystemSetStages":[],
        "EQHzValueInfo":"e", "CustomEQHzValueInfo":[1,"b",{"c":2}], "CustomEQNameInfo":[5,{"Name":7}]}]})");
    // The entry as read from disk, kept to show that the loads below change none of its members.
    const Json::Value original = ReadJson(profilePath_)["Device"][0u];

    CKeyboardProfiledata kb;
    CMouseProfiledata mouse;
    CHs6533Profiledata hs;
    Prepare(kb);
    Prepare(mouse);
    Prepare(hs);
    // Any throw fails this one check, and each getter must fall back to its default. EQ values
    // come as ten numbers: the string EQHzValueInfo and the element "b" each give ten zeros. For
    // names, 5 is not an object and gives "", while {"Name":7} gives the number as text, "7".
    ASSERT_NO_THROW({
        kb.LoadProfile(core::FromPath(profilePath_));
        mouse.LoadProfile(core::FromPath(profilePath_));
        hs.LoadProfile(core::FromPath(profilePath_));
        EXPECT_TRUE(kb.GetKeyAssignments().empty());
        EXPECT_EQ(kb.GetLightInfo(), LightInfo{});
        EXPECT_EQ(kb.GetAudioLightInfo(), AudioLightSettings{});
        EXPECT_TRUE(kb.GetLightList().empty());
        EXPECT_EQ(kb.GetCustomLightModeGroupIndex(), 0);
        EXPECT_EQ(kb.GetDualFunction(), DualFunctionSettings{});
        EXPECT_EQ(kb.GetSystemStages(), KeyboardSystemSettings{});
        EXPECT_TRUE(mouse.GetDPIStages().empty());
        EXPECT_EQ(mouse.GetStageActive(), 0);
        EXPECT_EQ(mouse.GetSystemStages(), MouseSystemSettings{});
        EXPECT_TRUE(mouse.GetCorrectInfo().empty());
        EXPECT_EQ(hs.GetSystemSetStages(), HeadsetSystemSet{});
        EXPECT_EQ(hs.GetEqValues(3), std::vector<int>(10, 0));
        EXPECT_EQ(hs.GetCustomEqValues(1), std::vector<int>(10, 0));
        EXPECT_EQ(hs.GetCustomEqNames(), (std::vector<CDuiString>{L"", L"7"}));
    });
    // Reading left the members of the wrong kind as they were.
    EXPECT_EQ(mouse.GetProfileDocument(), original);
    EXPECT_EQ(hs.GetProfileDocument(), original);

    // Setters replace what they cannot use, and the result saves and reads back.
    ASSERT_NO_THROW({
        kb.SetLightColorInfo(std::vector<LedColor>{{1, 2, 3, 4}}, 0);
        kb.SetSystemStages(KeyboardSystemSettings{1, 2, 3, 4, 5, 6});
        mouse.SetDPIStages({DpiStage{1, 0, 800, 800, 1, 2, 3}});
        mouse.SetSystemStages(MouseSystemSettings{1, 2, 3, 4, 5, 6});
        hs.SetEqValue(3, std::vector<int>(10, 4));
    });
    // The setters must overwrite members of the wrong kind they need, such as the object
    // LightColorInfo or the string SystemStages, after which the getters read back what was set.
    EXPECT_EQ(kb.GetLightColorInfo(0, 1)[0], (LedColor{1, 2, 3, 4}));
    EXPECT_EQ(mouse.GetSystemStages(), (MouseSystemSettings{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(hs.GetEqValues(3), std::vector<int>(10, 4));
}

TEST_F(ProfileTest, KeyListPackingAndPartialWrites) {
    WriteBytes(profilePath_, R"({"Device":[{"KeyList":[
        {"Assignment":7406341,"DefaultAssignment":2097193,"Macro_guid":"g"},
        {"Assignment":4278452479,"DefaultAssignment":1},
        {"Assignment":0},{"Assignment":0},{"Assignment":0,"DefaultAssignment":9}]}]})");
    CBasicProfiledata data;
    Prepare(data);
    data.LoadProfile(core::FromPath(profilePath_));
    std::vector<KeyAssignmentEntry> keys = data.GetKeyAssignments();
    ASSERT_EQ(keys.size(), 5u);
    // 7406341 is 0x710305, which unpacks to Type 0x71, Value1 3 and Value2 5, one byte each from
    // bits 16 to 23, 8 to 15 and 0 to 7; the default 2097193 is 0x200029.
    EXPECT_EQ(keys[0].Current.Type, 0x71);
    EXPECT_EQ(keys[0].Current.Value1, 3);
    EXPECT_EQ(keys[0].Current.Value2, 5);
    EXPECT_EQ(keys[0].Default.Pack(), 0x200029);
    EXPECT_EQ(keys[1].Current.Pack(), 0x0400FF);  // 0xFF0400FF: bits above 23 dropped
    // KeyIndex is the key's position in the list, set for both its current and default assignment.
    EXPECT_EQ(keys[4].Current.KeyIndex, 4);
    EXPECT_EQ(keys[4].Default.KeyIndex, 4);

    // Three entries onto five: only "Assignment" of 0..2 changes.
    std::vector<KeyAssignmentEntry> three(3);
    // Current values are 0x200004, 0x200005 and 0x200006 for keys 0 to 2.
    for (int i = 0; i < 3; ++i) {
        three[i].Current = KeyAssignment::Unpack(0x200004 + i);
        three[i].Default = KeyAssignment::Unpack(0x999999);  // never written
    }
    // Elements 3 and 4, and members of 0 to 2 other than "Assignment" such as Macro_guid and
    // DefaultAssignment, keep their values; the cache then holds exactly the vector given.
    data.SetKeyAssignments(three);
    const Json::Value& list = data.GetProfileDocument()["KeyList"];
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0u]["Assignment"].asInt(), 0x200004);
    EXPECT_EQ(list[0u]["DefaultAssignment"].asInt(), 0x200029);
    EXPECT_EQ(list[0u]["Macro_guid"].asString(), "g");
    EXPECT_EQ(list[2u]["Assignment"].asInt(), 0x200006);
    EXPECT_EQ(list[4u]["DefaultAssignment"].asInt(), 9);
    EXPECT_EQ(data.CachedKeyList(), three);

    // Seven entries grow the array; the new elements hold only "Assignment".
    std::vector<KeyAssignmentEntry> seven(7);
    // 0xA01B00 equals 10492672, the value element 6 must hold; element 4 keeps its
    // DefaultAssignment of 9.
    seven[6].Current = KeyAssignment::Unpack(0xA01B00);
    data.SetKeyAssignments(seven);
    const Json::Value& grown = data.GetProfileDocument()["KeyList"];
    ASSERT_EQ(grown.size(), 7u);
    EXPECT_EQ(grown[6u], Parse(R"({"Assignment":10492672})"));
    EXPECT_EQ(grown[4u]["DefaultAssignment"].asInt(), 9);
}

TEST(MacroLinks, ExportAndImportTable) {
    // One key in Device[0]'s KeyList, with default 0x200004, the value a key falls back to when
    // its macro is gone.
    auto makeDoc = [](int assignment, const char* guid) {
        Json::Value doc;
        Json::Value key;
        key["Assignment"] = assignment;
        key["DefaultAssignment"] = 0x200004;
        if (guid) {
            key["Macro_guid"] = guid;
        }
        doc["Device"][0u]["KeyList"].append(key);
        return doc;
    };
    // Export with [A, B].
    Json::Value doc = makeDoc(0x700100, nullptr);
    // Value1 in 0x700100 is 1, so the key stores "B", the Guid at index 1 of [A, B].
    StoreMacroGuids(doc, std::vector<std::string>{"A", "B"});
    EXPECT_EQ(doc["Device"][0u]["KeyList"][0u]["Macro_guid"].asString(), "B");
    doc = makeDoc(0x700500, nullptr);
    // Index 5 is past the two-entry list, so no Guid is stored; the list may also be wide strings.
    StoreMacroGuids(doc, std::vector<CDuiString>{L"A", L"B"});
    EXPECT_FALSE(doc["Device"][0u]["KeyList"][0u].isMember("Macro_guid"));
    doc = makeDoc(0x720100, nullptr);
    // Type 0x72 is not a macro link, so nothing is stored.
    StoreMacroGuids(doc, std::vector<std::string>{"A", "B"});
    EXPECT_FALSE(doc["Device"][0u]["KeyList"][0u].isMember("Macro_guid"));

    struct Case {
        int assignment;
        std::vector<std::string> guids;
        bool unchanged;
        int after;
    };
    // unchanged is the return value of RestoreMacroIndexes, true when the key needed no change.
    const Case cases[] = {
        {0x700107, {"B", "A"}, false, 0x700007},  // moved: index follows the Guid
        {0x700107, {"A", "B"}, true, 0x700107},   // same place
        {0x710107, {"C"}, false, 0x200004},       // gone: the default assignment
        {0x720107, {"C"}, true, 0x720107},        // recoil keys are not macro links
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.assignment);
        // Each key starts with index 1 in Value1 and Guid "B"; restoring looks "B" up in the new
        // list and rewrites the index, or falls back to the default when it is gone, always
        // keeping Macro_guid.
        Json::Value d = makeDoc(c.assignment, "B");
        EXPECT_EQ(RestoreMacroIndexes(d, c.guids), c.unchanged);
        EXPECT_EQ(d["Device"][0u]["KeyList"][0u]["Assignment"].asInt(), c.after);
        EXPECT_EQ(d["Device"][0u]["KeyList"][0u]["Macro_guid"].asString(), "B");
    }

    // A Guid found beyond index 255 cannot be stored in the value byte: treated as gone.
    std::vector<std::string> many(300, "x");
    // Puts "B" at index 280 among 299 other entries.
    many[280] = "B";
    Json::Value far = makeDoc(0x700107, "B");
    EXPECT_FALSE(RestoreMacroIndexes(far, many));
    EXPECT_EQ(far["Device"][0u]["KeyList"][0u]["Assignment"].asInt(), 0x200004);

    // Keys without a Guid, and documents without a key list, are left alone.
    Json::Value noGuid = makeDoc(0x700107, nullptr);
    // True here means nothing changed.
    EXPECT_TRUE(RestoreMacroIndexes(noGuid, std::vector<std::string>{"Z"}));
    Json::Value odd = Parse(R"({"Device":"x"})");
    EXPECT_TRUE(RestoreMacroIndexes(odd, std::vector<std::string>{"Z"}));
    // A Device member that is not an array is left alone on export as well.
    StoreMacroGuids(odd, std::vector<std::string>{"Z"});
    EXPECT_EQ(odd, Parse(R"({"Device":"x"})"));
}

class LightSequenceTest : public ProfileTest {
protected:
    void SetUp() override {
        ProfileTest::SetUp();
        // One row per mode for device 0: mode 0 names a real sequence, and modes 1 to 4 cover a
        // missing Guid, a parent step, a subfolder and a missing file.
        configPath_ = modelDir_ / "orvik_light.config";
        WriteBytes(configPath_, R"({"LightInfo":[[{"LightName":"a","Guid":"seq_a"},
                                                  {"LightName":"no guid"},
                                                  {"LightName":"up","Guid":"../escape"},
                                                  {"LightName":"slash","Guid":"sub/seq_a"},
                                                  {"LightName":"gone","Guid":"seq_missing"}]]})");
        WriteBytes(modelDir_ / "seq_a.light", R"({"LEDEffectList":[
            {"LEDREGMode":1,"LEDBrightness":4,"LEDSpeed":2,"LEDDirection":2,"LEDMultiColor":1,
             "red":255,"green":10,"blue":300,"Time":1500,"Cyle":3},
            {"LEDREGMode":2}]})");
        // These two files exist so the unsafe names would find something if followed, which makes
        // an empty result meaningful.
        WriteBytes(modelDir_ / "sub" / "seq_a.light", R"({"LEDEffectList":[{}]})");
        WriteBytes(env_.Root() / "data" / "escape.light", R"({"LEDEffectList":[{}]})");
        // The config path is set but not loaded, so tests load it themselves; the profile load
        // gives the factory entry.
        Prepare(data_);
        data_.SetConfigPath(core::FromPath(configPath_));
        data_.LoadProfile(core::FromPath(profilePath_));
    }

    // SelectItem picks the row of the light configuration whose sequence is loaded.
    std::vector<LightSequenceStep> ForMode(BYTE mode) {
        LightInfo li{};
        li.SelectItem = mode;
        data_.SetLightInfo(li);
        return data_.LoadLightSequence();
    }

    fs::path configPath_;
    CBasicProfiledata data_;
};

TEST_F(LightSequenceTest, NeedsTheLightConfiguration) {
    EXPECT_TRUE(ForMode(0).empty());  // not loaded yet
    // An absent config still leaves no sequence.
    data_.LoadLightInfoFile(core::FromPath(modelDir_ / "absent.config"));
    EXPECT_TRUE(ForMode(0).empty());
}

TEST_F(LightSequenceTest, ReadsTheStepsFromTheModelFolderWhateverTheCurrentFolder) {
    fs::path cwd = fs::current_path();
    // Shows the sequence file is found beside the config rather than through a relative path; the
    // folder is restored before the asserts so a failing check does not leave it changed.
    fs::current_path(env_.Root());  // somewhere without sequence files
    data_.LoadLightInfoFile(data_.GetConfigPath());
    std::vector<LightSequenceStep> steps = ForMode(0);
    fs::current_path(cwd);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].light.SelectItem, 1);
    EXPECT_EQ(steps[0].light.Light, 4);
    EXPECT_EQ(steps[0].light.Speed, 2);
    EXPECT_EQ(steps[0].light.Fx, 2);  // an integer here, unlike the light list
    EXPECT_EQ(steps[0].light.MultiColor, 1);
    // blue 300 does not fit a byte and arrives as 300 - 256 = 44.
    EXPECT_EQ(steps[0].light.Blue, 44);
    EXPECT_EQ(steps[0].time, 1500);
    EXPECT_EQ(steps[0].cycle, 3);
    EXPECT_EQ(steps[1].light.SelectItem, 2);
    // A step with only LEDREGMode reads zero for its time.
    EXPECT_EQ(steps[1].time, 0);
    // The loaded steps are also kept in the object's cache.
    EXPECT_EQ(data_.CachedLightSequence(), steps);
}

TEST_F(LightSequenceTest, MissingOrUnsafeNamesGiveNoSequence) {
    data_.LoadLightInfoFile(data_.GetConfigPath());
    EXPECT_TRUE(ForMode(1).empty());  // no "Guid"
    EXPECT_TRUE(ForMode(2).empty());  // "../escape" would leave the folder
    EXPECT_TRUE(ForMode(3).empty());  // "sub/seq_a" names another folder
    EXPECT_TRUE(ForMode(4).empty());  // file missing
    EXPECT_TRUE(ForMode(5).empty());  // mode beyond the list
    EXPECT_TRUE(ForMode(255).empty());
    // The config has rows only for device 0, so index 1 finds no entry.
    data_.SetDeviceIndex(1);  // no entry for this device
    EXPECT_TRUE(ForMode(0).empty());
}

}  // namespace
