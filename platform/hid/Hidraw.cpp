// The hidraw backend: nodes listed through libudev, identified through sysfs (report descriptor,
// USB interface number, vendor and product ids, bcdDevice), read by one pump thread per open
// node that hands each report to the collection owning its report id.
#include "platform/hid/Hidraw.h"

#include <fcntl.h>
#include <libudev.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "platform/core/Debug.h"
#include "platform/hid/WaitDeadline.h"

namespace hid {

namespace {

// A report_descriptor file longer than this makes ReadSmallFile fail, so ReadHidrawNodeInfo
// refuses the node rather than parsing a cut descriptor.
constexpr std::size_t kMaxDescriptorBytes = 4096;  // HID_MAX_DESCRIPTOR_SIZE
// Sizes the pump's read buffer; one read of the node hands one report to Deliver, at most this
// many bytes.
constexpr std::size_t kMaxReportBytes = 4096 + 1;

// Reads a whole file into out, retrying reads broken by a signal. A file longer than limit counts
// as a failure, not a truncation: with limit 64, a 70-byte file comes back in the first 1024-byte
// read, out.size() is 70 > 64, and the result is false. out is cleared only once the open
// succeeds; on a later failure it holds what was read so far.
bool ReadSmallFile(const std::string& path, std::string& out, std::size_t limit) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    out.clear();
    char buf[1024];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            ::close(fd);
            return false;
        }
        if (n == 0) {
            break;
        }
        out.append(buf, static_cast<std::size_t>(n));
        if (out.size() > limit) {
            ::close(fd);
            return false;
        }
    }
    ::close(fd);
    return true;
}

// Parses a sysfs attribute as hexadecimal. strtoul skips leading blanks and stops at the trailing
// newline, so "0046\n" gives 0x46. It fails when no digit was read, on a range error or above 32
// bits, and leaves *value untouched then.
bool ReadHexAttr(const std::string& path, std::uint32_t* value) {
    std::string s;
    if (!ReadSmallFile(path, s, 64)) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    unsigned long v = std::strtoul(s.c_str(), &end, 16);
    if (end == s.c_str() || errno != 0 || v > 0xFFFFFFFFul) {
        return false;
    }
    *value = static_cast<std::uint32_t>(v);
    return true;
}

// Drops the last path component: "/sys/a/b" gives "/sys/a"; a path with no slash, or only a
// leading one like "/x", gives "/".
std::string Parent(const std::string& dir) {
    std::size_t slash = dir.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : dir.substr(0, slash);
}

// Accepts "hidraw" followed by 1 to 10 decimal digits ("hidraw5" yes, "hidraw" and "hidraw5a" no).
// Since nothing but digits may follow, a name that passes contains no '/' or '.' and a path built
// from it stays inside the directory it is joined to.
bool IsHidrawName(const std::string& name) {
    if (name.size() <= 6 || name.compare(0, 6, "hidraw") != 0 || name.size() > 16) {
        return false;
    }
    for (std::size_t i = 6; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') {
            return false;
        }
    }
    return true;
}

}  // namespace

