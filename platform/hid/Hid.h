// HID interfaces: enumeration, open, reads and writes with a time-out and an abort event.
//
// Linux has one hidraw node per USB interface carrying all of its top-level collections. This
// layer presents one interface per top-level collection, the way the desktop code expects, under
// a path that keeps the familiar markers:
//     hid#vid_3738&pid_00ba&mi_01&col04#/dev/hidraw5
// "&mi_XX" is the USB interface number (absent for devices that are not USB), "&colXX" the
// collection's position in the report descriptor counted from 01 (absent when the interface has
// a single top-level collection). All collections of a node share one file descriptor, and each
// open interface receives only the input reports whose report id its collection owns.
//
// Backends: hidraw (the default) and any other installed with SetBackend (the simulated bus of
// sim/ installs itself there). With KORVANE_HID=sim and no backend installed, the layer sees no
// devices rather than touching real hardware.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/Event.h"
#include "platform/core/Types.h"
#include "platform/hid/ReportDescriptor.h"

namespace hid {

// ---- paths ----

struct PathParts {
    bool hasVid = false, hasPid = false, hasMi = false, hasCol = false;
    std::uint16_t vid = 0, pid = 0, mi = 0, col = 0;
    std::string node;  // what follows the second '#', e.g. "/dev/hidraw5"
};

// "hid#vid_%04x&pid_%04x[&mi_%02x][&col%02x]#<node>"; mi < 0 leaves "&mi_" out, col 0 "&col".
std::string MakePath(std::uint16_t vid, std::uint16_t pid, int mi, int col,
                     const std::string& node);
// Reads the markers without regard to case; a marker that is missing or has no hexadecimal digit
// behind it reads as absent (value 0).
PathParts ParsePath(const std::string& path);

// ---- enumeration ----

struct InterfaceInfo {
    std::string path;
    Attributes attributes;
    int interfaceNumber = -1;  // -1 when not a USB interface
    int collection = 0;        // 1-based position in the descriptor; 0 for a single collection
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
};

// ---- I/O ----

enum class IoStatus { Ok, Timeout, Aborted, Gone, Denied, Invalid, Error };

struct OpenMode {
    bool read = true;
    bool write = false;
    bool exclusive = false;  // no other opener may hold write access meanwhile
};

class Device;

// One transport node (a hidraw node, or an interface of a simulated device) with all of its
// top-level collections. Backends derive from it; the routing of input reports to the open
// interfaces is done here.
class Node : public std::enable_shared_from_this<Node> {
public:
    Node(std::string nodeName, Attributes attributes, int interfaceNumber,
         std::shared_ptr<const ReportDescriptor> descriptor);
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    const std::string& NodeName() const { return nodeName_; }
    const Attributes& GetAttributes() const { return attributes_; }
    int InterfaceNumber() const { return interfaceNumber_; }
    const ReportDescriptor& Descriptor() const { return *descriptor_; }
    std::shared_ptr<const ReportDescriptor> DescriptorPtr() const { return descriptor_; }
    // Path of collection index i (0-based) of this node.
    std::string PathOf(std::size_t collectionIndex) const;

    // Longest input report accepted from a transport.
    static constexpr std::size_t kMaxReportLength = 4096 + 1;

    // Hands one input report as it came from the device (report id first when the descriptor
    // uses report ids, otherwise the bare data) to every open interface of the owning
    // collection. Any thread.
    void Deliver(const std::uint8_t* report, std::size_t length);
    // The device went away: every pending and later read or write fails with Gone.
    void MarkGone();
    bool IsGone() const;

    // Opens an interface on collection index i. Null with *status set on failure.
    std::shared_ptr<Device> OpenCollection(std::size_t collectionIndex, const OpenMode& mode,
                                           IoStatus* status);

    // Transport, implemented by backends. The report starts with its id byte (0 without ids).
    virtual IoStatus WriteOutput(const std::uint8_t* report, std::size_t length, DWORD timeoutMs,
                                 core::Event* abort) = 0;
    virtual IoStatus SetOutputReport(const std::uint8_t* report, std::size_t length) = 0;
    virtual IoStatus SetFeature(const std::uint8_t* report, std::size_t length);
    virtual IoStatus GetFeature(std::uint8_t* report, std::size_t length);
    // Called before a read waits, so a backend can start pulling reports lazily.
    virtual void StartInput() {}
    // An interface asked for write access that this node's transport does not have yet.
    virtual bool EnsureWriteAccess() { return true; }
    // True for an interface of a simulated device that says so (the simulated bus marks its
    // devices); a real device, and anything that does not say, is not simulated.
    virtual bool IsSimulated() const { return false; }

private:
    friend class Device;
    void Detach(Device* device);

    std::string nodeName_;
    Attributes attributes_;
    int interfaceNumber_;
    std::shared_ptr<const ReportDescriptor> descriptor_;

    mutable std::mutex mutex_;
    bool gone_ = false;
    std::vector<Device*> open_;  // open interfaces, each with its collection index
};

// One open top-level collection (a "handle"). Reads and writes may run on different threads at
// the same time; Close from a third thread is safe while they wait (they fail with Aborted once
// the abort event passed to them is set, or Gone).
class Device {
public:
    Device(std::shared_ptr<Node> node, std::size_t collectionIndex, const OpenMode& mode);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    const std::string& Path() const { return path_; }
    const Attributes& GetAttributes() const { return node_->GetAttributes(); }
    const PreparsedData& Preparsed() const { return *preparsed_; }
    std::shared_ptr<const PreparsedData> PreparsedPtr() const { return preparsed_; }
    Caps GetCaps() const { return preparsed_->GetCaps(); }
    const OpenMode& Mode() const { return mode_; }
    // Whether the interface belongs to a device marked simulated (see Node::IsSimulated).
    bool IsSimulated() const { return node_->IsSimulated(); }

