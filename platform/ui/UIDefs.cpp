/*
 * Rectangle, cursor-name and attribute-text helpers for the toolkit, plus a process-wide table of
 * key states. The attribute parsers share ReadNumber, which skips blanks, reads a signed decimal
 * and eats one following comma. Rectangles and sizes are therefore read as successive calls on one
 * moving pointer. SplitList cuts an attribute list in place and hands back offsets, which the
 * caller reads against the same string. The key table is written by UpdateKeyState and read by
 * GetKeyState under one mutex.
 */
#include "platform/ui/UIDefs.h"

#include <algorithm>
#include <array>
#include <cwctype>
#include <mutex>

namespace DuiLib {

bool IntersectRect(RECT* out, const RECT& a, const RECT& b) {
    // The overlap keeps the larger left and top and the smaller right and bottom: {0,0,10,10} and
    // {5,5,20,20} give {5,5,10,10}.
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    // Disjoint inputs leave right below left or bottom above top; that counts as empty, and *out
    // is zeroed instead.
    if (IsRectEmpty(r)) {
        *out = RECT{};
        return false;
    }
    *out = r;
    return true;
}

void UnionRect(RECT* out, const RECT& a, const RECT& b) {
    // An empty side adds nothing, so the other is taken whole rather than stretching the union
    // toward the empty one's corners.
    if (IsRectEmpty(a)) {
        *out = b;
        return;
    }
    if (IsRectEmpty(b)) {
        *out = a;
        return;
    }
    *out = RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

bool ParseCursorName(const wchar_t* name, UICursor* cursor) {
    if (name == nullptr || cursor == nullptr) {
        return false;
    }
    // Matching is done on a lowered copy, so "Hand" and "HAND" both give kHand.
    std::wstring lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    // "size" and "icon" are old names of the desktop: the four-way arrow and the plain arrow.
    static const std::pair<const wchar_t*, UICursor> names[] = {
        {L"arrow", UICursor::kArrow},       {L"hand", UICursor::kHand},
        {L"ibeam", UICursor::kIBeam},       {L"wait", UICursor::kWait},
        {L"cross", UICursor::kCross},       {L"uparrow", UICursor::kUpArrow},
        {L"size", UICursor::kSizeAll},      {L"sizeall", UICursor::kSizeAll},
        {L"icon", UICursor::kArrow},        {L"sizenwse", UICursor::kSizeNWSE},
        {L"sizenesw", UICursor::kSizeNESW}, {L"sizewe", UICursor::kSizeWE},
        {L"sizens", UICursor::kSizeNS},     {L"no", UICursor::kNo},
    };
    // Linear scan; on no match *cursor is left as it was.
    for (const auto& [n, c] : names) {
        if (lower == n) {
            *cursor = c;
            return true;
        }
    }
    return false;
}

namespace attr {

namespace {

const wchar_t* SkipSpace(const wchar_t* p) {
    while (*p == L' ' || *p == L'\t' || *p == L'\r' || *p == L'\n') {
        ++p;
    }
    return p;
}

// Reads a decimal integer with an optional sign; advances p past it and one separator.
long ReadNumber(const wchar_t*& p) {
    p = SkipSpace(p);
    bool neg = false;
    if (*p == L'-' || *p == L'+') {
        neg = (*p == L'-');
        ++p;
    }
    long v = 0;
    while (*p >= L'0' && *p <= L'9') {
        // Once the value reaches 100000000, further digits are consumed but ignored, so it stays
        // below a billion: "12345678901" reads as 123456789.
        if (v < 100000000) {
            v = v * 10 + (*p - L'0');
        }
        ++p;
    }
    // Skipping blanks before the comma lets "1 , 2" read as 1 then 2; a missing comma is not an
    // error.
    p = SkipSpace(p);
    if (*p == L',') {
        ++p;
    }
    return neg ? -v : v;
}

}  // namespace

DWORD ParseColor(const wchar_t* value) {
    if (value == nullptr) {
        return 0;
    }
    const wchar_t* p = SkipSpace(value);
    if (*p == L'#') {
        ++p;
    } else if (p[0] == L'0' && (p[1] == L'x' || p[1] == L'X')) {
        p += 2;
    }
    DWORD v = 0;
    int digits = 0;
    // At most eight hex digits are read; anything after them is ignored.
    while (std::iswxdigit(static_cast<wint_t>(*p)) && digits < 8) {
        wchar_t c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(*p)));
        v = (v << 4) | static_cast<DWORD>(c <= L'9' ? c - L'0' : c - L'a' + 10);
        ++digits;
        ++p;
    }
    // Six or fewer digits get an opaque alpha: "#112233" gives 0xFF112233. Seven or eight digits
    // keep what they give, and no digits give 0.
    if (digits <= 6 && digits > 0) {
        v |= 0xFF000000u;
    }
    return v;
}

RECT ParseRect(const wchar_t* value) {
    RECT rc{};
    if (value == nullptr) {
        return rc;
    }
    const wchar_t* p = value;
    // Missing numbers read as 0 because ReadNumber then finds no digits: "1,2" gives {1,2,0,0}.
    rc.left = ReadNumber(p);
    rc.top = ReadNumber(p);
    rc.right = ReadNumber(p);
    rc.bottom = ReadNumber(p);
    return rc;
}

SIZE ParseSize(const wchar_t* value) {
    SIZE sz{};
    if (value == nullptr) {
        return sz;
    }
    const wchar_t* p = value;
    sz.cx = ReadNumber(p);
    sz.cy = ReadNumber(p);
    return sz;
}

bool ParseBool(const wchar_t* value) {
    if (value == nullptr) {
        return false;
    }
    std::wstring v(value);
    std::transform(v.begin(), v.end(), v.begin(), [](wchar_t c) { return std::towlower(c); });
    // Only "true", "1" and "yes", in any case, count as true; "on" or an empty string is false.
    return v == L"true" || v == L"1" || v == L"yes";
}

int ParseInt(const wchar_t* value, int def) {
    if (value == nullptr) {
        return def;
    }
    const wchar_t* p = SkipSpace(value);
    // The first non-blank must be a sign or a digit, else def: "abc" gives def, while a lone "-"
    // gives 0.
    if (!(*p == L'-' || *p == L'+' || (*p >= L'0' && *p <= L'9'))) {
        return def;
    }
    return static_cast<int>(ReadNumber(p));
}

std::vector<ListItem> SplitList(std::wstring& text) {
    std::vector<ListItem> out;
    // Each pair holds one '=', so this count is an upper bound on the pairs.
    out.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), L'=')));
    // The text ends in its terminator, which stops every scan below.
    const wchar_t* const begin = text.c_str();
    const wchar_t* p = begin;
    for (;;) {
        p = SkipSpace(p);
        if (*p == 0) {
            break;
        }
        const wchar_t* name = p;
        // A name stops at '=', a space or the terminator.
        while (*p != 0 && *p != L'=' && *p != L' ') {
            ++p;
        }
        const wchar_t* nameEnd = p;
        p = SkipSpace(p);
        if (*p != L'=') {
            break;
        }
        p = SkipSpace(p + 1);
        const wchar_t quote = *p;
        if (quote != L'"' && quote != L'\'') {
            break;
        }
        ++p;
        const wchar_t* value = p;
        // The value ends only at the same quote mark it opened with, so 'a"b' keeps the double
        // quote inside.
        while (*p != 0 && *p != quote) {
            ++p;
        }
        // An unclosed quote ends the list; the pairs found before it are still returned.
        if (*p != quote) {
            break;
        }
        const wchar_t* valueEnd = p;
        ++p;
        // Both ends lie behind p, so the terminators change nothing still to be read.
        text[static_cast<std::size_t>(nameEnd - begin)] = 0;
        text[static_cast<std::size_t>(valueEnd - begin)] = 0;
        // For a="1" b='2' the items are {0,3} and {6,9}, each read from text.c_str() plus its
        // offset as its own string.
        out.push_back(ListItem{static_cast<std::size_t>(name - begin),
                               static_cast<std::size_t>(value - begin)});
    }
    return out;
}

}  // namespace attr

namespace {
std::mutex g_keyLock;
// One flag per virtual key 0 to 255, true while the key is down.
std::array<bool, 256> g_keys{};
}  // namespace

short GetKeyState(int vk) {
    // Keys outside the table read as up.
    if (vk < 0 || vk > 255) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(g_keyLock);
    return g_keys[static_cast<size_t>(vk)] ? static_cast<short>(0x8000) : 0;
}

void UpdateKeyState(int vk, bool down) {
    // Keys outside the table are dropped.
    if (vk < 0 || vk > 255) {
        return;
    }
    std::lock_guard<std::mutex> lock(g_keyLock);
    g_keys[static_cast<size_t>(vk)] = down;
}

}  // namespace DuiLib
