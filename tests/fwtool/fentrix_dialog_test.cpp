// The update dialog under the headless window backend against the simulated keyboard: the
// states a user sees (found, updating, done, no keyboard, unplugged, refused resources), the
// silent runs that end by themselves, the drag band, and the two owner-drawn controls.
//
// With FENTRIX_SHOTS=<folder> the dialog's rendering in each state is saved there as PNG.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fwtool/FentrixDlg.h"
#include "platform/hid/Hid.h"
#include "platform/msg/Message.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/UIDriver.h"
#include "sim/SimBus.h"
#include "sim/SimUpdateKeyboard.h"
#include "tests/fwtool/LoopbackServer.h"
#include "tests/fwtool/UpdateInputs.h"
#include "tests/platform/ui/StrictSkin.h"

using namespace fentrix;
using DuiLib::UiDriver;

namespace {

constexpr UINT kNcHitTest = 0x0084;
constexpr LRESULT kHitCaption = 2;

using fwtest::MakeImage;
using fwtest::MakeParams;

std::string Utf8(const CDuiString& s) {
    return s.ToUtf8();
}

class FentrixDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("KORVANE_UI", "headless", 1);
        // A display of the size the dialog was laid out for (96 DPI).
        screen_ = DuiLib::HeadlessBackend::Instance()->ScreenRect(POINT{0, 0});
        DuiLib::HeadlessBackend::Instance()->SetScreenRect(RECT{0, 0, 1024, 768});
        msg::SetUiThread();
        bus_ = sim::SimBus::Create();
        hid::SetBackend(bus_);
        keyboard_ = sim::SimUpdateKeyboard::Create();
        options_.reportPort = server_.Port();
        options_.scanIntervalMs = 20;
        options_.noDeviceMs = 300;
        // A stalled keyboard must not restart the transfer while a test looks at it.
        options_.watchdogMs = 60000;
        image_ = MakeImage(0x400);
        params_ = MakeParams(false);
    }
    void TearDown() override {
        strict_.ExpectNone();  // the dialog's and the box's skins build strictly
        dialog_.reset();
        msg::PumpMessages();
        bus_->UnplugAll();
        hid::SetBackend(nullptr);
        DuiLib::HeadlessBackend::Instance()->SetScreenRect(screen_);
    }

    CFentrixDlg& Open(bool silent = false) {
        params_ = MakeParams(silent);
        dialog_ = std::make_unique<CFentrixDlg>(ResourceView{params_.data(), params_.size()},
                                                ResourceView{image_.data(), image_.size()},
                                                reporter_, options_);
        EXPECT_TRUE(dialog_->CreateDlg());
        return *dialog_;
    }
    HWND Hwnd() const { return dialog_->GetHWND(); }

    // Runs the UI thread until cond holds; false after a generous bound (nothing may hang).
    bool PumpUntil(const std::function<bool()>& cond, int timeoutMs = 20000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!cond()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            msg::PumpMessagesFor(5);
        }
        return true;
    }
    void PumpFor(int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            msg::PumpMessagesFor(5);
        }
    }

    DuiLib::CControlUI* Ctrl(const wchar_t* name) { return UiDriver::Find(Hwnd(), name); }
    std::string Text(const wchar_t* name) { return Utf8(Ctrl(name)->GetText()); }
    static std::string Text(HWND h, const wchar_t* name) {
        DuiLib::CControlUI* c = UiDriver::Find(h, name);
        return c != nullptr ? Utf8(c->GetText()) : "<missing>";
    }
    bool Shown(const wchar_t* name) { return Ctrl(name)->IsVisible(); }
    bool Enabled(const wchar_t* name) { return Ctrl(name)->IsEnabled(); }
    MProgresCtrl* Progress() { return dynamic_cast<MProgresCtrl*>(Ctrl(kProgressCtrl)); }
    bool Clicked(const wchar_t* name) { return UiDriver::Click(Hwnd(), name); }

    void Shot(const char* name, HWND hwnd = nullptr) {
        const char* dir = std::getenv("FENTRIX_SHOTS");
        if (dir != nullptr && *dir != 0) {
            UiDriver::SavePng(hwnd ? hwnd : Hwnd(), std::string(dir) + "/" + name + ".png");
        }
    }
    bool FlashHoldsImage() { return fwtest::FlashHolds(*keyboard_, image_); }

    fwtest::LoopbackServer server_;
    std::shared_ptr<sim::SimBus> bus_;
    std::shared_ptr<sim::SimUpdateKeyboard> keyboard_;
    std::vector<std::uint8_t> image_;
    std::vector<std::uint8_t> params_;
    ProgressReporter reporter_;
    UpdaterOptions options_;
    std::unique_ptr<CFentrixDlg> dialog_;
    uitest::StrictSkins strict_;
    RECT screen_{};
};

