// The settings window: a modal window, opened from the main window, that offers the interface
// language and runs one update check per opening, listing each program and firmware row with its
// answer and the overall outcome.
//
// The check runs on a worker thread that only asks the service and posts each answer to the UI
// thread; the window applies it there while it exists. Closing stops the worker through its stop
// event (the running transfer aborts) and never kills it; an answer that arrives after the window
// is gone is dropped. The window tells its owner about a chosen language (WM_LANGUAGE_CHANGED_MSG
// with the index) and about an up-to-date outcome (kUpdateIsLatestMsg); the owner passes
// language changes back with WM_LANGUAGE_CHANGED_MSG (0, 0).
#pragma once

#include <memory>
#include <vector>

#include "platform/core/Worker.h"
#include "platform/ui/UIlib.h"
#include "tables/DeviceTables.h"
#include "update/UpdateCheck.h"
#include "update/UpdateQuery.h"

namespace update {

class CUpdateInfoListItemUI;

// Sent to the owner when the check found everything up to date (wParam and lParam 0).
inline constexpr UINT kUpdateIsLatestMsg = 0x0C16;
// The main window's request to open the settings window centred.
inline constexpr UINT kShowSettingsMsg = 0x0C15;
// Sent by the window to itself after an install step of a row ended (nothing handles it).
inline constexpr UINT kUpdateRowDoneMsg = 0x0C14;
// The registered name of the update-progress message the main window relays.
inline constexpr const wchar_t* kUpdateProgressMsgName = L"{4695579F-999A-41d4-9FAF-EFFCE93EBF15}";

inline constexpr int kSetWndWidth = 630;
inline constexpr int kSetWndHeight = 500;

class CSetWnd : public DuiLib::WindowImplBase {
public:
    CSetWnd();
    ~CSetWnd() override;

    // 48, 72, 96, 120, 144, 168 and 192 are taken; any other value gives 96 (with a debug line).
    void SetDPI(int dpi);
    int GetDPI() const { return m_dpi; }
    void SetOwner(HWND owner, int languageIndex);
    // The rows to check (those with a version); call before the window first shows.
    void SetUpdateItems(const std::vector<UpdateItem>& rows);

    void SetUpdateStatus(int status);
    int GetUpdateStatus() const { return m_status; }
    const CDuiString& LastCheckDate() const { return m_lastCheckDate; }
    // Stops the check thread: its stop event aborts a running query; the thread is joined, or
    // after a bounded wait left to end on its own (it holds what it uses).
    void StopThreads();
    // Ticked rows in state 1 or 2 go to state 3; unticked ones get their check box disabled.
    void MarkCheckedForUpdate();
    void LoadLanguageList();
    // The relayed progress of the row being installed (1 done, 2 or 3 failed, 4 percent in
    // lParam). Nothing designates such a row yet, so it has no effect today.
    void OnUpdateProgress(WPARAM wParam, LPARAM lParam);

    // The list's rows, for the opener and the tests.
    int ListRowCount();
    CUpdateInfoListItemUI* ListRow(int index);
    const std::vector<UpdateCheckResult>& Results() const { return m_results; }
    bool CheckRunning() const { return m_worker.IsRunning(); }

    // Applies one answer of the check (UI thread). index is the position among the rows to check.
    void ApplyCheckResult(int index, const UpdateCheckResult& answer);
    // Ticks the rows with an update and shows the overall status (UI thread).
    void FinishCheck();

    DUI_DECLARE_MESSAGE_MAP()
    void OnClick(DuiLib::TNotifyUI& msg) override;
    void OnSelectChanged(DuiLib::TNotifyUI& msg);
    void OnItemSelect(DuiLib::TNotifyUI& msg);
    void OnWindowInit(DuiLib::TNotifyUI& msg);

protected:
    LPCTSTR GetWindowClassName() const override { return L"SetWnd"; }
    CDuiString GetSkinFile() override { return L"setwnd.xml"; }
    void InitWindow() override;
    DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;
    LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

private:
    // Appends a list row for the result; false when the row cannot be built.
    bool AddUpdateListItem(const UpdateCheckResult& result);
    // Shows the result in list row listIndex; false when there is no such row.
    bool SetUpdateResult(const UpdateCheckResult& result, int listIndex);
    void ShowResultInRow(CUpdateInfoListItemUI* row, const UpdateCheckResult& result);
    void StartCheck();
    void UpdateOkButton();
    DuiLib::CControlUI* Find(LPCTSTR name);
    // The window's title: the text of its heading in the current language.
    void ShowTitle();

    HWND m_owner = nullptr;
    int m_languageIndex = -1;
    int m_dpi = 96;
    int m_status = 0;
    CDuiString m_lastCheckDate;
    bool m_hadStoredDate = false;
    DuiLib::CListUI* m_list = nullptr;
    DuiLib::CComboUI* m_languageBox = nullptr;
    std::vector<UpdateItem> m_rows;
    std::vector<UpdateCheckResult> m_results;  // one per row to check
    std::vector<int> m_listIndex;              // list row of each row to check, -1 when none
    std::vector<bool> m_answered;
    int m_usableAnswers = 0;
    int m_installingRow = -1;  // the row WM_UPDATE_PROGRESS_MSG refers to; none
    core::Worker m_worker{"update-check"};
    // Expires with the window object; posted answers check it before touching anything.
    std::shared_ptr<int> m_life = std::make_shared<int>(0);
};

// The main window's handle on its settings window: opens one at a time and relays to it.
class SettingsWindowSlot {
public:
    // Opens the window modally and returns when it closed; false (and nothing happens) while
    // one is open already. centred: centred on owner; otherwise below the owner's title-bar
    // buttons, its right edge 85 and its top 60 pixels (at the owner's DPI) in from the
    // owner's right edge and top. rows: the update list (BuildUpdateItemList); those with a
    // version are checked.
    bool ShowSettingsWindow(HWND owner, int ownerDpi, int languageIndex,
                            const std::vector<UpdateItem>& list, bool centred);
    CSetWnd* Open() const { return m_open; }
    // The main window passes a language change on (WM_LANGUAGE_CHANGED_MSG 0, 0).
    void RelayLanguageChanged();
    // The main window passes WM_UPDATE_PROGRESS_MSG on.
    void RelayUpdateProgress(WPARAM wParam, LPARAM lParam);

private:
    CSetWnd* m_open = nullptr;
};

}  // namespace update
