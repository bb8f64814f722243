// The command channel against the simulated keyboard, its receiver and the mouse: framing and
// checksums as the device received them, chunking, every result code, the receiver link gate,
// the diagnostics dump and concurrent senders.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/CommandReport.h"
#include "link/HidCommandChannel.h"
#include "platform/core/Debug.h"
#include "platform/hid/Hid.h"
#include "sim/SimBus.h"
#include "sim/SimCommandHid.h"
#include "tests/support/ChannelClock.h"

namespace {

using sim::CommandBytes;
using sim::SimCommandFault;

std::wstring Wide(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

std::vector<BYTE> Pattern(std::size_t n, unsigned seed) {
    std::vector<BYTE> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        v[i] = static_cast<BYTE>((i * 7 + seed * 13 + 1) & 0xFF);
    }
    return v;
}

class ChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        bus_ = sim::SimBus::Create();
        hid::SetBackend(bus_);
        kb_ = sim::MakeSimKeyboard(126);
        ASSERT_TRUE(bus_->Plug(kb_.wired));
        ASSERT_TRUE(bus_->Plug(kb_.receiver));
    }
    void TearDown() override {
        ch_.m_bOpened = 0;
        ch_.m_wiredHid.Close();
        ch_.m_receiverHid.Close();
        kb_.device->WaitIdle();
        kb_.receiver->Port().WaitIdle();
        bus_->UnplugAll();
        hid::SetBackend(nullptr);
    }

    // Opens the command collection of one plugged device as the channel's handle for linkMode.
    void OpenAs(const std::shared_ptr<sim::SimDevice>& device, CHidDevice& hid, int linkMode) {
        const std::string path =
            bus_->PathOf(device, 1, sim::SimCommandHidDevice::kCommandCollection);
        ASSERT_FALSE(path.empty());
        ASSERT_TRUE(hid.Open(Wide(path).c_str(), TRUE, TRUE, TRUE, FALSE));
        ch_.m_bOpened = 1;
        ch_.SetLinkMode(linkMode);
    }
    void OpenWired() { OpenAs(kb_.wired, ch_.m_wiredHid, 1); }
    // Receiver mode as the main window leaves it after a switch: link flag still 0.
    void OpenReceiver() { OpenAs(kb_.receiver, ch_.m_receiverHid, 2); }
    void OpenReceiverLinked() {
        OpenReceiver();
        ASSERT_TRUE(ch_.QueryLinkStatus());
        ClearLogs();
    }
    void ClearLogs() {
        kb_.device->ClearReceived();
        kb_.receiver->Port().ClearReceived();
    }
    sim::SimCommandDevice& Dev() { return *kb_.device; }
    // The keyboard's next reply (to the opcode, or to any request) comes delayMs late.
    void ReplyLate(int delayMs, int opcode = sim::kAnyOpcode) {
        sim::SimCommandPort::FaultSpec late;
        late.fault = SimCommandFault::LateReply;
        late.opcode = opcode;
        late.delayMs = delayMs;
        Dev().InjectFault(late);
    }
    sim::SimCommandPort& Rx() { return kb_.receiver->Port(); }
    sim::SimCommandMemory Mem() { return kb_.device->Memory(); }

    std::shared_ptr<sim::SimBus> bus_;
    sim::SimCommandPair kb_;
    ChannelClock clock_;  // the channel's where a test drives it; outlives it
    CHidCommandChannel ch_;
};

struct Chunk {
    int length;
    int offset;
};

std::vector<Chunk> ExpectedChunks(int total, int base, int chunk) {
    std::vector<Chunk> out;
    for (int pos = 0; pos < total; pos += chunk) {
        out.push_back({std::min(chunk, total - pos), base + pos});
    }
    return out;
}

// Checks the reports a device received for one operation: id, checksum, opcode, length, offset,
// status byte 0, and for writes the payload area as the host left it (the chunk's data in front
// of the tail of earlier chunks).
void CheckFraming(const std::vector<CommandBytes>& got, BYTE opcode,
                  const std::vector<Chunk>& chunks, const BYTE* data) {
    ASSERT_EQ(got.size(), chunks.size());
    BYTE shadow[56] = {};
    int pos = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& r = got[i];
        EXPECT_EQ(r[0], 0x04);
        EXPECT_EQ(r[1] | (r[2] << 8), cmd::Checksum(r.data()));
        EXPECT_EQ(r[3], opcode);
        EXPECT_EQ(r[4], chunks[i].length);
        EXPECT_EQ(r[5] | (r[6] << 8), chunks[i].offset);
        EXPECT_EQ(r[7], 0);
        if (data) {
            std::memcpy(shadow, data + pos, chunks[i].length);
        }
        EXPECT_EQ(0, std::memcmp(r.data() + 8, shadow, 56));
        pos += chunks[i].length;
    }
}

