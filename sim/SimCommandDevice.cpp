/*
 * Carries the command protocol for simulated devices. OnOutputReport hands each request to the
 * request listener, then to Process. Process goes through Carry, which logs the request, picks an
 * armed fault and calls the virtual Answer; Process then blanks the echo bytes. The outcome is an
 * unplug task, an immediate delivery through the sink, or a task on a timer thread that starts on
 * first use and runs tasks in due order. mutex_ guards the tasks, faults, log and held-reply
 * counters. SimCommandDevice answers from its memory under memoryMutex_. SimCommandReceiver
 * forwards to its device's Process and uses a drop count to cancel replies held across a link
 * loss.
 */
#include "sim/SimCommandDevice.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace sim {

namespace {

// The reply opcode always differs from the request's: 0x05 gets 0x06, and every other opcode gets
// 0x05. SealReport runs after byte 8 is set, so the seal covers the changed byte.
CommandBytes OtherOpcodeReport(std::uint8_t opcode) {
    // An opcode the host did not ask for: what a stale reply of an earlier request looks like.
    const std::uint8_t other = opcode == 0x05 ? 0x06 : 0x05;
    CommandBytes r = MakeReply(other, kSimStatusOk);
    r[8] = 0x5A;
    SealReport(r);
    return r;
}

// Requests that change nothing on the device: a refusal of them may still carry the answer.
bool IsReadOnly(std::uint8_t opcode) {
    // Carry uses this for the two status faults. For these opcodes the real answer is built and
    // only its status byte 7 is replaced. Other opcodes get a bare reply, and Answer is never
    // called for them.
    switch (opcode) {
        case 0x03:
        case 0x05:
        case 0x07:
        case 0x08:
        case 0x0A:
        case 0x14:
        case 0x1A:
        case 0x1B:
        case 0x21:
        case 0xAA:
            return true;
        default:
            return false;
    }
}

}  // namespace

SimCommandPort::SimCommandPort() {
    // By default every reply opcode keeps bytes 4 to 6 as Answer made them.
    echoes_.fill(true);
}

SimCommandPort::~SimCommandPort() {
    // The destructor running on the timer thread means a task let go of the last reference.
    // Joining that thread from itself cannot work, so it is detached instead.
    const bool onTimer = timer_.joinable() && timer_.get_id() == std::this_thread::get_id();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
        // taskOwnerGone_ points at a local of TimerLoop. Setting it tells the loop to return
        // without touching members of this object.
        if (onTimer && taskOwnerGone_ != nullptr) {
            *taskOwnerGone_ = true;
        }
    }
    cv_.notify_all();
    if (onTimer) {
        // A task running on the timer thread let go of the last reference: the loop returns
        // without touching this object once the task is over.
        timer_.detach();
    } else if (timer_.joinable()) {
        timer_.join();
    }
}

void SimCommandPort::SetInputSink(InputSink sink) {
    std::lock_guard<std::mutex> lock(mutex_);
    sink_ = std::move(sink);
}

void SimCommandPort::SetUnplugHook(UnplugHook hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    unplug_ = std::move(hook);
}

void SimCommandPort::SetRequestListener(RequestListener listener) {
    std::lock_guard<std::mutex> lock(mutex_);
    requestListener_ = std::move(listener);
}

void SimCommandPort::InjectFault(const FaultSpec& plan) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A plan with count 0 or less is dropped. Negative skip and delay values become 0.
    if (plan.count > 0) {
        FaultSpec armed = plan;
        armed.skip = std::max(0, armed.skip);
        armed.delayMs = std::max(0, armed.delayMs);
        faults_.push_back(armed);
    }
}

void SimCommandPort::InjectFault(SimCommandFault fault, int count, int opcode) {
    FaultSpec plan;
    plan.fault = fault;
    plan.count = count;
    plan.opcode = opcode;
    InjectFault(plan);
}

void SimCommandPort::ClearFaults() {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.clear();
}

void SimCommandPort::SetLatencyMs(int ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    latencyMs_ = std::max(0, ms);
}

void SimCommandPort::SetEchoesRequest(bool echoes) {
    std::lock_guard<std::mutex> lock(mutex_);
    echoes_.fill(echoes);
}

void SimCommandPort::SetEchoedOpcodes(const std::vector<std::uint8_t>& opcodes) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Every opcode is cleared first, so only the listed ones echo. A duplicate in the list does
    // nothing more.
    echoes_.fill(false);
    for (std::uint8_t op : opcodes) {
        echoes_[op] = true;
    }
}

