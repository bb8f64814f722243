// The receiver's word that its keyboard is out of reach, end to end on the simulated keyboard
// behind its receiver, for the four kinds of keyboard of command_channel_late_reply_test.cpp:
// - a link report left waiting from a moment out of reach, while nothing was owed, answers
//   nothing: the next request, which reaches the keyboard, gets its own answer and the link stays
//   open;
// - a request that such a report answers, though it reached the keyboard, keeps its reply owed:
//   when that reply comes, no later read takes its bytes;
// - an end of a sequence answered "out of reach" did not end it: it goes before the next begin
//   once the keyboard is back, and the keyboard is left inside no sequence;
// - the receiver's word still on its way when the keyboard is back, and when the reads have looked
//   and found nothing after later requests were written, ends none of those, however long it was
//   on its way: a read after it, whose answers all come, gives its own bytes, never the answer of
//   a request written after the keyboard came back.
// The channel reads a clock the tests move on (tests/support/ChannelClock.h), and replies are held
// back until the test lets them come: the schedules run the same on every machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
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

using keyboardkinds::kKinds;

// The channel's time-outs here, and the window of a late reply: four of them.
constexpr int kTimeOutMs = 100;
constexpr auto kWindow =
    std::chrono::milliseconds(kTimeOutMs * CHidCommandChannel::kLateWindowTimeouts);
// A reply held back for longer than any test runs: it comes when the test releases it.
constexpr int kHeldMs = 10 * 60 * 1000;

class OutOfReachTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        bus_ = sim::SimBus::Create();
        hid::SetBackend(bus_);
        kb_ = sim::MakeSimKeyboard(126);
        ASSERT_TRUE(bus_->Plug(kb_.receiver));
        // Every byte of the settings says where it is.
        kb_.device->EditMemory([](sim::SimCommandMemory& m) {
            m.settings.resize(std::max<std::size_t>(m.settings.size(), 512));
            for (std::size_t i = 0; i < m.settings.size(); ++i) {
                m.settings[i] = static_cast<std::uint8_t>(i * 7 + 3);
            }
        });
        keyboardkinds::Become(kKinds[GetParam()], kb_);
        const std::string path =
            bus_->PathOf(kb_.receiver, 1, sim::SimCommandHidDevice::kCommandCollection);
        ASSERT_FALSE(path.empty());
        ASSERT_TRUE(ch_.m_receiverHid.Open(std::wstring(path.begin(), path.end()).c_str(), TRUE,
                                           TRUE, TRUE, FALSE));
        clock_.Drive(ch_);
        ch_.m_bOpened = 1;
        ch_.SetLinkMode(2);
        CHidCommandChannel::Timeouts t;
        t.wired = t.receiver = t.receiverShort = kTimeOutMs;
        ch_.SetTimeouts(t);
        ASSERT_TRUE(ch_.QueryLinkStatus());
        // What a connect asks, so that the channel knows the kind of keyboard.
        DeviceInfoBlock info;
        ASSERT_EQ(ch_.ReadDeviceInfo(&info), cmd::kResultOk);
        ASSERT_EQ(ReadSettings(0, 8), Settings(0, 8));
    }
    void TearDown() override {
        kb_.Receiver().SetLinked(true);
        Settle();
        ch_.m_bOpened = 0;
        ch_.m_receiverHid.Close();
        bus_->UnplugAll();
        hid::SetBackend(nullptr);
    }
    void Settle() {
        kb_.device->ClearFaults();
        kb_.receiver->Port().ClearFaults();
        kb_.receiver->Port().ReleaseHeld();
        kb_.device->WaitIdle();
        kb_.receiver->Port().WaitIdle();
    }
    std::vector<BYTE> Settings(int offset, int count) {
        const auto m = kb_.device->Memory();
        return {m.settings.begin() + offset, m.settings.begin() + offset + count};
    }
    // One action reading count settings bytes at offset: the bytes on success, else empty.
    std::vector<BYTE> ReadSettings(int offset, int count) {
        CHidCommandChannel::Operation action;
        std::vector<BYTE> buf(static_cast<std::size_t>(count), 0xEE);
        return ch_.ReadConfig(buf.data(), count, offset) == cmd::kResultOk ? buf
                                                                           : std::vector<BYTE>{};
    }
    // The begins and ends the port received (a keyboard known to answer in order may be asked a
    // read first, whose answer shows that nothing owed before it comes any more).
    static std::vector<int> Sequences(const sim::SimCommandPort& port) {
        std::vector<int> out;
        for (int op : slowdev::Asked(port)) {
            if (op == cmd::kOpBeginTransaction || op == cmd::kOpEndTransaction) {
                out.push_back(op);
            }
        }
        return out;
    }
    // The port's next answer to opcode comes delayMs late.
    static void Late(sim::SimCommandPort& port, int opcode, int delayMs) {
        sim::SimCommandPort::FaultSpec late;
        late.fault = sim::SimCommandFault::LateReply;
        late.opcode = opcode;
        late.delayMs = delayMs;
        port.InjectFault(late);
    }

    // A read of count bytes at offset of the information (0x03) or the power record (0x1A) as a
    // request of its own, as the program sends it.
    static CommandReport ReadRequest(BYTE opcode, int count, int offset) {
        CommandReport r = CommandReport::Request(opcode);
        r.Frame(static_cast<BYTE>(count), static_cast<WORD>(offset));
        return r;
    }
    // What the keyboard holds there.
    std::vector<BYTE> Held(BYTE opcode, int count, int offset) {
        const auto m = kb_.device->Memory();
        const std::uint8_t* from =
            opcode == cmd::kOpReadPowerStatus ? m.power.data() : m.info.data();
        return {from + offset, from + offset + count};
    }
    // Every byte of the information and of the power record made new.
    void NewBytes(int seed) {
        kb_.device->EditMemory([seed](sim::SimCommandMemory& m) {
            for (std::size_t i = 0; i < m.power.size(); ++i) {
                m.power[i] = static_cast<std::uint8_t>(seed + i);
            }
            for (std::size_t i = 0; i < m.info.size(); ++i) {
                m.info[i] = static_cast<std::uint8_t>(seed + 3 * i + 1);
            }
        });
    }
    // One action reading it: the bytes on success, else empty.
    std::vector<BYTE> Read(BYTE opcode, int count, int offset) {
        CHidCommandChannel::Operation action;
        const CommandReport request = ReadRequest(opcode, count, offset);
        BYTE reply[cmd::kReportSize] = {};
        int n = 0;
        if (ch_.Transfer(request.bytes, cmd::kReportSize, reply, cmd::kReportSize, &n) !=
                cmd::kResultOk ||
            reply[cmd::kStatusByte] != 0) {
            return {};
        }
        return {reply + cmd::kPayloadOffset, reply + cmd::kPayloadOffset + count};
    }
    // The same read as a periodic question, on a thread of its own as the device-bar entry asks
    // one: once the receiver has its request, an action comes and the question gives way (unless
    // it was answered first).
    void AskAQuestionThatGivesWay(BYTE opcode, int count, int offset) {
        sim::SimCommandPort& rx = kb_.receiver->Port();
        const std::size_t before = rx.ReceivedCount();
        std::atomic<bool> done{false};
        std::thread question([this, &done, opcode, count, offset] {
            {
                CHidCommandChannel::Operation operation;
                CHidCommandChannel::Background background;
                const CommandReport request = ReadRequest(opcode, count, offset);
                BYTE reply[cmd::kReportSize] = {};
                int n = 0;
                ch_.Transfer(request.bytes, cmd::kReportSize, reply, cmd::kReportSize, &n);
            }
            done = true;
        });
        // Its request (or the fence before it) is written.
        while (!done && rx.ReceivedCount() == before) {
            std::this_thread::yield();
        }
        CHidCommandChannel::Preempt action(&ch_);
        question.join();
    }
    std::shared_ptr<sim::SimBus> bus_;
    sim::SimCommandPair kb_;
    ChannelClock clock_;  // outlives the channel
    CHidCommandChannel ch_;
};

// A read asked while the keyboard is out of reach gives up before the receiver's word of it
// comes; that read's window passes, the keyboard is back and a read is answered, so nothing is
// owed when the receiver's word comes at last. The read after it reaches the keyboard: it gets
// its own bytes, and the link stays open.
TEST_P(OutOfReachTest, AStaleOutOfReachReportWaitingWhileNothingIsOwedAnswersNothing) {
    // Its keyboard's answers do not wait behind the receiver's own late one.
    kb_.Receiver().SetRepliesInOrder(false);
    kb_.Receiver().SetLinked(false);
    Late(kb_.receiver->Port(), cmd::kOpReadConfig, 9 * kTimeOutMs);
    EXPECT_TRUE(ReadSettings(0, 8).empty());
    // The read's window passes (it runs from its write, before its action gave up).
    clock_.Advance(kWindow + std::chrono::milliseconds(kTimeOutMs / 2));
    kb_.Receiver().SetLinked(true);
    EXPECT_EQ(ReadSettings(100, 8), Settings(100, 8));
    kb_.receiver->Port().WaitIdle();  // the receiver's word now waits, unread
    EXPECT_EQ(ReadSettings(200, 8), Settings(200, 8)) << "a stale link report answered the read";
    EXPECT_TRUE(ch_.LinkOnline());
}

