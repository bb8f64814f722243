// Simulated devices that answer the command protocol on their command collection: the keyboard
// with its receiver, the mouse behind its receiver and the mouse pad. Each is a SimDevice to plug
// into a SimBus; the command traffic of its command interface goes to a SimCommandPort (a device
// with memory, or a receiver passing requests to the device linked to it), whose replies come
// back as input reports on the same interface.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "sim/SimCommandDevice.h"
#include "sim/SimDevice.h"
#include "sim/SimMemoryFile.h"
#include "sim/SimUpdate.h"

namespace Json {
class Value;
}

namespace sim {

class SimCommandHidDevice : public SimDevice {
public:
    // port answers the reports with id 4 written to interface commandInterface. Use the Make*
    // functions below, which also connect the port's replies to the device.
    SimCommandHidDevice(DeviceSpec shape, std::shared_ptr<SimCommandPort> port,
                        int commandInterface = 1);
    ~SimCommandHidDevice() override;

    void OnOutputReport(const WrittenReport& report) override;

    // Sends a notification code (report id 3, low byte first) on the command interface: the
    // notification collection of the standard interface 1, or the headset's single collection.
    bool Notify(std::uint16_t code, unsigned delayMs = 0);

    SimCommandPort& Port() { return *port_; }
    std::shared_ptr<SimCommandPort> PortPtr() const { return port_; }
    int CommandInterface() const { return commandInterface_; }
    // Position of the command collection in the command interface (1-based).
    static constexpr int kCommandCollection = 4;

    // From now on the update collection (interface 1, col05, report id 5) answers a firmware
    // update as the keyboard does (SimUpdate.h). Call before plugging the device.
    void AnswerUpdates();
    // Null until AnswerUpdates.
    SimUpdateCollection* Update() { return update_.get(); }

    // Connects the port's replies to this device's input reports, and the notifications of the
    // device memory behind the port (through a receiver: while it is linked) to its interface.
    static void Connect(const std::shared_ptr<SimCommandHidDevice>& device);

private:
    std::shared_ptr<SimCommandPort> port_;
    int commandInterface_;
    std::unique_ptr<SimUpdateCollection> update_;
};

// A wired device together with its receiver; both talk to one memory.
struct SimCommandPair {
    std::shared_ptr<SimCommandHidDevice> wired;  // null for the mouse (receiver only)
    std::shared_ptr<SimCommandHidDevice> receiver;
    std::shared_ptr<SimCommandDevice> device;  // the memory and its faults
    SimCommandReceiver& Receiver() const {
        return static_cast<SimCommandReceiver&>(receiver->Port());
    }
};

// A keyboard with keyCount keys (its light frame is keyCount x 3 bytes) and its receiver, linked.
SimCommandPair MakeSimKeyboard(int keyCount = 126);
// The mouse behind its receiver (linked), of the standard shape or another (SimCommandProtocol.h).
SimCommandPair MakeSimMouse();
SimCommandPair MakeSimMouse(const SimMouseShape& shape);
// The mouse pad (wired only).
std::shared_ptr<SimCommandHidDevice> MakeSimMousePad();

// Makes the models "keyboard", "receiver", "mouse_receiver", "mousepad" and "headset"
// (SimHeadset.h) of a simulated-devices file (SimBus.h) answer the command protocol, with the
// memory presets of this header (a keyboard of "keys" keys, default 126, whose layout no key of
// the program's table finds); the program plugs the models of its device tables instead
// (sim/fromtables). Optional members of an entry: "vid", "pid", "version" as for the plain models;
// "keys" (keyboard and receiver); "pair": a keyboard and a receiver with the same pair name share
// one memory, the way a keyboard talks through its own receiver; "linked" (receivers, default
// true); "link_reply_ms" and "late_link_replies" (receivers, see EntryReceiver); for
// "mouse_receiver" the mouse's shape (SimMouseShape): "sensor", "dpi_step", "max_index", "min_dpi"
// and "buttons" (an array of button indexes 0-10); a "keyboard" with "update": true also answers
// firmware updates on its update collection. Every kind also takes "memory", an object whose
// members "settings", "layout", "keys", "led_index", "colours", "macros" and "shoot" are
// hexadecimal strings replacing that area of the starting memory, and "state_file", the file the
// device keeps its memory in between runs (sim/SimMemoryFile.h: it starts from the file when that
// holds its memory, and writes it after what the host writes). Call before loading the file.
void RegisterCommandDeviceFactories();

// ---- building blocks of the devices-file factories (also those of sim/fromtables) ----

// A 16-bit member of an entry; fallback when it is missing, not a whole number or out of range.
std::uint16_t EntryU16(const Json::Value& entry, const char* key, std::uint16_t fallback);
// A receiver entry's "linked" (default true).
bool EntryLinked(const Json::Value& entry);
// An entry's "latency_ms": every answer of the device (and of a receiver, its own) comes that
// many milliseconds late (0 to 60000; default 0).
int EntryLatencyMs(const Json::Value& entry);
// The receiver of an entry, passing requests to device: linked as "linked" says, answering as
// late as "latency_ms" says, and its first "late_link_replies" link queries (every one without it)
// "link_reply_ms" late, a receiver that takes its time to find the device behind it.
std::shared_ptr<SimCommandReceiver> EntryReceiver(const Json::Value& entry,
                                                  std::shared_ptr<SimCommandDevice> device);
// A keyboard entry's "update": true (its update collection answers firmware updates).
bool EntryAnswersUpdates(const Json::Value& entry);
// The mouse shape an entry gives (the standard shape where it says nothing).
SimMouseShape EntryMouseShape(const Json::Value& entry);
// The memory of an entry's device: made from preset(), then the entry's "memory" areas put in;
// with a "state_file" the device keeps its memory there as owner's (sim/SimMemoryFile.h), so the
// file's memory, when it holds owner's, replaces both. With shareByPair, keyboards and receivers
// naming the same "pair" share the memory of whichever of them came first (its preset, owner and
// state file decide).
std::shared_ptr<SimCommandDevice> EntryMemory(const Json::Value& entry,
                                              const std::function<SimCommandMemory()>& preset,
                                              bool shareByPair, const SimMemoryOwner& owner);
// A device of the given shape whose command interface 1 answers through port.
std::shared_ptr<SimCommandHidDevice> MakeCommandHidDevice(DeviceSpec shape,
                                                          std::shared_ptr<SimCommandPort> port);

}  // namespace sim
