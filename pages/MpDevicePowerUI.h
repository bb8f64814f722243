// The battery indicator beside a device's entry: the level in percent, a level bar, a picture of
// the charge state and, by device kind, the wireless logo (mouse) or the phone lying on the
// charging surface (mouse pad).
//
// DevicePowerRecord reads the device's power record (plain bytes, apart from the view);
// CMpDevicePowerUI shows one. The indicator keeps nothing of the last record but that one came:
// each call redraws from the record it gets, and shows nothing unless the skin has all five of its
// pictures and labels. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/ui/UIlib.h"

namespace pages {

// What a power record says. The record is the device's reply: byte 0 the battery level in
// percent, byte 1 the charge state, byte 3 the wireless flag, byte 5 the phone type. Missing
// bytes read as 0; bytes past the first 64 are ignored. A level above 100 reads as 100.
struct DevicePowerRecord {
    static constexpr std::size_t kMaxBytes = 64;

    int level = 0;        // 0..100
    int chargeState = 0;  // 0 powered or full, 1 charging, 2 on battery, else unknown
    bool wireless = false;
    int phoneType = 0;  // 1 iPhone, 2 Samsung, 3 other, else none

    static DevicePowerRecord FromBytes(const std::uint8_t* record, int length);
};

class CMpDevicePowerUI : public DuiLib::CHorizontalLayoutUI {
public:
    // Device kinds the indicator tells apart.
    static constexpr int kKindMouse = 2;
    static constexpr int kKindMousePad = 3;

    static DuiLib::CControlUI* CreateControl();
    LPCTSTR GetClass() const override { return L"MpDevicePower"; }
    LPVOID GetInterface(LPCTSTR pstrName) override;

    // Shows a power record of length bytes.
    void SetPowerInfo(const std::uint8_t* record, int length);
    // The kind (1 keyboard, 2 mouse, 3 mouse pad, 7 headset) and the model row's mode, kept for
    // the display; no visible effect of its own.
    void SetDeviceKind(int kind, int mode);
    int GetDeviceKind() const { return m_deviceKind; }
    int GetDeviceMode() const { return m_deviceMode; }
    // Whether the device reports its power. The battery is shown only while it does and once a
    // record has come: until then there is no level to show.
    void ShowPowerLayout(bool show);
    bool HasPowerRecord() const { return m_hasRecord; }

    // Sends "selectchanged" for the indicator when it may act and has a manager.
    bool Activate() override;
    void DoEvent(DuiLib::TEventUI& event) override;

private:
    DuiLib::CControlUI* Child(DuiLib::CControlUI*& cache, const wchar_t* name);
    void UpdateLayoutVisibility();

    DuiLib::CControlUI* m_layout = nullptr;
    DuiLib::CControlUI* m_valueLabel = nullptr;
    DuiLib::CControlUI* m_wirelessLogo = nullptr;
    DuiLib::CControlUI* m_statusPicture = nullptr;
    DuiLib::CControlUI* m_levelBar = nullptr;
    DuiLib::CControlUI* m_phonePicture = nullptr;
    int m_deviceKind = 0;
    int m_deviceMode = 0;
    bool m_powerShown = false;
    bool m_hasRecord = false;
};

}  // namespace pages
