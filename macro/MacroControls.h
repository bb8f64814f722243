// The macro folder's part of start-up and of every window that builds product skins: its classes
// in the control factory and its answer for the skin elements and sub-page placeholders that
// belong to it, beside the page folder's (pages::CreatePageControl); and the step of renaming a
// macro that the editor and the side panel share.
#pragma once

#include "platform/ui/UIlib.h"

namespace macro {

// Puts "CMacroControlUI" and "CMacroControlLeftUI" in the control factory, so the editor's own
// layout file (root element "MacroControl") builds without a callback.
void RegisterMacroControls();

// The answer for a skin element (names compared without regard to case): "MacroControlLeft"
// creates the side panel; "MacroSetControlUI" and "MacroSetControlLeftUI" build
// "XML\CustomControlXML\MacroControl.xml" and "...\MacroControlLeft.xml" with pm and return their
// roots. Null for any other name.
DuiLib::CControlUI* CreateMacroControl(LPCTSTR element, DuiLib::CPaintManagerUI* pm);

// The rename the editor and the side panel both do after their own checks: text becomes the name
// of the list's row and of the same entry of the folder's "macro.config". index and answer: -2
// with "IsEmpty" (blank) or "message_text_5_3" (an '&'); row with "message_text_5" when a row
// already has the name (ignoring case); -1 and empty when the file cannot be written; else row
// and text. True only when the new name was applied.
bool RenameMacroRow(const CDuiString& folder, DuiLib::CListUI* list, int row,
                    const CDuiString& text, int& index, CDuiString& answer);

}  // namespace macro
