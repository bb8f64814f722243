// The reply rule proven over random schedules in simulated time, safe and live: the command channel
// as the program runs it (the exchange's steps, an action's time, the sequence rule and the real
// time-outs of each link) against a model of a keyboard (ReplyModel.h) that answers each request
// as the schedule says, for four kinds of keyboard, on the cable and behind the receiver.
//
// A schedule is the program's own actions one after another: settings written (now and then one
// byte only), keys saved, a profile switched (both), settings read back (with the light switch's
// query), a connection's layout read, macros written, the power question (which may give way),
// light frames (on the cable), the light control resumed, and behind the receiver its link
// queries. Besides the keyboard's answers (at once, late, lost, refused, cut short) it draws stale
// answers with zeros where an opcode is put back, during an action and while nothing is asked,
// reopens of the interface (what comes while it is closed is lost), removals of the keyboard, the
// receiver losing the keyboard between actions and in the middle of one, the keyboard out of reach
// for a moment while nothing is asked (the receiver's word of it left unread), the receiver's words
// on their way for up to 5, 60, 200 or 500 ms, the host held up after a look that found nothing
// waiting (for up to 100 ms), pauses longer than a late reply's window, and runs of one action so
// that two owed writes of one opcode meet a refusal between. Each schedule's simulated time is
// bounded, and so are its reads: a wait that never gives up fails the schedule.
//
// It holds that:
// - no exchange succeeds with another request's answer: a read's and a write's bytes are those of
//   their own request, the link query takes a link report, "out of reach" is the receiver's word;
//   an acknowledgement takes an answer of its own opcode and shape (an earlier one's only where the
//   keyboard may answer out of order: counted, the rule's written risk);
// - no request waits longer than one time-out of its kind before it is written (the time the host
//   was held up aside), nor is read for its reply longer than one time-out after it was written;
// - every report that came before the last look is read before a request is written;
// - a request goes as it is to a keyboard not known to answer in order only while no reply of its
//   shape is on its way; it is cut, fenced or held back only behind a request that may still be
//   owed (none written before a removal; one the receiver's word may have ended is still in
//   doubt);
// - every failed action that its keyboard answered in time (and the host was not held up in) is
//   paid for by a distinct disturbance
//   (a reply lost, late, refused with zeros, cut short or dropped, or a stale answer or link
//   report) within a window before it: a reply lost for good costs its own action and at most one
//   more;
// - a light frame fails, with its keyboard answering, only within one time-out of a disturbance;
// - no action leaves the keyboard in a sequence it began, unless the link kept the end from the
//   keyboard, and then that end goes before the next begin.
//
// Schedules written out by hand (ReplyRuleCase) hold, with the same checks, shapes the drawn ones
// meet too seldom: the receiver's word that the keyboard is out of reach still on its way while
// the keyboard is back and later requests are written and the reads look and find nothing.
//
// A failing schedule prints its seed; REPLY_MODEL_SEED=<seed> runs that one alone with its trace
// (REPLY_MODEL_READS=1 adds every report written and read), REPLY_MODEL_SEEDS=<n> runs n schedules.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "tests/link/ReplyModel.h"

namespace {

using namespace replymodel;

const Kind kKinds[] = {
    {"echoes, replies may overtake each other", false, [](BYTE) { return true; }},
    {"echoes, in order", true, [](BYTE) { return true; }},
    {"zeros, in order", true, [](BYTE) { return false; }},
    {"echoes the reads of information and settings, zeros for the rest, in order", true,
     [](BYTE op) { return op == cmd::kOpReadDeviceInfo || op == cmd::kOpReadConfig; }},
};

enum class Act {
    SettingsWrite,
    KeySave,
    ProfileSwitch,
    SettingsRead,
    Connect,
    MacroWrite,
    PowerQuestion,
    LightFrame,
    LightResume,
    LinkQuery,
};
const char* const kActNames[] = {"settings write", "key save",    "profile switch", "settings read",
                                 "connect",        "macro write", "power question", "light frame",
                                 "light resume",   "link query"};

// What one action did.
struct ActionRun {
    Act act;
    TimePoint began;
    TimePoint ended;
    bool ok = false;
    bool gaveWay = false;
    bool offline = false;  // the receiver had lost the keyboard when it began
};

struct Tally {
    long schedules = 0;
    long actions = 0;
    long succeeded = 0;
    long exchanges = 0;
    long wrong = 0;
    long lost = 0;
    long failedEntitled = 0;  // failed although the keyboard answered all of it in time
    long unpaid = 0;          // ... with no disturbance left to pay for it
    long acksTakenEarlier = 0;
    long refusalsUnseen = 0;
    long longWaits = 0;
    long lateFrames = 0;
    long longReads = 0;    // reads for a reply beyond one time-out of its request
    long confusable = 0;   // written as it is while a reply it could be taken for was on its way
    long needless = 0;     // cut, fenced or held back behind what was forgotten
    long leftOpen = 0;     // sequences the keyboard was left in
    long hangs = 0;        // schedules that did not end within their time
    long leftWaiting = 0;  // requests written while a report that had come was left unread
    long cut = 0;
    long fenced = 0;
    long waited = 0;
    std::string firstProblem;
    std::map<std::string, std::string> problems;  // the first of each kind
};

DWORD Needed(const Shape& s) {
    const std::size_t payload = std::max<std::size_t>(
        std::min<std::size_t>(s.length, cmd::kMaxPayload),
        (s.opcode == cmd::kOpLinkStatus || s.opcode == cmd::kOpQueryLightEnabled) ? 1 : 0);
    return static_cast<DWORD>(cmd::kPayloadOffset + payload);
}

class Schedule {
public:
    Schedule(const Kind& kind, bool receiver, unsigned seed, Tally& tally, bool trace)
        : kind_(kind), receiver_(receiver), seed_(seed), tally_(tally), trace_(trace) {}

