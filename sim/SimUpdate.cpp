/*
 * Simulates the device end of a packet-by-packet flash transfer. OnOutputReport parses host
 * reports under mutex_, checks each 20-byte data payload's CRC and index, copies accepted data
 * into flash_ and builds the next request, which goes to the sink only after the lock is released.
 * A timer thread started by the constructor waits on cv_ for the re-request deadline that
 * RequestLocked arms, and resends the request for next_ when it passes; the same thread also runs
 * the unplug hook. The fault counters set by the setters are used up one occurrence at a time
 * inside these paths.
 */
#include "sim/SimUpdate.h"

#include <chrono>
#include <cstring>

namespace sim {

namespace {

constexpr std::uint8_t kReportId = 0x05;

// CRC-16/MODBUS, written independently of the host's implementation.
std::uint16_t Crc16(const std::uint8_t* p, std::size_t n) {
    // Reflected form: starts at 0xFFFF, XORs each byte into the low end and shifts it out bit by
    // bit, applying 0xA001 whenever the dropped bit is 1; there is no final XOR.
    std::uint16_t crc = 0xFFFF;
    while (n--) {
        crc ^= *p++;
        for (int i = 0; i < 8; ++i) {
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                            : static_cast<std::uint16_t>(crc >> 1);
        }
    }
    return crc;
}

// The fixed header of a host packet with an n-byte payload.
bool HeaderValid(const std::uint8_t* r, std::size_t n) {
    // The length bytes follow the payload size, and the payload starts at byte 9. For n = 20,
    // bytes 1, 3 and 4 must be 29, 27 and 23; for n = 2 they must be 11, 9 and 5.
    return r[0] == kReportId && r[1] == n + 9 && r[2] == 0x01 && r[3] == n + 7 && r[4] == n + 3 &&
           r[5] == 0x04 && r[6] == 0x52 && r[7] == 0x28 && r[8] == 0x00;
}

}  // namespace

// Flash starts as all 0xFF bytes. The thread is started in the body so that every member,
// including those declared after timer_, is initialized before TimerLoop reads it.
SimUpdateCollection::SimUpdateCollection() : flash_(kFlashSize, 0xFF) {
    timer_ = std::thread([this] { TimerLoop(); });
}

SimUpdateCollection::~SimUpdateCollection() {
    // True when the last owner let go from inside a sink or hook call made by TimerLoop.
    const bool onTimer = timer_.get_id() == std::this_thread::get_id();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
        // callOwnerGone_ points at a local in that TimerLoop frame; setting it tells the loop not
        // to relock or read members once the call returns.
        if (onTimer && callOwnerGone_ != nullptr) {
            *callOwnerGone_ = true;
        }
    }
    cv_.notify_all();
    // A thread cannot join itself, so on the timer thread the thread object is detached instead.
    if (onTimer) {
        // The sink or the unplug hook let go of the last reference on the timer thread: the loop
        // returns without touching this object once that call is over.
        timer_.detach();
    } else {
        timer_.join();
    }
}

void SimUpdateCollection::SetInputSink(InputSink sink) {
    std::lock_guard<std::mutex> lock(mutex_);
    sink_ = std::move(sink);
}

void SimUpdateCollection::SetUnplugHook(UnplugHook hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    unplug_ = std::move(hook);
}

void SimUpdateCollection::SetRerequestMs(int ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    rerequestMs_ = ms;
}

// Each fault counter holds the occurrences left; the paths below decrement it once per occurrence,
// and zero or less means off.
void SimUpdateCollection::LoseRequests(int n) {
    std::lock_guard<std::mutex> lock(mutex_);
    loseRequests_ = n;
}
void SimUpdateCollection::DamageRequests(int n) {
    std::lock_guard<std::mutex> lock(mutex_);
    damageRequests_ = n;
}
void SimUpdateCollection::LosePackets(int n) {
    std::lock_guard<std::mutex> lock(mutex_);
    losePackets_ = n;
}
void SimUpdateCollection::DamagePackets(int n) {
    std::lock_guard<std::mutex> lock(mutex_);
    damagePackets_ = n;
}
void SimUpdateCollection::UnplugAfterPackets(int n) {
    std::lock_guard<std::mutex> lock(mutex_);
    unplugAfter_ = n;
}
void SimUpdateCollection::SilentAfterPackets(int n) {
    std::lock_guard<std::mutex> lock(mutex_);
    silentAfter_ = n;
}
void SimUpdateCollection::SetSilent(bool silent) {
    std::lock_guard<std::mutex> lock(mutex_);
    silent_ = silent;
}