void SimCommandPort::SetRepliesInOrder(bool inOrder) {
    std::lock_guard<std::mutex> lock(mutex_);
    inOrder_ = inOrder;
}

std::vector<CommandBytes> SimCommandPort::Received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return {received_.begin(), received_.end()};
}

std::size_t SimCommandPort::ReceivedCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_.size();
}

void SimCommandPort::ClearReceived() {
    std::lock_guard<std::mutex> lock(mutex_);
    received_.clear();
    // The owed-request counter is reset together with the log.
    requestsWhileOwed_ = 0;
}

std::size_t SimCommandPort::RequestsWhileReplyOwed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requestsWhileOwed_;
}

int SimCommandPort::RepliesHeld() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return repliesHeld_;
}

void SimCommandPort::SetLogLimit(std::size_t n) {
    std::lock_guard<std::mutex> lock(mutex_);
    logLimit_ = n;
    // A smaller limit trims the oldest entries at once. A limit of 0 keeps everything.
    while (logLimit_ && received_.size() > logLimit_) {
        received_.pop_front();
    }
}

void SimCommandPort::ReleaseHeld(std::size_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    std::vector<std::function<void()>> released;
    // Takes the count earliest-due tasks (all when count is 0). These include unplug tasks as well
    // as held replies.
    while (!tasks_.empty() && (count == 0 || released.size() < count)) {
        released.push_back(std::move(tasks_.begin()->second));
        tasks_.erase(tasks_.begin());
    }
    // Before the rest, in their order.
    const auto due = tasks_.empty() ? now : std::min(now, tasks_.begin()->first);
    auto before = tasks_.begin();
    for (auto& task : released) {
        // Each task is inserted just before the old first task, and the hint then moves past it.
        // The released tasks therefore keep their order and come ahead of the rest, even on equal
        // keys.
        before = std::next(tasks_.emplace_hint(before, due, std::move(task)));
    }
    // What stays held holds what comes after it.
    lastDue_ = std::max(now, tasks_.empty() ? now : std::prev(tasks_.end())->first);
    cv_.notify_all();
}

void SimCommandPort::WaitIdle() {
    std::unique_lock<std::mutex> lock(mutex_);
    // This relies on TimerLoop notifying after each task, once running_ has been decremented.
    cv_.wait(lock, [&] { return (tasks_.empty() && running_ == 0) || quit_; });
}

SimCommandPort::Outcome SimCommandPort::Process(const std::uint8_t* data, std::size_t size) {
    Outcome out = Carry(data, size);
    std::array<bool, 256> echoes;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The echo table is copied under the lock, so a concurrent SetEchoedOpcodes does not race
        // this loop.
        echoes = echoes_;
    }
    for (auto& r : out.replies) {
        if (!echoes[r[3]]) {
            // The opcode is byte 3 of the reply. After zeroing the length and offset bytes, the
            // reply is resealed.
            r[4] = r[5] = r[6] = 0;
            SealReport(r);
        }
    }
    return out;
}

