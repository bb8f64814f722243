// A keyboard (and its receiver) in simulated time, and the command channel as the program runs it
// over that keyboard: the model behind reply_matcher_model_test.cpp.
//
// The keyboard answers each request as its schedule says: at once, late, never, refused, or cut
// short; it puts the request's length and offset back in its answers or sends zeros there, answers
// in order or lets replies overtake each other, and now and then sends a stale answer with zeros
// where it would put the request back. Every answer carries, in its payload, bytes that say which
// request it answers (Mark), so the test knows what the channel can only infer. The receiver
// answers link queries itself, and every request while it has lost the keyboard, its answers on
// their way for a few milliseconds or, as a schedule draws it, up to several hundred (a receiver
// polled slowly, a host slow to hand its report up); it may lose the keyboard (between two
// requests, or for a moment while nothing is asked), which drops the replies on their way. The
// host may be held up between a look at what is waiting and what it does next, so that the time
// it reads then is later than the look. A schedule may also be written
// out by hand (Script, WordsOnTheirWay, and the channel's steps one by one). The model also keeps
// what the checks need: whether the keyboard is inside a sequence, which reports came before a
// request was written and were left unread, and when the host read the receiver's word of a loss.
//
// ModelChannel is the channel's exchange over that I/O with the channel's own pieces: the reply
// matcher, the exchange's steps with an action's limit (cmd::RunWithin), the settings of each link
// (cmd::SettingsFor, the real time-outs) and the sequence rule (cmd::CommandSequence); besides them
// only the receiver's link gate and the chunking of an operation, as the channel has them.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "link/CommandExchange.h"
#include "link/CommandReport.h"
#include "link/CommandSequence.h"
#include "link/ReplyMatcher.h"

namespace replymodel {

using cmd::ReplyMatcher;
using Shape = ReplyMatcher::Shape;
using TimePoint = ReplyMatcher::TimePoint;
using Duration = std::chrono::steady_clock::duration;
using std::chrono::milliseconds;

// The byte at address a of the answer to request id: never 0, so a byte that did not come shows.
inline BYTE Mark(std::uint64_t id, int address) {
    const std::uint64_t h = (id * 0x9E3779B97F4A7C15ull) ^
                            (static_cast<std::uint64_t>(address) * 0xC2B2AE3D27D4EB4Full);
    return static_cast<BYTE>(1 + (h >> 29) % 255);
}

// Whether every report written and read is printed (REPLY_MODEL_READS).
inline bool TraceReads() {
    static const bool trace = std::getenv("REPLY_MODEL_READS") != nullptr;
    return trace;
}

// A schedule whose simulated time ran past its bound, or whose reads did not stop: a wait that
// never gives up.
struct Overrun : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline bool ReadsOnly(BYTE op) {
    switch (op) {
        case cmd::kOpReadDeviceInfo:
        case cmd::kOpReadConfig:
        case cmd::kOpReadLayoutTable:
        case cmd::kOpReadKeyAssignments:
        case cmd::kOpReadKeyColors:
        case cmd::kOpReadMacros:
        case cmd::kOpReadPowerStatus:
        case cmd::kOpReadLedIndexTable:
        case cmd::kOpQueryLightEnabled:
            return true;
        default:
            return false;
    }
}

struct Kind {
    const char* name;
    bool inOrder;
    std::function<bool(BYTE)> echoes;
};

enum class Fate { Answered, Late, Lost, Refused, Short };

// One request the keyboard (or its receiver) received.
struct Sent {
    std::uint64_t id = 0;
    Shape shape;
    TimePoint written;
    Fate fate = Fate::Answered;
    TimePoint due;       // when its reply reaches the host (none when lost)
    DWORD bytes = 64;    // of its reply that come
    bool zeros = false;  // its reply carries zeros where the request would be put back
    bool fromReceiver = false;
    bool outOfReach = false;  // answered by the receiver: the keyboard was out of reach
    TimePoint settled = TimePoint::max();      // when its reply was read, if ever
    TimePoint exchangeEnd = TimePoint::max();  // when the exchange that wrote it ended
    bool dropped = false;  // its reply never came: the interface was closed, or the device gone
    bool droppedByLink = false;     // ... because the receiver lost the keyboard
    std::uint64_t step = 0;         // of the model, when it was written
    std::uint64_t droppedStep = 0;  // ... when its reply was dropped
    int action = -1;                // the action that wrote it
};

// A report the host read.
struct Answer {
    std::uint64_t id = 0;  // 0: a stale report, or the receiver's link report
    DWORD bytes = 0;
    BYTE opcode = 0;
    bool ok = false;
    bool link = false;
    bool offline = false;
};

struct Rates {
    double late = 0;
    double lost = 0;
    double refused = 0;
    double shortReply = 0;
    double stale = 0;     // a stale answer arrives before an action
    double question = 0;  // the power question gives way to what comes next
    double reopen = 0;    // the interface is closed and opened again (a switch away and back)
    double removal = 0;   // the keyboard is pulled and plugged again
    double offline = 0;   // the receiver loses its keyboard (and finds it again)
    // The keyboard is out of reach for a moment while nothing is asked, and the receiver's word
    // that it is comes unread, after the keyboard is back.
    double blink = 0;
    double idleStale = 0;  // a stale answer comes while nothing is asked
    double midAction = 0;  // the receiver loses the keyboard in the middle of an action
};

// The keyboard in simulated time, as the I/O of the exchanges.
class DeviceModel final : public cmd::ExchangeIo {
public:
    DeviceModel(const Kind& kind, bool receiver, std::mt19937& random, const Rates& rates,
                milliseconds lateFrom, milliseconds lateTo)
        : kind_(kind),
          receiver_(receiver),
          random_(random),
          rates_(rates),
          lateFrom_(lateFrom),
          lateTo_(lateTo) {}

