// Replies that come after their exchange gave up, end to end on the simulated keyboard, behind its
// receiver and on its cable: an exchange succeeds only with the answer to its own request, or
// fails; it never returns another request's bytes. For four kinds of keyboard: one that puts the
// request's length and offset back in its replies and sends each after its own delay (a late reply
// is overtaken by the ones after it), one that puts them back and answers in order, one that sends
// zeros there and answers in order, and one that puts them back for the reads of its information
// and settings only, in order. (A keyboard that neither puts them back nor answers in order leaves
// nothing to tell a late reply from an answer by.) The rule itself is proven over random schedules
// in reply_matcher_model_test.cpp; these are the cases seen on the program's own channel. And what
// a keyboard owed when it is pulled: nothing, for the requests that come after; and what it owed
// when the receiver finds it out of reach: still owed, in doubt, until its window ends. The channel
// reads a clock the tests move on (tests/support/ChannelClock.h) where a window must pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "link/CommandReport.h"
#include "link/HidCommandChannel.h"
#include "link/ReplyMatcher.h"
#include "platform/hid/Hid.h"
#include "sim/SimBus.h"
#include "sim/SimCommandHid.h"
#include "tests/support/ChannelClock.h"
#include "tests/support/KeyboardKinds.h"
#include "tests/support/SlowDevice.h"

namespace {

using sim::SimCommandFault;

// The channel's time-outs here: a reply later than this comes after its action gave up.
constexpr int kTimeOutMs = 200;
// How long a reply is looked for after its request.
constexpr auto kWindow =
    std::chrono::milliseconds(kTimeOutMs * CHidCommandChannel::kLateWindowTimeouts);

using keyboardkinds::kKinds;

class LateReplyTest : public ::testing::TestWithParam<std::tuple<int, bool>> {
protected:
    const keyboardkinds::Kind& Kind() const { return kKinds[std::get<0>(GetParam())]; }
    bool Receiver() const { return std::get<1>(GetParam()); }
    // Whether the channel can learn that this keyboard answers in order (it sends zeros for some
    // opcode): otherwise it must take it to answer out of order.
    bool KnownInOrder() const { return Kind().inOrder && !Kind().echoesAll; }

    void SetUp() override {
        bus_ = sim::SimBus::Create();
        hid::SetBackend(bus_);
        clock_.Drive(ch_);
        kb_ = sim::MakeSimKeyboard(126);
        ASSERT_TRUE(bus_->Plug(kb_.receiver));
        ASSERT_TRUE(bus_->Plug(kb_.wired));
        // Every byte of settings and power says where it is.
        kb_.device->EditMemory([](sim::SimCommandMemory& m) {
            m.settings.resize(std::max<std::size_t>(m.settings.size(), 512));
            for (std::size_t i = 0; i < m.settings.size(); ++i) {
                m.settings[i] = static_cast<std::uint8_t>(i * 7 + 3);
            }
            for (std::size_t i = 0; i < m.power.size(); ++i) {
                m.power[i] = static_cast<std::uint8_t>(0x80 + i);
            }
        });
        keyboardkinds::Become(Kind(), kb_);
        Open(Receiver());
        // What a connect asks: the information, a settings block and the power record.
        DeviceInfoBlock info;
        ASSERT_EQ(ch_.ReadDeviceInfo(&info), cmd::kResultOk);
        ASSERT_FALSE(ReadSettings(0, 31).empty());
        ASSERT_FALSE(ReadPower(0, 6).empty());
        ClearLogs();
    }
    void TearDown() override {
        Settle();
        Close();
        bus_->UnplugAll();
        hid::SetBackend(nullptr);
    }

