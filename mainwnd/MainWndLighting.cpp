// The lighting page's actions on the current device, the same-mode button and the switches the
// main window applies to every device (same mode, lighting control, window active).
#include "devices/QuenmarkKeyboardDevice.h"
#include "mainwnd/MainMessages.h"
#include "mainwnd/MainWnd.h"
#include "pages/LightControlUI.h"
#include "platform/core/Debug.h"
#include "platform/core/Paths.h"
#include "platform/ipc/Ipc.h"

namespace mainwnd {

using devices::CQuenmarkUSBDevice;
using pages::CLightControlUI;

namespace {

// Turns a number into its decimal text for the colour edits, for example 128 into "128".
CDuiString Decimal(int v) {
    return CDuiString(std::to_wstring(v));
}

// Stores 0 in the device's light-sync flag and then wakes its light thread. The preset path skips
// this, and the comment there says a running sync then goes on overwriting the preset's colours.
// So clearing the flag is what takes a device out of a running sync.
void ClearSync(CQuenmarkUSBDevice* d) {
    d->CommandChannel().m_bLightSync.store(0);
    d->WakeLightThread();
}

// Returns null for a null device, for any type other than HidKindKeyboard, and when the
// dynamic_cast finds no keyboard object.
devices::CQuenmarkKeyboardDevice* AsKeyboard(CQuenmarkUSBDevice* d) {
    return d != nullptr && d->GetDeviceType() == HidKindKeyboard
               ? dynamic_cast<devices::CQuenmarkKeyboardDevice*>(d)
               : nullptr;
}

}  // namespace

// Runs the four steps in order: the new info goes onto the device, then the profile is saved, then
// the light profile is applied, and last the settings are written with the screen size. The
// custom-group and colour-edit handlers run these steps by hand instead, because they leave out or
// insert a step.
void CMainWnd::CommitLight(CQuenmarkUSBDevice* device, const LightInfo& info) {
    device->SetLightInfo(info);
    device->SaveProfile();
    device->ApplyLightProfile();
    device->WriteDeviceSettings(0, 0, 1, ScreenWidth(), ScreenHeight());
}

// ---- the same-mode button and the switches ----

void CMainWnd::SyncLightingToAllDevices() {
    // Passes the current device, which may be null, and the screen size to the lighting sync's
    // Start.
    m_lightSync->Start(GetCurrentDevice(), ScreenWidth(), ScreenHeight());
}

// Flips the flag and tells peer processes with 1 or 0. It then shows the matching status text and
// applies the flag to every device.
void CMainWnd::ToggleLightingControl() {
    m_lightingControl = !m_lightingControl;
    BroadcastLightControlTaken(m_lightingControl ? 1 : 0);
    if (DuiLib::CControlUI* status = m_pm.FindControl(L"control_light_status")) {
        status->SetText(m_lightingControl ? L"light_control_on" : L"light_control_off");
    }
    SetLightingOnAllDevices(m_lightingControl);
}

void CMainWnd::BroadcastLightControlTaken(int taken) {
    // Builds the peer message: the UTF-8 name, wParam 1 and lParam holding the flag. It is posted
    // as a broadcast in the runtime directory towards "korvane.sock", and m is moved into the
    // post.
    ipc::Message m;
    m.name = CDuiString(kLightControlTakenName).ToUtf8();
    m.wParam = 1;
    m.lParam = static_cast<std::uint64_t>(taken);
    const std::filesystem::path dir = core::RuntimeDir();
    m_peerSender.PostBroadcast(dir, dir / "korvane.sock", std::move(m), kPeerTimeoutMs);
}

// ---- the lighting page ----

void CMainWnd::OnLightModeSelected() {
    CQuenmarkUSBDevice* d = GetCurrentDevice();
    CLightControlUI* page = d != nullptr ? d->GetLightPage() : nullptr;
    if (page == nullptr) {
        return;
    }
    const int mode = page->GetMode();
    // A negative mode means the combo holds no selection, and nothing changes.
    if (mode < 0) {
        return;
    }
    // Sets the preview image from the current multi-colour value before the mode is set.
    page->SetColorPreviewImage(page->GetMultiColor());
    page->SetMode(mode);
    ClearSync(d);
    // Only keyboards rebuild their key labels for the new mode.
    if (auto* kb = AsKeyboard(d)) {
        kb->RefreshKeyLabels();
    }
    LightInfo info = d->GetLightInfo();
    // The mode is cut down to a BYTE, so values above 255 wrap.
    info.SelectItem = static_cast<BYTE>(mode);
    CommitLight(d, info);
}

// Keyboards only. The combo's group selects the custom colour page, is stored as CustomGroup, and
// is saved and written. After the write, the colours are reloaded.
void CMainWnd::OnLightCustomModeSelected() {
    CQuenmarkUSBDevice* d = GetCurrentDevice();
    auto* kb = AsKeyboard(d);
    CLightControlUI* page = kb != nullptr ? kb->GetLightPage() : nullptr;
    if (page == nullptr) {
        return;
    }
    const int group = page->GetCustomMode();
    if (group < 0) {
        return;
    }
    kb->SetCustomColourPage(group);
    LightInfo info = kb->GetLightInfo();
    info.CustomGroup = static_cast<BYTE>(group);
    // The custom page's colours are the keyboard's own: no reload of the light profile here.
    kb->SetLightInfo(info);
    kb->SaveProfile();
    kb->WriteDeviceSettings(0, 0, 1, ScreenWidth(), ScreenHeight());
    kb->ReloadCustomColours();
}

void CMainWnd::OnLightZZCCModeSelected() {
    CQuenmarkUSBDevice* d = GetCurrentDevice();
    auto* kb = AsKeyboard(d);
    CLightControlUI* page = kb != nullptr ? kb->GetLightPage() : nullptr;
    if (page == nullptr) {
        return;
    }
    // A negative value means no selection. Otherwise the mode is echoed to the page and committed
    // in full as ZZCCLedMode.
    const int mode = page->GetZZCCMode();
    if (mode < 0) {
        return;
    }
    page->SetZZCCMode(mode);
    LightInfo info = kb->GetLightInfo();
    info.ZZCCLedMode = static_cast<BYTE>(mode);
    CommitLight(kb, info);
}

void CMainWnd::OnLightSpeedChanged() {
    CQuenmarkUSBDevice* d = GetCurrentDevice();
    CLightControlUI* page = d != nullptr ? d->GetLightPage() : nullptr;
    if (page == nullptr) {
        return;
    }
    // Each slider handler reads the page value, writes it back to the page, clears the sync and
    // commits one LightInfo field. Speed goes to Speed.
    const int v = page->GetSpeed();
    page->SetSpeed(v);
    ClearSync(d);
    LightInfo info = d->GetLightInfo();
    info.Speed = static_cast<BYTE>(v);
    CommitLight(d, info);
}

void CMainWnd::OnLightBrightnessChanged() {
    CQuenmarkUSBDevice* d = GetCurrentDevice();
    CLightControlUI* page = d != nullptr ? d->GetLightPage() : nullptr;
    if (page == nullptr) {
        return;
    }
    // Brightness goes to info.Light.
    const int v = page->GetBrightness();
    page->SetBrightness(v);
    ClearSync(d);
    LightInfo info = d->GetLightInfo();
    info.Light = static_cast<BYTE>(v);
    CommitLight(d, info);
}

// The int argument is never read; the direction always comes from the page and goes to info.Fx.
void CMainWnd::OnLightDirectionChanged(int) {
    CQuenmarkUSBDevice* d = GetCurrentDevice();
    CLightControlUI* page = d != nullptr ? d->GetLightPage() : nullptr;
    if (page == nullptr) {
        return;
    }
    const int v = page->GetDirection();
    page->SetDirection(v);
    ClearSync(d);
    LightInfo info = d->GetLightInfo();
    info.Fx = static_cast<BYTE>(v);
    CommitLight(d, info);
}

void CMainWnd::OnLightMultiColorChanged() {
    CQuenmarkUSBDevice* d = GetCurrentDevice();
    CLightControlUI* page = d != nullptr ? d->GetLightPage() : nullptr;
    if (page == nullptr) {
        return;
    }
    // The preview image follows the multi-colour value.
    const int v = page->GetMultiColor();
    page->SetMultiColor(v);
    page->SetColorPreviewImage(v);
    ClearSync(d);
    LightInfo info = d->GetLightInfo();
    info.MultiColor = static_cast<BYTE>(v);
    CommitLight(d, info);
}

void CMainWnd::OnLightColorEditR() {
    OnLightColorEdit(0);
}
void CMainWnd::OnLightColorEditG() {
    OnLightColorEdit(1);
}
void CMainWnd::OnLightColorEditB() {
    OnLightColorEdit(2);
}

void CMainWnd::OnLightColorEdit(int channel) {
    CQuenmarkUSBDevice* d = GetCurrentDevice();
    CLightControlUI* page = d != nullptr ? d->GetLightPage() : nullptr;
    if (page == nullptr) {
        return;
    }
    // Channel 0 is red, channel 1 is green, and any other value is blue.
    const CDuiString text = channel == 0   ? page->GetColorEditR()
                            : channel == 1 ? page->GetColorEditG()
                                           : page->GetColorEditB();
    bool corrected = false;
    // When ParseColourEdit reports a correction, the edit is rewritten with the parsed byte. That
    // way it shows exactly the value that is stored.
    const BYTE v = ParseColourEdit(text, &corrected);
    if (corrected) {
        void (CLightControlUI::*show)(const CDuiString&) =
            channel == 0   ? &CLightControlUI::SetColorEditR
            : channel == 1 ? &CLightControlUI::SetColorEditG
                           : &CLightControlUI::SetColorEditB;
        (page->*show)(Decimal(v));
    }
    // Typing a channel turns multi-colour off, both on the page and in the info.
    page->SetMultiColor(0);
    LightInfo info = d->GetLightInfo();
    // Only the edited channel changes; the other two keep their stored values.
    BYTE* channels[3] = {&info.Red, &info.Green, &info.Blue};
    *channels[channel] = v;
    info.MultiColor = 0;
    ClearSync(d);
    d->SetLightInfo(info);
    d->SaveProfile();
    d->ApplyLightProfile();
    // The palette is set after the profile is applied and before the settings are written. It is
    // built as opaque ARGB from all three channels.
    page->SetPaletteColor(OpaqueArgb(info.Red, info.Green, info.Blue));
    d->WriteDeviceSettings(0, 0, 1, ScreenWidth(), ScreenHeight());
}

// The page must not be null; each caller checks it first. The edits show all three channels,
// multi-colour goes off, and the full commit follows. Clearing the sync depends on clearSync.
void CMainWnd::ApplyLightColour(CQuenmarkUSBDevice* d, BYTE r, BYTE g, BYTE b, bool clearSync) {
    CLightControlUI* page = d->GetLightPage();
    page->SetColorEditR(Decimal(r));
    page->SetColorEditG(Decimal(g));
    page->SetColorEditB(Decimal(b));
    page->SetMultiColor(0);
    LightInfo info = d->GetLightInfo();
    info.Red = r;
    info.Green = g;
    info.Blue = b;
    info.MultiColor = 0;
    if (clearSync) {
        ClearSync(d);
    }
    d->SetLightInfo(info);
    d->SaveProfile();
    d->ApplyLightProfile();
    d->WriteDeviceSettings(0, 0, 1, ScreenWidth(), ScreenHeight());
}

void CMainWnd::OnLightPaletteColorChanged() {
    CQuenmarkUSBDevice* d = GetCurrentDevice();
    CLightControlUI* page = d != nullptr ? d->GetLightPage() : nullptr;
    if (page == nullptr) {
        return;
    }
    const DWORD argb = page->GetPaletteColor();
    // The colour button takes the palette's ARGB. FromArgb then splits that value into the bytes
    // that are applied with the sync cleared.
    page->SetColorButtonColor(argb);
    const Rgb8 c = FromArgb(argb);
    ApplyLightColour(d, c.r, c.g, c.b, true);
}

void CMainWnd::OnLightPresetColor(int n) {
    CQuenmarkUSBDevice* d = GetCurrentDevice();
    CLightControlUI* page = d != nullptr ? d->GetLightPage() : nullptr;
    if (page == nullptr) {
        return;
    }
    // n is not range-checked here. The routing passes any non-negative number found after
    // "color_option_".
    const DWORD argb = CLightControlUI::GetPresetColor(n);
    page->SelectPresetColor(n);
    // The preset is selected on the page, the preview image is set to 0, and the palette shows the
    // preset's colour.
    page->SetColorPreviewImage(0);
    page->SetPaletteColor(argb);
    const Rgb8 c = FromArgb(argb);
    // A preset keeps the device in a running sync: the sync's colours go on overwriting it.
    ApplyLightColour(d, c.r, c.g, c.b, false);
}

void CMainWnd::FillKeyboardCustomColours(int bright) {
    // Does nothing unless the current device is a keyboard; any non-zero bright means true.
    if (auto* kb = AsKeyboard(GetCurrentDevice())) {
        kb->FillCustomColours(bright != 0);
    }
}

}  // namespace mainwnd
