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

bool IsFenceOpcode(BYTE opcode) {
    return std::find(std::begin(kFenceOpcodes), std::end(kFenceOpcodes), opcode) !=
           std::end(kFenceOpcodes);
}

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

bool ReplyMatcher::Fits(const Report& r, const Entry& e) const {
    if (r.shape.opcode != e.shape.opcode) {
        return false;
    }
    if (!r.haveShape) {
        return true;
    }
    const BYTE op = r.shape.opcode;
    if (!Empty(r.shape)) {
        // Bytes put back say which request; other bytes there say nothing.
        return r.shape == e.shape || echo_[op] == Echo::No;
    }
    // Zeros: a refusal need not put the request back, nor need an opcode not known to be.
    return Empty(e.shape) || r.refusal || echo_[op] != Echo::Yes;
}

bool ReplyMatcher::Conflicts(const Entry& e, const Shape& request) const {
    if (IsLink(request.opcode) || IsLink(e.shape.opcode)) {
        return false;  // link reports are the receiver's word on the link, whichever query
    }
    if (e.shape.opcode != request.opcode) {
        return false;
    }
    // In order, a fence settles any of them; out of order, only what put back tells apart.
    return InOrder() || echo_[request.opcode] != Echo::Yes || e.shape == request;
}

void ReplyMatcher::Expire(TimePoint now) {
    if (owed_.empty()) {
        return;
    }
    owed_.erase(std::remove_if(owed_.begin(), owed_.end(),
                               [now](const Entry& e) { return e.until <= now; }),
                owed_.end());
}

void ReplyMatcher::Learn(BYTE opcode, Echo echo) {
    if (echo_[opcode] == echo) {
        return;
    }
    zeroOpcodes_ += (echo == Echo::No ? 1 : 0) - (echo_[opcode] == Echo::No ? 1 : 0);
    echo_[opcode] = echo;
}

ReplyMatcher::Plan ReplyMatcher::Prepare(const Shape& request, TimePoint now) {
    Expire(now);
    Plan plan;
    if (owed_.empty()) {
        return plan;
    }
    if (owed_.size() >= kMaxOwed) {
        plan.step = Step::WaitFirst;
        return plan;
    }
    if (std::none_of(owed_.begin(), owed_.end(),
                     [&](const Entry& e) { return Conflicts(e, request); })) {
        return plan;
    }
    if (IsLink(request.opcode) || !InOrder()) {
        plan.step = Step::WaitFirst;
        return plan;
    }
    for (BYTE op : kFenceOpcodes) {
        if (op == request.opcode || !haveAnswered_[op] ||
            std::any_of(owed_.begin(), owed_.end(),
                        [op](const Entry& e) { return e.shape.opcode == op; })) {
            continue;
        }
        plan.step = Step::FenceFirst;
        plan.fence = answered_[op];
        return plan;
    }
    // No fence to ask: wait for what is owed, as out of order.
    plan.step = Step::WaitFirst;
    return plan;
}

ReplyMatcher::TimePoint ReplyMatcher::WaitEnds(const Shape& request) const {
    TimePoint ends{};
    if (owed_.size() >= kMaxOwed) {
        ends = TimePoint::max();
        for (const Entry& e : owed_) {
            ends = std::min(ends, e.until);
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
    owed_.push_back(Entry{next_, request, now + window});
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
        auto taken = owed_.end();
        if (receiver_ && report[kPayloadOffset] != kLinkOnline) {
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
            owed_.erase(taken);
        }
        return v;
    }

    // An answer to the request just written while no other of its opcode is outstanding can be
    // nobody else's: it shows whether the opcode is put back.
    const Entry& newest = owed_.back();
    if (r.haveShape && !r.refusal && newest.shape.opcode == op && !Empty(newest.shape) &&
        std::count_if(owed_.begin(), owed_.end(),
                      [op](const Entry& e) { return e.shape.opcode == op; }) == 1) {
        Learn(op, r.shape == newest.shape ? Echo::Yes : Echo::No);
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
    const Entry earliest = owed_[first];
    auto noteAnswered = [&] {
        if (!r.refusal && IsFenceOpcode(op)) {
            answered_[op] = earliest.shape;
            haveAnswered_[op] = true;
        }
    };
    if (InOrder()) {
        // The earliest request it fits: the replies of the device requests written before that
        // one would have come first, so they will not come.
        noteAnswered();
        std::size_t kept = 0;
        for (std::size_t i = 0; i < owed_.size(); ++i) {
            if (i > first || IsLink(owed_[i].shape.opcode)) {
                owed_[kept++] = owed_[i];
            }
        }
        owed_.resize(kept);
        v.kind = Kind::Reply;
        v.seq = earliest.seq;
        return v;
    }
    if (fits == 1) {
        noteAnswered();
        owed_.erase(owed_.begin() + static_cast<std::ptrdiff_t>(first));
        v.kind = Kind::Reply;
        v.seq = earliest.seq;
        return v;
    }
    // Out of order and more than one request it could answer. One of them is answered, but which
    // is not known: where they are alike the earliest is taken as answered (the later ones are
    // owed longer); otherwise all of them stay owed, which costs time, never a wrong answer. The
    // request just written, if it is one of them, cannot tell its answer any more.
    const bool current = last + 1 == owed_.size();
    const Seq newestSeq = owed_[last].seq;
    if (sameShape) {
        owed_.erase(owed_.begin() + static_cast<std::ptrdiff_t>(first));
    }
    if (current) {
        v.kind = Kind::Doubtful;
        v.seq = newestSeq;
    } else {
        v.kind = Kind::Reply;
        v.seq = earliest.seq;
    }
    return v;
}

void ReplyMatcher::Forget() {
    owed_.clear();
    echo_.fill(Echo::Unknown);
    zeroOpcodes_ = 0;
    haveAnswered_.fill(false);
}

}  // namespace cmd
