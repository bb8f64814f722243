// The main window's remaining actions: the mouse's recoil page and its stage colours, the
// headset's audio pages, the mouse's settings pages, the desktop's keyboard and mouse settings,
// and the short-lived threads of the mouse settings. Each forwarder acts only on a current device
// of its kind.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "devices/MousePage.h"
#include "devices/QuenmarkHS6533Device.h"
#include "devices/QuenmarkMouseDevice.h"
#include "devices/ReceiverGate.h"
#include "devices/RecoilWriter.h"
#include "mainwnd/MainWnd.h"
#include "pages/ColorSelectWnd.h"
#include "pages/DesktopRequests.h"
#include "pages/MsgWnd.h"
#include "pages/PageDefs.h"
#include "pages/ShootControlUI.h"
#include "platform/core/Debug.h"
#include "platform/shell/FileDialog.h"
#include "platform/shell/Process.h"

namespace mainwnd {

using namespace DuiLib;
using devices::CQuenmarkHS6533Device;
using devices::CQuenmarkMouseDevice;
using devices::CQuenmarkUSBDevice;

namespace {

// Device type code that AsMouse compares against before it casts.
constexpr int kMouseKind = 2;
// Device type code that AsHeadset compares against before it casts.
constexpr int kHeadsetKind = 7;
// How long the window waits for a short thread when it ends.
constexpr DWORD kShortThreadStopMs = 1000;

// File dialog filter for recoil data, shared by export and import so both offer only .shoot files.
shell::FileFilter ShootFilter() {
    return shell::FileFilter{L"Shoot Files(*.shoot)", L"*.shoot;"};
}

// Returns null for a null device or a device of another kind, so callers need only one null check
// before acting on the mouse.
CQuenmarkMouseDevice* AsMouse(CQuenmarkUSBDevice* device) {
    return device != nullptr && device->GetDeviceType() == kMouseKind
               ? dynamic_cast<CQuenmarkMouseDevice*>(device)
               : nullptr;
}

CQuenmarkHS6533Device* AsHeadset(CQuenmarkUSBDevice* device) {
    return device != nullptr && device->GetDeviceType() == kHeadsetKind
               ? dynamic_cast<CQuenmarkHS6533Device*>(device)
               : nullptr;
}

// Null when there is no current mouse or the mouse has no recoil page; each recoil forwarder below
// relies on this single check.
pages::CShootControlUI* ShootPageOf(CQuenmarkUSBDevice* device) {
    CQuenmarkMouseDevice* mouse = AsMouse(device);
    return mouse != nullptr ? mouse->GetShootPage() : nullptr;
}

// The mouse settings' bytes: the pointer speed and a busy byte for each thread.
std::atomic<BYTE> g_pointerSpeed{0};
// Set while PointerSpeedThreadProc runs, so readers can see that the speed byte may still change.
std::atomic<bool> g_pointerSpeedBusy{false};
// Set and cleared by OptionBusyThreadProc.
std::atomic<bool> g_optionBusy{false};

// Splits the colon-separated desktop list and compares each name to desktop without regard to
// case. For "KDE:XFCE" the names are "KDE" (0 to 3) and "XFCE" (4 to 8), after which start is 9
// and the loop ends. An empty list still yields one empty name, which matches no row of the
// program table.
bool HasDesktop(const std::string& currentDesktop, const char* desktop) {
    std::size_t start = 0;
    const std::string want = desktop;
    while (start <= currentDesktop.size()) {
        std::size_t end = currentDesktop.find(':', start);
        if (end == std::string::npos) {
            end = currentDesktop.size();
        }
        const std::string name = currentDesktop.substr(start, end - start);
        if (name.size() == want.size() &&
            std::equal(name.begin(), name.end(), want.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            })) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

}  // namespace

// ---- the recoil page ----

void CMainWnd::SelectBullet(int next) {
    if (pages::CShootControlUI* page = ShootPageOf(GetCurrentDevice())) {
        // Any nonzero next moves forward, and zero moves back.
        if (next != 0) {
            page->SelectNextBullet();
        } else {
            page->SelectPrevBullet();
        }
    }
}

void CMainWnd::OnBulletOptionSelected(int i) {
    if (pages::CShootControlUI* page = ShootPageOf(GetCurrentDevice())) {
        page->SelectBullet(i);
    }
}

void CMainWnd::SelectShootGun(int i) {
    if (pages::CShootControlUI* page = ShootPageOf(GetCurrentDevice())) {
        page->SelectGun(i);
        // Refreshes the shown bullet, which belongs to the newly selected gun.
        page->ShowCurrentBullet();
    }
}

void CMainWnd::SaveShootBullet() {
    if (pages::CShootControlUI* page = ShootPageOf(GetCurrentDevice())) {
        page->SaveCurrentBullet();
    }
}

void CMainWnd::ToggleShootX() {
    if (pages::CShootControlUI* page = ShootPageOf(GetCurrentDevice())) {
        page->ToggleXDirection();
    }
}

void CMainWnd::ToggleShootY() {
    if (pages::CShootControlUI* page = ShootPageOf(GetCurrentDevice())) {
        page->ToggleYDirection();
    }
}

void CMainWnd::ResetShootGun() {
    if (pages::CShootControlUI* page = ShootPageOf(GetCurrentDevice())) {
        page->ResetCurrentGun();
    }
}

void CMainWnd::SaveShootData() {
    CQuenmarkMouseDevice* mouse = AsMouse(GetCurrentDevice());
    if (mouse == nullptr) {
        return;
    }
    // A write that did not reach the mouse is told, so the user does not take the old recoil
    // patterns the mouse still plays for the new ones.
    const int result = mouse->WriteShootData();
    // Success is silent; each known failure code gets its own message, and any other code gets the
    // generic one.
    if (result == devices::kWriteOk) {
        return;
    }
    if (result == devices::kRecoilNotAGunFile) {
        Tell(L"shoot_write_refused_text");
    } else if (result == devices::kRecoilTooLarge) {
        Tell(L"shoot_write_too_large_text");
    } else if (result == devices::kWriteNotLinked) {
        Tell(L"shoot_write_unlinked_text");
    } else {
        Tell(L"shoot_write_failed_text");
    }
}

void CMainWnd::ExportShootData() {
    pages::CShootControlUI* page = ShootPageOf(GetCurrentDevice());
    if (page == nullptr) {
        return;
    }
    CDuiString path;
    // A cancelled dialog leaves the page's data untouched.
    if (pages::AskForFile(&m_pm, pages::FileAsk::kSave, ShootFilter(), path)) {
        page->ExportShootData(path);
    }
}

void CMainWnd::ImportShootData() {
    pages::CShootControlUI* page = ShootPageOf(GetCurrentDevice());
    if (page == nullptr) {
        return;
    }
    CDuiString path;
    // Nothing is imported unless the user picks a file.
    if (pages::AskForFile(&m_pm, pages::FileAsk::kOpen, ShootFilter(), path)) {
        page->ImportShootData(path);
    }
}

// ---- the headset's audio pages ----

void CMainWnd::OnHeadsetMagicVoiceToggle() {
    if (CQuenmarkHS6533Device* hs = AsHeadset(GetCurrentDevice())) {
        hs->ToggleMagicVoice();
    }
}

void CMainWnd::OnHeadsetMagicVoiceSelect(int n) {
    if (CQuenmarkHS6533Device* hs = AsHeadset(GetCurrentDevice())) {
        hs->SetMagicVoiceSelection(n);
    }
}

void CMainWnd::OnHeadsetMicInToggle() {
    if (CQuenmarkHS6533Device* hs = AsHeadset(GetCurrentDevice())) {
        hs->ToggleMicIn();
    }
}

void CMainWnd::OnHeadsetMicInLevelChanged() {
    if (CQuenmarkHS6533Device* hs = AsHeadset(GetCurrentDevice())) {
        hs->SetMicInLevel();
    }
}

void CMainWnd::OnHeadsetMicMonitorToggle() {
    if (CQuenmarkHS6533Device* hs = AsHeadset(GetCurrentDevice())) {
        hs->ToggleMicMonitor();
    }
}

void CMainWnd::OnHeadsetMicMonitorLevelChanged() {
    if (CQuenmarkHS6533Device* hs = AsHeadset(GetCurrentDevice())) {
        hs->SetMicMonitorLevel();
    }
}

void CMainWnd::OnHeadsetEqPresetSelected() {
    if (CQuenmarkHS6533Device* hs = AsHeadset(GetCurrentDevice())) {
        hs->ApplyCustomEqualizer();
    }
}

void CMainWnd::DeleteHeadsetEqPreset() {
    if (CQuenmarkHS6533Device* hs = AsHeadset(GetCurrentDevice())) {
        hs->DeleteCustomEqualizer();
    }
}

void CMainWnd::OnHeadsetEqBandChanged(int n) {
    if (CQuenmarkHS6533Device* hs = AsHeadset(GetCurrentDevice())) {
        hs->SetEqualizerBand(n);
    }
}

void CMainWnd::OnHeadsetEqOptionSelected(int n) {
    if (CQuenmarkHS6533Device* hs = AsHeadset(GetCurrentDevice())) {
        hs->SelectEqualizerPreset(n);
    }
}

void CMainWnd::SaveHeadsetEq() {
    CQuenmarkHS6533Device* hs = AsHeadset(GetCurrentDevice());
    // The confirmation appears only when SaveCustomEqualizer returns 0; any other result shows
    // nothing.
    if (hs != nullptr && hs->SaveCustomEqualizer() == 0) {
        ShowMessage(nullptr, L"message_text_5", pages::kConfirmOnly);
    }
}

// ---- the mouse's settings pages and stage colours ----

void CMainWnd::OnMouseSettingOptionSelected(int n) {
    if (CQuenmarkMouseDevice* mouse = AsMouse(GetCurrentDevice())) {
        mouse->SelectSettingPage(n);
    }
}

void CMainWnd::ShowColorPicker(int i) {
    // A picker is already open, so a second click does not stack another modal window.
    if (m_owned[kColorWnd] != nullptr) {
        return;
    }
    CQuenmarkMouseDevice* mouse = AsMouse(GetCurrentDevice());
    // Only the page's stage rows have a colour; the stage list never grows past them.
    if (mouse == nullptr || i < 0 || i >= devices::kMouseStages) {
        return;
    }
    // Read before the window opens, so the picker starts on the stage's current colour.
    const DWORD colour = mouse->GetStageColor(i);
    pages::CColorSelectWnd picker;
    if (picker.Create(m_hWnd, L"PalletDialog", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, 0, 0, 800,
                      572) == nullptr) {
        return;
    }
    picker.SetDPI(m_dpi);
    // Recorded while the picker is modal so the guard above can see it, then cleared once
    // ShowModal returns.
    m_owned[kColorWnd] = picker.GetHWND();
    picker.SetColor(colour);
    picker.Show7Color(false);
    picker.CenterWindow();
    const UINT result = picker.ShowModal();
    m_owned[kColorWnd] = nullptr;
    // Only a result of 1 applies the colour; any other way of closing the picker leaves the stage
    // as it was.
    if (result != 1) {
        return;
    }
    const DWORD chosen = picker.GetColor();
    mouse->SetStageColor(i, chosen);
    std::vector<DpiStage> stages = mouse->GetDpiStages();
    // If the stage list is shorter than i + 1, it is padded with default stages so the index below
    // is valid.
    if (static_cast<int>(stages.size()) < i + 1) {
        stages.resize(static_cast<std::size_t>(i) + 1, DpiStage{});
    }
    DpiStage& stage = stages[static_cast<std::size_t>(i)];
    // Splits the picked colour into its channel bytes. For 0x00FF8040, R is 0xFF, G is 0x80 and B
    // is 0x40.
    stage.StageColorR = static_cast<BYTE>((chosen >> 16) & 0xFF);
    stage.StageColorG = static_cast<BYTE>((chosen >> 8) & 0xFF);
    stage.StageColorB = static_cast<BYTE>(chosen & 0xFF);
    // The stages are stored first, then the profile is saved, then the settings are sent to the
    // mouse, so all three agree.
    mouse->SetDpiStages(std::move(stages));
    mouse->SaveProfile();
    WriteSettings(mouse);
}

// ---- the desktop's keyboard and mouse settings ----

void CMainWnd::StartControlPanel(int n) {
    // Looked up here too, so a desktop without any settings program is told to the user rather
    // than the click doing nothing.
    const char* desktop = getenv("XDG_CURRENT_DESKTOP");
    // Only n of 0 or 1 is checked here. Any other n still starts the thread, which then only logs
    // that it found no settings program.
    if ((n == 0 || n == 1) && ChooseControlPanel(n, desktop != nullptr ? desktop : "").empty()) {
        Tell(L"message_text_no_settings_program");
        return;
    }
    StartShortThread([n] { ControlPanelThreadProc(n); });
}

const std::vector<ControlPanelProgram>& ControlPanelPrograms() {
    // Rows list a desktop name, then the argv for the keyboard page, then the argv for the mouse
    // page. Two KDE rows let either program name be found.
    static const std::vector<ControlPanelProgram> programs = {
        {"GNOME", {"gnome-control-center", "keyboard"}, {"gnome-control-center", "mouse"}},
        {"KDE", {"systemsettings", "kcm_keyboard"}, {"systemsettings", "kcm_mouse"}},
        {"KDE", {"systemsettings5", "kcm_keyboard"}, {"systemsettings5", "kcm_mouse"}},
        {"XFCE", {"xfce4-keyboard-settings"}, {"xfce4-mouse-settings"}},
        {"X-Cinnamon", {"cinnamon-settings", "keyboard"}, {"cinnamon-settings", "mouse"}},
        {"MATE", {"mate-keyboard-properties"}, {"mate-mouse-properties"}},
    };
    return programs;
}

std::vector<std::string> ChooseControlPanel(int n, const std::string& currentDesktop) {
    // Only 0 (keyboard) and 1 (mouse) have programs; any other n gets an empty argv.
    if (n != 0 && n != 1) {
        return {};
    }
    // The current desktop's own program first, then any other that is installed.
    for (bool ownDesktop : {true, false}) {
        for (const ControlPanelProgram& p : ControlPanelPrograms()) {
            // The first pass takes only rows for the current desktop, and the second takes only
            // the rest. With "XFCE" and n of 1, the XFCE row is tried first; if its program is not
            // found, the other rows are tried in table order.
            if (ownDesktop != HasDesktop(currentDesktop, p.desktop)) {
                continue;
            }
            std::vector<std::string> argv = n == 0 ? p.keyboard : p.mouse;
            const std::string found = shell::FindProgram(argv.front());
            if (!found.empty()) {
                // The found path replaces the bare name, so the caller starts exactly what was
                // looked up; the other arguments are kept.
                argv.front() = found;
                return argv;
            }
        }
    }
    return {};
}

DWORD ControlPanelThreadProc(int n) {
    const char* desktop = getenv("XDG_CURRENT_DESKTOP");
    // The desktop is read again inside the thread because the thread gets only n.
    std::vector<std::string> argv = ChooseControlPanel(n, desktop != nullptr ? desktop : "");
    if (argv.empty()) {
        core::DebugPrintf(L"input settings %d: no settings program\n", n);
        return 0;
    }
    shell::ChildProcess child;
    shell::StartOptions options;
    options.quietInput = true;
    std::string error;
    // The first argv entry is the program, and the rest become its arguments.
    const std::string program = argv.front();
    argv.erase(argv.begin());
    // A failed start is only logged. The thread returns 0 either way, so the window learns nothing
    // of the outcome.
    if (!child.Start(program, argv, options, &error)) {
        core::DebugPrintf(L"input settings %d: %s\n", n, error);
        return 0;
    }
    core::DebugPrintf(L"input settings %d: %s\n", n, program);
    // The settings program runs on by itself; it is reaped in the background when it ends.
    return 0;
}

// ---- the short threads ----

BYTE PointerSpeedByte() {
    // The atomics let the window and the short threads read and write these bytes without a lock.
    return g_pointerSpeed.load();
}

void SetPointerSpeedByte(BYTE v) {
    g_pointerSpeed.store(v);
}

bool PointerSpeedBusy() {
    return g_pointerSpeedBusy.load();
}

bool OptionBusy() {
    return g_optionBusy.load();
}

DWORD PointerSpeedThreadProc() {
    g_pointerSpeedBusy.store(true);
    BYTE v = g_pointerSpeed.load();
    // Clamps the stored speed to 1..20 and writes it back, so 0 becomes 1 and 35 becomes 20. The
    // busy flag is raised for the whole clamp.
    if (v > 20) {
        v = 20;
    } else if (v < 1) {
        v = 1;
    }
    g_pointerSpeed.store(v);
    g_pointerSpeedBusy.store(false);
    return 0;
}

DWORD OptionBusyThreadProc() {
    // Raises the busy flag and lowers it again at once, with no work in between.
    g_optionBusy.store(true);
    g_optionBusy.store(false);
    return 0;
}

void CMainWnd::StartShortThread(std::function<void()> body) {
    // Threads that have ended make room first.
    std::erase_if(m_shortThreads,
                  [](const std::unique_ptr<core::Worker>& w) { return !w->IsRunning(); });
    // Each body runs on its own worker; the worker's event argument is ignored.
    auto worker = std::make_unique<core::Worker>("short thread");
    worker->Start([body = std::move(body)](core::Event&) { body(); });
    // The window keeps every worker so that WaitForShortThreads can stop them all later.
    m_shortThreads.push_back(std::move(worker));
}

void CMainWnd::WaitForShortThreads() {
    for (std::unique_ptr<core::Worker>& w : m_shortThreads) {
        // Each still-running worker gets up to kShortThreadStopMs, so closing the window can wait
        // about one second per worker.
        w->Stop(kShortThreadStopMs);
    }
    // Cleared only after every worker has been stopped, so the list never holds a worker that
    // might still run.
    m_shortThreads.clear();
}

}  // namespace mainwnd