TEST_F(FentrixDialogTest, FoundThenUpdatedThenOkEndsTheDialog) {
    ASSERT_TRUE(keyboard_->PlugInto(bus_));
    CFentrixDlg& dlg = Open();
    ASSERT_TRUE(DuiLib::IsWindowVisible(Hwnd()));
    EXPECT_EQ(kTitleText, Text(kTitleCtrl));
    // The first text is the "available" one; Update waits until the keyboard is found.
    EXPECT_EQ(kAvailableText, Text(kMainTextCtrl));
    EXPECT_FALSE(Enabled(kUpdateButton));
    EXPECT_FALSE(Shown(kWarningTextCtrl));
    EXPECT_EQ("Update", Text(kUpdateButton));

    ASSERT_TRUE(PumpUntil([&] { return Enabled(kUpdateButton); }));
    EXPECT_EQ(kAvailableText, Text(kMainTextCtrl));
    // Nothing goes to the keyboard before the update is asked for.
    EXPECT_EQ(0, keyboard_->Update().StartPackets());
    Shot("1-found");

    ASSERT_TRUE(Clicked(kUpdateButton));
    EXPECT_TRUE(Shown(kWarningTextCtrl));
    EXPECT_EQ(kWarningText, Text(kWarningTextCtrl));

    ASSERT_TRUE(PumpUntil([&] { return dlg.Model().Finished(); }));
    EXPECT_TRUE(keyboard_->Update().Completed());
    EXPECT_TRUE(FlashHoldsImage());
    EXPECT_EQ(kCompletedText, Text(kMainTextCtrl));
    EXPECT_FALSE(Shown(kWarningTextCtrl));
    EXPECT_EQ("OK", Text(kUpdateButton));
    EXPECT_TRUE(Enabled(kUpdateButton));
    EXPECT_GT(Progress()->GetBarPos(), 90);
    const auto messages = fwtest::Messages(server_.WaitForLast("5 100"));
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ("5 100", messages.back());
    Shot("3-done");

    ASSERT_TRUE(Clicked(kUpdateButton));
    ASSERT_TRUE(PumpUntil([&] { return dlg.GetHWND() == nullptr; }));
    EXPECT_EQ(kExitUpdated, dlg.ExitCode());
}

TEST_F(FentrixDialogTest, ProgressBarFollowsTheTransfer) {
    image_ = MakeImage(0x10000);
    ASSERT_TRUE(keyboard_->PlugInto(bus_));
    CFentrixDlg& dlg = Open();
    ASSERT_TRUE(PumpUntil([&] { return Enabled(kUpdateButton); }));
    // Hold the keyboard in the middle of the image.
    keyboard_->Update().SilentAfterPackets(0x10000 / 16 / 2);
    ASSERT_TRUE(Clicked(kUpdateButton));
    ASSERT_TRUE(PumpUntil([&] { return dlg.Model().View().progress > 0; }));
    PumpFor(300);

    const int pos = Progress()->GetBarPos();
    ASSERT_GT(pos, 0);
    ASSERT_LT(pos, 100);
    EXPECT_TRUE(Shown(kWarningTextCtrl));
    EXPECT_EQ(kAvailableText, Text(kMainTextCtrl));
    EXPECT_FALSE(dlg.Model().Finished());
    // A second click while the update runs changes nothing.
    const int starts = keyboard_->Update().StartPackets();
    ASSERT_TRUE(Clicked(kUpdateButton));
    PumpFor(100);
    EXPECT_EQ(starts, keyboard_->Update().StartPackets());
    EXPECT_TRUE(msg::IsWindow(Hwnd()));

    // The bar is drawn up to its share of the width and no further (at the position it has
    // now: on a loaded machine progress messages of the packets sent before the keyboard fell
    // silent may still have been queued above).
    const RECT rc = Progress()->GetPos();
    const int right = ProgressBarRect(rc, 0, 100, Progress()->GetBarPos()).right;
    const int y = (rc.top + rc.bottom) / 2;
    EXPECT_EQ(kBarColor, UiDriver::PixelAt(Hwnd(), right - 1, y));
    EXPECT_EQ(kDialogBackColor, UiDriver::PixelAt(Hwnd(), right + 1, y));
    Shot("2-updating");
}

