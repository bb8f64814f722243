// The 6-byte power record (command 0x1A at offset 0) that the mouse, the mouse pad and the headset
// report, read for the battery indicator and decoded for the program.
//
// Bytes: 0 charge in percent; 1 charge state (0 full or powered, 1 charging, 2 on battery); 2 not
// used; 3 the wireless flag, which the reader sets itself (1 in receiver mode, 0 wired); 4 a status
// value passed on with the power message; 5 the phone type of the mouse pad's charging surface
// (1 iPhone, 2 Samsung, 3 other; anything else none).
#pragma once

#include "link/CommandReport.h"
#include "link/HidCommandChannel.h"

namespace devices {

enum class ChargeState { Powered = 0, Charging = 1, OnBattery = 2, Unknown = 3 };
enum class PhoneType { None = 0, IPhone = 1, Samsung = 2, Other = 3 };

struct PowerState {
    int percent = 0;  // 0-100
    ChargeState charge = ChargeState::Unknown;
    bool wireless = false;
    int status = 0;  // byte 4: the power message's value
    PhoneType phone = PhoneType::None;
};

PowerState DecodePowerRecord(const DevicePowerInfo& record);

// Reads the record when the channel is open and, in receiver mode, the device is linked; sets its
// wireless byte from the channel's mode. 1 with record filled; else 0 or the read's result and
// record untouched.
int ReadPowerRecord(CHidCommandChannel& channel, DevicePowerInfo& record);

}  // namespace devices
