// One open HID interface (one top-level collection) and the listing of the present interfaces.
// Everything that talks to hardware goes through it: the command channel, the notification
// threads and the device-watch thread.
//
// Reads and writes wait up to a time-out (INFINITE allowed) and end early when the object is
// closed, reopened or destroyed from another thread. Close and Reopen wait until a read or write
// in progress on another thread has left before the per-open data (buffers, items, handle) goes,
// so a blocked reader never touches freed memory. The buffers and items of an earlier open stay
// allocated for a while after a close, since a reader may have taken their addresses just before.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/Event.h"
#include "platform/core/Types.h"
#include "platform/hid/Hid.h"
#include "platform/hid/ReportDescriptor.h"

using HIDP_CAPS = hid::Caps;
using HIDD_ATTRIBUTES = hid::Attributes;
using HIDP_BUTTON_CAPS = hid::ButtonCaps;
using HIDP_VALUE_CAPS = hid::ValueCaps;
using HIDP_REPORT_TYPE = hid::ReportType;
using PHIDP_PREPARSED_DATA = const hid::PreparsedData*;

inline constexpr HIDP_REPORT_TYPE HidP_Input = hid::ReportType::Input;
inline constexpr HIDP_REPORT_TYPE HidP_Output = hid::ReportType::Output;
inline constexpr HIDP_REPORT_TYPE HidP_Feature = hid::ReportType::Feature;

// One button set or one value of one report type, with the decoded state of the last report.
struct HidDataItem {
    BYTE IsButtonData = 0;
    USHORT UsagePage = 0;
    ULONG Status = 0;
    ULONG ReportID = 0;
    BYTE IsDataSet = 0;
    union {
        struct {
            ULONG UsageMin;
            ULONG UsageMax;
            ULONG MaxUsageLength;
            USHORT* Usages;  // MaxUsageLength entries, owned by the CHidDevice
        } ButtonData;
        struct {
            USHORT Usage;
            ULONG Value;
            LONG ScaledValue;
        } ValueData;
    };
    HidDataItem() : ButtonData{0, 0, 0, nullptr} {}
};

class CHidDevice {
public:
    // Longest path kept, in characters including the terminator; longer paths are refused.
    static constexpr std::size_t kMaxPath = 260;
    static constexpr UINT kInitialPathCapacity = 8;
    // Bounds of the decode tables one open may build from a device's report descriptor.
    static constexpr std::uint64_t kMaxUsageListEntries = 1u << 20;
    static constexpr std::uint64_t kMaxValueItems = 1u << 18;

    CHidDevice();
    ~CHidDevice();
    CHidDevice(const CHidDevice&) = delete;
    CHidDevice& operator=(const CHidDevice&) = delete;

    // ---- listing ----
    // Fills device's path list with the paths of all present interfaces; the list starts with
    // room for 8 and doubles when full. False when listing failed (the list is then empty).
    static BOOL FindHidDevicePaths(CHidDevice* device, UINT* count);
    BOOL EnumDevices();
    // The next path of the list (owned by the list), or null after the last one / without list.
    LPCWSTR GetNextDevicePath();
    void FreeDevicePaths();

    // ---- open and close ----
    BOOL Open(LPCWSTR path, BOOL read, BOOL write, BOOL overlapped, BOOL exclusive);
    BOOL Reopen();
    void Close();
    BOOL IsOpen() const;
    // Reads the per-open data of the open interface. False without one, or when its descriptor
    // asks for more than kMaxUsageListEntries usage list entries or kMaxValueItems value items.
    BOOL FillDeviceInfo();
    void FreeDeviceInfo();

    // ---- I/O ----
    // One input report of up to length bytes (the input report length is needed). False on
    // time-out, abort (Close/Reopen/destruction from another thread), removal or error. A short
    // report is padded with zeros; *received, when given, tells how many bytes the device sent.
    // The interrupt event, when given and set, ends the wait early (false), unless a report is
    // already there.
    BOOL ReadReport(BYTE* buffer, DWORD length, DWORD* bytesRead, DWORD timeoutMs,
                    DWORD* received = nullptr, core::Event* interrupt = nullptr);
    // Whether an input report is waiting: a read that would not wait need not be made otherwise.
    BOOL InputWaiting();
    // One output report (report id first).
    BOOL WriteReport(const BYTE* buffer, DWORD length, DWORD* bytesWritten, DWORD timeoutMs);
    // One output report over the control channel (what the headset's light frames use).
    BOOL SetOutputReport(const BYTE* buffer, DWORD length);
    // Tells the opens apart: a number of its own for each open (unique in the process), 0 while
    // closed. Reports that came for an earlier open are never read through a later one.
    std::uint64_t OpenSerial() const { return m_openSerial.load(); }

