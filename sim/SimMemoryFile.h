// A simulated device's memory kept in a file between runs, as a device keeps its own memory when
// it is unplugged: the state file of a devices-file entry ("state_file"), or one per device of the
// set the program plugs without a devices file, in the user's state folder.
//
// A state file is one JSON object: "kind", "vid" and "pid" say whose memory it is (the kind of
// device and its ids, in decimal), and the memory areas ("settings", "layout", "keys",
// "led_index", "colours", "macros", "shoot") are strings of hexadecimal byte pairs. A device
// starts from the file when it holds that device's memory: the same kind and ids, every area
// there and of the size the device's own has, and the same layout and LED index (the key positions
// the key table is written in; no host ever writes them). Any other file is kept aside as
// "<file>.bad" (never replaced unread), the device starts from the memory it was made with (its
// factory memory, with a devices-file entry's "memory" areas) and one diagnostic line says why.
//
// The file is written whole and atomically (platform/core/FileIo.h): at the start when the device
// did not start from it, after every write of the host made outside a transaction, and at the end
// of every transaction in which the host wrote (settings, key table, key colours, macros, recoil
// data), so a program's save costs one write of the file, not one per report.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "sim/SimCommandDevice.h"

namespace Json {
class Value;
}

namespace sim {

// Whose memory a state file holds.
struct SimMemoryOwner {
    std::string kind;  // "keyboard", "mouse", "mousepad", "headset"
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    // "keyboard 3738:00C0", as the diagnostics name the device.
    std::string Name() const;
};

// Puts the memory areas an object names (the members above, each a hexadecimal string) into
// memory, each replacing its area whole; a member of another form is left out.
void PutMemoryAreas(const Json::Value& areas, SimCommandMemory& memory);

// Makes the device keep its memory in file, as described above: takes the file's memory when it
// holds the owner's, sets any other file aside, and writes the file from then on. Call before the
// device is plugged. False when the device did not start from the file (there was none, or it
// was set aside).
bool KeepMemoryInFile(const std::shared_ptr<SimCommandDevice>& device,
                      const std::filesystem::path& file, const SimMemoryOwner& owner);

// The folder where the devices the program plugs without a devices file keep their memory:
// $XDG_STATE_HOME (default ~/.local/state) + "/VANTREL Keyboards RQ/sim". Empty when neither the
// variable nor a home folder gives it a place. Nothing is created.
std::filesystem::path DefaultMemoryFolder();

// The state file's name for a device of the default set: "keyboard-3738-00ba.json".
std::string MemoryFileName(const SimMemoryOwner& owner);

}  // namespace sim
