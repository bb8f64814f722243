#include "link/HidCommandChannel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/core/Debug.h"
#include "platform/core/Tick.h"
#include "platform/msg/Message.h"

namespace {

// Counts an exchange as running for its whole length, also when several overlap.
class BusyScope {
public:
    explicit BusyScope(std::atomic<BYTE>& busy) : busy_(busy) { busy_.fetch_add(1); }
    ~BusyScope() { busy_.fetch_sub(1); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    std::atomic<BYTE>& busy_;
};

void DumpLine(const BYTE* b) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "%02x %02x %02x %02x   %02x %02x %02x %02x   %02x %02x %02x %02x   %02x %02x "
                  "%02x %02x  %02x %02x %02x %02x  %02x %02x %02x %02x  %02x %02x %02x %02x  "
                  "%02x %02x %02x %02x\n",
                  b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12],
                  b[13], b[14], b[15], b[16], b[17], b[18], b[19], b[20], b[21], b[22], b[23],
                  b[24], b[25], b[26], b[27], b[28], b[29], b[30], b[31]);
    core::OutputDebugString(std::string_view(line));
}

// The report in two lines of 32 bytes under a heading.
void Dump(const char* heading, const BYTE* report) {
    if (!core::DebugEnabled()) {
        return;
    }
    core::OutputDebugString(std::string_view(heading));
    DumpLine(report);
    DumpLine(report + 32);
}

// Offsets travel in 16 bits: an operation whose last chunk would start beyond them is refused
// instead of wrapping onto other memory.
bool OffsetsFit(long long base, long long total, int chunk) {
    if (base < 0 || total < 0 || chunk <= 0 || chunk > static_cast<int>(cmd::kMaxPayload)) {
        return false;
    }
    if (total == 0) {
        return true;
    }
    const long long last = base + ((total - 1) / chunk) * chunk;
    return last <= 0xFFFF;
}

std::atomic<std::uint64_t> g_nextChannelId{1};

// The innermost action of the calling thread (see CHidCommandChannel::Operation).
thread_local CHidCommandChannel::Operation* t_action = nullptr;
// The innermost periodic question of the calling thread (see CHidCommandChannel::Background).
thread_local CHidCommandChannel::Background* t_background = nullptr;

}  // namespace

CHidCommandChannel::CHidCommandChannel() : m_id(g_nextChannelId.fetch_add(1)) {}

CHidCommandChannel::~CHidCommandChannel() {
    m_bOpened = 0;
}

int CHidCommandChannel::SetTableSize(int size) {
    if (size < 0 || size > kMaxTableSize) {
        return 0;
    }
    m_nTableSize = static_cast<WORD>(size);
    return 1;
}

void CHidCommandChannel::SetLinkMode(int mode) {
    if (mode == 2) {
        m_bWireless = 1;
        m_nChunkSize = 24;
    } else {
        m_bWireless = 0;
        m_nChunkSize = 56;
    }
}

int CHidCommandChannel::Transfer(const BYTE* request, int requestLength, BYTE* reply,
                                 int replyLength, int* bytesRead) {
    return Exchange(request, requestLength, reply, replyLength, bytesRead, false);
}

int CHidCommandChannel::TransferQuiet(const BYTE* request, int requestLength, BYTE* reply,
                                      int replyLength, int* bytesRead) {
    return Exchange(request, requestLength, reply, replyLength, bytesRead, true);
}

