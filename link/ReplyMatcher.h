// Which report answers which request on one command interface: the rule the command channel reads
// its replies by, kept apart from its I/O, threads and clock so that it can be proven over any
// schedule. Requests written, reports received and the time go in; out comes, for each report,
// the request whose reply it is (the one being asked, or an earlier one whose exchange gave up:
// its late reply, passed over), "doubtful" (the request being asked can no longer be told its
// answer) or "nothing". An exchange succeeds only with a report that answers its own request.
//
// What a report tells: its opcode (byte 3) and, where the device puts them back, the request's
// length and offset (bytes 4-6). A device either puts them back or sends zeros there, and even
// one that puts them back may refuse a request with zeros. So a report whose bytes 4-6 are not
// zero answers only a request of that opcode, length and offset; one with zeros there answers any
// request of its opcode, except that an answer (not a refusal) with zeros only answers a request
// of length and offset 0 where the opcode is known to be put back. A device that puts something
// else there is taken to put back nothing. Through a receiver, the receiver's link report saying
// that the device is out of reach answers any request.
//
// Where a report could answer more than one request, only the order of the replies can tell.
// - A device that answers some opcode with zeros is taken to answer in order: the report is the
//   earliest such request's, and every request written before that one gets no reply any more. A
//   request that could be confused with one whose reply is still owed is preceded by a fence: a
//   read nothing outstanding can be confused with, whose answer shows that what was owed before
//   it will not come.
// - A device that puts every request back may answer out of order (nothing it sends can show
//   that it does not): a request that could be confused with one whose reply is owed (of its
//   opcode; once the opcode is known to be put back, of its opcode, length and offset) waits for
//   that reply before it is written, and gives up when the reply does not come in its time. An
//   exchange whose answer could still be an earlier request's (a refusal with zeros) fails.
// A device that neither puts requests back nor answers in order leaves nothing to tell its
// replies apart by: no rule serves it, and this one takes it to answer in order.
//
// What is learned (whether an opcode is put back) comes only from an answer to the request being
// asked while no other request of its opcode is outstanding. It is kept for the device across
// reopens of its interface, and so are the requests still owed until their window passes: a reply
// later than its window is taken to be lost for good, and a reply that does come later than that
// may be taken for another's.
//
// The receiver's own answers (the link reports, opcode 0xAA) do not follow the device's order and
// tell nothing about its replies. They say what the link is as the receiver sends them, not which
// query they were sent for: the latest link query takes whichever comes (a query never waits for
// an earlier one's answer), and one saying that the device is out of reach answers the request
// just written, whatever it asked.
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
        Write,       // write the request
        FenceFirst,  // write the fence, then the request
        WaitFirst,   // read until the owed reply it could be confused with has come or gone
    };
    struct Plan {
        Step step = Step::Write;
        Shape fence;  // FenceFirst: the fence's request (a read the device answered before)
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

    // Whether a reply may still be owed, or may have come unread: the reports already waiting
    // are then read (Waiting) before anything is written.
    bool Owes() const { return !owed_.empty(); }
    // Whether the device is taken to answer in order.
    bool InOrder() const { return zeroOpcodes_ > 0; }
    // A new device: nothing owed, nothing known.
    void Forget();

    // At most this many requests are owed at once: a request beyond them waits for the oldest.
    static constexpr std::size_t kMaxOwed = 128;

private:
    enum class Echo : BYTE { Unknown, Yes, No };
    struct Entry {
        Seq seq;
        Shape shape;
        TimePoint until;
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
    void Expire(TimePoint now);
    void Learn(BYTE opcode, Echo echo);
    Verdict Match(const BYTE* report, std::size_t received);

    bool receiver_;
    std::deque<Entry> owed_;  // in the order written
    Seq next_ = 1;
    std::array<Echo, 256> echo_{};
    int zeroOpcodes_ = 0;  // opcodes whose answers carry zeros: the device answers in order
    // Per opcode the last read the device answered, for the reads that change nothing.
    std::array<Shape, 256> answered_{};
    std::array<bool, 256> haveAnswered_{};
};

}  // namespace cmd
