/*
 * Builds HID report descriptors from collection specs and holds the base state of a simulated
 * device. BuildReportDescriptor decides once whether report ids are in use, then Collection writes
 * each collection's items through small wrappers that all end in Item. SimDevice keeps its bus, as
 * a weak pointer, and its interface nodes under one mutex together with the fault switches and the
 * log of written reports. Attach and Detach set and clear the bus and nodes, PushInput looks up a
 * node and delivers to it at once or through the bus, and TakeWriteFault, Record and NodeOf are
 * private hooks reached by the friend bus and node classes.
 */
#include "sim/SimDevice.h"

#include "sim/SimBus.h"
#include "sim/SimNode.h"

namespace sim {

namespace {

// The newest reports written, for tests; bounded so a device plugged for hours keeps little.
constexpr std::size_t kWrittenKept = 256;

// Short items: prefix byte with the item's size code, then the little-endian data.
void Item(std::vector<std::uint8_t>& d, std::uint8_t tagType, std::uint32_t value, int size) {
    // Maps the byte count to the two-bit size code of a short item: 0, 1 and 2 keep their count
    // and 4 becomes code 3. Example: Item(d, 0x24, 255, 2) pushes 0x26, 0xFF, 0x00.
    std::uint8_t code = size == 0 ? 0 : size == 1 ? 1 : size == 2 ? 2 : 3;
    d.push_back(static_cast<std::uint8_t>(tagType | code));
    int bytes = size == 4 ? 4 : size;
    for (int i = 0; i < bytes; ++i) {
        // Little-endian, lowest byte first: 0xFF00 with size 2 becomes 0x00, 0xFF.
        d.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// The smallest unsigned width for v; 3 is never returned because a HID short item carries 0, 1, 2
// or 4 data bytes.
int SizeFor(std::uint32_t v) {
    return v <= 0xFF ? 1 : v <= 0xFFFF ? 2 : 4;
}
// Signed values with room for the sign bit, so 255 is not read as -1.
int SignedSizeFor(std::int32_t v) {
    // Example: 255 needs 2 bytes (0xFF, 0x00), while -127 fits in 1 byte (0x81).
    if (v >= -128 && v <= 127) {
        return 1;
    }
    if (v >= -32768 && v <= 32767) {
        return 2;
    }
    return 4;
}

// Each wrapper passes its item tag with the two size bits clear, and Item ORs in the size code.
void UsagePage(std::vector<std::uint8_t>& d, std::uint16_t p) {
    Item(d, 0x04, p, SizeFor(p));
}
void Usage(std::vector<std::uint8_t>& d, std::uint16_t u) {
    Item(d, 0x08, u, SizeFor(u));
}
void UsageMin(std::vector<std::uint8_t>& d, std::uint16_t u) {
    Item(d, 0x18, u, SizeFor(u));
}
void UsageMax(std::vector<std::uint8_t>& d, std::uint16_t u) {
    Item(d, 0x28, u, SizeFor(u));
}
void LogMin(std::vector<std::uint8_t>& d, std::int32_t v) {
    Item(d, 0x14, static_cast<std::uint32_t>(v), SignedSizeFor(v));
}
void LogMax(std::vector<std::uint8_t>& d, std::int32_t v) {
    Item(d, 0x24, static_cast<std::uint32_t>(v), SignedSizeFor(v));
}
void ReportSize(std::vector<std::uint8_t>& d, std::uint32_t v) {
    Item(d, 0x74, v, SizeFor(v));
}
void ReportCount(std::vector<std::uint8_t>& d, std::uint32_t v) {
    Item(d, 0x94, v, SizeFor(v));
}
void ReportId(std::vector<std::uint8_t>& d, std::uint8_t id) {
    Item(d, 0x84, id, 1);
}
// Main items here always carry exactly one byte of flags.
void Main(std::vector<std::uint8_t>& d, std::uint8_t tag, std::uint8_t flags) {
    Item(d, tag, flags, 1);
}
constexpr std::uint8_t kInput = 0x80, kOutput = 0x90, kFeature = 0xB0;
constexpr std::uint8_t kDataVarAbs = 0x02, kDataArrayAbs = 0x00, kConst = 0x01;

// Opaque bytes of a vendor report: (length - 1) bytes behind the id byte.
void VendorBytes(std::vector<std::uint8_t>& d, std::uint8_t mainTag, std::uint16_t length,
                 bool withId) {
    // length counts the id byte, so with ids a 65-byte report has 64 data bytes. Length 0 is
    // tested because length - 1u would wrap to 0xFFFFFFFF, and length 1 with ids leaves no data,
    // so nothing is written.
    std::uint32_t bytes = withId ? length - 1u : length;
    if (length == 0 || bytes == 0) {
        return;
    }
    UsagePage(d, 0xFF00);
    Usage(d, 0x01);
    LogMin(d, 0);
    LogMax(d, 255);
    ReportSize(d, 8);
    ReportCount(d, bytes);
    Main(d, mainTag, kDataVarAbs);
}

// Writes one top-level application collection. With withIds set, each report starts with its
// ReportId item, so the fields after it belong to that id.
void Collection(std::vector<std::uint8_t>& d, const CollectionSpec& c, bool withIds) {
    UsagePage(d, c.usagePage);
    Usage(d, c.usage);
    Item(d, 0xA0, 0x01, 1);  // Collection (Application)
    for (const ReportSpec& r : c.reports) {
        if (withIds) {
            ReportId(d, r.reportId);
        }
        switch (c.kind) {
            case CollectionKind::ConsumerArray:
                // A report with no input part still writes its output and feature parts below.
                if (r.inputLength > 0) {
                    UsagePage(d, 0x0C);
                    // The whole 16-bit range: notification codes such as 0x10xx (a profile
                    // slot switch) lie above the consumer page's own usages.
                    UsageMin(d, 0);
                    UsageMax(d, 0xFFFF);
                    LogMin(d, 0);
                    // LogMax 0xFFFF takes four bytes (0x27 FF FF 00 00), because SignedSizeFor
                    // keeps room for the sign.
                    LogMax(d, 0xFFFF);
                    ReportSize(d, 16);
                    ReportCount(d, 1);
                    Main(d, kInput, kDataArrayAbs);
                    // Filler up to the stated length.
                    std::uint32_t used = (withIds ? 1 : 0) + 2;
                    // Example: with ids and inputLength 8, used is 3 (the id plus the 16-bit
                    // field), so five constant bytes follow.
                    if (r.inputLength > used) {
                        ReportSize(d, 8);
                        ReportCount(d, r.inputLength - used);
                        Main(d, kInput, kConst);
                    }
                }
                VendorBytes(d, kOutput, r.outputLength, withIds);
                VendorBytes(d, kFeature, r.featureLength, withIds);
                break;
            // A fixed boot layout that ignores the ReportSpec lengths: 8 modifier bits, a constant
            // byte, 5 LED output bits padded by 3 to a full byte, then six 8-bit key indexes.
            case CollectionKind::BootKeyboard:
                UsagePage(d, 0x07);
                UsageMin(d, 0xE0);
                UsageMax(d, 0xE7);
                LogMin(d, 0);
                LogMax(d, 1);
                ReportSize(d, 1);
                ReportCount(d, 8);
                Main(d, kInput, kDataVarAbs);
                ReportSize(d, 8);
                ReportCount(d, 1);
                Main(d, kInput, kConst);
                UsagePage(d, 0x08);
                UsageMin(d, 1);
                UsageMax(d, 5);
                ReportSize(d, 1);
                ReportCount(d, 5);
                Main(d, kOutput, kDataVarAbs);
                ReportSize(d, 3);
                ReportCount(d, 1);
                Main(d, kOutput, kConst);
                UsagePage(d, 0x07);
                UsageMin(d, 0);
                UsageMax(d, 0xFF);
                LogMin(d, 0);
                LogMax(d, 0xFF);
                ReportSize(d, 8);
                ReportCount(d, 6);
                Main(d, kInput, kDataArrayAbs);
                break;
            case CollectionKind::Mouse:
                // A Pointer usage inside a physical collection nested in the application one; the
                // size-0 0xC0 item at the end of this case closes only the physical collection.
                Usage(d, 0x01);          // Pointer
                Item(d, 0xA0, 0x00, 1);  // Collection (Physical)
                UsagePage(d, 0x09);
                UsageMin(d, 1);
                UsageMax(d, 5);
                LogMin(d, 0);
                LogMax(d, 1);
                ReportSize(d, 1);
                ReportCount(d, 5);
                Main(d, kInput, kDataVarAbs);
                ReportSize(d, 3);
                ReportCount(d, 1);
                Main(d, kInput, kConst);
                UsagePage(d, 0x01);
                Usage(d, 0x30);
                Usage(d, 0x31);
                Usage(d, 0x38);
                // X, Y and wheel are signed bytes from -127 to 127, flagged Relative by 0x06.
                LogMin(d, -127);
                LogMax(d, 127);
                ReportSize(d, 8);
                ReportCount(d, 3);
                Main(d, kInput, 0x06);  // Data, Variable, Relative
                Item(d, 0xC0, 0, 0);
                break;
            case CollectionKind::Vendor:
                VendorBytes(d, kInput, r.inputLength, withIds);
                VendorBytes(d, kOutput, r.outputLength, withIds);
                VendorBytes(d, kFeature, r.featureLength, withIds);
                break;
        }
    }
    Item(d, 0xC0, 0, 0);  // End Collection
}

}  // namespace

// Report ids are all-or-nothing across the descriptor: a single nonzero id anywhere makes every
// report of every collection write a ReportId item, since a HID descriptor uses ids for all of its
// reports or for none.
std::vector<std::uint8_t> BuildReportDescriptor(const std::vector<CollectionSpec>& collections) {
    bool withIds = false;
    for (const auto& c : collections) {
        for (const auto& r : c.reports) {
            withIds = withIds || r.reportId != 0;
        }
    }
    std::vector<std::uint8_t> d;
    for (const auto& c : collections) {
        Collection(d, c, withIds);
    }
    return d;
}

std::vector<std::uint8_t> DescriptorOf(const InterfaceSpec& shape) {
    // Given descriptor bytes win even when collections are also filled in.
    return shape.descriptor.empty() ? BuildReportDescriptor(shape.collections) : shape.descriptor;
}

// ---- SimDevice ----

SimDevice::SimDevice(DeviceSpec shape) : shape_(std::move(shape)) {}

SimDevice::~SimDevice() = default;

void SimDevice::OnOutputReport(const WrittenReport&) {}

bool SimDevice::OnGetFeature(int, int, std::uint8_t*, std::size_t) {
    return false;
}

// The node is found and the bus weak pointer locked under mutex_, then both are used after the
// lock is released, so Deliver and Schedule run without mutex_ held. If several nodes share the
// number, the last one is used.
bool SimDevice::PushInput(int interfaceNumber, std::vector<std::uint8_t> report, unsigned delayMs) {
    std::shared_ptr<SimNode> node;
    std::shared_ptr<SimBus> bus;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (dropInput_) {
            return true;  // sent, and lost on the way
        }
        for (const auto& n : nodes_) {
            if (n->InterfaceNumber() == interfaceNumber) {
                node = n;
            }
        }
        bus = bus_.lock();
    }
    // False when the device has no nodes, no node has this interface number, or the bus no longer
    // exists.
    if (!node || !bus) {
        return false;
    }
    // A zero delay delivers on the calling thread; otherwise the report is moved to the bus for
    // later delivery.
    if (delayMs == 0) {
        node->Deliver(report.data(), report.size());
    } else {
        bus->Schedule(node, std::move(report), delayMs);
    }
    return true;
}

// Plugged means Attach has handed over nodes and Detach has not yet taken them back.
bool SimDevice::IsPlugged() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !nodes_.empty();
}

// Replaces any count still pending; a value of zero or less turns failures off.
void SimDevice::FailWrites(int n) {
    std::lock_guard<std::mutex> lock(mutex_);
    failWrites_ = n;
}

void SimDevice::SetWriteStall(bool stall) {
    std::lock_guard<std::mutex> lock(mutex_);
    stallWrites_ = stall;
}

void SimDevice::SetDropInput(bool drop) {
    std::lock_guard<std::mutex> lock(mutex_);
    dropInput_ = drop;
}

std::vector<WrittenReport> SimDevice::Written() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return {written_.begin(), written_.end()};
}

