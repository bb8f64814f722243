/*
 * Simulates a HID bus: devices are plugged into numbered ports, each interface becomes a SimNode
 * over its parsed report descriptor, and enumeration, open, probe and instance lookups answer from
 * the port table. Writes through a node are checked against the device's injected write fault,
 * then recorded and handed to the device. A timer thread delivers input reports queued by Schedule
 * in due-time order. The port table sits under mutex_, the timer queue under timerMutex_ and the
 * change waiters under waitersMutex_. Devices can also be built from a JSON list by model
 * factories and installed as the HID backend when simulation is requested.
 */
#include "sim/SimBus.h"

#include <json/json.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "platform/core/Debug.h"
#include "platform/core/FileIo.h"
#include "sim/Descriptors.h"
#include "sim/SimNode.h"
#include "sim/SimUpdateKeyboard.h"

namespace sim {

namespace {

// Steady clock, so due times in the timer queue are unaffected by wall-clock changes.
std::uint64_t NowNs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

// Index of the first collection that owns a report of this type and id, or -1 when none does, so
// callers adding 1 get 0 for "no collection". Example: id 4 owned by the fourth collection gives
// 3, recorded as collection 4.
int CollectionOfOutput(const hid::ReportDescriptor& d, hid::ReportType type, std::uint8_t id) {
    for (std::size_t i = 0; i < d.collections.size(); ++i) {
        if (d.collections[i]->OwnsReport(type, id)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace

// ---- SimNode ----

SimNode::SimNode(std::string nodeName, hid::Attributes attributes, int interfaceNumber,
                 std::shared_ptr<const hid::ReportDescriptor> descriptor,
                 std::weak_ptr<SimDevice> device, bool marked)
    : hid::Node(std::move(nodeName), attributes, interfaceNumber, std::move(descriptor)),
      device_(std::move(device)),
      marked_(marked) {}

// Channel 0 is the interrupt pipe, 1 a control-pipe output report and 2 a feature report. The
// device's write fault is taken once per write: Fail returns Error at once, Stall returns Timeout
// without recording anything, and only an unfaulted write reaches the device.
hid::IoStatus SimNode::Send(const std::uint8_t* report, std::size_t length, int channel,
                            DWORD timeoutMs, core::Event* abort) {
    auto device = device_.lock();
    if (!device || IsGone()) {
        return hid::IoStatus::Gone;
    }
    switch (device->TakeWriteFault()) {
        case SimDevice::WriteFault::Fail:
            return hid::IoStatus::Error;
        case SimDevice::WriteFault::Stall: {
            // Releases the device before waiting, so the stalled write does not keep it alive
            // through the wait.
            device.reset();
            if (abort != nullptr) {
                if (abort->Wait(timeoutMs)) {
                    return hid::IoStatus::Aborted;
                }
            } else if (timeoutMs != INFINITE) {
                // With no abort event and an INFINITE timeout nothing is waited for and the stall
                // returns at once.
                std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
            }
            // An unplug during the stall turns the result into Gone.
            return IsGone() ? hid::IoStatus::Gone : hid::IoStatus::Timeout;
        }
        case SimDevice::WriteFault::None:
            break;
    }
    WrittenReport w;
    w.interfaceNumber = InterfaceNumber();
    hid::ReportType type = channel == 2 ? hid::ReportType::Feature : hid::ReportType::Output;
    // With report ids the first byte is taken as the id; without them every report counts as id 0.
    std::uint8_t id = Descriptor().usesReportIds ? report[0] : 0;
    // 1-based collection position, or 0 when no collection owns the report.
    w.collection = CollectionOfOutput(Descriptor(), type, id) + 1;
    w.channel = channel == 0   ? ReportChannel::Interrupt
                : channel == 1 ? ReportChannel::Control
                               : ReportChannel::Feature;
    w.data.assign(report, report + length);
    // Recorded first, then given to the device to react to, in that order.
    device->Record(w);
    device->OnOutputReport(w);
    return hid::IoStatus::Ok;
}

hid::IoStatus SimNode::WriteOutput(const std::uint8_t* report, std::size_t length, DWORD timeoutMs,
                                   core::Event* abort) {
    return Send(report, length, 0, timeoutMs, abort);
}

// Fixed one-second timeout and no abort event, so a stalled control write blocks for one second.
hid::IoStatus SimNode::SetOutputReport(const std::uint8_t* report, std::size_t length) {
    return Send(report, length, 1, 1000, nullptr);
}

hid::IoStatus SimNode::SetFeature(const std::uint8_t* report, std::size_t length) {
    return Send(report, length, 2, 1000, nullptr);
}

// Feature reads skip write-fault injection; the device fills the buffer and a false answer becomes
// Error.
hid::IoStatus SimNode::GetFeature(std::uint8_t* report, std::size_t length) {
    auto device = device_.lock();
    if (!device || IsGone()) {
        return hid::IoStatus::Gone;
    }
    std::uint8_t id = Descriptor().usesReportIds ? report[0] : 0;
    int col = CollectionOfOutput(Descriptor(), hid::ReportType::Feature, id) + 1;
    return device->OnGetFeature(InterfaceNumber(), col, report, length) ? hid::IoStatus::Ok
                                                                        : hid::IoStatus::Error;
}

// ---- SimBus ----

std::shared_ptr<SimBus> SimBus::Create() {
    std::shared_ptr<SimBus> bus(new SimBus());
    // The thread holds a raw pointer, so it does not keep the bus alive; the destructor joins it
    // before any member goes away.
    bus->timer_ = std::thread([raw = bus.get()] { raw->TimerLoop(); });
    return bus;
}

// The timer is stopped and joined before unplugging, so no scheduled delivery runs while nodes are
// being marked gone.
SimBus::~SimBus() {
    {
        std::lock_guard<std::mutex> lock(timerMutex_);
        quit_ = true;
    }
    timerCv_.notify_all();
    if (timer_.joinable()) {
        timer_.join();
    }
    UnplugAll();
}

// Every interface descriptor is parsed before the lock is taken, so one bad descriptor leaves the
// bus untouched. A negative port picks the lowest free port from 1 up; for example, with ports 1,
// 2 and 4 taken it picks 3.
bool SimBus::Plug(const std::shared_ptr<SimDevice>& device, int port, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) {
            *error = why;
        }
        return false;
    };
    if (!device) {
        return fail("no device");
    }
    if (device->IsPlugged()) {
        return fail("device is plugged already");
    }
    const DeviceSpec& shape = device->Shape();
    std::vector<std::shared_ptr<const hid::ReportDescriptor>> parsed;
    for (const InterfaceSpec& i : shape.interfaces) {
        std::vector<std::uint8_t> bytes = DescriptorOf(i);
        auto d = std::make_shared<hid::ReportDescriptor>();
        std::string why;
        if (!hid::ParseReportDescriptor(bytes.data(), bytes.size(), *d, &why)) {
            return fail("interface " + std::to_string(i.number) + ": " + why);
        }
        parsed.push_back(std::move(d));
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Repeats the plugged check under the lock, since two plugs of one device can race past
    // IsPlugged.
    for (const auto& [p, slot] : ports_) {
        if (slot.device == device) {
            return fail("device is plugged already");
        }
    }
    if (port < 0) {
        port = 1;
        while (ports_.count(port)) {
            ++port;
        }
    } else if (ports_.count(port)) {
        return fail("port " + std::to_string(port) + " is taken");
    }
    Slot slot;
    slot.device = device;
    // Every plug gets a new number, so a device replugged with the same node names still yields a
    // different Instance string.
    slot.plug = ++plugs_;
    hid::Attributes attr{shape.vendorId, shape.productId, shape.version};
    for (std::size_t k = 0; k < shape.interfaces.size(); ++k) {
        // Example: port 2, interface 1 gives "/dev/hidraw201" when unmarked and "sim/2.1" when
        // marked.
        int number = shape.interfaces[k].number;
        // Unmarked devices look as real ones do to the HID layer: a hidraw node, no mark.
        std::string nodeName = unmarked_
                                   ? "/dev/hidraw" + std::to_string(port * 100 + number)
                                   : "sim/" + std::to_string(port) + "." + std::to_string(number);
        slot.nodes.push_back(
            std::make_shared<SimNode>(nodeName, attr, number, parsed[k], device, !unmarked_));
    }
    // The device gets the bus and its nodes before the slot is stored, while mutex_ is still held.
    device->Attach(weak_from_this(), slot.nodes);
    ports_[port] = std::move(slot);
    AnnounceChange();
    return true;
}

// The slot is removed under the lock; detaching and marking the nodes gone happen after it is
// released. Nodes still held elsewhere live on but report Gone. Returns false when the device is
// on no port.
bool SimBus::Unplug(const std::shared_ptr<SimDevice>& device) {
    std::vector<std::shared_ptr<SimNode>> nodes;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = std::find_if(ports_.begin(), ports_.end(),
                               [&](const auto& e) { return e.second.device == device; });
        if (it == ports_.end()) {
            return false;
        }
        nodes = std::move(it->second.nodes);
        ports_.erase(it);
    }
    device->Detach();
    for (auto& n : nodes) {
        n->MarkGone();
    }
    AnnounceChange();
    return true;
}

void SimBus::UnplugAll() {
    // Works on a snapshot, because Unplug takes mutex_ for each device itself.
    std::vector<std::shared_ptr<SimDevice>> devices = Devices();
    for (auto& d : devices) {
        Unplug(d);
    }
}

std::vector<std::shared_ptr<SimDevice>> SimBus::Devices() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::shared_ptr<SimDevice>> out;
    for (const auto& [p, slot] : ports_) {
        out.push_back(slot.device);
    }
    return out;
}

int SimBus::PortOf(const std::shared_ptr<SimDevice>& device) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [p, slot] : ports_) {
        if (slot.device == device) {
            return p;
        }
    }
    return -1;
}