// Identifies one node from sysfs: it resolves the device link to the HID device folder, takes ids
// from uevent, then lets the USB device's own attributes override them when the parent is a USB
// interface. It fails only on a bad name, a link that does not resolve, or a descriptor that
// cannot be read or parsed; missing ids simply stay zero.
bool ReadHidrawNodeInfo(const std::string& sysRoot, const std::string& name, HidrawNodeInfo& out) {
    if (!IsHidrawName(name)) {
        return false;
    }
    std::string link = sysRoot + "/class/hidraw/" + name + "/device";
    char resolved[PATH_MAX];
    if (::realpath(link.c_str(), resolved) == nullptr) {
        return false;
    }
    // out is reset only after realpath succeeded, so fields found nowhere below keep
    // HidrawNodeInfo's defaults.
    out = HidrawNodeInfo{};
    out.name = name;
    out.hidDir = resolved;

    // HID_ID=<bus>:<vendor>:<product>, all hexadecimal.
    std::string uevent;
    // A missing or unreadable uevent is not an error; the ids may still come from the USB
    // attributes below.
    if (ReadSmallFile(out.hidDir + "/uevent", uevent, 8192)) {
        std::istringstream lines(uevent);
        std::string line;
        while (std::getline(lines, line)) {
            if (line.compare(0, 7, "HID_ID=") == 0) {
                unsigned bus = 0, vid = 0, pid = 0;
                // Only vendor and product are kept; a line that does not yield all three fields
                // leaves the ids as they were.
                if (std::sscanf(line.c_str() + 7, "%x:%x:%x", &bus, &vid, &pid) == 3) {
                    out.attributes.VendorID = static_cast<std::uint16_t>(vid);
                    out.attributes.ProductID = static_cast<std::uint16_t>(pid);
                }
            }
        }
    }
    // A USB device: the interface folder holds the HID device, the device folder the interface.
    std::string iface = Parent(out.hidDir);
    // bInterfaceNumber exists only in a USB interface folder, so its absence is what leaves
    // interfaceNumber at its default for devices that are not USB.
    std::uint32_t number = 0;
    if (ReadHexAttr(iface + "/bInterfaceNumber", &number)) {
        // The value is read as hexadecimal ("01" gives 1) and masked to one byte, the range the
        // path's "&mi_%02x" marker writes.
        out.interfaceNumber = static_cast<int>(number & 0xFF);
        std::string usb = Parent(iface);
        std::uint32_t v = 0;
        // When these read, the USB attributes win over HID_ID.
        if (ReadHexAttr(usb + "/idVendor", &v)) {
            out.attributes.VendorID = static_cast<std::uint16_t>(v);
        }
        if (ReadHexAttr(usb + "/idProduct", &v)) {
            out.attributes.ProductID = static_cast<std::uint16_t>(v);
        }
        if (ReadHexAttr(usb + "/bcdDevice", &v)) {
            out.attributes.VersionNumber = static_cast<std::uint16_t>(v);
        }
    }
    std::string descriptor;
    if (!ReadSmallFile(out.hidDir + "/report_descriptor", descriptor, kMaxDescriptorBytes)) {
        return false;
    }
    auto parsed = std::make_shared<ReportDescriptor>();
    std::string why;
    // A descriptor the parser refuses makes the node invisible: Enumerate skips it and Resolve
    // fails for its paths.
    if (!ParseReportDescriptor(reinterpret_cast<const std::uint8_t*>(descriptor.data()),
                               descriptor.size(), *parsed, &why)) {
        core::OutputDebugString("hidraw: " + name + ": report descriptor refused: " + why + "\n");
        return false;
    }
    out.descriptor = std::move(parsed);
    return true;
}

namespace {

// A hidraw node held open by fd_ for reads and feature gets. writeFd_ is fd_ when the node was
// opened for writing, otherwise -1 until EnsureWriteAccess opens a second read-write descriptor.
// The pump thread starts on the first StartInput and lives until destruction.
class HidrawNode : public Node {
public:
    HidrawNode(const HidrawNodeInfo& info, std::string devPath, int fd, bool writable)
        : Node(devPath, info.attributes, info.interfaceNumber, info.descriptor),
          hidDir_(info.hidDir),
          devPath_(std::move(devPath)),
          fd_(fd),
          writeFd_(writable ? fd : -1) {}

    // stop_ ends the pump's wait, and the join comes before any close so the pump never polls or
    // reads a closed descriptor. writeFd_ is closed separately only when it is a second
    // descriptor, so fd_ is not closed twice.
    ~HidrawNode() override {
        stop_.Set();
        if (pump_.joinable()) {
            pump_.join();
        }
        if (writeFd_ >= 0 && writeFd_ != fd_) {
            ::close(writeFd_);
        }
        ::close(fd_);
    }

    const std::string& HidDir() const { return hidDir_; }

    // pumpMutex_ makes concurrent first reads start one thread only; later calls find it joinable
    // and do nothing.
    void StartInput() override {
        std::lock_guard<std::mutex> lock(pumpMutex_);
        if (!pump_.joinable()) {
            pump_ = std::thread([this] { Pump(); });
        }
    }

