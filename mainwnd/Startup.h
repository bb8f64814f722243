// The program's start-up and shut-down: fonts, the registered messages, one running copy per
// user, the skin, the main window and its loop, then everything released in reverse order.
// SIGINT and SIGTERM end the program as the tray menu's "exit" does.
#pragma once

namespace mainwnd {

// Runs the program. 0 after a normal run and for a second copy (which hands the running copy
// its bring-to-front request and ends without a window); non-zero when the start failed (no
// display, no skin, no registered message, no window).
int RunProgram();

// True once SIGINT or SIGTERM asked the running program to end: long steps of the start stop at
// their next item, so the window's "exit" comes soon.
bool EndRequested();

}  // namespace mainwnd
