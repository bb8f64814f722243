/*
 * Wraps one opened HID interface: it lists the paths of present interfaces, opens one by path,
 * builds decode tables from its descriptor, moves reports and decodes them. Open, Reopen and Close
 * are serialised by m_openMutex and all go through Shutdown. Shutdown marks the object closing,
 * sets m_abortEvent to end waits and blocks until every read or write admitted by BeginIo has
 * called EndIo; only then are the handle and per-open data dropped. EndClosing lets I/O in again.
 * FillDeviceInfo builds an OpenData that the public buffer and item pointers look into, and
 * FreeDeviceInfo clears those pointers and moves the data to a short retired list rather than
 * freeing it.
 */
#include "link/HidDevice.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "platform/core/DuiString.h"

// Everything one open owns: each button item's Usages points into an array held by usageLists, and
// m_pPreparsedData points into preparsed, so these pointers stay valid exactly as long as this
// object.
struct CHidDevice::OpenData {
    std::shared_ptr<const hid::PreparsedData> preparsed;
    std::vector<BYTE> report[hid::kReportTypeCount];
    std::vector<HidDataItem> items[hid::kReportTypeCount];
    std::vector<std::unique_ptr<USHORT[]>> usageLists;
    std::vector<hid::ButtonCaps> buttonCaps[hid::kReportTypeCount];
    std::vector<hid::ValueCaps> valueCaps[hid::kReportTypeCount];
};

CHidDevice::CHidDevice() = default;

// Shutdown runs under m_openMutex so no Open or Reopen can overlap it. EndClosing is not called,
// since no I/O may start on a dying object.
CHidDevice::~CHidDevice() {
    {
        std::lock_guard<std::mutex> open(m_openMutex);
        Shutdown();
    }
    FreeDevicePaths();
}

// ---- listing ----

BOOL CHidDevice::FindHidDevicePaths(CHidDevice* device, UINT* count) {
    if (device == nullptr) {
        return FALSE;
    }
    // The old list is dropped first, so a failed listing leaves an empty list and *count at 0.
    device->m_devicePaths.clear();
    device->m_devicePaths.shrink_to_fit();
    device->m_bHavePathList = false;
    device->m_nPathCapacity = 0;
    if (count) {
        *count = 0;
    }
    std::vector<hid::InterfaceInfo> found;
    if (!hid::Enumerate(found)) {
        return FALSE;
    }
    std::vector<std::wstring> paths;
    UINT capacity = kInitialPathCapacity;
    paths.reserve(capacity);
    for (const hid::InterfaceInfo& info : found) {
        // A path that cannot be kept whole could only ever open something else: leave it out.
        if (!IsValidUtf8(info.path)) {
            continue;
        }
        std::wstring wide = Utf8ToWide(info.path);
        // kMaxPath counts the terminator, so a path of 259 characters is kept and one of 260 is
        // left out.
        if (wide.empty() || wide.size() >= kMaxPath) {
            continue;
        }
        // Room doubles when full: the 9th path raises it from 8 to 16, and 20 paths end with 32
        // recorded in m_nPathCapacity.
        if (paths.size() == capacity) {
            capacity *= 2;
            paths.reserve(capacity);
        }
        paths.push_back(std::move(wide));
    }
    device->m_devicePaths = std::move(paths);
    device->m_nPathCapacity = capacity;
    device->m_bHavePathList = true;
    if (count) {
        *count = static_cast<UINT>(device->m_devicePaths.size());
    }
    return TRUE;
}

BOOL CHidDevice::EnumDevices() {
    // Cursor and count are reset before listing, so after a failure GetNextDevicePath returns null
    // at once.
    m_nPathCursor = 0;
    m_nPathCount = 0;
    return FindHidDevicePaths(this, &m_nPathCount);
}

LPCWSTR CHidDevice::GetNextDevicePath() {
    // Both the stored count and the vector size bound the cursor; the returned pointer lives until
    // the list is next rebuilt or freed.
    if (!m_bHavePathList || m_nPathCursor >= m_nPathCount ||
        m_nPathCursor >= m_devicePaths.size()) {
        return nullptr;
    }
    return m_devicePaths[m_nPathCursor++].c_str();
}

