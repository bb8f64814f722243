#include "platform/core/Settings.h"

#include <sys/stat.h>

#include <cwchar>
#include <mutex>

#include "platform/core/FileIo.h"
#include "platform/core/Ini.h"
#include "platform/core/Paths.h"
#include "platform/core/SaveRefusals.h"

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

// What tells one version of the store from another without reading it: a save puts a new file
// in place (a new inode and change time), an edit in place changes the size or the times.
struct Stamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};

    bool operator==(const Stamp& o) const {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
               ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

bool StampOf(const std::filesystem::path& path, Stamp& out) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return false;
    }
    out = {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    return true;
}

// The store as last read or written, reused while the file on disk is the same one: every
// settings read would otherwise read and parse the whole file again.
struct Cached {
    std::filesystem::path path;
    Stamp stamp;
    std::optional<IniFile> ini;
};
Cached g_cache;

// The store's document, or null when it is missing or cannot be read (*readable tells which).
// Called with g_mutex held; the document stays valid until the next call.
const IniFile* Current(const std::filesystem::path& path, bool* readable = nullptr) {
    if (readable) {
        *readable = true;
    }
    Stamp stamp;
    if (!StampOf(path, stamp)) {
        g_cache.ini.reset();
        return nullptr;
    }
    if (!g_cache.ini || g_cache.path != path || !(g_cache.stamp == stamp)) {
        // The stamp is taken before the read: a change in between makes the next call read again.
        g_cache.ini.emplace(path);
        g_cache.path = path;
        g_cache.stamp = stamp;
        if (!g_cache.ini->Load()) {
            g_cache.ini.reset();
            if (readable) {
                *readable = false;
            }
            return nullptr;
        }
    }
    return &*g_cache.ini;
}
}  // namespace

std::optional<CDuiString> SettingsGetString(const CDuiString& name) {
    std::lock_guard<std::mutex> lock(g_mutex);
    const IniFile* ini = Current(StorePath());
    return ini ? ini->Get(kSection, name) : std::nullopt;
}

bool SettingsSetString(const CDuiString& name, const CDuiString& value) {
    std::lock_guard<std::mutex> lock(g_mutex);
    const std::filesystem::path path = StorePath();
    bool readable = true;
    const IniFile* current = Current(path, &readable);
    // A store that exists but cannot be read is kept aside before a write replaces it, and left
    // alone when even that fails, so the other values are never lost silently.
    if (!readable && !KeepAside(path)) {
        return NoteSave(path, false);
    }
    IniFile ini = current ? *current : IniFile(path);
    ini.Set(kSection, name, value);
    // The next read takes the file as it is on disk, whoever wrote it last.
    g_cache.ini.reset();
    return NoteSave(path, ini.Save());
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