// A build with made-up firmware and a keyboard that is not marked simulated (as a real one,
// under a hidraw-shaped path): the Update button stays unavailable, the text says why, a click
// sends nothing, and a silent run ends at once with the refusal. The same keyboard marked
// simulated is updated as usual, and with real firmware an unmarked one is too.
TEST_F(FentrixDialogTest, MadeUpFirmwareIsNeverSentToAKeyboardNotMarkedSimulated) {
    bus_->SetPlugUnmarked(true);
    ASSERT_TRUE(keyboard_->PlugInto(bus_));
    std::vector<hid::InterfaceInfo> found;
    ASSERT_TRUE(hid::Enumerate(found));
    ASSERT_FALSE(found.empty());
    EXPECT_NE(found[0].path.find("#/dev/hidraw"), std::string::npos) << found[0].path;

    options_.simulatedOnly = true;
    CFentrixDlg& dlg = Open();
    ASSERT_TRUE(PumpUntil([&] { return dlg.Model().NotSimulated(); }));
    EXPECT_EQ(kNotSimulatedText, Text(kMainTextCtrl));
    EXPECT_FALSE(Enabled(kUpdateButton));
    Clicked(kUpdateButton);
    PumpFor(500);  // past the no-keyboard delay: the notice stays
    EXPECT_EQ(kNotSimulatedText, Text(kMainTextCtrl));
    EXPECT_FALSE(Enabled(kUpdateButton));
    EXPECT_EQ(0, keyboard_->Update().StartPackets());
    Shot("6-not-simulated");
    UiDriver::Key(Hwnd(), DuiLib::VK_ESCAPE);
    ASSERT_TRUE(PumpUntil([&] { return dlg.GetHWND() == nullptr; }));
    EXPECT_EQ(kExitNotSimulated, dlg.ExitCode());

    // Silent: the run ends by itself, refused, having written nothing.
    CFentrixDlg& silent = Open(true);
    ASSERT_TRUE(PumpUntil([&] { return silent.GetHWND() == nullptr; }));
    EXPECT_EQ(kExitNotSimulated, silent.ExitCode());
    EXPECT_EQ(0, keyboard_->Update().StartPackets());
    dialog_.reset();

    // Real firmware: the unmarked keyboard is updated as before.
    options_.simulatedOnly = false;
    CFentrixDlg& real = Open(true);
    ASSERT_TRUE(PumpUntil([&] { return real.GetHWND() == nullptr; }));
    EXPECT_EQ(kExitUpdated, real.ExitCode());
    EXPECT_TRUE(FlashHoldsImage());
    dialog_.reset();

    // Made-up firmware and a keyboard marked simulated: updated as before.
    bus_->UnplugAll();
    bus_->SetPlugUnmarked(false);
    keyboard_ = sim::SimUpdateKeyboard::Create();
    ASSERT_TRUE(keyboard_->PlugInto(bus_));
    options_.simulatedOnly = true;
    CFentrixDlg& marked = Open(true);
    ASSERT_TRUE(PumpUntil([&] { return marked.GetHWND() == nullptr; }));
    EXPECT_EQ(kExitUpdated, marked.ExitCode());
    EXPECT_TRUE(FlashHoldsImage());
}