std::string SimBus::PathOf(const std::shared_ptr<SimDevice>& device, int interfaceNumber,
                           int collection) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [p, slot] : ports_) {
        if (slot.device != device) {
            continue;
        }
        for (const auto& n : slot.nodes) {
            if (n->InterfaceNumber() != interfaceNumber) {
                continue;
            }
            std::size_t count = n->Descriptor().collections.size();
            if (count == 1 && collection == 0) {
                return n->PathOf(0);
            }
            if (count > 1 && collection >= 1 && static_cast<std::size_t>(collection) <= count) {
                return n->PathOf(static_cast<std::size_t>(collection - 1));
            }
        }
    }
    return {};
}

// Watchers are woken so they enumerate again and see the failure, or its end.
void SimBus::SetEnumerationFails(bool fail) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        enumerationFails_ = fail;
    }
    AnnounceChange();
}

namespace {

class SimChangeWaiter : public hid::ChangeWaiter {
public:
    explicit SimChangeWaiter(std::shared_ptr<core::Event> wake) : wake_(std::move(wake)) {}
    // WaitAny reports the index of the event that fired; when the change event fires but stop is
    // also set, stop wins.
    Woken Wait(core::Event& stop, DWORD timeoutMs) override {
        switch (core::WaitAny({&stop, wake_.get()}, timeoutMs)) {
            case 0:
                return Woken::kStopped;
            case 1:
                return stop.IsSet() ? Woken::kStopped : Woken::kChanged;
            default:
                return Woken::kTimeout;
        }
    }

private:
    std::shared_ptr<core::Event> wake_;
};

}  // namespace

