/*
 * Builds a keyboard whose update collection is a SimUpdateCollection. Create wires the
 * collection's input sink and unplug hook back to the keyboard through weak pointers, and PlugInto
 * records the bus the hook unplugs from. OnOutputReport routes interrupt reports for interface 1,
 * collection 5 to the collection and hands everything else to SimDevice.
 */
#include "sim/SimUpdateKeyboard.h"

#include <json/json.h>

#include <thread>

#include "sim/Descriptors.h"

namespace sim {

namespace {

// "update_keyboard" in a devices file: { "model": "update_keyboard", "vid": 14136, "pid": 210 }.
const bool kRegistered = [] {
    RegisterDeviceFactory(
        "update_keyboard", [](const Json::Value& entry) -> std::shared_ptr<SimDevice> {
            // Uses the entry's value only when it is an unsigned integer no larger than 0xFFFF; a
            // missing or out-of-range id falls back to the default.
            auto id = [&](const char* key, std::uint16_t fallback) {
                const Json::Value& v = entry[key];
                return v.isUInt() && v.asUInt() <= 0xFFFF ? static_cast<std::uint16_t>(v.asUInt())
                                                          : fallback;
            };
            return SimUpdateKeyboard::Create(id("vid", SimUpdateKeyboard::kDefaultVid),
                                             id("pid", SimUpdateKeyboard::kDefaultPid));
        });
    return true;
}();

}  // namespace

std::shared_ptr<SimUpdateKeyboard> SimUpdateKeyboard::Create(std::uint16_t vid, std::uint16_t pid) {
    (void)kRegistered;
    std::shared_ptr<SimUpdateKeyboard> keyboard(new SimUpdateKeyboard(KeyboardSpec(vid, pid)));
    // The callbacks capture a weak pointer because the collection is a member of the keyboard, and
    // a strong pointer would keep the keyboard alive through its own member. Once the keyboard is
    // gone, reports are dropped.
    std::weak_ptr<SimUpdateKeyboard> weak = keyboard;
    keyboard->update_.SetInputSink([weak](const std::uint8_t* report, std::size_t size) {
        if (auto self = weak.lock()) {
            self->PushInput(kUpdateInterfaceNumber,
                            std::vector<std::uint8_t>(report, report + size));
        }
    });
    keyboard->update_.SetUnplugHook([weak] {
        auto self = weak.lock();
        auto bus = self ? self->bus_.lock() : nullptr;
        if (bus) {
            // On a thread of its own: should it hold the last reference, the keyboard (and the
            // collection's timer thread that runs this hook) must not be destroyed from within.
            std::thread([self, bus] { bus->Unplug(self); }).detach();
        }
    });
    return keyboard;
}

SimUpdateKeyboard::SimUpdateKeyboard(DeviceSpec shape) : SimDevice(std::move(shape)) {}

bool SimUpdateKeyboard::PlugInto(const std::shared_ptr<SimBus>& bus, int port) {
    // Stored before plugging so that the unplug hook can find the bus; it holds no ownership.
    bus_ = bus;
    return bus->Plug(shared_from_this(), port);
}

void SimUpdateKeyboard::OnOutputReport(const WrittenReport& report) {
    if (report.interfaceNumber == kUpdateInterfaceNumber &&
        report.collection == kUpdateCollectionPosition &&
        report.channel == ReportChannel::Interrupt) {
        update_.OnOutputReport(report.data.data(), report.data.size());
        return;
    }
    SimDevice::OnOutputReport(report);
}

}  // namespace sim
