// The reply matcher as a unit, where the model test (reply_matcher_model_test.cpp) meets a case
// too seldom to hold it:
// - how it cuts a request that could be confused with one whose reply is still owed, on a
//   keyboard known to put the request's length and offset back and that may answer out of order:
//   the pieces it writes instead, for reads and writes of one byte, of several, at the start of a
//   place, at its end and at the end of the 16-bit offsets. No piece reaches past offset 0xFFFF,
//   and a read of one byte is widened towards the bytes before it, never past the byte asked for
//   (but among the first few bytes of its place);
// - that an answer which may be another request's teaches nothing about what the keyboard puts
//   back: one with zeros while a request of its opcode without length or offset is owed, or one
//   of a shape nothing owed has, come just after the window of an earlier request of its opcode or
//   while another request of its opcode is still owed;
// - what the receiver's word that its keyboard is out of reach ends: nothing. It may have been on
//   its way for any time before the reads last found nothing waiting, so every request it may
//   have ended stays owed (its late answer is its own, and the next request of its opcode is told
//   from it) until its window ends; what was written well before that look is only no longer
//   counted among the requests owed that make every request wait.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "link/CommandExchange.h"
#include "link/CommandReport.h"
#include "link/ReplyMatcher.h"

namespace {

using cmd::ReplyMatcher;
using Shape = ReplyMatcher::Shape;

const ReplyMatcher::TimePoint kStart = ReplyMatcher::TimePoint{} + std::chrono::hours(1);
constexpr std::chrono::seconds kWindow(4);

std::string Describe(const std::vector<Shape>& pieces) {
    std::string s;
    for (const Shape& p : pieces) {
        s += " " + std::to_string(p.length) + " at " + std::to_string(p.offset);
    }
    return s.empty() ? " none" : s;
}

// A matcher that knows that the keyboard puts the request back for opcode op: one request of it
// answered with its length and offset.
ReplyMatcher Taught(BYTE op) {
    ReplyMatcher m;
    const Shape taught{op, 4, 200};
    m.Written(taught, kStart, kWindow);
    CommandReport answer = CommandReport::Request(op);
    answer.Frame(taught.length, taught.offset);
    m.Received(answer.bytes, cmd::kReportSize, kStart);
    EXPECT_FALSE(m.Owes());
    return m;
}

TEST(ReplyMatcherCut, PiecesStayInsideTheOffsetsAndTheirPlace) {
    constexpr BYTE kRead = cmd::kOpReadConfig;
    constexpr BYTE kWrite = cmd::kOpWriteConfig;
    constexpr BYTE kQuery = cmd::kOpQueryLightEnabled;
    struct Row {
        const char* what;
        Shape request;
        std::vector<Shape> alsoOwed;
        std::vector<Shape> pieces;  // none: not cut (it waits for the owed reply)
    };
    const Row rows[] = {
        {"a read of one byte asks for the byte before it too",
         {kRead, 1, 100},
         {},
         {{kRead, 2, 99}}},
        {"and for more before it while those are owed",
         {kRead, 1, 100},
         {{kRead, 2, 99}, {kRead, 3, 98}},
         {{kRead, 4, 97}}},
        {"the last byte of the offsets", {kRead, 1, 0xFFFF}, {}, {{kRead, 2, 0xFFFE}}},
        {"the first byte of a place: with the next", {kRead, 1, 0}, {}, {{kRead, 2, 0}}},
        {"a byte among the first few: those before it first, then the first few",
         {kRead, 1, 2},
         {{kRead, 2, 1}, {kRead, 3, 0}},
         {{kRead, 4, 0}}},
        {"a byte beyond the first few: never past it",
         {kRead, 1, 10},
         {{kRead, 2, 9},
          {kRead, 3, 8},
          {kRead, 4, 7},
          {kRead, 5, 6},
          {kRead, 6, 5},
          {kRead, 7, 4},
          {kRead, 8, 3}},
         {}},
        {"a write of one byte is not cut", {kWrite, 1, 10}, {}, {}},
        {"two pieces cut in the middle",
         {kWrite, 20, 100},
         {},
         {{kWrite, 10, 100}, {kWrite, 10, 110}}},
        {"cut beside a piece owed",
         {kWrite, 20, 100},
         {{kWrite, 10, 100}},
         {{kWrite, 9, 100}, {kWrite, 11, 109}}},
        {"a write that ends at the last offset",
         {kWrite, 16, 0xFFF0},
         {},
         {{kWrite, 8, 0xFFF0}, {kWrite, 8, 0xFFF8}}},
        {"a write past the last offset: no piece wraps to offset 0", {kWrite, 20, 0xFFF0}, {}, {}},
        {"nor does a read past it", {kRead, 20, 0xFFF0}, {}, {}},
        {"the light-enabled query asks for its answer byte by length",
         {kQuery, 0, 0},
         {},
         {{kQuery, 1, 0}}},
        {"and for two while one is owed", {kQuery, 0, 0}, {{kQuery, 1, 0}}, {{kQuery, 2, 0}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ReplyMatcher m = Taught(row.request.opcode == kQuery ? kRead : row.request.opcode);
        m.Written(row.request, kStart, kWindow);
        for (const Shape& s : row.alsoOwed) {
            m.Written(s, kStart, kWindow);
        }
        const ReplyMatcher::Plan plan = m.Prepare(row.request, kStart);
        const std::vector<Shape> pieces(plan.pieces.begin(), plan.pieces.begin() + plan.pieceCount);
        EXPECT_EQ(pieces, row.pieces) << "pieces:" << Describe(pieces);
        if (row.pieces.empty()) {
            EXPECT_EQ(plan.step, ReplyMatcher::Step::WaitFirst);
        }
    }
}

// A report of opcode op, length and offset as given, status 0, whole.
CommandReport Answer(BYTE op, BYTE length, WORD offset) {
    CommandReport r = CommandReport::Request(op);
    r.Frame(length, offset);
    return r;
}

TEST(ReplyMatcherLearning, AnAnswerThatMayBeAnotherRequestsTeachesNothing) {
    constexpr BYTE kRead = cmd::kOpReadConfig;
    constexpr BYTE kQuery = cmd::kOpQueryLightEnabled;
    using std::chrono::milliseconds;
    {
        SCOPED_TRACE("zeros while a request without length or offset is owed");
        ReplyMatcher m;
        m.Written({kQuery, 0, 0}, kStart, kWindow);
        m.Written({kQuery, 1, 0}, kStart + milliseconds(10), kWindow);
        const CommandReport zeros = Answer(kQuery, 0, 0);
        m.Received(zeros.bytes, cmd::kReportSize, kStart + milliseconds(20));
        EXPECT_FALSE(m.InOrder()) << "learned that the keyboard answers in order";
    }
    {
        SCOPED_TRACE("another shape, just after an earlier request's window");
        ReplyMatcher m;
        m.Written({kRead, 8, 0}, kStart, kWindow);
        m.Written({kRead, 8, 56}, kStart + kWindow - milliseconds(100), kWindow);
        const CommandReport late = Answer(kRead, 8, 0);
        m.Received(late.bytes, cmd::kReportSize, kStart + kWindow + milliseconds(100));
        EXPECT_FALSE(m.InOrder()) << "learned that the keyboard puts nothing back";
    }
    {
        SCOPED_TRACE("another shape, while two requests of its opcode are owed");
        // The first under a longer window (written before the time-outs were shortened); the
        // report is the late reply of one between them, whose window has passed.
        ReplyMatcher m;
        const ReplyMatcher::Seq first = m.Written({kRead, 8, 0}, kStart, 5 * kWindow);
        m.Written({kRead, 8, 100}, kStart + milliseconds(100), milliseconds(500));
        m.Written({kRead, 8, 56}, kStart + milliseconds(700), kWindow);
        const CommandReport late = Answer(kRead, 8, 100);
        EXPECT_EQ(m.Received(late.bytes, cmd::kReportSize, kStart + milliseconds(800)).kind,
                  ReplyMatcher::Kind::Nothing);
        EXPECT_FALSE(m.InOrder()) << "learned that the keyboard puts nothing back";
        // So the first request's own answer is still told from the last one's.
        const CommandReport own = Answer(kRead, 8, 0);
        const ReplyMatcher::Verdict v =
            m.Received(own.bytes, cmd::kReportSize, kStart + milliseconds(900));
        EXPECT_EQ(v.kind, ReplyMatcher::Kind::Reply);
        EXPECT_EQ(v.seq, first);
    }
    {
        SCOPED_TRACE("but the only request of its opcode within a window teaches");
        ReplyMatcher m;
        m.Written({kRead, 8, 0}, kStart, kWindow);
        m.Written({kRead, 8, 56}, kStart + kWindow + milliseconds(100), kWindow);
        const CommandReport other = Answer(kRead, 8, 200);
        m.Received(other.bytes, cmd::kReportSize, kStart + kWindow + milliseconds(200));
        EXPECT_TRUE(m.InOrder());
    }
}

// The receiver's link report saying that its keyboard is out of reach, whole.
CommandReport OutOfReach() {
    CommandReport r = CommandReport::Request(cmd::kOpLinkStatus);
    r.Frame(1, 0);
    r.Payload()[0] = 0;
    return r;
}

// A request of the keyboard written some time before the reads last found nothing waiting, and
// the receiver's word that the keyboard is out of reach read after that look: in the exchange of
// a power read written at the look (the request it answers), or waiting before the next request
// (it answers the request written last, the one before the look). However long before the look
// the read was written, it stays owed: the same read again is not written as it is, and the
// read's late answer is its own. Once its window has passed, the read goes as it is.
TEST(ReplyMatcherOutOfReach, EndsNothingWhateverTheTimeBeforeTheLook) {
    using std::chrono::milliseconds;
    const Shape read{cmd::kOpReadConfig, 8, 0};
    const Shape power{cmd::kOpReadPowerStatus, 6, 0};
    const auto inFlight = std::chrono::duration_cast<milliseconds>(ReplyMatcher::kInFlight);
    struct Row {
        const char* what;
        milliseconds before;  // the read written this long before the look
    };
    const Row rows[] = {
        {"written just before the look", milliseconds(1)},
        {"written at the look", milliseconds(0)},
        {"written as long before the look as a word is usually on its way", inFlight},
        {"written longer before the look than a word is usually on its way",
         inFlight + milliseconds(1)},
        {"written a time-out before the look (its exchange gave up then)", milliseconds(500)},
        {"written twenty times as long before the look as a word is usually on its way",
         20 * inFlight},
    };
    for (const Row& row : rows) {
        for (const bool waiting : {false, true}) {
            SCOPED_TRACE(std::string(row.what) +
                         (waiting ? ", the word read waiting" : ", the word read in an exchange"));
            ReplyMatcher m(true);
            const ReplyMatcher::TimePoint look = kStart + milliseconds(1000);
            const ReplyMatcher::Seq seq = m.Written(read, look - row.before, kWindow);
            m.NothingWaiting(look);
            const CommandReport word = OutOfReach();
            if (waiting) {
                EXPECT_EQ(m.Waiting(word.bytes, cmd::kReportSize).seq, seq);
            } else {
                const ReplyMatcher::Seq asked = m.Written(power, look, kWindow);
                const ReplyMatcher::Verdict v =
                    m.Received(word.bytes, cmd::kReportSize, look + milliseconds(2));
                EXPECT_EQ(v.kind, ReplyMatcher::Kind::Reply);
                EXPECT_EQ(v.seq, asked) << "the word answers the request just written";
            }
            const ReplyMatcher::Plan again = m.Prepare(read, look + milliseconds(3));
            EXPECT_FALSE(again.step == ReplyMatcher::Step::Write && again.pieceCount == 0)
                << "the same read went as it is";
            // The read's own answer, with zeros where it would put the request back.
            const CommandReport own = Answer(cmd::kOpReadConfig, 0, 0);
            const ReplyMatcher::Verdict late =
                m.Received(own.bytes, cmd::kReportSize, look + milliseconds(4));
            EXPECT_EQ(late.kind, ReplyMatcher::Kind::Reply) << "the read was ended";
            EXPECT_EQ(late.seq, seq);
        }
    }
    // Its window passed, a read owed goes as it is again.
    ReplyMatcher m(true);
    m.Written(read, kStart, kWindow);
    m.NothingWaiting(kStart + milliseconds(500));
    const CommandReport word = OutOfReach();
    m.Waiting(word.bytes, cmd::kReportSize);
    EXPECT_NE(m.Prepare(read, kStart + milliseconds(600)).step, ReplyMatcher::Step::Write);
    const ReplyMatcher::Plan after = m.Prepare(read, kStart + kWindow);
    EXPECT_EQ(after.step, ReplyMatcher::Step::Write);
    EXPECT_EQ(after.pieceCount, 0u);
}

// A keyboard that stays out of reach: each request (of one opcode, each a little later than a
// word is usually on its way after the one before) is answered by the receiver's word, read after
// a look. The requests stay owed, but those the next words most likely ended are not counted
// among the requests owed that make every request wait: a request of another opcode, after more
// of them than that, is written at once. A keyboard that answers nothing at all (no word) brings
// the requests after as many to wait.
TEST(ReplyMatcherOutOfReach, AKeyboardThatStaysOutOfReachBringsNothingToWait) {
    using std::chrono::milliseconds;
    const Shape read{cmd::kOpReadConfig, 8, 0};
    const Shape other{cmd::kOpReadMacros, 8, 0};
    const std::chrono::seconds window(600);
    for (const bool words : {true, false}) {
        SCOPED_TRACE(words ? "each request answered by the receiver's word" : "nothing answered");
        ReplyMatcher m(true);
        ReplyMatcher::TimePoint now = kStart;
        for (std::size_t i = 0; i < ReplyMatcher::kMaxOwed + 8; ++i) {
            m.NothingWaiting(now);
            m.Written(read, now, window);
            if (words) {
                const CommandReport word = OutOfReach();
                m.Received(word.bytes, cmd::kReportSize, now + milliseconds(1));
            }
            now += ReplyMatcher::kInFlight + milliseconds(10);
        }
        m.NothingWaiting(now);
        EXPECT_EQ(m.Prepare(other, now).step,
                  words ? ReplyMatcher::Step::Write : ReplyMatcher::Step::WaitFirst);
        EXPECT_TRUE(m.Owes());
    }
}

// The reads look at what is waiting before a request is written (cmd::PassOverWaiting) and find
// nothing; the host is held up right after the look. The look is dated when it looked, not when
// the host went on: requests written just before it (less than a word is usually on its way) are
// not taken to be ended by the receiver's word read next, and still count among the requests
// owed that make every request wait.
TEST(ReplyMatcherOutOfReach, ALookIsDatedBeforeTheHostIsHeldUpAfterIt) {
    using std::chrono::milliseconds;
    class HeldUpAfterLooking final : public cmd::ExchangeIo {
    public:
        TimePoint now = kStart;
        TimePoint Now() override { return now; }
        bool Write(const BYTE*) override { return true; }
        Read ReadUntil(BYTE*, DWORD*, DWORD*, TimePoint deadline) override {
            now = deadline;
            return Read::TimedOut;
        }
        bool Poll(BYTE*, DWORD*) override {
            now += milliseconds(100);  // held up after the look, which found nothing
            return false;
        }
    } io;
    const Shape read{cmd::kOpReadConfig, 8, 0};
    ReplyMatcher m(true);
    for (std::size_t i = 0; i < ReplyMatcher::kMaxOwed; ++i) {
        m.Written(read, kStart, std::chrono::seconds(600));
    }
    io.now = kStart + ReplyMatcher::kInFlight - milliseconds(1);
    cmd::PassOverWaiting(m, io);
    const CommandReport word = OutOfReach();
    m.Waiting(word.bytes, cmd::kReportSize);
    EXPECT_EQ(m.Prepare(Shape{cmd::kOpReadMacros, 8, 0}, io.Now()).step,
              ReplyMatcher::Step::WaitFirst);
}

// The case the rule is for, behind the receiver with a keyboard that answers with zeros, in order:
// an end of a sequence written as the keyboard goes out of reach, its exchange over before the
// receiver's word of it comes; the keyboard back, the next end fenced by a read of the
// information and its exchange over, the reads having found nothing waiting; then the word comes,
// and a read of the information is asked. The fence is still owed: the read goes behind a fence
// of its own, and the fence's refusal, coming then, is not the read's answer.
TEST(ReplyMatcherOutOfReach, AWordOnItsWayEndsNothingWrittenAfterTheKeyboardCameBack) {
    using std::chrono::milliseconds;
    ReplyMatcher m(true);
    ReplyMatcher::TimePoint now = kStart;
    // An information read answered with zeros: the keyboard answers in order.
    const Shape info{cmd::kOpReadDeviceInfo, 18, 0};
    m.NothingWaiting(now);
    m.Written(info, now, kWindow);
    const CommandReport infoAnswer = Answer(cmd::kOpReadDeviceInfo, 0, 0);
    m.Received(infoAnswer.bytes, cmd::kReportSize, now + milliseconds(5));
    ASSERT_TRUE(m.InOrder());
    ASSERT_FALSE(m.Owes());

    // The end, out of reach; its action has no time left to read.
    now += milliseconds(100);
    const Shape end{cmd::kOpEndTransaction, 0, 0};
    m.NothingWaiting(now);
    ASSERT_EQ(m.Prepare(end, now).step, ReplyMatcher::Step::Write);
    m.Written(end, now, kWindow);
    m.NothingWaiting(now);

    // The keyboard back; the next end is fenced behind the first, and its reads end at once too.
    now += milliseconds(2);
    m.NothingWaiting(now);
    const ReplyMatcher::Plan plan = m.Prepare(end, now);
    ASSERT_EQ(plan.step, ReplyMatcher::Step::FenceFirst);
    ASSERT_EQ(plan.fence.opcode, cmd::kOpReadDeviceInfo);
    ReplyMatcher::Seq fence = 0;
    for (std::size_t i = 0; i < plan.fenceCount; ++i) {
        fence = m.Written(plan.fence, now, kWindow);
    }
    m.Written(end, now, kWindow);
    m.NothingWaiting(now + milliseconds(1));

    // The receiver's word of the first end comes, read before the next request.
    now += milliseconds(3);
    const CommandReport word = OutOfReach();
    m.Waiting(word.bytes, cmd::kReportSize);
    const Shape oneByte{cmd::kOpReadDeviceInfo, 1, 0};
    const ReplyMatcher::Plan next = m.Prepare(oneByte, now);
    EXPECT_EQ(next.step, ReplyMatcher::Step::FenceFirst)
        << "a read of the fence's opcode went as it is while the fence's answer may come";
    const ReplyMatcher::Seq read = m.Written(oneByte, now, kWindow);
    CommandReport refusal = Answer(cmd::kOpReadDeviceInfo, 0, 0);
    refusal.bytes[cmd::kStatusByte] = cmd::kStatusError;
    const ReplyMatcher::Verdict v =
        m.Received(refusal.bytes, cmd::kReportSize, now + milliseconds(4));
    EXPECT_EQ(v.kind, ReplyMatcher::Kind::Reply);
    EXPECT_EQ(v.seq, fence) << "the fence's refusal went to another request";
    EXPECT_NE(v.seq, read);
}

}  // namespace
