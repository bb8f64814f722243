// The models of a simulated-devices file as devices of the device tables.
#include <json/json.h>

#include "sim/Descriptors.h"
#include "sim/SimBus.h"
#include "sim/SimCommandHid.h"
#include "sim/SimHeadset.h"
#include "sim/fromtables/SimFromTables.h"
#include "tables/DeviceTables.h"

namespace simtables {

namespace {

// The first keyboard row of the model table: the keyboard of ids no model has.
int FirstKeyboardRow() {
    for (int row = 0; row < g_DeviceModelTableCount; ++row) {
        if (g_DeviceModelTable[row].DeviceIndex == 0) {
            return row;
        }
    }
    return -1;
}

// The memory of a keyboard or receiver entry: its model's keyboard, found by the ids it carries
// (a receiver's are its keyboard's model's), kept as that keyboard's; ids of no keyboard model
// hold the first model's keys as a keyboard of their own.
std::shared_ptr<sim::SimCommandDevice> KeyboardMemory(const Json::Value& e, WORD vid, WORD pid) {
    int row = ModelRowOfIds(vid, pid);
    sim::SimMemoryOwner owner{"keyboard", vid, pid};
    if (row >= 0 && g_DeviceModelTable[row].DeviceIndex == 0) {
        owner = MemoryOwnerOf(row);
    } else {
        row = FirstKeyboardRow();
    }
    return sim::EntryMemory(
        e, [row] { return sim::KeyboardModelMemory(KeyboardSpecOf(row)); }, true, owner);
}

WORD Version(const Json::Value& e, WORD vid, WORD pid) {
    return sim::EntryU16(e, "version", FirmwareVersionOf(vid, pid));
}

}  // namespace

void RegisterModelDeviceFactories() {
    sim::RegisterDeviceFactory(
        "keyboard", [](const Json::Value& e) -> std::shared_ptr<sim::SimDevice> {
            const WORD vid = sim::EntryU16(e, "vid", 0x3738);
            const WORD pid = sim::EntryU16(e, "pid", 186);
            auto device = sim::MakeCommandHidDevice(
                sim::KeyboardSpec(vid, pid, Version(e, vid, pid)), KeyboardMemory(e, vid, pid));
            if (sim::EntryAnswersUpdates(e)) {
                device->AnswerUpdates();
            }
            return device;
        });
    sim::RegisterDeviceFactory(
        "receiver", [](const Json::Value& e) -> std::shared_ptr<sim::SimDevice> {
            const WORD vid = sim::EntryU16(e, "vid", 0x3738);
            const WORD pid = sim::EntryU16(e, "pid", 187);
            return sim::MakeCommandHidDevice(sim::ReceiverSpec(vid, pid, Version(e, vid, pid)),
                                             sim::EntryReceiver(e, KeyboardMemory(e, vid, pid)));
        });
    sim::RegisterDeviceFactory(
        "mouse_receiver", [](const Json::Value& e) -> std::shared_ptr<sim::SimDevice> {
            const WORD vid = sim::EntryU16(e, "vid", 0x320F);
            const WORD pid = sim::EntryU16(e, "pid", 0x221D);
            auto mouse = sim::EntryMemory(
                e, [&e] { return sim::SimCommandMemory::Mouse(sim::EntryMouseShape(e)); }, false,
                {"mouse", vid, pid});
            return sim::MakeCommandHidDevice(sim::MouseReceiverSpec(vid, pid, Version(e, vid, pid)),
                                             sim::EntryReceiver(e, mouse));
        });
    sim::RegisterDeviceFactory(
        "mousepad", [](const Json::Value& e) -> std::shared_ptr<sim::SimDevice> {
            const WORD vid = sim::EntryU16(e, "vid", 0x320F);
            const WORD pid = sim::EntryU16(e, "pid", 0x1004);
            return sim::MakeCommandHidDevice(sim::MousePadSpec(vid, pid, Version(e, vid, pid)),
                                             sim::EntryMemory(e, sim::SimCommandMemory::MousePad,
                                                              false, {"mousepad", vid, pid}));
        });
    sim::RegisterDeviceFactory(
        "headset", [](const Json::Value& e) -> std::shared_ptr<sim::SimDevice> {
            const WORD vid = sim::EntryU16(e, "vid", 0x0C76);
            const WORD pid = sim::EntryU16(e, "pid", 0x1630);
            return sim::MakeSimHeadset(
                sim::HeadsetSpec(vid, pid, Version(e, vid, pid)),
                sim::EntryMemory(e, sim::SimCommandMemory::Headset, false, {"headset", vid, pid}));
        });
}

}  // namespace simtables