void CHidDevice::FreeDevicePaths() {
    m_devicePaths.clear();
    m_devicePaths.shrink_to_fit();
    m_bHavePathList = false;
    m_nPathCapacity = 0;
    m_nPathCount = 0;
    m_nPathCursor = 0;
}

// ---- open and close ----

BOOL CHidDevice::Open(LPCWSTR path, BOOL read, BOOL write, BOOL overlapped, BOOL exclusive) {
    std::lock_guard<std::mutex> open(m_openMutex);
    Shutdown();
    // The access flags are stored before the path is checked, and ReopenLocked uses them again on
    // later reopens.
    m_bReadAccess = read;
    m_bWriteAccess = write;
    m_bOverlapped = overlapped;
    m_bExclusive = exclusive;
    std::size_t len = path != nullptr ? std::wcslen(path) : 0;
    if (path == nullptr || len >= kMaxPath) {
        // Refused rather than cut: a shortened path could name another interface.
        m_szDevicePath[0] = L'\0';
        // Shutdown left the object closing; EndClosing lets I/O in again even though nothing is
        // open.
        EndClosing();
        return FALSE;
    }
    std::wmemcpy(m_szDevicePath, path, len + 1);
    return ReopenLocked();
}

BOOL CHidDevice::Reopen() {
    std::lock_guard<std::mutex> open(m_openMutex);
    return ReopenLocked();
}

BOOL CHidDevice::ReopenLocked() {
    // Shutdown leaves m_closing set for the whole reopen, so no read or write can use the new
    // handle before FillDeviceInfo has built its tables; EndClosing at the end lifts this whatever
    // the outcome.
    Shutdown();
    BOOL result = FALSE;
    if (m_szDevicePath[0] != L'\0') {
        hid::OpenMode mode;
        mode.read = m_bReadAccess != FALSE;
        mode.write = m_bWriteAccess != FALSE;
        mode.exclusive = m_bExclusive != FALSE;
        hid::IoStatus status = hid::IoStatus::Error;
        std::shared_ptr<hid::Device> dev = hid::Open(WideToUtf8(m_szDevicePath), mode, &status);
        if (dev) {
            {
                static std::atomic<std::uint64_t> nextSerial{1};
                std::lock_guard<std::mutex> lock(m_ioMutex);
                m_hDevice = std::move(dev);
                // The counter starts at 1, so 0 never names an open and OpenSerial can use it for
                // closed.
                m_openSerial = nextSerial.fetch_add(1);
            }
            if (FillDeviceInfo()) {
                result = TRUE;
            } else {
                // When the tables cannot be built, the handle is dropped and the serial cleared,
                // so a failed open leaves the object closed.
                FreeDeviceInfo();
                std::lock_guard<std::mutex> lock(m_ioMutex);
                m_hDevice.reset();
                m_openSerial = 0;
            }
        }
    }
    EndClosing();
    return result;
}

void CHidDevice::Close() {
    std::lock_guard<std::mutex> open(m_openMutex);
    Shutdown();
    EndClosing();
}

BOOL CHidDevice::IsOpen() const {
    std::lock_guard<std::mutex> lock(m_ioMutex);
    return m_hDevice != nullptr;
}

void CHidDevice::Shutdown() {
    std::shared_ptr<hid::Device> handle;
    {
        std::unique_lock<std::mutex> lock(m_ioMutex);
        // While m_closing is set, BeginIo admits nothing new, so the in-flight count can only fall
        // while the wait below runs.
        m_closing = true;
        // Every read and write waits on the abort event as well; it stays set until all of
        // them have left, so none can miss it.
        m_abortEvent.Set();
        m_ioDone.wait(lock, [this] { return m_ioInFlight == 0; });
        // The abort event is cleared only after every admitted read and write has left, so the
        // next open starts with it unset.
        m_abortEvent.Reset();
        handle = std::move(m_hDevice);
        m_hDevice.reset();
        m_openSerial = 0;
    }
    FreeDeviceInfo();
    // The last reference of this object to the handle is dropped after m_ioMutex has been
    // released.
    handle.reset();
}

void CHidDevice::EndClosing() {
    std::lock_guard<std::mutex> lock(m_ioMutex);
    m_closing = false;
}

std::shared_ptr<hid::Device> CHidDevice::BeginIo() {
    std::lock_guard<std::mutex> lock(m_ioMutex);
    if (m_closing || !m_hDevice) {
        return nullptr;
    }
    // Every handle returned here must be matched by one EndIo, or Shutdown waits forever.
    ++m_ioInFlight;
    return m_hDevice;
}