// Must be called with mutex_ held. It counts every request and arms the deadline even when the
// request is then lost, so the timer resends it after rerequestMs_.
SimUpdateCollection::Report SimUpdateCollection::RequestLocked() {
    ++requests_;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(rerequestMs_);
    // A timer already waiting for an earlier deadline finds the later one when it wakes, so it
    // is only woken when it waits for nothing or for a later time.
    const bool wake = !deadlineArmed_ || deadline < deadline_;
    deadline_ = deadline;
    deadlineArmed_ = true;
    if (wake) {
        cv_.notify_all();
    }
    if (loseRequests_ > 0) {
        --loseRequests_;
        return {};
    }
    // Bytes 9 and 10 carry next_ little-endian; for example, next_ = 0x0123 gives 0x23 then 0x01.
    // Bytes 3 to 8 and 11 onward stay zero.
    Report r(kReportSize, 0);
    r[0] = kReportId;
    r[1] = 0x0B;
    r[2] = 0x01;
    r[9] = static_cast<std::uint8_t>(next_ & 0xFF);
    r[10] = static_cast<std::uint8_t>((next_ >> 8) & 0xFF);
    if (damageRequests_ > 0) {
        --damageRequests_;
        // Scrambling the low index byte makes the host see a request for a wrong index, while
        // next_ itself is unchanged.
        r[9] ^= 0x5A;
    }
    return r;
}

void SimUpdateCollection::Deliver(const Report& report) {
    // An empty report is a lost request, so nothing reaches the host.
    if (report.empty()) {
        return;
    }
    InputSink sink;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (unplugged_) {
            return;
        }
        // The sink is copied and then called without the lock, so it may call back into
        // OnOutputReport or the setters without deadlocking on mutex_.
        sink = sink_;
    }
    if (sink) {
        sink(report.data(), report.size());
    }
}

void SimUpdateCollection::OnOutputReport(const std::uint8_t* data, std::size_t size) {
    // The reply is built under the lock and delivered after the lock is released; it stays empty
    // when nothing is to be sent.
    Report reply;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (unplugged_ || silent_) {
            return;
        }
        // Reports shorter than kReportSize or carrying another id count as malformed. While
        // unplugged or silent, nothing is counted at all.
        if (data == nullptr || size < kReportSize || data[0] != kReportId) {
            ++malformed_;
            return;
        }
        // A start packet restarts at index 0 and clears completed_, then requests packet 0; flash_
        // keeps its earlier contents.
        if (HeaderValid(data, 2) && data[9] == 0x01 && data[10] == 0xFF) {
            ++startPackets_;
            receiving_ = true;
            completed_ = false;
            next_ = 0;
            reply = RequestLocked();
        } else if (HeaderValid(data, 20)) {
            // Data arriving before any start packet, or after a valid end packet, counts as
            // malformed.
            if (!receiving_) {
                ++malformed_;
                return;
            }
            std::uint8_t payload[20];
            std::memcpy(payload, data + 9, sizeof payload);
            if (losePackets_ > 0) {
                --losePackets_;
                return;  // it never arrived; the re-request deadline stays armed
            }
            if (damagePackets_ > 0) {
                --damagePackets_;
                payload[7] ^= 0x01;
            }
            // Payload layout: bytes 0–1 hold the index little-endian, bytes 2–17 the data, and
            // bytes 18–19 the little-endian CRC of bytes 0–17.
            const std::uint32_t index = payload[0] | (payload[1] << 8);
            const std::uint16_t crc = static_cast<std::uint16_t>(payload[18] | (payload[19] << 8));
            // An intact packet for an index already kept is ignored without a new request, so a
            // late resend does not start another round. The armed deadline still covers the packet
            // being awaited.
            if (Crc16(payload, 18) == crc && index < next_) {
                ++duplicatePackets_;
                return;
            }
            // With kFlashSize 0x20000, the last index accepted is 8191, since (8191 + 1) * 16 =
            // 131072 is not above the size; index 8192 is rejected. Every rejection requests next_
            // again.
            if (Crc16(payload, 18) != crc || index != next_ || (index + 1) * 16 > kFlashSize) {
                ++rejectedPackets_;
                reply = RequestLocked();
            } else {
                std::memcpy(flash_.data() + index * 16, payload + 2, 16);
                ++goodPackets_;
                ++next_;
                // The default of -1 never reaches zero. A count of 1 unplugs right after this
                // packet is kept.
                if (unplugAfter_ > 0 && --unplugAfter_ == 0) {
                    // From now on the keyboard is gone for the host, whenever the bus notices.
                    unplugged_ = true;
                    unplugDue_ = true;
                    // The timer thread runs the unplug hook, so the hook never runs inside this
                    // call; no reply is sent.
                    deadlineArmed_ = false;
                    cv_.notify_all();
                    return;
                }
                if (silentAfter_ > 0 && --silentAfter_ == 0) {
                    // No reply is sent. The deadline stays armed, and the timer disarms it when it
                    // fires because silent_ is set.
                    silent_ = true;
                    return;
                }
                reply = RequestLocked();
            }
        } else if (HeaderValid(data, 6) && data[9] == 0x02 && data[10] == 0xFF) {
            // Bytes 11–12 name the last index and bytes 13–14 hold its bitwise complement. With
            // three packets kept (next_ = 3), they read 0x02 0x00 0xFD 0xFF.
            const std::uint32_t last = data[11] | (data[12] << 8);
            const bool complementOk = data[13] == static_cast<std::uint8_t>(~data[11]) &&
                                      data[14] == static_cast<std::uint8_t>(~data[12]);
            if (receiving_ && next_ > 0 && last == next_ - 1 && complementOk) {
                completed_ = true;
                receiving_ = false;
                // Disarming stops further re-requests; a rejected end packet leaves the transfer
                // running.
                deadlineArmed_ = false;
            } else {
                ++badEndPackets_;
            }
        } else {
            ++malformed_;
        }
    }
    Deliver(reply);
}