    TimePoint Now() override { return now_; }
    bool Write(const BYTE* report) override {
        if (loseAfter_ == 0) {
            loseAfter_ = -1;
            SetOffline(true);
        }
        // Every report already waiting was read before a request is written (a fence, the
        // request and its pieces go in the same instant as the answer read before them), but for
        // those that came while the host was held up after its last look.
        if (!queue_.empty() && queue_.begin()->first.first < std::min(now_, heldUpFrom_)) {
            leftWaiting_.push_back(now_);
        }
        Sent s;
        s.id = sent_.size() + 1;
        s.shape = Shape::Of(report);
        s.written = now_;
        s.step = ++step_;
        s.action = action_;
        writes_.push_back(s.id);
        Reply reply{};
        reply.id = s.id;
        reply.bytes[cmd::kIdByte] = cmd::kReportId;
        if (receiver_ && (offline_ || s.shape.opcode == cmd::kOpLinkStatus)) {
            // The receiver answers itself, at once: the link state.
            s.fromReceiver = true;
            s.outOfReach = offline_;
            s.zeros = true;
            s.fate = Pick() < rates_.lost ? Fate::Lost : Fate::Answered;
            reply.bytes[cmd::kOpcodeByte] = cmd::kOpLinkStatus;
            reply.bytes[cmd::kPayloadOffset] = offline_ ? 0 : cmd::kLinkOnline;
            reply.link = true;
            // On its way for a few milliseconds: the host polls the receiver's endpoint.
            s.due = now_ + (wordsOnTheirWay_ ? *wordsOnTheirWay_
                                             : Delay(0, static_cast<int>(wordsUpTo_.count())));
        } else {
            std::optional<Scripted> scripted;
            if (!script_.empty()) {
                scripted = script_.front();
                script_.erase(script_.begin());
            }
            const double p = scripted ? 1.0 : Pick();
            double edge = rates_.lost;
            s.fate = scripted                          ? scripted->fate
                     : p < edge                        ? Fate::Lost
                     : p < (edge += rates_.late)       ? Fate::Late
                     : p < (edge += rates_.refused)    ? Fate::Refused
                     : p < (edge += rates_.shortReply) ? Fate::Short
                                                       : Fate::Answered;
            const bool echoes = kind_.echoes(s.shape.opcode);
            // A refusal of a write carries no request; one of a read is the answer refused.
            s.zeros = !echoes || (s.fate == Fate::Refused && !ReadsOnly(s.shape.opcode));
            BYTE* r = reply.bytes.data();
            r[cmd::kOpcodeByte] = s.shape.opcode;
            if (!s.zeros) {
                r[cmd::kLengthByte] = s.shape.length;
                r[cmd::kOffsetByte] = static_cast<BYTE>(s.shape.offset & 0xFF);
                r[cmd::kOffsetByte + 1] = static_cast<BYTE>(s.shape.offset >> 8);
            }
            r[cmd::kStatusByte] = s.fate == Fate::Refused ? cmd::kStatusError : 0;
            if (s.fate != Fate::Refused) {
                const int n = std::max<int>(1, s.shape.length);
                for (int b = 0; b < n && b < static_cast<int>(cmd::kMaxPayload); ++b) {
                    r[cmd::kPayloadOffset + b] = Mark(s.id, s.shape.offset + b);
                }
            }
            if (s.fate == Fate::Short) {
                s.bytes = static_cast<DWORD>(Delay(1, 63).count());
            }
            const milliseconds delay =
                scripted ? scripted->delay
                : s.fate == Fate::Late
                    ? Delay(static_cast<int>(lateFrom_.count()), static_cast<int>(lateTo_.count()))
                    : Delay(0, 20);
            s.due = now_ + delay;
            // A keyboard that answers in order holds each reply back behind the one before.
            if (kind_.inOrder && s.fate != Fate::Lost) {
                s.due = std::max(s.due, lastDue_);
                lastDue_ = s.due;
            }
        }
        reply.received = s.bytes;
        if (TraceReads()) {
            std::printf("          wrote %llu (opcode %d, %d at %d) at %.3f\n",
                        static_cast<unsigned long long>(s.id), s.shape.opcode, s.shape.length,
                        s.shape.offset,
                        std::chrono::duration<double>(now_ - (TimePoint{} + std::chrono::hours(1)))
                            .count());
        }
        if (s.fate != Fate::Lost) {
            queue_.emplace(std::make_pair(s.due, order_++), reply);
        }
        if (!s.fromReceiver && s.fate != Fate::Refused &&
            s.shape.opcode == cmd::kOpBeginTransaction) {
            // The keyboard begins a sequence (whether or not its answer comes). Every 0x02 that
            // reaches it is taken to end it (one it refuses is the keyboard's to answer for).
            if (sequenceOpen_ && !endUnseen_) {
                beginsIntoOpen_.push_back(now_);
            }
            sequenceOpen_ = true;
            sequenceOpenedBy_ = action_;
            endUnseen_ = false;
        }
        if (!s.fromReceiver && s.shape.opcode == cmd::kOpEndTransaction) {
            sequenceOpen_ = false;
            endUnseen_ = false;
        }
        if (!s.fromReceiver && loseAfter_ > 0) {
            --loseAfter_;
        }
        sent_.push_back(s);
        return true;
    }
    Read ReadUntil(BYTE* report, DWORD* bytesRead, DWORD* received, TimePoint deadline) override {
        const TimePoint next = queue_.empty() ? TimePoint::max() : queue_.begin()->first.first;
        if (next >= now_) {
            // It waits from now on: nothing before it is left (a report that came while the host
            // was held up is read as it catches up).
            heldUpFrom_ = TimePoint::max();
        }
        if (++reads_ > kMaxReads) {
            throw Overrun("more than " + std::to_string(kMaxReads) + " reads in one schedule");
        }
        if (std::min({next, deadline, interruptAt_}) > limit_) {
            throw Overrun("a read waits past the schedule's bound of simulated time");
        }
        if (next <= deadline && next <= interruptAt_) {
            now_ = std::max(now_, next);
            Take(report, bytesRead, received);
            return Read::Report;
        }
        if (interruptAt_ <= deadline) {
            now_ = std::max(now_, interruptAt_);
            return Read::Interrupted;
        }
        now_ = std::max(now_, deadline);
        return Read::TimedOut;
    }
    bool Poll(BYTE* report, DWORD* received) override {
        heldUpFrom_ = TimePoint::max();
        if (queue_.empty() || queue_.begin()->first.first > now_) {
            if (hostDelayRate_ > 0 && Pick() < hostDelayRate_) {
                // Held up after the look: what it reads of the time next is later.
                heldUpFrom_ = now_;
                const milliseconds d = Delay(1, static_cast<int>(hostDelayUpTo_.count()));
                now_ += d;
                heldUp_ += d;
            }
            return false;
        }
        Take(report, nullptr, received);
        return true;
    }