    // Opens a second, read-write descriptor for a node first opened read-only; fd_ keeps serving
    // reads. Failure (for instance no write permission) returns false and leaves writeFd_ at -1,
    // so writes keep failing with Denied.
    bool EnsureWriteAccess() override {
        std::lock_guard<std::mutex> lock(pumpMutex_);
        if (writeFd_ >= 0) {
            return true;
        }
        int fd = ::open(devPath_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        writeFd_ = fd;
        return true;
    }

    // Writes one report without blocking: on a full queue it waits for POLLOUT, the abort event or
    // the deadline, then tries again. One deadline spans all retries: with timeoutMs 100 and a
    // queue that stays full, the wait gets what is left of 100 ms and Left fails after that,
    // giving Timeout.
    IoStatus WriteOutput(const std::uint8_t* report, std::size_t length, DWORD timeoutMs,
                         core::Event* abort) override {
        int fd = WriteFd();
        if (fd < 0) {
            return IoStatus::Denied;
        }
        // Fixed before the loop so each retry waits only for the time remaining, not for timeoutMs
        // again.
        const WaitDeadline deadline(timeoutMs);
        for (;;) {
            ssize_t n = ::write(fd, report, length);
            if (n == static_cast<ssize_t>(length)) {
                return IoStatus::Ok;
            }
            if (n >= 0) {
                return IoStatus::Error;  // a report goes whole or not at all
            }
            if (errno == EINTR) {
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                return ErrnoStatus(errno);
            }
            // Left fills wait with the remaining milliseconds and returns false once the deadline
            // has passed.
            DWORD wait = INFINITE;
            if (!deadline.Left(wait)) {
                return IoStatus::Timeout;
            }
            // With no abort event the count is 0 and only the descriptor is watched.
            core::Event* events[1] = {abort};
            int r = core::WaitFdOrEvents(fd, POLLOUT, events, abort ? 1 : 0, wait);
            if (r == 0 && abort != nullptr) {
                abort->Set();  // WaitFdOrEvents consumed it; the caller's abort stays set
                return IoStatus::Aborted;
            }
            if (r == core::kWaitTimeout) {
                return IoStatus::Timeout;
            }
            if (r == core::kWaitFailed) {
                return IoStatus::Error;
            }
        }
    }

    // Sends the report over the control channel through the write descriptor. The ioctl takes a
    // writable buffer, hence the copy of the caller's const bytes.
    IoStatus SetOutputReport(const std::uint8_t* report, std::size_t length) override {
        int fd = WriteFd();
        if (fd < 0) {
            return IoStatus::Denied;
        }
        std::vector<std::uint8_t> buf(report, report + length);
        if (::ioctl(fd, HIDIOCSOUTPUT(length), buf.data()) >= 0) {
            return IoStatus::Ok;
        }
        // Only the errors that mean the request is unknown fall back; any other error is mapped
        // and returned.
        if (errno != ENOTTY && errno != EINVAL && errno != ENOSYS) {
            return ErrnoStatus(errno);
        }
        // Kernels before 5.11 know no output-report request: send it as a plain write.
        return WriteOutput(report, length, 1000, nullptr);
    }

    // Needs write access like the other sends; without a write descriptor the result is Denied.
    IoStatus SetFeature(const std::uint8_t* report, std::size_t length) override {
        int fd = WriteFd();
        if (fd < 0) {
            return IoStatus::Denied;
        }
        std::vector<std::uint8_t> buf(report, report + length);
        // The ioctl length is the report length including its leading id byte.
        return ::ioctl(fd, HIDIOCSFEATURE(length), buf.data()) >= 0 ? IoStatus::Ok
                                                                    : ErrnoStatus(errno);
    }

    // Uses the read descriptor, so feature reports can be fetched by an interface opened without
    // write access. The caller puts the report id in byte 0, and the device's answer overwrites
    // the buffer.
    IoStatus GetFeature(std::uint8_t* report, std::size_t length) override {
        return ::ioctl(fd_, HIDIOCGFEATURE(length), report) >= 0 ? IoStatus::Ok
                                                                 : ErrnoStatus(errno);
    }

private:
    // Read under the lock because EnsureWriteAccess may set writeFd_ from another thread.
    int WriteFd() {
        std::lock_guard<std::mutex> lock(pumpMutex_);
        return writeFd_;
    }

    // Errors meaning the device is gone also mark the node gone, so every open interface of it
    // fails with Gone from then on, not just this call.
    IoStatus ErrnoStatus(int e) {
        if (e == ENODEV || e == ENXIO || e == ESHUTDOWN) {
            MarkGone();
            return IoStatus::Gone;
        }
        if (e == EACCES || e == EPERM || e == EBADF) {
            return IoStatus::Denied;
        }
        return IoStatus::Error;
    }

    // Runs on the pump thread: waits for input or stop, reads one report per wakeup and hands it
    // to Deliver, which routes it to the collections by report id. A stop (event index 0) or a
    // failed wait ends the pump without marking the node gone; end of file or a read error marks
    // it gone.
    void Pump() {
        std::vector<std::uint8_t> buf(kMaxReportBytes);
        core::Event* events[1] = {&stop_};
        for (;;) {
            int r = core::WaitFdOrEvents(fd_, POLLIN, events, 1, INFINITE);
            if (r == 0 || r == core::kWaitFailed) {
                return;
            }
            // Any result other than readiness goes back to waiting.
            if (r != core::kFdReady) {
                continue;
            }
            ssize_t n = ::read(fd_, buf.data(), buf.size());
            if (n > 0) {
                Deliver(buf.data(), static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
                continue;
            }
            // End of file or an error: the device is gone.
            MarkGone();
            return;
        }
    }

    // The HID device folder this node was opened for; Open compares it to refuse reusing a node
    // after a replug under the same name.
    std::string hidDir_;
    std::string devPath_;
    int fd_;
    // Guards writeFd_ and the creation of pump_.
    std::mutex pumpMutex_;
    int writeFd_;
    core::Event stop_{true};
    std::thread pump_;
};

// Wakes on the udev events of hidraw nodes, sent once udev's rules have run (so a node that
// arrives already carries the access it will have). Where no udev daemon runs nothing arrives,
// and the watch's time-out does the looking.
class UdevChangeWaiter : public ChangeWaiter {
public:
    // Returns null when any step of the setup fails, after releasing what was already made, so the
    // watch falls back to its timer.
    static std::unique_ptr<UdevChangeWaiter> Create() {
        udev* u = udev_new();
        if (u == nullptr) {
            return nullptr;
        }
        udev_monitor* m = udev_monitor_new_from_netlink(u, "udev");
        if (m == nullptr ||
            udev_monitor_filter_add_match_subsystem_devtype(m, "hidraw", nullptr) < 0 ||
            udev_monitor_enable_receiving(m) < 0 || udev_monitor_get_fd(m) < 0) {
            if (m != nullptr) {
                udev_monitor_unref(m);
            }
            udev_unref(u);
            return nullptr;
        }
        return std::unique_ptr<UdevChangeWaiter>(new UdevChangeWaiter(u, m));
    }
    ~UdevChangeWaiter() override {
        udev_monitor_unref(monitor_);
        udev_unref(udev_);
    }
    UdevChangeWaiter(const UdevChangeWaiter&) = delete;
    UdevChangeWaiter& operator=(const UdevChangeWaiter&) = delete;

    // Returns kStopped when stop is the event that ended the wait, kTimeout on timeout and
    // kChanged after draining the monitor.
    Woken Wait(core::Event& stop, DWORD timeoutMs) override {
        core::Event* events[] = {&stop};
        const int r =
            core::WaitFdOrEvents(udev_monitor_get_fd(monitor_), POLLIN, events, 1, timeoutMs);
        if (r == 0) {
            return Woken::kStopped;
        }
        // On a failed wait this sleeps on stop alone for the full time-out, so a broken monitor
        // cannot make the watch spin.
        if (r == core::kWaitFailed) {
            // The monitor cannot be waited on: the time-out still paces the watch.
            return stop.Wait(timeoutMs) ? Woken::kStopped : Woken::kTimeout;
        }
        if (r != core::kFdReady) {
            return Woken::kTimeout;
        }
        // Every event queued so far is spent: one look sees them all.
        while (udev_device* d = udev_monitor_receive_device(monitor_)) {
            udev_device_unref(d);
        }
        // stop is checked after draining, so a change that arrives together with stop reads as
        // stop.
        return stop.IsSet() ? Woken::kStopped : Woken::kChanged;
    }

private:
    UdevChangeWaiter(udev* u, udev_monitor* m) : udev_(u), monitor_(m) {}
    udev* udev_;
    udev_monitor* monitor_;
};

// Lists hidraw nodes and opens their collections. cache_ keeps node information between
// enumerations while a node's device link is unchanged; nodes_ lets several opens of one node
// share a single HidrawNode through weak references, so a node closes once its last Device is
// gone.
class HidrawBackend : public Backend {
public:
    HidrawBackend(std::string sysRoot, std::string devRoot, bool useUdev)
        : sysRoot_(std::move(sysRoot)), devRoot_(std::move(devRoot)), useUdev_(useUdev) {}

    // Emits one interface per top-level collection of each usable node. A node with three
    // collections gives paths ending "&col01", "&col02" and "&col03"; a node with one gives a path
    // with no "&col" marker.
    bool Enumerate(std::vector<InterfaceInfo>& out) override {
        out.clear();
        std::vector<std::string> names;
        if (!ListNodes(names)) {
            return false;
        }
        // mutex_ is held across Lookup, which reads and writes cache_ unguarded.
        std::lock_guard<std::mutex> lock(mutex_);
        std::map<std::string, Cached> seen;
        for (const std::string& name : names) {
            HidrawNodeInfo info;
            if (!Lookup(name, info)) {
                continue;  // vanished meanwhile, or a descriptor we cannot use
            }
            std::string node = devRoot_ + "/" + name;
            const auto& cols = info.descriptor->collections;
            for (std::size_t c = 0; c < cols.size(); ++c) {
                InterfaceInfo ii;
                int col = cols.size() > 1 ? static_cast<int>(c) + 1 : 0;
                ii.path = MakePath(info.attributes.VendorID, info.attributes.ProductID,
                                   info.interfaceNumber, col, node);
                ii.attributes = info.attributes;
                ii.interfaceNumber = info.interfaceNumber;
                ii.collection = col;
                ii.usagePage = cols[c]->usagePage;
                ii.usage = cols[c]->usage;
                out.push_back(std::move(ii));
            }
            // Lookup has just stored or confirmed this entry, so the copy carries real data into
            // the new map.
            seen[name] = cache_[name];
        }
        cache_ = std::move(seen);  // forget the devices that went away
        return true;
    }

    // Resolve first checks that the path still names the device it was made for. A live node under
    // the same device path is shared unless it is marked gone or now sits on another HID device
    // folder; otherwise the node is opened afresh, read-only unless write access is asked for.
    std::shared_ptr<Device> Open(const std::string& path, const OpenMode& mode,
                                 IoStatus* status) override {
        auto fail = [&](IoStatus s) -> std::shared_ptr<Device> {
            if (status) {
                *status = s;
            }
            return nullptr;
        };
        HidrawNodeInfo info;
        int index = Resolve(path, info);
        if (index < 0) {
            return fail(IoStatus::Gone);
        }
        std::string devPath = devRoot_ + "/" + info.name;
        std::shared_ptr<HidrawNode> node;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = nodes_.find(devPath);
            if (it != nodes_.end()) {
                node = it->second.lock();
                if (node && (node->IsGone() || node->HidDir() != info.hidDir)) {
                    node.reset();  // a handle of a device that went away; the new one is other
                }
            }
            if (!node) {
                int flags = O_NONBLOCK | O_CLOEXEC | (mode.write ? O_RDWR : O_RDONLY);
                int fd = ::open(devPath.c_str(), flags);
                if (fd < 0) {
                    int e = errno;
                    // Permission errors give Denied; any other failure to open is taken as the
                    // node being gone.
                    return fail(e == EACCES || e == EPERM ? IoStatus::Denied : IoStatus::Gone);
                }
                // The node must be the character device we identified, not whatever sits there.
                struct stat st {};
                if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
                    // Only a tree built by MakeHidrawBackendAt accepts a node that is not a
                    // character device.
                    if (!allowNonDeviceNodes_) {
                        ::close(fd);
                        return fail(IoStatus::Gone);
                    }
                }
                // The node takes ownership of fd and closes it in its destructor; nodes_ holds
                // only a weak reference.
                node = std::make_shared<HidrawNode>(info, devPath, fd, mode.write);
                nodes_[devPath] = node;
            }
        }
        return node->OpenCollection(static_cast<std::size_t>(index), mode, status);
    }

