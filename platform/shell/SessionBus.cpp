/*
 * Finds the session bus address from the environment, treating a variable that is set but empty as
 * unset.
 */
#include "platform/shell/SessionBus.h"

#include <unistd.h>

#include <cstdlib>

namespace shell {

std::string SessionBusAddress() {
    const char* env = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (env && *env) {
        return env;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) {
        const std::string socket = std::string(runtime) + "/bus";
        // Only existence is checked, not that it is a socket; XDG_RUNTIME_DIR=/run/user/1000 gives
        // "unix:path=/run/user/1000/bus".
        if (access(socket.c_str(), F_OK) == 0) {
            return "unix:path=" + socket;
        }
    }
    return {};
}

}  // namespace shell