    // ---- the schedule's side ----
    void Pass(Duration d) { now_ += d; }
    // No read may wait past limit.
    void SetLimit(TimePoint limit) { limit_ = limit; }
    // The interface closed for d: what comes meanwhile is gone.
    void Reopen(Duration d) {
        now_ += d;
        while (!queue_.empty() && queue_.begin()->first.first < now_) {
            Drop(queue_.begin());
        }
    }
    // The keyboard pulled: nothing it owed comes any more.
    void Remove() {
        while (!queue_.empty()) {
            Drop(queue_.begin());
        }
        echoShown_.fill(false);
        lastDue_ = TimePoint{};
        sequenceOpen_ = false;
        removals_.push_back({++step_, sent_.size()});
    }
    // The receiver loses its keyboard (what the keyboard had on its way is lost) or finds it.
    void SetOffline(bool offline) {
        if (offline && !offline_) {
            for (auto it = queue_.begin(); it != queue_.end();) {
                auto next = std::next(it);
                if (!it->second.link) {
                    Drop(it, true);
                }
                it = next;
            }
            lastDue_ = TimePoint{};
        }
        offline_ = offline;
    }
    // The keyboard out of reach for a moment and back: what it had on its way is lost, and the
    // receiver's word that it was out of reach, sent for a request whose asker stopped waiting,
    // comes at due.
    void Blink(TimePoint due) {
        SetOffline(true);
        SetOffline(false);
        Reply reply{};
        reply.bytes[cmd::kIdByte] = cmd::kReportId;
        reply.bytes[cmd::kOpcodeByte] = cmd::kOpLinkStatus;
        reply.link = true;
        queue_.emplace(std::make_pair(due, order_++), reply);
        staleLinks_.push_back(due);
    }
    bool Offline() const { return offline_; }
    // The receiver loses the keyboard once n more requests reached it: the last of them is
    // still answered, what is written after it is not.
    void LoseLinkAfter(int n) { loseAfter_ = n; }
    // A stale answer of an opcode the keyboard puts back, with zeros there, comes within d; only
    // for an opcode whose answers the host has already read put back (before that, no rule can
    // tell it from the answer of a keyboard that puts nothing back).
    bool SendStale(BYTE opcode, milliseconds within) {
        return SendStaleAt(opcode,
                           [&] { return now_ + Delay(0, static_cast<int>(within.count())); });
    }
    // The same, coming at the time due() says.
    template <typename Due>
    bool SendStaleAt(BYTE opcode, Due due) {
        if (!kind_.echoes(opcode) || !echoShown_[opcode] || (receiver_ && offline_)) {
            return false;
        }
        Reply reply{};
        reply.bytes[cmd::kIdByte] = cmd::kReportId;
        reply.bytes[cmd::kOpcodeByte] = opcode;
        reply.received = cmd::kReportSize;
        const TimePoint at = due();
        queue_.emplace(std::make_pair(at, order_++), reply);
        stales_.push_back(at);
        return true;
    }
    void InterruptAt(TimePoint t) { interruptAt_ = t; }
    // A schedule written out by hand: the fates of the keyboard's next replies, in order, and how
    // long after it is sent each comes, in place of drawn ones; and how long the receiver's own
    // answers are on their way from now on.
    struct Scripted {
        Fate fate;
        milliseconds delay;
    };
    void Script(std::vector<Scripted> replies) { script_ = std::move(replies); }
    void WordsOnTheirWay(milliseconds d) { wordsOnTheirWay_ = d; }
    // Otherwise each of them is on its way for up to d, drawn.
    void WordsUpTo(milliseconds d) { wordsUpTo_ = d; }
    // After a look that found nothing waiting, the host is held up with the chance rate, for up
    // to d.
    void HostHeldUp(double rate, milliseconds d) {
        hostDelayRate_ = rate;
        hostDelayUpTo_ = d;
    }
    // How long the host was held up in all.
    Duration HeldUp() const { return heldUp_; }
    // The earliest a reply to a request written now could come (a keyboard that answers in order
    // holds it behind the replies before it).
    TimePoint EarliestAnswer() const { return kind_.inOrder ? std::max(now_, lastDue_) : now_; }
    void SetAction(int action) { action_ = action; }
    std::vector<std::uint64_t> TakeWrites() { return std::exchange(writes_, {}); }
    std::vector<Sent>& Requests() { return sent_; }
    const std::vector<TimePoint>& Stales() const { return stales_; }
    const std::vector<TimePoint>& StaleLinks() const { return staleLinks_; }
    // When a request was written while a report that had come before it was left unread.
    const std::vector<TimePoint>& LeftWaiting() const { return leftWaiting_; }
    // When the keyboard was removed, and how many requests had been written by then.
    struct Removal {
        std::uint64_t step;
        std::uint64_t written;  // requests written before it
    };
    const std::vector<Removal>& Removals() const { return removals_; }
    // Counts what the model did (writes, reads, drops, removals), to order them where the
    // simulated time is the same.
    std::uint64_t Step() const { return step_; }
    // The keyboard's own sequence: whether one is open, the action whose 0x01 began it, and when
    // a 0x01 came while one was open.
    bool SequenceOpen() const { return sequenceOpen_; }
    // The channel cannot know that the keyboard is left in its sequence: a 0x02 reached only the
    // receiver, out of reach, and its exchange (its action's time spent) stopped reading before
    // the receiver's word of it came; or a 0x01 reached the keyboard but took the receiver's
    // older word that it was out of reach for its answer.
    void EndUnseen() { endUnseen_ = sequenceOpen_; }
    bool SequenceLeftUnseen() const { return endUnseen_; }
    int SequenceOpenedBy() const { return sequenceOpenedBy_; }
    const std::vector<TimePoint>& BeginsIntoOpen() const { return beginsIntoOpen_; }
    // When replies were dropped (closed interface, device gone, link lost).
    const std::vector<TimePoint>& Drops() const { return drops_; }
    const Answer& LastRead() const { return last_; }
    milliseconds Delay(int low, int high) {
        return milliseconds(std::uniform_int_distribution<int>(low, high)(random_));
    }
    double Pick() { return std::uniform_real_distribution<double>(0, 1)(random_); }

private:
    struct Reply {
        std::array<BYTE, cmd::kReportSize> bytes{};
        DWORD received = cmd::kReportSize;
        std::uint64_t id = 0;
        bool link = false;
    };
    using Queue = std::map<std::pair<TimePoint, std::uint64_t>, Reply>;

