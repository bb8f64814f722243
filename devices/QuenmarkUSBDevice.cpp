/*
 * Implements the base device control: a DuiLib layout that keeps its key, light-button, LED-colour
 * and per-LED record tables in step with the counts it is given, binds picture buttons from its
 * page, and routes light frames either to the UI thread or to the light thread. Work posted from
 * other threads goes through PostToUi, which holds only a weak reference to m_life, so it is
 * dropped once the destructor has reset it. RequestFrame and EndLightPass choose what a frame does
 * from the current FrameRoute. SetFunctionMode and MarkChosenKey keep the tabs and the chosen-key
 * frame in step with the function mode and the selected key. Most device-interface methods are
 * neutral defaults that return 0, empty or nothing.
 */
#include "devices/QuenmarkUSBDevice.h"

#include "devices/DeviceMessages.h"
#include "devices/DeviceOptionUI.h"
#include "link/JsonFileUtil.h"
#include "pages/DevicePictureUI.h"
#include "pages/DeviceProfileUI.h"
#include "pages/LightControlUI.h"
#include "pages/MpDevicePowerUI.h"
#include "platform/msg/Message.h"

namespace devices {

using namespace DuiLib;

// m_life owns a pointer to this object; posted work keeps only a weak copy of it, so the object's
// lifetime decides whether that work runs.
CQuenmarkUSBDevice::CQuenmarkUSBDevice() : m_life(std::make_shared<CQuenmarkUSBDevice*>(this)) {}

CQuenmarkUSBDevice::~CQuenmarkUSBDevice() {
    // Reset before anything else, so any posted work that runs after this point fails its lock()
    // and does nothing.
    m_life.reset();
    // The entry is detached only while it still points at this device; an entry already bound to
    // another device is left as it is.
    if (m_deviceOption != nullptr && m_deviceOption->GetDevice() == this) {
        m_deviceOption->SetDevice(nullptr);
    }
}

CControlUI* CQuenmarkUSBDevice::CreateInstance() {
    return new CQuenmarkUSBDevice;
}

LPVOID CQuenmarkUSBDevice::GetInterface(LPCTSTR pstrName) {
    if (pstrName != nullptr && CDuiString(pstrName) == L"QuenmarkUSBDevice") {
        return this;
    }
    return CHorizontalLayoutUI::GetInterface(pstrName);
}

void CQuenmarkUSBDevice::Notify(TNotifyUI&) {}

void CQuenmarkUSBDevice::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
    // The notifier is removed only when the manager really changes; passing the same manager again
    // keeps it registered.
    if (m_pManager != nullptr && m_pManager != pManager) {
        m_pManager->RemoveNotifier(this);
    }
    CHorizontalLayoutUI::SetManager(pManager, pParent, bInit);
}

// ---- plain members ----

void CQuenmarkUSBDevice::SetDeviceType(int type, int model) {
    m_type = type;
    m_model = model;
}

void CQuenmarkUSBDevice::SetDeviceModel(int model) {
    if (m_model != model) {
        m_model = model;
    }
}

void CQuenmarkUSBDevice::SetDeviceInfo(const HidInterfaceRecord& record) {
    m_interface = record;
    m_type = record.Kind;
    m_model = record.SubCode;
}

void CQuenmarkUSBDevice::SetPowerIndicator(pages::CMpDevicePowerUI* indicator) {
    m_powerIndicator = indicator;
    if (m_powerIndicator != nullptr) {
        m_powerIndicator->ShowPowerLayout(m_powerDisplayed != 0);
    }
}

void CQuenmarkUSBDevice::SetPowerDisplayed(int flag) {
    m_powerDisplayed = flag;
    if (m_powerIndicator != nullptr) {
        m_powerIndicator->ShowPowerLayout(flag != 0);
    }
}

void CQuenmarkUSBDevice::SetStatusPollPaused(int flag) {
    // While the power is not displayed the call is ignored and the earlier flag stays.
    if (m_powerDisplayed != 0) {
        m_statusPollPaused = flag;
    }
}

void CQuenmarkUSBDevice::SetKeyCount(int n) {
    // A negative count is treated as 0, which empties the table.
    if (n < 0) {
        n = 0;
    }
    if (n != m_keyCount) {
        m_keyCount = n;
        // Growing keeps the existing buttons and adds null entries; shrinking drops the entries at
        // n and above.
        m_keyButtons.resize(static_cast<std::size_t>(n), nullptr);
    }
}

