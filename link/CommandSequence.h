// Whether a device sequence (a 0x01, what it frames, a 0x02) that the channel began is still open,
// and what that asks of the next 0x01 and 0x02: a sequence the channel began is always ended by
// it. Once a 0x01 reached the device, the next 0x02 is written even when the action it belongs to
// has no time left or the device let a command of it go unanswered. A 0x01 that reached the
// device but got no answer may have begun a sequence: it is ended at once. An end that could not
// be written (the interface closed, the receiver's link down), or that the receiver answered
// for its device out of reach, goes before the same owner's next 0x01, unless the device went
// away meanwhile. Kept apart from the channel's I/O so that the
// model tests run the same rule.
#pragma once

#include <cstdint>
#include <mutex>

namespace cmd {

class CommandSequence {
public:
    // Who began a sequence: a thread in one message loop (a loop nested in it may begin one of
    // its own meanwhile, which leaves the interrupted one alone).
    using Owner = std::uint64_t;

    // Before owner's 0x01: whether the end of its earlier sequence must be written first.
    bool EndOwedBefore(Owner owner) const;
    // owner's 0x01 was asked: written tells whether it reached the device, result how it was
    // answered (a command result). Whether its end must be written at once (unanswered).
    bool Began(Owner owner, bool written, int result);
    // Whether the next 0x02 must be written whatever its action has left.
    bool MustEnd() const;
    // A 0x02 was asked; written tells whether it reached the interface, result how it was
    // answered: one the receiver answered out of reach did not reach the device.
    void Ended(bool written, int result);
    // The device went away: nothing it began is open when it comes back.
    void DeviceGone();

private:
    mutable std::mutex mutex_;
    bool open_ = false;
    Owner owner_ = 0;
};

}  // namespace cmd
