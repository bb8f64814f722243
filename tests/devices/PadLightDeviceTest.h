// Checks the headset and the mouse pad share as pad-light devices in the main-window stand-in:
// the power poll that reports only what it read, and the settings re-read half a second after a
// notification that the device's settings changed.
#pragma once

#include <vector>

#include "devices/DeviceMessages.h"
#include "devices/QuenmarkPadLightDevice.h"
#include "sim/SimCommandDevice.h"
#include "tests/devices/DeviceFixtures.h"

namespace devtest {

class PadLightDeviceTest : public SimDeviceTest {
protected:
    // With the device's command interface open and the status byte in place: one poll reports
    // it; a refused read and a closed channel report nothing. Closes the command interface.
    void ExpectPowerPollReportsOnlyWhatItRead(devices::CQuenmarkPadLightDevice& dev,
                                              sim::SimCommandDevice& memory, WPARAM status) {
        host_->messages.clear();
        dev.QueryPowerStatus();
        EXPECT_EQ(host_->MessagesOf(devices::WM_DEVICE_POWER_MSG),
                  (std::vector<DeviceMessage>{{devices::WM_DEVICE_POWER_MSG, status, 0}}));
        memory.InjectFault(sim::SimCommandFault::StatusError, 1, 0x1A);
        dev.QueryPowerStatus();
        host_->CloseCommandInterface(&dev);
        dev.QueryPowerStatus();
        EXPECT_EQ(host_->MessagesOf(devices::WM_DEVICE_POWER_MSG).size(), 1u);
    }
    // After the test sent notifications from the device: all of them are delivered, and the
    // device's profile (as the device now holds it) is reported 500 ms later, not before.
    void ExpectSettingsRereadHalfASecondLater(devices::CQuenmarkPadLightDevice& dev,
                                              unsigned notifications, WPARAM profile) {
        ASSERT_TRUE(WaitFor([&] { return dev.NotificationsDelivered() >= notifications; }));
        WaitFor([] { return false; }, 50);  // the posted timer request
        EXPECT_EQ(dev.NotificationsDelivered(), notifications);
        UiDriver::Advance(499);
        EXPECT_TRUE(host_->MessagesOf(devices::WM_DEVICE_PROFILE_MSG).empty());
        UiDriver::Advance(1);
        EXPECT_EQ(host_->MessagesOf(devices::WM_DEVICE_PROFILE_MSG),
                  (std::vector<DeviceMessage>{{devices::WM_DEVICE_PROFILE_MSG, profile, 0}}));
    }
};

}  // namespace devtest
