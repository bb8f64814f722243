// The simulated HID bus: a backend of the HID layer where tests (and the program, with
// KORVANE_HID=sim) plug and unplug simulated devices while it runs.
//
// Paths look like the hidraw ones with a bus node behind the second '#':
//     hid#vid_3738&pid_00ba&mi_01&col04#sim/2.1      (port 2, interface 1)
// A device plugged again into the same port gets the same paths, as on a real USB port; handles
// opened before an unplug stay dead, and every plug is an instance of its own (Instance).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/hid/Hid.h"
#include "sim/SimDevice.h"

namespace Json {
class Value;
}

namespace sim {

class SimNode;

class SimBus : public hid::Backend, public std::enable_shared_from_this<SimBus> {
public:
    static std::shared_ptr<SimBus> Create();
    ~SimBus() override;

    // Plugs a device in; its interfaces appear in the next enumeration. port < 0 takes the
    // lowest free port. False (with a reason) when the device is plugged already, the port is
    // taken or an interface descriptor does not parse.
    bool Plug(const std::shared_ptr<SimDevice>& device, int port = -1,
              std::string* error = nullptr);
    // Unplugs a device: its interfaces vanish and every pending or later read or write on them
    // fails. False when the device was not plugged here.
    bool Unplug(const std::shared_ptr<SimDevice>& device);
    void UnplugAll();
    std::vector<std::shared_ptr<SimDevice>> Devices() const;
    int PortOf(const std::shared_ptr<SimDevice>& device) const;  // -1 when not plugged

    // The path of a collection of a plugged device (collection 0 for a single-collection
    // interface); empty when there is no such interface.
    std::string PathOf(const std::shared_ptr<SimDevice>& device, int interfaceNumber,
                       int collection) const;

    // While set, enumeration fails (the listing cannot be built).
    void SetEnumerationFails(bool fail);
    // While set, devices plugged from then on are not marked simulated and carry hidraw-shaped
    // paths ("...#/dev/hidraw201"), as real hardware does: for the code that must tell the two
    // apart (a tool that may only ever write to a simulated device).
    void SetPlugUnmarked(bool unmarked);

    // hid::Backend
    bool Enumerate(std::vector<hid::InterfaceInfo>& out) override;
    std::shared_ptr<hid::Device> Open(const std::string& path, const hid::OpenMode& mode,
                                      hid::IoStatus* status) override;
    bool Probe(const std::string& path) override;
    // The port's node and the number of the plug that made it: a device plugged back is another
    // instance under the same path.
    std::string Instance(const std::string& path) override;
    // Woken by every plug and unplug, and when a failing enumeration works again.
    std::unique_ptr<hid::ChangeWaiter> WatchChanges() override;

    // Delivers a report to a node after delayMs (used by SimDevice::PushInput).
    void Schedule(std::weak_ptr<SimNode> node, std::vector<std::uint8_t> report, unsigned delayMs);

private:
    SimBus() = default;
    void TimerLoop();
    // Wakes every change waiter of the bus.
    void AnnounceChange();
    std::shared_ptr<SimNode> FindNode(const std::string& nodeName) const;

    struct Slot {
        std::shared_ptr<SimDevice> device;
        std::vector<std::shared_ptr<SimNode>> nodes;
        std::uint64_t plug = 0;  // which plug of the bus made the nodes
    };
    mutable std::mutex mutex_;
    std::map<int, Slot> ports_;
    std::uint64_t plugs_ = 0;
    bool enumerationFails_ = false;
    bool unmarked_ = false;
    // The wake events of the live change waiters (auto-reset).
    std::mutex waitersMutex_;
    std::vector<std::weak_ptr<core::Event>> waiters_;

    struct Pending {
        std::uint64_t dueNs;
        std::uint64_t seq;
        std::weak_ptr<SimNode> node;
        std::vector<std::uint8_t> report;
    };
    std::mutex timerMutex_;
    std::condition_variable timerCv_;
    std::vector<Pending> pending_;
    std::uint64_t seq_ = 0;
    bool quit_ = false;
    std::thread timer_;
};

// ---- plugged devices from a JSON file (KORVANE_SIM_DEVICES) ----
//
// { "devices": [ { "model": "keyboard", "vid": 14136, "pid": 186, "version": 256, "port": 1 },
//                { "model": "plain", "vid": ..., "pid": ..., "version": ...,
//                  "interfaces": [ { "number": 1, "collections": [
//                      { "usagePage": 65308, "usage": 146, "kind": "vendor",
//                        "reports": [ { "id": 4, "input": 64, "output": 64 } ] } ] } ] } ] }
//
// A top-level "unmarked": true plugs the devices (and any plugged later) unmarked, with
// hidraw-shaped paths, as real hardware (see SimBus::SetPlugUnmarked).
// "model" picks a factory; the built-in ones make descriptor-only devices: "plain" (from the
// description), "keyboard", "receiver", "mouse_receiver", "mousepad", "headset" (the standard
// descriptor sets of sim/Descriptors.h; "vid"/"pid"/"version" override the defaults), except
// that a "keyboard" with "update": true answers firmware updates (sim/SimUpdateKeyboard.h). Other
// code registers factories for devices with behaviour (sim/SimCommandHid.h; the program's are
// those of sim/fromtables, described for users in sim/sample-devices/README.md). "port" (1-...)
// puts a device on a port of its own choice; the others take the lowest free ones.
using DeviceFactory = std::function<std::shared_ptr<SimDevice>(const Json::Value& entry)>;
void RegisterDeviceFactory(const std::string& model, DeviceFactory factory);
// The file must be a regular file of at most kMaxDevicesFileSize bytes; anything else is refused
// at once, unread. A relative "state_file" of an entry names a file in the devices file's
// folder (baseDir for a text given directly; empty: the working folder).
inline constexpr std::size_t kMaxDevicesFileSize = std::size_t{16} << 20;
bool LoadDevicesFile(SimBus& bus, const std::string& path, std::string* error = nullptr);
bool LoadDevicesJson(SimBus& bus, const std::string& json, std::string* error = nullptr,
                     const std::filesystem::path& baseDir = {});

// When KORVANE_HID=sim: makes a bus, plugs the devices KORVANE_SIM_DEVICES names (if set),
// installs it as the HID backend and returns it (also kept alive by the backend). Null
// otherwise. A devices file that cannot be read or does not hold a list of devices that can be
// plugged puts one line in *problem (see DevicesFileProblem); it is emptied otherwise.
std::shared_ptr<SimBus> InstallFromEnvironment(std::string* problem = nullptr);
// One line that names the devices file and says why LoadDevicesFile refused it (its error).
std::string DevicesFileProblem(const std::string& path, const std::string& error);

}  // namespace sim
