// The simulated headset (0x0C76:0x1630). Everything goes over the single collection of its
// interface 3: command requests and replies (report id 4), the notifications it sends (report
// id 3, a 16-bit code; 0x0401: its settings changed) and the light output reports (id 0xFF, 17
// bytes, sent as SET_REPORT requests) that carry the colours of its 13 LEDs.
//
// Light reports: byte 1 the LED group (0x22 or 0x44), byte 2 the colour selector (0xAA red,
// 0xAB green, 0xAC blue of LEDs 0-6 in bytes 4-10; 0xAD, 0xAE, 0xAF the same colours of LEDs 7-12
// in bytes 4-9), byte 3 and bytes 11-16 zero. A frame is the twelve reports in the order
// (0x22,AA) (0x22,AD) (0x44,AA) (0x44,AD) (0x22,AB) (0x22,AE) (0x44,AB) (0x44,AE) (0x22,AC)
// (0x22,AF) (0x44,AC) (0x44,AF); each report updates the group's colours at once, and a frame
// counts as complete when its twelfth report arrives after the eleven before it in order; a
// (0x22,AA) report always starts a new frame. The
// headset also keeps count of what a host should never send: malformed reports, reports out of
// order, byte 10 of a 0xAD-0xAF report that is not LED 6 of the same colour, and colour values
// above 247.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "sim/SimCommandHid.h"

namespace sim {

struct SimLedColour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const SimLedColour&) const = default;
};

inline constexpr int kHeadsetLedCount = 13;
inline constexpr int kHeadsetInterface = 3;
inline constexpr int kHeadsetReportsPerFrame = 12;
inline constexpr std::uint8_t kHeadsetMaxColourValue = 247;
using SimLedFrame = std::array<SimLedColour, kHeadsetLedCount>;

// The (group, selector) of each report of a frame, in order.
inline constexpr std::uint8_t kHeadsetFrameOrder[kHeadsetReportsPerFrame][2] = {
    {0x22, 0xAA}, {0x22, 0xAD}, {0x44, 0xAA}, {0x44, 0xAD}, {0x22, 0xAB}, {0x22, 0xAE},
    {0x44, 0xAB}, {0x44, 0xAE}, {0x22, 0xAC}, {0x22, 0xAF}, {0x44, 0xAC}, {0x44, 0xAF}};

class SimHeadset : public SimCommandHidDevice {
public:
    // Use MakeSimHeadset, which also connects the replies.
    SimHeadset(DeviceSpec shape, std::shared_ptr<SimCommandDevice> device);

    void OnOutputReport(const WrittenReport& report) override;

    // The memory the commands read and write (settings blocks, power record) and its faults.
    SimCommandDevice& Device() { return *device_; }
    std::shared_ptr<SimCommandDevice> DevicePtr() const { return device_; }

    // 0x0401: the settings changed on the headset.
    bool NotifySettingsChanged(unsigned delayMs = 0) { return Notify(0x0401, delayMs); }

    struct LightStats {
        int reports = 0;          // light reports received
        int framesCompleted = 0;  // frames received whole and in order
        int malformed = 0;        // wrong length, group or selector; byte 3 or 11-16 not zero
        int outOfOrder = 0;       // a report that is not the next of the frame order
        int carryMismatches = 0;  // byte 10 of a 0xAD-0xAF report other than LED 6's value
        int aboveCap = 0;         // reports with a colour value above 247
    };
    LightStats Light() const;
    // The LED colours of the last complete frame as group 0x22 (or 0x44) received them.
    SimLedFrame LastFrame(std::uint8_t group = 0x22) const;
    // The colours as they stand now (also in the middle of a frame).
    SimLedFrame Colours(std::uint8_t group = 0x22) const;
    // The last light reports received (at most 4096).
    std::vector<std::vector<std::uint8_t>> LightReports() const;
    void ClearLight();

private:
    void OnLightReport(const std::vector<std::uint8_t>& data);

    std::shared_ptr<SimCommandDevice> device_;
    mutable std::mutex lightMutex_;
    SimLedFrame colours_[2]{};
    SimLedFrame lastFrame_[2]{};
    int nextInFrame_ = 0;       // position in the frame order of the next report
    bool frameBroken_ = false;  // until the next frame starts, nothing completes
    LightStats stats_;
    std::deque<std::vector<std::uint8_t>> lightLog_;
};

// The headset with its standard descriptors (or shape) and SimCommandMemory::Headset(), or the
// memory given.
std::shared_ptr<SimHeadset> MakeSimHeadset(DeviceSpec shape,
                                           std::shared_ptr<SimCommandDevice> memory);
std::shared_ptr<SimHeadset> MakeSimHeadset(DeviceSpec shape);
std::shared_ptr<SimHeadset> MakeSimHeadset();

}  // namespace sim
