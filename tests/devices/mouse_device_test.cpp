// The mouse device object in the main-window stand-in against the simulated mouse behind its
// receiver: the connection once the receiver links the mouse, the settings page written from the
// profile and read back into it, a link lost in the middle of a write, the notification codes,
// the power poll on the virtual clock and the recoil guns.
#include <algorithm>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <thread>

#include "devices/DeviceMessages.h"
#include "devices/DeviceOptionUI.h"
#include "link/JsonFileUtil.h"
#include "pages/MpDevicePowerUI.h"
#include "pages/ShootControlUI.h"
#include "sim/SimMouse.h"
#include "tests/devices/MousePage.h"
#include "tests/support/EntryAnswers.h"
#include "tests/support/SlowDevice.h"

namespace {

using namespace DuiLib;
using namespace devices;
using devtest::MouseDeviceTest;

std::string FileText(const CDuiString& path) {
    std::ifstream in(path.ToUtf8(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST_F(MouseDeviceTest, TheEntryKeepsTheUnlinkedMouseHiddenAndConnectsItOnceLinked) {
    mouse_.Receiver().SetLinked(false);
    Connect();
    EXPECT_FALSE(entry_->IsShown());
    EXPECT_TRUE(Opcodes().empty()) << "nothing reaches a mouse that is not linked";
    EXPECT_FALSE(dev_->IsLightThreadRunning());

    // The retry three seconds after the check finds the mouse linked.
    mouse_.Receiver().SetLinked(true);
    UiDriver::Advance(3000);
    EXPECT_TRUE(entryanswers::WaitForAnswers());
    EXPECT_TRUE(entry_->IsShown());
    EXPECT_EQ((std::vector<int>{0x01, 0x03, 0x07, 0x02}), Opcodes());
    EXPECT_TRUE(dev_->IsLightThreadRunning());
    // The key positions come from the mouse's layout table, its DPI range from its information.
    for (int key = 0; key < 11; ++key) {
        EXPECT_EQ(key, dev_->Wire().KeyPosition(key)) << key;
    }
    EXPECT_EQ(520, Control<CSliderUI>(L"DPI_slider_4")->GetMaxValue());
    // The factory profile on the page: stage 0 at index 7 shows 7 x 50 + 50 DPI, stage 1 is the
    // current one, report rate 3.
    EXPECT_EQ(CDuiString(L"400"), Control<CEditUI>(L"DPI_edit_0")->GetText());
    EXPECT_TRUE(Control<COptionUI>(L"DPI_select_check_1")->IsSelected());
    EXPECT_FALSE(Control<COptionUI>(L"DPI_enable_check_1")->IsEnabled());
    EXPECT_EQ(3, dev_->GetPollingRateOption());
    EXPECT_EQ(CDuiString(L"Control/SliderBar_BK1.png"),
              Control<CSliderUI>(L"DPI_slider_0")->GetForeImage());
}

// A variant with a linear sensor and without side buttons, GM or shift key.
class MouseVariantTest : public MouseDeviceTest {
protected:
    sim::SimMouseShape Shape() const override {
        sim::SimMouseShape shape;
        shape.sensor = 0x3389;
        shape.minDpi = 100;
        shape.dpiStep = 100;
        shape.maxIndex = 159;
        shape.buttons = {0, 1, 2, 5, 6, 7, 10};
        return shape;
    }
};

TEST_F(MouseVariantTest, AnotherSensorAndAMouseLackingSomeButtons) {
    Connect();
    const std::vector<int> positions = {0, 1, 2, 0xAA, 0xAA, 3, 4, 5, 0xAA, 0xAA, 6};
    for (int key = 0; key < 11; ++key) {
        EXPECT_EQ(positions[static_cast<std::size_t>(key)], dev_->Wire().KeyPosition(key)) << key;
    }
    // Linear all the way: index i shows 100 + 100 i, also past index 48.
    struct Case {
        int index;
        const wchar_t* shown;
    };
    for (const Case& c : {Case{0, L"100"}, Case{48, L"4900"}, Case{49, L"5000"},
                          Case{159, L"16000"}, Case{400, L"16000"}}) {
        dev_->UpdateStageSliders(0, c.index);
        EXPECT_EQ(CDuiString(c.shown), Control<CEditUI>(L"DPI_edit_0")->GetText()) << c.index;
        EXPECT_EQ(std::min(c.index, 159), dev_->GetStageDpiIndex(0));
    }
    EXPECT_EQ(159, Control<CSliderUI>(L"DPI_slider_0")->GetMaxValue());
}

TEST_F(MouseDeviceTest, TheWriteCarriesTheProfileAndAReadBringsTheActiveSlotBack) {
    Connect();
    LightInfo light = dev_->GetLightInfo();
    light.SelectItem = 12;  // a user sequence: the mouse runs mode 0's code
    light.Speed = 4;
    light.Red = 9;
    dev_->SetLightInfo(light);
    Opcodes();
    EXPECT_EQ(1, dev_->WriteDeviceSettings(0, 0, 1, 1920, 1080));
    EXPECT_EQ((std::vector<int>{0x01, 0x06, 0x02}), Opcodes());
    const sim::SimCommandMemory written = Memory();
    EXPECT_EQ(0, written.settings[1]);
    EXPECT_EQ(0, written.settings[3]);
    EXPECT_EQ(9, written.settings[6]);
    EXPECT_EQ(3, written.settings[11]);  // the profile's report rate
    EXPECT_EQ(1, written.settings[59]);
    EXPECT_EQ((std::vector<int>{0x80, 0x07, 0x38, 0x04}),
              (std::vector<int>{written.settings[60], written.settings[61], written.settings[62],
                                written.settings[63]}));
    EXPECT_EQ(0, written.openTransactions);

    // The mouse switched to slot 1 and holds its own settings there.
    mouse_.device->EditMemory([](sim::SimCommandMemory& m) {
        m.settings[0] = 1;
        m.settings[128 + 1] = 5;
        m.settings[128 + 2] = 3;
        m.settings[128 + 3] = 0;  // speed 4
        m.settings[128 + 5] = 0;
        m.settings[128 + 6] = 11;
        m.settings[128 + 12] = 2;
    });
    dev_->ReadDeviceSettings();
    EXPECT_EQ((std::vector<int>{0x05, 0x05}), Opcodes());
    EXPECT_EQ(5, dev_->GetLightInfo().SelectItem);
    EXPECT_EQ(4, dev_->GetLightInfo().Speed);
    EXPECT_EQ(11, dev_->GetLightInfo().Red);
    EXPECT_EQ(1, dev_->GetMouseSettings().slot);
    EXPECT_EQ(5, dev_->GetMouseSettings().mode);
    CMouseProfiledata stored;
    stored.SetDeviceIndex(0);
    stored.LoadProfile(dev_->GetProfilePath());
    EXPECT_EQ(11, stored.GetLightInfo().Red);
    EXPECT_EQ(2, dev_->Profile().GetStageActive());

    // A failed read and a closed channel change and save nothing.
    const std::string file = FileText(dev_->GetProfilePath());
    mouse_.device->EditMemory([](sim::SimCommandMemory& m) { m.settings[128 + 6] = 99; });
    mouse_.device->InjectFault(sim::SimCommandFault::StatusError, 1, 0x05);
    int slot = -1;
    EXPECT_NE(1, dev_->ReadDeviceConfig(&slot));
    EXPECT_EQ(-1, slot);
    host_->CloseCommandInterface(dev_);
    EXPECT_EQ(0, dev_->ReadDeviceConfig(&slot));
    EXPECT_EQ(0, dev_->WriteDeviceSettings(0, 0, 1, 1920, 1080));
    EXPECT_EQ(11, dev_->GetLightInfo().Red);
    EXPECT_EQ(file, FileText(dev_->GetProfilePath()));
}

// Settings written and read again and again while the mouse answers a request late now and then
// (after its action gave up, or after both reads of an exchange outside an action did): a late
// answer is never taken for another request's, so what the mouse holds in the end is one of the
// settings the user made, whole, and the page shows just that.
TEST_F(MouseDeviceTest, LateAnswersNowAndThenNeverPutOtherBytesOnTheMouse) {
    Connect();
    dev_->CommandChannel().SetTimeouts(slowdev::Timeouts());
    struct Setting {
        int brightness, red, green, blue;
        bool operator==(const Setting&) const = default;
    };
    std::vector<Setting> made;
    std::mt19937 random(20261214);
    auto pick = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    int writes = 0;
    for (int step = 0; step < 30; ++step) {
        SCOPED_TRACE(step);
        if (pick(0, 2) == 0) {
            sim::SimCommandPort::FaultSpec late;
            late.fault = sim::SimCommandFault::LateReply;
            late.skip = pick(0, 3);
            // Past the action's time, or past both reads of an exchange outside an action.
            late.delayMs = pick(0, 1) == 0 ? pick(520, 650) : pick(1050, 1150);
            mouse_.device->InjectFault(late);
        }
        if (step % 3 != 2) {
            const Setting s{1 + step % 4, 10 + step, 100 + step, 200 - step};
            made.push_back(s);
            LightInfo light = dev_->GetLightInfo();
            light.Light = static_cast<BYTE>(s.brightness);
            light.Red = static_cast<BYTE>(s.red);
            light.Green = static_cast<BYTE>(s.green);
            light.Blue = static_cast<BYTE>(s.blue);
            dev_->SetLightInfo(light);
            writes += dev_->WriteDeviceSettings(0, 0, 1, 1920, 1080) == 1 ? 1 : 0;
        } else {
            dev_->ReadDeviceSettings();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pick(0, 50)));
    }
    EXPECT_GT(writes, 0);
    mouse_.device->ClearFaults();
    mouse_.device->WaitIdle();
    mouse_.receiver->Port().WaitIdle();
    dev_->ReadDeviceSettings();
    const sim::SimCommandMemory m = Memory();
    const int slot = m.settings[0];
    const Setting held{m.settings[slot * 128 + 2], m.settings[slot * 128 + 6],
                       m.settings[slot * 128 + 7], m.settings[slot * 128 + 8]};
    EXPECT_NE(std::find(made.begin(), made.end(), held), made.end())
        << "the mouse holds brightness " << held.brightness << ", colour " << held.red << ","
        << held.green << "," << held.blue << ", which nobody set";
    const LightInfo shown = dev_->GetLightInfo();
    EXPECT_EQ((Setting{shown.Light, shown.Red, shown.Green, shown.Blue}), held);
}

TEST_F(MouseDeviceTest, TheFactoryProfileReplacesTheUsersAndIsSaved) {
    Connect();
    LightInfo light = dev_->GetLightInfo();
    light.SelectItem = 7;
    light.Red = 3;
    dev_->SetLightInfo(light);
    dev_->SetDpiStages({{1, 0, 99, 99, 1, 2, 3}});
    dev_->SaveProfile();
    dev_->LoadDefaultProfile();
    // The factory profile: spectrum in red, stage 0 at index 7.
    EXPECT_EQ(1, dev_->GetLightInfo().SelectItem);
    EXPECT_EQ(255, dev_->GetLightInfo().Red);
    EXPECT_EQ(1, dev_->GetMouseSettings().mode);
    ASSERT_FALSE(dev_->GetDpiStages().empty());
    EXPECT_EQ(7, dev_->GetDpiStages()[0].StageDPIX);
    EXPECT_EQ(CDuiString(L"400"), Control<CEditUI>(L"DPI_edit_0")->GetText());
    CMouseProfiledata stored;
    stored.SetDeviceIndex(0);
    stored.LoadProfile(dev_->GetProfilePath());
    EXPECT_EQ(255, stored.GetLightInfo().Red);
}

TEST_F(MouseDeviceTest, ALinkLostBetweenTwoCommandsEndsTheWriteWithItsClosingCommand) {
    Connect();
    // One macro for the macro write.
    const std::filesystem::path dir(dev_->GetUserDataDir().ToUtf8());
    Json::Value config(Json::objectValue);
    config["MacroInfo"][0]["MacroName"] = "m";
    config["MacroInfo"][0]["Guid"] = "g0";
    Json::Value file(Json::objectValue);
    for (const MacroEvent& e : rig::Events(4)) {
        MacroEventToJson(e, file["Events"].append(Json::Value()));
    }
    ASSERT_TRUE(CJsonFileUtil::WriteJsonFileAt(dir / "macro.config", config));
    ASSERT_TRUE(CJsonFileUtil::WriteJsonFileAt(dir / "g0.mac", file));
    struct Case {
        const char* what;
        int requestsBefore;  // reach the mouse before the link goes (0x03 takes two)
        std::function<int()> write;
        int result;
        std::vector<int> opcodes;
    };
    const Case cases[] = {
        {"settings",
         1,
         [&] { return dev_->WriteDeviceSettings(0, 0, 1, 1920, 1080); },
         0,
         {0x01, 0x02}},
        {"key table",
         3,
         [&] { return dev_->WriteCurrentKeyAssignments(0); },
         cmd::kResultOffline,
         {0x03, 0x01, 0x02}},
        {"macros",
         3,
         [&] { return dev_->WriteMacros({0}); },
         CKeyWire::kMacrosFailed,
         {0x03, 0x01, 0x02}},
        {"recoil", 3, [&] { return dev_->WriteShootData(); }, 0, {0x03, 0x01, 0x02}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Opcodes();
        // The link goes after the 0x01 and is back for the next question.
        mouse_.Receiver().LoseLinkAfter(c.requestsBefore, 1);
        EXPECT_EQ(c.result, c.write());
        EXPECT_EQ(c.opcodes, Opcodes());
        EXPECT_EQ(0, Memory().openTransactions);
    }
    // With the link down nothing but the link query goes out, and the writes say so.
    mouse_.Receiver().SetLinked(false);
    EXPECT_EQ(0, dev_->WriteDeviceSettings(0, 0, 1, 1920, 1080));
    EXPECT_EQ(0, dev_->WriteShootData());
    EXPECT_EQ(0, dev_->WriteCurrentKeyAssignments(0));
    EXPECT_EQ(0, dev_->ReadDeviceLayout());
    EXPECT_TRUE(Opcodes().empty());
}

// A connect that could not read the mouse's layout leaves no button a position. Each way the
// buttons are written reads the layout first: the buttons reach the mouse. When the mouse refuses
// that read as well, the write fails with its refusal and no key table is sent.
TEST_F(MouseDeviceTest, AKeyWriteReadsTheLayoutAConnectCouldNotRead) {
    // The profile's buttons: the model's factory buttons.
    dev_->GetUserDataDir();
    dev_->ApplyProfileData();
    ASSERT_GT(dev_->GetKeyMap().size(), 5u);
    const KeyAssignment other = dev_->GetKeyMap()[5].Default;
    const int position = 4;  // of button 4, on the standard shape
    const std::vector<std::uint8_t> factory = Memory().keys;
    ASSERT_NE(std::vector<std::uint8_t>(factory.begin() + position * 3,
                                        factory.begin() + position * 3 + 3),
              (std::vector<std::uint8_t>{other.Type, other.Value1, other.Value2}));
    auto keysWithOther = [&] {
        std::vector<KeyAssignmentEntry> keys = dev_->GetKeyMap();
        keys[4].Current = other;
        return keys;
    };
    const struct {
        const char* name;
        std::function<int()> write;
    } writes[] = {
        {"the button list saved", [&] { return dev_->WriteKeyList(0, keysWithOther()).keys; }},
        {"a key table", [&] { return dev_->WriteKeyAssignments(0, keysWithOther()); }},
        {"the buttons shown",
         [&] {
             dev_->SetSelectedItem(4);
             KeyAssignmentEntry edit = dev_->GetKeyMap()[4];
             edit.Current = other;
             dev_->SetSelectedKeyAssignment(edit);
             return dev_->WriteCurrentKeyAssignments(0);
         }},
    };
    for (const auto& w : writes) {
        for (const bool refusedAgain : {false, true}) {
            SCOPED_TRACE(std::string(w.name) + (refusedAgain ? ", the layout refused again" : ""));
            // The connect (and anything it writes) finds the layout refused.
            mouse_.device->InjectFault(sim::SimCommandFault::StatusError, 100,
                                       cmd::kOpReadLayoutTable);
            Connect();
            mouse_.device->ClearFaults();
            ASSERT_FALSE(dev_->Wire().HasLayout());
            mouse_.device->EditMemory([&](sim::SimCommandMemory& m) { m.keys = factory; });
            Opcodes();

            if (refusedAgain) {
                mouse_.device->InjectFault(sim::SimCommandFault::StatusError, 1,
                                           cmd::kOpReadLayoutTable);
            }
            const int result = w.write();
            const std::vector<int> asked = Opcodes();
            const auto layoutRead = std::find(asked.begin(), asked.end(), cmd::kOpReadLayoutTable);
            const auto keyTable =
                std::find(asked.begin(), asked.end(), cmd::kOpWriteKeyAssignments);
            const std::vector<std::uint8_t> held = Memory().keys;
            EXPECT_NE(layoutRead, asked.end()) << "the layout is read";
            if (refusedAgain) {
                EXPECT_EQ(result, cmd::kResultStatusError);
                EXPECT_EQ(keyTable, asked.end()) << "no key table without a layout";
                EXPECT_EQ(held, factory);
            } else {
                EXPECT_EQ(result, cmd::kResultOk);
                EXPECT_TRUE(layoutRead < keyTable && keyTable != asked.end());
                EXPECT_EQ(std::vector<std::uint8_t>(held.begin() + position * 3,
                                                    held.begin() + position * 3 + 3),
                          (std::vector<std::uint8_t>{other.Type, other.Value1, other.Value2}));
            }
            EXPECT_EQ(Memory().openTransactions, 0);
            host_->CloseCommandInterface(dev_);
            UiDriver::Advance(1500);
        }
    }
}

TEST_F(MouseDeviceTest, NotificationCodesFromTheReceiver) {
    Connect();
    dev_->OpenHidDevice(NotifyPath(), CQuenmarkMouseDevice::kReceiverNotify);
    ASSERT_TRUE(dev_->IsNotifyOpen(CQuenmarkMouseDevice::kReceiverNotify));
    struct Case {
        WORD code;
        int slot;   // afterwards
        int stage;  // the page copy's byte 12 afterwards
    };
    const Case cases[] = {
        {0x1031, 1, 0},  // slot only
        {0x1132, 2, 3},  // slot and stage
        {0x1032, 2, 3},  // slot only: the stage stays
        {0x0404, 2, 3},  // nothing
        {0x0403, 2, 3},  // no reactive trigger through the receiver
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ASSERT_TRUE(mouse_.receiver->Notify(c.code));
        WaitFor([&] { return dev_->GetMouseSettings().slot == c.slot; });
        WaitFor([] { return false; }, 60);  // the posted work
        EXPECT_EQ(c.slot, dev_->GetMouseSettings().slot);
        EXPECT_EQ(c.stage, dev_->GetPageCopy()[12]);
        EXPECT_EQ(0, dev_->ReactiveState(0));
    }

    // The page shows the stage the mouse switched to.
    EXPECT_EQ(3, dev_->Profile().GetStageActive());
    EXPECT_TRUE(Control<COptionUI>(L"DPI_select_check_3")->IsSelected());
    EXPECT_FALSE(Control<COptionUI>(L"DPI_select_check_1")->IsSelected());

    // 0x0401 arms the settings re-read 50 ms ahead.
    mouse_.device->EditMemory([](sim::SimCommandMemory& m) { m.settings[6] = 77; });
    ASSERT_TRUE(mouse_.receiver->Notify(0x0401));
    ASSERT_TRUE(WaitFor([&] { return host_->pm().HasTimer(entry_, TIMER_DEVICE_SYNC); }));
    UiDriver::Advance(49);
    EXPECT_NE(77, dev_->GetLightInfo().Red);
    UiDriver::Advance(1);
    EXPECT_EQ(77, dev_->GetLightInfo().Red);

    // A closed command channel takes no slot switch.
    host_->CloseCommandInterface(dev_);
    const BYTE slot = dev_->GetMouseSettings().slot;
    dev_->OnDeviceNotifyCode(0x1003);
    EXPECT_EQ(slot, dev_->GetMouseSettings().slot);
    dev_->CloseHidDevice(CQuenmarkMouseDevice::kReceiverNotify);
    EXPECT_FALSE(dev_->IsNotifyOpen(CQuenmarkMouseDevice::kReceiverNotify));
}

TEST_F(MouseDeviceTest, AReactiveTriggerFadesEveryLedFromFullToDarkOnlyInModeSix) {
    Connect();
    dev_->StopLightThread();  // the test steps the effect itself
    // The simulated mouse only comes with its receiver: its notification collection stands in
    // for the wired interface, whose reader takes the reactive trigger.
    dev_->OpenHidDevice(NotifyPath(), CQuenmarkMouseDevice::kWiredNotify);
    ASSERT_TRUE(dev_->IsNotifyOpen(CQuenmarkMouseDevice::kWiredNotify));
    for (BYTE mode : {3, 6}) {
        SCOPED_TRACE(mode);
        LightInfo light = dev_->GetLightInfo();
        light.SelectItem = mode;
        light.Light = 4;
        light.MultiColor = 0;
        light.Red = 200;
        dev_->SetLightInfo(light);
        dev_->ApplyLightProfile();
        ASSERT_TRUE(mouse_.receiver->Notify(0x0403));
        const bool started = WaitFor([&] { return dev_->ReactiveState(14) != 0; }, 300);
        if (mode != 6) {
            EXPECT_FALSE(started);
            continue;
        }
        ASSERT_TRUE(started);
        for (int fade = 255; fade >= 0; fade -= 15) {
            dev_->LightEffectReactive();
            const std::vector<LedColor> leds = dev_->LedColours();
            ASSERT_EQ(15u, leds.size());
            for (const LedColor& c : leds) {
                ASSERT_EQ(fade * 255 / 256, c.Alpha) << fade;
                ASSERT_EQ(200, c.Red);
            }
        }
        EXPECT_EQ(CQuenmarkMouseDevice::kReactiveIdle, dev_->ReactiveState(0));
    }
}

TEST_F(MouseDeviceTest, PowerEveryFiveSecondsOnTheVirtualClock) {
    CDialogBuilder builder;
    auto* indicator = dynamic_cast<pages::CMpDevicePowerUI*>(builder.Create(
        L"XML\\CustomControlXML\\MpDevicePower.xml", nullptr, nullptr, &host_->pm(), nullptr));
    ASSERT_NE(indicator, nullptr);
    static_cast<CContainerUI*>(host_->pm().GetRoot())->Add(indicator);
    indicator->SetDeviceKind(pages::CMpDevicePowerUI::kKindMouse, 0);
    dev_->SetPowerIndicator(indicator);
    mouse_.device->EditMemory([](sim::SimCommandMemory& m) {
        const BYTE record[6] = {55, 2, 0, 0, 7, 0};
        std::copy(std::begin(record), std::end(record), m.power.begin());
    });
    Connect();
    auto powerMessages = [&] { return host_->MessagesOf(WM_DEVICE_POWER_MSG); };
    entryanswers::Advance(50);
    ASSERT_EQ((std::vector<devtest::DeviceMessage>{{WM_DEVICE_POWER_MSG, 7, 0}}), powerMessages());
    EXPECT_EQ(CDuiString(L"55%"),
              host_->pm().FindSubControlByName(indicator, L"device_power_value")->GetText());
    EXPECT_TRUE(host_->pm().FindSubControlByName(indicator, L"device_wuxian_logo")->IsVisible());
    EXPECT_EQ(CDuiString(L"file='power/power.png'"),
              host_->pm().FindSubControlByName(indicator, L"device_power_status")->GetBkImage());
    entryanswers::Advance(4999);
    EXPECT_EQ(1u, powerMessages().size());
    entryanswers::Advance(1);
    EXPECT_EQ(2u, powerMessages().size());
    // A paused poll and a failed read report nothing.
    dev_->SetStatusPollPaused(1);
    entryanswers::Advance(5000);
    dev_->SetStatusPollPaused(0);
    mouse_.device->InjectFault(sim::SimCommandFault::StatusError, 1, 0x1A);
    entryanswers::Advance(5000);
    EXPECT_EQ(2u, powerMessages().size());
}

TEST_F(MouseDeviceTest, TheRecoilGunsOfTheUserFolderReachTheMouse) {
    Connect();
    const std::filesystem::path dir(dev_->GetUserDataDir().ToUtf8());
    const int counts[4] = {6, 0, 12, 6};
    for (int gun = 0; gun < 4; ++gun) {
        Json::Value doc(Json::objectValue);
        doc["Events"] = Json::Value(Json::arrayValue);
        for (int e = 0; e < counts[gun]; ++e) {
            Json::Value ev;
            ev["Action"] = "down";
            ev["Button"] = e;
            ev["Delay"] = 10 + e;
            ev["Type"] = pages::ShootFile::kTypeMoveX;
            doc["Events"].append(ev);
        }
        ASSERT_TRUE(CJsonFileUtil::WriteJsonFileAt(dir / pages::ShootFile::FileName(gun), doc));
    }
    Opcodes();
    EXPECT_EQ(1, dev_->WriteShootData());
    EXPECT_EQ((std::vector<int>{0x03, 0x01, 0x17, 0x02}), Opcodes());
    const sim::SimRecoilMemory recoil = sim::ReadRecoilMemory(Memory());
    ASSERT_TRUE(recoil.valid);
    EXPECT_EQ(136, recoil.size);
    EXPECT_EQ((std::array<std::uint16_t, 4>{24, 52, 56, 108}), recoil.offsets);
    EXPECT_EQ(12u, recoil.events[2].size());
}

// A mouse behind its receiver that answers every command just inside its time-out: a settings
// write and a connect by the entry's link check each make the UI thread wait for one time-out
// (plus slack), not one per command; the write reports its failure, the connect stores nothing, and
// the next connect of a mouse that answers again reads its layout.
TEST_F(MouseDeviceTest, ASlowMouseHoldsEachActionForOneTimeOut) {
    Connect();
    UiDriver::Advance(3000);  // the receiver's link watch has looked once
    sim::SimCommandPort& port = mouse_.receiver->Port();
    auto slow = [&](int latencyMs) {
        mouse_.device->SetLatencyMs(latencyMs);
        port.SetLatencyMs(latencyMs);
    };
    dev_->CommandChannel().SetTimeouts(slowdev::Timeouts());
    slow(slowdev::kLatencyMs);

    // The watch and the poll have their answers: what the port gets is the action's.
    EXPECT_TRUE(entryanswers::WaitForAnswers());
    port.ClearReceived();
    int result = 1;
    auto waited =
        slowdev::WaitedFor([&] { result = dev_->WriteDeviceSettings(0, 0, 1, 1920, 1080); });
    EXPECT_LT(waited, slowdev::kHoldBound) << waited.count() << " ms waited";
    EXPECT_NE(result, 1);
    EXPECT_TRUE(slowdev::FitItsTime(slowdev::Asked(port)))
        << "nothing is sent once the time is up: " << testing::PrintToString(slowdev::Asked(port));

    host_->CloseCommandInterface(dev_);
    UiDriver::Advance(1500);
    const std::string profile = FileText(dev_->GetProfilePath());
    // The watch and the poll have their answers: what the port gets is the action's.
    EXPECT_TRUE(entryanswers::WaitForAnswers());
    port.ClearReceived();
    ASSERT_TRUE(host_->OpenCommandInterface(dev_, CommandPath(), true));
    UiDriver::Advance(499);
    // The link check and the connect (an answer the entry's thread posts is taken here).
    waited = slowdev::WaitedFor([] {
        UiDriver::Advance(1);
        EXPECT_TRUE(entryanswers::TakeAnswersWithoutSleeping());
    });
    EXPECT_LT(waited, slowdev::kHoldBound) << waited.count() << " ms waited";
    // The link questions are the entry's thread's (asked again when one ran out of time on a
    // loaded machine); the connect they lead to sends what fits in its time.
    std::vector<int> connect = slowdev::Asked(port);
    connect.erase(std::remove(connect.begin(), connect.end(), cmd::kOpLinkStatus), connect.end());
    EXPECT_TRUE(slowdev::FitItsTime(connect)) << testing::PrintToString(slowdev::Asked(port));
    EXPECT_EQ(FileText(dev_->GetProfilePath()), profile);

    slow(0);
    mouse_.device->WaitIdle();
    port.WaitIdle();
    host_->CloseCommandInterface(dev_);
    UiDriver::Advance(1500);
    EXPECT_TRUE(entryanswers::WaitForAnswers());
    Opcodes();
    Connect();
    EXPECT_EQ((std::vector<int>{0x01, 0x03, 0x07, 0x02}), Opcodes());
}

}  // namespace

namespace {

// The receiver's link answers come this late (far inside the receiver's time-out): a question
// of the link watch is in flight for that long.
constexpr int kLinkLateMs = 3000;

class MouseQuestionInFlightTest : public MouseDeviceTest {
protected:
    // The mouse connected, then the watch's next question sent and waiting for its late answer.
    void WatchAsksAndWaits() {
        Connect();
        EXPECT_TRUE(entryanswers::WaitForAnswers());
        ASSERT_TRUE(entry_->IsShown());
        sim::SimCommandPort& port = mouse_.receiver->Port();
        sim::SimCommandPort::FaultSpec late;
        late.fault = sim::SimCommandFault::LateReply;
        late.opcode = cmd::kOpLinkStatus;
        late.delayMs = kLinkLateMs;
        port.InjectFault(late);
        port.ClearReceived();
        Opcodes();
        linkMessages_ = host_->MessagesOf(WM_DEVICE_LINK_MODE_MSG).size();
        // The watch's tick comes within its first delay (a power poll may come before it).
        auto asked = [&] {
            const std::vector<int> opcodes = slowdev::Asked(port);
            return std::find(opcodes.begin(), opcodes.end(), cmd::kOpLinkStatus) != opcodes.end();
        };
        for (int i = 0; i < 300 && !asked(); ++i) {
            UiDriver::Advance(10);
            // A question asked goes out from the entry's thread within moments.
            for (int wait = 0; wait < 100 && !asked(); ++wait) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        ASSERT_TRUE(asked());
        // The port shows a request before it has counted the answer it holds back: the
        // question's writer may not have got that far yet.
        for (int wait = 0; wait < 20000 && port.RepliesHeld() == 0; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(port.RepliesHeld(), 1);
        Opcodes();
    }
    std::size_t linkMessages_ = 0;
};

// A user's settings write while the watch's question waits for the receiver: the write goes out
// at once (its first request reached the receiver while the question's answer was still owed),
// the mouse takes it, and the question that gave way leaves the link as it was.
TEST_F(MouseQuestionInFlightTest, AnActionDoesNotWaitForTheWatchsQuestion) {
    WatchAsksAndWaits();
    sim::SimCommandPort& port = mouse_.receiver->Port();
    EXPECT_EQ(1, dev_->WriteDeviceSettings(0, 0, 1, 1920, 1080));
    EXPECT_GE(port.RequestsWhileReplyOwed(), 1u) << "the write waited for the question's answer";
    EXPECT_EQ((std::vector<int>{0x01, 0x06, 0x02}), Opcodes());
    EXPECT_TRUE(entryanswers::WaitForAnswers());
    EXPECT_TRUE(entry_->IsShown()) << "a question that gave way was taken as the link lost";
    EXPECT_EQ(linkMessages_, host_->MessagesOf(WM_DEVICE_LINK_MODE_MSG).size());
    // The watch asks again, and once the late answer is in, the next write goes through too.
    port.WaitIdle();
    entryanswers::Advance(2000);
    EXPECT_GE(slowdev::Asked(port).size(), 5u) << "the watch stopped asking";
    EXPECT_TRUE(entry_->IsShown());
    EXPECT_EQ(1, dev_->WriteDeviceSettings(0, 0, 1, 1920, 1080));
}

// The mouse's command collection goes, or its entry is removed, while the watch's question waits
// for its answer: neither waits for it.
TEST_F(MouseQuestionInFlightTest, RemovalAndTheEntrysEndDoNotWaitForTheQuestion) {
    for (const bool removeEntry : {false, true}) {
        SCOPED_TRACE(removeEntry ? "the entry removed" : "the interfaces closed");
        WatchAsksAndWaits();
        sim::SimCommandPort& port = mouse_.receiver->Port();
        if (removeEntry) {
            entry_->SetDevice(nullptr);
        } else {
            host_->CloseCommandInterface(dev_);
        }
        EXPECT_EQ(port.RepliesHeld(), 1) << "it waited for the question's answer";
        port.WaitIdle();
        EXPECT_TRUE(entryanswers::WaitForAnswers());
        if (removeEntry) {
            entry_->SetDevice(dev_);
            host_->CloseCommandInterface(dev_);
        }
    }
}

}  // namespace
