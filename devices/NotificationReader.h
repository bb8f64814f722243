// The reader of one notification interface of a device: the wired one (the notification channel's
// m_wiredHid, guarded by m_ioLock, open flag m_bOpened) or the receiver's (m_receiverHid, guarded
// by m_auxLock, open flag m_bWireless). One reader per interface, one worker thread per reader.
//
// Open stops a running reader first, opens the interface under its lock and starts the worker
// only when the open succeeded. The worker takes the notification report (report id 3) and no
// other, decodes its 16-bit code with UnpackReport and hands it to the handler on the worker
// thread; handlers only post work to the UI thread or arm timers. Close sets the stop event,
// closes the interface under its lock (which ends a blocked read at once) and waits a bounded
// time; it does that even when the open failed. No thread is ever killed.
//
// Also here: the rule every class shares for code 0x0401 (the device changed its settings
// itself): the entry's settings re-read, after 50 ms for the keyboard and 500 ms for the others.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "link/HidCommandChannel.h"
#include "platform/core/Types.h"
#include "platform/core/Worker.h"

namespace devices {

class CQuenmarkUSBDevice;

class NotificationReader {
public:
    enum class Interface { Wired, Receiver };
    using Handler = std::function<void(WORD code)>;

    static constexpr BYTE kNotificationReportId = 3;
    // A blocked read notices the stop event within one slice even without a close; Close closes
    // the interface, which ends the read at once, so the slice can be long (a reader waiting for
    // a notification wakes once a second).
    static constexpr DWORD kReadSliceMs = 1000;
    static constexpr DWORD kStopBoundMs = 500;

    static constexpr WORD kCodeSettingsChanged = 0x0401;
    static constexpr DWORD kKeyboardSettingsDelayMs = 50;
    static constexpr DWORD kOtherSettingsDelayMs = 500;

    NotificationReader(CHidCommandChannel& channel, Interface which, std::string name);
    ~NotificationReader();
    NotificationReader(const NotificationReader&) = delete;
    NotificationReader& operator=(const NotificationReader&) = delete;

    // True when the interface opened and the worker runs.
    bool Open(LPCTSTR path, Handler handler);
    // Returns true when the worker ended within the bound (or none ran).
    bool Close(DWORD boundMs = kStopBoundMs);
    bool IsOpen() const;
    bool IsRunning() const { return worker_.IsRunning(); }
    // Codes handed to the handler so far.
    unsigned Delivered() const { return state_->delivered.load(); }

    // The shared rule for 0x0401: arms the device's entry timer 1002 after the class's delay
    // (keyboards 50 ms, every other class 500 ms). True when the code was 0x0401.
    static bool HandleSettingsChanged(CQuenmarkUSBDevice& device, WORD code);

private:
    struct State {
        std::atomic<unsigned> delivered{0};
    };
    CHidDevice& Hid();
    CCriticalSection& Lock();
    std::atomic<int>& OpenFlag();

    CHidCommandChannel& channel_;
    Interface which_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
    core::Worker worker_;
};

}  // namespace devices
