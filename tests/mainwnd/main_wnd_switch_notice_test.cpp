// The message of a profile switch the device did not take whole, on the window's own keyboard (on
// its cable and behind its receiver) and mouse, connected to simulated devices. The profile
// switched to has a key that plays a macro. One message names the device and every part it
// lacks, its macros among them (refused, or too large for its memory and by how much), and the
// profile stays marked until a connection gives it. Whether that message comes is one rule,
// whatever the timing: the device leaving in the switch (pulled, pulled from its cable while its
// receiver is plugged, or out of its receiver's reach) while the reply of the switch's first
// request is held back, with the window handling the leaving in the first loop it runs after the
// switch's writes (while the message is open) or only once the message was read, and the device
// even back and given the profile while the message is open.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/mainwnd/SwitchFixture.h"
#include "tests/support/KeyboardKinds.h"
#include "tests/support/MacroFiles.h"

namespace mainwndtest {
namespace {

using namespace switching;

class SwitchNotice : public SwitchFixture {
public:
    void SetUp() override {
        SwitchFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        folder_ = core::ToPath(dev_->GetUserDataDir());
        ASSERT_TRUE(testmacros::WriteMacroEvents(folder_, 0, Presses(2)));
        ASSERT_TRUE(testmacros::WriteMacroList(folder_, {"Macro#1"}));
        dev_->LoadConfigFiles();
        ASSERT_NO_FATAL_FAILURE(CopyTheProfile());
        // The first profile's key plays the macro; the second keeps the factory keys.
        auto* kb = dynamic_cast<CQuenmarkKeyboardDevice*>(dev_);
        auto* ms = dynamic_cast<CQuenmarkMouseDevice*>(dev_);
        std::vector<KeyAssignmentEntry> keys = kb != nullptr ? kb->GetKeyMap() : ms->GetKeyMap();
        const int key = Keyboard() ? kKeyboardKey : kMouseButton;
        keys[key].Current = KeyAssignment{static_cast<WORD>(key), kKeyTypeMacro, 0, 0};
        const devices::KeyTableWrite w =
            kb != nullptr ? kb->WriteKeyList(0, keys) : ms->WriteKeyList(0, keys);
        ASSERT_TRUE(w.Whole());
        dev_->SaveProfile();
        ASSERT_NO_FATAL_FAILURE(FromTheSecond());
    }

