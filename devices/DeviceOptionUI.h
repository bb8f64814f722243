// The device bar's entry of one device: the selectable device icon ("device_select", bound to the
// device's page), the synchronised-lighting mark ("synchro_device_select") and the name label
// ("device_select_name"), found below the entry on first use. A click on the entry outside the
// two options (on the name, say) is a click on the icon: the whole entry selects its device.
// The name is shown whole where it can be: on one line in the label's own font, else wrapped onto
// the label's lines, else wrapped in the smaller face the entry names ("namesmallfont"); only a
// name too long even for that is cut with an ellipsis. The entry's tooltip always holds the whole
// name, so two devices whose names differ only at the end can be told apart.
//
// The entry is also the device's clock on the UI thread. Its timers drive the device through the
// device interface: 1000 the light frame, while the command channel is open and the device's
// picture can be seen or the device takes its frames from the program. While the picture is
// seen, a device whose light thread runs asks for each frame when the thread has drawn it
// (CQuenmarkUSBDevice::RequestFrame), and the timer only comes once a second (the keep-alive of
// a stream); any other device gets its frames every 10 ms wired, 20 ms through the receiver
// (after a second without a new colour every 50 ms until the next change). When nobody sees the
// picture, a light thread sends the frames of a device that takes them itself (the frame route,
// CQuenmarkUSBDevice::SetFrameRoute) and rests for a device that needs none; the entry then
// looks again at the window's next paint on screen (a device or page picked, the window shown or
// restored). Only a device that takes frames and has no light thread keeps its timer unseen.
// 1001 the link check and first connection, 1002 the settings re-read after a notification, 1003
// and 1004 handed to the device (nothing arms them), 1005 the power poll every 5 s while the
// device shows its power, 1007 the receiver link watch once a second. Each handler first kills
// its own timer; re-arming is explicit.
// Each tick is one action on the device's command channel (CHidCommandChannel::Operation): however
// slowly the device answers, a tick waits on it for one command time-out in all.
// The link check's question to a receiver, the receiver link watch and the power poll ask their
// question on the entry's own thread (DeviceQueryThread) when it needs an exchange, so a device
// that answers slowly never holds the window; the answer comes back to the UI thread, which does
// with it what the tick did, and only then arms the next tick: one question at a time, the
// watch's pace slowing with the device's. These questions give way to every other exchange of
// the device (CHidCommandChannel::Background): what the user does never waits for them, and a
// question that gave way is asked again later.
// An answer that comes after the device was changed or the entry went is dropped.
// The watch connects the device when it finds it linked after it was not, and also when another
// exchange found it out of reach meanwhile (CHidCommandChannel::LinkLossesSeen) while it lacks its
// profile: a device back in reach after a switch it did not take is given the profile whole,
// however short its absence and whoever's question saw it.
// Each entry keeps its own first-link flag; one connection runs at a time (a device may run a modal
// loop while it connects); every timer is killed when the device is detached or the entry goes
// away.
// The link check tells the main window when it has a receiver's answer (DeviceMessages.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "devices/DeviceQueryThread.h"
#include "link/CommandReport.h"
#include "link/ProfileRecords.h"
#include "platform/ui/UIlib.h"

class CHidCommandChannel;

namespace devices {

class CQuenmarkUSBDevice;

class CDeviceOptionUI : public DuiLib::CHorizontalLayoutUI {
public:
    CDeviceOptionUI();
    ~CDeviceOptionUI() override;

    static DuiLib::CControlUI* CreateControl();
    LPCTSTR GetClass() const override { return L"DeviceOption"; }
    LPVOID GetInterface(LPCTSTR pstrName) override;

    // A non-null device gets the entry (CQuenmarkUSBDevice::SetDeviceOption). Changing or
    // removing the device kills the entry's timers.
    void SetDevice(CQuenmarkUSBDevice* device);
    CQuenmarkUSBDevice* GetDevice() const { return m_device; }
    void SetStatusControl(DuiLib::CControlUI* control) { m_statusControl = control; }
    DuiLib::CControlUI* GetStatusControl() const { return m_statusControl; }

