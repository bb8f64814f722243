/*
 * Implements the update list row. A fixed table maps each update state to a status key, the busy
 * and done marks, whether the check box is enabled, and which colour pair the name uses;
 * SetUpdateState applies one entry through the row's setters. Child controls are found by name in
 * the row's subtree on first use and cached in per-child pointers, so each setter simply skips a
 * control the skin lacks.
 */
#include "update/UpdateInfoListItemUI.h"

#include <cwchar>

#include "pages/PageDefs.h"

namespace update {

using namespace DuiLib;

namespace {

// One entry of the state table: busy drives ShowProgress, done drives ShowDone, and checkEnabled
// drives EnableCheck.
struct StateLook {
    const wchar_t* statusKey;
    bool busy;
    bool done;
    bool checkEnabled;
    bool marked;  // the marked colours (a row with something to do) or the plain ones
};

// What each state shows.
constexpr StateLook kLooks[9] = {
    {L"LessUpdateText", false, false, false, false},   // 0 no usable answer
    {L"NeedUpdateText", false, false, true, true},     // 1 newer version
    {L"NeedUpdateText", false, false, true, true},     // 2 newer version
    {L"DownloadWaitText", false, false, false, true},  // 3 chosen for updating
    {L"DownloadIngText", true, false, false, true},    // 4 downloading
    {L"DownloadOkText", false, true, false, true},     // 5 downloaded
    {L"UpdateIngText", true, false, false, true},      // 6 installing
    {L"UpdateOkText", false, false, false, false},     // 7 up to date
    {L"UpdateFailText", false, false, true, true},     // 8 failed
};

// The name colours. Rows with nothing to do use the plain pair and the other rows use the marked
// pair. Each pair has a normal value, also used when the row is selected, and a value for a
// disabled check box.
constexpr DWORD kPlainText = 0xFFFFFFFF;
constexpr DWORD kPlainDisabled = 0xFF666666;
constexpr DWORD kMarkedText = 0xFF0099FF;
constexpr DWORD kMarkedDisabled = 0xFF0078C8;

}  // namespace

// The name is matched with case, unlike the factory's element lookup; any other name goes to the
// base class.
LPVOID CUpdateInfoListItemUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName != nullptr && std::wcscmp(pstrName, L"UpdateInfoListItem") == 0) {
        return this;
    }
    return CListContainerElementUI::GetInterface(pstrName);
}

// Only a found control is cached, so while the search returns null it is repeated on every call.
CControlUI* CUpdateInfoListItemUI::Child(CControlUI*& cache, LPCTSTR name) {
    if (cache == nullptr) {
        cache = pages::FindInSubtree(this, name);
    }
    return cache;
}

COptionUI* CUpdateInfoListItemUI::Check() {
    return dynamic_cast<COptionUI*>(Child(m_check, L"check_name_select"));
}

void CUpdateInfoListItemUI::DrawItemBk(HDC hDC, const RECT& rcItem) {
    CListContainerElementUI::DrawItemBk(hDC, rcItem);
    // The frame is drawn over the base background, and only while the pointer is over the row and
    // the row is unticked.
    if ((m_uButtonState & UISTATE_HOT) == 0 || IsChecked()) {
        return;
    }
    // The frame takes the list's hot text colour: the row's own texts are its children.
    DWORD color = 0xFF4A90E2;
    if (m_pOwner != nullptr && m_pOwner->GetListInfo()->dwHotTextColor != 0) {
        color = m_pOwner->GetListInfo()->dwHotTextColor;
    }
    CRenderEngine::DrawRect(hDC, rcItem, 1, color);
}

// A new row starts at state 0, so calling SetUpdateState(0) on it applies none of the looks.
void CUpdateInfoListItemUI::SetUpdateState(int state) {
    if (state == m_state) {
        return;
    }
    m_state = state;
    // Values outside 0 to 8 are stored, so GetUpdateState reports them, but the visible parts keep
    // the previous state's look.
    if (state < 0 || state > 8) {
        return;
    }
    const StateLook& look = kLooks[state];
    SetStatusText(look.statusKey);
    ShowProgress(look.busy);
    ShowDone(look.done);
    EnableCheck(look.checkEnabled);
    // The selected colour is the same as the normal one, so ticking a row does not change the
    // colour of its name.
    SetCheckTextColor(look.marked ? kMarkedText : kPlainText);
    SetCheckSelectedTextColor(look.marked ? kMarkedText : kPlainText);
    SetCheckDisabledTextColor(look.marked ? kMarkedDisabled : kPlainDisabled);
}