    // Opens the keyboard's command collection behind the receiver or on its cable.
    void Open(bool receiver) {
        const std::string path =
            bus_->PathOf(receiver ? std::shared_ptr<sim::SimDevice>(kb_.receiver) : kb_.wired, 1,
                         sim::SimCommandHidDevice::kCommandCollection);
        ASSERT_FALSE(path.empty());
        CHidDevice& hid = receiver ? ch_.m_receiverHid : ch_.m_wiredHid;
        ASSERT_TRUE(
            hid.Open(std::wstring(path.begin(), path.end()).c_str(), TRUE, TRUE, TRUE, FALSE));
        ch_.m_bOpened = 1;
        ch_.SetLinkMode(receiver ? 2 : 1);
        CHidCommandChannel::Timeouts t;
        t.wired = t.receiver = t.receiverShort = timeOutMs_;
        ch_.SetTimeouts(t);
        // The receiver's answer may wait behind a late reply of its keyboard: asked again, as the
        // device bar does.
        bool linked = !receiver;
        for (int i = 0; i < 5 && !linked; ++i) {
            linked = ch_.QueryLinkStatus();
        }
        ASSERT_TRUE(linked);
    }
    // Closes both interfaces as the program closes one that it opens again: what was owed on it
    // stays owed.
    void Close() {
        ch_.m_bOpened = 0;
        ch_.CloseInterface(false);
        ch_.CloseInterface(true);
    }
    // The keyboard's cable put in and taken out again: the channel goes over to the other
    // interface and back, the way the main window switches it. Replies still on their way come
    // on the new open.
    void SwitchAwayAndBack() {
        Close();
        Open(!Receiver());
        Close();
        Open(Receiver());
    }
    // Lets every reply held back come, and the window of what is owed pass.
    void Settle() {
        kb_.device->ClearFaults();
        kb_.device->SetLatencyMs(0);
        kb_.device->WaitIdle();
        kb_.receiver->Port().WaitIdle();
    }
    void ClearLogs() {
        kb_.device->ClearReceived();
        kb_.receiver->Port().ClearReceived();
    }
    sim::SimCommandPort& Port() {
        return Receiver() ? kb_.receiver->Port() : static_cast<sim::SimCommandPort&>(*kb_.device);
    }
    std::vector<BYTE> Settings(int offset, int count) {
        const auto m = kb_.device->Memory();
        return {m.settings.begin() + offset, m.settings.begin() + offset + count};
    }
    std::vector<BYTE> Power(int offset, int count) {
        const auto m = kb_.device->Memory();
        return {m.power.begin() + offset, m.power.begin() + offset + count};
    }
    // One action reading count settings bytes at offset: the bytes on success, else empty.
    std::vector<BYTE> ReadSettings(int offset, int count) {
        CHidCommandChannel::Operation action;
        std::vector<BYTE> buf(static_cast<std::size_t>(count), 0xEE);
        return ch_.ReadConfig(buf.data(), count, offset) == cmd::kResultOk ? buf
                                                                           : std::vector<BYTE>{};
    }
    std::vector<BYTE> ReadPower(int offset, int count) {
        CHidCommandChannel::Operation action;
        std::vector<BYTE> buf(static_cast<std::size_t>(count), 0xEE);
        return ch_.ReadPowerStatus(buf.data(), count, offset) == cmd::kResultOk
                   ? buf
                   : std::vector<BYTE>{};
    }
    // A read that succeeded gave the keyboard's own bytes of that place (held); whether it
    // succeeded. A failed read gives nothing.
    static bool OwnBytesOrFailed(const std::vector<BYTE>& got, const std::vector<BYTE>& held) {
        if (got.empty()) {
            return false;
        }
        EXPECT_EQ(got, held) << "another request's answer was taken";
        return true;
    }
    // The keyboard's next reply (of the opcode) comes delayMs late, or never.
    void NextReplyLate(int delayMs, int opcode = sim::kAnyOpcode) {
        sim::SimCommandPort::FaultSpec late;
        late.fault = SimCommandFault::LateReply;
        late.opcode = opcode;
        late.delayMs = delayMs;
        kb_.device->InjectFault(late);
    }
    void NextReplyLost(int opcode = sim::kAnyOpcode) {
        kb_.device->InjectFault(SimCommandFault::NoReply, 1, opcode);
    }
    // The power question of a periodic poll, on a thread of its own, as the device-bar entry asks
    // it: it gives way to any other exchange. Whether it gave way.
    std::thread AskPowerQuestion(std::atomic<bool>& gaveWay) {
        questionDone_ = false;
        return std::thread([this, &gaveWay] {
            {
                CHidCommandChannel::Operation operation;
                CHidCommandChannel::Background question;
                BYTE record[6] = {};
                ch_.ReadPowerStatus(record, sizeof record, 0);
                gaveWay = question.GaveWay();
            }
            questionDone_ = true;
        });
    }
    // Until the question's reply is held back, or (on a machine slow to look) the question is
    // over already.
    void WaitUntilAReplyIsHeld() {
        while (kb_.device->RepliesHeld() == 0 && Port().RepliesHeld() == 0 && !questionDone_) {
            std::this_thread::yield();
        }
    }

