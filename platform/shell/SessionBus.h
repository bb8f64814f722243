// The address of the user's session message bus: $DBUS_SESSION_BUS_ADDRESS, else the bus socket
// in $XDG_RUNTIME_DIR where there is one; empty when neither gives one.
#pragma once

#include <string>

namespace shell {

std::string SessionBusAddress();

}  // namespace shell