SimCommandPort::Outcome SimCommandPort::Carry(const std::uint8_t* data, std::size_t size) {
    Outcome out;
    bool haveFault = false;
    Armed fault{};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        CommandBytes logged{};
        // The log entry is cut or zero-padded to the size of CommandBytes.
        std::memcpy(logged.data(), data, std::min(size, logged.size()));
        received_.push_back(logged);
        if (logLimit_ && received_.size() > logLimit_) {
            received_.pop_front();
        }
        out.delayMs = latencyMs_;
        // A report of 3 bytes or fewer gets opcode -2. No specific opcode matches it, so only
        // kAnyOpcode faults can fire.
        const int opcode = size > 3 ? data[3] : -2;
        // Faults are tried in the order they were armed. Example: {count 2, skip 1} on opcode
        // 0x05. The first 0x05 request is skipped and moves on to the next fault. The second and
        // third get the fault, and then it is erased; the break comes right after the erase, so
        // the invalid iterator is never used.
        for (auto it = faults_.begin(); it != faults_.end(); ++it) {
            if (it->opcode == kAnyOpcode || it->opcode == opcode) {
                if (it->skip > 0) {
                    --it->skip;
                    continue;
                }
                fault = *it;
                haveFault = true;
                if (--it->count == 0) {
                    faults_.erase(it);
                }
                break;
            }
        }
    }
    // In the fault cases a short report yields opcode 0 rather than -2.
    const std::uint8_t opcode = size > 3 ? data[3] : 0;
    const int latency = out.delayMs;
    if (!haveFault) {
        out = Answer(data, size);
        // Without a fault, the port's latency is a floor under the delay Answer asked for.
        out.delayMs = std::max(out.delayMs, latency);
        return out;
    }
    switch (fault.fault) {
        case SimCommandFault::NoReply:
            // Answer still runs, so the request changes memory; its replies are discarded.
            Answer(data, size);
            break;
        case SimCommandFault::LateReply:
            out = Answer(data, size);
            out.delayMs = std::max(out.delayMs, fault.delayMs);
            break;
        case SimCommandFault::StatusError:
        case SimCommandFault::StatusBusy: {
            const std::uint8_t status =
                fault.fault == SimCommandFault::StatusError ? kSimStatusRefused : kSimStatusDamaged;
            if (IsReadOnly(opcode)) {
                out = Answer(data, size);
                for (auto& r : out.replies) {
                    r[7] = status;
                    SealReport(r);
                }
            } else {
                // Answer is not called here, so memory stays unchanged.
                out.replies.push_back(MakeReply(opcode, status));
            }
            break;
        }
        case SimCommandFault::Offline:
            // Answer is not called here either.
            out.replies.push_back(MakeLinkReport(false));
            break;
        case SimCommandFault::OtherOpcode:
            out.replies.push_back(OtherOpcodeReport(opcode));
            out.replies.push_back(OtherOpcodeReport(opcode));
            break;
        case SimCommandFault::StaleFirst:
            out.replies.push_back(OtherOpcodeReport(opcode));
            for (auto& r : Answer(data, size).replies) {
                out.replies.push_back(r);
            }
            break;
        case SimCommandFault::DamagedChecksum:
            out.replies = Answer(data, size).replies;
            for (auto& r : out.replies) {
                // XOR with nonzero constants always changes both bytes, and the reply is not
                // resealed.
                r[1] ^= 0x5A;
                r[2] ^= 0xA5;
            }
            break;
        case SimCommandFault::Unplug:
            // Answer is not called, and no replies are made.
            out.unplug = true;
            break;
        case SimCommandFault::ShortReply:
            out = Answer(data, size);
            // The length is kept between 1 and 64; Deliver also caps it at the report's size.
            out.replyBytes = static_cast<std::size_t>(std::clamp(fault.replyBytes, 1, 64));
            break;
    }
    return out;
}

void SimCommandPort::OnOutputReport(const std::uint8_t* data, std::size_t size) {
    // A null or empty report is neither logged nor answered.
    if (!data || size == 0) {
        return;
    }
    RequestListener listener;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (repliesHeld_ > 0) {
            ++requestsWhileOwed_;
        }
        listener = requestListener_;
    }
    if (listener) {
        // The listener runs outside the lock, so it may call back into the port.
        listener(data, size);
    }
    Outcome out = Process(data, size);
    if (out.unplug) {
        // The hook runs on the timer thread, not the writer's. It is read under the lock when the
        // task runs, so a hook set after the request still counts.
        Schedule(0, [this] {
            UnplugHook hook;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                hook = unplug_;
            }
            if (hook) {
                hook();
            }
        });
        return;
    }
    if (out.replies.empty()) {
        return;
    }
    auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(out.delayMs);
    bool hold = out.delayMs > 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Example in in-order mode: reply A is held until +1500 ms, then reply B arrives with no
        // delay. B is held with due = max(now, +1500) = +1500. Equal keys run in insertion order,
        // so B follows A.
        if (inOrder_ && repliesHeld_ > 0) {
            // Behind a reply still held back.
            due = std::max(due, lastDue_);
            hold = true;
        }
        if (hold) {
            ++repliesHeld_;
            lastDue_ = due;
            // Scheduled under the same lock as the decision to hold it: a release of the held
            // replies in between would otherwise date them after this one.
            ScheduleLocked(due, [this, replies = std::move(out.replies), bytes = out.replyBytes,
                                 reaches = std::move(out.stillReaches)] {
                {
                    // No longer owed once it is on its way.
                    std::lock_guard<std::mutex> lock(mutex_);
                    // The count drops before the reach check, so a reply that is never delivered
                    // is still no longer held.
                    --repliesHeld_;
                }
                // Only receivers set stillReaches. A link drop since the request suppresses
                // delivery.
                if (!reaches || reaches()) {
                    Deliver(replies, bytes);
                }
            });
            return;
        }
    }
    // An unheld reply goes out on the writer's thread, outside the lock.
    Deliver(out.replies, out.replyBytes);
}