    // The time-outs from now on, for a test whose point is what a reply owed does to the next
    // requests and not the time-out: long enough that its window cannot pass meanwhile, on any
    // machine, while nothing it waits for takes that long.
    void LongTimeOuts() {
        timeOutMs_ = 2000;
        CHidCommandChannel::Timeouts t;
        t.wired = t.receiver = t.receiverShort = timeOutMs_;
        ch_.SetTimeouts(t);
    }
    // A power question (6 bytes at 0) of a periodic poll whose reply the keyboard loses: it gives
    // way once the keyboard has it, and its reply stays owed.
    void LeaveAPowerQuestionOwed() {
        NextReplyLost(cmd::kOpReadPowerStatus);
        const std::size_t before = kb_.device->ReceivedCount();
        std::atomic<bool> gaveWay{false};
        std::thread question = AskPowerQuestion(gaveWay);
        while (kb_.device->ReceivedCount() == before) {
            std::this_thread::yield();
        }
        CHidCommandChannel::Preempt owner(&ch_);
        question.join();
    }
    // The keyboard's cable (or its receiver) pulled, the interface closed for it as the program
    // closes one whose device went away, and a keyboard of the kind back plugged in at the same
    // place (the same paths) and opened.
    void PullAndPlugBack(const keyboardkinds::Kind& back) {
        const std::shared_ptr<sim::SimDevice> at =
            Receiver() ? std::shared_ptr<sim::SimDevice>(kb_.receiver) : kb_.wired;
        const int port = bus_->PortOf(at);
        ASSERT_TRUE(bus_->Unplug(at));
        ch_.m_bOpened = 0;
        ch_.CloseInterface(Receiver(), CHidCommandChannel::Closing::Gone);
        keyboardkinds::Become(back, kb_);
        ASSERT_TRUE(bus_->Plug(at, port));
        Open(Receiver());
    }
    // The requests the port received: opcode, length and offset.
    static std::vector<std::tuple<int, int, int>> Shapes(const sim::SimCommandPort& port) {
        std::vector<std::tuple<int, int, int>> out;
        for (const sim::CommandBytes& r : port.Received()) {
            out.emplace_back(r[3], r[4], r[5] | (r[6] << 8));
        }
        return out;
    }
    // The requests of a read or write of count bytes at offset, each as the channel sends it
    // when nothing owed is in its way: one per chunk of the link.
    std::vector<std::tuple<int, int, int>> Whole(int opcode, int count, int offset) const {
        const int chunk = Receiver() ? 24 : 56;
        std::vector<std::tuple<int, int, int>> out;
        for (int pos = 0; pos < count; pos += chunk) {
            out.emplace_back(opcode, std::min(chunk, count - pos), offset + pos);
        }
        return out;
    }