    void Run(int actions) {
        std::mt19937 random(seed_);
        std::mt19937 pickRandom(seed_ ^ 0x5bd1e995u);
        Rates rates;
        DeviceModel picker(kind_, receiver_, pickRandom, rates, milliseconds(1), milliseconds(2));
        const double levels[] = {0, 0.02, 0.06, 0.15};
        rates.late = levels[picker.Delay(0, 3).count()];
        rates.lost = levels[picker.Delay(0, 3).count()];
        rates.refused = levels[picker.Delay(0, 2).count()];
        rates.shortReply = levels[picker.Delay(0, 2).count()];
        rates.stale = picker.Pick() < 0.5 ? 0.0 : 0.1;
        rates.question = picker.Pick() < 0.5 ? 0.0 : 0.4;
        rates.reopen = picker.Pick() < 0.5 ? 0.0 : 0.03;
        rates.removal = picker.Pick() < 0.7 ? 0.0 : 0.02;
        rates.offline = receiver_ && picker.Pick() < 0.3 ? 0.03 : 0.0;
        const double burst = picker.Pick() < 0.5 ? 0.0 : 0.6;  // the same action again
        rates.blink = receiver_ && picker.Pick() < 0.3 ? 0.03 : 0.0;
        rates.idleStale = picker.Pick() < 0.5 ? 0.0 : 0.06;
        rates.midAction = receiver_ && picker.Pick() < 0.3 ? 0.04 : 0.0;
        // How long the receiver's words are on their way (up to several hundred milliseconds: a
        // receiver polled slowly, a host slow to hand the report up), and how often and how long
        // the host is held up after a look that found nothing waiting.
        const int wordsUpTo[] = {5, 60, 200, 500};
        const milliseconds words(wordsUpTo[picker.Delay(0, 3).count()]);
        const double heldUp = picker.Pick() < 0.5 ? 0.0 : 0.1;
        // What happens while nothing is asked is drawn apart, so that the schedules drawn before
        // it was stay as they were.
        std::mt19937 idleRandom(seed_ ^ 0x27d4eb2fu);
        auto idlePick = [&] { return std::uniform_real_distribution<double>(0, 1)(idleRandom); };
        auto idleWithin = [&](Duration gap) {
            const auto ms = std::chrono::duration_cast<milliseconds>(gap).count();
            return milliseconds(std::uniform_int_distribution<long long>(0, ms)(idleRandom));
        };
        timeouts_ = cmd::ChannelTimeouts{};
        window_ = cmd::LateWindow(timeouts_, receiver_);
        // A late reply comes after its exchange stopped reading, within its window.
        const milliseconds shortest(receiver_ ? timeouts_.receiverShort : timeouts_.wired);
        DeviceModel model(kind_, receiver_, random, rates, shortest + milliseconds(5),
                          window_ - milliseconds(window_.count() / 40));
        model_ = &model;
        model.WordsUpTo(words);
        model.HostHeldUp(heldUp, milliseconds(100));
        // No action waits more than a few time-outs, nor a pause more than two windows.
        const milliseconds longest(std::max(timeouts_.wired, timeouts_.receiver));
        model.SetLimit(model.Now() + actions * (2 * window_ + 20 * longest));
        ModelChannel channel(model, receiver_, timeouts_);
        channel_ = &channel;
        ++tally_.schedules;

        Act act = Act::Connect;
        try {
            for (int i = 0; i < actions; ++i) {
                RunOne(i, act, rates, burst, idlePick, idleWithin);
            }
        } catch (const Overrun& overrun) {
            ++tally_.hangs;
            Problem("at " + std::to_string(Seconds(model.Now())) + " s: " + overrun.what(), "hang");
            return;
        }
        Check();
    }

