// A reply the keyboard loses, on a channel that knows nothing of the keyboard yet (the first
// requests after it was opened) and, for the light stream, on one that has streamed a few frames
// already: its own exchange fails, and the ones after it take their own answers, on every kind of
// keyboard, on its cable and behind its receiver. A keyboard that answers with zeros shows that it
// answers in order only with an answer that comes while the lost reply is still owed: that answer
// belongs to the request still waiting for it. (LateReplyTest has the same for reads on a channel
// that has read the keyboard's information, settings and power record.)
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "link/CommandReport.h"
#include "link/HidCommandChannel.h"
#include "platform/hid/Hid.h"
#include "sim/SimBus.h"
#include "sim/SimCommandHid.h"
#include "tests/support/KeyboardKinds.h"

namespace {

// The kinds of KeyboardKinds.h and one more: zeros, each reply after its own delay (here every
// reply comes at once, so in the order asked; the channel takes such a keyboard to answer in order
// as soon as it has seen zeros).
std::vector<keyboardkinds::Kind> Kinds() {
    std::vector<keyboardkinds::Kind> kinds(std::begin(keyboardkinds::kKinds),
                                           std::end(keyboardkinds::kKinds));
    kinds.push_back({"ZerosEachReplyAfterItsOwnDelay", false, false, {}});
    return kinds;
}

constexpr int kKeys = 126;
constexpr int kFrameBytes = kKeys * 3;
// The time-outs: each reply of the keyboard comes at once, so only the lost one waits this long.
constexpr DWORD kTimeOutMs = 400;

class ChannelLostReplyTest : public ::testing::TestWithParam<std::tuple<int, bool>> {
protected:
    const keyboardkinds::Kind& Kind() const {
        static const std::vector<keyboardkinds::Kind> kinds = Kinds();
        return kinds[std::get<0>(GetParam())];
    }
    bool Receiver() const { return std::get<1>(GetParam()); }

    void SetUp() override {
        bus_ = sim::SimBus::Create();
        hid::SetBackend(bus_);
        kb_ = sim::MakeSimKeyboard(kKeys);
        ASSERT_TRUE(bus_->Plug(kb_.receiver));
        ASSERT_TRUE(bus_->Plug(kb_.wired));
        keyboardkinds::Become(Kind(), kb_);
        // Every byte of the power record says where it is.
        kb_.device->EditMemory([](sim::SimCommandMemory& m) {
            for (std::size_t i = 0; i < m.power.size(); ++i) {
                m.power[i] = static_cast<std::uint8_t>(0x80 + i);
            }
        });
    }
    void TearDown() override {
        Close();
        bus_->UnplugAll();
        hid::SetBackend(nullptr);
    }

    // A new channel on the keyboard's cable or its receiver: it knows nothing of the keyboard.
    void OpenNew() {
        Close();
        ch_ = std::make_unique<CHidCommandChannel>();
        const std::string path =
            bus_->PathOf(Receiver() ? std::shared_ptr<sim::SimDevice>(kb_.receiver) : kb_.wired, 1,
                         sim::SimCommandHidDevice::kCommandCollection);
        ASSERT_FALSE(path.empty());
        CHidDevice& hid = Receiver() ? ch_->m_receiverHid : ch_->m_wiredHid;
        ASSERT_TRUE(
            hid.Open(std::wstring(path.begin(), path.end()).c_str(), TRUE, TRUE, TRUE, FALSE));
        ch_->m_bOpened = 1;
        ch_->SetLinkMode(Receiver() ? 2 : 1);
        CHidCommandChannel::Timeouts t;
        t.wired = t.receiver = t.receiverShort = kTimeOutMs;
        ch_->SetTimeouts(t);
        ASSERT_TRUE(ch_->QueryLinkStatus());
    }
    void Close() {
        if (ch_) {
            ch_->m_bOpened = 0;
            ch_->CloseInterface(false);
            ch_->CloseInterface(true);
            ch_.reset();
        }
        kb_.device->ClearFaults();
        kb_.device->WaitIdle();
        kb_.receiver->Port().WaitIdle();
    }

    // One action reading count bytes of the power record at offset: the bytes on success, else
    // empty.
    std::vector<BYTE> ReadPower(int offset, int count) {
        CHidCommandChannel::Operation action;
        std::vector<BYTE> buf(static_cast<std::size_t>(count), 0xEE);
        return ch_->ReadPowerStatus(buf.data(), count, offset) == cmd::kResultOk
                   ? buf
                   : std::vector<BYTE>{};
    }
    std::vector<BYTE> Power(int offset, int count) const {
        const auto m = kb_.device->Memory();
        return {m.power.begin() + offset, m.power.begin() + offset + count};
    }

