/*
 * Tests a keyboard hook chain and a mouse-recording hook library, both driven by scripted input.
 * The HookChain tests install plain functions through SetWindowsHookEx and feed keys through
 * ScriptedInput. Globals filled by those functions then show which messages, records and results
 * came through, and whether the window still got the keys. The HookLibrary tests install a window
 * through InstallHook and collect the mouse messages its procedure receives. Because every
 * HookChain test shares the globals, SetUp resets them before each test and TearDown removes each
 * hook the fixture added; a last test checks the calls that keep a Wayland compositor's shortcuts
 * off a capturing window.
 */
#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/input/DesktopCapture.h"
#include "platform/input/Hooks.h"
#include "platform/input/InputRecords.h"
#include "platform/input/KeyCodes.h"
#include "platform/input/ScriptedInput.h"
#include "platform/msg/Message.h"

namespace {

// What hooks saw, with the record read back while the event was being delivered.
struct Seen {
    // Hook code as passed to the hook, compared with HC_ACTION.
    int code;
    WPARAM message;
    // The lParam token itself, kept so a test can try reading it again after the delivery has
    // ended.
    LPARAM param;
    // Whether GetKeyRecord accepted the lParam while the hook was still running.
    bool readable;
    // Copied during the call, because the same lParam reads nothing once delivery is over.
    input::KeyHookRecord record;
};

std::vector<Seen> g_first;
std::vector<Seen> g_second;
// Returned by FirstHook when it does not pass the key on; with 1 the tests expect Tap to report
// the key as swallowed and the window to get nothing.
LRESULT g_firstResult = 0;
// When true, FirstHook returns whatever CallNextHookEx returns instead of g_firstResult.
bool g_callNext = false;
// Set from Add's result only by tests that need FirstHook to pass on or unhook itself; elsewhere
// it stays null.
input::HHOOK g_firstHook = nullptr;
// Makes FirstHook remove itself and clear g_firstHook before passing on, so CallNextHookEx then
// gets a null handle; the tests still expect the key to reach the older hook.
bool g_unhookSelf = false;

// If GetKeyRecord fails, readable stays false and record stays value-initialized.
Seen Capture(int code, WPARAM w, LPARAM l) {
    Seen s{code, w, l, false, {}};
    s.readable = input::GetKeyRecord(l, &s.record);
    return s;
}

LRESULT FirstHook(int code, WPARAM w, LPARAM l) {
    g_first.push_back(Capture(code, w, l));
    // The self-removal happens before the pass-on decision, which is the order the removal test
    // depends on.
    if (g_unhookSelf) {
        input::UnhookWindowsHookEx(g_firstHook);
        g_firstHook = nullptr;
    }
    if (g_callNext) {
        return input::CallNextHookEx(g_firstHook, code, w, l);
    }
    return g_firstResult;
}

LRESULT SecondHook(int code, WPARAM w, LPARAM l) {
    g_second.push_back(Capture(code, w, l));
    return 0;
}

class HookChain : public ::testing::Test {
protected:
    // The hooks write to globals, so leftovers from a previous test would change the counts and
    // results checked here.
    void SetUp() override {
        g_first.clear();
        g_second.clear();
        g_firstResult = 0;
        g_callNext = false;
        g_unhookSelf = false;
    }
    // Hooks a test already removed are unhooked again here; the install test shows a second unhook
    // just returns false.
    void TearDown() override {
        for (input::HHOOK h : hooks_) {
            input::UnhookWindowsHookEx(h);
        }
    }
    // The handle is recorded even when installation fails, so TearDown also receives null handles.
    input::HHOOK Add(input::HOOKPROC proc) {
        input::HHOOK h = input::SetWindowsHookEx(input::WH_KEYBOARD_LL, proc);
        hooks_.push_back(h);
        return h;
    }
    input::ScriptedInput keys_;
    std::vector<input::HHOOK> hooks_;
};

TEST_F(HookChain, WithoutHooksKeysGoToTheWindowAndNothingIsCaptured) {
    EXPECT_FALSE(input::IsKeyCaptureActive());
    // Tap returns true only when a hook swallowed the key; with no hook the window gets a press
    // and then a release.
    EXPECT_FALSE(keys_.Tap(SDL_SCANCODE_A));
    ASSERT_EQ(keys_.Delivered().size(), 2u);
    EXPECT_TRUE(keys_.Delivered()[0].down);
    EXPECT_FALSE(keys_.Delivered()[1].down);
}

TEST_F(HookChain, AHookSeesPressAndReleaseWithTheKeysRecordByValue) {
    // Swallow every event, so nothing reaches the window.
    g_firstResult = 1;
    Add(FirstHook);
    EXPECT_TRUE(input::IsKeyCaptureActive());
    EXPECT_TRUE(keys_.Tap(SDL_SCANCODE_KP_ENTER));
    EXPECT_TRUE(keys_.Delivered().empty());
    ASSERT_EQ(g_first.size(), 2u);
    EXPECT_EQ(g_first[0].code, input::HC_ACTION);
    EXPECT_EQ(g_first[0].message, WM_KEYDOWN);
    EXPECT_EQ(g_first[1].message, WM_KEYUP);
    for (const Seen& s : g_first) {
        ASSERT_TRUE(s.readable);
        EXPECT_EQ(s.record.vkCode, 0x0Du);
        EXPECT_EQ(s.record.scanCode, 0x1Cu);
        // The extended flag is expected on both press and release, while LLKHF_UP marks only the
        // release.
        EXPECT_EQ(s.record.flags & input::LLKHF_EXTENDED, input::LLKHF_EXTENDED);
    }
    EXPECT_EQ(g_first[0].record.flags & input::LLKHF_UP, 0u);
    EXPECT_EQ(g_first[1].record.flags & input::LLKHF_UP, input::LLKHF_UP);
    // The record was only lent for the delivery: afterwards the same lParam reads nothing.
    input::KeyHookRecord after;
    EXPECT_FALSE(input::GetKeyRecord(g_first[0].param, &after));
    // Each delivery lends its own token, so press and release carry different lParams.
    EXPECT_NE(g_first[0].param, g_first[1].param);
}

TEST_F(HookChain, AnLParamThatIsNotADeliveredRecordReadsNothing) {
    input::KeyHookRecord real;
    real.vkCode = 0x41;
    input::KeyHookRecord out;
    out.vkCode = 0x99;
    // Zero, one, minus one and even the address of a real record are all rejected, because only a
    // token lent during delivery reads back.
    for (LPARAM l : {LPARAM{0}, LPARAM{1}, LPARAM{-1}, reinterpret_cast<LPARAM>(&real)}) {
        EXPECT_FALSE(input::GetKeyRecord(l, &out)) << l;
    }
    // A failed read leaves the output record untouched.
    EXPECT_EQ(out.vkCode, 0x99u);
    // A key token is not a mouse record and the other way round.
    input::KeyRecordScope key(real);
    input::MouseHookRecord mouse;
    EXPECT_FALSE(input::GetMouseRecord(key.Param(), &mouse));
    ASSERT_TRUE(input::GetKeyRecord(key.Param(), &out));
    EXPECT_EQ(out.vkCode, 0x41u);
}

TEST_F(HookChain, AltMakesSystemKeysUnlessCtrlIsHeldToo) {
    // Pass everything on, so only the message kinds matter here.
    g_firstResult = 0;
    Add(FirstHook);
    keys_.KeyDown(SDL_SCANCODE_LALT);
    keys_.Tap(SDL_SCANCODE_F);
    keys_.KeyUp(SDL_SCANCODE_LALT);
    keys_.KeyDown(SDL_SCANCODE_RCTRL);
    keys_.KeyDown(SDL_SCANCODE_RALT);
    keys_.Tap(SDL_SCANCODE_E);
    keys_.KeyUp(SDL_SCANCODE_RALT);
    keys_.KeyUp(SDL_SCANCODE_RCTRL);
    keys_.Tap(SDL_SCANCODE_F);
    // Left Alt alone turns itself and F into SYS messages, Alt's release included; with right Ctrl
    // pressed first, right Alt and E arrive as plain KEY messages.
    const std::vector<WPARAM> expected = {
        WM_SYSKEYDOWN, WM_SYSKEYDOWN, WM_SYSKEYUP, WM_SYSKEYUP,  // Alt, F, F, Alt
        WM_KEYDOWN,    WM_KEYDOWN,    WM_KEYDOWN,  WM_KEYUP,
        WM_KEYUP,      WM_KEYUP,      WM_KEYDOWN,  WM_KEYUP,  // F alone again
    };
    ASSERT_EQ(g_first.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(g_first[i].message, expected[i]) << i;
    }
    // Index 1 is F's press under Alt, which carries ALTDOWN; index 10 is the final F with nothing
    // held, which does not.
    EXPECT_NE(g_first[1].record.flags & input::LLKHF_ALTDOWN, 0u);
    EXPECT_EQ(g_first[10].record.flags & input::LLKHF_ALTDOWN, 0u);
}

TEST_F(HookChain, TheNewestHookDecidesAndPassesOnThroughCallNextHookEx) {
    // Added first, so it is older; FirstHook, added next, runs first.
    Add(SecondHook);
    g_firstHook = Add(FirstHook);
    g_callNext = true;
    // SecondHook returns 0, so the key is not swallowed and Tap returns false.
    EXPECT_FALSE(keys_.Tap(SDL_SCANCODE_B));
    ASSERT_EQ(g_first.size(), 2u);
    ASSERT_EQ(g_second.size(), 2u);
    // The older hook gets the very same token and can still read it, since delivery has not ended.
    EXPECT_EQ(g_second[0].param, g_first[0].param);
    EXPECT_TRUE(g_second[0].readable);

    // Swallowed by the newest: the older hook and the window never see it.
    g_callNext = false;
    g_firstResult = 1;
    EXPECT_TRUE(keys_.Tap(SDL_SCANCODE_B));
    // The older hook's count stays at 2 and the window's at the 2 events from the first tap.
    EXPECT_EQ(g_second.size(), 2u);
    EXPECT_EQ(keys_.Delivered().size(), 2u);
}

TEST_F(HookChain, AHookRemovedDuringItsOwnCallStillPassesTheKeyOn) {
    Add(SecondHook);
    g_firstHook = Add(FirstHook);
    g_unhookSelf = true;
    g_callNext = true;
    // FirstHook unhooks itself during this press yet passes it on, so SecondHook still sees it.
    EXPECT_FALSE(keys_.KeyDown(SDL_SCANCODE_C));
    EXPECT_EQ(g_second.size(), 1u);
    g_unhookSelf = false;
    EXPECT_FALSE(keys_.KeyUp(SDL_SCANCODE_C));
    // The release reaches only SecondHook, so FirstHook's count stays at 1.
    EXPECT_EQ(g_first.size(), 1u);
    EXPECT_EQ(g_second.size(), 2u);
}

TEST_F(HookChain, InstallAndRemoveFailCleanly) {
    // A null procedure and hook type 2 are both refused.
    EXPECT_EQ(input::SetWindowsHookEx(input::WH_KEYBOARD_LL, nullptr), nullptr);
    EXPECT_EQ(input::SetWindowsHookEx(2, FirstHook), nullptr);
    // Makes the next install fail even with valid arguments, so capture stays off.
    keys_.RefuseHooks(true);
    EXPECT_EQ(input::SetWindowsHookEx(input::WH_KEYBOARD_LL, FirstHook), nullptr);
    EXPECT_FALSE(input::IsKeyCaptureActive());
    keys_.RefuseHooks(false);
    input::HHOOK h = input::SetWindowsHookEx(input::WH_KEYBOARD_LL, FirstHook);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(input::UnhookWindowsHookEx(h));
    EXPECT_FALSE(input::UnhookWindowsHookEx(h));
    EXPECT_FALSE(input::UnhookWindowsHookEx(nullptr));
    EXPECT_FALSE(input::IsKeyCaptureActive());
    // CallNextHookEx on a removed handle returns 0.
    EXPECT_EQ(input::CallNextHookEx(h, 0, WM_KEYDOWN, 0), 0);
}

TEST_F(HookChain, KeysWithoutAScanCodeNeverReachHooks) {
    g_firstResult = 1;
    Add(FirstHook);
    // Not swallowed and never seen, even though the hook would swallow anything.
    EXPECT_FALSE(keys_.Tap(SDL_SCANCODE_KP_HEXADECIMAL));
    EXPECT_TRUE(g_first.empty());
}

// ---- The hook library ----------------------------------------------------------------------

struct MouseSeen {
    // Message id the window procedure received, compared with registered message ids.
    UINT id;
    // The mouse message carried in wParam, such as WM_RBUTTONDOWN.
    WPARAM message;
    bool readable;
    input::MouseHookRecord record;
};

class HookLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        // The window procedure reads the mouse record while the message is being delivered, as the
        // keyboard tests do.
        window_ = msg::CreateWindowHandle([this](HWND, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            MouseSeen s{m, w, false, {}};
            s.readable = input::GetMouseRecord(l, &s.record);
            seen_.push_back(s);
            return 0;
        });
    }
    void TearDown() override {
        // Uninstalled before the window is destroyed, so no installation outlives its window.
        input::UnInstallHook(window_);
        msg::DestroyWindowHandle(window_);
    }
    input::ScriptedInput input_;
    HWND window_ = nullptr;
    std::vector<MouseSeen> seen_;
};