    std::shared_ptr<sim::SimBus> bus_;
    sim::SimCommandPair kb_;
    ChannelClock clock_;  // outlives the channel
    CHidCommandChannel ch_;
    DWORD timeOutMs_ = kTimeOutMs;
    std::atomic<bool> questionDone_{false};
};

// A settings read whose answer comes after its action gave up, then, a moment later, a read of 112
// bytes elsewhere (several chunks): the second read gives the bytes at its own offset or fails; it
// never gives the first read's bytes, nor one chunk's reply for the next. So too when every reply
// is that late.
TEST_P(LateReplyTest, AReadAfterALateReplyGivesItsOwnBytesOrFails) {
    struct Row {
        int lateMs;
        int gapMs;
        bool everyReplyLate;
    };
    const Row rows[] = {{kTimeOutMs + 20, 0, false},
                        {kTimeOutMs + 80, 25, false},
                        {kTimeOutMs + 150, 50, false},
                        {kTimeOutMs + 20, 0, true},
                        {kTimeOutMs + 100, 50, true}};
    int succeeded = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE("late " + std::to_string(row.lateMs) + " ms, gap " +
                     std::to_string(row.gapMs) + (row.everyReplyLate ? " ms, every reply" : " ms"));
        if (row.everyReplyLate) {
            kb_.device->SetLatencyMs(row.lateMs);
        } else {
            NextReplyLate(row.lateMs);
        }
        // Normally a failure; on a machine slow to wake the reader up, the answer may be there by
        // the time it looks.
        OwnBytesOrFailed(ReadSettings(0, 8), Settings(0, 8));
        std::this_thread::sleep_for(std::chrono::milliseconds(row.gapMs));
        if (OwnBytesOrFailed(ReadSettings(56, 112), Settings(56, 112))) {
            succeeded += row.everyReplyLate ? 0 : 1;
        }
        // Once the late replies are in, the channel answers as before.
        Settle();
        EXPECT_EQ(ReadSettings(56, 112), Settings(56, 112));
        EXPECT_EQ(ReadSettings(8, 8), Settings(8, 8));
    }
    // With one reply late, the keyboard answers the second read in its time.
    EXPECT_GE(succeeded, 2);
}

// A read whose answer comes late, a write of new bytes to the same block, and the same read again:
// the read gives the written bytes or fails, never the bytes from before the write (the late
// reply has the same opcode, length and offset as the answer).
TEST_P(LateReplyTest, ARereadAfterAWriteGivesTheWrittenBytesOrFails) {
    int succeeded = 0;
    BYTE fill = 0x40;
    for (int lateMs : {kTimeOutMs + 20, kTimeOutMs + 60, kTimeOutMs + 120}) {
        SCOPED_TRACE("late " + std::to_string(lateMs) + " ms");
        NextReplyLate(lateMs, cmd::kOpReadConfig);
        OwnBytesOrFailed(ReadSettings(96, 16), Settings(96, 16));
        const std::vector<BYTE> written(16, ++fill);
        {
            CHidCommandChannel::Operation action;
            EXPECT_EQ(ch_.WriteConfig(written.data(), 16, 96), cmd::kResultOk);
        }
        // Never the bytes from before the write.
        succeeded += OwnBytesOrFailed(ReadSettings(96, 16), written) ? 1 : 0;
        Settle();
    }
    EXPECT_GE(succeeded, 2);
}

// The power question of a periodic poll is in flight when an action reads the power record at
// offset 20: the question gives way and its answer, coming later, is passed over; the action gets
// the bytes at offset 20.
TEST_P(LateReplyTest, APowerQuestionThatGaveWayLeavesNoAnswerToTheAction) {
    int gaveWay = 0;
    // (A keyboard that answers in order holds the action's answers back behind the question's:
    // the question's answer comes well inside the action's time.)
    for (int lateMs : {kTimeOutMs / 10, kTimeOutMs / 4, kTimeOutMs / 2}) {
        SCOPED_TRACE("late " + std::to_string(lateMs) + " ms");
        NextReplyLate(lateMs, cmd::kOpReadPowerStatus);
        std::atomic<bool> questionGaveWay{false};
        std::thread poll = AskPowerQuestion(questionGaveWay);
        WaitUntilAReplyIsHeld();
        const std::vector<BYTE> bytes = ReadPower(20, 8);
        poll.join();
        // (A machine slow to start the action may let the question have its answer first.)
        gaveWay += questionGaveWay ? 1 : 0;
        EXPECT_EQ(bytes, Power(20, 8));
        Settle();
        EXPECT_EQ(ReadPower(0, 6), Power(0, 6));
    }
    EXPECT_GT(gaveWay, 0) << "no question was in flight when the action came";
}

