// The fixture of the end-to-end key tests: the real program on an X display, on simulated devices
// of a devices file whose memory lives in state files, and beside it the same main window built in
// this process (headless, product skin, the same devices without state files), which takes the
// same steps: a control's place in it is its place in the program's window, whose corner is found
// on the screen. It clicks, picks combo items and scrolls in both windows (each click once the
// program shows its target as this window does), compares what the screen shows under a control
// with what this window draws there, and reads the devices' state files and the program's
// profile files back.
#pragma once

#include <json/json.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "devices/MacroBlock.h"
#include "devices/QuenmarkKeyboardDevice.h"
#include "devices/QuenmarkMouseDevice.h"
#include "pages/DevicePictureUI.h"
#include "pages/KeySetControlUI.h"
#include "pages/PageDefs.h"
#include "platform/core/FileIo.h"
#include "tables/DeviceKeyTables.h"
#include "tests/mainwnd/DeviceBarFixture.h"
#include "tests/pages/PageTestSupport.h"
#include "tests/support/EntryAnswers.h"
// Last: they bring the X headers.
#include "tests/support/OnScreen.h"
#include "tests/support/ProgramOnScreen.h"
#include "tests/support/XScreen.h"

namespace mainwndtest {

namespace fs = std::filesystem;
using onscreen::ReadText;
using onscreen::WaitFor;

inline std::vector<int> Bytes(const std::string& hex) {
    std::vector<int> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return out;
}

// A keyboard's or mouse's memory as its state file holds it.
struct DeviceState {
    std::vector<int> settings, layout, keys, macros;
    // The position of a key in the device's own table: where its layout holds the key's factory
    // code; -1 when nowhere.
    int PositionOfCode(const KeyCodeRecord& code) const {
        for (std::size_t p = 0; p + 2 < layout.size(); p += 3) {
            if (layout[p] == code.Kind && layout[p + 1] == code.Value1 &&
                layout[p + 2] == code.Value2) {
                return static_cast<int>(p / 3);
            }
        }
        return -1;
    }
    int PositionOf(int keyboardKey) const {
        return PositionOfCode(KeyboardDefaultKeyTable[keyboardKey]);
    }
    // The polling rate code of the active slot's block (slot 0, byte 22); -1 without one.
    int PollingRate() const { return settings.size() > 22 ? settings[22] : -1; }
    // The three bytes the device holds for the key of that factory code; empty when it has none.
    std::vector<int> KeyEntryOfCode(const KeyCodeRecord& code) const {
        const int p = PositionOfCode(code);
        if (p < 0 || static_cast<std::size_t>(p * 3 + 2) >= keys.size()) {
            return {};
        }
        return {keys[p * 3], keys[p * 3 + 1], keys[p * 3 + 2]};
    }
    std::vector<int> KeyEntry(int keyboardKey) const {
        return KeyEntryOfCode(KeyboardDefaultKeyTable[keyboardKey]);
    }
};

inline DeviceState ReadState(const fs::path& file) {
    Json::Value root;
    Json::Reader().parse(ReadText(file), root);
    DeviceState s;
    s.settings = Bytes(root["settings"].asString());
    s.layout = Bytes(root["layout"].asString());
    s.keys = Bytes(root["keys"].asString());
    s.macros = Bytes(root["macros"].asString());
    return s;
}

// The profile of a device model in a user data folder: the one profile file a first start
// makes; null while there is none.
inline Json::Value ProfileOf(const fs::path& data, int modelRow) {
    const fs::path folder =
        data / "VANTREL Keyboards RQ" / core::ToPath(g_DeviceModelTable[modelRow].ModelName);
    std::error_code ec;
    for (const auto& f : fs::directory_iterator(folder, ec)) {
        Json::Value root;
        if (f.path().extension() == ".Json" && Json::Reader().parse(ReadText(f.path()), root) &&
            root["Device"].isArray() && !root["Device"].empty()) {
            return root["Device"][0];
        }
    }
    return Json::Value();
}

// True once the log shows, after the marker, the keyboard's answer to the read of its settings
// block (opcode 0x05, 31 bytes): the diagnostics print each command and each answer as hex lines
// "04 <sequence> <status> <opcode>   <length> ...", so the request and its answer make two.
inline bool SettingsBlockReadAfter(const std::string& log, const std::string& marker) {
    const std::size_t from = log.find(marker);
    if (from == std::string::npos) {
        return false;
    }
    std::istringstream in(log.substr(from));
    int lines = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.size() > 16 && line.compare(0, 3, "04 ") == 0 && line.compare(9, 2, "05") == 0 &&
            line.compare(14, 2, "1f") == 0) {
            ++lines;
        }
    }
    return lines >= 2;
}

