#include "link/ReplyMatcher.h"

#include <algorithm>

#include "link/CommandReport.h"

namespace cmd {

namespace {

// The reads that change nothing on a device, in the order a fence is chosen from them: the
// device information and the power record first, which every device answers.
constexpr BYTE kFenceOpcodes[] = {kOpReadDeviceInfo,  kOpReadPowerStatus,   kOpReadConfig,
                                  kOpReadLayoutTable, kOpReadLedIndexTable, kOpReadKeyAssignments,
                                  kOpReadKeyColors,   kOpReadMacros,        kOpQueryLightEnabled};

// A fence for a device that answered none of the reads above yet: reads every command device
// answers, of a length both links carry in one report.
constexpr ReplyMatcher::Shape kDefaultFences[] = {
    {kOpReadDeviceInfo, 24, 0}, {kOpReadPowerStatus, 6, 0}, {kOpReadConfig, 1, 0}};

bool IsFenceOpcode(BYTE opcode) {
    return std::find(std::begin(kFenceOpcodes), std::end(kFenceOpcodes), opcode) !=
           std::end(kFenceOpcodes);
}

// Requests whose bytes may be asked for, or written, in other pieces: the reads and writes of
// the device's memories.
bool IsCuttable(BYTE opcode) {
    switch (opcode) {
        case kOpReadDeviceInfo:
        case kOpReadConfig:
        case kOpReadLayoutTable:
        case kOpReadKeyAssignments:
        case kOpReadKeyColors:
        case kOpReadMacros:
        case kOpReadPowerStatus:
        case kOpReadLedIndexTable:
        case kOpWriteConfig:
        case kOpWriteKeyAssignments:
        case kOpWriteKeyColors:
        case kOpWriteMacros:
        case kOpWriteShootData:
            return true;
        default:
            return false;
    }
}

bool IsRead(BYTE opcode) {
    return IsFenceOpcode(opcode);
}

// The most bytes a request of one byte is widened to.
constexpr long kMaxWiden = 8;

bool Empty(const ReplyMatcher::Shape& s) {
    return s.length == 0 && s.offset == 0;
}

}  // namespace

ReplyMatcher::Shape ReplyMatcher::Shape::Of(const BYTE* report) {
    Shape s;
    s.opcode = report[kOpcodeByte];
    s.length = report[kLengthByte];
    s.offset = static_cast<WORD>(report[kOffsetByte] | (report[kOffsetByte + 1] << 8));
    return s;
}

bool ReplyMatcher::IsLink(BYTE opcode) {
    return opcode == kOpLinkStatus;
}

bool ReplyMatcher::IsAcknowledgement(BYTE opcode) {
    switch (opcode) {
        case kOpBeginTransaction:
        case kOpEndTransaction:
        case kOpResumeLightControl:
        case kOpCommandCC:
        case kOpLightFrame:
            return true;
        default:
            return false;
    }
}

bool ReplyMatcher::Fits(const Report& r, const Entry& e) const {
    if (r.shape.opcode != e.shape.opcode) {
        return false;
    }
    if (!r.haveShape) {
        return true;
    }
    const BYTE op = r.shape.opcode;
    if (!Empty(r.shape) && echo_[op] != Echo::No) {
        // Bytes put back say which request.
        return r.shape == e.shape;
    }
    // Zeros (or, from a device that puts nothing back, whatever is there): a refusal need not
    // put the request back, nor need an opcode not known to be.
    return Empty(e.shape) || r.refusal || echo_[op] != Echo::Yes;
}

bool ReplyMatcher::Conflicts(const Entry& e, const Shape& request) const {
    if (IsLink(request.opcode) || IsLink(e.shape.opcode)) {
        return false;  // link reports are the receiver's word on the link, whichever query
    }
    if (e.shape.opcode != request.opcode) {
        return false;
    }
    // Only what is put back tells two requests of one opcode apart.
    return echo_[request.opcode] != Echo::Yes || e.shape == request || Empty(e.shape) ||
           Empty(request);
}

bool ReplyMatcher::Owed(const Shape& shape) const {
    return std::any_of(owed_.begin(), owed_.end(),
                       [&](const Entry& e) { return e.shape == shape; });
}

bool ReplyMatcher::Cut(const Shape& request, Plan& plan) const {
    const BYTE op = request.opcode;
    // Offsets travel in 16 bits: a piece reaching past 0xFFFF would wrap onto other memory.
    constexpr long kEnd = 0xFFFFL + 1;
    struct Piece {
        long offset;
        long length;
    };
    auto use = [&](std::initializer_list<Piece> pieces) {
        for (const Piece& p : pieces) {
            if (p.offset < 0 || p.length < 1 || p.length > 0xFF || p.offset + p.length > kEnd ||
                Owed(Shape{op, static_cast<BYTE>(p.length), static_cast<WORD>(p.offset)})) {
                return false;
            }
        }
        plan.pieceCount = 0;
        for (const Piece& p : pieces) {
            plan.pieces[plan.pieceCount++] =
                Shape{op, static_cast<BYTE>(p.length), static_cast<WORD>(p.offset)};
        }
        return true;
    };
    if (op == kOpQueryLightEnabled && Empty(request)) {
        // Its answer is one byte (the first of the payload): asked for as one, or a few.
        for (long n = 1; n <= kMaxWiden; ++n) {
            if (use({{0, n}})) {
                return true;
            }
        }
        return false;
    }
    const long offset = request.offset;
    const long length = request.length;
    if (!IsCuttable(op) || length == 0 || offset + length > kEnd) {
        return false;  // a request past 0xFFFF is not made one that the device would take
    }
    if (length == 1) {
        // A read of one byte asks for a few ending with it, and keeps the last: the place it
        // reads holds every byte before the one asked for. Only a byte among the first few of
        // its place is asked for with a few after it, within those first few (every place of a
        // device is longer). A write of one byte cannot be cut.
        if (!IsRead(op)) {
            return false;
        }
        for (long n = 2; n <= kMaxWiden; ++n) {
            if (use({{offset - (n - 1), n}})) {
                return true;
            }
        }
        for (long n = offset + 2; n <= kMaxWiden; ++n) {
            if (use({{0, n}})) {
                return true;
            }
        }
        return false;
    }
    // Two pieces, cut as near the middle as what is owed allows.
    const long half = length / 2;
    for (long step = 0; step < length; ++step) {
        const long k = half + ((step % 2 == 0) ? step / 2 : -(step / 2 + 1));
        if (k < 1 || k >= length) {
            continue;
        }
        if (use({{offset, k}, {offset + k, length - k}})) {
            return true;
        }
    }
    return false;
}

bool ReplyMatcher::FindFence(const Shape& request, Plan& plan) const {
    // The requests owed that the fence's answer could be taken for: an answer goes to the earliest
    // request it fits, so with as many fences again and one more, the last fence's answer goes
    // to a fence, and what was owed before the fences will not come.
    auto owedOf = [&](BYTE op) {
        return static_cast<std::size_t>(std::count_if(
            owed_.begin(), owed_.end(), [op](const Entry& e) { return e.shape.opcode == op; }));
    };
    std::size_t best = kMaxFences;
    auto consider = [&](const Shape& s) {
        if (s.opcode == request.opcode) {
            return;
        }
        const std::size_t count = owedOf(s.opcode) + 1;
        if (count < best || (count == best && plan.fenceCount == 0)) {
            best = count;
            plan.fence = s;
            plan.fenceCount = count;
        }
    };
    plan.fenceCount = 0;
    for (BYTE op : kFenceOpcodes) {
        if (haveAnswered_[op]) {
            consider(answered_[op]);
        }
    }
    for (const Shape& s : kDefaultFences) {
        consider(s);
    }
    return plan.fenceCount > 0;
}

bool ReplyMatcher::FindProbe(const Shape& request, Shape& fence) const {
    auto usable = [&](BYTE op) {
        return op != request.opcode && echo_[op] == Echo::Unknown &&
               std::none_of(owed_.begin(), owed_.end(),
                            [op](const Entry& e) { return e.shape.opcode == op; });
    };
    for (BYTE op : kFenceOpcodes) {
        if (haveAnswered_[op] && !Empty(answered_[op]) && usable(op)) {
            fence = answered_[op];
            return true;
        }
    }
    for (const Shape& s : kDefaultFences) {
        if (usable(s.opcode)) {
            fence = s;
            return true;
        }
    }
    return false;
}

void ReplyMatcher::Expire(TimePoint now) {
    if (owed_.empty()) {
        return;
    }
    owed_.erase(std::remove_if(owed_.begin(), owed_.end(),
                               [now](const Entry& e) { return e.until <= now; }),
                owed_.end());
}

void ReplyMatcher::SetEcho(BYTE opcode, Echo echo) {
    if (echo_[opcode] == echo) {
        return;
    }
    zeroOpcodes_ += (echo == Echo::No ? 1 : 0) - (echo_[opcode] == Echo::No ? 1 : 0);
    echo_[opcode] = echo;
}

void ReplyMatcher::Learn(const Report& r) {
    const BYTE op = r.shape.opcode;
    if (!r.haveShape || r.refusal || echo_[op] != Echo::Unknown) {
        return;
    }
    int owedOfOpcode = 0;
    int withLength = 0;
    bool sameShape = false;
    for (const Entry& e : owed_) {
        if (e.shape.opcode != op) {
            continue;
        }
        ++owedOfOpcode;
        withLength += Empty(e.shape) ? 0 : 1;
        sameShape = sameShape || e.shape == r.shape;
    }
    if (owedOfOpcode == 0) {
        return;
    }
    if (!Empty(r.shape)) {
        if (sameShape) {
            SetEcho(op, Echo::Yes);
        } else if (owedOfOpcode == 1 && withLength == 1 && owed_.back().shape.opcode == op &&
                   previousUntil_[op] <= owed_.back().written) {
            // The only request of its opcode within a window answered with something else there.
            SetEcho(op, Echo::No);
        }
        return;
    }
    if (withLength == owedOfOpcode) {
        SetEcho(op, Echo::No);
    }
}

ReplyMatcher::Plan ReplyMatcher::Prepare(const Shape& request, TimePoint now) {
    Expire(now);
    Plan plan;
    if (owed_.empty()) {
        return plan;
    }
    if (Counted() >= kMaxOwed) {
        plan.step = Step::WaitFirst;
        return plan;
    }
    if (std::none_of(owed_.begin(), owed_.end(),
                     [&](const Entry& e) { return Conflicts(e, request); })) {
        return plan;
    }
    if (InOrder()) {
        if (FindFence(request, plan)) {
            plan.step = Step::FenceFirst;
            return plan;
        }
        plan = Plan{};
    } else {
        if (IsAcknowledgement(request.opcode)) {
            return plan;  // takes any answer of its shape (the risk is in the header)
        }
        // A request is told apart by its shape: it goes as it is when nothing owed has that shape,
        // else in other pieces. Where its opcode is not known to be put back, a read whose
        // opcode is not known either goes first: its answer may show that the keyboard answers
        // in order, and then that what was owed before it will not come.
        if (echo_[request.opcode] != Echo::Yes && FindProbe(request, plan.fence)) {
            plan.step = Step::FenceFirst;
        }
        if (!Empty(request) && !Owed(request)) {
            return plan;
        }
        if (Cut(request, plan)) {
            return plan;
        }
        plan = Plan{};
    }
    if (IsAcknowledgement(request.opcode)) {
        return plan;
    }
    plan.step = Step::WaitFirst;
    return plan;
}

ReplyMatcher::TimePoint ReplyMatcher::WaitEnds(const Shape& request) const {
    TimePoint ends{};
    if (Counted() >= kMaxOwed) {
        ends = TimePoint::max();
        for (const Entry& e : owed_) {
            if (!e.doubtful) {
                ends = std::min(ends, e.until);
            }
        }
        return ends;
    }
    for (const Entry& e : owed_) {
        if (Conflicts(e, request)) {
            ends = std::max(ends, e.until);
        }
    }
    return ends;
}

ReplyMatcher::Seq ReplyMatcher::Written(const Shape& request, TimePoint now,
                                        Clock::duration window) {
    previousUntil_[request.opcode] = latestUntil_[request.opcode];
    latestUntil_[request.opcode] = now + window;
    owed_.push_back(Entry{next_, request, now, now + window, false});
    return next_++;
}

ReplyMatcher::Verdict ReplyMatcher::Received(const BYTE* report, std::size_t received,
                                             TimePoint now) {
    Expire(now);
    return Match(report, received);
}

ReplyMatcher::Verdict ReplyMatcher::Waiting(const BYTE* report, std::size_t received) {
    return Match(report, received);
}

void ReplyMatcher::DropDeviceRequests(TimePoint writtenBefore) {
    owed_.erase(std::remove_if(owed_.begin(), owed_.end(),
                               [writtenBefore](const Entry& e) {
                                   return !IsLink(e.shape.opcode) && e.written < writtenBefore;
                               }),
                owed_.end());
}

void ReplyMatcher::DropDeviceRequestsBefore(Seq seq) {
    owed_.erase(
        std::remove_if(owed_.begin(), owed_.end(),
                       [seq](const Entry& e) { return !IsLink(e.shape.opcode) && e.seq < seq; }),
        owed_.end());
}

void ReplyMatcher::Doubt(TimePoint writtenBefore) {
    for (Entry& e : owed_) {
        if (!IsLink(e.shape.opcode) && e.written < writtenBefore) {
            e.doubtful = true;
        }
    }
}

std::size_t ReplyMatcher::Counted() const {
    return static_cast<std::size_t>(
        std::count_if(owed_.begin(), owed_.end(), [](const Entry& e) { return !e.doubtful; }));
}

void ReplyMatcher::NothingWaiting(TimePoint now) {
    emptyAt_ = std::max(emptyAt_, now);
}

ReplyMatcher::Verdict ReplyMatcher::Match(const BYTE* report, std::size_t received) {
    Report r;
    r.shape = Shape::Of(report);
    r.haveShape = received > kOffsetByte + 1;
    r.refusal = received <= kStatusByte || report[kStatusByte] == kStatusError ||
                report[kStatusByte] == kStatusBusy;
    const BYTE op = r.shape.opcode;
    Verdict v;
    if (owed_.empty()) {
        return v;
    }

    if (IsLink(op)) {
        // The receiver's own answers: what it says of the link as it sends them, the answer to
        // the latest link query (or, saying the device is out of reach, to the request just
        // written), whichever query they were sent for.
        const bool offline =
            receiver_ && received > kPayloadOffset && report[kPayloadOffset] != kLinkOnline;
        auto taken = owed_.end();
        if (offline) {
            taken = owed_.end() - 1;
        } else {
            for (auto it = owed_.begin(); it != owed_.end(); ++it) {
                if (IsLink(it->shape.opcode)) {
                    taken = it;
                }
            }
        }
        if (taken != owed_.end()) {
            v.kind = Kind::Reply;
            v.seq = taken->seq;
            // A device request it answers stays owed: the report may be an older request's, and
            // the request's own answer still come.
            if (IsLink(taken->shape.opcode)) {
                owed_.erase(taken);
            }
        }
        if (offline) {
            // Out of reach: what the device owed when the receiver sent this will not come, but
            // when that was is not known. What was written well before the reads last found
            // nothing waiting ahead of it was most likely ended; it stays owed all the same,
            // in doubt, since the word may have been on its way longer than any bound.
            Doubt(emptyAt_ - kInFlight);
        }
        return v;
    }

    const bool knewOrder = InOrder();
    Learn(r);
    if (InOrder() && !knewOrder) {
        // Now known to answer in order: the reports it sent before this one show that nothing
        // written before the earliest request each of them could answer will come.
        DropDeviceRequestsBefore(answeredFrom_);
    }

    std::size_t first = owed_.size();
    std::size_t last = owed_.size();
    std::size_t fits = 0;
    bool sameShape = true;
    for (std::size_t i = 0; i < owed_.size(); ++i) {
        if (IsLink(owed_[i].shape.opcode) || !Fits(r, owed_[i])) {
            continue;
        }
        if (fits++ == 0) {
            first = i;
        } else if (!(owed_[i].shape == owed_[first].shape)) {
            sameShape = false;
        }
        last = i;
    }
    if (fits == 0) {
        return v;
    }
    answeredFrom_ = std::max(answeredFrom_, owed_[first].seq);
    const bool current = last + 1 == owed_.size();
    auto take = [&](std::size_t i) {
        const Entry e = owed_[i];
        if (!r.refusal && IsFenceOpcode(op)) {
            answered_[op] = e.shape;
            haveAnswered_[op] = true;
        }
        owed_.erase(owed_.begin() + static_cast<std::ptrdiff_t>(i));
        v.kind = Kind::Reply;
        v.seq = e.seq;
        return v;
    };
    if (InOrder()) {
        // The earliest request it fits: the replies of the device requests written before that
        // one would have come first, so they will not come.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < owed_.size(); ++i) {
            if (i >= first || IsLink(owed_[i].shape.opcode)) {
                owed_[kept++] = owed_[i];
            }
        }
        owed_.resize(kept);
        const auto earliest = std::find_if(owed_.begin(), owed_.end(), [&](const Entry& e) {
            return !IsLink(e.shape.opcode) && Fits(r, e);
        });
        if (!knewOrder && fits > 1 && current && sameShape && !r.refusal && IsAcknowledgement(op)) {
            // This answer is the one that showed the order. The acknowledgement just written went
            // out as one to a device that may answer out of order does, taking any answer of its
            // shape: it takes this one, and the earliest of that shape is taken as answered (the
            // risk is in the header), not left to take an answer whose exchange is over.
            owed_.erase(earliest);
            v.kind = Kind::Reply;
            v.seq = owed_.back().seq;
            return v;
        }
        return take(earliest - owed_.begin());
    }
    if (fits == 1) {
        return take(first);
    }
    // Out of order and more than one request it could answer. One of them is answered, but which
    // is not known: where they are alike the earliest is taken as answered (the later ones are
    // owed longer; a keyboard that does answer in order answered the earliest), and an
    // acknowledgement just written takes the answer as its own (the risk is in the header);
    // otherwise all of them stay owed, which costs time, never a wrong answer. The request just
    // written, if it is one of them, cannot tell its answer any more.
    const Seq newestSeq = owed_[last].seq;
    const Seq earliestSeq = owed_[first].seq;
    if (sameShape) {
        owed_.erase(owed_.begin() + static_cast<std::ptrdiff_t>(first));
    }
    if (current && sameShape && !r.refusal && IsAcknowledgement(op)) {
        v.kind = Kind::Reply;
        v.seq = newestSeq;
        return v;
    }
    v.kind = current ? Kind::Doubtful : Kind::Reply;
    v.seq = current ? newestSeq : earliestSeq;
    return v;
}

void ReplyMatcher::LinkLost() {
    DropDeviceRequests(TimePoint::max());
}

void ReplyMatcher::DeviceGone() {
    Forget();
}

void ReplyMatcher::Forget() {
    owed_.clear();
    latestUntil_.fill(TimePoint{});
    previousUntil_.fill(TimePoint{});
    echo_.fill(Echo::Unknown);
    zeroOpcodes_ = 0;
    haveAnswered_.fill(false);
    answeredFrom_ = 0;
}

}  // namespace cmd