    // A schedule written out by hand (script, over the model and the channel), behind the receiver
    // or on the cable, checked as a drawn one is.
    template <typename Script>
    void RunScripted(Script&& script) {
        std::mt19937 random(seed_);
        timeouts_ = cmd::ChannelTimeouts{};
        window_ = cmd::LateWindow(timeouts_, receiver_);
        const milliseconds shortest(receiver_ ? timeouts_.receiverShort : timeouts_.wired);
        DeviceModel model(kind_, receiver_, random, Rates{}, shortest + milliseconds(5),
                          window_ - milliseconds(window_.count() / 40));
        model_ = &model;
        model.SetLimit(model.Now() + 4 * window_);
        ModelChannel channel(model, receiver_, timeouts_);
        channel_ = &channel;
        ++tally_.schedules;
        try {
            script(model, channel);
        } catch (const Overrun& overrun) {
            ++tally_.hangs;
            Problem(overrun.what(), "hang");
            return;
        }
        Check();
    }

private:
    template <typename Pick, typename Within>
    void RunOne(int i, Act& act, const Rates& rates, double burst, Pick& idlePick,
                Within& idleWithin) {
        DeviceModel& model = *model_;
        ModelChannel& channel = *channel_;
        const double p = model.Pick();
        const Duration gap = p < 0.85 ? Duration(model.Delay(0, 40))
                             : p < 0.97
                                 ? Duration(model.Delay(100, 300))
                                 : Duration(model.Delay(static_cast<int>(window_.count()),
                                                        static_cast<int>(2 * window_.count())));
        // Reports that come while nothing is asked: stale answers, and the receiver's word
        // that the keyboard was out of reach for a moment.
        if (idlePick() < rates.idleStale) {
            for (BYTE op : {cmd::kOpReadConfig, cmd::kOpWriteConfig, cmd::kOpReadDeviceInfo}) {
                if (idlePick() < 0.5 &&
                    model.SendStaleAt(op, [&] { return model.Now() + idleWithin(gap); })) {
                    Trace("a stale answer of " + std::to_string(op) + " comes unasked");
                }
            }
        }
        if (!model.Offline() && idlePick() < rates.blink) {
            model.Blink(model.Now() + idleWithin(gap));
            Trace("out of reach for a moment; the receiver's word of it comes unasked");
        }
        // Out of reach in the middle of the next action, and back some actions later.
        if (lostMidAction_ && model.Offline() && idlePick() < 0.3) {
            model.SetOffline(false);
            lostMidAction_ = false;
            Trace("back in reach");
        }
        if (!model.Offline() && idlePick() < rates.midAction) {
            model.LoseLinkAfter(static_cast<int>(idlePick() * 6));
            lostMidAction_ = true;
            Trace("out of reach in the middle of the next action");
        }
        model.Pass(gap);
        if (model.Pick() < rates.reopen) {
            channel.Closing();
            model.Reopen(model.Delay(0, 250));
            Trace("reopened");
        }
        if (model.Pick() < rates.removal) {
            channel.Closing();
            model.Remove();
            channel.Removed();
            model.Pass(model.Delay(0, 250));
            Trace("removed and plugged again");
        }
        if (model.Pick() < rates.offline) {
            model.SetOffline(!model.Offline());
            Trace(model.Offline() ? "out of reach" : "back in reach");
        }
        if (model.Pick() < rates.stale) {
            static constexpr BYTE kStaleOpcodes[] = {
                cmd::kOpReadDeviceInfo,      cmd::kOpReadConfig,      cmd::kOpWriteConfig,
                cmd::kOpWriteKeyAssignments, cmd::kOpReadPowerStatus, cmd::kOpLightFrame,
                cmd::kOpReadLayoutTable};
            const BYTE op = kStaleOpcodes[model.Delay(0, 6).count()];
            if (model.SendStale(op, milliseconds(300))) {
                Trace("a stale answer of " + std::to_string(op) + " is on its way");
            }
        }
        if (i == 0 || model.Pick() >= burst) {
            act = static_cast<Act>(model.Delay(0, 9).count());
            if (act == Act::LightFrame && receiver_) {
                act = Act::LinkQuery;  // the light stream goes on the cable only
            }
            if (act == Act::LinkQuery && !receiver_) {
                act = Act::LightResume;
            }
        }
        // A settings write now and then changes one byte only: a write of one byte cannot be
        // cut, so where its like is owed on a keyboard that may answer out of order, it waits.
        RunAction(i, act, rates, idlePick() < 0.3);
    }

    void Trace(const std::string& what) {
        if (trace_) {
            std::printf("  %8.3f s  %s\n", Seconds(model_->Now()), what.c_str());
        }
    }
    static double Seconds(TimePoint t) {
        return std::chrono::duration<double>(t - (TimePoint{} + std::chrono::hours(1))).count();
    }

