// Simulated command collections: a keyboard, mouse or mouse pad answering the command protocol
// from its memory (SimCommandDevice), and a 2.4 GHz receiver that passes requests to the device
// linked to it and answers 0xAA while that device is offline (SimCommandReceiver).
//
// The bus hands each output report the host writes to OnOutputReport; replies go back through the
// input sink as input reports, at once or, for a late reply, from the port's own timer thread.
// The reports received are logged so tests can check the framing (the newest kDefaultLogLimit
// unless a test asks for more: a device plugged for hours keeps a bounded log), and the memory
// can be read and edited at any time. Faults are armed for the next n requests (optionally of one
// opcode only).
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "sim/SimCommandProtocol.h"

namespace sim {

enum class SimCommandFault {
    NoReply,          // the request is carried out, the reply is lost
    LateReply,        // the request is carried out, the reply comes after the fault's delay
    StatusError,      // refused with status 0xFF (memory untouched)
    StatusBusy,       // refused with status 0xFE (memory untouched)
    Offline,          // answered with the link report 0xAA, byte 8 0 (memory untouched)
    OtherOpcode,      // answered with two reports of another opcode and nothing else
    StaleFirst,       // a report of another opcode comes first, then the true reply
    DamagedChecksum,  // the reply's checksum bytes are wrong
    Unplug,           // no reply; the unplug hook runs on the port's thread
    ShortReply,       // the request is carried out; its replies are cut to the fault's length
};

inline constexpr int kAnyOpcode = -1;

class SimCommandPort {
public:
    using InputSink = std::function<void(const std::uint8_t* report, std::size_t size)>;
    using UnplugHook = std::function<void()>;

    SimCommandPort();
    virtual ~SimCommandPort();
    SimCommandPort(const SimCommandPort&) = delete;
    SimCommandPort& operator=(const SimCommandPort&) = delete;

    void SetInputSink(InputSink sink);
    void SetUnplugHook(UnplugHook hook);
    // Called with each request as it arrives, on the thread that wrote it, before it is answered
    // (null: none). A test moves the host's clock on there by the time the device takes to
    // answer, so that the answer comes that late on the host's clock whatever the machine's speed.
    using RequestListener = std::function<void(const std::uint8_t* data, std::size_t size)>;
    void SetRequestListener(RequestListener listener);

    // The host wrote an output report (report id first). Replies are delivered through the sink
    // before this returns, unless a fault delays or drops them.
    void OnOutputReport(const std::uint8_t* data, std::size_t size);

    // Arms a fault for count requests with the opcode (kAnyOpcode: any request), after letting
    // skip such requests pass. delayMs is the delay of a late reply.
    struct FaultSpec {
        SimCommandFault fault = SimCommandFault::NoReply;
        int count = 1;
        int opcode = kAnyOpcode;
        int skip = 0;
        int delayMs = 1500;
        int replyBytes = 5;  // the length of a short reply
    };
    void InjectFault(const FaultSpec& plan);
    void InjectFault(SimCommandFault fault, int count = 1, int opcode = kAnyOpcode);
    void ClearFaults();
    // Delay before every reply (0: none).
    void SetLatencyMs(int ms);
    // false: replies carry zeros where they would echo the request's length and offset (bytes
    // 4 to 6), as a device that does not echo them answers. Applies to the replies this port
    // makes, and to a receiver's forwarding of them.
    void SetEchoesRequest(bool echoes);
    // Only the replies of these opcodes put the request's length and offset back; the others
    // carry zeros there, as a device that echoes for some commands and not for others.
    void SetEchoedOpcodes(const std::vector<std::uint8_t>& opcodes);
    // true: replies leave in the order of the requests, as a device that answers one request at
    // a time sends them: a reply held back (late, or by latency) holds back the replies after it.
    // Otherwise each reply leaves after its own delay.
    void SetRepliesInOrder(bool inOrder);

    // Reports received, oldest first: the newest kDefaultLogLimit unless SetLogLimit says
    // otherwise.
    std::vector<CommandBytes> Received() const;
    std::size_t ReceivedCount() const;
    void ClearReceived();
    // Keep only the last n reports received (0: keep all).
    void SetLogLimit(std::size_t n);
    static constexpr std::size_t kDefaultLogLimit = 256;
    // Requests that arrived while the reply of an earlier one was still held back (a late reply
    // or latency): the host did not wait for its answer. Reset by ClearReceived.
    std::size_t RequestsWhileReplyOwed() const;
    // Replies held back (a late reply or latency) and not sent yet.
    int RepliesHeld() const;

    // Sends the first count replies held back (late, or behind a late one) at once, in the order
    // they were due; 0: all of them. A test holds a reply back with a delay longer than it runs,
    // and lets it come at the step it chooses.
    void ReleaseHeld(std::size_t count = 0);

    // Waits until no late reply or unplug is pending (for tests that look at the aftermath).
    void WaitIdle();

protected:
    struct Outcome {
        std::vector<CommandBytes> replies;
        int delayMs = 0;
        bool unplug = false;
        std::size_t replyBytes = 0;  // 0: whole reports; else each reply is cut to this length
        // Replies held back are sent only while this says so (none: always): a receiver's
        // device that went out of reach meanwhile sends nothing more.
        std::function<bool()> stillReaches;
    };
    // Answers one request. The receiver calls its device's Process to forward a request.
    virtual Outcome Answer(const std::uint8_t* data, std::size_t size) = 0;
    Outcome Process(const std::uint8_t* data, std::size_t size);

