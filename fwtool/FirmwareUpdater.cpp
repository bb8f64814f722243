#include "fwtool/FirmwareUpdater.h"

#include <cstdio>
#include <utility>

#include "platform/core/Debug.h"
#include "platform/core/Tick.h"

namespace fentrix {

struct FirmwareUpdater::Shared {
    Shared(const UpdateParamBlock& p, const FirmwareImageBuffer& i, ProgressReporter& r,
           IUpdateObserver* o, UpdaterOptions opt)
        : params(p), image(i), reporter(r), observer(o), options(std::move(opt)) {}

    const UpdateParamBlock& params;
    const FirmwareImageBuffer& image;
    ProgressReporter& reporter;
    IUpdateObserver* observer;
    const UpdaterOptions options;

    // Read by any thread, written by the worker only.
    std::atomic<UpdateState> state{UpdateState::kIdle};
    std::atomic<bool> deviceFound{false};
    std::atomic<UpdateFailure> failure{UpdateFailure::kNone};
    std::atomic<int> startPackets{0};
    // Set by any thread.
    std::atomic<bool> updateRequested{false};
    core::Event wake{false};     // auto reset: the update was asked for
    core::Event finished{true};  // manual reset: done or failed
};

namespace {

// The transfer proper, on the worker thread. It owns the device and the one output report.
class Transfer {
public:
    Transfer(FirmwareUpdater::Shared& s, UpdateDevice& device, core::Event& stop)
        : s_(s), device_(device), stop_(stop), length_(s.image.Length()) {}

    void Run();

private:
    bool Write() { return device_.Write(out_.Bytes(), s_.options.writeTimeoutMs, &stop_); }
    void SendStartPacket();
    // Answers one packet request; returns true when the transfer has ended (end packet written).
    bool Answer(std::uint16_t wanted);
    void Fail(UpdateFailure failure, const char* text);
    void SendCode(int code, int value) { s_.reporter.Send(code, value); }

