#include "devices/DeviceOptionUI.h"

#include <algorithm>

#include "devices/DeviceMessages.h"
#include "devices/QuenmarkUSBDevice.h"
#include "platform/core/Debug.h"
#include "platform/core/Tick.h"
#include "platform/msg/Message.h"
#include "platform/ui/UIDefs.h"

namespace devices {

using namespace DuiLib;

namespace {

constexpr UINT kAllTimers[] = {TIMER_DEVICE_FRAME,  TIMER_DEVICE_LINK_CHECK, TIMER_DEVICE_SYNC,
                               TIMER_DEVICE_1003,   TIMER_DEVICE_1004,       TIMER_DEVICE_STATUS,
                               TIMER_RECEIVER_WATCH};

// Every entry's questions whose answers have not come back (UI thread only).
int g_answersAwaited = 0;

const wchar_t* IconSet(int kind, int subKind) {
    switch (kind) {
        case 1:
            return L"kb";
        case 2:
            return L"ms";
        case 3:
            return subKind == 0 ? L"hard_mp" : subKind == 1 ? L"soft_mp" : nullptr;
        case 4:
        case 7:
            return L"hd";
        case 5:
            return L"hub";
        default:
            return L"unknow";
    }
}

}  // namespace

CDeviceOptionUI::CDeviceOptionUI() = default;

CDeviceOptionUI::~CDeviceOptionUI() {
    KillAllTimers();
    m_life.reset();
    StopQueries();
    if (m_device != nullptr && m_device->GetDeviceOption() == this) {
        m_device->SetDeviceOption(nullptr);
    }
}

CControlUI* CDeviceOptionUI::CreateControl() {
    return new CDeviceOptionUI;
}

LPVOID CDeviceOptionUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName != nullptr && CDuiString(pstrName) == L"DeviceOption") {
        return this;
    }
    return CHorizontalLayoutUI::GetInterface(pstrName);
}

void CDeviceOptionUI::SetDevice(CQuenmarkUSBDevice* device) {
    if (device != m_device) {
        KillAllTimers();
        // The questions use the old device's channel: they end before it may go.
        StopQueries();
        m_firstLink = 0;
        if (m_device != nullptr && m_device->GetDeviceOption() == this) {
            m_device->SetDeviceOption(nullptr);
        }
    }
    m_device = device;
    if (device != nullptr) {
        device->SetDeviceOption(this);
    }
}

int CDeviceOptionUI::AnswersAwaited() {
    return g_answersAwaited;
}

void CDeviceOptionUI::StopQueries() {
    ++m_queryRound;
    g_answersAwaited -= m_awaiting;
    m_awaiting = 0;
    m_linkAskedFor = 0;
    // A question waiting on a slow device gives way at once: removal and the program's end do not
    // wait for an answer nobody will read.
    CHidCommandChannel::Preempt preempt(m_queryChannel);
    m_queries.Stop();
    m_queryChannel = nullptr;
}

HWND CDeviceOptionUI::QueryWindow() {
    return GetManager() != nullptr ? GetManager()->GetPaintWindow() : nullptr;
}

void CDeviceOptionUI::AskLink(LinkAsker asker, std::function<int()> work) {
    HWND window = QueryWindow();
    if (window == nullptr || m_device == nullptr) {
        return;
    }
    // One question serves both askers: a check that comes while the watch's question is out
    // takes its answer, and the other way round.
    m_linkAskedFor |= static_cast<unsigned>(asker);
    m_queryChannel = &m_device->CommandChannel();
    CHidCommandChannel* channel = m_queryChannel;
    std::weak_ptr<CDeviceOptionUI*> life = m_life;
    const unsigned round = m_queryRound;
    const bool asked = m_queries.Ask(DeviceQueryThread::Kind::Link,
                                     [work = std::move(work), channel, window, life, round] {
                                         int linked = 0;
                                         {
                                             CHidCommandChannel::Operation operation;
                                             CHidCommandChannel::Background background;
                                             linked = work();
                                             if (background.GaveWay()) {
                                                 linked = kLinkUnasked;
                                             }
                                         }
                                         // The losses of the link this answer comes after: one
                                         // counted later may be newer than the answer.
                                         const std::uint32_t losses = channel->LinkLossesSeen();
                                         msg::PostTask(window, [life, round, linked, losses] {
                                             std::shared_ptr<CDeviceOptionUI*> alive = life.lock();
                                             if (alive && (*alive)->m_queryRound == round) {
                                                 --(*alive)->m_awaiting;
                                                 --g_answersAwaited;
                                                 (*alive)->LinkAnswered(linked, losses);
                                             }
                                         });
                                     });
    if (asked) {
        ++m_awaiting;
        ++g_answersAwaited;
    }
}

