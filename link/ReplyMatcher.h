// Which report answers which request on one command interface: the rule the command channel reads
// its replies by, kept apart from its I/O, threads and clock so that it can be proven over any
// schedule. Requests written, reports received and the time go in; out comes, for each report,
// the request whose reply it is (the one being asked, or an earlier one whose exchange gave up:
// its late reply, passed over), "doubtful" (the request being asked can no longer be told its
// answer) or "nothing"; and, before a request is written, how to write it so that its answer can
// be told from what is still owed. An exchange succeeds only with a report that answers its own
// request (acknowledgements aside, below).
//
// What a report tells: its opcode (byte 3) and, where the device puts them back, the request's
// length and offset (bytes 4-6). A device either puts them back or sends zeros there, and even one
// that puts them back refuses a write with zeros. So a report whose bytes 4-6 are not zero answers
// only a request of that opcode, length and offset; one with zeros there answers any request of
// its opcode, except that an answer (not a refusal) with zeros only answers a request of length and
// offset 0 where the opcode is known to be put back. A device that puts something else there is
// taken to put back nothing (once its only request within a window was answered so). Through a
// receiver, the receiver's link report saying that the device is out of reach answers any request.
//
// What is learned, per opcode: an answer whose bytes 4-6 are those of a request of its opcode
// still owed shows that the opcode is put back; an answer with zeros there while every request of
// its opcode still owed has a length or offset shows that it is not (a device that puts them back
// never answers such a request so). Neither is ever learned for an opcode whose requests all have
// length and offset 0.
//
// A device that answers some opcode with zeros is taken to answer in order; one that puts every
// request back may answer out of order (nothing it sends can show that it does not). A device that
// does neither leaves nothing to tell its replies apart by: no rule serves it, and this one takes
// it to answer in order. Once it is, what it answered before tells too: a request written before
// the earliest one that an earlier report could answer will not be answered any more.
//
// When a request could be confused with one whose reply is still owed (its opcode, and its length
// and offset unless the opcode is known to be put back), it is not held back:
// - In order: a fence goes first, a read of an opcode nothing outstanding has (one the device
//   answered before, else its information, power record or first settings byte). The fence's
//   answer shows that what was owed before it will not come: a report goes to the earliest request
//   it fits, and every request written before that one is dead. Where every such opcode has
//   requests outstanding, the fence goes as many times again as the fewest of them, and once more:
//   the last answer then goes to a fence (at most kMaxFences fences).
// - Out of order, or not known to be in order, a request with a length (a read or a write of data)
//   is written as it is when nothing owed has its length and offset, else as another cut of the
//   same bytes, pieces whose length and offset nothing owed has (a read of one byte asks for a
//   few ending with it; the light-enabled query, 0x21, asks for its one answer byte by length),
//   so its answers are its own where the opcode is put back. No piece reaches past offset 0xFFFF
//   (a request that does is not cut), nor a read past the end of the place it reads. Where that is
//   not known yet, a read of an opcode not known either goes first: if its answer has zeros, the
//   device answers in order, and that answer is a fence.
// - Out of order, or not known to be in order (and in order where no fence is left), an
//   acknowledgement that carries only a status (the start and end of a sequence, the light
//   control's resume, 0xCC, a light-frame chunk) takes any answer of its opcode, length and offset
//   that is not a refusal; of the requests of that shape, the earliest is taken as answered and
//   the later ones stay owed. The risk, taken knowingly: when an earlier acknowledgement of the
//   same shape comes late, during this one's exchange, this one takes it; if the device then
//   refuses this one, the refusal is not seen (it is passed over as the earlier one's reply). A
//   refusal with zeros that could be an earlier request's still fails the exchange. The answer
//   that shows the device to answer in order is taken so too: the acknowledgement was written as
//   one to a device that may answer out of order, and its exchange, not the earlier one's that is
//   over, waits for it.
// Only where none of these serves (a fence owed on every opcode that could be one, no cut left)
// does a request wait for the owed reply, for at most its own time-out; see WaitEnds.
//
// What this gives, where replies come within their window or never: no request takes another's
// data or another's refusal (acknowledgements aside, as above); and a reply lost for good costs
// the exchange that waited for it and, at most, the one after it: a fence whose own reply is lost
// too, or a read or write of the lost one's opcode to a device whose kind is not known yet, whose
// answer is the first with zeros (it may be the lost one's, late) while nothing written since the
// lost one was answered.
//
// Requests owed stay owed for their window (the channel's kLateWindowTimeouts time-outs): a reply
// later than that is taken to be lost for good, and one that does come later may be taken for
// another's. A device that was removed owes nothing (DeviceGone), nor one the receiver lost
// (LinkLost): its replies cannot come any more. What is known and owed is otherwise kept across
// reopens of the same interface.
//
// The receiver's own answers (the link reports, opcode 0xAA) do not follow the device's order and
// tell nothing about its replies. They say what the link is as the receiver sends them, not which
// query they were sent for: the latest link query takes whichever comes (a query never waits for
// an earlier one's answer). One saying that the device is out of reach answers the request just
// written, whatever it asked; what the device owed when the receiver sent it will not come. But
// when it was sent is not known: only that it was not there yet when the reads last looked and
// found nothing waiting ahead of it (NothingWaiting, stamped before the look), and it may have been
// on its way for any time before that (a receiver polled slowly, a hub, a host slow to hand the
// report up). So it ends nothing: every request it may have ended, the one it answers too, stays
// owed, in doubt, until its window ends, and the next requests of its opcode are fenced or cut
// into pieces as for any reply owed. That costs a fence, pieces or a wait, never a wrong answer,
// however late the word comes. The time only decides what is cheap: a request written more than
// kInFlight before that look most likely reached nobody, and is no longer counted among the
// kMaxOwed that make every request wait, so a device that stays out of reach (every request and
// link query then gets a word) does not bring the channel to wait for its windows.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>

