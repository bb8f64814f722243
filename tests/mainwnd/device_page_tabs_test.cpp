// The one row of tabs on top of every device page (in its profile bar), through the main window
// with the product skin: each device kind shows the tabs of the pages it has, a click on a tab
// shows its page on the current device, the highlighted tab is always the page shown (also after
// switching devices, when the window's tab headers follow the page), and the window shows no
// second row. The no-device screen covers the whole page area.
#include <string>
#include <vector>

#include "devices/QuenmarkUSBDevice.h"
#include "pages/DeviceProfileUI.h"
#include "pages/PageDefs.h"
#include "tests/mainwnd/DeviceBarFixture.h"

namespace {

using namespace mainwndtest;
using devices::CQuenmarkUSBDevice;

// Model rows of the device bar (the device page table).
constexpr int kMouse = 0;
constexpr int kKeyboard = 1;
constexpr int kPad = 2;
constexpr int kHeadset = 3;
constexpr int kCompactKeyboard = 18;  // keyboard_T410_T59_us, with second functions

class PageTabs : public DeviceBarTest {
protected:
    void SetUp() override {
        DeviceBarTest::SetUp();
        OpenWindow();
        entries_ = wnd_->DeviceBarEntries();
        ASSERT_GT(entries_.size(), static_cast<std::size_t>(kCompactKeyboard));
    }
    CQuenmarkUSBDevice* Device(int row) {
        return entries_[static_cast<std::size_t>(row)]->GetDevice();
    }
    void Select(int row) {
        wnd_->SelectDeviceOption(row, true, true);
        UiDriver::Paint(hwnd());
        ASSERT_EQ(Device(row), wnd_->GetCurrentDevice());
    }
    // The names of the tabs the device's page shows, left to right.
    std::vector<std::wstring> ShownTabs(int row) {
        std::vector<std::wstring> names;
        auto* tabs = static_cast<CContainerUI*>(
            pages::FindInSubtree(Device(row), L"profile_op_tabs")->GetInterface(L"Container"));
        for (int i = 0; i < tabs->GetCount(); ++i) {
            CControlUI* c = tabs->GetItemAt(i);
            if (c->IsVisible() && c->GetInterface(L"Option") != nullptr) {
                names.push_back(c->GetName().str());
            }
        }
        return names;
    }
    COptionUI* Tab(int row, const wchar_t* name) {
        return static_cast<COptionUI*>(
            pages::FindInSubtree(Device(row), name)->GetInterface(L"Option"));
    }
    // The name of the device page's highlighted tab; empty when none is.
    std::wstring Highlighted(int row) {
        std::wstring selected;
        for (const std::wstring& name : ShownTabs(row)) {
            if (Tab(row, name.c_str())->IsSelected()) {
                EXPECT_TRUE(selected.empty()) << "two tabs highlighted";
                selected = name;
            }
        }
        return selected;
    }
    bool HeaderSelected(const wchar_t* name) {
        return static_cast<COptionUI*>(pm()->FindControl(name)->GetInterface(L"Option"))
            ->IsSelected();
    }
    std::vector<devices::CDeviceOptionUI*> entries_;
};

TEST_F(PageTabs, EachDeviceKindShowsTheTabsOfThePagesItHas) {
    const struct {
        int row;
        std::vector<std::wstring> tabs;
    } cases[] = {
        {kKeyboard, {L"deng_Op_tab", L"key_Op_tab", L"macro_Op_tab", L"system_Op_tab"}},
        {kCompactKeyboard,
         {L"deng_Op_tab", L"key_Op_tab", L"macro_Op_tab", L"system_Op_tab",
          L"dual_function_Op_tab"}},
        {kMouse,
         {L"deng_Op_tab", L"key_Op_tab", L"macro_Op_tab", L"system_Op_tab", L"cursor_Op_tab"}},
        {kPad, {L"deng_Op_tab"}},
        {kHeadset, {L"deng_Op_tab", L"6533_voice_Op_tab", L"magic_Op_tab", L"Virtual7.1_Op_tab"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Device(c.row)->GetModelName().ToUtf8());
        Select(c.row);
        EXPECT_EQ(ShownTabs(c.row), c.tabs);
        EXPECT_EQ(Highlighted(c.row), L"deng_Op_tab");
        // The row is on the page, on screen, and the window shows no row of its own.
        const RECT row = pages::FindInSubtree(Device(c.row), L"profile_op_tabs")->GetPos();
        const RECT page = pm()->FindControl(L"device_switch")->GetPos();
        EXPECT_TRUE(row.top >= page.top && row.bottom <= page.bottom && row.bottom > row.top);
        const RECT headers = pm()->FindControl(L"Device_menu_layout")->GetPos();
        EXPECT_TRUE(IsRectEmpty(headers)) << "the window's own headers take no room";
    }
}

// Each tab shows its page: the function page of its group, the tab highlighted and the window's
// header of the group in step. Tabs a device lacks cannot be reached (they are hidden).
TEST_F(PageTabs, AClickOnATabShowsItsPage) {
    const struct {
        int row;
        const wchar_t* tab;
        int group;
        const wchar_t* header;  // nullptr: the group has none
    } steps[] = {
        {kKeyboard, L"key_Op_tab", 2, L"key_Op_tab_top"},
        {kKeyboard, L"macro_Op_tab", 3, L"macro_Op_tab_top"},
        {kKeyboard, L"system_Op_tab", 4, L"system_Op_tab_top"},
        {kKeyboard, L"deng_Op_tab", 1, L"deng_Op_tab_top"},
        {kCompactKeyboard, L"dual_function_Op_tab", 9, L"dual_function_Op_tab_top"},
        {kMouse, L"cursor_Op_tab", 5, L"cursor_Op_tab_top"},
        {kMouse, L"key_Op_tab", 2, L"key_Op_tab_top"},
        {kHeadset, L"6533_voice_Op_tab", 6, L"6533_voice_Op_tab_top"},
        {kHeadset, L"magic_Op_tab", 7, L"magic_Op_tab_top"},
        {kHeadset, L"Virtual7.1_Op_tab", 8, nullptr},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << Device(s.row)->GetModelName().ToUtf8() << " "
                                        << CDuiString(s.tab).ToUtf8());
        if (wnd_->GetCurrentDevice() != Device(s.row)) {
            Select(s.row);
        }
        UiDriver::Click(hwnd(), UiDriver::CenterOf(Tab(s.row, s.tab)));
        EXPECT_EQ(Device(s.row)->GetFunctionMode(), s.group);
        EXPECT_EQ(Highlighted(s.row), s.tab);
        if (s.header != nullptr) {
            EXPECT_TRUE(HeaderSelected(s.header));
        }
    }
    // The mouse's fifth tab shows the page of function group 5, its third outer page.
    Select(kMouse);
    UiDriver::Click(hwnd(), UiDriver::CenterOf(Tab(kMouse, L"cursor_Op_tab")));
    auto* outer =
        static_cast<CTabLayoutUI*>(pages::FindInSubtree(Device(kMouse), L"device_function_switch")
                                       ->GetInterface(L"TabLayout"));
    EXPECT_EQ(outer->GetCurSel(), 2);
}

// The highlighted tab is the page each device shows, when the user comes back to it; the
// window's headers follow the page shown (the keyboard's reset reads them).
TEST_F(PageTabs, SwitchingDevicesKeepsEachPagesTabAndTheHeadersFollow) {
    Select(kKeyboard);
    UiDriver::Click(hwnd(), UiDriver::CenterOf(Tab(kKeyboard, L"key_Op_tab")));
    ASSERT_TRUE(HeaderSelected(L"key_Op_tab_top"));
    Select(kPad);
    EXPECT_EQ(Device(kPad)->GetFunctionMode(), 1);
    EXPECT_EQ(Highlighted(kPad), L"deng_Op_tab");
    EXPECT_TRUE(HeaderSelected(L"deng_Op_tab_top"));
    EXPECT_FALSE(HeaderSelected(L"key_Op_tab_top"));
    Select(kKeyboard);
    EXPECT_EQ(Device(kKeyboard)->GetFunctionMode(), 2);
    EXPECT_EQ(Highlighted(kKeyboard), L"key_Op_tab");
    EXPECT_TRUE(HeaderSelected(L"key_Op_tab_top"));
    // A page chosen by other means (the key page for a clicked key) moves the tab too.
    Device(kKeyboard)->SetFunctionMode(3);
    EXPECT_EQ(Highlighted(kKeyboard), L"macro_Op_tab");
}

// The mouse's Lighting and Keys pages share the pictures above them: the Keys page opens on the
// buttons whatever picture the Lighting page showed (there a click on a button opens its
// assignment), and the Lighting page shows again the picture the user left it on.
TEST_F(PageTabs, TheMousesKeysPageOpensOnItsButtons) {
    pm()->SetClientSize(1000, 640);
    Select(kMouse);
    CQuenmarkUSBDevice* mouse = Device(kMouse);
    auto shown = [&](const wchar_t* name) {
        UiDriver::Paint(hwnd());
        CControlUI* c = pages::FindInSubtree(mouse, name);
        for (CControlUI* p = c; p != nullptr; p = p->GetParent()) {
            if (!p->IsVisible()) {
                return false;
            }
        }
        return c != nullptr && !IsRectEmpty(c->GetPos());
    };
    auto click = [&](const wchar_t* name) {
        ASSERT_TRUE(shown(name)) << CDuiString(name).ToUtf8();
        UiDriver::Click(hwnd(), UiDriver::CenterOf(pages::FindInSubtree(mouse, name)));
        UiDriver::Paint(hwnd());
    };
    click(L"deng_Op_tab");
    click(L"mouse_device_seting_option_1");
    ASSERT_TRUE(shown(L"mouse_device_key_light"));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        click(L"key_Op_tab");
        EXPECT_TRUE(shown(L"mouse_device_key_picture"));
        EXPECT_FALSE(shown(L"mouse_device_key_light"));
        EXPECT_TRUE(
            static_cast<COptionUI*>(pages::FindInSubtree(mouse, L"mouse_device_seting_option_0")
                                        ->GetInterface(L"Option"))
                ->IsSelected())
            << "the picture's tab is not the one shown";
        // Its buttons are there to be chosen.
        CControlUI* right = pages::FindInSubtree(mouse, L"key_1");
        ASSERT_TRUE(shown(L"key_1"));
        EXPECT_EQ(pm()->FindControl(UiDriver::CenterOf(right)), right);
        click(L"deng_Op_tab");
        EXPECT_TRUE(shown(L"mouse_device_key_light")) << "the Lighting page's own picture";
    }
    // The other pages leave the pictures as they are.
    click(L"macro_Op_tab");
    click(L"deng_Op_tab");
    EXPECT_TRUE(shown(L"mouse_device_key_light"));
    click(L"mouse_device_seting_option_0");
    click(L"key_Op_tab");
    click(L"deng_Op_tab");
    EXPECT_TRUE(shown(L"mouse_device_key_picture"));
}

