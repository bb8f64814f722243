// The main window (headless, product skin, virtual clock, temporary XDG folders) with a simulated
// keyboard of the model and a simulated mouse behind its receiver plugged in: the window's own
// keyboard and mouse objects connect to them through the device watch, as in the program. The
// tests notify controls found below a device's own page, follow the routing through the window's
// route trace, answer message boxes, and read the profile files and the simulated memories back.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "devices/QuenmarkKeyboardDevice.h"
#include "devices/QuenmarkMouseDevice.h"
#include "link/JsonFileUtil.h"
#include "pages/PageDefs.h"
#include "platform/core/Paths.h"
#include "sim/SimKeyboardModel.h"
#include "tests/mainwnd/LightingFixture.h"
#include "tests/pages/PageTestSupport.h"

namespace mainwndtest {

using devices::CQuenmarkKeyboardDevice;
using devices::CQuenmarkMouseDevice;
using devices::CQuenmarkUSBDevice;

// The command reports a simulated device received, by opcode.
inline int CountOpcode(const sim::SimCommandPair& d, std::uint8_t opcode) {
    int n = 0;
    for (const sim::CommandBytes& r : d.device->Received()) {
        n += r[3] == opcode ? 1 : 0;
    }
    return n;
}

inline constexpr std::uint8_t kOpSettingsWrite = 0x06;
inline constexpr std::uint8_t kOpKeysWrite = 0x09;
inline constexpr std::uint8_t kOpMacrosWrite = 0x15;

class RoutingTest : public LightingWndTest {
public:  // the case tables act through these
    void SetUp() override {
        LightingWndTest::SetUp();
        keyboard_ = sim::MakeSimModelKeyboard(keyboardShape_);
        mouse_ = sim::MakeSimMouse();
        ASSERT_TRUE(bus_->Plug(keyboard_.wired));
        ASSERT_TRUE(bus_->Plug(mouse_.receiver));
        Pass();
        UiDriver::Advance(500);  // the entries' link checks connect them
        kb_ = dynamic_cast<CQuenmarkKeyboardDevice*>(Connected(CMainWnd::kKeyboards));
        ms_ = dynamic_cast<CQuenmarkMouseDevice*>(Connected(CMainWnd::kMice));
        ASSERT_NE(kb_, nullptr);
        ASSERT_NE(ms_, nullptr);
        wnd_->onAction = [this](const wchar_t* member) { members_.push_back(member); };
    }
    void TearDown() override {
        if (wnd_) {
            wnd_->onAction = nullptr;
        }
        LightingWndTest::TearDown();
    }

    CControlUI* Child(CQuenmarkUSBDevice* d, const wchar_t* name) {
        return pages::FindInSubtree(d, name);
    }
    // A notification from the device's own control of that name (or a window control).
    void Notify(CQuenmarkUSBDevice* d, const wchar_t* name, const wchar_t* type) {
        CControlUI* c = d != nullptr ? Child(d, name) : nullptr;
        if (c == nullptr) {
            c = pm()->FindPageControl(nullptr, name);
        }
        ASSERT_NE(c, nullptr) << CDuiString(name).ToUtf8();
        pm()->SendNotify(c, type);
    }
    // A notification from a control made for the test: a name the skin does not use.
    void NotifyNamed(const wchar_t* name, const wchar_t* type) {
        CButtonUI probe;
        probe.SetName(name);
        pm()->SendNotify(&probe, type);
    }
    Json::Value ProfileEntry(CQuenmarkUSBDevice* d) {
        CJsonFileUtil::ReadState state{};
        const Json::Value root =
            CJsonFileUtil::ReadJsonFileAt(core::ToPath(d->GetProfilePath()), state);
        // A mouse keeps its entry first in a file of its own; keyboards at their device index.
        const int index = d->GetDeviceType() == HidKindKeyboard ? d->GetDeviceIndex() : 0;
        return root["Device"][static_cast<Json::ArrayIndex>(index)];
    }
    sim::SimCommandPair& SimOf(CQuenmarkUSBDevice* d) { return d == kb_ ? keyboard_ : mouse_; }
    void ClearReceived() {
        keyboard_.device->ClearReceived();
        mouse_.device->ClearReceived();
    }
    bool Called(const wchar_t* member) const {
        return std::find(members_.begin(), members_.end(), std::wstring(member)) != members_.end();
    }

    sim::SimKeyboardModelSpec keyboardShape_;
    sim::SimCommandPair keyboard_;
    sim::SimCommandPair mouse_;
    CQuenmarkKeyboardDevice* kb_ = nullptr;
    CQuenmarkMouseDevice* ms_ = nullptr;
    std::vector<std::wstring> members_;
    pagetest::BoxAnswerer boxes_;
};

}  // namespace mainwndtest
