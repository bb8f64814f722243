// Starts a keyboard model's firmware update program when a keyboard reports older firmware, and
// watches it while it runs.
//
// The program is a row of g_UpdatePackageInfo: a path under the install folder's "Update". It is
// started by its absolute path with the arguments {path, "On the upgrade"} and the "Update" folder
// as working folder, never through a shell; a table path that leaves "Update" (by "..", an absolute
// path or a link) or names no regular executable file is refused. The started child is watched by
// its pid once a second (timer 1078), which also puts its window back on top of the others
// without the focus (shell::WindowRaiser: on X; without X nothing is raised), and it is the only
// process this unit ever signals. A firmware report is handled after the reporting keyboard's
// connection has finished (it is queued to the owner window), with the vendor id of that
// keyboard. Everything runs on the UI thread.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/Types.h"
#include "platform/msg/Message.h"
#include "platform/shell/Process.h"

namespace update {

inline constexpr UINT_PTR kTimerStopUpdater = 1077;   // ends the running update program
inline constexpr UINT_PTR kTimerUpdaterWatch = 1078;  // once a second while one runs
inline constexpr UINT kUpdaterWatchMs = 1000;
inline constexpr const char* kUpdateArgument = "On the upgrade";

// The row of g_UpdatePackageInfo for the model, or -1. A product id above 187 is looked up with
// the vendor id 0x3738 whatever is given.
int FindUpdatePackage(WORD productId, WORD vendorId);

// The absolute path of a table path ('\' separated, relative to updateDir), or empty when it
// leaves updateDir, does not exist, or is no regular executable file.
std::filesystem::path ResolveUpdatePackage(const std::filesystem::path& updateDir,
                                           const wchar_t* relative);

class UpdateLauncher {
public:
    struct Hooks {
        // Shows or hides the main window's "No_device_Link" layer.
        std::function<void(bool shown)> showNoDeviceLayer;
        // Asks whether to update now; 1 confirmed. Default: ShowUpdateTip over the owner.
        std::function<int()> confirm;
        // Brings the running program's window to the top, where the window system allows it.
        // Default: shell::WindowRaiser.
        std::function<void(pid_t pid)> raiseWindow;
        // Called just before the program starts. Default (with the default raiseWindow): the
        // windows there are now are noted, so that none of them is raised as the program's.
        std::function<void()> beforeStart;
    };

    // owner: the window whose timers and queue the launcher uses. updateDir: empty takes the
    // install folder's "Update".
    UpdateLauncher(HWND owner, Hooks hooks, std::filesystem::path updateDir = {});
    ~UpdateLauncher();
    UpdateLauncher(const UpdateLauncher&) = delete;
    UpdateLauncher& operator=(const UpdateLauncher&) = delete;

    // A keyboard's firmware report (product id, firmware version, its own vendor id): queued to
    // the owner window, handled by LaunchUpdatePackage once the caller has returned.
    void OnFirmwareReport(int productId, int firmwareVersion, int vendorId);

    // Starts the model's update program when its firmware is older than the package's and none
    // runs. True when a program was started.
    bool LaunchUpdatePackage(int productId, int firmwareVersion, int vendorId);

    // The owner window's WM_TIMER for kTimerUpdaterWatch and kTimerStopUpdater. The timer is
    // killed first; the watch is armed again while the program runs.
    void OnTimer(UINT_PTR id);
    // Raises the running program's window, or clears the record when it has ended.
    void RaiseRunningUpdater();
    // Ends the running program (only the child this launcher started) and clears the record.
    void StopRunningUpdater();
    // Signals the running program when it is the program at path; 1 when it was signalled.
    int TerminateUpdater(const std::filesystem::path& path);

    int RunningProductId() const { return m_productId; }
    int RunningVendorId() const { return m_vendorId; }
    pid_t RunningPid() const { return m_child.Pid(); }

private:
    void ClearRecord();

    HWND m_owner;
    Hooks m_hooks;
    std::filesystem::path m_updateDir;
    shell::ChildProcess m_child;
    std::filesystem::path m_childPath;
    int m_productId = 0;
    int m_vendorId = 0;
    std::shared_ptr<int> m_life = std::make_shared<int>(0);
};

}  // namespace update
