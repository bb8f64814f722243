/*
 * Starts programs with posix_spawn and keeps track of them by pid until their exit status is
 * collected. A ChildProcess holds the pid, a reaped flag and the raw wait status. Reap is the only
 * place waitpid runs for an owned child, and IsRunning, WaitForExit, Terminate and Release all go
 * through it, so a reaped pid is never waited on or signalled again. Release runs on destruction
 * and move-assignment and hands a child that is still running to a detached waiting thread.
 * WaitForExit sleeps on a pid descriptor when the kernel provides one, and otherwise checks again
 * every 10 ms.
 */
#include "platform/shell/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include "platform/core/Debug.h"

// Passed to posix_spawn so that the child inherits the caller's environment unchanged.
extern char** environ;

namespace shell {

namespace {

// A directory with its execute bit set is rejected because it is not a regular file.
bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The child's status as one number: its exit code, or 128 + the signal that ended it.
int ExitCodeOf(int status) {
    // For example, a child ended by signal 9 gives 137. A status that is neither an exit nor a
    // signal, such as a stop, gives -1.
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return -1;
}

// A descriptor that is readable when the child has ended; -1 when the kernel has none.
int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
    // Close-on-exec is set so that children started later do not inherit the descriptor.
    long fd = syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
        return static_cast<int>(fd);
    }
#endif
    (void)pid;
    // The value -1 also comes back when the call fails at run time, and WaitForExit then falls
    // back to checking again every few milliseconds.
    return -1;
}

// Waits for the child of pid to end in a thread of its own, so an unwatched child leaves no
// zombie behind.
void ReapInBackground(pid_t pid) {
    // pid is captured by value; waitpid is only retried when a signal interrupted it.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

}  // namespace

// For example, with PATH "/usr/bin::/bin" the checks are /usr/bin/name, ./name and /bin/name, in
// that order. With PATH unset, a fixed list of three folders is searched.
std::string FindProgram(const std::string& name) {
    if (name.empty()) {
        return {};
    }
    if (name.find('/') != std::string::npos) {
        return IsExecutableFile(name) ? name : std::string();
    }
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    for (;;) {
        std::size_t end = dirs.find(':', start);
        // On the last entry, end is npos and substr reads to the end of the string.
        std::string_view dir = std::string_view(dirs).substr(
            start, end == std::string::npos ? std::string::npos : end - start);
        // An empty entry of PATH is the current folder.
        std::string candidate(dir.empty() ? std::string_view(".") : dir);
        candidate += '/';
        candidate += name;
        if (IsExecutableFile(candidate)) {
            return candidate;
        }
        if (end == std::string::npos) {
            return {};
        }
        start = end + 1;
    }
}

ChildProcess::~ChildProcess() {
    Release();
}

// The source is left holding no child, so its destructor and Release do nothing.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), reaped_(other.reaped_), status_(other.status_) {
    other.pid_ = 0;
    other.reaped_ = false;
}

// The child held so far is released first, and so is reaped in the background if it still runs; it
// is never killed.
ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        Release();
        pid_ = other.pid_;
        reaped_ = other.reaped_;
        status_ = other.status_;
        other.pid_ = 0;
        other.reaped_ = false;
    }
    return *this;
}

// The child is never signalled here; a non-blocking reap is tried, and a child still running is
// left to the background thread.
void ChildProcess::Release() {
    if (pid_ > 0 && !Reap(false)) {
        ReapInBackground(pid_);
    }
    pid_ = 0;
    reaped_ = false;
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& args,
                         const StartOptions& options, std::string* error) {
    auto fail = [error](const std::string& why) {
        if (error) {
            *error = why;
        }
        return false;
    };
    // A finished child is refused too, because pid_ is only cleared by Release or by a move.
    if (pid_ > 0) {
        return fail("a child was started already");
    }
    const std::string path = FindProgram(program);
    if (path.empty()) {
        return fail("program not found: " + program);
    }
    // Checked beforehand so that a missing folder gets its own message instead of a generic spawn
    // failure.
    if (!options.workingDir.empty()) {
        struct stat st {};
        if (stat(options.workingDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            return fail("no such folder: " + options.workingDir);
        }
    }

    std::vector<char*> argv;
    // argv[0] is the name as the caller gave it, not the path found; the pointers stay valid until
    // posix_spawn returns.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the order they were added: standard input, then the standard output
    // copy, then standard error, then the change of folder.
    if (options.quietInput) {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    if (options.stdoutFd >= 0 && options.stdoutFd != 1) {
        posix_spawn_file_actions_adddup2(&actions, options.stdoutFd, 1);
    }
    if (options.quietErrors) {
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    if (!options.workingDir.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, options.workingDir.c_str());
    }
    // The child starts with no signal blocked and every signal at its default action: what the
    // program ignores or blocks for itself (SIGPIPE, say) is not the child's business.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    sigset_t all;
    sigfillset(&all);
    // SIGKILL and SIGSTOP cannot be caught or ignored, so they are left out of the default set.
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    // posix_spawn returns its error number rather than setting errno, which is why rc is passed to
    // strerror.
    int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        return fail("cannot start " + path + ": " + std::strerror(rc));
    }
    pid_ = pid;
    reaped_ = false;
    status_ = 0;
    return true;
}

// A cached reaped_ means waitpid succeeds at most once per child. With WNOHANG, a result of 0
// means the child is still running and gives false.
bool ChildProcess::Reap(bool block) {
    if (pid_ <= 0) {
        return false;
    }
    if (reaped_) {
        return true;
    }
    int status = 0;
    for (;;) {
        pid_t r = waitpid(pid_, &status, block ? 0 : WNOHANG);
        if (r == pid_) {
            reaped_ = true;
            status_ = status;
            return true;
        }
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r < 0) {
            // Someone else collected it (ECHILD): it has ended, its status is unknown.
            reaped_ = true;
            status_ = 0xFF00;  // exit code 255
            return true;
        }
        return false;
    }
}

