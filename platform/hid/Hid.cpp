/*
 * Builds and parses device paths of the form "hid#vid_XXXX&pid_XXXX[&mi_XX][&colXX]#node", and
 * checks reports against a collection's parsed descriptor. A Node keeps raw pointers to its open
 * Devices under its mutex. Each Device holds its Node by shared pointer and removes itself from
 * that list when destroyed. Deliver copies each input report into the queue of every open Device
 * of the owning collection, and Read takes reports from that queue, waiting on the ready_ event.
 * The free functions forward to a process-wide backend, chosen on first use from KORVANE_HID
 * unless SetBackend installs one.
 */
#include "platform/hid/Hid.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/core/Debug.h"
#include "platform/hid/WaitDeadline.h"

namespace hid {

// ---- paths ----

std::string MakePath(std::uint16_t vid, std::uint16_t pid, int mi, int col,
                     const std::string& node) {
    // Example: vid 0x1234, pid 0xabcd, mi 1, col 2 and node "n" give
    // "hid#vid_1234&pid_abcd&mi_01&col02#n". An mi of 0 is still written; a col of 0 is not.
    char buf[64];
    std::string path = "hid#";
    std::snprintf(buf, sizeof buf, "vid_%04x&pid_%04x", vid, pid);
    path += buf;
    if (mi >= 0) {
        std::snprintf(buf, sizeof buf, "&mi_%02x", mi & 0xFF);
        path += buf;
    }
    if (col > 0) {
        std::snprintf(buf, sizeof buf, "&col%02x", col & 0xFF);
        path += buf;
    }
    path += "#";
    path += node;
    return path;
}

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Finds marker (lower case) without regard to case and reads the hexadecimal number behind it.
bool ReadMarker(const std::string& path, const char* marker, std::uint16_t* value) {
    // Only the path's letters are lowered, so the marker has to be given in lower case.
    std::size_t m = std::strlen(marker);
    // Only the first match counts: if no hex digit follows it, the result is false and no later
    // match is tried.
    for (std::size_t i = 0; i + m <= path.size(); ++i) {
        bool match = true;
        for (std::size_t j = 0; j < m; ++j) {
            char c = path[i + j];
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
            if (c != marker[j]) {
                match = false;
                break;
            }
        }
        if (!match) {
            continue;
        }
        std::uint32_t v = 0;
        std::size_t k = i + m;
        int digits = 0;
        while (k < path.size() && HexDigit(path[k]) >= 0) {
            // Keeps the last five digits read, and the store below keeps the last four:
            // "vid_12345" reads as 0x2345.
            v = ((v << 4) | static_cast<std::uint32_t>(HexDigit(path[k]))) & 0xFFFFFu;
            ++k;
            ++digits;
        }
        if (digits == 0) {
            return false;
        }
        *value = static_cast<std::uint16_t>(v & 0xFFFF);
        return true;
    }
    return false;
}

}  // namespace

PathParts ParsePath(const std::string& path) {
    PathParts p;
    p.hasVid = ReadMarker(path, "vid_", &p.vid);
    p.hasPid = ReadMarker(path, "pid_", &p.pid);
    // The leading '&' stops "mi_" and "col" from matching inside other parts of the path.
    p.hasMi = ReadMarker(path, "&mi_", &p.mi);
    p.hasCol = ReadMarker(path, "&col", &p.col);
    // The node is everything after the second '#', including any further '#'. A path with fewer
    // than two '#' leaves it empty.
    std::size_t first = path.find('#');
    if (first != std::string::npos) {
        std::size_t second = path.find('#', first + 1);
        if (second != std::string::npos) {
            p.node = path.substr(second + 1);
        }
    }
    return p;
}

// ---- Node ----

Node::Node(std::string nodeName, Attributes attributes, int interfaceNumber,
           std::shared_ptr<const ReportDescriptor> descriptor)
    : nodeName_(std::move(nodeName)),
      attributes_(attributes),
      interfaceNumber_(interfaceNumber),
      descriptor_(std::move(descriptor)) {}