// Closing the dialog half-way (Esc, or the session ending the program) stops the transfer; the
// run must not count as an update.
TEST_F(FentrixDialogTest, ClosedDuringTheUpdateEndsAsFailed) {
    ASSERT_TRUE(keyboard_->PlugInto(bus_));
    keyboard_->Update().SilentAfterPackets(8);
    CFentrixDlg& dlg = Open();
    ASSERT_TRUE(PumpUntil([&] { return Enabled(kUpdateButton); }));
    ASSERT_TRUE(Clicked(kUpdateButton));
    ASSERT_TRUE(PumpUntil([&] { return keyboard_->Update().GoodPackets() >= 8; }));
    UiDriver::Key(Hwnd(), DuiLib::VK_ESCAPE);
    ASSERT_TRUE(PumpUntil([&] { return dlg.GetHWND() == nullptr; }));
    EXPECT_FALSE(keyboard_->Update().Completed());
    EXPECT_EQ(kExitUpdateFailed, dlg.ExitCode());
}

// The title line's menu: its About item runs the About box (the About command), modally over the
// dialog; its Close item ends the dialog before an update starts and is greyed out (and does
// nothing) while one runs.
TEST_F(FentrixDialogTest, TheMenuShowsAboutAndClosesOnlyWhileNoUpdateRuns) {
    ASSERT_TRUE(keyboard_->PlugInto(bus_));
    keyboard_->Update().SilentAfterPackets(8);
    CFentrixDlg& dlg = Open();
    ASSERT_TRUE(PumpUntil([&] { return Enabled(kUpdateButton); }));
    auto closeItem = [&] {
        EXPECT_TRUE(Clicked(kMenuButton));
        EXPECT_NE(dlg.Menu(), nullptr);
        return dlg.Menu() != nullptr
                   ? dlg.Menu()->GetMenuPaintManager()->FindControl(kMenuCloseItem)
                   : nullptr;
    };
    DuiLib::CControlUI* item = closeItem();
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->IsEnabled());
    EXPECT_EQ(kCloseItemText, Utf8(item->GetText()));

    // About: the item's choice reaches the dialog as a posted message; the box is answered from
    // inside its modal loop.
    ASSERT_TRUE(UiDriver::Click(dlg.Menu()->GetHWND(), kMenuAboutItem));
    std::string version;
    msg::PostToUiThread([&] {
        for (DuiLib::CPaintManagerUI* pm : DuiLib::CPaintManagerUI::GetPaintManagers()) {
            if (auto* box = dynamic_cast<CAboutDlg*>(
                    DuiLib::CWindowWnd::FromHandle(pm->GetPaintWindow()))) {
                UiDriver::Paint(box->GetHWND());
                version = Text(box->GetHWND(), kAboutVersion);
                Shot("4-about", box->GetHWND());
                UiDriver::Click(box->GetHWND(), kAboutOk);
            }
        }
    });
    msg::PumpMessages();
    EXPECT_EQ(AboutVersionText(), version);
    EXPECT_NE(dlg.GetHWND(), nullptr);

    // While the update runs, Close is greyed out and a choice of it does nothing.
    ASSERT_TRUE(Clicked(kUpdateButton));
    ASSERT_TRUE(PumpUntil([&] { return keyboard_->Update().GoodPackets() >= 8; }));
    item = closeItem();
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->IsEnabled());
    DuiLib::MenuCmd cmd{};
    std::wcscpy(cmd.szName, kMenuCloseItem);
    msg::SendMessage(Hwnd(), DuiLib::WM_MENUCLICK, 0, reinterpret_cast<LPARAM>(&cmd));
    PumpFor(50);
    EXPECT_NE(dlg.GetHWND(), nullptr);
}

TEST_F(FentrixDialogTest, CloseFromTheMenuEndsTheDialogBeforeAnUpdate) {
    ASSERT_TRUE(keyboard_->PlugInto(bus_));
    CFentrixDlg& dlg = Open();
    ASSERT_TRUE(PumpUntil([&] { return Enabled(kUpdateButton); }));
    ASSERT_TRUE(Clicked(kMenuButton));
    ASSERT_NE(dlg.Menu(), nullptr);
    ASSERT_TRUE(UiDriver::Click(dlg.Menu()->GetHWND(), kMenuCloseItem));
    ASSERT_TRUE(PumpUntil([&] { return dlg.GetHWND() == nullptr; }));
    EXPECT_EQ(0, keyboard_->Update().StartPackets());
}