// The two reads a fence is usually made of both owed (the information read late, the power
// question given way), and a settings read late too: the next settings read, and a power read at
// 20, give their own bytes or fail.
TEST_P(LateReplyTest, WithTheUsualFencesOwedReadsGiveTheirOwnBytesOrFail) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        NextReplyLate(kTimeOutMs + 40 + 40 * round, cmd::kOpReadDeviceInfo);
        {
            CHidCommandChannel::Operation action;
            DeviceInfoBlock info;
            ch_.ReadDeviceInfo(&info);
        }
        NextReplyLate(kTimeOutMs / 2, cmd::kOpReadPowerStatus);
        std::atomic<bool> questionGaveWay{false};
        std::thread poll = AskPowerQuestion(questionGaveWay);
        WaitUntilAReplyIsHeld();
        NextReplyLate(kTimeOutMs + 30, cmd::kOpReadConfig);
        OwnBytesOrFailed(ReadSettings(0, 8), Settings(0, 8));
        poll.join();
        OwnBytesOrFailed(ReadSettings(56, 24), Settings(56, 24));
        OwnBytesOrFailed(ReadPower(20, 8), Power(20, 8));
        Settle();
    }
}

// Actions reading the power record at 20 and a settings block, interleaved with a periodic power
// question at 0 on another thread, with replies late now and then: every read that succeeds gives
// its own bytes.
TEST_P(LateReplyTest, ActionsAmongPeriodicQuestionsNeverTakeTheQuestionsAnswers) {
    std::atomic<bool> stop{false};
    std::thread poller([&] {
        while (!stop) {
            CHidCommandChannel::Operation operation;
            CHidCommandChannel::Background question;
            BYTE record[6] = {};
            ch_.ReadPowerStatus(record, sizeof record, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    });
    std::mt19937 random(20261215);
    auto pick = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    int succeeded = 0;
    for (int i = 0; i < 40; ++i) {
        if (pick(0, 4) == 0) {
            NextReplyLate(pick(kTimeOutMs / 4, kTimeOutMs + 100),
                          pick(0, 1) == 0 ? cmd::kOpReadPowerStatus : cmd::kOpReadConfig);
        }
        SCOPED_TRACE(i);
        succeeded += OwnBytesOrFailed(ReadPower(20, 8), Power(20, 8)) ? 1 : 0;
        const int offset = 8 * pick(0, 3);
        OwnBytesOrFailed(ReadSettings(offset, 8), Settings(offset, 8));
    }
    stop = true;
    poller.join();
    EXPECT_GT(succeeded, 20);
}

// A reply still on its way when the interface is reopened (the cable put in and taken out again)
// comes on the new open: it is still the late reply of its request, not the answer to a read made
// after the reopen.
TEST_P(LateReplyTest, ALateReplyAcrossAReopenIsNotTakenForANewAnswer) {
    for (int lateMs : {kTimeOutMs + 150, kTimeOutMs + 400}) {
        SCOPED_TRACE("late " + std::to_string(lateMs) + " ms");
        NextReplyLate(lateMs, cmd::kOpReadConfig);
        ReadSettings(0, 8);
        SwitchAwayAndBack();
        OwnBytesOrFailed(ReadSettings(56, 24), Settings(56, 24));
        OwnBytesOrFailed(ReadSettings(0, 8), Settings(0, 8));
        Settle();

        // A power question answered late across the reopen, then a power read at 20.
        NextReplyLate(lateMs, cmd::kOpReadPowerStatus);
        {
            CHidCommandChannel::Operation operation;
            CHidCommandChannel::Background question;
            BYTE record[6] = {};
            ch_.ReadPowerStatus(record, sizeof record, 0);
        }
        SwitchAwayAndBack();
        OwnBytesOrFailed(ReadPower(20, 8), Power(20, 8));
        Settle();
        EXPECT_EQ(ReadPower(20, 8), Power(20, 8));
    }
}

// A reply lost for good fails its own action and nothing after it, on every kind of keyboard: the
// same read again goes at once, as another cut of the same bytes (a keyboard that puts the request
// back tells its pieces apart) or behind a read whose answer shows that the lost reply will not
// come (a keyboard known to answer in order); reads of other blocks and other commands go as they
// are. Once the lost reply's window has passed, the read goes as it is again.
TEST_P(LateReplyTest, AReplyLostForGoodCostsOnlyItsOwnAction) {
    NextReplyLost(cmd::kOpReadConfig);
    EXPECT_TRUE(ReadSettings(8, 8).empty());
    ClearLogs();
    EXPECT_EQ(ReadSettings(8, 8), Settings(8, 8)) << "the same read again";
    const std::vector<sim::CommandBytes> asked = Port().Received();
    ASSERT_FALSE(asked.empty());
    if (KnownInOrder()) {
        ASSERT_EQ(asked.size(), 2u);
        EXPECT_NE(asked[0][3], cmd::kOpReadConfig) << "a read of another kind goes first";
        EXPECT_EQ(asked[1][4], 8);
    } else {
        // Two pieces of the same eight bytes, neither of them the lost read's.
        ASSERT_EQ(slowdev::Asked(Port()),
                  (std::vector<int>{cmd::kOpReadConfig, cmd::kOpReadConfig}));
        EXPECT_EQ(asked[0][4] + asked[1][4], 8);
        EXPECT_NE(asked[0][4], 8);
    }
    EXPECT_EQ(ReadSettings(64, 8), Settings(64, 8));
    EXPECT_EQ(ReadPower(20, 8), Power(20, 8));
    const std::vector<BYTE> written = {1, 2, 3, 4};
    {
        CHidCommandChannel::Operation action;
        EXPECT_EQ(ch_.WriteConfig(written.data(), 4, 300), cmd::kResultOk);
    }
    EXPECT_EQ(Settings(300, 4), written);
    // The lost read's window passes (it runs from its write, before its action gave up).
    clock_.Advance(kWindow);
    // Nothing is owed any more: what follows goes out alone, as it is.
    ClearLogs();
    EXPECT_EQ(ReadSettings(8, 8), Settings(8, 8));
    EXPECT_EQ(ReadSettings(200, 40), Settings(200, 40));
    EXPECT_EQ(slowdev::Asked(Port()), std::vector<int>(Receiver() ? 3 : 2, cmd::kOpReadConfig));
}

// The reads a fence is made of (information, settings, power record) each lost once: the power
// record read again still gets its own bytes. A keyboard known to answer in order reads one of
// them twice first, once more than it owes: the second answer goes to a fence, and shows that the
// lost replies will not come.
TEST_P(LateReplyTest, WithEveryFenceOwedAReadStillGoesAndGetsItsOwnBytes) {
    NextReplyLost(cmd::kOpReadDeviceInfo);
    {
        CHidCommandChannel::Operation action;
        DeviceInfoBlock info;
        EXPECT_NE(ch_.ReadDeviceInfo(&info), cmd::kResultOk);
    }
    NextReplyLost(cmd::kOpReadConfig);
    EXPECT_TRUE(ReadSettings(8, 8).empty());
    NextReplyLost(cmd::kOpReadPowerStatus);
    EXPECT_TRUE(ReadPower(0, 6).empty());
    ClearLogs();
    EXPECT_EQ(ReadPower(0, 6), Power(0, 6));
    if (KnownInOrder()) {
        const std::vector<int> asked = slowdev::Asked(Port());
        ASSERT_EQ(asked.size(), 3u);
        EXPECT_EQ(asked[0], asked[1]);
        EXPECT_NE(asked[0], cmd::kOpReadPowerStatus);
    }
}

// A write whose acknowledgement comes late is not acknowledged by the reply of the next write,
// which would tell the caller its data arrived when only the earlier one's had.
TEST_P(LateReplyTest, ALateAcknowledgementIsNotTakenForTheNextWrites) {
    const std::vector<BYTE> first(8, 0x11);
    const std::vector<BYTE> second(8, 0x22);
    NextReplyLate(kTimeOutMs + 60, cmd::kOpWriteConfig);
    {
        CHidCommandChannel::Operation action;
        ch_.WriteConfig(first.data(), 8, 16);
    }
    // The next write is refused by the keyboard: only its own answer may say so.
    sim::SimCommandPort::FaultSpec refuse;
    refuse.fault = SimCommandFault::StatusError;
    refuse.opcode = cmd::kOpWriteConfig;
    kb_.device->InjectFault(refuse);
    int result = 0;
    {
        CHidCommandChannel::Operation action;
        result = ch_.WriteConfig(second.data(), 8, 16);
    }
    EXPECT_NE(result, cmd::kResultOk) << "the late acknowledgement answered the refused write";
}

// The keyboard is pulled (its cable, or its receiver) while a reply of it is owed, and a keyboard
// is plugged back at the same place: the same one, or one that answers as another kind does (the
// same model with other firmware). What the pulled one owed cannot come any more, and what it
// taught says nothing about the one that comes: the first requests to it go whole, neither cut
// into other pieces nor behind a fence, and each gives that keyboard's own bytes.
TEST_P(LateReplyTest, NothingAPulledKeyboardOwedOrTaughtHoldsForTheOnePluggedBackInItsPlace) {
    LongTimeOuts();
    for (const keyboardkinds::Kind& back : kKinds) {
        SCOPED_TRACE(std::string("plugged back: ") + back.name);
        LeaveAPowerQuestionOwed();
        PullAndPlugBack(back);
        ClearLogs();
        EXPECT_EQ(ReadPower(0, 6), Power(0, 6));
        EXPECT_EQ(ReadSettings(8, 8), Settings(8, 8));
        EXPECT_EQ(ReadSettings(56, 112), Settings(56, 112));
        std::vector<std::tuple<int, int, int>> whole = Whole(cmd::kOpReadPowerStatus, 6, 0);
        for (const auto& read :
             {Whole(cmd::kOpReadConfig, 8, 8), Whole(cmd::kOpReadConfig, 112, 56)}) {
            whole.insert(whole.end(), read.begin(), read.end());
        }
        EXPECT_EQ(Shapes(Port()), whole);

        // This test's own kind again, known to the channel as the first open knew it.
        Settle();
        PullAndPlugBack(Kind());
        DeviceInfoBlock info;
        ASSERT_EQ(ch_.ReadDeviceInfo(&info), cmd::kResultOk);
        ASSERT_EQ(ReadSettings(0, 31), Settings(0, 31));
        ASSERT_EQ(ReadPower(0, 6), Power(0, 6));
    }
}

// (A keyboard on its cable has no link to lose.)
class LateReplyBehindTheReceiverTest : public LateReplyTest {};

// Behind the receiver: the keyboard goes out of reach while a reply of it is owed (a power
// question), and comes back. The receiver's word that it was out of reach, read long after the
// question was written, may still have been sent before it: the question stays owed, in doubt,
// until its window ends. The first power read once the keyboard is back gives its own bytes, in
// pieces or behind a fence; once the question's window has passed, the power reads go whole.
TEST_P(LateReplyBehindTheReceiverTest,
       WhatTheKeyboardOwedStaysInDoubtOnceTheReceiverFoundItOutOfReach) {
    LongTimeOuts();
    LeaveAPowerQuestionOwed();
    // Twenty times as long as a word of the receiver's is usually on its way.
    clock_.Advance(20 * cmd::ReplyMatcher::kInFlight);
    kb_.Receiver().SetLinked(false);
    int enabled = -1;
    EXPECT_EQ(ch_.QueryLightEnabled(&enabled), cmd::kResultOffline);
    kb_.Receiver().SetLinked(true);
    ASSERT_TRUE(ch_.QueryLinkStatus());
    ClearLogs();
    EXPECT_EQ(ReadPower(0, 6), Power(0, 6));
    EXPECT_NE(Shapes(Port()), Whole(cmd::kOpReadPowerStatus, 6, 0))
        << "the read went as it is while the question it could be taken for was owed";
    clock_.Advance(ch_.LateReplyWindow());
    ClearLogs();
    EXPECT_EQ(ReadPower(0, 6), Power(0, 6));
    EXPECT_EQ(ReadPower(20, 8), Power(20, 8));
    std::vector<std::tuple<int, int, int>> whole = Whole(cmd::kOpReadPowerStatus, 6, 0);
    whole.emplace_back(cmd::kOpReadPowerStatus, 8, 20);
    EXPECT_EQ(Shapes(Port()), whole);
}

std::string Name(const ::testing::TestParamInfo<std::tuple<int, bool>>& info) {
    return std::string(kKinds[std::get<0>(info.param)].name) +
           (std::get<1>(info.param) ? "BehindTheReceiver" : "OnItsCable");
}
INSTANTIATE_TEST_SUITE_P(Keyboards, LateReplyTest,
                         ::testing::Combine(::testing::Range(0, 4), ::testing::Bool()), Name);
INSTANTIATE_TEST_SUITE_P(Keyboards, LateReplyBehindTheReceiverTest,
                         ::testing::Combine(::testing::Range(0, 4), ::testing::Values(true)), Name);

}  // namespace
