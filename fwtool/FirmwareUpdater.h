// Runs one firmware update: finds the keyboard, waits until the update is asked for, then answers
// the keyboard's packet requests until the end packet is out. One worker thread owns the whole
// transfer (the device, the output report, the offset and the state); other threads only ask for
// the update, stop it, or read its state. A front end (the dialog, or the console runner) learns
// what happens through IUpdateObserver.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "fwtool/FwProtocol.h"
#include "fwtool/FwResources.h"
#include "fwtool/ProgressReporter.h"
#include "fwtool/UpdateDevice.h"
#include "platform/core/Event.h"
#include "platform/core/Worker.h"

namespace fentrix {

enum class UpdateState {
    kIdle,          // looking for the keyboard, or waiting for the update to be asked for
    kTransferring,  // start packet sent, answering requests
    kDone,          // end packet written
    kFailed,        // the transfer ended with an error
};

enum class UpdateFailure {
    kNone,
    kDeviceLost,  // the keyboard went away (or stopped working) during the update
    kNoAnswer,  // the keyboard never asked for the firmware, or stopped asking even after restarts
};

// Called on the updater's worker thread; a window front end posts what it needs to its UI thread.
class IUpdateObserver {
public:
    virtual ~IUpdateObserver() = default;
    virtual void OnDeviceFound() {}
    // No keyboard 5 s after the start, or 5 s after the found keyboard went away before the
    // transfer (reported once each time; the search goes on).
    virtual void OnNoDevice() {}
    // The start packet went out and the keyboard has asked for nothing since (reported once
    // for each start packet, after one read slice of silence).
    virtual void OnWaitingForKeyboard() {}
    // A data packet went out; percent of the image sent before it.
    virtual void OnProgress(int /*percent*/) {}
    // The end packet went out.
    virtual void OnEndPacketSent() {}
    // Shortly after the end packet: the update is complete.
    virtual void OnCompleted() {}
    // The transfer ended with an error; text is a sentence for the user.
    virtual void OnFailed(UpdateFailure /*failure*/, const std::string& /*text*/) {}
    // The keyboard found is a real one and the tool carries no real firmware: nothing is
    // written to it. Reported once each time such a keyboard turns up; text is the notice.
    virtual void OnNotSimulated(const std::string& /*text*/) {}
};

struct UpdaterOptions {
    std::string reportHost = kDefaultReportHost;
    std::uint16_t reportPort = kDefaultReportPort;
    DWORD scanIntervalMs = 200;
    DWORD noDeviceMs = 5000;
    // No forward progress for this long while transferring restarts the transfer; a keyboard
    // that has not asked for a single packet since the update started is given up instead.
    DWORD watchdogMs = 20000;
    // Restarts in a row without progress before the update is given up.
    int maxRestarts = 3;
    // Longest single wait for a report; the watchdog is checked at least this often.
    DWORD readSliceMs = 200;
    DWORD writeTimeoutMs = 1000;
    // Delay between the end packet and the completion (the keyboard is left to settle).
    DWORD completionDelayMs = 200;
    // Only a keyboard marked simulated may be written: set when the build embeds a made-up
    // image instead of real firmware (see EmbeddedFirmwareIsReal).
    bool simulatedOnly = false;
};

inline constexpr const char* kDeviceLostText =
    "The keyboard was disconnected during the update. Reconnect it and run the update again.";
inline constexpr const char* kNotSimulatedText =
    "This build of Fentrix carries no real firmware: it updates only simulated keyboards, so "
    "this keyboard is left as it is.";
inline constexpr const char* kNoAnswerText =
    "The keyboard did not answer the update. Reconnect it and run the update again.";

class FirmwareUpdater {
public:
    // The parameter block and the image must outlive the updater; so must the reporter and the
    // observer (which may be null).
    FirmwareUpdater(const UpdateParamBlock& params, const FirmwareImageBuffer& image,
                    ProgressReporter& reporter, IUpdateObserver* observer,
                    UpdaterOptions options = {});
    ~FirmwareUpdater();
    FirmwareUpdater(const FirmwareUpdater&) = delete;
    FirmwareUpdater& operator=(const FirmwareUpdater&) = delete;

    // Starts the worker: it connects the reporter and looks for the keyboard every scan interval.
    bool Start();
    // The user asked for the update (the Update button; silent mode asks at once). The transfer
    // starts as soon as the keyboard is open. Any thread.
    void RequestUpdate();
    // Stops the worker (bounded wait). Any thread but the observer's callbacks.
    void Stop();

    UpdateState State() const;
    bool DeviceFound() const;
    UpdateFailure Failure() const;
    // Waits until the transfer is done or failed; false on time-out.
    bool WaitFinished(DWORD timeoutMs);
    // Start packets sent in this run (the first one and the watchdog's restarts).
    int StartPackets() const;

    // The state the worker shares with the updater object (kept alive by the worker).
    struct Shared;

private:
    static void Run(const std::shared_ptr<Shared>& shared, core::Event& stop);

    std::shared_ptr<Shared> shared_;
    core::Worker worker_;
};

}  // namespace fentrix