TEST_F(FentrixDialogTest, NoKeyboardKeepsTheDialogOpenUntilOneIsPlugged) {
    CFentrixDlg& dlg = Open();
    EXPECT_EQ((std::vector<std::string>{"2   0"}), fwtest::Messages(server_.WaitFor(8)));
    PumpFor(options_.noDeviceMs);
    EXPECT_TRUE(msg::IsWindow(Hwnd()));
    // The greyed button comes with the reason.
    EXPECT_FALSE(Enabled(kUpdateButton));
    EXPECT_EQ(kNoKeyboardText, Text(kMainTextCtrl));
    // A disabled button does nothing, and looks it: its outline is grey, not white.
    Clicked(kUpdateButton);
    PumpFor(50);
    EXPECT_FALSE(Shown(kWarningTextCtrl));
    const RECT btn = Ctrl(kUpdateButton)->GetPos();
    const int btnY = (btn.top + btn.bottom) / 2;
    EXPECT_EQ(kDisabledText, UiDriver::PixelAt(Hwnd(), btn.left + 2, btnY));
    Shot("4-no-keyboard");

    ASSERT_TRUE(keyboard_->PlugInto(bus_));
    ASSERT_TRUE(PumpUntil([&] { return Enabled(kUpdateButton); }));
    EXPECT_EQ(kWhite, UiDriver::PixelAt(Hwnd(), btn.left + 2, btnY));
    EXPECT_EQ(kAvailableText, Text(kMainTextCtrl));
    EXPECT_EQ(kExitUpdated, dlg.ExitCode());
}

TEST_F(FentrixDialogTest, UnplugDuringTheUpdateShowsTheFailure) {
    ASSERT_TRUE(keyboard_->PlugInto(bus_));
    keyboard_->Update().UnplugAfterPackets(5);
    CFentrixDlg& dlg = Open();
    ASSERT_TRUE(PumpUntil([&] { return Enabled(kUpdateButton); }));
    ASSERT_TRUE(Clicked(kUpdateButton));
    ASSERT_TRUE(PumpUntil([&] { return Text(kMainTextCtrl) == kDeviceLostText; }));
    EXPECT_FALSE(Shown(kWarningTextCtrl));
    EXPECT_EQ("OK", Text(kUpdateButton));
    EXPECT_TRUE(Enabled(kUpdateButton));
    EXPECT_FALSE(keyboard_->Update().Completed());
    EXPECT_FALSE(dlg.Model().Finished());
    Shot("5-unplugged");

    ASSERT_TRUE(Clicked(kUpdateButton));
    ASSERT_TRUE(PumpUntil([&] { return dlg.GetHWND() == nullptr; }));
    EXPECT_EQ(kExitUpdateFailed, dlg.ExitCode());
}