// The waiter owns its event and the bus keeps only a weak pointer, so dropping the waiter ends its
// registration; expired entries are pruned on each new registration.
std::unique_ptr<hid::ChangeWaiter> SimBus::WatchChanges() {
    auto wake = std::make_shared<core::Event>(false);
    {
        std::lock_guard<std::mutex> lock(waitersMutex_);
        std::erase_if(waiters_, [](const std::weak_ptr<core::Event>& w) { return w.expired(); });
        waiters_.push_back(wake);
    }
    return std::make_unique<SimChangeWaiter>(std::move(wake));
}

void SimBus::AnnounceChange() {
    std::lock_guard<std::mutex> lock(waitersMutex_);
    for (const std::weak_ptr<core::Event>& w : waiters_) {
        if (std::shared_ptr<core::Event> wake = w.lock()) {
            wake->Set();
        }
    }
}

// Only affects later plugs; nodes already made keep their names.
void SimBus::SetPlugUnmarked(bool unmarked) {
    std::lock_guard<std::mutex> lock(mutex_);
    unmarked_ = unmarked;
}

// The list is cleared first, so a forced enumeration failure leaves it empty.
bool SimBus::Enumerate(std::vector<hid::InterfaceInfo>& out) {
    out.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    if (enumerationFails_) {
        return false;
    }
    for (const auto& [p, slot] : ports_) {
        for (const auto& n : slot.nodes) {
            const auto& cols = n->Descriptor().collections;
            for (std::size_t c = 0; c < cols.size(); ++c) {
                hid::InterfaceInfo info;
                info.path = n->PathOf(c);
                info.attributes = n->GetAttributes();
                info.interfaceNumber = n->InterfaceNumber();
                // Matches PathOf and CollectionIndexOf: 0 for a lone collection, e.g. 1..4 for an
                // interface with four.
                info.collection = cols.size() > 1 ? static_cast<int>(c) + 1 : 0;
                info.usagePage = cols[c]->usagePage;
                info.usage = cols[c]->usage;
                out.push_back(std::move(info));
            }
        }
    }
    return true;
}

