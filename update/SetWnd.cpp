/*
 * Runs a modal settings window that lists update items, checks each one for a newer version on a
 * worker thread, lets the user pick which ones to update, and offers a language picker.
 * SettingsWindowSlot creates the window on its own stack frame, gives it the owner's DPI, owner,
 * language and rows, places it and runs it modally. While the window is open, the slot keeps a
 * pointer so the owner's language and progress messages can be relayed. On window init the list is
 * filled with each row's initial result, then the worker posts each answer back to the UI thread,
 * guarded by a weak reference to m_life that the destructor drops first. FinishCheck ticks the
 * rows that have updates, the OK button marks them for download, and OnUpdateProgress moves them
 * to done or failed.
 */
#include "update/SetWnd.h"

#include <algorithm>

#include "link/JsonFileUtil.h"
#include "pages/AboutWnd.h"
#include "pages/MsgWnd.h"
#include "pages/PageDefs.h"
#include "platform/core/Debug.h"
#include "platform/core/Paths.h"
#include "update/UpdateControls.h"
#include "update/UpdateInfoListItemUI.h"

namespace update {

using namespace DuiLib;

namespace {

// Skin built for each list row; if its root is not a CUpdateInfoListItemUI, the row is dropped.
constexpr const wchar_t* kRowSkin = L"XML\\CustomControlXML\\device_Update_list_item.xml";
// Row height at 96 DPI; ShowResultInRow scales it, so at 192 DPI a row is 80 pixels.
constexpr int kRowHeight = 40;
// The language key of the window's heading, which also names the window.
constexpr const wchar_t* kTitleKey = L"setwnd_title_text";
// How long closing waits for the check thread; its query aborts at once on the stop event, so
// this bound is only reached by a thread stuck elsewhere, which is then left to end by itself.
constexpr DWORD kStopWaitMs = 2000;

// The text and the mark of each status: a check that could not ask the service shows a warning,
// never the tick of a result.
struct StatusLook {
    const wchar_t* key;
    bool ring;
    const wchar_t* image;
};
constexpr const wchar_t* kDoneImage = L"update/done.png";
constexpr const wchar_t* kWarningImage = L"update/warning.png";
// Indexed by status value, and SetUpdateStatus skips any status outside 0 to 4. The entry with the
// ring set shows the ring and hides the image; the others hide the ring and show their image.
constexpr StatusLook kStatusLooks[5] = {
    {L"GetUpdateInfoText", true, kDoneImage},    {L"HaveUpdateInfoText", false, kDoneImage},
    {L"NoUpdateInfoText", false, kWarningImage}, {L"ISUpdateINGText", false, kDoneImage},
    {L"UpdateIsLastText", false, kDoneImage},
};

}  // namespace

DUI_BEGIN_MESSAGE_MAP(CSetWnd, WindowImplBase)
DUI_ON_MSGTYPE(DUI_MSGTYPE_CLICK, OnClick)
DUI_ON_MSGTYPE(DUI_MSGTYPE_ITEMSELECT, OnItemSelect)
DUI_ON_MSGTYPE(DUI_MSGTYPE_SELECTCHANGED, OnSelectChanged)
DUI_ON_MSGTYPE(DUI_MSGTYPE_WINDOWINIT, OnWindowInit)
DUI_END_MESSAGE_MAP()

CSetWnd::CSetWnd() = default;

// Drops m_life before stopping the worker, so any task already posted finds it expired and leaves
// the dying window alone.
CSetWnd::~CSetWnd() {
    m_life.reset();
    StopThreads();
}

// Looks a control up by its skin name and gives null when the skin lacks it, which every caller
// here checks.
CControlUI* CSetWnd::Find(LPCTSTR name) {
    return m_pm.FindControl(name);
}

// Either pointer stays null if its control is missing or of another type; every later use checks
// for that.
void CSetWnd::InitWindow() {
    m_list = dynamic_cast<CListUI*>(Find(L"device_update_list_info"));
    m_languageBox = dynamic_cast<CComboUI*>(Find(L"Language_combox_info"));
    ResizeClient(m_pm.GetDPIObj()->Scale(kSetWndWidth), m_pm.GetDPIObj()->Scale(kSetWndHeight));
    ShowTitle();
}

void CSetWnd::ShowTitle() {
    // Window lists name the window as its heading does, in the user's language.
    SetTitle(CResourceManager::GetInstance()->GetText(kTitleKey));
}

CControlUI* CSetWnd::CreateControl(LPCTSTR pstrClass) {
    return CreateUpdateControl(pstrClass);
}

// The same DPI returns early, and one that pages::IsAcceptedDpi rejects falls back to 96. The
// client is resized only once the window exists; before that, only the manager's scale changes.
void CSetWnd::SetDPI(int dpi) {
    if (dpi == m_dpi) {
        return;
    }
    if (pages::IsAcceptedDpi(dpi)) {
        m_dpi = dpi;
    } else {
        core::OutputDebugString("SET_WND DPI SET ERROR\n");
        m_dpi = 96;
    }
    m_pm.SetDPI(m_dpi);
    if (GetHWND() != nullptr) {
        ResizeClient(m_pm.GetDPIObj()->Scale(kSetWndWidth), m_pm.GetDPIObj()->Scale(kSetWndHeight));
    }
}

void CSetWnd::SetOwner(HWND owner, int languageIndex) {
    m_owner = owner;
    m_languageIndex = languageIndex;
}

void CSetWnd::SetUpdateItems(const std::vector<UpdateItem>& rows) {
    m_rows = rows;
}

// Fills the language box and reads the stored date before the check starts, because FinishCheck
// relies on m_hadStoredDate.
void CSetWnd::OnWindowInit(TNotifyUI&) {
    LoadLanguageList();
    // Only a check with usable answers stores a date; none stored shows none until then.
    m_lastCheckDate = ReadLastCheckDate();
    m_hadStoredDate = !m_lastCheckDate.IsEmpty();
    StartCheck();
}

void CSetWnd::LoadLanguageList() {
    if (m_languageBox == nullptr) {
        return;
    }
    m_languageBox->RemoveAll();
    const Json::Value doc = CJsonFileUtil::ReadJsonFile(
        core::FromPath(core::InstallDir() / "DefaultData" / "Language.config"));
    // A missing file or a document that is not an object gives the null value, so no items are
    // added.
    const Json::Value& list = doc.isObject() ? doc["Language"] : Json::Value::nullSingleton();
    if (list.isArray()) {
        for (const Json::Value& entry : list) {
            auto* item = new CListLabelElementUI;
            // Item texts are resource keys, translated by the resource manager.
            item->SetResourceText(true);
            // An entry may be an object carrying Language_text or the text itself; any value that
            // is not a string gives an empty item.
            const Json::Value& text = entry.isObject() ? entry["Language_text"] : entry;
            item->SetText(JsonToDuiString(text.isString() ? text.asString() : std::string()));
            m_languageBox->Add(item);
        }
    }
    if (m_languageIndex >= 0 && m_languageIndex < m_languageBox->GetCount()) {
        // No select event fires, so filling the box never reports a language change to the owner.
        m_languageBox->SelectItem(m_languageIndex, false, false);
    }
}

// Resets all per-check state and adds a list row per item with its initial result. The worker then
// posts one task per row and, last, one for FinishCheck.
void CSetWnd::StartCheck() {
    SetUpdateStatus(kStatusChecking);
    m_results.clear();
    m_listIndex.clear();
    m_answered.assign(m_rows.size(), false);
    m_usableAnswers = 0;
    for (const UpdateItem& row : m_rows) {
        const UpdateCheckResult initial = InitialResult(row);
        const int before = ListRowCount();
        // Maps each row to its list position, or -1 when its item could not be built; with three
        // rows and the second failing, the map is 0, -1, 1.
        m_listIndex.push_back(AddUpdateListItem(initial) ? before : -1);
        m_results.push_back(initial);
    }
    // With no rows there is no thread, and the status is settled at once.
    if (m_rows.empty()) {
        FinishCheck();
        return;
    }
    const HWND hwnd = GetHWND();
    std::weak_ptr<int> life = m_life;
    // The worker gets its own copy of the rows and the handle; it reads no window member itself.
    const std::vector<UpdateItem> rows = m_rows;
    m_worker.Start([hwnd, life, rows, this](core::Event& stop) {
        DesktopProxyMemo proxies;  // one lookup serves every row
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // Checked before and after each query, so once stopped the worker posts nothing more,
            // not even FinishCheck.
            if (stop.IsSet()) {
                return;
            }
            const UpdateItem& row = rows[i];
            UpdateCheckResult answer =
                CheckUpdate(MakeAppKey(row), row.Version, row.Family, &stop, &proxies);
            if (stop.IsSet()) {
                return;
            }
            // Only the UI thread touches the window, and only while it exists.
            msg::PostTask(hwnd, [life, this, i, answer] {
                if (!life.expired()) {
                    ApplyCheckResult(static_cast<int>(i), answer);
                }
            });
        }
        msg::PostTask(hwnd, [life, this] {
            if (!life.expired()) {
                FinishCheck();
            }
        });
    });
}