// A hidden run: the window never shows and stays off the task bar, nobody clicks, and the run
// ends by itself.
TEST_F(FentrixDialogTest, SilentRunsEndByThemselves) {
    struct Case {
        const char* name;
        bool plugged;
        int unplugAfter;  // -1: never
        int exitCode;
    };
    const Case cases[] = {
        {"no keyboard", false, -1, kExitNoDevice},
        {"keyboard present", true, -1, kExitUpdated},
        {"unplugged midway", true, 5, kExitUpdateFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bus_->UnplugAll();
        keyboard_ = sim::SimUpdateKeyboard::Create();
        if (c.plugged) {
            ASSERT_TRUE(keyboard_->PlugInto(bus_));
        }
        if (c.unplugAfter >= 0) {
            keyboard_->Update().UnplugAfterPackets(c.unplugAfter);
        }
        CFentrixDlg& dlg = Open(true);
        ASSERT_TRUE(dlg.Silent());
        bool everShown = false;
        bool toolWindow = false;
        const HWND hwnd = Hwnd();
        // Looks at the window from inside the dialog's own loop.
        std::function<void()> watch = [&] {
            if (msg::IsWindow(hwnd)) {
                everShown = everShown || DuiLib::IsWindowVisible(hwnd);
                auto* host = dynamic_cast<DuiLib::HeadlessHostWindow*>(dlg.GetHost());
                toolWindow = host != nullptr && host->IsToolWindow();
                msg::PostToUiThread(watch);
            }
        };
        msg::PostToUiThread(watch);
        const auto started = std::chrono::steady_clock::now();
        dlg.DoModal();
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
        EXPECT_EQ(nullptr, dlg.GetHWND());
        EXPECT_FALSE(everShown);
        EXPECT_TRUE(toolWindow);
        EXPECT_EQ(c.exitCode, dlg.ExitCode());
        if (c.exitCode == kExitUpdated) {
            EXPECT_TRUE(keyboard_->Update().Completed());
            EXPECT_TRUE(FlashHoldsImage());
        }
        dialog_.reset();
        msg::PumpMessages();
    }
}

TEST_F(FentrixDialogTest, RefusedResourceShowsItsBoxAndLeavesAnInertDialog) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> params;
        std::vector<std::uint8_t> image;
        const char* error;
        const char* title;
    };
    std::vector<std::uint8_t> tooLong = MakeImage(0x400);
    tooLong[0x18] = 0x01;  // 0x20001
    tooLong[0x19] = 0x00;
    tooLong[0x1A] = 0x02;
    tooLong[0x1B] = 0x00;
    const Case cases[] = {
        {"image length 0x20001", MakeParams(true), tooLong, kImageTooBigError, kTitleText},
        {"parameter block too large", std::vector<std::uint8_t>(kParamBlockSize + 1, '0'),
         MakeImage(0x400), kParamSizeError, "Tip"},
    };
    ASSERT_TRUE(keyboard_->PlugInto(bus_));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        params_ = c.params;
        image_ = c.image;
        dialog_ = std::make_unique<CFentrixDlg>(ResourceView{params_.data(), params_.size()},
                                                ResourceView{image_.data(), image_.size()},
                                                reporter_, options_);
        ASSERT_TRUE(dialog_->CreateDlg());
        CFentrixDlg& dlg = *dialog_;
        EXPECT_EQ(c.error, dlg.ResourceError());
        EXPECT_EQ(nullptr, dlg.Updater());
        // Refused resources never make a hidden window, whatever the flag says.
        EXPECT_FALSE(dlg.Silent());
        ASSERT_TRUE(PumpUntil([&] { return dlg.MessageBoxWindow() != nullptr; }));
        const HWND box = dlg.MessageBoxWindow();
        EXPECT_TRUE(DuiLib::IsWindowVisible(box));
        EXPECT_EQ(c.error, Utf8(UiDriver::Find(box, kMsgBoxText)->GetText()));
        EXPECT_EQ(c.title, Text(kTitleCtrl));
        EXPECT_EQ(kPlaceholderText, Text(kMainTextCtrl));
        EXPECT_FALSE(Enabled(kUpdateButton));
        Shot(c.error == std::string(kParamSizeError) ? "6-param-error-box" : "6-image-error-box",
             box);

        ASSERT_TRUE(UiDriver::Click(box, kMsgBoxOk));
        ASSERT_TRUE(PumpUntil([&] { return dlg.MessageBoxWindow() == nullptr; }));
        PumpFor(300);
        EXPECT_TRUE(msg::IsWindow(Hwnd()));
        EXPECT_EQ(0, keyboard_->Update().StartPackets());
        Shot("7-inert");
        // Esc still ends the inert dialog.
        UiDriver::Key(Hwnd(), DuiLib::VK_ESCAPE);
        ASSERT_TRUE(PumpUntil([&] { return dlg.GetHWND() == nullptr; }));
        EXPECT_EQ(kExitResource, dlg.ExitCode());
        dialog_.reset();
    }
}

TEST_F(FentrixDialogTest, TopBandDragsTheWindow) {
    Open();
    RECT wr;
    ASSERT_TRUE(DuiLib::GetWindowRect(Hwnd(), &wr));
    auto hit = [&](int x, int y) {
        return msg::SendMessage(Hwnd(), kNcHitTest, 0,
                                DuiLib::MakePointParam(wr.left + x, wr.top + y));
    };
    EXPECT_EQ(kHitCaption, hit(100, 0));
    EXPECT_EQ(kHitCaption, hit(100, 29));
    EXPECT_NE(kHitCaption, hit(100, 30));
    EXPECT_NE(kHitCaption, hit(100, 31));
    // Left of the window is not its caption, nor is the menu button in the band.
    EXPECT_NE(kHitCaption, hit(-5, 10));
    const POINT menu = UiDriver::CenterOf(Ctrl(kMenuButton));
    ASSERT_LT(menu.y, CFentrixDlg::kDragBand);
    EXPECT_NE(kHitCaption, hit(menu.x, menu.y));
}

