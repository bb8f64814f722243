// Light threads that do not stop within their bound: the gate lets the pass in progress end
// before the stop returns and lets no pass through afterwards, and a mouse or mouse pad whose
// light thread is held in a pass past the bound is destroyed without the thread touching it
// again (the sanitizer build reports any access to the freed device).
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "devices/DeviceInterfaces.h"
#include "devices/LightThread.h"
#include "devices/QuenmarkMouseDevice.h"
#include "devices/QuenmarkMousePadDevice.h"
#include "platform/core/Tick.h"
#include "platform/hid/Hid.h"
#include "sim/SimBus.h"
#include "sim/SimCommandHid.h"
#include "tests/devices/DebugLines.h"
#include "tests/support/TestEnv.h"

namespace {

using namespace devices;

constexpr char kDetached[] = "did not stop within";

TEST(LightThread, APassHeldPastTheBoundEndsBeforeStopReturnsAndNoneRunsAfter) {
    devtest::DebugLines log;
    auto inPass = std::make_shared<core::Event>(true);
    auto release = std::make_shared<core::Event>(true);
    auto passes = std::make_shared<std::atomic<int>>(0);
    auto heldEnded = std::make_shared<std::atomic<bool>>(false);
    auto ended = std::make_shared<core::Event>(true);
    LightThread thread("held light");
    ASSERT_TRUE(thread.Start([=](core::Event& stop, LightPassGate& gate) {
        while (!stop.Wait(1)) {
            if (!gate.Enter([&] {
                    if (++*passes == 3) {
                        inPass->Set();
                        release->Wait(10000);
                        *heldEnded = true;
                    }
                })) {
                break;
            }
        }
        ended->Set();
    }));
    ASSERT_TRUE(inPass->Wait(5000));
    // Released once the stop has given up waiting; the stop must wait for the pass to end.
    std::thread releaser([&] {
        if (log.WaitFor(kDetached)) {
            core::Sleep(100);
        }
        release->Set();
    });
    EXPECT_FALSE(thread.Stop(50));
    EXPECT_TRUE(heldEnded->load()) << "the pass in progress ended before the stop returned";
    const int seen = passes->load();
    EXPECT_TRUE(log.Has("held light"));
    EXPECT_FALSE(thread.IsRunning()) << "a thread left behind is not this thread any more";
    ASSERT_TRUE(ended->Wait(5000)) << "the thread left behind ends on its own";
    EXPECT_EQ(seen, passes->load()) << "no pass ran after the stop";
    releaser.join();

    // A new thread starts at once, behind a gate of its own.
    auto again = std::make_shared<std::atomic<int>>(0);
    ASSERT_TRUE(thread.Start([again](core::Event& stop, LightPassGate& gate) {
        while (!stop.Wait(1) && gate.Enter([&] { ++*again; })) {
        }
    }));
    for (int i = 0; i < 5000 && again->load() == 0; ++i) {
        core::Sleep(1);
    }
    EXPECT_GT(again->load(), 0);
    EXPECT_TRUE(thread.Stop());
}

// A light thread sleeps until the pass its last pass asked for; a wake (a new setting, a key, an
// audio block) brings that pass forward to the next light tick.
TEST(LightThread, AWakeBringsTheNextPassForwardToTheNextTick) {
    struct Seen {
        core::Event passed{false};
        std::atomic<unsigned> ticks{0};
    };
    auto seen = std::make_shared<Seen>();
    LightThread thread("paced light");
    ASSERT_TRUE(thread.Start([seen](core::Event& stop, LightPassGate& gate) {
        RunLightLoop(stop, gate, [seen](unsigned ticks) {
            seen->ticks = ticks;
            seen->passed.Set();
            return LightPassResult::DueIn(LightPassResult::kMaxSleepTicks);
        });
    }));
    ASSERT_TRUE(seen->passed.Wait(5000));
    // Left alone, the next pass comes when it was due: all of its ticks have begun by then.
    ASSERT_TRUE(seen->passed.Wait(5000));
    EXPECT_GE(seen->ticks.load(), static_cast<unsigned>(LightPassResult::kMaxSleepTicks));
    // Woken, it comes at the next tick (the bound leaves room for a slow machine).
    thread.Wake();
    ASSERT_TRUE(seen->passed.Wait(5000));
    EXPECT_LT(seen->ticks.load(), static_cast<unsigned>(LightPassResult::kMaxSleepTicks));
    EXPECT_TRUE(thread.Stop());
}

// A device whose spectrum step is held until released (or a long bound) before it draws.
struct Hold {
    core::Event entered{true};
    core::Event release{true};
    std::atomic<bool> drawn{false};
};

template <typename Device>
class HeldDevice : public Device {
public:
    explicit HeldDevice(std::shared_ptr<Hold> hold) : hold_(std::move(hold)) {}
    // Before this class's part goes, as every device class stops the thread that calls it.
    ~HeldDevice() override { this->StopLightThread(); }
    int LightEffectSpectrum() override {
        hold_->entered.Set();
        hold_->release.Wait(10000);
        const int drawn = Device::LightEffectSpectrum();
        hold_->drawn = true;
        return drawn;
    }

private:
    std::shared_ptr<Hold> hold_;
};

struct HeldCase {
    const char* name;
    // The device, opened on the simulated device, drawing the spectrum on its light thread.
    std::function<CQuenmarkUSBDevice*(sim::SimBus&, std::shared_ptr<Hold>)> make;
    const char* exitLine;
};

LightInfo Spectrum() {
    LightInfo l{};
    l.SelectItem = 1;
    l.Light = 4;
    l.Speed = 4;
    return l;
}

template <typename Device>
Device* Started(Device* dev, sim::SimBus& bus, const std::shared_ptr<sim::SimCommandHidDevice>& hid,
                bool receiver) {
    const CDuiString path =
        CDuiString::FromUtf8(bus.PathOf(hid, 1, sim::SimCommandHidDevice::kCommandCollection));
    EXPECT_TRUE(OpenCommandInterface(*dev, path, receiver, dev->GetDeviceInfo()));
    dev->SetLedCount(15);
    dev->SetLightInfo(Spectrum());
    dev->StartLightThread();
    return dev;
}

TEST(LightThread, ADeviceDestroyedWhileItsThreadIsHeldPastTheBoundIsNotTouchedAgain) {
    sim::SimCommandPair mouse = sim::MakeSimMouse();
    std::shared_ptr<sim::SimCommandHidDevice> pad = sim::MakeSimMousePad();
    const HeldCase cases[] = {
        {"mouse",
         [&](sim::SimBus& bus, std::shared_ptr<Hold> hold) -> CQuenmarkUSBDevice* {
             return Started(new HeldDevice<CQuenmarkMouseDevice>(hold), bus, mouse.receiver, true);
         },
         "mouse light thread stopped"},
        {"mouse pad",
         [&](sim::SimBus& bus, std::shared_ptr<Hold> hold) -> CQuenmarkUSBDevice* {
             return Started(new HeldDevice<CQuenmarkMousePadDevice>(hold), bus, pad, false);
         },
         "mousepad light thread stopped"},
    };
    testenv::TempXdg xdg;
    auto bus = sim::SimBus::Create();
    hid::SetBackend(bus);
    ASSERT_TRUE(bus->Plug(mouse.receiver));
    ASSERT_TRUE(bus->Plug(pad));
    for (const HeldCase& c : cases) {
        SCOPED_TRACE(c.name);
        devtest::DebugLines log;
        auto hold = std::make_shared<Hold>();
        CQuenmarkUSBDevice* dev = c.make(*bus, hold);
        ASSERT_TRUE(hold->entered.Wait(5000)) << "the thread reached the held step";
        // Released well after the stop gave up: by then a device that did not wait is gone.
        std::thread releaser([&] {
            if (log.WaitFor(kDetached)) {
                core::Sleep(300);
            }
            hold->release.Set();
        });
        delete dev;
        EXPECT_TRUE(log.Has(kDetached));
        EXPECT_TRUE(hold->drawn.load()) << "the held step finished before the device went";
        // The thread left behind logs its end after the device is gone, touching nothing of it.
        EXPECT_TRUE(log.WaitFor(c.exitLine));
        releaser.join();
    }
    bus->UnplugAll();
    hid::SetBackend(nullptr);
}

}  // namespace