// Ignores out-of-range indexes and a second answer for the same row. Each usable answer writes
// today's date, so any one usable answer records the check.
void CSetWnd::ApplyCheckResult(int index, const UpdateCheckResult& answer) {
    if (index < 0 || index >= static_cast<int>(m_rows.size()) || m_answered[index]) {
        return;
    }
    m_answered[index] = true;
    UpdateCheckResult result = ResultForRow(m_rows[index], answer);
    if (answer.usable) {
        ++m_usableAnswers;
        WriteLastCheckDate(TodayText());
    }
    m_results[index] = result;
    // A row whose list item was never built keeps its result without showing it.
    if (m_listIndex[index] >= 0) {
        SetUpdateResult(result, m_listIndex[index]);
    }
}

// Rows up to date or of unknown state keep a disabled box. Every other row is enabled and ticked
// by default, and any such row shows the update button.
void CSetWnd::FinishCheck() {
    bool anyTicked = false;
    for (int i = 0; i < ListRowCount(); ++i) {
        CUpdateInfoListItemUI* row = ListRow(i);
        if (row == nullptr) {
            continue;
        }
        const int state = row->GetUpdateState();
        if (state == kStateUpToDate || state == kStateUnknown) {
            row->EnableCheck(false);
        } else {
            row->EnableCheck(true);
            row->SetChecked(true);
            anyTicked = true;
        }
    }
    if (anyTicked) {
        if (CControlUI* button = Find(L"update_fw_and_ap")) {
            button->SetEnabled(true);
            button->SetVisible(true);
        }
    }
    // With no date stored at open, the date just written by ApplyCheckResult is read back for the
    // status text; a stored date is kept as read at open.
    const int status = OverallStatus(static_cast<int>(m_rows.size()), m_usableAnswers, anyTicked);
    if (status == kStatusUpToDate && !m_hadStoredDate) {
        m_lastCheckDate = ReadLastCheckDate();  // the date this check wrote
    }
    SetUpdateStatus(status);
}

