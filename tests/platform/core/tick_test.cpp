/*
 * Tests the tick clock: a virtual clock that moves only when advanced, its 32-bit and 64-bit
 * reads, listeners called on each advance, and the real clock once the virtual one is off. The
 * fixture turns the virtual clock off after every test, so this process-wide state never carries
 * into the next test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/core/Tick.h"

namespace {

class VirtualClock : public ::testing::Test {
protected:
    // Runs even after a failed assertion, so a test that enabled the virtual clock cannot leave it
    // on.
    void TearDown() override { core::DisableVirtualClock(); }
};

TEST_F(VirtualClock, MovesOnlyWhenAdvanced) {
    core::EnableVirtualClock(1000);
    EXPECT_TRUE(core::VirtualClockEnabled());
    EXPECT_EQ(core::TickCount64(), 1000u);
    core::Sleep(5);
    EXPECT_EQ(core::GetTickCount(), 1000u) << "real time does not move it";
    core::AdvanceVirtualClock(250);
    EXPECT_EQ(core::TickCount64(), 1250u);
    EXPECT_EQ(core::GetTickCount(), 1250u);
}

// Elapsed times computed as the difference of two 32-bit ticks stay right across the wrap, while
// the 64-bit form keeps counting.
TEST_F(VirtualClock, TheThirtyTwoBitTickWrapsAndDifferencesStayRight) {
    // Sixteen ticks below the 32-bit limit: adding 0x20 gives 0x100000010, whose low 32 bits are
    // 0x10.
    core::EnableVirtualClock(0xFFFFFFF0ull);
    DWORD before = core::GetTickCount();
    EXPECT_EQ(before, 0xFFFFFFF0u);
    core::AdvanceVirtualClock(0x20);
    DWORD after = core::GetTickCount();
    EXPECT_EQ(after, 0x10u);
    // Unsigned subtraction wraps modulo 2^32: 0x10 - 0xFFFFFFF0 = 0x20.
    EXPECT_EQ(static_cast<DWORD>(after - before), 0x20u);
    EXPECT_EQ(core::TickCount64(), 0x100000010ull);
}

TEST_F(VirtualClock, ListenersHearEveryAdvanceUntilRemoved) {
    core::EnableVirtualClock(0);
    std::atomic<int> heard{0};
    std::uint64_t seenAt = 0;
    int id = core::AddClockListener([&] {
        ++heard;
        seenAt = core::TickCount64();
    });
    core::AdvanceVirtualClock(10);
    EXPECT_EQ(heard.load(), 1);
    EXPECT_EQ(seenAt, 10u) << "called after the clock moved";
    // An advance by zero still notifies listeners.
    core::AdvanceVirtualClock(0);
    EXPECT_EQ(heard.load(), 2);
    core::RemoveClockListener(id);
    core::AdvanceVirtualClock(10);
    EXPECT_EQ(heard.load(), 2);
}

TEST(RealClock, IsMonotonicAndBackAfterTheVirtualOne) {
    core::EnableVirtualClock(5);
    core::DisableVirtualClock();
    EXPECT_FALSE(core::VirtualClockEnabled());
    std::uint64_t a = core::TickCount64();
    core::Sleep(2);
    std::uint64_t b = core::TickCount64();
    // The virtual clock would still read exactly 5, so a larger value shows the real clock is
    // back.
    EXPECT_GT(a, 5u);
    EXPECT_GE(b, a);
}

}  // namespace