    void Drop(Queue::iterator it, bool byLink = false) {
        if (it->second.id != 0) {
            Sent& s = sent_[it->second.id - 1];
            s.dropped = true;
            s.droppedByLink = byLink;
            s.droppedStep = ++step_;
        }
        drops_.push_back(now_);
        queue_.erase(it);
    }
    void Take(BYTE* report, DWORD* bytesRead, DWORD* received) {
        const auto it = queue_.begin();
        const Reply& r = it->second;
        std::fill(report, report + cmd::kReportSize, BYTE{0});
        std::copy(r.bytes.begin(), r.bytes.begin() + r.received, report);
        if (bytesRead) {
            *bytesRead = r.received;
        }
        *received = r.received;
        last_ = Answer{};
        last_.id = r.id;
        last_.bytes = r.received;
        last_.opcode = r.bytes[cmd::kOpcodeByte];
        last_.ok = r.received > cmd::kStatusByte &&
                   r.bytes[cmd::kStatusByte] != cmd::kStatusError &&
                   r.bytes[cmd::kStatusByte] != cmd::kStatusBusy;
        last_.link = r.link;
        last_.offline = r.link && r.bytes[cmd::kPayloadOffset] != cmd::kLinkOnline;
        if (TraceReads()) {
            std::printf("          read %llu (opcode %d, %d at %d, status %d, %u bytes) at %.3f\n",
                        static_cast<unsigned long long>(r.id), r.bytes[3], r.bytes[4],
                        r.bytes[5] | (r.bytes[6] << 8), r.bytes[7], r.received,
                        std::chrono::duration<double>(now_ - (TimePoint{} + std::chrono::hours(1)))
                            .count());
        }
        if (r.id != 0) {
            Sent& s = sent_[r.id - 1];
            s.settled = now_;
            if (!s.zeros && last_.ok && s.shape.length > 0) {
                echoShown_[s.shape.opcode] = true;
            }
        }
        queue_.erase(it);
    }