    // Checks the sysfs identity through Resolve, then that the /dev node exists; stat needs no
    // open rights to the device.
    bool Probe(const std::string& path) override {
        HidrawNodeInfo info;
        if (Resolve(path, info) < 0) {
            return false;
        }
        struct stat st {};
        return ::stat((devRoot_ + "/" + info.name).c_str(), &st) == 0;
    }

    // A replugged device may come back under the same node name (the kernel hands out the lowest
    // free minor), but its HID device folder carries a number the kernel never reuses.
    std::string Instance(const std::string& path) override {
        // The instance name is the resolved HID device folder, which differs after a replug even
        // when the node name is reused.
        HidrawNodeInfo info;
        if (Resolve(path, info) < 0) {
            return std::string();
        }
        struct stat st {};
        if (::stat((devRoot_ + "/" + info.name).c_str(), &st) != 0) {
            return std::string();
        }
        return info.hidDir;
    }

    // A tree of files given in place of the system's has no udev events: looked at on a timer.
    std::unique_ptr<ChangeWaiter> WatchChanges() override {
        // Create can still return null when udev cannot be set up, and the watch then uses its
        // timer too.
        if (!useUdev_) {
            return nullptr;
        }
        return UdevChangeWaiter::Create();
    }

    // Only MakeHidrawBackendAt calls this, before the backend is handed out.
    void AllowNonDeviceNodes() { allowNonDeviceNodes_ = true; }

private:
    // Without udev, names come from the class/hidraw directory, sorted so that Enumerate's order
    // is stable; a missing directory is an empty list, any other failure to open it is a failed
    // listing. With udev, the name is the last component of each syspath, kept in udev's order.
    bool ListNodes(std::vector<std::string>& names) {
        if (!useUdev_) {
            std::string dir = sysRoot_ + "/class/hidraw";
            std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.c_str()), ::closedir);
            if (!d) {
                return errno == ENOENT;  // no hidraw support loaded: nothing present
            }
            while (dirent* e = ::readdir(d.get())) {
                if (IsHidrawName(e->d_name)) {
                    names.emplace_back(e->d_name);
                }
            }
            std::sort(names.begin(), names.end());
            return true;
        }
        udev* u = udev_new();
        if (u == nullptr) {
            return false;
        }
        udev_enumerate* en = udev_enumerate_new(u);
        bool ok = en != nullptr && udev_enumerate_add_match_subsystem(en, "hidraw") >= 0 &&
                  udev_enumerate_scan_devices(en) >= 0;
        if (ok) {
            udev_list_entry* entry = nullptr;
            udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(en)) {
                const char* syspath = udev_list_entry_get_name(entry);
                std::string s = syspath ? syspath : "";
                std::size_t slash = s.find_last_of('/');
                std::string name = slash == std::string::npos ? s : s.substr(slash + 1);
                if (IsHidrawName(name)) {
                    names.push_back(name);
                }
            }
        }
        if (en) {
            udev_enumerate_unref(en);
        }
        udev_unref(u);
        return ok;
    }

    // Node information, from the cache while the same HID device sits behind the name. The
    // device link's text names the HID device folder, whose name carries a number the kernel
    // never reuses, so an unchanged link means an unchanged device.
    bool Lookup(const std::string& name, HidrawNodeInfo& info) {
        // Callers must hold mutex_. readlink does not terminate the text, so only the n bytes it
        // returned are used, and the cache hit compares that raw text, not a resolved path.
        std::string link = sysRoot_ + "/class/hidraw/" + name + "/device";
        char target[PATH_MAX];
        ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0) {
            return false;
        }
        std::string text(target, static_cast<std::size_t>(n));
        auto it = cache_.find(name);
        if (it != cache_.end() && it->second.link == text) {
            info = it->second.info;
            return true;
        }
        if (!ReadHidrawNodeInfo(sysRoot_, name, info)) {
            // Dropping the entry makes the next call read sysfs again instead of trusting stale
            // information.
            cache_.erase(name);
            return false;
        }
        cache_[name] = Cached{text, info};
        return true;
    }

    // The collection index a path names, after checking that the node behind it is still the
    // device the path was made for; -1 otherwise. Only nodes of the device folder are accepted.
    int Resolve(const std::string& path, HidrawNodeInfo& info) {
        // For "hid#vid_3738&pid_00ba&mi_01&col04#/dev/hidraw5" with devRoot "/dev", the name is
        // "hidraw5"; sysfs must report vendor 0x3738, product 0x00ba and interface 1, and a
        // descriptor with at least four collections gives index 3.
        PathParts parts = ParsePath(path);
        std::string prefix = devRoot_ + "/";
        if (parts.node.compare(0, prefix.size(), prefix) != 0) {
            return -1;
        }
        std::string name = parts.node.substr(prefix.size());
        if (!IsHidrawName(name)) {
            return -1;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!Lookup(name, info)) {
                return -1;
            }
        }
        if (!parts.hasVid || !parts.hasPid || parts.vid != info.attributes.VendorID ||
            parts.pid != info.attributes.ProductID) {
            return -1;
        }
        // A USB interface requires a matching "&mi_" marker; a device that is not USB must have
        // none.
        if (info.interfaceNumber >= 0 &&
            (!parts.hasMi || parts.mi != static_cast<std::uint16_t>(info.interfaceNumber))) {
            return -1;
        }
        if (info.interfaceNumber < 0 && parts.hasMi) {
            return -1;
        }
        std::size_t count = info.descriptor->collections.size();
        // A single collection is only named without "&col"; with several, the marker must lie
        // between 1 and the count.
        if (count == 1) {
            return parts.hasCol ? -1 : 0;
        }
        if (!parts.hasCol || parts.col == 0 || parts.col > count) {
            return -1;
        }
        return parts.col - 1;
    }

    std::string sysRoot_;
    std::string devRoot_;
    bool useUdev_;
    bool allowNonDeviceNodes_ = false;
    // Guards cache_ and nodes_.
    std::mutex mutex_;
    struct Cached {
        std::string link;  // text of the node's device link when it was read
        HidrawNodeInfo info;
    };
    std::map<std::string, Cached> cache_;  // by node name
    // Keyed by /dev path; expired entries are replaced when that path is opened again.
    std::map<std::string, std::weak_ptr<HidrawNode>> nodes_;
};

}  // namespace

// The live system: sysfs and /dev at their usual places, listed and watched through udev.
std::shared_ptr<Backend> MakeHidrawBackend() {
    return std::make_shared<HidrawBackend>("/sys", "/dev", true);
}

// A tree of files given in place of the system's: listed from directories, watched on a timer, and
// its nodes may be plain files.
std::shared_ptr<Backend> MakeHidrawBackendAt(const std::string& sysRoot,
                                             const std::string& devRoot) {
    auto b = std::make_shared<HidrawBackend>(sysRoot, devRoot, false);
    b->AllowNonDeviceNodes();
    return b;
}

}  // namespace hid
