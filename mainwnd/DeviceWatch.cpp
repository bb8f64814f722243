// The device watch: the thread that finds HID interfaces of supported devices coming and going,
// keeps the interface list and tells the UI thread by sent messages.
#include "mainwnd/DeviceWatch.h"

#include <cwctype>

#include "mainwnd/MainMessages.h"
#include "mainwnd/MainWnd.h"
#include "platform/core/Debug.h"
#include "platform/hid/Hid.h"
#include "platform/msg/Message.h"

namespace mainwnd {

namespace {

// Finds the first place where `marker` occurs in `path`, ignoring case, and reads the hexadecimal
// digits right behind it. Reading stops at the first non-hex character or at the end of the path.
// Only the last four digits count: "vid_123456" keeps 0x3456 (each step masks to 20 bits, and the
// return keeps 16). A marker with no digits behind it gives 0, as does a path without the marker.
std::uint16_t ParseMarker(std::wstring_view path, std::wstring_view marker) {
    if (path.size() < marker.size()) {
        return 0;
    }
    for (std::size_t i = 0; i + marker.size() <= path.size(); ++i) {
        bool match = true;
        for (std::size_t k = 0; k < marker.size() && match; ++k) {
            // Only the path side is lowered, so every marker passed in must be written in lower
            // case.
            match = static_cast<wchar_t>(std::towlower(path[i + k])) == marker[k];
        }
        if (!match) {
            continue;
        }
        unsigned value = 0;
        for (std::size_t k = i + marker.size(); k < path.size(); ++k) {
            const wchar_t c = path[k];
            unsigned digit = 0;
            if (c >= L'0' && c <= L'9') {
                digit = static_cast<unsigned>(c - L'0');
            } else if (c >= L'a' && c <= L'f') {
                digit = static_cast<unsigned>(c - L'a' + 10);
            } else if (c >= L'A' && c <= L'F') {
                digit = static_cast<unsigned>(c - L'A' + 10);
            } else {
                break;
            }
            // Only the low 16 bits are kept; the shift keeps the arithmetic bounded.
            value = ((value << 4) | digit) & 0xFFFFFu;
        }
        // The search ends at the first place the marker occurs, even when no digit follows it;
        // later occurrences are never read.
        return static_cast<std::uint16_t>(value & 0xFFFFu);
    }
    return 0;
}

}  // namespace

std::uint16_t ParseHidPathVid(std::wstring_view path) {
    return ParseMarker(path, L"vid_");
}
std::uint16_t ParseHidPathPid(std::wstring_view path) {
    return ParseMarker(path, L"pid_");
}
// A path without "&mi_" (or "&col" below) gives 0, so an interface whose path lacks the marker is
// matched as interface or collection 0.
std::uint16_t ParseHidPathMi(std::wstring_view path) {
    return ParseMarker(path, L"&mi_");
}
std::uint16_t ParseHidPathCol(std::wstring_view path) {
    return ParseMarker(path, L"&col");
}

// Copies the list under the lock, so the caller can walk the copy without holding the lock.
std::vector<HidInterfaceRecord> CMainWnd::InterfaceListSnapshot() const {
    std::lock_guard<std::mutex> lock(m_interfaceLock);
    return m_interfaceList;
}

// An index outside the list gives a default-constructed record instead of failing, so callers can
// pass an unchecked message index.
HidInterfaceRecord CMainWnd::InterfaceAt(int index) const {
    std::lock_guard<std::mutex> lock(m_interfaceLock);
    if (index < 0 || index >= static_cast<int>(m_interfaceList.size())) {
        return HidInterfaceRecord{};
    }
    return m_interfaceList[static_cast<std::size_t>(index)];
}

// An entry counts as found when it is marked present or holds a path. An empty list counts as all
// found, and then the watch never lists devices.
bool CMainWnd::AllInterfacesFound() const {
    std::lock_guard<std::mutex> lock(m_interfaceLock);
    for (const HidInterfaceRecord& e : m_interfaceList) {
        if (e.Present == 0 && e.DevicePath.IsEmpty()) {
            return false;
        }
    }
    return true;
}

// Works in two stages: the interface must appear in the table, and a free list entry with the same
// four ids must exist. Usage page and usage cannot be read from a path, so they are compared only
// later, by RegisterFoundInterface, after the probe. The table walk runs before the lock is taken.
bool CMainWnd::IsWantedInterface(const HidInterfaceRecord& c) const {
    auto sameIds = [&c](const HidInterfaceRecord& r) {
        return r.VendorId == c.VendorId && r.ProductId == c.ProductId &&
               r.Collection == c.Collection && r.InterfaceNumber == c.InterfaceNumber;
    };
    bool inTable = false;
    for (const HidInterfaceRecord& r : g_HidInterfaceTable) {
        if (sameIds(r)) {
            inTable = true;
            break;
        }
    }
    if (!inTable) {
        return false;
    }
    std::lock_guard<std::mutex> lock(m_interfaceLock);
    for (const HidInterfaceRecord& e : m_interfaceList) {
        if (sameIds(e) && e.Present == 0 && e.DevicePath.IsEmpty()) {
            return true;
        }
    }
    return false;
}

// Matches on all six ids: the path's collection and interface number, plus the vendor, product,
// usage page and usage read from the opened device. The first matching table row gives the kind
// and subcode. The first free list entry with the same six ids is then claimed. The result is
// false when no table row matches, or when every matching entry is already taken, as for a second
// interface with the same ids.
bool CMainWnd::RegisterFoundInterface(HidInterfaceRecord& c, int* index) {
    auto sameSix = [&c](const HidInterfaceRecord& r) {
        return r.VendorId == c.VendorId && r.ProductId == c.ProductId &&
               r.Collection == c.Collection && r.InterfaceNumber == c.InterfaceNumber &&
               r.UsagePage == c.UsagePage && r.Usage == c.Usage;
    };
    const HidInterfaceRecord* row = nullptr;
    for (const HidInterfaceRecord& r : g_HidInterfaceTable) {
        if (sameSix(r)) {
            row = &r;
            break;
        }
    }
    if (row == nullptr) {
        return false;
    }
    // Kind and SubCode are written into the candidate before the list is searched, so they stay
    // set even when no free entry is found.
    c.Kind = row->Kind;
    c.SubCode = row->SubCode;
    std::lock_guard<std::mutex> lock(m_interfaceLock);
    for (std::size_t i = 0; i < m_interfaceList.size(); ++i) {
        HidInterfaceRecord& e = m_interfaceList[i];
        if (sameSix(e) && e.Present == 0 && e.DevicePath.IsEmpty()) {
            e.Present = 1;
            e.DevicePath = c.DevicePath;
            if (index != nullptr) {
                *index = static_cast<int>(i);
            }
            return true;
        }
    }
    return false;
}

// One pass attaches any missing interfaces, drops the entries whose device went away, and attaches
// again if anything was dropped. retrySoon is cleared at the start and set by any failure in the
// pass; StartDeviceWatch reads it to choose the next wait.
void CMainWnd::RunDeviceWatchPass(DeviceWatchState& state, core::Event* stop) {
    const HWND hwnd = m_hWnd;
    auto stopped = [stop] { return stop != nullptr && stop->IsSet(); };
    state.retrySoon = false;
    // Attaches the wanted interfaces not attached yet.
    auto lookForNew = [&] {
        // When nothing is missing, the device listing is skipped entirely.
        if (AllInterfacesFound()) {
            return;
        }
        if (!state.hid.EnumDevices()) {
            // A listing can fail for a moment (the system rebuilding its device nodes): the
            // next pass tries again; the failure is told once until a listing works.
            if (!state.enumerationFailing) {
                core::DebugPrintf("device listing failed; trying again\n");
            }
            state.enumerationFailing = true;
            state.retrySoon = true;
        } else {
            state.enumerationFailing = false;
            // A stop leaves the loop through break, so FreeDevicePaths below still runs.
            while (LPCWSTR raw = state.hid.GetNextDevicePath()) {
                if (stopped()) {
                    break;
                }
                const std::wstring_view path(raw);
                HidInterfaceRecord candidate;
                // Vendor and product come from the path only so the interface can be screened
                // before it is opened; the probe's attributes replace them below.
                candidate.VendorId = ParseHidPathVid(path);
                candidate.ProductId = ParseHidPathPid(path);
                candidate.Collection = ParseHidPathCol(path);
                candidate.InterfaceNumber = ParseHidPathMi(path);
                candidate.DevicePath = CDuiString(std::wstring(path));
                if (!IsWantedInterface(candidate)) {
                    continue;
                }
                // Taken before the open: a replug in between shows as another instance on the
                // next look, never as the same.
                const std::string instance = hid::Instance(candidate.DevicePath.ToUtf8());
                // Identification only reads the interface's description: read access, shared.
                CHidDevice probe;
                // A failed open marks the pass for a quick retry, since the interface may be
                // usable a moment later; its list entry stays free.
                if (!probe.Open(raw, TRUE, FALSE, TRUE, FALSE)) {
                    state.retrySoon = true;
                    continue;
                }
                candidate.VendorId = probe.m_attributes.VendorID;
                candidate.ProductId = probe.m_attributes.ProductID;
                // Usage page and usage exist only in the opened device's caps, and
                // RegisterFoundInterface's six-id match needs them.
                candidate.UsagePage = probe.m_caps.UsagePage;
                candidate.Usage = probe.m_caps.Usage;
                probe.Close();
                int index = -1;
                // Index is set only when registration succeeds, so the cast below never sees -1.
                // The instance is stored under the same list index that the removal check uses.
                if (RegisterFoundInterface(candidate, &index)) {
                    state.instances[static_cast<std::size_t>(index)] = instance;
                    msg::SendMessage(hwnd, WM_DEVICE_ARRIVED_MSG, static_cast<WPARAM>(index), 0);
                }
            }
            state.hid.FreeDevicePaths();
        }
    };
    lookForNew();
    if (state.firstPass) {
        // The window shows itself after the first pass, even when it found nothing.
        state.firstPass = false;
        // Both notices are posted, while the arrival and removal notices are sent.
        msg::PostMessage(hwnd, WM_BRING_TO_FRONT_MSG, 0, 0);
        msg::PostMessage(hwnd, WM_DEVICE_WATCH_FIRST_PASS_MSG, 0, 0);
    }
    // An entry is gone when nothing is at its path any more, or another instance of the device
    // is (pulled and plugged back since the last look): its handles only fail now.
    bool removed = false;
    // The size is taken once; each entry is then read under its own short lock, so the UI thread
    // is not held for the whole check.
    const std::size_t count = InterfaceListSnapshot().size();
    for (std::size_t i = 0; i < count && !stopped(); ++i) {
        CDuiString path;
        {
            std::lock_guard<std::mutex> lock(m_interfaceLock);
            const HidInterfaceRecord& e = m_interfaceList[i];
            // Absent entries have nothing to lose and are skipped.
            if (e.Present == 0) {
                continue;
            }
            path = e.DevicePath;
        }
        const std::string now = hid::Instance(path.ToUtf8());
        const auto known = state.instances.find(i);
        // The entry is kept while something is at its path and, if an instance was recorded, it is
        // still the same one. A recorded "A" now reading as "B", or an empty reading, drops the
        // entry.
        if (!now.empty() && (known == state.instances.end() || known->second == now)) {
            continue;
        }
        // The path is cleared as well as Present, so IsWantedInterface and RegisterFoundInterface
        // can hand the same entry to the device when it returns. Kind stays set, and the removal
        // handler dispatches on it.
        state.instances.erase(i);
        {
            std::lock_guard<std::mutex> lock(m_interfaceLock);
            m_interfaceList[i].Present = 0;
            m_interfaceList[i].DevicePath.Empty();
        }
        msg::SendMessage(hwnd, WM_DEVICE_REMOVED_MSG, static_cast<WPARAM>(i), 0);
        removed = true;
    }
    // A device plugged back is attached in the same look: the change that told of it is spent.
    if (removed && !stopped()) {
        lookForNew();
    }
}

// Runs the passes on a worker thread until the stop event is set. The DeviceWatchState lives in
// the worker and is shared by all of its passes. The device bar is held before the worker starts,
// and it is released here only when the worker could not be started.
bool CMainWnd::StartDeviceWatch() {
    // The bar shows what the first pass finds once it has all of it.
    HoldDeviceBar();
    const bool started = StartWorker(0, [this](core::Event& stop) {
        DeviceWatchState state;
        // Taken before the first pass, so a change during it wakes the first wait.
        const std::unique_ptr<hid::ChangeWaiter> changes = hid::WatchChanges();
        while (!stop.IsSet()) {
            RunDeviceWatchPass(state, &stop);
            // With a change waiter, the wait is the idle time unless the pass asked for a retry.
            // Without one, every wait is the retry time, so the watch polls every 250 ms.
            const DWORD next =
                changes != nullptr && !state.retrySoon ? kDeviceWatchIdleMs : kDeviceWatchRetryMs;
            // Either wait ends early when the stop event is set; the waiter can also end early on
            // a device change.
            const bool stopped =
                changes != nullptr ? changes->Wait(stop, next) == hid::ChangeWaiter::Woken::kStopped
                                   : stop.Wait(next);
            if (stopped) {
                break;
            }
        }
        core::DebugPrintf("抓取设备线程设定退出\n");
    });
    if (!started) {
        ReleaseDeviceBar();
    }
    return started;
}

void CMainWnd::OnDeviceInterfaceArrived(WPARAM wParam, LPARAM) {
    const HidInterfaceRecord entry = InterfaceAt(static_cast<int>(wParam));
    // The index is checked against the table count, and InterfaceAt checks it again against the
    // list size. An entry with Kind 0 is ignored.
    if (wParam >= static_cast<WPARAM>(g_HidInterfaceTableCount) || entry.Kind == 0) {
        return;
    }
    const int index = static_cast<int>(wParam);
    const int kind = entry.Kind;
    // A page is created only when the index is not yet served and FindHidInterface finds a row;
    // the arrival handler runs in either case.
    const bool served = HasDeviceOption(index);
    const int row = FindHidInterface(entry.VendorId, entry.ProductId, kind, 0);
    switch (kind) {
        case HidKindKeyboard:
        // Receivers share the keyboard and mouse paths.
        case HidKindKeyboardReceiver:
            core::DebugPrintf("添加一个键盘设备\n");
            if (!served && row >= 0) {
                CreateKeyboardPage(row, 0);
            }
            OnKeyboardArrived(index);
            break;
        case HidKindMouse:
        case HidKindMouseReceiver:
            core::DebugPrintf("添加一个鼠标设备\n");
            if (!served && row >= 0) {
                CreateMousePage(row, 0);
            }
            OnMouseArrived(index);
            break;
        case HidKindMousePad:
            core::DebugPrintf("添加一个鼠标垫设备\n");
            if (!served && row >= 0) {
                CreateMousePadPage(row, 0);
            }
            OnMousePadArrived(index);
            break;
        case HidKindHeadset:
            core::DebugPrintf("添加一个鼠标垫设备\n");
            if (!served && row >= 0) {
                CreateHeadsetPage(row, 0);
            }
            OnHeadsetArrived(index);
            break;
        default:
            break;
    }
    BringToFront(0);
}

// Runs after the watch has cleared the entry's Present flag and path; Kind survives that, so the
// entry can still be dispatched by kind.
void CMainWnd::OnDeviceInterfaceRemoved(WPARAM wParam, LPARAM) {
    if (wParam >= static_cast<WPARAM>(g_HidInterfaceTableCount)) {
        return;
    }
    const int index = static_cast<int>(wParam);
    switch (InterfaceAt(index).Kind) {
        case HidKindKeyboard:
        case HidKindKeyboardReceiver:
            core::DebugPrintf("删除一个键盘设备\n");
            OnKeyboardRemoved(index);
            break;
        case HidKindMouse:
        case HidKindMouseReceiver:
            core::DebugPrintf("删除一个鼠标设备\n");
            OnMouseRemoved(index);
            break;
        case HidKindMousePad:
        case HidKindHeadset:
            core::DebugPrintf("删除一个鼠标垫设备\n");
            // Kind is read again to split the shared pad and headset case.
            if (InterfaceAt(index).Kind == HidKindMousePad) {
                OnMousePadRemoved(index);
            } else {
                OnHeadsetRemoved(index);
            }
            break;
        default:
            break;
    }
}

}  // namespace mainwnd