    const Kind& kind_;
    bool receiver_;
    std::mt19937& random_;
    Rates rates_;
    milliseconds lateFrom_;
    milliseconds lateTo_;
    TimePoint now_ = TimePoint{} + std::chrono::hours(1);
    TimePoint lastDue_{};
    TimePoint interruptAt_ = TimePoint::max();
    bool offline_ = false;
    int action_ = -1;
    std::uint64_t order_ = 0;
    Queue queue_;  // replies on their way, by arrival
    std::vector<Sent> sent_;
    std::vector<std::uint64_t> writes_;
    std::vector<TimePoint> stales_;
    std::vector<TimePoint> drops_;
    std::vector<TimePoint> staleLinks_;
    std::vector<TimePoint> leftWaiting_;
    int loseAfter_ = -1;
    std::vector<Scripted> script_;
    std::optional<milliseconds> wordsOnTheirWay_;
    milliseconds wordsUpTo_{5};
    double hostDelayRate_ = 0;
    milliseconds hostDelayUpTo_{0};
    TimePoint heldUpFrom_ = TimePoint::max();  // the look before the host was held up
    Duration heldUp_{};
    std::vector<Removal> removals_;
    std::uint64_t step_ = 0;
    std::array<bool, 256> echoShown_{};
    Answer last_;
    bool sequenceOpen_ = false;
    bool endUnseen_ = false;
    int sequenceOpenedBy_ = -1;
    std::vector<TimePoint> beginsIntoOpen_;
    static constexpr long kMaxReads = 1000000;
    long reads_ = 0;
    TimePoint limit_ = TimePoint::max();
};

// One exchange the channel ran, as the checks see it.
struct ExchangeRecord {
    Shape shape;
    TimePoint began;
    std::uint64_t step = 0;  // the model's step when it began
    TimePoint ended;
    TimePoint firstWrite = TimePoint::max();
    milliseconds readTimeout{};
    std::vector<std::uint64_t> writes;  // the fence, the request or its pieces
    cmd::ExchangeOutcome outcome;
    Answer answer;  // the last report read (the answering one, on success)
    // Written at once, it could have been answered within its time-out.
    bool answerable = true;
    bool inOrderKnown = false;  // the matcher took the keyboard to answer in order
    Duration heldUp{};          // the host was held up during it
    bool question = false;
    bool quiet = false;
    int action = -1;
};

// The command channel over the model: the gate, the action's time, the sequence and the
// operations' chunking as CHidCommandChannel has them, around the shared exchange.
class ModelChannel {
public:
    ModelChannel(DeviceModel& device, bool receiver, cmd::ChannelTimeouts timeouts)
        : device_(device), receiver_(receiver), timeouts_(timeouts), matcher_(receiver) {}

