// Where the program finds its own files and keeps the user's.
#pragma once

#include <filesystem>
#include <string>

#include "platform/core/DuiString.h"

namespace core {

// The product name: the user data folder's name and the name the program registers itself under.
inline constexpr const wchar_t* kProductName = L"VANTREL Keyboards RQ";

// Folder of the running executable (from /proc/self/exe).
std::filesystem::path ProgramDir();
// Folder that holds "skin", "DefaultData", "Font", "SDK" and "Update": $KORVANE_RESOURCES when
// set, else "resources" beside the executable, else ../share/korvane from it (an install).
std::filesystem::path InstallDir();
// $HOME when it is an absolute path; without it the home folder the user database gives the user,
// when that is a folder of the user's; else empty.
std::filesystem::path HomeDir();
// $XDG_DATA_HOME (default ~/.local/share) + "/VANTREL Keyboards RQ/", created when missing. Empty
// (nothing made) when neither the variable nor a home folder gives it a place: see
// UserDirsProblem.
std::filesystem::path UserDataDir();
// $XDG_CONFIG_HOME (default ~/.config) + product folder, created when missing; empty as
// UserDataDir is.
std::filesystem::path ConfigDir();
// Empty when the user data and settings folders have a place; otherwise a sentence that says why
// not (HOME unset and no home folder of the user's). The program then refuses to start rather
// than keep the user's files in folders that are not the user's.
std::string UserDirsProblem();
// $XDG_RUNTIME_DIR (default: a per-user folder under the temp folder) + product folder, mode 0700.
std::filesystem::path RuntimeDir();
// Empty when the runtime folder is a real folder of the calling user; otherwise a sentence that
// says what is wrong with it. The lock and the sockets of another user's folder would make the
// program take itself for a second copy, so the program refuses to start there.
std::string RuntimeDirProblem();
// $TMPDIR or /tmp.
std::filesystem::path TempDir();

// Creates the folder and its parents; true when it exists afterwards.
bool EnsureDir(const std::filesystem::path& dir);

// Path conversions between the program's wide strings and file system paths (UTF-8). Backslashes
// in wide paths (as stored in tables and files) become the platform separator. Bytes of a name
// that are not UTF-8 are carried as U+DC80..U+DCFF, so such a path converts back unchanged.
std::filesystem::path ToPath(const CDuiString& wide);
CDuiString FromPath(const std::filesystem::path& p);

}  // namespace core
