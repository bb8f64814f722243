#include "devices/ReceiverGate.h"

#include "link/CommandReport.h"

namespace devices {

bool IsReceiverMode(const CHidCommandChannel& channel) {
    return channel.m_bWireless.load() != 0;
}

bool IsLinked(CHidCommandChannel& channel) {
    if (!channel.IsOpen()) {
        return false;
    }
    return !IsReceiverMode(channel) || channel.QueryLinkStatus();
}

int RunFramedWrite(CHidCommandChannel& channel, const std::vector<WriteStep>& steps) {
    if (!IsLinked(channel)) {
        return kWriteNotLinked;
    }
    int result = kWriteOk;
    auto note = [&result](int r) {
        if (result == kWriteOk && r != cmd::kResultOk) {
            result = r;
        }
    };
    // After the 0x01 a lost link gets one more question: a device that is back (the link drops
    // for a moment now and then) is not left inside an open transaction.
    auto abandon = [&channel] {
        if (channel.IsOpen() && channel.QueryLinkStatus()) {
            channel.EndTransaction(1);
        }
        return kWriteNotLinked;
    };
    note(channel.BeginTransaction());
    for (const WriteStep& step : steps) {
        if (!IsLinked(channel)) {
            return abandon();
        }
        note(step(channel));
    }
    if (!IsLinked(channel)) {
        return abandon();
    }
    note(channel.EndTransaction(1));
    return result;
}

}  // namespace devices
