#include "mainwnd/SkinObserver.h"

#include "pages/DesktopRequests.h"
#include "platform/core/Ini.h"
#include "platform/core/Paths.h"
#include "platform/core/SaveRefusals.h"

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

namespace {

constexpr const wchar_t* kSection = L"SKINIMAGE";

// "#AARRGGBB", the form a colour is recorded in.
CDuiString ColourText(DWORD colour) {
    wchar_t text[16];
    std::swprintf(text, 16, L"#%08X", static_cast<unsigned>(colour));
    return text;
}

std::optional<DWORD> ParseColour(const CDuiString& text) {
    const std::wstring& s = text.str();
    if (s.size() != 9 || s[0] != L'#' ||
        s.find_first_not_of(L"0123456789abcdefABCDEF", 1) != std::wstring::npos) {
        return std::nullopt;
    }
    return static_cast<DWORD>(std::wcstoul(s.c_str() + 1, nullptr, 16));
}

// A picture of the skin's set (a name below the skin folder) or a file of the user's (a full
// path) that is still there.
bool PictureExists(const CDuiString& image) {
    std::error_code ec;
    const std::filesystem::path path = core::ToPath(image);
    const std::filesystem::path file =
        path.is_absolute() ? path : core::InstallDir() / "skin" / path;
    return std::filesystem::is_regular_file(file, ec);
}

}  // namespace

bool KeepBackground(const SkinChangedParam& param) {
    // Shown already: the window keeps the background until the program closes, stored or not.
    const core::KeptChange kept;
    const bool isDefault = !param.bColor && param.bgimage == kDefaultBackground;
    // The file's other entries stay; one that cannot be read is kept aside first, as every
    // file of the user's is.
    return core::WriteIniValues(
        SkinIniPath(), kSection,
        {{L"FLAGS", isDefault ? L"0" : L"1"},
         {L"IMAGE", param.bColor ? ColourText(param.bkcolor) : param.bgimage}});
}

std::optional<SkinChangedParam> KeptBackground() {
    core::IniFile ini(SkinIniPath());
    if (!ini.Load()) {
        return std::nullopt;
    }
    const CDuiString flags = ini.Get(kSection, L"FLAGS").value_or(L"");
    const CDuiString image = ini.Get(kSection, L"IMAGE").value_or(L"");
    if (flags != L"1" || image.IsEmpty()) {
        return std::nullopt;  // the default picture, which the skin shows by itself
    }
    SkinChangedParam p;
    if (image.GetAt(0) == L'#') {
        const std::optional<DWORD> colour = ParseColour(image);
        if (!colour) {
            return std::nullopt;
        }
        p.bColor = true;
        p.bkcolor = *colour;
        return p;
    }
    if (!PictureExists(image)) {
        return std::nullopt;
    }
    p.bgimage = image;
    return p;
}

CSkinFrame::CSkinFrame(HWND owner, CControlUI* anchor) : m_owner(owner), m_anchor(anchor) {
    // A popup of the window, as its menus are: the window's keys go to it while it is open (so
    // Escape closes the picker, not the window) and a press elsewhere in the window closes it.
    SetOwnerPopup(true);
    Create(owner, L"skinframe", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
}

void CSkinFrame::InitWindow() {
    SetIcon(128);
    // At the scale of the window it opens from, and of the size its skin gives at that scale.
    if (m_anchor != nullptr && m_anchor->GetManager() != nullptr) {
        m_pm.SetDPI(m_anchor->GetManager()->GetDPIObj()->GetDPI());
        const SIZE size = m_pm.GetInitSize();
        if (size.cx > 0 && size.cy > 0) {
            ResizeClient(size.cx, size.cy);
        }
    }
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
        KeepBackground(p);
    } else if (name.CompareNoCase(L"skin_color_btn") == 0) {
        SkinChangedParam p;
        p.bColor = true;
        p.bkcolor = msg.pSender->GetBkColor();
        observer.Broadcast(p);
        KeepBackground(p);
    } else if (name.CompareNoCase(L"skin_color") == 0 || name.CompareNoCase(L"skin_image") == 0) {
        if (auto* tab = dynamic_cast<CTabLayoutUI*>(m_pm.FindControl(L"skin_tab"))) {
            tab->SelectItem(name.CompareNoCase(L"skin_color") == 0 ? 1 : 0);
        }
    } else if (name.CompareNoCase(L"skin_reset") == 0) {
        SkinChangedParam p;
        p.bgimage = kDefaultBackground;
        observer.Broadcast(p);
        KeepBackground(p);
    } else if (name.CompareNoCase(L"skin_Custom") == 0) {
        // The picker has done its part: it goes, and the window asks for the file (or tells
        // that there is no file chooser) by itself, never under the picker.
        CPaintManagerUI* windowPm = m_anchor != nullptr ? m_anchor->GetManager() : nullptr;
        ShowWindow(false);
        Close(0);
        CDuiString path;
        if (pages::AskForFile(windowPm, pages::FileAsk::kOpen, {L"(*.png)", L"*.png;"}, path)) {
            SkinChangedParam p;
            p.bgimage = path;
            observer.Broadcast(p);
            KeepBackground(p);
        }
    } else if (name == L"closebtn") {
        Close(0);
    }
}

}  // namespace mainwnd
