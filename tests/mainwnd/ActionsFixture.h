// The main window (headless, product skin, virtual clock, temporary XDG folders) whose own device
// objects connect to simulated devices the tests plug in (the model keyboard on its cable, the
// mouse behind its receiver, the headset), with an answerer for the message boxes the actions
// open and a scripted file chooser.
#pragma once

#include <memory>
#include <string>

#include "devices/QuenmarkHS6533Device.h"
#include "devices/QuenmarkKeyboardDevice.h"
#include "devices/QuenmarkMouseDevice.h"
#include "link/JsonFileUtil.h"
#include "pages/DeviceProfileUI.h"
#include "pages/PageDefs.h"
#include "platform/core/Paths.h"
#include "platform/shell/FileDialog.h"
#include "platform/shell/ScriptedChooser.h"
#include "sim/SimHeadset.h"
#include "sim/SimKeyboardModel.h"
#include "tests/mainwnd/LightingFixture.h"
#include "tests/pages/PageTestSupport.h"
#include "tests/support/EntryAnswers.h"

namespace mainwndtest {

using Answer = pagetest::BoxAnswerer::Answer;

class ActionsTest : public LightingWndTest {
protected:
    void SetUp() override {
        // An earlier window's end posted a quit outside any loop: it would end this test's first
        // message box at once. A loop that is done at once spends it.
        msg::RunModalLoop([] { return true; });
        LightingWndTest::SetUp();
        chooser_ = std::make_shared<shell::ScriptedChooser>();
        shell::SetFileChooser(chooser_);
    }
    void TearDown() override {
        shell::SetFileChooser(nullptr);
        LightingWndTest::TearDown();
    }
    // The model keyboard on its cable: the window's keyboard of that model connects; it becomes
    // the current device.
    devices::CQuenmarkKeyboardDevice* PlugKeyboard() {
        kbSim_ = sim::MakeSimModelKeyboard();
        auto* kb = Keyboard(FindDeviceModel(0x3738, 186, HidKindKeyboard, 0));
        EXPECT_NE(kb, nullptr);
        EXPECT_TRUE(bus_->Plug(kbSim_.wired));
        Pass();
        entryanswers::AdvanceThenAnswer(500);  // the entry's link check connects it
        kbSim_.device->ClearReceived();
        if (kb != nullptr) {
            MakeCurrent(kb);
        }
        return kb;
    }
    // The mouse behind its receiver: linked after the entry's link check.
    devices::CQuenmarkMouseDevice* PlugMouse() {
        mouseSim_ = sim::MakeSimMouse();
        EXPECT_TRUE(bus_->Plug(mouseSim_.receiver));
        Pass();
        entryanswers::AdvanceThenAnswer(500);
        auto* mouse = dynamic_cast<devices::CQuenmarkMouseDevice*>(Connected(CMainWnd::kMice));
        EXPECT_NE(mouse, nullptr);
        if (mouse != nullptr) {
            MakeCurrent(mouse);
        }
        return mouse;
    }
    // The headset: connected after the entry's link check; not made current.
    devices::CQuenmarkHS6533Device* PlugHeadset() {
        headsetSim_ = sim::MakeSimHeadset();
        EXPECT_TRUE(bus_->Plug(headsetSim_));
        Pass();
        entryanswers::AdvanceThenAnswer(500);
        auto* hs = dynamic_cast<devices::CQuenmarkHS6533Device*>(Connected(CMainWnd::kHeadsets));
        EXPECT_NE(hs, nullptr);
        return hs;
    }
    // The text a message box shows for a language key.
    static std::wstring Text(const wchar_t* key) {
        LPCTSTR t = CResourceManager::GetInstance()->GetText(key);
        return t != nullptr ? t : L"";
    }
    static std::vector<std::wstring> Texts(const pagetest::BoxAnswerer& a) {
        std::vector<std::wstring> out;
        for (const auto& b : a.boxes) {
            out.push_back(b.text);
        }
        return out;
    }
    // The requests a simulated device took whose opcode is one of ops (0x06 settings, 0x09 key
    // table, 0x0B colours, 0x15 macros written).
    static int Requests(const sim::SimCommandPort& port, std::initializer_list<int> ops) {
        int n = 0;
        for (const sim::CommandBytes& r : port.Received()) {
            for (int op : ops) {
                n += r[3] == op ? 1 : 0;
            }
        }
        return n;
    }
    // The profile list file of a device and its profile names, in order.
    static Json::Value ProfileList(devices::CQuenmarkUSBDevice* d) {
        return CJsonFileUtil::ReadJsonFile(d->GetUserDataDir() + L"ProfileList.ini");
    }
    static std::vector<std::string> ProfileNames(devices::CQuenmarkUSBDevice* d) {
        std::vector<std::string> out;
        const Json::Value list = ProfileList(d);
        for (const Json::Value& e : list["profilelist"]) {
            out.push_back(e["profilename"].asString());
        }
        return out;
    }
    static std::filesystem::path ProfileFile(devices::CQuenmarkUSBDevice* d, int index) {
        const std::string id =
            ProfileList(d)["profilelist"][static_cast<Json::ArrayIndex>(index)]["profileUUID"]
                .asString();
        return core::ToPath(d->GetUserDataDir()) / (id + ".Json");
    }

    pagetest::BoxAnswerer boxes_;
    std::shared_ptr<shell::ScriptedChooser> chooser_;
    sim::SimCommandPair kbSim_;
    sim::SimCommandPair mouseSim_;
    std::shared_ptr<sim::SimHeadset> headsetSim_;
};

}  // namespace mainwndtest
