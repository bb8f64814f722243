/*
 * Tests two list-row controls hosted in one page: a multi-select list holding two
 * ComboEditContainerElement rows, and a second list holding one CloudShareListItem. Events are
 * built by Send and delivered straight to a control's Event, not through window messages.
 * Notifications are captured by a NotifyRecorder on the host's paint manager. SetUp paints the
 * host before anything runs, so the controls have positions that Send and the pixel checks rely
 * on. TearDown releases Ctrl, so a simulated Ctrl press in one test cannot reach the next.
 */
#include "pages/ListElements.h"

#include "tests/pages/PageTestSupport.h"

namespace pagetest {
namespace {

using pages::CCloudShareListItemUI;
using pages::CComboEditContainerElementUI;

class ListElementTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        ASSERT_TRUE(host_.Open());
        // Without this paint the rows have no position, so UiDriver::CenterOf in Send would have
        // no real point to aim at.
        UiDriver::Paint(host_.GetHWND());
        list_ = host_.Find<CListUI>(L"rows");
        row0_ = host_.Find<CComboEditContainerElementUI>(L"row0");
        row1_ = host_.Find<CComboEditContainerElementUI>(L"row1");
        cloud_ = host_.Find<CCloudShareListItemUI>(L"cloud");
        ASSERT_NE(list_, nullptr);
        ASSERT_NE(row0_, nullptr);
        ASSERT_NE(row1_, nullptr);
        ASSERT_NE(cloud_, nullptr);
        // The recorder is made after the layout exists, and it is reset in TearDown before the
        // host window is destroyed.
        rec_ = std::make_unique<NotifyRecorder>(&host_.pm());
    }
    void TearDown() override {
        UpdateKeyState(VK_CONTROL, false);
        rec_.reset();
        host_.DestroyWindow();
        PageTest::TearDown();
    }
    // Builds a single event aimed at the centre of c. A key code is passed in chKey, not in
    // wParam.
    static void Send(CControlUI* c, int type, WPARAM w = 0, LPARAM l = 0, wchar_t key = 0) {
        TEventUI e;
        e.Type = type;
        e.pSender = c;
        e.wParam = w;
        e.lParam = l;
        e.chKey = key;
        e.ptMouse = UiDriver::CenterOf(c);
        c->Event(e);
    }

    // The second list's itemhotimage and its red itemlinecolor are what the cloud-row test reads
    // back in pixels.
    PageHost host_{
        "<List name=\"rows\" multiselect=\"true\" height=\"200\">"
        "<ComboEditContainerElement name=\"row0\" height=\"30\"/>"
        "<ComboEditContainerElement name=\"row1\" height=\"30\"/>"
        "</List>"
        "<List name=\"clouds\" height=\"60\" itemhotimage=\"frame\" itemlinecolor=\"#FFFF0000\">"
        "<CloudShareListItem name=\"cloud\" height=\"30\"/>"
        "</List>",
        400, 300};
    CListUI* list_ = nullptr;
    CComboEditContainerElementUI* row0_ = nullptr;
    CComboEditContainerElementUI* row1_ = nullptr;
    CCloudShareListItemUI* cloud_ = nullptr;
    std::unique_ptr<NotifyRecorder> rec_;
};

TEST_F(ListElementTest, TheRowIsBuiltFromItsLayoutFile) {
    for (const wchar_t* name : {L"text1", L"text2", L"delay_edit"}) {
        EXPECT_NE(host_.pm().FindSubControlByName(row0_, name), nullptr)
            << CDuiString(name).ToUtf8();
    }
    // The row's only child is the root built from its layout file, and the three named controls
    // are found beneath it.
    EXPECT_EQ(row0_->GetCount(), 1) << "the built root is the only child";
    EXPECT_EQ(row0_->GetInterface(L"ComboEditContainerElement"), row0_);
    // Interface names are matched case-sensitively: the exact name returns the row itself and the
    // lower-case spelling returns null.
    EXPECT_EQ(row0_->GetInterface(L"comboeditcontainerelement"), nullptr);
    EXPECT_NE(row0_->GetInterface(L"ListItem"), nullptr);
}

TEST_F(ListElementTest, PressSelectsCtrlPressTogglesReleaseAlwaysClicks) {
    // A plain press selects row0. With Ctrl held, pressing row1 adds it to the selection, and
    // pressing row0 again removes it.
    Send(row0_, UIEVENT_BUTTONDOWN);
    EXPECT_TRUE(row0_->IsSelected());
    UpdateKeyState(VK_CONTROL, true);
    Send(row1_, UIEVENT_BUTTONDOWN);
    EXPECT_TRUE(row1_->IsSelected()) << "Ctrl adds to the selection";
    EXPECT_TRUE(row0_->IsSelected());
    Send(row0_, UIEVENT_BUTTONDOWN);
    EXPECT_FALSE(row0_->IsSelected()) << "Ctrl+press on a selected row deselects it";
    rec_->Clear();
    Send(row0_, UIEVENT_BUTTONUP);
    EXPECT_EQ(rec_->Summary(), std::vector<std::wstring>{L"itemclick:row0"})
        << "sent whether or not the press selected the row";
}