Node::~Node() = default;

std::string Node::PathOf(std::size_t collectionIndex) const {
    // Collection numbers are 1-based and appear only when the descriptor has more than one
    // collection: with two collections, index 0 gets "&col01". With one collection, no col part is
    // written.
    int col = descriptor_->collections.size() > 1 ? static_cast<int>(collectionIndex) + 1 : 0;
    return MakePath(attributes_.VendorID, attributes_.ProductID, interfaceNumber_, col, nodeName_);
}

void Node::Deliver(const std::uint8_t* report, std::size_t length) {
    if (report == nullptr || length == 0 || length > kMaxReportLength) {
        return;
    }
    // The first byte is the report id only when the descriptor uses ids; otherwise every report
    // counts as id 0.
    std::uint8_t id = descriptor_->usesReportIds ? report[0] : 0;
    int owner = descriptor_->CollectionOfInputReport(id);
    if (owner < 0) {
        // The owner is looked up before the lock; the descriptor is held as const and only read
        // here.
        return;  // no collection owns it: nobody may see it
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (gone_) {
        return;
    }
    // Every open Device of the owning collection gets its own copy of the report.
    for (Device* d : open_) {
        if (d->collectionIndex_ == static_cast<std::size_t>(owner)) {
            if (descriptor_->usesReportIds) {
                d->Enqueue(report, length);
            } else {
                // The host sees a leading 0 where a report id would be.
                std::vector<std::uint8_t> withZero(length + 1, 0);
                // Without report ids, an 8-byte report reaches the device queue as 9 bytes,
                // starting with 0.
                std::memcpy(withZero.data() + 1, report, length);
                d->Enqueue(withZero.data(), withZero.size());
            }
        }
    }
}

void Node::MarkGone() {
    std::lock_guard<std::mutex> lock(mutex_);
    gone_ = true;
    // Each device is marked under the node's lock; SetGone also sets its ready event, so blocked
    // readers wake and see the device is gone.
    for (Device* d : open_) {
        d->SetGone();
    }
}

bool Node::IsGone() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return gone_;
}

std::shared_ptr<Device> Node::OpenCollection(std::size_t collectionIndex, const OpenMode& mode,
                                             IoStatus* status) {
    auto fail = [&](IoStatus s) -> std::shared_ptr<Device> {
        if (status) {
            *status = s;
        }
        return nullptr;
    };
    if (collectionIndex >= descriptor_->collections.size()) {
        return fail(IoStatus::Invalid);
    }
    // Write access is checked before the lock is taken, and its failure is reported as Denied.
    if (mode.write && !EnsureWriteAccess()) {
        return fail(IoStatus::Denied);
    }
    std::shared_ptr<Device> device;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (gone_) {
            return fail(IoStatus::Gone);
        }
        // Sharing: an exclusive opener keeps write access to itself.
        for (Device* d : open_) {
            if (d->collectionIndex_ != collectionIndex) {
                continue;
            }
            // The check compares only devices of the same collection. An exclusive opener blocks
            // later writers, and an exclusive request is denied while any writer is open.
            // Read-only openers can share with an exclusive one, and plain writers can share with
            // each other.
            if ((d->mode_.exclusive && mode.write) || (mode.exclusive && d->mode_.write)) {
                return fail(IoStatus::Denied);
            }
        }
        // shared_from_this needs the Node to be owned by a shared pointer. The device is
        // registered under the lock, so the next Deliver already reaches it.
        device = std::make_shared<Device>(shared_from_this(), collectionIndex, mode);
        open_.push_back(device.get());
    }
    if (status) {
        *status = IoStatus::Ok;
    }
    return device;
}

