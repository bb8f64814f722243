#include "platform/core/Ini.h"

#include <sstream>

#include "platform/core/FileIo.h"

namespace core {

namespace {
std::string TrimAscii(const std::string& s) {
    auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) {
        return std::string();
    }
    auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

bool HasLineBreak(const CDuiString& s) {
    return s.Find(L'\n') >= 0;
}

// Whether the entry reads back as itself: a line break would add lines of its own, a key with
// '=' would split elsewhere, and a line that reads as a comment or a section would be lost.
bool WritableEntry(const CDuiString& key, const CDuiString& value) {
    if (HasLineBreak(key) || HasLineBreak(value) || key.Find(L'=') >= 0) {
        return false;
    }
    const std::string t = TrimAscii(key.ToUtf8() + "=" + value.ToUtf8());
    return t[0] != ';' && t[0] != '#' && !(t.front() == '[' && t.back() == ']');
}
}  // namespace

bool IniFile::Load() {
    sections_.clear();
    std::error_code ec;
    if (!std::filesystem::exists(path_, ec)) {
        return true;
    }
    std::string text;
    if (!ReadWholeFile(path_, text)) {
        return false;
    }
    Parse(text);
    return true;
}

void IniFile::Parse(const std::string& text) {
    sections_.clear();
    std::istringstream in(text);
    std::string line;
    Section* current = nullptr;
    bool first = true;
    while (std::getline(in, line)) {
        if (first && line.size() >= 3 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            line.erase(0, 3);
        }
        first = false;
        std::string t = TrimAscii(line);
        if (t.empty() || t[0] == ';' || t[0] == '#') {
            continue;
        }
        if (t.front() == '[' && t.back() == ']') {
            CDuiString name = CDuiString::FromUtf8(TrimAscii(t.substr(1, t.size() - 2)));
            current = Find(name);
            if (!current) {
                sections_.push_back({name, {}});
                current = &sections_.back();
            }
            continue;
        }
        auto eq = t.find('=');
        if (eq == std::string::npos || !current) {
            continue;
        }
        CDuiString key = CDuiString::FromUtf8(TrimAscii(t.substr(0, eq)));
        CDuiString value = CDuiString::FromUtf8(TrimAscii(t.substr(eq + 1)));
        bool replaced = false;
        for (auto& kv : current->entries) {
            if (kv.first.CompareNoCase(key) == 0) {
                kv.second = value;
                replaced = true;
            }
        }
        if (!replaced) {
            current->entries.emplace_back(key, value);
        }
    }
}

std::string IniFile::Serialize() const {
    std::string out;
    for (const auto& s : sections_) {
        out.append(1, '[').append(s.name.ToUtf8()).append("]\n");
        for (const auto& kv : s.entries) {
            out.append(kv.first.ToUtf8()).append(1, '=').append(kv.second.ToUtf8()).append(1, '\n');
        }
    }
    return out;
}

bool IniFile::Save() const {
    for (const auto& s : sections_) {
        if (HasLineBreak(s.name)) {
            return false;
        }
        for (const auto& kv : s.entries) {
            if (!WritableEntry(kv.first, kv.second)) {
                return false;
            }
        }
    }
    return WriteFileAtomic(path_, Serialize());
}

IniFile::Section* IniFile::Find(const CDuiString& name) {
    for (auto& s : sections_) {
        if (s.name.CompareNoCase(name) == 0) {
            return &s;
        }
    }
    return nullptr;
}

const IniFile::Section* IniFile::Find(const CDuiString& name) const {
    return const_cast<IniFile*>(this)->Find(name);
}

std::optional<CDuiString> IniFile::Get(const CDuiString& section, const CDuiString& key) const {
    const Section* s = Find(section);
    if (!s) {
        return std::nullopt;
    }
    for (const auto& kv : s->entries) {
        if (kv.first.CompareNoCase(key) == 0) {
            return kv.second;
        }
    }
    return std::nullopt;
}

void IniFile::Set(const CDuiString& section, const CDuiString& key, const CDuiString& value) {
    Section* s = Find(section);
    if (!s) {
        sections_.push_back({section, {}});
        s = &sections_.back();
    }
    for (auto& kv : s->entries) {
        if (kv.first.CompareNoCase(key) == 0) {
            kv.second = value;
            return;
        }
    }
    s->entries.emplace_back(key, value);
}

bool IniFile::Remove(const CDuiString& section, const CDuiString& key) {
    Section* s = Find(section);
    if (!s) {
        return false;
    }
    for (auto it = s->entries.begin(); it != s->entries.end(); ++it) {
        if (it->first.CompareNoCase(key) == 0) {
            s->entries.erase(it);
            return true;
        }
    }
    return false;
}

std::vector<CDuiString> IniFile::Keys(const CDuiString& section) const {
    std::vector<CDuiString> keys;
    if (const Section* s = Find(section)) {
        for (const auto& kv : s->entries) {
            keys.push_back(kv.first);
        }
    }
    return keys;
}

bool WriteIniValue(const std::filesystem::path& path, const CDuiString& section, const CDuiString& key,
                   const CDuiString& value) {
    IniFile ini(path);
    // A file that exists but cannot be read is kept aside rather than replaced by one value;
    // when even that fails, it is left alone.
    if (!ini.Load() && !KeepAside(path)) {
        return false;
    }
    ini.Set(section, key, value);
    return ini.Save();
}

}  // namespace core
