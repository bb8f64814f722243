// A reply lost for good, end to end on the simulated keyboard that the main window connected, on
// its cable and behind its receiver, for four kinds of keyboard (one that puts the request's length
// and offset back and lets replies overtake each other, one that puts them back and answers in
// order, one that sends zeros there and answers in order, and one that puts them back for the
// reads of its information and settings only, in order).
//
// For each action the program repeats (a settings write, a key save, a profile switch, the light
// stream, the power question) and each request of it whose reply the keyboard loses (0x01, 0x02,
// 0x06, 0x09, 0x12, 0x1A), the action is repeated every 100 ms: at most one action fails after the
// faulted one, and no sequence the channel began is left open on the keyboard. Each case prints a
// row: failed actions after the fault, the time to the first success, the sequences left open.
// And after a lost 0x01 or 0x02, a pull and plug at once (and behind the receiver, the link lost
// and found again): the connection reads the keyboard's layout and the next key save works.
//
// The channel's time-outs are shortened so that the whole table costs seconds;
// LOST_REPLY_PROGRAM_TIMEOUTS=1 runs it with the program's own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "link/CommandReport.h"
#include "pages/DeviceProfileUI.h"
#include "tests/mainwnd/RoutingFixture.h"
#include "tests/support/KeyboardKinds.h"

