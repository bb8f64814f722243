// The device side of the command protocol: answers from memory, refusals and the fault layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "sim/SimCommandDevice.h"
#include "sim/SimCommandProtocol.h"

namespace {

using sim::CommandBytes;

// Builds a raw request: report id 4 in byte 0, the opcode in byte 3, the length in byte 4, the
// offset little-endian in bytes 5 and 6 (512 gives 0x00 then 0x02), and up to 56 payload bytes
// from byte 8, then seals it with its checksum. The length is taken as given, not from the
// payload, so a test can claim a length the payload lacks, such as 57.
CommandBytes Request(std::uint8_t opcode, std::uint8_t length, std::uint16_t offset,
                     const std::vector<std::uint8_t>& payload = {}) {
    CommandBytes r{};
    r[0] = 0x04;
    r[3] = opcode;
    r[4] = length;
    r[5] = static_cast<std::uint8_t>(offset & 0xFF);
    r[6] = static_cast<std::uint8_t>(offset >> 8);
    std::copy_n(payload.begin(), std::min<std::size_t>(payload.size(), 56), r.begin() + 8);
    sim::SealReport(r);
    return r;
}

// Expects exactly one reply; when there is none it returns zeroed bytes, so a caller that indexes
// the result, such as [7], stays in bounds after the failed expectation.
CommandBytes AnswerOne(sim::SimCommandMemory& m, const CommandBytes& req) {
    auto replies = sim::AnswerCommand(m, req.data(), req.size());
    EXPECT_EQ(replies.size(), 1u);
    return replies.empty() ? CommandBytes{} : replies[0];
}

TEST(SimCommandProtocol, WritesLandInMemoryAndReadBack) {
    struct Case {
        std::uint8_t write;
        std::uint8_t read;
        // A pointer to member picks the memory area, so one loop checks each write and read pair
        // against its own area.
        std::vector<std::uint8_t> sim::SimCommandMemory::*area;
        std::uint16_t offset;
    };
    const Case cases[] = {
        {0x06, 0x05, &sim::SimCommandMemory::settings, 31},
        {0x09, 0x08, &sim::SimCommandMemory::keys, 56},
        {0x0B, 0x0A, &sim::SimCommandMemory::colours, 512},
        {0x15, 0x14, &sim::SimCommandMemory::macros, 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.write);
        // Fresh keyboard memory for each case, so no case sees another's writes.
        auto m = sim::SimCommandMemory::Keyboard();
        std::vector<std::uint8_t> data = {1, 2, 3, 4, 5, 6, 7};
        auto w = AnswerOne(m, Request(c.write, 7, c.offset, data));
        EXPECT_EQ(w[3], c.write);
        EXPECT_EQ(w[7], sim::kSimStatusOk);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), (m.*c.area).begin() + c.offset));
        auto r = AnswerOne(m, Request(c.read, 7, c.offset));
        EXPECT_EQ(r[3], c.read);
        EXPECT_EQ(r[4], 7);
        // The reply echoes the offset little-endian: for 512, byte 5 is 0 and byte 6 is 2, and 0 |
        // (2 << 8) gives 512 again.
        EXPECT_EQ(r[5] | (r[6] << 8), c.offset);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), r.begin() + 8));
    }
}

TEST(SimCommandProtocol, RefusesWhatDoesNotFitAndFlagsDamage) {
    auto m = sim::SimCommandMemory::Keyboard();
    // Past the end of the key table.
    EXPECT_EQ(AnswerOne(m, Request(0x08, 56, 500))[7], sim::kSimStatusRefused);
    // A length beyond the payload area.
    EXPECT_EQ(AnswerOne(m, Request(0x05, 57, 0))[7], sim::kSimStatusRefused);
    // An unknown opcode.
    EXPECT_EQ(AnswerOne(m, Request(0x7E, 0, 0))[7], sim::kSimStatusRefused);
    // A damaged checksum leaves memory alone.
    auto req = Request(0x06, 1, 1, {0xEE});
    // The request was already sealed, so flipping the low bit of byte 2 leaves the checksum wrong.
    req[2] ^= 1;
    auto before = m.settings;
    EXPECT_EQ(AnswerOne(m, req)[7], sim::kSimStatusDamaged);
    EXPECT_EQ(m.settings, before);
    // The three refusals above are counted apart from the damaged request.
    EXPECT_EQ(m.refused, 3);
    EXPECT_EQ(m.damaged, 1);
    // Not a request at all: no answer.
    CommandBytes other{};
    other[0] = 0x05;
    EXPECT_TRUE(sim::AnswerCommand(m, other.data(), other.size()).empty());
    // Report id 5 is no request, and 20 bytes are too short for one; each gets no answer and is
    // counted as malformed.
    EXPECT_TRUE(sim::AnswerCommand(m, req.data(), 20).empty());
    EXPECT_EQ(m.malformed, 2);
}

