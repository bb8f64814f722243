#include "link/CommandExchange.h"

#include <algorithm>
#include <cstring>

namespace cmd {

namespace {

// The header, the payload the request asks for and, for the two opcodes whose answer is byte 8,
// that byte: a shorter report carries no answer, however its zeros read.
DWORD Needed(const ReplyMatcher::Shape& request) {
    const std::size_t payload = std::max<std::size_t>(
        std::min<std::size_t>(request.length, kMaxPayload),
        (request.opcode == kOpLinkStatus || request.opcode == kOpQueryLightEnabled) ? 1 : 0);
    return static_cast<DWORD>(kPayloadOffset + payload);
}

}  // namespace

void PassOverWaiting(ReplyMatcher& matcher, ExchangeIo& io) {
    if (!matcher.Owes()) {
        return;
    }
    BYTE buf[kReportSize];
    DWORD received = 0;
    for (int i = 0; i < kMaxPassedOver; ++i) {
        std::memset(buf, 0, sizeof buf);
        if (!io.Poll(buf, &received)) {
            break;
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

    const ExchangeIo::TimePoint began = io.Now();
    ReplyMatcher::Plan plan = matcher.Prepare(shape, began);
    while (plan.step == ReplyMatcher::Step::WaitFirst) {
        out.waited = true;
        if (!settings.mayWait) {
            return out;
        }
        const ExchangeIo::TimePoint giveUp = began + settings.waitLimit;
        const ExchangeIo::TimePoint deadline = std::min(giveUp, matcher.WaitEnds(shape));
        std::memset(buf, 0, sizeof buf);
        switch (io.ReadUntil(buf, &n, &received, deadline)) {
            case ExchangeIo::Read::Interrupted:
                out.gaveWay = true;
                return out;
            case ExchangeIo::Read::Spent:
                out.silent = true;
                return out;
            case ExchangeIo::Read::TimedOut:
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

    if (plan.step == ReplyMatcher::Step::FenceFirst) {
        CommandReport fence = CommandReport::Request(plan.fence.opcode);
        fence.Frame(plan.fence.length, plan.fence.offset);
        if (!io.Write(fence.bytes)) {
            out.result = kResultNotSent;
            out.silent = true;
            return out;
        }
        matcher.Written(plan.fence, io.Now(), settings.window);
        out.fenced = true;
    }
    if (!io.Write(request)) {
        out.result = kResultNotSent;
        out.silent = true;
        return out;
    }
    const ReplyMatcher::Seq mine = matcher.Written(shape, io.Now(), settings.window);
    const DWORD needed = Needed(shape);

    // Two reads, each waiting one time-out (the second also after the first timed out). A late
    // reply passed over does not use up a read, and the read after it waits its time-out anew: a
    // device that answers in order sends the answer right behind the replies it held back for it.
    bool timedOut = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        ExchangeIo::TimePoint deadline = io.Now() + settings.readTimeout;
        for (;;) {
            std::memset(buf, 0, sizeof buf);
            const ExchangeIo::Read got = io.ReadUntil(buf, &n, &received, deadline);
            if (got == ExchangeIo::Read::Interrupted) {
                out.gaveWay = true;
                return out;
            }
            if (got == ExchangeIo::Read::Spent) {
                out.silent = true;
                return out;
            }
            if (got == ExchangeIo::Read::TimedOut) {
                timedOut = true;
                break;
            }
            const ReplyMatcher::Verdict v = matcher.Received(buf, received, io.Now());
            if (v.kind == ReplyMatcher::Kind::Nothing) {
                break;  // uses up this read
            }
            if (v.seq != mine) {
                // A late reply, or the fence's answer.
                deadline = io.Now() + settings.readTimeout;
                continue;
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
    }
    // Nothing answered it in two reads: the device let the time pass, or sent only reports that
    // answer something else.
    out.silent = timedOut;
    return out;
}

}  // namespace cmd