void CQuenmarkUSBDevice::SetLedCount(int n) {
    if (n < 0) {
        n = 0;
    }
    // The overlay pass takes the overlay lock before the LED lock; so does this.
    CSingleLock overlay(&m_overlayLock);
    std::lock_guard<std::mutex> leds(m_ledLock);
    if (n != m_ledCount) {
        m_ledCount = n;
        m_lightButtons.resize(static_cast<std::size_t>(n), nullptr);
        m_ledColors.resize(static_cast<std::size_t>(n));
        m_lightRecords.resize(static_cast<std::size_t>(n));
    }
    // This reset runs even when n is unchanged, so calling it with the current count still clears
    // every record and colour.
    for (LightInfo& r : m_lightRecords) {
        r = LightInfo{};
    }
    for (LedColor& c : m_ledColors) {
        c = LedColor{};
    }
}

void CQuenmarkUSBDevice::SetWindowActive(int flag) {
    // Frames resume only on the change from inactive to active; a second activation does not
    // resume them again.
    const bool resumed = flag != 0 && m_windowActive == 0;
    m_windowActive = flag;
    if (resumed && m_deviceOption != nullptr) {
        m_deviceOption->ResumeFrames();
    }
}

void CQuenmarkUSBDevice::SetLightingEnabled(int flag) {
    m_lightingEnabled = flag;
    // Light control goes back to the program only for a keyboard, and only when lighting is
    // switched on.
    if (flag != 0 && m_type == HidKindKeyboard) {
        m_channel.ResumeLightControl();
    }
}

pages::CDeviceKeyButtonUI* CQuenmarkUSBDevice::GetKeyButton(int n) const {
    // Any index outside the table, negative included, gives null.
    return n >= 0 && n < static_cast<int>(m_keyButtons.size()) ? m_keyButtons[n] : nullptr;
}

pages::CDeviceKeyButtonUI* CQuenmarkUSBDevice::GetLightButton(int n) const {
    return n >= 0 && n < static_cast<int>(m_lightButtons.size()) ? m_lightButtons[n] : nullptr;
}

void CQuenmarkUSBDevice::SetLightSequence(std::vector<LightSequenceStep> steps) {
    CSingleLock lock(&m_sequenceLock);
    m_lightSequence = std::move(steps);
    m_sequenceCount = static_cast<int>(m_lightSequence.size());
    // A new sequence always starts at its first step, with the step timing restarted.
    m_sequenceIndex = 0;
    m_engine.RestartStepTiming();
}

void CQuenmarkUSBDevice::SetLightRecords(std::vector<LightInfo> records) {
    CSingleLock lock(&m_overlayLock);
    m_lightRecords = std::move(records);
    // The overlays are reset under the same lock, so they never run on the new records with the
    // old overlay state.
    m_engine.ResetOverlays(*this);
}

int CQuenmarkUSBDevice::StepLightSequence() {
    return m_engine.Step(*this);
}

void CQuenmarkUSBDevice::ApplyKeyOverlays() {
    m_engine.ApplyOverlays(*this);
}

void CQuenmarkUSBDevice::ResetKeyOverlays() {
    m_engine.ResetOverlays(*this);
}

std::vector<LedColor> CQuenmarkUSBDevice::LedColours() const {
    std::lock_guard<std::mutex> lock(m_ledLock);
    return m_ledColors;
}

void CQuenmarkUSBDevice::PostToUi(std::function<void(CQuenmarkUSBDevice&)> work) {
    // The weak copy is taken on the calling thread; the lambda locks it on the UI thread and calls
    // work only while the device still lives.
    std::weak_ptr<CQuenmarkUSBDevice*> life = m_life;
    msg::PostToUiThread([life, work = std::move(work)] {
        if (std::shared_ptr<CQuenmarkUSBDevice*> alive = life.lock()) {
            // What a notification brings is one action on the UI thread, as a click is.
            CHidCommandChannel::Operation operation;
            work(**alive);
        }
    });
}

void CQuenmarkUSBDevice::SetPreviewShown(bool shown) {
    // exchange returns the previous value, so only a change from hidden to shown wakes the thread;
    // showing twice in a row wakes it once.
    if (shown && !m_previewShown.exchange(true)) {
        WakeLightThread();
    }
    // A hidden picture is stored here; the shown case was already stored by the exchange.
    m_previewShown = shown;
}

