#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include "platform/core/DuiString.h"

namespace {

struct Utf8Case {
    const char* name;
    std::string bytes;
    std::wstring wide;  // what the program shows
    bool valid;
};

// Text from files: well-formed UTF-8 decodes as it is; in ill-formed text each maximal subpart
// (the start of a well-formed sequence that breaks off, or else one byte) shows as one U+FFFD and
// everything around it stays. The wide form always writes back as well-formed UTF-8.
TEST(Utf8, EachIllFormedPartShowsAsOneReplacementAndTheRestStays) {
    const std::wstring r(1, L'\uFFFD');
    const Utf8Case cases[] = {
        {"ascii", "Key A", L"Key A", true},
        {"empty", "", L"", true},
        {"a zero byte", std::string("a\0b", 3), std::wstring(L"a\0b", 3), true},
        {"latin", "caf\xC3\xA9", L"caf\u00E9", true},
        {"cjk", "\xE5\x91\xBD\xE4\xBB\xA4", L"\u547D\u4EE4", true},
        {"thai", "\xE0\xB8\x81", L"\u0E01", true},
        {"four byte", "\xF0\x9F\x8E\xAE", std::wstring(1, static_cast<wchar_t>(0x1F3AE)), true},
        {"max code point", "\xF4\x8F\xBF\xBF", std::wstring(1, static_cast<wchar_t>(0x10FFFF)),
         true},
        {"one bad byte in a name",
         "Pro\xE9"
         "file 1",
         L"Pro" + r + L"file 1", false},
        {"one bad byte between characters", "\xE5\x91\xBD\xFF\xE4\xBB\xA4",
         L"\u547D" + r + L"\u4EE4", false},
        {"lone continuation", "a\x80", L"a" + r, false},
        {"two lone continuations", "\x80\x80", r + r, false},
        {"truncated two byte at the end", "\xC3", r, false},
        {"truncated three byte at the end", "ab\xE5\x91", L"ab" + r, false},
        {"truncated four byte at the end", "\xF0\x9F\x8E", r, false},
        {"sequence broken off by a letter", "\xE2\x82x", r + L"x", false},
        {"sequences broken off by leads", "\xF1\x80\x80\xE1\x80\xC2", r + r + r, false},
        {"overlong two byte", "\xC0\xAF", r + r, false},
        {"overlong two byte, C1", "\xC1\xBF", r + r, false},
        {"overlong three byte", "\xE0\x80\xAF", r + r + r, false},
        {"overlong four byte", "\xF0\x80\x80\x80", r + r + r + r, false},
        {"surrogate", "\xED\xA0\x80", r + r + r, false},
        {"past unicode", "\xF4\x90\x80\x80", r + r + r + r, false},
        {"five byte form", "\xF8\x88\x80\x80\x80", r + r + r + r + r, false},
        {"invalid lead", "\xFF", r, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CDuiString::FromUtf8(c.bytes).str(), c.wide);
        EXPECT_EQ(Utf8ToWide(c.bytes), c.wide);
        EXPECT_EQ(IsValidUtf8(c.bytes), c.valid);
        const std::string back = CDuiString(c.wide).ToUtf8();
        EXPECT_TRUE(IsValidUtf8(back));
        if (c.valid) {
            EXPECT_EQ(back, c.bytes);
        } else {
            EXPECT_EQ(Utf8ToWide(back), c.wide) << "the replacement writes back as itself";
        }
    }
}

// Wide text that is no Unicode (a surrogate, a value past U+10FFFF) never gives ill-formed UTF-8.
TEST(Utf8, WideTextThatIsNotUnicodeWritesAsAReplacement) {
    const std::wstring wide = {L'a',
                               static_cast<wchar_t>(0xD800),
                               static_cast<wchar_t>(0xDFFF),
                               static_cast<wchar_t>(0x110000),
                               static_cast<wchar_t>(-1),
                               L'z'};
    EXPECT_EQ(WideToUtf8(wide), "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz");
}

TEST(Format, ConversionsTheProgramUses) {
    CDuiString s;
    EXPECT_TRUE(s.Format(L"%d_%02d_%02d_%03d", 2026, 3, 12, 7));
    EXPECT_EQ(s, L"2026_03_12_007");
    EXPECT_TRUE(s.Format(L"%s=%x/%04x/%X", L"id", 255, 0x3738u, 0xabc));
    EXPECT_EQ(s, L"id=ff/3738/ABC");
    EXPECT_TRUE(s.Format(L"%d%%", -5));
    EXPECT_EQ(s, L"-5%");
    EXPECT_TRUE(s.Format(L"%03d", -7));
    EXPECT_EQ(s, L"-07");
    EXPECT_TRUE(s.Format(L"%s", std::string("\xE5\x91\xBD")));
    EXPECT_EQ(s, L"\u547D");
    EXPECT_TRUE(s.Format(L"%-4s|", L"ab"));
    EXPECT_EQ(s, L"ab  |");
}

TEST(Format, RefusesPlaceholdersThatDoNotMatchTheArguments) {
    CDuiString s(L"old");
    EXPECT_FALSE(s.Format(L"%d %d", 1));
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_FALSE(s.Format(L"%d", 1, 2));
    EXPECT_FALSE(s.Format(L"%s", 5));
    EXPECT_FALSE(s.Format(L"%d", L"text"));
    EXPECT_FALSE(s.Format(L"%q", 1));
    EXPECT_FALSE(s.Format(L"trailing %", 1));
    // Text that merely contains percent signs is data, not a format: it goes in as an argument.
    CDuiString userText(L"100% %s %n");
    EXPECT_TRUE(s.Format(L"[%s]", userText));
    EXPECT_EQ(s, L"[100% %s %n]");
}

TEST(DuiString, CaseTrimAndSearch) {
    CDuiString a(L"  Color_Option_12 \t");
    a.Trim();
    EXPECT_EQ(a, L"Color_Option_12");
    EXPECT_EQ(a.CompareNoCase(L"color_option_12"), 0);
    EXPECT_NE(a.CompareNoCase(L"color_option_1"), 0);
    EXPECT_EQ(a.ReverseFind(L'_'), 12);
    EXPECT_EQ(a.Mid(13), L"12");
    EXPECT_EQ(a.Left(5), L"Color");
    EXPECT_EQ(a.Right(2), L"12");
    EXPECT_EQ(a.Mid(50), L"");
    EXPECT_EQ(a.Left(-1), L"");
    CDuiString l(L"ÀBC");
    l.MakeLower();
    EXPECT_EQ(l, L"àbc");
    CDuiString r(L"a\\b\\c");
    EXPECT_EQ(r.Replace(L"\\", L"/"), 2);
    EXPECT_EQ(r, L"a/b/c");
    EXPECT_EQ(r.GetAt(100), L'\0');
}

TEST(Format, ANullTextArgumentPrintsAsEmptyInsteadOfCrashing) {
    const wchar_t* wide = nullptr;
    const char* narrow = nullptr;
    CDuiString s;
    EXPECT_TRUE(s.Format(L"[%s|%s|%s]", wide, narrow, L"x"));
    EXPECT_EQ(s, L"[||x]");
}

TEST(Substrings, CountsPastTheEndAreCutNotOverflowed) {
    CDuiString s(L"abcdef");
    EXPECT_EQ(s.Mid(2, 0x7FFFFFFF), L"cdef");
    EXPECT_EQ(s.Mid(2, 2), L"cd");
    EXPECT_EQ(s.Mid(-3, 2), L"ab");
    EXPECT_EQ(s.Mid(6), L"");
    EXPECT_EQ(s.Left(0x7FFFFFFF), L"abcdef");
    EXPECT_EQ(s.Right(-1), L"");
}

// A length larger than the text (a buffer size passed for a shorter string) must stop at the
// terminator without reading the memory beyond it: the text ends right before a page that
// cannot be read, so any read past its terminator faults.
TEST(Substrings, ALengthPastTheTerminatorStopsThereWithoutReadingOn) {
    const long page = sysconf(_SC_PAGESIZE);
    void* mem = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mem, MAP_FAILED);
    ASSERT_EQ(mprotect(static_cast<char*>(mem) + page, page, PROT_NONE), 0);
    wchar_t* text = reinterpret_cast<wchar_t*>(static_cast<char*>(mem) + page) - 3;
    text[0] = L'a';
    text[1] = L'b';
    text[2] = L'\0';
    EXPECT_EQ(CDuiString(text, 64), L"ab");
    CDuiString s;
    s.Assign(text, 1000);
    EXPECT_EQ(s, L"ab");
    EXPECT_EQ(CDuiString(text, 1), L"a");
    EXPECT_EQ(CDuiString(text, 0), L"");
    munmap(mem, 2 * page);
}

}  // namespace
