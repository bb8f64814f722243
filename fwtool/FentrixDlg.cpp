#include "fwtool/FentrixDlg.h"

#include <atomic>
#include <cwchar>
#include <string>

#include "platform/core/Debug.h"
#include "platform/msg/Message.h"

namespace fentrix {

using namespace DuiLib;

namespace {

// The dialog's layout (pixels at 96 DPI): the dialog is 327 x 159 dialog units, which at the
// units of its 9-point shell font (7 x 15 pixels for 4 x 8 units) is 572 x 298 pixels, and each
// control stands at its unit box. The title line is taller than its box so that its 20-point
// type (27 pixels) is not cut off at the bottom. The window has no caption: its top 30 pixels
// drag it, and the menu button sits in that band's top-right corner.
constexpr const wchar_t* kDialogSkin =
    LR"(<?xml version="1.0" encoding="UTF-8"?>
<Window size="572,298">
  <Font id="0" name="DejaVu Sans,WenQuanYi Micro Hei" size="14"/>
  <Font id="1" name="DejaVu Sans,WenQuanYi Micro Hei" size="27"/>
  <Font id="2" name="DejaVu Sans,WenQuanYi Micro Hei" size="14"/>
  <Font id="3" name="DejaVu Sans,WenQuanYi Micro Hei" size="16" bold="true"/>
  <VerticalLayout bkcolor="#FF0F0F0F" bordercolor="#FF3C3C3C" bordersize="1">
    <Label name="title_text" float="true" pos="12,13,493,49" font="1" textcolor="#FFFFFFFF"
           align="left" valign="top" text="Tip"/>
    <Text name="main_text" float="true" pos="24,62,545,124" font="0" textcolor="#FFFFFFFF"
          align="center" text="Code Version: 0000"/>
    <Text name="warning_text" float="true" pos="24,109,545,143" font="0" textcolor="#FFFFFFFF"
          align="center" text="Code Version: 0000"/>
    <MProgresCtrl name="progress" float="true" pos="35,161,530,187"/>
    <MyButton name="update_btn" float="true" pos="243,214,331,240" font="2" text="Update"/>
    <Button name="menu_btn" float="true" pos="536,1,570,30" font="3" text="&#8801;"
            textcolor="#FFFFFFFF" hotbkcolor="#FF3C3C3C" tooltip="Menu"/>
  </VerticalLayout>
</Window>
)";

constexpr const wchar_t* kMsgBoxSkin =
    LR"(<?xml version="1.0" encoding="UTF-8"?>
<Window size="400,150">
  <Font id="0" name="DejaVu Sans,WenQuanYi Micro Hei" size="14"/>
  <Font id="1" name="DejaVu Sans,WenQuanYi Micro Hei" size="14" bold="true"/>
  <VerticalLayout bkcolor="#FF0F0F0F" bordercolor="#FF3C3C3C" bordersize="1">
    <Label name="msg_title" float="true" pos="12,10,388,30" font="1" textcolor="#FFFFFFFF"
           align="left" text="Fentrix"/>
    <Text name="msg_text" float="true" pos="20,44,380,98" font="0" textcolor="#FFFFFFFF"
          align="center"/>
    <MyButton name="ok_btn" float="true" pos="156,110,244,136" font="0" text="OK"/>
  </VerticalLayout>
</Window>
)";

// The updater's events, posted to the dialog's window.
constexpr UINT kMsgDeviceFound = WM_APP + 1;
constexpr UINT kMsgNoDevice = WM_APP + 2;
constexpr UINT kMsgProgress = WM_APP + 3;  // wParam: percent
constexpr UINT kMsgCompleted = WM_APP + 4;
constexpr UINT kMsgFailed = WM_APP + 5;  // wParam: UpdateFailure
// Shows the box of a refused resource once the dialog is on screen.
constexpr UINT kMsgShowError = WM_APP + 6;
constexpr UINT kMsgNotSimulated = WM_APP + 7;
constexpr UINT kMsgWaiting = WM_APP + 8;

constexpr LRESULT kHitClient = HTCLIENT;
constexpr LRESULT kHitCaption = HTCAPTION;

CControlUI* CreateOwnControl(LPCTSTR pstrClass) {
    CDuiString name(pstrClass);
    if (name.CompareNoCase(MProgresCtrl::kClassName) == 0) {
        return new MProgresCtrl;
    }
    if (name.CompareNoCase(CMyButton::kClassName) == 0) {
        return new CMyButton;
    }
    return nullptr;
}

CDuiString Wide(const std::string& utf8) {
    return CDuiString::FromUtf8(utf8);
}

