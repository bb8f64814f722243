// A simulated HID device: its descriptor set (ids, version, interfaces each with a report
// descriptor) and the device side of its reports. Plug it into a SimBus (sim/SimBus.h); the host
// then finds it through the HID layer like a real device.
//
// To simulate a device, derive from SimDevice and override OnOutputReport (and OnGetFeature when
// the device answers feature requests). Replies and unsolicited reports go to the host with
// PushInput, from any thread, at once or after a delay; the bus hands each input report only to
// the host interfaces of the collection that owns its report id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

class SimBus;
class SimNode;

// Lengths count the report id byte, the way the host sees report lengths; 0: no such report.
struct ReportSpec {
    std::uint8_t reportId = 0;  // 0 only in a collection without report ids
    std::uint16_t inputLength = 0;
    std::uint16_t outputLength = 0;
    std::uint16_t featureLength = 0;
};

// How the reports of a collection are laid out in the generated descriptor.
enum class CollectionKind {
    Vendor,         // opaque bytes: vendor usage 0x01 for every report
    ConsumerArray,  // input: one 16-bit consumer array field (usages 0..0xFFFF); output/feature
                    // as Vendor
    BootKeyboard,   // 8 modifier bits, a reserved byte, six key indexes; LED output report
    Mouse,          // 5 buttons, X, Y and wheel (8-bit, relative)
};

struct CollectionSpec {
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
    CollectionKind kind = CollectionKind::Vendor;
    std::vector<ReportSpec> reports;
};

struct InterfaceSpec {
    int number = 0;
    // Used as it is when not empty; otherwise built from collections.
    std::vector<std::uint8_t> descriptor;
    std::vector<CollectionSpec> collections;
};

struct DeviceSpec {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t version = 0;
    std::string name;
    std::vector<InterfaceSpec> interfaces;
};

// The report descriptor for a list of top-level collections, in order.
std::vector<std::uint8_t> BuildReportDescriptor(const std::vector<CollectionSpec>& collections);
// The interface's descriptor: its own bytes when given, otherwise the built one.
std::vector<std::uint8_t> DescriptorOf(const InterfaceSpec& shape);

// How the host handed a report to the device.
enum class ReportChannel {
    Interrupt,  // an output report written to the interface
    Control,    // an output report sent as a SET_REPORT request
    Feature,    // a feature report sent as a SET_REPORT request
};

struct WrittenReport {
    int interfaceNumber = 0;
    int collection = 0;  // 1-based position in the interface's descriptor
    ReportChannel channel = ReportChannel::Interrupt;
    std::vector<std::uint8_t> data;  // report id (or 0) first
};

class SimDevice : public std::enable_shared_from_this<SimDevice> {
public:
    explicit SimDevice(DeviceSpec shape);
    virtual ~SimDevice();
    SimDevice(const SimDevice&) = delete;
    SimDevice& operator=(const SimDevice&) = delete;

    const DeviceSpec& Shape() const { return shape_; }

    // ---- host to device (override) ----
    // A report the host wrote. Runs on the host's writing thread with no bus lock held, so the
    // device may call PushInput from inside. The base records the report (see Written()).
    virtual void OnOutputReport(const WrittenReport& report);
    // A feature report the host asks for (report id in data[0]); false refuses the request.
    virtual bool OnGetFeature(int interfaceNumber, int collection, std::uint8_t* data,
                              std::size_t length);

    // ---- device to host ----
    // Queues an input report on an interface: report id first when the interface's descriptor
    // uses report ids, otherwise the bare data. With delayMs > 0 the bus delivers it later
    // (dropped if the device is unplugged before). False when the device is not plugged or has
    // no such interface.
    bool PushInput(int interfaceNumber, std::vector<std::uint8_t> report, unsigned delayMs = 0);

    bool IsPlugged() const;

    // ---- faults ----
    // The next n host writes fail as if the endpoint stalled (the host sees an error).
    void FailWrites(int n);
    // While set, host writes hang until their time-out (or abort) and never reach the device.
    void SetWriteStall(bool stall);
    // While set, every input report the device pushes is lost (no reply).
    void SetDropInput(bool drop);

    // ---- what the host wrote (the last 4096 reports) ----
    std::vector<WrittenReport> Written() const;
    void ClearWritten();

private:
    friend class SimBus;
    friend class SimNode;
    enum class WriteFault { None, Fail, Stall };
    WriteFault TakeWriteFault();
    void Record(const WrittenReport& report);
    void Attach(std::weak_ptr<SimBus> bus, std::vector<std::shared_ptr<SimNode>> nodes);
    std::vector<std::shared_ptr<SimNode>> Detach();
    std::shared_ptr<SimNode> NodeOf(int interfaceNumber) const;

    DeviceSpec shape_;
    mutable std::mutex mutex_;
    std::weak_ptr<SimBus> bus_;
    std::vector<std::shared_ptr<SimNode>> nodes_;
    int failWrites_ = 0;
    bool stallWrites_ = false;
    bool dropInput_ = false;
    std::deque<WrittenReport> written_;  // the oldest leaves first, in constant time
};

}  // namespace sim