    // Timer 1001 in 500 ms.
    void StartLinkCheck();
    // The frames start again at once (the window became active, say) when the device is
    // connected; they stop by themselves when nothing needs them.
    void ResumeFrames();
    // The device's picture can be seen: its entry is selected, its page shown, the window active
    // and on screen. The frame timer tells the device (CQuenmarkUSBDevice::SetPreviewShown).
    bool PictureShown();
    // Timer 1007 after delayMs, only while the device's command channel is open.
    void StartReceiverCheck(UINT delayMs);
    // The power read after a switch to the receiver, on the entry's thread: the link is asked up
    // to tries times, pauseMs apart, until the device answers linked, then the power record is
    // read (and shown, as the poll shows it). False, and nothing asked, when the device reads no
    // power or the entry has no window: the caller reads it itself.
    bool AskPowerAfterLink(int tries, DWORD pauseMs);

    // Icon set by kind: 1 "kb", 2 "ms", 3 "hard_mp" (sub-kind 0) or "soft_mp" (1), 4 and 7 "hd",
    // 5 "hub", else "unknow"; a pad of another sub-kind keeps its images.
    void SetDeviceKind(int kind, int subKind);
    int GetDeviceKind() const { return m_kind; }
    int GetDeviceSubKind() const { return m_subKind; }
    // The name label's text and the entry's tooltip.
    void SetDeviceName(LPCTSTR text);
    void SetGroup(LPCTSTR name);
    void BindTab(LPCTSTR tabLayoutName, int index);
    // Null without the option.
    LPCTSTR GetBindTabName();
    // -1 without the option.
    int GetBindTabIndex();
    // With a text: stores it, and the index when it is not negative. A null text changes nothing.
    void SetDevicePath(LPCTSTR text, int index);
    const CDuiString& GetDevicePath() const { return m_devicePath; }
    int GetDeviceIndex() const { return m_index; }

    void SetVisible(bool show = true) override;
    bool IsShown() const { return m_shown; }
    // The layout, then the name fitted to the room its label got.
    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    // "namesmallfont": the font of a name too long for the label's own; the rest is the layout's.
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void SelectDevice(bool select);
    bool IsDeviceSelected();
    void ShowSynchro(bool show);
    void SelectSynchro(bool select);
    bool IsSynchroSelected();

    // The current images of the device option (for tests and the screenshots).
    const CDuiString& GetNormalImageName() const { return m_normalImage; }
    const CDuiString& GetSelectedImageName() const { return m_selectedImage; }
    bool HasSeenLink() const { return m_firstLink != 0; }
    // Questions of the watch and the poll, of every entry, whose answers the UI thread has not
    // taken yet (UI thread): a test on the virtual clock waits for them as the loop would.
    static int AnswersAwaited();

    bool Activate() override;
    void DoEvent(DuiLib::TEventUI& event) override;
    void OnTimer(UINT id);