// Builds one row from kRowSkin with this window as control factory, so custom classes come from
// CreateControl. A root of another type is deleted and the row reported as not added.
bool CSetWnd::AddUpdateListItem(const UpdateCheckResult& result) {
    if (m_list == nullptr) {
        return false;
    }
    CDialogBuilder builder;
    CControlUI* built = builder.Create(kRowSkin, nullptr, this, &m_pm, nullptr);
    auto* row = dynamic_cast<CUpdateInfoListItemUI*>(built);
    if (row == nullptr) {
        delete built;
        return false;
    }
    ShowResultInRow(row, result);
    m_list->Add(row);
    return true;
}

// Rewrites every shown field of a row from a result. An up-to-date row shows no new version, and
// the box stays disabled until a later step enables it.
void CSetWnd::ShowResultInRow(CUpdateInfoListItemUI* row, const UpdateCheckResult& result) {
    row->SetFixedHeight(m_pm.GetDPIObj()->Scale(kRowHeight));
    row->SetItemName(result.name);
    row->SetOldRev(result.currentVersionText);
    row->SetNewRev(result.state == kStateUpToDate ? CDuiString() : result.newVersionText);
    row->SetUpdateState(result.state);
    // The download path rides along as the row's user data.
    row->SetUserData(result.downloadPath);
    row->EnableCheck(false);
}

bool CSetWnd::SetUpdateResult(const UpdateCheckResult& result, int listIndex) {
    CUpdateInfoListItemUI* row = ListRow(listIndex);
    if (row == nullptr) {
        return false;
    }
    ShowResultInRow(row, result);
    return true;
}

int CSetWnd::ListRowCount() {
    return m_list != nullptr ? m_list->GetCount() : 0;
}

