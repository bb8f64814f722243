// One running copy of the program per user: a lock file in the runtime folder, held (flock) for
// the whole run, and the socket beside it on which the running copy hears the others. A second
// start finds the lock taken, sends its message to the running copy and ends. When no lock can be
// made at all (no runtime folder, a file system without locks) the program runs unprotected.
// A copy that crashed leaves its socket file behind; the lock died with it, so the next copy
// replaces the socket.
#pragma once

#include <filesystem>

#include "platform/ipc/Ipc.h"

namespace ipc {

class SingleInstance {
public:
    enum class Role { kFirst, kSecond, kUnprotected };

    // dir: the folder of the lock and the socket (core::RuntimeDir() for the program).
    explicit SingleInstance(std::filesystem::path dir);
    ~SingleInstance();  // stops listening, removes the socket, releases the lock
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Tries the lock once; the result is kept in Role().
    Role Acquire();
    Role GetRole() const { return role_; }
    // First copy: listens for the other copies; their messages reach handler on the UI thread.
    bool Listen(Server::Handler handler, Server::Names names = {});
    // Second copy: hands the message to the running copy.
    bool SendToRunning(const Message& m) const;

    std::filesystem::path LockPath() const { return dir_ / "korvane.lock"; }
    std::filesystem::path SocketPath() const { return dir_ / "korvane.sock"; }

private:
    std::filesystem::path dir_;
    int lockFd_ = -1;
    Role role_ = Role::kUnprotected;
    Server server_;
};

}  // namespace ipc
