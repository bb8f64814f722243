/*
 * Keeps a folder's macro list: a JSON config whose "MacroInfo" array names each macro and the guid
 * of its ".mac" events file. Load reads the list. Events parses a macro's file on first use and
 * keeps the result in its entry, backed by a process-wide cache keyed by path and file stamp. Add
 * writes a new macro file first and then the list. Indexes follow the list order, and added macros
 * go at the end.
 */
#include "devices/MacroFiles.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <system_error>

#include "link/JsonFileUtil.h"
#include "link/JsonHelpers.h"
#include "link/Profiledata.h"
#include "platform/core/FileIo.h"
#include "platform/core/SaveRefusals.h"

namespace devices {

namespace {

// A function-local static, so the reference returned for an out-of-range index stays valid for the
// caller.
const MacroEvents& NoEvents() {
    static const MacroEvents none;
    return none;
}

// Events of the ".mac" files read so far, with what each file was when it was read. Parsing a
// full macro file costs far more than telling that it has not changed, and a key assignment
// reads every used macro: a file is parsed again only when it changed on disk (or another file
// took its place), so what is sent is always what the file holds.
class ParsedMacroCache {
public:
    static constexpr std::size_t kMaxFiles = 512;

    bool Find(const std::filesystem::path& path, MacroEvents& out) {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_files.find(path.string());
        if (it == m_files.end()) {
            return false;
        }
        // The stale entry is dropped here, so the caller parses the file again and Keep stores the
        // fresh stamp.
        if (!CJsonFileUtil::Unchanged(path, it->second.stamp)) {
            m_files.erase(it);
            return false;
        }
        out = it->second.events;
        return true;
    }
    void Keep(const std::filesystem::path& path, const CJsonFileUtil::FileStamp& stamp,
              const MacroEvents& events) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Without a known stamp, a later call could not tell whether the file changed. So nothing
        // is cached, and any older entry for the path is removed.
        if (!stamp.known) {
            m_files.erase(path.string());
            return;
        }
        // When the cache is full, all 512 entries are dropped at once instead of evicting one;
        // later lookups simply parse again.
        if (m_files.size() >= kMaxFiles) {
            m_files.clear();
        }
        m_files[path.string()] = {stamp, events};
    }

private:
    struct File {
        CJsonFileUtil::FileStamp stamp;
        MacroEvents events;
    };
    std::mutex m_mutex;
    std::map<std::string, File> m_files;
};

ParsedMacroCache& Parsed() {
    static ParsedMacroCache cache;
    return cache;
}

}  // namespace

CMacroFiles::CMacroFiles(std::filesystem::path folder) : m_folder(std::move(folder)) {}

CMacroFiles::State CMacroFiles::Load() {
    // Cleared first, so a missing or damaged file leaves no entries and an empty document behind.
    m_entries.clear();
    m_doc = Json::Value();
    CJsonFileUtil::ReadState read = CJsonFileUtil::ReadState::Missing;
    Json::Value doc = CJsonFileUtil::ReadJsonFileAt(ConfigPath(), read, nullptr, &m_read);
    if (read == CJsonFileUtil::ReadState::Missing) {
        m_state = State::Missing;
        return m_state;
    }
    const Json::Value& list = jsonx::Get(doc, "MacroInfo");
    // An absent "MacroInfo" counts as an empty list. Any other non-array value marks the whole
    // file Damaged, and Add later sets that file aside before writing.
    if (read != CJsonFileUtil::ReadState::Ok || !doc.isObject() ||
        !(list.isNull() || list.isArray())) {
        m_state = State::Damaged;
        return m_state;
    }
    for (Json::ArrayIndex i = 0; list.isArray() && i < list.size(); ++i) {
        const Json::Value& e = jsonx::At(list, i);
        // Events stay nullopt until Events asks for them, so loading the list opens no macro file.
        m_entries.push_back({jsonx::ToString(jsonx::Get(e, "MacroName")),
                             jsonx::ToString(jsonx::Get(e, "Guid")), std::nullopt});
    }
    m_doc = std::move(doc);
    m_state = State::Ok;
    return m_state;
}

std::string CMacroFiles::Name(int index) const {
    return index >= 0 && index < Count() ? m_entries[index].name : std::string();
}