    // The program's actions, as its callers run them.
    void RunAction(int index, Act act, const Rates& rates, bool oneByte) {
        ModelChannel& ch = *channel_;
        ActionRun run;
        run.act = act;
        run.began = model_->Now();
        run.offline = receiver_ && model_->Offline();
        const int chunk = receiver_ ? 24 : 56;
        const int page = static_cast<int>(model_->Delay(0, 3).count());
        const bool inAction = act != Act::LightFrame;
        const int endsKept = ch.EndsKept();
        ch.BeginAction(index, inAction);
        ch.ClearGaveWay();
        auto linked = [&] { return ch.QueryLinkStatus(); };
        auto framed = [&](auto&& write) {
            const int begun = ch.Begin();
            if (begun != cmd::kResultOk) {
                return false;
            }
            const int written = write();
            const int ended = ch.End();
            return written == cmd::kResultOk && ended == cmd::kResultOk;
        };
        auto settingsWrite = [&] {
            return framed([&] {
                return oneByte ? ch.Chunked(cmd::kOpWriteConfig, 1, page * 31 + 4, chunk)
                               : ch.Chunked(cmd::kOpWriteConfig, 31, page * 31, chunk);
            });
        };
        auto keySave = [&] {
            const bool info = ch.Chunked(cmd::kOpReadDeviceInfo, 34, 0, chunk) == cmd::kResultOk;
            return framed([&] { return ch.Chunked(cmd::kOpWriteKeyAssignments, 378, 0, chunk); }) &&
                   info;
        };
        bool ok = false;
        switch (act) {
            case Act::SettingsWrite:
                ok = linked() && settingsWrite();
                break;
            case Act::KeySave:
                ok = linked() && keySave();
                break;
            case Act::ProfileSwitch:
                ok = linked() && settingsWrite();
                ok = keySave() && ok;
                break;
            case Act::SettingsRead: {
                ok = linked() && ch.Chunked(cmd::kOpReadConfig, 1, 0, chunk) == cmd::kResultOk &&
                     ch.Chunked(cmd::kOpReadConfig, 31, page * 31, chunk) == cmd::kResultOk;
                int enabled = 0;
                ok = ok && ch.Simple(cmd::kOpQueryLightEnabled, &enabled) != cmd::kResultNoReply;
                break;
            }
            case Act::Connect:
                ok = linked() && framed([&] {
                         int r = ch.Chunked(cmd::kOpReadDeviceInfo, 34, 0, chunk);
                         if (r == cmd::kResultOk) {
                             r = ch.Chunked(cmd::kOpReadLayoutTable, 378, 0, chunk);
                         }
                         if (r == cmd::kResultOk) {
                             r = ch.Chunked(cmd::kOpReadLedIndexTable, 126, 0, chunk);
                         }
                         return r;
                     });
                break;
            case Act::MacroWrite: {
                const bool info =
                    linked() && ch.Chunked(cmd::kOpReadDeviceInfo, 34, 0, chunk) == cmd::kResultOk;
                ok = info && framed([&] { return ch.Chunked(cmd::kOpWriteMacros, 256, 0, chunk); });
                break;
            }
            case Act::PowerQuestion: {
                const bool question = model_->Pick() < rates.question;
                ch.SetQuestion(question
                                   ? std::optional<TimePoint>(run.began + model_->Delay(0, 150))
                                   : std::nullopt);
                ok = linked() && ch.ReadPower(6, 0) == cmd::kResultOk;
                ch.SetQuestion(std::nullopt);
                run.gaveWay = ch.GaveWay();
                break;
            }
            case Act::LightFrame:
                ok = ch.Chunked(cmd::kOpLightFrame, 378, 0, chunk, true) == cmd::kResultOk;
                break;
            case Act::LightResume:
                ok = linked() &&
                     ch.Simple(model_->Pick() < 0.5 ? cmd::kOpResumeLightControl
                                                    : cmd::kOpCommandCC) == cmd::kResultOk;
                break;
            case Act::LinkQuery:
                ok = linked();
                break;
        }
        ch.EndAction();
        // A sequence this action began on the keyboard is ended by it, unless the link kept its
        // end from the keyboard (it then goes before the next one begins). (Left as it is: an
        // end written with its action's time spent, which reached only the receiver, reads no
        // answer that says so.)
        if (model_->SequenceOpen() && model_->SequenceOpenedBy() == index &&
            ch.EndsKept() == endsKept && !model_->SequenceLeftUnseen()) {
            ++tally_.leftOpen;
            Problem("at " + std::to_string(Seconds(model_->Now())) + " s, " +
                        kActNames[static_cast<int>(act)] + " (action " + std::to_string(index) +
                        ") left the keyboard in the sequence it began",
                    "open");
        }
        run.ok = ok;
        run.ended = model_->Now();
        runs_.push_back(run);
        ++tally_.actions;
        tally_.succeeded += ok ? 1 : 0;
        Trace(std::string(kActNames[static_cast<int>(act)]) + (ok ? ": done" : ": FAILED"));
    }

    void Problem(const std::string& what, const std::string& category = "") {
        if (!category.empty() && tally_.problems.count(category) == 0) {
            std::ostringstream s;
            s << kind_.name << (receiver_ ? ", receiver" : ", wired") << ", seed " << seed_ << ": "
              << what;
            tally_.problems[category] = s.str();
        }
        if (tally_.firstProblem.empty()) {
            std::ostringstream s;
            s << kind_.name << (receiver_ ? ", receiver" : ", wired") << ", seed " << seed_ << ": "
              << what << "\n  replay: REPLY_MODEL_SEED=" << seed_
              << " with the filter of this kind";
            tally_.firstProblem = s.str();
        }
    }

    // An exchange that succeeded took its own answer.
    void CheckAnswer(const ExchangeRecord& r) {
        const std::vector<Sent>& all = model_->Requests();
        const BYTE op = r.shape.opcode;
        const cmd::ExchangeOutcome& out = r.outcome;
        std::vector<const Sent*> own;
        for (std::uint64_t id : r.writes) {
            if (all[id - 1].shape.opcode == op) {
                own.push_back(&all[id - 1]);
            }
        }
        auto wrong = [&](const std::string& why) {
            ++tally_.wrong;
            std::ostringstream s;
            s << "at " << Seconds(r.ended) << " s, request (opcode " << int(op) << ", "
              << int(r.shape.length) << " at " << r.shape.offset << ") succeeded with "
              << "report of request " << r.answer.id << " (" << r.answer.bytes
              << " bytes): " << why;
            Problem(s.str(), "wrong");
        };
        if (out.result == cmd::kResultOffline) {
            if (!r.answer.link || !r.answer.offline) {
                wrong("\"out of reach\" from a report that is not the receiver's word");
            }
            return;
        }
        if (out.result != cmd::kResultOk) {
            return;
        }
        if (own.empty()) {
            wrong("nothing of its own was written");
            return;
        }
        if (op == cmd::kOpLinkStatus) {
            if (!r.answer.link || r.answer.bytes < Needed(r.shape)) {
                wrong("a link query took what is not a whole link report");
            }
            return;
        }
        const bool refused = out.report[cmd::kStatusByte] == cmd::kStatusError ||
                             out.report[cmd::kStatusByte] == cmd::kStatusBusy;
        const bool ownAnswer = std::any_of(own.begin(), own.end(),
                                           [&](const Sent* s) { return s->id == r.answer.id; });
        if (refused) {
            if (!ownAnswer) {
                wrong("a refusal that is not its own");
            }
            return;
        }
        if (ReplyMatcher::IsAcknowledgement(op)) {
            if (r.answer.bytes <= cmd::kStatusByte || !r.answer.ok || r.answer.opcode != op) {
                wrong("an acknowledgement from a report without its status");
            } else if (!ownAnswer) {
                const Sent* other = r.answer.id != 0 ? &all[r.answer.id - 1] : nullptr;
                if (other == nullptr || !(other->shape == own.back()->shape) || r.inOrderKnown) {
                    wrong("an acknowledgement from a report of another shape, or stale");
                } else {
                    ++tally_.acksTakenEarlier;
                    tally_.refusalsUnseen += own.back()->fate == Fate::Refused ? 1 : 0;
                }
            }
            return;
        }
        // A read's or a write's bytes: each from its own request (or piece).
        const int length = r.shape.length == 0 ? 1 : r.shape.length;
        for (int b = 0; b < length; ++b) {
            const int address = r.shape.offset + b;
            const Sent* piece = nullptr;
            for (const Sent* s : own) {
                const int from = s->shape.offset;
                const int to = from + std::max<int>(1, s->shape.length);
                if (address >= from && address < to) {
                    piece = s;
                }
            }
            const BYTE expected = piece != nullptr ? Mark(piece->id, address) : 0;
            if (piece == nullptr || out.report[cmd::kPayloadOffset + b] != expected) {
                std::ostringstream s;
                s << "byte " << b << " is " << int(out.report[cmd::kPayloadOffset + b])
                  << ", its own request's is " << int(expected);
                wrong(s.str());
                return;
            }
        }
    }