void CDeviceOptionUI::LinkAnswered(int linked, std::uint32_t losses) {
    const unsigned askers = m_linkAskedFor;
    m_linkAskedFor = 0;
    if ((askers & static_cast<unsigned>(LinkAsker::Check)) != 0) {
        LinkCheckAnswered(linked);
    }
    if ((askers & static_cast<unsigned>(LinkAsker::Watch)) != 0 && m_device != nullptr) {
        WatchAnswered(linked, losses);
    }
}

bool CDeviceOptionUI::AskPowerAfterLink(int tries, DWORD pauseMs) {
    std::function<bool(DevicePowerInfo&)> power =
        m_device != nullptr ? m_device->PowerReadWork() : nullptr;
    if (!power || QueryWindow() == nullptr) {
        return false;
    }
    CHidCommandChannel* channel = &m_device->CommandChannel();
    AskPower([channel, tries, pauseMs, power = std::move(power)](DevicePowerInfo& record) {
        for (int i = 0; i < tries; ++i) {
            CHidCommandChannel::Background question;
            if (channel->QueryLinkStatus()) {
                break;
            }
            if (question.GaveWay()) {
                return false;
            }
            core::Sleep(pauseMs);
            if (i + 1 < tries) {
                core::DebugPrintf("获取2.4G模式失败\n");
            }
        }
        core::DebugPrintf("获取2\n");
        return power(record);
    });
    return true;
}

void CDeviceOptionUI::AskPower(std::function<bool(DevicePowerInfo&)> work) {
    HWND window = QueryWindow();
    if (window == nullptr || m_device == nullptr) {
        return;
    }
    m_queryChannel = &m_device->CommandChannel();
    std::weak_ptr<CDeviceOptionUI*> life = m_life;
    const unsigned round = m_queryRound;
    auto ask = [work = std::move(work), window, life, round] {
        DevicePowerInfo record{};
        bool read = false;
        {
            CHidCommandChannel::Operation operation;
            CHidCommandChannel::Background background;
            read = work(record) && !background.GaveWay();
        }
        msg::PostTask(window, [life, round, read, record] {
            std::shared_ptr<CDeviceOptionUI*> alive = life.lock();
            if (alive && (*alive)->m_queryRound == round) {
                --(*alive)->m_awaiting;
                --g_answersAwaited;
                (*alive)->PowerAnswered(read, record);
            }
        });
    };
    const bool asked = m_queries.Ask(DeviceQueryThread::Kind::Power, std::move(ask));
    if (asked) {
        ++m_awaiting;
        ++g_answersAwaited;
    }
}

void CDeviceOptionUI::PowerAnswered(bool read, const DevicePowerInfo& record) {
    if (m_device == nullptr) {
        return;
    }
    if (read) {
        m_device->ShowPowerStatus(record);
    }
    if (m_device != nullptr && m_device->IsPowerDisplayed()) {
        Arm(TIMER_DEVICE_STATUS, kPowerPollMs);
    }
}