TEST(CommandReportTest, ChecksumOverBytes3To63) {
    struct Case {
        const char* name;
        std::function<void(CommandReport&)> fill;
        WORD expected;
    };
    const Case cases[] = {
        {"link query alone", [](CommandReport& r) { r = CommandReport::Request(0xAA); }, 0x00AA},
        {"report id and checksum bytes are outside",
         [](CommandReport& r) {
             r = CommandReport::Request(0x01);
             r.bytes[1] = 0x77;
             r.bytes[2] = 0x66;
         },
         0x0001},
        {"length and offset count",
         [](CommandReport& r) {
             r = CommandReport::Request(0x05);
             r.Frame(31, 0x1234);
         },
         0x05 + 31 + 0x34 + 0x12},
        {"all bytes 0xFF", [](CommandReport& r) { std::memset(r.bytes, 0xFF, 64); }, 61 * 255},
        {"last byte counts",
         [](CommandReport& r) {
             r = CommandReport::Request(0x00);
             r.bytes[63] = 0x80;
         },
         0x80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CommandReport r;
        c.fill(r);
        EXPECT_EQ(cmd::Checksum(r.bytes), c.expected);
        EXPECT_EQ(sim::SimChecksum(r.bytes), c.expected);  // the device agrees
        r.Seal();
        EXPECT_EQ(r.bytes[1], c.expected & 0xFF);
        EXPECT_EQ(r.bytes[2], c.expected >> 8);
    }
}

TEST(CommandChannelSetup, TableSizeAndLinkMode) {
    CHidCommandChannel ch;
    EXPECT_EQ(ch.ChunkSize(), 24);  // never given a mode: 24 although wired
    EXPECT_EQ(ch.m_bWireless, 0);
    EXPECT_EQ(ch.TableSize(), 512);
    EXPECT_EQ(ch.IsOpen(), 0);
    EXPECT_EQ(ch.SetTableSize(513), 0);
    EXPECT_EQ(ch.TableSize(), 512);
    EXPECT_EQ(ch.SetTableSize(378), 1);
    EXPECT_EQ(ch.TableSize(), 378);
    EXPECT_EQ(ch.SetTableSize(512), 1);
    struct Mode {
        int mode, wireless, chunk;
    };
    for (const Mode m :
         {Mode{2, 1, 24}, Mode{0, 0, 56}, Mode{2, 1, 24}, Mode{3, 0, 56}, Mode{1, 0, 56}}) {
        ch.SetLinkMode(m.mode);
        EXPECT_EQ(ch.m_bWireless, m.wireless) << m.mode;
        EXPECT_EQ(ch.ChunkSize(), m.chunk) << m.mode;
    }
    // Modes leave the open and link flags alone.
    EXPECT_EQ(ch.IsOpen(), 0);
    EXPECT_FALSE(ch.LinkOnline());
}

TEST_F(ChannelTest, EveryCommandIsFramedAsTheDeviceReceivesIt) {
    OpenWired();
    ASSERT_EQ(ch_.SetTableSize(126 * 3), 1);
    const int table = 378;
    const auto data = Pattern(table, 3);
    std::vector<BYTE> buf(512);
    DeviceInfoBlock info;
    int enabled = 0;
    using M = sim::SimCommandMemory;
    struct Op {
        const char* name;
        BYTE opcode;
        int total;
        int base;
        bool write;
        std::function<int()> run;
        std::vector<BYTE> M::*area;  // memory the data lands in or comes from (null: none)
    };
    const Op ops[] = {
        {"begin", 0x01, 0, 0, false, [&] { return ch_.BeginTransaction(); }, nullptr},
        {"end", 0x02, 0, 0, false, [&] { return ch_.EndTransaction(1); }, nullptr},
        {"info", 0x03, 34, 0, false, [&] { return ch_.ReadDeviceInfo(&info); }, nullptr},
        {"read config", 0x05, 31, 62, false, [&] { return ch_.ReadConfig(buf.data(), 31, 62); },
         &M::settings},
        {"write config", 0x06, 31, 31, true, [&] { return ch_.WriteConfig(data.data(), 31, 31); },
         &M::settings},
        {"layout", 0x07, table, 0, false, [&] { return ch_.ReadLayoutTable(buf.data()); },
         &M::layout},
        {"read keys", 0x08, table, 0, false, [&] { return ch_.ReadKeyAssignments(buf.data(), 0); },
         &M::keys},
        {"write keys", 0x09, table, 0, true,
         [&] { return ch_.WriteKeyAssignments(data.data(), 0); }, &M::keys},
        {"read colours", 0x0A, table, 512, false,
         [&] { return ch_.ReadKeyColors(buf.data(), table, 1, 512); }, &M::colours},
        {"write colours", 0x0B, table, 1024, true,
         [&] { return ch_.WriteKeyColors(data.data(), table, 2, 512); }, &M::colours},
        {"light frame", 0x12, table, 0, true,
         [&] { return ch_.SendLightFrame(data.data(), table); }, &M::lastFrame},
        {"read macros", 0x14, 100, 0, false, [&] { return ch_.ReadMacros(buf.data(), 100); },
         &M::macros},
        {"write macros", 0x15, 100, 0, true, [&] { return ch_.WriteMacros(data.data(), 100); },
         &M::macros},
        {"shoot data", 0x17, 130, 0, true, [&] { return ch_.WriteShootData(data.data(), 130); },
         &M::shoot},
        {"power", 0x1A, 6, 0, false, [&] { return ch_.ReadPowerStatus(buf.data(), 6, 0); },
         nullptr},
        {"led index", 0x1B, table / 3, 0, false, [&] { return ch_.ReadLedIndexTable(buf.data()); },
         &M::ledIndex},
        {"resume light", 0x1C, 0, 0, false, [&] { return ch_.ResumeLightControl(); }, nullptr},
        {"light enabled", 0x21, 0, 0, false, [&] { return ch_.QueryLightEnabled(&enabled); },
         nullptr},
        {"command cc", 0xCC, 0, 0, false, [&] { return ch_.SendCommandCC(); }, nullptr},
    };
    for (const auto& op : ops) {
        SCOPED_TRACE(op.name);
        ClearLogs();
        std::fill(buf.begin(), buf.end(), 0xEE);
        ASSERT_EQ(op.run(), 1);
        auto chunks = ExpectedChunks(op.total, op.base, 56);
        if (chunks.empty()) {
            chunks.push_back({0, 0});  // single report without data
        }
        CheckFraming(Dev().Received(), op.opcode, chunks, op.write ? data.data() : nullptr);
        if (op.area) {
            const auto mem = Mem().*op.area;
            const BYTE* expect = op.write ? data.data() : buf.data();
            EXPECT_EQ(0, std::memcmp(mem.data() + op.base, expect, op.total));
        }
    }
    const auto mem = Mem();
    EXPECT_EQ(0, std::memcmp(info.bytes, mem.info.data(), 34));
    EXPECT_EQ(info.KeyCount(), 126);
    EXPECT_EQ(mem.transactionsBegun, 1);
    EXPECT_EQ(mem.transactionsEnded, 1);
    EXPECT_EQ(mem.framesCompleted, 1);
    EXPECT_EQ(mem.lightResumes, 1);
    EXPECT_EQ(mem.commandCC, 1);
    EXPECT_EQ(mem.damaged, 0);
    EXPECT_EQ(enabled, 1);
}

TEST_F(ChannelTest, ChunkingOfReadsAndWritesInBothModes) {
    const int sizes[] = {0, 1, 56, 57, 112, 512};
    for (int wireless = 0; wireless < 2; ++wireless) {
        if (wireless) {
            ch_.m_bOpened = 0;
            ch_.m_wiredHid.Close();
            OpenReceiverLinked();
        } else {
            OpenWired();
        }
        const int chunk = wireless ? 24 : 56;
        for (int size : sizes) {
            SCOPED_TRACE(testing::Message() << "size " << size << " wireless " << wireless);
            const auto data = Pattern(size, static_cast<unsigned>(size + wireless));
            ClearLogs();
            ASSERT_EQ(ch_.WriteMacros(data.data(), size), 1);
            CheckFraming(Dev().Received(), 0x15, ExpectedChunks(size, 0, chunk), data.data());
            const auto mem = Mem();
            EXPECT_TRUE(std::equal(data.begin(), data.end(), mem.macros.begin()));

            ClearLogs();
            std::vector<BYTE> back(std::max(size, 1), 0xEE);
            ASSERT_EQ(ch_.ReadMacros(back.data(), size), 1);
            CheckFraming(Dev().Received(), 0x14, ExpectedChunks(size, 0, chunk), nullptr);
            if (size > 0) {
                EXPECT_EQ(std::vector<BYTE>(back.begin(), back.begin() + size), data);
            } else {
                EXPECT_EQ(back[0], 0xEE);
            }
        }
        // The recoil data keeps 56-byte chunks through the receiver too.
        const auto shoot = Pattern(130, 9);
        ClearLogs();
        ASSERT_EQ(ch_.WriteShootData(shoot.data(), 130), 1);
        CheckFraming(Dev().Received(), 0x17, ExpectedChunks(130, 0, 56), shoot.data());
    }
}

TEST_F(ChannelTest, DeviceInfoInTwoReportsThroughTheReceiverAndWholeOrNothing) {
    OpenReceiverLinked();
    DeviceInfoBlock info;
    ASSERT_EQ(ch_.ReadDeviceInfo(&info), 1);
    CheckFraming(Dev().Received(), 0x03, {{24, 0}, {10, 24}}, nullptr);
    EXPECT_EQ(0, std::memcmp(info.bytes, Mem().info.data(), 34));

    // The second chunk fails: the caller's block stays as it was.
    sim::SimCommandPort::FaultSpec second;
    second.fault = SimCommandFault::StatusError;
    second.opcode = 0x03;
    second.skip = 1;
    Dev().InjectFault(second);
    DeviceInfoBlock kept;
    std::memset(kept.bytes, 0xEE, sizeof kept.bytes);
    EXPECT_EQ(ch_.ReadDeviceInfo(&kept), cmd::kResultStatusError);
    for (BYTE b : kept.bytes) {
        ASSERT_EQ(b, 0xEE);
    }
}

TEST_F(ChannelTest, TableSizeDrivesTheKeyTables) {
    OpenWired();
    ASSERT_EQ(ch_.SetTableSize(300), 1);
    std::vector<BYTE> buf(512);
    ASSERT_EQ(ch_.ReadLayoutTable(buf.data()), 1);
    auto got = Dev().Received();
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[5][4], 20);
    EXPECT_EQ(got[5][5] | (got[5][6] << 8), 280);
    ClearLogs();
    ASSERT_EQ(ch_.ReadLedIndexTable(buf.data()), 1);
    CheckFraming(Dev().Received(), 0x1B, ExpectedChunks(100, 0, 56), nullptr);
}