void SimCommandPort::Deliver(const std::vector<CommandBytes>& replies, std::size_t replyBytes) {
    InputSink sink;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The sink is copied so it runs without mutex_ held.
        sink = sink_;
    }
    if (!sink) {
        return;
    }
    for (const auto& r : replies) {
        sink(r.data(), replyBytes != 0 ? std::min(replyBytes, r.size()) : r.size());
    }
}

void SimCommandPort::Schedule(int delayMs, std::function<void()> task) {
    ScheduleAt(std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs),
               std::move(task));
}

void SimCommandPort::ScheduleAt(std::chrono::steady_clock::time_point due,
                                std::function<void()> task) {
    std::lock_guard<std::mutex> lock(mutex_);
    ScheduleLocked(due, std::move(task));
}

void SimCommandPort::ScheduleLocked(std::chrono::steady_clock::time_point due,
                                    std::function<void()> task) {
    // Once the destructor has set quit_, new tasks are silently discarded.
    if (quit_) {
        return;
    }
    // Tasks due at the same time run in the order they were scheduled.
    tasks_.emplace(due, std::move(task));
    if (!timer_.joinable()) {
        // The timer thread starts lazily with the first task.
        timer_ = std::thread([this] { TimerLoop(); });
    }
    cv_.notify_all();
}

void SimCommandPort::TimerLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!quit_) {
        if (tasks_.empty()) {
            cv_.wait(lock);
            continue;
        }
        auto due = tasks_.begin()->first;
        if (std::chrono::steady_clock::now() < due) {
            // The loop rechecks after every wake, so spurious wakeups and newly added earlier
            // tasks are handled.
            cv_.wait_until(lock, due);
            continue;
        }
        // The task leaves the map before the lock is released, so ReleaseHeld and the destructor
        // never see it. running_ keeps WaitIdle waiting until the task is done.
        auto task = std::move(tasks_.begin()->second);
        tasks_.erase(tasks_.begin());
        ++running_;
        bool gone = false;
        taskOwnerGone_ = &gone;
        lock.unlock();
        task();
        // The callable is destroyed while unlocked. If the port was destroyed during the task,
        // gone is set, and only locals are touched afterwards.
        task = nullptr;
        if (gone) {
            return;  // the task ended this port: its members are gone
        }
        lock.lock();
        taskOwnerGone_ = nullptr;
        --running_;
        cv_.notify_all();
    }
}

SimCommandDevice::SimCommandDevice(SimCommandMemory memory) : memory_(std::move(memory)) {}

SimCommandDevice::~SimCommandDevice() = default;

SimCommandMemory SimCommandDevice::Memory() const {
    std::lock_guard<std::mutex> lock(memoryMutex_);
    return memory_;
}

void SimCommandDevice::EditMemory(const std::function<void(SimCommandMemory&)>& edit) {
    std::lock_guard<std::mutex> lock(memoryMutex_);
    edit(memory_);
}

void SimCommandDevice::AddNotifyListener(NotifyListener listener) {
    std::lock_guard<std::mutex> lock(listenerMutex_);
    listeners_.push_back(std::move(listener));
}

void SimCommandDevice::NotifyHost(std::uint16_t code) {
    std::vector<NotifyListener> listeners;
    {
        std::lock_guard<std::mutex> lock(listenerMutex_);
        // The listeners are copied so they run without listenerMutex_ held.
        listeners = listeners_;
    }
    for (const NotifyListener& l : listeners) {
        l(code);
    }
}

void SimCommandDevice::SwitchProfileSlot(std::uint8_t slot) {
    EditMemory([slot](SimCommandMemory& m) {
        // Empty settings are grown to one byte so that the slot can be stored.
        if (m.settings.empty()) {
            m.settings.resize(1);
        }
        m.settings[0] = slot;
    });
    // Example: slot 2 sends 0x1002. It is sent after the edit, with memoryMutex_ no longer held.
    NotifyHost(static_cast<std::uint16_t>(kSimNotifySlotSwitch + slot));
}

