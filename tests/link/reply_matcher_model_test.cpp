// The reply rule proven over random schedules in simulated time: the command exchange (the same
// steps the channel runs) against a model of a keyboard that answers each request as the schedule
// says (at once, late, never, or refused without the request put back), for four kinds of
// keyboard, wired and behind a receiver, with periodic questions that give way, reopens of the
// interface, link queries the receiver answers itself, the receiver losing its device now and then,
// and pauses longer than the window in which a late reply may still come.
//
// Every reply carries the number of the request it answers, so the test knows what the matcher
// can only infer. It holds that:
// - no exchange ever returns success with a report that is not the answer to its own request (a
//   link query takes whichever link report the receiver sends: they say what the link is);
// - an exchange fails although its own answer came in time only because of an earlier request of
//   its opcode, written within the window before it, whose reply had not come when its exchange
//   ended (lost, late, given up on, dropped by a reopen) or came as a refusal without the request;
// - a keyboard known to answer in order never fails an exchange it wrote whose answer (and the
//   fence's) came in time;
// - a reply lost for good costs, besides its own exchange, only exchanges that wait for it before
//   they write (each one time-out): at most kLateWindowTimeouts - 1 of them, one after another.
//   (Light-frame chunks do not wait: each of the lost reply's opcode fails at once, unsent.)
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "link/CommandExchange.h"
#include "link/CommandReport.h"
#include "link/HidCommandChannel.h"
#include "link/ReplyMatcher.h"

