/*
 * Emulates the Win32 low-level keyboard hook chain and a window-message hook library on top of
 * events that the window backend feeds in. FeedKeyEvent turns a scancode into a KeyHookRecord,
 * copies the chain into a Dispatch and walks it newest-first. Each hook gets the event and may
 * pass it on with CallNextHookEx, which resumes the innermost walk on this thread. Mouse events
 * never reach the hooks: SendMouse sends them to the window stored by InstallHook, as that mode's
 * registered message. All shared state sits in one mutex-guarded State, and CaptureChanged and the
 * library observer are called only after that mutex is released.
 */
#include "platform/input/Hooks.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/core/Tick.h"
#include "platform/input/DesktopCapture.h"
#include "platform/input/KeyCodes.h"
#include "platform/msg/Message.h"

namespace input {
namespace {

// A hook as the chain stores it. Lookup and removal compare ids, never procedures, so one
// procedure installed twice gets two independent entries.
struct HookEntry {
    std::uintptr_t id;
    HOOKPROC proc;
};

// Process-wide state, all of it guarded by mutex. Each function takes the lock only briefly and
// does not call a hook, the observer or CaptureChanged while holding it.
struct State {
    std::mutex mutex;
    std::vector<HookEntry> chain;  // most recently installed first
    // Starts at 1 and only grows, so no handle handed out is ever null, and null stays free to
    // mean failure from SetWindowsHookEx.
    std::uintptr_t nextId = 1;
    bool refuseHooks = false;

    // The hook library's single installation. libWindow and libMode mean something only while
    // libInstalled is true, and every place that clears it resets both.
    bool libInstalled = false;
    HWND libWindow = nullptr;
    int libMode = 0;
    std::function<void(const LibraryCall&)> libObserver;

    // The four tracked modifier keys, updated by FeedKeyEvent even when no hook is installed.
    // Shift is not tracked; only Alt and Ctrl affect the message kind and the flags.
    bool lalt = false, ralt = false, lctrl = false, rctrl = false;
};

// A function-local static, constructed on first use, so a caller running during another file's
// static initialisation still finds it ready.
State& S() {
    static State s;
    return s;
}

// A handle is the id cast to a pointer. It is never dereferenced, only compared.
HHOOK ToHandle(std::uintptr_t id) {
    return reinterpret_cast<HHOOK>(id);
}
std::uintptr_t FromHandle(HHOOK h) {
    return reinterpret_cast<std::uintptr_t>(h);
}

// Checked for each hook just before it is called. A hook unhooked during the current walk is
// therefore skipped, even though the walk's copy still holds it.
bool IsAlive(std::uintptr_t id) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    return std::any_of(s.chain.begin(), s.chain.end(),
                       [id](const HookEntry& e) { return e.id == id; });
}

// One walk down the hook chain. The chain is copied when the event starts, so hooks added while
// it runs see the next event only; hooks removed while it runs are skipped.
struct Dispatch {
    std::vector<HookEntry> hooks;
    std::size_t pos = 0;
};

// Stack of the walks in progress on this thread. A hook that feeds another key while handling one
// starts a nested walk, and CallNextHookEx must continue the innermost one.
thread_local std::vector<Dispatch*> t_dispatches;

// Pushes on construction and pops on destruction, so the stack stays balanced on every exit path
// of the caller.
struct DispatchScope {
    explicit DispatchScope(Dispatch* d) { t_dispatches.push_back(d); }
    ~DispatchScope() { t_dispatches.pop_back(); }
};

// pos is advanced before the hook runs, so a CallNextHookEx from inside that hook resumes with the
// next entry. Only the first live hook is called here; later hooks run only if it passes the event
// on. Example: with copy [C, B, A], C unhooks B and then calls CallNextHookEx. Position 1 finds B
// dead, position 2 calls A, and A's result returns through C's call. The result is 0 once the copy
// is used up.
LRESULT RunChain(Dispatch& d, int code, WPARAM wParam, LPARAM lParam) {
    while (d.pos < d.hooks.size()) {
        const HookEntry e = d.hooks[d.pos++];
        if (IsAlive(e.id)) {
            return e.proc(code, wParam, lParam);
        }
    }
    return 0;
}

// The four ids are registered once, on the first call. Only the four recording modes have a
// message; every other mode gives 0, which LibraryTarget treats as nothing to send.
UINT LibraryMessageFor(int mode) {
    static const UINT append = msg::RegisterWindowMessage(L"WM_HOOK_KEY_MSMACRO_MSG");
    static const UINT before = msg::RegisterWindowMessage(L"WM_HOOK_KEY_MSMACROPREVIOUS_MSG");
    static const UINT after = msg::RegisterWindowMessage(L"WM_HOOK_KEY_MSMACROLATER_MSG");
    static const UINT replace = msg::RegisterWindowMessage(L"WM_HOOK_KEY_MSMACROSINGLE_MSG");
    switch (mode) {
        case HOOK_KEY_KBMACRO:
            return append;
        case HOOK_KEY_KBMACROPREVIOUS:
            return before;
        case HOOK_KEY_KBMACROLATER:
            return after;
        case HOOK_KEY_KBMACROSINGLE:
            return replace;
        default:
            return 0;
    }
}

// The window and message the library sends mouse events with now; releases an installation
// whose window is gone.
bool LibraryTarget(HWND* hwnd, UINT* message) {
    State& s = S();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.libInstalled) {
            return false;
        }
        // The window is checked on every mouse event. A destroyed window therefore ends the
        // installation at the next event or the next IsMouseCaptureActive call.
        if (msg::IsWindow(s.libWindow)) {
            const UINT m = LibraryMessageFor(s.libMode);
            // A live window with a non-recording mode keeps its installation but receives nothing.
            if (m == 0) {
                return false;
            }
            *hwnd = s.libWindow;
            *message = m;
            return true;
        }
        s.libInstalled = false;
        s.libWindow = nullptr;
        s.libMode = 0;
    }
    // Reported after the lock is released. The mutex is not recursive, so a call from
    // CaptureChanged back into this file would otherwise deadlock.
    detail::CaptureChanged();
    return false;
}

