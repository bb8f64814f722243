// One call on whichever device holds key assignments (internal to the main window's key and
// macro files): the keyboard and the mouse name their key pages, key lists and labels alike, so
// the window reaches them through one dispatch; any other device gives the call's empty value.
#pragma once

#include <utility>

#include "devices/QuenmarkKeyboardDevice.h"
#include "devices/QuenmarkMouseDevice.h"

namespace mainwnd {

template <typename Call>
auto OnKeyDevice(devices::CQuenmarkUSBDevice* device, Call call)
    -> decltype(call(std::declval<devices::CQuenmarkKeyboardDevice*>())) {
    using Result = decltype(call(std::declval<devices::CQuenmarkKeyboardDevice*>()));
    if (auto* kb = dynamic_cast<devices::CQuenmarkKeyboardDevice*>(device)) {
        return call(kb);
    }
    if (auto* ms = dynamic_cast<devices::CQuenmarkMouseDevice*>(device)) {
        return call(ms);
    }
    return Result();
}

}  // namespace mainwnd
