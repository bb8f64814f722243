#include "link/DeviceHook.h"

#include "platform/input/DesktopCapture.h"
#include "platform/input/Hooks.h"
#include "platform/input/KeyCodes.h"
#include "platform/msg/Message.h"

namespace {

// The hook state, shared with KeyboardHookProc.
input::HHOOK g_hHook = nullptr;
HWND g_hTargetWnd = nullptr;
int g_nHookMode = 0;
// Whether the hook library is installed by us (for g_hTargetWnd).
bool g_bLibraryInstalled = false;

bool IsLockKey(DWORD vk) {
    return vk == input::VK_CAPITAL || vk == input::VK_NUMLOCK || vk == input::VK_SCROLL;
}

}  // namespace

CDeviceHook::~CDeviceHook() {
    Uninstall();
}

int CDeviceHook::Install(int mode, HWND hwnd, int lowLevel, int library) {
    // The new keyboard hook goes in before anything else changes, so a refusal leaves the
    // earlier capture whole.
    input::HHOOK newHook = nullptr;
    if (lowLevel) {
        newHook = input::SetWindowsHookEx(input::WH_KEYBOARD_LL, KeyboardHookProc);
        if (!newHook) {
            return 0;
        }
    }
    if (g_hHook) {
        input::UnhookWindowsHookEx(g_hHook);
    }
    g_hHook = newHook;
    if (g_bLibraryInstalled) {
        input::UnInstallHook(g_hTargetWnd);
        g_bLibraryInstalled = false;
    }
    if (library) {
        g_bLibraryInstalled = input::InstallHook(hwnd, mode) != 0;
    }
    g_hTargetWnd = hwnd;
    g_nHookMode = mode;
    return 1;
}

void CDeviceHook::DeliverPending() {
    input::DeliverPendingInput();
}

int CDeviceHook::Uninstall() {
    int result = 0;
    if (g_hHook) {
        result = input::UnhookWindowsHookEx(g_hHook) ? 1 : 0;
        g_hHook = nullptr;
    }
    input::UnInstallHook(g_hTargetWnd);
    g_bLibraryInstalled = false;
    return result;
}

LRESULT KeyboardHookProc(int nCode, WPARAM wParam, LPARAM lParam) {
    if (nCode < 0) {
        return input::CallNextHookEx(g_hHook, nCode, wParam, lParam);
    }
    input::KeyHookRecord record;
    if (!input::GetKeyRecord(lParam, &record)) {
        return input::CallNextHookEx(g_hHook, nCode, wParam, lParam);
    }
    if (!msg::IsWindow(g_hTargetWnd)) {
        // Nobody is left to receive the keys: end the capture instead of eating the keyboard.
        const LRESULT result = input::CallNextHookEx(g_hHook, nCode, wParam, lParam);
        if (g_hHook) {
            input::UnhookWindowsHookEx(g_hHook);
            g_hHook = nullptr;
        }
        return result;
    }
    const bool capturing = input::IsHookMode(g_nHookMode);
    if (nCode == input::HC_ACTION && capturing) {
        msg::SendMessage(g_hTargetWnd, HookMessageForMode(g_nHookMode), wParam, lParam);
    }
    if (!capturing || IsLockKey(record.vkCode)) {
        return input::CallNextHookEx(g_hHook, nCode, wParam, lParam);
    }
    return 1;
}
