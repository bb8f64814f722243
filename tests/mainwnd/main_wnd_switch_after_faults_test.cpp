// Profile switches the device did not take whole, on the window's own keyboard (each kind of
// simulated keyboard, on its cable and behind its receiver) and mouse, connected to simulated
// devices. A switch cut short says so in one message whatever was cut short before it: a settings
// write or a key save the device left in the middle of (pulled, or out of its receiver's reach, a
// quarter of a time-out after their first request came, with the program's own time-outs), the
// device back and the same action again until it went through and three times more. And a device
// behind its receiver that was out of reach for a moment in a switch, so briefly that the
// switch's own link questions took every "not linked" answer and the bar never lost it, is given
// the profile whole once it is found back in reach, as a connection gives it.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/mainwnd/SwitchFixture.h"
#include "tests/support/KeyboardKinds.h"

namespace mainwndtest {
namespace {

using namespace switching;

class SwitchAfterFaults : public SwitchFixture {
public:
    void SetUp() override {
        SwitchFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_NO_FATAL_FAILURE(CopyTheProfile());
    }

    // The program's own time-out of the device's link.
    int TimeoutMs() const {
        const CHidCommandChannel::Timeouts own{};
        return static_cast<int>(Receiver() ? own.receiver : own.wired);
    }
    // The device's next request of opcode goes unanswered, and a quarter of the program's own
    // time-out after it came the device leaves (pulled, or out of its receiver's reach); action
    // runs meanwhile, on the program's own time-outs.
    void CutShort(Leave how, int opcode, const std::function<void()>& action) {
        dev_->CommandChannel().SetTimeouts(CHidCommandChannel::Timeouts{});
        const int quarter = TimeoutMs() / 4;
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
        port.SetUnplugHook([leave, quarter] {
            std::this_thread::sleep_for(std::chrono::milliseconds(quarter));
            leave();
        });
        sim::SimCommandPort::FaultSpec f;
        f.fault = sim::SimCommandFault::Unplug;
        f.opcode = opcode;
        port.InjectFault(f);
        action();
    }
    // The device's settings written as a settings change writes them: true when it took them.
    bool WriteSettings() {
        dev_->CommandChannel().SetTimeouts(CHidCommandChannel::Timeouts{});
        dev_->SaveProfile();
        return dev_->WriteDeviceSettings(0, 0, 1, mainwnd::ScreenWidth(),
                                         mainwnd::ScreenHeight()) == cmd::kResultOk;
    }
    // The key page's Save to device of the keys it shows: true when the device took them whole.
    // A message it shows is confirmed.
    bool SaveKeys() {
        dev_->CommandChannel().SetTimeouts(CHidCommandChannel::Timeouts{});
        auto* kb = dynamic_cast<CQuenmarkKeyboardDevice*>(dev_);
        auto* ms = dynamic_cast<CQuenmarkMouseDevice*>(dev_);
        const std::vector<KeyAssignmentEntry> keys =
            kb != nullptr ? kb->GetKeyMap() : ms->GetKeyMap();
        std::vector<std::wstring> said;
        pagetest::ConfirmBoxWhenIdle(hwnd(), said);
        const bool whole = wnd_->WriteKeysToDevice(dev_, keys, true);
        // A confirmation asked for and not used is spent now, not by a later message.
        pagetest::BoxWatch none(hwnd());
        msg::PumpMessages();
        return whole;
    }
    // action cut short (it fails), the device back, then action again until it goes through,
    // and three times more.
    void CutThenAgain(Leave how, const char* what, const std::function<bool()>& action) {
        SCOPED_TRACE(what);
        bool took = true;
        CutShort(how, cmd::kOpBeginTransaction, [&] { took = action(); });
        EXPECT_FALSE(took) << "the device took what it left in the middle of";
        ASSERT_NO_FATAL_FAILURE(Back(how));
        int through = 0;
        for (int i = 0; i < 10 && through < 4; ++i) {
            through += action() || through > 0 ? 1 : 0;
        }
        ASSERT_EQ(through, 4) << "the device back never took it";
    }
    // The parts a switch cut at its first request lacks (the profiles name no macro).
    std::vector<const wchar_t*> AllParts() const {
        if (Keyboard()) {
            return {L"profile_part_colours", L"profile_part_settings", L"profile_part_keys"};
        }
        return {L"profile_part_settings", L"profile_part_buttons"};
    }
    // The switch to the other profile cut short the same way: one message naming the device and
    // every part; the device back holds the profile, and its return says nothing.
    void SwitchCutShort(Leave how) {
        const int to = Selected() == 1 ? 0 : 1;
        ASSERT_TRUE(dev_->HoldsProfile());
        const std::vector<std::wstring> want = {NotTakenNotice(dev_, AllParts())};
        told_.clear();
        CutShort(how, cmd::kOpBeginTransaction, [&] {
            MakeCurrent(dev_);
            auto* combo = static_cast<CComboUI*>(
                pages::FindInSubtree(dev_, L"device_profile_combo")->GetInterface(L"Combo"));
            ASSERT_TRUE(combo->SelectItem(Position(to)));
            RunSwitch();
        });
        EXPECT_EQ(told_, want) << "a switch the device did not take says something else";
        EXPECT_EQ(Selected(), to);
        EXPECT_FALSE(dev_->HoldsProfile());
        pagetest::BoxWatch boxes(hwnd());
        ASSERT_NO_FATAL_FAILURE(Back(how));
        EXPECT_EQ(boxes.Texts(), std::vector<std::wstring>{}) << "its return says something";
        EXPECT_TRUE(dev_->HoldsProfile());
        EXPECT_FALSE(Entry(to).isMember("KeysUnknown"));
    }

