// Opening and closing a device's command collections, the one rule the main window's arrival,
// removal and link switch use (and the device tests' stand-in window with them): every open and
// close of the command channel's wired or receiver interface happens under the channel's I/O
// lock, so a transfer on another thread never meets a half-opened interface. A periodic question
// in flight (the link watch, the power poll) gives way to them at once instead of holding the lock
// until its device answers.
#pragma once

#include "devices/QuenmarkUSBDevice.h"
#include "platform/core/DuiString.h"
#include "tables/DeviceTables.h"

namespace devices {

// Opens the command collection at path on the channel's receiver (receiver) or wired interface,
// read and write, shared. On success the channel is marked open, gets its link mode (2 receiver,
// 1 wired; left as it is without setLinkMode, for the devices that have one link only) and the
// device is given its key record again. False when the open failed (the channel's flags then
// stay as they were).
bool OpenCommandInterface(CQuenmarkUSBDevice& device, const CDuiString& path, bool receiver,
                          const HidInterfaceRecord& key, bool setLinkMode = true);

// Marks the channel closed and closes both of its interfaces: the device went away, and owes
// nothing any more.
void CloseCommandInterfaces(CQuenmarkUSBDevice& device);

// Closes one of the channel's interfaces (one that went away, and owes nothing any more) without
// touching its flags.
void CloseCommandInterface(CQuenmarkUSBDevice& device, bool receiver);

// Moves the command channel to the receiver (toReceiver) or to the cable: closes the target
// interface and opens it at path (what it owed stays owed); when closeOther, the interface it
// leaves is closed too (its device went away: it owes nothing any more). On success the channel is
// open in the target's mode; on failure it stays closed (the open flag cleared) and false is
// returned.
bool SwitchCommandInterface(CQuenmarkUSBDevice& device, const CDuiString& path, bool toReceiver,
                            bool closeOther);

}  // namespace devices
