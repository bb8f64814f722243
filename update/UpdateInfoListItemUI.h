// One row of the settings window's update list: the name of the program or device model on a
// check box, the installed and the new version, a status text, a busy mark with a progress
// percentage and a done mark. The row holds its UpdateState and sets all of these from it. Every
// operation skips a child control the row's skin lacks.
#pragma once

#include "platform/ui/UIlib.h"

namespace update {

class CUpdateInfoListItemUI : public DuiLib::CListContainerElementUI {
public:
    static DuiLib::CControlUI* CreateControl() { return new CUpdateInfoListItemUI; }

    LPCTSTR GetClass() const override { return L"UpdateInfoListItemUI"; }
    LPVOID GetInterface(LPCTSTR pstrName) override;
    // While the pointer is over the row and its check box is not ticked, a 1-pixel frame.
    void DrawItemBk(DuiLib::HDC hDC, const RECT& rcItem) override;

    // 0 to 8 set text, marks, check box and colours (see the table in the source); the state the
    // row has already changes nothing; above 8 is only stored.
    void SetUpdateState(int state);
    int GetUpdateState() const { return m_state; }

    bool IsChecked();
    // Ticks or clears the check box; it sends its "selectchanged".
    void SetChecked(bool checked);
    void EnableCheck(bool enabled);
    void SetItemName(LPCTSTR text);
    void SetOldRev(LPCTSTR text);
    // An empty text hides the label.
    void SetNewRev(LPCTSTR text);
    CDuiString GetNewRevText();
    // A language key.
    void SetStatusText(LPCTSTR key);
    // Shows or hides the busy mark and the percentage together; the percentage goes back to 0.
    void ShowProgress(bool shown);
    void SetProgress(int percent);
    int GetProgress() const { return m_progress; }
    void ShowDone(bool shown);
    void SetCheckTextColor(DWORD argb);
    void SetCheckSelectedTextColor(DWORD argb);
    void SetCheckDisabledTextColor(DWORD argb);

private:
    DuiLib::CControlUI* Child(DuiLib::CControlUI*& cache, LPCTSTR name);
    DuiLib::COptionUI* Check();

    int m_state = 0;
    int m_progress = 0;
    DuiLib::CControlUI* m_check = nullptr;
    DuiLib::CControlUI* m_oldRev = nullptr;
    DuiLib::CControlUI* m_newRev = nullptr;
    DuiLib::CControlUI* m_statusText = nullptr;
    DuiLib::CControlUI* m_busy = nullptr;
    DuiLib::CControlUI* m_progressValue = nullptr;
    DuiLib::CControlUI* m_done = nullptr;
};

}  // namespace update