// No title strip: the dialog's own face reaches its top edge and the title line stands at its
// place. The suite's text size and a 20-point heading, all half as large again on a display
// larger than 1500 x 960; the band that drags the window stays the top 30 pixels whatever the
// size, and the menu button is drawn in its top-right corner and nowhere below it.
TEST_F(FentrixDialogTest, CaptionlessWithTheTitleLineAtItsPlaceAtEitherDpi) {
    DuiLib::HeadlessBackend* screen = DuiLib::HeadlessBackend::Instance();
    const RECT was = screen->ScreenRect(POINT{0, 0});
    struct Case {
        RECT screen;
        int dpi;
    };
    for (const Case& c : {Case{RECT{0, 0, 1024, 768}, 96}, Case{RECT{0, 0, 1600, 1200}, 144}}) {
        SCOPED_TRACE(c.dpi);
        screen->SetScreenRect(c.screen);
        Open();
        const auto scaled = [&](int px) { return (px * c.dpi + 48) / 96; };
        DuiLib::CPaintManagerUI* pm = UiDriver::Manager(Hwnd());
        EXPECT_EQ(pm->GetDPIObj()->GetDPI(), c.dpi);
        RECT wr{};
        ASSERT_TRUE(DuiLib::GetWindowRect(Hwnd(), &wr));
        EXPECT_EQ(wr.right - wr.left, scaled(572));
        EXPECT_EQ(wr.bottom - wr.top, scaled(298));
        // The title line at its place, under no strip.
        const RECT tr = Ctrl(kTitleCtrl)->GetPos();
        EXPECT_EQ(tr.left, scaled(12));
        EXPECT_EQ(tr.top, scaled(13));
        UiDriver::Paint(Hwnd());
        for (const int y : {2, 15, 29, 31}) {
            EXPECT_EQ(kDialogBackColor, UiDriver::PixelAt(Hwnd(), tr.right + 4, y)) << y;
        }
        // The texts 14 pixels, the heading 20 points (27 pixels at 96 DPI), scaled alike.
        const auto* text = static_cast<DuiLib::CLabelUI*>(Ctrl(kMainTextCtrl));
        EXPECT_EQ(pm->GetFontInfo(text->GetFont())->iSize, 14);
        const auto* title = static_cast<DuiLib::CLabelUI*>(Ctrl(kTitleCtrl));
        EXPECT_EQ(pm->GetFontInfo(title->GetFont())->iSize, 27);
        // The heading's text fits its line: nothing of it is cut at the bottom.
        EXPECT_GE(tr.bottom - tr.top, 27 * c.dpi / 96 + 4);
        // The top 30 pixels drag the window, and below them nothing does; the menu button sits
        // in the band's top-right corner, ends where the band ends, and keeps its clicks.
        const auto hit = [&](int x, int y) {
            return msg::SendMessage(Hwnd(), kNcHitTest, 0,
                                    DuiLib::MakePointParam(wr.left + x, wr.top + y));
        };
        EXPECT_EQ(kHitCaption, hit(100, 0));
        EXPECT_EQ(kHitCaption, hit(100, 29));
        EXPECT_NE(kHitCaption, hit(100, 30));
        EXPECT_NE(kHitCaption, hit(100, 31));
        const RECT menu = Ctrl(kMenuButton)->GetPos();
        EXPECT_LE(menu.top, 2);
        EXPECT_GE(menu.bottom, CFentrixDlg::kDragBand - 2);
        EXPECT_LE(menu.bottom, CFentrixDlg::kDragBand);
        EXPECT_GE(menu.right, wr.right - wr.left - scaled(3));
        EXPECT_LE(menu.right, wr.right - wr.left);
        EXPECT_NE(kHitCaption, hit(menu.left + 2, menu.top + 2));
        EXPECT_NE(kHitCaption, hit(menu.right - 2, menu.bottom - 1));
        EXPECT_EQ(kHitCaption, hit(menu.left - 3, menu.bottom - 1));
        dialog_.reset();
        msg::PumpMessages();
    }
    screen->SetScreenRect(was);
}

