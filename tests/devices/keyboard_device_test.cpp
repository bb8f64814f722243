// The keyboard device object in the main-window stand-in, against the model keyboard of the
// simulator, wired and behind its receiver: the connection's commands and what it stores, the
// light commit, the receiver's link roads, the notification codes of both interfaces, and two
// keyboards that must not disturb each other.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "devices/DeviceMessages.h"
#include "devices/DeviceOptionUI.h"
#include "devices/QuenmarkKeyboardDevice.h"
#include "link/ProfiledataKeyboard.h"
#include "pages/DevicePictureUI.h"
#include "platform/core/Paths.h"
#include "sim/SimKeyboardModel.h"
#include "tests/devices/DebugLines.h"
#include "tests/devices/DeviceFixtures.h"
#include "tests/devices/KeyListChecks.h"
#include "tests/devices/KeyboardRig.h"
#include "tests/support/EntryAnswers.h"
#include "tests/support/SlowDevice.h"

namespace {

using namespace DuiLib;
using namespace devices;

using devtest::DeviceSetup;

// A keyboard page: six layout pictures of a few keys, the system page's controls and the label
// the texts are resolved through.
std::string KeyboardPage(const std::string& name) {
    std::string page = "<QuenmarkKeyboardDevice name=\"" + name + "\" height=\"300\">";
    page += "<TabLayout name=\"keyboard_device_key_layout\" width=\"300\">";
    for (int p = 0; p < 6; ++p) {
        page += "<Container name=\"keyboard_device_key_light_" + std::to_string(p) + "\">";
        for (int k = 0; k < 7; ++k) {
            const int x = 10 + k * 35;
            page += "<DeviceKeyButton name=\"key_" + std::to_string(k) + "\" userdata=\"light_" +
                    std::to_string(k) + "\" float=\"true\" pos=\"" + std::to_string(x) + ",10," +
                    std::to_string(x + 30) + ",40\"/>";
        }
        page += "</Container>";
    }
    page += "</TabLayout><VerticalLayout>";
    for (const char* option :
         {"winlockflag_option", "wflag_option", "6flag_option", "DualFunction_0", "DualFunction_1",
          "DualFunction_2", "DualFunction_3", "repeat_delay_check_0", "repeat_delay_check_1",
          "repeat_delay_check_2", "repeat_delay_check_3", "polling_rate_option_0",
          "polling_rate_option_1", "polling_rate_option_2", "polling_rate_option_3"}) {
        page += std::string("<Option name=\"") + option + "\" height=\"10\"/>";
    }
    page +=
        "<Label name=\"repeat_delay_time_label1\" height=\"10\"/>"
        "<RichEdit name=\"repeat_input_richedit\" height=\"10\"/>"
        "<Slider name=\"repeat_rate_slider\" min=\"0\" max=\"10\" value=\"7\" height=\"10\"/>"
        "<Control name=\"Dualfunction_View\" height=\"10\"/>"
        "<Label name=\"text_test\" visible=\"false\"/>"
        "</VerticalLayout></QuenmarkKeyboardDevice>";
    return page;
}

class KeyboardDevice : public devtest::SimDeviceTest {
protected:
    // Keyboards A (and B) of the model row, each with its own model keyboard plugged.
    void SetUpKeyboards(int count, const std::vector<int>& rows = {}) {
        std::string body = "<HorizontalLayout>";
        for (int i = 0; i < count; ++i) {
            body += KeyboardPage(i == 0 ? "kbA" : "kbB");
        }
        body += "</HorizontalLayout>";
        host_ = std::make_unique<devtest::DeviceMainStandIn>(body, 1400, 500);
        ASSERT_TRUE(host_->Open());
        for (int i = 0; i < count; ++i) {
            sims_.push_back(sim::MakeSimModelKeyboard());
            ASSERT_TRUE(bus_->Plug(sims_.back().wired));
            ASSERT_TRUE(bus_->Plug(sims_.back().receiver));
            auto* dev = host_->Find<CQuenmarkKeyboardDevice>(i == 0 ? L"kbA" : L"kbB");
            ASSERT_NE(dev, nullptr);
            const int row = i < static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(i)]
                                                              : devtest::ModelRow(0x3738, 186, 1);
            ASSERT_GE(row, 0);
            DeviceSetup s = DeviceSetup::FromTables(row);
            s.profileName = i == 0 ? L"profile_a" : L"profile_b";
            s.powerDisplayed = 0;
            entries_.push_back(host_->SetUpDevice(dev, s));
            ASSERT_NE(entries_.back(), nullptr);
            devs_.push_back(dev);
        }
    }
    CQuenmarkKeyboardDevice& Dev(int i = 0) { return *devs_[static_cast<std::size_t>(i)]; }
    sim::SimCommandPair& Sim(int i = 0) { return sims_[static_cast<std::size_t>(i)]; }
    CDuiString Path(int i, bool receiver, int collection) {
        return PathOf(receiver ? Sim(i).receiver : Sim(i).wired, 1, collection);
    }
    // Opens the command collection and lets the entry's link check connect.
    void Connect(int i, bool receiver) {
        ASSERT_TRUE(host_->OpenCommandInterface(&Dev(i), Path(i, receiver, 4), receiver));
        UiDriver::Advance(500);
        EXPECT_TRUE(entryanswers::WaitForAnswers());
    }
    std::vector<int> Opcodes(int i = 0) { return rig::TakeOpcodes(*Sim(i).device); }
    std::vector<devtest::DeviceMessage> LinkMessages() {
        return host_->MessagesOf(WM_DEVICE_LINK_MODE_MSG);
    }
    std::string FileText(const CDuiString& path) {
        std::ifstream in(path.ToUtf8(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // A keyboard that stops answering (every request lost): each connect makes the UI thread wait
    // for one command time-out (a write and two reads), not one per command; the window paints as
    // soon as it returns, and the next connect asks the keyboard again. The time-outs are
    // shortened so that this costs little; the connect to the keyboard that still answers waits
    // for its answers as long as a loaded machine makes it.
    void ExpectSilentConnectsTakeOneTimeOut(bool receiver) {
        SetUpKeyboards(1);
        DuiLib::ShowWindow(host_->GetHWND(), SW_SHOW);
        CHidCommandChannel::Timeouts quick;
        quick.wired = 250;
        quick.receiver = 250;
        quick.receiverShort = 100;
        CHidCommandChannel::Timeouts patient;
        patient.wired = patient.receiver = patient.receiverShort = 60000;
        const auto oneTimeOut = std::chrono::milliseconds(3 * 250);
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            Dev().CommandChannel().SetTimeouts(round == 0 ? patient : quick);
            if (round == 1) {
                Sim().device->InjectFault(sim::SimCommandFault::NoReply, 1000000);
            }
            Sim().device->ClearReceived();
            ASSERT_TRUE(host_->OpenCommandInterface(&Dev(), Path(0, receiver, 4), receiver));
            UiDriver::Advance(499);
            // The entry's link check (through the receiver: its question and answer, on the
            // entry's thread) connects here.
            const auto waited = slowdev::WaitedFor([] {
                UiDriver::Advance(1);
                EXPECT_TRUE(entryanswers::TakeAnswersWithoutSleeping());
            });
            std::vector<int> asked;
            for (const auto& r : Sim().device->Received()) {
                if (r[3] != 0x12) {  // light frames come from the light thread
                    asked.push_back(r[3]);
                }
            }
            if (round == 0) {
                EXPECT_GE(asked.size(), 8u);
            } else {
                // Not eight commands' time-outs (4 s): one request, then no more asking but the
                // end of the sequence it may have begun.
                EXPECT_LT(waited, oneTimeOut + oneTimeOut) << waited.count() << " ms waited";
                EXPECT_EQ(asked, (std::vector<int>{0x01, 0x02}));
            }
            // The UI thread is free again: the window paints what changed before the next
            // connect.
            const int paints = host_->pm().GetPaintCount();
            host_->pm().GetRoot()->Invalidate();
            UiDriver::Advance(CPaintManagerUI::kFrameMs);  // the paint comes with the next frame
            EXPECT_GT(host_->pm().GetPaintCount(), paints);
            host_->CloseCommandInterface(&Dev());
            UiDriver::Advance(100);
        }
        Sim().device->ClearFaults();
    }

    // A keyboard that answers every command just inside its time-out is never taken for a
    // silent one; yet a settings write, a key table write and a connect by the entry's link check
    // each make the UI thread wait for one time-out (plus slack), not one per command. Each fails
    // as it fails today: the writes report it, the connect keeps no layout, says that the block was
    // not read and writes nothing to the profile. The next connect of a keyboard that answers
    // again reads everything.
    void ExpectSlowKeyboardActionsTakeOneTimeOut(bool receiver) {
        SetUpKeyboards(1);
        DuiLib::ShowWindow(host_->GetHWND(), SW_SHOW);
        sim::SimCommandPort& port =
            receiver ? Sim().receiver->Port() : static_cast<sim::SimCommandPort&>(*Sim().device);
        auto slow = [&](int latencyMs) {
            Sim().device->SetLatencyMs(latencyMs);
            Sim().receiver->Port().SetLatencyMs(latencyMs);
        };
        Connect(0, receiver);
        ASSERT_TRUE(Dev().Wire().HasLayout());
        entryanswers::Advance(3000);  // the receiver's link watch has looked once
        Dev().CommandChannel().SetTimeouts(slowdev::Timeouts());
        slow(slowdev::kLatencyMs);
        devtest::DebugLines debug;

        const struct {
            const char* name;
            std::function<int()> write;
        } writes[] = {
            {"settings", [&] { return Dev().WriteDeviceSettings(0, 0, 1, 1920, 1080); }},
            {"key table", [&] { return Dev().WriteCurrentKeyAssignments(0); }},
        };
        for (const auto& w : writes) {
            SCOPED_TRACE(w.name);
            // The watch has its answer: what the port gets is the write's.
            EXPECT_TRUE(entryanswers::WaitForAnswers());
            port.ClearReceived();
            int result = 1;
            const auto waited = slowdev::WaitedFor([&] { result = w.write(); });
            EXPECT_LT(waited, slowdev::kHoldBound) << waited.count() << " ms waited";
            EXPECT_NE(result, 1) << "the write reports its failure";
            EXPECT_TRUE(slowdev::FitItsTime(slowdev::Asked(port)))
                << "nothing is sent once the time is up: "
                << testing::PrintToString(slowdev::Asked(port));
        }

        // The connect: the channel opens again and the entry's link check connects.
        host_->CloseCommandInterface(&Dev());
        UiDriver::Advance(1500);
        const std::string profile = FileText(Dev().GetProfilePath());
        // The watch has its answer: what the port gets is the connect's.
        EXPECT_TRUE(entryanswers::WaitForAnswers());
        port.ClearReceived();
        ASSERT_TRUE(host_->OpenCommandInterface(&Dev(), Path(0, receiver, 4), receiver));
        UiDriver::Advance(499);
        // The link question waits on the entry's thread; its answer's connect, here.
        const auto waited = slowdev::WaitedFor([] {
            UiDriver::Advance(1);
            EXPECT_TRUE(entryanswers::TakeAnswersWithoutSleeping());
        });
        EXPECT_LT(waited, slowdev::kHoldBound) << waited.count() << " ms waited";
        // The link questions are the entry's thread's (asked again when one ran out of time on a
        // loaded machine): the connect itself sends at most two commands, and the end of the
        // sequence it began.
        std::vector<int> connect = slowdev::Asked(port);
        if (receiver) {
            connect.erase(std::remove(connect.begin(), connect.end(), cmd::kOpLinkStatus),
                          connect.end());
        }
        EXPECT_TRUE(slowdev::FitItsTime(connect)) << testing::PrintToString(slowdev::Asked(port));
        EXPECT_FALSE(Dev().Wire().HasLayout());
        EXPECT_TRUE(debug.Has("read key mode error!"));
        EXPECT_EQ(FileText(Dev().GetProfilePath()), profile) << "nothing read, nothing stored";

        slow(0);
        Sim().device->WaitIdle();
        Sim().receiver->Port().WaitIdle();
        host_->CloseCommandInterface(&Dev());
        UiDriver::Advance(1500);
        Connect(0, receiver);
        EXPECT_TRUE(Dev().Wire().HasLayout());
    }

    std::vector<sim::SimCommandPair> sims_;
    std::vector<CQuenmarkKeyboardDevice*> devs_;
    std::vector<CDeviceOptionUI*> entries_;
};

TEST_F(KeyboardDevice, AWiredConnectReadsLayoutKeysAndBlockAndStoresTheBlockInTheProfile) {
    SetUpKeyboards(1);
    const sim::SimKeyboardModelMap map = sim::KeyboardModelMap();
    Connect(0, false);
    EXPECT_EQ((std::vector<int>{0x01, 0x03, 0x07, 0x1B, 0x02, 0x08, 0x05, 0x05}), Opcodes());
    // The maps come from the model's layout: keys at the model's positions, missing keys none.
    for (int key : {0, 1, 16, 60, 100}) {
        ASSERT_GE(map.positionOfKey[static_cast<std::size_t>(key)], 0) << key;
        EXPECT_EQ(map.positionOfKey[static_cast<std::size_t>(key)], Dev().Wire().KeyPosition(key))
            << key;
    }
    for (int key : {17, 103, 123, 124}) {
        EXPECT_EQ(0xFF, Dev().Wire().KeyPosition(key)) << key;
    }
    // The firmware announcement of a first connect: product id and version of the keyboard.
    EXPECT_EQ((std::vector<devtest::DeviceMessage>{{WM_DEVICE_FIRMWARE_MSG, 186, 0x0100}}),
              host_->MessagesOf(WM_DEVICE_FIRMWARE_MSG));
    EXPECT_EQ(0x3738, Dev().GetFirmwareVendorId());
    // Slot 0's block (mode code 1, brightness 4, speed byte 1, red, polling rate 3) is the
    // device state and the profile file's content.
    EXPECT_EQ(0, Dev().GetKeyboardSettings().slot);
    EXPECT_EQ(4, Dev().GetLightInfo().Light);
    EXPECT_EQ(3, Dev().GetLightInfo().Speed);
    EXPECT_EQ(255, Dev().GetLightInfo().Red);
    EXPECT_EQ(0, Dev().GetBlockCopy()[16]);
    CKeyboardProfiledata stored;
    stored.SetDeviceIndex(0);
    stored.LoadProfile(Dev().GetProfilePath());
    EXPECT_EQ(255, stored.GetLightInfo().Red);
    EXPECT_EQ(4, stored.GetLightInfo().Light);
    EXPECT_EQ(3, stored.GetSystemStages().PollingRate);
    // The layout page of product 0xBA with the lighting tab selected.
    EXPECT_EQ(0, Dev().GetShownKeyLayout());

    // A reconnect (the link came back) reads everything again but announces nothing.
    Dev().ConnectDevice(0);
    EXPECT_EQ(1u, host_->MessagesOf(WM_DEVICE_FIRMWARE_MSG).size());
    EXPECT_EQ((std::vector<int>{0x01, 0x03, 0x07, 0x1B, 0x02, 0x08, 0x05, 0x05}), Opcodes());
}

TEST_F(KeyboardDevice, AMacroKeyOnTheKeyboardMakesTheConnectReadTheMacroBlock) {
    SetUpKeyboards(1);
    const sim::SimKeyboardModelMap map = sim::KeyboardModelMap();
    const int position = map.positionOfKey[5];
    ASSERT_GE(position, 0);
    Sim().device->EditMemory([&](sim::SimCommandMemory& m) {
        m.keys[static_cast<std::size_t>(position) * 3] = 0x70;
        m.keys[static_cast<std::size_t>(position) * 3 + 1] = 0;
        m.keys[static_cast<std::size_t>(position) * 3 + 2] = 0;
    });
    Connect(0, false);
    EXPECT_EQ((std::vector<int>{0x01, 0x03, 0x07, 0x1B, 0x02, 0x08, 0x14, 0x05, 0x05}), Opcodes());
    // The keyboard's macro memory holds no macro for it: the key takes its default.
    ASSERT_GT(Dev().GetKeyMap().size(), 5u);
    EXPECT_EQ(Dev().GetKeyMap()[5].Default, Dev().GetKeyMap()[5].Current);
}

TEST_F(KeyboardDevice, TheLightCommitWritesSlotZeroFromTheProfile) {
    SetUpKeyboards(1);
    Connect(0, false);
    LightInfo light = Dev().GetLightInfo();
    light.Red = 10;
    light.Green = 20;
    light.Blue = 30;
    light.Light = 9;  // past the brightness range: clamped on the wire
    Dev().SetLightInfo(light);
    // The keyboard is on slot 2: the commit makes slot 0 active again.
    Sim().device->EditMemory([](sim::SimCommandMemory& m) { m.settings[0] = 2; });
    Opcodes();
    EXPECT_EQ(1, Dev().WriteDeviceSettings(0, 0, 0, 0, 0));
    EXPECT_EQ((std::vector<int>{0x01, 0x06, 0x02}), Opcodes());
    const sim::SimCommandMemory m = Sim().device->Memory();
    EXPECT_EQ(0, m.settings[0]);
    EXPECT_EQ(4, m.settings[2]);
    EXPECT_EQ(10, m.settings[6]);
    EXPECT_EQ(20, m.settings[7]);
    EXPECT_EQ(30, m.settings[8]);

    // On a closed channel nothing is sent and the write says so.
    host_->CloseCommandInterface(&Dev());
    EXPECT_EQ(0, Dev().WriteDeviceSettings(0, 0, 0, 0, 0));
    int slot = -1;
    const LightInfo before = Dev().GetLightInfo();
    EXPECT_EQ(1, Dev().ReadDeviceConfig(&slot));
    EXPECT_EQ(-1, slot);
    EXPECT_EQ(before.Red, Dev().GetLightInfo().Red);
}

TEST_F(KeyboardDevice, BehindAnUnlinkedReceiverTheEntryWaitsAndRetriesEveryThreeSeconds) {
    SetUpKeyboards(1);
    Sim().Receiver().SetLinked(false);
    Connect(0, true);
    EXPECT_FALSE(entries_[0]->IsShown());
    EXPECT_TRUE(LinkMessages().empty());
    const std::vector<int> ops = Opcodes();
    EXPECT_EQ(std::count(ops.begin(), ops.end(), 0x03), 0);  // no connection
    // The link comes back a second after the check; the retry 3000 ms after the check sees it.
    UiDriver::Advance(1000);
    Sim().Receiver().SetLinked(true);
    UiDriver::Advance(1999);
    EXPECT_FALSE(entries_[0]->IsShown());
    UiDriver::Advance(1);
    EXPECT_TRUE(entryanswers::WaitForAnswers());
    EXPECT_TRUE(entries_[0]->IsShown());
    const int row = Dev().GetTableIndex();
    EXPECT_EQ((std::vector<devtest::DeviceMessage>{
                  {WM_DEVICE_LINK_MODE_MSG, static_cast<WPARAM>(row), 1}}),
              LinkMessages());
    // The first connection through the receiver names the receiver.
    EXPECT_EQ((std::vector<devtest::DeviceMessage>{{WM_DEVICE_FIRMWARE_MSG, 187, 0x0100}}),
              host_->MessagesOf(WM_DEVICE_FIRMWARE_MSG));
}

TEST_F(KeyboardDevice, ALostLinkHidesOnceAndTheLinkBackReconnectsWithoutAnnouncing) {
    const int rowA = devtest::ModelRow(0x3738, 186, 1);
    const int rowB = devtest::ModelRow(0x3738, 188, 1);
    ASSERT_GE(rowB, 0);
    SetUpKeyboards(2, {rowA, rowB});
    Connect(0, true);
    Connect(1, true);
    ASSERT_TRUE(entries_[0]->IsShown());
    ASSERT_TRUE(entries_[1]->IsShown());
    host_->messages.clear();
    Sim(0).Receiver().SetLinked(false);
    entryanswers::Advance(2000);  // the first watch
    entryanswers::Advance(3000);  // and three more
    const std::vector<devtest::DeviceMessage> lost{
        {WM_DEVICE_LINK_MODE_MSG, static_cast<WPARAM>(rowA), 0}};
    EXPECT_EQ(lost, LinkMessages());  // once, and only for A
    EXPECT_FALSE(entries_[0]->IsShown());
    EXPECT_TRUE(entries_[1]->IsShown());
    Opcodes(0);
    Opcodes(1);

    Sim(0).Receiver().SetLinked(true);
    entryanswers::Advance(1000);
    EXPECT_EQ((std::vector<devtest::DeviceMessage>{
                  lost[0], {WM_DEVICE_LINK_MODE_MSG, static_cast<WPARAM>(rowA), 1}}),
              LinkMessages());
    EXPECT_TRUE(entries_[0]->IsShown());
    const std::vector<int> ops = Opcodes(0);
    EXPECT_EQ(std::count(ops.begin(), ops.end(), 0x07), 1);          // connected again
    EXPECT_TRUE(host_->MessagesOf(WM_DEVICE_FIRMWARE_MSG).empty());  // as a reconnect
    const std::vector<int> opsB = Opcodes(1);
    EXPECT_EQ(std::count(opsB.begin(), opsB.end(), 0x07), 0);  // B was left alone
}

TEST_F(KeyboardDevice, NotificationCodesOfTheWiredAndTheReceiverInterface) {
    struct Case {
        const char* what;
        bool receiver;
        WORD code;
        std::vector<devtest::DeviceMessage> messages;  // besides the link messages
        int slot;                                      // active slot afterwards, -1 unchanged
    };
    SetUpKeyboards(1);
    Connect(0, false);
    const WPARAM self = reinterpret_cast<WPARAM>(static_cast<CQuenmarkUSBDevice*>(&Dev()));
    host_->onNotifyCode = [](CQuenmarkUSBDevice* d, WORD code) {
        static_cast<CQuenmarkKeyboardDevice*>(d)->OnDeviceNotifyCode(code);
    };
    const std::vector<Case> cases = {
        {"preset colour 0", false, 0x0300, {{WM_DEVICE_PRESET_COLOR_MSG, self, 0}}, -1},
        {"preset colour 16", false, 0x0310, {{WM_DEVICE_PRESET_COLOR_MSG, self, 16}}, -1},
        {"0x0311 is no preset", false, 0x0311, {}, -1},
        {"no preset through the receiver", true, 0x0300, {}, -1},
        {"0x0404 wired", false, 0x0404, {}, -1},
        {"0x0404 receiver", true, 0x0404, {}, -1},
        {"light off", false, 0x0800, {{WM_DEVICE_LIGHT_ENABLED_MSG, self, 0x0800}}, -1},
        {"light on, receiver", true, 0x0801, {{WM_DEVICE_LIGHT_ENABLED_MSG, self, 0x0801}}, -1},
        {"slot 5 wired", false, 0x1125, {{WM_DEVICE_NOTIFY_MSG, self, 0x1125}}, 5},
        {"slot 3 receiver", true, 0x8312, {}, 3},
        {"slot 1 receiver", true, 0x1001, {}, 1},
    };
    Dev().OpenHidDevice(Path(0, false, 3), CQuenmarkKeyboardDevice::kWiredNotify);
    Dev().OpenHidDevice(Path(0, true, 3), CQuenmarkKeyboardDevice::kReceiverNotify);
    ASSERT_TRUE(Dev().IsNotifyOpen(1));
    ASSERT_TRUE(Dev().IsNotifyOpen(9));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host_->messages.clear();
        const BYTE slotBefore = Dev().GetKeyboardSettings().slot;
        ASSERT_TRUE(sim::SendKeyboardNotify(Sim(), c.receiver, c.code));
        ASSERT_TRUE(WaitFor([&] { return Dev().LastNotifyCode() == c.code; }));
        // Let the posted work and messages arrive.
        WaitFor([] { return false; }, 60);
        EXPECT_EQ(c.messages, host_->messages);
        EXPECT_EQ(c.slot < 0 ? slotBefore : c.slot, Dev().GetKeyboardSettings().slot);
        // A slot switch also reads the new slot's block 50 ms later.
        EXPECT_EQ(c.slot >= 0, host_->pm().HasTimer(entries_[0], TIMER_DEVICE_SYNC));
        UiDriver::Advance(50);
        EXPECT_FALSE(host_->pm().HasTimer(entries_[0], TIMER_DEVICE_SYNC));
        Dev().ReadDeviceSettings();  // consumes the code
        EXPECT_EQ(0, Dev().LastNotifyCode());
    }

    // 0x0401 arms the settings re-read 50 ms ahead, on either interface.
    for (bool receiver : {false, true}) {
        ASSERT_TRUE(sim::ChangeSettingsOnKeyboard(Sim(), receiver, [](sim::SimCommandMemory& m) {
            m.settings[6] = 77;  // slot 0's red
        }));
        ASSERT_TRUE(WaitFor([&] { return host_->pm().HasTimer(entries_[0], TIMER_DEVICE_SYNC); }));
        UiDriver::Advance(50);
        EXPECT_EQ(77, Dev().GetLightInfo().Red);
        EXPECT_EQ(0, Dev().LastNotifyCode());
        Sim().device->EditMemory([](sim::SimCommandMemory& m) { m.settings[6] = 1; });
    }

    // A closed command channel takes no slot switch.
    host_->CloseCommandInterface(&Dev());
    const BYTE slot = Dev().GetKeyboardSettings().slot;
    Dev().OnDeviceNotifyCode(0x1007);
    EXPECT_EQ(slot, Dev().GetKeyboardSettings().slot);
    Dev().CloseHidDevice(1);
    Dev().CloseHidDevice(9);
    EXPECT_FALSE(Dev().IsNotifyOpen(1));
}

TEST_F(KeyboardDevice, ASecondSettingsChangeWhileTheReReadWaitsMovesItOnAndItReadsOnce) {
    SetUpKeyboards(1);
    Connect(0, false);
    Dev().OpenHidDevice(Path(0, false, 3), CQuenmarkKeyboardDevice::kWiredNotify);
    ASSERT_TRUE(Dev().IsNotifyOpen(1));
    Opcodes();
    Dev().ReadDeviceSettings();
    const std::vector<int> oneRead = Opcodes();
    ASSERT_FALSE(oneRead.empty());

    ASSERT_TRUE(sim::ChangeSettingsOnKeyboard(Sim(), false, [](sim::SimCommandMemory& m) {
        m.settings[6] = 77;  // slot 0's red
    }));
    ASSERT_TRUE(WaitFor([&] { return host_->pm().HasTimer(entries_[0], TIMER_DEVICE_SYNC); }));
    UiDriver::Advance(30);
    ASSERT_TRUE(sim::ChangeSettingsOnKeyboard(Sim(), false, [](sim::SimCommandMemory& m) {
        m.settings[7] = 88;  // and green
    }));
    // A code sent after it tells when the keyboard's second change has been taken.
    ASSERT_TRUE(sim::SendKeyboardNotify(Sim(), false, 0x0300));
    ASSERT_TRUE(WaitFor([&] { return !host_->MessagesOf(WM_DEVICE_PRESET_COLOR_MSG).empty(); }));
    msg::PumpMessages();

    // 50 ms after the first change the read still waits: the second one moved it on.
    UiDriver::Advance(30);
    EXPECT_TRUE(Opcodes().empty());
    EXPECT_NE(77, Dev().GetLightInfo().Red);
    UiDriver::Advance(20);
    EXPECT_EQ(oneRead, Opcodes());
    EXPECT_EQ(77, Dev().GetLightInfo().Red);
    EXPECT_EQ(88, Dev().GetLightInfo().Green);
    UiDriver::Advance(1000);
    EXPECT_TRUE(Opcodes().empty()) << "read once";
    EXPECT_FALSE(host_->pm().HasTimer(entries_[0], TIMER_DEVICE_SYNC));
    Dev().CloseHidDevice(1);
}

TEST_F(KeyboardDevice, AFactoryResetOfOneKeyboardLeavesTheOtherKeyboardsProfileWhole) {
    SetUpKeyboards(2);
    Connect(0, false);
    Connect(1, false);
    // B has a light of its own in its profile file.
    LightInfo light = Dev(1).GetLightInfo();
    light.Red = 1;
    light.Green = 2;
    light.Blue = 3;
    Dev(1).SetLightInfo(light);
    Dev(1).SaveProfile();
    const std::string profileB = FileText(Dev(1).GetProfilePath());
    ASSERT_FALSE(profileB.empty());
    for (int i = 0; i < 2; ++i) {
        Dev(i).OpenHidDevice(Path(i, false, 3), CQuenmarkKeyboardDevice::kWiredNotify);
    }

    ASSERT_TRUE(sim::FactoryResetKeyboard(Sim(0), false));
    ASSERT_TRUE(WaitFor([&] { return host_->pm().HasTimer(entries_[0], TIMER_DEVICE_SYNC); }));
    EXPECT_EQ(0x0402, Dev(0).LastNotifyCode());
    EXPECT_EQ(0, Dev(1).LastNotifyCode());
    UiDriver::Advance(1800);
    EXPECT_EQ(0, Dev(0).LastNotifyCode());  // consumed by A's re-read
    EXPECT_FALSE(host_->pm().HasTimer(entries_[1], TIMER_DEVICE_SYNC));
    EXPECT_EQ(profileB, FileText(Dev(1).GetProfilePath()));
    EXPECT_EQ(1, Dev(1).GetLightInfo().Red);
}

// A connect that could not read the keyboard's layout leaves no key a position. Each way the keys
// are written reads the layout first: the keys reach the keyboard. When the keyboard refuses that
// read as well, the write fails with its refusal and no key table is sent.
TEST_F(KeyboardDevice, AKeyWriteReadsTheLayoutAConnectCouldNotRead) {
    SetUpKeyboards(1);
    // The profile's keys: the model's factory keys.
    Dev().GetUserDataDir();
    Dev().ApplyProfileData();
    ASSERT_GT(Dev().GetKeyMap().size(), 8u);
    const KeyAssignment other = Dev().GetKeyMap()[8].Default;
    const int position = sim::KeyboardModelMap().positionOfKey[7];
    ASSERT_GE(position, 0);
    const std::vector<std::uint8_t> factory = Sim().device->Memory().keys;
    ASSERT_NE(std::vector<std::uint8_t>(factory.begin() + position * 3,
                                        factory.begin() + position * 3 + 3),
              (std::vector<std::uint8_t>{other.Type, other.Value1, other.Value2}));
    auto keysWithOther = [&] {
        std::vector<KeyAssignmentEntry> keys = Dev().GetKeyMap();
        keys[7].Current = other;
        return keys;
    };
    const struct {
        const char* name;
        std::function<int()> write;
    } writes[] = {
        {"the key list saved", [&] { return Dev().WriteKeyList(0, keysWithOther()).keys; }},
        {"a key table", [&] { return Dev().WriteKeyAssignments(0, keysWithOther()); }},
        {"the keys shown",
         [&] {
             Dev().SetSelectedItem(7);
             KeyAssignmentEntry edit = Dev().GetKeyMap()[7];
             edit.Current = other;
             Dev().SetSelectedKeyAssignment(edit);
             return Dev().WriteCurrentKeyAssignments(0);
         }},
    };
    for (const auto& w : writes) {
        for (const bool refusedAgain : {false, true}) {
            SCOPED_TRACE(std::string(w.name) + (refusedAgain ? ", the layout refused again" : ""));
            // The connect (and anything it writes) finds the layout refused.
            Sim().device->InjectFault(sim::SimCommandFault::StatusError, 100,
                                      cmd::kOpReadLayoutTable);
            Connect(0, false);
            Sim().device->ClearFaults();
            ASSERT_FALSE(Dev().Wire().HasLayout());
            Sim().device->EditMemory([&](sim::SimCommandMemory& m) { m.keys = factory; });
            Opcodes();

            if (refusedAgain) {
                Sim().device->InjectFault(sim::SimCommandFault::StatusError, 1,
                                          cmd::kOpReadLayoutTable);
            }
            const int result = w.write();
            std::vector<int> asked;
            for (int op : Opcodes()) {
                if (op != cmd::kOpLightFrame) {
                    asked.push_back(op);
                }
            }
            const auto layoutRead = std::find(asked.begin(), asked.end(), cmd::kOpReadLayoutTable);
            const auto keyTable =
                std::find(asked.begin(), asked.end(), cmd::kOpWriteKeyAssignments);
            const std::vector<std::uint8_t> held = Sim().device->Memory().keys;
            const std::vector<std::uint8_t> key7(held.begin() + position * 3,
                                                 held.begin() + position * 3 + 3);
            EXPECT_NE(layoutRead, asked.end()) << "the layout is read";
            if (refusedAgain) {
                EXPECT_EQ(result, cmd::kResultStatusError);
                EXPECT_EQ(keyTable, asked.end()) << "no key table without a layout";
                EXPECT_EQ(held, factory);
            } else {
                EXPECT_EQ(result, cmd::kResultOk);
                EXPECT_TRUE(layoutRead < keyTable && keyTable != asked.end());
                EXPECT_EQ(key7,
                          (std::vector<std::uint8_t>{other.Type, other.Value1, other.Value2}));
            }
            host_->CloseCommandInterface(&Dev());
            UiDriver::Advance(1500);
        }
    }
}

// ---- the page side, without a keyboard ----

class KeyboardPageSide : public devtest::DeviceTest {
protected:
    void SetUp() override {
        devtest::DeviceTest::SetUp();
        Host(KeyboardPage("kb"), 1400, 500);
        dev_ = host_->Find<CQuenmarkKeyboardDevice>(L"kb");
        ASSERT_NE(dev_, nullptr);
        DeviceSetup s = DeviceSetup::FromTables(devtest::ModelRow(0x3738, 186, 1));
        ASSERT_NE(host_->SetUpDevice(dev_, s), nullptr);
    }
    COptionUI* Option(const std::wstring& name) {
        return dynamic_cast<COptionUI*>(host_->pm().FindSubControlByName(dev_, name.c_str()));
    }
    int SelectedOf(const std::wstring& prefix) {
        int selected = -1;
        for (int i = 0; i < 4; ++i) {
            if (Option(prefix + std::to_wstring(i))->IsSelected()) {
                EXPECT_EQ(-1, selected) << "two selected";
                selected = i;
            }
        }
        return selected;
    }
    CDuiString LabelText(const wchar_t* name) {
        return host_->pm().FindSubControlByName(dev_, name)->GetText();
    }
    CQuenmarkKeyboardDevice* dev_ = nullptr;
};

TEST_F(KeyboardPageSide, TheLayoutPageFollowsTheProductAndTheSelectedTab) {
    struct Case {
        WORD product;
        int variant;
        int page;  // -1: no page shown
    };
    const Case cases[] = {{0xBA, 1, 0}, {0xBB, 0, 3}, {0xBC, 0, 4}, {0xBD, 1, 1},
                          {0xBE, 1, 2}, {0xBF, 0, 5}, {0x50, 1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.product);
        HidInterfaceRecord record = dev_->GetDeviceInfo();
        record.ProductId = c.product;
        dev_->SetDeviceInfo(record);
        dev_->SetLayoutVariant(c.variant);
        auto* tabs = host_->pm().FindSubControlByName(dev_, L"keyboard_device_key_layout");
        static_cast<CTabLayoutUI*>(tabs->GetInterface(L"TabLayout"))->SelectItem(0);
        const int before = dev_->GetShownKeyLayout();
        dev_->SelectKeyLayout();
        if (c.page < 0) {
            EXPECT_EQ(before, dev_->GetShownKeyLayout());
            continue;
        }
        EXPECT_EQ(c.page, dev_->GetShownKeyLayout());
        EXPECT_EQ(c.page,
                  static_cast<CTabLayoutUI*>(tabs->GetInterface(L"TabLayout"))->GetCurSel());
        // The shown page's buttons are the device's key and light buttons, lit white.
        CControlUI* page = host_->pm().FindSubControlByName(
            dev_, (L"keyboard_device_key_light_" + std::to_wstring(c.page)).c_str());
        CControlUI* key3 = host_->pm().FindSubControlByName(page, L"key_3");
        EXPECT_EQ(key3, dev_->GetKeyButton(3));
        EXPECT_EQ(key3, dev_->GetLightButton(3));
        EXPECT_EQ(0xFFFFFFu, dev_->GetLightButton(3)->GetLightColor());
        EXPECT_TRUE(dev_->GetLightButton(3)->IsLightOn());
    }
    // Function mode 2 disables the sixth button of the page shown.
    dev_->SetFunctionMode(2);
    dev_->ShowKeyLayout(1);
    auto* page1 = static_cast<CContainerUI*>(
        host_->pm().FindSubControlByName(dev_, L"keyboard_device_key_light_1"));
    EXPECT_FALSE(page1->GetItemAt(5)->IsEnabled());
    EXPECT_TRUE(page1->GetItemAt(4)->IsEnabled());
}

TEST_F(KeyboardPageSide, SystemPageSettersClampTheirIndexes) {
    struct Case {
        int repeatDelay;
        int pollingRate;
        int delayCheck;
        const wchar_t* delayText;
        int pollingOption;
        int repeat;
        int repeatShown;  // the slider runs from 0 to 10
    };
    const Case cases[] = {{2, 0, 2, L"750ms", 3, 3, 3},
                          {7, 5, 0, L"250ms", 0, 12, 10},
                          {3, 3, 3, L"1000ms", 0, 0, 0},
                          {0, 1, 0, L"250ms", 2, 9, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.repeatDelay);
        KeyboardSystemSettings s;
        s.Repeat = static_cast<WORD>(c.repeat);
        s.RepeatDelay = static_cast<WORD>(c.repeatDelay);
        s.PollingRate = static_cast<WORD>(c.pollingRate);
        s.WinFlag = 1;
        dev_->SetSystemStages(s);
        dev_->RefreshDeviceUI();
        EXPECT_EQ(c.delayCheck, SelectedOf(L"repeat_delay_check_"));
        EXPECT_EQ(c.pollingOption, SelectedOf(L"polling_rate_option_"));
        const CDuiString label = LabelText(L"repeat_delay_time_label1");
        EXPECT_EQ(dev_->ResolveText(L"Repeat_Delay_Time") + c.delayText, label);
        EXPECT_TRUE(Option(L"winlockflag_option")->IsSelected());
        EXPECT_FALSE(Option(L"wflag_option")->IsSelected());
        EXPECT_EQ(1, dev_->IsWinLockFlagSelected());
        // The slider shows the stored repeat rate, and the rate read back is what it shows.
        EXPECT_EQ(c.repeatShown, dev_->GetRepeatRate());
    }
    // A key index past the key list selects nothing.
    dev_->SetKeyMap(std::vector<KeyAssignmentEntry>(3));
    dev_->SetSelectedItem(2);
    dev_->SetSelectedItem(3);
    dev_->SetSelectedItem(-1);
    EXPECT_EQ(2, dev_->SelectedItem());
}

TEST_F(KeyboardPageSide, KeyListSettersEditTheShownListAndTheConfigDocument) {
    dev_->GetUserDataDir();  // this page has no profile bar to make the model's folder
    dev_->ApplyProfileData();
    devtest::CheckKeyListSetters(
        *dev_, [this](std::vector<KeyAssignmentEntry> keys) { dev_->SetAuxKeyMap(keys); });
    EXPECT_EQ(dev_->Profile().GetConfigKeyAssignments(), dev_->GetAuxKeyMap());
}

TEST_F(KeyboardPageSide, MacroKeysNamingARemovedMacroReturnToTheirDefaults) {
    dev_->ApplyProfileData();
    devtest::CheckMacroKeyValidation(*dev_);
}

TEST_F(KeyboardPageSide, EditsArePendingShownAndNeverSavedUntilWrittenOrDropped) {
    dev_->GetUserDataDir();
    dev_->ApplyProfileData();
    devtest::CheckPendingKeyEdits(*dev_);
}

TEST_F(KeyboardPageSide, DualFunctionPictureOnlyForItsThreeLayouts) {
    for (const wchar_t* model : {L"keyboard_T410_T59_us", L"keyboard_T410_T52_US"}) {
        SCOPED_TRACE(CDuiString(model).ToUtf8());
        CControlUI* view = host_->pm().FindSubControlByName(dev_, L"Dualfunction_View");
        view->SetBkImage(L"");
        dev_->SetModelName(model);
        dev_->ShowDualFunctionPicture(5);
        const bool shown = CDuiString(model) == L"keyboard_T410_T59_us";
        const std::filesystem::path picture = core::InstallDir() / "skin" / "common" /
                                              "DualFunctionPictrue" / "keyboard_T410_T59_us" /
                                              "5.png";
        EXPECT_EQ(shown ? picture.string() : std::string(), view->GetBkImage().ToUtf8());
    }
}

TEST_F(KeyboardPageSide, KeyLabelsAsATableOfAssignmentToText) {
    auto R = [this](const wchar_t* key) { return dev_->ResolveText(key); };
    struct Case {
        KeyAssignment a;
        CDuiString text;
    };
    const CDuiString ctrlShiftA =
        R(L"keyboard_key_LCtrl") + L"+" + R(L"keyboard_key_LShift") + L"+" + R(L"keyboard_key_A");
    const std::vector<Case> cases = {
        {{0, 0x20, 0x00, 0x04}, R(L"keyboard_key_A")},
        {{0, 0x20, 0x03, 0x04}, ctrlShiftA},  // the set modifiers and the key, nothing more
        {{0, 0x20, 0x04, 0x00}, R(L"keyboard_key_LAlt")},
        {{0, 0x20, 0x00, 0x00}, R(L"close_text")},
        {{0, 0x20, 0x10, 0x06}, R(L"custem_copy")},
        {{0, 0x30, 0xCD, 0x00}, R(L"media_play")},
        {{0, 0x40, 0x02, 0x00}, R(L"system_sleep")},
        {{0, 0x99, 0x01, 0x02}, R(L"close_text")},  // an unknown type
        {{0, 0x72, 0x00, 0x00}, R(L"close_text")},
        {{0, 0x50, 0x00, 0x00}, CDuiString()},
        // Mouse functions on a keyboard key.
        {{0, 0x10, 0x04, 0x00}, R(L"mouse_key_middle")},
        {{0, 0x11, 0x00, 0x80}, R(L"mouse_key_right_Swing")},
        {{0, 0x12, 0x00, 0x01}, R(L"mouse_key_up_Swing")},
        {{0, 0x13, 0x02, 0x00}, R(L"mouse_key_DPI_sub")},
        {{0, 0x14, 0x05, 0x03}, R(L"mouse_key_fire_key")},
        {{0, 0x16, 0x00, 0x00}, R(L"mouse_key_DPI_shift")},
        {{0, 0x23, 0x00, 0x00}, R(L"show_window")},
        {{0, 0x22, 0x00, 0x04}, R(L"custem_copy")},
        {{0, 0xA0, 0x02, 0x00}, R(L"mouse_key_smart_key")},
        {{0, 0xA0, 0x00, 0x00}, R(L"close_text")},
        {{0, 0xA0, 0x01, 0x00}, R(L"keyboard_key_FN")},
        {{0, 0xD0, 0xA2, 0x04}, R(L"keyboard_key_M4")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a.Pack());
        EXPECT_EQ(c.text, dev_->KeyAssignmentText(c.a));
    }
    // A key showing something other than its own key gets the key-set marker and a tooltip
    // naming both; the extra keys show their own names.
    std::vector<KeyAssignmentEntry> keys(3);
    keys[0].Current = {0, 0x20, 0x00, 0x29};  // key 0 is Esc: itself
    keys[1].Current = {0, 0x30, 0xE9, 0x00};  // volume up
    keys[2].Current = {0, 0xA0, 0x06, 0x00};  // LED brightness down
    dev_->SetKeyMap(keys);
    dev_->RefreshKeyLabels();
    EXPECT_EQ(1, dev_->GetKeyButton(0)->GetKeySetHidden());
    EXPECT_EQ(0, dev_->GetKeyButton(1)->GetKeySetHidden());
    EXPECT_TRUE(dev_->GetKeyButton(1)->GetUserToolText().Find(R(L"media_vol_add")) >= 0);
    EXPECT_TRUE(dev_->GetKeyButton(2)->GetUserToolText().Find(R(L"extra_ledbright_de")) >= 0);
}

TEST_F(KeyboardDevice, ASilentWiredKeyboardHoldsAConnectForOneTimeOut) {
    ExpectSilentConnectsTakeOneTimeOut(false);
}

TEST_F(KeyboardDevice, ASilentKeyboardBehindItsReceiverHoldsAConnectForOneTimeOut) {
    ExpectSilentConnectsTakeOneTimeOut(true);
}

TEST_F(KeyboardDevice, ASlowWiredKeyboardHoldsEachActionForOneTimeOut) {
    ExpectSlowKeyboardActionsTakeOneTimeOut(false);
}

TEST_F(KeyboardDevice, ASlowKeyboardBehindItsReceiverHoldsEachActionForOneTimeOut) {
    ExpectSlowKeyboardActionsTakeOneTimeOut(true);
}

}  // namespace