    // Each way the device may leave (pulled; behind a receiver also out of its reach), on the
    // keyboard as the kind (none: the device as it is): a settings write cut short and done
    // again, then a switch cut short; a key save cut short and done again, then a switch cut
    // short; both of them, then a switch cut short.
    void EveryEarlierFaultThenASwitch(const keyboardkinds::Kind* kind) {
        if (kind != nullptr) {
            SCOPED_TRACE(kind->name);
            // Connected afresh as that kind.
            keyboardkinds::Become(*kind, pair_);
            ASSERT_TRUE(bus_->Unplug(hid_));
            ASSERT_NO_FATAL_FAILURE(Back(Leave::Pulled));
        }
        std::vector<Leave> ways = {Leave::Pulled};
        if (Receiver()) {
            ways.push_back(Leave::OutOfReach);
        }
        const auto settings = [this] { return WriteSettings(); };
        const auto keys = [this] { return SaveKeys(); };
        for (Leave how : ways) {
            SCOPED_TRACE(std::string(kind != nullptr ? kind->name : "") +
                         (how == Leave::Pulled ? ", pulled" : ", out of reach"));
            ASSERT_NO_FATAL_FAILURE(CutThenAgain(how, "a settings write", settings));
            ASSERT_NO_FATAL_FAILURE(SwitchCutShort(how));
            ASSERT_NO_FATAL_FAILURE(CutThenAgain(how, "a key save", keys));
            ASSERT_NO_FATAL_FAILURE(SwitchCutShort(how));
            ASSERT_NO_FATAL_FAILURE(CutThenAgain(how, "a settings write", settings));
            ASSERT_NO_FATAL_FAILURE(CutThenAgain(how, "a key save", keys));
            ASSERT_NO_FATAL_FAILURE(SwitchCutShort(how));
        }
    }
    // Keyboard kind n of KeyboardKinds.h; the mouse runs with the first one only, as it is.
    void OnKind(std::size_t n) {
        if (!Keyboard()) {
            if (n == 0) {
                EveryEarlierFaultThenASwitch(nullptr);
            }
            return;
        }
        EveryEarlierFaultThenASwitch(&keyboardkinds::kKinds[n]);
    }
};

// One test per kind of keyboard, so that each stays well inside its time on a busy machine.
TEST_P(SwitchAfterFaults, ACutSwitchSaysSoAfterEarlierCutsOnAKeyboardThatEchoesEachReplyLate) {
    OnKind(0);
}
TEST_P(SwitchAfterFaults, ACutSwitchSaysSoAfterEarlierCutsOnAKeyboardThatEchoesInOrder) {
    OnKind(1);
}
TEST_P(SwitchAfterFaults, ACutSwitchSaysSoAfterEarlierCutsOnAKeyboardOfZerosInOrder) {
    OnKind(2);
}
TEST_P(SwitchAfterFaults, ACutSwitchSaysSoAfterEarlierCutsOnAKeyboardEchoingOnlyReads) {
    OnKind(3);
}

INSTANTIATE_TEST_SUITE_P(Devices, SwitchAfterFaults,
                         ::testing::Values(Kind::KeyboardCable, Kind::KeyboardReceiver,
                                           Kind::Mouse),
                         KindName);

// Behind its receiver, the device goes out of reach after the switch's second request and is back
// after three link questions: the switch's own questions take every "not linked" answer, and the
// receiver's watch never finds it gone. The switch says what the device did not take; the watch
// that next finds it linked gives it the whole profile, as a connection does.
class SwitchBackInReach : public SwitchAfterFaults {};

TEST_P(SwitchBackInReach, ADeviceBackInReachAfterASwitchItDidNotTakeIsGivenTheProfileWhole) {
    // The first profile with options of its own, the second as the start made it; each held
    // once, as a switch the device takes gives it.
    GiveOptions(0);
    dev_->SaveProfile();
    for (int i : {1, 0}) {
        ASSERT_NO_FATAL_FAILURE(Choose(i));
        ASSERT_EQ(told_, std::vector<std::wstring>{});
        held_[i] = Held();
    }
    ASSERT_NE(held_[0], held_[1]);
    // Out of reach from the switch's first request on (nothing of it taken), or after its
    // second (the case: whatever went before the loss taken).
    for (int forwarded : {0, 2}) {
        const int to = Selected() == 1 ? 0 : 1;
        SCOPED_TRACE("out of reach after " + std::to_string(forwarded) + " requests, to profile " +
                     std::to_string(to));
        pair_.Receiver().LoseLinkAfter(forwarded, 3);
        ASSERT_NO_FATAL_FAILURE(Choose(to));
        ASSERT_EQ(told_.size(), 1u) << "the switch the device did not take says nothing";
        ASSERT_FALSE(dev_->HoldsProfile());
        EXPECT_TRUE(EntryOf(dev_)->HasSeenLink()) << "the watch saw the device gone";
        if (forwarded == 0) {
            EXPECT_NE(Held(), held_[to]) << "the device took the profile it was out of reach for";
        }
        memory_->ClearReceived();
        for (int i = 0; i < 5 && !dev_->HoldsProfile(); ++i) {
            entryanswers::AdvanceThenAnswer(devices::CDeviceOptionUI::kReceiverWatchMs);
        }
        EXPECT_TRUE(dev_->HoldsProfile()) << "back in reach, it was not given the profile";
        EXPECT_GT(InfoReads(), 0) << "no connection gave it the profile";
        EXPECT_EQ(Held(), held_[to]) << "the device still runs the other profile";
        EXPECT_FALSE(Entry(to).isMember("KeysUnknown"));
        ExpectThePageShowsTheOptionsOf(to);
        // Holding it, the device is not connected again at the next look.
        memory_->WaitIdle();
        memory_->ClearReceived();
        entryanswers::AdvanceThenAnswer(devices::CDeviceOptionUI::kReceiverWatchMs);
        EXPECT_EQ(InfoReads(), 0) << "connected again while it held its profile";
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, SwitchBackInReach,
                         ::testing::Values(Kind::KeyboardReceiver, Kind::Mouse), KindName);

}  // namespace
}  // namespace mainwndtest