void CDeviceOptionUI::LinkCheckAnswered(int linked) {
    if (m_device == nullptr) {
        return;
    }
    if (linked == kLinkUnasked || m_connecting) {
        // The question gave way to something the user did, or a connection runs (in a modal
        // loop of its own): the check asks again.
        Arm(TIMER_DEVICE_LINK_CHECK, kLinkCheckDelayMs);
        return;
    }
    if (ReceiverMode() && ChannelOpen()) {
        if (linked == 0) {
            if (m_shown) {
                SetVisible(false);
                SendLinkMode(0);
            }
            TellLinkChecked(0);
            Arm(TIMER_DEVICE_LINK_CHECK, kUnlinkedRetryMs);
            return;
        }
        SendLinkMode(1);
        m_firstLink = 1;
        TellLinkChecked(1);
        if (m_device == nullptr) {
            return;
        }
    }
    FirstConnect();
}

void CDeviceOptionUI::FirstConnect() {
    CHidCommandChannel::Operation operation;
    Connect(1);
    if (m_device == nullptr) {
        return;
    }
    m_framesWanted = true;
    Arm(TIMER_DEVICE_FRAME, 5);
    if (m_device->IsPowerDisplayed() && ChannelOpen()) {
        Arm(TIMER_DEVICE_STATUS, 50);
    }
    if (ReceiverMode()) {
        StartReceiverCheck(kReceiverFirstWatchMs);
    }
}

void CDeviceOptionUI::WatchAnswered(int linked, std::uint32_t losses) {
    if (m_device == nullptr) {
        return;
    }
    if (linked == kLinkUnasked) {
        // The question gave way: no news of the link; the watch asks again.
        if (ReceiverMode()) {
            StartReceiverCheck(kReceiverWatchMs);
        }
        return;
    }
    CHidCommandChannel::Operation operation;
    // Another exchange (a write's own link questions) may have found the device out of reach
    // before this answer and after the watch last looked, so briefly that the watch never saw it
    // gone.
    const bool awayMeanwhile = losses != m_watchedLinkLosses;
    m_watchedLinkLosses = losses;
    if (ReceiverMode()) {
        if (linked) {
            m_device->OnReceiverLinked();
            // Back in reach, a device that lacks its profile (a switch it did not take whole) is
            // given it as its connection gives it, however short its absence was.
            const bool lacksProfile = awayMeanwhile && !m_device->HoldsProfile();
            if ((!m_shown || m_firstLink == 0 || lacksProfile) && !m_connecting) {
                SendLinkMode(1);
                core::OutputDebugString(std::string_view("receiver: device linked"));
                Connect(0);
            }
            m_firstLink = 1;
        } else {
            m_firstLink = 0;
            if (m_shown) {
                SendLinkMode(0);
                core::OutputDebugString(std::string_view("receiver: device link lost"));
            }
        }
    } else if (ChannelOpen()) {
        core::OutputDebugString(std::string_view("receiver watch: device is wired"));
    }
    if (m_device == nullptr) {
        return;
    }
    if (ReceiverMode()) {
        StartReceiverCheck(kReceiverWatchMs);
    } else {
        m_firstLink = 0;
    }
}

void CDeviceOptionUI::Arm(UINT id, UINT delayMs) {
    if (GetManager() != nullptr) {
        GetManager()->SetTimer(this, id, delayMs);
    }
}

void CDeviceOptionUI::Kill(UINT id) {
    if (GetManager() != nullptr) {
        GetManager()->KillTimer(this, id);
    }
}

void CDeviceOptionUI::KillAllTimers() {
    for (UINT id : kAllTimers) {
        Kill(id);
    }
}

bool CDeviceOptionUI::PictureShown() {
    CPaintManagerUI* pm = GetManager();
    CControlUI* panel = m_device != nullptr ? m_device->GetSelectPanel() : nullptr;
    return pm != nullptr && panel != nullptr && panel->IsVisible() && IsDeviceSelected() &&
           m_device->IsWindowActive() != 0 && pm->IsShownOnScreen();
}

void CDeviceOptionUI::ResumeFrames() {
    m_quietFrames = 0;
    if (m_framesWanted && ChannelOpen()) {
        Arm(TIMER_DEVICE_FRAME, 1);
    }
}

void CDeviceOptionUI::StartLinkCheck() {
    Arm(TIMER_DEVICE_LINK_CHECK, kLinkCheckDelayMs);
}