bool CUpdateInfoListItemUI::IsChecked() {
    COptionUI* check = Check();
    return check != nullptr && check->IsSelected();
}

void CUpdateInfoListItemUI::SetChecked(bool checked) {
    if (COptionUI* check = Check()) {
        // The second argument makes the option send its notification, so the window's selection
        // handling runs just as for a click.
        check->Selected(checked, true);
    }
}

void CUpdateInfoListItemUI::EnableCheck(bool enabled) {
    if (CControlUI* check = Child(m_check, L"check_name_select")) {
        check->SetEnabled(enabled);
    }
}

void CUpdateInfoListItemUI::SetItemName(LPCTSTR text) {
    if (CControlUI* check = Child(m_check, L"check_name_select")) {
        check->SetText(text);
    }
}

void CUpdateInfoListItemUI::SetOldRev(LPCTSTR text) {
    if (CControlUI* label = Child(m_oldRev, L"OldRev")) {
        label->SetText(text);
    }
}

void CUpdateInfoListItemUI::SetNewRev(LPCTSTR text) {
    if (CControlUI* label = Child(m_newRev, L"updateRev")) {
        // Visibility is decided before the text is set, and a null text also hides the label.
        label->SetVisible(text != nullptr && text[0] != L'\0');
        label->SetText(text);
    }
}

CDuiString CUpdateInfoListItemUI::GetNewRevText() {
    CControlUI* label = Child(m_newRev, L"updateRev");
    return label != nullptr ? label->GetText() : CDuiString();
}

void CUpdateInfoListItemUI::SetStatusText(LPCTSTR key) {
    if (CControlUI* label = Child(m_statusText, L"update_status_text")) {
        // Resource mode makes the label treat the text as a language key, such as "UpdateOkText",
        // resolved in the current language.
        label->SetResourceText(true);
        label->SetText(key);
    }
}

void CUpdateInfoListItemUI::ShowProgress(bool shown) {
    if (CControlUI* busy = Child(m_busy, L"update_status_ing")) {
        busy->SetVisible(shown);
    }
    if (CControlUI* value = Child(m_progressValue, L"update_progress_value")) {
        value->SetVisible(shown);
    }
    // The percentage is reset on hiding as well as on showing, so each busy phase starts at 0%.
    SetProgress(0);
}

void CUpdateInfoListItemUI::SetProgress(int percent) {
    m_progress = percent;
    if (CControlUI* value = Child(m_progressValue, L"update_progress_value")) {
        // The percent sign is passed as an argument rather than written in the format string, so
        // 45 gives "45%".
        value->SetText(CDuiString::Formatted(L"%d%s", percent, L"%"));
    }
}

void CUpdateInfoListItemUI::ShowDone(bool shown) {
    if (CControlUI* done = Child(m_done, L"update_status_ok")) {
        done->SetVisible(shown);
    }
}

void CUpdateInfoListItemUI::SetCheckTextColor(DWORD argb) {
    // The name colours go through CLabelUI, while the selected colour needs COptionUI (see Check).
    if (auto* check = dynamic_cast<CLabelUI*>(Child(m_check, L"check_name_select"))) {
        check->SetTextColor(argb);
    }
}

void CUpdateInfoListItemUI::SetCheckSelectedTextColor(DWORD argb) {
    if (COptionUI* check = Check()) {
        check->SetSelectedTextColor(argb);
    }
}

void CUpdateInfoListItemUI::SetCheckDisabledTextColor(DWORD argb) {
    if (auto* check = dynamic_cast<CLabelUI*>(Child(m_check, L"check_name_select"))) {
        check->SetDisabledTextColor(argb);
    }
}

}  // namespace update