void SimCommandDevice::ChangeOwnSettings(const std::function<void(SimCommandMemory&)>& edit) {
    EditMemory(edit);
    NotifyHost(kSimNotifySettingsChanged);
}

SimCommandPort::Outcome SimCommandDevice::Answer(const std::uint8_t* data, std::size_t size) {
    // memoryMutex_ is held across the answer and the write listener. A listener calling Memory or
    // EditMemory would block on this same lock.
    std::lock_guard<std::mutex> lock(memoryMutex_);
    Outcome out;
    out.replies = AnswerCommand(memory_, data, size);
    if (writeListener_ && data != nullptr && size > 3) {
        // The event is chosen by the request opcode alone, not by what AnswerCommand returned.
        switch (data[3]) {
            case 0x06:  // settings
            case 0x09:  // key table
            case 0x0B:  // key colours
            case 0x15:  // macros
            case 0x17:  // recoil data
                writeListener_(memory_, MemoryEvent::Written);
                break;
            case 0x02:  // end of a transaction
                writeListener_(memory_, MemoryEvent::TransactionEnded);
                break;
            default:
                break;
        }
    }
    return out;
}

void SimCommandDevice::SetWriteListener(WriteListener listener) {
    std::lock_guard<std::mutex> lock(memoryMutex_);
    writeListener_ = std::move(listener);
}

SimCommandReceiver::SimCommandReceiver(std::shared_ptr<SimCommandDevice> device, bool linked)
    : device_(std::move(device)), linked_(linked) {}

SimCommandReceiver::~SimCommandReceiver() = default;

void SimCommandReceiver::Drop() {
    // Only a change from linked to unlinked counts as a drop, so held replies are not cancelled
    // twice.
    if (linked_) {
        ++drops_;
    }
    linked_ = false;
}

void SimCommandReceiver::SetLinked(bool linked) {
    std::lock_guard<std::mutex> lock(linkMutex_);
    if (!linked) {
        Drop();
    }
    linked_ = linked;
    // Any planned loss or query countdown is cancelled.
    loseAfter_ = -1;
    downQueries_ = 0;
}

void SimCommandReceiver::LoseLinkAfter(int forwarded, int downQueries) {
    std::lock_guard<std::mutex> lock(linkMutex_);
    loseAfter_ = std::max(0, forwarded);
    downQueries_ = std::max(0, downQueries);
    // A forwarded count of 0 drops the link at once.
    if (loseAfter_ == 0) {
        Drop();
        loseAfter_ = -1;
    }
}

bool SimCommandReceiver::Linked() const {
    std::lock_guard<std::mutex> lock(linkMutex_);
    return linked_;
}

SimCommandPort::Outcome SimCommandReceiver::Answer(const std::uint8_t* data, std::size_t size) {
    Outcome out;
    // Requests shorter than 64 bytes, or whose report id is not 4, get no answer at all.
    if (size < 64 || data[0] != 0x04) {
        return out;
    }
    bool linked = false;
    std::uint64_t drops = 0;
    {
        std::lock_guard<std::mutex> lock(linkMutex_);
        linked = linked_ && device_;
        // Example with downQueries 2: the first 0xAA makes it 1. The second makes it 0 and
        // relinks, but that answer still says not linked because linked was read before. The third
        // says linked.
        if (!linked && data[3] == 0xAA && downQueries_ > 0 && --downQueries_ == 0) {
            linked_ = true;  // back in reach after this answer
        } else if (linked && data[3] != 0xAA && loseAfter_ > 0 && --loseAfter_ == 0) {
            Drop();  // this request still reaches the device, and its answer comes; the next not
            loseAfter_ = -1;
        }
        drops = drops_;
    }
    if (data[3] == 0xAA || !linked) {
        out.replies.push_back(MakeLinkReport(linked));
        return out;
    }
    // The device answers over the air with its own faults and latency; a device that drops off
    // the air in the middle simply does not answer.
    out = device_->Process(data, size);
    // A device's Unplug fault would unplug the device, not the receiver, so it is ignored here.
    out.unplug = false;
    // The drop count is taken while the request is answered. A later drop raises drops_, so a
    // reply still held for this request is never sent.
    out.stillReaches = [this, drops] {
        std::lock_guard<std::mutex> lock(linkMutex_);
        return drops_ == drops;
    };
    return out;
}

}  // namespace sim
