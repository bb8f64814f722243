// The update folder's part of start-up and of the windows that build its skins: registering its
// classes with the control factory and answering its skin elements.
#pragma once

#include "platform/ui/UIlib.h"

namespace update {

// Puts this folder's classes in the control factory ("CUpdateInfoListItemUI").
void RegisterUpdateControls();

// The answer for a skin element (names compared without regard to case): "UpdateInfoListItem"
// makes an update list row. Null for any other name.
DuiLib::CControlUI* CreateUpdateControl(LPCTSTR element);

}  // namespace update