int CHidCommandChannel::Exchange(const BYTE* request, int requestLength, BYTE* reply,
                                 int replyLength, int* bytesRead, bool quiet) {
    BusyScope busy(m_bBusy);
    if (bytesRead) {
        *bytesRead = 0;
    }
    if (!m_bOpened) {
        return cmd::kResultNoReply;
    }
    // A periodic question gives way to every other exchange; every other exchange but the
    // light-frame stream makes it give way.
    Background* const background = quiet ? nullptr : t_background;
    std::optional<Preempt> preempt;
    if (!quiet && background == nullptr) {
        preempt.emplace(this);
    }
    auto giveWay = [background] {
        background->gaveWay_ = true;
        core::OutputDebugString(std::string_view("periodic question gave way\n"));
    };
    BYTE send[cmd::kReportSize] = {};
    if (request && requestLength > 0) {
        std::memcpy(send, request, std::min<std::size_t>(requestLength, cmd::kReportSize));
    }
    const BYTE opcode = send[cmd::kOpcodeByte];
    if (!quiet) {
        Dump("命令:\n", send);
    }

    // The calling thread's action, if any, pays for the whole exchange, the wait for the I/O
    // lock included, and each wait is cut to what it has left. The light-frame stream is never
    // part of an action.
    Operation::Usage* action = quiet ? nullptr : ActionUsage();
    const Operation::Clock::time_point began = Operation::Clock::now();
    const Operation::Clock::duration budget =
        action != nullptr ? ActionBudget() : Operation::Clock::duration{};
    const Operation::Clock::duration spentBefore =
        action != nullptr ? action->spent : Operation::Clock::duration{};
    struct Charge {
        Operation::Usage* action;
        Operation::Clock::time_point began;
        ~Charge() {
            if (action != nullptr) {
                action->spent += Operation::Clock::now() - began;
            }
        }
    } charge{action, began};
    // Milliseconds the action has left (INFINITE outside an action).
    auto left = [&]() -> DWORD {
        if (action == nullptr) {
            return INFINITE;
        }
        const auto rest = budget - spentBefore - (Operation::Clock::now() - began);
        if (rest <= Operation::Clock::duration::zero()) {
            return 0;
        }
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(rest).count();
        return static_cast<DWORD>(std::min<long long>(ms, INFINITE - 1));
    };
    auto cut = [&](DWORD timeout) { return std::min(timeout, left()); };

    BYTE in[cmd::kReportSize] = {};
    bool haveReport = false;
    bool matched = false;
    int result = cmd::kResultNoReply;
    DWORD got = 0;
    {
        CSingleLock io(&m_ioLock);
        // The owner may have closed the interface while this exchange waited for the lock.
        if (!m_bOpened) {
            return cmd::kResultNoReply;
        }
        const bool wireless = m_bWireless != 0;
        if (wireless && !m_bLinkOnline && opcode != cmd::kOpLinkStatus) {
            return cmd::kResultNotSent;
        }
        CHidDevice& hid = wireless ? m_receiverHid : m_wiredHid;
        const DWORD wiredMs = m_wiredTimeoutMs.load();
        const DWORD longMs = m_receiverTimeoutMs.load();
        const DWORD shortMs = m_receiverShortTimeoutMs.load();
        DWORD writeTimeout = wiredMs;
        DWORD readTimeout = wiredMs;
        if (wireless) {
            writeTimeout = quiet ? shortMs : longMs;
            readTimeout = (quiet || opcode == cmd::kOpReadPowerStatus) ? shortMs : longMs;
        }

        // A reply that came after its exchange gave up would otherwise be taken as the answer to
        // the next request with the same opcode: clear out what earlier exchanges still owe.
        if (m_nOwedReplies > 0) {
            BYTE stale[cmd::kReportSize];
            while (m_nOwedReplies > 0 && hid.ReadReport(stale, sizeof stale, nullptr, 0)) {
                --m_nOwedReplies;
            }
        }

        // Within an action whose device already let a command go unanswered, or that has waited
        // its time on this channel, the rest fail at once: the device is not asked again until
        // the next action.
        if (action != nullptr && (action->silent || left() == 0)) {
            return cmd::kResultNoReply;
        }
        if (background != nullptr && m_preemptEvent.IsSet()) {
            giveWay();
            return cmd::kResultNoReply;
        }
        if (!hid.WriteReport(send, sizeof send, nullptr, cut(writeTimeout))) {
            if (action != nullptr) {
                action->silent = true;
            }
            return cmd::kResultNotSent;
        }
        // The header, the payload the request asks for and, for the two opcodes whose answer is
        // byte 8, that byte: a shorter report carries no answer, however its zeros would read.
        const std::size_t needed =
            cmd::kPayloadOffset +
            std::max<std::size_t>(
                std::min<std::size_t>(send[cmd::kLengthByte], cmd::kMaxPayload),
                (opcode == cmd::kOpLinkStatus || opcode == cmd::kOpQueryLightEnabled) ? 1 : 0);
        bool shortReply = false;
        bool timedOut = false;
        bool gaveWay = false;
        core::Event* const interrupt = background != nullptr ? &m_preemptEvent : nullptr;
        for (int attempt = 0; attempt < 2 && !gaveWay; ++attempt) {
            // Each attempt waits for one time-out; a late reply that an earlier exchange still
            // owed is passed over within it and does not use up an attempt.
            const Operation::Clock::time_point attemptEnd =
                Operation::Clock::now() + std::chrono::milliseconds(readTimeout);
            auto attemptLeft = [&]() -> DWORD {
                const auto rest = attemptEnd - Operation::Clock::now();
                if (rest <= Operation::Clock::duration::zero()) {
                    return 0;
                }
                return static_cast<DWORD>(
                    std::chrono::ceil<std::chrono::milliseconds>(rest).count());
            };
            BYTE buf[cmd::kReportSize] = {};
            DWORD n = 0;
            DWORD received = 0;
            bool owedPassed = false;
            bool read = false;
            do {
                owedPassed = false;
                // With the action's time gone this only takes a reply that is already there.
                read = hid.ReadReport(buf, sizeof buf, &n, cut(attemptLeft()), &received,
                                      interrupt) != FALSE;
                if (!read || buf[cmd::kOpcodeByte] == opcode) {
                    break;
                }
                // A link answer that says the device is linked is not the receiver's report of
                // a device out of reach: it answers a link question that gave up waiting.
                const bool lateLinkAnswer = buf[cmd::kOpcodeByte] == cmd::kOpLinkStatus &&
                                            buf[cmd::kPayloadOffset] == cmd::kLinkOnline;
                if (lateLinkAnswer ||
                    (m_nOwedReplies > 0 && buf[cmd::kOpcodeByte] != cmd::kOpLinkStatus)) {
                    if (m_nOwedReplies > 0) {
                        --m_nOwedReplies;
                    }
                    owedPassed = true;
                    std::memset(buf, 0, sizeof buf);
                }
            } while (owedPassed);
            if (!read) {
                result = cmd::kResultNoReply;
                if (interrupt != nullptr && interrupt->IsSet()) {
                    gaveWay = true;
                    giveWay();
                } else {
                    timedOut = true;
                }
                continue;
            }
            if (received < needed && received > cmd::kOpcodeByte &&
                buf[cmd::kIdByte] == send[cmd::kIdByte] && buf[cmd::kOpcodeByte] == opcode) {
                // The answer to this request, but cut short: no reply, and no waiting for
                // another. (A short report of another kind, a notification, is passed over as
                // any other report is.)
                shortReply = true;
                result = cmd::kResultNoReply;
                break;
            }
            std::memcpy(in, buf, sizeof in);
            got = n;
            haveReport = true;
            result = cmd::kResultOk;
            if (in[cmd::kOpcodeByte] == opcode && received >= needed) {
                matched = true;
                break;
            }
            if (wireless && in[cmd::kOpcodeByte] == cmd::kOpLinkStatus) {
                result = cmd::kResultOffline;
                break;
            }
        }
        // Two reports that answer something else are no answer to this request.
        if (result == cmd::kResultOk && !matched) {
            result = cmd::kResultNoReply;
        }
        if (!matched && !shortReply && result != cmd::kResultOffline && m_nOwedReplies < 64) {
            ++m_nOwedReplies;
        }
        // The device let the action's time pass without answering this request.
        if (action != nullptr && timedOut && !matched && result != cmd::kResultOffline) {
            action->silent = true;
        }
    }

    if (!quiet) {
        Dump("返回:\n", in);
    }
    if (haveReport && (matched || result == cmd::kResultOffline)) {
        if (reply && replyLength > 0) {
            std::memcpy(reply, in, std::min<std::size_t>(replyLength, cmd::kReportSize));
        }
        if (bytesRead) {
            *bytesRead = static_cast<int>(std::min<DWORD>(got, cmd::kReportSize));
        }
    }
    if (!quiet && haveReport && in[cmd::kOpcodeByte] == cmd::kOpLinkStatus) {
        m_bLinkOnline = (result == cmd::kResultOk && in[cmd::kPayloadOffset] == cmd::kLinkOnline);
    }
    return result;
}

