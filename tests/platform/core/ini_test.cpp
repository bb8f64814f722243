/*
 * Tests core::IniFile and core::WriteIniValue. They cover saving and loading through a file,
 * parsing text written by other editors, and case-insensitive lookup of sections and keys. They
 * also check that an entry which would not read back as itself is refused. The WriteIniValue tests
 * check that one value is merged into the existing file, and that a file which cannot be read is
 * left as it was. Every test that touches disk works under its own testenv::TempXdg root.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/core/FileIo.h"
#include "platform/core/Ini.h"
#include "tests/support/TestEnv.h"

namespace {

namespace fs = std::filesystem;

TEST(IniFile, RoundTripThroughTheFile) {
    testenv::TempXdg xdg;
    fs::path p = xdg.Root() / "main.ini";
    {
        // The inner scope ends the writing object before a second one loads the file, so every
        // later check sees only what reached disk.
        core::IniFile ini(p);
        ASSERT_TRUE(ini.Load()) << "a missing file is an empty document";
        ini.Set(L"SKINIMAGE", L"FLAGS", L"1");
        ini.Set(L"SKINIMAGE", L"IMAGE", L"skin\\bg_\u547D.png");
        ini.Set(L"Profile", L"Current", L"2026_03_12_10_00_00_007");
        // Reading back "a=b=c" shows that only the first '=' on a line splits the key from the
        // value.
        ini.Set(L"Profile", L"Expr", L"a=b=c");
        ASSERT_TRUE(ini.Save());
    }
    core::IniFile back(p);
    ASSERT_TRUE(back.Load());
    EXPECT_EQ(back.Get(L"SKINIMAGE", L"FLAGS"), CDuiString(L"1"));
    EXPECT_EQ(back.Get(L"skinimage", L"image"), CDuiString(L"skin\\bg_\u547D.png"))
        << "sections and keys compare without case";
    EXPECT_EQ(back.Get(L"Profile", L"Expr"), CDuiString(L"a=b=c"));
    EXPECT_FALSE(back.Get(L"Profile", L"Missing").has_value());
    EXPECT_FALSE(back.Get(L"Missing", L"FLAGS").has_value());
    // Only Current and Expr were set in Profile, hence 2.
    EXPECT_EQ(back.Keys(L"Profile").size(), 2u);
    std::string text;
    ASSERT_TRUE(core::ReadWholeFile(p, text));
    // Serialize of the reloaded document must equal the saved bytes exactly, so Save writes
    // nothing beyond what Serialize gives.
    EXPECT_EQ(back.Serialize(), text) << "reading and writing again changes nothing";
}

// An entry that would not read back as itself is refused, not written: a line break in a value
// would otherwise add lines of its own (here setting another key), a key with '=' would split
// elsewhere, and a line that reads as a comment or a section would be lost.
TEST(IniFile, AnEntryThatIsNotOneLineIsNotSavedAndTheFileStaysAsItWas) {
    struct Case {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* value;
    };
    const Case cases[] = {
        {L"Settings", L"DisplayVersion", L"1.0\nLANGUAGE=7"},
        {L"Settings", L"Version\n[Other]\nx", L"1"},
        {L"Set\ntings", L"DisplayVersion", L"1"},
        {L"Settings", L"a=b", L"1"},
        {L"Settings", L"; note", L"1"},
        {L"Settings", L"#note", L"1"},
        {L"Settings", L"[Other]", L"]"},
    };
    testenv::TempXdg xdg;
    fs::path p = xdg.Root() / "settings.ini";
    // This one-key file is the baseline that every refused case below is compared against byte for
    // byte.
    ASSERT_TRUE(core::WriteIniValue(p, L"Settings", L"LANGUAGE", L"3"));
    std::string before;
    ASSERT_TRUE(core::ReadWholeFile(p, before));
    for (const Case& c : cases) {
        SCOPED_TRACE(CDuiString(c.key).ToUtf8());
        core::IniFile ini(p);
        ASSERT_TRUE(ini.Load());
        ini.Set(c.section, c.key, c.value);
        // Both the in-memory Save and the one-shot WriteIniValue must refuse the same entry.
        EXPECT_FALSE(ini.Save());
        EXPECT_FALSE(core::WriteIniValue(p, c.section, c.key, c.value));
        std::string after;
        ASSERT_TRUE(core::ReadWholeFile(p, after));
        EXPECT_EQ(after, before);
    }
    // What does read back as itself still saves.
    EXPECT_TRUE(core::WriteIniValue(p, L"Settings", L"Path", L"a;b#c[d]=e"));
    // A key starting with '[' whose line does not end in ']' is expected to save and read back as
    // an ordinary key.
    EXPECT_TRUE(core::WriteIniValue(p, L"Settings", L"[Open", L"1"));
    core::IniFile back(p);
    ASSERT_TRUE(back.Load());
    EXPECT_EQ(back.Get(L"Settings", L"LANGUAGE"), CDuiString(L"3"));
    EXPECT_EQ(back.Get(L"Settings", L"Path"), CDuiString(L"a;b#c[d]=e"));
    EXPECT_EQ(back.Get(L"Settings", L"[Open"), CDuiString(L"1"));
}

TEST(IniFile, ParsesWhatOtherEditorsWrite) {
    // The path is never loaded or saved here; Parse takes the text directly.
    core::IniFile ini("unused");
    // The input mixes a UTF-8 byte order mark, CRLF and LF endings, both comment styles, padding
    // around key and value, a line without '=', and a key and a section repeated in other cases.
    ini.Parse(
        "\xEF\xBB\xBF[First]\r\n"
        "; a comment\r\n"
        "# another\r\n"
        "  Key = spaced value  \r\n"
        "orphan line\r\n"
        "key=replaced\r\n"
        "[second]\n"
        "x=1\n"
        "[FIRST]\n"
        "more=2\n");
    EXPECT_EQ(ini.Get(L"First", L"Key"), CDuiString(L"replaced"))
        << "a repeated key keeps the last";
    EXPECT_EQ(ini.Get(L"First", L"more"), CDuiString(L"2")) << "a repeated section is merged";
    EXPECT_EQ(ini.Get(L"Second", L"X"), CDuiString(L"1"));
    EXPECT_EQ(ini.Keys(L"First").size(), 2u);
    // The output drops the mark, comments, padding and orphan line and uses LF. It keeps the first
    // spelling of the section and key but the last value.
    EXPECT_EQ(ini.Serialize(), "[First]\nKey=replaced\nmore=2\n[second]\nx=1\n");
    EXPECT_TRUE(ini.Remove(L"first", L"KEY"));
    // Remove matches without case and reports false once the key is gone.
    EXPECT_FALSE(ini.Remove(L"first", L"KEY"));
    EXPECT_EQ(ini.Serialize(), "[First]\nmore=2\n[second]\nx=1\n");
}

TEST(WriteIniValue, KeepsTheOtherValuesOfTheFile) {
    testenv::TempXdg xdg;
    fs::path p = xdg.Root() / "main.ini";
    ASSERT_TRUE(core::WriteIniValue(p, L"SKINIMAGE", L"FLAGS", L"1"));
    ASSERT_TRUE(core::WriteIniValue(p, L"SKINIMAGE", L"IMAGE", L"a.png"));
    // The third write replaces FLAGS where it stands, so it stays ahead of IMAGE.
    ASSERT_TRUE(core::WriteIniValue(p, L"SKINIMAGE", L"FLAGS", L"0"));
    std::string text;
    ASSERT_TRUE(core::ReadWholeFile(p, text));
    EXPECT_EQ(text, "[SKINIMAGE]\nFLAGS=0\nIMAGE=a.png\n");
}

TEST(WriteIniValue, DoesNotReplaceAFileItCannotRead) {
    testenv::TempXdg xdg;
    // Something unreadable where the file should be: it must not be swapped for a one-value file.
    fs::path p = xdg.Root() / "main.ini";
    // A directory at the file's path cannot be read as an INI file.
    fs::create_directories(p / "inside");
    EXPECT_FALSE(core::WriteIniValue(p, L"SKINIMAGE", L"FLAGS", L"1"));
    EXPECT_TRUE(fs::is_directory(p / "inside"));
    core::IniFile ini(p);
    // Load fails as well, so the directory is not treated like a missing file, which would load as
    // empty.
    EXPECT_FALSE(ini.Load());
}

TEST(WriteIniValue, KeepsAnUnreadableFileAsideBeforeWriting) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "permissions do not bind the super-user";
    }
    testenv::TempXdg xdg;
    fs::path p = xdg.Root() / "main.ini";
    ASSERT_TRUE(core::WriteIniValue(p, L"SKINIMAGE", L"IMAGE", L"a.png"));
    // Mode 0200 lets the owner write the file but not read it.
    chmod(p.c_str(), 0200);
    // The copy needs to read it too, so the file is left as it is and the write reports failure.
    EXPECT_FALSE(core::WriteIniValue(p, L"SKINIMAGE", L"FLAGS", L"1"));
    // Read permission is restored only so the content can be checked.
    chmod(p.c_str(), 0600);
    std::string text;
    ASSERT_TRUE(core::ReadWholeFile(p, text));
    EXPECT_EQ(text, "[SKINIMAGE]\nIMAGE=a.png\n");
}

}  // namespace