// A tab of a page that is not the current device's does nothing, and neither does a tab losing
// its selection.
TEST_F(PageTabs, OnlyASelectedTabOfTheCurrentPageActs) {
    Select(kMouse);
    Select(kKeyboard);
    Tab(kMouse, L"macro_Op_tab")->Selected(true, true);
    EXPECT_EQ(Device(kMouse)->GetFunctionMode(), 1);
    EXPECT_EQ(Device(kKeyboard)->GetFunctionMode(), 1);
    UiDriver::Click(hwnd(), UiDriver::CenterOf(Tab(kKeyboard, L"system_Op_tab")));
    Tab(kKeyboard, L"system_Op_tab")->Selected(false, true);
    EXPECT_EQ(Device(kKeyboard)->GetFunctionMode(), 4);
}

// The keyboard's macro page shows one list of macros, the side panel's, tall enough for several;
// the mouse, which has no side panel, shows the editor's own.
TEST_F(PageTabs, TheKeyboardsMacroPageHasOneListOfSeveralRows) {
    pm()->SetClientSize(1000, 640);
    for (int row : {kKeyboard, kCompactKeyboard}) {
        Select(row);
        UiDriver::Click(hwnd(), UiDriver::CenterOf(Tab(row, L"macro_Op_tab")));
        UiDriver::Paint(hwnd());
        CControlUI* side = pages::FindInSubtree(Device(row), L"macro_name_list_left");
        CControlUI* editors = pages::FindInSubtree(Device(row), L"macro_name_list");
        ASSERT_NE(side, nullptr);
        ASSERT_NE(editors, nullptr);
        EXPECT_TRUE(side->IsVisible());
        EXPECT_FALSE(editors->IsVisible()) << "a second list of the same macros";
        EXPECT_GE(side->GetPos().bottom - side->GetPos().top, 4 * 30) << "room for four macros";
    }
    Select(kMouse);
    UiDriver::Click(hwnd(), UiDriver::CenterOf(Tab(kMouse, L"macro_Op_tab")));
    UiDriver::Paint(hwnd());
    CControlUI* list = pages::FindInSubtree(Device(kMouse), L"macro_name_list");
    EXPECT_TRUE(list->IsVisible());
    EXPECT_GE(list->GetPos().bottom - list->GetPos().top, 4 * 30);
}