#include "platform/core/Types.h"

namespace cmd {

class ReplyMatcher {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;
    using Seq = std::uint64_t;  // a request written; 0 is none

    // What bytes 3 to 6 of a request (or of a reply that puts them back) carry.
    struct Shape {
        BYTE opcode = 0;
        BYTE length = 0;
        WORD offset = 0;
        bool operator==(const Shape&) const = default;
        // Of a 64-byte report.
        static Shape Of(const BYTE* report);
    };

    // receiver: the interface of a 2.4 GHz receiver, whose link report saying that the device
    // is out of reach answers any request.
    explicit ReplyMatcher(bool receiver = false) : receiver_(receiver) {}

    enum class Step {
        Write,       // write the request (or its pieces)
        FenceFirst,  // write the fence, then the request
        WaitFirst,   // read until the owed reply it could be confused with has come or gone
    };
    // At most this many pieces replace one request, and this many fences go before it.
    static constexpr std::size_t kMaxPieces = 2;
    static constexpr std::size_t kMaxFences = 3;
    struct Plan {
        Step step = Step::Write;
        Shape fence;  // FenceFirst: the fence's request (a read)
        // How many times the fence is written: one more than the requests of its opcode still
        // owed, which its answers could be taken for.
        std::size_t fenceCount = 1;
        // Write: the pieces written in place of the request, in order, each an exchange of its
        // own; together they cover the request's bytes (a read's may cover more). None: the
        // request as it is.
        std::array<Shape, kMaxPieces> pieces{};
        std::size_t pieceCount = 0;
    };
    Plan Prepare(const Shape& request, TimePoint now);
    // The latest a wait of WaitFirst for request lasts: the end of the last window of the owed
    // requests it waits for.
    TimePoint WaitEnds(const Shape& request) const;

    // A request was written; its reply may come until window has passed.
    Seq Written(const Shape& request, TimePoint now, Clock::duration window);

