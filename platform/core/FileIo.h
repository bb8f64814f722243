// Whole-file reads and atomic whole-file writes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace core {

// Reads the whole file. False when it cannot be opened or read.
bool ReadWholeFile(const std::filesystem::path& path, std::string& out);

// Writes a temporary file beside the target, flushes it to disk and renames it over the target,
// so readers see the old or the new content, never a mix. On failure the old file is untouched,
// the temporary file is removed, and the reason is put in *error when given.
bool WriteFileAtomic(const std::filesystem::path& path, std::string_view data, std::string* error = nullptr);

// Keeps a copy of a damaged file beside it as "<name>.bad" (replacing an older copy) before the
// caller writes a new one. True when the copy exists afterwards or there was nothing to keep.
bool KeepAside(const std::filesystem::path& path);

}  // namespace core
