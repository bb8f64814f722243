// Starting other programs: a program and its arguments go to posix_spawn as an argument vector,
// never through a shell, so no argument is ever split or interpreted. A started child is watched
// by its pid (still running? wait for its end with a time-out) and only that child is ever
// signalled, and only while it is still ours (not yet reaped), so a recycled pid is never hit.
// A child left running when its ChildProcess goes away keeps running and is reaped in the
// background when it ends, so no zombie stays behind. OpenUrl hands a URL to the desktop's
// xdg-open the same way.
#pragma once

#include <sys/types.h>

#include <csignal>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/Event.h"
#include "platform/core/Types.h"

namespace shell {

// The executable file a program name stands for: a name with a '/' is taken as it is, any other
// is looked up in PATH. Empty when there is no such executable file.
std::string FindProgram(const std::string& name);

// Where the child's standard streams go.
struct StartOptions {
    // The child's working folder; empty: the caller's.
    std::string workingDir;
    // A descriptor that becomes the child's standard output; -1 keeps the caller's.
    int stdoutFd = -1;
    // Standard input, and standard error, from and to /dev/null instead of the caller's.
    bool quietInput = false;
    bool quietErrors = false;
};

// One started child. Not thread-safe: one thread at a time uses an object.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts program (a path, or a name looked up in PATH) with args as argv[1...]. False, with
    // *error saying why, when the program is not found, the working folder does not exist or the
    // program cannot be run. An object that holds a child already refuses.
    bool Start(const std::string& program, const std::vector<std::string>& args,
               const StartOptions& options = {}, std::string* error = nullptr);

    // The child's pid; 0 when none was started.
    pid_t Pid() const { return pid_; }
    bool Started() const { return pid_ > 0; }
    // True while the child has not ended.
    bool IsRunning();
    // Waits up to timeoutMs (INFINITE: no limit) for the child to end, or until stop is set.
    // True when it has ended; *exitCode is then its exit status, or 128 + the signal that ended
    // it. False on a time-out, a stop, or when no child was started.
    bool WaitForExit(DWORD timeoutMs, int* exitCode = nullptr, core::Event* stop = nullptr);
    // Sends the signal (SIGTERM by default) to this child only. False when it has ended already
    // or none was started.
    bool Terminate(int signal = SIGTERM);

private:
    // Collects the child's status when it has ended; true when it has.
    bool Reap(bool block);
    void Release();

    pid_t pid_ = 0;
    bool reaped_ = false;
    int status_ = 0;
};

// Opens the URL with the desktop's xdg-open (an argument vector, no shell). The child is reaped in
// the background. False when the URL is empty, starts with '-' (xdg-open would read it as an
// option) or holds a control character, or when xdg-open cannot be started. ended, when given,
// is called on a thread of its own with xdg-open's exit status once it has ended (3: no program
// could open the URL, 4: opening it failed).
bool OpenUrl(const std::string& url, std::function<void(int exitCode)> ended = {});

}  // namespace shell