namespace {

using cmd::ReplyMatcher;
using Shape = ReplyMatcher::Shape;
using TimePoint = ReplyMatcher::TimePoint;
using std::chrono::milliseconds;

constexpr milliseconds kTimeOut{100};
constexpr int kWindowTimeouts = CHidCommandChannel::kLateWindowTimeouts;
constexpr milliseconds kWindow = kTimeOut * kWindowTimeouts;
// Where a reply says which request it answers (past the link report's answer byte).
constexpr std::size_t kTagByte = 16;

struct Kind {
    const char* name;
    bool inOrder;
    std::function<bool(BYTE)> echoes;
};
const Kind kKinds[] = {
    {"echoes, replies may overtake each other", false, [](BYTE) { return true; }},
    {"echoes, in order", true, [](BYTE) { return true; }},
    {"zeros, in order", true, [](BYTE) { return false; }},
    {"echoes the reads of information and settings, zeros for the rest, in order", true,
     [](BYTE op) { return op == cmd::kOpReadDeviceInfo || op == cmd::kOpReadConfig; }},
};

bool ReadsOnly(BYTE op) {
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

enum class Fate { Answered, Late, Lost, Refused };

// One request the device model received.
struct Sent {
    std::uint64_t id = 0;
    Shape shape;
    TimePoint written;
    Fate fate = Fate::Answered;
    TimePoint due;       // when its reply reaches the host (none when lost)
    bool zeros = false;  // its reply carries zeros where the request would be put back
    bool fromReceiver = false;
    TimePoint settled = TimePoint::max();  // when its reply was read, if ever
    TimePoint exchangeEnd;                 // when the exchange that wrote it ended
    bool dropped = false;                  // its reply came while the interface was closed
};

// The fault rates of one schedule.
struct Rates {
    double late = 0;
    double lost = 0;
    double refused = 0;
    double question = 0;  // an exchange is a periodic question that may give way
    double reopen = 0;
    double offline = 0;  // the receiver loses its device (and finds it again)
};

// The keyboard (and, in receiver mode, its receiver) in simulated time, as the I/O of the
// exchanges.
class DeviceModel final : public cmd::ExchangeIo {
public:
    DeviceModel(const Kind& kind, bool receiver, std::mt19937& random, const Rates& rates)
        : kind_(kind), receiver_(receiver), random_(random), rates_(rates) {}

    TimePoint Now() override { return now_; }
    bool Write(const BYTE* report) override {
        Sent s;
        s.id = sent_.size() + 1;
        s.shape = Shape::Of(report);
        s.written = now_;
        writes_.push_back(s.id);
        std::array<BYTE, cmd::kReportSize> reply{};
        reply[cmd::kIdByte] = cmd::kReportId;
        if (receiver_ && (offline_ || s.shape.opcode == cmd::kOpLinkStatus)) {
            // The receiver answers itself, at once: the link state.
            s.fromReceiver = true;
            s.fate = Pick() < rates_.lost ? Fate::Lost : Fate::Answered;
            s.zeros = true;
            reply[cmd::kOpcodeByte] = cmd::kOpLinkStatus;
            reply[cmd::kPayloadOffset] = offline_ ? 0 : cmd::kLinkOnline;
            s.due = now_ + Delay(0, 5);
        } else {
            const double p = Pick();
            s.fate = p < rates_.lost                                  ? Fate::Lost
                     : p < rates_.lost + rates_.late                  ? Fate::Late
                     : p < rates_.lost + rates_.late + rates_.refused ? Fate::Refused
                                                                      : Fate::Answered;
            const bool echoes = kind_.echoes(s.shape.opcode);
            // A refusal of a write carries no request; one of a read is the answer refused.
            s.zeros = !echoes || (s.fate == Fate::Refused && !ReadsOnly(s.shape.opcode));
            reply[cmd::kOpcodeByte] = s.shape.opcode;
            if (!s.zeros) {
                reply[cmd::kLengthByte] = s.shape.length;
                reply[cmd::kOffsetByte] = static_cast<BYTE>(s.shape.offset & 0xFF);
                reply[cmd::kOffsetByte + 1] = static_cast<BYTE>(s.shape.offset >> 8);
            }
            reply[cmd::kStatusByte] = s.fate == Fate::Refused ? cmd::kStatusError : 0;
            const milliseconds late =
                s.fate == Fate::Late
                    ? Delay(static_cast<int>(kTimeOut.count() * 21 / 20),
                            static_cast<int>(kWindow.count() - kTimeOut.count() / 10))
                    : Delay(0, static_cast<int>(kTimeOut.count() / 4));
            s.due = now_ + late;
            // A keyboard that answers in order holds each reply back behind the one before.
            if (kind_.inOrder && s.fate != Fate::Lost) {
                s.due = std::max(s.due, lastDue_);
                lastDue_ = s.due;
            }
        }
        for (int i = 0; i < 8; ++i) {
            reply[kTagByte + i] = static_cast<BYTE>(s.id >> (8 * i));
        }
        if (s.fate != Fate::Lost) {
            queue_.emplace(std::make_pair(s.due, s.id), reply);
        }
        sent_.push_back(s);
        return true;
    }
    Read ReadUntil(BYTE* report, DWORD* bytesRead, DWORD* received, TimePoint deadline) override {
        const TimePoint next = queue_.empty() ? TimePoint::max() : queue_.begin()->first.first;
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
        if (queue_.empty() || queue_.begin()->first.first > now_) {
            return false;
        }
        Take(report, nullptr, received);
        return true;
    }

    // ---- the schedule's side ----
    void Pass(milliseconds d) { now_ += d; }
    // The interface closed for d: what comes meanwhile, or waits unread, is gone.
    void Reopen(milliseconds d) {
        now_ += d;
        while (!queue_.empty() && queue_.begin()->first.first < now_) {
            sent_[queue_.begin()->first.second - 1].dropped = true;
            queue_.erase(queue_.begin());
        }
    }
    void SetOffline(bool offline) { offline_ = offline; }
    bool Offline() const { return offline_; }
    void InterruptAt(TimePoint t) { interruptAt_ = t; }
    std::vector<std::uint64_t> TakeWrites() { return std::exchange(writes_, {}); }
    std::vector<Sent>& Requests() { return sent_; }
    milliseconds Delay(int low, int high) {
        return milliseconds(std::uniform_int_distribution<int>(low, high)(random_));
    }
    double Pick() { return std::uniform_real_distribution<double>(0, 1)(random_); }

private:
    void Take(BYTE* report, DWORD* bytesRead, DWORD* received) {
        const auto it = queue_.begin();
        std::copy(it->second.begin(), it->second.end(), report);
        sent_[it->first.second - 1].settled = now_;
        queue_.erase(it);
        if (bytesRead) {
            *bytesRead = cmd::kReportSize;
        }
        *received = cmd::kReportSize;
    }

    const Kind& kind_;
    bool receiver_;
    std::mt19937& random_;
    Rates rates_;
    TimePoint now_ = TimePoint{} + std::chrono::hours(1);
    TimePoint lastDue_{};
    TimePoint interruptAt_ = TimePoint::max();
    bool offline_ = false;
    // Replies on their way, by arrival and then by request.
    std::map<std::pair<TimePoint, std::uint64_t>, std::array<BYTE, cmd::kReportSize>> queue_;
    std::vector<Sent> sent_;
    std::vector<std::uint64_t> writes_;
};

// A request as the program sends them, chunked as its link mode chunks them.
CommandReport PickRequest(DeviceModel& model, bool receiver) {
    const int chunk = receiver ? 24 : 56;
    auto pickChunk = [&](int base, int total) {
        const int chunks = (total + chunk - 1) / chunk;
        const int k = static_cast<int>(model.Delay(0, chunks - 1).count());
        return std::make_pair(static_cast<BYTE>(std::min(chunk, total - k * chunk)),
                              static_cast<WORD>(base + k * chunk));
    };
    static constexpr int kBlocks[][2] = {{0, 8}, {31, 31}, {62, 31}, {56, 112}, {128, 71}};
    CommandReport r;
    BYTE length = 0;
    WORD offset = 0;
    switch (model.Delay(0, 11).count()) {
        case 0:
            r = CommandReport::Request(cmd::kOpReadDeviceInfo);
            std::tie(length, offset) = pickChunk(0, 34);
            break;
        case 1:
        case 2: {
            const auto& b = kBlocks[model.Delay(0, 4).count()];
            r = CommandReport::Request(cmd::kOpReadConfig);
            std::tie(length, offset) = pickChunk(b[0], b[1]);
            break;
        }
        case 3: {
            const auto& b = kBlocks[model.Delay(0, 4).count()];
            r = CommandReport::Request(cmd::kOpWriteConfig);
            std::tie(length, offset) = pickChunk(b[0], b[1]);
            break;
        }
        case 4:
        case 5:
            r = CommandReport::Request(cmd::kOpReadPowerStatus);
            length = model.Pick() < 0.5 ? 6 : 8;
            offset = length == 6 ? 0 : 20;
            break;
        case 6:
            r = CommandReport::Request(model.Pick() < 0.5 ? cmd::kOpReadKeyAssignments
                                                          : cmd::kOpWriteKeyAssignments);
            std::tie(length, offset) = pickChunk(0, 378);
            break;
        case 7:
            r = CommandReport::Request(model.Pick() < 0.5 ? cmd::kOpBeginTransaction
                                                          : cmd::kOpEndTransaction);
            break;
        case 8:
            r = CommandReport::Request(cmd::kOpLightFrame);
            std::tie(length, offset) = pickChunk(0, 378);
            break;
        case 9:
            r = CommandReport::Request(model.Pick() < 0.5 ? cmd::kOpReadMacros
                                                          : cmd::kOpWriteMacros);
            std::tie(length, offset) = pickChunk(0, 256);
            break;
        case 10:
            r = CommandReport::Request(cmd::kOpQueryLightEnabled);
            break;
        default:
            r = CommandReport::Request(receiver ? cmd::kOpLinkStatus : cmd::kOpCommandCC);
            break;
    }
    r.Frame(length, offset);
    return r;
}

struct Tally {
    long schedules = 0;
    long exchanges = 0;
    long succeeded = 0;
    long wrongAnswers = 0;
    long lost = 0;             // replies lost for good (not the receiver's)
    long spurious = 0;         // failed although the own answer came in time
    long uncaused = 0;         // ... with no disturbed reply of its opcode before it
    long spuriousInOrder = 0;  // ... on a keyboard known to answer in order
    long writtenInOrder = 0;   // ... of them written, not held back
    int mostPerLostReply = 0;  // the most failures charged to one lost reply
    std::string firstProblem;
};

// Runs one schedule of exchanges and tallies what happened.
void RunSchedule(const Kind& kind, bool receiver, unsigned seed, int exchanges, Tally& tally) {
    std::mt19937 random(seed);
    Rates rates;
    DeviceModel pick(kind, receiver, random, rates);
    const double levels[] = {0, 0.02, 0.06, 0.15};
    rates.late = levels[pick.Delay(0, 3).count()];
    rates.lost = levels[pick.Delay(0, 3).count()];
    rates.refused = levels[pick.Delay(0, 2).count()];
    rates.question = pick.Pick() < 0.5 ? 0.0 : 0.25;
    rates.reopen = pick.Pick() < 0.5 ? 0.0 : 0.03;
    rates.offline = receiver && pick.Pick() < 0.3 ? 0.02 : 0.0;
    DeviceModel model(kind, receiver, random, rates);
    ReplyMatcher matcher(receiver);
    cmd::ExchangeSettings settings;
    settings.readTimeout = kTimeOut;
    settings.waitLimit = kTimeOut;
    settings.window = kWindow;
    // Failures charged to each lost reply (by request number).
    std::map<std::uint64_t, int> charged;
    auto problem = [&](const std::string& what, int i) {
        if (tally.firstProblem.empty()) {
            std::ostringstream s;
            s << kind.name << (receiver ? ", receiver" : ", wired") << ", seed " << seed
              << ", exchange " << i << ": " << what;
            tally.firstProblem = s.str();
        }
    };
    ++tally.schedules;
    for (int i = 0; i < exchanges; ++i) {
        // A pause: mostly short, now and then longer than a late reply may come.
        const double p = model.Pick();
        model.Pass(p < 0.85   ? model.Delay(0, 40)
                   : p < 0.97 ? model.Delay(100, 300)
                              : model.Delay(static_cast<int>(kWindow.count()),
                                            static_cast<int>(2 * kWindow.count())));
        if (model.Pick() < rates.reopen) {
            model.Reopen(model.Delay(0, 250));
        }
        if (model.Pick() < rates.offline) {
            model.SetOffline(!model.Offline());
        }
        const CommandReport request = PickRequest(model, receiver);
        const Shape shape = Shape::Of(request.bytes);
        const bool question = model.Pick() < rates.question;
        const TimePoint began = model.Now();
        model.InterruptAt(question ? began + model.Delay(0, 150) : TimePoint::max());
        settings.mayWait = shape.opcode != cmd::kOpLightFrame;
        const bool inOrderBefore = matcher.InOrder();
        const cmd::ExchangeOutcome out = cmd::RunExchange(matcher, model, request.bytes, settings);
        model.InterruptAt(TimePoint::max());
        const std::vector<std::uint64_t> writes = model.TakeWrites();
        std::vector<Sent>& all = model.Requests();
        for (std::uint64_t id : writes) {
            all[id - 1].exchangeEnd = model.Now();
        }
        ++tally.exchanges;

        const std::uint64_t own = writes.empty() ? 0 : writes.back();
        if (out.result == cmd::kResultOk || out.result == cmd::kResultOffline) {
            std::uint64_t tag = 0;
            for (int b = 0; b < 8; ++b) {
                tag |= static_cast<std::uint64_t>(out.report[kTagByte + b]) << (8 * b);
            }
            const bool linkReport = out.report[cmd::kOpcodeByte] == cmd::kOpLinkStatus;
            // The receiver's link reports say what the link is as it sends them, whichever
            // query or request they came for: a link query takes any, and the word that the
            // device is out of reach ends any request. Anything else must be the own request's
            // answer.
            const bool offlineWord = out.result == cmd::kResultOffline && linkReport &&
                                     out.report[cmd::kPayloadOffset] != cmd::kLinkOnline;
            const bool linkAnswer = shape.opcode == cmd::kOpLinkStatus && linkReport;
            if (tag != own && !offlineWord && !linkAnswer) {
                ++tally.wrongAnswers;
                std::ostringstream s;
                s << "request " << own << " (opcode " << int(shape.opcode) << ", "
                  << int(shape.length) << " at " << shape.offset << ") took the answer to " << tag
                  << " (opcode " << (tag ? int(all[tag - 1].shape.opcode) : -1) << ", "
                  << (tag ? int(all[tag - 1].shape.length) : -1) << " at "
                  << (tag ? int(all[tag - 1].shape.offset) : -1) << ")";
                problem(s.str(), i);
            }
            tally.succeeded += out.result == cmd::kResultOk ? 1 : 0;
            continue;
        }
        // Failed. Was its own answer there in time?
        if (out.gaveWay) {
            continue;
        }
        bool entitled = true;
        for (std::uint64_t id : writes) {
            const Sent& s = all[id - 1];
            entitled = entitled && !s.fromReceiver && s.fate == Fate::Answered &&
                       s.due <= s.written + 2 * kTimeOut;
        }
        if (writes.empty()) {
            // Held back before it was written: a keyboard that answers as asked would have.
            entitled = !(receiver && model.Offline());
        }
        if (!entitled) {
            continue;
        }
        ++tally.spurious;
        if (inOrderBefore) {
            ++tally.spuriousInOrder;
            if (!writes.empty()) {
                ++tally.writtenInOrder;
                problem("written on a keyboard known in order, answered in time, and failed", i);
            }
        }
        // Its cause: the latest request of its opcode in the window before it whose reply had not
        // come when its exchange ended, or came as a refusal without the request.
        const Sent* cause = nullptr;
        for (const Sent& s : all) {
            if (std::find(writes.begin(), writes.end(), s.id) != writes.end() ||
                s.written >= began || s.written + kWindow < began) {
                continue;
            }
            const bool ownOpcode = s.shape.opcode == shape.opcode;
            const bool disturbed = s.fate == Fate::Lost || s.dropped || s.settled > s.exchangeEnd ||
                                   (s.fate == Fate::Refused && s.zeros);
            if (ownOpcode && disturbed) {
                cause = &s;
            }
        }
        if (cause == nullptr) {
            ++tally.uncaused;
            problem("failed with its answer in time and no reply of its opcode owed", i);
        } else if (cause->fate == Fate::Lost && settings.mayWait) {
            // (A light-frame chunk does not wait: each fails at once, unsent, in the window.)
            tally.mostPerLostReply = std::max(tally.mostPerLostReply, ++charged[cause->id]);
        }
    }
    for (const Sent& s : model.Requests()) {
        if (!s.fromReceiver && s.fate == Fate::Lost) {
            ++tally.lost;
        }
    }
}

class ReplyMatcherModel : public ::testing::TestWithParam<int> {};

TEST_P(ReplyMatcherModel, NoExchangeTakesAnotherRequestsReplyAndLostRepliesCostWithinTheBound) {
    const Kind& kind = kKinds[GetParam()];
    for (bool receiver : {false, true}) {
        SCOPED_TRACE(std::string(kind.name) + (receiver ? ", behind the receiver" : ", wired"));
        Tally tally;
        for (unsigned seed = 1; seed <= 1500; ++seed) {
            RunSchedule(kind, receiver, seed * 7919u + (receiver ? 1 : 0), 60, tally);
        }
        EXPECT_EQ(tally.wrongAnswers, 0) << tally.firstProblem;
        EXPECT_EQ(tally.uncaused, 0) << tally.firstProblem;
        EXPECT_EQ(tally.writtenInOrder, 0) << tally.firstProblem;
        EXPECT_LE(tally.mostPerLostReply, kWindowTimeouts - 1);
        std::printf(
            "%s, %s: %ld schedules, %ld exchanges, %ld succeeded, %ld replies lost, "
            "%ld failed with their answer in time (%ld while known in order, all held back "
            "unsent), at most %d per lost reply\n",
            kind.name, receiver ? "receiver" : "wired", tally.schedules, tally.exchanges,
            tally.succeeded, tally.lost, tally.spurious, tally.spuriousInOrder,
            tally.mostPerLostReply);
    }
}

std::string KindName(const ::testing::TestParamInfo<int>& info) {
    static const char* const names[] = {"EchoesReordered", "EchoesInOrder", "ZerosInOrder",
                                        "MixedInOrder"};
    return names[info.param];
}
INSTANTIATE_TEST_SUITE_P(Kinds, ReplyMatcherModel, ::testing::Range(0, 4), KindName);

}  // namespace
