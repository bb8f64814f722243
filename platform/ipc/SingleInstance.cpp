/*
 * Decides whether this process is the first of its kind by taking an exclusive, non-blocking flock
 * on a lock file in dir_. The first holder keeps the descriptor, and so the lock, until
 * destruction, and only it may start the socket server. Later processes get kSecond and may pass
 * messages to the first. Acquire must run before Listen.
 */
#include "platform/ipc/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/core/Debug.h"

namespace ipc {

SingleInstance::SingleInstance(std::filesystem::path dir) : dir_(std::move(dir)) {}

SingleInstance::~SingleInstance() {
    server_.Stop();
    if (lockFd_ >= 0) {
        flock(lockFd_, LOCK_UN);
        close(lockFd_);
    }
}

SingleInstance::Role SingleInstance::Acquire() {
    // Only a kFirst result stores lockFd_, so only that role is returned again here; after kSecond
    // or kUnprotected, a new call makes a fresh attempt.
    if (lockFd_ >= 0) {
        return role_;
    }
    // O_NOFOLLOW makes open fail when the lock path is a symbolic link, and the process then runs
    // as kUnprotected.
    const int fd = open(LockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        core::DebugPrintf(L"single instance: no lock file (%s); running unprotected\n",
                          LockPath().string());
        role_ = Role::kUnprotected;
        return role_;
    }
    int rc;
    do {
        // A signal can interrupt flock with EINTR; the call is retried so that this is not taken
        // as a file system without locks.
        rc = flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        lockFd_ = fd;
        role_ = Role::kFirst;
    } else if (errno == EWOULDBLOCK) {
        close(fd);
        role_ = Role::kSecond;
    } else {
        close(fd);
        core::DebugPrintf("single instance: the file system has no locks; running unprotected\n");
        role_ = Role::kUnprotected;
    }
    return role_;
}

bool SingleInstance::Listen(Server::Handler handler, Server::Names names) {
    if (role_ != Role::kFirst) {
        return false;
    }
    return server_.Start(SocketPath(), std::move(handler), std::move(names));
}

bool SingleInstance::SendToRunning(const Message& m) const {
    // Uses Send's default of retrying for up to 1000 ms, covering a first instance whose server is
    // still starting.
    return Send(SocketPath(), m);
}

}  // namespace ipc
