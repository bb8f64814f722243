// File open and save dialogs. The chooser itself belongs to the desktop: the file chooser portal
// on the session bus, else zenity or kdialog when installed, chosen at run time (tests install a
// scripted chooser). While it is open the calling thread runs a nested message loop, so every
// timer and message of the program keeps running, the owner window is disabled, and the chooser
// is told which window it opens over (it shows over that window, modal to it; zenity and kdialog
// only over an X window). The call returns when the user answers, or when the owner window is
// destroyed (the chooser is closed then). Patterns match without regard to case ("*.shoot" shows
// "ShootData_0.Shoot"). Only local files are taken. On save the filter's extension is added to a
// name that lacks it; when the name so made is an existing file the chooser is asked again with
// that name, so the user confirms the overwrite in the chooser as with any other name. Every
// chooser opens where the desktop's own dialogs do: in the folder of the last file chosen in this
// run (open and save alike, from any page), else in the home folder.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/DuiString.h"
#include "platform/core/Types.h"
#include "platform/shell/FileChooser.h"

namespace shell {

// A filter as the pages name it: the text shown ("Profile Files(*.json)") and its patterns
// separated by ';' ("*.json;"). "*.*" and "*" mean every file.
struct FileFilter {
    CDuiString description;
    CDuiString patterns;
};

struct FileDialogRequest {
    HWND owner = nullptr;
    std::vector<FileFilter> filters;
    // Save: the name proposed. Open: unused.
    CDuiString defaultName;
    // Save: the extension (without the dot) added to a name that lacks it; empty: taken from the
    // first pattern of the first filter ("*.json" gives "json"; "*.*" gives none).
    CDuiString defaultExtension;
    // The chooser's title; empty: "Open" or "Save As".
    CDuiString title;
};

enum class FileDialogResult {
    kChosen,
    kCancelled,
    kOwnerGone,    // the owner window was destroyed while the chooser was open
    kUnavailable,  // no file chooser on this desktop
    kFailed,       // the chooser failed, or answered with something that is not a local file
};

// Runs the chooser; *path gets the chosen file only with kChosen and is untouched otherwise.
FileDialogResult RunOpenFileDialog(const FileDialogRequest& request, CDuiString* path);
FileDialogResult RunSaveFileDialog(const FileDialogRequest& request, CDuiString* path);

// The calls the pages make: one filter and an owner; true with the chosen path, false (path
// unchanged) otherwise. *result, when given, tells a cancel from a missing chooser.
bool ShowOpenFileDialog(const FileFilter& filter, HWND owner, CDuiString& path,
                        FileDialogResult* result = nullptr);
bool ShowSaveFileDialog(const FileFilter& filter, HWND owner, CDuiString& path,
                        const CDuiString& defaultName = CDuiString(),
                        FileDialogResult* result = nullptr);

// The folder the next chooser opens in: the folder of the last file chosen in this run while it
// still is a folder, else the home folder; empty when there is neither.
std::string ChooserStartFolder();
// Forgets the last file's folder: the next chooser opens in the home folder (tests start there).
void ForgetLastChosenFolder();

// Disabling and enabling an owner window, and naming it to the desktop, are the window toolkit's
// business: start-up installs the toolkit's calls here, so this layer needs no link to it.
// Without them owners are left as they are (the nested loop runs all the same) and the chooser
// belongs to no window.
struct OwnerWindowCalls {
    std::function<bool(HWND)> isEnabled;
    std::function<void(HWND, bool)> enable;
    // The owner as the portal names the window its chooser opens over ("x11:<hex id>"); empty
    // when it has no such name.
    std::function<std::string(HWND)> parentWindow;
};
void SetOwnerWindowCalls(OwnerWindowCalls calls);

// The chooser the dialogs use: the one installed here, or (null installed) the desktop's, found
// at each call: the portal, then zenity, then kdialog.
void SetFileChooser(std::shared_ptr<IFileChooser> chooser);
std::shared_ptr<IFileChooser> MakeDesktopFileChooser();

}  // namespace shell