// The dialog's DPI by the rule of the suite that starts it: a display larger than 1500 x 960 is
// shown at 144 DPI, any other at 96, so the tool's text is as large as the suite's beside it.
int DialogDpi() {
    const RECT screen = GetWindowBackend()->ScreenRect(POINT{0, 0});
    const int w = screen.right - screen.left;
    const int h = screen.bottom - screen.top;
    return (w > 1500 && h > 960) ? 144 : 96;
}

const char* FailureText(UpdateFailure failure) {
    return failure == UpdateFailure::kNoAnswer ? kNoAnswerText : kDeviceLostText;
}

}  // namespace

// ---- CFentrixMsgBox ----

DUI_BEGIN_MESSAGE_MAP(CFentrixMsgBox, WindowImplBase)
DUI_ON_CLICK_CTRNAME(kMsgBoxOk, OnOk)
DUI_END_MESSAGE_MAP()

HWND CFentrixMsgBox::Show(HWND owner, const std::string& text) {
    auto* box = new CFentrixMsgBox(text);
    if (box->Create(owner, L"Fentrix", WS_POPUP, WS_EX_TOOLWINDOW) == nullptr) {
        delete box;
        return nullptr;
    }
    box->CenterWindow();
    box->ShowWindow(true, true);
    return box->GetHWND();
}

CDuiString CFentrixMsgBox::GetSkinFile() {
    return kMsgBoxSkin;
}

CControlUI* CFentrixMsgBox::CreateControl(LPCTSTR pstrClass) {
    return CreateOwnControl(pstrClass);
}

void CFentrixMsgBox::InitWindow() {
    if (CControlUI* text = m_pm.FindControl(kMsgBoxText)) {
        text->SetText(Wide(m_text));
    }
}

void CFentrixMsgBox::OnOk(TNotifyUI&) {
    Close(IDOK);
}

void CFentrixMsgBox::OnFinalMessage(HWND hWnd) {
    WindowImplBase::OnFinalMessage(hWnd);
    delete this;
}

// ---- CFentrixDlg ----

// Forwards the updater's events (worker thread) to the dialog's window. Only the window handle
// crosses threads; a message for a window that is gone is dropped.
class CFentrixDlg::Relay : public IUpdateObserver {
public:
    explicit Relay(HWND hwnd) : hwnd_(hwnd) {}
    void Detach() { hwnd_ = nullptr; }

    void OnDeviceFound() override { Post(kMsgDeviceFound, 0); }
    void OnNoDevice() override { Post(kMsgNoDevice, 0); }
    void OnWaitingForKeyboard() override { Post(kMsgWaiting, 0); }
    void OnProgress(int percent) override {
        Post(kMsgProgress, static_cast<WPARAM>(percent < 0 ? 0 : percent));
    }
    void OnCompleted() override { Post(kMsgCompleted, 0); }
    void OnFailed(UpdateFailure failure, const std::string&) override {
        Post(kMsgFailed, static_cast<WPARAM>(failure));
    }
    void OnNotSimulated(const std::string&) override { Post(kMsgNotSimulated, 0); }

private:
    void Post(UINT message, WPARAM wParam) {
        HWND hwnd = hwnd_.load();
        if (hwnd != nullptr) {
            msg::PostMessage(hwnd, message, wParam, 0);
        }
    }
    std::atomic<HWND> hwnd_;
};

DUI_BEGIN_MESSAGE_MAP(CFentrixDlg, WindowImplBase)
DUI_ON_CLICK_CTRNAME(kUpdateButton, OnUpdateClicked)
DUI_ON_CLICK_CTRNAME(kMenuButton, OnMenuClicked)
DUI_END_MESSAGE_MAP()

CFentrixDlg::CFentrixDlg(ResourceView params, ResourceView image, ProgressReporter& reporter,
                         UpdaterOptions options)
    : m_reporter(reporter), m_options(std::move(options)) {
    std::string error;
    m_paramsLoaded = m_params.Load(params, &error);
    if (m_paramsLoaded && m_image.Load(image, &error)) {
        m_silent = m_params.Silent();
    } else {
        m_resourceError = error;
    }
    m_model = DialogModel(m_silent);
}

CFentrixDlg::~CFentrixDlg() {
    StopUpdater();
    if (GetHWND() != nullptr) {
        DestroyWindow();
    }
}

bool CFentrixDlg::CreateDlg() {
    if (GetHWND() != nullptr) {
        return true;
    }
    // The window's title is the title line's text with the program's name.
    const CDuiString title =
        Wide(std::string(m_paramsLoaded ? kTitleText : "Tip") + " - " + kProgramName);
    const DWORD exStyle = m_silent ? WS_EX_TOOLWINDOW : 0;
    // Made hidden and shown only once in its place: a window system may drop what was drawn
    // into a window that moves right after it appeared.
    if (Create(nullptr, title, WS_POPUP | WS_SYSMENU, exStyle) == nullptr) {
        return false;
    }
    if (!m_silent) {
        CenterWindow();
        ShowWindow(true, true);
    }
    return true;
}