// The observer is copied under the lock and called after release, so it may itself call
// InstallHook, UnInstallHook or SetLibraryCallObserver. An observer replaced in the meantime still
// receives this one call.
void NotifyLibraryCall(const LibraryCall& call) {
    std::function<void(const LibraryCall&)> observer;
    {
        State& s = S();
        std::lock_guard<std::mutex> lock(s.mutex);
        observer = s.libObserver;
    }
    if (observer) {
        observer(call);
    }
}

// The record stays published only while msg::SendMessage runs; its token finds nothing afterwards.
// The result is false on every path, so a mouse event is never swallowed.
bool SendMouse(UINT mouseMessage, DWORD mouseData, POINT pt) {
    HWND hwnd = nullptr;
    UINT id = 0;
    if (!LibraryTarget(&hwnd, &id)) {
        return false;
    }
    MouseHookRecord rec;
    rec.pt = pt;
    rec.mouseData = mouseData;
    rec.time = core::GetTickCount();
    MouseRecordScope scope(rec);
    msg::SendMessage(hwnd, id, mouseMessage, scope.Param());
    return false;
}

}  // namespace

// The new hook goes to the head of the chain, so the newest hook sees each event first. Example:
// installing P and then Q gives ids 1 and 2 and the chain [Q, P]. A walk already under way keeps
// its copy and does not call the new hook.
HHOOK SetWindowsHookEx(int idHook, HOOKPROC proc) {
    if (idHook != WH_KEYBOARD_LL || !proc) {
        return nullptr;
    }
    State& s = S();
    std::uintptr_t id = 0;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.refuseHooks) {
            return nullptr;
        }
        id = s.nextId++;
        s.chain.insert(s.chain.begin(), HookEntry{id, proc});
    }
    detail::CaptureChanged();
    return ToHandle(id);
}

