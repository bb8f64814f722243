// The two notification readers of a device that is reached by cable or through its receiver: each
// is made on first use over the device's notification channel, then opened, closed and asked by
// the interface kind the device table gives it (any other kind does nothing and is never open).
// The handler learns which of the two a code came through. Reset ends both readers; the device
// calls it before the object the handlers report to goes.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "devices/NotificationReader.h"
#include "platform/core/DuiString.h"

namespace devices {

class NotifyReaderPair {
public:
    using CodeHandler = std::function<void(WORD code, bool viaReceiver)>;

    NotifyReaderPair(CHidCommandChannel& channel, int wiredKind, int receiverKind,
                     std::string wiredName, std::string receiverName);

    // A running reader of that kind is stopped before the interface is opened again.
    void Open(const CDuiString& path, int kind, CodeHandler onCode);
    void Close(int kind);
    bool IsOpen(int kind) const;
    void Reset();
    // Codes both readers handed on so far (NotificationReader::Delivered).
    unsigned Delivered() const;

private:
    NotificationReader* Reader(int kind);

    CHidCommandChannel& channel_;
    const int wiredKind_;
    const int receiverKind_;
    const std::string wiredName_;
    const std::string receiverName_;
    std::unique_ptr<NotificationReader> wired_;
    std::unique_ptr<NotificationReader> receiver_;
};

}  // namespace devices
