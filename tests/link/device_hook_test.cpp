/*
 * Tests CDeviceHook, which installs a low-level keyboard hook and, through a library call, mouse
 * capture, and forwards captured input to a target window as registered hook messages. The fixture
 * makes two message windows whose procedure logs every message, decoding lParam as a key or mouse
 * record where it can. Each test drives keys and clicks through ScriptedInput, then checks three
 * things: what was swallowed, what still reached the focused window, and which library install or
 * uninstall calls were made. Hook state belongs to the whole process, so TearDown always
 * uninstalls and removes extra hooks before the next test. The final test checks the registered
 * message ids and the filter list.
 */
#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

#include "link/DeviceHook.h"
#include "link/HookMessages.h"
#include "platform/input/KeyCodes.h"
#include "platform/input/ScriptedInput.h"
#include "platform/msg/Message.h"

namespace {

// One logged message; key and mouse hold usable data only when their readable flag is true, since
// any message's lParam is tried as both kinds of record.
struct Got {
    HWND hwnd;
    UINT id;
    WPARAM wParam;
    bool keyReadable;
    input::KeyHookRecord key;
    bool mouseReadable;
    input::MouseHookRecord mouse;
};

class DeviceHookTest : public ::testing::Test {
protected:
    // Two windows let the reinstall tests see messages move from main_ to other_.
    void SetUp() override {
        main_ = MakeWindow();
        other_ = MakeWindow();
    }
    // Uninstall is called even when a test already uninstalled; an Uninstall with no hook only
    // returns 0. Extra hooks are removed so Downstream cannot answer in later tests.
    void TearDown() override {
        hook_.Uninstall();
        for (input::HHOOK h : extraHooks_) {
            input::UnhookWindowsHookEx(h);
        }
        msg::DestroyWindowHandle(main_);
        msg::DestroyWindowHandle(other_);
    }
    HWND MakeWindow() {
        // Every message is logged before onMessage_ runs, so a handler that uninstalls still
        // leaves the message that triggered it in got_.
        return msg::CreateWindowHandle([this](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            Got g{h, m, w, false, {}, false, {}};
            g.keyReadable = input::GetKeyRecord(l, &g.key);
            g.mouseReadable = input::GetMouseRecord(l, &g.mouse);
            got_.push_back(g);
            if (onMessage_) {
                onMessage_(m);
            }
            return 0;
        });
    }
    // Keeps arrival order, so index 0 is the first message that window received.
    std::vector<Got> Received(HWND h) const {
        std::vector<Got> out;
        for (const Got& g : got_) {
            if (g.hwnd == h) {
                out.push_back(g);
            }
        }
        return out;
    }
    // True when ScriptedInput passed the key on to the focused window, that is, when no hook
    // swallowed it.
    bool DeliveredToWindow(int sdl) const {
        for (const auto& e : keys_.Delivered()) {
            if (e.sdlScancode == sdl) {
                return true;
            }
        }
        return false;
    }

