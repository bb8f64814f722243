/*
 * Drives the test window's controls with mouse, key and wheel input through UiDriver. Checks the
 * notifications each control sends, in order, and its state afterwards. Controls::SetUp creates
 * and paints the window after SkinTest's set-up, so controls have positions before any click, then
 * attaches a NotifyRecorder to the window's manager. TearDown undoes these in reverse order.
 * Events returns the recorded notifications as type:name strings, without timer, windowinit and
 * windowsize, and clears the record, so each check sees only what happened since the one before.
 */
#include "tests/platform/ui/UiTestSupport.h"

namespace uitest {
namespace {

using Log = std::vector<std::wstring>;

class Controls : public SkinTest {
protected:
    void SetUp() override {
        SkinTest::SetUp();
        ASSERT_NE(wnd_.Create(nullptr, L"test", UI_WNDSTYLE_FRAME, 0), nullptr);
        h_ = wnd_.GetHWND();
        UiDriver::Paint(h_);
        // Held by pointer so TearDown can destroy it before the window it listens to.
        rec_ = std::make_unique<NotifyRecorder>(&wnd_.pm());
    }
    void TearDown() override {
        // Recorder first, then the window, then SkinTest's TearDown, whose ExpectNone runs once
        // the window is gone.
        rec_.reset();
        wnd_.DestroyWindow();
        SkinTest::TearDown();
    }
    Log Events() {
        Log l = rec_->Summary({L"timer", L"windowinit", L"windowsize"});
        rec_->Clear();
        return l;
    }
    // Clicking the second tab option shows main_tab's second page, and the paint lays that page
    // out. The clear drops the click's notifications, but tab_opt_1 keeps the focus, which later
    // checks see as killfocus:tab_opt_1.
    void ShowPageTwo() {
        ASSERT_TRUE(UiDriver::Click(h_, L"tab_opt_1"));
        UiDriver::Paint(h_);
        rec_->Clear();
    }
    TestWindow wnd_;
    HWND h_ = nullptr;
    std::unique_ptr<NotifyRecorder> rec_;
};

TEST_F(Controls, ButtonClickTakesFocusAndSendsClickOnReleaseInside) {
    ASSERT_TRUE(UiDriver::Click(h_, L"ok_btn"));
    // A click presses and releases at the button's centre: focus comes on the press and click on
    // the release.
    EXPECT_EQ(Events(), (Log{L"setfocus:ok_btn", L"click:ok_btn"}));

    // Pressed inside, released outside: no click.
    CControlUI* ok = wnd_.pm().FindControl(L"ok_btn");
    POINT in = UiDriver::CenterOf(ok);
    // The release is 200 pixels below the centre, outside the button. With focus already on ok_btn
    // from the click above, no notification at all is expected.
    UiDriver::Drag(h_, in, POINT{in.x, in.y + 200});
    EXPECT_EQ(Events(), Log{});

    ok->SetEnabled(false);
    UiDriver::Click(h_, in);
    EXPECT_EQ(Events(), Log{}) << "a disabled button neither takes focus nor clicks";
}

// Clicking tab_opt_1 deselects tab_opt_0 before selecting itself, and the tab bound to the group
// follows with tabselect.
TEST_F(Controls, OptionsInAGroupSwitchTogetherAndSelectTheBoundTab) {
    auto* one = Get<COptionUI>(wnd_.pm(), L"tab_opt_0");
    auto* two = Get<COptionUI>(wnd_.pm(), L"tab_opt_1");
    auto* tab = Get<CTabLayoutUI>(wnd_.pm(), L"main_tab");
    ASSERT_TRUE(one->IsSelected());
    EXPECT_EQ(tab->GetCurSel(), 0);

    ASSERT_TRUE(UiDriver::Click(h_, L"tab_opt_1"));
    EXPECT_EQ(Events(), (Log{L"setfocus:tab_opt_1", L"click:tab_opt_1", L"selectchanged:tab_opt_0",
                             L"selectchanged:tab_opt_1", L"tabselect:main_tab"}));
    EXPECT_FALSE(one->IsSelected());
    EXPECT_TRUE(two->IsSelected());
    EXPECT_EQ(tab->GetCurSel(), 1);
    EXPECT_FALSE(wnd_.pm().FindControl(L"page_one")->IsVisible());

    ASSERT_TRUE(UiDriver::Click(h_, L"tab_opt_1"));
    EXPECT_EQ(Events(), (Log{L"click:tab_opt_1"}))
        << "clicking the selected option of a group changes nothing";

    // Selected with false as the second argument still switches the group and moves the tab, so
    // only tabselect arrives.
    one->Selected(true, false);
    EXPECT_EQ(Events(), (Log{L"tabselect:main_tab"})) << "no selectchanged when told not to";
    EXPECT_FALSE(two->IsSelected());
    EXPECT_EQ(tab->GetCurSel(), 0);

    // check_a belongs to no group, so two clicks turn it on and then off. Focus leaves tab_opt_1,
    // which has kept it since the earlier click.
    ASSERT_TRUE(UiDriver::Click(h_, L"check_a"));
    ASSERT_TRUE(UiDriver::Click(h_, L"check_a"));
    EXPECT_EQ(Events(),
              (Log{L"killfocus:tab_opt_1", L"setfocus:check_a", L"click:check_a",
                   L"selectchanged:check_a", L"click:check_a", L"selectchanged:check_a"}));
    EXPECT_FALSE(Get<CCheckBoxUI>(wnd_.pm(), L"check_a")->GetCheck())
        << "an option without a group toggles";
}

TEST_F(Controls, ComboSelectsWithAndWithoutNotification) {
    auto* combo = Get<CComboUI>(wnd_.pm(), L"mode_combo");
    ASSERT_EQ(combo->GetCount(), 3);
    EXPECT_EQ(combo->GetCurSel(), -1);

    // SelectItem1 with both flags false selects item 2 and sends nothing.
    EXPECT_TRUE(combo->SelectItem1(2, false, false));
    EXPECT_EQ(Events(), Log{});
    EXPECT_EQ(combo->GetCurSel(), 2);
    EXPECT_EQ(combo->GetText(), L"Static");

    // SelectItem notifies with itemselect: wParam is the new index and lParam the one before, here
    // 0 and 2.
    EXPECT_TRUE(combo->SelectItem(0));
    ASSERT_EQ(rec_->Entries().size(), 1u);
    EXPECT_EQ(rec_->Entries()[0].type, L"itemselect");
    EXPECT_EQ(rec_->Entries()[0].wParam, 0u);
    EXPECT_EQ(rec_->Entries()[0].lParam, 2);
    rec_->Clear();
    EXPECT_EQ(combo->GetText(), L"Breathing") << "items may carry language keys";

    EXPECT_TRUE(combo->SelectItem(0));
    EXPECT_EQ(Events(), Log{}) << "selecting the current item again is silent";
    EXPECT_FALSE(combo->SelectItem(7));
    EXPECT_EQ(combo->GetCurSel(), 0) << "an index out of range keeps the selection";
    EXPECT_EQ(Events(), Log{});
    // -1 clears both the selection and the shown text, even though the call returns false.
    EXPECT_FALSE(combo->SelectItem1(-1, false, false));
    EXPECT_EQ(combo->GetCurSel(), -1);
    EXPECT_EQ(combo->GetText(), L"");
}

TEST_F(Controls, ComboDropDownPicksAnItemWithTheMouse) {
    auto* combo = Get<CComboUI>(wnd_.pm(), L"mode_combo");
    combo->SelectItem1(0, false, false);
    ASSERT_TRUE(UiDriver::Click(h_, L"mode_combo"));
    ASSERT_TRUE(combo->IsDropped());
    // The open list lives in a window of its own, and the item click goes to that window.
    HWND drop = combo->GetDropHwnd();
    ASSERT_TRUE(UiDriver::Click(drop, L"mode_1"));
    // Runs the queued messages; after them the drop window must be closed.
    UiDriver::Pump();
    EXPECT_FALSE(combo->IsDropped()) << "choosing an item closes the list";
    EXPECT_EQ(combo->GetCurSel(), 1);
    EXPECT_EQ(Events(),
              (Log{L"setfocus:mode_combo", L"dropdown:mode_combo", L"itemselect:mode_combo"}));
    EXPECT_EQ(wnd_.pm().FindControl(L"mode_1")->GetManager(), &wnd_.pm())
        << "items return to the combo";

    // Esc closes the list without a choice.
    ASSERT_TRUE(UiDriver::Click(h_, L"mode_combo"));
    ASSERT_TRUE(combo->IsDropped());
    UiDriver::Key(combo->GetDropHwnd(), VK_ESCAPE);
    UiDriver::Pump();
    EXPECT_FALSE(combo->IsDropped());
    EXPECT_EQ(combo->GetCurSel(), 1);

    // Items a skin makes absurdly tall add up without overflowing the list's height.
    for (int i = 0; i < combo->GetCount(); ++i) {
        combo->GetItemAt(i)->SetAttribute(L"height", L"999999999");
    }
    for (const wchar_t* box : {L"0,0", L"999999999,999999999"}) {
        combo->SetAttribute(L"dropboxsize", box);
        ASSERT_TRUE(UiDriver::Click(h_, L"mode_combo")) << box;
        ASSERT_TRUE(combo->IsDropped()) << box;
        RECT rc{};
        DuiLib::GetClientRect(combo->GetDropHwnd(), &rc);
        EXPECT_GT(rc.right - rc.left, 0) << box;
        EXPECT_GT(rc.bottom - rc.top, 0) << box;
        UiDriver::Key(combo->GetDropHwnd(), VK_ESCAPE);
        UiDriver::Pump();
        EXPECT_FALSE(combo->IsDropped()) << box;
    }
}

TEST_F(Controls, SliderReportsMovesWhileDraggingAndTheValueOnRelease) {
    auto* slider = Get<CSliderUI>(wnd_.pm(), L"speed_slider");
    ASSERT_EQ(slider->GetValue(), 2);
    const RECT rc = slider->GetPos();
    POINT mid = UiDriver::CenterOf(slider);
    // The value starts at 2. Dragging in 8 steps from the centre to 50 pixels past the right edge
    // passes 3 and 4, and 4 is the maximum, as SetValue(99) shows below. The release then sends a
    // single valuechanged.
    UiDriver::Drag(h_, mid, POINT{rc.right + 50, mid.y}, 8);
    Log log = Events();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log.front(), L"setfocus:speed_slider");
    EXPECT_EQ(log.back(), L"valuechanged:speed_slider");
    EXPECT_EQ(std::count(log.begin(), log.end(), L"movevaluechanged:speed_slider"), 2)
        << "one per value passed while dragging (2 to 3, 3 to 4)";
    EXPECT_EQ(slider->GetValue(), 4) << "clamped at the maximum";