// Inside a walk the hook argument is not consulted: the innermost walk on this thread simply
// continues from its position.
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
    if (!t_dispatches.empty()) {
        return RunChain(*t_dispatches.back(), code, wParam, lParam);
    }
    // Called outside an event walk: continue after the given hook in the current chain.
    Dispatch d;
    {
        State& s = S();
        std::lock_guard<std::mutex> lock(s.mutex);
        auto it = std::find_if(s.chain.begin(), s.chain.end(),
                               [hook](const HookEntry& e) { return e.id == FromHandle(hook); });
        // A hook that is not installed has no place in the chain to continue from, so the event
        // ends here with 0.
        if (it == s.chain.end()) {
            return 0;
        }
        // Example: with chain [Q, P], handle Q gives a walk over [P]. Handle P gives an empty
        // walk, which returns 0.
        d.hooks.assign(it + 1, s.chain.end());
    }
    DispatchScope scope(&d);
    return RunChain(d, code, wParam, lParam);
}

// A hook removed during a walk stays in that walk's copy, where IsAlive skips it. A second call
// with the same handle returns FALSE.
BOOL UnhookWindowsHookEx(HHOOK hook) {
    State& s = S();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        auto it = std::find_if(s.chain.begin(), s.chain.end(),
                               [hook](const HookEntry& e) { return e.id == FromHandle(hook); });
        if (it == s.chain.end()) {
            return FALSE;
        }
        s.chain.erase(it);
    }
    detail::CaptureChanged();
    return TRUE;
}

bool IsHookMode(int mode) {
    switch (mode) {
        case HOOK_KEY_SINGLEKEY:
        case HOOK_KEY_HITKEY:
        case HOOK_KEY_KBMACRO:
        case HOOK_KEY_KBMACROPREVIOUS:
        case HOOK_KEY_KBMACROLATER:
        case HOOK_KEY_KBMACROSINGLE:
        case HOOK_MOU_SINGLEKEY:
        case HOOK_MOU_HITKEY:
        case HOOK_MOU_KBMACRO:
            return true;
        default:
            return false;
    }
}

// The mode is stored without IsHookMode; a non-recording or unknown mode still installs but sends
// no mouse events. The observer hears every call, failures included, with result 0.
int InstallHook(HWND hwnd, int mode) {
    int result = 0;
    if (msg::IsWindow(hwnd)) {
        State& s = S();
        std::lock_guard<std::mutex> lock(s.mutex);
        // One installation at a time: a new one replaces the earlier one whole.
        s.libInstalled = true;
        s.libWindow = hwnd;
        s.libMode = mode;
        result = 1;
    }
    if (result != 0) {
        detail::CaptureChanged();
    }
    NotifyLibraryCall(LibraryCall{true, hwnd, mode, result});
    return result;
}

// Only the installation made for exactly this window is removed. A call for any other window
// changes nothing and returns 0, and the observer still hears it.
int UnInstallHook(HWND hwnd) {
    int result = 0;
    {
        State& s = S();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.libInstalled && s.libWindow == hwnd) {
            s.libInstalled = false;
            s.libWindow = nullptr;
            s.libMode = 0;
            result = 1;
        }
    }
    if (result != 0) {
        detail::CaptureChanged();
    }
    NotifyLibraryCall(LibraryCall{false, hwnd, 0, result});
    return result;
}

