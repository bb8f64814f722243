// A run of the tool without its window: silent mode ends on its own, and a normal run updates
// only once asked.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "fwtool/UpdateRun.h"
#include "platform/hid/Hid.h"
#include "sim/SimBus.h"
#include "sim/SimUpdateKeyboard.h"
#include "tests/fwtool/LoopbackServer.h"
#include "tests/fwtool/UpdateInputs.h"

using namespace fentrix;

namespace {

// Wires a run to the simulated bus: each test plugs the keyboard or not, may write to or close the
// pipe the run reads as its input, and calls Run with the silent flag it needs.
class RunTest : public ::testing::Test {
protected:
    void SetUp() override {
        bus_ = sim::SimBus::Create();
        // The run's HID calls go to this simulated bus until TearDown clears the backend.
        hid::SetBackend(bus_);
        keyboard_ = sim::SimUpdateKeyboard::Create();
        // A long re-request time keeps the simulated keyboard from asking for a packet again
        // during a slow run.
        keyboard_->Update().SetRerequestMs(5000);
        ASSERT_EQ(0, pipe(pipe_));
        // The run reads the pipe's read end; the write end stays with the test.
        io_.inputFd = pipe_[0];
        io_.out = std::tmpfile();
        io_.err = std::tmpfile();
        options_.reportPort = server_.Port();
        options_.scanIntervalMs = 20;
        // After 200 ms without a keyboard the run reports no device, which ends a silent run.
        options_.noDeviceMs = 200;
        image_ = fwtest::MakeImage(0x120);
        std::string error;
        ASSERT_TRUE(imageBuffer_.Load({image_.data(), image_.size()}, &error));
    }
    void TearDown() override {
        bus_->UnplugAll();
        hid::SetBackend(nullptr);
        close(pipe_[0]);
        // CloseInput may already have closed the write end and marked it -1.
        if (pipe_[1] >= 0) {
            close(pipe_[1]);
        }
        std::fclose(io_.out);
        std::fclose(io_.err);
    }

    UpdateParamBlock Params(bool silent) {
        const std::vector<std::uint8_t> p = fwtest::MakeParams(silent);
        UpdateParamBlock block;
        block.Load({p.data(), p.size()}, nullptr);
        return block;
    }
    int Run(bool silent) {
        return RunUpdate(Params(silent), imageBuffer_, reporter_, options_, io_);
    }
    void CloseInput() {
        // With the write end closed the run's reads on inputFd see end of input, so nobody can ask
        // for the update.
        close(pipe_[1]);
        pipe_[1] = -1;
    }
    bool FlashHoldsImage() { return fwtest::FlashHolds(*keyboard_, image_); }

    fwtest::LoopbackServer server_;
    std::shared_ptr<sim::SimBus> bus_;
    std::shared_ptr<sim::SimUpdateKeyboard> keyboard_;
    std::vector<std::uint8_t> image_;
    FirmwareImageBuffer imageBuffer_;
    ProgressReporter reporter_;
    UpdaterOptions options_;
    int pipe_[2] = {-1, -1};
    RunIo io_;
};

TEST_F(RunTest, SilentRunUpdatesWithoutAskingAndEnds) {
    ASSERT_TRUE(keyboard_->PlugInto(bus_));
    EXPECT_EQ(kExitUpdated, Run(true));
    EXPECT_TRUE(keyboard_->Update().Completed());
    EXPECT_TRUE(FlashHoldsImage());
    // Waits until the listener's last message is the completion message.
    const auto messages = fwtest::Messages(server_.WaitForLast("5 100"));
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ("5 100", messages.back());
}

TEST_F(RunTest, SilentRunWithoutKeyboardEndsWithNoDevice) {
    EXPECT_EQ(kExitNoDevice, Run(true));
    EXPECT_EQ((std::vector<std::string>{"2   0"}), fwtest::Messages(server_.WaitFor(8)));
}

TEST_F(RunTest, SilentRunEndsWhenTheKeyboardIsUnpluggedMidway) {
    ASSERT_TRUE(keyboard_->PlugInto(bus_));
    // The simulated keyboard disappears after its fifth packet, so the run fails and the flash is
    // not completed.
    keyboard_->Update().UnplugAfterPackets(5);
    EXPECT_EQ(kExitUpdateFailed, Run(true));
    EXPECT_FALSE(keyboard_->Update().Completed());
}

TEST_F(RunTest, NormalRunUpdatesOnceAsked) {
    ASSERT_TRUE(keyboard_->PlugInto(bus_));
    // The newline is queued before the run starts; the run reads it as the request to update.
    ASSERT_EQ(1, write(pipe_[1], "\n", 1));
    EXPECT_EQ(kExitUpdated, Run(false));
    EXPECT_TRUE(keyboard_->Update().Completed());
    EXPECT_TRUE(FlashHoldsImage());
}

// Made-up firmware and a keyboard that is not marked simulated: a silent run ends at once with
// exit code 4 and the one line that says why on the error output; nothing reaches the keyboard.
TEST_F(RunTest, SilentRunWithMadeUpFirmwareRefusesAKeyboardNotMarkedSimulated) {
    // The bus plugs the keyboard without the simulated mark, and simulatedOnly below makes the run
    // refuse it.
    bus_->SetPlugUnmarked(true);
    ASSERT_TRUE(keyboard_->PlugInto(bus_));
    options_.simulatedOnly = true;
    EXPECT_EQ(kExitNotSimulated, Run(true));
    EXPECT_EQ(0, keyboard_->Update().StartPackets());
    // Rewinds the error file to read back from its start.
    std::rewind(io_.err);
    char line[512] = {};
    ASSERT_NE(std::fgets(line, sizeof line, io_.err), nullptr);
    EXPECT_EQ(std::string(kNotSimulatedText) + "\n", line);
    EXPECT_EQ(std::fgets(line, sizeof line, io_.err), nullptr) << "one line only";
}

TEST_F(RunTest, NormalRunLeavesTheKeyboardAloneWhenNobodyAsks) {
    ASSERT_TRUE(keyboard_->PlugInto(bus_));
    CloseInput();
    // End of input without a request still exits with kExitUpdated, yet no start packet reached
    // the keyboard.
    EXPECT_EQ(kExitUpdated, Run(false));
    EXPECT_EQ(0, keyboard_->Update().StartPackets());
}

}  // namespace
