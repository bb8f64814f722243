// The command channel of one device: its wired and its receiver command interface, the exchange of
// 64-byte command reports under locks and time-outs, the receiver link gate and one operation per
// device command.
//
// Locks: an operation takes m_commandLock (or m_streamLock for the per-key colour writes and the
// light frames; none for the recoil data) around each exchange, and the exchange takes m_ioLock
// inside it. Nothing takes them in the other order. m_ioLock covers a request and the reads of its
// reply as one exchange, so two threads never take each other's replies; the owner takes it alone
// around closing and reopening the interfaces.
//
// A reply is taken only by the request it answers. A request whose exchange gave up (a time-out, a
// periodic question that gave way) still has its reply owed: when it comes late it is passed
// over, never taken for a later request's answer. Which report answers which request is the
// reply matcher's rule (link/ReplyMatcher.h); the exchange itself (link/CommandExchange.h) only
// writes, reads and asks it.
//
// A device's second channel object carries no commands: it only holds the two notification
// interfaces, m_ioLock and m_auxLock guarding them and m_bOpened and m_bWireless as their open
// flags.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "link/CommandExchange.h"
#include "link/CommandReport.h"
#include "link/CommandSequence.h"
#include "link/HidDevice.h"
#include "link/ReplyMatcher.h"
#include "platform/core/CriticalSection.h"
#include "platform/core/Event.h"
#include "platform/core/Types.h"

class CHidCommandChannel {
public:
    CHidCommandChannel();
    ~CHidCommandChannel();
    CHidCommandChannel(const CHidCommandChannel&) = delete;
    CHidCommandChannel& operator=(const CHidCommandChannel&) = delete;

    // Limits of the table size and time-outs (ms).
    static constexpr int kMaxTableSize = 512;
    static constexpr DWORD kWiredTimeoutMs = 1000;
    static constexpr DWORD kReceiverTimeoutMs = 5000;
    static constexpr DWORD kReceiverShortTimeoutMs = 500;
    // The time-outs in use: the program keeps the ones above; tests of silent devices shorten
    // them so a time-out costs milliseconds.
    using Timeouts = cmd::ChannelTimeouts;
    static_assert(Timeouts{}.wired == kWiredTimeoutMs &&
                  Timeouts{}.receiver == kReceiverTimeoutMs &&
                  Timeouts{}.receiverShort == kReceiverShortTimeoutMs);
    void SetTimeouts(const Timeouts& timeouts);
    Timeouts GetTimeouts() const;
    // How many time-outs of its mode a reply may come late before it is taken to be lost for
    // good (its window).
    static constexpr int kLateWindowTimeouts = cmd::kLateWindowTimeouts;
    // That window in the mode in use.
    std::chrono::milliseconds LateReplyWindow() const;

    // One user action of the calling thread (a connect, a settings write, a key table write, a
    // profile applied): on each channel it talks to, its commands together wait on the device
    // for no longer than one command time-out of the channel's mode. Each wait of an exchange is
    // its own time-out cut to what the action has left; once nothing is left, or after a command
    // the device left unanswered, the channel's remaining commands fail at once with "no reply"
    // and nothing is sent. So a device that answers each command just inside its time-out holds
    // the thread for one time-out, not one per command, and a slow device does not use up the
    // time of another one. Only time spent in the action's own exchanges counts: a message box
    // the action shows does not use it up.
    //
    // Actions nest: an Operation inside another of the same thread joins it. A handler that a
    // nested message loop runs (a timer firing while a message box is open) is an action of its
    // own, and so are its commands. Other threads' commands and the light-frame stream are never
    // part of an action; commands outside any action wait as long as each of them may.
    class Operation {
    public:
        Operation();
        ~Operation();
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;

    private:
        friend class CHidCommandChannel;
        using Clock = std::chrono::steady_clock;
        // What the action has used of one channel's time.
        struct Usage {
            std::uint64_t channel = 0;
            Clock::duration spent{};
            bool silent = false;  // a command of it went unanswered
        };
        Usage& UsageOf(std::uint64_t channel);

        Operation* outer_ = nullptr;  // the action this one interrupted (a nested message loop)
        int loopDepth_ = 0;
        bool owner_ = false;  // false: joined an action already running
        std::vector<Usage> usage_;
    };

    // The periodic questions (the receiver's link watch, the power poll) give way to everything
    // else, so that nothing waits for a question nobody is waiting for. Inside a Background scope
    // the calling thread's exchanges are such questions: one that meets a Preempt of its channel
    // is not sent, and one already waiting for its reply stops waiting at once; both fail with
    // "no reply", and GaveWay tells the question's asker that it went unasked rather than
    // unanswered. A reply that comes after its question gave way is owed, and discarded as any
    // late reply is.
    class Background {
    public:
        Background();
        ~Background();
        Background(const Background&) = delete;
        Background& operator=(const Background&) = delete;
        // An exchange of this scope gave way.
        bool GaveWay() const;