    FirmwareUpdater::Shared& s_;
    UpdateDevice& device_;
    core::Event& stop_;
    const std::uint32_t length_;
    UpdateOutputReport out_;
    std::uint32_t offset_ = 0;
    std::uint64_t lastProgress_ = 0;
    int restarts_ = 0;
    // Whether the keyboard asked for anything since the transfer began, and since the last
    // start packet; whether its silence since that packet was reported.
    bool everAsked_ = false;
    bool askedSinceStart_ = false;
    bool waitingReported_ = false;
};

void Transfer::SendStartPacket() {
    offset_ = 0;
    s_.state = UpdateState::kTransferring;
    lastProgress_ = core::TickCount64();
    askedSinceStart_ = false;
    waitingReported_ = false;
    const auto start = StartPayload();
    out_.BuildOutputReport(start.data(), start.size());
    s_.startPackets.fetch_add(1);
    if (!Write()) {
        // The state stays "transferring": a keyboard that did get it asks for packet 0, and the
        // watchdog starts over otherwise.
        core::OutputDebugString(std::string_view("发送失败，错误代码\n"));
    }
}

bool Transfer::Answer(std::uint16_t wanted) {
    const std::uint32_t index = offset_ / kDataBytesPerPacket;
    if (wanted != index) {
        // The keyboard missed the last report (lost or damaged): send it again unchanged.
        if (!Write()) {
            core::OutputDebugString(std::string_view("发送失败，错误代码\n"));
        }
        SendCode(kCodeError, 0);
        return false;
    }
    if (offset_ < length_) {
        const auto data = DataPayload(s_.image.Data(), offset_);
        out_.BuildOutputReport(data.data(), data.size());
        if (!Write()) {
            // The offset stays, so the keyboard's repeated request gets the same packet.
            core::OutputDebugString(std::string_view("发送失败，错误代码\n"));
            SendCode(kCodeError, 0);
            return false;
        }
        offset_ += kDataBytesPerPacket;
        lastProgress_ = core::TickCount64();
        restarts_ = 0;
        const int percent = ProgressPercent(index, length_);
        if (s_.observer) {
            s_.observer->OnProgress(percent);
        }
        SendCode(kCodeProgress, percent);
        return false;
    }
    const auto end = EndPayload(
        static_cast<std::uint16_t>((offset_ - kDataBytesPerPacket) / kDataBytesPerPacket));
    out_.BuildOutputReport(end.data(), end.size());
    if (!Write()) {
        core::OutputDebugString(std::string_view("发送失败，错误代码\n"));
        SendCode(kCodeError, 0);
        return false;
    }
    SendCode(kCodeEndPacket, 0);
    offset_ = 0;
    s_.state = UpdateState::kDone;
    if (s_.observer) {
        s_.observer->OnEndPacketSent();
    }
    return true;
}

void Transfer::Fail(UpdateFailure failure, const char* text) {
    SendCode(kCodeError, 0);
    s_.failure = failure;
    s_.state = UpdateState::kFailed;
    if (s_.observer) {
        s_.observer->OnFailed(failure, text);
    }
}

void Transfer::Run() {
    SendStartPacket();
    for (;;) {
        Report report{};
        std::size_t size = 0;
        switch (device_.Read(&report, &size, s_.options.readSliceMs, &stop_)) {
            case UpdateDevice::ReadResult::kAborted:
                return;
            case UpdateDevice::ReadResult::kGone:
                Fail(UpdateFailure::kDeviceLost, kDeviceLostText);
                return;
            case UpdateDevice::ReadResult::kTimeout:
                if (!askedSinceStart_ && !waitingReported_) {
                    waitingReported_ = true;
                    if (s_.observer) {
                        s_.observer->OnWaitingForKeyboard();
                    }
                }
                break;
            case UpdateDevice::ReadResult::kReport: {
                if (core::DebugEnabled()) {
                    std::string dump = "读取报告字节: ";
                    char hex[4];
                    for (std::size_t i = 0; i < size && i < report.size(); ++i) {
                        std::snprintf(hex, sizeof hex, "%x ", report[i]);
                        dump += hex;
                    }
                    core::OutputDebugString(dump + "\n");
                }
                std::uint16_t wanted = 0;
                // Only full requests of the update collection count; anything else is ignored.
                if (!ParsePacketRequest(report.data(), size, &wanted)) {
                    break;
                }
                everAsked_ = true;
                askedSinceStart_ = true;
                if (Answer(wanted)) {
                    return;
                }
                break;
            }
        }
        // Checked after reports as well as after silence: a keyboard that keeps asking for a
        // packet other than the next one makes no progress either.
        if (core::TickCount64() - lastProgress_ > s_.options.watchdogMs) {
            // A keyboard that has not asked for one packet since the update began does not
            // speak the update: starting over would only keep the user waiting.
            if (!everAsked_ || ++restarts_ > s_.options.maxRestarts) {
                Fail(UpdateFailure::kNoAnswer, kNoAnswerText);
                return;
            }
            core::OutputDebugString(std::string_view("no progress: restarting the transfer\n"));
            SendStartPacket();
        }
    }
}

// Reads what is queued without waiting. False when the keyboard is gone.
bool DrainInput(UpdateDevice& device, core::Event& stop) {
    for (;;) {
        Report report{};
        std::size_t size = 0;
        switch (device.Read(&report, &size, 0, &stop)) {
            case UpdateDevice::ReadResult::kReport:
                continue;
            case UpdateDevice::ReadResult::kGone:
                return false;
            default:
                return true;
        }
    }
}

}  // namespace

FirmwareUpdater::FirmwareUpdater(const UpdateParamBlock& params, const FirmwareImageBuffer& image,
                                 ProgressReporter& reporter, IUpdateObserver* observer,
                                 UpdaterOptions options)
    : shared_(std::make_shared<Shared>(params, image, reporter, observer, std::move(options))),
      worker_("fentrix") {}

FirmwareUpdater::~FirmwareUpdater() {
    Stop();
}

bool FirmwareUpdater::Start() {
    auto shared = shared_;
    return worker_.Start([shared](core::Event& stop) { Run(shared, stop); });
}

void FirmwareUpdater::RequestUpdate() {
    shared_->updateRequested = true;
    shared_->wake.Set();
}

void FirmwareUpdater::Stop() {
    worker_.Stop(5000);
}

UpdateState FirmwareUpdater::State() const {
    return shared_->state.load();
}
bool FirmwareUpdater::DeviceFound() const {
    return shared_->deviceFound.load();
}
UpdateFailure FirmwareUpdater::Failure() const {
    return shared_->failure.load();
}
int FirmwareUpdater::StartPackets() const {
    return shared_->startPackets.load();
}
bool FirmwareUpdater::WaitFinished(DWORD timeoutMs) {
    return shared_->finished.Wait(timeoutMs);
}

void FirmwareUpdater::Run(const std::shared_ptr<Shared>& shared, core::Event& stop) {
    Shared& s = *shared;
    s.reporter.SetServer(s.options.reportHost, s.options.reportPort);
    s.reporter.Connect();

    const std::string pattern = s.params.MatchPattern();
    std::uint64_t started = core::TickCount64();
    bool noDeviceReported = false;
    std::unique_ptr<UpdateDevice> device;
    UpdateDevice::FindResult lastResult = UpdateDevice::FindResult::kNone;
    while (!stop.IsSet()) {
        if (!device) {
            std::string path;
            const auto result =
                UpdateDevice::FindAndOpenDevice(pattern, &device, &path, s.options.simulatedOnly);
            if (result != lastResult) {
                lastResult = result;
                if (result == UpdateDevice::FindResult::kNotSimulated) {
                    core::OutputDebugString("not simulated, left alone: " + path + "\n");
                    if (s.observer) {
                        s.observer->OnNotSimulated(kNotSimulatedText);
                    }
                } else if (result == UpdateDevice::FindResult::kAmbiguous) {
                    core::OutputDebugString(
                        std::string_view("more than one keyboard matches; none is opened\n"));
                } else if (result == UpdateDevice::FindResult::kOpenFailed) {
                    core::OutputDebugString("cannot open " + path + "\n");
                }
            }
            if (!device) {
                // A keyboard left alone is there: it is not reported missing.
                if (!noDeviceReported && lastResult != UpdateDevice::FindResult::kNotSimulated &&
                    core::TickCount64() - started >= s.options.noDeviceMs) {
                    noDeviceReported = true;
                    s.reporter.Send(kCodeNoDevice, 0);
                    if (s.observer) {
                        s.observer->OnNoDevice();
                    }
                }
                core::WaitAny({&stop, &s.wake}, s.options.scanIntervalMs);
                continue;
            }
            core::OutputDebugString("opened " + path + "\n");
            s.deviceFound = true;
            if (s.observer) {
                s.observer->OnDeviceFound();
            }
        }
        if (!s.updateRequested) {
            core::WaitAny({&stop, &s.wake}, INFINITE);
            continue;
        }
        // Requests queued before the start packet are stale: the keyboard asks afresh after it.
        // A keyboard unplugged (and perhaps plugged again) since it was found is searched anew.
        if (!DrainInput(*device, stop)) {
            device.reset();
            s.deviceFound = false;
            started = core::TickCount64();
            noDeviceReported = false;
            continue;
        }
        Transfer transfer(s, *device, stop);
        transfer.Run();
        if (s.state == UpdateState::kDone) {
            // The keyboard is left a moment before the completion is announced.
            if (core::SleepOrStop(&stop, s.options.completionDelayMs)) {
                break;
            }
            s.reporter.Send(kCodeCompleted, 100);
            if (s.observer) {
                s.observer->OnCompleted();
            }
        }
        break;  // one transfer per run
    }
    if (s.state == UpdateState::kDone || s.state == UpdateState::kFailed) {
        s.finished.Set();
    }
}

}  // namespace fentrix