void CQuenmarkUSBDevice::RequestFrame() {
    const FrameRoute route = m_frameRoute.load();
    if (route == FrameRoute::LightThread) {
        // Its next pass sends the frame; a device that takes no frames has nothing to send.
        if (StreamsLightFrames()) {
            WakeLightThread();
        }
        return;
    }
    // On the Timer route nothing is posted. On the UI-thread route the exchange keeps at most one
    // request outstanding: a second call before the posted work runs returns here.
    if (route != FrameRoute::UiThread || m_frameRequested.exchange(true)) {
        return;
    }
    PostToUi([](CQuenmarkUSBDevice& dev) {
        // The flag is cleared before the frame runs, so a request made during the frame posts a
        // new one.
        dev.m_frameRequested = false;
        CDeviceOptionUI* entry = dev.GetDeviceOption();
        // The route is checked again because it may have changed between posting and running.
        if (dev.m_frameRoute.load() == FrameRoute::UiThread && entry != nullptr &&
            entry->GetManager() != nullptr) {
            entry->OnTimer(TIMER_DEVICE_FRAME);
        }
    });
}

void CQuenmarkUSBDevice::EndLightPass(bool drawn) {
    // On the Timer route a pass ends with nothing done.
    const FrameRoute route = m_frameRoute.load();
    if (route == FrameRoute::LightThread) {
        OutputLightFrame();
    } else if (drawn && route == FrameRoute::UiThread) {
        RequestFrame();
    }
}

void CQuenmarkUSBDevice::RequestSettingsRead(DWORD delayMs) {
    PostToUi([delayMs](CQuenmarkUSBDevice& dev) {
        CDeviceOptionUI* entry = dev.GetDeviceOption();
        // The timer is armed only when the entry exists and is attached to a manager; otherwise
        // the request is dropped.
        if (entry != nullptr && entry->GetManager() != nullptr) {
            entry->GetManager()->SetTimer(entry, TIMER_DEVICE_SYNC, delayMs);
        }
    });
}

// ---- the device interface: neutral defaults ----

int CQuenmarkUSBDevice::InitDeviceControls() {
    // Without page XML the device has no page: both counts go to 0, the tables are emptied and 0
    // is returned.
    if (m_pageXml.IsEmpty()) {
        {
            std::lock_guard<std::mutex> leds(m_ledLock);
            m_keyCount = 0;
            m_ledCount = 0;
            m_ledColors.clear();
        }
        m_lightButtons.clear();
        m_keyButtons.clear();
        // With the key table empty, no button can be chosen, so any earlier chosen frame is
        // removed.
        MarkChosenKey();
        return 0;
    }
    // Only direct children are searched, and the first one named "SelectPanel" is taken.
    m_selectPanel = nullptr;
    for (int i = 0; i < GetCount(); ++i) {
        CControlUI* child = GetItemAt(i);
        if (child != nullptr && child->GetName() == L"SelectPanel") {
            m_selectPanel = child;
            break;
        }
    }
    auto* panel = m_selectPanel != nullptr
                      ? static_cast<IContainerUI*>(m_selectPanel->GetInterface(L"IContainer"))
                      : nullptr;
    // Without a container panel no button is bound and 0 is returned.
    if (panel == nullptr) {
        return 0;
    }
    for (int i = 0; i < panel->GetCount(); ++i) {
        CControlUI* child = panel->GetItemAt(i);
        if (child == nullptr || CDuiString(child->GetClass()) != L"DeviceKeyButton") {
            continue;
        }
        auto* button = static_cast<pages::CDeviceKeyButtonUI*>(child);
        CDuiString prefix;
        int n = 0;
        // A name such as "key_3" splits into "key_" and 3, and the prefix is compared without
        // regard to case. The index must fall inside the table sized by SetKeyCount, so the counts
        // have to be set before this runs.
        if (SplitIndexedName(child->GetName(), prefix, n) && prefix.CompareNoCase(L"key_") == 0 &&
            n >= 0 && n < static_cast<int>(m_keyButtons.size())) {
            m_keyButtons[static_cast<std::size_t>(n)] = button;
        }
        // Cleared so the second split does not start from the first split's result.
        prefix.Empty();
        n = 0;
        // The LED index comes from the button's user data, not from its name, so one button can be
        // both key n and light m.
        if (SplitIndexedName(child->GetUserData(), prefix, n) &&
            prefix.CompareNoCase(L"light_") == 0 && n >= 0 &&
            n < static_cast<int>(m_lightButtons.size())) {
            m_lightButtons[static_cast<std::size_t>(n)] = button;
            // The colour is set to red and then to white, so every bound light button ends up
            // white at full brightness.
            button->SetLightColor(pages::CDeviceKeyButtonUI::PackLedColor(255, 0, 0), 255, true);
            button->SetLightColor(0xFFFFFF, 255, true);
        }
    }
    // 1 means the panel was found, even when no button matched.
    return 1;
}

