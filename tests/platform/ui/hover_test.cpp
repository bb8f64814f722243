// The lit look under the mouse, the same for every kind of control that has one: buttons,
// sliders and both kinds of list row; a combo's list opened again lights only what the mouse is
// over, however it was closed.
#include <functional>

#include "tests/platform/ui/UiTestSupport.h"

namespace uitest {
namespace {

class ControlsHover : public SkinTest {
protected:
    void SetUp() override {
        SkinTest::SetUp();
        ASSERT_NE(wnd_.Create(nullptr, L"test", UI_WNDSTYLE_FRAME, 0), nullptr);
        h_ = wnd_.GetHWND();
        // A row holding controls of its own, first in the list so that it is in view.
        auto* box = new CListContainerElementUI;
        box->SetName(L"box_row");
        box->SetFixedHeight(25);
        ASSERT_TRUE(Get<CListUI>(wnd_.pm(), L"macro_list")->AddAt(box, 0));
        UiDriver::Paint(h_);
    }
    void TearDown() override {
        wnd_.DestroyWindow();
        SkinTest::TearDown();
    }
    TestWindow wnd_;
    HWND h_ = nullptr;
};

template <class T>
UINT StateOf(CControlUI* c) {
    return static_cast<T*>(c)->GetButtonState();
}

TEST_F(ControlsHover, EnteringLightsAnEnabledControlLeavingPutsItOutADisabledOneStaysDark) {
    struct Case {
        const wchar_t* name;
        std::function<UINT(CControlUI*)> state;
    };
    const Case cases[] = {
        {L"ok_btn", StateOf<CButtonUI>},
        {L"speed_slider", StateOf<CSliderUI>},
        {L"row_1", StateOf<CListLabelElementUI>},
        {L"box_row", StateOf<CListContainerElementUI>},
    };
    const POINT elsewhere = UiDriver::CenterOf(wnd_.pm().FindControl(L"gadget1"));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << CDuiString(c.name).ToUtf8());
        CControlUI* control = wnd_.pm().FindControl(c.name);
        ASSERT_NE(control, nullptr);
        const POINT over = UiDriver::CenterOf(control);

        UiDriver::MoveTo(h_, over);
        ASSERT_EQ(wnd_.pm().GetHover(), control);
        EXPECT_NE(c.state(control) & UISTATE_HOT, 0u) << "the mouse over it lights it";
        UiDriver::MoveTo(h_, elsewhere);
        EXPECT_EQ(c.state(control) & UISTATE_HOT, 0u) << "leaving puts the light out";

        control->SetEnabled(false);
        UiDriver::MoveTo(h_, over);
        EXPECT_EQ(c.state(control) & UISTATE_HOT, 0u) << "a disabled control stays dark";
        UiDriver::MoveTo(h_, elsewhere);
        control->SetEnabled(true);
    }
}

// The items of a combo's list live in the list's own window while it is open and go back to the
// combo when it closes, often with the mouse still over one of them. Opened again, the list
// lights no item until the mouse is over it, and then only that one: on every way the list closes.
TEST_F(ControlsHover, AComboListOpenedAgainLightsOnlyTheItemUnderTheMouse) {
    auto* combo = Get<CComboUI>(wnd_.pm(), L"mode_combo");
    auto open = [&]() -> HWND {
        UiDriver::Click(h_, L"mode_combo");
        return combo->IsDropped() ? combo->GetDropHwnd() : nullptr;
    };
    struct Case {
        const char* how;
        std::function<void(HWND drop)> close;
    };
    const Case cases[] = {
        {"the item clicked", [](HWND drop) { UiDriver::Click(drop, L"mode_2"); }},
        {"Escape", [](HWND drop) { UiDriver::Key(drop, VK_ESCAPE); }},
        {"Return", [](HWND drop) { UiDriver::Key(drop, VK_RETURN); }},
        {"the combo pressed again", [this](HWND) { UiDriver::Click(h_, L"mode_combo"); }},
        {"the program", [combo](HWND) { combo->CloseDropDown(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        combo->SelectItem1(0, false, false);
        HWND drop = open();
        ASSERT_NE(drop, nullptr);
        UiDriver::MoveTo(drop, UiDriver::CenterOf(UiDriver::Find(drop, L"mode_2")));
        ASSERT_NE(StateOf<CListLabelElementUI>(combo->GetItemAt(2)) & UISTATE_HOT, 0u);
        c.close(drop);
        UiDriver::Pump();
        ASSERT_FALSE(combo->IsDropped());

        // Opened again (the item picked, if any, no longer the choice), the mouse elsewhere.
        drop = open();
        ASSERT_NE(drop, nullptr);
        combo->SelectItem1(0, false, false);
        for (int i = 0; i < combo->GetCount(); ++i) {
            EXPECT_EQ(StateOf<CListLabelElementUI>(combo->GetItemAt(i)) & UISTATE_HOT, 0u)
                << "item " << i << " is lit with the mouse outside the list";
        }
        auto lookOf = [drop](CControlUI* item) {
            const RECT rc = item->GetPos();
            return UiDriver::PixelAt(drop, rc.right - 3, (rc.top + rc.bottom) / 2);
        };
        EXPECT_EQ(lookOf(combo->GetItemAt(2)), lookOf(combo->GetItemAt(1)))
            << "the item last under the mouse looks as an item never touched";

        UiDriver::MoveTo(drop, UiDriver::CenterOf(combo->GetItemAt(1)));
        EXPECT_NE(StateOf<CListLabelElementUI>(combo->GetItemAt(1)) & UISTATE_HOT, 0u);
        EXPECT_EQ(StateOf<CListLabelElementUI>(combo->GetItemAt(2)) & UISTATE_HOT, 0u);
        EXPECT_NE(lookOf(combo->GetItemAt(1)), lookOf(combo->GetItemAt(2)))
            << "the item under the mouse is lit, the one before it is not";
        UiDriver::Key(drop, VK_ESCAPE);
        UiDriver::Pump();
        ASSERT_FALSE(combo->IsDropped());
    }
}

}  // namespace
}  // namespace uitest
