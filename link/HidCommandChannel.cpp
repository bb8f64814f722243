#include "link/HidCommandChannel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "link/CommandExchange.h"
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

// One line of 32 bytes.
std::string DumpLine(const BYTE* b) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "%02x %02x %02x %02x   %02x %02x %02x %02x   %02x %02x %02x %02x   %02x %02x "
                  "%02x %02x  %02x %02x %02x %02x  %02x %02x %02x %02x  %02x %02x %02x %02x  "
                  "%02x %02x %02x %02x\n",
                  b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12],
                  b[13], b[14], b[15], b[16], b[17], b[18], b[19], b[20], b[21], b[22], b[23],
                  b[24], b[25], b[26], b[27], b[28], b[29], b[30], b[31]);
    return line;
}

// The report in two lines of 32 bytes under a heading, written at once: the dumps of two
// channels' threads never mix their lines.
void Dump(const char* heading, const BYTE* report) {
    if (!core::DebugEnabled()) {
        return;
    }
    core::OutputDebugString(std::string_view(heading + DumpLine(report) + DumpLine(report + 32)));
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

namespace {

// The channel's HID interface as the I/O of one exchange: a write waits at most its time-out and
// what is left until writeEnd, a question's reads are interrupted by the give-way event.
class HidExchangeIo final : public cmd::ExchangeIo {
public:
    HidExchangeIo(CHidDevice& hid, DWORD writeTimeoutMs, TimePoint writeEnd, core::Event* interrupt,
                  const CHidCommandChannel::ClockSource& clock)
        : hid_(hid),
          writeTimeoutMs_(writeTimeoutMs),
          writeEnd_(writeEnd),
          interrupt_(interrupt),
          clock_(clock) {}

    TimePoint Now() override { return clock_ ? clock_() : std::chrono::steady_clock::now(); }
    bool Write(const BYTE* report) override {
        return hid_.WriteReport(report, cmd::kReportSize, nullptr,
                                std::min(writeTimeoutMs_, MsUntil(writeEnd_)));
    }
    Read ReadUntil(BYTE* report, DWORD* bytesRead, DWORD* received, TimePoint deadline) override {
        if (hid_.ReadReport(report, cmd::kReportSize, bytesRead, MsUntil(deadline), received,
                            interrupt_)) {
            return Read::Report;
        }
        if (interrupt_ != nullptr && interrupt_->IsSet()) {
            return Read::Interrupted;
        }
        return Read::TimedOut;
    }
    bool Poll(BYTE* report, DWORD* received) override {
        // Reports are read before every request: where none waits, a look costs no system call.
        return hid_.InputWaiting() &&
               hid_.ReadReport(report, cmd::kReportSize, nullptr, 0, received) != FALSE;
    }

private:
    // Milliseconds until t, rounded up (0 once it has passed).
    DWORD MsUntil(TimePoint t) {
        if (t == TimePoint::max()) {
            return INFINITE;
        }
        const auto rest = t - Now();
        if (rest <= TimePoint::duration::zero()) {
            return 0;
        }
        return static_cast<DWORD>(std::min<long long>(
            std::chrono::ceil<std::chrono::milliseconds>(rest).count(), INFINITE - 1));
    }

    CHidDevice& hid_;
    DWORD writeTimeoutMs_;
    TimePoint writeEnd_;
    core::Event* interrupt_;
    const CHidCommandChannel::ClockSource& clock_;
};

}  // namespace

int CHidCommandChannel::Exchange(const BYTE* request, int requestLength, BYTE* reply,
                                 int replyLength, int* bytesRead, bool quiet, bool mustSend,
                                 bool* written) {
    BusyScope busy(m_bBusy);
    if (bytesRead) {
        *bytesRead = 0;
    }
    if (written) {
        *written = false;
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
    const Operation::Clock::time_point began = Now();
    struct Charge {
        const CHidCommandChannel* channel;
        Operation::Usage* action;
        Operation::Clock::time_point began;
        ~Charge() {
            if (action != nullptr) {
                action->spent += channel->Now() - began;
            }
        }
    } charge{this, action, began};
    const Timeouts timeouts = GetTimeouts();

    cmd::ExchangeOutcome outcome;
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
        cmd::ReplyMatcher& matcher = MatcherOf(hid, wireless);
        // Within an action whose device already let a command go unanswered, or that has waited
        // its time on this channel, the rest fail at once: the device is not asked again until
        // the next action (the end of a sequence aside).
        cmd::ActionLimit limit;
        if (action != nullptr) {
            limit.end = began + (cmd::ActionBudget(timeouts, wireless) - action->spent);
            limit.silent = action->silent;
        }
        const bool spent = limit.silent || Now() >= limit.end;
        if (spent && !mustSend) {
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

        const cmd::ExchangeSettings settings = cmd::SettingsFor(timeouts, wireless, opcode, quiet);
        const DWORD writeMs = !wireless ? timeouts.wired
                              : quiet   ? timeouts.receiverShort
                                        : timeouts.receiver;
        HidExchangeIo hidIo(hid, writeMs, spent ? cmd::ExchangeIo::TimePoint::max() : limit.end,
                            background != nullptr ? &m_preemptEvent : nullptr, m_clock);
        outcome = cmd::RunWithin(matcher, hidIo, send, settings, limit, mustSend);
        if (written) {
            *written = outcome.written;
        }
        if (outcome.gaveWay) {
            giveWay();
        }
        // The device let the action's time pass without answering.
        if (action != nullptr && outcome.silent) {
            action->silent = true;
        }
        if (core::DebugEnabled() && (outcome.fenced || outcome.waited || outcome.cut)) {
            core::OutputDebugString(
                std::string_view(outcome.fenced ? "reply owed: a read asked first\n"
                                 : outcome.cut  ? "reply owed: asked in other pieces\n"
                                                : "reply owed: waited for it before asking\n"));
        }
        if (outcome.result == cmd::kResultNotSent) {
            return outcome.result;
        }
    }

    if (!quiet) {
        Dump("返回:\n", outcome.report);
    }
    const bool answered = outcome.result == cmd::kResultOk || outcome.result == cmd::kResultOffline;
    if (answered) {
        if (reply && replyLength > 0) {
            std::memcpy(reply, outcome.report,
                        std::min<std::size_t>(replyLength, cmd::kReportSize));
        }
        if (bytesRead) {
            *bytesRead = static_cast<int>(std::min<DWORD>(outcome.bytesRead, cmd::kReportSize));
        }
    }
    if (!quiet && answered && outcome.report[cmd::kOpcodeByte] == cmd::kOpLinkStatus) {
        const bool online = outcome.result == cmd::kResultOk &&
                            outcome.report[cmd::kPayloadOffset] == cmd::kLinkOnline;
        m_bLinkOnline = online;
        if (!online) {
            ++m_linkLosses;
        }
    }
    return outcome.result;
}

void CHidCommandChannel::SetClock(ClockSource now) {
    CSingleLock io(&m_ioLock);
    m_clock = std::move(now);
}

std::chrono::steady_clock::time_point CHidCommandChannel::Now() const {
    return m_clock ? m_clock() : std::chrono::steady_clock::now();
}

std::chrono::milliseconds CHidCommandChannel::LateReplyWindow() const {
    return cmd::LateWindow(GetTimeouts(), m_bWireless != 0);
}

void CHidCommandChannel::CloseInterface(bool receiver, Closing why) {
    CSingleLock io(&m_ioLock);
    CHidDevice& hid = receiver ? m_receiverHid : m_wiredHid;
    if (hid.IsOpen()) {
        cmd::ReplyMatcher& matcher = MatcherOf(hid, receiver);
        if (why == Closing::Gone) {
            matcher.DeviceGone();
        } else {
            HidExchangeIo hidIo(hid, 0, HidExchangeIo::TimePoint::max(), nullptr, m_clock);
            cmd::PassOverWaiting(matcher, hidIo);
        }
    }
    hid.Close();
}

void CHidCommandChannel::DeviceRemoved() {
    m_sequence.DeviceGone();
}

cmd::ReplyMatcher& CHidCommandChannel::MatcherOf(CHidDevice& hid, bool receiver) {
    Replies& r = receiver ? m_receiverReplies : m_wiredReplies;
    if (const std::uint64_t open = hid.OpenSerial(); open != r.open) {
        r.open = open;
        if (r.path != hid.m_szDevicePath) {
            // Another device: what the last one owed and taught says nothing about this one.
            r.matcher.Forget();
            r.path = hid.m_szDevicePath;
        }
    }
    return r.matcher;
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

CHidCommandChannel::Timeouts CHidCommandChannel::GetTimeouts() const {
    Timeouts t;
    t.wired = m_wiredTimeoutMs.load();
    t.receiver = m_receiverTimeoutMs.load();
    t.receiverShort = m_receiverShortTimeoutMs.load();
    return t;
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
    return cmd::ActionBudget(GetTimeouts(), m_bWireless != 0);
}

bool CHidCommandChannel::ActionSpent() {
    const Operation::Usage* action = ActionUsage();
    return action != nullptr && (action->silent || action->spent >= ActionBudget());
}

int CHidCommandChannel::ExchangeLocked(OpLock lock, const CommandReport& request,
                                       CommandReport& reply, bool quiet, bool mustSend,
                                       bool* written) {
    CCriticalSection* cs = lock == OpLock::Command  ? &m_commandLock
                           : lock == OpLock::Stream ? &m_streamLock
                                                    : nullptr;
    // The wait for the operation's lock already makes a periodic question in flight give way.
    std::optional<Preempt> preempt;
    if (!quiet && t_background == nullptr) {
        preempt.emplace(this);
    }
    CSingleLock guard(cs);
    return Exchange(request.bytes, cmd::kReportSize, reply.bytes, cmd::kReportSize, nullptr, quiet,
                    mustSend, written);
}