TEST_F(ChannelTest, ResultCodesFromDeviceFaults) {
    OpenWired();
    struct Case {
        const char* name;
        std::function<void()> arm;
        int expected;
    };
    // Each fault is armed for the read itself, and each case reads a block of its own: a read
    // left unanswered is owed for a while, and a keyboard that may answer out of order could not
    // tell its reply from the answer to the same read again.
    constexpr int kRead = cmd::kOpReadConfig;
    // Once the keyboard is known to put a read's offset back in its answer, another block's
    // answer is told from the owed one by it.
    std::vector<BYTE> first(31);
    ASSERT_EQ(ch_.ReadConfig(first.data(), 31, 0), cmd::kResultOk);
    int offset = 0;
    const Case cases[] = {
        {"no reply", [&] { Dev().InjectFault(SimCommandFault::NoReply, 1, kRead); },
         cmd::kResultNoReply},
        {"status 0xFF", [&] { Dev().InjectFault(SimCommandFault::StatusError, 1, kRead); },
         cmd::kResultStatusError},
        {"status 0xFE", [&] { Dev().InjectFault(SimCommandFault::StatusBusy, 1, kRead); },
         cmd::kResultStatusBusy},
        {"only replies to other requests",
         [&] { Dev().InjectFault(SimCommandFault::OtherOpcode, 1, kRead); }, cmd::kResultNoReply},
        {"stale report before the reply",
         [&] { Dev().InjectFault(SimCommandFault::StaleFirst, 1, kRead); }, cmd::kResultOk},
        {"late reply inside the read time-out", [&] { ReplyLate(150, kRead); }, cmd::kResultOk},
        {"damaged reply checksum (not examined)",
         [&] { Dev().InjectFault(SimCommandFault::DamagedChecksum, 1, kRead); }, cmd::kResultOk},
        {"write fails", [&] { kb_.wired->FailWrites(1); }, cmd::kResultNotSent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arm();
        offset += 31;
        std::vector<BYTE> buf(31, 0xEE);
        const int result = ch_.ReadConfig(buf.data(), 31, offset);
        EXPECT_EQ(result, c.expected);
        const auto mem = Mem();
        if (result == cmd::kResultOk) {
            EXPECT_TRUE(std::equal(buf.begin(), buf.end(), mem.settings.begin() + offset));
        } else if (result != cmd::kResultStatusError && result != cmd::kResultStatusBusy) {
            // Nothing of a foreign reply reaches the caller.
            EXPECT_EQ(buf, std::vector<BYTE>(31, 0xEE));
        }
        Dev().ClearFaults();
    }
    // A key-table page other than 0 is refused before anything is sent.
    ClearLogs();
    std::vector<BYTE> table(512);
    EXPECT_EQ(ch_.ReadKeyAssignments(table.data(), 1), cmd::kResultBadArgument);
    EXPECT_EQ(ch_.WriteKeyAssignments(table.data(), 1), cmd::kResultBadArgument);
    EXPECT_EQ(Dev().ReceivedCount(), 0u);
}

// A device that answers with reports shorter than the header and the payload asked for: every
// read fails, wired and through the receiver, and the caller's buffer keeps nothing of the zeros
// the short report was padded with. A short answer is an answer: nobody waits for another, so
// within one action the device is not taken to have left a command unanswered, and the next
// command of the action is asked (the channel's clock stands still: the action's time is not used
// up however slowly this runs). Full reports read again at once.
TEST_F(ChannelTest, RepliesShorterThanTheirHeaderAndPayloadAreNoReply) {
    clock_.Hold();
    clock_.Drive(ch_);
    for (bool receiver : {false, true}) {
        SCOPED_TRACE(receiver ? "receiver" : "wired");
        if (receiver) {
            ch_.m_bOpened = 0;
            ch_.m_wiredHid.Close();
            OpenReceiverLinked();
        } else {
            OpenWired();
        }
        sim::SimCommandPort::FaultSpec shortReplies;
        shortReplies.fault = SimCommandFault::ShortReply;
        shortReplies.count = 100;
        // Header and payload of the first chunk: 8 + 31 wired, 8 + 24 through the receiver.
        for (int bytes : {5, 8, receiver ? 8 + 23 : 8 + 30}) {
            SCOPED_TRACE(bytes);
            shortReplies.replyBytes = bytes;
            Dev().InjectFault(shortReplies);
            CHidCommandChannel::Operation action;
            std::vector<BYTE> buf(31, 0xEE);
            EXPECT_EQ(ch_.ReadConfig(buf.data(), 31, 0), cmd::kResultNoReply);
            EXPECT_EQ(buf, std::vector<BYTE>(31, 0xEE));
            DeviceInfoBlock info;
            EXPECT_EQ(ch_.ReadDeviceInfo(&info), cmd::kResultNoReply);
            Dev().ClearFaults();
            // Had either waited for another report, its time-out would have ended the action.
            const std::size_t asked = Dev().ReceivedCount();
            EXPECT_EQ(ch_.ReadConfig(buf.data(), 31, 64), cmd::kResultOk);
            EXPECT_GT(Dev().ReceivedCount(), asked);
        }
        // One byte more than header and payload is a reply.
        shortReplies.replyBytes = 8 + 31;
        Dev().InjectFault(shortReplies);
        std::vector<BYTE> buf(31, 0xEE);
        EXPECT_EQ(ch_.ReadConfig(buf.data(), 31, 0), cmd::kResultOk);
        EXPECT_TRUE(std::equal(buf.begin(), buf.end(), Mem().settings.begin()));
        Dev().ClearFaults();
    }
}

// Within one operation, the first command the device leaves unanswered ends the asking: the rest
// fail at once without being sent. The next operation, and commands outside any operation, ask
// again; another thread's commands are not part of the operation.
TEST_F(ChannelTest, AfterATimeOutTheRestOfTheOperationFailsAtOnce) {
    OpenWired();
    CHidCommandChannel::Timeouts quick;
    quick.wired = 100;
    ch_.SetTimeouts(quick);
    BYTE buf[8] = {};
    // A read answered first: the keyboard is known to put a read's offset back, so the reads of
    // other blocks below are told from the unanswered one, which stays owed for a while.
    ASSERT_EQ(ch_.ReadConfig(buf, 8, 256), cmd::kResultOk);
    // The channel's clock stands still: only the unanswered command ends the action's asking,
    // not its time used up by a slow machine.
    clock_.Hold();
    clock_.Drive(ch_);
    // The first read's answer comes only once its exchange has given up.
    sim::SimCommandPort::FaultSpec late;
    late.fault = SimCommandFault::LateReply;
    late.delayMs = 10 * 60 * 1000;
    Dev().InjectFault(late);
    {
        CHidCommandChannel::Operation operation;
        EXPECT_EQ(ch_.ReadConfig(buf, 8, 0), cmd::kResultNoReply);
        // Its answer comes now: a command after it that went on to the device, or that waited
        // for that answer before it was written, would now be written.
        Dev().ReleaseHeld();
        Dev().WaitIdle();
        Dev().InjectFault(SimCommandFault::NoReply, 1000);
        ClearLogs();
        for (int i = 0; i < 8; ++i) {
            CHidCommandChannel::Operation nested;
            EXPECT_EQ(ch_.WriteConfig(buf, 8, 0), cmd::kResultNoReply);
            EXPECT_EQ(ch_.BeginTransaction(), cmd::kResultNoReply);
        }
        EXPECT_EQ(Dev().ReceivedCount(), 0u) << "nothing more was sent";
        // Another thread is not held back by this operation.
        std::thread other([&] {
            BYTE b = 0;
            EXPECT_EQ(ch_.ReadConfig(&b, 1, 64), cmd::kResultNoReply);
        });
        other.join();
        std::vector<int> asked;
        for (const auto& r : Dev().Received()) {
            asked.push_back(r[3]);
        }
        EXPECT_EQ(asked, (std::vector<int>{cmd::kOpReadConfig}));
    }
    Dev().ClearFaults();
    ClearLogs();
    {
        CHidCommandChannel::Operation next;
        EXPECT_EQ(ch_.ReadConfig(buf, 8, 8), cmd::kResultOk);
    }
    // Outside an operation every command asks on its own, as before.
    Dev().InjectFault(SimCommandFault::NoReply, 1);
    EXPECT_EQ(ch_.ReadConfig(buf, 8, 16), cmd::kResultNoReply);
    EXPECT_EQ(ch_.ReadConfig(buf, 8, 24), cmd::kResultOk);
}

TEST_F(ChannelTest, AClosedChannelSendsNothing) {
    OpenReceiverLinked();
    ch_.m_bOpened = 0;
    BYTE buf[8];
    EXPECT_EQ(ch_.ReadConfig(buf, 8, 0), cmd::kResultNoReply);
    EXPECT_FALSE(ch_.QueryLinkStatus());
    EXPECT_TRUE(ch_.LinkOnline());  // untouched
    EXPECT_EQ(Rx().ReceivedCount(), 0u);
}

// The owner closes the interface (under the I/O lock) while an exchange waits for that lock: the
// exchange gives up without sending.
TEST_F(ChannelTest, AnExchangeWaitingWhileTheOwnerClosesSendsNothing) {
    OpenWired();
    ch_.m_ioLock.Lock();
    std::atomic<int> result{-999};
    std::thread sender([&] {
        BYTE value = 0;
        result = ch_.ReadConfig(&value, 1, 0);
    });
    while (!ch_.Busy()) {
        std::this_thread::yield();
    }
    ch_.m_bOpened = 0;
    ch_.m_wiredHid.Close();
    ch_.m_ioLock.Unlock();
    sender.join();
    EXPECT_EQ(result, cmd::kResultNoReply);
    EXPECT_EQ(Dev().ReceivedCount(), 0u);
}

TEST_F(ChannelTest, ALateReplyIsNotTakenForTheNextRequest) {
    OpenWired();
    ReplyLate(2600);  // after both reads of 1000 ms gave up, also on a busy machine
    BYTE first = 0xEE;
    EXPECT_EQ(ch_.ReadConfig(&first, 1, 100), cmd::kResultNoReply);
    Dev().WaitIdle();  // the late reply for offset 100 now waits in the input queue
    BYTE second = 0xEE;
    ASSERT_EQ(ch_.ReadConfig(&second, 1, 200), cmd::kResultOk);
    EXPECT_EQ(second, Mem().settings[200]);
    EXPECT_NE(Mem().settings[100], Mem().settings[200]);
}

TEST_F(ChannelTest, ReceiverGateAndLinkFlag) {
    OpenReceiver();
    // Link flag 0: only 0xAA passes; nothing else is sent and the I/O lock is free afterwards.
    BYTE buf[8];
    EXPECT_EQ(ch_.ReadConfig(buf, 8, 0), cmd::kResultNotSent);
    EXPECT_EQ(Rx().ReceivedCount(), 0u);
    bool lockFree = false;
    std::thread([&] {
        lockFree = ch_.m_ioLock.TryLock();
        if (lockFree) {
            ch_.m_ioLock.Unlock();
        }
    }).join();
    EXPECT_TRUE(lockFree);

    // The device behind the receiver is off the air: the link query says so.
    kb_.Receiver().SetLinked(false);
    EXPECT_FALSE(ch_.QueryLinkStatus());
    EXPECT_FALSE(ch_.LinkOnline());
    kb_.Receiver().SetLinked(true);
    EXPECT_TRUE(ch_.QueryLinkStatus());
    EXPECT_TRUE(ch_.LinkOnline());
    auto sent = Rx().Received();
    ASSERT_EQ(sent.size(), 2u);
    CheckFraming({sent[1]}, 0xAA, {{0, 0}}, nullptr);

    // The receiver answers 0xAA to a settings read: -101 and the gate closes.
    Rx().InjectFault(SimCommandFault::Offline, 1, 0x05);
    EXPECT_EQ(ch_.ReadConfig(buf, 8, 0), cmd::kResultOffline);
    EXPECT_FALSE(ch_.LinkOnline());
    ClearLogs();
    EXPECT_EQ(ch_.ReadConfig(buf, 8, 0), cmd::kResultNotSent);
    EXPECT_EQ(Rx().ReceivedCount(), 0u);

    // Status 0xFE with byte 8 0xFF: the query answers no, the exchange itself marks the link.
    Rx().InjectFault(SimCommandFault::StatusBusy, 1, 0xAA);
    EXPECT_FALSE(ch_.QueryLinkStatus());
    EXPECT_TRUE(ch_.LinkOnline());
    EXPECT_EQ(ch_.ReadConfig(buf, 8, 0), cmd::kResultOk);
}

TEST_F(ChannelTest, WiredLinkQueryNeedsNoReport) {
    OpenWired();
    EXPECT_TRUE(ch_.QueryLinkStatus());
    EXPECT_EQ(Dev().ReceivedCount(), 0u);
}

TEST_F(ChannelTest, LightEnabledAnswers) {
    OpenWired();
    struct Case {
        BYTE answer;
        int preset;
        int expected;
    };
    for (const Case c : {Case{1, 0, 1}, Case{0, 1, 0}, Case{2, 7, 7}, Case{0xFF, 7, 7}}) {
        Dev().EditMemory([&](sim::SimCommandMemory& m) { m.lightEnabled = c.answer; });
        int value = c.preset;
        EXPECT_EQ(ch_.QueryLightEnabled(&value), 1);
        EXPECT_EQ(value, c.expected) << int(c.answer);
    }
    // No answer at all leaves the preset.
    ch_.m_bOpened = 0;
    int value = 5;
    EXPECT_EQ(ch_.QueryLightEnabled(&value), cmd::kResultNoReply);
    EXPECT_EQ(value, 5);
}

TEST_F(ChannelTest, OffsetsAndCountsThatDoNotFitAreRefusedUnsent) {
    OpenWired();
    std::vector<BYTE> buf(0x10100);
    struct Case {
        const char* name;
        std::function<int()> run;
    };
    const Case refused[] = {
        {"colour page 128 of 512 passes 16 bits",
         [&] { return ch_.ReadKeyColors(buf.data(), 378, 128, 512); }},
        {"colour write likewise", [&] { return ch_.WriteKeyColors(buf.data(), 3, 128, 512); }},
        {"last colour chunk passes 16 bits",
         [&] { return ch_.ReadKeyColors(buf.data(), 600, 127, 512); }},
        {"config offset beyond 16 bits", [&] { return ch_.ReadConfig(buf.data(), 1, 0x10000); }},
        {"negative count", [&] { return ch_.WriteConfig(buf.data(), -1, 0); }},
        {"recoil data beyond 64 KiB", [&] { return ch_.WriteShootData(buf.data(), 0x10029); }},
        {"power read beyond one reply", [&] { return ch_.ReadPowerStatus(buf.data(), 57, 0); }},
        {"missing buffer", [&] { return ch_.ReadMacros(nullptr, 8); }},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.run(), cmd::kResultBadArgument);
    }
    EXPECT_EQ(Dev().ReceivedCount(), 0u);

    // The highest offsets that still fit go out as they are (the device refuses what it lacks).
    EXPECT_EQ(ch_.ReadKeyColors(buf.data(), 3, 127, 512), cmd::kResultStatusError);
    EXPECT_EQ(ch_.ReadConfig(buf.data(), 1, 0xFFFF), cmd::kResultStatusError);
    auto got = Dev().Received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0][5] | (got[0][6] << 8), 127 * 512);
    EXPECT_EQ(got[1][5] | (got[1][6] << 8), 0xFFFF);
    // 0x10028 bytes: the last chunk starts at 0xFFF0 (past the simulated 64 KiB, so refused).
    // Every one of its reports is counted here.
    Dev().SetLogLimit(0);
    ClearLogs();
    EXPECT_EQ(ch_.WriteShootData(buf.data(), 0x10028), cmd::kResultStatusError);
    got = Dev().Received();
    ASSERT_EQ(got.size(), 0x10028u / 56);
    EXPECT_EQ(got.back()[5] | (got.back()[6] << 8), 0xFFF0);
    ASSERT_EQ(ch_.ReadPowerStatus(buf.data(), 56, 0), 1);
}

