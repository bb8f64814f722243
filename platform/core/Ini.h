// INI files: "[section]" lines and "key=value" lines, UTF-8, written whole and atomically.
// Sections and keys compare without regard to case and are found through an index, so reading
// and looking up take time linear in the file; a file beyond kMaxFileSize is refused unread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/DuiString.h"
#include "platform/core/FileIo.h"

namespace core {

class IniFile {
public:
    // Far beyond any INI file the program writes; a larger one is foreign or damaged.
    static constexpr std::size_t kMaxFileSize = std::size_t{16} << 20;

    explicit IniFile(std::filesystem::path path) : path_(std::move(path)) {}

    // Reads the file; a missing file is an empty document (true). False (and an empty document)
    // when it cannot be read, is not a regular file or is larger than kMaxFileSize.
    bool Load();
    // Writes the whole document; false (and the old file untouched) on failure, and when an
    // entry would not read back as itself: a line break in a name, key or value, a key that
    // holds '=', or a "key=value" line that reads as a comment or a section. A document that
    // Load read from a file is written with that file's permissions (see WriteFileAtomic).
    bool Save() const;

    std::optional<CDuiString> Get(const CDuiString& section, const CDuiString& key) const;
    void Set(const CDuiString& section, const CDuiString& key, const CDuiString& value);
    bool Remove(const CDuiString& section, const CDuiString& key);
    std::vector<CDuiString> Keys(const CDuiString& section) const;
    const std::filesystem::path& Path() const { return path_; }

    // Parses text into the document (replacing it); lines that are neither are ignored.
    void Parse(const std::string& text);
    std::string Serialize() const;

private:
    // Entries in file order; index maps each key, folded to one case, to its entry.
    struct Section {
        CDuiString name;
        std::vector<std::pair<CDuiString, CDuiString>> entries;
        std::unordered_map<std::wstring, std::size_t> index;
    };
    void Clear();
    Section* Find(const CDuiString& name);
    const Section* Find(const CDuiString& name) const;
    Section& FindOrAdd(const CDuiString& name);
    static void SetIn(Section& s, const CDuiString& key, const CDuiString& value);

    std::filesystem::path path_;
    // The file the document was last loaded from.
    FileOrigin origin_;
    std::vector<Section> sections_;
    std::unordered_map<std::wstring, std::size_t> sectionIndex_;
};

// Sets each key of section to its value in the file and saves it: the file's other entries stay. A
// file that cannot be read is kept aside ("<name>.bad") before the new one replaces it, and left
// as it is when no copy can be made. False when nothing was saved; either way the outcome is
// noted for the user (see SaveRefusals.h).
bool WriteIniValues(const std::filesystem::path& path, const CDuiString& section,
                    const std::vector<std::pair<CDuiString, CDuiString>>& values);
// The same for one key.
bool WriteIniValue(const std::filesystem::path& path, const CDuiString& section,
                   const CDuiString& key, const CDuiString& value);

}  // namespace core