    struct Disturbance {
        TimePoint at;     // when it began
        TimePoint reach;  // when the exchange it disturbed ended, or its reply was read
        std::string what;
        bool paid = false;
    };
    std::vector<Disturbance> Disturbances() const {
        std::vector<Disturbance> out;
        for (const Sent& s : model_->Requests()) {
            const bool cutShort = s.fate == Fate::Short && s.bytes < Needed(s.shape);
            const bool afterItsExchange =
                s.settled != TimePoint::max() && s.settled > s.exchangeEnd;
            const char* what = s.fate == Fate::Lost                 ? "lost"
                               : s.fate == Fate::Late               ? "late"
                               : s.fate == Fate::Refused && s.zeros ? "refused with zeros"
                               : cutShort                           ? "cut short"
                               : s.dropped                          ? "dropped"
                               : afterItsExchange                   ? "read after its exchange"
                                                                    : nullptr;
            if (what != nullptr) {
                std::ostringstream d;
                d << "request " << s.id << " (opcode " << int(s.shape.opcode) << ") " << what;
                // It reaches as far as the exchange it disturbed, or as its reply read later.
                const TimePoint read = s.settled != TimePoint::max() ? s.settled : s.written;
                out.push_back({s.written, std::max({s.written, s.exchangeEnd, read}), d.str()});
            }
        }
        for (TimePoint t : model_->Stales()) {
            out.push_back({t, t, "a stale answer"});
        }
        for (TimePoint t : model_->StaleLinks()) {
            out.push_back({t, t, "a stale link report"});
        }
        std::sort(out.begin(), out.end(),
                  [](const Disturbance& a, const Disturbance& b) { return a.at < b.at; });
        return out;
    }

    // Whether the keyboard answered everything the action wrote in time.
    bool Entitled(int index, const ActionRun& run) const {
        if (run.gaveWay || run.offline) {
            return false;
        }
        for (const ExchangeRecord& r : channel_->Records()) {
            if (r.action != index) {
                continue;
            }
            if (r.writes.empty() && !r.answerable) {
                return false;  // held back behind a reply that keeps the keyboard's answers back
            }
            if (r.heldUp > Duration::zero()) {
                return false;  // the host was held up: the action's time was not all the device's
            }
            for (std::uint64_t id : r.writes) {
                const Sent& s = model_->Requests()[id - 1];
                if (s.outOfReach) {
                    return false;  // the receiver lost the keyboard during the action
                }
                const bool answered = (s.fate == Fate::Answered ||
                                       (s.fate == Fate::Short && s.bytes >= Needed(s.shape))) &&
                                      !s.dropped && s.due <= s.written + r.readTimeout;
                if (!answered) {
                    return false;
                }
            }
        }
        return true;
    }

    void TraceRecord(const ExchangeRecord& r) const {
        const char* const fates[] = {"answered", "late", "lost", "refused", "short"};
        std::printf("     %8.3f s  [%d] opcode %d (%d at %d): result %d%s%s%s%s%s, wrote",
                    Seconds(r.began), r.action, r.shape.opcode, r.shape.length, r.shape.offset,
                    r.outcome.result, r.outcome.cut ? ", cut" : "",
                    r.outcome.fenced ? ", fenced" : "", r.outcome.waited ? ", waited" : "",
                    r.outcome.silent ? ", silent" : "", r.inOrderKnown ? ", in order" : "");
        for (std::uint64_t id : r.writes) {
            const Sent& s = model_->Requests()[id - 1];
            std::printf(" %llu(%d:%d@%d %s%s, due %.3f)", static_cast<unsigned long long>(id),
                        s.shape.opcode, s.shape.length, s.shape.offset,
                        fates[static_cast<int>(s.fate)], s.zeros ? " zeros" : "", Seconds(s.due));
        }
        std::printf(", read %llu\n", static_cast<unsigned long long>(r.answer.id));
    }