void CHidDevice::EndIo() {
    std::lock_guard<std::mutex> lock(m_ioMutex);
    if (--m_ioInFlight == 0) {
        // Reaching zero wakes a Shutdown waiting for in-flight I/O to drain.
        m_ioDone.notify_all();
    }
}

BOOL CHidDevice::FillDeviceInfo() {
    // The handle is copied under m_ioMutex and used outside it.
    std::shared_ptr<hid::Device> dev;
    {
        std::lock_guard<std::mutex> lock(m_ioMutex);
        dev = m_hDevice;
    }
    if (!dev) {
        return FALSE;
    }
    FreeDeviceInfo();
    auto od = std::make_unique<OpenData>();
    od->preparsed = dev->PreparsedPtr();
    if (!od->preparsed) {
        return FALSE;
    }
    const hid::PreparsedData& pp = *od->preparsed;
    // The descriptor comes from the device. Each button item's usage list is as long as all
    // fields of its page together, so the lists grow with the square of the fields: tables beyond
    // these bounds are refused instead of allocated on every open.
    std::vector<ULONG> listLengths[hid::kReportTypeCount];
    std::uint64_t usageEntries = 0;
    std::uint64_t valueItems = 0;
    for (int t = 0; t < hid::kReportTypeCount; ++t) {
        auto type = static_cast<hid::ReportType>(t);
        for (const hid::ButtonCaps& bc : pp.buttonCaps[t]) {
            listLengths[t].push_back(hid::MaxUsageListLength(type, bc.UsagePage, pp));
            usageEntries += listLengths[t].back();
        }
        for (const hid::ValueCaps& vc : pp.valueCaps[t]) {
            std::uint32_t last = vc.IsRange ? vc.UsageMax : vc.UsageMin;
            // Value items are counted per usage: a range 5..8 gives 4 items, and a range whose
            // maximum is below its minimum gives none.
            valueItems += last >= vc.UsageMin ? last - vc.UsageMin + 1u : 0u;
        }
    }
    if (usageEntries > kMaxUsageListEntries || valueItems > kMaxValueItems) {
        return FALSE;
    }
    // The public pointers are set only after the bounds check passes, so a refused descriptor
    // leaves them all null from the earlier FreeDeviceInfo.
    m_pPreparsedData = od->preparsed.get();
    m_attributes = dev->GetAttributes();
    m_caps = dev->GetCaps();

    // Index 0, 1 and 2 stand for input, output and feature throughout; each report buffer is as
    // long as the caps give for its type.
    const std::uint16_t lengths[hid::kReportTypeCount] = {m_caps.InputReportByteLength,
                                                          m_caps.OutputReportByteLength,
                                                          m_caps.FeatureReportByteLength};
    for (int t = 0; t < hid::kReportTypeCount; ++t) {
        od->report[t].assign(lengths[t], 0);
        od->buttonCaps[t] = pp.buttonCaps[t];
        od->valueCaps[t] = pp.valueCaps[t];
        auto& items = od->items[t];
        std::size_t button = 0;
        for (const hid::ButtonCaps& bc : od->buttonCaps[t]) {
            HidDataItem item;
            item.IsButtonData = 1;
            item.UsagePage = bc.UsagePage;
            item.Status = hid::kStatusSuccess;
            item.ReportID = bc.ReportID;
            item.ButtonData.UsageMin = bc.UsageMin;
            item.ButtonData.UsageMax = bc.IsRange ? bc.UsageMax : bc.UsageMin;
            item.ButtonData.MaxUsageLength = listLengths[t][button++];
            std::size_t n = item.ButtonData.MaxUsageLength;
            // An item with a list length of 0 still gets one entry, so Usages is never null for a
            // button item.
            od->usageLists.push_back(std::make_unique<USHORT[]>(n > 0 ? n : 1));
            item.ButtonData.Usages = od->usageLists.back().get();
            items.push_back(item);
        }
        // Each usage of a value range becomes its own item, placed after all button items of the
        // same report type.
        for (const hid::ValueCaps& vc : od->valueCaps[t]) {
            std::uint32_t last = vc.IsRange ? vc.UsageMax : vc.UsageMin;
            for (std::uint32_t u = vc.UsageMin; u <= last; ++u) {
                HidDataItem item;
                item.IsButtonData = 0;
                item.UsagePage = vc.UsagePage;
                item.Status = hid::kStatusSuccess;
                item.ReportID = vc.ReportID;
                item.ValueData.Usage = static_cast<USHORT>(u);
                item.ValueData.Value = 0;
                item.ValueData.ScaledValue = 0;
                items.push_back(item);
            }
        }
    }
    // An empty table is exposed as a null pointer rather than a pointer into an empty vector.
    auto dataOf = [](std::vector<BYTE>& v) { return v.empty() ? nullptr : v.data(); };
    auto itemsOf = [](std::vector<HidDataItem>& v) { return v.empty() ? nullptr : v.data(); };
    m_pInputReport = dataOf(od->report[0]);
    m_pOutputReport = dataOf(od->report[1]);
    m_pFeatureReport = dataOf(od->report[2]);
    m_pInputItems = itemsOf(od->items[0]);
    m_nInputItems = static_cast<ULONG>(od->items[0].size());
    m_pOutputItems = itemsOf(od->items[1]);
    m_nOutputItems = static_cast<ULONG>(od->items[1].size());
    m_pFeatureItems = itemsOf(od->items[2]);
    m_nFeatureItems = static_cast<ULONG>(od->items[2].size());
    m_pInputButtonCaps = od->buttonCaps[0].empty() ? nullptr : od->buttonCaps[0].data();
    m_pInputValueCaps = od->valueCaps[0].empty() ? nullptr : od->valueCaps[0].data();
    m_pOutputButtonCaps = od->buttonCaps[1].empty() ? nullptr : od->buttonCaps[1].data();
    m_pOutputValueCaps = od->valueCaps[1].empty() ? nullptr : od->valueCaps[1].data();
    m_pFeatureButtonCaps = od->buttonCaps[2].empty() ? nullptr : od->buttonCaps[2].data();
    m_pFeatureValueCaps = od->valueCaps[2].empty() ? nullptr : od->valueCaps[2].data();
    // Moved in last: the pointers above were taken from od's vectors, and moving the owning
    // pointer keeps those vectors where they are.
    m_openData = std::move(od);
    return TRUE;
}

