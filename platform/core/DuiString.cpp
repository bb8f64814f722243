/*
 * Converts between UTF-8 and wide text, maps case without the C locale, formats printf-style text
 * and implements CDuiString's members. DecodeUtf8 serves both Utf8ToWide and IsValidUtf8: with an
 * output it decodes everything, replacing each ill-formed subpart, and without one it stops at the
 * first error. FormatTo walks the format once and takes one argument per placeholder, in order,
 * checking its kind. It writes into a local string that replaces out only when every placeholder
 * and argument matched. CDuiString's members clamp or reject out-of-range positions instead of
 * throwing and take a null text as empty.
 */
#include "platform/core/DuiString.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>

namespace {

constexpr wchar_t kReplacement = 0xFFFD;

// Decodes UTF-8 into out (when given) and tells whether it was well-formed. Ill-formed input is
// decoded too, by the Unicode recommended practice: each maximal subpart of an ill-formed
// sequence (the longest start of a well-formed sequence found there, or else one byte) becomes
// one U+FFFD and decoding goes on at the next byte. The second byte's range is narrowed by the
// lead byte, so overlong forms, surrogates and values past U+10FFFF are ill-formed from there.
bool DecodeUtf8(std::string_view in, std::wstring* out) {
    // Bytes are read unsigned so the range tests against 0x80 and above hold where char is signed.
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    const std::size_t n = in.size();
    std::size_t i = 0;
    bool valid = true;
    if (out) {
        out->clear();
        out->reserve(n);
    }
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            if (out) {
                out->push_back(static_cast<wchar_t>(c));
            }
            ++i;
            continue;
        }
        char32_t cp = 0;
        int extra = 0;
        unsigned char low = 0x80;  // the range of the byte after the lead
        unsigned char high = 0xBF;
        // Bytes outside the three lead ranges (continuation bytes, 0xC0, 0xC1 and 0xF5 and above)
        // leave extra at 0; they are counted as one byte below and become one U+FFFD.
        if (c >= 0xC2 && c <= 0xDF) {
            cp = c & 0x1F;
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            cp = c & 0x0F;
            extra = 2;
            low = c == 0xE0 ? 0xA0 : 0x80;   // below: overlong
            high = c == 0xED ? 0x9F : 0xBF;  // above: surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            cp = c & 0x07;
            extra = 3;
            low = c == 0xF0 ? 0x90 : 0x80;   // below: overlong
            high = c == 0xF4 ? 0x8F : 0xBF;  // above: past U+10FFFF
        }
        // The lead and the continuation bytes that fit, up to the first that does not.
        std::size_t used = 1;
        // The i + used < n bound stops at the end of the input, so a sequence cut off there is
        // ill-formed. Example: E2 82 41 gives extra 2; 82 fits, 41 is below 0x80, so used is 2, E2
        // 82 become one U+FFFD and decoding resumes at 41, which becomes 'A'.
        for (int k = 1; k <= extra && i + used < n; ++k) {
            const unsigned char cc = p[i + used];
            if (cc < (k == 1 ? low : 0x80) || cc > (k == 1 ? high : 0xBF)) {
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
            ++used;
        }
        if (extra == 0 || used != static_cast<std::size_t>(extra) + 1) {
            valid = false;
            // Without an output only validity matters, so the scan ends at the first ill-formed
            // subpart.
            if (!out) {
                return false;
            }
            out->push_back(kReplacement);
        } else if (out) {
            out->push_back(static_cast<wchar_t>(cp));
        }
        i += used;
    }
    return valid;
}