namespace mainwndtest {
namespace {

using Clock = std::chrono::steady_clock;
using sim::SimCommandFault;

using keyboardkinds::Kind;
using keyboardkinds::kKinds;

CHidCommandChannel::Timeouts TestTimeouts() {
    CHidCommandChannel::Timeouts t;
    if (std::getenv("LOST_REPLY_PROGRAM_TIMEOUTS") == nullptr) {
        t.wired = 250;
        t.receiver = 400;
        t.receiverShort = 100;
    }
    return t;
}

enum class Act { SettingsWrite, KeySave, ProfileSwitch, LightStream, PowerQuestion };
const char* const kActNames[] = {"settings write", "key save", "profile switch", "light stream",
                                 "power question"};

class LostReplyTest : public LightingWndTest,
                      public ::testing::WithParamInterface<std::tuple<int, bool>> {
protected:
    const Kind& KindOf() const { return kKinds[std::get<0>(GetParam())]; }
    bool Receiver() const { return std::get<1>(GetParam()); }

    void SetUp() override {
        LightingWndTest::SetUp();
        keyboard_ = sim::MakeSimModelKeyboard();
        keyboardkinds::Become(KindOf(), keyboard_);
        Plug();
        kb_ = dynamic_cast<CQuenmarkKeyboardDevice*>(Connected(CMainWnd::kKeyboards));
        ASSERT_NE(kb_, nullptr);
        ASSERT_TRUE(kb_->Wire().HasLayout());
        kb_->CommandChannel().SetTimeouts(TestTimeouts());
        boxes_.Arm();  // the questions of adding a profile
    }
    void TearDown() override {
        Settle();
        LightingWndTest::TearDown();
    }

    std::shared_ptr<sim::SimDevice> Port() const {
        return Receiver() ? std::shared_ptr<sim::SimDevice>(keyboard_.receiver) : keyboard_.wired;
    }
    // The keyboard plugged (on its cable or its receiver) and connected by the window.
    void Plug() {
        ASSERT_TRUE(bus_->Plug(Port()));
        Pass();
        for (int i = 0; i < 50 && Connected(CMainWnd::kKeyboards) == nullptr; ++i) {
            entryanswers::AdvanceThenAnswer(100);
        }
        entryanswers::AdvanceThenAnswer(500);
    }
    // Every reply on its way has come and every window of an owed one has passed.
    void Settle() {
        keyboard_.device->ClearFaults();
        keyboard_.device->WaitIdle();
        keyboard_.Receiver().WaitIdle();
        if (kb_ != nullptr) {
            std::this_thread::sleep_for(kb_->CommandChannel().LateReplyWindow());
        }
    }
    int OpenSequences() const { return keyboard_.device->Memory().openTransactions; }

    // ---- the actions, as the program runs them; whether the keyboard took it ----
    bool SettingsWrite(int n) {
        LightInfo light = kb_->Profile().GetLightInfo();
        light.Light = static_cast<BYTE>(n % 2 == 0 ? 1 : 3);
        kb_->Profile().SetLightInfo(light);
        return kb_->WriteDeviceSettings(0, 0, 1, 0, 0) == cmd::kResultOk;
    }
    std::vector<KeyAssignmentEntry> KeysWith(int n) {
        std::vector<KeyAssignmentEntry> keys = kb_->GetKeyMap();
        keys[7].Current = n % 2 == 0 ? keys[7].Default : keys[8].Default;
        return keys;
    }
    bool KeySave(int n) { return kb_->WriteKeyList(0, KeysWith(n)).Whole(); }
    // The key table entry of key 7 and the first settings block, as the keyboard holds them.
    std::vector<std::uint8_t> Held() {
        const sim::SimCommandMemory m = keyboard_.device->Memory();
        const int at = kb_->Wire().KeyPosition(7) * 3;
        std::vector<std::uint8_t> held(m.keys.begin() + at, m.keys.begin() + at + 3);
        held.insert(held.end(), m.settings.begin(), m.settings.begin() + 31);
        return held;
    }
    // The second profile holds key 7 as key 8's and another brightness: what the keyboard holds
    // with each profile applied, learned once with nothing lost.
    void PrepareProfiles() {
        pages::CDeviceProfileUI* profiles = kb_->GetProfilePage();
        ASSERT_NE(profiles, nullptr);
        ASSERT_EQ(profiles->AddProfile(), pages::CDeviceProfileUI::AddResult::Added);
        ASSERT_TRUE(SwitchProfile());
        ASSERT_TRUE(KeySave(1));
        ASSERT_TRUE(SettingsWrite(1));
        kb_->SaveProfile();
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(SwitchProfile());
            held_[profiles->GetSelectedProfileIndex()] = Held();
        }
        ASSERT_NE(held_[0], held_[1]);
    }
    bool SwitchProfile() {
        pages::CDeviceProfileUI* profiles = kb_->GetProfilePage();
        const int other = profiles->GetSelectedProfileIndex() == 0 ? 1 : 0;
        auto* combo = static_cast<CComboUI*>(
            pages::FindInSubtree(kb_, L"device_profile_combo")->GetInterface(L"Combo"));
        combo->SelectItem1(other, false, false);
        // A switch the keyboard did not take in full says so, once the switch is over.
        boxes_.AnswerWhenIdle(wnd_->GetHWND());
        wnd_->ScheduleSelectedProfile();
        UiDriver::Advance(CMainWnd::kApplyProfileDelayMs);
        msg::PumpMessages();
        return profiles->GetSelectedProfileIndex() == other &&
               (held_[other].empty() || Held() == held_[other]);
    }
    bool LightFrame(int n) {
        CHidCommandChannel& ch = kb_->CommandChannel();
        std::vector<BYTE> frame(ch.TableSize(), static_cast<BYTE>(0x10 + n));
        const int before = keyboard_.device->Memory().framesCompleted;
        const int result = ch.SendLightFrame(frame.data(), static_cast<int>(frame.size()));
        const sim::SimCommandMemory m = keyboard_.device->Memory();
        return result == cmd::kResultOk && m.framesCompleted > before && m.lastFrame == frame;
    }
    // As the device-bar entry asks it: a periodic question on a thread of its own.
    bool PowerQuestion() {
        bool ok = false;
        std::thread([&] {
            CHidCommandChannel::Operation operation;
            CHidCommandChannel::Background question;
            CHidCommandChannel& ch = kb_->CommandChannel();
            BYTE record[6] = {};
            ok = ch.QueryLinkStatus() && ch.ReadPowerStatus(record, sizeof record, 0) == 1;
        }).join();
        return ok;
    }
    bool Run(Act act, int n) {
        switch (act) {
            case Act::SettingsWrite:
                return SettingsWrite(n);
            case Act::KeySave:
                return KeySave(n);
            case Act::ProfileSwitch:
                return SwitchProfile();
            case Act::LightStream:
                return LightFrame(n);
            case Act::PowerQuestion:
                return PowerQuestion();
        }
        return false;
    }

