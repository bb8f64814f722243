// The user's macros as the device objects see them: "macro.config" of a device's user data folder
// ({"MacroInfo": [{"MacroName", "Guid"}, ...]}) and one "<Guid>.mac" file per macro ({"Events":
// [...]}). A macro's index is its place in "MacroInfo".
//
// One object serves one operation: the list is read when the object loads it and each ".mac" file
// at most once after that, so a block is built from one reading of every file, and a file changed
// meanwhile cannot make the block disagree with its own sizes. Macros added through the object are
// found by its later look-ups. The events parsed from a ".mac" file are kept for the process and
// used again while the file is unchanged on disk (same file, size, times, and bytes while the
// times are too recent to tell); any change makes the next reading parse it again.
#pragma once

#include <json/json.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "devices/MacroBlock.h"
#include "link/JsonFileUtil.h"

namespace devices {

class CMacroFiles {
public:
    enum class State {
        Ok,       // read (an object without "MacroInfo" counts as an empty list)
        Missing,  // no "macro.config"
        Damaged,  // cannot be read or parsed, or "MacroInfo" is not a list
    };

    static constexpr const char* kConfigName = "macro.config";
    // Names given to macros read back from a device: the first k from 1 up that no macro has.
    static constexpr const char* kUnnamedPrefix = "Unnamed Macro_";

    explicit CMacroFiles(std::filesystem::path folder);

    // Reads "macro.config" (again) and forgets the events read so far.
    State Load();
    State GetState() const { return m_state; }
    // Entries of "MacroInfo"; 0 unless the list was read.
    int Count() const { return static_cast<int>(m_entries.size()); }
    std::string Name(int index) const;
    std::string Guid(int index) const;

    // The events of macro index, its ".mac" file read on first use. A missing or unreadable file,
    // a Guid that is no plain file name and an index outside the list give no events.
    const MacroEvents& Events(int index);

    // The first macro holding exactly these events (all four bytes of each, in order), else a new
    // one (Add). -1 when a new macro was needed and could not be written.
    int FindOrAdd(const MacroEvents& events);
    // Appends a macro named kUnnamedPrefix + k with a new Guid that no entry and no file has,
    // writes its ".mac" file (none for a macro without events) and then "macro.config". A damaged
    // "macro.config" is kept aside as "macro.config.bad" before the new list replaces it (nothing
    // is written when that copy cannot be made). Returns the new index, or -1 when a file could
    // not be written (nothing of the macro is left behind then).
    int Add(const MacroEvents& events);

    std::filesystem::path ConfigPath() const { return m_folder / kConfigName; }
    std::filesystem::path MacroPath(const std::string& guid) const {
        return m_folder / (guid + ".mac");
    }

private:
    struct Entry {
        std::string name;
        std::string guid;
        std::optional<MacroEvents> events;
    };
    std::filesystem::path m_folder;
    State m_state = State::Missing;
    Json::Value m_doc;
    // The list file m_doc was read from: a rewrite of what it held keeps its permissions.
    CJsonFileUtil::FileStamp m_read;
    std::vector<Entry> m_entries;
};

}  // namespace devices