// A power read asked out of reach gives up; the keyboard is back, and the receiver's word that it
// was not comes while the next read, which reached the keyboard, waits for its answer (late).
// That read fails out of reach; its answer, when it comes, is still owed. New bytes are written
// where it read, and the same read again, answered a little late too, gives the new bytes or
// fails: never the first read's late answer.
TEST_P(OutOfReachTest, AReadAStaleOutOfReachReportAnsweredKeepsItsReplyOwed) {
    kb_.Receiver().SetLinked(false);
    Late(kb_.receiver->Port(), cmd::kOpReadPowerStatus, kTimeOutMs * 3 / 2);
    {
        CHidCommandChannel::Operation action;
        BYTE record[6] = {};
        EXPECT_NE(ch_.ReadPowerStatus(record, sizeof record, 0), cmd::kResultOk);
    }
    kb_.Receiver().SetLinked(true);
    Late(*kb_.device, cmd::kOpReadConfig, kTimeOutMs);
    // Out of reach by the stale word, or its own bytes if the machine was slow to ask.
    const std::vector<BYTE> first = ReadSettings(0, 8);
    EXPECT_TRUE(first.empty() || first == Settings(0, 8));
    bool linked = false;
    for (int i = 0; i < 3 && !linked; ++i) {
        linked = ch_.QueryLinkStatus();
    }
    ASSERT_TRUE(linked);
    const std::vector<BYTE> written(8, 0x6C);
    {
        CHidCommandChannel::Operation action;
        ASSERT_EQ(ch_.WriteConfig(written.data(), 8, 0), cmd::kResultOk);
    }
    Late(*kb_.device, cmd::kOpReadConfig, kTimeOutMs * 7 / 10);
    const std::vector<BYTE> again = ReadSettings(0, 8);
    if (!again.empty()) {
        EXPECT_EQ(again, written) << "the first read's late answer was taken";
    }
    Settle();
    EXPECT_EQ(ReadSettings(0, 8), written);
}

// A sequence begun, then the keyboard out of reach: its end is answered by the receiver and does
// not end it. Once the keyboard is back, the next begin goes after that end. A begin answered out
// of reach began nothing, and leaves no end to send.
TEST_P(OutOfReachTest, AnEndAnsweredOutOfReachGoesBeforeTheNextBegin) {
    sim::SimCommandPort& rx = kb_.receiver->Port();
    {
        CHidCommandChannel::Operation action;
        ASSERT_EQ(ch_.BeginTransaction(), cmd::kResultOk);
        kb_.Receiver().SetLinked(false);
        EXPECT_EQ(ch_.EndTransaction(1), cmd::kResultOffline);
    }
    EXPECT_EQ(kb_.device->Memory().openTransactions, 1);
    kb_.Receiver().SetLinked(true);
    ASSERT_TRUE(ch_.QueryLinkStatus());
    rx.ClearReceived();
    {
        CHidCommandChannel::Operation action;
        EXPECT_EQ(ch_.BeginTransaction(), cmd::kResultOk);
        EXPECT_EQ(ch_.EndTransaction(1), cmd::kResultOk);
    }
    EXPECT_EQ(Sequences(rx), (std::vector<int>{cmd::kOpEndTransaction, cmd::kOpBeginTransaction,
                                               cmd::kOpEndTransaction}));
    auto memory = kb_.device->Memory();
    EXPECT_EQ(memory.openTransactions, 0);
    EXPECT_EQ(memory.transactionsEnded, memory.transactionsBegun);

    kb_.Receiver().SetLinked(false);
    {
        CHidCommandChannel::Operation action;
        EXPECT_EQ(ch_.BeginTransaction(), cmd::kResultOffline);
    }
    kb_.Receiver().SetLinked(true);
    ASSERT_TRUE(ch_.QueryLinkStatus());
    rx.ClearReceived();
    {
        CHidCommandChannel::Operation action;
        EXPECT_EQ(ch_.BeginTransaction(), cmd::kResultOk);
        EXPECT_EQ(ch_.EndTransaction(1), cmd::kResultOk);
    }
    EXPECT_EQ(Sequences(rx), (std::vector<int>{cmd::kOpBeginTransaction, cmd::kOpEndTransaction}));
    memory = kb_.device->Memory();
    EXPECT_EQ(memory.openTransactions, 0);
}