    input::ScriptedInput keys_;
    CDeviceHook hook_;
    HWND main_ = nullptr;
    HWND other_ = nullptr;
    std::vector<Got> got_;
    std::vector<input::HHOOK> extraHooks_;
    std::function<void(UINT)> onMessage_;
};

// Runs first: the hook state is shared by the whole process.
TEST_F(DeviceHookTest, UninstallWithoutInstallReturnsZeroAndStillAsksTheLibraryForANullWindow) {
    // Even with nothing installed, Uninstall still makes one library removal call, with a null
    // window.
    EXPECT_EQ(hook_.Uninstall(), 0);
    ASSERT_EQ(keys_.LibraryCalls().size(), 1u);
    EXPECT_FALSE(keys_.LibraryCalls()[0].install);
    EXPECT_EQ(keys_.LibraryCalls()[0].hwnd, nullptr);
    EXPECT_FALSE(input::IsKeyCaptureActive());
    EXPECT_FALSE(keys_.Tap(SDL_SCANCODE_A));
}

// Every listed mode is paired with every key. Modes accepted by IsHookMode swallow ordinary keys
// but let Caps, Num and Scroll Lock through, and send a down and an up message either way.
// Rejected modes still install, but send and swallow nothing.
TEST_F(DeviceHookTest, DecisionOverModeAndKey) {
    struct Key {
        int sdl;
        bool lock;
    };
    // Pause and Num Lock share scan code 0x45: the decision goes by the virtual key.
    const Key keys[] = {{SDL_SCANCODE_A, false},           {SDL_SCANCODE_CAPSLOCK, true},
                        {SDL_SCANCODE_NUMLOCKCLEAR, true}, {SDL_SCANCODE_SCROLLLOCK, true},
                        {SDL_SCANCODE_RSHIFT, false},      {SDL_SCANCODE_PAUSE, false},
                        {SDL_SCANCODE_KP_ENTER, false}};
    const int modes[] = {1, 2, 4, 8, 16, 32, 256, 512, 1024, 0, 64, 3, 2048, -1};
    for (int mode : modes) {
        const bool defined = input::IsHookMode(mode);
        for (const Key& k : keys) {
            SCOPED_TRACE(::testing::Message() << "mode " << mode << " key " << k.sdl);
            // Each pass installs again over the previous pass's hook, which replaces it rather
            // than stacking.
            ASSERT_EQ(hook_.Install(mode, main_, 1, 0), 1);
            got_.clear();
            keys_.ClearLogs();
            const bool swallowedDown = keys_.KeyDown(k.sdl);
            const bool swallowedUp = keys_.KeyUp(k.sdl);
            // Lock keys are reported but never swallowed, so the window's lock state stays in
            // step.
            const bool expectSwallow = defined && !k.lock;
            EXPECT_EQ(swallowedDown, expectSwallow);
            EXPECT_EQ(swallowedUp, expectSwallow);
            EXPECT_EQ(DeliveredToWindow(k.sdl), !expectSwallow);
            if (defined) {
                ASSERT_EQ(got_.size(), 2u);
                EXPECT_EQ(got_[0].id, HookMessageForMode(mode));
                EXPECT_EQ(got_[0].wParam, WM_KEYDOWN);
                EXPECT_EQ(got_[1].wParam, WM_KEYUP);
                EXPECT_TRUE(got_[0].keyReadable);
            } else {
                EXPECT_TRUE(got_.empty());
            }
        }
    }
}

// KBMACRO with both flags set: A and right Shift each send a down and an up message, 4 in all, and
// neither reaches the window.
TEST_F(DeviceHookTest, RecordingAppendSendsPressAndReleaseOfAAndNothingReachesTheWindow) {
    ASSERT_EQ(hook_.Install(HOOK_KEY_KBMACRO, main_, 1, 1), 1);
    EXPECT_TRUE(keys_.Tap(SDL_SCANCODE_A));
    keys_.Tap(SDL_SCANCODE_RSHIFT);
    EXPECT_TRUE(keys_.Delivered().empty());
    ASSERT_EQ(got_.size(), 4u);
    for (const Got& g : got_) {
        EXPECT_EQ(g.id, WM_HOOK_KEY_KBMACRO_MSG);
        ASSERT_TRUE(g.keyReadable);
    }
    EXPECT_EQ(got_[0].wParam, WM_KEYDOWN);
    EXPECT_EQ(got_[1].wParam, WM_KEYUP);
    // A is expected as scan code 0x1E without LLKHF_EXTENDED, right Shift (got_[2]) as 0x36 with
    // it.
    EXPECT_EQ(got_[0].key.scanCode, 0x1Eu);
    EXPECT_EQ(got_[0].key.flags & input::LLKHF_EXTENDED, 0u);
    EXPECT_EQ(got_[2].key.scanCode, 0x36u);
    EXPECT_EQ(got_[2].key.flags & input::LLKHF_EXTENDED, input::LLKHF_EXTENDED);

    // The library sends the recording's mouse buttons, with the screen point.
    keys_.Click(input::MouseButton::kX1, POINT{40, 50});
    // The X1 click adds messages 5 and 6, sent under the mouse macro id rather than the keyboard
    // one.
    ASSERT_EQ(got_.size(), 6u);
    EXPECT_EQ(got_[4].id, WM_HOOK_KEY_MSMACRO_MSG);
    EXPECT_EQ(got_[4].wParam, WM_XBUTTONDOWN);
    ASSERT_TRUE(got_[4].mouseReadable);
    EXPECT_EQ(got_[4].mouse.pt.x, 40);
    // The high word of mouseData tells which extra button was pressed; 1 for X1.
    EXPECT_EQ(HIWORD(got_[4].mouse.mouseData), 1);
}

// A hook below in the chain; result 7 marks an event that was passed on, while 1 marks one the
// device hook kept.
LRESULT Downstream(int, WPARAM, LPARAM) {
    return 7;
}

// KeyboardHookProc is called directly with made-up codes and records rather than through
// ScriptedInput.
TEST_F(DeviceHookTest, NegativeCodesAndUnreadableRecordsOnlyPassTheEventOn) {
    extraHooks_.push_back(input::SetWindowsHookEx(input::WH_KEYBOARD_LL, Downstream));
    ASSERT_EQ(hook_.Install(HOOK_KEY_KBMACRO, main_, 1, 0), 1);
    struct Case {
        int code;
        DWORD vk;
        bool readable;
        LRESULT result;
        bool sent;
    };
    // Negative codes pass on without sending, whatever the key. Code 0 with a readable A sends one
    // message and returns 1. Caps Lock sends but passes on (7). An unreadable record passes on and
    // sends nothing.
    const Case cases[] = {
        {-1, 'A', true, 7, false},
        {-1, input::VK_CAPITAL, true, 7, false},
        {-100, 'A', true, 7, false},
        {0, 'A', true, 1, true},
        {0, input::VK_CAPITAL, true, 7, true},
        {0, 'A', false, 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "code " << c.code << " vk " << c.vk);
        got_.clear();
        input::KeyHookRecord rec;
        rec.vkCode = c.vk;
        input::KeyRecordScope scope(rec);
        // 12345 is not a param made by KeyRecordScope, so the hook cannot read a record from it.
        const LPARAM l = c.readable ? scope.Param() : LPARAM{12345};
        EXPECT_EQ(KeyboardHookProc(c.code, WM_KEYDOWN, l), c.result);
        EXPECT_EQ(got_.size(), c.sent ? 1u : 0u);
    }
}

// A second Install with a new mode and window replaces the first. The old window gets nothing, and
// single-key mode sends no mouse messages.
TEST_F(DeviceHookTest, ReinstallingWithAnotherModeReplacesTheHook) {
    ASSERT_EQ(hook_.Install(HOOK_KEY_KBMACRO, main_, 1, 1), 1);
    ASSERT_EQ(hook_.Install(HOOK_KEY_SINGLEKEY, other_, 1, 1), 1);
    keys_.Tap(SDL_SCANCODE_K);
    keys_.Click(input::MouseButton::kLeft, POINT{});
    // One hook, new mode, new window: two key messages and no mouse messages for single-key.
    EXPECT_TRUE(Received(main_).empty());
    const auto got = Received(other_);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].id, WM_HOOK_KEY_SINGLEKEY_MSG);
    EXPECT_EQ(got[1].id, WM_HOOK_KEY_SINGLEKEY_MSG);
    // The library was removed for the old window before it was installed for the new one.
    const auto& calls = keys_.LibraryCalls();
    // Three library calls in order: install for main_, removal for main_ (result 1), then install
    // for other_ with the new mode.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_TRUE(calls[0].install);
    EXPECT_FALSE(calls[1].install);
    EXPECT_EQ(calls[1].hwnd, main_);
    EXPECT_EQ(calls[1].result, 1);
    EXPECT_TRUE(calls[2].install);
    EXPECT_EQ(calls[2].hwnd, other_);
    EXPECT_EQ(calls[2].mode, HOOK_KEY_SINGLEKEY);
}

