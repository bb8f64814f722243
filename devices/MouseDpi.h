// The mouse's resolution steps: a DPI stage holds a step index, the page shows and takes DPI.
//
// From the device information block: the lowest DPI (bytes 14-15), the DPI per step (byte 11),
// the highest step index (bytes 12-13) and the sensor (bytes 9-10). Most sensors are linear,
// index i showing min + i x step. Sensor 0x3325 is linear up to index 48 and goes on in steps of
// 200 DPI above it.
//
// The shown DPI of every index is kept as a table, so the two directions always agree: a typed
// DPI gives the largest index whose shown DPI is not above it (a DPI below the lowest gives 0,
// one above the highest the highest index), and every shown value gives back its own index.
// Without a step (no information read yet, or a device that reports 0) nothing converts: every
// index shows 0 and every DPI gives index 0.
#pragma once

#include <vector>

#include "link/CommandReport.h"
#include "platform/core/Types.h"

namespace devices {

class MouseDpi {
public:
    static constexpr WORD kSplitSensor = 0x3325;
    static constexpr int kSplitIndex = 48;
    static constexpr int kHighStep = 200;

    MouseDpi() = default;
    explicit MouseDpi(const DeviceInfoBlock& info);
    MouseDpi(WORD sensor, int minDpi, int step, int maxIndex);

    bool CanConvert() const { return !shown_.empty(); }
    // The highest step index (0 when nothing converts).
    int MaxIndex() const;
    // The DPI shown for an index (clamped to 0..MaxIndex); 0 when nothing converts.
    int DpiOf(int index) const;
    // The largest index whose shown DPI is not above dpi, within 0..MaxIndex; 0 when nothing
    // converts.
    int IndexOf(int dpi) const;
    // The DPI of the highest index (0 when nothing converts).
    int HighestDpi() const { return DpiOf(MaxIndex()); }

private:
    std::vector<int> shown_;  // the DPI of each index, rising
};

}  // namespace devices