int CQuenmarkUSBDevice::ApplyLightProfile() {
    return 0;
}

void CQuenmarkUSBDevice::SetLedColor(unsigned index, LedColor colour) {
    {
        std::lock_guard<std::mutex> lock(m_ledLock);
        // An out-of-range index changes nothing, but a frame is still requested.
        if (index < m_ledColors.size()) {
            m_ledColors[index] = colour;
        }
    }
    RequestFrame();
}

LedColor CQuenmarkUSBDevice::GetLedColor(unsigned index) {
    std::lock_guard<std::mutex> lock(m_ledLock);
    // Out of range gives a default-constructed colour.
    return index < m_ledColors.size() ? m_ledColors[index] : LedColor{};
}

void CQuenmarkUSBDevice::ConnectDevice(int) {}
void CQuenmarkUSBDevice::OnReceiverLinked() {}
void CQuenmarkUSBDevice::ReadDeviceSettings() {}
void CQuenmarkUSBDevice::OnTimer1003() {}
void CQuenmarkUSBDevice::OnTimer1004() {}
void CQuenmarkUSBDevice::QueryPowerStatus() {}
int CQuenmarkUSBDevice::IsWirelessLinked() {
    // The base reports the device as linked.
    return 1;
}
std::function<int()> CQuenmarkUSBDevice::LinkQueryWork() {
    return {};
}
std::function<bool(DevicePowerInfo&)> CQuenmarkUSBDevice::PowerReadWork() {
    return {};
}
void CQuenmarkUSBDevice::ShowPowerStatus(const DevicePowerInfo&) {}
int CQuenmarkUSBDevice::WriteCustomLightColours() {
    return 0;
}
int CQuenmarkUSBDevice::ApplyProfileData() {
    return 0;
}
void CQuenmarkUSBDevice::RefreshDeviceUI() {}
void CQuenmarkUSBDevice::ValidateMacroKeys() {}
void CQuenmarkUSBDevice::LoadDefaultProfile() {}
std::vector<int> CQuenmarkUSBDevice::GetUsedMacros() {
    return {};
}
int CQuenmarkUSBDevice::WriteKeyAssignments(int, std::vector<KeyAssignmentEntry>) {
    return 0;
}
int CQuenmarkUSBDevice::WriteCurrentKeyAssignments(int) {
    return 0;
}
int CQuenmarkUSBDevice::WriteMacros(std::vector<int>) {
    return 0;
}
int CQuenmarkUSBDevice::WriteDeviceSettings(int, int, int, int, int) {
    return 0;
}
void CQuenmarkUSBDevice::LoadConfigFiles() {}
void CQuenmarkUSBDevice::SetLightEffectMap(std::map<int, int> map) {
    m_lightEffectMap = std::move(map);
}