// Gives null for an index out of range, including -1, or for an item of another type.
CUpdateInfoListItemUI* CSetWnd::ListRow(int index) {
    if (m_list == nullptr || index < 0 || index >= m_list->GetCount()) {
        return nullptr;
    }
    return dynamic_cast<CUpdateInfoListItemUI*>(m_list->GetItemAt(index));
}

// m_status is stored even when out of range, so a later language change re-renders the status only
// if the kept one is up to date.
void CSetWnd::SetUpdateStatus(int status) {
    m_status = status;
    if (status < 0 || status > 4) {
        return;
    }
    const StatusLook& look = kStatusLooks[status];
    if (CControlUI* text = Find(L"Update_Status_text")) {
        // The up-to-date sentence is plain text with the date appended, not a resource key, so it
        // is rebuilt on a language change. The key itself is shown if no text is found.
        if (status == kStatusUpToDate) {
            LPCTSTR sentence = CResourceManager::GetInstance()->GetText(look.key);
            text->SetResourceText(false);
            text->SetText(CDuiString(sentence != nullptr ? sentence : look.key) + m_lastCheckDate);
        } else {
            text->SetResourceText(true);
            text->SetText(look.key);
        }
    }
    if (CControlUI* ring = Find(L"update_status_ring")) {
        ring->SetVisible(look.ring);
    }
    if (CControlUI* image = Find(L"update_status_image")) {
        image->SetBkImage(look.image);
        image->SetVisible(!look.ring);
    }
    // Each time the up-to-date status is shown, including the re-render on a language change, the
    // owner gets kUpdateIsLatestMsg synchronously.
    if (status == kStatusUpToDate && m_owner != nullptr) {
        msg::SendMessage(m_owner, kUpdateIsLatestMsg, 0, 0);
    }
}

// Waits at most kStopWaitMs; a false return means the thread is still running, which is only
// logged.
void CSetWnd::StopThreads() {
    if (!m_worker.Stop(kStopWaitMs)) {
        core::OutputDebugString("update check thread left to end on its own\n");
    }
}

// Among rows with a newer version, ticked ones move to the download-wait state and unticked ones
// lose their box, so they cannot join this batch.
void CSetWnd::MarkCheckedForUpdate() {
    for (int i = 0; i < ListRowCount(); ++i) {
        CUpdateInfoListItemUI* row = ListRow(i);
        if (row == nullptr) {
            continue;
        }
        const int state = row->GetUpdateState();
        if (state != kStateNewer && state != kStateNewer2) {
            continue;
        }
        if (row->IsChecked()) {
            row->SetUpdateState(kStateDownloadWait);
        } else {
            row->EnableCheck(false);
        }
    }
}

// The update button is shown and enabled exactly while some row is ticked.
void CSetWnd::UpdateOkButton() {
    bool anyTicked = false;
    for (int i = 0; i < ListRowCount(); ++i) {
        if (CUpdateInfoListItemUI* row = ListRow(i); row != nullptr && row->IsChecked()) {
            anyTicked = true;
        }
    }
    if (CControlUI* button = Find(L"update_fw_and_ap")) {
        button->SetEnabled(anyTicked);
        button->SetVisible(anyTicked);
    }
}

void CSetWnd::OnClick(TNotifyUI& msg) {
    if (msg.pSender == nullptr) {
        return;
    }
    // Names are lowered before comparing, so each name compared below must be written lowercase,
    // while the skin may use any case.
    CDuiString name = msg.pSender->GetName();
    name.MakeLower();
    // Stops the check before closing; Close goes through WM_CLOSE, which HandleCustomMessage may
    // still refuse.
    if (name == L"closebtn" || name == L"laterbtn") {
        StopThreads();
        Close(0);
    } else if (name == L"minbtn") {
        SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    } else if (name == L"maxbtn") {
        SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    } else if (name == L"restorebtn") {
        SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
    } else if (name == L"set_in_update_wnd_btn") {
        // Hides the hint block and restores the base client size.
        if (CControlUI* hint = Find(L"update_tishi_layout")) {
            hint->SetVisible(false);
        }
        ResizeClient(m_pm.GetDPIObj()->Scale(kSetWndWidth), m_pm.GetDPIObj()->Scale(kSetWndHeight));
    } else if (name == L"update_fw_and_ap") {
        // Moves to the second tab; update_ok_btn leads back to the first.
        if (auto* tabs = dynamic_cast<CTabLayoutUI*>(Find(L"get_update_tab_layout"))) {
            tabs->SelectItem(1);
        }
    } else if (name == L"update_ok_btn") {
        // Marks the batch, then disables the update button.
        MarkCheckedForUpdate();
        if (CControlUI* button = Find(L"update_fw_and_ap")) {
            button->SetEnabled(false);
        }
        if (auto* tabs = dynamic_cast<CTabLayoutUI*>(Find(L"get_update_tab_layout"))) {
            tabs->SelectItem(0);
        }
    }
}