// Linear search; the first node with the name wins.
std::shared_ptr<SimNode> SimBus::FindNode(const std::string& nodeName) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [p, slot] : ports_) {
        for (const auto& n : slot.nodes) {
            if (n->NodeName() == nodeName) {
                return n;
            }
        }
    }
    return nullptr;
}

namespace {

// The collection index a path names on a node, or -1 when the path does not match the node
// (other ids, interface or a collection it does not have).
int CollectionIndexOf(const hid::Node& node, const hid::PathParts& parts) {
    // A path must carry both ids and they must match the node's attributes.
    const auto& attr = node.GetAttributes();
    if (!parts.hasVid || !parts.hasPid || parts.vid != attr.VendorID ||
        parts.pid != attr.ProductID) {
        return -1;
    }
    // A node with a negative interface number accepts paths with or without an interface part.
    if (node.InterfaceNumber() >= 0 &&
        (!parts.hasMi || parts.mi != static_cast<std::uint16_t>(node.InterfaceNumber()))) {
        return -1;
    }
    std::size_t count = node.Descriptor().collections.size();
    if (count == 1) {
        // A lone collection matches only a path without a collection part.
        return parts.hasCol ? -1 : 0;
    }
    // Otherwise the path needs a collection from 1 to count; for example col 3 of five collections
    // gives index 2.
    if (!parts.hasCol || parts.col == 0 || parts.col > count) {
        return -1;
    }
    return parts.col - 1;
}

}  // namespace

std::shared_ptr<hid::Device> SimBus::Open(const std::string& path, const hid::OpenMode& mode,
                                          hid::IoStatus* status) {
    hid::PathParts parts = hid::ParsePath(path);
    auto node = FindNode(parts.node);
    int index = node ? CollectionIndexOf(*node, parts) : -1;
    // An unknown node and a path that does not fit it both report Gone. Unlike Probe, Open does
    // not test IsGone itself.
    if (index < 0) {
        if (status) {
            *status = hid::IoStatus::Gone;
        }
        return nullptr;
    }
    return node->OpenCollection(static_cast<std::size_t>(index), mode, status);
}

bool SimBus::Probe(const std::string& path) {
    hid::PathParts parts = hid::ParsePath(path);
    auto node = FindNode(parts.node);
    return node && !node->IsGone() && CollectionIndexOf(*node, parts) >= 0;
}

// Returns the node name with the plug number, such as "sim/2.1@7", or an empty string when no live
// node matches. The search runs under mutex_ so the node and its slot's plug number are read
// together.
std::string SimBus::Instance(const std::string& path) {
    const hid::PathParts parts = hid::ParsePath(path);
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [p, slot] : ports_) {
        for (const auto& n : slot.nodes) {
            if (n->NodeName() == parts.node && !n->IsGone() && CollectionIndexOf(*n, parts) >= 0) {
                return n->NodeName() + "@" + std::to_string(slot.plug);
            }
        }
    }
    return std::string();
}