    friend class SimCommandReceiver;

private:
    using Armed = FaultSpec;
    // Process without the echo setting.
    Outcome Carry(const std::uint8_t* data, std::size_t size);
    void Deliver(const std::vector<CommandBytes>& replies, std::size_t replyBytes);
    void Schedule(int delayMs, std::function<void()> task);
    void ScheduleAt(std::chrono::steady_clock::time_point due, std::function<void()> task);
    // The same with mutex_ held.
    void ScheduleLocked(std::chrono::steady_clock::time_point due, std::function<void()> task);
    void TimerLoop();

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::thread timer_;
    bool quit_ = false;
    std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> tasks_;
    int running_ = 0;
    // While a task runs: set by the destructor when the task dropped the last reference.
    bool* taskOwnerGone_ = nullptr;

    InputSink sink_;
    UnplugHook unplug_;
    RequestListener requestListener_;
    std::vector<Armed> faults_;
    int latencyMs_ = 0;
    std::array<bool, 256> echoes_;  // per reply opcode
    bool inOrder_ = false;
    std::chrono::steady_clock::time_point lastDue_{};  // of the last reply held back
    std::deque<CommandBytes> received_;
    std::size_t logLimit_ = kDefaultLogLimit;
    int repliesHeld_ = 0;  // delayed replies not yet sent
    std::size_t requestsWhileOwed_ = 0;
};

// A keyboard, mouse or mouse pad on its wired command collection.
class SimCommandDevice : public SimCommandPort {
public:
    explicit SimCommandDevice(SimCommandMemory memory);
    ~SimCommandDevice() override;

    SimCommandMemory Memory() const;
    void EditMemory(const std::function<void(SimCommandMemory&)>& edit);

    // Notification reports the device sends on its own: every listener (the wired interface, and
    // a receiver while it is linked) gets the 16-bit code. Tests push codes with NotifyHost; the
    // two changes below send what a device sends when it changes its own memory.
    using NotifyListener = std::function<void(std::uint16_t code)>;
    void AddNotifyListener(NotifyListener listener);
    void NotifyHost(std::uint16_t code);
    // The user switched the on-board profile on the device: settings byte 0 := slot, then the
    // slot switch (0x1000 + slot). (The model keyboard of SimKeyboardModel.h has its own
    // announcements of every form; these serve every command device, pad and mouse included.)
    void SwitchProfileSlot(std::uint8_t slot);
    // The device changed its own settings (a key combination on the device): edit, then 0x0401.
    void ChangeOwnSettings(const std::function<void(SimCommandMemory&)>& edit);
    // Called with the memory after every request that writes it (settings, key table, colours,
    // macros, recoil data: MemoryEvent::Written, the memory's openTransactions telling whether a
    // transaction was open) and after every end of a transaction (0x02:
    // MemoryEvent::TransactionEnded), on the thread that took the request, the memory lock held.
    enum class MemoryEvent { Written, TransactionEnded };
    using WriteListener = std::function<void(const SimCommandMemory& memory, MemoryEvent event)>;
    void SetWriteListener(WriteListener listener);

protected:
    Outcome Answer(const std::uint8_t* data, std::size_t size) override;

private:
    mutable std::mutex memoryMutex_;
    SimCommandMemory memory_;
    WriteListener writeListener_;
    std::mutex listenerMutex_;
    std::vector<NotifyListener> listeners_;
};

// Codes of the notifications the simulated devices send on their own.
inline constexpr std::uint16_t kSimNotifySettingsChanged = 0x0401;
inline constexpr std::uint16_t kSimNotifySlotSwitch = 0x1000;  // + the new slot

// A receiver's command collection. While linked it passes every request but 0xAA to the device
// (whose own faults then apply); 0xAA it answers itself with the link state; unlinked it answers
// every request with the link report (byte 8 0). A reply of the device still held back (late, or
// by latency) when the link drops never comes.
class SimCommandReceiver : public SimCommandPort {
public:
    explicit SimCommandReceiver(std::shared_ptr<SimCommandDevice> device, bool linked = true);
    ~SimCommandReceiver() override;

    void SetLinked(bool linked);
    bool Linked() const;
    // The link is lost once forwarded more requests have been passed to the device: the device
    // goes out of reach between two commands. It comes back after downQueries link queries have
    // been answered "not linked" (0: only with SetLinked(true)). SetLinked cancels a pending loss.
    void LoseLinkAfter(int forwarded, int downQueries = 0);
    std::shared_ptr<SimCommandDevice> Device() const { return device_; }

protected:
    Outcome Answer(const std::uint8_t* data, std::size_t size) override;

private:
    std::shared_ptr<SimCommandDevice> device_;
    mutable std::mutex linkMutex_;
    bool linked_;
    int loseAfter_ = -1;   // requests still to pass before the link drops; -1: none planned
    int downQueries_ = 0;  // link queries still to answer "not linked"; 0: until SetLinked
    // Counts the times the link dropped: a reply of the device held back across a drop is lost.
    std::uint64_t drops_ = 0;
    void Drop();  // linkMutex_ held
};

}  // namespace sim
