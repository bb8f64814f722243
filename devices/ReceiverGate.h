// The link gate of a device reached through its 2.4 GHz receiver, and the framed write that every
// settings, key-table, macro and recoil write of such a device goes through.
//
// Linked: the command channel is open and, in receiver mode, the link query (0xAA) says the
// device behind the receiver answers; wired, the query answers yes without any I/O.
//
// RunFramedWrite sends 0x01, the steps in order and 0x02. In receiver mode the link is asked
// before each of them, and a lost link ends the write at once with 0; a lost link after the 0x01
// asks once more and, should the device be back, still sends the 0x02, so it is not left inside an
// open transaction. A step that fails does not stop the write (the device still gets its 0x02);
// the result is 1 when every command succeeded, else the result of the first one that failed.
#pragma once

#include <functional>
#include <vector>

#include "link/HidCommandChannel.h"

namespace devices {

// 1 for a write that went through; 0 for a closed channel or a lost link; the channel's result of
// the first failed command otherwise.
inline constexpr int kWriteOk = 1;
inline constexpr int kWriteNotLinked = 0;

bool IsLinked(CHidCommandChannel& channel);
bool IsReceiverMode(const CHidCommandChannel& channel);

using WriteStep = std::function<int(CHidCommandChannel&)>;
int RunFramedWrite(CHidCommandChannel& channel, const std::vector<WriteStep>& steps);

}  // namespace devices
