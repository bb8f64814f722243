// The whole update against the simulated keyboard on the simulated HID bus, with the progress
// messages collected by a loopback listener.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fwtool/FirmwareUpdater.h"
#include "platform/hid/Hid.h"
#include "sim/Descriptors.h"
#include "sim/SimBus.h"
#include "sim/SimCommandHid.h"
#include "sim/SimUpdateKeyboard.h"
#include "sim/fromtables/SimFromTables.h"
#include "tests/fwtool/LoopbackServer.h"
#include "tests/support/TestEnv.h"

using namespace fentrix;

namespace {

class RecordingObserver : public IUpdateObserver {
public:
    void OnDeviceFound() override { Add("found"); }
    void OnWaitingForKeyboard() override { Add("waiting"); }
    void OnNoDevice() override { Add("no device"); }
    void OnProgress(int percent) override {
        std::function<void(int)> hook;
        int packets = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            progress_.push_back(percent);
            packets = static_cast<int>(progress_.size());
            hook = onProgress;
        }
        if (hook) {
            hook(packets);
        }
    }
    // Runs on the updater's thread after each data packet (with the number of packets so far).
    std::function<void(int)> onProgress;
    void OnEndPacketSent() override { Add("end"); }
    void OnCompleted() override { Add("completed"); }
    void OnFailed(UpdateFailure, const std::string& text) override { Add("failed: " + text); }

    std::vector<std::string> Events() {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    void Reset() {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.clear();
        progress_.clear();
    }
    std::vector<int> Progress() {
        std::lock_guard<std::mutex> lock(mutex_);
        return progress_;
    }

private:
    void Add(const std::string& e) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(e);
    }
    std::mutex mutex_;
    std::vector<std::string> events_;
    std::vector<int> progress_;
};