    std::string Describe(const ExchangeRecord& r) const {
        std::ostringstream s;
        s << "at " << Seconds(r.began) << " s, a request of opcode " << int(r.shape.opcode) << " ("
          << int(r.shape.length) << " at " << r.shape.offset << ")";
        return s.str();
    }

    // Each request (or piece, or fence) of an exchange is read for no longer than one time-out of
    // its kind, both reads together: the next piece goes, or the exchange ends, within it.
    void CheckReads(const ExchangeRecord& r) {
        const std::vector<Sent>& all = model_->Requests();
        for (std::size_t i = 0; i < r.writes.size(); ++i) {
            const TimePoint written = all[r.writes[i] - 1].written;
            const TimePoint until =
                i + 1 < r.writes.size() ? all[r.writes[i + 1] - 1].written : r.ended;
            if (until - written > r.readTimeout) {
                ++tally_.longReads;
                Problem(Describe(r) + " read for its reply " +
                            std::to_string(
                                std::chrono::duration_cast<milliseconds>(until - written).count()) +
                            " ms after it was written",
                        "reads");
                return;
            }
        }
    }

    // A request written as it is (neither cut nor behind a fence) to a keyboard not known to
    // answer in order had no reply of its own shape on its way, which it could be taken for.
    // (Acknowledgements take such answers knowingly, and a reply later than its window is lost
    // for good. A report that fits requests of several shapes is doubtful; a keyboard known to
    // answer in order sends the replies owed first, and each goes to the earliest request it
    // fits.)
    void CheckConfusable(const ExchangeRecord& r) {
        const BYTE op = r.shape.opcode;
        if (r.writes.empty() || r.outcome.cut || r.outcome.fenced || op == cmd::kOpLinkStatus ||
            ReplyMatcher::IsAcknowledgement(op)) {
            return;
        }
        const std::vector<Sent>& all = model_->Requests();
        const Sent& mine = all[r.writes.back() - 1];
        if (mine.fromReceiver) {
            return;
        }
        for (const Sent& e : all) {
            if (e.id >= mine.id) {
                break;
            }
            if (e.shape.opcode != op || e.fromReceiver || e.fate == Fate::Lost || e.dropped ||
                e.due <= mine.written || e.due > e.written + window_) {
                continue;
            }
            if (!r.inOrderKnown && e.shape == mine.shape) {
                ++tally_.confusable;
                Problem(Describe(r) + " was written as it is while the reply of request " +
                            std::to_string(e.id) + " (" + std::to_string(e.shape.length) + " at " +
                            std::to_string(e.shape.offset) + "), which it could be taken for, " +
                            "was on its way",
                        "confusable");
                return;
            }
        }
    }

    // A request cut, fenced or held back had a request of its opcode to be told from, which the
    // channel could not know to be gone: written within a window before it, and not before the
    // keyboard was removed. (The receiver's word that the keyboard was out of reach ends nothing:
    // it may have been on its way for any time, so what it may have ended is still owed, in
    // doubt, until its window ends.)
    void CheckNeedless(const ExchangeRecord& r) {
        if (!r.outcome.cut && !r.outcome.fenced && !r.outcome.waited) {
            return;
        }
        // The requests written before the last removal that came before the exchange.
        std::uint64_t removed = 0;
        for (const DeviceModel::Removal& m : model_->Removals()) {
            if (m.step <= r.step) {
                removed = std::max(removed, m.written);
            }
        }
        for (const Sent& s : model_->Requests()) {
            if (s.step > r.step) {
                break;
            }
            if (s.shape.opcode == r.shape.opcode && s.written + window_ > r.began &&
                s.id > removed) {
                return;
            }
        }
        ++tally_.needless;
        Problem(Describe(r) + " was cut, fenced or held back though nothing it could be taken " +
                    "for can come any more",
                "needless");
    }