TEST_F(HookLibrary, EachRecordingModeSendsItsOwnMouseMessage) {
    struct Case {
        int mode;
        const wchar_t* name;
    };
    // Each recording mode is expected to send the message registered under its name.
    const Case cases[] = {
        {input::HOOK_KEY_KBMACRO, L"WM_HOOK_KEY_MSMACRO_MSG"},
        {input::HOOK_KEY_KBMACROPREVIOUS, L"WM_HOOK_KEY_MSMACROPREVIOUS_MSG"},
        {input::HOOK_KEY_KBMACROLATER, L"WM_HOOK_KEY_MSMACROLATER_MSG"},
        {input::HOOK_KEY_KBMACROSINGLE, L"WM_HOOK_KEY_MSMACROSINGLE_MSG"},
    };
    for (const Case& c : cases) {
        seen_.clear();
        ASSERT_EQ(input::InstallHook(window_, c.mode), 1);
        EXPECT_TRUE(input::IsMouseCaptureActive());
        input_.Click(input::MouseButton::kRight, POINT{300, -20});
        ASSERT_EQ(seen_.size(), 2u) << c.mode;
        EXPECT_EQ(seen_[0].id, msg::RegisterWindowMessage(c.name));
        EXPECT_EQ(seen_[0].message, WM_RBUTTONDOWN);
        EXPECT_EQ(seen_[1].message, WM_RBUTTONUP);
        ASSERT_TRUE(seen_[0].readable);
        // The point is passed through unchanged, a negative coordinate included.
        EXPECT_EQ(seen_[0].record.pt.x, 300);
        EXPECT_EQ(seen_[0].record.pt.y, -20);
    }
}