TEST_F(FentrixDialogTest, ProgressBarGeometry) {
    Open();
    MProgresCtrl* bar = Progress();
    ASSERT_NE(nullptr, bar);
    const RECT rc = bar->GetPos();
    const int width = rc.right - rc.left;
    const int y = (rc.top + rc.bottom) / 2;
    auto px = [&](int x) { return UiDriver::PixelAt(Hwnd(), rc.left + x, y); };

    bar->SetRange(0, 100);
    bar->SetBarPos(50);
    const int edge = 2 + width * 50 / 100;
    EXPECT_EQ(kWhite, px(0));  // the frame
    EXPECT_EQ(kDialogBackColor, px(1));
    EXPECT_EQ(kBarColor, px(2));
    EXPECT_EQ(kBarColor, px(edge - 1));
    EXPECT_EQ(kDialogBackColor, px(edge));
    EXPECT_EQ(kWhite, px(width - 1));

    // A full bar stops inside the frame.
    bar->SetBarPos(100);
    EXPECT_EQ(kBarColor, px(width - 3));
    EXPECT_EQ(kWhite, px(width - 1));

    // An empty range draws no bar and divides by nothing.
    bar->SetRange(5, 5);
    bar->SetBarPos(5);
    // The empty track is the dialog's own face inside the white frame.
    EXPECT_EQ(kDialogBackColor, px(2));
    EXPECT_EQ(kDialogBackColor, px(width / 2));
    EXPECT_EQ(kDialogBackColor, bar->BackColor());
    EXPECT_EQ(kWhite, px(0));
    EXPECT_EQ(kWhite, px(width - 1));
}

TEST_F(FentrixDialogTest, ButtonEdgeSinksWhilePressed) {
    ASSERT_TRUE(keyboard_->PlugInto(bus_));
    Open();
    ASSERT_TRUE(PumpUntil([&] { return Enabled(kUpdateButton); }));
    auto* button = dynamic_cast<CMyButton*>(Ctrl(kUpdateButton));
    ASSERT_NE(nullptr, button);
    const RECT rc = button->GetPos();
    auto topLeft = [&] { return UiDriver::PixelAt(Hwnd(), rc.left, rc.top); };
    auto bottomRight = [&] { return UiDriver::PixelAt(Hwnd(), rc.right - 1, rc.bottom - 1); };
    const POINT centre = UiDriver::CenterOf(button);

    EXPECT_EQ(kEdgeLight, topLeft());
    EXPECT_EQ(kEdgeShadow, bottomRight());
    // The outline inside the edge and the face.
    EXPECT_EQ(kWhite, UiDriver::PixelAt(Hwnd(), rc.left + 1, centre.y));
    EXPECT_EQ(kWhite, UiDriver::PixelAt(Hwnd(), rc.left + 2, centre.y));
    EXPECT_EQ(kDialogBackColor, UiDriver::PixelAt(Hwnd(), rc.left + 4, rc.top + 4));

    UiDriver::MoveTo(Hwnd(), centre);
    EXPECT_TRUE(button->IsHover());
    msg::SendMessage(Hwnd(), WM_LBUTTONDOWN, DuiLib::MK_LBUTTON,
                     DuiLib::MakePointParam(centre.x, centre.y));
    EXPECT_TRUE(button->IsPressed());
    EXPECT_FALSE(button->IsHover());
    EXPECT_EQ(kEdgeShadow, topLeft());
    EXPECT_EQ(kEdgeLight, bottomRight());

    // Released away from the button: raised again, and no click.
    const POINT away{rc.left - 40, rc.top - 40};
    UiDriver::MoveTo(Hwnd(), away);
    msg::SendMessage(Hwnd(), WM_LBUTTONUP, 0, DuiLib::MakePointParam(away.x, away.y));
    EXPECT_FALSE(button->IsPressed());
    EXPECT_EQ(kEdgeLight, topLeft());
    EXPECT_EQ(kEdgeShadow, bottomRight());
    PumpFor(100);
    EXPECT_FALSE(Shown(kWarningTextCtrl));
    EXPECT_EQ(0, keyboard_->Update().StartPackets());
}

}  // namespace