void CSetWnd::OnSelectChanged(TNotifyUI& msg) {
    // Only the row checkboxes named check_name_select change which rows are ticked, so only they
    // refresh the button.
    if (msg.pSender != nullptr && msg.pSender->GetName() == L"check_name_select") {
        UpdateOkButton();
    }
}

// Only a choice in the language box with a known owner is reported; the new index goes to the
// owner as wParam.
void CSetWnd::OnItemSelect(TNotifyUI& msg) {
    if (msg.pSender == nullptr || msg.pSender != m_languageBox || m_owner == nullptr) {
        return;
    }
    m_languageIndex = m_languageBox->GetCurSel();
    msg::SendMessage(m_owner, pages::WM_LANGUAGE_CHANGED_MSG, static_cast<WPARAM>(m_languageIndex),
                     0);
}

// Acts on the row at m_installingRow: wParam 1 is success, 2 and 3 failure, and 4 a progress value
// in lParam. Other values are ignored.
void CSetWnd::OnUpdateProgress(WPARAM wParam, LPARAM lParam) {
    CUpdateInfoListItemUI* row = ListRow(m_installingRow);
    if (row == nullptr) {
        return;
    }
    if (wParam == 1) {
        // On success the new version becomes the current one and the row is unticked, so it no
        // longer counts as pending.
        row->SetOldRev(row->GetNewRevText());
        row->SetNewRev(L"");
        row->SetUpdateState(kStateUpToDate);
        row->SetChecked(false);
        // kUpdateRowDoneMsg is posted to this window after each finished row, success or failure.
        PostMessage(kUpdateRowDoneMsg, 0, 0);
        bool pending = false;
        for (int i = 0; i < ListRowCount(); ++i) {
            CUpdateInfoListItemUI* r = ListRow(i);
            pending = pending ||
                      (r != nullptr && r->IsChecked() && r->GetUpdateState() != kStateUpToDate);
        }
        // Once no ticked row awaits its update, rows still not up to date get their boxes back.
        // Example: A and B ticked, C unticked; after A succeeds, B is pending and nothing changes;
        // after B succeeds, C is re-enabled and the status shows that updates remain.
        if (!pending) {
            bool left = false;
            for (int i = 0; i < ListRowCount(); ++i) {
                CUpdateInfoListItemUI* r = ListRow(i);
                if (r != nullptr && r->GetUpdateState() != kStateUpToDate) {
                    r->EnableCheck(true);
                    left = true;
                }
            }
            SetUpdateStatus(left ? kStatusHaveUpdates : kStatusUpToDate);
        }
    } else if (wParam == 2 || wParam == 3) {
        row->SetUpdateState(kStateUpdateFailed);
        PostMessage(kUpdateRowDoneMsg, 0, 0);
    } else if (wParam == 4) {
        row->SetProgress(static_cast<int>(lParam));
    }
}

LRESULT CSetWnd::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    bHandled = TRUE;
    // The system uses the low four bits of wParam, so they are masked off before comparing.
    if ((wParam & 0xFFF0) == SC_CLOSE) {
        // Ends this window's modal run only, through the close rule.
        StopThreads();
        Close(0);
        return 0;
    }
    // The zoom state before and after default handling decides whether the max and restore buttons
    // swap; the handle check covers a command that destroyed the window.
    const bool zoomed = IsZoomed();
    const LRESULT result = CWindowWnd::HandleMessage(uMsg, wParam, lParam);
    if (GetHWND() != nullptr && zoomed != IsZoomed()) {
        pages::SwapMaxRestoreButtons(m_pm, IsZoomed());
    }
    return result;
}

