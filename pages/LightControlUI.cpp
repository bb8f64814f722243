/*
 * The lighting page control looks up its named children below its own root on first use and caches
 * them. It shows a LightInfo and an AudioLightSettings in combos, sliders, edits, palettes and
 * options, and reads them back. It enables or shows panels for the selected mode from a row table
 * chosen by m_deviceKind. m_audio keeps the last audio settings shown or read, so a read keeps
 * fields the controls don't carry. m_sameModeFlag gates the same-mode option each time a layout is
 * applied.
 */
#include "pages/LightControlUI.h"

#include <algorithm>
#include <vector>

#include "pages/LightModeLayouts.h"
#include "pages/PageDefs.h"
#include "platform/core/Debug.h"

namespace pages {

using namespace DuiLib;

namespace {

// Indexed by the Child enum, so the order here must match the enum's order; every Find and
// ChildName call depends on it.
constexpr const wchar_t* kChildNames[] = {
    L"light_combo_modeSelect",
    L"light_combo_custommodeSelect",
    L"light_combo_ZZCCmodeSelect",
    L"deng_light_slider",
    L"deng_speed_slider",
    L"deng_edit_R",
    L"deng_edit_G",
    L"deng_edit_B",
    L"deng_Color_Pallet",
    L"deng_colordp_btn",
    L"deng_label_Color_dp_1",
    L"deng_7color_check",
    L"deng_FXL_check",
    L"deng_FXR_check",
    L"deng_FX_Op",
    L"deng_same_mode",
    L"light_combo_audiomodeSelect",
    L"deng_audioColor_Pallet",
    L"deng_audiocolordp_btn",
    L"deng_audioedit_R",
    L"deng_audioedit_G",
    L"deng_audioedit_B",
    L"deng_7audiocolor_check",
    L"audio_BkColor_check",
    L"audio_FgColor_check",
    L"light_audiocolor_layout",
    L"audiocolorpallet_layout",
    L"lighteffect_layout",
    L"deng_color_layout",
    L"colorpallet_layout",
    L"deng_light_layout",
    L"deng_speed_layout",
    L"deng_fx_layout",
    L"lightcustom_layout",
    L"light_combo_ZZCCmodeSelectLayout",
    L"light_combo_AudiomodeSelectLayout",
    L"light_color_layout",
    L"light_color_adjust_layout",
    L"light_color_tablayout",
    L"deng_right_to_left_text",
    L"deng_left_to_right_text",
};
// Only the count is checked; a reordered entry still compiles and binds the wrong control.
static_assert(std::size(kChildNames) == CLightControlUI::kChildCount);

// Preset i belongs to the option named "color_option_i"; FramePresetOf compares these on their RGB
// bits only.
constexpr DWORD kPresetColors[CLightControlUI::kPresetCount] = {
    0xFF81009F, 0xFFFFFF00, 0xFFFFAF00, 0xFFFD0302, 0xFFFF0ABC,
    0xFF800FFC, 0xFF1142FC, 0xFF00FDFD, 0xFF00FD46, 0xFF7CFD1E,
};

// Forces full alpha and keeps the low byte of each channel, e.g. Argb(255, 128, 0) is 0xFFFF8000,
// and a channel of 256 becomes 0.
constexpr DWORD Argb(int r, int g, int b) {
    return 0xFF000000u | (static_cast<DWORD>(r & 0xFF) << 16) |
           (static_cast<DWORD>(g & 0xFF) << 8) | static_cast<DWORD>(b & 0xFF);
}

CDuiString Decimal(int value) {
    return CDuiString::Formatted(L"%d", value);
}

// For example PresetName(L"color_option_", 3) gives "color_option_3".
CDuiString PresetName(const wchar_t* prefix, int index) {
    return CDuiString(prefix) + Decimal(index);
}

}  // namespace

// An index outside the enum gives an empty name instead of reading past the table.
const wchar_t* CLightControlUI::ChildName(Child child) {
    return child >= 0 && child < kChildCount ? kChildNames[child] : L"";
}

CControlUI* CLightControlUI::CreateControl() {
    return new CLightControlUI;
}

LPVOID CLightControlUI::GetInterface(LPCTSTR pstrName) {
    if (CDuiString(pstrName) == L"LightControl") {
        return static_cast<CLightControlUI*>(this);
    }
    return CHorizontalLayoutUI::GetInterface(pstrName);
}

// Caches the first successful lookup; a miss is not cached, so each later call searches the
// subtree again and logs again.
CControlUI* CLightControlUI::Find(Child child) {
    if (child < 0 || child >= kChildCount) {
        return nullptr;
    }
    if (m_children[child] == nullptr) {
        m_children[child] = FindInSubtree(this, kChildNames[child]);
        if (m_children[child] == nullptr) {
            core::OutputDebugString(std::wstring(L"lighting page: no control ") +
                                    kChildNames[child] + L"\n");
        }
    }
    return m_children[child];
}

// Nothing happens when the child is missing or is not an option.
void CLightControlUI::SetOption(Child child, bool selected) {
    if (auto* option = FindAs<COptionUI>(child)) {
        option->Selected(selected, false);
    }
}

// A missing child reads as not selected.
bool CLightControlUI::OptionSelected(Child child) {
    auto* option = FindAs<COptionUI>(child);
    return option != nullptr && option->IsSelected();
}

// A panel's controls follow the panel (a disabled slider or switch takes no input and draws
// disabled), except the panels and the colour-cycle check inside it, which keep the state set
// for them.
void CLightControlUI::SetChildEnabled(Child child, bool enabled) {
    CControlUI* control = Find(child);
    if (control == nullptr) {
        return;
    }
    control->SetEnabled(enabled);
    constexpr Child kOwnState[] = {kSevenColorCheck,     kColorLayout,      kPaletteLayout,
                                   kBrightnessLayout,    kSpeedLayout,      kDirectionLayout,
                                   kKeyboardColorLayout, kAudioColorLayout, kAudioPaletteLayout,
                                   kLightEffectLayout};
    // Iterative depth-first walk from the panel: each popped control that is a container has its
    // items enabled or disabled and queued, so the whole subtree follows.
    std::vector<CControlUI*> pending{control};
    while (!pending.empty()) {
        auto* box = static_cast<CContainerUI*>(pending.back()->GetInterface(L"Container"));
        pending.pop_back();
        // Combo boxes are not descended, so their list items keep their own state.
        if (box == nullptr || box->GetInterface(L"Combo") != nullptr) {
            continue;
        }
        for (int i = 0; i < box->GetCount(); ++i) {
            CControlUI* item = box->GetItemAt(i);
            // Matching is against the m_children cache, so an own-state child is passed over only
            // once Find has cached it; when it is, its whole subtree is left alone too.
            const bool own = std::any_of(std::begin(kOwnState), std::end(kOwnState),
                                         [&](Child c) { return m_children[c] == item; });
            if (own) {
                continue;
            }
            item->SetEnabled(enabled);
            pending.push_back(item);
        }
    }
}

void CLightControlUI::SetShown(Child child, bool shown) {
    if (CControlUI* control = Find(child)) {
        control->SetVisible(shown);
    }
}

// -1 when the combo is missing, the same value as a combo with nothing selected.
int CLightControlUI::ComboSelection(Child child) {
    auto* combo = FindAs<CComboUI>(child);
    return combo != nullptr ? combo->GetCurSel() : -1;
}

// --- set-up ----------------------------------------------------------------------------------

void CLightControlUI::SetModeList(const std::vector<CDuiString>& names,
                                  const std::vector<int>& visible, int brightnessMax,
                                  int speedMax) {
    // Refills the mode list, then sets both slider maxima and hides the custom mode combo; each
    // step returns early when its control is missing, which leaves the later steps undone.
    auto* combo = FindAs<CComboUI>(kModeCombo);
    if (combo == nullptr) {
        return;
    }
    combo->RemoveAll();
    // Item i shows name i and keeps it as user data.
    for (std::size_t i = 0; i < names.size(); ++i) {
        auto* item = new CListLabelElementUI;
        item->SetFixedHeight(kModeItemHeight);
        item->SetResourceText(true);
        item->SetText(names[i]);
        item->SetUserData(names[i]);
        // A missing flag hides the mode: only modes the device declares are offered.
        item->SetVisible(i < visible.size() && visible[i] != 0);
        combo->Add(item);
    }
    auto* brightness = FindAs<CSliderUI>(kBrightnessSlider);
    if (brightness == nullptr) {
        return;
    }
    brightness->SetMaxValue(brightnessMax);
    auto* speed = FindAs<CSliderUI>(kSpeedSlider);
    if (speed == nullptr) {
        return;
    }
    speed->SetMaxValue(speedMax);
    // The custom mode combo is hidden each time the list is refilled.
    SetShown(kCustomModeCombo, false);
}

// --- showing values --------------------------------------------------------------------------

void CLightControlUI::SetLightInfo(LightInfo info) {
    // SetMode already applies the layout for the mode; the layout is applied again at the end,
    // after every value has been set.
    SetMode(info.SelectItem);
    SetBrightness(info.Light);
    SetSpeed(info.Speed);
    SetColorEditR(Decimal(info.Red));
    SetColorEditG(Decimal(info.Green));
    SetColorEditB(Decimal(info.Blue));
    // For example Red 255, Green 0, Blue 0 gives 0xFFFF0000 for both the palette and the colour
    // button.
    const DWORD color = Argb(info.Red, info.Green, info.Blue);
    SetPaletteColor(color);
    SetColorButtonColor(color);
    SetMultiColor(info.MultiColor);
    SetZZCCMode(info.ZZCCLedMode);
    SetColorPreviewImage(info.MultiColor);
    SetDirection(info.Fx);
    ApplyModeLayout(m_deviceKind, info.SelectItem);
}

void CLightControlUI::SetMode(int mode) {
    auto* combo = FindAs<CComboUI>(kModeCombo);
    if (combo == nullptr) {
        return;
    }
    combo->SelectItem1(mode, false, false);
    ApplyModeLayout(m_deviceKind, mode);
}

void CLightControlUI::SetCustomMode(int index) {
    if (auto* combo = FindAs<CComboUI>(kCustomModeCombo)) {
        combo->SelectItem1(index, false, false);
    }
}

void CLightControlUI::SetZZCCMode(int index) {
    if (auto* combo = FindAs<CComboUI>(kZzccModeCombo)) {
        combo->SelectItem1(index, false, false);
    }
}

void CLightControlUI::SetBrightness(int value) {
    if (auto* slider = FindAs<CSliderUI>(kBrightnessSlider)) {
        slider->SetValue(value);
    }
}

void CLightControlUI::SetSpeed(int value) {
    if (auto* slider = FindAs<CSliderUI>(kSpeedSlider)) {
        slider->SetValue(value);
    }
}

void CLightControlUI::SetColorEditR(const CDuiString& text) {
    if (CControlUI* edit = Find(kEditR)) {
        edit->SetText(text);
    }
}

void CLightControlUI::SetColorEditG(const CDuiString& text) {
    if (CControlUI* edit = Find(kEditG)) {
        edit->SetText(text);
    }
}

void CLightControlUI::SetColorEditB(const CDuiString& text) {
    if (CControlUI* edit = Find(kEditB)) {
        edit->SetText(text);
    }
}

// The button is set here as well, which also frames the matching preset.
void CLightControlUI::SetPaletteColor(DWORD argb) {
    if (auto* palette = FindAs<CColorPaletteUI>(kPalette)) {
        palette->SetSelectColor(argb);
    }
    SetColorButtonColor(argb);
}

void CLightControlUI::SetColorButtonColor(DWORD argb) {
    if (CControlUI* button = Find(kColorButton)) {
        button->SetBkColor(argb);
    }
    FramePresetOf(argb);
}

// The ten options are looked up by name on each call, not cached. Each is selected exactly when
// its preset matches the colour, so none is framed when nothing matches.
void CLightControlUI::FramePresetOf(DWORD argb) {
    for (int i = 0; i < kPresetCount; ++i) {
        auto* option = dynamic_cast<COptionUI*>(
            FindInSubtree(this, PresetName(L"color_option_", i).GetData()));
        if (option != nullptr) {
            // Alpha is ignored, e.g. 0x00FFFF00 still frames preset 1 (0xFFFFFF00).
            option->Selected((kPresetColors[i] & 0xFFFFFF) == (argb & 0xFFFFFF), false);
        }
    }
}

void CLightControlUI::SetMultiColor(int flag) {
    SetOption(kSevenColorCheck, flag != 0);
}

void CLightControlUI::SetColorPreviewImage(int flag) {
    if (CControlUI* label = Find(kColorPreviewLabel)) {
        // Any nonzero flag shows kColorPreviewImage; zero sets the image to " ".
        label->SetBkImage(flag != 0 ? kColorPreviewImage : L" ");
    }
}

// A nonzero flag selects only the left option; zero selects right and kDirectionOp. GetDirection
// reads kDirectionOp alone, so SetDirection(5) reads back as 1.
void CLightControlUI::SetDirection(int flag) {
    SetOption(kDirectionLeft, flag != 0);
    SetOption(kDirectionRight, flag == 0);
    SetOption(kDirectionOp, flag == 0);
}

// An index out of range falls back to preset 0 rather than clearing every option.
void CLightControlUI::SelectPresetColor(int index) {
    if (index < 0 || index >= kPresetCount) {
        index = 0;
    }
    for (int i = 0; i < kPresetCount; ++i) {
        auto* option = dynamic_cast<COptionUI*>(
            FindInSubtree(this, PresetName(L"color_option_", i).GetData()));
        if (option != nullptr) {
            option->Selected(i == index, false);
        }
    }
}

void CLightControlUI::SetSameModeFlag(int flag) {
    // Only the low byte is kept, e.g. 0x100 becomes 0 and hides the same-mode option. The layout
    // is then reapplied for the current mode, which is -1 when no mode is selected.
    m_sameModeFlag = flag & 0xFF;
    ApplyModeLayout(m_deviceKind, GetMode());
}

// --- reading values --------------------------------------------------------------------------

int CLightControlUI::GetMode() {
    return ComboSelection(kModeCombo);
}

int CLightControlUI::GetCustomMode() {
    return ComboSelection(kCustomModeCombo);
}

int CLightControlUI::GetZZCCMode() {
    return ComboSelection(kZzccModeCombo);
}

int CLightControlUI::GetBrightness() {
    auto* slider = FindAs<CSliderUI>(kBrightnessSlider);
    // 0 when the slider is missing.
    return slider != nullptr ? slider->GetValue() : 0;
}

int CLightControlUI::GetSpeed() {
    auto* slider = FindAs<CSliderUI>(kSpeedSlider);
    return slider != nullptr ? slider->GetValue() : 0;
}

CDuiString CLightControlUI::GetColorEditR() {
    CControlUI* edit = Find(kEditR);
    return edit != nullptr ? edit->GetText() : CDuiString();
}

CDuiString CLightControlUI::GetColorEditG() {
    CControlUI* edit = Find(kEditG);
    return edit != nullptr ? edit->GetText() : CDuiString();
}

CDuiString CLightControlUI::GetColorEditB() {
    CControlUI* edit = Find(kEditB);
    return edit != nullptr ? edit->GetText() : CDuiString();
}

DWORD CLightControlUI::GetPaletteColor() {
    auto* palette = FindAs<CColorPaletteUI>(kPalette);
    // A missing palette reads as opaque black, 0xFF000000.
    return palette != nullptr ? palette->GetSelectColor() : 0xFF000000u;
}

int CLightControlUI::GetMultiColor() {
    return OptionSelected(kSevenColorCheck) ? 1 : 0;
}

int CLightControlUI::GetDirection() {
    auto* option = FindAs<COptionUI>(kDirectionOp);
    if (option == nullptr) {
        return 0;
    }
    // Selected means 0 and unselected means 1, the reverse of SetDirection's left flag.
    return option->IsSelected() ? 0 : 1;
}

DWORD CLightControlUI::GetPresetColor(int index) {
    // The index is clamped, so -1 gives preset 0 and 12 gives preset 9.
    return kPresetColors[std::clamp(index, 0, kPresetCount - 1)];
}

// --- the audio section -----------------------------------------------------------------------

AudioLightSettings CLightControlUI::GetAudioLightInfo(int refreshColor) {
    // All five controls are needed. Otherwise the stored m_audio comes back unchanged and is not
    // updated.
    auto* mode = FindAs<CComboUI>(kAudioModeCombo);
    CControlUI* button = Find(kAudioColorButton);
    auto* seven = FindAs<COptionUI>(kAudioSevenColorCheck);
    auto* bk = FindAs<COptionUI>(kAudioBkCheck);
    auto* fg = FindAs<COptionUI>(kAudioFgCheck);
    if (mode == nullptr || button == nullptr || seven == nullptr || bk == nullptr ||
        fg == nullptr) {
        core::DebugPrintf("GetAudioLightInfo control is NULL\n");
        return m_audio;
    }
    AudioLightSettings info = m_audio;
    // With no style selected the last one stays: -1 must not become style 255.
    if (mode->GetCurSel() >= 0) {
        info.AudioMode = static_cast<BYTE>(mode->GetCurSel());
    }
    info.SevenColorFlags = seven->IsSelected() ? 1 : 0;
    // An unselected background option means foreground (1), and an unselected foreground option
    // means background (0).
    if (!bk->IsSelected()) {
        info.ColorTypeFlags = 1;
    } else if (!fg->IsSelected()) {
        info.ColorTypeFlags = 0;
    } else {
        // Both are selected for a moment when the user picks the other one: it wins.
        info.ColorTypeFlags = m_audio.ColorTypeFlags != 0 ? 0 : 1;
    }
    // A nonzero refreshColor copies the button colour into the triple chosen by ColorTypeFlags.
    // For example 0xFF102030 with flag 1 gives FgColorR 0x10, FgColorG 0x20, FgColorB 0x30.
    if (refreshColor != 0) {
        const DWORD color = button->GetBkColor();
        const BYTE r = static_cast<BYTE>((color >> 16) & 0xFF);
        const BYTE g = static_cast<BYTE>((color >> 8) & 0xFF);
        const BYTE b = static_cast<BYTE>(color & 0xFF);
        if (info.ColorTypeFlags == 1) {
            info.FgColorR = r;
            info.FgColorG = g;
            info.FgColorB = b;
        } else {
            info.BkColorR = r;
            info.BkColorG = g;
            info.BkColorB = b;
        }
    }
    // Stored so the next read's tie-break, when both options are selected, starts from this
    // result.
    m_audio = info;
    return info;
}

void CLightControlUI::SetAudioLightInfo(AudioLightSettings info) {
    // Stored before any lookup, so a later GetAudioLightInfo keeps these values even when controls
    // are missing.
    m_audio = info;
    auto* mode = FindAs<CComboUI>(kAudioModeCombo);
    if (mode == nullptr) {
        core::DebugPrintf(" SetAudioLightInfo control is NULL\n");
        return;
    }
    mode->SelectItem1(info.AudioMode, false, false);
    CControlUI* button = Find(kAudioColorButton);
    if (button == nullptr) {
        core::DebugPrintf("GetAudioLightInfo control is NULL\n");
        return;
    }
    auto* seven = FindAs<COptionUI>(kAudioSevenColorCheck);
    BYTE r = info.BkColorR;
    BYTE g = info.BkColorG;
    BYTE b = info.BkColorB;
    // A nonzero flag shows the foreground colour and enables the seven-colour check with its flag.
    // Zero shows the background colour and disables the check without changing its selection.
    if (info.ColorTypeFlags != 0) {
        r = info.FgColorR;
        g = info.FgColorG;
        b = info.FgColorB;
        SetOption(kAudioBkCheck, false);
        SetOption(kAudioFgCheck, true);
        if (seven != nullptr) {
            seven->SetEnabled(true);
            seven->Selected(info.SevenColorFlags != 0, false);
        }
    } else {
        SetOption(kAudioBkCheck, true);
        SetOption(kAudioFgCheck, false);
        if (seven != nullptr) {
            seven->SetEnabled(false);
        }
    }
    if (CControlUI* edit = Find(kAudioEditR)) {
        edit->SetText(Decimal(r));
    }
    if (CControlUI* edit = Find(kAudioEditG)) {
        edit->SetText(Decimal(g));
    }
    if (CControlUI* edit = Find(kAudioEditB)) {
        edit->SetText(Decimal(b));
    }
    const DWORD color = Argb(r, g, b);
    if (auto* palette = FindAs<CColorPaletteUI>(kAudioPalette)) {
        palette->SetSelectColor(color);
    }
    button->SetBkColor(color);
    // Style 3 picks its colours itself.
    const bool colorsUsed = info.AudioMode != 3;
    // Both colour panels and their subtrees are enabled or disabled together, from the same test.
    SetChildEnabled(kAudioColorLayout, colorsUsed);
    SetChildEnabled(kAudioPaletteLayout, colorsUsed);
}

// Channel 0 is red, 1 green and 2 blue. Any other channel, or any missing edit, gives an empty
// string.
CDuiString CLightControlUI::GetLightAudioColor(int channel) {
    CControlUI* edits[] = {Find(kAudioEditR), Find(kAudioEditG), Find(kAudioEditB)};
    if (edits[0] == nullptr || edits[1] == nullptr || edits[2] == nullptr) {
        core::DebugPrintf("GetLightAudioColor control is NULL\n");
        return CDuiString();
    }
    if (channel < 0 || channel > 2) {
        return CDuiString();
    }
    return edits[channel]->GetText();
}

// Looked up by name each call, e.g. n = 2 reads "audiocolor_option_2". Returns the option's
// background colour, or 0 when it is not found.
DWORD CLightControlUI::GetAudioColorOption(int n) {
    const CDuiString name = PresetName(L"audiocolor_option_", n);
    core::OutputDebugString(name.str() + L" GetLightAudioColor\n");
    CControlUI* option = FindInSubtree(this, name.GetData());
    return option != nullptr ? option->GetBkColor() : 0;
}

DWORD CLightControlUI::GetAudioPaletteColor() {
    // Looked up on every call.
    auto* palette = dynamic_cast<CColorPaletteUI*>(FindInSubtree(this, ChildName(kAudioPalette)));
    return palette != nullptr ? palette->GetSelectColor() : 0xFF000000u;
}

// --- mode layouts ----------------------------------------------------------------------------

void CLightControlUI::ApplyModeLayout(int kind, int mode) {
    // Kind 1 uses the keyboard table, kind 2 the mouse table, and kinds 3 and 7 the pad and
    // headset table. Any other kind leaves every panel as it is.
    switch (kind) {
        case 1:
            ApplyKeyboardModeLayout(mode);
            break;
        case 2:
        case 3:
        case 7:
            ApplyPanelTable(kind, mode);
            break;
        default:
            break;
    }
}

void CLightControlUI::ShowSameModeOption(bool rowAllows) {
    // Shown only when both the row and the device's same-mode flag allow it.
    SetShown(kSameModeOption, rowAllows && m_sameModeFlag != 0);
}

namespace {

// The table must not be empty. For a table of 10 rows, mode 12 and mode -1 both take row 9.
template <typename Row>
const Row& RowOf(std::span<const Row> rows, int mode) {
    // Modes beyond the table, and no mode at all, take its last row.
    if (mode < 0 || static_cast<std::size_t>(mode) >= rows.size()) {
        return rows.back();
    }
    return rows[static_cast<std::size_t>(mode)];
}

}  // namespace

// The effect panel is enabled first, then each panel follows its row flag. Panels are only enabled
// or disabled here, never hidden, apart from the same-mode option.
void CLightControlUI::ApplyPanelTable(int kind, int mode) {
    const PanelRow& row = RowOf(kind == 2 ? MousePanelRows() : PadAndHeadsetPanelRows(), mode);
    SetChildEnabled(kLightEffectLayout, true);
    SetChildEnabled(kSevenColorCheck, row.sevenColor);
    SetChildEnabled(kColorLayout, row.color);
    SetChildEnabled(kPaletteLayout, row.palette);
    SetChildEnabled(kBrightnessLayout, row.brightness);
    SetChildEnabled(kSpeedLayout, row.speed);
    SetChildEnabled(kDirectionLayout, row.direction);
    ShowSameModeOption(row.same);
}

// Unlike the panel tables, keyboard rows also control visibility, the direction captions and the
// colour tab page.
void CLightControlUI::ApplyKeyboardModeLayout(int mode) {
    const KeyboardRow& row = RowOf(KeyboardRows(), mode);
    SetChildEnabled(kLightEffectLayout, true);
    SetShown(kCustomLayout, row.customShown);
    ShowSameModeOption(row.same);
    // The direction panel is enabled and shown together.
    SetChildEnabled(kDirectionLayout, row.direction);
    SetShown(kDirectionLayout, row.direction);
    SetShown(kSpeedLayout, row.speedShown);
    SetChildEnabled(kSpeedLayout, row.speedEnabled);
    SetShown(kZzccLayout, row.zzccShown);
    SetChildEnabled(kKeyboardColorLayout, row.colorLayoutEnabled);
    // The keyboard colour panel is always shown; only its enabled state follows the row.
    SetShown(kKeyboardColorLayout, true);
    SetShown(kKeyboardColorAdjustLayout, row.colorAdjustShown);
    if (CControlUI* caption = Find(kRightToLeftCaption)) {
        // The two captions take the row's caption pair, first to right-to-left and second to
        // left-to-right.
        caption->SetText(FirstCaptionKey(row.captions));
    }
    if (CControlUI* caption = Find(kLeftToRightCaption)) {
        caption->SetText(SecondCaptionKey(row.captions));
    }
    SetShown(kAudioModeLayout, row.audioModeShown);
    if (auto* tabs = FindAs<CTabLayoutUI>(kColorTabLayout)) {
        // The colour tab page is switched for the mode.
        tabs->SelectItem(row.colorTabPage, false);
    }
    SetChildEnabled(kSevenColorCheck, row.sevenColor);
    SetChildEnabled(kColorLayout, row.color);
    SetChildEnabled(kPaletteLayout, row.palette);
    SetChildEnabled(kBrightnessLayout, row.brightness);
}

}  // namespace pages
