// The update list row: what each state shows (status text, busy and done marks, check box, text
// colours), the same state changing nothing, and a row whose skin lacks children.
#include "tests/update/SetWndFixture.h"

namespace updatetest {
namespace {

class RowTest : public pagetest::PageTest {
protected:
    void SetUp() override {
        pagetest::PageTest::SetUp();
        update::RegisterUpdateControls();
    }
    // A row built from the product skin (or from the given XML) inside a host window.
    CUpdateInfoListItemUI* Build(const std::string& body) {
        host_ = std::make_unique<pagetest::PageHost>("<List name=\"list\">" + body + "</List>", 630,
                                                     120);
        EXPECT_TRUE(host_->Open());
        UiDriver::Paint(host_->GetHWND());
        auto* list = host_->Find<CListUI>(L"list");
        return list != nullptr ? dynamic_cast<CUpdateInfoListItemUI*>(list->GetItemAt(0)) : nullptr;
    }
    CUpdateInfoListItemUI* BuildFromSkin() {
        host_ = std::make_unique<pagetest::PageHost>("<List name=\"list\"/>", 630, 120);
        EXPECT_TRUE(host_->Open());
        CDialogBuilder builder;
        CControlUI* root = builder.Create(L"XML\\CustomControlXML\\device_Update_list_item.xml",
                                          nullptr, nullptr, &host_->pm(), nullptr);
        auto* row = dynamic_cast<CUpdateInfoListItemUI*>(root);
        EXPECT_NE(row, nullptr);
        host_->Find<CListUI>(L"list")->Add(root);
        UiDriver::Paint(host_->GetHWND());
        return row;
    }
    void TearDown() override {
        host_.reset();
        pagetest::PageTest::TearDown();
    }
    std::unique_ptr<pagetest::PageHost> host_;
};

TEST_F(RowTest, EachStateShowsItsTextMarksCheckBoxAndColours) {
    CUpdateInfoListItemUI* row = BuildFromSkin();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->GetClass(), std::wstring(L"UpdateInfoListItemUI"));
    auto* check = dynamic_cast<COptionUI*>(pages::FindInSubtree(row, L"check_name_select"));
    auto* label = dynamic_cast<CLabelUI*>(check);
    CControlUI* status = pages::FindInSubtree(row, L"update_status_text");
    CControlUI* busy = pages::FindInSubtree(row, L"update_status_ing");
    CControlUI* percent = pages::FindInSubtree(row, L"update_progress_value");
    CControlUI* done = pages::FindInSubtree(row, L"update_status_ok");
    struct Case {
        int state;
        const wchar_t* text;
        bool busy, done, enabled, marked;
    };
    // Start from 7 so that state 0 is a change.
    const Case cases[] = {
        {7, L"Up to date", false, false, false, false},
        {0, L"Not checked", false, false, false, false},
        {1, L"New version available", false, false, true, true},
        {2, L"New version available", false, false, true, true},
        {3, L"Waiting for download", false, false, false, true},
        {4, L"Downloading", true, false, false, true},
        {5, L"Downloaded", false, true, false, true},
        {6, L"Updating", true, false, false, true},
        {8, L"Update failed", false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        row->SetProgress(55);
        row->SetUpdateState(c.state);
        EXPECT_EQ(row->GetUpdateState(), c.state);
        EXPECT_EQ(status->GetText(), c.text);
        EXPECT_EQ(busy->IsVisible(), c.busy);
        EXPECT_EQ(percent->IsVisible(), c.busy);
        EXPECT_EQ(percent->GetText(), L"0%") << "the progress starts again at 0";
        EXPECT_EQ(done->IsVisible(), c.done);
        EXPECT_EQ(check->IsEnabled(), c.enabled);
        EXPECT_EQ(label->GetTextColor(), c.marked ? 0xFF0099FFu : 0xFFFFFFFFu);
        EXPECT_EQ(check->GetSelectedTextColor(), c.marked ? 0xFF0099FFu : 0xFFFFFFFFu);
    }
    // The same state again changes nothing that was changed meanwhile; above 8 is only stored.
    row->SetCheckTextColor(0xFF123456);
    row->SetStatusText(L"UpdateOkText");
    row->SetUpdateState(8);
    EXPECT_EQ(label->GetTextColor(), 0xFF123456u);
    EXPECT_EQ(status->GetText(), L"Up to date");
    row->SetUpdateState(9);
    EXPECT_EQ(row->GetUpdateState(), 9);
    EXPECT_EQ(status->GetText(), L"Up to date");

    row->SetProgress(40);
    EXPECT_EQ(percent->GetText(), L"40%");
    row->SetNewRev(L"");
    EXPECT_FALSE(pages::FindInSubtree(row, L"updateRev")->IsVisible());
    row->SetNewRev(L"V134");
    EXPECT_TRUE(pages::FindInSubtree(row, L"updateRev")->IsVisible());
    EXPECT_EQ(row->GetNewRevText(), L"V134");
}

TEST_F(RowTest, ARowWithoutItsChildrenTakesEveryCall) {
    CUpdateInfoListItemUI* row =
        Build("<UpdateInfoListItem height=\"40\"><Label name=\"OldRev\"/></UpdateInfoListItem>");
    ASSERT_NE(row, nullptr);
    for (int state = 0; state <= 9; ++state) {
        row->SetUpdateState(state);
    }
    row->ShowProgress(true);
    row->SetProgress(40);
    row->ShowDone(true);
    row->SetChecked(true);
    row->EnableCheck(true);
    row->SetItemName(L"x");
    row->SetNewRev(L"V1");
    row->SetOldRev(L"V0");
    EXPECT_FALSE(row->IsChecked());
    EXPECT_EQ(row->GetNewRevText(), L"");
    EXPECT_EQ(row->GetProgress(), 40);
    EXPECT_EQ(pages::FindInSubtree(row, L"OldRev")->GetText(), L"V0");
}

}  // namespace
}  // namespace updatetest
