/*
 * Tests the JSON file layer and its text helpers with Google Test. Values are written to disk in
 * styled form and read back with a result state and a debug log. Writes are refused when the
 * reader would reject the text or the target cannot be replaced. File tests run under a fresh
 * temporary root from the JsonFileTest fixture, seed raw bytes with WriteBytes, inspect results
 * with ReadBytes, and capture log output with DebugCapture. FileStamp values pass from
 * WriteJsonFileAt or ReadJsonFileAt into Unchanged, which must notice rewrites, renames, time
 * changes and removal. The remaining tables check how the string, UTF-8, number, macro-event and
 * LED-list helpers clamp, wrap or default on wrong input.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "link/JsonFileUtil.h"
#include "link/JsonHelpers.h"
#include "platform/core/Debug.h"
#include "platform/core/Paths.h"
#include "tests/support/DebugCapture.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

// Writes the bytes exactly as given, in binary mode, replacing any old content. A std::string
// built with an explicit length keeps embedded zero bytes, which the damaged-file cases rely on.
void WriteBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

// Returns the whole file as raw bytes, so tests can compare exact layout, including line ends and
// indentation.
std::string ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using testenv::DebugCapture;

// Google Test builds a new fixture for each test, so every test gets its own TempXdg root and an
// empty data folder to work in.
class JsonFileTest : public ::testing::Test {
protected:
    fs::path Dir() const { return env_.Root() / "data"; }
    // Converts a filesystem path to the wide-string form that the CDuiString-based API
    // (WriteJsonFile, ReadJsonFile, readjsonFile) takes.
    CDuiString W(const fs::path& p) const { return core::FromPath(p); }
    testenv::TempXdg env_;
};

TEST_F(JsonFileTest, WriteThenReadGivesEqualValueInStyledForm) {
    Json::Value v(Json::objectValue);
    v["b"] = 2;
    v["a"]["list"].append(1);
    v["a"]["list"].append("zwei");
    v["a"]["name"] = "Profil ü 配置";
    v["neg"] = -7;
    v["flag"] = true;
    v["nothing"] = Json::Value();
    fs::path file = Dir() / "x.json";

    ASSERT_TRUE(CJsonFileUtil::WriteJsonFile(W(file), v));
    std::string text = ReadBytes(file);
    // Styled: members sorted, three-space indentation, one extra line end after the writer's own.
    EXPECT_EQ(text, CJsonFileUtil::StyledText(v) + "\n");
    // Because members are sorted, "a" comes before "b" even though "b" was set first, and it is
    // indented by three spaces.
    EXPECT_EQ(text.substr(0, 8), "{\n   \"a\"");
    // The closing brace is followed by the writer's own line end and then the extra one.
    EXPECT_EQ(text.substr(text.size() - 3), "}\n\n");
    EXPECT_EQ(CJsonFileUtil::ReadJsonFile(W(file)), v);
}

TEST_F(JsonFileTest, FailedWriteIsReportedAndOldFileSurvives) {
    fs::path file = Dir() / "keep.json";
    WriteBytes(file, "{\"old\":1}");
    // The target's folder cannot hold the temporary file: a plain file stands where a folder
    // should be.
    fs::path blocker = Dir() / "notadir";
    // Writing "notadir/f.json" must fail because "notadir" is a regular file, not a folder.
    WriteBytes(blocker, "x");
    EXPECT_FALSE(CJsonFileUtil::WriteJsonFile(W(blocker / "f.json"), Json::Value(1)));

    // Replacing a file with a folder's name fails too, and the old content stays.
    fs::create_directories(Dir() / "adir");
    EXPECT_FALSE(CJsonFileUtil::WriteJsonFile(W(Dir() / "adir"), Json::Value(1)));
    EXPECT_TRUE(fs::is_directory(Dir() / "adir"));
    EXPECT_EQ(ReadBytes(file), "{\"old\":1}");
    // A failed write must leave no temporary file behind in the data folder.
    for (auto& e : fs::directory_iterator(Dir())) {
        EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();
    }
}

TEST_F(JsonFileTest, NothingIsWrittenThatTheReaderWouldRefuse) {
    // Deep nesting makes the written form (three spaces of indentation per level) far larger than
    // the value's compact text.
    const std::string nest = std::string(420, '[') + "1" + std::string(420, ']');
    // Each nest is 841 characters of compact text, and 130 copies are joined into one array. The
    // styled form indents every one of the 420 levels, so its size grows roughly with the square
    // of the depth.
    std::string deep = "[" + nest;
    for (int i = 1; i < 130; ++i) {
        deep += "," + nest;
    }
    deep += "]";
    Json::Value tooLarge;
    ASSERT_TRUE(CJsonFileUtil::ParseText(deep, tooLarge));
    Json::Value infinite(Json::objectValue);
    infinite["Rate"] = std::numeric_limits<double>::infinity();
    Json::Value negativeInfinite(Json::objectValue);
    negativeInfinite["x"]["Rate"].append(-std::numeric_limits<double>::infinity());

    fs::path file = Dir() / "keep.json";
    // Each of the three values is refused: one because its written text is too large, and two
    // because they hold an infinity that JSON text cannot express.
    for (const Json::Value* value : {&tooLarge, &infinite, &negativeInfinite}) {
        WriteBytes(file, "{\"old\":1}");
        DebugCapture debug;
        CJsonFileUtil::FileStamp stamp;
        // The stamp starts out as known so the test can see that a refused write resets it to
        // unknown.
        stamp.known = true;
        EXPECT_FALSE(CJsonFileUtil::WriteJsonFileAt(file, *value, &stamp));
        EXPECT_FALSE(stamp.known);
        EXPECT_EQ(ReadBytes(file), "{\"old\":1}");
        EXPECT_NE(debug.Text().find("WriteJsonFile refused: " + file.string()), std::string::npos);
        std::string text = "x";
        // FileText produces the text that would be written. On refusal it must also clear its
        // output, which is why text starts as "x".
        EXPECT_FALSE(CJsonFileUtil::FileText(file, *value, text));
        EXPECT_TRUE(text.empty());
    }
    // Only the target file may remain after the refused writes, so no temporary file was left
    // behind.
    for (auto& e : fs::directory_iterator(Dir())) {
        EXPECT_EQ(e.path(), file);
    }

    // The same characters in a text, or a large finite number, are no reason to refuse.
    Json::Value fine(Json::objectValue);
    fine["text"] = "1e+9999";
    fine["large"] = 1e308;
    ASSERT_TRUE(CJsonFileUtil::WriteJsonFileAt(file, fine));
    EXPECT_EQ(CJsonFileUtil::ReadJsonFile(W(file)), fine);
}

TEST_F(JsonFileTest, AStampTellsWhetherAnythingChangedTheFile) {
    fs::path file = Dir() / "p.json";
    Json::Value v(Json::objectValue);
    v["name"] = "Mine1";
    CJsonFileUtil::FileStamp written;
    ASSERT_TRUE(CJsonFileUtil::WriteJsonFileAt(file, v, &written));
    ASSERT_TRUE(written.known);
    const std::string text = ReadBytes(file);
    // Right after a write, the file matches the stamp that the write returned.
    EXPECT_TRUE(CJsonFileUtil::Unchanged(file, written));

    // A read gives the same stamp as the write.
    CJsonFileUtil::ReadState state;
    CJsonFileUtil::FileStamp read;
    EXPECT_EQ(CJsonFileUtil::ReadJsonFileAt(file, state, nullptr, &read), v);
    EXPECT_TRUE(read.known);
    // The inode, change time and hash that the reader records must agree with the writer's, so a
    // stamp from either call can be passed to Unchanged.
    EXPECT_EQ(read.inode, written.inode);
    EXPECT_EQ(read.changedNs, written.changedNs);
    EXPECT_EQ(read.hash, written.hash);
    EXPECT_TRUE(CJsonFileUtil::Unchanged(file, read));

    struct Case {
        const char* name;
        void (*change)(const fs::path& file, const std::string& text);
    };
    const Case cases[] = {
        {"rewritten in place, same size",
         [](const fs::path& f, const std::string& t) {
             std::string other = t;
             // "Them1" has the same length as "Mine1", so the size stays the same and only the
             // content differs.
             other.replace(other.find("Mine1"), 5, "Them1");
             WriteBytes(f, other);
         }},
        {"renamed over with the same bytes",
         [](const fs::path& f, const std::string& t) {
             fs::path tmp = f.parent_path() / "other.tmp";
             WriteBytes(tmp, t);
             // The rename swaps in a new inode while the bytes stay identical, so only the inode
             // can reveal the change.
             fs::rename(tmp, f);
         }},
        {"given other times",
         [](const fs::path& f, const std::string&) {
             // Sets both the access time and the modification time to a fixed old value (1000 s, 0
             // ns) without touching the content.
             const struct timespec times[2] = {{1000, 0}, {1000, 0}};
             ASSERT_EQ(utimensat(AT_FDCWD, f.c_str(), times, 0), 0);
         }},
        {"removed", [](const fs::path& f, const std::string&) { fs::remove(f); }},
        {"a folder in its place",
         [](const fs::path& f, const std::string&) {
             fs::remove(f);
             fs::create_directory(f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all is used because the folder case leaves a directory at this path, and
        // fs::remove alone would not handle every case.
        fs::remove_all(file);
        CJsonFileUtil::FileStamp stamp;
        ASSERT_TRUE(CJsonFileUtil::WriteJsonFileAt(file, v, &stamp));
        c.change(file, text);
        EXPECT_FALSE(CJsonFileUtil::Unchanged(file, stamp));
    }

    // While the times are recent, the bytes decide; once they are old, the times do. (A stamp
    // with another hash stands for a change that left size and times as they were.)
    fs::remove_all(file);
    CJsonFileUtil::FileStamp stamp;
    ASSERT_TRUE(CJsonFileUtil::WriteJsonFileAt(file, v, &stamp));
    // A stamp taken just after a write is marked recent, because the timestamps may not yet tell
    // later changes apart. In that case Unchanged also compares the hash.
    EXPECT_TRUE(stamp.recent);
    stamp.hash ^= 1;
    EXPECT_FALSE(CJsonFileUtil::Unchanged(file, stamp));
    stamp.recent = false;
    // Once the stamp is not recent, only size and times are compared, so the altered hash is
    // ignored and the file counts as unchanged.
    EXPECT_TRUE(CJsonFileUtil::Unchanged(file, stamp));
    // A default FileStamp is unknown, and Unchanged never reports an unknown stamp as unchanged.
    EXPECT_FALSE(CJsonFileUtil::Unchanged(file, stamp = CJsonFileUtil::FileStamp{}));
    // A stamp of a missing or unreadable file is unknown.
    EXPECT_TRUE(
        CJsonFileUtil::ReadJsonFileAt(Dir() / "none.json", state, nullptr, &stamp).isNull());
    EXPECT_FALSE(stamp.known);
}

TEST(MatchReadBack, TellsWhetherTheWrittenFormReadsBackTheSame) {
    // The reader is the judge: for every value, what the call answers must be whether parsing the
    // written text gives the value (as the call leaves it) again.
    auto object = [](const std::string& name, const Json::Value& member) {
        Json::Value v(Json::objectValue);
        v[name] = member;
        return v;
    };
    Json::Value nested(Json::arrayValue);
    // append returns the appended element, so the object is placed inside the inner empty array,
    // two levels below the top.
    nested.append(Json::Value(Json::arrayValue)).append(object("k", std::string("\xc3\x28")));
    const struct {
        const char* name;
        Json::Value value;
        bool same;
    } cases[] = {
        {"plain", object("a", 1), true},
        {"unsigned in the signed range", object("a", Json::Value(7u)), true},
        {"unsigned beyond the signed range", object("a", Json::Value(Json::UInt64{1} << 63)), true},
        {"UTF-8 text and names", object("ü", "配置 ü"), true},
        {"a zero character in a text", object("a", std::string("x\0y", 3)), true},
        {"a real", object("a", 0.1), true},
        {"text that is not UTF-8", object("a", std::string("M\x8e")), false},
        {"an encoded surrogate", object("a", std::string("\xed\xa0\x80")), false},
        {"a name that is not UTF-8", object(std::string("\xff"), 1), false},
        {"a zero character in a name", object(std::string("a\0b", 3), 1), false},
        {"not a number", object("a", std::numeric_limits<double>::quiet_NaN()), false},
        {"deep inside", nested, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json::Value v = c.value;
        EXPECT_EQ(CJsonFileUtil::MatchReadBack(v), c.same);
        Json::Value back;
        // StyledText must always produce text that parses. The only question is whether the parsed
        // value equals the original.
        ASSERT_TRUE(CJsonFileUtil::ParseText(CJsonFileUtil::StyledText(v), back));
        EXPECT_EQ(back == v, c.same);
    }
}

TEST_F(JsonFileTest, DamagedAndMissingFilesReadAsNullWithTheirDiagnostics) {
    struct Case {
        const char* name;
        std::string bytes;  // empty name of bytes: file not created
        bool create;
        CJsonFileUtil::ReadState state;
        bool parseMessage;
    };
    // A nesting depth of 100000 must be rejected as unparsable rather than overflow the parser;
    // ASSERT_NO_THROW below checks that no exception escapes.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const Case cases[] = {
        {"missing", "", false, CJsonFileUtil::ReadState::Missing, false},
        {"empty", "", true, CJsonFileUtil::ReadState::Unreadable, false},
        {"letters", "abc", true, CJsonFileUtil::ReadState::Unparsable, true},
        {"truncated", "{\"Device\":[{\"LightInfo\":{\"Red\":1", true,
         CJsonFileUtil::ReadState::Unparsable, true},
        {"zero_first", std::string("\0{\"a\":1}", 8), true, CJsonFileUtil::ReadState::Unreadable,
         false},
        {"zero_inside", std::string("{\"a\":\0 1}", 9), true, CJsonFileUtil::ReadState::Unparsable,
         true},
        {"deep", deep, true, CJsonFileUtil::ReadState::Unparsable, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path file = Dir() / (std::string(c.name) + ".json");
        if (c.create) {
            WriteBytes(file, c.bytes);
        }
        DebugCapture debug;
        // The state starts as Ok so the test can see that the read overwrote it in every case.
        CJsonFileUtil::ReadState state = CJsonFileUtil::ReadState::Ok;
        Json::Value v;
        ASSERT_NO_THROW(v = CJsonFileUtil::ReadJsonFileAt(file, state));
        EXPECT_TRUE(v.isNull());
        EXPECT_EQ(state, c.state);
        // Every failure logs an error-code line that includes the file path. The parse message
        // appears only for files that were read but failed to parse.
        EXPECT_NE(debug.Text().find("readjsonFile 错误码：："), std::string::npos);
        EXPECT_NE(debug.Text().find(file.string()), std::string::npos);
        EXPECT_EQ(debug.Text().find("json 格式有误，无法解析出json对象\r\n") != std::string::npos,
                  c.parseMessage);
        // The wide-string ReadJsonFile wrapper must give null for the same inputs.
        EXPECT_TRUE(CJsonFileUtil::ReadJsonFile(W(file)).isNull());
    }
}

TEST_F(JsonFileTest, NamedPipesAndFoldersAreUnreadableWithoutWaitingForAWriter) {
    // Opening a pipe for reading waits for a writer that never comes; such a name (an import, a
    // hand-made file) must be refused at once, and left as it is.
    fs::path pipe = Dir() / "pipe.json";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    fs::create_directories(Dir() / "folder.json");
    for (const fs::path& p : {pipe, Dir() / "folder.json"}) {
        SCOPED_TRACE(p.string());
        CJsonFileUtil::ReadState state = CJsonFileUtil::ReadState::Ok;
        EXPECT_TRUE(CJsonFileUtil::ReadJsonFileAt(p, state).isNull());
        EXPECT_EQ(state, CJsonFileUtil::ReadState::Unreadable);
        // readjsonFile returns an empty string for a pipe or a folder, without blocking on the
        // pipe.
        EXPECT_EQ(CJsonFileUtil::readjsonFile(W(p)), "");
    }
    EXPECT_TRUE(fs::is_fifo(pipe));
}

TEST_F(JsonFileTest, AFileFarLargerThanAnyJsonFileIsUnreadableAndLeftAlone) {
    // A sparse file (a damaged disk, a crafted import) claims a size no read could hold.
    fs::path huge = Dir() / "huge.json";
    WriteBytes(huge, "{}");
    // A size of 2^41 bytes (2 TiB) creates a sparse file. The reader must refuse it by its size
    // instead of trying to allocate or read it.
    fs::resize_file(huge, std::uintmax_t{1} << 41);
    CJsonFileUtil::ReadState state = CJsonFileUtil::ReadState::Ok;
    Json::Value v;
    ASSERT_NO_THROW(v = CJsonFileUtil::ReadJsonFileAt(huge, state));
    EXPECT_TRUE(v.isNull());
    EXPECT_EQ(state, CJsonFileUtil::ReadState::Unreadable);
    EXPECT_EQ(CJsonFileUtil::readjsonFile(W(huge)), "");
    // The file's size is unchanged, so the reader did not truncate or rewrite it.
    EXPECT_EQ(fs::file_size(huge), std::uintmax_t{1} << 41);
}

TEST_F(JsonFileTest, TextEndsAtTheFirstZeroByteAndCommentsAreAllowed) {
    fs::path file = Dir() / "z.json";
    // The 25 bytes are 17 characters of text (an object, a line comment and a line end), then a
    // zero byte, then "garbage". Only the first 17 are returned.
    WriteBytes(file, std::string("{\"a\": 1} // note\n\0garbage", 25));
    EXPECT_EQ(CJsonFileUtil::readjsonFile(W(file)), "{\"a\": 1} // note\n");
    EXPECT_EQ(CJsonFileUtil::ReadJsonFile(W(file))["a"].asInt(), 1);

    DebugCapture debug;
    EXPECT_EQ(CJsonFileUtil::readjsonFile(W(Dir() / "none.json")), "");
    // A missing file logs the open error number, 2, after the error-code prefix.
    EXPECT_NE(debug.Text().find("readjsonFile 错误码：：2\n"), std::string::npos);
}

TEST(TimeStamp, HasTheStoredFormatAndIsUniqueWithinTheProcess) {
    const std::regex pattern(R"(\d{4}_\d{2}_\d{2}_\d{2}_\d{2}_\d{2}_\d{3})");
    std::set<std::string> seen;
    std::string last;
    // 3000 calls are more than a tight loop can spread over separate milliseconds, so the ids must
    // stay distinct even when calls fall in the same millisecond.
    for (int i = 0; i < 3000; ++i) {
        std::string id = CJsonFileUtil::MakeTimeStamp();
        ASSERT_TRUE(std::regex_match(id, pattern)) << id;
        ASSERT_TRUE(seen.insert(id).second) << "duplicate " << id;
        ASSERT_LT(last, id);  // same width fields: text order is time order
        last = id;
    }
}

TEST(TextHelpers, BlankStrings) {
    EXPECT_TRUE(IsBlankString(L""));
    EXPECT_TRUE(IsBlankString(L"  \t "));
    EXPECT_TRUE(IsBlankString(L"\r\n"));
    EXPECT_FALSE(IsBlankString(L" a "));
    EXPECT_FALSE(IsBlankString(L"名"));
}

TEST(TextHelpers, SplitIndexedNameTable) {
    struct Case {
        const wchar_t* name;
        bool ok;
        const wchar_t* prefix;
        int number;
    };
    // The prefix runs up to and including the last underscore. The number is parsed after optional
    // leading whitespace and a sign, stops at the first non-digit, defaults to 0 when there are no
    // digits, and clamps to the int range. With no underscore the call returns false and leaves
    // both outputs as they were.
    const Case cases[] = {
        {L"color_option_12", true, L"color_option_", 12},
        {L"key_", true, L"key_", 0},
        {L"light_7a", true, L"light_", 7},
        {L"a_b_3", true, L"a_b_", 3},
        {L"key_-1", true, L"key_", -1},
        {L"key_ +4", true, L"key_", 4},
        {L"key_99999999999", true, L"key_", 2147483647},
        {L"key_-99999999999", true, L"key_", -2147483647 - 1},
        {L"nounderscore", false, L"keep", 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << CDuiString(c.name).ToUtf8());
        CDuiString prefix = L"keep";
        int number = 42;
        EXPECT_EQ(SplitIndexedName(c.name, prefix, number), c.ok);
        EXPECT_EQ(prefix, c.prefix);
        EXPECT_EQ(number, c.number);
    }
}

TEST(TextHelpers, Utf8Conversions) {
    Json::Value v;
    EXPECT_EQ(JsonFromWide(v, L"Grüße 配置").asString(), "Grüße 配置");
    EXPECT_EQ(v.asString(), "Grüße 配置");
    EXPECT_EQ(JsonFromWide(CDuiString(L"ä")), "\xC3\xA4");
    EXPECT_EQ(JsonToDuiString("Grüße 配置"), L"Grüße 配置");
    EXPECT_EQ(Utf8ToCStringW("abc"), L"abc");
    EXPECT_EQ(Utf8ToCStringW(""), L"");
    EXPECT_EQ(Utf8ToCStringW(nullptr), L"");
    // A lone lead byte \xC3 is replaced by U+FFFD, and the rest of the text is kept.
    EXPECT_EQ(Utf8ToCStringW("bad \xC3 text"), L"bad \uFFFD text");
    // GetFileTitle strips folders at either separator and only the last extension, so "a.b.mac"
    // gives "a.b".
    EXPECT_EQ(CJsonFileUtil::GetFileTitle(L"C:\\data\\Profile One.Json"), L"Profile One");
    EXPECT_EQ(CJsonFileUtil::GetFileTitle(L"/home/u/a.b.mac"), L"a.b");
    EXPECT_EQ(CJsonFileUtil::GetFileTitle(L"plain"), L"plain");
}

// Builds an event in its stored form: the top bit 0x80 of Type marks a press, and the low seven
// bits carry the type.
MacroEvent Event(WORD delay, BYTE type, bool down, BYTE code) {
    MacroEvent e{};
    e.SetDelay(delay);
    e.Type = static_cast<BYTE>(type | (down ? 0x80 : 0));
    e.Code = code;
    return e;
}

TEST(MacroEventJson, WritesTheStoredForm) {
    Json::Value v;
    MacroEventToJson(Event(300, 10, true, 4), v);
    Json::Value expected;
    expected["Action"] = "down";
    expected["Button"] = 4;
    expected["Delay"] = 300;
    expected["Type"] = 10;
    EXPECT_EQ(v, expected);
    // Delay must be stored as an int, not as the string form that an editor may write.
    EXPECT_TRUE(v["Delay"].isInt());

    // The largest WORD delay and the largest type value with the press bit cleared are written
    // unchanged, and Action becomes "up".
    MacroEventToJson(Event(65535, 0x7F, false, 255), v);
    EXPECT_EQ(v["Action"].asString(), "up");
    EXPECT_EQ(v["Delay"].asInt(), 65535);
    EXPECT_EQ(v["Type"].asInt(), 0x7F);
}

TEST(MacroEventJson, ReadTable) {
    struct Case {
        const char* json;
        WORD delay;
        BYTE type;  // with the press bit
        BYTE code;
    };
    // Delays clamp to 0..65535 whether given as a number or as a string, and fractions are
    // truncated (250.9 gives 250). The press bit is set only for the exact text "down", so "Down"
    // gives 0x0A.
    const Case cases[] = {
        {R"({"Action":"down","Button":4,"Delay":300,"Type":10})", 300, 0x8A, 4},
        {R"({"Action":"down","Button":4,"Delay":"300","Type":10})", 300, 0x8A, 4},
        {R"({"Action":"Down","Button":4,"Delay":"300","Type":10})", 300, 0x0A, 4},
        {R"({"Action":"up","Button":1,"Delay":70000,"Type":3})", 65535, 0x03, 1},
        {R"({"Action":"up","Button":1,"Delay":"70000","Type":3})", 65535, 0x03, 1},
        {R"({"Action":"up","Button":1,"Delay":-5,"Type":3})", 0, 0x03, 1},
        {R"({"Action":"up","Button":1,"Delay":"-5","Type":3})", 0, 0x03, 1},
        {R"({"Action":"up","Button":1,"Delay":"99999999999999999999999","Type":3})", 65535, 0x03,
         1},
        {R"({"Action":"up","Button":1,"Delay":" 25ms","Type":3})", 25, 0x03, 1},
        {R"({"Action":"up","Button":1,"Delay":250.9,"Type":3})", 250, 0x03, 1},
        // Numbers beyond any integer type still clamp to the top, not wrap to no delay.
        {R"({"Action":"up","Button":1,"Delay":18446744073709551615,"Type":3})", 65535, 0x03, 1},
        {R"({"Action":"up","Button":1,"Delay":1e300,"Type":3})", 65535, 0x03, 1},
        {R"({"Action":"up","Button":1,"Delay":-1e300,"Type":3})", 0, 0x03, 1},
        {R"({})", 0, 0, 0},
        {R"({"Action":"down"})", 0, 0x80, 0},
        // Wrong kinds read as their defaults.
        {R"({"Action":5,"Button":"x","Delay":[1],"Type":{}})", 0, 0, 0},
        {R"({"Action":"up","Button":260,"Delay":true,"Type":138})", 1, 0x0A, 4},
        {R"([1,2,3])", 0, 0, 0},
        {R"("text")", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        Json::Value v;
        ASSERT_TRUE(CJsonFileUtil::ParseText(c.json, v));
        // Every field starts as 0xEE, so each case shows that all fields are overwritten,
        // including those read as defaults.
        MacroEvent e{0xEE, 0xEE, 0xEE, 0xEE};
        // MacroEventFromJson returns true even for non-object input, which simply reads as all
        // defaults.
        ASSERT_NO_THROW(EXPECT_TRUE(MacroEventFromJson(v, e)));
        EXPECT_EQ(e.Delay(), c.delay);
        EXPECT_EQ(e.Type, c.type);
        EXPECT_EQ(e.Code, c.code);
    }
}

TEST(MacroEventJson, RoundTripsEveryEdge) {
    for (WORD delay : {0, 1, 255, 256, 300, 65535}) {
        for (BYTE type : {0, 1, 10, 0x7F}) {
            for (bool down : {false, true}) {
                // The code is derived from the delay's low byte, so the round trip also covers a
                // range of code values.
                MacroEvent e = Event(delay, type, down, static_cast<BYTE>(delay & 0xFF));
                Json::Value v;
                MacroEventToJson(e, v);
                MacroEvent back{};
                MacroEventFromJson(v, back);
                EXPECT_EQ(back, e);
                // The editor's string form reads the same.
                v["Delay"] = std::to_string(delay);
                MacroEventFromJson(v, back);
                EXPECT_EQ(back, e);
            }
        }
    }
}

TEST(JsonHelpers, WrongKindsReadAsDefaultsWithoutThrowing) {
    Json::Value v;
    ASSERT_TRUE(CJsonFileUtil::ParseText(
        R"({"i":5,"neg":-3,"big":4294967296,"real":7.9,"b":true,"s":"12","a":[1],"o":{"x":1},"n":null,
            "huge":1e300})",
        v));
    EXPECT_EQ(jsonx::ToInt(v["i"]), 5);
    EXPECT_EQ(jsonx::ToInt(v["neg"]), -3);
    EXPECT_EQ(jsonx::ToInt64(v["big"]), 4294967296LL);
    // 4294967296 is 2^32, whose low 32 bits are all zero.
    EXPECT_EQ(jsonx::ToInt(v["big"]), 0);  // low 32 bits
    EXPECT_EQ(jsonx::ToInt(v["real"]), 7);
    EXPECT_EQ(jsonx::ToInt(v["b"]), 1);
    // Strings, arrays, objects, and reals too large for an int give the supplied default instead
    // of throwing. Null gives 0.
    EXPECT_EQ(jsonx::ToInt(v["s"], -1), -1);
    EXPECT_EQ(jsonx::ToInt(v["a"], -1), -1);
    EXPECT_EQ(jsonx::ToInt(v["o"], -1), -1);
    EXPECT_EQ(jsonx::ToInt(v["n"]), 0);
    EXPECT_EQ(jsonx::ToInt(v["huge"], -1), -1);
    // Conversions to smaller types wrap instead of clamping: -3 becomes 256 - 3 = 253, and 70000
    // becomes 70000 - 65536 = 4464.
    EXPECT_EQ(jsonx::ToByte(v["neg"]), 253);
    EXPECT_EQ(jsonx::ToWord(Json::Value(70000)), 4464);
    EXPECT_TRUE(jsonx::ToBool(v["i"]));
    EXPECT_FALSE(jsonx::ToBool(v["s"]));
    EXPECT_EQ(jsonx::ToString(v["s"]), "12");
    EXPECT_EQ(jsonx::ToString(v["i"]), "5");
    EXPECT_EQ(jsonx::ToString(v["a"], "d"), "d");
    EXPECT_EQ(jsonx::ToString(v["n"]), "");

    // Lookups on values that are no object or array give null and change nothing.
    Json::Value text("abc");
    EXPECT_TRUE(jsonx::Get(text, "k").isNull());
    EXPECT_TRUE(jsonx::At(text, 3).isNull());
    // Touch on a non-object returns null and, unlike operator[], does not turn the value into an
    // object.
    EXPECT_TRUE(jsonx::Touch(text, "k").isNull());
    EXPECT_EQ(text, Json::Value("abc"));
    EXPECT_TRUE(jsonx::At(v["a"], 5).isNull());
    EXPECT_EQ(v["a"].size(), 1u);

    // Touch adds the absent key as null, the way the documents are read.
    Json::Value obj(Json::objectValue);
    EXPECT_TRUE(jsonx::Touch(obj, "k").isNull());
    EXPECT_TRUE(obj.isMember("k"));
}

TEST(LedEffectList, FillsPresentFlagsAndGrowsTheOutput) {
    Json::Value list;
    ASSERT_TRUE(CJsonFileUtil::ParseText(
        R"([{"LEDREGMode":2,"red":255,"LEDDirection":2,"LEDMultiColor":5,"green":300},null])",
        list));
    // The output starts with two entries and count is 3, so the call must append a third.
    std::vector<LightInfo> out;  // shorter than the count
    LightInfo keep{};
    keep.Ret3 = 9;
    keep.Red = 7;
    keep.Present = 1;
    out.push_back(keep);
    out.push_back(keep);
    ASSERT_TRUE(ParseLedEffectList(list, out, 3));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].SelectItem, 2);
    EXPECT_EQ(out[0].Red, 255);
    // Green 300 wraps to 44 (300 - 256). Direction 2 and multi-color 5 are stored as 1, so Fx and
    // MultiColor hold 0 or 1.
    EXPECT_EQ(out[0].Green, 44);
    EXPECT_EQ(out[0].Fx, 1);
    EXPECT_EQ(out[0].MultiColor, 1);
    EXPECT_EQ(out[0].Present, 1);
    EXPECT_EQ(out[0].Ret3, 9);  // not a light-list field: kept
    // A null list entry resets every light-list field to 0, including Present, while fields
    // outside the list, such as Ret3, keep their old values.
    EXPECT_EQ(out[1].Red, 0);
    EXPECT_EQ(out[1].Present, 0);
    EXPECT_EQ(out[1].Ret3, 9);
    EXPECT_EQ(out[2], LightInfo{});  // past the array's end: as null

    // A list of the wrong kind reads as all-null; a negative count does nothing.
    std::vector<LightInfo> none;
    // A negative count still returns true and leaves the output unchanged.
    EXPECT_TRUE(ParseLedEffectList(Json::Value("x"), none, -4));
    EXPECT_TRUE(none.empty());
}

}  // namespace
