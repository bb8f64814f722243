// The settings store that holds the few values kept outside the user's data files: the language
// index ("LANGUAGE") and the installed program version ("DisplayVersion"). One INI file in the
// configuration folder, section "Settings". Reads reuse the parsed file while it is the same on
// disk (device, inode, size and times); a store that cannot be read (or is beyond the INI size
// limit) reads as empty and is kept aside as "settings.ini.bad" before a write replaces it.
#pragma once

#include <optional>

#include "platform/core/DuiString.h"
#include "platform/core/Types.h"

namespace core {

std::optional<DWORD> SettingsGetDword(const CDuiString& name);
bool SettingsSetDword(const CDuiString& name, DWORD value);
std::optional<CDuiString> SettingsGetString(const CDuiString& name);
bool SettingsSetString(const CDuiString& name, const CDuiString& value);

// The program's version text, such as "1.0.0.0": the stored "DisplayVersion" when present,
// otherwise the version the program was built as.
CDuiString ProgramVersion();

}  // namespace core
