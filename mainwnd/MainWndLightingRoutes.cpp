// The lighting actions' rows of the notification routing: by notification type and the sender's
// name (numbered names by their prefix, in any case).
#include <cwctype>
#include <functional>
#include <string>

#include "mainwnd/MainWnd.h"
#include "platform/ui/UIProgress.h"

namespace mainwnd {

using namespace DuiLib;

namespace {

// The number after a prefix of name (compared in any case); -1 when name has another prefix or
// no number follows.
int NumberAfter(const CDuiString& name, const wchar_t* prefix) {
    // The name must be longer than the prefix, so "color_option_" alone gives -1. The prefix is
    // compared letter by letter through towlower, so "Color_Option_12" gives 12.
    const std::wstring s = name.str();
    const std::wstring p = prefix;
    if (s.size() <= p.size()) {
        return -1;
    }
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (std::towlower(s[i]) != std::towlower(p[i])) {
            return -1;
        }
    }
    int n = 0;
    for (std::size_t i = p.size(); i < s.size(); ++i) {
        // Any non-digit gives -1, as in "color_option_1a". Refusing to go on once n passes 100000
        // caps n at 1000009 and keeps the int from overflowing.
        if (s[i] < L'0' || s[i] > L'9' || n > 100000) {
            return -1;
        }
        n = n * 10 + (s[i] - L'0');
    }
    return n;
}

// One routing entry: the notification type, the sender's name and the action to call. Member
// function pointers convert into the std::function.
struct Row {
    const wchar_t* type;
    const wchar_t* name;
    std::function<void(CMainWnd&)> action;
};

}  // namespace

// Returns true once an action has run. It returns false for a null sender or a notification none
// of the rows takes.
bool CMainWnd::RouteLightingNotify(TNotifyUI& msg) {
    if (msg.pSender == nullptr) {
        return false;
    }
    const CDuiString name = msg.pSender->GetName();
    const CDuiString& type = msg.sType;
    if (type == L"click") {
        // Numbered names are tried before the table. Because "audiocolor_option_" starts with
        // "audio", it never matches "color_option_".
        if (const int n = NumberAfter(name, L"color_option_"); n >= 0) {
            OnLightPresetColor(n);
            return true;
        }
        if (const int n = NumberAfter(name, L"audiocolor_option_"); n >= 0) {
            OnAudioColorOption(n);
            return true;
        }
    }
    if (type == L"valuechanged") {
        // The audio companion's colour sliders: the label shows the value, the companion gets it.
        const struct {
            const wchar_t* slider;
            const wchar_t* label;
            const wchar_t* letter;
            int command;
        } sliders[] = {{L"R_light_slider", L"R_light_label", L"R", 6},
                       {L"G_light_slider", L"G_light_label", L"G", 7},
                       {L"B_light_slider", L"B_light_label", L"B", 8}};
        for (const auto& s : sliders) {
            if (name != s.slider) {
                continue;
            }
            auto* slider = dynamic_cast<CSliderUI*>(msg.pSender);
            // A sender that is not a CSliderUI sends 0. The label reads, for example, "R 128", and
            // the notification counts as handled even when no label is found.
            const int v = slider != nullptr ? slider->GetValue() : 0;
            SendAudioPeerCommand(s.command, v);
            if (CControlUI* label = m_pm.FindControl(s.label)) {
                label->SetText(CDuiString(std::wstring(s.letter) + L" " + std::to_wstring(v)));
            }
            return true;
        }
    }
    // The table is built once, on first use. Each row is matched by both type and exact name, and
    // the first match runs.
    static const Row rows[] = {
        {L"click", L"deng_same_mode", &CMainWnd::SyncLightingToAllDevices},
        {L"click", L"control_light_status", &CMainWnd::ToggleLightingControl},
        {L"click", L"custom_bright_color_btn", [](CMainWnd& w) { w.FillKeyboardCustomColours(1); }},
        {L"click", L"custom_off_color_btn", [](CMainWnd& w) { w.FillKeyboardCustomColours(0); }},
        {L"click", L"Close_bkColor_btn", &CMainWnd::ClearAudioBackgroundColor},
        {L"click", L"music_setting_btn", &CMainWnd::ShowMusicWindow},
        {L"selectchanged", L"deng_FXL_check", [](CMainWnd& w) { w.OnLightDirectionChanged(1); }},
        {L"selectchanged", L"deng_FXR_check", [](CMainWnd& w) { w.OnLightDirectionChanged(0); }},
        {L"selectchanged", L"deng_FX_Op", [](CMainWnd& w) { w.OnLightDirectionChanged(0); }},
        {L"selectchanged", L"deng_7color_check", &CMainWnd::OnLightMultiColorChanged},
        {L"selectchanged", L"deng_7audiocolor_check", &CMainWnd::OnAudioLightModeChanged},
        {L"selectchanged", L"audio_BkColor_check", &CMainWnd::OnAudioColorLayerChanged},
        {L"selectchanged", L"audio_FgColor_check", &CMainWnd::OnAudioColorLayerChanged},
        {L"valuechanged", L"deng_light_slider", &CMainWnd::OnLightBrightnessChanged},
        {L"valuechanged", L"deng_speed_slider", &CMainWnd::OnLightSpeedChanged},
        {L"killfocus", L"deng_edit_R", &CMainWnd::OnLightColorEditR},
        {L"killfocus", L"deng_edit_G", &CMainWnd::OnLightColorEditG},
        {L"killfocus", L"deng_edit_B", &CMainWnd::OnLightColorEditB},
        {L"killfocus", L"deng_audioedit_R", [](CMainWnd& w) { w.OnAudioColorEdit(0); }},
        {L"killfocus", L"deng_audioedit_G", [](CMainWnd& w) { w.OnAudioColorEdit(1); }},
        {L"killfocus", L"deng_audioedit_B", [](CMainWnd& w) { w.OnAudioColorEdit(2); }},
        {L"itemselect", L"light_combo_modeSelect", &CMainWnd::OnLightModeSelected},
        {L"itemselect", L"light_combo_custommodeSelect", &CMainWnd::OnLightCustomModeSelected},
        {L"itemselect", L"light_combo_ZZCCmodeSelect", &CMainWnd::OnLightZZCCModeSelected},
        {L"itemselect", L"light_combo_audiomodeSelect", &CMainWnd::OnAudioLightModeChanged},
        {L"colorchanged", L"deng_Color_Pallet", &CMainWnd::OnLightPaletteColorChanged},
        {L"colorchanged", L"deng_audioColor_Pallet", &CMainWnd::OnAudioPaletteColorChanged},
    };
    for (const Row& r : rows) {
        if (type == r.type && name == r.name) {
            r.action(*this);
            return true;
        }
    }
    return false;
}

}  // namespace mainwnd