TEST_F(HookLibrary, ButtonsGiveTheirMessagesAndXButtonsTheirNumber) {
    ASSERT_EQ(input::InstallHook(window_, input::HOOK_KEY_KBMACRO), 1);
    const POINT p{5, 6};
    input_.Click(input::MouseButton::kLeft, p);
    input_.Click(input::MouseButton::kMiddle, p);
    input_.Click(input::MouseButton::kX1, p);
    input_.Click(input::MouseButton::kX2, p);
    input_.Wheel(-120, p);
    const std::vector<WPARAM> messages = {WM_LBUTTONDOWN, WM_LBUTTONUP,   WM_MBUTTONDOWN,
                                          WM_MBUTTONUP,   WM_XBUTTONDOWN, WM_XBUTTONUP,
                                          WM_XBUTTONDOWN, WM_XBUTTONUP,   WM_MOUSEWHEEL};
    ASSERT_EQ(seen_.size(), messages.size());
    for (std::size_t i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(seen_[i].message, messages[i]) << i;
        EXPECT_TRUE(seen_[i].readable) << i;
    }
    // X buttons carry their number in the high word of mouseData on both press and release: 1 for
    // X1 and 2 for X2.
    EXPECT_EQ(HIWORD(seen_[4].record.mouseData), 1);  // back
    EXPECT_EQ(HIWORD(seen_[5].record.mouseData), 1);
    EXPECT_EQ(HIWORD(seen_[6].record.mouseData), 2);  // forward
    // The wheel delta is read as signed, so the -120 passed to Wheel comes back as -120.
    EXPECT_EQ(static_cast<std::int16_t>(HIWORD(seen_[8].record.mouseData)), -120);
    EXPECT_EQ(HIWORD(seen_[0].record.mouseData), 0);
}

