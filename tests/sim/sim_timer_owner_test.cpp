// Simulated collections answer from timer threads of their own. A device's input sink holds the
// device (and with it the collection) only while it hands a report on, so the last reference can
// go on that timer thread: the collection must then end without joining its own thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "sim/SimCommandDevice.h"
#include "sim/SimUpdate.h"

namespace {

// Drives one collection type: its input sink, and what makes it send from its own thread.
template <class T>
struct Owner {
    std::promise<void> entered;
    std::promise<void> release;
    std::promise<void> destroyed;
    std::shared_ptr<T> object;

    template <class... Args>
    explicit Owner(Args&&... args)
        : object(new T(std::forward<Args>(args)...), [this](T* p) {
              delete p;
              destroyed.set_value();
          }) {}

    // A sink like a device's: it takes the owner for the time it hands a report on. Only the
    // first report sent from a thread other than the test's is held.
    void InstallSink() {
        std::weak_ptr<T> weak = object;
        const auto testThread = std::this_thread::get_id();
        auto held = std::make_shared<std::atomic<bool>>(false);
        auto releaseFuture = release.get_future().share();
        object->SetInputSink(
            [this, weak, testThread, held, releaseFuture](const std::uint8_t*, std::size_t) {
                if (std::this_thread::get_id() == testThread || held->exchange(true)) {
                    return;
                }
                auto self = weak.lock();
                entered.set_value();
                releaseFuture.wait();
            });
    }

    // The test lets go while the timer thread holds the object; the timer thread ends it.
    void DropWhileTheTimerThreadHoldsIt() {
        ASSERT_EQ(entered.get_future().wait_for(std::chrono::seconds(10)),
                  std::future_status::ready);
        auto done = destroyed.get_future();
        object.reset();
        release.set_value();
        EXPECT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    }
};

}  // namespace

TEST(SimTimerOwner, ACommandPortReleasedByItsLateReplyEndsOnItsOwnThread) {
    Owner<sim::SimCommandDevice> owner(sim::SimCommandMemory::MousePad());
    owner.InstallSink();
    sim::SimCommandPort::FaultSpec late;
    late.fault = sim::SimCommandFault::LateReply;
    late.delayMs = 1;
    owner.object->InjectFault(late);
    sim::CommandBytes request{};
    request[0] = 0x04;
    request[3] = 0x01;
    sim::SealReport(request);
    owner.object->OnOutputReport(request.data(), request.size());
    owner.DropWhileTheTimerThreadHoldsIt();
}

TEST(SimTimerOwner, AnUpdateCollectionReleasedByItsReRequestEndsOnItsOwnThread) {
    Owner<sim::SimUpdateCollection> owner;
    owner.InstallSink();
    owner.object->SetRerequestMs(1);
    // The start packet: the collection asks for packet 0 at once and again from its timer.
    std::vector<std::uint8_t> start(sim::SimUpdateCollection::kReportSize, 0);
    const std::uint8_t header[] = {0x05, 0x0B, 0x01, 0x09, 0x05, 0x04,
                                   0x52, 0x28, 0x00, 0x01, 0xFF};
    std::copy(std::begin(header), std::end(header), start.begin());
    owner.object->OnOutputReport(start.data(), start.size());
    owner.DropWhileTheTimerThreadHoldsIt();
}
