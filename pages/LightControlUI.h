// The lighting page of every device page: a view of one LightInfo (mode, brightness, speed,
// direction, multicolour flag, colour, the keyboards' zone mode) and one AudioLightSettings (the
// music-reactive light). Setters show values without notifications; getters read them back for the
// main window's handlers. Besides showing values the page enables, disables, shows and hides its
// sub-panels from the selected mode and the device kind (tables in LightModeLayouts.h), so only the
// settings a mode uses can be edited. It never touches a file or a device.
//
// The page finds its children below its own root and keeps them once found. A child the skin does
// not provide is never fatal: a getter then returns its neutral value (or the last record kept),
// a setter does nothing, and a line goes to the debug output. Everything runs on the UI thread.
#pragma once

#include <array>
#include <vector>

#include "link/ProfileRecords.h"
#include "platform/ui/UIlib.h"

namespace pages {

class CLightControlUI : public DuiLib::CHorizontalLayoutUI {
public:
    static constexpr int kPresetCount = 10;
    static constexpr int kModeItemHeight = 30;
    static constexpr const wchar_t* kColorPreviewImage = L"common/Color_dp.png";

    // The page's children, each with a slot of its own in the cache.
    enum Child {
        kModeCombo,
        kCustomModeCombo,
        kZzccModeCombo,
        kBrightnessSlider,
        kSpeedSlider,
        kEditR,
        kEditG,
        kEditB,
        kPalette,
        kColorButton,
        kColorPreviewLabel,
        kSevenColorCheck,
        kDirectionLeft,
        kDirectionRight,
        kDirectionOp,
        kSameModeOption,
        kAudioModeCombo,
        kAudioPalette,
        kAudioColorButton,
        kAudioEditR,
        kAudioEditG,
        kAudioEditB,
        kAudioSevenColorCheck,
        kAudioBkCheck,
        kAudioFgCheck,
        kAudioColorLayout,
        kAudioPaletteLayout,
        kLightEffectLayout,
        kColorLayout,
        kPaletteLayout,
        kBrightnessLayout,
        kSpeedLayout,
        kDirectionLayout,
        kCustomLayout,
        kZzccLayout,
        kAudioModeLayout,
        kKeyboardColorLayout,
        kKeyboardColorAdjustLayout,
        kColorTabLayout,
        kRightToLeftCaption,
        kLeftToRightCaption,
        kChildCount
    };
    // The skin name of a child.
    static const wchar_t* ChildName(Child child);

    CLightControlUI() = default;
    ~CLightControlUI() override = default;
    static DuiLib::CControlUI* CreateControl();
    LPCTSTR GetClass() const override { return L"LightControlUI"; }
    LPVOID GetInterface(LPCTSTR pstrName) override;

    // 1 keyboard, 2 mouse, 3 mouse pad, 7 headset: selects the mode layout table.
    void SetDeviceKind(int kind) { m_deviceKind = kind; }
    int GetDeviceKind() const { return m_deviceKind; }
    // Fills the mode combo: one item per name (a language key), hidden where the flag is 0 but
    // kept in place, so the item index is the mode number. Then the slider maxima; the custom
    // mode combo is hidden.
    void SetModeList(const std::vector<CDuiString>& names, const std::vector<int>& visible,
                     int brightnessMax, int speedMax);

    // Shows every field the page has, then the mode's panel layout.
    void SetLightInfo(LightInfo info);
    // Shows the audio setting and keeps it as the page's audio record.
    void SetAudioLightInfo(AudioLightSettings info);

    void SetMode(int mode);
    void SetCustomMode(int index);
    void SetZZCCMode(int index);
    void SetBrightness(int value);
    void SetSpeed(int value);
    void SetColorEditR(const CDuiString& text);
    void SetColorEditG(const CDuiString& text);
    void SetColorEditB(const CDuiString& text);
    // The palette's colour and the colour button.
    void SetPaletteColor(DWORD argb);
    // The colour button shows the page's colour; the preset whose colour it is (the alpha byte
    // aside) is selected with it, the others cleared, so the frame marks the colour shown, or no
    // preset when none has it. Every way the colour changes goes through here (SetLightInfo and
    // SetPaletteColor too).
    void SetColorButtonColor(DWORD argb);
    void SetMultiColor(int flag);
    // The multicolour marker picture, or none.
    void SetColorPreviewImage(int flag);
    // Set: the left option ("deng_FXL_check"); clear: the right one and "deng_FX_Op".
    void SetDirection(int flag);
    // Selects preset index (outside 0-9: preset 0) and clears the others. Showing a colour then
    // moves the selection to the preset of that colour (SetColorButtonColor).
    void SelectPresetColor(int index);
    // Whether the "same mode on every device" option may be offered; re-applies the layout.
    void SetSameModeFlag(int flag);
    int GetSameModeFlag() const { return m_sameModeFlag; }

    // Selected item of the combo, -1 when there is none (callers keep their old value then).
    int GetMode();
    int GetCustomMode();
    int GetZZCCMode();
    int GetBrightness();
    int GetSpeed();
    CDuiString GetColorEditR();
    CDuiString GetColorEditG();
    CDuiString GetColorEditB();
    DWORD GetPaletteColor();
    int GetMultiColor();
    // 0 while "deng_FX_Op" is selected, else 1.
    int GetDirection();
    // The fixed colour of preset index (clamped to 0-9).
    static DWORD GetPresetColor(int index);

    // The audio section read back. AudioMode keeps the last value while nothing is selected;
    // ColorTypeFlags follows the two colour options (both selected: the one newly selected wins).
    // With refreshColor the colour button's colour goes into the colour being edited. The result
    // is kept as the page's record. Without the audio children the kept record comes back.
    AudioLightSettings GetAudioLightInfo(int refreshColor);
    // The text of the audio edit of channel 0, 1 or 2; empty for other channels.
    CDuiString GetLightAudioColor(int channel);
    // The background colour of "audiocolor_option_<n>"; 0 when there is no such option.
    DWORD GetAudioColorOption(int n);
    DWORD GetAudioPaletteColor();

    // Applies the panel layout of mode for kind (kinds other than 1, 2, 3, 7 change nothing).
    void ApplyModeLayout(int kind, int mode);

    // The child, found below the page on first use and kept; null (with a debug line) when the
    // skin has none.
    DuiLib::CControlUI* Find(Child child);

private:
    template <typename T>
    T* FindAs(Child child) {
        return dynamic_cast<T*>(Find(child));
    }
    void SetOption(Child child, bool selected);
    bool OptionSelected(Child child);
    void SetChildEnabled(Child child, bool enabled);
    void SetShown(Child child, bool shown);
    void ApplyKeyboardModeLayout(int mode);
    void ApplyPanelTable(int kind, int mode);
    void ShowSameModeOption(bool rowAllows);
    void FramePresetOf(DWORD argb);
    int ComboSelection(Child child);

    int m_deviceKind = 0;
    int m_sameModeFlag = 0;
    AudioLightSettings m_audio{};
    std::array<DuiLib::CControlUI*, kChildCount> m_children{};
};

}  // namespace pages