void CDeviceOptionUI::StartReceiverCheck(UINT delayMs) {
    if (ChannelOpen()) {
        Arm(TIMER_RECEIVER_WATCH, delayMs);
    }
}

CControlUI* CDeviceOptionUI::Child(const wchar_t* name) {
    return GetManager() != nullptr ? GetManager()->FindSubControlByName(this, name) : nullptr;
}

COptionUI* CDeviceOptionUI::DeviceOption() {
    if (m_deviceOption == nullptr) {
        CControlUI* c = Child(L"device_select");
        m_deviceOption =
            c != nullptr ? static_cast<COptionUI*>(c->GetInterface(L"Option")) : nullptr;
    }
    return m_deviceOption;
}

COptionUI* CDeviceOptionUI::SynchroOption() {
    if (m_synchroOption == nullptr) {
        CControlUI* c = Child(L"synchro_device_select");
        m_synchroOption =
            c != nullptr ? static_cast<COptionUI*>(c->GetInterface(L"Option")) : nullptr;
    }
    return m_synchroOption;
}

CControlUI* CDeviceOptionUI::NameLabel() {
    if (m_nameLabel == nullptr) {
        m_nameLabel = Child(L"device_select_name");
    }
    return m_nameLabel;
}

void CDeviceOptionUI::SetDeviceKind(int kind, int subKind) {
    m_kind = kind;
    m_subKind = subKind;
    COptionUI* option = DeviceOption();
    const wchar_t* set = IconSet(kind, subKind);
    if (option == nullptr || set == nullptr) {
        return;
    }
    const CDuiString base = CDuiString(L"common/device_ico/") + set;
    option->SetNormalImage(base + L"_device_normal.png");
    option->SetDisabledImage(base + L"_device_normal.png");
    option->SetSelectedImage(base + L"_device_selected.png");
    option->SetToolTip(CDuiString(set) + L"_device_name_text");
    m_synchroSelectedImage = base + L"_device_synchro_selected.png";
    m_synchroNormalImage = base + L"_device_synchro_normal.png";
    m_selectedImage = base + L"_device_selected.png";
    m_normalImage = base + L"_device_normal.png";
}

void CDeviceOptionUI::SetDeviceName(LPCTSTR text) {
    SetToolTip(text);
    if (CControlUI* label = NameLabel()) {
        label->SetText(text);
        m_fittedName.Empty();
        NeedUpdate();
    }
}

void CDeviceOptionUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (pstrName != nullptr && CDuiString(pstrName).CompareNoCase(L"namesmallfont") == 0) {
        m_nameSmallFont = attr::ParseInt(pstrValue != nullptr ? pstrValue : L"", -1);
        m_fittedName.Empty();
        return;
    }
    CHorizontalLayoutUI::SetAttribute(pstrName, pstrValue);
}

void CDeviceOptionUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CHorizontalLayoutUI::SetPos(rc, bNeedInvalidate);
    FitName();
}

