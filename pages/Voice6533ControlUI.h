// The headset's audio page: thirteen equaliser presets, ten band sliders, the user's named custom
// equalisers with a name field, and the microphone and monitor switches with their levels.
//
// A pure view on the UI thread: it finds its children below itself (every device page repeats
// every name), keeps the fixed ones once found and looks the numbered families up on every call.
// Its setters raise no notification, so filling the page from the device never reaches the
// main window's handlers; the getters answer -1 (or an empty text) for a child the skin lacks.
// It writes no file and talks to no device.
#pragma once

#include "platform/ui/UIlib.h"

namespace pages {

class CVoice6533ControlUI : public DuiLib::CHorizontalLayoutUI {
public:
    static constexpr int kPresetCount = 13;  // 1..12 built in, 13 custom
    static constexpr int kBandCount = 10;
    static constexpr int kCustomItemHeight = 30;
    // Name prefixes of the numbered children: preset n is "6533_eq_option_<n>" (1..13), band b
    // "6533_eq_hz_slider_<b>" (0..9).
    static constexpr const wchar_t* kPresetPrefix = L"6533_eq_option_";
    static constexpr const wchar_t* kBandPrefix = L"6533_eq_hz_slider_";

    static DuiLib::CControlUI* CreateControl();
    LPVOID GetInterface(LPCTSTR pstrName) override;

    // Clears presets 1..13, then selects preset n for 1..13; 0 and any other value leave all
    // clear and store 0.
    void SelectEqPreset(unsigned preset);
    int GetEqPreset() const { return m_preset; }

    void SetEqBandValue(int band, int value);
    // -1 when the band has no slider.
    int GetEqBandValue(int band);

    // Enables or disables the custom equaliser controls (combo, name field, save and delete).
    void EnableCustomEqOptions(bool enable);
    // Appends an entry (text and user data = name); duplicates are the caller's to refuse.
    void AddCustomEqName(const CDuiString& name);
    void RemoveCustomEqNameAt(int index);
    void RemoveAllCustomEqNames();
    int GetCustomEqNameCount();
    // -1 when nothing is selected or there is no combo.
    int GetSelectedCustomEq();
    CDuiString GetCustomEqName(int index);
    // Selects entry index (-1: none) and empties the name field.
    void SelectCustomEq(int index);
    void SetCustomEqNameEditText(const CDuiString& text);
    CDuiString GetCustomEqNameEditText();

    void SetMicInSelected(bool selected);
    void SetMicMonitorSelected(bool selected);
    void SetMicInValue(int value);
    void SetMicMonitorValue(int value);
    int GetMicInValue();
    int GetMicMonitorValue();

    void SetDeviceKind(int kind) { m_deviceKind = kind; }
    int GetDeviceKind() const { return m_deviceKind; }

private:
    DuiLib::CControlUI* Child(const wchar_t* name);
    DuiLib::COptionUI* Preset(int n);
    DuiLib::CSliderUI* Band(int band);
    DuiLib::CComboUI* Combo();
    DuiLib::CEditUI* NameEdit();
    DuiLib::COptionUI* MicOption(bool monitor);
    DuiLib::CSliderUI* MicSlider(bool monitor);

    DuiLib::CComboUI* m_combo = nullptr;
    DuiLib::CEditUI* m_nameEdit = nullptr;
    DuiLib::CControlUI* m_customLayout = nullptr;
    DuiLib::COptionUI* m_micOption = nullptr;
    DuiLib::COptionUI* m_monitorOption = nullptr;
    DuiLib::CSliderUI* m_micSlider = nullptr;
    DuiLib::CSliderUI* m_monitorSlider = nullptr;
    int m_preset = 0;
    int m_deviceKind = 0;
};

}  // namespace pages
