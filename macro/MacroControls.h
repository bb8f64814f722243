// The macro folder's part of start-up and of every window that builds product skins: its classes
// in the control factory and its answer for the skin elements and sub-page placeholders that
// belong to it, beside the page folder's (pages::CreatePageControl).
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

}  // namespace macro
