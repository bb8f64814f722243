/*
 * Wraps a SimCommandPort in a SimDevice. Output reports with the command report id on the command
 * interface go to the port, and the port's replies come back as input reports on that interface.
 * Connect must run after construction, which the Make* functions do. It hooks the port's input
 * sink and the memory's notification listeners through weak pointers to the shared device, and the
 * destructor clears the sink and unplug hook again. The Entry* helpers read members of a
 * devices-file entry with fallbacks and ranges. RegisterCommandDeviceFactories builds each model
 * from them, and EntryMemory lets a keyboard and a receiver naming one pair share a memory.
 */
#include "sim/SimCommandHid.h"

#include <json/json.h>

#include <algorithm>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "sim/Descriptors.h"
#include "sim/SimBus.h"
#include "sim/SimHeadset.h"
#include "sim/SimMemoryFile.h"

namespace sim {

SimCommandHidDevice::SimCommandHidDevice(DeviceSpec shape, std::shared_ptr<SimCommandPort> port,
                                         int commandInterface)
    : SimDevice(std::move(shape)), port_(std::move(port)), commandInterface_(commandInterface) {}

// Detaches this device from the port's input sink and unplug hook, so a port still held elsewhere
// through PortPtr no longer calls into it.
SimCommandHidDevice::~SimCommandHidDevice() {
    if (port_) {
        port_->SetInputSink(nullptr);
        port_->SetUnplugHook(nullptr);
    }
}

void SimCommandHidDevice::AnswerUpdates() {
    // A second call keeps the existing collection and its sink; the update reports it produces
    // leave as input on kUpdateInterfaceNumber.
    if (update_) {
        return;
    }
    update_ = std::make_unique<SimUpdateCollection>();
    // The device outlives its collection (a member), so the sink may hold it plainly.
    update_->SetInputSink([this](const std::uint8_t* report, std::size_t size) {
        PushInput(kUpdateInterfaceNumber, std::vector<std::uint8_t>(report, report + size));
    });
}

void SimCommandHidDevice::OnOutputReport(const WrittenReport& report) {
    // Update traffic is taken first: once AnswerUpdates has run, an interrupt report on the update
    // collection goes only to the update collection and skips SimDevice's own handling.
    if (update_ && report.interfaceNumber == kUpdateInterfaceNumber &&
        report.collection == kUpdateCollectionPosition &&
        report.channel == ReportChannel::Interrupt) {
        update_->OnOutputReport(report.data.data(), report.data.size());
        return;
    }
    SimDevice::OnOutputReport(report);
    // Everything else is recorded by SimDevice first, then forwarded only when it is an interrupt
    // report on the command interface starting with kCommandReportId; the empty check comes before
    // data[0] is read.
    if (report.interfaceNumber != commandInterface_ || report.channel != ReportChannel::Interrupt ||
        report.data.empty() || report.data[0] != kCommandReportId) {
        return;
    }
    port_->OnOutputReport(report.data.data(), report.data.size());
}

bool SimCommandHidDevice::Notify(std::uint16_t code, unsigned delayMs) {
    // Packs the code low byte first after kNotifyReportId, e.g. code 0x1234 gives bytes
    // {kNotifyReportId, 0x34, 0x12}; the result is whatever PushInput returns.
    return PushInput(commandInterface_,
                     {kNotifyReportId, static_cast<std::uint8_t>(code & 0xFF),
                      static_cast<std::uint8_t>(code >> 8)},
                     delayMs);
}

void SimCommandHidDevice::Connect(const std::shared_ptr<SimCommandHidDevice>& device) {
    // The closures capture a weak_ptr because the device owns port_: a strong capture inside the
    // port's sink would form a cycle that keeps both alive, and with a weak one, callbacks after
    // the device is gone do nothing.
    std::weak_ptr<SimCommandHidDevice> weak = device;
    const int iface = device->commandInterface_;
    device->port_->SetInputSink([weak, iface](const std::uint8_t* data, std::size_t size) {
        if (auto self = weak.lock()) {
            self->PushInput(iface, std::vector<std::uint8_t>(data, data + size));
        }
    });
    // The device's own notifications: straight from a device, through a receiver while linked.
    if (auto* memory = dynamic_cast<SimCommandDevice*>(device->port_.get())) {
        memory->AddNotifyListener([weak](std::uint16_t code) {
            if (auto self = weak.lock()) {
                self->Notify(code);
            }
        });
    } else if (auto* receiver = dynamic_cast<SimCommandReceiver*>(device->port_.get())) {
        receiver->Device()->AddNotifyListener([weak, receiver](std::uint16_t code) {
            // The weak lock is tested first, so && stops before receiver is used once the device,
            // and with it the port_ that keeps the receiver alive, is gone; Linked is read at the
            // moment of each notification.
            if (auto self = weak.lock(); self && receiver->Linked()) {
                self->Notify(code);
            }
        });
    }
}

std::shared_ptr<SimCommandHidDevice> MakeCommandHidDevice(DeviceSpec shape,
                                                          std::shared_ptr<SimCommandPort> port) {
    // Uses the default command interface 1; a device built without Connect would neither return
    // replies nor forward notifications.
    auto device = std::make_shared<SimCommandHidDevice>(std::move(shape), std::move(port));
    SimCommandHidDevice::Connect(device);
    return device;
}

SimCommandPair MakeSimKeyboard(int keyCount) {
    SimCommandPair pair;
    // The wired keyboard and the receiver both reach pair.device, one directly and one through a
    // receiver created linked, so a write through either is seen by the other.
    pair.device = std::make_shared<SimCommandDevice>(SimCommandMemory::Keyboard(keyCount));
    pair.wired = MakeCommandHidDevice(KeyboardSpec(), pair.device);
    pair.receiver = MakeCommandHidDevice(ReceiverSpec(),
                                         std::make_shared<SimCommandReceiver>(pair.device, true));
    return pair;
}

SimCommandPair MakeSimMouse() {
    return MakeSimMouse(SimMouseShape{});
}

SimCommandPair MakeSimMouse(const SimMouseShape& shape) {
    SimCommandPair pair;
    pair.device = std::make_shared<SimCommandDevice>(SimCommandMemory::Mouse(shape));
    // The mouse has no wired side, so pair.wired stays null.
    pair.receiver = MakeCommandHidDevice(MouseReceiverSpec(),
                                         std::make_shared<SimCommandReceiver>(pair.device, true));
    return pair;
}

std::shared_ptr<SimCommandHidDevice> MakeSimMousePad() {
    return MakeCommandHidDevice(MousePadSpec(),
                                std::make_shared<SimCommandDevice>(SimCommandMemory::MousePad()));
}

std::uint16_t EntryU16(const Json::Value& e, const char* key, std::uint16_t fallback) {
    // A non-object entry, a missing or non-integer member, or a value outside 0..65535 gives
    // fallback, e.g. -1 or 70000 give fallback while 512 gives 512.
    if (!e.isObject() || !e[key].isIntegral()) {
        return fallback;
    }
    const Json::LargestInt v = e[key].asLargestInt();
    return v < 0 || v > 0xFFFF ? fallback : static_cast<std::uint16_t>(v);
}

bool EntryLinked(const Json::Value& e) {
    // True unless the entry is an object whose "linked" is a boolean false; a missing or
    // non-boolean member counts as linked.
    return !(e.isObject() && e["linked"].isBool()) || e["linked"].asBool();
}

int EntryLatencyMs(const Json::Value& e) {
    // Missing or non-integer gives 0; values are clamped, so -5 gives 0 and 90000 gives 60000.
    if (!e.isObject() || !e["latency_ms"].isIntegral()) {
        return 0;
    }
    return static_cast<int>(std::clamp<Json::LargestInt>(e["latency_ms"].asLargestInt(), 0, 60000));
}

std::shared_ptr<SimCommandReceiver> EntryReceiver(const Json::Value& e,
                                                  std::shared_ptr<SimCommandDevice> device) {
    auto receiver = std::make_shared<SimCommandReceiver>(std::move(device), EntryLinked(e));
    receiver->SetLatencyMs(EntryLatencyMs(e));
    // "link_reply_ms" is clamped like latency, and 0 or absent injects no fault at all.
    const int delayMs = e.isObject() && e["link_reply_ms"].isIntegral()
                            ? static_cast<int>(std::clamp<Json::LargestInt>(
                                  e["link_reply_ms"].asLargestInt(), 0, 60000))
                            : 0;
    if (delayMs > 0) {
        // The fault delays replies to opcode 0xAA, the opcode whose replies carry the link state
        // in MakeLinkReport and AnswerCommand.
        SimCommandPort::FaultSpec late;
        late.fault = SimCommandFault::LateReply;
        late.opcode = 0xAA;
        late.delayMs = delayMs;
        // Without a count, every answer: a count that does not run out in a run.
        late.count = e["late_link_replies"].isIntegral()
                         ? static_cast<int>(std::clamp<Json::LargestInt>(
                               e["late_link_replies"].asLargestInt(), 0, 1000000))
                         : std::numeric_limits<int>::max();
        receiver->InjectFault(late);
    }
    return receiver;
}

bool EntryAnswersUpdates(const Json::Value& e) {
    // Only a boolean true counts; a number 1 leaves updates off.
    return e.isObject() && e["update"].isBool() && e["update"].asBool();
}

namespace {

int KeysOf(const Json::Value& e) {
    // The default is 126, and the clamp caps the count at 170, the most keys FillKeyTables lays
    // out.
    return std::clamp<int>(EntryU16(e, "keys", 126), 0, 170);
}

// "memory": an object of areas, each a hexadecimal string that replaces the area whole (an area
// of another form is left as the preset has it): the memory the device is made with. "state_file":
// the file the device keeps its memory in from then on (sim/SimMemoryFile.h), which it starts from
// when the file holds its memory.
void ApplyMemoryEntry(const Json::Value& e, const std::shared_ptr<SimCommandDevice>& device,
                      const SimMemoryOwner& owner) {
    // Runs only for a memory EntryMemory has just made, never for a shared pair memory found
    // again. The state file is set up last, so a file holding this owner's memory replaces both
    // the preset and the areas just put in.
    if (!e.isObject()) {
        return;
    }
    device->SetLatencyMs(EntryLatencyMs(e));
    if (e["memory"].isObject()) {
        device->EditMemory([&e](SimCommandMemory& m) { PutMemoryAreas(e["memory"], m); });
    }
    if (e["state_file"].isString() && !e["state_file"].asString().empty()) {
        KeepMemoryInFile(device, e["state_file"].asString(), owner);
    }
}

}  // namespace

SimMouseShape EntryMouseShape(const Json::Value& e) {
    // Starts from the default shape and overrides only what EntryU16 accepts; dpi_step is capped
    // to fit a byte, so 300 becomes 255.
    SimMouseShape shape;
    shape.sensor = EntryU16(e, "sensor", shape.sensor);
    shape.dpiStep =
        static_cast<std::uint8_t>(std::min<int>(EntryU16(e, "dpi_step", shape.dpiStep), 255));
    shape.maxIndex = EntryU16(e, "max_index", shape.maxIndex);
    shape.minDpi = EntryU16(e, "min_dpi", shape.minDpi);
    // A "buttons" array replaces the default list whole and drops entries that are not integers in
    // 0..10, so an array of only bad entries leaves no buttons.
    if (e.isObject() && e["buttons"].isArray()) {
        shape.buttons.clear();
        for (const Json::Value& b : e["buttons"]) {
            if (b.isIntegral() && b.asLargestInt() >= 0 && b.asLargestInt() < 11) {
                shape.buttons.push_back(static_cast<int>(b.asLargestInt()));
            }
        }
    }
    return shape;
}

std::shared_ptr<SimCommandDevice> EntryMemory(const Json::Value& e,
                                              const std::function<SimCommandMemory()>& preset,
                                              bool shareByPair, const SimMemoryOwner& owner) {
    // Whichever of a pair comes first makes the memory; the other finds it by the pair's name.
    static std::mutex mutex;
    // The map holds weak pointers, so once every device of a pair is gone the name is free and the
    // next entry with it makes a fresh memory.
    static std::map<std::string, std::weak_ptr<SimCommandDevice>> pairs;
    // Without shareByPair or a string "pair", the name is empty and every call makes its own
    // memory.
    const std::string name =
        shareByPair && e.isObject() && e["pair"].isString() ? e["pair"].asString() : std::string();
    // The lock spans lookup, preset and file setup, so two entries of one pair made at once cannot
    // both create a memory.
    std::lock_guard<std::mutex> lock(mutex);
    if (!name.empty()) {
        // The first lookup inserts an empty weak_ptr, which lock() reports as expired.
        if (auto shared = pairs[name].lock()) {
            return shared;
        }
    }
    auto memory = std::make_shared<SimCommandDevice>(preset());
    ApplyMemoryEntry(e, memory, owner);
    if (!name.empty()) {
        pairs[name] = memory;
    }
    return memory;
}

void RegisterCommandDeviceFactories() {
    RegisterDeviceFactory("keyboard", [](const Json::Value& e) -> std::shared_ptr<SimDevice> {
        const std::uint16_t vid = EntryU16(e, "vid", 0x3738);
        const std::uint16_t pid = EntryU16(e, "pid", 186);
        // The preset lambda holds e by reference and is called inside EntryMemory, before this
        // factory returns.
        auto memory = EntryMemory(e, [&e] { return SimCommandMemory::Keyboard(KeysOf(e)); }, true,
                                  {"keyboard", vid, pid});
        auto device =
            MakeCommandHidDevice(KeyboardSpec(vid, pid, EntryU16(e, "version", 0x0100)), memory);
        // Enabled before the device is returned, and so before the bus plugs it.
        if (EntryAnswersUpdates(e)) {
            device->AnswerUpdates();
        }
        return device;
    });
    RegisterDeviceFactory("receiver", [](const Json::Value& e) -> std::shared_ptr<SimDevice> {
        const std::uint16_t vid = EntryU16(e, "vid", 0x3738);
        const std::uint16_t pid = EntryU16(e, "pid", 187);
        // The receiver uses the same owner kind "keyboard" as the keyboard model, with its own vid
        // and pid; within a pair, whichever entry comes first decides owner and state file.
        auto memory = EntryMemory(e, [&e] { return SimCommandMemory::Keyboard(KeysOf(e)); }, true,
                                  {"keyboard", vid, pid});
        return MakeCommandHidDevice(ReceiverSpec(vid, pid, EntryU16(e, "version", 0x0100)),
                                    EntryReceiver(e, memory));
    });
    RegisterDeviceFactory("mouse_receiver", [](const Json::Value& e) -> std::shared_ptr<SimDevice> {
        const std::uint16_t vid = EntryU16(e, "vid", 0x320F);
        const std::uint16_t pid = EntryU16(e, "pid", 0x221D);
        // Mouse memory is never shared by pair name, and the mouse gets no HID device here, only
        // its receiver.
        auto mouse = EntryMemory(e, [&e] { return SimCommandMemory::Mouse(EntryMouseShape(e)); },
                                 false, {"mouse", vid, pid});
        return MakeCommandHidDevice(MouseReceiverSpec(vid, pid, EntryU16(e, "version", 0x0100)),
                                    EntryReceiver(e, mouse));
    });
    RegisterDeviceFactory("headset", [](const Json::Value& e) -> std::shared_ptr<SimDevice> {
        const std::uint16_t vid = EntryU16(e, "vid", 0x0C76);
        const std::uint16_t pid = EntryU16(e, "pid", 0x1630);
        // The headset is built by MakeSimHeadset, not MakeCommandHidDevice.
        return MakeSimHeadset(
            HeadsetSpec(vid, pid, EntryU16(e, "version", 0x0100)),
            EntryMemory(e, SimCommandMemory::Headset, false, {"headset", vid, pid}));
    });
    RegisterDeviceFactory("mousepad", [](const Json::Value& e) -> std::shared_ptr<SimDevice> {
        const std::uint16_t vid = EntryU16(e, "vid", 0x320F);
        const std::uint16_t pid = EntryU16(e, "pid", 0x1004);
        return MakeCommandHidDevice(
            MousePadSpec(vid, pid, EntryU16(e, "version", 0x0100)),
            EntryMemory(e, SimCommandMemory::MousePad, false, {"mousepad", vid, pid}));
    });
}

}  // namespace sim