void CHidDevice::FreeDeviceInfo() {
    m_pInputReport = m_pOutputReport = m_pFeatureReport = nullptr;
    m_pInputItems = m_pOutputItems = m_pFeatureItems = nullptr;
    m_nInputItems = m_nOutputItems = m_nFeatureItems = 0;
    m_pInputButtonCaps = m_pOutputButtonCaps = m_pFeatureButtonCaps = nullptr;
    m_pInputValueCaps = m_pOutputValueCaps = m_pFeatureValueCaps = nullptr;
    m_pPreparsedData = nullptr;
    if (m_openData) {
        // A notification thread may have taken the buffer or item pointers just before a
        // close and use them after it returns: keep the last sets alive for a while.
        m_retired.push_back(std::move(m_openData));
        // With kRetiredKept 2, a third retired set pushes out the oldest.
        if (m_retired.size() > kRetiredKept) {
            m_retired.pop_front();
        }
    }
}

// ---- I/O ----

BOOL CHidDevice::ReadReport(BYTE* buffer, DWORD length, DWORD* bytesRead, DWORD timeoutMs,
                            DWORD* received, core::Event* interrupt) {
    if (bytesRead) {
        *bytesRead = 0;
    }
    if (received) {
        *received = 0;
    }
    std::shared_ptr<hid::Device> dev = BeginIo();
    if (!dev) {
        return FALSE;
    }
    m_bReadPending = TRUE;
    std::size_t n = 0;
    std::size_t sent = 0;
    // The abort event is passed so Shutdown can end this wait; the interrupt event, when given,
    // can end it too.
    hid::IoStatus s = dev->Read(buffer, length, &n, timeoutMs, &m_abortEvent, &sent, interrupt);
    m_bReadPending = FALSE;
    if (s == hid::IoStatus::Ok) {
        if (bytesRead) {
            *bytesRead = static_cast<DWORD>(n);
        }
        if (received) {
            *received = static_cast<DWORD>(sent);
        }
        // m_readEvent is set only after a successful read; a failed read leaves it as it was.
        m_readEvent.Set();
    }
    EndIo();
    return s == hid::IoStatus::Ok ? TRUE : FALSE;
}

