/*
 * Builds the table of shown DPI for every step index once, at construction, and answers both
 * conversions from that table alone, so an empty table makes every answer 0 and MaxIndex 0.
 */
#include "devices/MouseDpi.h"

#include <algorithm>

namespace devices {

MouseDpi::MouseDpi(const DeviceInfoBlock& info)
    : MouseDpi(info.SensorId(), info.MinDpi(), info.DpiStep(), info.DpiSteps()) {}

MouseDpi::MouseDpi(WORD sensor, int minDpi, int step, int maxIndex) {
    if (step <= 0 || maxIndex < 0) {
        return;
    }
    shown_.resize(static_cast<std::size_t>(maxIndex) + 1);
    for (int i = 0; i <= maxIndex; ++i) {
        int dpi = minDpi + i * step;
        // Example: min 100, step 50, sensor 0x3325, index 50 gives 100 + 48 x 50 + 2 x 200 = 2900
        // rather than the linear 2600; each value stays above the one before, which IndexOf's
        // binary search needs.
        if (sensor == kSplitSensor && i > kSplitIndex) {
            dpi = minDpi + kSplitIndex * step + (i - kSplitIndex) * kHighStep;
        }
        shown_[static_cast<std::size_t>(i)] = dpi;
    }
}

int MouseDpi::MaxIndex() const {
    return shown_.empty() ? 0 : static_cast<int>(shown_.size()) - 1;
}

int MouseDpi::DpiOf(int index) const {
    if (shown_.empty()) {
        return 0;
    }
    return shown_[static_cast<std::size_t>(std::clamp(index, 0, MaxIndex()))];
}

int MouseDpi::IndexOf(int dpi) const {
    if (shown_.empty()) {
        return 0;
    }
    // The first index showing more than dpi; the one before it is the answer.
    const auto above = std::upper_bound(shown_.begin(), shown_.end(), dpi);
    const int index = static_cast<int>(above - shown_.begin()) - 1;
    // A DPI below the lowest gives -1 above, which the clamp turns into 0: with the table 100,
    // 150, 200, dpi 50 gives 0, dpi 170 gives 1 and dpi 900 gives 2.
    return std::clamp(index, 0, MaxIndex());
}

}  // namespace devices