    private:
        Background* outer_;
        bool gaveWay_ = false;
        friend class CHidCommandChannel;
    };
    // While one lives, the channel's periodic questions give way: every exchange that is not one
    // holds one while it waits for the channel and runs, and so may the channel's owner (closing
    // the interfaces, stopping the questions).
    class Preempt {
    public:
        explicit Preempt(CHidCommandChannel* channel);
        ~Preempt();
        Preempt(const Preempt&) = delete;
        Preempt& operator=(const Preempt&) = delete;

    private:
        CHidCommandChannel* channel_;
    };

    // The time the channel's exchanges read (the stamps of what they write and find, their waits
    // and an action's time): the steady clock, unless a test gives its own, one that it can move
    // on at will, so that the time between two steps does not depend on the machine's speed. Set
    // while no exchange runs; null: the steady clock.
    using ClockSource = std::function<std::chrono::steady_clock::time_point()>;
    void SetClock(ClockSource now);

    int IsOpen() const { return m_bOpened.load(); }
    // Closes the receiver's or the wired interface; the caller holds m_ioLock. The reports already
    // waiting on it are read first: a late reply that came before the close is taken for what it
    // answers, not dropped with the open while its request stays owed. gone: the interface closes
    // because its device went away (unplugged, or its cable or receiver pulled): what it owed
    // cannot come any more, and the next device there starts anew. Otherwise (a switch between
    // the cable and the receiver that reopens it) what is owed stays owed.
    enum class Closing { Reopen, Gone };
    void CloseInterface(bool receiver, Closing why = Closing::Reopen);
    // The device itself went away (both of its interfaces closed): it is left inside no sequence
    // of the channel's when it comes back.
    void DeviceRemoved();
    // Byte length of the key tables moved by 0x07, 0x08 and 0x09; above 512 is refused with 0.
    int SetTableSize(int size);
    // 2: receiver mode, 24-byte chunks; anything else: wired mode, 56-byte chunks.
    void SetLinkMode(int mode);

    // One exchange: writes the request (padded or cut to 64 bytes) to the interface of the current
    // mode and reads its reply. Returns a command result (CommandReport.h). The reply buffer gets
    // the matching reply (or the receiver's link report on -101), at most replyLength bytes.
    int Transfer(const BYTE* request, int requestLength, BYTE* reply, int replyLength,
                 int* bytesRead);
    // The same without the diagnostics dump, with 500 ms time-outs through the receiver and
    // without touching the link flag (the light-frame stream).
    int TransferQuiet(const BYTE* request, int requestLength, BYTE* reply, int replyLength,
                      int* bytesRead);

    // ---- device commands ----
    // A sequence the channel began is always ended by it (link/CommandSequence.h): the 0x02 after
    // a 0x01 that reached the device is written even when the action has no time left (its reply
    // then taken only if it is already there), and a 0x01 left unanswered is ended at once (and
    // reported as unanswered).
    int BeginTransaction();                                      // 0x01
    int EndTransaction(int unused = 1);                          // 0x02, after a 10 ms pause
    int ReadDeviceInfo(DeviceInfoBlock* info);                   // 0x03, copied only whole
    int ReadConfig(BYTE* buffer, int count, int offset);         // 0x05
    int WriteConfig(const BYTE* buffer, int count, int offset);  // 0x06
    int ReadLayoutTable(BYTE* buffer);                           // 0x07, table size bytes
    int ReadKeyAssignments(BYTE* buffer, int page);              // 0x08, page 0 only
    int WriteKeyAssignments(const BYTE* buffer, int page);       // 0x09, page 0 only
    int ReadKeyColors(BYTE* buffer, int count, int page, int pageSize);         // 0x0A
    int WriteKeyColors(const BYTE* buffer, int count, int page, int pageSize);  // 0x0B, stream
    // 0x12: chunks that meet a running exchange are dropped (not a failure).
    int SendLightFrame(const BYTE* buffer, int count);
    int ReadMacros(BYTE* buffer, int count);            // 0x14
    int WriteMacros(const BYTE* buffer, int count);     // 0x15
    int WriteShootData(const BYTE* buffer, int count);  // 0x17, 56-byte chunks, no lock
    // 0x1A: one report of count (at most 56) bytes at the offset.
    int ReadPowerStatus(BYTE* buffer, int count, int offset, int unused = 0);
    int ReadLedIndexTable(BYTE* buffer);  // 0x1B, table size / 3 bytes
    int ResumeLightControl();             // 0x1C
    // 0x21: sets *enabled to 1 or 0 from the answer; leaves it alone for any other answer.
    int QueryLightEnabled(int* enabled);
    int SendCommandCC();  // 0xCC
    // 0xAA: wired mode answers true without I/O; through the receiver true only when the device
    // behind it is linked.
    bool QueryLinkStatus();