// Here feature reports are answered with Invalid.
IoStatus Node::SetFeature(const std::uint8_t*, std::size_t) {
    return IoStatus::Invalid;
}
IoStatus Node::GetFeature(std::uint8_t*, std::size_t) {
    return IoStatus::Invalid;
}

void Node::Detach(Device* device) {
    std::lock_guard<std::mutex> lock(mutex_);
    open_.erase(std::remove(open_.begin(), open_.end(), device), open_.end());
}

// ---- Device ----

Device::Device(std::shared_ptr<Node> node, std::size_t collectionIndex, const OpenMode& mode)
    : node_(std::move(node)),
      collectionIndex_(collectionIndex),
      preparsed_(node_->Descriptor().collections[collectionIndex]),
      mode_(mode),
      path_(node_->PathOf(collectionIndex)) {}

Device::~Device() {
    // Removes the raw pointer from the node's list, so the list holds only devices that still
    // exist.
    node_->Detach(this);
}

void Device::Enqueue(const std::uint8_t* report, std::size_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (gone_) {
        return;
    }
    // The queue is bounded: once it holds kMaxQueuedReports, a new report pushes out the oldest
    // one.
    if (queue_.size() >= kMaxQueuedReports) {
        queue_.pop_front();
    }
    queue_.emplace_back(report, report + length);
    // The ready event is set under the same mutex a reader uses to reset it, so a report is not
    // missed between the reader's check and its wait.
    ready_.Set();
}

void Device::SetGone() {
    std::lock_guard<std::mutex> lock(mutex_);
    gone_ = true;
    ready_.Set();
}

bool Device::InputWaiting() {
    // Input is started on the node before the queue is checked, so polling alone is enough to
    // begin receiving.
    node_->StartInput();
    std::lock_guard<std::mutex> lock(mutex_);
    return !queue_.empty();
}

IoStatus Device::Read(std::uint8_t* buffer, std::size_t length, std::size_t* bytesRead,
                      DWORD timeoutMs, core::Event* abort, std::size_t* received,
                      core::Event* interrupt) {
    if (bytesRead) {
        *bytesRead = 0;
    }
    if (received) {
        *received = 0;
    }
    if (!mode_.read) {
        return IoStatus::Denied;
    }
    // This is the collection's longest input report; the caller's buffer must hold at least that
    // much.
    std::size_t inputLength = preparsed_->reportLength[static_cast<int>(ReportType::Input)];
    if (inputLength == 0) {
        return IoStatus::Invalid;  // this collection has no input reports
    }
    if (buffer == nullptr || length < inputLength) {
        return IoStatus::Invalid;
    }
    node_->StartInput();
    const WaitDeadline deadline(timeoutMs);
    for (;;) {
        if (abort != nullptr && abort->IsSet()) {
            return IoStatus::Aborted;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!queue_.empty()) {
                std::vector<std::uint8_t> report = std::move(queue_.front());
                queue_.pop_front();
                // The event stays set while reports remain, or once the device is gone, so the
                // next Read does not wait.
                if (queue_.empty() && !gone_) {
                    ready_.Reset();
                }
                // A short report is zero-padded and a long one is cut. With inputLength 9 and a
                // 5-byte report, 5 bytes are copied and 4 zeroed, bytesRead is 9 and received is
                // 5.
                std::size_t n = std::min(report.size(), inputLength);
                std::memcpy(buffer, report.data(), n);
                std::memset(buffer + n, 0, inputLength - n);
                if (bytesRead) {
                    *bytesRead = inputLength;
                }
                if (received) {
                    *received = n;
                }
                return IoStatus::Ok;
            }
            if (gone_) {
                return IoStatus::Gone;
            }
            // The event is reset while the queue is known to be empty and the lock is held; any
            // later Enqueue sets it again.
            ready_.Reset();
        }
        DWORD wait = INFINITE;
        // Once no time is left, the read ends as a time-out before it waits at all.
        if (!deadline.Left(wait)) {
            return IoStatus::Timeout;
        }
        // Lowest index wins: the abort event over a report that is ready, a ready report over
        // the interrupt.
        core::Event* events[3] = {nullptr, nullptr, nullptr};
        std::size_t count = 0;
        int abortAt = -1;
        int interruptAt = -1;
        if (abort != nullptr) {
            abortAt = static_cast<int>(count);
            events[count++] = abort;
        }
        events[count++] = &ready_;
        if (interrupt != nullptr) {
            interruptAt = static_cast<int>(count);
            events[count++] = interrupt;
        }
        const int r = core::WaitAny(events, count, wait);
        if (r == core::kWaitFailed) {
            return IoStatus::Error;
        }
        if (r >= 0 && r == abortAt) {
            // The wait took the signal of an auto-reset abort event: it is ours.
            return IoStatus::Aborted;
        }
        // The interrupt event also ends the read as Aborted.
        if (r >= 0 && r == interruptAt) {
            return IoStatus::Aborted;
        }
        if (r == core::kWaitTimeout) {
            // Loop once more: a report that raced the time-out is still taken.
            if (deadline.Passed()) {
                std::lock_guard<std::mutex> lock(mutex_);
                if (queue_.empty()) {
                    return gone_ ? IoStatus::Gone : IoStatus::Timeout;
                }
            }
        }
    }
}

