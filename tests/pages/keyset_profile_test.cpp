// The key assignment page as the main window and the keyboard object use it: the host plays the
// keyboard (its key list in a CKeyboardProfiledata over a profile file in a temporary folder) and
// the main window's key handlers; the user picks a function and a media key with the mouse and
// saves. Only the chosen key's entry of the profile file changes.
#include "link/JsonFileUtil.h"
#include "link/ProfiledataKeyboard.h"
#include "pages/KeySetControlUI.h"
#include "tests/pages/PageTestSupport.h"

namespace pagetest {
namespace {

using pages::CKeySetControlUI;

class KeySetProfile : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        profilePath_ = core::FromPath(xdg_.Root() / "keyboard_profile.Json");
        profile_.SetDefaultProfilePath(
            core::FromPath(testenv::ResourceDir() / "DefaultData" / "DefaultDataJason" /
                           "keyboard_T410_T52_US.Json"));
        profile_.SetProfilePath(profilePath_);
        profile_.LoadProfile(profilePath_);
        keys_ = profile_.GetKeyAssignments();
        ASSERT_GT(keys_.size(), 5u);

        host_ = std::make_unique<PageHost>("<KeySetControlUI/>", 1000, 220);
        host_->onNotify = [this](TNotifyUI& msg) { Handle(msg); };
        ASSERT_TRUE(host_->Open());
        h_ = host_->GetHWND();
        page_ = host_->Find<CKeySetControlUI>(L"KeySetControlItem");
        ASSERT_NE(page_, nullptr);
        // The keyboard binds its page.
        page_->InitControls(L"keyboard_T410_T52_US");
        page_->SetDeviceMode(1);
        page_->FillMacroCombo({});
        UiDriver::Paint(h_);
    }
    void TearDown() override {
        host_.reset();
        PageTest::TearDown();
    }

    // The main window's handlers of the page's notifications.
    void Handle(TNotifyUI& msg) {
        const CDuiString sender = msg.pSender != nullptr ? msg.pSender->GetName() : CDuiString();
        if (msg.sType == DUI_MSGTYPE_ITEMSELECT && sender == L"keyset_function_combo") {
            const int function = page_->GetFunctionItemData(page_->GetFunctionIndex());
            page_->SelectFunctionTab(function);
            if (function == CKeySetControlUI::kFunctionKeyboard) {
                page_->SetKeyboardText(L"");
                page_->SetComboKeyCheck(-1);
            }
            SaveKeySettings();
        } else if (msg.sType == DUI_MSGTYPE_ITEMSELECT && sender.Left(7) == L"keyset_") {
            SaveKeySettings();
        } else if (msg.sType == DUI_MSGTYPE_CLICK && sender == L"key_butt_keysave") {
            SaveKeySettings();
        } else if (msg.sType == DUI_MSGTYPE_CLICK && sender == L"key_butt_prosave") {
            // Writing to the device is the keyboard's; the profile is saved here.
            saved_ = profile_.SaveProfile();
            page_->SetButtonsEnabled(false);
        }
    }
    void SelectKey(int index) {
        selected_ = index;
        page_->SetKeyIndex(index);
        page_->SetAssignment(keys_[index]);
    }
    void SaveKeySettings() {
        keys_[selected_] = page_->ReadAssignment();
        profile_.SetKeyAssignments(keys_);
        page_->SetButtonsEnabled(true);
    }
    // Opens the combo box and clicks its item with the mouse.
    void Choose(const wchar_t* comboName, int item) {
        auto* combo = host_->Find<CComboUI>(comboName);
        ASSERT_NE(combo, nullptr);
        ASSERT_TRUE(UiDriver::Click(h_, comboName));
        ASSERT_TRUE(combo->IsDropped());
        HWND drop = combo->GetDropHwnd();
        UiDriver::Paint(drop);
        UiDriver::Click(drop, UiDriver::CenterOf(combo->GetItemAt(item)));
        UiDriver::Pump();
        ASSERT_FALSE(combo->IsDropped());
        ASSERT_EQ(combo->GetCurSel(), item);
    }

    CKeyboardProfiledata profile_;
    CDuiString profilePath_;
    std::vector<KeyAssignmentEntry> keys_;
    int selected_ = 0;
    bool saved_ = false;
    std::unique_ptr<PageHost> host_;
    HWND h_ = nullptr;
    CKeySetControlUI* page_ = nullptr;
};

TEST_F(KeySetProfile, ChoosingMuteForKeyFiveAndSavingChangesOnlyThatKey) {
    ASSERT_TRUE(profile_.SaveProfile());
    const Json::Value before = CJsonFileUtil::ReadJsonFile(profilePath_);
    ASSERT_TRUE(before["Device"][0]["KeyList"].isArray());

    SelectKey(5);
    EXPECT_EQ(page_->GetFunctionItemData(page_->GetFunctionIndex()), 0) << "F5 shows its default";
    Choose(L"keyset_function_combo", page_->FindFunctionItem(CKeySetControlUI::kFunctionMedia));
    auto* tabs = host_->Find<CTabLayoutUI>(L"function_switch_tablayout");
    EXPECT_EQ(tabs->GetCurSel(), CKeySetControlUI::kFunctionMedia);
    Choose(L"keyset_media_combo", 7);  // mute
    ASSERT_TRUE(UiDriver::Click(h_, L"key_butt_keysave"));
    ASSERT_TRUE(host_->Find<CControlUI>(L"key_butt_prosave")->IsEnabled());
    ASSERT_TRUE(UiDriver::Click(h_, L"key_butt_prosave"));
    ASSERT_TRUE(saved_);

    const Json::Value after = CJsonFileUtil::ReadJsonFile(profilePath_);
    const Json::Value& list = after["Device"][0]["KeyList"];
    EXPECT_EQ(list[5]["Assignment"].asInt(), (0x30 << 16) | (0xE2 << 8) | 0x00);
    // Nothing else changed: with key 5 put back, the files are the same.
    Json::Value restored = after;
    restored["Device"][0]["KeyList"][5]["Assignment"] =
        before["Device"][0]["KeyList"][5]["Assignment"];
    EXPECT_EQ(restored, before);
    EXPECT_EQ(keys_[5].Current.KeyIndex, 5);
    EXPECT_EQ(keys_[5].Default, profile_.GetKeyAssignments()[5].Default);
}

TEST_F(KeySetProfile, AKeyboardKeyWithAModifierPickedWithTheMouse) {
    SelectKey(1);
    Choose(L"keyset_function_combo", page_->FindFunctionItem(CKeySetControlUI::kFunctionKeyboard));
    EXPECT_EQ(page_->GetComboKeyCheck(), -1) << "choosing the function clears the modifier";
    // The captured key reaches the page as the main window's hook handler stores it.
    KeyAssignment captured = keys_[1].Current;
    captured.Type = 0x20;
    captured.Value1 = 0;
    captured.Value2 = 0x04;
    page_->StoreAssignment(captured);
    page_->SetKeyboardText(L"keyboard_key_A");
    UiDriver::Paint(h_);
    ASSERT_TRUE(UiDriver::Click(h_, L"key_ComBox_check_2"));
    EXPECT_EQ(page_->GetComboKeyCheck(), 2);
    ASSERT_TRUE(UiDriver::Click(h_, L"key_butt_keysave"));
    EXPECT_EQ(keys_[1].Current.Pack(), (0x20 << 16) | (0x02 << 8) | 0x04);
}

}  // namespace
}  // namespace pagetest