// Gives false when no child was started.
bool ChildProcess::IsRunning() {
    return pid_ > 0 && !Reap(false);
}

bool ChildProcess::WaitForExit(DWORD timeoutMs, int* exitCode, core::Event* stop) {
    if (pid_ <= 0) {
        return false;
    }
    auto done = [&] {
        if (exitCode) {
            *exitCode = ExitCodeOf(status_);
        }
        return true;
    };
    // A child that has already ended returns at once, without opening a descriptor.
    if (Reap(false)) {
        return done();
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto remaining = [&]() -> DWORD {
        if (timeoutMs == INFINITE) {
            return INFINITE;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        // Once the deadline passes, the remaining time is 0 and the loop ends as a time-out; a
        // timeoutMs of 0 allows only the checks made before any wait.
        return left > 0 ? static_cast<DWORD>(left) : 0;
    };
    const int pidfd = OpenPidFd(pid_);
    core::Event* events[] = {stop};
    const std::size_t eventCount = stop ? 1 : 0;
    bool ended = false;
    for (;;) {
        if (Reap(false)) {
            ended = true;
            break;
        }
        DWORD left = remaining();
        if (left == 0) {
            break;
        }
        if (pidfd >= 0) {
            // A readable pid descriptor only wakes the loop; the status is collected by the Reap
            // at its top. A result of 0 (the stop event) or a failed wait ends the loop with
            // false.
            int w = core::WaitFdOrEvents(pidfd, POLLIN, events, eventCount, left);
            if (w == 0 || w == core::kWaitFailed) {
                break;
            }
        } else {
            // No pid descriptor: look again every few milliseconds.
            const DWORD step = left < 10 ? left : 10;
            if (stop) {
                if (core::SleepOrStop(stop, step)) {
                    break;
                }
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(step));
            }
        }
    }
    // The descriptor is opened afresh for each call and closed on every way out of the loop.
    if (pidfd >= 0) {
        close(pidfd);
    }
    return ended ? done() : false;
}

bool ChildProcess::Terminate(int signal) {
    // Only a child not yet reaped is signalled: until then its pid cannot belong to anyone else.
    if (pid_ <= 0 || Reap(false)) {
        return false;
    }
    // Reap(false) just above proves the pid is still an unreaped child of ours, so kill cannot
    // reach an unrelated process.
    return kill(pid_, signal) == 0;
}

bool OpenUrl(const std::string& url, std::function<void(int exitCode)> ended) {
    if (url.empty() || url[0] == '-') {
        return false;
    }
    // Tabs, newlines, other control bytes and DEL are refused; bytes of 0x80 and above pass, so
    // UTF-8 text is accepted.
    for (unsigned char c : url) {
        if (c < 0x20 || c == 0x7F) {
            return false;
        }
    }
    // Without ended, this object's destructor runs at return, and Release hands the still-running
    // xdg-open to a background reaper.
    ChildProcess child;
    StartOptions options;
    options.quietInput = true;
    std::string error;
    if (!child.Start("xdg-open", {url}, options, &error)) {
        core::DebugPrintf(L"open url: %s\n", error);
        return false;
    }
    if (ended) {
        // xdg-open may run as long as the browser it started: its answer comes whenever it ends.
        std::thread([child = std::move(child), ended = std::move(ended)]() mutable {
            int code = -1;
            child.WaitForExit(INFINITE, &code);
            ended(code);
        }).detach();
    }
    return true;  // otherwise the child is reaped in the background when it ends
}

}  // namespace shell
