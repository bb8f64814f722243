/*
 * Takes the headset's light output reports alongside its command traffic and tracks the LED
 * colours they set. OnOutputReport lets the command base handle every report, then passes
 * interface-3 light reports to OnLightReport. OnLightReport logs each one, checks its shape,
 * writes one colour channel of six or seven LEDs into the group's current colours, and follows its
 * position in the twelve-report frame order. When a frame completes, the colours of both groups
 * are copied as the last frame. All light state lives under lightMutex_, and the accessors return
 * copies taken under it.
 */
#include "sim/SimHeadset.h"

#include <utility>

#include "sim/Descriptors.h"

namespace sim {

namespace {

constexpr std::size_t kLightLogLimit = 4096;

// Maps the two LED groups to rows 0 and 1 of colours_ and lastFrame_; any other byte gives -1 and
// is rejected.
int GroupIndex(std::uint8_t group) {
    return group == 0x22 ? 0 : group == 0x44 ? 1 : -1;
}

}  // namespace

SimHeadset::SimHeadset(DeviceSpec shape, std::shared_ptr<SimCommandDevice> device)
    : SimCommandHidDevice(std::move(shape), device, kHeadsetInterface),
      device_(std::move(device)) {}

void SimHeadset::OnOutputReport(const WrittenReport& report) {
    SimCommandHidDevice::OnOutputReport(report);  // records it; commands go to the memory
    if (report.interfaceNumber == kHeadsetInterface && !report.data.empty() &&
        report.data[0] == kHeadsetLightReportId) {
        OnLightReport(report.data);
    }
}

void SimHeadset::OnLightReport(const std::vector<std::uint8_t>& data) {
    std::lock_guard<std::mutex> lock(lightMutex_);
    ++stats_.reports;
    if (lightLog_.size() >= kLightLogLimit) {
        lightLog_.pop_front();
    }
    lightLog_.push_back(data);

    // Short reports get group -1 and selector 0, so they fail the check below instead of being
    // read out of range.
    const int group = data.size() > 1 ? GroupIndex(data[1]) : -1;
    const std::uint8_t selector = data.size() > 2 ? data[2] : 0;
    if (data.size() != kHeadsetLightReportLength || group < 0 || selector < 0xAA ||
        selector > 0xAF) {
        // Changes no colour, and the frame it fell into is not whole.
        ++stats_.malformed;
        frameBroken_ = true;
        return;
    }
    // A nonzero tail counts as malformed but, unlike the checks above, still lets the colours
    // apply and the frame go on.
    bool tailZero = data[3] == 0;
    for (std::size_t i = 11; i < data.size(); ++i) {
        tailZero = tailZero && data[i] == 0;
    }
    if (!tailZero) {
        ++stats_.malformed;
    }

    // Example: selector 0xAE is an upper selector with channel (0xAE - 0xAA) % 3 = 1, green, so
    // bytes 4..9 set the green of LEDs 7..12.
    const bool upper = selector >= 0xAD;
    const int channel = (selector - 0xAA) % 3;
    const int first = upper ? 7 : 0;
    const int count = upper ? 6 : 7;
    auto channelOf = [channel](SimLedColour& c) -> std::uint8_t& {
        return channel == 0 ? c.red : channel == 1 ? c.green : c.blue;
    };
    bool aboveCap = false;
    for (int i = 0; i < count; ++i) {
        const std::uint8_t v = data[4 + i];
        aboveCap = aboveCap || v > kHeadsetMaxColourValue;
        channelOf(colours_[group][first + i]) = v;
    }
    // Byte 10 of an upper report is compared with LED 6's current value in the same channel, which
    // the matching lower report set.
    if (upper && data[10] != channelOf(colours_[group][6])) {
        ++stats_.carryMismatches;
    }
    if (aboveCap) {
        ++stats_.aboveCap;
    }

    // The search always ends, because the checks above let through only the twelve pairs in the
    // table.
    int position = 0;
    while (kHeadsetFrameOrder[position][0] != data[1] ||
           kHeadsetFrameOrder[position][1] != selector) {
        ++position;
    }
    // Position 0 restarts even a broken frame. Any other report must be the expected next one; the
    // first that is not breaks the frame and is counted once.
    if (position == 0) {
        // A new frame; one left unfinished was out of order.
        if (nextInFrame_ != 0 && !frameBroken_) {
            ++stats_.outOfOrder;
        }
        nextInFrame_ = 1;
        frameBroken_ = false;
    } else if (!frameBroken_ && position == nextInFrame_) {
        ++nextInFrame_;
    } else if (!frameBroken_) {
        ++stats_.outOfOrder;
        frameBroken_ = true;
    }
    // The twelfth in-order report copies both groups and resets nextInFrame_ to 0, so a next
    // report other than (0x22,0xAA) counts as out of order.
    if (!frameBroken_ && nextInFrame_ == kHeadsetReportsPerFrame) {
        ++stats_.framesCompleted;
        lastFrame_[0] = colours_[0];
        lastFrame_[1] = colours_[1];
        nextInFrame_ = 0;
    }
}

SimHeadset::LightStats SimHeadset::Light() const {
    std::lock_guard<std::mutex> lock(lightMutex_);
    return stats_;
}

SimLedFrame SimHeadset::LastFrame(std::uint8_t group) const {
    std::lock_guard<std::mutex> lock(lightMutex_);
    const int g = GroupIndex(group);
    return g < 0 ? SimLedFrame{} : lastFrame_[g];
}

SimLedFrame SimHeadset::Colours(std::uint8_t group) const {
    std::lock_guard<std::mutex> lock(lightMutex_);
    const int g = GroupIndex(group);
    return g < 0 ? SimLedFrame{} : colours_[g];
}

std::vector<std::vector<std::uint8_t>> SimHeadset::LightReports() const {
    std::lock_guard<std::mutex> lock(lightMutex_);
    return {lightLog_.begin(), lightLog_.end()};
}

// colours_ and lastFrame_ are left as they are; only the counters, the log and the frame progress
// restart.
void SimHeadset::ClearLight() {
    std::lock_guard<std::mutex> lock(lightMutex_);
    stats_ = LightStats{};
    lightLog_.clear();
    nextInFrame_ = 0;
    frameBroken_ = false;
}

std::shared_ptr<SimHeadset> MakeSimHeadset(DeviceSpec shape,
                                           std::shared_ptr<SimCommandDevice> memory) {
    // Connect receives the shared_ptr, which exists only once make_shared has returned.
    auto headset = std::make_shared<SimHeadset>(std::move(shape), std::move(memory));
    SimCommandHidDevice::Connect(headset);
    return headset;
}

std::shared_ptr<SimHeadset> MakeSimHeadset(DeviceSpec shape) {
    return MakeSimHeadset(std::move(shape),
                          std::make_shared<SimCommandDevice>(SimCommandMemory::Headset()));
}

std::shared_ptr<SimHeadset> MakeSimHeadset() {
    return MakeSimHeadset(HeadsetSpec());
}

}  // namespace sim
