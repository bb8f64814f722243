#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include "platform/core/DuiString.h"

namespace {

struct Utf8Case {
    const char* name;
    std::string bytes;
    std::wstring wide;  // empty when the input is invalid
};

TEST(Utf8, TableOfValidAndInvalidInput) {
    const Utf8Case cases[] = {
        {"ascii", "Key A", L"Key A"},
        {"empty", "", L""},
        {"latin", "caf\xC3\xA9", L"caf\u00E9"},
        {"cjk", "\xE5\x91\xBD\xE4\xBB\xA4", L"\u547D\u4EE4"},
        {"thai", "\xE0\xB8\x81", L"\u0E01"},
        {"four byte", "\xF0\x9F\x8E\xAE", std::wstring(1, static_cast<wchar_t>(0x1F3AE))},
        {"max code point", "\xF4\x8F\xBF\xBF", std::wstring(1, static_cast<wchar_t>(0x10FFFF))},
        {"lone continuation", "a\x80", L""},
        {"truncated two byte", "\xC3", L""},
        {"truncated four byte", "\xF0\x9F\x8E", L""},
        {"overlong slash", "\xC0\xAF", L""},
        {"overlong three byte", "\xE0\x80\xAF", L""},
        {"surrogate", "\xED\xA0\x80", L""},
        {"past unicode", "\xF4\x90\x80\x80", L""},
        {"invalid lead", "\xFF", L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CDuiString::FromUtf8(c.bytes).str(), c.wide) << c.name;
        if (!c.wide.empty() || c.bytes.empty()) {
            EXPECT_EQ(CDuiString(c.wide).ToUtf8(), c.bytes) << c.name;
            EXPECT_TRUE(IsValidUtf8(c.bytes)) << c.name;
        } else {
            EXPECT_FALSE(IsValidUtf8(c.bytes)) << c.name;
        }
    }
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