TEST(SimCommandProtocol, FixedAnswersAndCounters) {
    auto m = sim::SimCommandMemory::Mouse();
    // Info is read with length 34; byte 8 + 5 holds the button count and bytes 8 + 9 and 8 + 10
    // the sensor id, little-endian.
    auto info = AnswerOne(m, Request(0x03, 34, 0));
    EXPECT_EQ(info[8 + 5], 11);                            // buttons
    EXPECT_EQ(info[8 + 9] | (info[8 + 10] << 8), 0x3325);  // sensor
    auto power = AnswerOne(m, Request(0x1A, 6, 0));
    EXPECT_EQ(power[8], 80);
    m.lightEnabled = 0;
    EXPECT_EQ(AnswerOne(m, Request(0x21, 0, 0))[8], 0);
    // One begin (0x01) and two ends (0x02): the ends are counted as two while the open count stays
    // at 0.
    AnswerOne(m, Request(0x01, 0, 0));
    AnswerOne(m, Request(0x02, 0, 0));
    AnswerOne(m, Request(0x02, 0, 0));
    AnswerOne(m, Request(0x1C, 0, 0));
    AnswerOne(m, Request(0xCC, 0, 0));
    EXPECT_EQ(m.transactionsBegun, 1);
    EXPECT_EQ(m.transactionsEnded, 2);
    EXPECT_EQ(m.openTransactions, 0);
    EXPECT_EQ(m.lightResumes, 1);
    EXPECT_EQ(m.commandCC, 1);
}

TEST(SimCommandProtocol, LightFrameCompletesOnItsLastByte) {
    // 126 keys at 3 bytes each make the 378-byte frame.
    auto m = sim::SimCommandMemory::Keyboard(126);  // 378-byte frame
    std::vector<std::uint8_t> chunk(56, 0x33);
    // Offsets 0, 56, ..., 336 give seven chunks, the last of 378 - 336 = 42 bytes; only that
    // chunk's end reaches 378 and completes the frame.
    for (std::uint16_t off = 0; off < 378; off += 56) {
        const std::uint8_t n = static_cast<std::uint8_t>(std::min(56, 378 - off));
        EXPECT_EQ(AnswerOne(m, Request(0x12, n, off, chunk))[7], sim::kSimStatusOk);
        EXPECT_EQ(m.framesCompleted, off + n == 378 ? 1 : 0);
    }
    EXPECT_EQ(m.frameReports, 7);
    EXPECT_EQ(m.lastFrame, std::vector<std::uint8_t>(378, 0x33));
}

TEST(SimCommandPort, FaultsShapeTheReplies) {
    auto device = std::make_shared<sim::SimCommandDevice>(sim::SimCommandMemory::Keyboard());
    std::vector<CommandBytes> got;
    device->SetInputSink([&](const std::uint8_t* d, std::size_t n) {
        CommandBytes r{};
        std::memcpy(r.data(), d, std::min(n, r.size()));
        got.push_back(r);
    });
    auto send = [&](const CommandBytes& req) {
        got.clear();
        device->OnOutputReport(req.data(), req.size());
    };
    const auto write = Request(0x06, 1, 2, {0x77});

    // A StatusError fault with count 1 bound to opcode 0x06 touches only the next 0x06 request.
    device->InjectFault(sim::SimCommandFault::StatusError, 1, 0x06);
    send(Request(0x05, 1, 0));  // another opcode: untouched by the fault
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0][7], sim::kSimStatusOk);
    send(write);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0][7], sim::kSimStatusRefused);
    // The refused write leaves the settings byte unchanged.
    EXPECT_NE(device->Memory().settings[2], 0x77);

    device->InjectFault(sim::SimCommandFault::NoReply);
    send(write);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(device->Memory().settings[2], 0x77);  // carried out, the reply was lost

    // StaleFirst sends a reply of some other opcode ahead of the real one.
    device->InjectFault(sim::SimCommandFault::StaleFirst);
    send(write);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NE(got[0][3], 0x06);
    EXPECT_EQ(got[1][3], 0x06);

    // OtherOpcode sends two replies, neither of them for the opcode asked.
    device->InjectFault(sim::SimCommandFault::OtherOpcode);
    send(write);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NE(got[0][3], 0x06);
    EXPECT_NE(got[1][3], 0x06);

    // Offline answers any request as a link reply (0xAA) whose byte 8 is 0, meaning not linked.
    device->InjectFault(sim::SimCommandFault::Offline);
    send(write);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0][3], 0xAA);
    EXPECT_EQ(got[0][8], 0);

    // All six requests are logged whatever the fault; entry 1 is the first write, the one refused.
    EXPECT_EQ(device->ReceivedCount(), 6u);
    EXPECT_EQ(device->Received()[1], write);
}

