/*
 * Runs one update from a terminal. A printing observer writes the updater's events to the output
 * and error streams. It also sets flags that the main loop polls alongside the updater's finished
 * state and the confirming input. The loop waits about 100 ms per turn, either in WaitFinished or
 * in PollInput. Each way out of it ends with Stop.
 */
#include "fwtool/UpdateRun.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>

#include "fwtool/DialogModel.h"

namespace fentrix {

namespace {

// The flags are atomic because the run loop reads them while the updater's callbacks set them.
class PrintingObserver : public IUpdateObserver {
public:
    explicit PrintingObserver(const RunIo& io) : io_(io) {}

    void OnDeviceFound() override { Print("Keyboard found.\n"); }
    void OnNoDevice() override {
        noDevice = true;
        std::fprintf(io_.out, "%s\n", kNoKeyboardText);
        std::fflush(io_.out);
    }
    void OnWaitingForKeyboard() override {
        std::fprintf(io_.out, "%s\n", kWaitingText);
        std::fflush(io_.out);
    }
    void OnProgress(int percent) override {
        std::fprintf(io_.out, "Progress: %d%%\n", percent);
        std::fflush(io_.out);
    }
    void OnCompleted() override {
        Print(
            "Firmware update completed successfully. If you DID NOT update 2.4 GHz receiver "
            "firmware, please switch "
            "keyboard to 2.4 GHz mode and connect 2.4 GHz receiver to update its firmware.\n");
    }
    void OnFailed(UpdateFailure, const std::string& text) override {
        std::fprintf(io_.err, "%s\n", text.c_str());
        std::fflush(io_.err);
    }
    void OnNotSimulated(const std::string& text) override {
        // exchange prints the notice only the first time, however often it is reported.
        if (!notSimulated.exchange(true)) {
            std::fprintf(io_.err, "%s\n", text.c_str());
            std::fflush(io_.err);
        }
    }

    std::atomic<bool> noDevice{false};
    std::atomic<bool> notSimulated{false};

private:
    void Print(const char* text) {
        std::fputs(text, io_.out);
        std::fflush(io_.out);
    }
    const RunIo& io_;
};

// 1: a line (or any input) arrived; 0: nothing yet; -1: the input ended.
int PollInput(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    // A poll error counts as nothing yet, the same as a timeout.
    if (poll(&p, 1, timeoutMs) <= 0) {
        return 0;
    }
    char buf[256];
    const ssize_t n = read(fd, buf, sizeof buf);
    // Whatever arrived is read and discarded. End of input (0) and a read error both return -1.
    return n > 0 ? 1 : -1;
}

}  // namespace

int RunUpdate(const UpdateParamBlock& params, const FirmwareImageBuffer& image,
              ProgressReporter& reporter, const UpdaterOptions& options, const RunIo& io) {
    const bool silent = params.Silent();
    std::fprintf(io.out, "Firmware Update\n");
    if (!silent) {
        std::fprintf(io.out,
                     "New keyboard firmware version is available! Press Enter to update keyboard "
                     "firmware to newest "
                     "version now!\n");
    }
    std::fflush(io.out);

    PrintingObserver observer(io);
    FirmwareUpdater updater(params, image, reporter, &observer, options);
    updater.Start();
    bool requested = false;
    if (silent) {
        updater.RequestUpdate();
        requested = true;
    }
    int exitCode = kExitUpdated;
    for (;;) {
        // Before a request, the wait is 0 because PollInput below supplies the 100 ms pause.
        if (updater.WaitFinished(requested ? 100 : 0)) {
            // Any final state other than kDone, such as an error, gives exit code 3.
            exitCode = updater.State() == UpdateState::kDone ? kExitUpdated : kExitUpdateFailed;
            break;
        }
        // Only silent runs end on a missing keyboard. A visible run keeps waiting for the user.
        if (silent && observer.noDevice && !updater.DeviceFound()) {
            exitCode = kExitNoDevice;
            break;
        }
        // The notice ends the run only once the update was asked for; before that the user may
        // still decline.
        if (observer.notSimulated && (silent || requested)) {
            // Nothing will ever be written here: the run ends with the notice.
            exitCode = kExitNotSimulated;
            break;
        }
        if (!requested) {
            const int input = PollInput(io.inputFd, 100);
            if (input > 0) {
                std::fprintf(
                    io.out,
                    "DO NOT DISCONNECT THE DEVICE UNTIL UPDATE IS COMPLETED TO AVOID FAILURE!\n");
                std::fflush(io.out);
                updater.RequestUpdate();
                // If input ends before a request, the loop breaks with exitCode still
                // kExitUpdated, so the run returns 0.
                requested = true;
            } else if (input < 0) {
                // Nobody is there to confirm: the keyboard is left alone.
                break;
            }
        }
    }
    // Stop runs on every exit from the loop, including a declined update.
    updater.Stop();
    return exitCode;
}

}  // namespace fentrix