std::string CMacroFiles::Guid(int index) const {
    return index >= 0 && index < Count() ? m_entries[index].guid : std::string();
}

const MacroEvents& CMacroFiles::Events(int index) {
    if (index < 0 || index >= Count()) {
        return NoEvents();
    }
    Entry& e = m_entries[index];
    if (!e.events) {
        // The optional is filled before reading. So an unsafe guid or a file without an "Events"
        // array leaves an empty list, and that entry is not read again.
        e.events.emplace();
        const std::filesystem::path path = MacroPath(e.guid);
        if (CBasicProfiledata::IsSafeFileStem(e.guid) && !Parsed().Find(path, *e.events)) {
            CJsonFileUtil::ReadState read;
            CJsonFileUtil::FileStamp stamp;
            const Json::Value doc = CJsonFileUtil::ReadJsonFileAt(path, read, nullptr, &stamp);
            const Json::Value& list = jsonx::Get(doc, "Events");
            for (Json::ArrayIndex i = 0; list.isArray() && i < list.size(); ++i) {
                MacroEvent ev{};
                MacroEventFromJson(jsonx::At(list, i), ev);
                e.events->push_back(ev);
            }
            Parsed().Keep(path, stamp, *e.events);
        }
    }
    return *e.events;
}

int CMacroFiles::FindOrAdd(const MacroEvents& events) {
    for (int i = 0; i < Count(); ++i) {
        // Compares through Events, so a search can parse every macro file once.
        if (Events(i) == events) {
            return i;
        }
    }
    return Add(events);
}

int CMacroFiles::Add(const MacroEvents& events) {
    if (m_state == State::Damaged) {
        // The unreadable list may still be the user's only copy of the macro names.
        if (!core::KeepAsideForSave(ConfigPath())) {
            return -1;
        }
        // Once the damaged file is set aside, the list starts afresh, with no document, no read
        // stamp and no entries.
        m_doc = Json::Value();
        m_read = CJsonFileUtil::FileStamp{};
        m_entries.clear();
    }
    std::string name;
    // Takes the smallest free number: if the prefix with 1 and 2 is already taken, the new macro
    // gets 3.
    for (int k = 1;; ++k) {
        name = kUnnamedPrefix + std::to_string(k);
        const bool taken = std::any_of(m_entries.begin(), m_entries.end(),
                                       [&](const Entry& e) { return e.name == name; });
        if (!taken) {
            break;
        }
    }
    std::string guid;
    // Retries until the stamp names neither a listed macro nor an existing file in the folder.
    for (;;) {
        guid = CJsonFileUtil::MakeTimeStamp();
        std::error_code ec;
        const bool taken = std::any_of(m_entries.begin(), m_entries.end(),
                                       [&](const Entry& e) { return e.guid == guid; }) ||
                           std::filesystem::exists(MacroPath(guid), ec);
        if (!taken) {
            break;
        }
    }
    // A macro without events gets a list entry but no file.
    if (!events.empty()) {
        Json::Value file(Json::objectValue);
        Json::Value& list = jsonx::ArrayMember(file, "Events");
        for (const MacroEvent& ev : events) {
            MacroEventToJson(ev, list.append(Json::Value()));
        }
        if (!CJsonFileUtil::WriteJsonFileAt(MacroPath(guid), file)) {
            return -1;
        }
    }
    Json::Value doc = m_doc.isObject() ? m_doc : Json::Value(Json::objectValue);
    Json::Value& list = jsonx::ArrayMember(doc, "MacroInfo");
    Json::Value entry(Json::objectValue);
    entry["MacroName"] = name;
    entry["Guid"] = guid;
    list.append(entry);
    // If this write fails, the macro file just written is removed so no file is left without a
    // list entry. The document, state and entries change only after the write succeeds.
    if (!CJsonFileUtil::WriteJsonFileAt(ConfigPath(), doc, nullptr, m_read.Origin())) {
        if (!events.empty()) {
            std::error_code ec;
            std::filesystem::remove(MacroPath(guid), ec);
        }
        return -1;
    }
    m_doc = std::move(doc);
    m_state = State::Ok;
    m_entries.push_back({name, guid, events});
    return Count() - 1;
}

}  // namespace devices