TEST_F(ChannelTest, ShortRequestIsPaddedAndTheDumpShowsBothReports) {
    OpenWired();
    std::vector<std::string> lines;
    std::mutex m;
    // A dump comes as one piece (heading and both lines), so that two threads' dumps never mix:
    // taken apart here line by line.
    const int sink = core::AddDebugSink([&](const std::string& s) {
        std::lock_guard<std::mutex> lock(m);
        for (std::size_t from = 0; from < s.size();) {
            const std::size_t end = s.find('\n', from);
            const std::size_t to = end == std::string::npos ? s.size() : end + 1;
            lines.push_back(s.substr(from, to - from));
            from = to;
        }
    });
    BYTE request[10] = {0x04, 0x11, 0x00, 0x01, 0, 0, 0, 0, 0, 0x10};
    BYTE reply[64] = {};
    int got = -1;
    const int result = ch_.Transfer(request, 10, reply, 64, &got);
    core::RemoveDebugSink(sink);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(got, 64);
    EXPECT_EQ(reply[3], 0x01);
    auto received = Dev().Received();
    ASSERT_EQ(received.size(), 1u);
    CommandBytes expected{};
    std::memcpy(expected.data(), request, 10);
    EXPECT_EQ(received[0], expected);

    auto at = std::find(lines.begin(), lines.end(), "命令:\n");
    ASSERT_NE(at, lines.end());
    ASSERT_GE(lines.end() - at, 6);
    EXPECT_EQ(at[1],
              "04 11 00 01   00 00 00 00   00 10 00 00   00 00 00 00  00 00 00 00  00 00 00 00  "
              "00 00 00 00  00 00 00 00\n");
    EXPECT_EQ(at[2],
              "00 00 00 00   00 00 00 00   00 00 00 00   00 00 00 00  00 00 00 00  00 00 00 00  "
              "00 00 00 00  00 00 00 00\n");
    auto back = std::find(at, lines.end(), "返回:\n");
    ASSERT_LT(back + 2, lines.end());
    EXPECT_EQ(back[1].substr(0, 2), "04");
    EXPECT_EQ(back[1].substr(9, 2), "01");   // the opcode answered
    EXPECT_EQ(back[1].substr(23, 2), "00");  // status: the request's checksum was right
}