TEST(SimCommandPort, ReceiverForwardsOnlyWhileLinked) {
    auto device = std::make_shared<sim::SimCommandDevice>(sim::SimCommandMemory::Keyboard());
    // Constructed unlinked: the receiver answers link queries with 0 and any other request with an
    // offline link report, without passing it to the device.
    sim::SimCommandReceiver receiver(device, false);
    std::vector<CommandBytes> got;
    receiver.SetInputSink([&](const std::uint8_t* d, std::size_t n) {
        CommandBytes r{};
        std::memcpy(r.data(), d, std::min(n, r.size()));
        got.push_back(r);
    });
    auto send = [&](const CommandBytes& req) {
        got.clear();
        receiver.OnOutputReport(req.data(), req.size());
        return got.size() == 1 ? got[0] : CommandBytes{};
    };
    EXPECT_EQ(send(Request(0xAA, 0, 0))[8], 0x00);
    auto offline = send(Request(0x05, 1, 0));
    EXPECT_EQ(offline[3], 0xAA);
    EXPECT_EQ(device->ReceivedCount(), 0u);

    receiver.SetLinked(true);
    EXPECT_EQ(send(Request(0xAA, 0, 0))[8], 0xFF);
    // Once linked, the receiver still answers the link query itself with 0xFF; only the settings
    // write reaches the device.
    EXPECT_EQ(device->ReceivedCount(), 0u);  // the receiver answers the link itself
    auto reply = send(Request(0x06, 1, 3, {0x42}));
    EXPECT_EQ(reply[3], 0x06);
    EXPECT_EQ(device->Memory().settings[3], 0x42);
    EXPECT_EQ(device->ReceivedCount(), 1u);
    // The receiver logs all four requests, including those it answered itself.
    EXPECT_EQ(receiver.ReceivedCount(), 4u);
}

TEST(SimCommandPort, LateReplyArrivesFromTheTimerThread) {
    sim::SimCommandDevice device(sim::SimCommandMemory::Keyboard());
    std::mutex m;
    std::vector<CommandBytes> got;
    // The late reply comes from the port's timer thread, so the sink and the checks share a mutex.
    device.SetInputSink([&](const std::uint8_t* d, std::size_t n) {
        std::lock_guard<std::mutex> lock(m);
        CommandBytes r{};
        std::memcpy(r.data(), d, std::min(n, r.size()));
        got.push_back(r);
    });
    sim::SimCommandPort::FaultSpec late;
    late.fault = sim::SimCommandFault::LateReply;
    late.delayMs = 30;
    device.InjectFault(late);
    auto req = Request(0x05, 1, 0);
    device.OnOutputReport(req.data(), req.size());
    {
        std::lock_guard<std::mutex> lock(m);
        EXPECT_TRUE(got.empty());
    }
    // Waits until the held reply has gone out.
    device.WaitIdle();
    {
        std::lock_guard<std::mutex> lock(m);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0][3], 0x05);
    }
    // A host that sends before the held reply went out is counted; one that waits is not.
    EXPECT_EQ(device.RequestsWhileReplyOwed(), 0u);
    device.InjectFault(late);
    device.OnOutputReport(req.data(), req.size());
    // The second send comes while the first reply is still held and is counted; the send after
    // WaitIdle is not.
    device.OnOutputReport(req.data(), req.size());
    device.WaitIdle();
    device.OnOutputReport(req.data(), req.size());
    EXPECT_EQ(device.RequestsWhileReplyOwed(), 1u);
    // Clearing the log also resets the count of requests sent while a reply was owed.
    device.ClearReceived();
    EXPECT_EQ(device.RequestsWhileReplyOwed(), 0u);
}

}  // namespace

// A device plugged for hours keeps the newest reports only; a test may ask for the whole log.
TEST(SimCommandPort, TheLogKeepsTheNewestReports) {
    auto device = std::make_shared<sim::SimCommandDevice>(sim::SimCommandMemory::Keyboard());
    device->SetInputSink([](const std::uint8_t*, std::size_t) {});
    const std::size_t limit = sim::SimCommandPort::kDefaultLogLimit;
    // The offset n % 31 makes neighbouring requests differ, so front and back show which requests
    // the log kept.
    auto request = [](std::size_t n) {
        return Request(0x05, 1, static_cast<std::uint16_t>(n % 31));
    };
    // Three times the limit plus 7 overflows the log; it keeps the newest limit reports, so the
    // front is request(sent - limit).
    const std::size_t sent = 3 * limit + 7;
    for (std::size_t n = 0; n < sent; ++n) {
        device->OnOutputReport(request(n).data(), request(n).size());
    }
    ASSERT_EQ(device->ReceivedCount(), limit);
    EXPECT_EQ(device->Received().front(), request(sent - limit));
    EXPECT_EQ(device->Received().back(), request(sent - 1));

    device->ClearReceived();
    // A limit of 0 keeps every report.
    device->SetLogLimit(0);
    for (std::size_t n = 0; n < sent; ++n) {
        device->OnOutputReport(request(n).data(), request(n).size());
    }
    EXPECT_EQ(device->ReceivedCount(), sent);
    // Lowering the limit trims the log at once, down to the newest 5.
    device->SetLogLimit(5);
    ASSERT_EQ(device->ReceivedCount(), 5u);
    EXPECT_EQ(device->Received().front(), request(sent - 5));
}