// With hooks refused, the second Install returns 0 before any library call. The KBMACROLATER hook
// on main_ keeps working: the tap gives two key messages and the click two mouse messages.
TEST_F(DeviceHookTest, AFailedInstallChangesNothing) {
    ASSERT_EQ(hook_.Install(HOOK_KEY_KBMACROLATER, main_, 1, 1), 1);
    keys_.RefuseHooks(true);
    EXPECT_EQ(hook_.Install(HOOK_KEY_SINGLEKEY, other_, 1, 1), 0);
    keys_.RefuseHooks(false);
    EXPECT_EQ(keys_.LibraryCalls().size(), 1u);  // the library was not asked
    EXPECT_TRUE(keys_.Tap(SDL_SCANCODE_A));
    keys_.Click(input::MouseButton::kLeft, POINT{});
    EXPECT_TRUE(Received(other_).empty());
    const auto got = Received(main_);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].id, WM_HOOK_KEY_KBMACROLATER_MSG);
    EXPECT_EQ(got[2].id, WM_HOOK_KEY_MSMACROLATER_MSG);
}

// A second Uninstall returns 0 because nothing is left to remove; afterwards taps pass through and
// clicks send nothing.
TEST_F(DeviceHookTest, UninstallEndsKeyAndMouseCapture) {
    ASSERT_EQ(hook_.Install(HOOK_KEY_KBMACRO, main_, 1, 1), 1);
    EXPECT_TRUE(input::IsKeyCaptureActive());
    EXPECT_TRUE(input::IsMouseCaptureActive());
    EXPECT_EQ(hook_.Uninstall(), 1);
    EXPECT_EQ(hook_.Uninstall(), 0);
    EXPECT_FALSE(input::IsKeyCaptureActive());
    EXPECT_FALSE(input::IsMouseCaptureActive());
    EXPECT_FALSE(keys_.Tap(SDL_SCANCODE_A));
    keys_.Click(input::MouseButton::kLeft, POINT{});
    EXPECT_TRUE(got_.empty());
}