void CDeviceOptionUI::FitName() {
    CControlUI* found = NameLabel();
    auto* label =
        found != nullptr ? static_cast<CLabelUI*>(found->GetInterface(L"Label")) : nullptr;
    if (label == nullptr || GetManager() == nullptr) {
        return;
    }
    if (!m_nameLookTaken) {
        m_nameLookTaken = true;
        m_nameFont = label->GetFont();
        m_nameStyle = label->GetTextStyle();
    }
    const CDuiString text = label->GetText();
    const RECT pad = label->GetTextPadding();
    const SIZE room{label->GetWidth() - pad.left - pad.right,
                    label->GetHeight() - pad.top - pad.bottom};
    if (text.IsEmpty() || room.cx <= 0 || room.cy <= 0) {
        return;
    }
    // The name's length in its font stands for the face: a language whose face differs fits anew.
    const SIZE line = CRenderEngine::GetTextSize(GetManager(), text, m_nameFont, DT_SINGLELINE);
    if (text == m_fittedName && room.cx == m_fittedRoom.cx && room.cy == m_fittedRoom.cy &&
        line.cx == m_fittedLine.cx && line.cy == m_fittedLine.cy) {
        return;
    }
    m_fittedName = text;
    m_fittedRoom = room;
    m_fittedLine = line;
    struct Face {
        int font;
        bool wrapped;
    };
    const int smaller = m_nameSmallFont >= 0 ? m_nameSmallFont : m_nameFont;
    const Face faces[] = {{m_nameFont, false}, {m_nameFont, true}, {smaller, true}};
    Face chosen = faces[2];
    // A face fits when the name is whole in the room and, wrapped, breaks only between its
    // words (at a space or after an underscore), never inside one.
    for (const Face& f : faces) {
        bool fits = false;
        if (f.wrapped) {
            const TTextLines lines =
                CRenderEngine::GetTextLines(GetManager(), text, f.font, DT_WORDBREAK, room.cx);
            fits = !lines.brokenInWord && lines.size.cx <= room.cx && lines.size.cy <= room.cy;
        } else {
            const SIZE size = CRenderEngine::GetTextSize(GetManager(), text, f.font, DT_SINGLELINE);
            fits = size.cx <= room.cx && size.cy <= room.cy;
        }
        if (fits) {
            chosen = f;
            break;
        }
    }
    // Whatever still does not fit ends with an ellipsis; the tooltip holds the whole name.
    UINT style = (m_nameStyle & ~(DT_SINGLELINE | DT_WORDBREAK)) | DT_END_ELLIPSIS;
    style |= chosen.wrapped ? DT_WORDBREAK : DT_SINGLELINE;
    if (label->GetFont() != chosen.font) {
        label->SetFont(chosen.font);
    }
    if (label->GetTextStyle() != style) {
        label->SetTextStyle(style);
    }
}

void CDeviceOptionUI::SetGroup(LPCTSTR name) {
    if (COptionUI* option = DeviceOption()) {
        option->SetGroup(name);
    }
}

void CDeviceOptionUI::BindTab(LPCTSTR tabLayoutName, int index) {
    if (COptionUI* option = DeviceOption()) {
        option->BindTabLayoutName(tabLayoutName);
        option->BindTabIndex(index);
    }
}

LPCTSTR CDeviceOptionUI::GetBindTabName() {
    COptionUI* option = DeviceOption();
    return option != nullptr ? option->GetBindTabLayoutName() : nullptr;
}

int CDeviceOptionUI::GetBindTabIndex() {
    COptionUI* option = DeviceOption();
    return option != nullptr ? option->GetBindTabLayoutIndex() : -1;
}

void CDeviceOptionUI::SetDevicePath(LPCTSTR text, int index) {
    if (text == nullptr) {
        return;
    }
    m_devicePath = text;
    if (index >= 0) {
        m_index = index;
    }
}

void CDeviceOptionUI::SetVisible(bool show) {
    m_shown = show;
    CHorizontalLayoutUI::SetVisible(show);
}

void CDeviceOptionUI::SelectDevice(bool select) {
    if (COptionUI* option = DeviceOption()) {
        option->Selected(select, true);
    }
}

bool CDeviceOptionUI::IsDeviceSelected() {
    COptionUI* option = DeviceOption();
    return option != nullptr && option->IsSelected();
}

void CDeviceOptionUI::ApplyImagePair() {
    COptionUI* option = DeviceOption();
    if (option == nullptr) {
        return;
    }
    if (IsSynchroSelected()) {
        option->SetNormalImage(m_synchroNormalImage);
        option->SetSelectedImage(m_synchroSelectedImage);
    } else {
        option->SetNormalImage(m_normalImage);
        option->SetSelectedImage(m_selectedImage);
    }
}

void CDeviceOptionUI::ShowSynchro(bool show) {
    if (COptionUI* synchro = SynchroOption()) {
        synchro->SetVisible(show);
    }
    ApplyImagePair();
}

void CDeviceOptionUI::SelectSynchro(bool select) {
    if (COptionUI* synchro = SynchroOption()) {
        synchro->Selected(select, true);
    }
    COptionUI* option = DeviceOption();
    if (option == nullptr) {
        return;
    }
    option->SetNormalImage(select ? m_synchroNormalImage : m_normalImage);
    option->SetSelectedImage(select ? m_synchroSelectedImage : m_selectedImage);
}

