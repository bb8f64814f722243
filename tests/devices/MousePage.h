// The mouse device in the main-window stand-in against the simulated mouse behind its receiver:
// a small mouse page (the key picture, the second light set with the logo button, the DPI and
// settings page, the page buttons, the key list and the text resolver) and a fixture that plugs
// the mouse, sets the device up from the mouse's model row and connects it through the entry.
#pragma once

#include <string>
#include <vector>

#include "devices/QuenmarkMouseDevice.h"
#include "sim/SimCommandHid.h"
#include "tests/devices/DeviceFixtures.h"
#include "tests/devices/KeyboardRig.h"
#include "tests/support/EntryAnswers.h"

namespace devtest {

// Builds a mouse page as XML and a fixture that hosts it against a simulated mouse plugged in
// through its receiver. SetUp runs the base SetUp, then SetUpMouse with the shape from Shape().
// SetUpMouse plugs the mouse, builds the page, finds the device "ms" and sets it up from row
// kMouseRow. TearDown stops the device's light thread and closes both of its HID handles before
// the base tears down. Tests call Connect to open the command channel, then read traffic through
// Opcodes and the device state through Memory.
inline constexpr int kMouseRow = 0;

inline std::string MouseTestPage(const std::string& name = "ms") {
    // Makes a 20 by 20 button at x, y with the given user data, and appends extra attributes
    // verbatim; for example, x = 10 spans 10 to 30.
    auto button = [](const std::string& n, const std::string& user, int x, int y,
                     const std::string& extra = "") {
        return "<DeviceKeyButton name=\"" + n + "\" userdata=\"" + user +
               "\" float=\"true\" pos=\"" + std::to_string(x) + "," + std::to_string(y) + "," +
               std::to_string(x + 20) + "," + std::to_string(y + 20) + "\" " + extra + "/>";
    };
    std::string page = "<QuenmarkMouseDevice name=\"" + name + "\" height=\"360\">";
    page += "<TabLayout name=\"mouse_device_seting_layout\" width=\"420\">";
    page += "<SelectPanel name=\"mouse_device_key_picture\">";
    // Each picture key key_k carries user data light_k, spaced 24 apart, so key_10 ends at 270
    // inside the 420-wide tab.
    for (int k = 0; k < 11; ++k) {
        page += button("key_" + std::to_string(k), "light_" + std::to_string(k), 10 + 24 * k, 10);
    }
    page += "</SelectPanel><SelectPanel name=\"mouse_device_key_light\">";
    // Fifteen light buttons light_0_l, each with user data light_l; the last one spans 346 to 366.
    for (int l = 0; l < 15; ++l) {
        page +=
            button("light_0_" + std::to_string(l), "light_" + std::to_string(l), 10 + 24 * l, 10);
    }
    // The logo button sits in a second row at y = 40 with empty user data.
    page += button("logo_button", "", 10, 40, "tooltip=\"logo\"");
    page += "</SelectPanel><VerticalLayout name=\"mouse_settings\">";
    // Five DPI rows, suffixed 0 to 4, each holding enable and select options, a 0 to 10 slider, an
    // edit box and a colour option.
    for (int n = 0; n < 5; ++n) {
        const std::string i = std::to_string(n);
        page += "<HorizontalLayout name=\"DPI_layout_" + i +
                "\" height=\"20\">"
                "<Option name=\"DPI_enable_check_" +
                i +
                "\" width=\"20\"/>"
                "<Option name=\"DPI_select_check_" +
                i +
                "\" width=\"20\"/>"
                "<Slider name=\"DPI_slider_" +
                i +
                "\" width=\"100\" min=\"0\" max=\"10\"/>"
                "<Edit name=\"DPI_edit_" +
                i +
                "\" width=\"60\"/>"
                "<Option name=\"DPI_color_option_" +
                i + "\" width=\"20\"/></HorizontalLayout>";
    }
    for (int n = 0; n < 5; ++n) {
        page += "<Option name=\"polling_rate_option_" + std::to_string(n) + "\" height=\"10\"/>";
    }
    page +=
        "<Slider name=\"pointer_speed_slider\" min=\"0\" max=\"9\" value=\"4\" height=\"10\"/>"
        "<Option name=\"pointer_precision_check\" height=\"10\"/>"
        "<Slider name=\"scroll_speed_slider\" min=\"1\" max=\"20\" value=\"3\" height=\"10\"/>"
        "<Option name=\"scrolls_page_check\" height=\"10\"/>"
        "<Slider name=\"double_click_slider\" min=\"0\" max=\"12\" value=\"5\" height=\"10\"/>"
        "</VerticalLayout></TabLayout>"
        "<VerticalLayout width=\"300\">"
        "<HorizontalLayout name=\"mouse_option_layout\" height=\"20\">";
    // Three page options, suffixed 0 to 2, in the option row above the key list.
    for (int n = 0; n < 3; ++n) {
        page +=
            "<Option name=\"mouse_device_seting_option_" + std::to_string(n) + "\" width=\"40\"/>";
    }
    page +=
        "</HorizontalLayout>"
        "<List name=\"device_setkeyinfo_list\" height=\"200\"/>"
        "<Control name=\"device_tishi_info\" height=\"10\"/>"
        "<Label name=\"text_test\" resourcetext=\"true\" visible=\"false\"/>"
        "</VerticalLayout></QuenmarkMouseDevice>";
    return page;
}

class MouseDeviceTest : public SimDeviceTest {
protected:
    void SetUp() override {
        SimDeviceTest::SetUp();
        SetUpMouse(Shape());
    }
    // Subclasses override this to plug a mouse of another shape; the default is a
    // value-initialised shape.
    virtual sim::SimMouseShape Shape() const { return {}; }
    void TearDown() override {
        // dev_ stays null when SetUpMouse stopped before finding the device, so there is nothing
        // to stop or close.
        if (dev_ != nullptr) {
            dev_->StopLightThread();
            dev_->CloseHidDevice(devices::CQuenmarkMouseDevice::kWiredNotify);
            dev_->CloseHidDevice(devices::CQuenmarkMouseDevice::kReceiverNotify);
        }
        SimDeviceTest::TearDown();
    }
    // ASSERT failures return only from this helper, so dev_ or entry_ can be left null for the
    // rest of the test.
    void SetUpMouse(const sim::SimMouseShape& shape) {
        mouse_ = sim::MakeSimMouse(shape);
        ASSERT_TRUE(bus_->Plug(mouse_.receiver));
        DeviceMainStandIn& host = Host(MouseTestPage(), 1000, 420);
        dev_ = host.Find<devices::CQuenmarkMouseDevice>(L"ms");
        ASSERT_NE(dev_, nullptr);
        entry_ = host.SetUpDevice(dev_, DeviceSetup::FromTables(kMouseRow));
        ASSERT_NE(entry_, nullptr);
    }
    // Opens the receiver's command collection and lets the entry's link check run (the
    // receiver's answer comes back from the entry's thread).
    void Connect() {
        // Opens the receiver's command collection on interface 1, the same path CommandPath gives.
        ASSERT_TRUE(host_->OpenCommandInterface(dev_, CommandPath(), true));
        // Moves the UI clock 500 ms so the entry's link check fires, then waits for the receiver's
        // answers from the entry's thread.
        UiDriver::Advance(500);
        EXPECT_TRUE(entryanswers::WaitForAnswers());
    }
    CDuiString CommandPath() {
        return PathOf(mouse_.receiver, 1, sim::SimCommandHidDevice::kCommandCollection);
    }
    CDuiString NotifyPath() { return PathOf(mouse_.receiver, 1, 3); }
    // Reads the opcodes received by the simulated mouse and also clears its received list.
    std::vector<int> Opcodes() { return rig::TakeOpcodes(*mouse_.device); }
    sim::SimCommandMemory Memory() { return mouse_.device->Memory(); }
    template <typename T>
    T* Control(const std::wstring& name) {
        // Returns null when no control with this name exists under the device or when it is not a
        // T.
        return dynamic_cast<T*>(host_->pm().FindSubControlByName(dev_, name.c_str()));
    }

    sim::SimCommandPair mouse_;
    devices::CQuenmarkMouseDevice* dev_ = nullptr;
    devices::CDeviceOptionUI* entry_ = nullptr;
};

}  // namespace devtest
