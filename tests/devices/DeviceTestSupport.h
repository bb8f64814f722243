// Shared set-up of the device tests: the product skin on the headless backend with the virtual
// clock and a temporary XDG folder set, the main-window stand-in, and a device page skin with a
// picture of a few key buttons and the two function tab layouts.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/pages/PageTestSupport.h"
#include "tests/support/DeviceMainStandIn.h"

namespace devtest {

// A device page: the device element with its picture (key buttons named "key_" n, LEDs in the
// user data "light_" n) and, when tabs is set, the two function tab layouts of six pages each.
inline std::string DevicePage(const std::string& name, bool tabs = true,
                              const std::string& element = "QuenmarkUSBDevice") {
    std::string page = "<" + element + " name=\"" + name + "\" height=\"200\">";
    page +=
        "<SelectPanel name=\"SelectPanel\" width=\"400\">"
        "<DeviceKeyButton name=\"key_0\" userdata=\"light_0\" float=\"true\" pos=\"10,10,40,40\"/>"
        "<DeviceKeyButton name=\"KEY_1\" userdata=\"light_1\" float=\"true\" pos=\"50,10,80,40\"/>"
        "<DeviceKeyButton name=\"key_2\" userdata=\"light_3\" float=\"true\" pos=\"90,10,120,40\"/>"
        "<DeviceKeyButton name=\"key_-1\" userdata=\"light_-1\" float=\"true\" "
        "pos=\"130,10,160,40\"/>"
        "<DeviceKeyButton name=\"key_99\" userdata=\"light_99\" float=\"true\" "
        "pos=\"170,10,200,40\"/>"
        "<Button name=\"key_3\" userdata=\"light_2\" float=\"true\" pos=\"210,10,240,40\"/>"
        "</SelectPanel>";
    if (tabs) {
        for (const char* tab : {"device_function_switch", "device_key_function_switch"}) {
            page += std::string("<TabLayout name=\"") + tab + "\">";
            for (int i = 0; i < 6; ++i) {
                page += "<Control/>";
            }
            page += "</TabLayout>";
        }
    }
    page += "</" + element + ">";
    return page;
}

class DeviceTest : public pagetest::PageTest {
protected:
    void SetUp() override { pagetest::PageTest::SetUp(); }
    void TearDown() override {
        host_.reset();
        pagetest::PageTest::TearDown();
    }
    DeviceMainStandIn& Host(const std::string& body, int cx = 1000, int cy = 400) {
        host_ = std::make_unique<DeviceMainStandIn>(body, cx, cy);
        EXPECT_TRUE(host_->Open());
        return *host_;
    }
    std::unique_ptr<DeviceMainStandIn> host_;
};

}  // namespace devtest
