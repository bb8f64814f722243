// Whether a device holds the profile applied to it. A profile switch writes the new profile's
// parts one after the other; cut short (the device pulled or out of reach, a refusal, the program
// killed), it leaves the device holding any mix of the old profile and the new one. Whatever the
// program then reads from the device (its key table, its settings block, its custom colours) is
// not the new profile's and must not be stored into it.
//
// So a switch marks the profile it goes to in its file before the selection names it and before
// anything is sent ("KeysUnknown": 2, CBasicProfiledata::DeviceHolds::Unknown), and the mark goes
// only once the device took the whole profile. While it is there the device's owner reads nothing
// into the profile, and the device's next connection writes the profile whole first: after a
// replug, a link-up, or a new start of a program ended any way at all, even killed.
//
// The mark belongs to the device as much as to the profile: a profile loaded over a device whose
// state is unknown (the defaults restored, another profile applied) is marked too, in its file at
// once. Everything runs on the UI thread.
#pragma once

#include <utility>

#include "link/Profiledata.h"
#include "platform/core/DuiString.h"

namespace devices {

class ProfileHold {
public:
    // Marks the profile file at path (its "Device" entry `index`, the factory profile's entry when
    // it has none) before a switch to it sends anything. False when the file could not be
    // written.
    static bool MarkFile(const CDuiString& path, const CDuiString& factoryPath, int index);

    // A switch is about to send the device another profile: what it holds is unknown from now on.
    void Mark() {
        unknown_ = true;
        told_ = false;
    }
    // A profile document was loaded: what the device holds is unknown when the document says so,
    // and stays unknown when it was; the document then says so too, in its file at once.
    void Load(CBasicProfiledata& profile);
    // The profile's parts were written: whole, the device holds the profile (the mark leaves the
    // document and its file); otherwise it may hold any part of it, and the mark stays.
    void Written(bool whole, CBasicProfiledata& profile);
    // Whether the device may hold something other than its profile.
    bool Unknown() const { return unknown_; }
    // A connection could not give the device its profile: true the first time since the device
    // last held a profile or a switch began, so the user is told once, not at every connection.
    bool TellFailure() { return !std::exchange(told_, true); }

private:
    bool unknown_ = false;
    bool told_ = false;
};

}  // namespace devices