    // ---- what the schedule does ----
    // The schedule's action index goes to what the exchanges write and to their records; inAction:
    // the program runs it as a user action (with an action's time), not as the light stream.
    void BeginAction(int index, bool inAction) {
        if (inAction) {
            action_ = Action{};
        }
        index_ = index;
        device_.SetAction(index);
    }
    void EndAction() {
        action_.reset();
        index_ = -1;
        device_.SetAction(-1);
    }
    void SetQuestion(std::optional<TimePoint> interruptAt) {
        question_ = interruptAt.has_value();
        device_.InterruptAt(interruptAt.value_or(TimePoint::max()));
    }
    void Removed() {
        matcher_.DeviceGone();
        sequence_.DeviceGone();
        linkOnline_ = false;
    }
    // The interface closed (and opened again): what already came is read first.
    void Closing() { cmd::PassOverWaiting(matcher_, device_); }
    const std::vector<ExchangeRecord>& Records() const { return records_; }
    // How many 0x02 the link kept from the keyboard: refused at the receiver's gate, or answered
    // by the receiver for its keyboard out of reach.
    int EndsKept() const { return endsKept_; }
    bool GaveWay() const { return gaveWay_; }
    void ClearGaveWay() { gaveWay_ = false; }
    ReplyMatcher& Matcher() { return matcher_; }

