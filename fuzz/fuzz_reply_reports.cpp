// fuzz-deps: link
// Reports come from the devices: whatever a device sends on its command interface (any opcode, any
// length, any bytes where a request is put back or the status is, early, late, doubled, cut short)
// and whenever the reads give way or time out, the exchange ends, never reads past a report, never
// returns as an answer a report of another opcode than its request's (the receiver's link report
// aside, which "out of reach" or a link query takes), and never waits past one time-out of its
// kind: for an owed reply before it writes, and for its answer after each write.
//
// Layout of an input:
//   byte 0   bit 0: the receiver's interface; bit 1: the light-frame stream's settings (no wait)
//   then     steps, each a kind byte (modulo 4):
//            0  an exchange: opcode (modulo the table below), length, offset (two bytes); its
//               reads take what the input says next: a byte c, c modulo 4 = 0 a time-out, 1 given
//               way, else a report of (next byte modulo 65) bytes taken from the input
//            1  time passes: the next byte times 50 ms
//            2  the device goes away (modulo 3: removed, out of reach, forgotten)
//            3  a report already waiting before an exchange, read as such
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "link/CommandExchange.h"
#include "link/CommandReport.h"
#include "link/ReplyMatcher.h"

namespace {

constexpr BYTE kOpcodes[] = {
    cmd::kOpBeginTransaction,   cmd::kOpEndTransaction,      cmd::kOpReadDeviceInfo,
    cmd::kOpReadConfig,         cmd::kOpWriteConfig,         cmd::kOpReadLayoutTable,
    cmd::kOpReadKeyAssignments, cmd::kOpWriteKeyAssignments, cmd::kOpReadKeyColors,
    cmd::kOpWriteKeyColors,     cmd::kOpLightFrame,          cmd::kOpReadMacros,
    cmd::kOpWriteMacros,        cmd::kOpWriteShootData,      cmd::kOpReadPowerStatus,
    cmd::kOpReadLedIndexTable,  cmd::kOpResumeLightControl,  cmd::kOpQueryLightEnabled,
    cmd::kOpCommandCC,          cmd::kOpLinkStatus};

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool Empty() const { return at_ >= size_; }
    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    // Up to n bytes into out; how many there were.
    std::size_t Bytes(BYTE* out, std::size_t n) {
        const std::size_t take = std::min(n, size_ - std::min(at_, size_));
        std::memcpy(out, data_ + at_, take);
        at_ += take;
        return take;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

class FuzzIo final : public cmd::ExchangeIo {
public:
    explicit FuzzIo(Input& in) : in_(in) {}
    TimePoint Now() override { return now_; }
    bool Write(const BYTE*) override {
        now_ += std::chrono::milliseconds(1);
        lastWrite_ = now_;
        wrote_ = true;
        return true;
    }
    // An exchange with these settings begins.
    void Begin(const cmd::ExchangeSettings& settings) {
        settings_ = settings;
        began_ = now_;
        wrote_ = false;
    }
    Read ReadUntil(BYTE* report, DWORD* bytesRead, DWORD* received, TimePoint deadline) override {
        if (deadline >
            (wrote_ ? lastWrite_ + settings_.readTimeout : began_ + settings_.waitLimit)) {
            std::abort();  // a wait longer than one time-out of its kind
        }
        if (in_.Empty()) {
            now_ = std::max(now_, deadline);
            return Read::TimedOut;
        }
        const std::uint8_t c = in_.Byte();
        if (c % 4 == 0) {
            now_ = std::max(now_, deadline);
            return Read::TimedOut;
        }
        if (c % 4 == 1) {
            return Read::Interrupted;
        }
        now_ = std::min(deadline, now_ + std::chrono::milliseconds(c / 4));
        const DWORD n = Take(report);
        if (bytesRead) {
            *bytesRead = n;
        }
        *received = n;
        return Read::Report;
    }
    bool Poll(BYTE* report, DWORD* received) override {
        if (in_.Empty() || in_.Byte() % 2 == 0) {
            return false;
        }
        *received = Take(report);
        return true;
    }
    void Pass(std::chrono::milliseconds d) { now_ += d; }
    DWORD Take(BYTE* report) {
        const std::size_t n = in_.Byte() % (cmd::kReportSize + 1);
        std::memset(report, 0, cmd::kReportSize);
        return static_cast<DWORD>(in_.Bytes(report, n));
    }

private:
    Input& in_;
    TimePoint now_ = TimePoint{} + std::chrono::hours(1);
    cmd::ExchangeSettings settings_;
    TimePoint began_ = now_;
    TimePoint lastWrite_ = now_;
    bool wrote_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const std::uint8_t flags = in.Byte();
    const bool receiver = (flags & 1) != 0;
    cmd::ReplyMatcher matcher(receiver);
    FuzzIo io(in);
    cmd::ExchangeSettings settings = cmd::SettingsFor(cmd::ChannelTimeouts{}, receiver, 0, false);
    settings.mayWait = (flags & 2) == 0;
    for (int step = 0; step < 256 && !in.Empty(); ++step) {
        switch (in.Byte() % 4) {
            case 0: {
                const BYTE opcode = kOpcodes[in.Byte() % (sizeof kOpcodes)];
                CommandReport request = CommandReport::Request(opcode);
                const BYTE length = static_cast<BYTE>(in.Byte() % (cmd::kMaxPayload + 1));
                const WORD offset = static_cast<WORD>(in.Byte() | (in.Byte() << 8));
                request.Frame(length, offset);
                io.Begin(settings);
                const cmd::ExchangeOutcome out =
                    cmd::RunExchange(matcher, io, request.bytes, settings);
                const BYTE answered = out.report[cmd::kOpcodeByte];
                if (out.result == cmd::kResultOk && answered != opcode &&
                    !(opcode == cmd::kOpLinkStatus && answered == cmd::kOpLinkStatus)) {
                    std::abort();  // another opcode's report taken as the answer
                }
                if (out.result == cmd::kResultOffline && answered != cmd::kOpLinkStatus) {
                    std::abort();
                }
                break;
            }
            case 1:
                io.Pass(std::chrono::milliseconds(50 * in.Byte()));
                break;
            case 2:
                switch (in.Byte() % 3) {
                    case 0:
                        matcher.DeviceGone();
                        break;
                    case 1:
                        matcher.LinkLost();
                        break;
                    default:
                        matcher.Forget();
                        break;
                }
                break;
            default: {
                BYTE report[cmd::kReportSize];
                const DWORD n = io.Take(report);
                matcher.Waiting(report, n);
                break;
            }
        }
    }
    return 0;
}