// While no device is there, the no-device screen lies over the whole page area, whatever the
// window's size, so nothing of a page shows.
TEST_F(PageTabs, TheNoDeviceScreenCoversThePageArea) {
    Select(kMouse);
    wnd_->DeselectDeviceOption(kMouse);
    ASSERT_EQ(nullptr, wnd_->GetCurrentDevice());
    CControlUI* screen = pm()->FindControl(L"No_device_Link");
    CControlUI* pages = pm()->FindControl(L"device_switch");
    for (const SIZE size : {SIZE{1000, 640}, SIZE{1500, 960}, SIZE{1280, 700}}) {
        SCOPED_TRACE(size.cx);
        pm()->SetClientSize(size.cx, size.cy);
        UiDriver::Paint(hwnd());
        ASSERT_TRUE(screen->IsVisible());
        EXPECT_TRUE(EqualRect(screen->GetPos(), pages->GetPos()));
        EXPECT_EQ(screen->GetBkColor() >> 24, 0xFFu) << "the screen is opaque";
        // A click on it reaches nothing below.
        const RECT r = screen->GetPos();
        CControlUI* hit = pm()->FindControl(POINT{r.left + 20, r.top + 20});
        while (hit != nullptr && hit != screen) {
            hit = hit->GetParent();
        }
        EXPECT_EQ(hit, screen);
    }
}

}  // namespace
