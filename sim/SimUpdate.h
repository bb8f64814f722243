// The device side of the keyboard's update collection (report id 5, 33-byte reports). After a
// start packet the keyboard asks for packet after packet by index; it checks each packet's CRC and
// index, keeps the 16 data bytes in its flash and asks for the next one, asks again for the same
// index when a packet is damaged or does not come, and ends at the end packet. Faults on demand:
// lost or damaged requests, lost or damaged packets, silence, and unplugging in the middle.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace sim {

// Where a keyboard carries its update collection: interface 1, the fifth top-level collection.
inline constexpr int kUpdateInterfaceNumber = 1;
inline constexpr int kUpdateCollectionPosition = 5;

class SimUpdateCollection {
public:
    static constexpr std::size_t kReportSize = 33;
    static constexpr std::size_t kFlashSize = 0x20000;

    // input: hands an input report to the host. unplug: removes the keyboard from the bus; it is
    // called on the collection's own thread, never from inside OnOutputReport.
    using InputSink = std::function<void(const std::uint8_t* report, std::size_t size)>;
    using UnplugHook = std::function<void()>;

    SimUpdateCollection();
    ~SimUpdateCollection();
    SimUpdateCollection(const SimUpdateCollection&) = delete;
    SimUpdateCollection& operator=(const SimUpdateCollection&) = delete;

    void SetInputSink(InputSink sink);
    void SetUnplugHook(UnplugHook hook);

    // The host wrote an output report (report id first).
    void OnOutputReport(const std::uint8_t* data, std::size_t size);

    // Time after which the keyboard asks again when the packet it asked for did not come.
    void SetRerequestMs(int ms);

    // Faults, each for the next n occurrences.
    void LoseRequests(int n);    // requests never reach the host (the keyboard asks again later)
    void DamageRequests(int n);  // requests reach the host with a damaged index
    void LosePackets(int n);     // data packets from the host are lost on the way
    void DamagePackets(int n);   // data packets arrive with a flipped data byte (CRC mismatch)
    void UnplugAfterPackets(int n);  // unplug once n more good data packets have been kept
    void SilentAfterPackets(int n);  // stop answering once n more good data packets were kept
    void SetSilent(bool silent);     // the keyboard stops answering altogether

    // What the host achieved.
    std::vector<std::uint8_t> Flash() const;
    bool Completed() const;  // a valid end packet for the packets kept
    int StartPackets() const;
    int GoodPackets() const;       // data packets kept
    int RejectedPackets() const;   // damaged or out-of-order packets that made it ask again
    int DuplicatePackets() const;  // packets for an index already kept (ignored)
    int Requests() const;          // requests sent (including lost ones)
    int BadEndPackets() const;
    // Reports that were not a valid packet of this protocol.
    int MalformedReports() const;

private:
    using Report = std::vector<std::uint8_t>;
    // Builds the request for next_ (applying request faults) and arms the re-request deadline.
    // Returns the report to send (empty: lost).
    Report RequestLocked();
    void Deliver(const Report& report);
    void TimerLoop();

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::thread timer_;
    bool quit_ = false;
    // While the timer thread calls out (sink or unplug hook): set by the destructor when that call
    // dropped the last reference.
    bool* callOwnerGone_ = nullptr;

    InputSink sink_;
    UnplugHook unplug_;

    std::vector<std::uint8_t> flash_;
    bool receiving_ = false;
    bool completed_ = false;
    std::uint32_t next_ = 0;
    std::chrono::steady_clock::time_point deadline_{};
    bool deadlineArmed_ = false;
    int rerequestMs_ = 200;

    int loseRequests_ = 0;
    int damageRequests_ = 0;
    int losePackets_ = 0;
    int damagePackets_ = 0;
    int unplugAfter_ = -1;
    int silentAfter_ = -1;
    bool unplugDue_ = false;
    bool unplugged_ = false;
    bool silent_ = false;

    int startPackets_ = 0;
    int goodPackets_ = 0;
    int rejectedPackets_ = 0;
    int duplicatePackets_ = 0;
    int requests_ = 0;
    int badEndPackets_ = 0;
    int malformed_ = 0;
};

}  // namespace sim