void CHidCommandChannel::SetTimeouts(const Timeouts& timeouts) {
    m_wiredTimeoutMs = timeouts.wired;
    m_receiverTimeoutMs = timeouts.receiver;
    m_receiverShortTimeoutMs = timeouts.receiverShort;
}

CHidCommandChannel::Operation::Operation() {
    const int depth = msg::LoopDepth();
    if (t_action != nullptr && t_action->loopDepth_ == depth) {
        // Joins the action already running on this thread.
        return;
    }
    // The first action of this thread, or one that a nested message loop runs: it has its own
    // time until it ends, and the one it interrupted goes on afterwards.
    owner_ = true;
    outer_ = t_action;
    loopDepth_ = depth;
    t_action = this;
}

CHidCommandChannel::Operation::~Operation() {
    if (owner_) {
        t_action = outer_;
    }
}

CHidCommandChannel::Background::Background() : outer_(t_background) {
    t_background = this;
}

CHidCommandChannel::Background::~Background() {
    t_background = outer_;
    if (outer_ != nullptr && gaveWay_) {
        outer_->gaveWay_ = true;
    }
}

bool CHidCommandChannel::Background::GaveWay() const {
    return gaveWay_;
}

CHidCommandChannel::Preempt::Preempt(CHidCommandChannel* channel) : channel_(channel) {
    if (channel_ == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(channel_->m_preemptMutex);
    if (channel_->m_nPreempts++ == 0) {
        channel_->m_preemptEvent.Set();
    }
}

CHidCommandChannel::Preempt::~Preempt() {
    if (channel_ == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(channel_->m_preemptMutex);
    if (--channel_->m_nPreempts == 0) {
        channel_->m_preemptEvent.Reset();
    }
}

CHidCommandChannel::Operation::Usage& CHidCommandChannel::Operation::UsageOf(
    std::uint64_t channel) {
    for (Usage& u : usage_) {
        if (u.channel == channel) {
            return u;
        }
    }
    usage_.push_back(Usage{channel});
    return usage_.back();
}

CHidCommandChannel::Operation::Usage* CHidCommandChannel::ActionUsage() {
    // An action interrupted by a nested message loop is not the action of what that loop runs.
    if (t_action == nullptr || t_action->loopDepth_ != msg::LoopDepth()) {
        return nullptr;
    }
    return &t_action->UsageOf(m_id);
}

CHidCommandChannel::Operation::Clock::duration CHidCommandChannel::ActionBudget() const {
    const DWORD ms = m_bWireless ? m_receiverTimeoutMs.load() : m_wiredTimeoutMs.load();
    return std::chrono::milliseconds(ms);
}

bool CHidCommandChannel::ActionSpent() {
    const Operation::Usage* action = ActionUsage();
    return action != nullptr && (action->silent || action->spent >= ActionBudget());
}

int CHidCommandChannel::ExchangeLocked(OpLock lock, const CommandReport& request,
                                       CommandReport& reply, bool quiet) {
    CCriticalSection* cs = lock == OpLock::Command  ? &m_commandLock
                           : lock == OpLock::Stream ? &m_streamLock
                                                    : nullptr;
    // The wait for the operation's lock already makes a periodic question in flight give way.
    std::optional<Preempt> preempt;
    if (!quiet && t_background == nullptr) {
        preempt.emplace(this);
    }
    CSingleLock guard(cs);
    return Exchange(request.bytes, cmd::kReportSize, reply.bytes, cmd::kReportSize, nullptr, quiet);
}

namespace {

int StatusResult(const CommandReport& reply) {
    if (reply.Status() == cmd::kStatusError) {
        return cmd::kResultStatusError;
    }
    if (reply.Status() == cmd::kStatusBusy) {
        return cmd::kResultStatusBusy;
    }
    return cmd::kResultOk;
}

}  // namespace

int CHidCommandChannel::RunChunked(const Chunked& op) {
    if (op.total < 0 || (op.total > 0 && !op.readTo && !op.writeFrom) ||
        !OffsetsFit(op.base, op.total, op.chunk)) {
        return cmd::kResultBadArgument;
    }
    const bool lightFrame = op.opcode == cmd::kOpLightFrame;
    CommandReport request = CommandReport::Request(op.opcode);
    for (long long pos = 0; pos < op.total; pos += op.chunk) {
        const int n = static_cast<int>(std::min<long long>(op.chunk, op.total - pos));
        request.Frame(static_cast<BYTE>(n), static_cast<WORD>(op.base + pos),
                      op.writeFrom ? op.writeFrom + pos : nullptr);
        if (lightFrame && m_bBusy) {
            core::OutputDebugString(std::string_view("放弃灯光数据\n"));
            continue;
        }
        CommandReport reply;
        const int result = ExchangeLocked(op.lock, request, reply, lightFrame);
        if (result != cmd::kResultOk) {
            return result;
        }
        const int status = StatusResult(reply);
        if (status != cmd::kResultOk) {
            return status;
        }
        if (op.readTo) {
            std::memcpy(op.readTo + pos, reply.Payload(), n);
        }
    }
    return cmd::kResultOk;
}

int CHidCommandChannel::RunSimple(BYTE opcode, BYTE* replyOut) {
    CommandReport request = CommandReport::Request(opcode);
    request.Frame(0, 0);
    CommandReport reply;
    const int result = ExchangeLocked(OpLock::Command, request, reply, false);
    if (replyOut) {
        std::memcpy(replyOut, reply.bytes, cmd::kReportSize);
    }
    if (result != cmd::kResultOk) {
        return result;
    }
    return StatusResult(reply);
}

int CHidCommandChannel::BeginTransaction() {
    return RunSimple(cmd::kOpBeginTransaction);
}

int CHidCommandChannel::EndTransaction(int) {
    // The device needs a moment after the last write before it closes the sequence (unless the
    // action has no time left: then the command fails at once anyway).
    if (!ActionSpent()) {
        core::Sleep(10);
    }
    return RunSimple(cmd::kOpEndTransaction);
}

int CHidCommandChannel::ReadDeviceInfo(DeviceInfoBlock* info) {
    if (!info) {
        return cmd::kResultBadArgument;
    }
    DeviceInfoBlock local;
    const int result = RunChunked({cmd::kOpReadDeviceInfo, local.bytes, nullptr,
                                   DeviceInfoBlock::kSize, 0, m_nChunkSize, OpLock::Command});
    if (result == cmd::kResultOk) {
        *info = local;
    }
    return result;
}

int CHidCommandChannel::ReadConfig(BYTE* buffer, int count, int offset) {
    return RunChunked(
        {cmd::kOpReadConfig, buffer, nullptr, count, offset, m_nChunkSize, OpLock::Command});
}

int CHidCommandChannel::WriteConfig(const BYTE* buffer, int count, int offset) {
    return RunChunked(
        {cmd::kOpWriteConfig, nullptr, buffer, count, offset, m_nChunkSize, OpLock::Command});
}

int CHidCommandChannel::ReadLayoutTable(BYTE* buffer) {
    return RunChunked(
        {cmd::kOpReadLayoutTable, buffer, nullptr, m_nTableSize, 0, m_nChunkSize, OpLock::Command});
}

int CHidCommandChannel::ReadKeyAssignments(BYTE* buffer, int page) {
    if (page != 0) {
        return cmd::kResultBadArgument;
    }
    return RunChunked({cmd::kOpReadKeyAssignments, buffer, nullptr, m_nTableSize, 0, m_nChunkSize,
                       OpLock::Command});
}

int CHidCommandChannel::WriteKeyAssignments(const BYTE* buffer, int page) {
    if (page != 0) {
        return cmd::kResultBadArgument;
    }
    return RunChunked({cmd::kOpWriteKeyAssignments, nullptr, buffer, m_nTableSize, 0, m_nChunkSize,
                       OpLock::Command});
}

int CHidCommandChannel::ReadKeyColors(BYTE* buffer, int count, int page, int pageSize) {
    if (page < 0 || pageSize < 0) {
        return cmd::kResultBadArgument;
    }
    return RunChunked({cmd::kOpReadKeyColors, buffer, nullptr, count,
                       static_cast<long long>(page) * pageSize, m_nChunkSize, OpLock::Command});
}

int CHidCommandChannel::WriteKeyColors(const BYTE* buffer, int count, int page, int pageSize) {
    if (page < 0 || pageSize < 0) {
        return cmd::kResultBadArgument;
    }
    return RunChunked({cmd::kOpWriteKeyColors, nullptr, buffer, count,
                       static_cast<long long>(page) * pageSize, m_nChunkSize, OpLock::Stream});
}

int CHidCommandChannel::SendLightFrame(const BYTE* buffer, int count) {
    return RunChunked(
        {cmd::kOpLightFrame, nullptr, buffer, count, 0, m_nChunkSize, OpLock::Stream});
}

int CHidCommandChannel::ReadMacros(BYTE* buffer, int count) {
    return RunChunked(
        {cmd::kOpReadMacros, buffer, nullptr, count, 0, m_nChunkSize, OpLock::Command});
}

int CHidCommandChannel::WriteMacros(const BYTE* buffer, int count) {
    return RunChunked(
        {cmd::kOpWriteMacros, nullptr, buffer, count, 0, m_nChunkSize, OpLock::Command});
}

int CHidCommandChannel::WriteShootData(const BYTE* buffer, int count) {
    return RunChunked({cmd::kOpWriteShootData, nullptr, buffer, count, 0,
                       static_cast<int>(cmd::kMaxPayload), OpLock::None});
}

int CHidCommandChannel::ReadPowerStatus(BYTE* buffer, int count, int offset, int) {
    // One report carries at most 56 bytes of answer.
    if (count < 0 || count > static_cast<int>(cmd::kMaxPayload) || offset < 0 || offset > 0xFFFF ||
        (count > 0 && !buffer)) {
        return cmd::kResultBadArgument;
    }
    CommandReport request = CommandReport::Request(cmd::kOpReadPowerStatus);
    request.Frame(static_cast<BYTE>(count), static_cast<WORD>(offset));
    CommandReport reply;
    const int result = ExchangeLocked(OpLock::Command, request, reply, false);
    if (result != cmd::kResultOk) {
        return result;
    }
    const int status = StatusResult(reply);
    if (status != cmd::kResultOk) {
        return status;
    }
    if (count > 0) {
        std::memcpy(buffer, reply.Payload(), count);
    }
    return cmd::kResultOk;
}

int CHidCommandChannel::ReadLedIndexTable(BYTE* buffer) {
    return RunChunked({cmd::kOpReadLedIndexTable, buffer, nullptr, m_nTableSize / 3, 0,
                       m_nChunkSize, OpLock::Command});
}

int CHidCommandChannel::ResumeLightControl() {
    return RunSimple(cmd::kOpResumeLightControl);
}

int CHidCommandChannel::SendCommandCC() {
    return RunSimple(cmd::kOpCommandCC);
}

int CHidCommandChannel::QueryLightEnabled(int* enabled) {
    CommandReport request = CommandReport::Request(cmd::kOpQueryLightEnabled);
    request.Frame(0, 0);
    CommandReport reply;
    const int result = ExchangeLocked(OpLock::Command, request, reply, false);
    const BYTE answer = reply.Payload()[0];
    if (enabled) {
        if (answer == 1) {
            *enabled = 1;
        } else if (result == cmd::kResultOk && answer == 0) {
            *enabled = 0;
        }
    }
    return result;
}

bool CHidCommandChannel::QueryLinkStatus() {
    if (!m_bWireless) {
        return true;
    }
    CommandReport request = CommandReport::Request(cmd::kOpLinkStatus);
    request.Frame(0, 0);
    CommandReport reply;
    const int result = ExchangeLocked(OpLock::Command, request, reply, false);
    return result == cmd::kResultOk && StatusResult(reply) == cmd::kResultOk &&
           reply.Payload()[0] == cmd::kLinkOnline;
}
