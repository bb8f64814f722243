#include "sim/SimCommandHid.h"

#include <utility>
#include <vector>

#include "sim/Descriptors.h"

namespace sim {

SimCommandHidDevice::SimCommandHidDevice(DeviceSpec spec, std::shared_ptr<SimCommandPort> port,
                                         int commandInterface)
    : SimDevice(std::move(spec)), port_(std::move(port)), commandInterface_(commandInterface) {}

SimCommandHidDevice::~SimCommandHidDevice() {
    if (port_) {
        port_->SetInputSink(nullptr);
        port_->SetUnplugHook(nullptr);
    }
}

void SimCommandHidDevice::OnOutputReport(const WrittenReport& report) {
    SimDevice::OnOutputReport(report);
    if (report.interfaceNumber != commandInterface_ || report.channel != ReportChannel::Interrupt ||
        report.data.empty() || report.data[0] != kCommandReportId) {
        return;
    }
    port_->OnOutputReport(report.data.data(), report.data.size());
}

void SimCommandHidDevice::Connect(const std::shared_ptr<SimCommandHidDevice>& device) {
    std::weak_ptr<SimCommandHidDevice> weak = device;
    const int iface = device->commandInterface_;
    device->port_->SetInputSink([weak, iface](const std::uint8_t* data, std::size_t size) {
        if (auto self = weak.lock()) {
            self->PushInput(iface, std::vector<std::uint8_t>(data, data + size));
        }
    });
}

namespace {

std::shared_ptr<SimCommandHidDevice> Make(DeviceSpec spec, std::shared_ptr<SimCommandPort> port) {
    auto device = std::make_shared<SimCommandHidDevice>(std::move(spec), std::move(port));
    SimCommandHidDevice::Connect(device);
    return device;
}

}  // namespace

SimCommandPair MakeSimKeyboard(int keyCount) {
    SimCommandPair pair;
    pair.device = std::make_shared<SimCommandDevice>(SimCommandMemory::Keyboard(keyCount));
    pair.wired = Make(KeyboardSpec(), pair.device);
    pair.receiver = Make(ReceiverSpec(), std::make_shared<SimCommandReceiver>(pair.device, true));
    return pair;
}

SimCommandPair MakeSimMouse() {
    SimCommandPair pair;
    pair.device = std::make_shared<SimCommandDevice>(SimCommandMemory::Mouse());
    pair.receiver =
        Make(MouseReceiverSpec(), std::make_shared<SimCommandReceiver>(pair.device, true));
    return pair;
}

std::shared_ptr<SimCommandHidDevice> MakeSimMousePad() {
    return Make(MousePadSpec(), std::make_shared<SimCommandDevice>(SimCommandMemory::MousePad()));
}

}  // namespace sim
