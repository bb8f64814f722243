// What the page controls and small windows share with the main window: the language-change
// message, the DPI rule of the small windows and the web address.
#pragma once

#include <functional>
#include <string>

#include "platform/ui/UIlib.h"

namespace pages {

// Sent by the main window to its open windows after the interface language changed (wParam and
// lParam 0); they lay out and paint their texts again.
inline constexpr UINT WM_LANGUAGE_CHANGED_MSG = 0x0C11;

// The maker's web site, opened by the About window's link.
inline constexpr const char* kWebSiteUrl = "https://www.vantrel.example/";

// The DPI values a small window accepts; anything else falls back to 96.
inline constexpr int kAcceptedDpis[] = {48, 72, 96, 120, 144, 168, 192};
bool IsAcceptedDpi(int dpi);
// A small window's SetDPI: a new dpi that is accepted becomes current (else 96, with
// errorLine in the debug output), the paint manager takes it and the window (when it exists)
// takes its layout's size at that scale; the same dpi again changes nothing.
void ApplyWindowDpi(int dpi, int& current, DuiLib::CPaintManagerUI& pm, const char* errorLine);

// The DPI callers give a message box or picker: 144 when the caller's paint manager is scaled to
// exactly 150 %, else 96 (also without a paint manager).
int DialogDpiFor(const DuiLib::CPaintManagerUI* pm);

// The first control of the name inside root's subtree (root included); null when there is none.
// Pages look their children up this way: every device page repeats every name.
DuiLib::CControlUI* FindInSubtree(DuiLib::CControlUI* root, const wchar_t* name);

// Enables or disables root and every control laid out below it, so a switched-off group neither
// answers clicks nor looks usable. Lists and combo boxes are set as one control: their items keep
// their own state.
void EnableSubtree(DuiLib::CControlUI* root, bool enable);

}  // namespace pages