IoStatus Device::CheckOutput(const std::uint8_t* buffer, std::size_t length, ReportType type,
                             std::vector<std::uint8_t>& padded) const {
    if (!mode_.write) {
        return IoStatus::Denied;
    }
    if (buffer == nullptr || length == 0) {
        return IoStatus::Invalid;
    }
    // The first byte names the report; it must be 0 when the collection has no report ids.
    std::uint8_t id = buffer[0];
    if (!preparsed_->usesReportIds && id != 0) {
        return IoStatus::Invalid;
    }
    if (!preparsed_->OwnsReport(type, id)) {
        return IoStatus::Invalid;  // a report of another collection, or none of this type
    }
    // Callers may hand a buffer of the collection's longest report; the device gets the
    // report at its own length, padded with zeros when the caller gave less.
    std::size_t longest = preparsed_->reportLength[static_cast<int>(type)];
    // Example: longest output is 65 bytes and this report is 33. A 65-byte buffer sends its first
    // 33 bytes; a 10-byte buffer sends those 10 bytes plus 23 zeros. A buffer longer than 65 is
    // Invalid.
    std::size_t own = preparsed_->ReportLengthOf(type, id);
    if (length > longest || own == 0) {
        return IoStatus::Invalid;
    }
    padded.assign(own, 0);
    std::memcpy(padded.data(), buffer, std::min(length, own));
    return IoStatus::Ok;
}

IoStatus Device::Write(const std::uint8_t* buffer, std::size_t length, std::size_t* bytesWritten,
                       DWORD timeoutMs, core::Event* abort) {
    if (bytesWritten) {
        *bytesWritten = 0;
    }
    std::vector<std::uint8_t> report;
    IoStatus s = CheckOutput(buffer, length, ReportType::Output, report);
    if (s != IoStatus::Ok) {
        return s;
    }
    {
        // The checks run in order: Gone first, then the abort event, and only then the node's
        // write.
        std::lock_guard<std::mutex> lock(mutex_);
        if (gone_) {
            return IoStatus::Gone;
        }
    }
    if (abort != nullptr && abort->IsSet()) {
        return IoStatus::Aborted;
    }
    s = node_->WriteOutput(report.data(), report.size(), timeoutMs, abort);
    // Reports the length actually sent, which is the report's own length (33 in the example
    // above), not the caller's length.
    if (s == IoStatus::Ok && bytesWritten) {
        *bytesWritten = report.size();
    }
    return s;
}