TEST_F(ChannelTest, LightFrameGivesWayToARunningExchange) {
    OpenWired();
    std::vector<std::string> lines;
    std::mutex m;
    const int sink = core::AddDebugSink([&](const std::string& s) {
        std::lock_guard<std::mutex> lock(m);
        lines.push_back(s);
    });
    ReplyLate(300, 0x05);
    BYTE value = 0;
    std::atomic<int> readResult{-999};
    std::thread reader([&] { readResult = ch_.ReadConfig(&value, 1, 5); });
    while (!ch_.Busy()) {
        std::this_thread::yield();
    }
    const auto frame = Pattern(378, 1);
    EXPECT_EQ(ch_.SendLightFrame(frame.data(), 378), 1);
    reader.join();
    core::RemoveDebugSink(sink);
    EXPECT_EQ(readResult, 1);
    EXPECT_EQ(Mem().frameReports, 0);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "放弃灯光数据\n"), 7);
    // Once the channel is idle the frame goes out whole.
    EXPECT_EQ(ch_.SendLightFrame(frame.data(), 378), 1);
    EXPECT_EQ(Mem().lastFrame, frame);
}

// An operation without the command lock (recoil data) or under the stream lock (colours) is sent
// while a settings read waits for its slow reply. The I/O lock keeps the second request back until
// the first exchange has read its reply, so neither takes the other's answer.
TEST_F(ChannelTest, TheIoLockHoldsARequestAndItsReplyAsOneExchange) {
    OpenWired();
    const auto data = Pattern(56, 4);
    struct Case {
        const char* name;
        BYTE opcode;
        std::function<int()> run;
    };
    const Case cases[] = {
        {"recoil data", 0x17, [&] { return ch_.WriteShootData(data.data(), 56); }},
        {"key colours", 0x0B, [&] { return ch_.WriteKeyColors(data.data(), 56, 0, 512); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearLogs();
        ReplyLate(300, 0x05);
        BYTE value = 0xEE;
        std::atomic<int> readResult{-999};
        std::thread reader([&] { readResult = ch_.ReadConfig(&value, 1, 7); });
        while (Dev().ReceivedCount() == 0) {
            std::this_thread::yield();  // the settings request is out; its reply is not
        }
        EXPECT_EQ(c.run(), 1);
        reader.join();
        EXPECT_EQ(readResult, 1);
        EXPECT_EQ(value, Mem().settings[7]);
        const auto got = Dev().Received();
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0][3], 0x05);
        EXPECT_EQ(got[1][3], c.opcode);
        EXPECT_EQ(Dev().RequestsWhileReplyOwed(), 0u);  // sent only after the slow reply
    }
}