BOOL CHidDevice::InputWaiting() {
    std::shared_ptr<hid::Device> dev = BeginIo();
    if (!dev) {
        return FALSE;
    }
    const bool waiting = dev->InputWaiting();
    EndIo();
    return waiting ? TRUE : FALSE;
}

BOOL CHidDevice::WriteReport(const BYTE* buffer, DWORD length, DWORD* bytesWritten,
                             DWORD timeoutMs) {
    if (bytesWritten) {
        *bytesWritten = 0;
    }
    std::shared_ptr<hid::Device> dev = BeginIo();
    if (!dev) {
        return FALSE;
    }
    m_bWritePending = TRUE;
    std::size_t n = 0;
    hid::IoStatus s = dev->Write(buffer, length, &n, timeoutMs, &m_abortEvent);
    m_bWritePending = FALSE;
    if (s == hid::IoStatus::Ok) {
        if (bytesWritten) {
            *bytesWritten = static_cast<DWORD>(n);
        }
        m_writeEvent.Set();
    }
    EndIo();
    return s == hid::IoStatus::Ok ? TRUE : FALSE;
}

BOOL CHidDevice::SetOutputReport(const BYTE* buffer, DWORD length) {
    std::shared_ptr<hid::Device> dev = BeginIo();
    if (!dev) {
        return FALSE;
    }
    // Unlike WriteReport, this takes no time-out or abort event, so Shutdown can only wait for it
    // to return.
    hid::IoStatus s = dev->SetOutputReport(buffer, length);
    EndIo();
    return s == hid::IoStatus::Ok ? TRUE : FALSE;
}

BOOL CHidDevice::UnpackReport(const BYTE* report, USHORT reportLength, HIDP_REPORT_TYPE type,
                              HidDataItem* items, ULONG itemCount, PHIDP_PREPARSED_DATA preparsed) {
    if (report == nullptr || reportLength == 0 || preparsed == nullptr ||
        (items == nullptr && itemCount > 0)) {
        return FALSE;
    }
    // The first byte is taken as the report id; items of other ids are left untouched, including
    // their IsDataSet.
    const ULONG reportId = report[0];
    for (ULONG i = 0; i < itemCount; ++i) {
        HidDataItem& item = items[i];
        if (item.ReportID != reportId) {
            continue;
        }
        if (item.IsButtonData) {
            ULONG max = item.ButtonData.MaxUsageLength;
            USHORT* list = item.ButtonData.Usages;
            std::uint32_t n = list != nullptr ? max : 0;
            item.Status =
                hid::GetUsages(type, item.UsagePage, list, &n, *preparsed, report, reportLength);
            if (list != nullptr) {
                // Only the usages of this item's own range count, in the order found.
                ULONG kept = 0;
                // Usages outside the item's range are dropped and the rest moved to the front:
                // with range 1..8 and a list of 3, 12, 5, the list becomes 3, 5, then zeros.
                for (std::uint32_t k = 0; k < n && k < max; ++k) {
                    USHORT u = list[k];
                    if (u >= item.ButtonData.UsageMin && u <= item.ButtonData.UsageMax) {
                        list[kept++] = u;
                    }
                }
                for (ULONG k = kept; k < max; ++k) {
                    list[k] = 0;
                }
            }
        } else {
            std::uint32_t value = 0;
            item.Status = hid::GetUsageValue(type, item.UsagePage, item.ValueData.Usage, &value,
                                             *preparsed, report, reportLength);
            if (item.Status != hid::kStatusSuccess) {
                // A value item that cannot be read ends the decode at once with false, so later
                // items of the report keep their earlier state.
                return FALSE;
            }
            item.ValueData.Value = value;
            std::int32_t scaled = 0;
            item.Status = hid::GetScaledUsageValue(type, item.UsagePage, item.ValueData.Usage,
                                                   &scaled, *preparsed, report, reportLength);
            if (item.Status == hid::kStatusSuccess) {
                // When only scaling fails, the previous ScaledValue stays and Status holds the
                // scaling failure.
                item.ValueData.ScaledValue = scaled;
            }
        }
        // Button items are marked set even when GetUsages reported a failure in Status.
        item.IsDataSet = 1;
    }
    return TRUE;
}