UINT CFentrixDlg::DoModal() {
    if (!CreateDlg()) {
        return 0;
    }
    // The window system's events reach the loop through the backend's hook (none headless).
    msg::SetUiThread();
    msg::LoopBackend* loop = GetWindowBackend()->GetLoopBackend();
    if (loop != nullptr) {
        msg::SetLoopBackend(loop);
    }
    UINT result = 0;
    if (m_silent) {
        // Hidden: a plain loop that ends with the window.
        msg::RunModalLoop([this] { return GetHWND() == nullptr; });
        result = m_result;
    } else {
        result = ShowModal();
    }
    if (loop != nullptr) {
        msg::SetLoopBackend(nullptr);
    }
    if (GetHWND() != nullptr) {
        DestroyWindow();  // a quit ended the loop early
    }
    return result;
}

int CFentrixDlg::ExitCode() const {
    if (!m_resourceError.empty()) {
        return kExitResource;
    }
    if (m_model.NotSimulated() && (!m_updater || m_updater->State() == UpdateState::kIdle)) {
        return kExitNotSimulated;
    }
    if (m_updater) {
        switch (m_updater->State()) {
            case UpdateState::kDone:
                return kExitUpdated;
            case UpdateState::kFailed:
            case UpdateState::kTransferring:  // ended half-way: the keyboard is not updated
                return kExitUpdateFailed;
            default:
                break;
        }
    }
    if (m_silent && m_noDevice) {
        return kExitNoDevice;
    }
    return kExitUpdated;
}

HWND CFentrixDlg::MessageBoxWindow() const {
    return m_msgBox != nullptr && msg::IsWindow(m_msgBox) ? m_msgBox : nullptr;
}

CDuiString CFentrixDlg::GetSkinFile() {
    return kDialogSkin;
}

CControlUI* CFentrixDlg::CreateControl(LPCTSTR pstrClass) {
    return CreateOwnControl(pstrClass);
}

void CFentrixDlg::InitWindow() {
    m_pm.SetDPI(DialogDpi());
    const SIZE size = m_pm.GetInitSize();
    ResizeClient(size.cx, size.cy);
    FitMenuButtonToBand();
    m_title = static_cast<CLabelUI*>(m_pm.FindControl(kTitleCtrl));
    m_mainText = static_cast<CTextUI*>(m_pm.FindControl(kMainTextCtrl));
    m_warningText = static_cast<CTextUI*>(m_pm.FindControl(kWarningTextCtrl));
    m_progress = dynamic_cast<MProgresCtrl*>(m_pm.FindControl(kProgressCtrl));
    m_button = dynamic_cast<CMyButton*>(m_pm.FindControl(kUpdateButton));
    if (m_title == nullptr || m_mainText == nullptr || m_warningText == nullptr ||
        m_progress == nullptr || m_button == nullptr) {
        core::OutputDebugString(std::string_view("fentrix: a dialog control is missing\n"));
        return;
    }
    m_progress->SetRange(0, 100);
    m_button->SetEnabled(false);

    if (!m_resourceError.empty()) {
        // The dialog stays as it was made, inert, and the box says what went wrong.
        if (m_paramsLoaded) {
            m_title->SetText(Wide(kTitleText));
        }
        PostMessage(kMsgShowError);
        return;
    }

    UpdateData();
    m_relay = std::make_unique<Relay>(m_hWnd);
    m_updater =
        std::make_unique<FirmwareUpdater>(m_params, m_image, m_reporter, m_relay.get(), m_options);
    m_updater->Start();
    if (m_silent) {
        // Nobody can click a hidden window: the update is asked for at once, so a hidden tool
        // ends with the update instead of staying behind once its keyboard is found.
        m_updater->RequestUpdate();
    }
    msg::SetTimer(m_hWnd, kRefreshTimer, kRefreshMs);
}

void CFentrixDlg::FitMenuButtonToBand() {
    CControlUI* menu = m_pm.FindControl(kMenuButton);
    if (menu == nullptr) {
        return;
    }
    // The band is 30 pixels on the screen at every DPI while the skin's units grow with it: the
    // button ends where the band ends, so what is drawn in the corner is what drags or not.
    const CDPI* dpi = m_pm.GetDPIObj();
    const int top = menu->GetFixedXY().cy;
    int height = dpi->ScaleBack(kDragBand);
    while (height > 0 && top + dpi->Scale(height) > kDragBand) {
        --height;
    }
    menu->SetFixedHeight(height);
}

void CFentrixDlg::UpdateData() {
    if (m_button == nullptr || !m_resourceError.empty()) {
        return;
    }
    const DialogView& view = m_model.View();
    m_title->SetText(Wide(view.title));
    m_mainText->SetText(Wide(view.mainText));
    m_warningText->SetText(Wide(view.warningText));
    m_warningText->SetVisible(view.warningVisible);
    m_button->SetText(Wide(view.buttonText));
    m_button->SetEnabled(view.buttonEnabled);
    m_progress->SetBarPos(view.progress);
}

