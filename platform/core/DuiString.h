// CDuiString: the wide string used by every layer of the program. Text is held as wchar_t
// (UTF-32 on Linux); files, JSON, paths and rendering use UTF-8, converted at the edges.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/core/Types.h"

// A format string that must be a compile-time literal: run-time text (a language string, a file
// name) can never become a format, because this constructor only accepts constant expressions.
class FormatLiteral {
public:
    template <std::size_t N>
    consteval FormatLiteral(const wchar_t (&s)[N]) : text_(s) {}
    const wchar_t* c_str() const { return text_; }

private:
    const wchar_t* text_;
};

namespace strfmt {
// Narrow strings are taken as UTF-8 and converted (owned) for the wide result.
using Arg = std::variant<long long, unsigned long long, double, std::wstring_view, std::wstring>;
std::wstring ArgFromUtf8(std::string_view s);

template <typename T>
Arg MakeArg(const T& v) {
    using D = std::decay_t<T>;
    if constexpr (std::is_same_v<D, bool>) {
        return Arg(static_cast<long long>(v));
    } else if constexpr (std::is_same_v<D, wchar_t>) {
        return Arg(static_cast<long long>(v));
    } else if constexpr (std::is_integral_v<D> && std::is_signed_v<D>) {
        return Arg(static_cast<long long>(v));
    } else if constexpr (std::is_integral_v<D>) {
        return Arg(static_cast<unsigned long long>(v));
    } else if constexpr (std::is_enum_v<D>) {
        return Arg(static_cast<long long>(v));
    } else if constexpr (std::is_floating_point_v<D>) {
        return Arg(static_cast<double>(v));
    } else if constexpr (std::is_pointer_v<T> &&
                         std::is_convertible_v<const T&, std::wstring_view>) {
        return Arg(v ? std::wstring_view(v) : std::wstring_view());  // a null text prints as ""
    } else if constexpr (std::is_pointer_v<T> &&
                         std::is_convertible_v<const T&, std::string_view>) {
        return Arg(v ? ArgFromUtf8(std::string_view(v)) : std::wstring());
    } else if constexpr (std::is_convertible_v<const T&, std::wstring_view>) {
        return Arg(std::wstring_view(v));
    } else if constexpr (requires { std::wstring_view(v.str()); }) {
        return Arg(std::wstring_view(v.str()));  // CDuiString
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return Arg(ArgFromUtf8(std::string_view(v)));
    } else {
        static_assert(std::is_convertible_v<const T&, std::wstring_view>,
                      "Format takes integers, floating point values and wide strings");
        return Arg(0LL);
    }
}

// Formats into out. Returns false, leaving out empty, when the placeholders do not match the
// arguments in number or kind. Supported: %s %d %i %u %x %X %c %f %% with '-', '0', width,
// precision and the l/ll/h length letters (which are accepted and ignored).
bool FormatTo(std::wstring& out, const wchar_t* fmt, const Arg* args, std::size_t count);
}  // namespace strfmt

class CDuiString {
public:
    CDuiString() = default;
    CDuiString(const wchar_t* s) : str_(s ? s : L"") {}
    CDuiString(const wchar_t* s, int len);
    CDuiString(const std::wstring& s) : str_(s) {}
    CDuiString(std::wstring&& s) : str_(std::move(s)) {}
    CDuiString(std::wstring_view s) : str_(s) {}
    CDuiString(wchar_t ch) : str_(1, ch) {}

    // UTF-8 conversions, as Utf8ToWide and WideToUtf8 below.
    static CDuiString FromUtf8(std::string_view utf8);
    std::string ToUtf8() const;

    int GetLength() const { return static_cast<int>(str_.size()); }
    bool IsEmpty() const { return str_.empty(); }
    void Empty() { str_.clear(); }
    const wchar_t* GetData() const { return str_.c_str(); }
    operator const wchar_t*() const { return str_.c_str(); }
    const std::wstring& str() const { return str_; }
    std::wstring& str() { return str_; }

    wchar_t GetAt(int i) const;
    void SetAt(int i, wchar_t ch);
    wchar_t operator[](int i) const { return GetAt(i); }

    void Append(const wchar_t* s) { str_ += (s ? s : L""); }
    void Assign(const wchar_t* s, int len = -1);