    struct Outcome {
        int failedAfter = -1;  // failed actions after the faulted one, before the first success
        long firstSuccessMs = -1;
        int open = 0;
        // The faulted action failed (a write the keyboard carried out, its reply lost, may have
        // reached it all the same).
        bool faultedFailed = false;
    };
    // The next request of opcode loses its reply in the first of actions repeated every 100 ms.
    Outcome LoseOne(Act act, BYTE opcode) {
        Outcome o;
        keyboard_.device->InjectFault(SimCommandFault::NoReply, 1, opcode);
        const Clock::time_point began = Clock::now();
        o.faultedFailed = !Run(act, 0);
        int failed = 0;
        for (int n = 1; n <= 60; ++n) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (Run(act, n)) {
                o.failedAfter = failed;
                o.firstSuccessMs = static_cast<long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began)
                        .count());
                break;
            }
            ++failed;
        }
        keyboard_.device->WaitIdle();
        keyboard_.Receiver().WaitIdle();
        o.open = OpenSequences();
        return o;
    }

    sim::SimCommandPair keyboard_;
    CQuenmarkKeyboardDevice* kb_ = nullptr;
    BoxCounter boxes_;
    std::vector<std::uint8_t> held_[2];
};

TEST_P(LostReplyTest, ALostReplyCostsItsActionAndAtMostOneMoreAndLeavesNoSequenceOpen) {
    struct Case {
        Act act;
        BYTE opcode;
    };
    const Case cases[] = {
        {Act::SettingsWrite, cmd::kOpBeginTransaction},
        {Act::SettingsWrite, cmd::kOpEndTransaction},
        {Act::SettingsWrite, cmd::kOpWriteConfig},
        {Act::KeySave, cmd::kOpBeginTransaction},
        {Act::KeySave, cmd::kOpEndTransaction},
        {Act::KeySave, cmd::kOpWriteKeyAssignments},
        {Act::ProfileSwitch, cmd::kOpBeginTransaction},
        {Act::ProfileSwitch, cmd::kOpEndTransaction},
        {Act::ProfileSwitch, cmd::kOpWriteConfig},
        {Act::ProfileSwitch, cmd::kOpWriteKeyAssignments},
        {Act::LightStream, cmd::kOpLightFrame},
        {Act::PowerQuestion, cmd::kOpReadPowerStatus},
    };
    PrepareProfiles();
    MakeCurrent(kb_);
    for (const Case& c : cases) {
        const std::string label = std::string(kActNames[static_cast<int>(c.act)]) + ", 0x" +
                                  (c.opcode < 16 ? "0" : "") + [&] {
                                      char hex[8];
                                      std::snprintf(hex, sizeof hex, "%x", c.opcode);
                                      return std::string(hex);
                                  }();
        SCOPED_TRACE(label);
        Settle();
        // Each case counts the sequences it leaves open.
        keyboard_.device->EditMemory([](sim::SimCommandMemory& m) { m.openTransactions = 0; });
        const Outcome o = LoseOne(c.act, c.opcode);
        std::printf(
            "lost reply | %s | %s | %s | faulted action %s | failed after %d | first success "
            "%ld ms | open %d\n",
            KindOf().name, Receiver() ? "receiver" : "cable", label.c_str(),
            o.faultedFailed ? "failed" : "taken", o.failedAfter, o.firstSuccessMs, o.open);
        EXPECT_GE(o.failedAfter, 0) << "no success at all";
        EXPECT_LE(o.failedAfter, 1);
        EXPECT_EQ(o.open, 0) << "a sequence left open on the keyboard";
    }
}