// The third and fourth Install arguments choose the keyboard hook and the library capture
// separately.
TEST_F(DeviceHookTest, TheFlagsChooseKeyboardHookAndLibrary) {
    // Library only: keys are neither sent nor swallowed, mouse buttons are sent.
    ASSERT_EQ(hook_.Install(HOOK_KEY_KBMACROPREVIOUS, main_, 0, 1), 1);
    EXPECT_FALSE(keys_.Tap(SDL_SCANCODE_A));
    keys_.Click(input::MouseButton::kMiddle, POINT{});
    ASSERT_EQ(got_.size(), 2u);
    EXPECT_EQ(got_[0].id, WM_HOOK_KEY_MSMACROPREVIOUS_MSG);
    // Keyboard only: the earlier library installation does not go on sending.
    got_.clear();
    // Reinstalling with only the keyboard flag ends the earlier mouse capture, so the click sends
    // nothing while the tap is swallowed again.
    ASSERT_EQ(hook_.Install(HOOK_KEY_KBMACRO, main_, 1, 0), 1);
    EXPECT_FALSE(input::IsMouseCaptureActive());
    keys_.Click(input::MouseButton::kMiddle, POINT{});
    EXPECT_TRUE(got_.empty());
    EXPECT_TRUE(keys_.Tap(SDL_SCANCODE_A));
    EXPECT_EQ(got_.size(), 2u);
}

// Once the target window is gone, the next key passes through to the focused window and both
// captures end, with no messages logged.
TEST_F(DeviceHookTest, CaptureEndsWhenTheTargetWindowIsDestroyed) {
    ASSERT_EQ(hook_.Install(HOOK_KEY_KBMACRO, main_, 1, 1), 1);
    msg::DestroyWindowHandle(main_);
    EXPECT_FALSE(keys_.Tap(SDL_SCANCODE_A));
    EXPECT_TRUE(DeliveredToWindow(SDL_SCANCODE_A));
    EXPECT_FALSE(input::IsKeyCaptureActive());
    EXPECT_FALSE(input::IsMouseCaptureActive());
    EXPECT_TRUE(got_.empty());
}

// The destructor ends capture just as Uninstall does.
TEST_F(DeviceHookTest, DestroyingTheHookObjectEndsCapture) {
    {
        CDeviceHook scoped;
        ASSERT_EQ(scoped.Install(HOOK_KEY_SINGLEKEY, main_, 1, 1), 1);
        EXPECT_TRUE(keys_.Tap(SDL_SCANCODE_Z));
    }
    EXPECT_FALSE(input::IsKeyCaptureActive());
    EXPECT_FALSE(keys_.Tap(SDL_SCANCODE_Z));
}

// The handler uninstalls on the first single-key message. The key-down was already swallowed, but
// the key-up finds no hook and passes through, so only one message is logged.
TEST_F(DeviceHookTest, AHandlerMayEndTheCaptureWhileItsKeyIsDelivered) {
    // The single-key capture ends when the key edit loses the focus, which can happen while the
    // captured key is being handled.
    ASSERT_EQ(hook_.Install(HOOK_KEY_SINGLEKEY, main_, 1, 1), 1);
    onMessage_ = [this](UINT id) {
        if (id == WM_HOOK_KEY_SINGLEKEY_MSG) {
            hook_.Uninstall();
        }
    };
    EXPECT_TRUE(keys_.KeyDown(SDL_SCANCODE_G));
    EXPECT_FALSE(keys_.KeyUp(SDL_SCANCODE_G));
    EXPECT_EQ(got_.size(), 1u);
    EXPECT_FALSE(input::IsKeyCaptureActive());
}