std::vector<std::uint8_t> MakeImage(std::uint32_t length) {
    std::vector<std::uint8_t> image(length);
    std::uint32_t x = length * 2654435761u + 1;
    for (auto& b : image) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    for (int i = 0; i < 4; ++i) {
        image[0x18 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    }
    return image;
}

// Polls a condition for up to 10 s ("does not hang", not a timing claim).
template <typename F>
bool Eventually(F f) {
    for (int i = 0; i < 1000; ++i) {
        if (f()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return f();
}

int Count(const std::vector<std::string>& v, const std::string& s) {
    return static_cast<int>(std::count(v.begin(), v.end(), s));
}

class TransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        bus_ = sim::SimBus::Create();
        hid::SetBackend(bus_);
        keyboard_ = sim::SimUpdateKeyboard::Create();
        std::vector<std::uint8_t> p(0x300, 0);
        std::memcpy(&p[0x000], "3738", 4);
        std::memcpy(&p[0x080], "00d2", 4);
        std::string error;
        ASSERT_TRUE(params_.Load({p.data(), p.size()}, &error));
        options_.reportHost = "127.0.0.1";
        options_.reportPort = server_.Port();
        options_.scanIntervalMs = 20;
        // A generous re-request time, so that a slow test machine never causes a resend that
        // the test did not ask for.
        keyboard_->Update().SetRerequestMs(5000);
    }
    void TearDown() override {
        updater_.reset();
        bus_->UnplugAll();
        hid::SetBackend(nullptr);
    }

    void LoadImage(const std::vector<std::uint8_t>& bytes) {
        std::string error;
        ASSERT_TRUE(image_.Load({bytes.data(), bytes.size()}, &error)) << error;
    }
    void StartUpdate(bool request = true) {
        updater_ =
            std::make_unique<FirmwareUpdater>(params_, image_, reporter_, &observer_, options_);
        ASSERT_TRUE(updater_->Start());
        if (request) {
            updater_->RequestUpdate();
        }
    }
    std::vector<std::string> Messages() { return fwtest::Messages(server_.Data()); }

    // The flash holds the image, then the erased state.
    void ExpectFlashHolds(const std::vector<std::uint8_t>& image) {
        const auto flash = keyboard_->Update().Flash();
        ASSERT_EQ(0, std::memcmp(image.data(), flash.data(), image.size()));
        for (std::size_t i = image.size(); i < flash.size(); ++i) {
            ASSERT_EQ(0xFF, flash[i]) << "flash byte " << i;
        }
    }

    fwtest::LoopbackServer server_;
    std::shared_ptr<sim::SimBus> bus_;
    std::shared_ptr<sim::SimUpdateKeyboard> keyboard_;
    UpdateParamBlock params_;
    FirmwareImageBuffer image_;
    ProgressReporter reporter_;
    RecordingObserver observer_;
    UpdaterOptions options_;
    std::unique_ptr<FirmwareUpdater> updater_;
};

TEST_F(TransferTest, FullTransferLeavesExactlyTheImageAndReportsInOrder) {
    ASSERT_TRUE(keyboard_->PlugInto(bus_));
    const auto image = MakeImage(100);
    LoadImage(image);
    StartUpdate();
    ASSERT_TRUE(updater_->WaitFinished(10000));
    EXPECT_EQ(UpdateState::kDone, updater_->State());
    EXPECT_TRUE(keyboard_->Update().Completed());
    ExpectFlashHolds(image);
    EXPECT_EQ(7, keyboard_->Update().GoodPackets());
    EXPECT_EQ(1, keyboard_->Update().StartPackets());
    EXPECT_EQ(0, keyboard_->Update().RejectedPackets());

    const std::vector<std::string> expected = {"4   0", "4  16", "4  32", "4  48", "4  64",
                                               "4  80", "4  96", "1   0", "5 100"};
    server_.WaitFor(expected.size() * 8);
    EXPECT_EQ(expected, Messages());
    EXPECT_EQ((std::vector<int>{0, 16, 32, 48, 64, 80, 96}), observer_.Progress());
    EXPECT_EQ((std::vector<std::string>{"found", "end", "completed"}), observer_.Events());
}

TEST_F(TransferTest, ImagesOfSeveralSizes) {
    ASSERT_TRUE(keyboard_->PlugInto(bus_));
    // A multiple of 16, one whose last packet carries a single image byte, and the largest image
    // (its last packet ends exactly at the end of the buffer and of the keyboard's flash).
    for (std::uint32_t length : {0x1000u, 0x3001u, 0x20000u}) {
        SCOPED_TRACE(length);
        const auto image = MakeImage(length);
        LoadImage(image);
        StartUpdate();
        ASSERT_TRUE(updater_->WaitFinished(30000));
        EXPECT_EQ(UpdateState::kDone, updater_->State());
        EXPECT_TRUE(keyboard_->Update().Completed());
        ExpectFlashHolds(image);
        updater_.reset();
    }
}

TEST_F(TransferTest, LostOrDamagedReportsAreSentAgainAndTheFlashIsStillRight) {
    struct Case {
        const char* name;
        void (*inject)(sim::SimUpdateCollection&);
        bool hostResends;  // the host sees a request for the packet it already sent
    };
    const Case cases[] = {
        {"lost packet", [](sim::SimUpdateCollection& c) { c.LosePackets(1); }, true},
        {"damaged packet", [](sim::SimUpdateCollection& c) { c.DamagePackets(2); }, true},
        {"damaged request", [](sim::SimUpdateCollection& c) { c.DamageRequests(1); }, true},
        {"lost request", [](sim::SimUpdateCollection& c) { c.LoseRequests(1); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        keyboard_->Update().SetRerequestMs(50);
        ASSERT_TRUE(keyboard_->PlugInto(bus_));
        const auto image = MakeImage(0x200);
        LoadImage(image);
        c.inject(keyboard_->Update());
        // The listener lives through all cases: this case's messages are those after `seen`.
        const std::size_t seen = Messages().size();
        StartUpdate();
        ASSERT_TRUE(updater_->WaitFinished(10000));
        EXPECT_EQ(UpdateState::kDone, updater_->State());
        EXPECT_TRUE(keyboard_->Update().Completed());
        ExpectFlashHolds(image);
        ASSERT_TRUE(Eventually([&] {
            const auto all = Messages();
            return all.size() > seen && all.back() == "5 100";
        })) << "the last progress message is the end";
        const auto all = Messages();
        const std::vector<std::string> messages(all.begin() + static_cast<std::ptrdiff_t>(seen),
                                                all.end());
        if (c.hostResends) {
            EXPECT_GE(Count(messages, "3   0"), 1);
        }
    }
}

TEST_F(TransferTest, UnplugInTheMiddleEndsWithAnError) {
    ASSERT_TRUE(keyboard_->PlugInto(bus_));
    const auto image = MakeImage(0x400);
    LoadImage(image);
    keyboard_->Update().UnplugAfterPackets(10);
    StartUpdate();
    ASSERT_TRUE(updater_->WaitFinished(10000));
    EXPECT_EQ(UpdateState::kFailed, updater_->State());
    EXPECT_EQ(UpdateFailure::kDeviceLost, updater_->Failure());
    EXPECT_FALSE(keyboard_->Update().Completed());
    const auto events = observer_.Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(std::string("failed: ") + kDeviceLostText, events.back());
    ASSERT_TRUE(Eventually([&] { return !Messages().empty() && Messages().back() == "3   0"; }));
}

TEST_F(TransferTest, NoKeyboardIsReportedOnceAndTheSearchGoesOn) {
    options_.noDeviceMs = 100;
    LoadImage(MakeImage(0x40));
    StartUpdate();
    ASSERT_TRUE(Eventually([&] { return Count(observer_.Events(), "no device") == 1; }));
    ASSERT_TRUE(Eventually([&] { return Messages() == std::vector<std::string>{"2   0"}; }));
    // Plugged in later, it is found and updated.
    ASSERT_TRUE(keyboard_->PlugInto(bus_));
    ASSERT_TRUE(updater_->WaitFinished(10000));
    EXPECT_TRUE(keyboard_->Update().Completed());
    EXPECT_EQ(1, Count(observer_.Events(), "no device"));
}

TEST_F(TransferTest, NothingIsSentUntilTheUpdateIsAskedFor) {
    ASSERT_TRUE(keyboard_->PlugInto(bus_));
    const auto image = MakeImage(0x80);
    LoadImage(image);
    StartUpdate(/*request=*/false);
    ASSERT_TRUE(Eventually([&] { return updater_->DeviceFound(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(0, keyboard_->Update().StartPackets());
    EXPECT_EQ(UpdateState::kIdle, updater_->State());
    updater_->RequestUpdate();
    ASSERT_TRUE(updater_->WaitFinished(10000));
    ExpectFlashHolds(image);
}

TEST_F(TransferTest, TwoMatchingKeyboardsAreLeftAlone) {
    auto second = sim::SimUpdateKeyboard::Create();
    ASSERT_TRUE(keyboard_->PlugInto(bus_));
    ASSERT_TRUE(second->PlugInto(bus_));
    LoadImage(MakeImage(0x40));
    StartUpdate();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(updater_->DeviceFound());
    EXPECT_EQ(0, keyboard_->Update().StartPackets());
    EXPECT_EQ(0, second->Update().StartPackets());
    // With one of them gone the other is updated.
    bus_->Unplug(second);
    ASSERT_TRUE(updater_->WaitFinished(10000));
    EXPECT_TRUE(keyboard_->Update().Completed());
}

// A keyboard that never asks for a packet is waited for (and that is said once), then given up at
// the first expiry of the watchdog: it does not speak the update, and restarts would only keep
// the user waiting. One that stops asking half-way is restarted, then given up.
TEST_F(TransferTest, KeyboardThatDoesNotAnswerIsGivenUp) {
    struct Case {
        const char* name;
        int silentAfterPackets;  // 0: silent from the start
        int startPackets;
        // Waiting notices: one for each start packet the keyboard let pass in silence (the first
        // one of a keyboard that answers counts only when its answer came later than a read
        // slice).
        int minWaiting;
        int maxWaiting;
    };
    const Case cases[] = {
        {"never answers", 0, 1, 1, 1},
        {"stops half-way", 2, 3, 2, 3},  // the first start packet and two restarts
    };
    options_.watchdogMs = 150;
    options_.readSliceMs = 20;
    options_.maxRestarts = 2;
    ASSERT_TRUE(keyboard_->PlugInto(bus_));
    LoadImage(MakeImage(0x40));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        observer_.Reset();
        keyboard_->Update().SetSilent(c.silentAfterPackets == 0);
        if (c.silentAfterPackets > 0) {
            keyboard_->Update().SilentAfterPackets(c.silentAfterPackets);
        }
        StartUpdate();
        ASSERT_TRUE(updater_->WaitFinished(10000));
        EXPECT_EQ(UpdateState::kFailed, updater_->State());
        EXPECT_EQ(UpdateFailure::kNoAnswer, updater_->Failure());
        EXPECT_EQ(c.startPackets, updater_->StartPackets());
        const auto events = observer_.Events();
        EXPECT_GE(Count(events, "waiting"), c.minWaiting);
        EXPECT_LE(Count(events, "waiting"), c.maxWaiting);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(std::string("failed: ") + kNoAnswerText, events.back());
        if (c.silentAfterPackets == 0) {
            EXPECT_TRUE(observer_.Progress().empty());
        }
        updater_.reset();
        keyboard_->Update().SetSilent(false);
    }
}

// A keyboard that never stops asking, but never for the packet that comes next, makes no
// progress either: the watchdog restarts and then gives up, however busy the keyboard keeps it.
TEST_F(TransferTest, KeyboardThatKeepsAskingForTheWrongPacketIsGivenUp) {
    options_.watchdogMs = 150;
    options_.readSliceMs = 20;
    options_.maxRestarts = 2;
    ASSERT_TRUE(keyboard_->PlugInto(bus_));
    LoadImage(MakeImage(0x40));
    keyboard_->Update().DamageRequests(1000000000);
    StartUpdate();
    ASSERT_TRUE(updater_->WaitFinished(10000));
    EXPECT_EQ(UpdateState::kFailed, updater_->State());
    EXPECT_EQ(UpdateFailure::kNoAnswer, updater_->Failure());
    EXPECT_EQ(3, updater_->StartPackets());  // the first and two restarts
    EXPECT_EQ(0, keyboard_->Update().GoodPackets());
}

// A keyboard that stalls half-way and then listens again is recovered by the watchdog's restart:
// the transfer begins anew at packet 0 and completes.
TEST_F(TransferTest, WatchdogRestartRecoversAKeyboardThatStalled) {
    options_.watchdogMs = 150;
    options_.readSliceMs = 20;
    ASSERT_TRUE(keyboard_->PlugInto(bus_));
    const auto image = MakeImage(0x100);
    LoadImage(image);
    keyboard_->Update().SilentAfterPackets(4);
    StartUpdate();
    ASSERT_TRUE(Eventually([&] { return keyboard_->Update().GoodPackets() >= 4; }));
    keyboard_->Update().SetSilent(false);
    ASSERT_TRUE(updater_->WaitFinished(10000));
    EXPECT_EQ(UpdateState::kDone, updater_->State());
    EXPECT_GE(updater_->StartPackets(), 2);
    ExpectFlashHolds(image);
}

// The sample devices file's keyboard of the tool's model, marked to answer updates, takes the
// whole image: as the tool plugs it (its own descriptor-only models) and as the suite plugs it
// (the models of the device tables, which also answer the command protocol).
TEST_F(TransferTest, TheSampleFilesKeyboardTakesTheUpdateInBothPrograms) {
    testenv::TempXdg files;
    const std::filesystem::path sample = files.Root() / "devices.json";
    std::filesystem::copy_file(testenv::SourceDir() / "sim" / "sample-devices" / "devices.json",
                               sample);
    const auto image = MakeImage(0x100);
    LoadImage(image);
    for (const bool suite : {false, true}) {
        SCOPED_TRACE(suite ? "the suite's models" : "the tool's models");
        if (suite) {
            simtables::RegisterModelDeviceFactories();
        }
        bus_->UnplugAll();
        std::string error;
        ASSERT_TRUE(sim::LoadDevicesFile(*bus_, sample.string(), &error)) << error;
        std::shared_ptr<sim::SimDevice> keyboard;
        for (const auto& d : bus_->Devices()) {
            if (d->Shape().productId == 0x00d2) {
                keyboard = d;
            }
        }
        ASSERT_NE(keyboard, nullptr);
        sim::SimUpdateCollection* collection = nullptr;
        if (auto* own = dynamic_cast<sim::SimUpdateKeyboard*>(keyboard.get())) {
            collection = &own->Update();
        } else if (auto* command = dynamic_cast<sim::SimCommandHidDevice*>(keyboard.get())) {
            collection = command->Update();
        }
        ASSERT_NE(collection, nullptr) << "the keyboard does not answer updates";
        StartUpdate();
        ASSERT_TRUE(updater_->WaitFinished(10000));
        EXPECT_EQ(UpdateState::kDone, updater_->State());
        EXPECT_TRUE(collection->Completed());
        const auto flash = collection->Flash();
        EXPECT_EQ(0, std::memcmp(image.data(), flash.data(), image.size()));
        updater_.reset();
    }
}

TEST_F(TransferTest, UpdateRunsWithoutAListener) {
    std::uint16_t closedPort;
    {
        fwtest::LoopbackServer gone;
        closedPort = gone.Port();
    }
    options_.reportPort = closedPort;
    ASSERT_TRUE(keyboard_->PlugInto(bus_));
    const auto image = MakeImage(0x100);
    LoadImage(image);
    StartUpdate();
    ASSERT_TRUE(updater_->WaitFinished(10000));
    EXPECT_EQ(UpdateState::kDone, updater_->State());
    ExpectFlashHolds(image);
    EXPECT_EQ(16u, observer_.Progress().size());
}

TEST_F(TransferTest, StopDuringATransferDoesNotHang) {
    options_.readSliceMs = 50;
    ASSERT_TRUE(keyboard_->PlugInto(bus_));
    LoadImage(MakeImage(0x100));
    keyboard_->Update().SetSilent(true);
    StartUpdate();
    ASSERT_TRUE(Eventually([&] { return updater_->State() == UpdateState::kTransferring; }));
    updater_->Stop();
    EXPECT_FALSE(updater_->WaitFinished(0));
}

// A keyboard whose fifth collection is not the update collection (another report id, or other
// report lengths) is never written to, though its path looks right.
TEST_F(TransferTest, CollectionWithoutTheUpdateReportsIsLeftAlone) {
    struct Case {
        const char* name;
        std::uint8_t reportId;
        std::uint16_t length;
    };
    const Case cases[] = {
        {"report id 6", 6, 33},
        {"65-byte reports", 5, 65},
    };
    LoadImage(MakeImage(0x40));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::DeviceSpec shape = sim::KeyboardSpec(0x3738, 0x00d2);
        bool changed = false;
        for (auto& itf : shape.interfaces) {
            for (auto& col : itf.collections) {
                for (auto& report : col.reports) {
                    if (report.reportId == sim::kUpdateReportId) {
                        report = sim::ReportSpec{c.reportId, c.length, c.length, 0};
                        changed = true;
                    }
                }
            }
        }
        ASSERT_TRUE(changed);
        auto other = std::make_shared<sim::SimDevice>(shape);
        ASSERT_TRUE(bus_->Plug(other));
        StartUpdate();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(updater_->DeviceFound());
        EXPECT_TRUE(other->Written().empty());
        updater_.reset();
        bus_->Unplug(other);
    }
}

TEST(UpdateInterfaceMatch, PathsAreComparedCaseSensitively) {
    struct Case {
        const char* path;
        bool match;
    };
    const std::string pattern = "vid_3738&pid_00d2";
    const Case cases[] = {
        {"hid#vid_3738&pid_00d2&mi_01&col05#sim/1.1", true},
        {"hid#vid_3738&pid_00d2&mi_01&col04#sim/1.1", false},
        {"hid#vid_3738&pid_00d2&mi_01&COL05#sim/1.1", false},
        {"hid#VID_3738&PID_00D2&mi_01&col05#sim/1.1", false},
        {"hid#vid_3738&pid_00D2&mi_01&col05#sim/1.1", false},
        {"hid#vid_3738&pid_00d3&mi_01&col05#sim/1.1", false},
        {"hid#vid_3738&pid_00d2&mi_01#sim/1.1", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.match, MatchesUpdateInterface(c.path, pattern)) << c.path;
    }
    EXPECT_FALSE(MatchesUpdateInterface("hid#vid_3738&pid_00d2&mi_01&col05#x", ""));
}

}  // namespace

namespace {

TEST_F(TransferTest, KeyboardReplugedBeforeTheUpdateIsFoundAgain) {
    ASSERT_TRUE(keyboard_->PlugInto(bus_, 3));
    const auto image = MakeImage(0x80);
    LoadImage(image);
    StartUpdate(/*request=*/false);
    ASSERT_TRUE(Eventually([&] { return updater_->DeviceFound(); }));
    // Unplugged and plugged into the same port: the same path, but the old handle is dead.
    bus_->Unplug(keyboard_);
    ASSERT_TRUE(keyboard_->PlugInto(bus_, 3));
    updater_->RequestUpdate();
    ASSERT_TRUE(updater_->WaitFinished(10000));
    EXPECT_EQ(UpdateState::kDone, updater_->State());
    ExpectFlashHolds(image);
}

}  // namespace

namespace {

TEST_F(TransferTest, FailedWriteIsRetriedWhenTheKeyboardAsksAgain) {
    keyboard_->Update().SetRerequestMs(50);
    ASSERT_TRUE(keyboard_->PlugInto(bus_));
    const auto image = MakeImage(0x100);
    LoadImage(image);
    // The write of the fifth data packet fails as if the endpoint stalled.
    observer_.onProgress = [this](int packets) {
        if (packets == 4) {
            keyboard_->FailWrites(1);
        }
    };
    StartUpdate();
    ASSERT_TRUE(updater_->WaitFinished(10000));
    EXPECT_EQ(UpdateState::kDone, updater_->State());
    ExpectFlashHolds(image);
    // The packet went out once it was asked for again; its progress is reported once.
    EXPECT_EQ(16u, observer_.Progress().size());
    EXPECT_EQ(1, Count(fwtest::Messages(server_.WaitFor(8 * 19)), "3   0"));
}

}  // namespace