    // A click at the left edge jumps straight to 0 and sends only valuechanged.
    UiDriver::Click(h_, POINT{rc.left, mid.y});
    EXPECT_EQ(slider->GetValue(), 0);
    EXPECT_EQ(Events(), (Log{L"valuechanged:speed_slider"}));

    slider->SetValue(99);
    EXPECT_EQ(slider->GetValue(), 4);
    EXPECT_EQ(Events(), Log{}) << "setting from code is silent";
}

TEST_F(Controls, EditSendsFocusTextAndReturnNotifications) {
    ASSERT_TRUE(UiDriver::Click(h_, L"name_edit"));
    // The edit starts as abc, so typing de and one backspace give abcd. Each key sends
    // textchanged, and Return sends return without moving focus; focus leaves only with the click
    // on ok_btn.
    UiDriver::TypeText(h_, L"de");
    UiDriver::Key(h_, VK_BACK);
    UiDriver::Key(h_, VK_RETURN);
    ASSERT_TRUE(UiDriver::Click(h_, L"ok_btn"));
    EXPECT_EQ(Events(),
              (Log{L"setfocus:name_edit", L"textchanged:name_edit", L"textchanged:name_edit",
                   L"textchanged:name_edit", L"return:name_edit", L"killfocus:name_edit",
                   L"setfocus:ok_btn", L"click:ok_btn"}));
    EXPECT_EQ(wnd_.pm().FindControl(L"name_edit")->GetText(), L"abcd");

    auto* delay = Get<CEditUI>(wnd_.pm(), L"delay_edit");
    ASSERT_TRUE(UiDriver::Click(h_, L"delay_edit"));
    // 12a34567 gives 123456: a is not a digit, and 7 would be a seventh digit.
    UiDriver::TypeText(h_, L"12a34567");
    EXPECT_EQ(delay->GetText(), L"123456") << "digits only, at most six";
    delay->SetText(L"70000");
    EXPECT_EQ(delay->GetText(), L"70000") << "no clamping to a value range";
    // Drops the typing's notifications so the next check sees only what SetText sends.
    rec_->Clear();
    delay->SetText(L"5");
    EXPECT_EQ(Events(), Log{}) << "setting from code sends nothing";
}

TEST_F(Controls, ListItemsSelectClickAndActivate) {
    auto* list = Get<CListUI>(wnd_.pm(), L"macro_list");
    ASSERT_EQ(list->GetCount(), 4);
    ASSERT_TRUE(UiDriver::Click(h_, L"row_1"));
    // The row takes focus, the list reports the selection, and the row then reports the click.
    EXPECT_EQ(Events(), (Log{L"setfocus:row_1", L"itemselect:macro_list", L"itemclick:row_1"}));
    EXPECT_EQ(list->GetCurSel(), 1);

    // The second press of a double click adds itemactivate between the two itemclick
    // notifications.
    ASSERT_TRUE(UiDriver::DoubleClick(h_, L"row_0"));
    Log log = Events();
    EXPECT_EQ(log, (Log{L"killfocus:row_1", L"setfocus:row_0", L"itemselect:macro_list",
                        L"itemclick:row_0", L"itemactivate:row_0", L"itemclick:row_0"}));

    // row_0, selected by the double click, has focus, so Down moves the selection to 1.
    UiDriver::Key(h_, VK_DOWN);
    EXPECT_EQ(list->GetCurSel(), 1) << "keys on a row move the list's selection";

    // A list on a page that is not shown still takes a selection from code.
    ShowPageTwo();
    EXPECT_FALSE(list->IsVisible());
    // On the hidden first page the list still takes a selection from code. A disabled row and an
    // index past the four rows are refused.
    EXPECT_TRUE(list->SelectItem(3, false, false));
    EXPECT_EQ(list->GetCurSel(), 3);
    list->GetItemAt(2)->SetEnabled(false);
    EXPECT_FALSE(list->SelectItem(2));
    EXPECT_FALSE(list->SelectItem(9));
    EXPECT_EQ(list->GetCurSel(), 3) << "a refused selection keeps the current one";
    list->SelectItem(1, false, false);

    // Removing rows keeps indices and the selection straight.
    list->RemoveAt(0);
    UiDriver::Pump();
    EXPECT_EQ(list->GetCurSel(), 0);
    EXPECT_EQ(static_cast<IListItemUI*>(list->GetItemAt(2)->GetInterface(L"ListItem"))->GetIndex(),
              2);
}

TEST_F(Controls, EnsureVisibleScrollsTheListToARow) {
    auto* list = Get<CListUI>(wnd_.pm(), L"macro_list");
    // Four rows of 25 pixels need 100 pixels but the list shows 60, so it has a vertical scroll
    // range.
    EXPECT_GT(list->GetScrollRange().cy, 0) << "four 25-pixel rows in 60 pixels";
    // Selecting the last row must scroll it fully into the inner rect, and EnsureVisible(0) must
    // scroll back until row 0's top is the inner top.
    EXPECT_TRUE(list->SelectItemActivate(3));
    UiDriver::Paint(h_);
    RECT inner = list->GetInnerRect();
    RECT row = list->GetItemAt(3)->GetPos();
    EXPECT_LE(row.bottom, inner.bottom);
    EXPECT_GE(row.top, inner.top);
    list->EnsureVisible(0);
    UiDriver::Paint(h_);
    EXPECT_EQ(list->GetItemAt(0)->GetPos().top, inner.top);

    // The wheel over a row scrolls the list that holds it, within its range.
    UiDriver::Wheel(h_, UiDriver::CenterOf(list->GetItemAt(0)), -120);
    UiDriver::Paint(h_);
    EXPECT_GT(list->GetScrollPos().cy, 0);
    for (int i = 0; i < 10; ++i) {
        UiDriver::Wheel(h_, UiDriver::CenterOf(list), -120);
    }
    EXPECT_EQ(list->GetScrollPos().cy, list->GetScrollRange().cy);
    for (int i = 0; i < 10; ++i) {
        UiDriver::Wheel(h_, UiDriver::CenterOf(list), 120);
    }
    EXPECT_EQ(list->GetScrollPos().cy, 0);
}

TEST_F(Controls, ColourPaletteReportsPicks) {
    ShowPageTwo();
    auto* palette = Get<CColorPaletteUI>(wnd_.pm(), L"palette");
    // SetSelectColor reads back as set, as an ARGB value.
    palette->SetSelectColor(0xFFFF0000);
    EXPECT_EQ(palette->GetSelectColor(), 0xFFFF0000u);
    const RECT rc = palette->GetPos();
    // A click two pixels in from the palette's left edge and one down from its top picks a colour.
    // Its red byte, bits 16 to 23, must be above 200.
    UiDriver::Click(h_, POINT{rc.left + 2, rc.top + 1});
    EXPECT_EQ(Events(),
              (Log{L"killfocus:tab_opt_1", L"setfocus:palette", L"colorchanged:palette"}));
    DWORD c = palette->GetSelectColor();
    EXPECT_GT((c >> 16) & 0xFF, 200u) << "left edge, top row: saturated red";
}

TEST_F(Controls, ContextMenuEventReachesRowsThatUseIt) {
    CControlUI* row = wnd_.pm().FindControl(L"row_2");
    // Rows send menu on a right click only once SetContextMenuUsed(true) is set, and only the last
    // notification is checked.
    row->SetContextMenuUsed(true);
    ASSERT_TRUE(UiDriver::RightClick(h_, L"row_2"));
    Log log = Events();
    EXPECT_EQ(log.back(), L"menu:row_2");
}

TEST_F(Controls, HoverFollowsTheMouseAndCaptureFollowsThePress) {
    auto* ok = Get<CButtonUI>(wnd_.pm(), L"ok_btn");
    auto* check = Get<CCheckBoxUI>(wnd_.pm(), L"check_a");
    // Moves with no button down set the manager's hover control and its UISTATE_HOT bit. Moving on
    // to check_a must clear the bit on ok_btn.
    UiDriver::MoveTo(h_, UiDriver::CenterOf(ok));
    EXPECT_EQ(wnd_.pm().GetHover(), ok);
    EXPECT_NE(ok->GetButtonState() & UISTATE_HOT, 0u);
    UiDriver::MoveTo(h_, UiDriver::CenterOf(check));
    EXPECT_EQ(ok->GetButtonState() & UISTATE_HOT, 0u) << "leaving clears the hot bit";
    EXPECT_NE(check->GetButtonState() & UISTATE_HOT, 0u);

    // Moves after a press go to the pressed control, wherever the mouse is.
    POINT start = UiDriver::CenterOf(ok);
    // Sent one by one so each step can be checked. After the press ok_btn is the event-click
    // control and later moves go to it: UISTATE_PUSHED is off while the mouse is over check_a and
    // back on over ok_btn. The release inside clears the event-click control and sends click.
    msg::SendMessage(h_, WM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(start.x, start.y));
    EXPECT_EQ(wnd_.pm().GetEventClick(), ok);
    POINT away = UiDriver::CenterOf(check);
    msg::SendMessage(h_, WM_MOUSEMOVE, MK_LBUTTON, MakePointParam(away.x, away.y));
    EXPECT_EQ(ok->GetButtonState() & UISTATE_PUSHED, 0u) << "pushed look goes while outside";
    msg::SendMessage(h_, WM_MOUSEMOVE, MK_LBUTTON, MakePointParam(start.x, start.y));
    EXPECT_NE(ok->GetButtonState() & UISTATE_PUSHED, 0u);
    msg::SendMessage(h_, WM_LBUTTONUP, 0, MakePointParam(start.x, start.y));
    EXPECT_EQ(wnd_.pm().GetEventClick(), nullptr);
    EXPECT_EQ(Events().back(), L"click:ok_btn");
}

}  // namespace
}  // namespace uitest