void SimUpdateCollection::TimerLoop() {
    // The lock is held at all times except while calling out to the hook or the sink.
    std::unique_lock<std::mutex> lock(mutex_);
    while (!quit_) {
        if (unplugDue_) {
            unplugDue_ = false;
            // The hook is copied and called unlocked, because it may end up destroying this
            // object.
            UnplugHook hook = unplug_;
            bool gone = false;
            callOwnerGone_ = &gone;
            lock.unlock();
            if (hook) {
                hook();
            }
            hook = nullptr;
            if (gone) {
                return;  // the hook ended this collection: its members are gone
            }
            lock.lock();
            callOwnerGone_ = nullptr;
            continue;
        }
        if (!deadlineArmed_) {
            // With nothing to time, this sleeps until a request arms a deadline, an unplug becomes
            // due or quit_ is set.
            cv_.wait(lock);
            continue;
        }
        // An early wake, or a timeout after RequestLocked moved the deadline later or the transfer
        // disarmed it, loops back to wait again.
        if (cv_.wait_until(lock, deadline_) == std::cv_status::timeout && deadlineArmed_ &&
            !quit_ && std::chrono::steady_clock::now() >= deadline_) {
            // Once the keyboard is silent, unplugged or no transfer is running, the deadline is
            // disarmed instead of resent.
            if (silent_ || unplugged_ || !receiving_) {
                deadlineArmed_ = false;
                continue;
            }
            // This re-arms the deadline, so an unanswered request keeps being resent every
            // rerequestMs_.
            Report r = RequestLocked();
            bool gone = false;
            callOwnerGone_ = &gone;
            lock.unlock();
            Deliver(r);
            if (gone) {
                return;  // the sink ended this collection: its members are gone
            }
            lock.lock();
            callOwnerGone_ = nullptr;
        }
    }
}

// Returns a copy of the whole flash, taken under the lock.
std::vector<std::uint8_t> SimUpdateCollection::Flash() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return flash_;
}
bool SimUpdateCollection::Completed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return completed_;
}
int SimUpdateCollection::StartPackets() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return startPackets_;
}
int SimUpdateCollection::GoodPackets() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return goodPackets_;
}
int SimUpdateCollection::RejectedPackets() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return rejectedPackets_;
}
int SimUpdateCollection::DuplicatePackets() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return duplicatePackets_;
}
int SimUpdateCollection::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}
int SimUpdateCollection::BadEndPackets() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return badEndPackets_;
}
int SimUpdateCollection::MalformedReports() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return malformed_;
}

}  // namespace sim
