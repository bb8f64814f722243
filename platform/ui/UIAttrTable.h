// Helpers the toolkit's own sources share; not part of its interface (no public header includes
// this one). A control class keeps the skin attributes it knows in a table of name → setter and
// hands every other name to its base class, so each attribute is one line of its table.
#pragma once

#include <cwchar>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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

// Collects, while it lives, the names of the attributes no class of a control took on this thread
// (CControlUI::SetAttribute reports the names its table does not know). The strict builder puts
// one around each attribute it sets; an inner collector hides the names from an outer one.
class MissedNames {
public:
    MissedNames() : m_prev(s_current) { s_current = this; }
    ~MissedNames() { s_current = m_prev; }
    MissedNames(const MissedNames&) = delete;
    MissedNames& operator=(const MissedNames&) = delete;

    static void Report(LPCTSTR name) {
        if (s_current != nullptr && name != nullptr) {
            s_current->names.emplace_back(name);
        }
    }
    std::vector<std::wstring> names;

private:
    MissedNames* m_prev;
    static inline thread_local MissedNames* s_current = nullptr;
};

}  // namespace attr
}  // namespace DuiLib