TEST_F(HookLibrary, ModesWithoutMouseRecordingSendNothing) {
    // Installing still succeeds with these modes, but none of them starts mouse capture.
    for (int mode : {0, 1, 2, 64, 256, 512, 1024, -4}) {
        ASSERT_EQ(input::InstallHook(window_, mode), 1);
        EXPECT_FALSE(input::IsMouseCaptureActive()) << mode;
        input_.Click(input::MouseButton::kLeft, POINT{});
    }
    EXPECT_TRUE(seen_.empty());
}

TEST_F(HookLibrary, InstallingAgainReplacesTheEarlierInstallation) {
    HWND other = msg::CreateWindowHandle([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    ASSERT_EQ(input::InstallHook(other, input::HOOK_KEY_KBMACRO), 1);
    ASSERT_EQ(input::InstallHook(window_, input::HOOK_KEY_KBMACROLATER), 1);
    input_.Click(input::MouseButton::kLeft, POINT{});
    ASSERT_EQ(seen_.size(), 2u);
    // Only the later installation's window gets messages, under the later mode's message id.
    EXPECT_EQ(seen_[0].id, msg::RegisterWindowMessage(L"WM_HOOK_KEY_MSMACROLATER_MSG"));
    // The earlier window's installation is gone: removing it finds nothing.
    EXPECT_EQ(input::UnInstallHook(other), 0);
    // The failed uninstall for the other window leaves the current capture running.
    EXPECT_TRUE(input::IsMouseCaptureActive());
    msg::DestroyWindowHandle(other);
}

TEST_F(HookLibrary, AFailedInstallKeepsTheEarlierOne) {
    ASSERT_EQ(input::InstallHook(window_, input::HOOK_KEY_KBMACRO), 1);
    // A null window makes the install fail with 0 and leaves the earlier installation in place.
    EXPECT_EQ(input::InstallHook(nullptr, input::HOOK_KEY_KBMACROSINGLE), 0);
    input_.Click(input::MouseButton::kLeft, POINT{});
    ASSERT_EQ(seen_.size(), 2u);
    EXPECT_EQ(seen_[0].id, msg::RegisterWindowMessage(L"WM_HOOK_KEY_MSMACRO_MSG"));
    // LibraryCalls logs both installs; the second one is logged with result 0.
    ASSERT_EQ(input_.LibraryCalls().size(), 2u);
    EXPECT_EQ(input_.LibraryCalls()[1].result, 0);
}

TEST_F(HookLibrary, UninstallEndsCaptureAndOnlyTheOwnWindowCanUninstall) {
    ASSERT_EQ(input::InstallHook(window_, input::HOOK_KEY_KBMACRO), 1);
    // Uninstalling with a window that is not the installed one returns 0 and leaves capture
    // running.
    EXPECT_EQ(input::UnInstallHook(nullptr), 0);
    EXPECT_TRUE(input::IsMouseCaptureActive());
    EXPECT_EQ(input::UnInstallHook(window_), 1);
    // A second uninstall finds nothing left to remove.
    EXPECT_EQ(input::UnInstallHook(window_), 0);
    EXPECT_FALSE(input::IsMouseCaptureActive());
    input_.Click(input::MouseButton::kLeft, POINT{});
    EXPECT_TRUE(seen_.empty());
}

TEST_F(HookLibrary, CaptureEndsWhenItsWindowIsDestroyed) {
    ASSERT_EQ(input::InstallHook(window_, input::HOOK_KEY_KBMACRO), 1);
    // Destroying the window alone ends capture, with no UnInstallHook call.
    msg::DestroyWindowHandle(window_);
    EXPECT_FALSE(input::IsMouseCaptureActive());
    input_.Click(input::MouseButton::kLeft, POINT{});
    EXPECT_TRUE(seen_.empty());
    // A new window that happens to be created later is not captured by the old installation.
    HWND next = msg::CreateWindowHandle([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    EXPECT_FALSE(input::IsMouseCaptureActive());
    msg::DestroyWindowHandle(next);
}

// On a Wayland desktop the capture stays in the program's windows and asks the compositor, while
// it runs, to keep its shortcuts off the capture's window.
TEST(WaylandCapture, TheCapturesWindowKeepsTheDesktopsShortcutsOffWhileItRuns) {
    auto noop = [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; };
    HWND main = msg::CreateWindowHandle(noop);
    HWND other = msg::CreateWindowHandle(noop);
    std::vector<std::pair<HWND, bool>> calls;
    input::SetDesktop(input::Desktop::kWayland);
    for (HWND h : {main, other}) {
        // The callback gets true when the compositor is asked to keep its shortcuts off this
        // window and false when that ends.
        input::NoteWindow(h, 0, [&calls, h](bool on) { calls.emplace_back(h, on); });
        // Both windows are noted as shown, and only main as focused.
        input::NoteWindowState(h, true, h == main);
    }
    // A keyboard hook that swallows everything, used to show that it triggers no shortcut calls of
    // its own.
    input::HHOOK hook = input::SetWindowsHookEx(input::WH_KEYBOARD_LL,
                                                [](int, WPARAM, LPARAM) -> LRESULT { return 1; });
    ASSERT_NE(hook, nullptr);
    EXPECT_TRUE(calls.empty()) << "a keyboard hook alone names no window";
    // Expected to turn main's inhibition on, the first recorded call.
    input::InstallHook(main, input::HOOK_KEY_SINGLEKEY);
    // The window going to the background and back changes nothing: the compositor applies the
    // inhibition while the window has the focus.
    input::NoteWindowState(main, true, false);
    input::NoteWindowState(main, true, true);
    input::InstallHook(other, input::HOOK_KEY_KBMACRO);
    input::UnhookWindowsHookEx(hook);
    input::UnInstallHook(other);
    // Expected sequence: main on, then main off and other on when other takes over the
    // installation, and finally other off.
    EXPECT_EQ(calls, (std::vector<std::pair<HWND, bool>>{
                         {main, true}, {main, false}, {other, true}, {other, false}}));
    // Nothing is held of an X desktop meanwhile.
    EXPECT_FALSE(input::IsDesktopKeyboardHeld());
    // Forgetting the windows and leaving the Wayland desktop must not produce further calls.
    calls.clear();
    input::ForgetWindow(main);
    input::ForgetWindow(other);
    input::SetDesktop(input::Desktop::kNone);
    EXPECT_TRUE(calls.empty());
    msg::DestroyWindowHandle(main);
    msg::DestroyWindowHandle(other);
}

}  // namespace