LRESULT CSetWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // Left unhandled, so each message still reaches the base handling afterwards.
    bHandled = FALSE;
    if (uMsg == WM_CLOSE) {
        // Only a running download or install keeps the window open.
        for (int i = 0; i < ListRowCount(); ++i) {
            CUpdateInfoListItemUI* row = ListRow(i);
            if (row != nullptr && (row->GetUpdateState() == kStateDownloading ||
                                   row->GetUpdateState() == kStateUpdating)) {
                bHandled = TRUE;
                return 0;
            }
        }
        // Closing goes on, and the worker is stopped first so it cannot post to a window that is
        // gone.
        StopThreads();
    } else if (uMsg == WM_DPICHANGED) {
        pages::ApplyDpiChange(*this, m_pm, wParam, lParam);
    } else if (uMsg == pages::WM_LANGUAGE_CHANGED_MSG) {
        // The title and the up-to-date sentence are plain text, so they are rebuilt in the new
        // language; resource-key texts only need the repaint and relayout below.
        ShowTitle();
        if (m_status == kStatusUpToDate) {
            SetUpdateStatus(kStatusUpToDate);
        }
        InvalidateWindow(GetHWND());
        if (CControlUI* root = m_pm.GetRoot()) {
            root->NeedUpdate();
        }
        m_pm.NeedUpdate();
    }
    return 0;
}

// ---- the main window's slot ----

namespace {

// Below the owner's title-bar buttons: the right edge 85 and the top 60 pixels at the owner's
// DPI in from the owner's right edge and top, the size unchanged; kept inside the work area so
// that an owner near a screen edge does not push the window off it.
void PlaceBelowOwnerButtons(CWindowWnd& wnd, HWND owner, int ownerDpi) {
    // Scale follows the owner's DPI, not this window's. At 192 DPI, an owner with right edge 1200
    // and top 100 places a 500-wide window at x 530, y 220; an x left of the work area is pulled
    // back to its edge.
    DuiLib::CDPI scale;
    scale.SetScale(static_cast<UINT>(ownerDpi));
    RECT main{};
    RECT rc{};
    GetWindowRect(owner, &main);
    GetWindowRect(wnd.GetHWND(), &rc);
    const int w = rc.right - rc.left;
    const int h = rc.bottom - rc.top;
    int x = main.right - scale.Scale(85) - w;
    int y = main.top + scale.Scale(60);
    const RECT work = DuiLib::GetWindowBackend()->WorkArea(POINT{x, y});
    x = std::max<int>(work.left, std::min<int>(x, work.right - w));
    y = std::max<int>(work.top, std::min<int>(y, work.bottom - h));
    DuiLib::MoveWindow(wnd.GetHWND(), x, y, w, h);
}

}  // namespace

// Allows one window at a time: returns false while one is open or if Create fails, and true once
// the modal run ends. m_open points at the stack window only during the modal run, so relays reach
// it only then.
bool SettingsWindowSlot::ShowSettingsWindow(HWND owner, int ownerDpi, int languageIndex,
                                            const std::vector<UpdateItem>& list, bool centred) {
    if (m_open != nullptr) {
        return false;
    }
    CSetWnd wnd;
    // Created at the unscaled size; SetDPI then resizes it to the owner's scale.
    if (wnd.Create(owner, L"SetWnd", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, 0, 0, kSetWndWidth,
                   kSetWndHeight) == nullptr) {
        return false;
    }
    m_open = &wnd;
    wnd.SetDPI(ownerDpi);
    wnd.SetOwner(owner, languageIndex);
    wnd.SetUpdateItems(RowsWithVersion(list));
    if (centred) {
        wnd.CenterWindow();
    } else {
        PlaceBelowOwnerButtons(wnd, owner, ownerDpi);
    }
    // Blocks until the window closes; its destructor then stops any check still running.
    wnd.ShowModal();
    m_open = nullptr;
    return true;
}

// Sent, not posted, so the window re-renders before this returns; nothing happens when no window
// is open.
void SettingsWindowSlot::RelayLanguageChanged() {
    if (m_open != nullptr) {
        m_open->SendMessage(pages::WM_LANGUAGE_CHANGED_MSG, 0, 0);
    }
}

// Progress goes straight to OnUpdateProgress; with no window open it is dropped.
void SettingsWindowSlot::RelayUpdateProgress(WPARAM wParam, LPARAM lParam) {
    if (m_open != nullptr) {
        m_open->OnUpdateProgress(wParam, lParam);
    }
}

}  // namespace update