// An unknown scancode returns false at once, so the window gets the key and the modifier flags are
// left untouched.
bool FeedKeyEvent(int sdlScancode, bool down) {
    KeyCode code;
    if (!TranslateScancode(sdlScancode, &code)) {
        return false;
    }
    State& s = S();
    Dispatch d;
    KeyHookRecord rec;
    WPARAM message = 0;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // Only the four Alt and Ctrl keys have a held flag. For any other key, held stays null and
        // the flags are only read.
        bool* held = nullptr;
        switch (code.vk) {
            case VK_LMENU:
                held = &s.lalt;
                break;
            case VK_RMENU:
                held = &s.ralt;
                break;
            case VK_LCONTROL:
                held = &s.lctrl;
                break;
            case VK_RCONTROL:
                held = &s.rctrl;
                break;
            default:
                break;
        }
        // A press counts itself as held, a release still counts itself: Alt's own press and
        // release are system keys, as every key typed while Alt (without Ctrl) is held.
        if (held && down) {
            *held = true;
        }
        const bool alt = s.lalt || s.ralt;
        const bool ctrl = s.lctrl || s.rctrl;
        if (held && !down) {
            *held = false;
        }
        // Worked cases: left Alt down sets lalt, so alt is true and ctrl false, giving
        // WM_SYSKEYDOWN with ALTDOWN. Left Alt up still sees lalt before clearing it, giving
        // WM_SYSKEYUP with ALTDOWN and UP. X while Ctrl and Alt are held gives WM_KEYDOWN, yet
        // ALTDOWN is still set, because the flags use alt alone.
        const bool sys = alt && !ctrl;
        message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
        rec.vkCode = code.vk;
        rec.scanCode = code.scan;
        rec.flags = (code.extended ? LLKHF_EXTENDED : 0) | (alt ? LLKHF_ALTDOWN : 0) |
                    (down ? 0 : LLKHF_UP);
        rec.time = core::GetTickCount();
        // The chain is copied under the lock; hooks installed during the walk wait for the next
        // event.
        d.hooks = s.chain;
    }
    // With no hooks the modifier flags have still been updated above, so they are right when a
    // hook is installed later.
    if (d.hooks.empty()) {
        return false;
    }
    // The record stays published and the walk stays on this thread's stack until the function
    // returns, covering every nested CallNextHookEx. Any non-zero result of the chain swallows the
    // key.
    KeyRecordScope record(rec);
    DispatchScope scope(&d);
    return RunChain(d, HC_ACTION, message, record.Param()) != 0;
}

bool FeedMouseButton(MouseButton button, bool down, POINT screenPt) {
    UINT message = 0;
    DWORD data = 0;
    switch (button) {
        case MouseButton::kLeft:
            message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
            break;
        case MouseButton::kRight:
            message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
            break;
        case MouseButton::kMiddle:
            message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
            break;
        case MouseButton::kX1:
            message = down ? WM_XBUTTONDOWN : WM_XBUTTONUP;
            // The X buttons carry their number in the high word: MAKELONG(0, 1) is 0x00010000
            // here, and MAKELONG(0, 2) is 0x00020000 below.
            data = MAKELONG(0, 1);
            break;
        case MouseButton::kX2:
            message = down ? WM_XBUTTONDOWN : WM_XBUTTONUP;
            data = MAKELONG(0, 2);
            break;
    }
    // message stays 0 only for a value outside the five enumerators.
    if (message == 0) {
        return false;
    }
    return SendMouse(message, data, screenPt);
}

bool FeedMouseWheel(int delta, POINT screenPt) {
    // The delta is clamped to the signed 16-bit range, and its two's-complement bits become the
    // high word. Example: -120 becomes 0xFF88, so mouseData is 0xFF880000; 40000 clamps to 32767
    // (0x7FFF).
    const WORD word =
        static_cast<WORD>(static_cast<std::int16_t>(std::clamp(delta, -32768, 32767)));
    return SendMouse(WM_MOUSEWHEEL, MAKELONG(0, word), screenPt);
}

namespace detail {
// Reports the stored installation as it stands. It skips LibraryTarget's window check, so a
// destroyed window or a non-recording mode is still reported.
bool LibraryInstallation(HWND* hwnd, int* mode) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.libInstalled) {
        return false;
    }
    *hwnd = s.libWindow;
    *mode = s.libMode;
    return true;
}
}  // namespace detail

// Without this, an Alt release missed while focus was elsewhere would leave alt set, and every
// later key would go out as a system key.
void ResetKeyState() {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.lalt = s.ralt = s.lctrl = s.rctrl = false;
}

// True whenever the chain has an entry, even if every hook lets keys through.
bool IsKeyCaptureActive() {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    return !s.chain.empty();
}

// Goes through LibraryTarget, so asking may itself end an installation whose window is gone and
// call CaptureChanged.
bool IsMouseCaptureActive() {
    HWND hwnd = nullptr;
    UINT message = 0;
    return LibraryTarget(&hwnd, &message);
}

// Affects only later SetWindowsHookEx calls; hooks already installed stay and keep running.
void SetHookInstallRefused(bool refused) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.refuseHooks = refused;
}

// Replaces any earlier observer; an empty function turns notification off.
void SetLibraryCallObserver(std::function<void(const LibraryCall&)> observer) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.libObserver = std::move(observer);
}

}  // namespace input