    // ---- the operations, as the program calls them ----
    bool QueryLinkStatus() {
        if (!receiver_) {
            return true;
        }
        CommandReport reply;
        const int result = Exchange(SimpleRequest(cmd::kOpLinkStatus), reply, false);
        return result == cmd::kResultOk && reply.Status() != cmd::kStatusError &&
               reply.Status() != cmd::kStatusBusy && reply.Payload()[0] == cmd::kLinkOnline;
    }
    int Begin() {
        const cmd::CommandSequence::Owner owner = 1;
        if (sequence_.EndOwedBefore(owner)) {
            EndSequence();
        }
        bool written = false;
        const int result = RunSimple(cmd::kOpBeginTransaction, false, &written);
        if (sequence_.Began(owner, written, result)) {
            EndSequence();
        }
        return result;
    }
    int End() {
        const bool spent = action_ && (action_->silent || action_->spent >= Budget());
        if (sequence_.MustEnd() || !spent) {
            device_.Pass(milliseconds(10));
        }
        return EndSequence();
    }
    int Simple(BYTE opcode, int* answer = nullptr) {
        CommandReport reply;
        const int result = Exchange(SimpleRequest(opcode), reply, false);
        if (answer) {
            *answer = reply.Payload()[0];
        }
        return result != cmd::kResultOk ? result : Status(reply);
    }
    // A chunked read or write of total bytes from base, as RunChunked sends it.
    int Chunked(BYTE opcode, int total, int base, int chunk, bool quiet = false) {
        CommandReport request = CommandReport::Request(opcode);
        for (int pos = 0; pos < total; pos += chunk) {
            const int n = std::min(chunk, total - pos);
            BYTE data[cmd::kMaxPayload] = {};
            request.Frame(static_cast<BYTE>(n), static_cast<WORD>(base + pos),
                          ReadsOnly(opcode) ? nullptr : data);
            CommandReport reply;
            const int result = Exchange(request, reply, quiet);
            if (result != cmd::kResultOk) {
                return result;
            }
            if (Status(reply) != cmd::kResultOk) {
                return Status(reply);
            }
        }
        return cmd::kResultOk;
    }
    int ReadPower(int count, int offset) {
        CommandReport request = CommandReport::Request(cmd::kOpReadPowerStatus);
        request.Frame(static_cast<BYTE>(count), static_cast<WORD>(offset));
        CommandReport reply;
        const int result = Exchange(request, reply, false);
        return result != cmd::kResultOk ? result : Status(reply);
    }

private:
    struct Action {
        Duration spent{};
        bool silent = false;
    };

