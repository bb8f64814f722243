#include "link/CommandExchange.h"

#include <algorithm>
#include <cstring>

namespace cmd {

namespace {

using TimePoint = ExchangeIo::TimePoint;

// The header, the payload the request asks for and, for the two opcodes whose answer is byte 8,
// that byte: a shorter report carries no answer, however its zeros read.
DWORD Needed(const ReplyMatcher::Shape& request) {
    const std::size_t payload = std::max<std::size_t>(
        std::min<std::size_t>(request.length, kMaxPayload),
        (request.opcode == kOpLinkStatus || request.opcode == kOpQueryLightEnabled) ? 1 : 0);
    return static_cast<DWORD>(kPayloadOffset + payload);
}

// The request written (after its fence, if any) and its reply read.
ExchangeOutcome WriteAndRead(ReplyMatcher& matcher, ExchangeIo& io, const BYTE* request,
                             const ReplyMatcher::Plan& plan, const ExchangeSettings& settings) {
    ExchangeOutcome out;
    const ReplyMatcher::Shape shape = ReplyMatcher::Shape::Of(request);
    BYTE buf[kReportSize];
    DWORD n = 0;
    DWORD received = 0;
    if (plan.step == ReplyMatcher::Step::FenceFirst) {
        CommandReport fence = CommandReport::Request(plan.fence.opcode);
        fence.Frame(plan.fence.length, plan.fence.offset);
        for (std::size_t i = 0; i < plan.fenceCount; ++i) {
            if (!io.Write(fence.bytes)) {
                out.result = kResultNotSent;
                out.silent = true;
                return out;
            }
            matcher.Written(plan.fence, io.Now(), settings.window);
            out.fenced = true;
        }
    }
    if (!io.Write(request)) {
        out.result = kResultNotSent;
        out.silent = true;
        return out;
    }
    out.written = true;
    const ReplyMatcher::Seq mine = matcher.Written(shape, io.Now(), settings.window);
    const DWORD needed = Needed(shape);

    // All reads wait within one time-out of the write. A report that answers nothing uses up
    // one of two reads; a late reply passed over (or the fence's answer) does not: a device that
    // answers in order sends the answer right behind the replies it held back for it.
    const TimePoint deadline = io.Now() + settings.readTimeout;
    for (int unanswered = 0; unanswered < 2;) {
        std::memset(buf, 0, sizeof buf);
        // The read looks from now on: nothing that it did not find was waiting at this time
        // (taken before, so that a reader held up after its look does not date it later).
        const TimePoint looked = io.Now();
        const ExchangeIo::Read got = io.ReadUntil(buf, &n, &received, deadline);
        if (got == ExchangeIo::Read::Interrupted) {
            out.gaveWay = true;
            return out;
        }
        if (got == ExchangeIo::Read::Spent || got == ExchangeIo::Read::TimedOut) {
            // The device let the time pass (or the action's).
            matcher.NothingWaiting(looked);
            out.silent = true;
            return out;
        }
        const ReplyMatcher::Verdict v = matcher.Received(buf, received, io.Now());
        if (v.kind == ReplyMatcher::Kind::Nothing) {
            ++unanswered;
            continue;
        }
        if (v.seq != mine) {
            continue;  // a late reply, or the fence's answer
        }
        if (buf[kOpcodeByte] == kOpLinkStatus && shape.opcode != kOpLinkStatus) {
            // The receiver answered for its device: out of reach.
            std::memcpy(out.report, buf, kReportSize);
            out.bytesRead = n;
            out.result = kResultOffline;
            return out;
        }
        if (v.kind == ReplyMatcher::Kind::Doubtful || received < needed) {
            // An answer that may be another's, or one cut short: no reply.
            return out;
        }
        std::memcpy(out.report, buf, kReportSize);
        out.bytesRead = n;
        out.result = kResultOk;
        return out;
    }
    // Two reports came that answer something else only.
    return out;
}

// The request written as the plan's pieces, one exchange each; their answers put together as one
// reply to the request: its opcode, length and offset, the status of the last piece and the
// request's bytes from each piece's payload. The first piece that fails (or is refused) ends it
// with its own outcome.
ExchangeOutcome WritePieces(ReplyMatcher& matcher, ExchangeIo& io, const BYTE* request,
                            const ReplyMatcher::Plan& plan, const ExchangeSettings& settings) {
    const ReplyMatcher::Shape shape = ReplyMatcher::Shape::Of(request);
    ExchangeOutcome whole;
    CommandReport reply;
    std::memcpy(reply.bytes, request, kReportSize);
    std::memset(reply.Payload(), 0, kMaxPayload);
    // The fence, if any, goes before the first piece.
    ReplyMatcher::Plan first;
    first.step = plan.step;
    first.fence = plan.fence;
    first.fenceCount = plan.fenceCount;
    const ReplyMatcher::Plan direct;
    bool written = false;
    for (std::size_t i = 0; i < plan.pieceCount; ++i) {
        const ReplyMatcher::Shape& p = plan.pieces[i];
        // Where the piece's first byte is in the request's payload: a piece of a write carries
        // the request's bytes there (it never reaches beyond them); one of a read may start a
        // byte before them.
        const int from = static_cast<int>(p.offset) - static_cast<int>(shape.offset);
        BYTE payload[kMaxPayload] = {};
        for (int b = 0; b < p.length; ++b) {
            const int at = from + b;
            if (at >= 0 && at < static_cast<int>(kMaxPayload)) {
                payload[b] = request[kPayloadOffset + at];
            }
        }
        CommandReport piece = CommandReport::Request(shape.opcode);
        piece.Frame(p.length, p.offset, payload);
        ExchangeOutcome o =
            WriteAndRead(matcher, io, piece.bytes, i == 0 ? first : direct, settings);
        whole.fenced = whole.fenced || o.fenced;
        o.fenced = whole.fenced;
        written = written || o.written;
        o.written = written;
        o.cut = true;
        if (o.result != kResultOk || o.report[kStatusByte] == kStatusError ||
            o.report[kStatusByte] == kStatusBusy) {
            return o;
        }
        // The bytes the request asked for (a query of one answer byte: that byte).
        for (int b = 0; b < p.length; ++b) {
            const int at = shape.length == 0 ? b : from + b;
            const int asked = shape.length == 0 ? 1 : shape.length;
            if (at >= 0 && at < asked) {
                reply.Payload()[at] = o.report[kPayloadOffset + b];
            }
        }
        reply.bytes[kIdByte] = o.report[kIdByte];
        reply.bytes[kStatusByte] = o.report[kStatusByte];
    }
    whole.cut = true;
    whole.written = written;
    whole.result = kResultOk;
    std::memcpy(whole.report, reply.bytes, kReportSize);
    whole.bytesRead = kReportSize;
    return whole;
}

// Cuts the reads of an exchange to the end of the action it belongs to.
class ActionIo final : public ExchangeIo {
public:
    ActionIo(ExchangeIo& io, TimePoint end) : io_(io), end_(end) {}
    TimePoint Now() override { return io_.Now(); }
    bool Write(const BYTE* report) override { return io_.Write(report); }
    Read ReadUntil(BYTE* report, DWORD* bytesRead, DWORD* received, TimePoint deadline) override {
        if (deadline <= end_) {
            return io_.ReadUntil(report, bytesRead, received, deadline);
        }
        const Read got = io_.ReadUntil(report, bytesRead, received, end_);
        return got == Read::TimedOut ? Read::Spent : got;
    }
    bool Poll(BYTE* report, DWORD* received) override { return io_.Poll(report, received); }

private:
    ExchangeIo& io_;
    TimePoint end_;
};

}  // namespace

ExchangeSettings SettingsFor(const ChannelTimeouts& timeouts, bool receiver, BYTE opcode,
                             bool quiet) {
    ExchangeSettings s;
    s.readTimeout =
        std::chrono::milliseconds(!receiver                                 ? timeouts.wired
                                  : (quiet || opcode == kOpReadPowerStatus) ? timeouts.receiverShort
                                                                            : timeouts.receiver);
    s.window = LateWindow(timeouts, receiver);
    s.mayWait = !quiet;
    s.waitLimit = s.readTimeout;
    return s;
}

std::chrono::milliseconds LateWindow(const ChannelTimeouts& timeouts, bool receiver) {
    const DWORD timeout =
        receiver ? std::max(timeouts.receiver, timeouts.receiverShort) : timeouts.wired;
    return std::chrono::milliseconds(static_cast<long long>(kLateWindowTimeouts) * timeout);
}

std::chrono::milliseconds ActionBudget(const ChannelTimeouts& timeouts, bool receiver) {
    return std::chrono::milliseconds(receiver ? timeouts.receiver : timeouts.wired);
}

void PassOverWaiting(ReplyMatcher& matcher, ExchangeIo& io) {
    // Also while nothing is owed: a report left waiting would otherwise be read as the next
    // request's, and use up one of its reads.
    BYTE buf[kReportSize];
    DWORD received = 0;
    for (int i = 0; i < kMaxPassedOver; ++i) {
        std::memset(buf, 0, sizeof buf);
        // Taken before the look: a report read after it came after this time.
        const TimePoint looked = io.Now();
        if (!io.Poll(buf, &received)) {
            matcher.NothingWaiting(looked);
            return;
        }
        matcher.Waiting(buf, received);
    }
}

ExchangeOutcome RunExchange(ReplyMatcher& matcher, ExchangeIo& io, const BYTE* request,
                            const ExchangeSettings& settings) {
    ExchangeOutcome out;
    const ReplyMatcher::Shape shape = ReplyMatcher::Shape::Of(request);
    BYTE buf[kReportSize];
    DWORD n = 0;
    DWORD received = 0;

    // Reports that came while nobody read: none of them answers this request.
    PassOverWaiting(matcher, io);

    const TimePoint began = io.Now();
    ReplyMatcher::Plan plan = matcher.Prepare(shape, began);
    while (plan.step == ReplyMatcher::Step::WaitFirst) {
        out.waited = true;
        if (!settings.mayWait) {
            return out;
        }
        const TimePoint giveUp = began + settings.waitLimit;
        const TimePoint deadline = std::min(giveUp, matcher.WaitEnds(shape));
        std::memset(buf, 0, sizeof buf);
        const TimePoint looked = io.Now();
        switch (io.ReadUntil(buf, &n, &received, deadline)) {
            case ExchangeIo::Read::Interrupted:
                out.gaveWay = true;
                return out;
            case ExchangeIo::Read::Spent:
                matcher.NothingWaiting(looked);
                out.silent = true;
                return out;
            case ExchangeIo::Read::TimedOut:
                matcher.NothingWaiting(looked);
                if (io.Now() < deadline) {
                    // The interface failed (the device is gone): nothing was sent.
                    out.result = kResultNotSent;
                    return out;
                }
                if (deadline >= giveUp) {
                    // The owed reply did not come in the time this request may wait: it goes
                    // unsent (the device left another request unanswered, not this one).
                    return out;
                }
                break;  // the owed request's window has passed
            case ExchangeIo::Read::Report:
                matcher.Received(buf, received, io.Now());
                break;
        }
        plan = matcher.Prepare(shape, io.Now());
    }

    ExchangeOutcome done = plan.pieceCount > 0 ? WritePieces(matcher, io, request, plan, settings)
                                               : WriteAndRead(matcher, io, request, plan, settings);
    done.waited = out.waited;
    return done;
}

ExchangeOutcome RunWithin(ReplyMatcher& matcher, ExchangeIo& io, const BYTE* request,
                          ExchangeSettings settings, const ActionLimit& limit, bool mustSend) {
    const TimePoint now = io.Now();
    TimePoint end = limit.end;
    if (limit.silent || now >= limit.end) {
        if (!mustSend) {
            return ExchangeOutcome{};
        }
        // Written all the same; its reply taken only if it is there already.
        end = now;
    }
    if (end != TimePoint::max()) {
        settings.waitLimit =
            std::min(settings.waitLimit, std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::max(end - now, TimePoint::duration::zero()) / 2));
    }
    ActionIo cut(io, end);
    return RunExchange(matcher, cut, request, settings);
}

}  // namespace cmd
