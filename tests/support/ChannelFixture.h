// A command channel opened on the command collection of a device plugged into a simulated bus,
// wired or as a receiver interface.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "link/CommandReport.h"
#include "link/HidCommandChannel.h"
#include "platform/hid/Hid.h"
#include "sim/SimBus.h"
#include "sim/SimCommandHid.h"

class ChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        bus_ = sim::SimBus::Create();
        hid::SetBackend(bus_);
    }
    void TearDown() override {
        CloseChannel();
        bus_->UnplugAll();
        hid::SetBackend(nullptr);
    }
    // Plugs the device and opens its command collection as the wired or the receiver interface.
    bool PlugAndOpen(const std::shared_ptr<sim::SimDevice>& device, bool receiver,
                     int interfaceNumber = 1) {
        return bus_->Plug(device) && OpenCommands(device, receiver, interfaceNumber);
    }
    // Opens the command collection of a plugged device as the wired or the receiver interface:
    // the fourth collection of interface 1, or the single one of another interface (the
    // headset's 3).
    bool OpenCommands(const std::shared_ptr<sim::SimDevice>& device, bool receiver,
                      int interfaceNumber = 1) {
        const std::string path =
            bus_->PathOf(device, interfaceNumber,
                         interfaceNumber == 1 ? sim::SimCommandHidDevice::kCommandCollection : 0);
        CHidDevice& hid = receiver ? ch_.m_receiverHid : ch_.m_wiredHid;
        const std::wstring wide(path.begin(), path.end());
        if (path.empty() || !hid.Open(wide.c_str(), TRUE, TRUE, TRUE, FALSE)) {
            return false;
        }
        ch_.m_bOpened = 1;
        ch_.SetLinkMode(receiver ? 2 : 1);
        return true;
    }
    void CloseChannel() {
        ch_.m_bOpened = 0;
        ch_.m_wiredHid.Close();
        ch_.m_receiverHid.Close();
    }
    // The opcodes a port received, in order.
    static std::vector<int> Opcodes(const sim::SimCommandPort& port) {
        std::vector<int> out;
        for (const auto& r : port.Received()) {
            out.push_back(r[3]);
        }
        return out;
    }

    std::shared_ptr<sim::SimBus> bus_;
    CHidCommandChannel ch_;
};
