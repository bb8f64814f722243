// The page folder's part of start-up and of every window that builds product skins:
// registering its classes with the control factory, answering the skin elements and sub-page
// placeholders that belong to pages, and loading the product skin's shared resources (fonts,
// default attributes and styles) once for every window.
#pragma once

#include "platform/ui/UIlib.h"

namespace pages {

// The file under the skin folder that holds the resources every product window shares.
inline constexpr const wchar_t* kSharedResourcesFile = L"XML\\Common\\SharedResources.xml";

// Puts this folder's classes in the control factory (their class names as keys).
void RegisterPageControls();

// The page folder's answer for a skin element (names compared without regard to case):
// "DeviceProfile", "ComboEditContainerElement", "Voice6533Control", "MagicControl",
// "SelectPanel", "DeviceKeyButton", "CircleProgress", "HandImgButton", "HandImgSelectButton",
// "RedioMacroButton", "AudioRecord", "KeySetControl", "LightControl" and "ShootControl" create
// the controls (the pages' children come from the skin); the sub-page placeholders
// "DeviceProfileUI", "Voice6533SetControlUI", "MagicSetControlUI", "VirtualSetControlUI",
// "LightSetControlUI", "ShootKeySetControlUI" and "KeySetControlUI" build their file under
// "XML\CustomControlXML\" with pm and return its root. Null for any other name (the battery
// indicator "MpDevicePower" comes from the control factory).
DuiLib::CControlUI* CreatePageControl(LPCTSTR element, DuiLib::CPaintManagerUI* pm);

// Loads the shared fonts, default attributes and styles of the product skin into the tables
// every window uses. Returns false when the file is missing or malformed.
bool LoadSharedSkinResources();

}  // namespace pages
