// Fentrix: the firmware update tool for one keyboard model. It writes the image it carries into
// the keyboard named by its parameter block and reports progress to a local listener.
//
// The update dialog is not built yet: this runner drives the same updater from the console. In
// silent mode it updates at once; otherwise it asks for Enter first. Exit codes: 0 updated (or
// nothing to do), 1 a resource was refused, 2 no keyboard (silent mode), 3 the transfer failed.
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "fwtool/FirmwareUpdater.h"
#include "fwtool/FwResources.h"
#include "fwtool/ProgressReporter.h"

namespace {

using namespace fentrix;

class ConsoleObserver : public IUpdateObserver {
public:
    void OnDeviceFound() override { Print("Keyboard found.\n"); }
    void OnNoDevice() override {
        noDevice = true;
        Print("No keyboard found.\n");
    }
    void OnProgress(int percent) override {
        if (percent != lastPercent_) {
            lastPercent_ = percent;
            std::printf("Progress: %d%%\n", percent);
            std::fflush(stdout);
        }
    }
    void OnCompleted() override {
        Print(
            "Firmware update completed successfully. If you DID NOT update 2.4 GHz receiver "
            "firmware, please switch "
            "keyboard to 2.4 GHz mode and connect 2.4 GHz receiver to update its firmware.\n");
    }
    void OnFailed(UpdateFailure, const std::string& text) override {
        std::fprintf(stderr, "%s\n", text.c_str());
    }

    std::atomic<bool> noDevice{false};

private:
    static void Print(const char* text) {
        std::fputs(text, stdout);
        std::fflush(stdout);
    }
    int lastPercent_ = -1;
};

ProgressReporter& Reporter() {
    static ProgressReporter reporter;
    return reporter;
}

// Reads what is waiting on stdin; returns 1 for a line, 0 for nothing yet, -1 at the end of input.
int PollEnter() {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) {
        return 0;
    }
    char buf[256];
    const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    return n > 0 ? 1 : -1;
}

}  // namespace

int main() {
    UpdateParamBlock params;
    FirmwareImageBuffer image;
    std::string error;
    if (!params.Load(EmbeddedParamResource(), &error) ||
        !image.Load(EmbeddedImageResource(), &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const bool silent = params.Silent();
    std::fprintf(
        stderr,
        "Fentrix: the update dialog is not built yet; running the update from the console.\n");
    std::printf("Firmware Update\n");
    if (!silent) {
        std::printf(
            "New keyboard firmware version is available! Press Enter to update keyboard firmware "
            "to newest "
            "version now!\n");
    }
    std::fflush(stdout);

    ConsoleObserver observer;
    FirmwareUpdater updater(params, image, Reporter(), &observer);
    updater.Start();
    bool requested = false;
    if (silent) {
        updater.RequestUpdate();
        requested = true;
    }
    for (;;) {
        if (updater.WaitFinished(100)) {
            break;
        }
        if (silent && observer.noDevice && !updater.DeviceFound()) {
            updater.Stop();
            return 2;
        }
        if (!requested) {
            const int enter = PollEnter();
            if (enter > 0) {
                std::printf(
                    "DO NOT DISCONNECT THE DEVICE UNTIL UPDATE IS COMPLETED TO AVOID FAILURE!\n");
                std::fflush(stdout);
                updater.RequestUpdate();
                requested = true;
            } else if (enter < 0) {
                // Nobody is there to confirm: leave the keyboard alone.
                updater.Stop();
                return 0;
            }
        }
    }
    updater.Stop();
    return updater.State() == UpdateState::kDone ? 0 : 3;
}