// A read of the opcode is answered (the channel knows how the keyboard answers it). A question
// asked while the keyboard is out of reach gives way before the receiver's word of it comes: the
// receiver holds it back. The keyboard is back; a second question of the same opcode, whose answer
// the keyboard holds back, gives way too, and new bytes go into the keyboard's memory. Long past
// any time a word is usually on its way, a third question like the first looks, finds nothing
// waiting and gives way after it wrote (its answer held back as well). Then the word comes, and is
// read before the next action, a read of the second question's opcode; once that read has written
// (a fence, a piece or its request), every answer comes. The read gives the new bytes: never the
// second question's answer (asked after the keyboard came back, and not ended by a word that may
// have been sent before), and not a failure either, since every answer it needs comes. For the
// power record (the read as the second question), and for the information (the read shorter than
// the second question, whose answer fits it where the keyboard sends zeros in place of the
// request).
TEST_P(OutOfReachTest, AWordOnItsWayEndsNothingWrittenAfterTheKeyboardCameBack) {
    struct Shape {
        int count;
        int offset;
    };
    struct Row {
        const char* what;
        BYTE opcode;
        Shape first;   // the questions out of reach, and looking after the word was due
        Shape second;  // the question once the keyboard is back
        Shape read;
    };
    const Row rows[] = {
        {"the power record", cmd::kOpReadPowerStatus, {8, 20}, {6, 0}, {6, 0}},
        {"the information", cmd::kOpReadDeviceInfo, {10, 24}, {18, 0}, {2, 0}},
    };
    sim::SimCommandPort& rx = kb_.receiver->Port();
    // Long time-outs: the second question stays owed however slowly this runs, and the read waits
    // for the answers the test lets come.
    CHidCommandChannel::Timeouts t;
    t.wired = t.receiver = t.receiverShort = 2000;
    ch_.SetTimeouts(t);
    int seed = 0x10;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        NewBytes(seed += 0x20);
        // A read of it answered, as the connect and the power watch read them: the channel knows
        // how the keyboard answers it.
        ASSERT_EQ(Read(row.opcode, row.first.count, row.first.offset),
                  Held(row.opcode, row.first.count, row.first.offset));
        kb_.Receiver().SetLinked(false);
        Late(rx, row.opcode, kHeldMs);
        AskAQuestionThatGivesWay(row.opcode, row.first.count, row.first.offset);
        kb_.Receiver().SetLinked(true);
        Late(*kb_.device, row.opcode, kHeldMs);
        AskAQuestionThatGivesWay(row.opcode, row.second.count, row.second.offset);
        NewBytes(seed += 0x20);
        // The word on its way twenty times as long as it usually is.
        clock_.Advance(20 * cmd::ReplyMatcher::kInFlight);
        Late(*kb_.device, row.opcode, kHeldMs);
        AskAQuestionThatGivesWay(row.opcode, row.first.count, row.first.offset);
        rx.ReleaseHeld(1);
        while (!ch_.m_receiverHid.InputWaiting()) {
            std::this_thread::yield();
        }
        // The read's answer is held back too, so that the second question's comes while it reads.
        Late(*kb_.device, row.opcode, kHeldMs);
        const std::size_t before = rx.ReceivedCount();
        std::atomic<bool> done{false};
        std::vector<BYTE> got;
        std::thread read([&] {
            got = Read(row.opcode, row.read.count, row.read.offset);
            done = true;
        });
        // Once the read has written (its request, a fence or a piece), every answer comes as
        // soon as it is held: the read waits for nothing that does not come.
        while (!done) {
            if (rx.ReceivedCount() > before && rx.RepliesHeld() > 0) {
                rx.ReleaseHeld();
            }
            std::this_thread::yield();
        }
        read.join();
        EXPECT_EQ(got, Held(row.opcode, row.read.count, row.read.offset))
            << (got.empty() ? "the read failed" : "another request's answer was taken");
        Settle();
        EXPECT_EQ(Read(row.opcode, row.first.count, row.first.offset),
                  Held(row.opcode, row.first.count, row.first.offset));
        EXPECT_TRUE(ch_.LinkOnline());
    }
}

std::string Name(const ::testing::TestParamInfo<int>& info) {
    return kKinds[info.param].name;
}
INSTANTIATE_TEST_SUITE_P(Keyboards, OutOfReachTest, ::testing::Range(0, 4), Name);

}  // namespace
