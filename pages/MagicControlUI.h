// The headset's voice-changer panel: a switch that turns the voice changer on and four voices
// that can only be chosen while it is on.
//
// A pure view on the UI thread: it finds its children below itself and keeps the switch and the
// voices' layout once found; the voices "magic_option_<n>" are looked up on every call. Its
// setters raise no notification.
#pragma once

#include "platform/ui/UIlib.h"

namespace pages {

class CMagicControlUI : public DuiLib::CHorizontalLayoutUI {
public:
    static constexpr int kVoiceCount = 4;
    static constexpr const wchar_t* kVoicePrefix = L"magic_option_";

    static DuiLib::CControlUI* CreateControl();
    LPVOID GetInterface(LPCTSTR pstrName) override;

    // Whether the switch is on; false without a switch.
    bool IsMagicEnabled();
    // Sets the switch and enables the voices to match, in one step; nothing without a switch.
    void SetMagicEnabled(bool enable);
    void EnableMagicOptions(bool enable);
    // Clears voices 1..4, then selects voice n for 1..4; 0 and any other value leave all clear
    // and store 0.
    void SelectMagicOption(unsigned voice);
    int GetMagicOption() const { return m_voice; }

    void SetDeviceKind(int kind) { m_deviceKind = kind; }
    int GetDeviceKind() const { return m_deviceKind; }

private:
    DuiLib::COptionUI* Switch();
    DuiLib::COptionUI* Voice(int n);

    DuiLib::COptionUI* m_switch = nullptr;
    DuiLib::CControlUI* m_voiceLayout = nullptr;
    int m_voice = 0;
    int m_deviceKind = 0;
};

}  // namespace pages
