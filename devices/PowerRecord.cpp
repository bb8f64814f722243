/*
 * Reads the device's power record and decodes it into a PowerState. ReadPowerRecord fills the
 * caller's record only on success, and DecodePowerRecord maps raw bytes onto bounded values.
 */
#include "devices/PowerRecord.h"

#include <algorithm>

#include "devices/ReceiverGate.h"

namespace devices {

PowerState DecodePowerRecord(const DevicePowerInfo& record) {
    PowerState s;
    // A charge reported above 100 shows as 100.
    s.percent = std::min<int>(record.battery, 100);
    s.charge = record.chargeState <= 2 ? static_cast<ChargeState>(record.chargeState)
                                       : ChargeState::Unknown;
    s.wireless = record.wireless != 0;
    s.status = record.status;
    // Phone codes outside 1-3 become None.
    s.phone = record.phoneType >= 1 && record.phoneType <= 3
                  ? static_cast<PhoneType>(record.phoneType)
                  : PhoneType::None;
    return s;
}

int ReadPowerRecord(CHidCommandChannel& channel, DevicePowerInfo& record) {
    if (!IsLinked(channel)) {
        return kWriteNotLinked;
    }
    DevicePowerInfo read{};
    const int result = channel.ReadPowerStatus(reinterpret_cast<BYTE*>(&read), sizeof read, 0);
    if (result != cmd::kResultOk) {
        return result;
    }
    // The wireless byte is taken from the channel's mode, not from what the device sent.
    read.wireless = IsReceiverMode(channel) ? 1 : 0;
    record = read;
    return cmd::kResultOk;
}

}  // namespace devices