    // Reads one input report of this collection: byte 0 the report id (0 without ids), padded
    // with zeros to the input report length. The buffer must hold the input report length.
    // timeoutMs may be INFINITE. The abort event, when set, wins over a report that is ready.
    // *bytesRead is the input report length, as the desktop's reads give it; *received, when
    // given, the number of bytes the device actually sent (report id included), so a caller can
    // tell a short report from one that ends in zeros. The interrupt event, when given and set,
    // ends the wait with Aborted too, but a report that is ready wins over it: a caller that
    // gives up waiting still takes an answer that is already there.
    IoStatus Read(std::uint8_t* buffer, std::size_t length, std::size_t* bytesRead, DWORD timeoutMs,
                  core::Event* abort, std::size_t* received = nullptr,
                  core::Event* interrupt = nullptr);
    // Whether an input report is waiting to be read, without a system call once input runs (a
    // look before a read that would not wait).
    bool InputWaiting();
    // Writes one output report (report id first, 0 without ids) over the interrupt channel.
    // The device gets the report at the length its report id has: a shorter buffer is padded
    // with zeros, a longer one (up to the output report length) cut. Buffers beyond the output
    // report length and report ids this collection does not own are refused.
    IoStatus Write(const std::uint8_t* buffer, std::size_t length, std::size_t* bytesWritten,
                   DWORD timeoutMs, core::Event* abort);
    // Sends one output report over the control channel (a SET_REPORT request).
    IoStatus SetOutputReport(const std::uint8_t* buffer, std::size_t length);
    IoStatus SetFeature(const std::uint8_t* buffer, std::size_t length);
    IoStatus GetFeature(std::uint8_t* buffer, std::size_t length);

    // Input reports are kept up to this many; the oldest is dropped beyond it.
    static constexpr std::size_t kMaxQueuedReports = 32;

private:
    friend class Node;
    void Enqueue(const std::uint8_t* report, std::size_t length);
    void SetGone();
    // Checks a report to send (write access, report id, length) and gives it at its own length.
    IoStatus CheckOutput(const std::uint8_t* buffer, std::size_t length, ReportType type,
                         std::vector<std::uint8_t>& padded) const;
    // An output or feature report over the control channel.
    IoStatus SetReport(const std::uint8_t* buffer, std::size_t length, ReportType type);

    std::shared_ptr<Node> node_;
    std::size_t collectionIndex_;
    std::shared_ptr<const PreparsedData> preparsed_;
    OpenMode mode_;
    std::string path_;

    std::mutex mutex_;
    std::deque<std::vector<std::uint8_t>> queue_;
    bool gone_ = false;
    core::Event ready_{true};  // set while the queue holds a report or the device is gone
};

// ---- backends ----

// What a device watch sleeps on between its looks at the interfaces: it wakes when interfaces
// may have come or gone since its last wait (a change during a look wakes the next wait at once).
class ChangeWaiter {
public:
    enum class Woken { kChanged, kStopped, kTimeout };
    virtual ~ChangeWaiter() = default;
    // Waits for a change, for stop or for timeoutMs. A change that came with stop reads as stop.
    virtual Woken Wait(core::Event& stop, DWORD timeoutMs) = 0;
};

class Backend {
public:
    virtual ~Backend() = default;
    // Lists every present interface (one per top-level collection). False when listing failed.
    virtual bool Enumerate(std::vector<InterfaceInfo>& out) = 0;
    virtual std::shared_ptr<Device> Open(const std::string& path, const OpenMode& mode,
                                         IoStatus* status) = 0;
    // Whether the interface at path is still present; needs no access rights to the device.
    virtual bool Probe(const std::string& path) = 0;
    // Names the device instance behind path; empty when nothing is there. A device unplugged
    // and plugged back gets the same path but another instance, however quickly it came back,
    // so a watcher that keeps it tells a replug from a device that stayed. A backend that
    // cannot tell instances apart names every present interface alike.
    virtual std::string Instance(const std::string& path) {
        return Probe(path) ? std::string("present") : std::string();
    }
    // A waiter told of interfaces coming and going; null when the backend cannot tell, and the
    // watch then looks on a timer.
    virtual std::unique_ptr<ChangeWaiter> WatchChanges() { return nullptr; }
};

// The backend in use. Default: hidraw, or an empty one when KORVANE_HID=sim and nothing was
// installed. SetBackend(nullptr) returns to the default.
std::shared_ptr<Backend> GetBackend();
void SetBackend(std::shared_ptr<Backend> backend);
std::shared_ptr<Backend> MakeHidrawBackend();
// True when KORVANE_HID asks for the simulated bus.
bool SimulationRequested();

// Shorthands on the current backend.
bool Enumerate(std::vector<InterfaceInfo>& out);
std::shared_ptr<Device> Open(const std::string& path, const OpenMode& mode,
                             IoStatus* status = nullptr);
bool Probe(const std::string& path);
std::string Instance(const std::string& path);
std::unique_ptr<ChangeWaiter> WatchChanges();

}  // namespace hid
