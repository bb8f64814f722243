// Simulated devices made from the device tables: every vendor/product pair of the interface table
// becomes a simulated device whose interfaces, collections, usage pages and usages are the table's
// rows, so a row and its simulated device cannot drift apart. Devices with a command collection
// answer the command protocol as a device of their model would (a keyboard holds the keys of its
// model's picture, SimKeyboardPictures.h, with their factory codes; the mouse its eleven buttons;
// the firmware is as new as the model's update program); a keyboard and its receiver share one
// memory.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Types.h"
#include "sim/SimBus.h"
#include "sim/SimCommandDevice.h"
#include "sim/SimDevice.h"
#include "sim/SimKeyboardModel.h"
#include "sim/SimMemoryFile.h"

namespace simtables {

// The distinct (vendor id, product id) pairs of g_HidInterfaceTable, in table order.
std::vector<std::pair<WORD, WORD>> TableDeviceIds();

// The descriptor set of one table device: its rows, with the standard collections filling the
// positions no row names. Empty interfaces when the table has no row for the pair.
sim::DeviceSpec SpecFromTable(WORD vendorId, WORD productId, WORD version = 0x0100);

// The model row (of g_DeviceModelTable) of a device with these ids: the model whose wired device
// or receiver has them; -1 when none has.
int ModelRowOfIds(WORD vendorId, WORD productId);

// The firmware version a device of these ids reports: that of the newest update program of the
// table for them (so the program finds nothing to update), else 0x0100.
WORD FirmwareVersionOf(WORD vendorId, WORD productId);

// The keyboard of a model row as the simulated keyboard holds it: the keys of the picture the
// program shows for the model, at the model's own positions, with the model's LED chain. Empty
// (the default keyboard of SimKeyboardModel.h) for a row that is not a keyboard's.
sim::SimKeyboardModelLayout KeyboardSpecOf(int modelRow);

// One model as simulated devices: the wired device (when the model has one), its receiver (when
// it has one), and the memory both answer from (null for a device without a command collection).
struct SimModel {
    std::shared_ptr<sim::SimDevice> wired;
    std::shared_ptr<sim::SimDevice> receiver;
    std::shared_ptr<sim::SimCommandDevice> memory;
};

// The devices of g_DeviceModelTable row modelRow; empty when the row is out of range.
SimModel MakeModel(int modelRow);

// Whose memory a model's devices hold, as their state files record it: the model's kind
// ("keyboard", "mouse", "mousepad", "headset") and the ids of its row (its receiver's for the
// mouse, whose row carries none).
sim::SimMemoryOwner MemoryOwnerOf(int modelRow);

// Plugs what the program shows when it runs on simulated devices without a devices file: the
// first keyboard model with its receiver, the mouse, the mouse pad and the headset. With a
// memory folder (the program's is sim::DefaultMemoryFolder()), created when missing, each model
// keeps its memory there between runs, in a file of sim::MemoryFileName(MemoryOwnerOf(row))
// (sim/SimMemoryFile.h); without one each starts from its factory memory. Returns the models
// plugged (kept alive by the bus as well).
std::vector<SimModel> PlugDefaultDevices(sim::SimBus& bus, std::string* error = nullptr,
                                         const std::filesystem::path& memoryFolder = {});

// Makes the models of a simulated-devices file (sim/SimBus.h) devices of the device tables, as
// sim/sample-devices/README.md describes for users: "keyboard", "receiver", "mouse_receiver",
// "mousepad" and "headset" take their model from their ids ("vid", "pid"), answer as that model
// does and report its firmware unless "version" says otherwise; "pair", "linked", the mouse's
// shape members, "memory" and "state_file" are those of sim::RegisterCommandDeviceFactories. A
// keyboard or receiver of ids no keyboard model has holds the first keyboard model's keys. Call
// before loading the file.
void RegisterModelDeviceFactories();

}  // namespace simtables
