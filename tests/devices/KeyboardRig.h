// The model keyboard of the simulator on a simulated bus with a command channel open to it (wired
// or through its receiver), and a user data folder for the macro files, for the tests of the
// keyboard's and mouse's wire logic.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "devices/MacroBlock.h"
#include "link/HidCommandChannel.h"
#include "link/JsonFileUtil.h"
#include "link/JsonHelpers.h"
#include "platform/hid/Hid.h"
#include "sim/SimBus.h"
#include "sim/SimKeyboardModel.h"
#include "tables/DeviceKeyTables.h"
#include "tests/support/MacroFiles.h"
#include "tests/support/TestEnv.h"

namespace rig {

// Commands that reached the simulated device since the last call, by opcode: the chunks of one
// command (each following a full chunk at the next offset) count once.
inline std::vector<int> TakeOpcodes(sim::SimCommandDevice& device) {
    std::vector<int> ops;
    int prevOp = -1, prevLen = 0, prevOffset = 0;
    for (const auto& r : device.Received()) {
        const int offset = r[5] | (r[6] << 8);
        const bool more =
            r[3] == prevOp && (prevLen == 56 || prevLen == 24) && offset == prevOffset + prevLen;
        if (!more) {
            ops.push_back(r[3]);
        }
        prevOp = r[3];
        prevLen = r[4];
        prevOffset = offset;
    }
    device.ClearReceived();
    return ops;
}

inline std::wstring Wide(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

class KeyboardRig {
public:
    explicit KeyboardRig(const sim::SimKeyboardModelLayout& shape = {}, bool viaReceiver = false)
        : shape_(shape), map(sim::KeyboardModelMap(shape)), kb(sim::MakeSimModelKeyboard(shape)) {
        bus_ = sim::SimBus::Create();
        hid::SetBackend(bus_);
        EXPECT_TRUE(bus_->Plug(kb.wired));
        EXPECT_TRUE(bus_->Plug(kb.receiver));
        const auto& via = viaReceiver ? kb.receiver : kb.wired;
        const std::string path = bus_->PathOf(via, 1, sim::SimCommandHidDevice::kCommandCollection);
        CHidDevice& hid = viaReceiver ? ch.m_receiverHid : ch.m_wiredHid;
        EXPECT_TRUE(hid.Open(Wide(path).c_str(), TRUE, TRUE, TRUE, FALSE));
        ch.m_bWireless = viaReceiver ? 1 : 0;
        ch.SetLinkMode(viaReceiver ? 2 : 1);
        ch.m_bOpened = 1;
        if (viaReceiver) {
            EXPECT_TRUE(ch.QueryLinkStatus());
        }
        folder = xdg_.Root() / "macros";
        std::filesystem::create_directories(folder);
    }
    ~KeyboardRig() {
        ch.m_bOpened = 0;
        ch.m_wiredHid.Close();
        ch.m_receiverHid.Close();
        kb.device->WaitIdle();
        bus_->UnplugAll();
        hid::SetBackend(nullptr);
    }

    sim::SimCommandMemory Mem() const { return kb.device->Memory(); }
    void Edit(const std::function<void(sim::SimCommandMemory&)>& edit) {
        kb.device->EditMemory(edit);
    }
    // Commands that reached the keyboard since the last call (TakeOpcodes).
    std::vector<int> Opcodes() { return TakeOpcodes(*kb.device); }
    void Forget() { kb.device->ClearReceived(); }

    // ---- macro files ----
    // Writes "macro.config" with the names (Guids "g<i>") and a ".mac" file for every macro
    // that has events.
    void WriteMacros(const std::vector<std::string>& names,
                     const std::vector<devices::MacroEvents>& events) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i < events.size() && !events[i].empty()) {
                ASSERT_TRUE(testmacros::WriteMacroEvents(folder, i, events[i]));
            }
        }
        ASSERT_TRUE(testmacros::WriteMacroList(folder, names));
    }
    Json::Value ReadConfig() const {
        CJsonFileUtil::ReadState state;
        return CJsonFileUtil::ReadJsonFileAt(folder / "macro.config", state);
    }

private:
    testenv::TempXdg xdg_;
    std::shared_ptr<sim::SimBus> bus_;
    sim::SimKeyboardModelLayout shape_;

public:
    sim::SimKeyboardModelMap map;
    sim::SimCommandPair kb;
    CHidCommandChannel ch;
    std::filesystem::path folder;
};

// n distinct events: key presses of usages seed, seed + 1, ... with delays 10 + i.
inline devices::MacroEvents Events(int n, int seed = 4) {
    devices::MacroEvents v;
    for (int i = 0; i < n; ++i) {
        MacroEvent e{};
        e.SetDelay(static_cast<WORD>(10 + i));
        e.Type = static_cast<BYTE>(0x80 | 10);
        e.Code = static_cast<BYTE>(seed + i);
        v.push_back(e);
    }
    return v;
}

// A key list holding `rows`' defaults, each both as shown and as kept, as a factory device holds.
inline std::vector<KeyAssignmentEntry> FactoryKeys(const KeyCodeRecord* rows, int n) {
    std::vector<KeyAssignmentEntry> keys(n);
    for (int k = 0; k < n; ++k) {
        KeyAssignment a;
        a.KeyIndex = static_cast<WORD>(k);
        a.Type = rows[k].Kind;
        a.Value1 = rows[k].Value1;
        a.Value2 = rows[k].Value2;
        keys[k] = {a, a};
    }
    return keys;
}

}  // namespace rig