    // Frame n: every byte n, so that the keyboard's log tells the frames apart.
    int SendFrame(BYTE n) {
        const std::vector<BYTE> frame(kFrameBytes, n);
        return ch_->SendLightFrame(frame.data(), kFrameBytes);
    }
    // Whether the keyboard took every chunk of frame n.
    bool KeyboardTook(BYTE n) const {
        const int chunk = Receiver() ? 24 : 56;
        for (int offset = 0; offset < kFrameBytes; offset += chunk) {
            const int length = std::min(chunk, kFrameBytes - offset);
            bool took = false;
            for (const sim::CommandBytes& r : kb_.device->Received()) {
                took = took || (r[cmd::kOpcodeByte] == cmd::kOpLightFrame &&
                                r[cmd::kLengthByte] == length &&
                                (r[cmd::kOffsetByte] | (r[cmd::kOffsetByte + 1] << 8)) == offset &&
                                std::all_of(r.begin() + cmd::kPayloadOffset,
                                            r.begin() + cmd::kPayloadOffset + length,
                                            [n](std::uint8_t b) { return b == n; }));
            }
            if (!took) {
                return false;
            }
        }
        return true;
    }

    std::shared_ptr<sim::SimBus> bus_;
    sim::SimCommandPair kb_;
    std::unique_ptr<CHidCommandChannel> ch_;
};

// Whole frames of the keyboard, a chunk's reply lost: on a new channel the first chunk of the first
// frame (no answer has shown yet whether the keyboard puts the length and offset back) or a later
// one, and after two frames. The lost one's frame fails; each of the four after it is taken whole
// and answered.
TEST_P(ChannelLostReplyTest, ALostFrameReplyCostsThatFrameAlone) {
    struct Row {
        const char* what;
        int framesBefore;  // answered before the lost one
        int chunksBefore;  // of the lost one's frame, answered before its lost chunk
    };
    const Row rows[] = {
        {"the first frame's first chunk, on a new channel", 0, 0},
        {"the first frame's fourth chunk, on a new channel", 0, 3},
        {"a frame's first chunk after two frames", 2, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        OpenNew();
        kb_.device->SetLogLimit(0);
        kb_.device->ClearReceived();
        BYTE n = 0x10;
        for (int i = 0; i < row.framesBefore; ++i, ++n) {
            ASSERT_EQ(SendFrame(n), cmd::kResultOk);
        }
        sim::SimCommandPort::FaultSpec lost;
        lost.fault = sim::SimCommandFault::NoReply;
        lost.opcode = cmd::kOpLightFrame;
        lost.skip = row.chunksBefore;
        kb_.device->InjectFault(lost);
        EXPECT_NE(SendFrame(n++), cmd::kResultOk) << "a frame whose reply was lost";
        for (int i = 0; i < 4; ++i, ++n) {
            SCOPED_TRACE("frame " + std::to_string(i + 1) + " after the lost one");
            EXPECT_EQ(SendFrame(n), cmd::kResultOk);
            EXPECT_TRUE(KeyboardTook(n));
        }
    }
}

// The power record read on a channel new to the keyboard, its reply lost, then read again, whole
// or elsewhere: the next reads give its bytes. (A keyboard that puts back the length and offset of
// its information read but not those of the power record shows with the second read's answer that
// it answers in order; the information read that went first, and was answered, shows that the lost
// reply will not come.)
TEST_P(ChannelLostReplyTest, ALostReadReplyCostsThatReadAlone) {
    struct Row {
        const char* what;
        int offset;
        int count;
    };
    const Row rows[] = {{"the same bytes again", 0, 6}, {"bytes elsewhere", 20, 8}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        OpenNew();
        kb_.device->InjectFault(sim::SimCommandFault::NoReply, 1, cmd::kOpReadPowerStatus);
        EXPECT_TRUE(ReadPower(0, 6).empty()) << "a read whose reply was lost";
        EXPECT_EQ(ReadPower(row.offset, row.count), Power(row.offset, row.count));
        EXPECT_EQ(ReadPower(0, 6), Power(0, 6));
    }
}

std::string Name(const ::testing::TestParamInfo<std::tuple<int, bool>>& info) {
    return std::string(Kinds()[std::get<0>(info.param)].name) +
           (std::get<1>(info.param) ? "BehindTheReceiver" : "OnItsCable");
}
INSTANTIATE_TEST_SUITE_P(Keyboards, ChannelLostReplyTest,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(Kinds().size())),
                                            ::testing::Bool()),
                         Name);

}  // namespace