void SimDevice::ClearWritten() {
    std::lock_guard<std::mutex> lock(mutex_);
    written_.clear();
}

// A stall outranks pending failures and uses none of them up, so failures set during a stall still
// apply once it ends. Example: after FailWrites(2), the first two calls give Fail and the third
// gives None.
SimDevice::WriteFault SimDevice::TakeWriteFault() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stallWrites_) {
        return WriteFault::Stall;
    }
    if (failWrites_ > 0) {
        --failWrites_;
        return WriteFault::Fail;
    }
    return WriteFault::None;
}

// Keeps at most kWrittenKept reports, dropping the oldest first; the 257th report pushes out the
// first.
void SimDevice::Record(const WrittenReport& report) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (written_.size() >= kWrittenKept) {
        written_.pop_front();
    }
    written_.push_back(report);
}

// Replaces any earlier bus and nodes. The bus is held weakly, so the device does not keep it
// alive.
void SimDevice::Attach(std::weak_ptr<SimBus> bus, std::vector<std::shared_ptr<SimNode>> nodes) {
    std::lock_guard<std::mutex> lock(mutex_);
    bus_ = std::move(bus);
    nodes_ = std::move(nodes);
}

// Moving the vector out leaves nodes_ empty, so IsPlugged turns false and PushInput finds no node,
// while the caller receives the nodes.
std::vector<std::shared_ptr<SimNode>> SimDevice::Detach() {
    std::lock_guard<std::mutex> lock(mutex_);
    bus_.reset();
    return std::move(nodes_);
}

// Returns the first node with this interface number, or null when none matches or the device is
// detached.
std::shared_ptr<SimNode> SimDevice::NodeOf(int interfaceNumber) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& n : nodes_) {
        if (n->InterfaceNumber() == interfaceNumber) {
            return n;
        }
    }
    return nullptr;
}

}  // namespace sim