// Registering a name again must give the same id, and all 23 ids must be distinct.
TEST(HookMessages, NamesRegisterToSharedIdsAndTheFilterListHoldsTheTwentyHookMessages) {
    struct Named {
        UINT id;
        const wchar_t* name;
    };
    const Named all[] = {
        {WM_HOOK_KEY_SINGLEKEY_MSG, L"WM_HOOK_KEY_SINGLEKEY_MSG"},
        {WM_HOOK_KEY_HITKEY_MSG, L"WM_HOOK_KEY_HITKEY_MSG"},
        {WM_HOOK_KEY_KBMACRO_MSG, L"WM_HOOK_KEY_KBMACRO_MSG"},
        {WM_HOOK_KEY_KBMACROPREVIOUS_MSG, L"WM_HOOK_KEY_KBMACROPREVIOUS_MSG"},
        {WM_HOOK_KEY_KBMACROLATER_MSG, L"WM_HOOK_KEY_KBMACROLATER_MSG"},
        {WM_HOOK_KEY_KBMACROSINGLE_MSG, L"WM_HOOK_KEY_KBMACROSINGLE_MSG"},
        {WM_HOOK_KEY_MSMACRO_MSG, L"WM_HOOK_KEY_MSMACRO_MSG"},
        {WM_HOOK_KEY_MSMACROPREVIOUS_MSG, L"WM_HOOK_KEY_MSMACROPREVIOUS_MSG"},
        {WM_HOOK_KEY_MSMACROLATER_MSG, L"WM_HOOK_KEY_MSMACROLATER_MSG"},
        {WM_HOOK_KEY_MSMACROSINGLE_MSG, L"WM_HOOK_KEY_MSMACROSINGLE_MSG"},
        {WM_HOOK_MOU_SINGLEKEY_MSG, L"WM_HOOK_MOU_SINGLEKEY_MSG"},
        {WM_HOOK_MOU_HITKEY_MSG, L"WM_HOOK_MOU_HITKEY_MSG"},
        {WM_HOOK_MOU_KBMACRO_MSG, L"WM_HOOK_MOU_KBMACRO_MSG"},
        {WM_HOOK_MOU_MSMACRO_MSG, L"WM_HOOK_MOU_MSMACRO_MSG"},
        {UWM_MOUSELBUTTONDOWN_USER_MSG, L"UWM_MOUSELBUTTONDOWN_USER_MSG"},
        {UWM_MOUSELBUTTONUP_USER_MSG, L"UWM_MOUSELBUTTONUP_USER_MSG"},
        {UWM_MOUSERBUTTONDOWN_USER_MSG, L"UWM_MOUSERBUTTONDOWN_USER_MSG"},
        {UWM_MOUSERBUTTONUP_USER_MSG, L"UWM_MOUSERBUTTONUP_USER_MSG"},
        {UWM_MOUSEMOVE_USER_MSG, L"UWM_MOUSEMOVE_USER_MSG"},
        {Game_Start, L"Game_Start"},
        {Game_End, L"Game_End"},
        {Game_Kill, L"Game_Kill"},
        {Game_Death, L"Game_Death"},
    };
    std::set<UINT> distinct;
    for (const Named& n : all) {
        EXPECT_GE(n.id, kFirstRegisteredMessage);
        EXPECT_EQ(n.id, msg::RegisterWindowMessage(n.name));
        distinct.insert(n.id);
    }
    EXPECT_EQ(distinct.size(), std::size(all));

    // The 19 non-game messages fill the 20 entries of g_HookMessageIds, because the
    // right-button-down message appears twice; the four game messages are left out.
    std::multiset<UINT> filter(std::begin(g_HookMessageIds), std::end(g_HookMessageIds));
    EXPECT_EQ(filter.size(), 20u);
    EXPECT_EQ(filter.count(UWM_MOUSERBUTTONDOWN_USER_MSG), 2u);
    for (UINT game : {Game_Start, Game_End, Game_Kill, Game_Death}) {
        EXPECT_EQ(filter.count(game), 0u);
    }
    for (const Named& n : all) {
        if (n.id != Game_Start && n.id != Game_End && n.id != Game_Kill && n.id != Game_Death) {
            EXPECT_GE(filter.count(n.id), 1u);
        }
    }
    // Each mode names its own message; other values none.
    EXPECT_EQ(HookMessageForMode(HOOK_KEY_KBMACROSINGLE), WM_HOOK_KEY_KBMACROSINGLE_MSG);
    EXPECT_EQ(HookMessageForMode(HOOK_MOU_KBMACRO), WM_HOOK_MOU_KBMACRO_MSG);
    EXPECT_EQ(HookMessageForMode(64), 0u);
}

}  // namespace