    BYTE ChunkSize() const { return m_nChunkSize.load(); }
    WORD TableSize() const { return m_nTableSize.load(); }
    bool LinkOnline() const { return m_bLinkOnline.load() != 0; }
    // How many times an answer through the receiver said the device behind it is out of reach
    // (a link query's, or a request's answered with the link report), whoever asked: a watch
    // that finds the device linked learns from it that the device was away meanwhile, however
    // briefly and whoever's question took the answers.
    std::uint32_t LinkLossesSeen() const { return m_linkLosses.load(); }
    bool Busy() const { return m_bBusy.load() != 0; }

    // Members, read directly by the device objects and the main window.
    std::atomic<WORD> m_nTableSize{512};
    // Number of exchanges running (non-zero: busy).
    std::atomic<BYTE> m_bBusy{0};
    std::atomic<BYTE> m_bLinkOnline{0};
    std::atomic<std::uint32_t> m_linkLosses{0};
    std::atomic<int> m_bOpened{0};
    // Set while the main window's synchronised lighting drives this device; the channel never
    // reads it.
    std::atomic<int> m_bLightSync{0};
    CHidDevice m_wiredHid;
    CHidDevice m_receiverHid;
    CCriticalSection m_ioLock;
    CCriticalSection m_auxLock;
    CCriticalSection m_commandLock;
    CCriticalSection m_streamLock;
    std::atomic<int> m_bWireless{0};
    std::atomic<BYTE> m_nChunkSize{24};

private:
    using Clock = std::chrono::steady_clock;

    // ---- which reply answers which request (guarded by m_ioLock) ----
    // One reply matcher per interface: what it owes and has learned belongs to the device behind
    // that interface and stays across its reopens (a late reply of a request written before a
    // reopen comes on the new open); an open of another path starts anew.
    struct Replies {
        explicit Replies(bool receiver) : matcher(receiver) {}
        cmd::ReplyMatcher matcher;
        std::uint64_t open = 0;
        std::wstring path;
    };
    Replies m_wiredReplies{false};
    Replies m_receiverReplies{true};
    // The matcher of hid's interface, told of a new device when hid was opened on another path.
    cmd::ReplyMatcher& MatcherOf(CHidDevice& hid, bool receiver);

    // The Preempts alive and the periodic questions waiting on the channel (guarded by
    // m_preemptMutex). The event, which a question's read waits on, is set only while both are
    // there: an exchange with no question in flight costs no system call for it.
    std::mutex m_preemptMutex;
    int m_nPreempts = 0;
    int m_nQuestionsWaiting = 0;
    bool m_bPreemptSignalled = false;
    core::Event m_preemptEvent{true};
    // Registers the calling thread's question as waiting; false when a Preempt is alive (the
    // question gives way). LeaveQuestion ends a registration.
    bool EnterQuestion();
    void LeaveQuestion();

    ClockSource m_clock;
    std::chrono::steady_clock::time_point Now() const;

    // Identifies the channel to the actions that used it (an address may be reused).
    const std::uint64_t m_id;
    std::atomic<DWORD> m_wiredTimeoutMs{kWiredTimeoutMs};
    std::atomic<DWORD> m_receiverTimeoutMs{kReceiverTimeoutMs};
    std::atomic<DWORD> m_receiverShortTimeoutMs{kReceiverShortTimeoutMs};
    // The calling thread's action's use of this channel; null outside an action.
    Operation::Usage* ActionUsage();
    // One command time-out of the mode in use: what an action may wait on this channel in all.
    Operation::Clock::duration ActionBudget() const;
    // True when the calling thread's action has nothing left on this channel.
    bool ActionSpent();

    enum class OpLock { Command, Stream, None };
    struct Chunked {
        BYTE opcode;
        BYTE* readTo;           // reads: where the payload goes
        const BYTE* writeFrom;  // writes: the data
        long long total;
        long long base;  // offset of the first byte
        int chunk;
        OpLock lock;
    };
    // mustSend: written even when the calling thread's action has no time left (the end of a
    // sequence); written: set when the request reached the interface.
    int Exchange(const BYTE* request, int requestLength, BYTE* reply, int replyLength,
                 int* bytesRead, bool quiet, bool mustSend = false, bool* written = nullptr);
    int RunChunked(const Chunked& op);
    // A single report without data; the reply's status is checked.
    int RunSimple(BYTE opcode, BYTE* reply = nullptr, bool mustSend = false,
                  bool* written = nullptr);
    int ExchangeLocked(OpLock lock, const CommandReport& request, CommandReport& reply, bool quiet,
                       bool mustSend = false, bool* written = nullptr);
    // The 0x02 of a sequence the channel began, written whatever the action has left.
    int EndSequence();

    // The device sequence the channel began (link/CommandSequence.h).
    cmd::CommandSequence m_sequence;
    // The calling thread in the message loop it runs in, as the owner of a sequence.
    static cmd::CommandSequence::Owner SequenceOwner();
};