TEST_F(ListElementTest, EventsRouteAsTheTableSays) {
    struct Case {
        const char* what;
        int type;
        wchar_t key;
        bool menuUsed;
        std::vector<std::wstring> notifications;
    };
    // Each event type is paired with the notifications it must produce, in order; an empty list
    // means the row sends nothing. Return produces two notifications, itemactivate followed by
    // return.
    const Case cases[] = {
        {"Return", UIEVENT_KEYDOWN, VK_RETURN, false, {L"itemactivate:row0", L"return:row0"}},
        {"double click", UIEVENT_DBLCLICK, 0, false, {L"itemactivate:row0"}},
        {"timer", UIEVENT_TIMER, 0, false, {L"timer:row0"}},
        {"context menu used", UIEVENT_CONTEXTMENU, 0, true, {L"menu:row0"}},
        {"mouse move", UIEVENT_MOUSEMOVE, 0, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        row0_->SetContextMenuUsed(c.menuUsed);
        rec_->Clear();
        // wParam 5 and lParam 6 are passed here so that the timer check below can see them carried
        // into the notification.
        Send(row0_, c.type, 5, 6, c.key);
        EXPECT_EQ(rec_->Summary({}), c.notifications);
    }
    rec_->Clear();
    Send(row0_, UIEVENT_TIMER, 5, 6);
    ASSERT_EQ(rec_->Entries().size(), 1u);
    EXPECT_EQ(rec_->Entries()[0].wParam, 5u);
    EXPECT_EQ(rec_->Entries()[0].lParam, 6);
}

TEST_F(ListElementTest, OtherKeysGoToTheOwningList) {
    // With row 0 selected, a down-arrow sent to row 0 is handed to the list, which moves the
    // selection to index 1.
    list_->SelectItem(0, false, false);
    rec_->Clear();
    Send(row0_, UIEVENT_KEYDOWN, 0, 0, VK_DOWN);
    EXPECT_EQ(list_->GetCurSel(), 1) << "the list moved its selection";
}

TEST_F(ListElementTest, HoverIsTrackedOnlyWhileEnabled) {
    Send(row0_, UIEVENT_MOUSEENTER);
    EXPECT_NE(row0_->GetButtonState() & UISTATE_HOT, 0u);
    Send(row0_, UIEVENT_MOUSELEAVE);
    EXPECT_EQ(row0_->GetButtonState() & UISTATE_HOT, 0u);
    // Once the row is disabled, entering it no longer sets the hot state, and a button release
    // sends no itemclick.
    row0_->SetEnabled(false);
    Send(row0_, UIEVENT_MOUSEENTER);
    EXPECT_EQ(row0_->GetButtonState() & UISTATE_HOT, 0u);
    rec_->Clear();
    Send(row0_, UIEVENT_BUTTONUP);
    EXPECT_TRUE(rec_->Summary().empty()) << "a disabled row drops the release";
}

TEST_F(ListElementTest, OnlyTheLowerCaseImageAttributesAreDroppedAndListAttributesDoNothing) {
    // The names include one mixed-case spelling; none of the four leaves a background image on the
    // row.
    for (const wchar_t* name : {L"normalimage", L"hotimage", L"selectedimage", L"NormalImage"}) {
        row0_->SetAttribute(name, L"common/base1.png");
    }
    EXPECT_EQ(row0_->GetBkImage(), L"");
    row0_->SetAttribute(L"selected", L"true");
    EXPECT_FALSE(row0_->IsSelected()) << "a list row's own attribute has no effect here";
    row0_->SetAttribute(L"bkcolor", L"#FF112233");
    EXPECT_EQ(row0_->GetBkColor(), 0xFF112233u) << "the plain container's attributes apply";
}

TEST_F(ListElementTest, TheCloudRowFramesWhileHotAndDropsADisabledContextMenu) {
    const RECT rc = cloud_->GetPos();
    UiDriver::Paint(host_.GetHWND());
    // This pixel lies on the row's top edge, where the hot frame is drawn. Its value before hover
    // is kept to check that it comes back after the mouse leaves.
    const DWORD before = UiDriver::PixelAt(host_.GetHWND(), rc.left + 2, rc.top);
    Send(cloud_, UIEVENT_MOUSEENTER);
    UiDriver::Paint(host_.GetHWND());
    // Masking with 0xFFFFFF drops the alpha byte, leaving the red of the list's itemlinecolor
    // #FFFF0000.
    EXPECT_EQ(UiDriver::PixelAt(host_.GetHWND(), rc.left + 2, rc.top) & 0xFFFFFF, 0xFF0000u)
        << "the frame in the list's line colour";
    Send(cloud_, UIEVENT_MOUSELEAVE);
    UiDriver::Paint(host_.GetHWND());
    EXPECT_EQ(UiDriver::PixelAt(host_.GetHWND(), rc.left + 2, rc.top), before);

    rec_->Clear();
    // The context menu is dropped until SetContextMenuUsed(true) is called; after that the same
    // event sends a menu notification.
    Send(cloud_, UIEVENT_CONTEXTMENU);
    EXPECT_TRUE(rec_->Summary().empty());
    cloud_->SetContextMenuUsed(true);
    Send(cloud_, UIEVENT_CONTEXTMENU);
    EXPECT_EQ(rec_->Summary(), std::vector<std::wstring>{L"menu:cloud"});
    rec_->Clear();
    // Activate returns true and sends itemactivate without any mouse event being involved.
    EXPECT_TRUE(cloud_->Activate());
    EXPECT_EQ(rec_->Summary(), std::vector<std::wstring>{L"itemactivate:cloud"});
}

}  // namespace
}  // namespace pagetest
