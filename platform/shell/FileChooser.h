// The backends of the file dialogs. A chooser shows the desktop's file chooser and blocks until the
// user answers or the cancel event is set (it then closes the chooser and returns soon). It runs
// on a thread of its own, never touches a window of the program, and says when it is not there at
// all (kUnavailable), so the next backend can be tried. Backends: the file chooser portal on the
// session bus (libdbus), zenity and kdialog (started with an argument vector, the path read from
// a pipe; over an X window their window is made a dialog of it), and a scripted one for tests
// (ScriptedChooser.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/Event.h"

namespace shell {

// Text is UTF-8. Globs are the ones the chooser gets, made case-insensitive already.
struct ChooserFilter {
    std::string name;
    std::vector<std::string> globs;
};

struct ChooserRequest {
    bool save = false;
    std::string title;
    std::vector<ChooserFilter> filters;
    std::string currentName;    // save: the name proposed
    std::string currentFolder;  // the folder shown (an absolute path); empty: the chooser's choice
    // The window the chooser opens over and is modal to, as the portal names it ("x11:<hex
    // id>"); empty: none. zenity and kdialog take only an X window.
    std::string parentWindow;
};

struct ChooserAnswer {
    enum class Kind { kChosen, kCancelled, kUnavailable, kFailed };
    Kind kind = Kind::kCancelled;
    std::string path;    // kChosen: an absolute local path
    std::string detail;  // why, for the debug output
};

class IFileChooser {
public:
    virtual ~IFileChooser() = default;
    virtual std::string Name() const = 0;
    virtual ChooserAnswer Choose(const ChooserRequest& request, core::Event& cancel) = 0;
};

// The portal on the bus at busAddress; empty: the session bus ($DBUS_SESSION_BUS_ADDRESS, else
// $XDG_RUNTIME_DIR/bus). Unavailable when there is no bus or no portal on it.
std::shared_ptr<IFileChooser> MakePortalChooser(std::string busAddress = {});
// zenity or kdialog: program is a name looked up in PATH when the chooser runs, or a path.
// Unavailable when the program is not there.
std::shared_ptr<IFileChooser> MakeZenityChooser(std::string program = "zenity");
std::shared_ptr<IFileChooser> MakeKdialogChooser(std::string program = "kdialog");
// Tries each chooser in turn until one is available.
std::shared_ptr<IFileChooser> MakeFirstAvailableChooser(
    std::vector<std::shared_ptr<IFileChooser>> choosers);

// A glob that matches the pattern without regard to case: every letter becomes a bracket of its
// two cases ("*.shoot" gives "*.[sS][hH][oO][oO][tT]"); "*.*" gives "*".
std::string CaseInsensitiveGlob(const std::string& pattern);
// The local path of a file:// URI (host empty or "localhost"), percent-decoded. Empty for any
// other URI, a bad escape, a zero byte (raw or escaped), or a path that is not absolute.
std::string PathFromFileUri(const std::string& uri);

}  // namespace shell
