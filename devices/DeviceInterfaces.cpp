/*
 * Opens, closes and switches a device's wired or receiver HID command interface. Every function
 * constructs a Preempt on the channel first and then takes its I/O lock, so a question already in
 * flight gives way instead of making these calls wait behind it. The channel's m_bOpened flag is
 * set only once an open succeeds. The link mode is 2 for the receiver and 1 for the wired
 * interface.
 */
#include "devices/DeviceInterfaces.h"

#include "platform/core/CriticalSection.h"

namespace devices {

bool OpenCommandInterface(CQuenmarkUSBDevice& device, const CDuiString& path, bool receiver,
                          const HidInterfaceRecord& key, bool setLinkMode) {
    CHidCommandChannel& ch = device.CommandChannel();
    CHidCommandChannel::Preempt preempt(&ch);
    CSingleLock lock(&ch.m_ioLock);
    CHidDevice& hid = receiver ? ch.m_receiverHid : ch.m_wiredHid;
    if (!hid.Open(path.GetData(), TRUE, TRUE, TRUE, FALSE)) {
        return false;
    }
    // This is reached only when Open succeeds. On failure the function has already returned, and
    // the flag and link mode stay as they were.
    ch.m_bOpened = 1;
    if (setLinkMode) {
        ch.SetLinkMode(receiver ? 2 : 1);
    }
    device.SetDeviceInfo(key);
    return true;
}

void CloseCommandInterfaces(CQuenmarkUSBDevice& device) {
    CHidCommandChannel& ch = device.CommandChannel();
    ch.m_bOpened = 0;
    CHidCommandChannel::Preempt preempt(&ch);
    CSingleLock lock(&ch.m_ioLock);
    ch.CloseInterface(false, CHidCommandChannel::Closing::Gone);
    ch.CloseInterface(true, CHidCommandChannel::Closing::Gone);
    ch.DeviceRemoved();
}

void CloseCommandInterface(CQuenmarkUSBDevice& device, bool receiver) {
    CHidCommandChannel& ch = device.CommandChannel();
    CHidCommandChannel::Preempt preempt(&ch);
    CSingleLock lock(&ch.m_ioLock);
    ch.CloseInterface(receiver, CHidCommandChannel::Closing::Gone);
}

bool SwitchCommandInterface(CQuenmarkUSBDevice& device, const CDuiString& path, bool toReceiver,
                            bool closeOther) {
    CHidCommandChannel& ch = device.CommandChannel();
    bool opened = false;
    {
        CHidCommandChannel::Preempt preempt(&ch);
        CSingleLock lock(&ch.m_ioLock);
        // The flag is cleared under the lock before any interface is touched. If the open fails,
        // the flag stays 0.
        ch.m_bOpened = 0;
        CHidDevice& target = toReceiver ? ch.m_receiverHid : ch.m_wiredHid;
        // The target is closed with the default closing kind. Only the interface being left is
        // closed as Gone.
        ch.CloseInterface(toReceiver);
        if (closeOther) {
            ch.CloseInterface(!toReceiver, CHidCommandChannel::Closing::Gone);
        }
        opened = target.Open(path.GetData(), TRUE, TRUE, TRUE, FALSE) != FALSE;
        if (opened) {
            ch.m_bOpened = 1;
            ch.SetLinkMode(toReceiver ? 2 : 1);
        }
    }
    return opened;
}

}  // namespace devices
