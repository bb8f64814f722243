// The update dialog's About box and its window menu. The dialog has no caption, so no system
// menu either: a menu button on its title line opens a small menu holding the system menu's two
// items, "About Fentrix..." (the About command, 16, which runs the About box modally) and "Close"
// (greyed out while a firmware transfer runs, so the dialog is closed before an update starts or
// after it has ended, never by a stray click half-way). The texts are English.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/UIMenu.h"
#include "platform/ui/UIlib.h"

namespace fentrix {

// The system command of the About item.
inline constexpr UINT kAboutCommand = 16;
// Names of the menu button, the menu's items and the About box's controls.
inline constexpr const wchar_t* kMenuButton = L"menu_btn";
inline constexpr const wchar_t* kMenuAboutItem = L"about_item";
inline constexpr const wchar_t* kMenuCloseItem = L"close_item";
inline constexpr const wchar_t* kAboutTitle = L"about_title";
inline constexpr const wchar_t* kAboutVersion = L"about_version";
inline constexpr const wchar_t* kAboutOk = L"about_ok_btn";
inline constexpr const char* kAboutItemText = "About Fentrix...";
inline constexpr const char* kCloseItemText = "Close";
inline constexpr const char* kAboutTitleText = "About Fentrix";
inline constexpr const char* kAboutDescriptionText =
    "Writes new firmware into your keyboard. Keep the keyboard connected until the update is "
    "completed.";

// "Fentrix, Version " and the program's version.
std::string AboutVersionText();

// Opens the window menu with its top-right corner at a screen point; its items reach the window of
// pm as WM_MENUCLICK. The caller owns the menu (deleting it closes it).
std::unique_ptr<DuiLib::CMenuWnd> OpenDialogMenu(DuiLib::CPaintManagerUI* pm, POINT topRight,
                                                 bool closeEnabled);

class CAboutDlg : public DuiLib::WindowImplBase {
public:
    CAboutDlg() = default;
    // Runs the box modally, centred on its owner; IDOK when its OK button closed it.
    UINT DoModal(HWND owner);

    DUI_DECLARE_MESSAGE_MAP()
    void OnOk(DuiLib::TNotifyUI& msg);

protected:
    CDuiString GetSkinFile() override;
    LPCTSTR GetWindowClassName() const override { return L"FentrixAboutDlg"; }
    DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;
    void InitWindow() override;
};

}  // namespace fentrix