    // A macro of n presses of A (4 bytes each in the device's macro memory).
    static std::vector<MacroEvent> Presses(std::size_t n) {
        MacroEvent m{};
        m.Type = 10 | 0x80;
        m.Code = 0x04;
        m.SetDelay(20);
        return std::vector<MacroEvent>(n, m);
    }
    // The second profile selected and held, as every case starts.
    void FromTheSecond() {
        if (Selected() != 1) {
            ASSERT_NO_FATAL_FAILURE(Choose(1));
            ASSERT_EQ(told_, std::vector<std::wstring>{});
        }
        ASSERT_TRUE(dev_->HoldsProfile());
    }
    const wchar_t* KeysPart() const {
        return Keyboard() ? L"profile_part_keys" : L"profile_part_buttons";
    }
    // The device pulled and plugged again: the notices its connection gave, in order.
    std::vector<std::wstring> Replug() {
        EXPECT_TRUE(bus_->Unplug(hid_));
        pagetest::BoxWatch boxes(hwnd());
        EXPECT_NO_FATAL_FAILURE(Back(Leave::Pulled));
        // A notice is posted by the connection; it has been shown once the window is idle.
        for (int i = 0; i < 20; ++i) {
            msg::PumpMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return boxes.Texts();
    }

    // ---- the device leaving in the switch ----

    // The switch's first request (the start of its first write: a keyboard's custom colours, a
    // mouse's settings) goes unanswered, and a quarter of a time-out after it came the device
    // leaves: pulled (its cable, or its receiver) or out of its receiver's reach. Whatever the
    // moment, the switch asks nothing more of a device that let a request go unanswered.
    void LeaveInTheFirstRequest(Leave how) {
        constexpr int kTimeoutMs = 200;
        CHidCommandChannel::Timeouts quick;
        quick.wired = kTimeoutMs;
        quick.receiver = kTimeoutMs;
        quick.receiverShort = kTimeoutMs / 2;
        dev_->CommandChannel().SetTimeouts(quick);
        sim::SimCommandPort& port = how == Leave::OutOfReach
                                        ? static_cast<sim::SimCommandPort&>(pair_.Receiver())
                                        : FirstPort();
        std::function<void()> leave;
        if (how == Leave::OutOfReach) {
            leave = [this] { pair_.Receiver().SetLinked(false); };
        } else {
            std::weak_ptr<sim::SimBus> bus = bus_;
            std::weak_ptr<sim::SimDevice> hid = hid_;
            leave = [bus, hid] {
                if (auto b = bus.lock()) {
                    b->Unplug(hid.lock());
                }
            };
        }
        // The hook runs on the port's thread, as the request comes.
        port.SetUnplugHook([leave] {
            std::this_thread::sleep_for(std::chrono::milliseconds(kTimeoutMs / 4));
            leave();
        });
        sim::SimCommandPort::FaultSpec f;
        f.fault = sim::SimCommandFault::Unplug;
        f.opcode = cmd::kOpBeginTransaction;
        port.InjectFault(f);
    }
    // The window finds the device gone (pulled: the device watch's pass; out of reach: the
    // receiver's watch) and acts on it. A keyboard pulled from its cable while its receiver is
    // plugged goes on through the receiver, whose connection gives it the profile.
    void HandleTheLeave(Leave how, CQuenmarkUSBDevice* device) {
        memory_->WaitIdle();
        FirstPort().WaitIdle();
        // The switch is over: whatever connects the device from now on waits as long as a busy
        // machine makes it.
        device->CommandChannel().SetTimeouts(Patient());
        if (how == Leave::OutOfReach) {
            for (int i = 0; i < 20 && EntryOf(device)->HasSeenLink(); ++i) {
                entryanswers::AdvanceThenAnswer(devices::CDeviceOptionUI::kReceiverWatchMs);
            }
            EXPECT_FALSE(EntryOf(device)->HasSeenLink()) << "the link loss was not seen";
        } else if (receiverToo_) {
            Pass();
            for (int i = 0; i < 30 && !device->HoldsProfile(); ++i) {
                entryanswers::AdvanceThenAnswer(devices::CDeviceOptionUI::kReceiverWatchMs);
            }
            EXPECT_TRUE(device->HoldsProfile()) << "the receiver did not give it the profile";
        } else {
            Pass();
            EXPECT_EQ(Connected(Class()), nullptr) << "the device was not found gone";
        }
    }
    static CHidCommandChannel::Timeouts Patient() {
        CHidCommandChannel::Timeouts patient;
        patient.wired = 120000;
        patient.receiver = 120000;
        patient.receiverShort = 120000;
        return patient;
    }
    // The device back (plugged again, or back in reach) and connected by the window, its faults
    // cleared.
    void BackNow(Leave how) {
        FirstPort().ClearFaults();
        memory_->ClearFaults();
        memory_->ClearReceived();
        if (how == Leave::OutOfReach) {
            pair_.Receiver().SetLinked(true);
            for (int i = 0; i < 30 && !dev_->HoldsProfile(); ++i) {
                entryanswers::AdvanceThenAnswer(devices::CDeviceOptionUI::kReceiverWatchMs);
            }
            EXPECT_TRUE(dev_->HoldsProfile()) << "its return did not give it the profile";
        } else {
            EXPECT_TRUE(bus_->Plug(hid_));
            Pass();
            AwaitConnection();
        }
    }

    // The switch to the first profile, the device leaving in its first request
    // (LeaveInTheFirstRequest) and the window handling that while the switch's message is open, or
    // only once it was read (leaveAfter); back while the message is open. The switch says exactly
    // one message naming the device and the parts, and the device keeps the profile marked unless
    // it was given it.
    void SwitchAsTheDeviceLeaves(Leave how, bool leaveAfter, bool backWhileOpen,
                                 const std::vector<const wchar_t*>& parts) {
        ASSERT_NO_FATAL_FAILURE(FromTheSecond());
        const std::vector<std::wstring> want = {NotTakenNotice(dev_, parts)};
        CQuenmarkUSBDevice* const left = dev_;
        ASSERT_NO_FATAL_FAILURE(LeaveInTheFirstRequest(how));
        told_.clear();
        // The message: the leaving handled (and the device back) while it is open. Any later one
        // is confirmed once it opens (asked for only now: the window's work while the first is
        // open must not meet the request).
        pagetest::ConfirmBoxWhenIdle(hwnd(), told_, [&] {
            if (!leaveAfter) {
                HandleTheLeave(how, left);
            }
            if (backWhileOpen) {
                BackNow(how);
            }
            ConfirmWhenIdle();
        });
        MakeCurrent(dev_);
        auto* combo = static_cast<CComboUI*>(
            pages::FindInSubtree(dev_, L"device_profile_combo")->GetInterface(L"Combo"));
        ASSERT_TRUE(combo->SelectItem(Position(0)));
        UiDriver::Advance(CMainWnd::kApplyProfileDelayMs);
        msg::PumpMessages();
        if (leaveAfter) {
            HandleTheLeave(how, left);
        }
        EXPECT_EQ(told_, want);
        EXPECT_EQ(Selected(), 0);
        if (!backWhileOpen && !receiverToo_) {
            EXPECT_FALSE(left->HoldsProfile());
            EXPECT_EQ(Entry(0)["KeysUnknown"], Json::Value(2)) << "the file is not marked";
        }
    }

    std::filesystem::path folder_;
    // The keyboard on its cable has its receiver plugged too.
    bool receiverToo_ = false;
};

// A switch to the profile whose key plays a macro, the macros refused once (everything else
// taken), or too large for the device's memory: one message names the device and the macros
// (with how many actions too many) and, when they do not fit, the keys, which the device then
// keeps. The profile's file stays marked; the next connection gives the device the profile whole
// when it can (the macros refused once), or says once that it could not (the macros still too
// large), until the macros fit.
TEST_P(SwitchNotice, MacrosTheDeviceDidNotTakeAreNamedWithTheDevice) {
    // A macro block holds 16 bytes of header and 6 per macro besides its events, 4 bytes each.
    const int capacity = memory_->Memory().info[6] * 128;
    const int events = capacity / 4 + 8;
    const int tooMany = (16 + 6 + events * 4 - capacity + 3) / 4;
    const struct {
        const char* what;
        bool tooLarge;
    } cases[] = {{"macros refused once", false}, {"macros too large", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(FromTheSecond());
        if (c.tooLarge) {
            ASSERT_TRUE(testmacros::WriteMacroEvents(folder_, 0, Presses(events)));
        } else {
            memory_->InjectFault(sim::SimCommandFault::StatusError, 1, cmd::kOpWriteMacros);
        }
        ASSERT_NO_FATAL_FAILURE(Choose(0));
        if (c.tooLarge) {
            EXPECT_EQ(told_,
                      std::vector<std::wstring>{NotTakenNoticeOf(
                          dev_, {MacrosTooLargePart(tooMany), LanguageText(KeysPart())}, true)});
        } else {
            EXPECT_EQ(told_,
                      std::vector<std::wstring>{NotTakenNotice(dev_, {L"profile_part_macros"})});
        }
        EXPECT_EQ(Selected(), 0);
        EXPECT_FALSE(dev_->HoldsProfile());
        EXPECT_EQ(Entry(0)["KeysUnknown"], Json::Value(2)) << "the profile's file is not marked";
        if (c.tooLarge) {
            // What the switch said: by how much, and that the device keeps its keys until the
            // macros are shortened; no connection gives it the profile before.
            EXPECT_EQ(Replug(), std::vector<std::wstring>{NotOnDeviceTooLargeNotice(dev_, tooMany)})
                << "the connection that could not give the profile says so";
            EXPECT_EQ(Replug(), std::vector<std::wstring>{}) << "and says it once";
            EXPECT_FALSE(dev_->HoldsProfile());
            EXPECT_EQ(Entry(0)["KeysUnknown"], Json::Value(2));
            ASSERT_TRUE(testmacros::WriteMacroEvents(folder_, 0, Presses(2)));
        }
        EXPECT_EQ(Replug(), std::vector<std::wstring>{})
            << "the connection that gave the profile says something";
        EXPECT_TRUE(dev_->HoldsProfile());
        EXPECT_FALSE(Entry(0).isMember("KeysUnknown"));
    }
}

// The device leaves while the switch's first request waits for its reply. The window handles the
// leaving in the first loop it runs after the switch's writes, while the switch's message is open
// (as a busy machine's device watch does), or only once the message was read; or the device
// leaves and is back and given the profile while the message is open. Every time the switch says
// the same: one message naming the device and every part the switch wrote from its first request
// on. Back (a keyboard pulled from its cable while its receiver is plugged goes on through the
// receiver at once), the device holds the profile and nothing more is said. A keyboard is each
// kind of simulated keyboard in turn (replies in order or each after its own delay, the request
// echoed in them or not), connected afresh as that kind.
TEST_P(SwitchNotice, ADeviceThatLeavesInTheSwitchIsToldOfTheSameWayWhateverIsHandledFirst) {
    enum class Order { LeaveWhileOpen, LeaveAfter, BackWhileOpen };
    struct Way {
        const char* what;
        Leave how;
        bool receiverToo;
    };
    std::vector<Way> ways = {{"pulled", Leave::Pulled, false}};
    if (Receiver()) {
        ways.push_back({"out of reach", Leave::OutOfReach, false});
    }
    if (GetParam() == Kind::KeyboardCable) {
        ways.push_back({"pulled from its cable, its receiver plugged", Leave::Pulled, true});
    }
    // Everything the switch writes from its first request on; a mouse whose settings went
    // unanswered is sent nothing more, and its macros and buttons say so.
    std::vector<const wchar_t*> parts;
    if (Keyboard()) {
        parts = {L"profile_part_colours", L"profile_part_settings", L"profile_part_macros",
                 KeysPart()};
    } else {
        parts = {L"profile_part_settings", L"profile_part_macros", KeysPart()};
    }
    std::vector<const keyboardkinds::Kind*> kinds = {nullptr};
    if (Keyboard()) {
        kinds.clear();
        for (const keyboardkinds::Kind& k : keyboardkinds::kKinds) {
            kinds.push_back(&k);
        }
    }
    for (const keyboardkinds::Kind* kind : kinds) {
        SCOPED_TRACE(kind != nullptr ? kind->name : "");
        if (kind != nullptr) {
            // Connected afresh as that kind, on its cable alone or behind its receiver.
            if (receiverToo_) {
                ASSERT_TRUE(bus_->Unplug(pair_.receiver));
                Pass();
                receiverToo_ = false;
            }
            keyboardkinds::Become(*kind, pair_);
            ASSERT_TRUE(bus_->Unplug(hid_));
            ASSERT_NO_FATAL_FAILURE(Back(Leave::Pulled));
        }
        for (const Way& way : ways) {
            if (way.receiverToo && !receiverToo_) {
                ASSERT_TRUE(bus_->Plug(pair_.receiver));
                Pass();
                receiverToo_ = true;
            }
            for (Order order : {Order::LeaveWhileOpen, Order::LeaveAfter, Order::BackWhileOpen}) {
                if (order == Order::BackWhileOpen && (way.receiverToo || kind != kinds.front())) {
                    continue;  // never away; or once is enough
                }
                SCOPED_TRACE(std::string(way.what) +
                             (order == Order::LeaveWhileOpen ? ", the leaving handled first"
                              : order == Order::LeaveAfter   ? ", the message read first"
                                                             : ", back while the message is open"));
                ASSERT_NO_FATAL_FAILURE(SwitchAsTheDeviceLeaves(
                    way.how, order == Order::LeaveAfter, order == Order::BackWhileOpen, parts));
                if (order != Order::BackWhileOpen && !way.receiverToo) {
                    pagetest::BoxWatch boxes(hwnd());
                    ASSERT_NO_FATAL_FAILURE(Back(way.how));
                    EXPECT_EQ(boxes.Texts(), std::vector<std::wstring>{})
                        << "its return says something";
                } else if (way.receiverToo) {
                    // The cable back takes the channel from the receiver.
                    FirstPort().ClearFaults();
                    memory_->ClearFaults();
                    memory_->ClearReceived();
                    ASSERT_TRUE(bus_->Plug(hid_));
                    Pass();
                    ASSERT_NO_FATAL_FAILURE(AwaitConnection());
                }
                EXPECT_TRUE(dev_->HoldsProfile());
                EXPECT_FALSE(Entry(0).isMember("KeysUnknown"));
            }
        }
    }
}

// The device leaves after the choice, before the switch's delay has passed (pulled, and the
// window finds it gone before the switch runs; behind a receiver also out of its reach as the
// switch begins): nothing reaches the device, and the switch's one message names every part, the
// macros the profile's keys name among them. Back, the device is given the profile whole and
// nothing more is said.
TEST_P(SwitchNotice, ASwitchOfADeviceFoundGoneNamesEveryPartItsMacrosAmongThem) {
    std::vector<Leave> ways = {Leave::Pulled};
    if (Receiver()) {
        ways.push_back(Leave::OutOfReach);
    }
    std::vector<const wchar_t*> parts;
    if (Keyboard()) {
        parts = {L"profile_part_colours", L"profile_part_settings", L"profile_part_macros",
                 KeysPart()};
    } else {
        parts = {L"profile_part_settings", L"profile_part_macros", KeysPart()};
    }
    for (Leave how : ways) {
        SCOPED_TRACE(how == Leave::Pulled ? "pulled" : "out of reach");
        ASSERT_NO_FATAL_FAILURE(FromTheSecond());
        const std::vector<std::wstring> want = {NotTakenNotice(dev_, parts)};
        told_.clear();
        MakeCurrent(dev_);
        auto* combo = static_cast<CComboUI*>(
            pages::FindInSubtree(dev_, L"device_profile_combo")->GetInterface(L"Combo"));
        ASSERT_TRUE(combo->SelectItem(Position(0)));
        memory_->ClearReceived();
        if (how == Leave::OutOfReach) {
            // Out of reach as the switch begins (the receiver's watch takes longer than the
            // switch's delay to find it gone).
            pair_.Receiver().SetLinked(false);
        } else {
            ASSERT_TRUE(bus_->Unplug(hid_));
            HandleTheLeave(how, dev_);
        }
        RunSwitch();
        EXPECT_EQ(told_, want);
        EXPECT_EQ(Selected(), 0);
        EXPECT_FALSE(dev_->HoldsProfile());
        for (int opcode : {cmd::kOpWriteConfig, cmd::kOpWriteMacros, cmd::kOpWriteKeyAssignments}) {
            for (const sim::CommandBytes& r : memory_->Received()) {
                EXPECT_NE(r[3], opcode) << "the device gone was sent " << opcode;
            }
        }
        pagetest::BoxWatch boxes(hwnd());
        ASSERT_NO_FATAL_FAILURE(Back(how));
        EXPECT_EQ(boxes.Texts(), std::vector<std::wstring>{}) << "its return says something";
        EXPECT_TRUE(dev_->HoldsProfile());
        EXPECT_FALSE(Entry(0).isMember("KeysUnknown"));
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, SwitchNotice,
                         ::testing::Values(Kind::KeyboardCable, Kind::KeyboardReceiver,
                                           Kind::Mouse),
                         KindName);

}  // namespace
}  // namespace mainwndtest
