#include "platform/core/Settings.h"

#include <cwchar>
#include <mutex>

#include "platform/core/FileIo.h"
#include "platform/core/Ini.h"
#include "platform/core/Paths.h"

#ifndef KORVANE_VERSION
#define KORVANE_VERSION "1.0.0.0"
#endif

namespace core {

namespace {
std::mutex g_mutex;
const wchar_t* kSection = L"Settings";

std::filesystem::path StorePath() {
    return ConfigDir() / "settings.ini";
}
}  // namespace

std::optional<CDuiString> SettingsGetString(const CDuiString& name) {
    std::lock_guard<std::mutex> lock(g_mutex);
    IniFile ini(StorePath());
    ini.Load();
    return ini.Get(kSection, name);
}

bool SettingsSetString(const CDuiString& name, const CDuiString& value) {
    std::lock_guard<std::mutex> lock(g_mutex);
    IniFile ini(StorePath());
    // A store that exists but cannot be read is kept aside before a write replaces it, and left
    // alone when even that fails, so the other values are never lost silently.
    if (!ini.Load() && !KeepAside(ini.Path())) {
        return false;
    }
    ini.Set(kSection, name, value);
    return ini.Save();
}

std::optional<DWORD> SettingsGetDword(const CDuiString& name) {
    auto s = SettingsGetString(name);
    // Digits only: the conversion takes a sign too and wraps a negative value round.
    if (!s || s->IsEmpty() || s->GetAt(0) < L'0' || s->GetAt(0) > L'9') {
        return std::nullopt;
    }
    wchar_t* end = nullptr;
    unsigned long long v = std::wcstoull(s->GetData(), &end, 10);
    if (end == s->GetData() || *end != L'\0' || v > 0xFFFFFFFFull) {
        return std::nullopt;
    }
    return static_cast<DWORD>(v);
}

bool SettingsSetDword(const CDuiString& name, DWORD value) {
    return SettingsSetString(name, CDuiString::Formatted(L"%u", value));
}

CDuiString ProgramVersion() {
    if (auto v = SettingsGetString(L"DisplayVersion"); v && !v->IsEmpty()) {
        return *v;
    }
    return CDuiString::FromUtf8(KORVANE_VERSION);
}

}  // namespace core