    CDuiString& operator=(const wchar_t* s) {
        str_ = s ? s : L"";
        return *this;
    }
    CDuiString& operator=(wchar_t ch) {
        str_.assign(1, ch);
        return *this;
    }
    CDuiString& operator+=(const CDuiString& s) {
        str_ += s.str_;
        return *this;
    }
    CDuiString& operator+=(const wchar_t* s) {
        Append(s);
        return *this;
    }
    CDuiString& operator+=(wchar_t ch) {
        str_ += ch;
        return *this;
    }

    friend CDuiString operator+(const CDuiString& a, const CDuiString& b) {
        return CDuiString(a.str_ + b.str_);
    }
    friend CDuiString operator+(const CDuiString& a, const wchar_t* b) {
        return CDuiString(a.str_ + (b ? b : L""));
    }
    friend CDuiString operator+(const wchar_t* a, const CDuiString& b) {
        return CDuiString(std::wstring(a ? a : L"") + b.str_);
    }
    friend CDuiString operator+(const CDuiString& a, wchar_t b) { return CDuiString(a.str_ + b); }

    bool operator==(const CDuiString& o) const { return str_ == o.str_; }
    bool operator==(const wchar_t* o) const { return str_ == (o ? o : L""); }
    bool operator!=(const CDuiString& o) const { return str_ != o.str_; }
    bool operator!=(const wchar_t* o) const { return !(*this == o); }
    bool operator<(const CDuiString& o) const { return str_ < o.str_; }

    int Compare(const wchar_t* s) const;
    // Case-insensitive compare (ASCII and the Latin letters that towlower folds); 0 when equal.
    int CompareNoCase(const wchar_t* s) const;
    // The same for two texts (null is empty), without making a string of either.
    static int CompareNoCase(const wchar_t* a, const wchar_t* b);
    void MakeUpper();
    void MakeLower();
    void TrimLeft();
    void TrimRight();
    void Trim() {
        TrimRight();
        TrimLeft();
    }

    CDuiString Left(int n) const;
    CDuiString Mid(int pos, int n = -1) const;
    CDuiString Right(int n) const;
    int Find(wchar_t ch, int start = 0) const;
    int Find(const wchar_t* s, int start = 0) const;
    int ReverseFind(wchar_t ch) const;
    int Replace(const wchar_t* from, const wchar_t* to);

    // Replaces the content with the formatted text. The format must be a literal; the arguments
    // must match its placeholders, otherwise the string is left empty and false is returned.
    template <typename... Args>
    bool Format(FormatLiteral fmt, const Args&... args) {
        const strfmt::Arg list[] = {strfmt::MakeArg(args)..., strfmt::Arg(0LL)};
        return strfmt::FormatTo(str_, fmt.c_str(), list, sizeof...(Args));
    }

    // The same, for call sites that build a value in one expression.
    template <typename... Args>
    static CDuiString Formatted(FormatLiteral fmt, const Args&... args) {
        CDuiString s;
        s.Format(fmt, args...);
        return s;
    }

private:
    std::wstring str_;
};

namespace std {
template <>
struct hash<CDuiString> {
    size_t operator()(const CDuiString& s) const noexcept { return hash<wstring>()(s.str()); }
};
}  // namespace std

// UTF-8 <-> wide conversions independent of the process locale. Text read from a file keeps
// what is readable: each maximal subpart of an ill-formed sequence (the start of a well-formed
// sequence that breaks off, or else a single byte that cannot begin or continue one; overlong
// forms, surrogates and values past U+10FFFF are ill-formed) becomes one U+FFFD, and the rest is
// decoded as it is. Code that must not take a changed text (a path, a name that is written back)
// checks IsValidUtf8 first. Wide text that is not Unicode (a surrogate, a value past U+10FFFF)
// is written as U+FFFD, so the UTF-8 is always well-formed.
std::wstring Utf8ToWide(std::string_view utf8);
// The same into out, whose storage is reused (code that converts many short texts in a row).
void Utf8ToWide(std::string_view utf8, std::wstring& out);
std::string WideToUtf8(std::wstring_view wide);
// True when the bytes are well-formed UTF-8 (no overlongs, surrogates or values past U+10FFFF).
bool IsValidUtf8(std::string_view utf8);
