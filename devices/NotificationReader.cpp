/*
 * Runs a worker thread that reads input reports from one of the channel's two HID interfaces,
 * keeps only the notification report and hands its code to a handler. The three accessors pick the
 * device, lock and open flag from which_, so the other methods work the same for either interface.
 * Open, Close and the worker share that lock and flag: Close clears the flag and closes the device
 * under the lock, and the worker checks both under the same lock before each read and before
 * unpacking. The delivered count sits in a shared State that the worker holds its own reference
 * to.
 */
#include "devices/NotificationReader.h"

#include <chrono>
#include <vector>

#include "devices/QuenmarkUSBDevice.h"

namespace devices {

NotificationReader::NotificationReader(CHidCommandChannel& channel, Interface which,
                                       std::string name)
    : channel_(channel), which_(which), worker_(std::move(name)) {}

NotificationReader::~NotificationReader() {
    Close();
}

CHidDevice& NotificationReader::Hid() {
    return which_ == Interface::Wired ? channel_.m_wiredHid : channel_.m_receiverHid;
}

CCriticalSection& NotificationReader::Lock() {
    return which_ == Interface::Wired ? channel_.m_ioLock : channel_.m_auxLock;
}

std::atomic<int>& NotificationReader::OpenFlag() {
    return which_ == Interface::Wired ? channel_.m_bOpened : channel_.m_bWireless;
}

bool NotificationReader::IsOpen() const {
    // Reads the flag directly, since OpenFlag is not const.
    return (which_ == Interface::Wired ? channel_.m_bOpened : channel_.m_bWireless).load() != 0;
}

bool NotificationReader::Open(LPCTSTR path, Handler handler) {
    // Closing first means a second Open never leaves two workers on one interface.
    Close();
    bool opened = false;
    {
        CSingleLock lock(&Lock());
        opened = path != nullptr && Hid().Open(path, TRUE, TRUE, TRUE, FALSE) != FALSE;
        // The flag follows the result, so a failed open leaves it 0 and the worker is never
        // started.
        OpenFlag() = opened ? 1 : 0;
    }
    if (!opened) {
        return false;
    }
    // The worker reaches the interface through the channel, which outlives it: Close and the
    // destructor end it before the channel goes, and a close ends its read at once.
    CHidDevice* hid = &Hid();
    CCriticalSection* guard = &Lock();
    std::atomic<int>* flag = &OpenFlag();
    std::shared_ptr<State> state = state_;
    return worker_.Start(
        [hid, guard, flag, state, handler = std::move(handler)](core::Event& stop) {
            std::vector<BYTE> buffer;
            while (!stop.IsSet()) {
                DWORD length = 0;
                {
                    CSingleLock lock(guard);
                    if (flag->load() == 0 || !hid->IsOpen()) {
                        break;
                    }
                    // The length is taken under the lock after the open check, so it comes from an
                    // interface that was open at that moment; a length of 0 ends the reader.
                    length = hid->m_caps.InputReportByteLength;
                }
                if (length == 0) {
                    break;
                }
                buffer.assign(length, 0);
                DWORD got = 0;
                const auto began = std::chrono::steady_clock::now();
                if (!hid->ReadReport(buffer.data(), length, &got, kReadSliceMs)) {
                    const auto took = std::chrono::steady_clock::now() - began;
                    // Example: with the 1000 ms slice, a failure after less than 500 ms ends the
                    // reader; one after 500 ms or more counts as a slice that ran out, and reading
                    // goes on.
                    if (!hid->IsOpen() || took < std::chrono::milliseconds(kReadSliceMs / 2)) {
                        // Closed, unplugged or failing: a read that fails at once ends the reader
                        // rather than spinning; opening the interface again starts a new one.
                        break;
                    }
                    continue;  // a slice ran out: look at the stop event again
                }
                // Empty reads, other report ids and reads that finish after a stop request are
                // dropped without being decoded.
                if (got == 0 || buffer[0] != kNotificationReportId || stop.IsSet()) {
                    continue;
                }
                WORD code = 0;
                bool decoded = false;
                {
                    // Unpacking uses the interface's input items and preparsed data, so it is done
                    // under the lock and only while the flag is still set.
                    CSingleLock lock(guard);
                    if (flag->load() != 0 && hid->m_pInputItems != nullptr &&
                        CHidDevice::UnpackReport(buffer.data(), static_cast<USHORT>(got),
                                                 HidP_Input, hid->m_pInputItems, hid->m_nInputItems,
                                                 hid->m_pPreparsedData)) {
                        // The first data item of report 3 gives the code: its first button usage,
                        // or its value cut to 16 bits.
                        for (ULONG i = 0; i < hid->m_nInputItems && !decoded; ++i) {
                            const HidDataItem& item = hid->m_pInputItems[i];
                            if (item.ReportID != kNotificationReportId || !item.IsDataSet) {
                                continue;
                            }
                            if (item.IsButtonData) {
                                if (item.ButtonData.Usages != nullptr &&
                                    item.ButtonData.MaxUsageLength > 0) {
                                    code = item.ButtonData.Usages[0];
                                    decoded = true;
                                }
                            } else {
                                code = static_cast<WORD>(item.ValueData.Value);
                                decoded = true;
                            }
                        }
                    }
                }
                // A code of 0 is neither handed on nor counted.
                if (decoded && code != 0) {
                    if (handler) {
                        handler(code);
                    }
                    // Counted once handled, so a caller that waits on the count sees the
                    // handler's effects.
                    state->delivered.fetch_add(1);
                }
            }
        });
}

bool NotificationReader::Close(DWORD boundMs) {
    // Setting the stop event before closing lets a worker that is between reads stop at its next
    // loop check.
    if (std::shared_ptr<core::Event> stop = worker_.StopEvent()) {
        stop->Set();
    }
    {
        CSingleLock lock(&Lock());
        // The close runs when either the flag or the device still says open, so an interface left
        // open with the flag cleared is closed too.
        if (OpenFlag().load() != 0 || Hid().IsOpen()) {
            OpenFlag() = 0;
            Hid().Close();
        }
    }
    return worker_.Stop(boundMs);
}

bool NotificationReader::HandleSettingsChanged(CQuenmarkUSBDevice& device, WORD code) {
    if (code != kCodeSettingsChanged) {
        return false;
    }
    const int type = device.GetDeviceType();
    // Only the keyboard and keyboard-receiver types take the 50 ms delay; every other type,
    // including one not recognised, takes 500 ms.
    const bool keyboard = type == HidKindKeyboard || type == HidKindKeyboardReceiver;
    device.RequestSettingsRead(keyboard ? kKeyboardSettingsDelayMs : kOtherSettingsDelayMs);
    return true;
}

}  // namespace devices
