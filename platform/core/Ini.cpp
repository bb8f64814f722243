/*
 * Holds an INI document as sections kept in file order, each with its entries in file order, plus
 * an index from the lower-cased name to the position in the vector, so lookups ignore case while
 * Serialize writes each name as first spelled. Load reads through ReadWholeFile and records the
 * file's origin, which Save hands on to WriteFileAtomic so the new file gets the permissions of
 * the file that was read. Save refuses the whole document when any single entry would not read
 * back the same. WriteIniValues chains Load, KeepAside for an unreadable file, Set and Save, and
 * reports the outcome through NoteSave.
 */
#include "platform/core/Ini.h"

#include <cerrno>
#include <string_view>

#include "platform/core/FileIo.h"
#include "platform/core/SaveRefusals.h"

namespace core {

namespace {
std::string_view TrimAscii(std::string_view s) {
    auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) {
        return std::string_view();
    }
    auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// The form a name is looked up by: sections and keys compare without regard to case.
std::wstring Folded(const CDuiString& name) {
    CDuiString folded = name;
    folded.MakeLower();
    return folded.str();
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
    const std::string line = key.ToUtf8() + "=" + value.ToUtf8();
    const std::string_view t = TrimAscii(line);
    // t is never empty here, since the line holds at least '='. Example: key "[a" with value "b]"
    // gives "[a=b]", which Parse would take as a section header, so it is refused.
    return t[0] != ';' && t[0] != '#' && !(t.front() == '[' && t.back() == ']');
}
}  // namespace

bool IniFile::Load() {
    Clear();
    std::string text;
    int code = 0;
    if (!ReadWholeFile(path_, text, kMaxFileSize, &code, &origin_)) {
        // Only a missing file counts as success and yields an empty document; any other failure,
        // such as EFBIG for a file over kMaxFileSize, returns false with the document left
        // cleared.
        return code == ENOENT;
    }
    Parse(text);
    return true;
}

void IniFile::Parse(const std::string& text) {
    Clear();
    std::string_view rest(text);
    // A UTF-8 byte order mark is dropped so that it does not become part of the first line's name.
    if (rest.substr(0, 3) == "\xEF\xBB\xBF") {
        rest.remove_prefix(3);
    }
    Section* current = nullptr;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // With no '\n' left, the rest is the last line; otherwise the break is consumed as well. A
        // '\r' from CRLF endings is removed by TrimAscii below.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        std::string_view t = TrimAscii(line);
        if (t.empty() || t[0] == ';' || t[0] == '#') {
            continue;
        }
        if (t.front() == '[' && t.back() == ']') {
            current = &FindOrAdd(CDuiString::FromUtf8(TrimAscii(t.substr(1, t.size() - 2))));
            continue;
        }
        auto eq = t.find('=');
        // Entries before the first section header have no section to go in and are dropped.
        if (eq == std::string_view::npos || !current) {
            continue;
        }
        SetIn(*current, CDuiString::FromUtf8(TrimAscii(t.substr(0, eq))),
              CDuiString::FromUtf8(TrimAscii(t.substr(eq + 1))));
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
    return WriteFileAtomic(path_, Serialize(), nullptr, origin_);
}

void IniFile::Clear() {
    sections_.clear();
    sectionIndex_.clear();
}

IniFile::Section* IniFile::Find(const CDuiString& name) {
    auto it = sectionIndex_.find(Folded(name));
    return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

const IniFile::Section* IniFile::Find(const CDuiString& name) const {
    return const_cast<IniFile*>(this)->Find(name);
}

IniFile::Section& IniFile::FindOrAdd(const CDuiString& name) {
    // The entry is inserted only when the folded name is new, and sections_.size() is exactly
    // where push_back then puts the section. A repeated header in another case therefore merges
    // into the first one and keeps its spelling.
    auto [it, added] = sectionIndex_.emplace(Folded(name), sections_.size());
    if (added) {
        sections_.push_back({name, {}, {}});
    }
    return sections_[it->second];
}

void IniFile::SetIn(Section& s, const CDuiString& key, const CDuiString& value) {
    // A repeated key, in any case, overwrites the value but keeps the first key's spelling and
    // position.
    auto [it, added] = s.index.emplace(Folded(key), s.entries.size());
    if (added) {
        s.entries.emplace_back(key, value);
    } else {
        s.entries[it->second].second = value;
    }
}

std::optional<CDuiString> IniFile::Get(const CDuiString& section, const CDuiString& key) const {
    const Section* s = Find(section);
    if (!s) {
        return std::nullopt;
    }
    auto it = s->index.find(Folded(key));
    if (it == s->index.end()) {
        return std::nullopt;
    }
    return s->entries[it->second].second;
}

void IniFile::Set(const CDuiString& section, const CDuiString& key, const CDuiString& value) {
    SetIn(FindOrAdd(section), key, value);
}

bool IniFile::Remove(const CDuiString& section, const CDuiString& key) {
    Section* s = Find(section);
    if (!s) {
        return false;
    }
    auto it = s->index.find(Folded(key));
    if (it == s->index.end()) {
        return false;
    }
    const std::size_t at = it->second;
    s->entries.erase(s->entries.begin() + static_cast<std::ptrdiff_t>(at));
    s->index.erase(it);
    // Erasing shifts the later entries down one place, so every index above the removed one drops
    // by one to stay in step. Example: with a, b, c at 0, 1, 2, removing b moves c to 1, and its
    // index goes from 2 to 1.
    for (auto& [folded, i] : s->index) {
        if (i > at) {
            --i;
        }
    }
    return true;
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

bool WriteIniValues(const std::filesystem::path& path, const CDuiString& section,
                    const std::vector<std::pair<CDuiString, CDuiString>>& values) {
    IniFile ini(path);
    // A file that exists but cannot be read is kept aside rather than replaced by these values;
    // when even that fails, it is left alone.
    if (!ini.Load() && !KeepAside(path)) {
        return NoteSave(path, false);
    }
    for (const auto& [key, value] : values) {
        ini.Set(section, key, value);
    }
    return NoteSave(path, ini.Save());
}

bool WriteIniValue(const std::filesystem::path& path, const CDuiString& section,
                   const CDuiString& key, const CDuiString& value) {
    return WriteIniValues(path, section, {{key, value}});
}

}  // namespace core