// The keyboard's notification collection shares the command interface: a reader blocked on it
// sees only notifications, while the channel's exchanges get only their replies.
TEST_F(ChannelTest, NotificationsAndRepliesReachOnlyTheirOwnReaders) {
    OpenWired();
    CHidDevice notify;
    ASSERT_TRUE(notify.Open(Wide(bus_->PathOf(kb_.wired, 1, 3)).c_str(), TRUE, TRUE, TRUE, FALSE));
    BYTE* buffer = notify.m_pInputReport;
    const DWORD length = notify.m_caps.InputReportByteLength;
    std::vector<std::vector<BYTE>> notes;
    std::atomic<int> noted{0};
    std::thread reader([&] {
        DWORD n = 0;
        while (notify.ReadReport(buffer, length, &n, INFINITE)) {
            notes.emplace_back(buffer, buffer + n);
            ++noted;
        }
    });
    constexpr int kNotes = 40;
    std::thread device([&] {
        for (int i = 0; i < kNotes; ++i) {
            kb_.wired->PushInput(1, {3, static_cast<std::uint8_t>(i), 0x04});
            while (noted <= i) {
                std::this_thread::yield();
            }
        }
    });
    const auto mem = Mem();
    for (int i = 0; i < kNotes; ++i) {
        BYTE value = 0xEE;
        ASSERT_EQ(ch_.ReadConfig(&value, 1, i), 1);
        EXPECT_EQ(value, mem.settings[i]);
    }
    device.join();
    notify.Close();
    reader.join();
    ASSERT_EQ(notes.size(), static_cast<std::size_t>(kNotes));
    for (int i = 0; i < kNotes; ++i) {
        EXPECT_EQ(notes[i], (std::vector<BYTE>{3, static_cast<BYTE>(i), 0x04}));
    }
}

