// The update confirmation: the answer of every way out in both button modes, the skin's own
// question when the caller gives no texts, and the window always at 96 DPI.
#include "tests/update/SetWndFixture.h"
#include "update/UpdateTipWnd.h"

namespace updatetest {
namespace {

using update::CUpdateTipWnd;

CUpdateTipWnd* OpenTip() {
    for (CPaintManagerUI* pm : CPaintManagerUI::GetPaintManagers()) {
        if (auto* tip =
                dynamic_cast<CUpdateTipWnd*>(CWindowWnd::FromHandle(pm->GetPaintWindow()))) {
            return tip;
        }
    }
    return nullptr;
}

class TipTest : public pagetest::PageTest {
protected:
    void SetUp() override {
        pagetest::PageTest::SetUp();
        ASSERT_TRUE(owner_.Open());
    }
    void TearDown() override {
        owner_.DestroyWindow();
        pagetest::PageTest::TearDown();
    }
    struct Seen {
        std::wstring title, text;
        bool cancelShown = false;
        int dpi = 0;
    };
    // Answers the next confirmation from inside its modal loop by clicking or pressing what.
    void AnswerNext(const std::wstring& what) {
        msg::PostToUiThread([this, what] {
            CUpdateTipWnd* tip = OpenTip();
            if (tip == nullptr) {
                return;
            }
            const HWND h = tip->GetHWND();
            UiDriver::Paint(h);
            CPaintManagerUI* pm = UiDriver::Manager(h);
            seen.push_back({pm->FindControl(L"MessageTitle")->GetText().str(),
                            pm->FindControl(L"MessageText")->GetText().str(),
                            pm->FindControl(L"cancel_btn")->IsVisible(),
                            pm->GetDPIObj()->GetDPI()});
            if (what == L"esc") {
                UiDriver::Key(h, VK_ESCAPE);
            } else if (what == L"sysclose") {
                msg::SendMessage(h, WM_SYSCOMMAND, SC_CLOSE, 0);
            } else {
                UiDriver::Click(h, what.c_str());
            }
        });
    }
    pagetest::PageHost owner_{"<Label name=\"owner_label\"/>", 600, 400};
    std::vector<Seen> seen;
};

TEST_F(TipTest, EveryWayOutAnswersOneOnlyForConfirm) {
    struct Case {
        int mode;
        const wchar_t* what;
        int expected;
    };
    const Case cases[] = {{0, L"confirm_btn", 1}, {0, L"closebtn", 0},    {0, L"esc", 0},
                          {0, L"sysclose", 0},    {1, L"confirm_btn", 1}, {1, L"cancel_btn", 0},
                          {1, L"closebtn", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << std::wstring(c.what).size());
        seen.clear();
        AnswerNext(c.what);
        EXPECT_EQ(update::ShowUpdateTip(owner_.GetHWND(), nullptr, nullptr, 96, false, c.mode),
                  c.expected);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].cancelShown, c.mode == 1);
        EXPECT_EQ(OpenTip(), nullptr);
    }
}

TEST_F(TipTest, WithoutTextsTheSkinAsksAndTheDpiStaysAt96) {
    AnswerNext(L"confirm_btn");
    update::ShowUpdateTip(owner_.GetHWND(), nullptr, nullptr, 144, false, 0);
    AnswerNext(L"confirm_btn");
    update::ShowUpdateTip(owner_.GetHWND(), L"Title", L"setwnd_title_text", 96, true, 1);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].title, L"Firmware update");
    EXPECT_EQ(seen[0].text,
              L"A newer firmware is available for your keyboard. Update the keyboard's firmware "
              L"now?");
    EXPECT_EQ(seen[0].dpi, 96);
    EXPECT_EQ(seen[1].title, L"Title");
    EXPECT_EQ(seen[1].text, L"Settings") << "a key is shown in the current language";
}

}  // namespace
}  // namespace updatetest
