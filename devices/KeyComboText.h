// The label of a key combination on a key of the keyboard or the mouse: the names of the
// modifiers that are set, in table order, then the name of the usage's key, joined by "+"; every
// name passes through the caller's language lookup. A combination with nothing set is empty.
#pragma once

#include <functional>

#include "link/ProfileRecords.h"
#include "platform/core/DuiString.h"

namespace devices {

CDuiString KeyComboText(const KeyAssignment& a,
                        const std::function<CDuiString(const wchar_t* key)>& resolve);

}  // namespace devices