    static constexpr UINT kLinkCheckDelayMs = 500;
    static constexpr UINT kFrameWiredMs = 10;
    static constexpr UINT kFrameReceiverMs = 20;
    // After this many frames without a new colour (a second at the wired rate), the frames come
    // every kFrameQuietMs until the next change.
    static constexpr int kQuietFrames = 100;
    static constexpr UINT kFrameQuietMs = 50;
    static constexpr UINT kPowerPollMs = 5000;
    static constexpr UINT kUnlinkedRetryMs = 3000;
    static constexpr UINT kReceiverWatchMs = 1000;
    static constexpr UINT kReceiverFirstWatchMs = 2000;

private:
    DuiLib::COptionUI* DeviceOption();
    DuiLib::COptionUI* SynchroOption();
    DuiLib::CControlUI* NameLabel();
    DuiLib::CControlUI* Child(const wchar_t* name);
    bool ChannelOpen() const;
    bool ReceiverMode() const;
    void SendLinkMode(int linked);
    // Posts WM_DEVICE_LINK_CHECKED_MSG: the link check has the receiver's answer.
    void TellLinkChecked(int linked);
    void Connect(int first);
    void ApplyImagePair();
    void FitName();
    void Arm(UINT id, UINT delayMs);
    void Kill(UINT id);
    void KillAllTimers();
    // Who waits for the link question's answer.
    enum class LinkAsker : unsigned { Check = 1, Watch = 2 };
    // A link answer: the question gave way to another exchange and was not asked.
    static constexpr int kLinkUnasked = -1;
    // The window the answers are posted to; null without one (the questions are then asked on
    // the UI thread).
    HWND QueryWindow();
    // The link check's tick with the link query's answer: hides the entry and asks again later
    // while the device is not linked, else connects (FirstConnect).
    void LinkCheckAnswered(int linked);
    // The first connection and what it starts: the frames, the power poll, the receiver watch.
    void FirstConnect();
    // The watch's tick with the link query's answer (ignored when the device is wired by then).
    // losses: the channel's count of out-of-reach answers as of the answer.
    void WatchAnswered(int linked, std::uint32_t losses);
    // A link answer, handed to whoever asked for it.
    void LinkAnswered(int linked, std::uint32_t losses);
    // The power poll's answer: a record read is shown; the next poll is armed.
    void PowerAnswered(bool read, const DevicePowerInfo& record);
    void AskLink(LinkAsker asker, std::function<int()> work);
    void AskPower(std::function<bool(DevicePowerInfo&)> work);
    // Gives every question in flight its end at once, waits for it and drops every answer still
    // to come.
    void StopQueries();

    DuiLib::CControlUI* m_statusControl = nullptr;
    CQuenmarkUSBDevice* m_device = nullptr;
    DuiLib::COptionUI* m_synchroOption = nullptr;
    DuiLib::COptionUI* m_deviceOption = nullptr;
    DuiLib::CControlUI* m_nameLabel = nullptr;
    int m_kind = 0;
    int m_subKind = 0;
    CDuiString m_synchroSelectedImage = L"common/device_ico/unknow_device_synchro_selected.png";
    CDuiString m_synchroNormalImage = L"common/device_ico/unknow_device_synchro_normal.png";
    CDuiString m_selectedImage = L"common/device_ico/unknow_device_selected.png";
    CDuiString m_normalImage = L"common/device_ico/unknow_device_normal.png";
    CDuiString m_devicePath;
    int m_index = -1;
    bool m_shown = true;
    int m_firstLink = 0;
    // The channel's count of answers that found the device out of reach, as the receiver's watch
    // last looked at it.
    std::uint32_t m_watchedLinkLosses = 0;
    bool m_connecting = false;
    bool m_framesWanted = false;  // the device was connected: the frame timer belongs to it
    std::vector<LedColor> m_lastFrame;
    int m_quietFrames = 0;
    bool m_pressed = false;  // the left button went down on the entry itself
    int m_nameSmallFont = -1;
    // The name label's font and text style as the skin gave them, taken on the first fit.
    bool m_nameLookTaken = false;
    int m_nameFont = -1;
    UINT m_nameStyle = 0;
    // What the last fit was made for: text, room and the text's line in the name's font (pixels).
    CDuiString m_fittedName;
    SIZE m_fittedRoom{};
    SIZE m_fittedLine{};
    // Answers posted to the UI thread find the entry through it; it goes with the entry.
    std::shared_ptr<CDeviceOptionUI*> m_life = std::make_shared<CDeviceOptionUI*>(this);
    // Counts the device changes: an answer asked for an earlier device is dropped.
    unsigned m_queryRound = 0;
    int m_awaiting = 0;           // questions asked whose answers have not come back
    unsigned m_linkAskedFor = 0;  // LinkAsker bits waiting for the link question's answer
    // The channel the questions use (the device's, alive until they are stopped).
    CHidCommandChannel* m_queryChannel = nullptr;
    // Last member: stopped first as the entry goes.
    DeviceQueryThread m_queries;
};

}  // namespace devices