IoStatus Device::SetReport(const std::uint8_t* buffer, std::size_t length, ReportType type) {
    std::vector<std::uint8_t> report;
    IoStatus s = CheckOutput(buffer, length, type, report);
    if (s != IoStatus::Ok) {
        return s;
    }
    // Here the node's gone flag is consulted, not the device's own flag.
    if (node_->IsGone()) {
        return IoStatus::Gone;
    }
    return type == ReportType::Feature ? node_->SetFeature(report.data(), report.size())
                                       : node_->SetOutputReport(report.data(), report.size());
}

IoStatus Device::SetOutputReport(const std::uint8_t* buffer, std::size_t length) {
    return SetReport(buffer, length, ReportType::Output);
}

IoStatus Device::SetFeature(const std::uint8_t* buffer, std::size_t length) {
    return SetReport(buffer, length, ReportType::Feature);
}

IoStatus Device::GetFeature(std::uint8_t* buffer, std::size_t length) {
    if (buffer == nullptr || length == 0) {
        return IoStatus::Invalid;
    }
    std::uint8_t id = buffer[0];
    if (!preparsed_->OwnsReport(ReportType::Feature, id)) {
        return IoStatus::Invalid;
    }
    // The buffer carries the requested report id in its first byte and must hold the collection's
    // longest feature report; the node is asked to fill that full length.
    std::size_t full = preparsed_->reportLength[static_cast<int>(ReportType::Feature)];
    if (length < full) {
        return IoStatus::Invalid;
    }
    if (node_->IsGone()) {
        return IoStatus::Gone;
    }
    return node_->GetFeature(buffer, full);
}

// ---- backends ----

namespace {

// Used when simulation is requested without an installed bus: it lists no devices, answers every
// Open with Gone, and reports every probe as false.
class EmptyBackend : public Backend {
public:
    bool Enumerate(std::vector<InterfaceInfo>& out) override {
        out.clear();
        return true;
    }
    std::shared_ptr<Device> Open(const std::string&, const OpenMode&, IoStatus* status) override {
        if (status) {
            *status = IoStatus::Gone;
        }
        return nullptr;
    }
    bool Probe(const std::string&) override { return false; }
};

std::mutex g_backendMutex;
std::shared_ptr<Backend> g_backend;

}  // namespace

bool SimulationRequested() {
    const char* v = std::getenv("KORVANE_HID");
    // Only the exact value "sim" selects simulation.
    return v != nullptr && std::strcmp(v, "sim") == 0;
}

std::shared_ptr<Backend> GetBackend() {
    std::lock_guard<std::mutex> lock(g_backendMutex);
    // The backend is chosen once, on first use, and kept until SetBackend replaces it.
    if (!g_backend) {
        if (SimulationRequested()) {
            core::DebugPrintf(
                "KORVANE_HID=sim but no simulated bus is installed: no HID devices\n");
            g_backend = std::make_shared<EmptyBackend>();
        } else {
            g_backend = MakeHidrawBackend();
        }
    }
    // The shared pointer is returned by copy, so a backend replaced by SetBackend stays alive for
    // any call already using it.
    return g_backend;
}

void SetBackend(std::shared_ptr<Backend> backend) {
    std::lock_guard<std::mutex> lock(g_backendMutex);
    g_backend = std::move(backend);
}

bool Enumerate(std::vector<InterfaceInfo>& out) {
    // Each forwarder fetches the current backend anew on every call.
    return GetBackend()->Enumerate(out);
}

std::shared_ptr<Device> Open(const std::string& path, const OpenMode& mode, IoStatus* status) {
    return GetBackend()->Open(path, mode, status);
}

bool Probe(const std::string& path) {
    return GetBackend()->Probe(path);
}

std::string Instance(const std::string& path) {
    return GetBackend()->Instance(path);
}

std::unique_ptr<ChangeWaiter> WatchChanges() {
    return GetBackend()->WatchChanges();
}

}  // namespace hid