    enum class Kind { Reply, Doubtful, Nothing };
    struct Verdict {
        Kind kind = Kind::Nothing;
        // Reply: the request it answers (an earlier one's: a late reply). Doubtful: the request
        // just written, whose answer this report may be or may have overtaken.
        Seq seq = 0;
    };
    // A report of received bytes (the rest of the 64 zeros) came.
    Verdict Received(const BYTE* report, std::size_t received, TimePoint now);
    // A report that was already waiting when the exchange began, read before anything is written:
    // it came at some time before, perhaps within the window of a request whose window has
    // passed since, so it is matched against every request still held.
    Verdict Waiting(const BYTE* report, std::size_t received);

    // The reads found no report waiting at now (a read timed out, or a look at what is waiting
    // found nothing): every report read later came after it.
    void NothingWaiting(TimePoint now);

    // Whether a reply may still be owed.
    bool Owes() const { return !owed_.empty(); }
    // Whether the device is taken to answer in order.
    bool InOrder() const { return zeroOpcodes_ > 0; }
    // The device's replies cannot come any more: it was removed (nothing it taught holds for
    // what comes next at the same place), or the receiver lost it (it is the same device when it
    // comes back: what it taught holds).
    void DeviceGone();
    void LinkLost();
    // A new device: nothing owed, nothing known.
    void Forget();

    // At most this many requests are owed at once, those in doubt aside: a request beyond them
    // waits for the oldest.
    static constexpr std::size_t kMaxOwed = 128;
    // How long a report of the receiver's is usually on its way once sent, before the reads find
    // it waiting: a few of the host's polls of its endpoint. Not a bound that anything safe rests
    // on (a word may come later): it only says which requests an "out of reach" word most likely
    // ended, and so which are no longer counted among the kMaxOwed.
    static constexpr std::chrono::milliseconds kInFlight{50};
    // Whether requests of the opcode carry only a status in their answer.
    static bool IsAcknowledgement(BYTE opcode);

private:
    enum class Echo : BYTE { Unknown, Yes, No };
    struct Entry {
        Seq seq;
        Shape shape;
        TimePoint written;
        TimePoint until;
        // The receiver's word that the device was out of reach most likely ended it: still owed,
        // not counted among the kMaxOwed.
        bool doubtful;
    };
    struct Report {
        Shape shape;
        bool haveShape = false;  // bytes 4-6 came
        bool refusal = true;     // status 0xFF or 0xFE, or not come
        bool linkOffline = false;
    };
    static bool IsLink(BYTE opcode);
    bool Fits(const Report& r, const Entry& e) const;
    bool Conflicts(const Entry& e, const Shape& request) const;
    bool Owed(const Shape& shape) const;
    bool Cut(const Shape& request, Plan& plan) const;
    bool FindFence(const Shape& request, Plan& plan) const;
    bool FindProbe(const Shape& request, Shape& fence) const;
    void Expire(TimePoint now);
    void Learn(const Report& r);
    void SetEcho(BYTE opcode, Echo echo);
    void DropDeviceRequests(TimePoint writtenBefore);
    void DropDeviceRequestsBefore(Seq seq);
    // The device requests written before writtenBefore are in doubt.
    void Doubt(TimePoint writtenBefore);
    // The requests owed that are not in doubt.
    std::size_t Counted() const;
    Verdict Match(const BYTE* report, std::size_t received);

    bool receiver_;
    std::deque<Entry> owed_;  // in the order written
    Seq next_ = 1;
    std::array<Echo, 256> echo_{};
    int zeroOpcodes_ = 0;  // opcodes whose answers carry zeros: the device answers in order
    // Per opcode the last read the device answered, for the reads that change nothing.
    std::array<Shape, 256> answered_{};
    std::array<bool, 256> haveAnswered_{};
    // Per opcode the end of the window of the latest request written, and of the one before it.
    std::array<TimePoint, 256> latestUntil_{};
    std::array<TimePoint, 256> previousUntil_{};
    // The latest of the earliest requests that each report of the device could answer (0:
    // none): one that answers in order has sent the replies of what was written before it, or
    // never will. What it answered before it was known to answer in order counts too.
    Seq answeredFrom_ = 0;
    // When the reads last looked and found nothing waiting: a report read later came after that
    // look (it was most likely sent no more than kInFlight before it).
    TimePoint emptyAt_{};
};

}  // namespace cmd
