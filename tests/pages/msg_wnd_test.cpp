/*
 * Tests the message box from outside and through its setters. ShowMessageBox is checked for its
 * return value on every way of closing, and for how it treats text given as a key or as a literal
 * and a null title. Other tests cover the buttons' language texts, the SetDPI table,
 * WM_DPICHANGED, the height fitted to long messages, and DialogDpiFor. ShowMessageBox blocks until
 * its box is closed, so each call needs an answer queued beforehand with answerer_.AnswerNext; the
 * answerer closes the box and records its text, title, DPI and whether Cancel was shown. NewBox
 * creates a bare CMsgWnd under the owner page opened in SetUp, so the setters can be called
 * directly, and the test must destroy it.
 */
#include "pages/MsgWnd.h"

#include "pages/PageDefs.h"
#include "platform/ui/HeadlessBackend.h"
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
        // A failed Create is only reported through EXPECT; the pointer is returned either way.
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
    // Only Confirm yields 1. Cancel, the caption close button, Esc and Alt+F4 all yield 0, and the
    // table checks this in both button modes.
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
        // Cleared on every pass so that boxes[0] is always the box this call opened.
        answerer_.boxes.clear();
        answerer_.AnswerNext(c.answer);
        EXPECT_EQ(ShowMessageBox(owner_.GetHWND(), nullptr, L"message_text_22", 96, 1, c.mode),
                  c.expected);
        ASSERT_EQ(answerer_.boxes.size(), 1u);
        // The Cancel button is shown only in kConfirmAndCancel mode.
        EXPECT_EQ(answerer_.boxes[0].cancelShown, c.mode == pages::kConfirmAndCancel);
        EXPECT_EQ(OpenMessageBox(), nullptr) << "the box is gone";
        EXPECT_TRUE(IsWindowEnabled(owner_.GetHWND())) << "the owner takes input again";
    }
    // Every queued answer was used by a box; none was left waiting.
    EXPECT_EQ(answerer_.unanswered, 0);
}

TEST_F(MessageBoxTest, TextIsAKeyOrLiteralAndANullTitleKeepsTheLayoutsTitle) {
    answerer_.AnswerNext(Answer::Confirm);
    // The fifth argument chooses between looking the text up as a language key (1) and showing it
    // as given (0), as textIsKey records below.
    ShowMessageBox(owner_.GetHWND(), nullptr, L"message_text_32", 96, 1, pages::kConfirmOnly);
    answerer_.AnswerNext(Answer::Confirm);
    ShowMessageBox(owner_.GetHWND(), L"", L"message_text_32", 96, 0, pages::kConfirmOnly);
    answerer_.AnswerNext(Answer::Confirm);
    ShowMessageBox(owner_.GetHWND(), L"tips_text_1", L"3 keys & 2 macros", 96, 0,
                   pages::kConfirmAndCancel);
    ASSERT_EQ(answerer_.boxes.size(), 3u);
    // The key message_text_32 is resolved through the loaded language into the sentence the box
    // shows.
    EXPECT_EQ(answerer_.boxes[0].text, L"You can have at most 50 profiles.");
    EXPECT_TRUE(answerer_.boxes[0].textIsKey);
    EXPECT_EQ(answerer_.boxes[0].title, L"Notice") << "the layout's own title";
    EXPECT_EQ(answerer_.boxes[1].text, L"message_text_32") << "literal text is shown as given";
    EXPECT_FALSE(answerer_.boxes[1].textIsKey);
    EXPECT_EQ(answerer_.boxes[2].text, L"3 keys & 2 macros");
    EXPECT_EQ(answerer_.boxes[2].title, L"Notice");
}

