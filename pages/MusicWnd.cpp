/*
 * Edits a copy of a music-light style record through four group options, three level sliders and
 * four name edits, finding each control by name and caching it once found. OnWindowInit sets the
 * slider ranges, selects the stored group and fills in the names. Selecting a group stores its
 * index and loads its levels onto the sliders, and moving a slider writes into the selected group.
 * When a name edit loses focus its name is written back, with the group's default restored if the
 * edit is empty. OK closes with 1 and the close button with 0; GetAudioStyleInfo returns the
 * edited copy.
 */
#include "pages/MusicWnd.h"

#include "pages/AboutWnd.h"
#include "pages/MsgWnd.h"
#include "pages/PageDefs.h"
#include "platform/core/Debug.h"
#include "platform/msg/Message.h"

namespace pages {

using namespace DuiLib;

namespace {

// The position in each of these arrays is the group or channel number, and IndexOf maps a sender's
// name back to it.
constexpr const wchar_t* kGroupOptions[] = {L"audio_select_tab1", L"audio_select_tab2",
                                            L"audio_select_tab3", L"audio_select_tab4"};
constexpr const wchar_t* kNameEdits[] = {L"audio_edit_name1", L"audio_edit_name2",
                                         L"audio_edit_name3", L"audio_edit_name4"};
constexpr const wchar_t* kSliders[] = {L"audio_r_slider", L"audio_g_slider", L"audio_b_slider"};
constexpr const wchar_t* kDefaultNames[] = {L"第一组", L"第二组", L"第三组", L"第四组"};
// When this timer fires, OnTimer stops it and does nothing else.
constexpr UINT_PTR kInitTimer = 1;

// Index of the name in the list compared without regard to case; -1 when absent.
template <std::size_t N>
int IndexOf(const wchar_t* const (&names)[N], const CDuiString& name) {
    for (std::size_t i = 0; i < N; ++i) {
        if (name.CompareNoCase(names[i]) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace

CDuiString& AudioStyleInfo::Name(int g) {
    CDuiString* names[] = {&nStyleName1, &nStyleName2, &nStyleName3, &nStyleName4};
    // Any int is wrapped into 0-3, negatives included: g = -1 gives (-1 + 4) % 4 = 3, and g = 5
    // gives (1 + 4) % 4 = 1.
    return *names[(g % kGroups + kGroups) % kGroups];
}

BYTE& AudioStyleInfo::Level(int g, int c) {
    BYTE* levels[kGroups][3] = {{&nStyleR0, &nStyleG0, &nStyleB0},
                                {&nStyleR1, &nStyleG1, &nStyleB1},
                                {&nStyleR2, &nStyleG2, &nStyleB2},
                                {&nStyleR3, &nStyleG3, &nStyleB3}};
    // The channel is wrapped into 0-2 in the same way, so c = 4 reads green.
    return *levels[(g % kGroups + kGroups) % kGroups][(c % 3 + 3) % 3];
}

const wchar_t* MusicWnd::DefaultGroupName(int group) {
    // Group numbers outside 0-3 get an empty name.
    return group >= 0 && group < AudioStyleInfo::kGroups ? kDefaultNames[group] : L"";
}

DUI_BEGIN_MESSAGE_MAP(MusicWnd, WindowImplBase)
DUI_ON_MSGTYPE(DUI_MSGTYPE_CLICK, OnClick)
DUI_ON_MSGTYPE(DUI_MSGTYPE_ITEMSELECT, OnItemSelect)
DUI_ON_MSGTYPE(DUI_MSGTYPE_SELECTCHANGED, OnSelectChanged)
DUI_ON_MSGTYPE(DUI_MSGTYPE_WINDOWINIT, OnWindowInit)
DUI_ON_MSGTYPE(DUI_MSGTYPE_VALUECHANGED, OnValueChanged)
DUI_END_MESSAGE_MAP()

void MusicWnd::InitWindow() {
    m_closeBtn = m_pm.FindControl(L"closebtn");
}

void MusicWnd::SetDPI(int dpi) {
    ApplyWindowDpi(dpi, m_dpi, m_pm, "SET_WND DPI SET ERROR\n");
}

COptionUI* MusicWnd::GroupOption(int group) {
    // group must be 0-3. Once found, a control stays cached; a control that is missing is searched
    // for again on every call.
    if (m_groups[group] == nullptr) {
        m_groups[group] = dynamic_cast<COptionUI*>(m_pm.FindControl(kGroupOptions[group]));
    }
    return m_groups[group];
}

CSliderUI* MusicWnd::Slider(int channel) {
    if (m_sliders[channel] == nullptr) {
        m_sliders[channel] = dynamic_cast<CSliderUI*>(m_pm.FindControl(kSliders[channel]));
    }
    return m_sliders[channel];
}

int MusicWnd::GetSelectedStyle() {
    // All four options are checked before any is read, so a missing one gives -1 rather than an
    // answer from a partial set.
    for (int g = 0; g < AudioStyleInfo::kGroups; ++g) {
        if (GroupOption(g) == nullptr) {
            core::OutputDebugString("music window: a group option is missing\n");
            return -1;
        }
    }
    for (int g = 0; g < AudioStyleInfo::kGroups; ++g) {
        if (GroupOption(g)->IsSelected()) {
            return g;
        }
    }
    return -1;
}

void MusicWnd::SetSliderColor(int red, int green, int blue) {
    // Either all three sliders are set or none is.
    if (Slider(0) == nullptr || Slider(1) == nullptr || Slider(2) == nullptr) {
        core::OutputDebugString("music window: a level slider is missing\n");
        return;
    }
    Slider(0)->SetValue(red);
    Slider(1)->SetValue(green);
    Slider(2)->SetValue(blue);
}

void MusicWnd::OnWindowInit(TNotifyUI&) {
    for (int c = 0; c < 3; ++c) {
        if (CSliderUI* slider = Slider(c)) {
            slider->SetMinValue(0);
            slider->SetMaxValue(AudioStyleInfo::kMaxLevel);
        }
    }
    const int group = m_info.nAudioStyle;
    // nAudioStyle is unsigned, so only values of 4 and above skip this, and they leave the
    // selection and the sliders untouched.
    if (group < AudioStyleInfo::kGroups) {
        if (COptionUI* option = GroupOption(group)) {
            // With its notification: the selection shows the group's levels.
            option->Selected(true, true);
        }
        // The levels are also set directly here, so the sliders show them even when the group's
        // option is missing.
        SetSliderColor(m_info.Level(group, 0), m_info.Level(group, 1), m_info.Level(group, 2));
    }
    for (int g = 0; g < AudioStyleInfo::kGroups; ++g) {
        if (CControlUI* edit = m_pm.FindControl(kNameEdits[g])) {
            edit->SetText(m_info.Name(g));
        }
    }
}

void MusicWnd::OnClick(TNotifyUI& msg) {
    CControlUI* sender = msg.pSender;
    if (sender == nullptr) {
        return;
    }
    if (sender == m_closeBtn) {
        Close(0);
    } else if (sender->GetName() == L"okbtn") {
        Close(1);
    }
}

void MusicWnd::OnItemSelect(TNotifyUI& msg) {
    // Nothing in this window acts on a list choice.
    (void)msg.pSender;
}

void MusicWnd::OnSelectChanged(TNotifyUI& msg) {
    if (msg.pSender == nullptr) {
        return;
    }
    const int group = IndexOf(kGroupOptions, msg.pSender->GetName());
    if (group < 0) {
        return;
    }
    // The options form a group, which also reports the one cleared.
    auto* option = dynamic_cast<COptionUI*>(msg.pSender);
    // A sender that is not an option is handled as if it were selected.
    if (option != nullptr && !option->IsSelected()) {
        return;
    }
    m_info.nAudioStyle = static_cast<BYTE>(group);
    SetSliderColor(m_info.Level(group, 0), m_info.Level(group, 1), m_info.Level(group, 2));
}

void MusicWnd::OnValueChanged(TNotifyUI& msg) {
    if (msg.pSender == nullptr) {
        return;
    }
    const int channel = IndexOf(kSliders, msg.pSender->GetName());
    auto* slider = dynamic_cast<CSliderUI*>(msg.pSender);
    if (channel < 0 || slider == nullptr) {
        return;
    }
    // A slider change goes to whichever group is selected now; with none selected, or an option
    // missing, the change is dropped.
    const int group = GetSelectedStyle();
    if (group < 0) {
        return;
    }
    // The sliders' range is 0-9, so the value always fits in the byte.
    m_info.Level(group, channel) = static_cast<BYTE>(slider->GetValue());
}

void MusicWnd::OnNameKillFocus(TNotifyUI& msg) {
    if (msg.pSender == nullptr) {
        return;
    }
    const int group = IndexOf(kNameEdits, msg.pSender->GetName());
    if (group < 0) {
        return;
    }
    CDuiString name = msg.pSender->GetText();
    // For example, emptying audio_edit_name3 gives group 2, whose default name goes back into both
    // the edit and the record.
    if (name.IsEmpty()) {
        name = kDefaultNames[group];
        msg.pSender->SetText(name);
    }
    m_info.Name(group) = name;
}

void MusicWnd::Notify(TNotifyUI& msg) {
    // Kill-focus from any control arrives here, and OnNameKillFocus ignores names that are not
    // edits; every message then also goes through the base class's map.
    if (msg.sType == DUI_MSGTYPE_KILLFOCUS) {
        OnNameKillFocus(msg);
    }
    WindowImplBase::Notify(msg);
}

void MusicWnd::OnTimer(UINT_PTR id) {
    if (id == kInitTimer) {
        msg::KillTimer(GetHWND(), kInitTimer);
    }
}

LRESULT MusicWnd::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // The helper's result is what this method returns, so the message counts as handled here.
    bHandled = TRUE;
    // Closing this window must not end the program: the caller keeps its record.
    return HandleSysCommandKeepingProgram(
        *this, m_pm, wParam, [&] { return CWindowWnd::HandleMessage(uMsg, wParam, lParam); });
}

LRESULT MusicWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    if (uMsg == WM_TIMER) {
        OnTimer(wParam);
    } else if (uMsg == WM_DPICHANGED) {
        ApplyDpiChange(*this, m_pm, wParam, lParam);
    }
    // Leaving bHandled FALSE lets the base class process the timer and DPI messages as well.
    bHandled = FALSE;
    return 0;
}

}  // namespace pages