// A lost 0x01 or 0x02, the keyboard pulled and plugged again at once: the connection reads its
// layout (and its keys back), and the next key save works.
TEST_P(LostReplyTest, APullAndPlugAtOnceAfterALostSequenceReplyReadsTheLayoutAndSavesKeys) {
    for (BYTE opcode : {cmd::kOpBeginTransaction, cmd::kOpEndTransaction}) {
        SCOPED_TRACE(opcode);
        Settle();
        keyboard_.device->InjectFault(SimCommandFault::NoReply, 1, opcode);
        EXPECT_FALSE(SettingsWrite(0));
        ASSERT_TRUE(bus_->Unplug(Port()));
        Pass();
        ASSERT_EQ(Connected(CMainWnd::kKeyboards), nullptr);
        keyboard_.device->ClearReceived();
        Plug();
        ASSERT_EQ(Connected(CMainWnd::kKeyboards), kb_);
        EXPECT_GT(CountOpcode(keyboard_, cmd::kOpReadLayoutTable), 0) << "the layout read";
        EXPECT_TRUE(kb_->Wire().HasLayout());
        EXPECT_TRUE(KeySave(1));
        EXPECT_TRUE(KeySave(2));
    }
}

// Behind the receiver, the keyboard going out of reach in a settings write's sequence: its 0x01 or
// its 0x02 reaches the keyboard and the reply is lost, or the 0x02 meets the receiver's "out of
// reach" and never reaches it. The link comes back: the link-up's connection reads the layout, the
// keyboard is left inside no sequence, and the next key saves work.
TEST_P(LostReplyTest, TheLinkLostAndFoundAfterALostSequenceReplyReadsTheLayoutAndSavesKeys) {
    if (!Receiver()) {
        GTEST_SKIP() << "a keyboard on its cable has no link to lose";
    }
    struct Case {
        const char* name;
        BYTE lostReply;  // the opcode whose reply the keyboard loses; 0: none
        int forwarded;   // the requests of the write that reach the keyboard (01, 06, 06, 02)
    };
    const Case cases[] = {
        {"the begin's reply lost, then out of reach", cmd::kOpBeginTransaction, 1},
        {"the end's reply lost, then out of reach", cmd::kOpEndTransaction, 4},
        {"the end answered out of reach", 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settle();
        keyboard_.device->EditMemory([](sim::SimCommandMemory& m) { m.openTransactions = 0; });
        if (c.lostReply != 0) {
            keyboard_.device->InjectFault(SimCommandFault::NoReply, 1, c.lostReply);
        }
        keyboard_.Receiver().LoseLinkAfter(c.forwarded);
        EXPECT_FALSE(SettingsWrite(0));
        entryanswers::AdvanceThenAnswer(3000);
        keyboard_.device->ClearReceived();
        keyboard_.Receiver().SetLinked(true);
        for (int i = 0; i < 10 && CountOpcode(keyboard_, cmd::kOpReadLayoutTable) == 0; ++i) {
            entryanswers::AdvanceThenAnswer(3000);
        }
        entryanswers::AdvanceThenAnswer(3000);
        EXPECT_GT(CountOpcode(keyboard_, cmd::kOpReadLayoutTable), 0) << "the layout read";
        EXPECT_TRUE(kb_->Wire().HasLayout());
        EXPECT_EQ(OpenSequences(), 0) << "a sequence left open on the keyboard";
        EXPECT_TRUE(KeySave(1));
        EXPECT_TRUE(KeySave(2));
        EXPECT_EQ(OpenSequences(), 0) << "a sequence left open on the keyboard";
    }
}

std::string Name(const ::testing::TestParamInfo<std::tuple<int, bool>>& info) {
    return std::string(kKinds[std::get<0>(info.param)].name) +
           (std::get<1>(info.param) ? "BehindTheReceiver" : "OnItsCable");
}
INSTANTIATE_TEST_SUITE_P(Keyboards, LostReplyTest,
                         ::testing::Combine(::testing::Range(0, 4), ::testing::Bool()), Name);

}  // namespace
}  // namespace mainwndtest