void CFentrixDlg::OnUpdateClicked(TNotifyUI&) {
    switch (m_model.OnUpdateClicked()) {
        case DialogModel::Click::kClose:
            EndDialog(IDCANCEL);
            return;
        case DialogModel::Click::kRequestUpdate:
            if (m_button != nullptr) {
                m_button->SetColors(kWhite, kDialogBackColor);
            }
            if (m_updater) {
                m_updater->RequestUpdate();
            }
            break;
        case DialogModel::Click::kNone:
            break;
    }
    UpdateData();
}

void CFentrixDlg::OnMenuClicked(TNotifyUI& msg) {
    if (msg.pSender == nullptr) {
        return;
    }
    const RECT pos = msg.pSender->GetPos();
    POINT corner{pos.right, pos.bottom};
    ClientToScreen(m_hWnd, &corner);
    m_menu = OpenDialogMenu(&m_pm, corner, !m_model.UpdateRunning());
}

void CFentrixDlg::OnTimer(UINT_PTR id) {
    if (id != kRefreshTimer) {
        return;
    }
    UpdateData();
}

void CFentrixDlg::EndDialog(UINT result) {
    if (m_ending || GetHWND() == nullptr) {
        return;
    }
    m_ending = true;
    m_result = result;
    Close(result);
}

void CFentrixDlg::StopUpdater() {
    if (m_relay) {
        m_relay->Detach();
    }
    if (m_updater) {
        m_updater->Stop();
    }
}

LRESULT CFentrixDlg::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    m_menu.reset();
    msg::KillTimer(m_hWnd, kRefreshTimer);
    StopUpdater();
    bHandled = FALSE;
    return 0;
}

LRESULT CFentrixDlg::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
    bHandled = TRUE;
    POINT pt = PointFromParam(lParam);
    RECT client;
    if (!ScreenToClient(m_hWnd, &pt) || !GetClientRect(m_hWnd, &client)) {
        return kHitClient;
    }
    // The window has no caption of the window system: its top band drags it, except where a
    // button (the menu button sits in it) takes the click.
    if (PtInRect(client, pt) && pt.y < kDragBand) {
        CControlUI* under = m_pm.FindControl(pt);
        const bool button = under != nullptr && under->GetInterface(L"Button") != nullptr;
        return button ? kHitClient : kHitCaption;
    }
    return kHitClient;
}

LRESULT CFentrixDlg::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    if ((wParam & 0xFFF0) == kAboutCommand) {
        bHandled = TRUE;
        CAboutDlg about;
        about.DoModal(m_hWnd);
        return 0;
    }
    return WindowImplBase::OnSysCommand(uMsg, wParam, lParam, bHandled);
}

LRESULT CFentrixDlg::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    bHandled = TRUE;
    switch (uMsg) {
        case WM_TIMER:
            if (wParam != kRefreshTimer) {
                bHandled = FALSE;  // the controls' own timers
                return 0;
            }
            OnTimer(wParam);
            return 0;
        case kMsgDeviceFound:
            m_noDevice = false;
            m_model.OnDeviceFound();
            break;
        case kMsgNoDevice:
            m_noDevice = true;
            m_model.OnNoDevice();
            break;
        case kMsgWaiting:
            m_model.OnWaitingForKeyboard();
            break;
        case kMsgProgress:
            m_model.OnProgress(static_cast<int>(wParam));
            break;
        case kMsgCompleted:
            m_model.OnCompleted();
            break;
        case kMsgFailed:
            m_model.OnFailed(FailureText(static_cast<UpdateFailure>(wParam)));
            break;
        case kMsgNotSimulated:
            m_model.OnNotSimulated(kNotSimulatedText);
            break;
        case kMsgShowError:
            m_msgBox = CFentrixMsgBox::Show(m_hWnd, m_resourceError);
            return 0;
        case WM_MENUCLICK: {
            // The window menu's items, as the system menu's would be.
            const auto* cmd = reinterpret_cast<const MenuCmd*>(lParam);
            const std::wstring item =
                cmd != nullptr ? std::wstring(cmd->szName, wcsnlen(cmd->szName, 256)) : L"";
            if (item == kMenuAboutItem) {
                SendMessage(WM_SYSCOMMAND, kAboutCommand, 0);
            } else if (item == kMenuCloseItem && !m_model.UpdateRunning()) {
                SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
            }
            return 0;
        }
        default:
            bHandled = FALSE;
            return 0;
    }
    UpdateData();
    if (m_model.ShouldClose()) {
        EndDialog(IDCANCEL);
    }
    return 0;
}

}  // namespace fentrix
