// One exchange of a command report and its reply, as the command channel runs it: written, fenced,
// cut into pieces or held back as the reply matcher plans, and read until the matcher finds the
// report that answers it; and the settings the channel runs it with (its time-outs, the window in
// which a late reply may still come, the part of a user action's time it may use). The I/O comes
// from outside (the channel's HID interface, or a model of a device in simulated time), so the
// same steps and settings run in the program and in the model tests.
//
// Its reads all end within one time-out of the write, so an exchange outside any action (the
// light-frame stream, a periodic question) waits for its reply no longer than one time-out of its
// kind. Among them at most two reports that answer nothing are read; late replies of earlier
// requests and the fence's answer are passed over without using up a read.
#pragma once

#include <chrono>

#include "link/CommandReport.h"
#include "link/ReplyMatcher.h"
#include "platform/core/Types.h"

namespace cmd {

class ExchangeIo {
public:
    using TimePoint = ReplyMatcher::TimePoint;
    // Spent: the caller's own time (an action's) ran out before the deadline.
    enum class Read { Report, TimedOut, Spent, Interrupted };
    virtual ~ExchangeIo() = default;
    virtual TimePoint Now() = 0;
    // Writes one 64-byte report; false when it was not written.
    virtual bool Write(const BYTE* report) = 0;
    // Waits until deadline for one report: its 64 bytes (zero padded), the bytes that count
    // and the bytes that came.
    virtual Read ReadUntil(BYTE* report, DWORD* bytesRead, DWORD* received, TimePoint deadline) = 0;
    // A report already there, without waiting.
    virtual bool Poll(BYTE* report, DWORD* received) = 0;
};

// The time-outs of a channel (ms): wired, through the receiver, and through the receiver for the
// power record and the light-frame stream.
struct ChannelTimeouts {
    DWORD wired = 1000;
    DWORD receiver = 5000;
    DWORD receiverShort = 500;
};
// How many time-outs of its link a reply may come late before it is taken to be lost for good
// (its window).
inline constexpr int kLateWindowTimeouts = 4;

struct ExchangeSettings {
    std::chrono::milliseconds readTimeout{1000};
    // How long a reply may still come after its request was written.
    std::chrono::milliseconds window{4000};
    // Whether a request may wait for an owed reply before it is written (the light-frame stream
    // does not wait: its chunk fails at once, unsent), and for how long at most.
    bool mayWait = true;
    std::chrono::milliseconds waitLimit{1000};
};

// The settings of an exchange of opcode on a channel with these time-outs, on its receiver or its
// cable; quiet: the light-frame stream's.
ExchangeSettings SettingsFor(const ChannelTimeouts& timeouts, bool receiver, BYTE opcode,
                             bool quiet);
// The window of a late reply on that link.
std::chrono::milliseconds LateWindow(const ChannelTimeouts& timeouts, bool receiver);
// What one user action may wait on a channel in all: one command time-out of its link.
std::chrono::milliseconds ActionBudget(const ChannelTimeouts& timeouts, bool receiver);

struct ExchangeOutcome {
    // kResultOk (report holds the answer), kResultOffline (report holds the receiver's link
    // report), kResultNoReply or kResultNotSent.
    int result = kResultNoReply;
    BYTE report[kReportSize] = {};
    DWORD bytesRead = 0;
    bool written = false;  // the request (or a piece of it) reached the interface
    bool silent = false;   // the device let a time-out pass without answering this request
    bool gaveWay = false;  // the read was interrupted
    bool fenced = false;   // a fence went first
    bool cut = false;      // written in pieces
    bool waited = false;   // an owed reply was waited for first
};

// Runs one exchange of request (64 bytes).
ExchangeOutcome RunExchange(ReplyMatcher& matcher, ExchangeIo& io, const BYTE* request,
                            const ExchangeSettings& settings);

// What is left of the time of the user action an exchange belongs to.
struct ActionLimit {
    ExchangeIo::TimePoint end = ExchangeIo::TimePoint::max();  // max: no action
    bool silent = false;  // a command of the action went unanswered
};
// Runs one exchange of request within the action's limit: every wait is cut to the action's end,
// and a request wait for an owed reply uses at most half of what the action has left. Once the
// action has nothing left, or after a command it went unanswered, the request fails at once with
// "no reply", unsent; unless mustSend (the end of a sequence the channel began): that is written
// all the same, and its reply taken only if it is already there.
ExchangeOutcome RunWithin(ReplyMatcher& matcher, ExchangeIo& io, const BYTE* request,
                          ExchangeSettings settings, const ActionLimit& limit,
                          bool mustSend = false);

// Reads the reports already waiting (at most kMaxPassedOver) into the matcher, whether or not it
// owes anything, and tells it when nothing more was waiting: before a request is written, and
// before the interface closes.
void PassOverWaiting(ReplyMatcher& matcher, ExchangeIo& io);
inline constexpr int kMaxPassedOver = 64;

}  // namespace cmd
