#include "pages/MsgWnd.h"

#include "pages/PageDefs.h"
#include "tests/pages/PageTestSupport.h"

namespace pagetest {
namespace {

using pages::CMsgWnd;
using pages::ShowMessageBox;
using Answer = BoxAnswerer::Answer;

class MessageBoxTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        ASSERT_TRUE(owner_.Open());
    }
    void TearDown() override {
        owner_.DestroyWindow();
        PageTest::TearDown();
    }
    // A box made the way ShowMessageBox makes it, for the setters; the caller destroys it.
    CMsgWnd* NewBox() {
        auto* box = new CMsgWnd;
        EXPECT_NE(
            box->Create(owner_.GetHWND(), L"msgwnd", WS_POPUP | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW),
            nullptr);
        return box;
    }
    PageHost owner_{"<Label name=\"owner_label\"/>", 600, 400};
    BoxAnswerer answerer_;
};

TEST_F(MessageBoxTest, EveryWayOutGivesOneOnlyForConfirm) {
    struct Case {
        int mode;
        Answer answer;
        UINT expected;
    };
    const Case cases[] = {
        {pages::kConfirmOnly, Answer::Confirm, 1},
        {pages::kConfirmOnly, Answer::CaptionClose, 0},
        {pages::kConfirmOnly, Answer::Escape, 0},
        {pages::kConfirmOnly, Answer::AltF4, 0},
        {pages::kConfirmAndCancel, Answer::Confirm, 1},
        {pages::kConfirmAndCancel, Answer::Cancel, 0},
        {pages::kConfirmAndCancel, Answer::CaptionClose, 0},
        {pages::kConfirmAndCancel, Answer::Escape, 0},
        {pages::kConfirmAndCancel, Answer::AltF4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "mode " << c.mode << " answer " << static_cast<int>(c.answer));
        answerer_.boxes.clear();
        answerer_.AnswerNext(c.answer);
        EXPECT_EQ(ShowMessageBox(owner_.GetHWND(), nullptr, L"message_text_22", 96, 1, c.mode),
                  c.expected);
        ASSERT_EQ(answerer_.boxes.size(), 1u);
        EXPECT_EQ(answerer_.boxes[0].cancelShown, c.mode == pages::kConfirmAndCancel);
        EXPECT_EQ(OpenMessageBox(), nullptr) << "the box is gone";
        EXPECT_TRUE(IsWindowEnabled(owner_.GetHWND())) << "the owner takes input again";
    }
    EXPECT_EQ(answerer_.unanswered, 0);
}

TEST_F(MessageBoxTest, TextIsAKeyOrLiteralAndANullTitleKeepsTheLayoutsTitle) {
    answerer_.AnswerNext(Answer::Confirm);
    ShowMessageBox(owner_.GetHWND(), nullptr, L"message_text_32", 96, 1, pages::kConfirmOnly);
    answerer_.AnswerNext(Answer::Confirm);
    ShowMessageBox(owner_.GetHWND(), L"", L"message_text_32", 96, 0, pages::kConfirmOnly);
    answerer_.AnswerNext(Answer::Confirm);
    ShowMessageBox(owner_.GetHWND(), L"tips_text_1", L"3 keys & 2 macros", 96, 0,
                   pages::kConfirmAndCancel);
    ASSERT_EQ(answerer_.boxes.size(), 3u);
    EXPECT_EQ(answerer_.boxes[0].text, L"You can have at most 50 profiles.");
    EXPECT_TRUE(answerer_.boxes[0].textIsKey);
    EXPECT_EQ(answerer_.boxes[0].title, L"Notice") << "the layout's own title";
    EXPECT_EQ(answerer_.boxes[1].text, L"message_text_32") << "literal text is shown as given";
    EXPECT_FALSE(answerer_.boxes[1].textIsKey);
    EXPECT_EQ(answerer_.boxes[2].text, L"3 keys & 2 macros");
    EXPECT_EQ(answerer_.boxes[2].title, L"Notice");
}

