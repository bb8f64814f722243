// What the program asks of the desktop: a file through the desktop's file chooser, a web page
// through its opener. When the desktop has nothing to do it with, the user is told so in a
// message box, with what to install, instead of the click doing nothing.
#pragma once

#include <string>

#include "platform/shell/FileDialog.h"
#include "platform/ui/UIlib.h"

namespace pages {

enum class FileAsk { kOpen, kSave };

// Gives the file dialogs the toolkit's windows, once at start: an owner window is disabled while
// its chooser is open, and the chooser opens over it and modal to it.
void ConnectFileDialogsToWindows();

// The desktop's file chooser over the window pm paints. True with a chosen, non-empty path;
// false (path unchanged) when cancelled or failed. With no file chooser on the desktop the user
// is told so ("message_text_no_chooser") before it returns false.
bool AskForFile(DuiLib::CPaintManagerUI* pm, FileAsk ask, const shell::FileFilter& filter,
                CDuiString& path);

// Opens a web address in the user's browser. When there is no opener, or the opener reports that
// nothing could open the address, the user is told so ("message_text_no_web_opener") over the
// window pm paints: at once, or when the opener has answered (over no window when that window
// has gone by then). False when the address could not be handed on at all.
bool OpenWebPage(DuiLib::CPaintManagerUI* pm, const std::string& url);

}  // namespace pages