void CQuenmarkUSBDevice::SetFunctionMode(int n) {
    m_functionMode = n;
    MarkChosenKey();
    CPaintManagerUI* pm = GetManager();
    if (pm != nullptr) {
        // The tab layouts that are found are cached; a lookup that fails is tried again on the
        // next call.
        if (m_functionTabs == nullptr) {
            m_functionTabs = pm->FindSubControlByName(this, L"device_function_switch");
        }
        if (m_keyFunctionTabs == nullptr) {
            m_keyFunctionTabs = pm->FindSubControlByName(this, L"device_key_function_switch");
        }
    }
    auto* f = m_functionTabs != nullptr
                  ? static_cast<CTabLayoutUI*>(m_functionTabs->GetInterface(L"TabLayout"))
                  : nullptr;
    auto* k = m_keyFunctionTabs != nullptr
                  ? static_cast<CTabLayoutUI*>(m_keyFunctionTabs->GetInterface(L"TabLayout"))
                  : nullptr;
    // Unless both tab layouts are found, nothing is selected and the profile bar's tab is left
    // unchanged as well.
    if (f == nullptr || k == nullptr) {
        return;
    }
    // Only mode 4 depends on this: for a keyboard or mouse it selects tabs 3 and 3, for any other
    // device 0 and 2.
    const bool keyDevice = m_type == HidKindKeyboard || m_type == HidKindMouse;
    // Modes 5 and 8 leave the key tab on whatever it showed before.
    constexpr int kUnchanged = -1;
    int pf = 0;
    int pk = 0;
    switch (n) {
        case 1:
            pf = 0;
            pk = 0;
            break;
        case 2:
            pf = 0;
            pk = 1;
            break;
        case 3:
            pf = 1;
            pk = 2;
            break;
        case 4:
            pf = keyDevice ? 3 : 0;
            pk = keyDevice ? 3 : 2;
            break;
        case 5:
            pf = 2;
            pk = kUnchanged;
            break;
        case 6:
            pf = 0;
            pk = 1;
            break;
        case 7:
            pf = 0;
            pk = 2;
            break;
        case 8:
            pf = 1;
            pk = kUnchanged;
            break;
        case 9:
            pf = 4;
            pk = 4;
            break;
        // Any other mode keeps pf and pk at 0, so both layouts show their first tab.
        default:
            break;
    }
    f->SelectItem(pf);
    if (pk != kUnchanged) {
        k->SelectItem(pk);
    }
    // The page's own row of tabs shows the function shown, however it was chosen.
    if (m_profilePage != nullptr) {
        m_profilePage->SelectOpTab(n);
    }
}

int CQuenmarkUSBDevice::GetFunctionMode() {
    return m_functionMode;
}
void CQuenmarkUSBDevice::UpdateProfilePaths() {}
CDuiString CQuenmarkUSBDevice::GetProfilePath() {
    return CDuiString();
}
void CQuenmarkUSBDevice::SaveProfile() {}
void CQuenmarkUSBDevice::SetDeviceIndex(int index) {
    m_deviceIndex = index;
}
int CQuenmarkUSBDevice::GetDeviceIndex() {
    return m_deviceIndex;
}
void CQuenmarkUSBDevice::SetLightInfo(LightInfo info) {
    // The base only stores the state; the classes also take it into their own data.
    std::lock_guard<std::mutex> lock(m_stateLock);
    m_lightInfo = info;
}

void CQuenmarkUSBDevice::SetAudioLightInfo(AudioLightSettings info) {
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        m_audioLight = info;
    }
    if (m_lightPage != nullptr) {
        m_lightPage->SetAudioLightInfo(info);
    }
}

AudioLightSettings CQuenmarkUSBDevice::GetAudioLightInfo(int refreshColour) {
    // Without a lighting page the stored record stays as it is.
    if (m_lightPage != nullptr) {
        // The page is read without the lock held, and only the store is locked, so the lock is
        // never held across a UI call.
        const AudioLightSettings shown = m_lightPage->GetAudioLightInfo(refreshColour);
        std::lock_guard<std::mutex> lock(m_stateLock);
        m_audioLight = shown;
        return shown;
    }
    std::lock_guard<std::mutex> lock(m_stateLock);
    return m_audioLight;
}

void CQuenmarkUSBDevice::SetSelectedItem(int item) {
    m_selectedItem = item;
    MarkChosenKey();
}

void CQuenmarkUSBDevice::ClearSelectedItem() {
    m_selectedItem = -1;
    MarkChosenKey();
}

void CQuenmarkUSBDevice::MarkChosenKey() {
    // Function mode 2 is the key assignment page; in any other mode no button is framed.
    constexpr int kKeyAssignmentPage = 2;
    pages::CDeviceKeyButtonUI* chosen = nullptr;
    if (m_functionMode == kKeyAssignmentPage && m_selectedItem >= 0 &&
        m_selectedItem < static_cast<int>(m_keyButtons.size())) {
        chosen = m_keyButtons[static_cast<std::size_t>(m_selectedItem)];
    }
    // When the choice is unchanged nothing is called, so an unchanged button is not set again.
    if (chosen == m_chosenButton) {
        return;
    }
    if (m_chosenButton != nullptr) {
        m_chosenButton->SetChosen(false);
    }
    m_chosenButton = chosen;
    if (chosen != nullptr) {
        chosen->SetChosen(true);
    }
}

// The keyboard keeps the levels and values; the other classes have no use for them.
void CQuenmarkUSBDevice::SetAudioLevels(const int*, int) {}
void CQuenmarkUSBDevice::SetExternalColour(const int*, int) {}

}  // namespace devices