void SimBus::Schedule(std::weak_ptr<SimNode> node, std::vector<std::uint8_t> report,
                      unsigned delayMs) {
    {
        std::lock_guard<std::mutex> lock(timerMutex_);
        // Due time is now plus the delay in nanoseconds; seq_ breaks ties so reports with equal
        // due times go out in scheduling order.
        pending_.push_back(Pending{NowNs() + std::uint64_t{delayMs} * 1000000u, seq_++,
                                   std::move(node), std::move(report)});
    }
    // Wakes the timer so it recomputes the earliest due entry.
    timerCv_.notify_all();
}

// Sleeps while the queue is empty, waits until the earliest entry is due, then delivers it; any
// wake-up simply loops and re-examines the queue. Entries still queued when quit_ is set are
// dropped.
void SimBus::TimerLoop() {
    std::unique_lock<std::mutex> lock(timerMutex_);
    while (!quit_) {
        if (pending_.empty()) {
            timerCv_.wait(lock);
            continue;
        }
        auto next =
            std::min_element(pending_.begin(), pending_.end(), [](const auto& a, const auto& b) {
                return a.dueNs != b.dueNs ? a.dueNs < b.dueNs : a.seq < b.seq;
            });
        std::uint64_t now = NowNs();
        if (next->dueNs > now) {
            timerCv_.wait_for(lock, std::chrono::nanoseconds(next->dueNs - now));
            continue;
        }
        Pending p = std::move(*next);
        pending_.erase(next);
        // Unlocked around Deliver, so the delivery may schedule further reports without
        // deadlocking on timerMutex_.
        lock.unlock();
        // A node already released gets nothing; its report is dropped.
        if (auto n = p.node.lock()) {
            n->Deliver(p.report.data(), p.report.size());
        }
        lock.lock();
    }
}

// ---- devices from JSON ----

namespace {

std::mutex g_factoryMutex;
// The map is a function-local static, built on first use; callers lock g_factoryMutex around it.
std::map<std::string, DeviceFactory>& Factories() {
    static std::map<std::string, DeviceFactory> factories;
    return factories;
}

// A missing, negative, non-integer or too-large value gives the default; for example 70000 falls
// back to def.
std::uint16_t U16(const Json::Value& v, const char* key, std::uint16_t def) {
    const Json::Value& m = v[key];
    if (m.isUInt() && m.asUInt() <= 0xFFFF) {
        return static_cast<std::uint16_t>(m.asUInt());
    }
    return def;
}

// Missing or unrecognised kinds become Vendor.
CollectionKind KindOf(const std::string& s) {
    if (s == "consumer") {
        return CollectionKind::ConsumerArray;
    }
    if (s == "keyboard") {
        return CollectionKind::BootKeyboard;
    }
    if (s == "mouse") {
        return CollectionKind::Mouse;
    }
    return CollectionKind::Vendor;
}

// A non-array interfaces or collections member, or a non-object interface or collection, rejects
// the whole device with null; non-object report entries are only skipped. Report ids are capped at
// 255 and lengths at 4096.
std::shared_ptr<SimDevice> PlainFromJson(const Json::Value& e) {
    DeviceSpec shape;
    shape.vendorId = U16(e, "vid", 0);
    shape.productId = U16(e, "pid", 0);
    shape.version = U16(e, "version", 0);
    shape.name = e["name"].isString() ? e["name"].asString() : "plain";
    const Json::Value& ifs = e["interfaces"];
    if (!ifs.isArray()) {
        return nullptr;
    }
    for (const auto& i : ifs) {
        if (!i.isObject()) {
            return nullptr;
        }
        InterfaceSpec is;
        is.number = U16(i, "number", 0);
        const Json::Value& cols = i["collections"];
        if (!cols.isArray()) {
            return nullptr;
        }
        for (const auto& c : cols) {
            if (!c.isObject()) {
                return nullptr;
            }
            CollectionSpec cs;
            cs.usagePage = U16(c, "usagePage", 0);
            cs.usage = U16(c, "usage", 0);
            cs.kind = KindOf(c["kind"].isString() ? c["kind"].asString() : "vendor");
            const Json::Value& reps = c["reports"];
            if (reps.isArray()) {
                for (const auto& r : reps) {
                    if (!r.isObject()) {
                        continue;
                    }
                    ReportSpec rs;
                    rs.reportId =
                        static_cast<std::uint8_t>(std::min<std::uint16_t>(U16(r, "id", 0), 255));
                    rs.inputLength = std::min<std::uint16_t>(U16(r, "input", 0), 4096);
                    rs.outputLength = std::min<std::uint16_t>(U16(r, "output", 0), 4096);
                    rs.featureLength = std::min<std::uint16_t>(U16(r, "feature", 0), 4096);
                    cs.reports.push_back(rs);
                }
            }
            is.collections.push_back(std::move(cs));
        }
        shape.interfaces.push_back(std::move(is));
    }
    return std::make_shared<SimDevice>(std::move(shape));
}

template <typename F>
DeviceFactory Standard(F make, std::uint16_t vid, std::uint16_t pid) {
    return [make, vid, pid](const Json::Value& e) {
        return std::make_shared<SimDevice>(
            make(U16(e, "vid", vid), U16(e, "pid", pid), U16(e, "version", 0x0100)));
    };
}

// Registered factories are looked up first, so registration can replace any built-in model,
// "plain" included. An unknown model gives null.
DeviceFactory FindFactory(const std::string& model) {
    {
        std::lock_guard<std::mutex> lock(g_factoryMutex);
        auto it = Factories().find(model);
        if (it != Factories().end()) {
            return it->second;
        }
    }
    if (model == "plain") {
        return PlainFromJson;
    }
    if (model == "keyboard") {
        // Marked "update": true, its update collection answers firmware updates.
        return [plain = Standard(KeyboardSpec, 0x3738, 186)](
                   const Json::Value& e) -> std::shared_ptr<SimDevice> {
            // The update keyboard takes only vid and pid from the entry; a given version is not
            // used.
            if (e.isObject() && e["update"].isBool() && e["update"].asBool()) {
                return SimUpdateKeyboard::Create(U16(e, "vid", 0x3738), U16(e, "pid", 186));
            }
            return plain(e);
        };
    }
    if (model == "receiver") {
        return Standard(ReceiverSpec, 0x3738, 187);
    }
    if (model == "mouse_receiver") {
        return Standard(MouseReceiverSpec, 0x320F, 0x221D);
    }
    if (model == "mousepad") {
        return Standard(MousePadSpec, 0x320F, 0x1004);
    }
    if (model == "headset") {
        return Standard(HeadsetSpec, 0x0C76, 0x1630);
    }
    return nullptr;
}

}  // namespace

