// The lit look under the mouse, the same for every kind of control that has one: buttons,
// sliders and both kinds of list row.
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

}  // namespace
}  // namespace uitest
