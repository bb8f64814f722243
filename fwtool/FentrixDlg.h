// The update dialog: a dark window without a caption, whose top band drags it, with a title line,
// the two texts, the progress bar, the Update button and, in the band's corner, a menu button.
// It loads the two resources, runs the updater on its worker thread and shows what happens; the
// updater's events come back to the UI thread as window messages. In silent mode the window stays
// hidden, the update starts by itself and the dialog ends on its own when the update is done, has
// failed, or no keyboard turned up.
#pragma once

#include <memory>
#include <string>

#include "fwtool/AboutDlg.h"
#include "fwtool/DialogModel.h"
#include "fwtool/FentrixControls.h"
#include "fwtool/FirmwareUpdater.h"
#include "fwtool/FwResources.h"
#include "fwtool/UpdateRun.h"
#include "platform/ui/UIlib.h"

namespace fentrix {

inline constexpr const char* kProgramName = "Fentrix";

// Names of the dialog's controls.
inline constexpr const wchar_t* kTitleCtrl = L"title_text";
inline constexpr const wchar_t* kMainTextCtrl = L"main_text";
inline constexpr const wchar_t* kWarningTextCtrl = L"warning_text";
inline constexpr const wchar_t* kProgressCtrl = L"progress";
inline constexpr const wchar_t* kUpdateButton = L"update_btn";
inline constexpr const wchar_t* kMsgBoxText = L"msg_text";
inline constexpr const wchar_t* kMsgBoxOk = L"ok_btn";

// What the texts read before the dialog fills them in (seen only when a resource is refused).
inline constexpr const char* kPlaceholderText = "Code Version: 0000";

// A small box with a text and an OK button, owned by a window; it deletes itself when it closes.
class CFentrixMsgBox : public DuiLib::WindowImplBase {
public:
    // Shows the box centred on its owner; returns its window (null when it cannot be made).
    static HWND Show(HWND owner, const std::string& text);

    DUI_DECLARE_MESSAGE_MAP()
    void OnOk(DuiLib::TNotifyUI& msg);

protected:
    explicit CFentrixMsgBox(std::string text) : m_text(std::move(text)) {}
    CDuiString GetSkinFile() override;
    LPCTSTR GetWindowClassName() const override { return L"FentrixMsgBox"; }
    DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;
    void InitWindow() override;
    void OnFinalMessage(HWND hWnd) override;

private:
    std::string m_text;
};

class CFentrixDlg : public DuiLib::WindowImplBase {
public:
    // The refresh timer: the controls follow the dialog's state every 200 ms.
    static constexpr UINT_PTR kRefreshTimer = 1;
    static constexpr UINT kRefreshMs = 200;
    // The band at the top of the window that drags it: 30 pixels at every DPI.
    static constexpr int kDragBand = 30;

    // Loads the resources now (nothing is started yet); the reporter must outlive the dialog.
    CFentrixDlg(ResourceView params, ResourceView image, ProgressReporter& reporter,
                UpdaterOptions options = {});
    ~CFentrixDlg() override;

    // Creates the window: shown in the normal run, hidden and kept off the task bar in silent
    // mode. Starts the updater and the refresh timer unless a resource was refused.
    bool CreateDlg();
    // Runs the dialog until it ends (creating it first when needed); returns how it ended
    // (IDCANCEL after completion, 0 when closed otherwise).
    UINT DoModal();
    // The program's exit code for how the run went (see RunExit).
    int ExitCode() const;

    bool Silent() const { return m_silent; }
    const std::string& ResourceError() const { return m_resourceError; }
    const DialogModel& Model() const { return m_model; }
    // The box that tells of a refused resource, while it is open.
    HWND MessageBoxWindow() const;
    // Null when a resource was refused.
    const FirmwareUpdater* Updater() const { return m_updater.get(); }

    DUI_DECLARE_MESSAGE_MAP()
    void OnUpdateClicked(DuiLib::TNotifyUI& msg);
    // The title line's menu button: About and (unless an update runs) Close.
    void OnMenuClicked(DuiLib::TNotifyUI& msg);
    // The window menu while it is open.
    DuiLib::CMenuWnd* Menu() const { return m_menu.get(); }

protected:
    CDuiString GetSkinFile() override;
    LPCTSTR GetWindowClassName() const override { return L"FentrixDlg"; }
    DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;
    void InitWindow() override;
    LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    // The window has no caption: its top band drags it (except on its buttons).
    LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    // The About command runs the About box; the others as the base.
    LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

private:
    class Relay;

    void OnTimer(UINT_PTR id);
    // Sizes the menu button to end where the drag band ends, at the dialog's DPI.
    void FitMenuButtonToBand();
    // Copies the dialog's state into the controls.
    void UpdateData();
    void EndDialog(UINT result);
    void StopUpdater();

    UpdateParamBlock m_params;
    FirmwareImageBuffer m_image;
    ProgressReporter& m_reporter;
    UpdaterOptions m_options;
    bool m_paramsLoaded = false;
    std::string m_resourceError;
    bool m_silent = false;
    DialogModel m_model{false};
    bool m_noDevice = false;
    bool m_ending = false;
    UINT m_result = 0;

    std::unique_ptr<Relay> m_relay;
    std::unique_ptr<FirmwareUpdater> m_updater;
    HWND m_msgBox = nullptr;
    std::unique_ptr<DuiLib::CMenuWnd> m_menu;

    DuiLib::CLabelUI* m_title = nullptr;
    DuiLib::CTextUI* m_mainText = nullptr;
    DuiLib::CTextUI* m_warningText = nullptr;
    MProgresCtrl* m_progress = nullptr;
    CMyButton* m_button = nullptr;
};

}  // namespace fentrix