TEST_F(MessageBoxTest, TheButtonsShowTheirLanguageTexts) {
    ASSERT_TRUE(CResourceManager::GetInstance()->LoadLanguage(L"lan_cn.xml"));
    CMsgWnd* box = NewBox();
    box->SetConfirmText(L"ok_text_1");
    box->SetCancelText(L"cancel_text_1");
    CPaintManagerUI* pm = UiDriver::Manager(box->GetHWND());
    EXPECT_EQ(pm->FindControl(L"confirm_btn")->GetText(), L"确定");
    EXPECT_EQ(pm->FindControl(L"cancel_btn")->GetText(), L"取消");
    box->DestroyWindow();
}

TEST_F(MessageBoxTest, SetDpiTakesTheSevenValuesAndFallsBackTo96) {
    struct Case {
        int dpi;
        int stored;
        bool complaint;
    };
    const Case cases[] = {{48, 48, false},   {72, 72, false},   {120, 120, false},
                          {144, 144, false}, {168, 168, false}, {192, 192, false},
                          {100, 96, true},   {0, 96, true},     {-144, 96, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        CMsgWnd* box = NewBox();
        CPaintManagerUI* pm = UiDriver::Manager(box->GetHWND());
        // A value the box would not pick itself shows whether the manager was touched.
        pm->SetDPI(120);
        DebugLines debug;
        box->SetDPI(c.dpi);
        EXPECT_EQ(box->GetDPI(), c.stored);
        EXPECT_EQ(pm->GetDPIObj()->GetDPI(), c.stored) << "the manager takes the stored value";
        EXPECT_EQ(debug.lines.find("MSG_WND DPI SET ERROR\n") != std::string::npos, c.complaint);
        box->DestroyWindow();
    }
}

TEST_F(MessageBoxTest, AFirst96LeavesTheManagerAloneAndTheBoxIsDrawnAtItsDpi) {
    CMsgWnd* box = NewBox();
    CPaintManagerUI* pm = UiDriver::Manager(box->GetHWND());
    pm->SetDPI(72);
    box->SetDPI(96);
    EXPECT_EQ(pm->GetDPIObj()->GetDPI(), 72);
    box->DestroyWindow();

    answerer_.AnswerNext(Answer::Confirm);
    ShowMessageBox(owner_.GetHWND(), nullptr, L"message_text_22", 144, 1, pages::kConfirmOnly);
    answerer_.AnswerNext(Answer::Confirm);
    ShowMessageBox(owner_.GetHWND(), nullptr, L"message_text_22", 100, 1, pages::kConfirmOnly);
    ASSERT_EQ(answerer_.boxes.size(), 2u);
    EXPECT_EQ(answerer_.boxes[0].dpi, 144);
    EXPECT_EQ(answerer_.boxes[1].dpi, 96);
}

TEST_F(MessageBoxTest, DpiChangedRescalesAndMovesButKeepsTheMember) {
    CMsgWnd* box = NewBox();
    HWND h = box->GetHWND();
    UiDriver::Paint(h);
    const int widthAt96 = UiDriver::Manager(h)->FindControl(L"confirm_btn")->GetWidth();
    RECT suggested{40, 30, 40 + 600, 30 + 300};
    msg::SendMessage(h, WM_DPICHANGED, MAKELONG(144, 144), reinterpret_cast<LPARAM>(&suggested));
    RECT now{};
    ASSERT_TRUE(GetWindowRect(h, &now));
    EXPECT_EQ(now.left, 40);
    EXPECT_EQ(now.top, 30);
    EXPECT_EQ(now.right - now.left, 600);
    UiDriver::Paint(h);
    EXPECT_EQ(UiDriver::Manager(h)->GetDPIObj()->GetDPI(), 144);
    EXPECT_EQ(UiDriver::Manager(h)->FindControl(L"confirm_btn")->GetWidth(), widthAt96 * 3 / 2);
    EXPECT_EQ(box->GetDPI(), 96) << "the member keeps what SetDPI stored";
    box->DestroyWindow();
}

TEST(DialogDpi, OnlyExactly150PercentGives144) {
    struct Case {
        int managerDpi;
        int expected;
    };
    const Case cases[] = {{96, 96}, {120, 96}, {144, 144}, {168, 96}, {192, 96}};
    for (const Case& c : cases) {
        CPaintManagerUI pm;
        pm.SetDPI(c.managerDpi);
        EXPECT_EQ(pages::DialogDpiFor(&pm), c.expected) << c.managerDpi;
    }
    EXPECT_EQ(pages::DialogDpiFor(nullptr), 96);
}

}  // namespace
}  // namespace pagetest