bool CDeviceOptionUI::IsSynchroSelected() {
    COptionUI* synchro = SynchroOption();
    return synchro != nullptr && synchro->IsSelected();
}

bool CDeviceOptionUI::Activate() {
    if (!CHorizontalLayoutUI::Activate()) {
        return false;
    }
    if (GetManager() != nullptr) {
        GetManager()->SendNotify(this, L"selectchanged");
    }
    return true;
}

void CDeviceOptionUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_TIMER) {
        OnTimer(static_cast<UINT>(event.wParam));
    }
    // The entry only hears the button where no option lies under the mouse. A press and a
    // release both on the entry act as a click on the icon, so the user may pick the device by
    // its name; the icon's own group, look and notifications do the rest.
    if (event.Type == UIEVENT_BUTTONDOWN || event.Type == UIEVENT_DBLCLICK) {
        m_pressed = IsEnabled() && PtInRect(m_rcItem, event.ptMouse);
        return;
    }
    if (event.Type == UIEVENT_BUTTONUP) {
        const bool pressed = m_pressed;
        m_pressed = false;
        if (pressed && PtInRect(m_rcItem, event.ptMouse)) {
            if (COptionUI* option = DeviceOption()) {
                option->Activate();
            }
        }
        return;
    }
    CHorizontalLayoutUI::DoEvent(event);
}

bool CDeviceOptionUI::ChannelOpen() const {
    return m_device != nullptr && m_device->CommandChannel().IsOpen() != 0;
}

bool CDeviceOptionUI::ReceiverMode() const {
    return m_device != nullptr && m_device->CommandChannel().m_bWireless.load() != 0;
}

void CDeviceOptionUI::SendLinkMode(int linked) {
    if (m_device != nullptr && m_device->GetNotifyWindow() != nullptr) {
        msg::SendMessage(m_device->GetNotifyWindow(), WM_DEVICE_LINK_MODE_MSG,
                         static_cast<WPARAM>(m_device->GetTableIndex()), linked);
    }
}

void CDeviceOptionUI::TellLinkChecked(int linked) {
    if (m_device != nullptr && m_device->GetNotifyWindow() != nullptr) {
        msg::PostMessage(m_device->GetNotifyWindow(), WM_DEVICE_LINK_CHECKED_MSG,
                         reinterpret_cast<WPARAM>(m_device), linked);
    }
}

void CDeviceOptionUI::Connect(int first) {
    // A connection may run a modal loop, in which this entry's timers still fire: a second
    // connection is not started while one runs.
    if (m_connecting || m_device == nullptr) {
        return;
    }
    m_connecting = true;
    {
        // The whole connect is one action: however slowly the device answers, it waits on the
        // device for one command time-out in all, and what did not fit fails; the next connect
        // asks again.
        CHidCommandChannel::Operation operation;
        m_device->ConnectDevice(first);
    }
    m_connecting = false;
}