// A devices file in folder that plugs a keyboard and the mouse behind its receiver, each keeping
// its memory in a state file beside it ("keyboard.json", "mouse.json"); its path, empty when it
// could not be written. The receiver answers its first link query seconds late: the program's
// bar lists the mouse well after the keyboard has connected, as a busy machine may have it, and a
// click on the mouse's entry must wait for the program to show it.
inline fs::path WriteKeyboardAndMouseDevices(const fs::path& folder) {
    const fs::path devices = folder / "devices.json";
    if (!core::WriteFileAtomic(
            devices, R"({"devices":[{"model":"keyboard","port":1,"state_file":"keyboard.json"},)"
                     R"({"model":"mouse_receiver","port":2,"state_file":"mouse.json",)"
                     R"("link_reply_ms":3000,"late_link_replies":1}]})")) {
        return {};
    }
    return devices;
}

class KorvaneKeys : public DeviceBarTest {
protected:
    void SetUp() override {
        DeviceBarTest::SetUp();
        onscreen::RequireDisplay();
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr);
    }
    void TearDown() override {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
        DeviceBarTest::TearDown();
    }

    // The part of a control its containers (and the window) let be seen.
    RECT VisiblePart(CControlUI* c) {
        RECT r = c->GetPos();
        for (CControlUI* p = c->GetParent(); p != nullptr; p = p->GetParent()) {
            const RECT q = p->GetPos();
            r = RECT{std::max(r.left, q.left), std::max(r.top, q.top), std::min(r.right, q.right),
                     std::min(r.bottom, q.bottom)};
        }
        RECT own{};
        DuiLib::GetWindowRect(hwnd(), &own);
        r.right = std::min<LONG>(r.right, own.right - own.left);
        r.bottom = std::min<LONG>(r.bottom, own.bottom - own.top);
        return r;
    }

    // Turns the mouse wheel one notch (down or up) over a point of the window, in both windows.
    void Wheel(POINT at, bool down) {
        const unsigned button = down ? 5 : 4;
        XTestFakeMotionEvent(display_, -1, window_.left + at.x, window_.top + at.y, CurrentTime);
        XTestFakeButtonEvent(display_, button, True, CurrentTime);
        XTestFakeButtonEvent(display_, button, False, CurrentTime);
        XFlush(display_);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        UiDriver::Wheel(hwnd(), at, down ? -120 : 120);
        msg::PumpMessages();
        UiDriver::Paint(hwnd());
    }

    // Scrolls the page that holds a control (when it is in a scrolling page) until the control,
    // and `below` pixels under it, are in sight on the screen (a combo's list opens below it).
    void ScrollIntoSight(CControlUI* c, int below = 0) {
        CContainerUI* page = nullptr;
        for (CControlUI* p = c->GetParent(); p != nullptr && page == nullptr; p = p->GetParent()) {
            auto* box = static_cast<CContainerUI*>(p->GetInterface(L"Container"));
            if (box != nullptr && box->GetVerticalScrollBar() != nullptr) {
                page = box;
            }
        }
        if (page == nullptr) {
            return;
        }
        const int screenBottom = DisplayHeight(display_, DefaultScreen(display_)) - window_.top;
        for (int i = 0; i < 40; ++i) {
            UiDriver::Paint(hwnd());
            const RECT r = c->GetPos();
            const RECT shown = VisiblePart(c);
            const bool up = shown.top > r.top || shown.bottom <= shown.top;
            if (!up && shown.bottom == r.bottom && r.bottom + below < screenBottom) {
                return;
            }
            const bool down = !up || r.top >= page->GetPos().bottom;
            const SIZE before = page->GetScrollPos();
            const RECT area = page->GetPos();
            Wheel(POINT{area.left + 4, (area.top + area.bottom) / 2}, down);
            if (page->GetScrollPos().cy == before.cy) {
                break;
            }
        }
        FAIL() << c->GetName().ToUtf8() << " cannot be brought into sight";
    }

    // The control's centre on the screen, from its place in this process's window.
    POINT OnScreen(CControlUI* c) {
        UiDriver::Paint(hwnd());
        const POINT centre = UiDriver::CenterOf(c);
        return POINT{window_.left + centre.x, window_.top + centre.y};
    }

    // A left click of the pointer at a point of the screen, through the X server. What follows
    // a click waits for what the click shows, not for a time.
    void ClickScreen(POINT at) {
        XTestFakeMotionEvent(display_, -1, at.x, at.y, CurrentTime);
        XFlush(display_);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XFlush(display_);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XFlush(display_);
    }

    // True once the screen under the control looks as this process draws it (within a rounding
    // on a fiftieth of its pixels): the program shows what this window shows there.
    bool ShowsAsHere(CControlUI* c, int seconds = 30) {
        // The pointer off every control in both windows, on the title, so nothing shows hovered:
        // here a control stays hot under the place of the last click otherwise.
        const POINT rest{(window_.right - window_.left) / 2, 8};
        UiDriver::MoveTo(hwnd(), rest);  // sent at once: a step posted for later stays queued
        UiDriver::Paint(hwnd());
        const RECT r = VisiblePart(c);
        if (r.right <= r.left || r.bottom <= r.top) {
            ADD_FAILURE() << "nothing of " << c->GetName().ToUtf8() << " is in sight";
            return false;
        }
        const xscreen::Picture drawn = xscreen::Drawn(hwnd());
        XTestFakeMotionEvent(display_, -1, window_.left + rest.x, window_.top + rest.y,
                             CurrentTime);
        XFlush(display_);
        auto same = [&] {
            const xscreen::Picture shown =
                xscreen::Grab(display_, RECT{window_.left + r.left, window_.top + r.top,
                                             window_.left + r.right, window_.top + r.bottom});
            if (shown.w != r.right - r.left || shown.h != r.bottom - r.top) {
                return false;
            }
            int differ = 0;
            for (int y = 0; y < shown.h; ++y) {
                for (int x = 0; x < shown.w; ++x) {
                    differ +=
                        xscreen::Distance(shown.At(x, y), drawn.At(r.left + x, r.top + y)) > 24 ? 1
                                                                                                : 0;
                }
            }
            return differ <= shown.w * shown.h / 50;
        };
        if (WaitFor(same, seconds)) {
            return true;
        }
        // For a look at what differs: the program's window and this one.
        onscreen::SavePng(xscreen::Grab(display_, window_),
                          onscreen::ShotPath("MAINWND_SHOTS", "program_keys_differs_shown.png"));
        onscreen::SavePng(drawn,
                          onscreen::ShotPath("MAINWND_SHOTS", "program_keys_differs_here.png"));
        return false;
    }

    // This process's window, opened on the program's display: the same DPI and window size.
    void OpenWindowAsOnTheProgramsDisplay() {
        const RECT screen{0, 0, DisplayWidth(display_, DefaultScreen(display_)),
                          DisplayHeight(display_, DefaultScreen(display_))};
        mainwnd::SetDisplayBoundsProvider([screen](POINT) {
            return mainwnd::DisplayBounds{screen, screen};
        });
        OpenWindow();
    }
    // Saves the whole screen for a look at what went wrong; the text names the file.
    std::string Shot(const std::string& what) {
        static int count = 0;
        const std::string path = onscreen::ShotPath(
            "MAINWND_SHOTS", "program_keys_" + what + std::to_string(++count) + ".png");
        Display* d = display_;
        onscreen::SavePng(xscreen::Grab(d, RECT{0, 0, DisplayWidth(d, DefaultScreen(d)),
                                                DisplayHeight(d, DefaultScreen(d))}),
                          path);
        return " (screen: " + path + ")";
    }

    // The first of the named controls of the page that is in sight here (null when none is).
    CControlUI* ShownOf(devices::CQuenmarkUSBDevice* page,
                        std::initializer_list<const wchar_t*> names) {
        UiDriver::Paint(hwnd());
        for (const wchar_t* name : names) {
            CControlUI* c = pages::FindInSubtree(page, name);
            if (c != nullptr && c->IsVisible()) {
                const RECT r = VisiblePart(c);
                if (r.right > r.left && r.bottom > r.top) {
                    return c;
                }
            }
        }
        return nullptr;
    }

    // Clicks a control in both windows: on the screen, then here. The click goes to the program
    // once the screen shows the control as this window draws it: a program that has not yet
    // shown it there (a device its bar does not list yet, a page still being drawn) would take
    // the click for whatever it shows in that place.
    void Click(CControlUI* c) {
        ASSERT_NE(c, nullptr);
        ASSERT_NO_FATAL_FAILURE(ScrollIntoSight(c));
        ASSERT_TRUE(ShowsAsHere(c)) << "the program does not show " << c->GetName().ToUtf8()
                                    << " as this window does" << Shot("not_shown");
        ClickScreen(OnScreen(c));
        UiDriver::Click(hwnd(), UiDriver::CenterOf(c));
        msg::PumpMessages();
        UiDriver::Paint(hwnd());
    }
    void Click(devices::CQuenmarkUSBDevice* page, const wchar_t* name) {
        CControlUI* c = pages::FindInSubtree(page, name);
        ASSERT_NE(c, nullptr) << CDuiString(name).ToUtf8();
        Click(c);
    }

    // Picks item `item` of a combo of the current page as a user does: a click opens its list (a
    // window of its own below it), a click on the item picks it.
    void Pick(devices::CQuenmarkUSBDevice* page, const wchar_t* name, int item) {
        auto* combo =
            static_cast<CComboUI*>(pages::FindInSubtree(page, name)->GetInterface(L"Combo"));
        ASSERT_NE(combo, nullptr);
        UiDriver::Paint(hwnd());
        const RECT r = combo->GetPos();
        int above = 0;
        int total = 0;
        for (int i = 0; i < combo->GetCount(); ++i) {
            CControlUI* row = combo->GetItemAt(i);
            if (!row->IsVisible()) {
                continue;
            }
            const int h = row->GetFixedHeight();
            if (i < item) {
                above += h;
            }
            total += h;
        }
        const SIZE box = combo->GetDropBoxSize();
        const int height = box.cy > 0 ? std::min<int>(total, box.cy) : total;
        ASSERT_LE(above + 13, height) << "the item is out of the list's sight";
        ASSERT_NO_FATAL_FAILURE(ScrollIntoSight(combo, above + 26));
        ASSERT_TRUE(ShowsAsHere(combo)) << CDuiString(name).ToUtf8() << " is not shown";
        const POINT at = OnScreen(combo);
        ClickScreen(at);
        // The list is a window of its own: it must be there before the item's click comes.
        RECT list{};
        ASSERT_TRUE(WaitFor(
            [&] {
                list = onscreen::FindShownWindow(display_, r.right - r.left, height);
                return list.right > list.left;
            },
            30))
            << "the list of " << CDuiString(name).ToUtf8() << " did not open" << Shot("no_list");
        // Its items have their places once it has painted them.
        EXPECT_TRUE(WaitFor(
            [&] {
                // The part on the screen (the list may reach past its bottom).
                const RECT seen{
                    list.left, list.top, list.right,
                    std::min<LONG>(list.bottom, DisplayHeight(display_, DefaultScreen(display_)))};
                const xscreen::Picture drawn = xscreen::Grab(display_, seen);
                return std::set<std::uint32_t>(drawn.px.begin(), drawn.px.end()).size() > 8;
            },
            30))
            << "the list of " << CDuiString(name).ToUtf8() << " stays blank" << Shot("blank_list");
        // The item is clicked once the program's list shows its row, lit under the pointer, as
        // the same list opened here draws it with the pointer over that row: the list then takes
        // the pointer's input (its window shown and laid out, the press on the combo that opened
        // it over), and a click picks the item.
        ASSERT_TRUE(combo->Activate());
        msg::PumpMessages();
        const HWND here = combo->GetDropHwnd();
        ASSERT_NE(here, nullptr) << "the list of " << CDuiString(name).ToUtf8()
                                 << " does not open here";
        const int rowHeight = combo->GetItemAt(item)->GetFixedHeight();
        const POINT overRow{30, above + 13};
        UiDriver::MoveTo(here, overRow);
        const xscreen::Picture hereList = xscreen::Drawn(here);
        combo->CloseDropDown();
        msg::PumpMessages();
        const RECT rowHere{0, above, hereList.w, std::min(above + rowHeight, hereList.h)};
        const xscreen::Picture rowDrawn = hereList.Part(rowHere);
        XTestFakeMotionEvent(display_, -1, list.left + overRow.x, list.top + overRow.y,
                             CurrentTime);
        XFlush(display_);
        ASSERT_TRUE(WaitFor(
            [&] {
                const xscreen::Picture row = xscreen::Grab(
                    display_, RECT{list.left, list.top + rowHere.top, list.left + rowHere.right,
                                   list.top + rowHere.bottom});
                return row.w == rowDrawn.w && row.h == rowDrawn.h &&
                       xscreen::Mismatches(row, rowDrawn) <= row.w * row.h / 50;
            },
            30))
            << "the list of " << CDuiString(name).ToUtf8() << " does not show item " << item
            << " lit under the pointer as here" << Shot("list_item_differs");
        ClickScreen(POINT{list.left + overRow.x, list.top + overRow.y});
        ASSERT_TRUE(WaitFor(
            [&] {
                return onscreen::FindShownWindow(display_, r.right - r.left, height).right == 0;
            },
            30))
            << "the list of " << CDuiString(name).ToUtf8() << " stayed open" << Shot("list_open");
        combo->SelectItem(item);
        msg::PumpMessages();
        UiDriver::Paint(hwnd());
    }

    // The item of the key page's function list with the given function.
    static int FunctionItem(pages::CKeySetControlUI* keys, int function) {
        for (int i = 0; i < pages::CKeySetControlUI::kFunctionCount; ++i) {
            if (keys->GetFunctionItemData(i) == function) {
                return i;
            }
        }
        return -1;
    }

    // A key of the device's picture chosen, in both windows.
    void ChooseKey(devices::CQuenmarkUSBDevice* d, int key) {
        pages::CDeviceKeyButtonUI* button = d->GetKeyButton(key);
        ASSERT_NE(button, nullptr);
        ASSERT_NO_FATAL_FAILURE(ScrollIntoSight(button));
        ASSERT_TRUE(ShowsAsHere(button)) << "key " << key << " is not shown";
        ASSERT_NO_FATAL_FAILURE(Click(button));
        ASSERT_EQ(d->SelectedItem(), key);
    }
    void PickFunction(devices::CQuenmarkUSBDevice* d, int function) {
        ASSERT_NO_FATAL_FAILURE(
            Pick(d, L"keyset_function_combo", FunctionItem(CMainWnd::KeyPageOf(d), function)));
    }
    // Key `key` made the media key of a row of the media list.
    void SetMedia(devices::CQuenmarkUSBDevice* d, int key, int row) {
        ASSERT_NO_FATAL_FAILURE(ChooseKey(d, key));
        ASSERT_NO_FATAL_FAILURE(PickFunction(d, pages::CKeySetControlUI::kFunctionMedia));
        ASSERT_NO_FATAL_FAILURE(Pick(d, L"keyset_media_combo", row));
    }
    // Runs this window's clock until `connected` holds (at most ten seconds of it): the devices
    // plugged here are connected here as the program's start connects them. A device on its cable
    // connects on this window's tick, but a device behind its receiver connects once the link
    // check's answer, asked on its entry's own thread, is taken here: each step takes every answer
    // its ticks asked for. What this window draws is what the program's window is compared with,
    // so no device the program lists may still be on its way here.
    void ConnectDevicesHere(const std::function<bool()>& connected) {
        for (int i = 0; i < 100 && !connected(); ++i) {
            entryanswers::AdvanceThenAnswer(100);
            msg::PumpMessages();
        }
        ASSERT_TRUE(connected()) << "this window did not connect the devices plugged here";
    }

    // The mouse of this window once it is connected (its layout read); null before.
    devices::CQuenmarkMouseDevice* ConnectedMouse() {
        for (devices::CQuenmarkUSBDevice* d : wnd_->DevicesOf(CMainWnd::kMice)) {
            auto* ms = dynamic_cast<devices::CQuenmarkMouseDevice*>(d);
            if (ms != nullptr && ms->CommandChannel().IsOpen() && ms->Wire().HasLayout()) {
                return ms;
            }
        }
        return nullptr;
    }

    // Answers the message box the next step opens, in both windows, with its confirm button,
    // and waits for the program's box to go: what comes next is for the window behind it.
    // Until the box is open (the step may open it after other queued work), the answer is queued
    // again, for at most a few seconds.
    void ConfirmNextBox(int tries = 300) {
        msg::PostToUiThread([this, tries] {
            pages::CMsgWnd* box = pagetest::OpenMessageBox();
            if (box == nullptr && tries > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                ConfirmNextBox(tries - 1);
                return;
            }
            ASSERT_NE(box, nullptr);
            HWND h = box->GetHWND();
            UiDriver::Paint(h);
            RECT own{};
            DuiLib::GetWindowRect(h, &own);
            const POINT centre =
                UiDriver::CenterOf(UiDriver::Manager(h)->FindControl(L"confirm_btn"));
            RECT shown{};
            EXPECT_TRUE(WaitFor(
                [&] {
                    shown = onscreen::FindShownWindow(display_, own.right - own.left,
                                                      own.bottom - own.top);
                    return shown.right > shown.left;
                },
                30))
                << "the program's message box did not open";
            // Its confirm button is clicked once the box shows as the one here draws it.
            const xscreen::Picture drawn = xscreen::Drawn(h);
            EXPECT_TRUE(WaitFor(
                [&] {
                    const xscreen::Picture box = xscreen::Grab(display_, shown);
                    return box.w == drawn.w && box.h == drawn.h &&
                           xscreen::Mismatches(box, drawn) <= box.w * box.h / 50;
                },
                30))
                << "the program's message box differs from this window's" << Shot("box_differs");
            ClickScreen(POINT{shown.left + centre.x, shown.top + centre.y});
            EXPECT_TRUE(WaitFor(
                [&] {
                    return onscreen::FindShownWindow(display_, own.right - own.left,
                                                     own.bottom - own.top)
                               .right == 0;
                },
                30))
                << "the program's message box did not close" << Shot("box_stays");
            UiDriver::Click(h, L"confirm_btn");
        });
    }

    // Selects the keyboard or mouse with its entry of the device bar (an entry past the bar's end
    // is reached with the bar's "next" button) and opens its key page, in both windows.
    void OpenKeyPage(devices::CQuenmarkUSBDevice* kb) {
        CControlUI* bar = pm()->FindControl(L"device_select_layout");
        for (int i = 0; i < g_DeviceModelTableCount && wnd_->GetCurrentDevice() != kb; ++i) {
            UiDriver::Paint(hwnd());
            const RECT shown = bar->GetPos();
            const POINT centre = UiDriver::CenterOf(EntryOf(kb));
            if (centre.x < shown.right) {
                Click(EntryOf(kb));
            } else {
                Click(pm()->FindControl(L"device_select_next"));
            }
        }
        ASSERT_EQ(wnd_->GetCurrentDevice(), kb);
        ASSERT_TRUE(ShowsAsHere(bar)) << "the program's device bar differs from this window's";
        // The key page (after the lighting page: the tab may still be selected from an earlier
        // visit), through the tabs of the device's own page.
        ASSERT_NO_FATAL_FAILURE(Click(pages::FindInSubtree(kb, L"deng_Op_tab")));
        ASSERT_NO_FATAL_FAILURE(Click(pages::FindInSubtree(kb, L"key_Op_tab")));
        ASSERT_NE(CMainWnd::KeyPageOf(kb), nullptr);
        ASSERT_TRUE(ShowsAsHere(pages::FindInSubtree(kb, L"key_Op_tab")))
            << "the key page did not come up";
    }

    // On the key page: key `play` becomes Play/Pause and is saved to the keyboard, whose state
    // file then holds it.
    void SetPlayPause(devices::CQuenmarkKeyboardDevice* kb, int play, const fs::path& state) {
        pages::CKeySetControlUI* keys = CMainWnd::KeyPageOf(kb);
        ASSERT_NO_FATAL_FAILURE(ScrollIntoSight(kb->GetKeyButton(play)));
        ASSERT_TRUE(ShowsAsHere(kb->GetKeyButton(play)));
        ASSERT_NO_FATAL_FAILURE(Click(kb->GetKeyButton(play)));
        ASSERT_NO_FATAL_FAILURE(Pick(kb, L"keyset_function_combo",
                                     FunctionItem(keys, pages::CKeySetControlUI::kFunctionMedia)));
        ASSERT_NO_FATAL_FAILURE(Pick(kb, L"keyset_media_combo", 1));
        ASSERT_TRUE(ShowsAsHere(pages::FindInSubtree(kb, L"key_butt_prosave")))
            << "the save button did not show as here";
        ASSERT_NO_FATAL_FAILURE(Click(kb, L"key_butt_prosave"));
        ASSERT_TRUE(WaitFor(
            [&] {
                return ReadState(state).KeyEntry(play) == std::vector<int>{0x30, 0xCD, 0x00};
            },
            30))
            << "Play/Pause did not reach key " << play;
    }

    // On the keyboard of a model row: key `play` becomes Play/Pause, a macro of A and B is
    // recorded and given to key `macroKey`, and both are saved to the keyboard; its state file
    // then holds them.
    void SetKeysOnKeyboard(int row, int play, int macroKey, const fs::path& state) {
        SCOPED_TRACE("model row " + std::to_string(row));
        devices::CQuenmarkKeyboardDevice* kb = Keyboard(row);
        ASSERT_NE(kb, nullptr);
        ASSERT_NO_FATAL_FAILURE(OpenKeyPage(kb));
        pages::CKeySetControlUI* keys = CMainWnd::KeyPageOf(kb);

        // Play/Pause on the first key, written to the keyboard.
        ASSERT_NO_FATAL_FAILURE(SetPlayPause(kb, play, state));
        // A new macro, recorded from the keyboard of this machine.
        ASSERT_NO_FATAL_FAILURE(Click(pages::FindInSubtree(kb, L"macro_Op_tab")));
        ASSERT_TRUE(ShowsAsHere(pages::FindInSubtree(kb, L"macro_btn_starredio")))
            << "the macro page did not come up";
        ConfirmNextBox();
        ASSERT_NO_FATAL_FAILURE(Click(kb, L"macro_btn_name_add_lift"));
        // The question gone, the program shows the new macro in its list, as here, and its
        // record button: the page is ready for the click.
        CControlUI* names = ShownOf(kb, {L"macro_name_list_left", L"macro_name_list"});
        ASSERT_NE(names, nullptr) << "no macro list in sight";
        ASSERT_TRUE(ShowsAsHere(names)) << "the new macro did not show" << Shot("no_new_macro");
        ASSERT_TRUE(ShowsAsHere(pages::FindInSubtree(kb, L"macro_btn_starredio")))
            << "the record button did not show" << Shot("no_record_button");
        // The clicked window has the focus on a desktop (the keys are the recording's anyway).
        onscreen::FocusWindow(display_, windowId_);
        ASSERT_NO_FATAL_FAILURE(Click(kb, L"macro_btn_starredio"));
        // From the moment the page shows that it records, every key typed is the recording's,
        // up to the stop button's click, which follows the last key at once.
        ASSERT_TRUE(ShowsAsHere(pages::FindInSubtree(kb, L"macro_btn_stopredio")))
            << "the recording did not show" << Shot("no_recording");
        onscreen::TypeKey(display_, XK_a);
        onscreen::TypeKey(display_, XK_b);
        ASSERT_NO_FATAL_FAILURE(Click(kb, L"macro_btn_stopredio"));
        // The recording over (the record button back), the page's tabs take clicks again.
        ASSERT_TRUE(ShowsAsHere(pages::FindInSubtree(kb, L"macro_btn_starredio")))
            << "the recording did not end" << Shot("recording_stays");
        onscreen::SavePng(xscreen::Grab(display_, window_),
                          onscreen::ShotPath("MAINWND_SHOTS",
                                             "program_macro_row" + std::to_string(row) + ".png"));

        // The macro on the second key, written to the keyboard with the key table.
        ASSERT_NO_FATAL_FAILURE(Click(pages::FindInSubtree(kb, L"key_Op_tab")));
        ASSERT_TRUE(ShowsAsHere(pages::FindInSubtree(kb, L"key_Op_tab")));
        ASSERT_NO_FATAL_FAILURE(ScrollIntoSight(kb->GetKeyButton(macroKey)));
        ASSERT_TRUE(ShowsAsHere(kb->GetKeyButton(macroKey)));
        ASSERT_NO_FATAL_FAILURE(Click(kb->GetKeyButton(macroKey)));
        ASSERT_NO_FATAL_FAILURE(Pick(kb, L"keyset_function_combo",
                                     FunctionItem(keys, pages::CKeySetControlUI::kFunctionMacro)));
        ASSERT_NO_FATAL_FAILURE(Pick(kb, L"keyset_macro_combo", 0));
        ASSERT_NO_FATAL_FAILURE(Pick(kb, L"keyset_macro_over_combo", 0));
        ASSERT_TRUE(ShowsAsHere(pages::FindInSubtree(kb, L"key_butt_prosave")))
            << "the save button did not show as here";
        ASSERT_NO_FATAL_FAILURE(Click(kb, L"key_butt_prosave"));

        DeviceState after;
        // The save writes the macro memory and the key table, a few hundred exchanges: on a
        // machine busy with other window tests that takes longer than a single key's save.
        EXPECT_TRUE(WaitFor(
            [&] {
                after = ReadState(state);
                const std::vector<int> e = after.KeyEntry(macroKey);
                return e.size() == 3 && (e[0] == 0x70 || e[0] == 0x71) && e[1] == 0;
            },
            120))
            << "the macro did not reach key " << macroKey;
        EXPECT_EQ(after.KeyEntry(play), (std::vector<int>{0x30, 0xCD, 0x00}));
        // Every other key does what it did from the factory.
        for (std::size_t p = 0; p < after.layout.size() / 3 && p * 3 + 2 < after.keys.size(); ++p) {
            const int at = static_cast<int>(p);
            if (at != after.PositionOf(play) && at != after.PositionOf(macroKey)) {
                EXPECT_EQ(
                    std::vector<int>(after.keys.begin() + at * 3, after.keys.begin() + at * 3 + 3),
                    std::vector<int>(after.layout.begin() + at * 3,
                                     after.layout.begin() + at * 3 + 3))
                    << "position " << p;
            }
        }
        // The macro memory: one macro, A and B pressed and released.
        std::vector<std::uint8_t> memory(after.macros.begin(), after.macros.end());
        devices::MacroBlockHeader header;
        ASSERT_TRUE(devices::ReadMacroBlockHeader(memory.data(), memory.size(), header));
        ASSERT_TRUE(header.magic);
        ASSERT_EQ(header.count, 1);
        const auto macros = devices::ParseMacroBlock(memory.data(), header.size);
        ASSERT_EQ(macros.size(), 1u);
        ASSERT_TRUE(macros[0].has_value());
        std::vector<std::pair<int, bool>> events;
        for (const auto& e : *macros[0]) {
            events.emplace_back(e.Code, e.IsDown());
        }
        EXPECT_EQ(events, (std::vector<std::pair<int, bool>>{
                              {0x04, true}, {0x04, false}, {0x05, true}, {0x05, false}}));
        onscreen::SavePng(
            xscreen::Grab(display_, window_),
            onscreen::ShotPath("MAINWND_SHOTS", "program_keys_row" + std::to_string(row) + ".png"));
    }

    // Start 1 of the program on the devices of a devices file (none: the set it plugs by itself)
    // with folders of its own: on its keyboard of a model row the user makes key `play`
    // Play/Pause and picks the polling rate of option 2 (1: the options run from the highest
    // rate down), each saved to the keyboard at once. Start 2 on the same devices and folders
    // connects the keyboard, which reads its key table and settings into the profile: the
    // keyboard's memory (its state file) and the profile still hold both. plugHere plugs the same
    // devices, without state files, into this process's window; withMouse: they include a mouse,
    // which this window connects too before its bar is compared with the program's.
    void ChangesOutliveARestart(const fs::path& devices, const fs::path& state, int row, int play,
                                const std::function<void()>& plugHere, bool withMouse) {
        const fs::path folders = xdg_.Root() / "program";
        const fs::path data = folders / "data";
        Json::Value changed;
        {
            onscreen::RunningProgram program(devices, xdg_.Root() / "start1.log", folders);
            ASSERT_TRUE(program.Started());
            OpenWindowAsOnTheProgramsDisplay();
            plugHere();
            Pass();
            ASSERT_NO_FATAL_FAILURE(ConnectDevicesHere([&] {
                return Keyboard(row) != nullptr && Keyboard(row)->Wire().HasLayout() &&
                       (!withMouse || ConnectedMouse() != nullptr);
            }));
            devices::CQuenmarkKeyboardDevice* kb = Keyboard(row);
            ASSERT_TRUE(program.WaitForLog("软件标示 ", 60)) << program.Log();
            ASSERT_NO_FATAL_FAILURE(FindProgramWindow());

            ASSERT_NO_FATAL_FAILURE(OpenKeyPage(kb));
            ASSERT_NO_FATAL_FAILURE(SetPlayPause(kb, play, state));
            ASSERT_NO_FATAL_FAILURE(Click(pages::FindInSubtree(kb, L"system_Op_tab")));
            CControlUI* rate = pages::FindInSubtree(kb, L"polling_rate_option_2");
            ASSERT_NE(rate, nullptr);
            ASSERT_NO_FATAL_FAILURE(ScrollIntoSight(rate));
            ASSERT_TRUE(ShowsAsHere(rate)) << "the system page did not come up";
            ASSERT_NO_FATAL_FAILURE(Click(rate));
            ASSERT_TRUE(WaitFor([&] { return ReadState(state).PollingRate() == 1; }, 30))
                << "the polling rate did not reach the keyboard";
            // The profile holds what was saved: that key changed, the new rate.
            ASSERT_TRUE(WaitFor(
                [&] {
                    changed = ProfileOf(data, row);
                    return changed["SystemStages"]["PollingRate"].asInt() == 1 &&
                           changed["KeyList"][play]["Assignment"] !=
                               changed["KeyList"][play]["DefaultAssignment"];
                },
                30))
                << "the profile did not take the changes";
            EXPECT_TRUE(program.Stop()) << program.Log();
        }

        onscreen::RunningProgram again(devices, xdg_.Root() / "start2.log", folders);
        ASSERT_TRUE(again.Started());
        // The connection reads the key table, then the settings block, into the profile, on the
        // window's thread; the program's end comes after it.
        const std::string report =
            "firmware report: product " + std::to_string(g_DeviceModelTable[row].ProductId);
        ASSERT_TRUE(WaitFor([&] { return SettingsBlockReadAfter(again.Log(), report); }, 60))
            << again.Log();
        EXPECT_TRUE(again.Stop()) << again.Log();
        const DeviceState kept = ReadState(state);
        EXPECT_EQ(kept.KeyEntry(play), (std::vector<int>{0x30, 0xCD, 0x00}));
        EXPECT_EQ(kept.PollingRate(), 1);
        const Json::Value profile = ProfileOf(data, row);
        EXPECT_EQ(profile["KeyList"][play]["Assignment"], changed["KeyList"][play]["Assignment"]);
        EXPECT_EQ(profile["SystemStages"]["PollingRate"].asInt(), 1);
    }

    // Waits for the program's window on the screen: window_ and windowId_.
    void FindProgramWindow() {
        ASSERT_TRUE(WaitFor(
            [&] {
                window_ = onscreen::FindShownWindow(display_, -1, -1, &windowId_);
                return window_.right > window_.left;
            },
            30))
            << "the program's window is not on the screen";
    }

    Display* display_ = nullptr;
    RECT window_{};
    ::Window windowId_ = 0;
};

}  // namespace mainwndtest