    void Check() {
        if (trace_) {
            for (const ExchangeRecord& r : channel_->Records()) {
                TraceRecord(r);
            }
        }
        for (const ExchangeRecord& r : channel_->Records()) {
            ++tally_.exchanges;
            CheckAnswer(r);
            CheckReads(r);
            CheckConfusable(r);
            CheckNeedless(r);
            tally_.cut += r.outcome.cut ? 1 : 0;
            tally_.fenced += r.outcome.fenced ? 1 : 0;
            tally_.waited += r.outcome.waited ? 1 : 0;
            // (Not counting the time the host was held up.)
            const TimePoint held = std::min(r.firstWrite, r.ended) - r.heldUp;
            if (held - r.began > r.readTimeout) {
                ++tally_.longWaits;
                std::ostringstream s;
                s << "at " << Seconds(r.began) << " s, a request of opcode " << int(r.shape.opcode)
                  << " waited " << std::chrono::duration_cast<milliseconds>(held - r.began).count()
                  << " ms before it was written";
                Problem(s.str(), "wait");
            }
        }
        for (const Sent& s : model_->Requests()) {
            tally_.lost += !s.fromReceiver && s.fate == Fate::Lost ? 1 : 0;
        }
        for (TimePoint t : model_->LeftWaiting()) {
            ++tally_.leftWaiting;
            Problem("at " + std::to_string(Seconds(t)) + " s, a request was written while a " +
                        "report that had come before it was left unread",
                    "waiting");
        }
        for (TimePoint t : model_->BeginsIntoOpen()) {
            ++tally_.leftOpen;
            Problem("at " + std::to_string(Seconds(t)) +
                        " s, a sequence began while the keyboard " +
                        "was still in one the channel had begun: its end never came",
                    "open");
        }
        // Each failure of an action the keyboard answered in time is paid for by one disturbance
        // within a window before it (the one whose window ends first).
        std::vector<Disturbance> disturbances = Disturbances();
        const milliseconds frameTimeout(receiver_ ? timeouts_.receiverShort : timeouts_.wired);
        for (std::size_t i = 0; i < runs_.size(); ++i) {
            const ActionRun& run = runs_[i];
            if (run.ok || !Entitled(static_cast<int>(i), run)) {
                continue;
            }
            ++tally_.failedEntitled;
            Disturbance* payer = nullptr;
            bool freshForFrame = false;
            for (Disturbance& d : disturbances) {
                if (d.at > run.ended || d.at + window_ < run.began) {
                    continue;
                }
                freshForFrame = freshForFrame || run.began <= d.reach + frameTimeout;
                if (!d.paid && payer == nullptr) {
                    payer = &d;
                }
            }
            std::ostringstream s;
            s << "at " << Seconds(run.began) << " s, " << kActNames[static_cast<int>(run.act)]
              << " (action " << i << ") failed although the keyboard answered it in time";
            if (trace_) {
                std::printf("  %s%s\n", s.str().c_str(),
                            payer != nullptr ? (", paid by " + payer->what).c_str() : ", unpaid");
                for (const ExchangeRecord& r : channel_->Records()) {
                    if (r.action != static_cast<int>(i)) {
                        continue;
                    }
                    std::printf("     %8.3f s  opcode %d (%d at %d): result %d%s%s%s%s, wrote",
                                Seconds(r.began), r.shape.opcode, r.shape.length, r.shape.offset,
                                r.outcome.result, r.outcome.cut ? ", cut" : "",
                                r.outcome.fenced ? ", fenced" : "",
                                r.outcome.waited ? ", waited" : "",
                                r.outcome.silent ? ", silent" : "");
                    for (std::uint64_t id : r.writes) {
                        std::printf(" %llu", static_cast<unsigned long long>(id));
                    }
                    std::printf(", read %llu\n", static_cast<unsigned long long>(r.answer.id));
                }
            }
            if (payer == nullptr) {
                ++tally_.unpaid;
                Problem(s.str() + ", beyond what the disturbances before it may cost", "unpaid");
            } else {
                payer->paid = true;
            }
            if (run.act == Act::LightFrame && !freshForFrame) {
                ++tally_.lateFrames;
                Problem(s.str() + ": a light frame more than one time-out after a disturbance",
                        "frame");
            }
        }
        if (trace_) {
            for (const Disturbance& d : disturbances) {
                std::printf("  %8.3f s  disturbance: %s%s\n", Seconds(d.at), d.what.c_str(),
                            d.paid ? " (paid for a failure)" : "");
            }
        }
    }