// Registering an existing model name replaces its factory.
void RegisterDeviceFactory(const std::string& model, DeviceFactory factory) {
    std::lock_guard<std::mutex> lock(g_factoryMutex);
    Factories()[model] = std::move(factory);
}

// The root must be an object holding a "devices" array. "unmarked" is applied before any plug, so
// it covers this file's devices. Entries are built and plugged one by one; a failing entry does
// not stop the rest, and devices already plugged stay plugged when false is returned.
bool LoadDevicesJson(SimBus& bus, const std::string& json, std::string* error,
                     const std::filesystem::path& baseDir) {
    auto fail = [&](const std::string& why) {
        if (error) {
            *error = why;
        }
        return false;
    };
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errs;
    try {
        if (!reader->parse(json.data(), json.data() + json.size(), &root, &errs)) {
            return fail("not JSON: " + errs);
        }
    } catch (const std::exception& e) {
        // The reader throws on nesting deeper than its stack limit.
        return fail(std::string("not JSON: ") + e.what());
    }
    const Json::Value& list = root.isObject() ? root["devices"] : Json::Value();
    if (!list.isArray()) {
        return fail("no \"devices\" array");
    }
    if (root["unmarked"].isBool()) {
        bus.SetPlugUnmarked(root["unmarked"].asBool());
    }
    bool ok = true;
    std::string problems;
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        // A copy, so rewriting the state file path leaves the parsed document unchanged.
        Json::Value e = list[i];
        // A state file named without its folder lies beside the devices file.
        if (!baseDir.empty() && e.isObject() && e["state_file"].isString() &&
            !e["state_file"].asString().empty() &&
            std::filesystem::path(e["state_file"].asString()).is_relative()) {
            // Example: base directory "/data/sim" and "kb.json" give "/data/sim/kb.json".
            e["state_file"] = (baseDir / e["state_file"].asString()).string();
        }
        std::string model = e.isObject() && e["model"].isString() ? e["model"].asString() : "";
        DeviceFactory make = FindFactory(model);
        std::shared_ptr<SimDevice> device = make ? make(e) : nullptr;
        std::string why;
        // A missing or non-integer port means "pick a free one".
        int port = e.isObject() && e["port"].isInt() ? e["port"].asInt() : -1;
        if (!device) {
            why = "unknown or invalid device \"" + model + "\"";
        } else if (!bus.Plug(device, port, &why)) {
            device.reset();
        }
        if (!device) {
            ok = false;
            // Each refused entry adds a line such as "device 2: port 1 is taken".
            problems += "device " + std::to_string(i) + ": " + why + "\n";
        }
    }
    if (!ok) {
        return fail(problems);
    }
    return true;
}

