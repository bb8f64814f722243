// The main window's actions on a keyboard on its cable and a mouse behind its receiver that answer
// every command just inside their time-outs: a settings choice and a profile applied each make
// the window wait for one command time-out (plus slack), not one per command; what did not fit is
// not sent, and each part the device did not take is told. The window's waiting is its thread's
// time asleep or blocked, which a loaded machine does not stretch.
#include <gtest/gtest.h>

#include "tests/mainwnd/RoutingFixture.h"
#include "tests/support/SlowDevice.h"

namespace {

using namespace mainwndtest;

class SlowDeviceActions : public RoutingTest {
protected:
    void Slow(CQuenmarkUSBDevice* d, int latencyMs) {
        SimOf(d).device->SetLatencyMs(latencyMs);
        if (SimOf(d).receiver) {
            SimOf(d).receiver->Port().SetLatencyMs(latencyMs);
        }
    }
    // Where the device's requests arrive: its cable, or its receiver.
    sim::SimCommandPort& PortOf(CQuenmarkUSBDevice* d) {
        if (d == kb_) {
            return *keyboard_.device;
        }
        return mouse_.receiver->Port();
    }
};

TEST_F(SlowDeviceActions, ASettingsChoiceAndAProfileAppliedHoldTheWindowForOneTimeOut) {
    const struct {
        const char* label;
        bool keyboard;
        const wchar_t* option;
    } rows[] = {
        {"keyboard on its cable", true, L"polling_rate_option_1"},
        {"mouse behind its receiver", false, L"POLLING_RATE_OPTION_1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        CQuenmarkUSBDevice* d = row.keyboard ? static_cast<CQuenmarkUSBDevice*>(kb_) : ms_;
        MakeCurrent(d);
        if (row.keyboard) {
            // A key of the profile plays a macro: the profile's macro write has a failure to tell.
            // The profile is loaded so (a key edit waiting for the device would be dropped).
            WriteMacros(kb_, {"Short"}, 4);
            std::vector<KeyAssignmentEntry> keys = kb_->GetKeyMap();
            keys[7].Current = KeyAssignment{7, 0x70, 0, 0};
            // The profile\'s own keys, as its file holds them.
            kb_->Profile().SetKeyAssignments(keys);
            kb_->SaveProfile();
            kb_->ApplyProfileData();
        }
        const std::vector<std::uint8_t> keyTable = SimOf(d).device->Memory().keys;
        d->CommandChannel().SetTimeouts(slowdev::Timeouts());
        Slow(d, slowdev::kLatencyMs);
        sim::SimCommandPort& port = PortOf(d);

        // The option's own notification, from the device's page.
        port.ClearReceived();
        auto waited = slowdev::WaitedFor([&] {
            CControlUI* control = Child(d, row.option);
            if (control == nullptr) {
                NotifyNamed(row.option, L"selectchanged");
            } else {
                pm()->SendNotify(control, L"selectchanged");
            }
        });
        EXPECT_LT(waited, slowdev::kHoldBound) << waited.count() << " ms waited";
        EXPECT_TRUE(slowdev::FitItsTime(slowdev::Asked(port)))
            << "nothing is sent once the time is up: "
            << testing::PrintToString(slowdev::Asked(port));

        // The timer's work on the selected profile.
        port.ClearReceived();
        BoxCounter boxes;
        boxes.Arm();
        waited = slowdev::WaitedFor([&] { wnd_->ApplySelectedProfile(); });
        msg::PumpMessages();
        EXPECT_LT(waited, slowdev::kHoldBound) << waited.count() << " ms waited";
        EXPECT_TRUE(slowdev::FitItsTime(slowdev::Asked(port)))
            << testing::PrintToString(slowdev::Asked(port));
        EXPECT_EQ(SimOf(d).device->Memory().keys, keyTable) << "no key table reached the device";
        // What ran out of time is told: every part not taken, in one message.
        if (row.keyboard) {
            EXPECT_EQ(boxes.texts, (std::vector<std::wstring>{NotTaken(
                                       d, {L"profile_part_colours", L"profile_part_settings",
                                           L"profile_part_macros", L"profile_part_keys"})}));
        } else {
            EXPECT_EQ(boxes.texts, std::vector<std::wstring>{NotTaken(
                                       d, {L"profile_part_settings", L"profile_part_buttons"})});
        }

        Slow(d, 0);
        SimOf(d).device->WaitIdle();
        if (SimOf(d).receiver) {
            SimOf(d).receiver->Port().WaitIdle();
        }
    }
}

}  // namespace
