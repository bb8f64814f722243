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
        const DWORD writeTimeout = !wireless ? wiredMs : quiet ? shortMs : longMs;

        PassOverLateReplies(hid);

        // Within an action whose device already let a command go unanswered, or that has waited
        // its time on this channel, the rest fail at once: the device is not asked again until
        // the next action.
        if (action != nullptr && (action->silent || left() == 0)) {
            return cmd::kResultNoReply;
        }
        // A question waits registered, so that an exchange that comes meanwhile can interrupt
        // its read.
        struct QuestionWait {
            CHidCommandChannel* channel = nullptr;
            ~QuestionWait() {
                if (channel != nullptr) {
                    channel->LeaveQuestion();
                }
            }
        } questionWait;
        if (background != nullptr) {
            if (!EnterQuestion()) {
                giveWay();
                return cmd::kResultNoReply;
            }
            questionWait.channel = this;
        }
        core::Event* const interrupt = background != nullptr ? &m_preemptEvent : nullptr;

        // One request written and its answer read. The answer is the report that fits the
        // request; a report that fits a request whose reply is owed is that reply, come late, and
        // is passed over without using up a read; any other report uses up one of the two reads.
        //
        // With a fence, that request goes first, at once followed by this one: the device answers
        // in order, so what fits an owed request before the fence's answer is that request's
        // late reply, and once the fence's answer is there, nothing owed before it will come.
        struct Asked {
            int result = cmd::kResultNoReply;
            bool matched = false;
            bool haveReport = false;  // the buffer holds a report (the answer or the last other)
            DWORD got = 0;
        };
        auto owe = [this](const Owed& o) {
            if (m_owed.size() >= kMaxOwed) {
                m_owed.pop_front();
            }
            m_owed.push_back(o);
            m_passOverUntil = o.since + kLateReplyHorizon;
        };
        auto ask = [&](const BYTE* out, const BYTE* fence, BYTE* answer) -> Asked {
            Asked asked;
            Owed sent = OwedOf(out);
            Owed fenceSent;
            bool fencePending = false;
            if (fence != nullptr) {
                if (!hid.WriteReport(fence, cmd::kReportSize, nullptr, cut(writeTimeout))) {
                    if (action != nullptr) {
                        action->silent = true;
                    }
                    asked.result = cmd::kResultNotSent;
                    return asked;
                }
                fenceSent = OwedOf(fence);
                fenceSent.since = Clock::now();
                fencePending = true;
            }
            if (!hid.WriteReport(out, cmd::kReportSize, nullptr, cut(writeTimeout))) {
                if (fencePending) {
                    owe(fenceSent);
                }
                if (action != nullptr) {
                    action->silent = true;
                }
                asked.result = cmd::kResultNotSent;
                return asked;
            }
            sent.since = Clock::now();
            const DWORD readTimeout = !wireless                                           ? wiredMs
                                      : (quiet || sent.opcode == cmd::kOpReadPowerStatus) ? shortMs
                                                                                          : longMs;
            // The header, the payload the request asks for and, for the two opcodes whose answer
            // is byte 8, that byte: a shorter report carries no answer, however its zeros read.
            const std::size_t needed =
                cmd::kPayloadOffset +
                std::max<std::size_t>(
                    std::min<std::size_t>(out[cmd::kLengthByte], cmd::kMaxPayload),
                    (sent.opcode == cmd::kOpLinkStatus || sent.opcode == cmd::kOpQueryLightEnabled)
                        ? 1
                        : 0);
            bool shortReply = false;
            bool timedOut = false;
            bool gaveWay = false;
            for (int attempt = 0; attempt < 2 && !gaveWay && !asked.matched && !shortReply;
                 ++attempt) {
                // Each attempt waits for one time-out; a late reply passed over within it does
                // not use it up.
                const Clock::time_point attemptEnd =
                    Clock::now() + std::chrono::milliseconds(readTimeout);
                auto attemptLeft = [&]() -> DWORD {
                    const auto rest = attemptEnd - Clock::now();
                    if (rest <= Clock::duration::zero()) {
                        return 0;
                    }
                    return static_cast<DWORD>(
                        std::chrono::ceil<std::chrono::milliseconds>(rest).count());
                };
                for (;;) {
                    BYTE buf[cmd::kReportSize] = {};
                    DWORD n = 0;
                    DWORD received = 0;
                    // With the action's time gone this only takes a reply that is already there.
                    if (!hid.ReadReport(buf, sizeof buf, &n, cut(attemptLeft()), &received,
                                        interrupt)) {
                        asked.result = cmd::kResultNoReply;
                        if (interrupt != nullptr && interrupt->IsSet()) {
                            gaveWay = true;
                            giveWay();
                        } else {
                            timedOut = true;
                        }
                        break;
                    }
                    const BYTE got3 = buf[cmd::kOpcodeByte];
                    if (got3 == cmd::kOpLinkStatus && sent.opcode != cmd::kOpLinkStatus) {
                        // A link answer that says the device is linked answers a link question
                        // that gave up waiting, not this request.
                        if (buf[cmd::kPayloadOffset] == cmd::kLinkOnline) {
                            ClaimOwed(buf, received);
                            continue;
                        }
                        if (wireless) {
                            std::memcpy(answer, buf, cmd::kReportSize);
                            asked.got = n;
                            asked.haveReport = true;
                            asked.result = cmd::kResultOffline;
                            return asked;
                        }
                    } else if (fencePending && Fits(buf, received, fenceSent, true)) {
                        // Every reply owed before the fence has come, or never will.
                        fencePending = false;
                        m_owed.clear();
                        continue;
                    } else if (fencePending && ClaimOwed(buf, received)) {
                        continue;
                    } else if (got3 == sent.opcode &&
                               (quiet || sent.opcode == cmd::kOpLinkStatus ||
                                // While an earlier request of this opcode is owed, the answer
                                // must fit by what the device echoes; otherwise the opcode is
                                // enough, as it always was.
                                Fits(buf, received, sent, !OwedLike(sent)))) {
                        if (received < needed && received > cmd::kOpcodeByte &&
                            buf[cmd::kIdByte] == out[cmd::kIdByte]) {
                            // The answer to this request, but cut short: no reply, and no
                            // waiting for another.
                            shortReply = true;
                            asked.result = cmd::kResultNoReply;
                            break;
                        }
                        if (received >= needed) {
                            if (!OwedLike(sent)) {
                                LearnEcho(buf, received, sent);
                            }
                            std::memcpy(answer, buf, cmd::kReportSize);
                            asked.got = n;
                            asked.haveReport = true;
                            asked.matched = true;
                            asked.result = cmd::kResultOk;
                            break;
                        }
                    } else if (ClaimOwed(buf, received)) {
                        continue;
                    }
                    // A report that answers nothing this exchange asked (a notification, a
                    // stale report of an unknown request): it uses up this read.
                    std::memcpy(answer, buf, cmd::kReportSize);
                    asked.got = n;
                    asked.haveReport = true;
                    asked.result = cmd::kResultOk;
                    break;
                }
            }
            // Two reports that answer something else are no answer to this request.
            if (asked.result == cmd::kResultOk && !asked.matched) {
                asked.result = cmd::kResultNoReply;
            }
            if (fencePending) {
                owe(fenceSent);
            }
            if (!asked.matched && !shortReply) {
                owe(sent);
            }
            // The device let the action's time pass without answering this request.
            if (action != nullptr && timedOut && !asked.matched) {
                action->silent = true;
            }
            return asked;
        };

        // A late reply could be taken for this request's answer: a fence goes first.
        BYTE fence[cmd::kReportSize];
        const bool fenced = !quiet && opcode != cmd::kOpLinkStatus && OwedLike(OwedOf(send)) &&
                            MakeFence(OwedOf(send), fence);
        if (fenced && core::DebugEnabled()) {
            char line[80];
            std::snprintf(line, sizeof line, "reply owed: 0x%02x asked first\n",
                          fence[cmd::kOpcodeByte]);
            core::OutputDebugString(std::string_view(line));
        }
        const Asked outcome = ask(send, fenced ? fence : nullptr, in);
        result = outcome.result;
        matched = outcome.matched;
        haveReport = outcome.haveReport;
        got = outcome.got;
        if (result == cmd::kResultNotSent) {
            return result;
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

CHidCommandChannel::Owed CHidCommandChannel::OwedOf(const BYTE* report) {
    Owed o;
    o.opcode = report[cmd::kOpcodeByte];
    o.length = report[cmd::kLengthByte];
    o.offset = static_cast<WORD>(report[cmd::kOffsetByte] | (report[cmd::kOffsetByte + 1] << 8));
    return o;
}

bool CHidCommandChannel::Fits(const BYTE* report, DWORD received, const Owed& request,
                              bool unknownFits) const {
    if (report[cmd::kOpcodeByte] != request.opcode) {
        return false;
    }
    const Owed echoed = OwedOf(report);
    // Zeros in both tell nothing: a device that echoes may still refuse a request without.
    if (echoed.length == 0 && echoed.offset == 0) {
        return true;
    }
    // A byte the report did not carry tells nothing either; one the device is not known to
    // echo fits when it is the request's.
    auto field = [unknownFits](Echo echo, bool carried, unsigned value, unsigned asked) {
        if (!carried || echo == Echo::No || (echo == Echo::Unknown && unknownFits)) {
            return true;
        }
        return value == asked;
    };
    return field(m_echoLength, received > cmd::kLengthByte, echoed.length, request.length) &&
           field(m_echoOffset, received > cmd::kOffsetByte + 1, echoed.offset, request.offset);
}

void CHidCommandChannel::LearnEcho(const BYTE* report, DWORD received, const Owed& request) {
    const Owed echoed = OwedOf(report);
    if (m_echoLength == Echo::Unknown && request.length != 0 && received > cmd::kLengthByte) {
        m_echoLength = echoed.length == request.length ? Echo::Yes : Echo::No;
    }
    if (m_echoOffset == Echo::Unknown && request.offset != 0 && received > cmd::kOffsetByte + 1) {
        m_echoOffset = echoed.offset == request.offset ? Echo::Yes : Echo::No;
    }
}

bool CHidCommandChannel::ClaimOwed(const BYTE* report, DWORD received) {
    for (auto it = m_owed.begin(); it != m_owed.end(); ++it) {
        if (Fits(report, received, *it, false)) {
            m_owed.erase(it);
            return true;
        }
    }
    return false;
}

bool CHidCommandChannel::OwedLike(const Owed& request) const {
    // Even a device that echoes may answer without (a refusal), so any owed reply of the same
    // opcode could be taken for this one's.
    return std::any_of(m_owed.begin(), m_owed.end(),
                       [&](const Owed& o) { return o.opcode == request.opcode; });
}

void CHidCommandChannel::PassOverLateReplies(CHidDevice& hid) {
    const Clock::time_point now = Clock::now();
    if (const std::uint64_t open = hid.OpenSerial(); open != m_owedOpen) {
        // A new open: nothing is owed to it, and what answers on it is learned anew (another
        // device of the model may answer another way).
        m_owed.clear();
        m_passOverUntil = {};
        m_owedOpen = open;
        m_echoLength = m_echoOffset = Echo::Unknown;
        return;
    }
    while (!m_owed.empty() && now - m_owed.front().since > kLateReplyHorizon) {
        m_owed.pop_front();
    }
    if (m_owed.empty() && now >= m_passOverUntil) {
        return;
    }
    // Nothing waiting before the request is written can answer it.
    BYTE stale[cmd::kReportSize];
    DWORD received = 0;
    for (std::size_t i = 0;
         i < kMaxOwed && hid.ReadReport(stale, sizeof stale, nullptr, 0, &received); ++i) {
        ClaimOwed(stale, received);
    }
}

bool CHidCommandChannel::MakeFence(const Owed& request, BYTE* fence) const {
    // Requests every device answers from what it holds, changing nothing: the first chunk of the
    // device information, then the power record.
    const Owed candidates[] = {
        {cmd::kOpReadDeviceInfo,
         static_cast<BYTE>(std::min<std::size_t>(m_nChunkSize.load(), DeviceInfoBlock::kSize)),
         0,
         {}},
        {cmd::kOpReadPowerStatus, static_cast<BYTE>(sizeof(DevicePowerInfo)), 0, {}},
    };
    for (const Owed& c : candidates) {
        if (c.opcode == request.opcode || OwedLike(c)) {
            continue;
        }
        CommandReport r = CommandReport::Request(c.opcode);
        r.Frame(c.length, c.offset);
        std::memcpy(fence, r.bytes, cmd::kReportSize);
        return true;
    }
    return false;
}

bool CHidCommandChannel::EnterQuestion() {
    std::lock_guard<std::mutex> lock(m_preemptMutex);
    if (m_nPreempts > 0) {
        return false;
    }
    ++m_nQuestionsWaiting;
    return true;
}

void CHidCommandChannel::LeaveQuestion() {
    std::lock_guard<std::mutex> lock(m_preemptMutex);
    --m_nQuestionsWaiting;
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
    ++channel_->m_nPreempts;
    // Only a question that is waiting needs to be told.
    if (channel_->m_nQuestionsWaiting > 0 && !channel_->m_bPreemptSignalled) {
        channel_->m_preemptEvent.Set();
        channel_->m_bPreemptSignalled = true;
    }
}

CHidCommandChannel::Preempt::~Preempt() {
    if (channel_ == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(channel_->m_preemptMutex);
    if (--channel_->m_nPreempts == 0 && channel_->m_bPreemptSignalled) {
        channel_->m_preemptEvent.Reset();
        channel_->m_bPreemptSignalled = false;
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