bool LoadDevicesFile(SimBus& bus, const std::string& path, std::string* error) {
    // Read as the program reads its data files: a regular file only (a FIFO would hang the start,
    // /dev/zero would fill the memory) and nothing larger than any device list comes near.
    std::string text;
    int code = 0;
    // EFBIG and EINVAL get their own wording; any other code is described by strerror.
    if (!core::ReadWholeFile(path, text, kMaxDevicesFileSize, &code)) {
        if (error) {
            *error = "cannot read " + path + ": " +
                     (code == EFBIG    ? std::string("larger than the limit")
                      : code == EINVAL ? std::string("not a regular file")
                                       : std::string(std::strerror(code)));
        }
        return false;
    }
    // The base directory is the absolute parent of the file, so relative state files do not depend
    // on the working directory at load time.
    return LoadDevicesJson(bus, text, error, std::filesystem::absolute(path).parent_path());
}

// Returns null when simulation is not requested. A devices file that fails still leaves a bus
// installed, holding whichever devices did plug, with the problem reported.
std::shared_ptr<SimBus> InstallFromEnvironment(std::string* problem) {
    if (problem != nullptr) {
        problem->clear();
    }
    if (!hid::SimulationRequested()) {
        return nullptr;
    }
    auto bus = SimBus::Create();
    if (const char* file = std::getenv("KORVANE_SIM_DEVICES"); file != nullptr && *file != '\0') {
        std::string error;
        if (!LoadDevicesFile(*bus, file, &error)) {
            core::OutputDebugString("simulated devices: " + error + "\n");
            if (problem != nullptr) {
                *problem = DevicesFileProblem(file, error);
            }
        }
    }
    // The backend is set only after loading, so the first enumeration already sees the file's
    // devices.
    hid::SetBackend(bus);
    return bus;
}

// Splits the error on CR and LF, trims spaces and tabs, drops blank lines and joins the rest with
// "; ". Example: "device 0: a\ndevice 2: b\n" becomes "p: device 0: a; device 2: b".
std::string DevicesFileProblem(const std::string& path, const std::string& error) {
    // One line: the file, then why; the lines of the reason (a parser's report, one line per
    // device refused) are joined.
    std::string why;
    std::size_t at = 0;
    // The bound includes size() so a last line without a newline is still read; an empty error
    // gives just "path: ".
    while (at <= error.size()) {
        std::size_t end = error.find_first_of("\r\n", at);
        if (end == std::string::npos) {
            end = error.size();
        }
        const std::size_t first = error.find_first_not_of(" \t", at);
        // Fails for a blank line, because the first non-blank character then lies at or past the
        // line end; otherwise last is found between first and end - 1.
        if (first < end) {
            const std::size_t last = error.find_last_not_of(" \t", end - 1);
            why += (why.empty() ? "" : "; ") + error.substr(first, last - first + 1);
        }
        at = end + 1;
    }
    // A read failure names the file already.
    const std::string named = "cannot read " + path + ": ";
    // Example: "cannot read p: not a regular file" becomes "p: cannot be read: not a regular
    // file".
    if (why.rfind(named, 0) == 0) {
        return path + ": cannot be read: " + why.substr(named.size());
    }
    return path + ": " + why;
}

}  // namespace sim
