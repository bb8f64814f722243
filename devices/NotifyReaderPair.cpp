/*
 * Holds up to two notification readers for one channel, each created on first use and picked by a
 * device kind number: wiredKind_ selects the wired interface and receiverKind_ the receiver's.
 * Open wraps the caller's handler so each code arrives with a flag telling whether it came through
 * the receiver. Delivered sums the counts of both readers.
 */
#include "devices/NotifyReaderPair.h"

#include <utility>

namespace devices {

NotifyReaderPair::NotifyReaderPair(CHidCommandChannel& channel, int wiredKind, int receiverKind,
                                   std::string wiredName, std::string receiverName)
    : channel_(channel),
      wiredKind_(wiredKind),
      receiverKind_(receiverKind),
      wiredName_(std::move(wiredName)),
      receiverName_(std::move(receiverName)) {}

NotificationReader* NotifyReaderPair::Reader(int kind) {
    const bool viaReceiver = kind == receiverKind_;
    // Any other kind gets no reader, so Open, Close and IsOpen do nothing for it.
    if (kind != wiredKind_ && !viaReceiver) {
        return nullptr;
    }
    std::unique_ptr<NotificationReader>& slot = viaReceiver ? receiver_ : wired_;
    // Made once and then reused, so its thread name is fixed by the constructor's arguments.
    if (!slot) {
        slot = std::make_unique<NotificationReader>(channel_,
                                                    viaReceiver
                                                        ? NotificationReader::Interface::Receiver
                                                        : NotificationReader::Interface::Wired,
                                                    viaReceiver ? receiverName_ : wiredName_);
    }
    return slot.get();
}

void NotifyReaderPair::Open(const CDuiString& path, int kind, CodeHandler onCode) {
    NotificationReader* reader = Reader(kind);
    if (reader == nullptr) {
        return;
    }
    const bool viaReceiver = kind == receiverKind_;
    // Open's result is not returned; IsOpen tells whether the interface opened.
    reader->Open(
        path, [onCode = std::move(onCode), viaReceiver](WORD code) { onCode(code, viaReceiver); });
}

void NotifyReaderPair::Close(int kind) {
    if (kind == wiredKind_ && wired_) {
        // Close keeps the reader object, so a later Open reuses it and its delivered count goes on
        // from where it was.
        wired_->Close();
    } else if (kind == receiverKind_ && receiver_) {
        receiver_->Close();
    }
}

bool NotifyReaderPair::IsOpen(int kind) const {
    const std::unique_ptr<NotificationReader>* reader = kind == wiredKind_      ? &wired_
                                                        : kind == receiverKind_ ? &receiver_
                                                                                : nullptr;
    return reader != nullptr && *reader && (*reader)->IsOpen();
}

unsigned NotifyReaderPair::Delivered() const {
    return (wired_ ? wired_->Delivered() : 0) + (receiver_ ? receiver_->Delivered() : 0);
}

void NotifyReaderPair::Reset() {
    // Destroying a reader runs its destructor, which closes its interface and ends its worker; the
    // count begins again at 0 with the next reader made.
    wired_.reset();
    receiver_.reset();
}

}  // namespace devices