    static CommandReport SimpleRequest(BYTE opcode) {
        CommandReport r = CommandReport::Request(opcode);
        r.Frame(0, 0);
        return r;
    }
    static int Status(const CommandReport& reply) {
        return reply.Status() == cmd::kStatusError  ? cmd::kResultStatusError
               : reply.Status() == cmd::kStatusBusy ? cmd::kResultStatusBusy
                                                    : cmd::kResultOk;
    }
    Duration Budget() const { return cmd::ActionBudget(timeouts_, receiver_); }
    int RunSimple(BYTE opcode, bool mustSend, bool* written) {
        CommandReport reply;
        const int result = Exchange(SimpleRequest(opcode), reply, false, mustSend, written);
        return result != cmd::kResultOk ? result : Status(reply);
    }
    int EndSequence() {
        bool written = false;
        const int result = RunSimple(cmd::kOpEndTransaction, sequence_.MustEnd(), &written);
        sequence_.Ended(written, result);
        if (result == cmd::kResultNotSent || result == cmd::kResultOffline) {
            ++endsKept_;
        }
        return result;
    }

    int Exchange(const CommandReport& request, CommandReport& reply, bool quiet,
                 bool mustSend = false, bool* written = nullptr) {
        const BYTE opcode = request.Opcode();
        if (written) {
            *written = false;
        }
        if (receiver_ && !linkOnline_ && opcode != cmd::kOpLinkStatus) {
            return cmd::kResultNotSent;
        }
        const TimePoint began = device_.Now();
        cmd::ActionLimit limit;
        Action* action = quiet ? nullptr : (action_ ? &*action_ : nullptr);
        if (action != nullptr) {
            limit.end = began + (Budget() - action->spent);
            limit.silent = action->silent;
        }
        const cmd::ExchangeSettings settings =
            cmd::SettingsFor(timeouts_, receiver_, opcode, quiet);
        ExchangeRecord record;
        record.shape = Shape::Of(request.bytes);
        record.began = began;
        record.step = device_.Step();
        record.readTimeout = settings.readTimeout;
        record.inOrderKnown = matcher_.InOrder();
        record.question = question_ && !quiet;
        record.quiet = quiet;
        record.action = index_;
        record.answerable = device_.EarliestAnswer() <= began + settings.readTimeout;
        const Duration heldUpBefore = device_.HeldUp();
        const cmd::ExchangeOutcome out =
            cmd::RunWithin(matcher_, device_, request.bytes, settings, limit, mustSend);
        record.ended = device_.Now();
        record.heldUp = device_.HeldUp() - heldUpBefore;
        record.outcome = out;
        record.answer = device_.LastRead();
        record.writes = device_.TakeWrites();
        for (std::uint64_t id : record.writes) {
            Sent& s = device_.Requests()[id - 1];
            s.exchangeEnd = record.ended;
            record.firstWrite = std::min(record.firstWrite, s.written);
        }
        if (opcode == cmd::kOpEndTransaction && out.result != cmd::kResultOffline) {
            for (std::uint64_t id : record.writes) {
                if (device_.Requests()[id - 1].outOfReach) {
                    device_.EndUnseen();
                }
            }
        }
        if (opcode == cmd::kOpBeginTransaction && out.result == cmd::kResultOffline &&
            !record.writes.empty() && !device_.Requests()[record.writes.back() - 1].fromReceiver) {
            device_.EndUnseen();
        }
        records_.push_back(record);
        if (action != nullptr) {
            action->spent += record.ended - began;
            action->silent = action->silent || out.silent;
        }
        if (out.gaveWay) {
            gaveWay_ = true;
        }
        if (written) {
            *written = out.written;
        }
        if (out.result == cmd::kResultOk || out.result == cmd::kResultOffline) {
            std::copy(out.report, out.report + cmd::kReportSize, reply.bytes);
            if (!quiet && out.report[cmd::kOpcodeByte] == cmd::kOpLinkStatus) {
                linkOnline_ = out.result == cmd::kResultOk &&
                              out.report[cmd::kPayloadOffset] == cmd::kLinkOnline;
            }
        }
        return out.result;
    }

    DeviceModel& device_;
    bool receiver_;
    cmd::ChannelTimeouts timeouts_;
    ReplyMatcher matcher_;
    cmd::CommandSequence sequence_;
    bool linkOnline_ = false;
    bool question_ = false;
    bool gaveWay_ = false;
    int endsKept_ = 0;
    std::optional<Action> action_;
    int index_ = -1;
    std::vector<ExchangeRecord> records_;
};

}  // namespace replymodel