// The reply buffer may be shorter than a report: only what fits is copied.
TEST_F(ChannelTest, TheReplyIsCutToTheCallersBuffer) {
    OpenWired();
    CommandReport request = CommandReport::Request(0x05);
    request.Frame(4, 2);
    auto reply = std::make_unique<BYTE[]>(10);  // heap: a write past it is caught
    std::memset(reply.get(), 0xEE, 10);
    EXPECT_EQ(ch_.Transfer(request.bytes, 64, reply.get(), 10, nullptr), 1);
    EXPECT_EQ(reply[3], 0x05);
    EXPECT_EQ(reply[8], Mem().settings[2]);
    EXPECT_EQ(reply[9], Mem().settings[3]);
}

// Several threads exchange at once (same opcodes, different data) while replies arrive from the
// device's own thread: each must get its own answers.
TEST_F(ChannelTest, ConcurrentSendersNeverMixReplies) {
    OpenWired();
    Dev().SetLatencyMs(1);
    Dev().SetLogLimit(64);
    Dev().EditMemory([](sim::SimCommandMemory& m) {
        for (std::size_t i = 0; i < m.settings.size(); ++i) {
            m.settings[i] = static_cast<std::uint8_t>((i * 31 + (i >> 8) * 7) & 0xFF);
        }
    });
    constexpr int kThreads = 6;
    constexpr int kRounds = 40;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const int base = 256 + t * 256;
            for (int round = 0; round < kRounds; ++round) {
                const auto data = Pattern(60, static_cast<unsigned>(t * 1000 + round));
                if (ch_.WriteConfig(data.data(), 60, base) != 1) {
                    ++failures;
                    continue;
                }
                std::vector<BYTE> back(60, 0);
                if (ch_.ReadConfig(back.data(), 60, base) != 1 || back != data) {
                    ++failures;
                }
                BYTE power[6] = {};
                if (ch_.ReadPowerStatus(power, 6, 0) != 1 || power[0] != 80) {
                    ++failures;
                }
            }
        });
    }
    // A light frame stream alongside (chunks may be dropped while others run).
    std::atomic<bool> stop{false};
    std::thread frames([&] {
        const auto frame = Pattern(378, 5);
        while (!stop) {
            if (ch_.SendLightFrame(frame.data(), 378) != 1) {
                ++failures;
            }
        }
    });
    for (auto& t : threads) {
        t.join();
    }
    stop = true;
    frames.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(ch_.m_bBusy, 0);
}

}  // namespace
