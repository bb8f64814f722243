// Helpers the toolkit's own sources share; not part of its interface (no public header includes
// this one). A control class keeps the skin attributes it knows in a table of name → setter and
// hands every other name to its base class, so each attribute is one line of its table.
#pragma once

#include <cwchar>
#include <string_view>
#include <unordered_map>

#include "platform/ui/UIDefs.h"

namespace DuiLib {

// True when the name a (which may be null) is exactly b.
inline bool Is(LPCTSTR a, const wchar_t* b) {
    return a != nullptr && std::wcscmp(a, b) == 0;
}

namespace attr {

// Sets one attribute on a control from its value (never null).
template <class T>
using Setter = void (*)(T& control, LPCTSTR value);

// Attribute names (exact, case-sensitive) to their setters.
template <class T>
using Table = std::unordered_map<std::wstring_view, Setter<T>>;

// Sets the named attribute when the table knows the name; false (nothing done) otherwise. A null
// value sets as an empty one.
template <class T>
bool Apply(const Table<T>& table, T& control, LPCTSTR name, LPCTSTR value) {
    if (name == nullptr) {
        return false;
    }
    const auto it = table.find(std::wstring_view(name));
    if (it == table.end()) {
        return false;
    }
    it->second(control, value != nullptr ? value : L"");
    return true;
}

}  // namespace attr
}  // namespace DuiLib