    const Kind& kind_;
    bool receiver_;
    unsigned seed_;
    Tally& tally_;
    bool trace_;
    cmd::ChannelTimeouts timeouts_;
    milliseconds window_{};
    DeviceModel* model_ = nullptr;
    ModelChannel* channel_ = nullptr;
    std::vector<ActionRun> runs_;
    bool lostMidAction_ = false;
};

class ReplyRuleModel : public ::testing::TestWithParam<int> {};

constexpr unsigned kSeeds = 400;
constexpr int kActionsPerSchedule = 60;

TEST_P(ReplyRuleModel, EveryExchangeTakesItsOwnAnswerAndALostReplyCostsAtMostOneMoreAction) {
    const Kind& kind = kKinds[GetParam()];
    const char* replay = std::getenv("REPLY_MODEL_SEED");
    for (bool receiver : {false, true}) {
        SCOPED_TRACE(std::string(kind.name) + (receiver ? ", behind the receiver" : ", wired"));
        Tally tally;
        if (replay != nullptr) {
            const unsigned seed = static_cast<unsigned>(std::strtoul(replay, nullptr, 10));
            std::printf("%s, %s, seed %u:\n", kind.name, receiver ? "receiver" : "wired", seed);
            Schedule(kind, receiver, seed, tally, true).Run(kActionsPerSchedule);
        } else {
            // REPLY_MODEL_SEEDS runs more (or fewer) schedules than the suite does.
            const char* more = std::getenv("REPLY_MODEL_SEEDS");
            const unsigned seeds =
                more != nullptr ? static_cast<unsigned>(std::strtoul(more, nullptr, 10)) : kSeeds;
            for (unsigned n = 1; n <= seeds; ++n) {
                const unsigned seed = n * 7919u + (receiver ? 1 : 0) + 131u * GetParam();
                Schedule(kind, receiver, seed, tally, false).Run(kActionsPerSchedule);
            }
        }
        EXPECT_EQ(tally.wrong, 0) << tally.problems["wrong"];
        EXPECT_EQ(tally.longWaits, 0) << tally.problems["wait"];
        EXPECT_EQ(tally.unpaid, 0) << tally.problems["unpaid"];
        EXPECT_EQ(tally.lateFrames, 0) << tally.problems["frame"];
        EXPECT_EQ(tally.longReads, 0) << tally.problems["reads"];
        EXPECT_EQ(tally.confusable, 0) << tally.problems["confusable"];
        EXPECT_EQ(tally.needless, 0) << tally.problems["needless"];
        EXPECT_EQ(tally.leftOpen, 0) << tally.problems["open"];
        EXPECT_EQ(tally.hangs, 0) << tally.problems["hang"];
        EXPECT_EQ(tally.leftWaiting, 0) << tally.problems["waiting"];
        std::printf(
            "%s, %s: %ld schedules, %ld actions (%ld done), %ld exchanges (%ld in pieces, "
            "%ld fenced, %ld waited), %ld replies lost; %ld actions failed that the keyboard "
            "answered in time, each paid for by a disturbance; %ld acknowledgements took an "
            "earlier one's answer of their shape (%ld of them refused by the keyboard)\n",
            kind.name, receiver ? "receiver" : "wired", tally.schedules, tally.actions,
            tally.succeeded, tally.exchanges, tally.cut, tally.fenced, tally.waited, tally.lost,
            tally.failedEntitled, tally.acksTakenEarlier, tally.refusalsUnseen);
    }
}

// Schedules written out by hand, for shapes the drawn ones meet too seldom to hold them, checked
// as the drawn ones are.
class ReplyRuleCase : public ::testing::TestWithParam<int> {
protected:
    // Runs script behind the receiver; the tally of what the checks found.
    template <typename Script>
    Tally Run(Script&& script) {
        Tally tally;
        Schedule(kKinds[GetParam()], true, 1, tally, std::getenv("REPLY_MODEL_READS") != nullptr)
            .RunScripted(std::forward<Script>(script));
        return tally;
    }
};

// The receiver's word that the keyboard is out of reach, still on its way when the keyboard is
// back and the reads have looked and found nothing after later requests were written: a power
// question asked out of reach gives way before the word comes; the keyboard is back, a second
// question (its answer late) and, a while later, a third (of 8 bytes at 20) give way too, the third
// having looked before it wrote; the word comes, and is read before a power read like the second
// question, which takes its own answer or none; the second question's answer comes while it reads.
// For words on their way from 30 to 400 ms, the third question a moment or well beyond any margin
// after the second.
TEST_P(ReplyRuleCase, AWordOnItsWayEndsNothingWrittenAfterTheKeyboardCameBack) {
    struct Row {
        milliseconds onItsWay;
        milliseconds gap;  // from the second question to the third
    };
    const Row rows[] = {{milliseconds(30), milliseconds(12)},
                        {milliseconds(200), milliseconds(12)},
                        {milliseconds(200), milliseconds(145)},
                        {milliseconds(400), milliseconds(145)},
                        {milliseconds(400), milliseconds(300)}};
    for (const Row& row : rows) {
        SCOPED_TRACE("on its way " + std::to_string(row.onItsWay.count()) +
                     " ms, the third question " + std::to_string(row.gap.count()) +
                     " ms after the second");
        const Tally tally = Run([&row](DeviceModel& model, ModelChannel& ch) {
            int action = 0;
            auto question = [&](int count, int offset) {
                ch.BeginAction(action++, true);
                ch.SetQuestion(model.Now() + milliseconds(2));
                ch.ReadPower(count, offset);
                ch.SetQuestion(std::nullopt);
                ch.EndAction();
            };
            // What a connect asks: the link, the information and the power record, whose answers
            // show how the keyboard answers.
            ch.QueryLinkStatus();
            model.Script({{Fate::Answered, milliseconds(1)},
                          {Fate::Answered, milliseconds(1)},
                          {Fate::Answered, milliseconds(1)}});
            ch.BeginAction(action++, true);
            ASSERT_EQ(ch.Chunked(cmd::kOpReadDeviceInfo, 34, 0, 24), cmd::kResultOk);
            ASSERT_EQ(ch.ReadPower(6, 0), cmd::kResultOk);
            ch.EndAction();
            model.Pass(milliseconds(100));

            model.SetOffline(true);
            model.WordsOnTheirWay(row.onItsWay);
            question(6, 0);
            model.SetOffline(false);
            // The second question's request comes after a read (a fence, or a probe) answered at
            // once, and is answered late, once the read at 20 is written; the third's are
            // answered behind it.
            model.Script({{Fate::Answered, milliseconds(1)},
                          {Fate::Late, row.gap + row.onItsWay + milliseconds(20)},
                          {Fate::Answered, milliseconds(1)},
                          {Fate::Answered, milliseconds(1)},
                          {Fate::Answered, milliseconds(1)}});
            question(6, 0);
            model.Pass(row.gap);
            question(8, 20);
            model.Pass(row.onItsWay);
            ch.BeginAction(action++, true);
            ch.ReadPower(6, 0);
            ch.EndAction();
            model.Pass(4 * row.onItsWay);
            ch.BeginAction(action++, true);
            ch.ReadPower(8, 20);
            ch.EndAction();
        });
        EXPECT_EQ(tally.wrong, 0) << tally.problems.at("wrong");
        EXPECT_EQ(tally.hangs, 0) << tally.firstProblem;
        EXPECT_EQ(tally.longReads, 0) << tally.firstProblem;
        EXPECT_EQ(tally.leftWaiting, 0) << tally.firstProblem;
    }
}

std::string KindName(const ::testing::TestParamInfo<int>& info) {
    static const char* const names[] = {"EchoesReordered", "EchoesInOrder", "ZerosInOrder",
                                        "MixedInOrder"};
    return names[info.param];
}
INSTANTIATE_TEST_SUITE_P(Kinds, ReplyRuleModel, ::testing::Range(0, 4), KindName);
INSTANTIATE_TEST_SUITE_P(Kinds, ReplyRuleCase, ::testing::Range(0, 4), KindName);

}  // namespace