void AppendUtf8(std::string& out, char32_t cp) {
    // Values that are not Unicode scalars become U+FFFD, so the output is always well-formed
    // UTF-8; a negative wchar_t converts to a value above 0x10FFFF and is replaced too. Example:
    // 0x20AC is below 0x10000 and is written as E2 82 AC.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        cp = 0xFFFD;
    }
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Locale-independent lower-casing of ASCII, Latin-1, Greek and Cyrillic capitals; the program
// never runs with a set C locale, so towlower alone would fold only ASCII.
wchar_t FoldCase(wchar_t c) {
    // Each capital maps by a fixed offset: 0xC4 becomes 0xE4 and 0x410 becomes 0x430, while 0x400
    // to 0x40F move by 0x50, so 0x401 becomes 0x451. 0xD7 and 0x3A2 lie inside the ranges and are
    // left as they are.
    if ((c >= L'A' && c <= L'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
        (c >= 0x391 && c <= 0x3AB && c != 0x3A2) || (c >= 0x410 && c <= 0x42F)) {
        return static_cast<wchar_t>(c + 0x20);
    }
    if (c >= 0x400 && c <= 0x40F) {
        return static_cast<wchar_t>(c + 0x50);
    }
    return c;
}

// The inverse of FoldCase over the same ranges, so upper-casing a folded capital from these
// alphabets gives it back; 0xF7 and 0x3C2 stay as they are.
wchar_t UpperCase(wchar_t c) {
    if ((c >= L'a' && c <= L'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) ||
        (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) || (c >= 0x430 && c <= 0x44F)) {
        return static_cast<wchar_t>(c - 0x20);
    }
    if (c >= 0x450 && c <= 0x45F) {
        return static_cast<wchar_t>(c - 0x50);
    }
    return c;
}

}  // namespace

std::wstring Utf8ToWide(std::string_view utf8) {
    std::wstring out;
    DecodeUtf8(utf8, &out);
    return out;
}

// DecodeUtf8 clears out and reserves in it, so storage from an earlier, longer text is kept.
void Utf8ToWide(std::string_view utf8, std::wstring& out) {
    DecodeUtf8(utf8, &out);
}

std::string WideToUtf8(std::wstring_view wide) {
    std::string out;
    out.reserve(wide.size());
    for (wchar_t c : wide) {
        AppendUtf8(out, static_cast<char32_t>(c));
    }
    return out;
}

bool IsValidUtf8(std::string_view utf8) {
    return DecodeUtf8(utf8, nullptr);
}

namespace strfmt {

std::wstring ArgFromUtf8(std::string_view s) {
    return Utf8ToWide(s);
}

namespace {

// One parsed placeholder; precision -1 means none was given.
struct Conversion {
    bool left = false;
    bool zero = false;
    int width = 0;
    int precision = -1;
    wchar_t conv = 0;
};

// Left alignment wins over zero padding, and zeros are used only for numbers. Example: width 5,
// zero flag and body -42 give pad 2 and the text -0042.
void Pad(std::wstring& out, const std::wstring& body, const Conversion& s, bool numeric) {
    int pad = s.width - static_cast<int>(body.size());
    if (pad <= 0) {
        out += body;
        return;
    }
    if (s.left) {
        out += body;
        out.append(pad, L' ');
    } else if (s.zero && numeric) {
        // Zero padding goes after a sign.
        if (!body.empty() && (body[0] == L'-' || body[0] == L'+')) {
            out += body[0];
            out.append(pad, L'0');
            out.append(body, 1, std::wstring::npos);
        } else {
            out.append(pad, L'0');
            out += body;
        }
    } else {
        out.append(pad, L' ');
        out += body;
    }
}

// The do-while writes one digit for 0; digits come least significant first and are reversed.
// Example: 255 in base 16 gives ff.
std::wstring ToDigits(unsigned long long v, unsigned base, bool upper) {
    const wchar_t* digits = upper ? L"0123456789ABCDEF" : L"0123456789abcdef";
    std::wstring s;
    do {
        s.push_back(digits[v % base]);
        v /= base;
    } while (v != 0);
    std::reverse(s.begin(), s.end());
    return s;
}

}  // namespace

bool FormatTo(std::wstring& out, const wchar_t* fmt, const Arg* args, std::size_t count) {
    std::wstring result;
    std::size_t next = 0;
    const wchar_t* p = fmt;
    // Every error clears out, so when out is a CDuiString's own text a failed Format leaves it
    // empty.
    auto fail = [&out]() {
        out.clear();
        return false;
    };
    while (*p) {
        if (*p != L'%') {
            result += *p++;
            continue;
        }
        ++p;
        if (*p == L'%') {
            result += L'%';
            ++p;
            continue;
        }
        Conversion s;
        for (;; ++p) {
            if (*p == L'-') {
                s.left = true;
            } else if (*p == L'0') {
                s.zero = true;
            } else if (*p == L'+' || *p == L' ' || *p == L'#') {
                // accepted, no effect
            } else {
                break;
            }
        }
        while (*p >= L'0' && *p <= L'9') {
            s.width = s.width * 10 + (*p++ - L'0');
            // Width and precision are capped while they are read, so the int cannot overflow and
            // padding stays bounded; a larger number fails the whole format.
            if (s.width > 4096) {
                return fail();
            }
        }
        if (*p == L'.') {
            ++p;
            s.precision = 0;
            while (*p >= L'0' && *p <= L'9') {
                s.precision = s.precision * 10 + (*p++ - L'0');
                if (s.precision > 64) {
                    return fail();
                }
            }
        }
        while (*p == L'l' || *p == L'h' || *p == L'z') {
            ++p;
        }
        s.conv = *p;
        // A format that ends right after '%' (or after its flags, width or precision) fails.
        if (s.conv == 0) {
            return fail();
        }
        ++p;
        // More placeholders than arguments fails here; fewer fails after the loop.
        if (next >= count) {
            return fail();
        }
        const Arg& a = args[next++];
        switch (s.conv) {
            case L's':
            case L'S': {
                std::wstring body;
                // Only text arguments are accepted for %s; a number fails instead of being
                // converted.
                if (auto* sv = std::get_if<std::wstring_view>(&a)) {
                    body.assign(*sv);
                } else if (auto* ws = std::get_if<std::wstring>(&a)) {
                    body = *ws;
                } else {
                    return fail();
                }
                if (s.precision >= 0 && static_cast<int>(body.size()) > s.precision) {
                    body.resize(s.precision);
                }
                Pad(result, body, s, false);
                break;
            }
            case L'd':
            case L'i':
            case L'u':
            case L'x':
            case L'X':
            case L'c': {
                unsigned long long mag;
                bool neg = false;
                if (auto* i = std::get_if<long long>(&a)) {
                    neg = *i < 0;
                    // The magnitude is taken in unsigned arithmetic, so the most negative long
                    // long yields 2^63 without overflow.
                    mag = neg ? 0ULL - static_cast<unsigned long long>(*i)
                              : static_cast<unsigned long long>(*i);
                    // Example: -1 with %x gives ffffffff, and with %u 4294967295.
                    if (neg && (s.conv == L'x' || s.conv == L'X' || s.conv == L'u')) {
                        // Negative values print as their 32-bit two's complement, as C does for
                        // int.
                        mag = static_cast<unsigned long long>(static_cast<std::uint32_t>(*i));
                        neg = false;
                    }
                } else if (auto* u = std::get_if<unsigned long long>(&a)) {
                    mag = *u;
                } else {
                    return fail();
                }
                if (s.conv == L'c') {
                    Pad(result, std::wstring(1, static_cast<wchar_t>(mag)), s, false);
                    break;
                }
                unsigned base = (s.conv == L'x' || s.conv == L'X') ? 16 : 10;
                std::wstring body = ToDigits(mag, base, s.conv == L'X');
                // Precision sets a minimum digit count before the sign is added: %.3d of -7 gives
                // -007.
                if (s.precision >= 0 && static_cast<int>(body.size()) < s.precision) {
                    body.insert(0, s.precision - body.size(), L'0');
                }
                if (neg) {
                    body.insert(0, 1, L'-');
                }
                Pad(result, body, s, true);
                break;
            }
            case L'f': {
                double d;
                if (auto* f = std::get_if<double>(&a)) {
                    d = *f;
                } else if (auto* i = std::get_if<long long>(&a)) {
                    d = static_cast<double>(*i);
                } else {
                    return fail();
                }
                // With precision at most 64 the longest %f text (a sign, about 309 integer digits,
                // a point and 64 decimals) fits in the 512-character buffer.
                wchar_t buf[512];
                // The format given to swprintf is built here from parsed digits only.
                std::swprintf(buf, 512, L"%.*f", s.precision < 0 ? 6 : s.precision, d);
                Pad(result, buf, s, true);
                break;
            }
            default:
                return fail();
        }
    }
    if (next != count) {
        return fail();
    }
    out = std::move(result);
    return true;
}

}  // namespace strfmt

CDuiString::CDuiString(const wchar_t* s, int len) {
    if (!s) {
        return;
    }
    if (len < 0) {
        str_ = s;
    } else {
        // Stop at a terminator within len, as a C string would, without reading past it: len
        // may be the size of a buffer that holds a shorter text.
        str_.assign(s, ::wcsnlen(s, static_cast<std::size_t>(len)));
    }
}

CDuiString CDuiString::FromUtf8(std::string_view utf8) {
    return CDuiString(Utf8ToWide(utf8));
}

std::string CDuiString::ToUtf8() const {
    return WideToUtf8(str_);
}

wchar_t CDuiString::GetAt(int i) const {
    if (i < 0 || i >= GetLength()) {
        return L'\0';
    }
    return str_[static_cast<std::size_t>(i)];
}

void CDuiString::SetAt(int i, wchar_t ch) {
    if (i >= 0 && i < GetLength()) {
        str_[static_cast<std::size_t>(i)] = ch;
    }
}

void CDuiString::Assign(const wchar_t* s, int len) {
    *this = CDuiString(s, len);
}

int CDuiString::Compare(const wchar_t* s) const {
    return std::wcscmp(str_.c_str(), s ? s : L"");
}

int CDuiString::CompareNoCase(const wchar_t* s) const {
    return CompareNoCase(str_.c_str(), s);
}

// Compares folded characters one by one and stops at the first difference or the shared
// terminator; a shorter text's terminator compares below any character, so abc sorts before ABCD.
int CDuiString::CompareNoCase(const wchar_t* a, const wchar_t* b) {
    a = a ? a : L"";
    b = b ? b : L"";
    for (;; ++a, ++b) {
        wchar_t ca = FoldCase(*a);
        wchar_t cb = FoldCase(*b);
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
        if (ca == 0) {
            return 0;
        }
    }
}

void CDuiString::MakeUpper() {
    for (auto& c : str_) {
        c = UpperCase(c);
    }
}

void CDuiString::MakeLower() {
    for (auto& c : str_) {
        c = FoldCase(c);
    }
}

void CDuiString::TrimLeft() {
    std::size_t i = 0;
    while (i < str_.size() && std::iswspace(static_cast<wint_t>(str_[i]))) {
        ++i;
    }
    str_.erase(0, i);
}

void CDuiString::TrimRight() {
    while (!str_.empty() && std::iswspace(static_cast<wint_t>(str_.back()))) {
        str_.pop_back();
    }
}

// n is clamped, so Left(-1) is empty and Left(10) of a 3-character text is the whole text.
CDuiString CDuiString::Left(int n) const {
    n = std::clamp(n, 0, GetLength());
    return CDuiString(str_.substr(0, static_cast<std::size_t>(n)));
}

CDuiString CDuiString::Mid(int pos, int n) const {
    if (pos < 0) {
        pos = 0;
    }
    if (pos >= GetLength()) {
        return CDuiString();
    }
    // A negative or too large n takes the rest: Mid(3, 10) of hello gives lo.
    if (n < 0 || n > GetLength() - pos) {
        n = GetLength() - pos;
    }
    return CDuiString(str_.substr(static_cast<std::size_t>(pos), static_cast<std::size_t>(n)));
}

CDuiString CDuiString::Right(int n) const {
    n = std::clamp(n, 0, GetLength());
    return CDuiString(str_.substr(str_.size() - static_cast<std::size_t>(n)));
}

int CDuiString::Find(wchar_t ch, int start) const {
    // start may equal the length, which finds nothing and returns -1.
    if (start < 0 || start > GetLength()) {
        return -1;
    }
    auto p = str_.find(ch, static_cast<std::size_t>(start));
    return p == std::wstring::npos ? -1 : static_cast<int>(p);
}

int CDuiString::Find(const wchar_t* s, int start) const {
    if (!s || start < 0 || start > GetLength()) {
        return -1;
    }
    auto p = str_.find(s, static_cast<std::size_t>(start));
    return p == std::wstring::npos ? -1 : static_cast<int>(p);
}

int CDuiString::ReverseFind(wchar_t ch) const {
    auto p = str_.rfind(ch);
    return p == std::wstring::npos ? -1 : static_cast<int>(p);
}

int CDuiString::Replace(const wchar_t* from, const wchar_t* to) {
    // An empty pattern would match at every position without moving forward, so it replaces
    // nothing.
    if (!from || !*from) {
        return 0;
    }
    std::wstring f(from), t(to ? to : L"");
    int count = 0;
    std::size_t pos = 0;
    while ((pos = str_.find(f, pos)) != std::wstring::npos) {
        str_.replace(pos, f.size(), t);
        // Searching resumes after the inserted text, so it is never rescanned: replacing a with aa
        // in aa gives aaaa and returns 2.
        pos += t.size();
        ++count;
    }
    return count;
}
