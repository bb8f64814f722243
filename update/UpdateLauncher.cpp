/*
 * Starts an external update program when a device reports firmware older than the version in the
 * update package table, then tracks that one child process. A non-zero m_productId marks a
 * recorded updater. While it is set, no second launch happens, and the watch timer keeps re-arming
 * to raise the updater's window until the child is found gone and the record is cleared. The stop
 * timer terminates the recorded child. m_life lets posted tasks and the open question detect that
 * the launcher was destroyed.
 */
#include "update/UpdateLauncher.h"

#include <unistd.h>

#include <system_error>

#include "platform/core/Debug.h"
#include "platform/core/Paths.h"
#include "platform/shell/WindowRaise.h"
#include "tables/DeviceTables.h"
#include "update/UpdateTipWnd.h"

namespace update {

namespace fs = std::filesystem;

namespace {

// Models whose update asks first.
bool AsksFirst(int productId) {
    switch (productId) {
        case 200:
        case 201:
        case 202:
        case 206:
        case 214:
        case 215:
            return true;
        default:
            return false;
    }
}

// The vendor ids the table knows: 0x3738, and 0x3299 for every other non-zero id.
WORD TableVendor(int vendorId) {
    // Zero stays zero, but FindUpdatePackage replaces the vendor for product ids above 187, so
    // product 190 with vendor 0 is looked up under 0x3738.
    if (vendorId == 0) {
        return 0;
    }
    return vendorId == 0x3738 ? 0x3738 : 0x3299;
}

// Compares path components, not characters. With dir /a/b, the path /a/b/c is inside, but /a/bc is
// not and neither is /a/b itself, because q must still have a component left.
bool IsInside(const fs::path& dir, const fs::path& p) {
    auto d = dir.begin();
    auto q = p.begin();
    for (; d != dir.end(); ++d, ++q) {
        if (q == p.end() || *d != *q) {
            return false;
        }
    }
    return q != p.end();
}

}  // namespace

int FindUpdatePackage(WORD productId, WORD vendorId) {
    // Above 187, the vendor passed in is ignored.
    if (productId > 187) {
        vendorId = 0x3738;
    }
    for (int row = 0; row < g_UpdatePackageInfoCount; ++row) {
        const UpdatePackageRecord& r = g_UpdatePackageInfo[row];
        if (r.ProductId == productId && r.VendorId == vendorId) {
            return row;
        }
    }
    return -1;
}

fs::path ResolveUpdatePackage(const fs::path& updateDir, const wchar_t* relative) {
    // Every refusal returns the empty path, which LaunchUpdatePackage treats as "no such update
    // program".
    if (relative == nullptr || relative[0] == L'\0') {
        return {};
    }
    const fs::path rel = core::ToPath(relative);
    // Rooted names are refused before any joining, because joining an absolute path with /
    // replaces dir entirely.
    if (rel.is_absolute() || rel.has_root_name() || rel.has_root_directory()) {
        return {};
    }
    std::error_code ec;
    // canonical fails on a missing path, so a missing update folder also gives the empty path.
    const fs::path dir = fs::canonical(updateDir, ec);
    if (ec) {
        return {};
    }
    // Links are followed before the check, so a link cannot lead out either.
    const fs::path target = fs::canonical(dir / rel, ec);
    if (ec || !IsInside(dir, target) || !fs::is_regular_file(target, ec) ||
        access(target.c_str(), X_OK) != 0) {
        return {};
    }
    return target;
}

UpdateLauncher::UpdateLauncher(HWND owner, Hooks hooks, fs::path updateDir)
    : m_owner(owner), m_hooks(std::move(hooks)), m_updateDir(std::move(updateDir)) {
    // An empty folder defaults to "Update" in the install folder.
    if (m_updateDir.empty()) {
        m_updateDir = core::InstallDir() / "Update";
    }
    if (!m_hooks.confirm) {
        // Only an answer of exactly 1 lets the launch continue.
        m_hooks.confirm = [this] { return ShowUpdateTip(m_owner, nullptr, nullptr, 96, false, 0); };
    }
    if (!m_hooks.raiseWindow) {
        // On X the program's window goes back on top, without the focus; a native Wayland
        // session without X gives no way to do that, and the window stays where it is.
        auto raiser = std::make_shared<shell::WindowRaiser>();
        m_hooks.raiseWindow = [raiser](pid_t pid) { raiser->RaiseProcessWindow(pid); };
        // beforeStart is defaulted only together with raiseWindow, and both lambdas share one
        // raiser, so the noting and the later raising work on the same object.
        if (!m_hooks.beforeStart) {
            m_hooks.beforeStart = [raiser] { raiser->NoteExistingWindows(); };
        }
    }
}

UpdateLauncher::~UpdateLauncher() {
    // The timer belongs to the owner window, so it can only be killed while that window still
    // exists.
    if (m_owner != nullptr && msg::IsWindow(m_owner)) {
        msg::KillTimer(m_owner, kTimerUpdaterWatch);
    }
}

void UpdateLauncher::OnFirmwareReport(int productId, int firmwareVersion, int vendorId) {
    std::weak_ptr<int> life = m_life;
    // The launch runs later on the owner's thread. The weak pointer skips it if the launcher was
    // destroyed in between, before this is touched.
    msg::PostTask(m_owner, [this, life, productId, firmwareVersion, vendorId] {
        if (!life.expired()) {
            LaunchUpdatePackage(productId, firmwareVersion, vendorId);
        }
    });
}

bool UpdateLauncher::LaunchUpdatePackage(int productId, int firmwareVersion, int vendorId) {
    if (productId < 0 || productId > 0xFFFF) {
        return false;
    }
    const int row = FindUpdatePackage(static_cast<WORD>(productId), TableVendor(vendorId));
    if (row < 0) {
        return false;
    }
    const UpdatePackageRecord& package = g_UpdatePackageInfo[row];
    // Only the low 16 bits are compared: firmware 0x10105 against a package at 0x0106 compares
    // 0x0105 < 0x0106 and goes on. A recorded updater also blocks a new launch.
    if ((firmwareVersion & 0xFFFF) >= static_cast<int>(package.Version & 0xFFFF) ||
        m_productId != 0) {
        return false;
    }
    auto showLayer = [this](bool shown) {
        if (m_hooks.showNoDeviceLayer) {
            m_hooks.showNoDeviceLayer(shown);
        }
    };
    // The layer goes up before the question and comes down on each later refusal or start failure.
    // It stays up after a successful start.
    showLayer(true);
    if (AsksFirst(productId)) {
        std::weak_ptr<int> life = m_life;
        const int answer = m_hooks.confirm();
        if (life.expired()) {
            return false;  // the launcher went away while the question was open
        }
        if (answer != 1) {
            showLayer(false);
            return false;
        }
    }
    const fs::path program = ResolveUpdatePackage(m_updateDir, package.szUpdatePackage);
    std::string error = "no such update program";
    shell::StartOptions options;
    // The update programs are built to run from the "Update" folder itself, whatever sub-folder
    // holds their file.
    std::error_code ec;
    options.workingDir = fs::canonical(m_updateDir, ec).string();
    // beforeStart runs only when a program is about to be started, immediately before the start.
    if (!program.empty() && m_hooks.beforeStart) {
        m_hooks.beforeStart();
    }
    // With no program, error keeps its default text for the debug line.
    if (program.empty() || !m_child.Start(program.string(), {kUpdateArgument}, options, &error)) {
        core::OutputDebugString("update program not started: " + error + "\n");
        showLayer(false);
        return false;
    }
    m_childPath = program;
    m_productId = productId;
    // The package row's vendor is recorded rather than the reported one, so StopRunningUpdater
    // finds the same row again.
    m_vendorId = package.VendorId;
    msg::SetTimer(m_owner, kTimerUpdaterWatch, kUpdaterWatchMs);
    return true;
}

void UpdateLauncher::OnTimer(UINT_PTR id) {
    if (id == kTimerUpdaterWatch) {
        // Both timers are used one-shot. The watch timer is killed and re-armed only while a
        // record remains, so it stops once RaiseRunningUpdater clears the record.
        msg::KillTimer(m_owner, kTimerUpdaterWatch);
        RaiseRunningUpdater();
        if (m_productId != 0) {
            msg::SetTimer(m_owner, kTimerUpdaterWatch, kUpdaterWatchMs);
        }
    } else if (id == kTimerStopUpdater) {
        msg::KillTimer(m_owner, kTimerStopUpdater);
        StopRunningUpdater();
    }
}

void UpdateLauncher::RaiseRunningUpdater() {
    if (m_productId == 0) {
        return;
    }
    // A child that never started, or has ended, clears the record, which also ends the watch.
    if (!m_child.Started() || !m_child.IsRunning()) {
        ClearRecord();
        return;
    }
    if (m_hooks.raiseWindow) {
        m_hooks.raiseWindow(m_child.Pid());
    }
}

void UpdateLauncher::StopRunningUpdater() {
    if (m_productId == 0) {
        return;
    }
    const int row =
        FindUpdatePackage(static_cast<WORD>(m_productId), static_cast<WORD>(m_vendorId));
    if (row >= 0) {
        // Termination goes through the path check in TerminateUpdater, and the record is cleared
        // either way.
        TerminateUpdater(
            ResolveUpdatePackage(m_updateDir, g_UpdatePackageInfo[row].szUpdatePackage));
    }
    ClearRecord();
}

int UpdateLauncher::TerminateUpdater(const fs::path& path) {
    // Only the child this launcher started is terminated, matched by its resolved path. The result
    // is 1 on success and 0 otherwise.
    if (path.empty() || path != m_childPath || !m_child.Started()) {
        return 0;
    }
    return m_child.Terminate() ? 1 : 0;
}

// Zeroing m_productId lets the next firmware report launch again.
void UpdateLauncher::ClearRecord() {
    m_productId = 0;
    m_vendorId = 0;
    m_childPath.clear();
    // A new start needs a fresh object; the old child, if still running, is reaped when it ends.
    m_child = shell::ChildProcess();
}

}  // namespace update
