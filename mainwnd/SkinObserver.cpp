#include "mainwnd/SkinObserver.h"

#include "platform/core/Ini.h"
#include "platform/core/Paths.h"
#include "platform/shell/FileDialog.h"

namespace mainwnd {

using namespace DuiLib;

namespace {
constexpr const wchar_t* kDefaultBackground = L"common/background.png";
}

SkinChangedObserver& GetSkinChangedObserver() {
    static SkinChangedObserver* observer = new SkinChangedObserver;
    return *observer;
}

std::filesystem::path SkinIniPath() {
    return core::UserDataDir() / "main.ini";
}

CSkinFrame::CSkinFrame(HWND owner, CControlUI* anchor) : m_owner(owner), m_anchor(anchor) {
    Create(nullptr, L"skinframe", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
}

void CSkinFrame::InitWindow() {
    SetIcon(128);
    PlaceUnderButton();
}

void CSkinFrame::PlaceUnderButton() {
    if (m_anchor == nullptr || GetHost() == nullptr) {
        return;
    }
    const RECT pos = m_anchor->GetPos();
    POINT corner{pos.right, pos.bottom};
    ClientToScreen(m_owner, &corner);
    const RECT rc = GetHost()->GetRect();
    GetHost()->Move(corner.x - (rc.right - rc.left), corner.y, rc.right - rc.left,
                    rc.bottom - rc.top);
}

void CSkinFrame::OnFinalMessage(HWND hWnd) {
    WindowImplBase::OnFinalMessage(hWnd);
    delete this;
}

LRESULT CSkinFrame::HandleCustomMessage(UINT uMsg, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    if (uMsg == WM_KILLFOCUS) {
        Close(0);
    }
    return 0;
}

void CSkinFrame::OnClick(TNotifyUI& msg) {
    if (msg.pSender == nullptr) {
        return;
    }
    const CDuiString name = msg.pSender->GetName();
    SkinChangedObserver& observer = GetSkinChangedObserver();
    if (name.CompareNoCase(L"skin_image_btn") == 0) {
        SkinChangedParam p;
        p.bgimage = msg.pSender->GetUserData();
        observer.Broadcast(p);
        core::IniFile ini(SkinIniPath());
        ini.Load();
        ini.Set(L"SKINIMAGE", L"FLAGS", L"1");
        ini.Set(L"SKINIMAGE", L"IMAGE", p.bgimage);
        ini.Save();
    } else if (name.CompareNoCase(L"skin_color_btn") == 0) {
        SkinChangedParam p;
        p.bColor = true;
        p.bkcolor = msg.pSender->GetBkColor();
        observer.Broadcast(p);
    } else if (name.CompareNoCase(L"skin_color") == 0 || name.CompareNoCase(L"skin_image") == 0) {
        if (auto* tab = dynamic_cast<CTabLayoutUI*>(m_pm.FindControl(L"skin_tab"))) {
            tab->SelectItem(name.CompareNoCase(L"skin_color") == 0 ? 1 : 0);
        }
    } else if (name.CompareNoCase(L"skin_reset") == 0) {
        SkinChangedParam p;
        p.bgimage = kDefaultBackground;
        observer.Broadcast(p);
        core::IniFile ini(SkinIniPath());
        ini.Load();
        ini.Set(L"SKINIMAGE", L"FLAGS", L"0");
        ini.Set(L"SKINIMAGE", L"IMAGE", kDefaultBackground);
        ini.Save();
    } else if (name.CompareNoCase(L"skin_Custom") == 0) {
        CDuiString path;
        if (shell::ShowOpenFileDialog({L"(*.png)", L"*.png;"}, m_hWnd, path)) {
            SkinChangedParam p;
            p.bgimage = path;
            observer.Broadcast(p);
        }
    } else if (name == L"closebtn") {
        Close(0);
    }
}

}  // namespace mainwnd