TEST_F(MessageBoxTest, TheButtonsShowTheirLanguageTexts) {
    // The Chinese language file is loaded before the box exists. The button keys set afterwards
    // therefore resolve to Chinese texts.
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
    // The seven listed values are stored exactly as given. Any other value, including 0 and
    // negatives, is stored as 96 and writes a complaint line to the debug output.
    const Case cases[] = {{48, 48, false},   {72, 72, false},   {120, 120, false},
                          {144, 144, false}, {168, 168, false}, {192, 192, false},
                          {100, 96, true},   {0, 96, true},     {-144, 96, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        CMsgWnd* box = NewBox();
        CPaintManagerUI* pm = UiDriver::Manager(box->GetHWND());
        // A value the box would not pick itself shows whether the manager was touched.
        pm->SetDPI(120);
        // Collects the debug output written while it is in scope; the check below searches it for
        // the complaint line.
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
    // A first SetDPI(96) does not pass its value on, so the manager keeps 72.
    box->SetDPI(96);
    EXPECT_EQ(pm->GetDPIObj()->GetDPI(), 72);
    box->DestroyWindow();

    answerer_.AnswerNext(Answer::Confirm);
    ShowMessageBox(owner_.GetHWND(), nullptr, L"message_text_22", 144, 1, pages::kConfirmOnly);
    answerer_.AnswerNext(Answer::Confirm);
    // 100 is not in the table, so this box is drawn at the fallback of 96.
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
    // The rectangle the system suggests is passed through lParam; the box moves to its left and
    // top and takes its width.
    RECT suggested{40, 30, 40 + 600, 30 + 300};
    // MAKELONG puts the x DPI in the low word and the y DPI in the high word, both 144 here.
    msg::SendMessage(h, WM_DPICHANGED, MAKELONG(144, 144), reinterpret_cast<LPARAM>(&suggested));
    RECT now{};
    ASSERT_TRUE(GetWindowRect(h, &now));
    EXPECT_EQ(now.left, 40);
    EXPECT_EQ(now.top, 30);
    EXPECT_EQ(now.right - now.left, 600);
    UiDriver::Paint(h);
    EXPECT_EQ(UiDriver::Manager(h)->GetDPIObj()->GetDPI(), 144);
    // 144 / 96 = 1.5, so a button 60 wide at 96 DPI must become 90. The integer multiply happens
    // before the divide.
    EXPECT_EQ(UiDriver::Manager(h)->FindControl(L"confirm_btn")->GetWidth(), widthAt96 * 3 / 2);
    EXPECT_EQ(box->GetDPI(), 96) << "the member keeps what SetDPI stored";
    box->DestroyWindow();
}

// How a box made and fitted as ShowMessageBox makes it shows a message: its size, whether the
// message's lines fit the place it is given, and whether that place scrolls.
struct Fitted {
    // Window size read from the window rectangle, which includes any DPI scaling.
    SIZE size{};
    // True when the wrapped text's measured extent lies within the label's padded box.
    bool fits = false;
    // True only when a vertical scroll bar exists, is shown and has a vertical range above zero.
    bool scrolls = false;
    int textBottomAtEnd = 0;  // the message's bottom edge once scrolled to the end
    int placeBottom = 0;      // the bottom edge of the place it scrolls in
};

// A text of about n characters that a reader would find in a message: words and a long path.
std::wstring Message(std::size_t n) {
    // The path is repeated until the text reaches at least n characters, cut to exactly n, and a
    // fixed closing sentence is added. Message(300) is therefore 300 characters plus that
    // sentence.
    std::wstring text = L"Not saved: ";
    while (text.size() < n) {
        text += L"/home/someone/folder-with-a-long-name";
    }
    return text.substr(0, n) + L" cannot be read or written, and was left as it is.";
}

TEST_F(MessageBoxTest, TheBoxGrowsTallerForItsMessageAndScrollsOneTallerThanTheDisplay) {
    // The message, DPI and button mode are all set before FitMessage, so the fitting works from
    // the final values of all three.
    const auto fit = [this](const std::wstring& text, int dpi) {
        CMsgWnd* box = NewBox();
        const HWND h = box->GetHWND();
        box->SetMessageText(text.c_str(), 0);
        box->SetDPI(dpi);
        box->SetButtonMode(pages::kConfirmOnly);
        box->FitMessage();
        UiDriver::Paint(h);
        CPaintManagerUI* pm = UiDriver::Manager(h);
        auto* label =
            static_cast<CLabelUI*>(pm->FindControl(L"MessageText")->GetInterface(L"Label"));
        auto* place = static_cast<CContainerUI*>(label->GetParent()->GetInterface(L"Container"));
        Fitted f;
        RECT rc{};
        GetWindowRect(h, &rc);
        f.size = SIZE{rc.right - rc.left, rc.bottom - rc.top};
        const RECT pos = label->GetPos();
        const RECT pad = label->GetTextPadding();
        // The width available to the text is the label's width minus its left and right padding.
        const int width = pos.right - pos.left - pad.left - pad.right;
        // Measuring with that width makes GetTextSize wrap the text, so need.cy is the height of
        // the wrapped lines.
        const SIZE need = CRenderEngine::GetTextSize(pm, label->GetText(), label->GetFont(),
                                                     label->GetTextStyle(), width);
        f.fits = need.cx <= width && need.cy <= pos.bottom - pos.top - pad.top - pad.bottom;
        f.scrolls = place->GetVerticalScrollBar() != nullptr &&
                    place->GetVerticalScrollBar()->IsShown() && place->GetScrollRange().cy > 0;
        // EndDown scrolls the place to its bottom. The repaint that follows moves the label, so
        // its bottom edge can be read at the end of the scroll.
        place->EndDown();
        UiDriver::Paint(h);
        f.textBottomAtEnd = label->GetPos().bottom;
        // The place's bottom minus its bottom inset is the lowest line at which content is still
        // visible.
        f.placeBottom = place->GetPos().bottom - place->GetInset().bottom;
        box->DestroyWindow();
        return f;
    };
    // The headless backend supplies the work area; a box whose message scrolls must be exactly
    // this tall.
    const RECT work = HeadlessBackend::Instance()->WorkArea(POINT{});
    const int workHeight = work.bottom - work.top;
    struct Case {
        const char* what;
        std::wstring text;
        int dpi;
        bool grows;    // taller than the layout's 200 (at 96 DPI)
        bool scrolls;  // as tall as the work area, the message scrolling
    };
    const Case cases[] = {
        {"a line", L"Saved.", 96, false, false},
        {"300 characters", Message(300), 96, true, false},
        {"300 characters at 144 DPI", Message(300), 144, true, false},
        {"1000 characters", Message(1000), 96, true, false},
        {"taller than the display", Message(20000), 96, true, true},
        {"taller than the display at 144 DPI", Message(20000), 144, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Fitted f = fit(c.text, c.dpi);
        // The layout is 400 wide at 96 DPI, so at 144 DPI the box must be 400 * 144 / 96 = 600
        // wide.
        EXPECT_EQ(f.size.cx, 400 * c.dpi / 96) << "the layout's width";
        EXPECT_TRUE(f.fits);
        EXPECT_EQ(f.scrolls, c.scrolls);
        if (!c.grows) {
            // A box that does not grow keeps the layout's height: 200 at 96 DPI, 300 at 144 DPI.
            EXPECT_EQ(f.size.cy, 200 * c.dpi / 96);
        } else if (!c.scrolls) {
            EXPECT_GT(f.size.cy, 200 * c.dpi / 96);
            EXPECT_LT(f.size.cy, workHeight);
        } else {
            EXPECT_EQ(f.size.cy, workHeight);
            EXPECT_LE(f.textBottomAtEnd, f.placeBottom) << "its end can be scrolled to";
        }
    }
}

// DialogDpiFor gives 144 only for a manager at exactly 144. Every other DPI in the table, and a
// null manager, gives 96.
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
