/*
 * Shows a device's battery. A raw record is decoded into a DevicePowerRecord, and SetPowerInfo
 * then writes the level, charge picture, wireless logo and, for mouse pads, the phone picture into
 * cached children. The power layout is visible only once a record has been shown and
 * ShowPowerLayout has allowed it, so both paths call UpdateLayoutVisibility. A child that is not
 * found stays null and is looked up again on the next call.
 */
#include "pages/MpDevicePowerUI.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "pages/PageDefs.h"

namespace pages {

using namespace DuiLib;

namespace {

struct PhonePicture {
    const wchar_t* tooltip;  // language key
    const wchar_t* image;
};

// Phone types 1-3 each have their own picture and tooltip key; any other value, 0 included, gets
// the no-device picture.
PhonePicture PhonePictureFor(int phoneType) {
    switch (phoneType) {
        case 1:
            return {L"Phone_type_iphone", L"file='power/Phone_type_iphone.png'"};
        case 2:
            return {L"Phone_type_samsung", L"file='power/Phone_type_samsung.png'"};
        case 3:
            return {L"Phone_type_other", L"file='power/Phone_type_other.png'"};
        default:
            return {L"Phone_type_no_device", L"file='power/Phone_type_no_device.png'"};
    }
}

}  // namespace

DevicePowerRecord DevicePowerRecord::FromBytes(const std::uint8_t* record, int length) {
    // Works on a zero-filled copy: a null record or non-positive length decodes as all zeros, a
    // shorter record leaves its missing bytes zero, and only the first kMaxBytes bytes are copied.
    std::array<std::uint8_t, kMaxBytes> bytes{};
    if (record != nullptr && length > 0) {
        std::memcpy(bytes.data(), record, std::min<std::size_t>(length, kMaxBytes));
    }
    DevicePowerRecord out;
    // The level is a byte from the device; the display has no room for more than a full battery.
    out.level = std::min<int>(bytes[0], 100);
    out.chargeState = bytes[1];
    // Any non-zero byte 3 means wireless; bytes 2 and 4 are never read.
    out.wireless = bytes[3] != 0;
    out.phoneType = bytes[5];
    return out;
}

CControlUI* CMpDevicePowerUI::CreateControl() {
    return new CMpDevicePowerUI;
}

LPVOID CMpDevicePowerUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName != nullptr && CDuiString(pstrName) == L"MpDevicePower") {
        return this;
    }
    return CHorizontalLayoutUI::GetInterface(pstrName);
}

CControlUI* CMpDevicePowerUI::Child(CControlUI*& cache, const wchar_t* name) {
    if (cache == nullptr) {
        cache = FindInSubtree(this, name);
    }
    return cache;
}

void CMpDevicePowerUI::SetPowerInfo(const std::uint8_t* record, int length) {
    const DevicePowerRecord power = DevicePowerRecord::FromBytes(record, length);
    CControlUI* label = Child(m_valueLabel, L"device_power_value");
    // Each lookup runs only if the one before it succeeded, and the bar must be a CProgressUI. A
    // skin lacking any of the five children therefore leaves the page untouched and m_hasRecord
    // unchanged.
    CControlUI* logo = label != nullptr ? Child(m_wirelessLogo, L"device_wuxian_logo") : nullptr;
    auto* bar = logo != nullptr
                    ? dynamic_cast<CProgressUI*>(Child(m_levelBar, L"device_Power_progress"))
                    : nullptr;
    CControlUI* status = bar != nullptr ? Child(m_statusPicture, L"device_power_status") : nullptr;
    CControlUI* phone = status != nullptr ? Child(m_phonePicture, L"device_phone_type") : nullptr;
    if (phone == nullptr) {
        return;
    }
    // Set before the values are written, so the layout becomes visible in this same call when
    // ShowPowerLayout(true) came first.
    m_hasRecord = true;
    UpdateLayoutVisibility();

    // The bar covers what the battery has lost.
    bar->SetValue(100 - power.level);
    // Example: level 80 sets the bar to 20 and the label to "80%"; a byte of 150 is clamped to
    // 100, giving a bar of 0 and "100%".
    label->SetText((std::to_wstring(power.level) + L"%").c_str());

    // The wireless logo is changed only for mice; for other kinds it keeps the state the skin gave
    // it.
    if (m_deviceKind == kKindMouse) {
        logo->SetVisible(power.wireless);
    }
    // States 0 and 2 differ only in the picture; any state above 2 leaves both the bar and the
    // picture as they were.
    switch (power.chargeState) {
        case 0:
            bar->SetVisible(true);
            status->SetBkImage(L"file='power/powered.png'");
            break;
        case 1:
            // Charging on a wireless pad shows its own picture without the bar.
            bar->SetVisible(!power.wireless);
            status->SetBkImage(power.wireless ? L"file='power/wuxian_powering.png'"
                                              : L"file='power/powering.png'");
            break;
        case 2:
            bar->SetVisible(true);
            status->SetBkImage(L"file='power/power.png'");
            break;
        default:
            break;
    }
    // Only mouse pads set the phone picture and tooltip; for other kinds they stay as the skin set
    // them.
    if (m_deviceKind == kKindMousePad) {
        const PhonePicture picture = PhonePictureFor(power.phoneType);
        phone->SetToolTip(picture.tooltip);
        phone->SetBkImage(picture.image);
    }
}

void CMpDevicePowerUI::SetDeviceKind(int kind, int mode) {
    m_deviceKind = kind;
    m_deviceMode = mode;
}

void CMpDevicePowerUI::ShowPowerLayout(bool show) {
    m_powerShown = show;
    UpdateLayoutVisibility();
}

void CMpDevicePowerUI::UpdateLayoutVisibility() {
    // An empty battery says nothing: a device that never sends its level shows none.
    if (CControlUI* layout = Child(m_layout, L"device_power_Layout")) {
        // Example: ShowPowerLayout(true) before any record keeps the layout hidden, and the first
        // SetPowerInfo that finds all its children then shows it.
        layout->SetVisible(m_powerShown && m_hasRecord);
    }
}

bool CMpDevicePowerUI::Activate() {
    if (!CControlUI::Activate()) {
        return false;
    }
    if (m_pManager != nullptr) {
        // Activation sends a selection-change notification, not an item activation.
        m_pManager->SendNotify(this, DUI_MSGTYPE_SELECTCHANGED);
    }
    return true;
}

void CMpDevicePowerUI::DoEvent(TEventUI& event) {
    CHorizontalLayoutUI::DoEvent(event);
}

}  // namespace pages
