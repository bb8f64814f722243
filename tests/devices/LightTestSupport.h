// Light helpers of the device tests: a device page whose light buttons stand in one row, a user
// light state in a marked colour, a static step of the user light sequence, and the number of
// light cycles a device takes until its LEDs change, and two light states a torn read would mix.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "devices/LightTick.h"
#include "link/ProfileRecords.h"
#include "platform/core/Tick.h"

namespace devtest {

// The page of element named name: count light buttons "light_" n side by side in the container
// row of the width.
inline std::string LightRowPage(const std::string& element, const std::string& name,
                                const std::string& row, int width, int count) {
    std::string page = "<" + element + " name=\"" + name +
                       "\" height=\"200\"><HorizontalLayout name=\"" + row + "\" width=\"" +
                       std::to_string(width) + "\">";
    for (int i = 0; i < count; ++i) {
        page += "<DeviceKeyButton name=\"light_" + std::to_string(i) + "\" float=\"true\" pos=\"" +
                std::to_string(10 + 40 * i) + ",10," + std::to_string(40 + 40 * i) + ",40\"/>";
    }
    page += "</HorizontalLayout></" + element + ">";
    return page;
}

// A user light state of the mode in the colour 200, 100, 50.
inline LightInfo UserLight(int mode, int speed, int multi, int fx, int light = 4) {
    LightInfo l{};
    l.SelectItem = static_cast<BYTE>(mode);
    l.Light = static_cast<BYTE>(light);
    l.Speed = static_cast<BYTE>(speed);
    l.Fx = static_cast<BYTE>(fx);
    l.MultiColor = static_cast<BYTE>(multi);
    l.Red = 200;
    l.Green = 100;
    l.Blue = 50;
    return l;
}

// A static step of the user light sequence in the colour, long enough to last every test.
inline LightSequenceStep StaticStep(BYTE r, BYTE g, BYTE b) {
    LightSequenceStep s{};
    s.light.SelectItem = 1;  // static
    s.light.Light = 4;
    s.light.Speed = 4;
    s.light.Red = r;
    s.light.Green = g;
    s.light.Blue = b;
    s.time = 100000;
    return s;
}

// Cycles the device's light until its LED colours change, at most limit times; the number of
// cycles taken, -1 when they never changed.
template <typename Device>
int CyclesUntilChange(Device& dev, int limit) {
    const auto before = dev.LedColours();
    for (int n = 1; n <= limit; ++n) {
        dev.LightCycle();
        if (dev.LedColours() != before) {
            return n;
        }
    }
    return -1;
}

// Runs the device's light cycles as its light thread does, one whenever a light tick begins
// (with the ticks that began), on the virtual clock moved a millisecond at a time for ms; the
// mean time in ms between two changes of its LED colours (0 with fewer than two changes).
template <typename Device>
double MeanChangeInterval(Device& dev, int ms) {
    core::EnableVirtualClock(1'000'000);
    devices::LightTickClock clock;
    clock.Start(core::TickCount64());
    auto before = dev.LedColours();
    std::vector<std::uint64_t> changes;
    for (int t = 0; t < ms; ++t) {
        core::AdvanceVirtualClock(1);
        const unsigned ticks = clock.Take(core::TickCount64());
        if (ticks == 0) {
            continue;
        }
        dev.LightCycle(ticks);
        auto now = dev.LedColours();
        if (now != before) {
            changes.push_back(core::TickCount64());
            before = std::move(now);
        }
    }
    core::DisableVirtualClock();
    return changes.size() < 2 ? 0.0
                              : static_cast<double>(changes.back() - changes.front()) /
                                    static_cast<double>(changes.size() - 1);
}

// The speeds 0-4 of the mouse, pad and headset spectrum (row 8, 6, 4, 2, 1 light ticks) and the
// time between two of its steps.
struct SpeedInterval {
    int speed;
    double ms;
};
inline constexpr SpeedInterval kSpectrumIntervals[] = {{0, 125.0}, {1, 93.75},  {2, 62.5},
                                                       {3, 31.25}, {4, 15.625}, {9, 15.625}};

// Two static states whose fields differ everywhere, made from base, and the LED colour each
// draws: a pass reading half of one and half of the other would draw a colour or brightness
// neither holds.
struct TwoLightStates {
    LightInfo a;
    LightInfo b;
    LedColor drawnA{255, 0, 0, 255};
    LedColor drawnB{0, 255, 7, 128};
};

inline TwoLightStates DistinctStaticStates(LightInfo base) {
    TwoLightStates s;
    s.a = base;
    s.a.Red = 255;
    s.a.Green = 0;
    s.a.Blue = 0;
    s.a.Light = 4;
    s.b = s.a;
    s.b.Red = 0;
    s.b.Green = 255;
    s.b.Blue = 7;
    s.b.Light = 2;
    return s;
}

// Sets the two states in turn, changes times, calling tick after each, while the device's light
// thread runs; every LED read in between (cycling over leds) holds one of the two drawn colours.
template <typename Device, typename Tick>
::testing::AssertionResult EveryReadHoldsOneState(Device& dev, const TwoLightStates& s, int changes,
                                                  unsigned leds, Tick tick) {
    for (int i = 0; i < changes; ++i) {
        dev.SetLightInfo(i % 2 ? s.a : s.b);
        tick();
        const LedColor led = dev.GetLedColor(static_cast<unsigned>(i) % leds);
        if (!(led == s.drawnA || led == s.drawnB)) {
            return ::testing::AssertionFailure() << "change " << i;
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace devtest