    // Decodes one received report into the items whose report id is the report's first byte.
    static BOOL UnpackReport(const BYTE* report, USHORT reportLength, HIDP_REPORT_TYPE type,
                             HidDataItem* items, ULONG itemCount, PHIDP_PREPARSED_DATA preparsed);

    // ---- state (read by the command channel, the device objects and the watch thread) ----
    std::vector<std::wstring> m_devicePaths;  // the path list
    UINT m_nPathCapacity = 0;                 // room of the list (8, 16, 32, ...); 0 without
    bool m_bHavePathList = false;
    UINT m_nPathCount = 0;
    UINT m_nPathCursor = 0;

    BOOL m_bReadAccess = FALSE;
    BOOL m_bWriteAccess = FALSE;
    BOOL m_bOverlapped = FALSE;
    BOOL m_bExclusive = FALSE;

    std::shared_ptr<hid::Device> m_hDevice;  // the handle; null while closed
    wchar_t m_szDevicePath[kMaxPath] = {};

    PHIDP_PREPARSED_DATA m_pPreparsedData = nullptr;
    HIDP_CAPS m_caps{};
    HIDD_ATTRIBUTES m_attributes{};

    BYTE* m_pInputReport = nullptr;
    BYTE* m_pOutputReport = nullptr;
    BYTE* m_pFeatureReport = nullptr;
    HidDataItem* m_pInputItems = nullptr;
    ULONG m_nInputItems = 0;
    HidDataItem* m_pOutputItems = nullptr;
    ULONG m_nOutputItems = 0;
    HidDataItem* m_pFeatureItems = nullptr;
    ULONG m_nFeatureItems = 0;
    HIDP_BUTTON_CAPS* m_pInputButtonCaps = nullptr;
    HIDP_VALUE_CAPS* m_pInputValueCaps = nullptr;
    HIDP_BUTTON_CAPS* m_pOutputButtonCaps = nullptr;
    HIDP_VALUE_CAPS* m_pOutputValueCaps = nullptr;
    HIDP_BUTTON_CAPS* m_pFeatureButtonCaps = nullptr;
    HIDP_VALUE_CAPS* m_pFeatureValueCaps = nullptr;

    core::Event m_readEvent{false};
    core::Event m_writeEvent{false};
    // Set while the object is being closed; every read and write waiting on it leaves.
    core::Event m_abortEvent{true};

    // Set for the duration of ReadReport / WriteReport; read by other threads.
    std::atomic<BOOL> m_bReadPending{FALSE};
    std::atomic<BOOL> m_bWritePending{FALSE};

private:
    struct OpenData;
    // Ends pending I/O and waits for it to leave, then frees the per-open data and the handle.
    // New I/O is refused until EndClosing.
    void Shutdown();
    void EndClosing();
    BOOL ReopenLocked();  // Reopen with m_openMutex held
    // Admits one read or write; false while closed or closing. Returns the handle to use.
    std::shared_ptr<hid::Device> BeginIo();
    void EndIo();

    std::atomic<std::uint64_t> m_openSerial{0};
    std::unique_ptr<OpenData> m_openData;
    // Per-open data of earlier opens, freed at destruction or when more than kRetiredKept
    // accumulate. Each holds its open's parsed descriptor: a device plugged again and again
    // keeps only the last two.
    static constexpr std::size_t kRetiredKept = 2;
    std::deque<std::unique_ptr<OpenData>> m_retired;
    std::mutex m_openMutex;  // serialises Open, Reopen and Close
    mutable std::mutex m_ioMutex;
    std::condition_variable m_ioDone;
    int m_ioInFlight = 0;
    bool m_closing = false;
};