void CDeviceOptionUI::OnTimer(UINT id) {
    Kill(id);
    if (m_device == nullptr) {
        return;
    }
    // Each tick is one action on the UI thread: the link query and the connect that follows it,
    // or a settings read, or a power poll, wait on the device for one command time-out in all.
    // A tick that fires while a message box of another action is open is its own action.
    CHidCommandChannel::Operation operation;
    switch (id) {
        case TIMER_DEVICE_FRAME: {
            if (GetManager() == nullptr) {
                break;
            }
            DeviceOption();
            m_statusControl = m_device->GetSelectPanel();
            if (!ChannelOpen()) {
                m_framesWanted = false;
                m_device->SetFrameRoute(CQuenmarkUSBDevice::FrameRoute::Timer);
                break;
            }
            // Frames run on the UI thread while they can be seen. Unseen, a device whose light
            // thread draws its frames gets them from that thread (when it needs them at all; else
            // the thread rests), so nothing here wakes for them; only a device that needs frames
            // and has no such thread keeps its timer. The entry looks again when the window next
            // paints on screen (a device or page picked, the window shown again).
            const bool seen = PictureShown();
            const bool streams = m_device->StreamsLightFrames();
            const bool ownFrames = m_device->DrawsOwnFrames();
            m_device->SetPreviewShown(seen);
            const auto route = !ownFrames ? CQuenmarkUSBDevice::FrameRoute::Timer
                               : seen     ? CQuenmarkUSBDevice::FrameRoute::UiThread
                                          : CQuenmarkUSBDevice::FrameRoute::LightThread;
            m_device->SetFrameRoute(route);
            if (!seen && (ownFrames || !streams)) {
                GetManager()->SetTimerAtNextPaint(this, TIMER_DEVICE_FRAME);
                break;
            }
            // The picture's keys repaint themselves when their colour changed: a frame that
            // changed nothing repaints nothing.
            m_device->UpdateLightFrame();
            if (m_device == nullptr) {
                return;
            }
            if (!ChannelOpen()) {
                m_framesWanted = false;
                m_device->SetFrameRoute(CQuenmarkUSBDevice::FrameRoute::Timer);
                break;
            }
            if (route == CQuenmarkUSBDevice::FrameRoute::UiThread) {
                // The timer only sends the last frame again (the keep-alive of a stream) and
                // looks now and then.
                m_quietFrames = 0;
                m_lastFrame.clear();
                Arm(TIMER_DEVICE_FRAME, CQuenmarkUSBDevice::kFrameKeepAliveMs);
                break;
            }
            // After a second without a new colour the frames come less often, until the next
            // change brings them back to their rate.
            {
                std::vector<LedColor> leds = m_device->LedColours();
                if (leds == m_lastFrame) {
                    m_quietFrames = std::min(m_quietFrames + 1, kQuietFrames);
                } else {
                    m_quietFrames = 0;
                    m_lastFrame = std::move(leds);
                }
            }
            Arm(TIMER_DEVICE_FRAME, m_quietFrames >= kQuietFrames ? kFrameQuietMs
                                    : ReceiverMode()              ? kFrameReceiverMs
                                                                  : kFrameWiredMs);
            break;
        }
        case TIMER_DEVICE_LINK_CHECK: {
            if (m_connecting) {
                // The running connection arms what follows it.
                return;
            }
            if (ReceiverMode() && ChannelOpen()) {
                // The receiver is asked on the entry's thread: one still looking for its device
                // may take seconds to answer. The answer goes on where this leaves off.
                if (std::function<int()> work = m_device->LinkQueryWork();
                    work && QueryWindow() != nullptr) {
                    AskLink(LinkAsker::Check, std::move(work));
                    return;
                }
                LinkCheckAnswered(m_device->IsWirelessLinked());
                return;
            }
            FirstConnect();
            break;
        }
        case TIMER_DEVICE_SYNC:
            m_device->ReadDeviceSettings();
            break;
        case TIMER_DEVICE_1003:
            m_device->OnTimer1003();
            break;
        case TIMER_DEVICE_1004:
            m_device->OnTimer1004();
            break;
        case TIMER_DEVICE_STATUS:
            if (std::function<bool(DevicePowerInfo&)> work = m_device->PowerReadWork()) {
                AskPower(std::move(work));
                break;
            }
            m_device->QueryPowerStatus();
            if (m_device != nullptr && m_device->IsPowerDisplayed()) {
                Arm(TIMER_DEVICE_STATUS, kPowerPollMs);
            }
            break;
        case TIMER_RECEIVER_WATCH: {
            if (!ReceiverMode()) {
                WatchAnswered(0, m_device->CommandChannel().LinkLossesSeen());
                break;
            }
            if (std::function<int()> work = m_device->LinkQueryWork()) {
                AskLink(LinkAsker::Watch, std::move(work));
                break;
            }
            const int linked = m_device->IsWirelessLinked();
            WatchAnswered(linked, m_device->CommandChannel().LinkLossesSeen());
            break;
        }
        default:
            break;
    }
}

}  // namespace devices
