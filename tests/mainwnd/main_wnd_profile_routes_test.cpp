// The routing rows of the profile, recoil, headset, stage colour, input settings and mouse-setting
// actions, on the window with its keyboard and mouse connected to simulated devices: which member
// each control name reaches (names in any case, the profile menu's in exact case), and through
// the routing the effects that matter: a profile added, the chosen profile applied once after
// the combo rests, its macro outcomes, the pointer speed handed to the settings thread.
#include <gtest/gtest.h>

#include "pages/ColorSelectWnd.h"
#include "pages/DeviceProfileUI.h"
#include "platform/shell/FileDialog.h"
#include "platform/shell/ScriptedChooser.h"
#include "tests/mainwnd/ProfileNotices.h"
#include "tests/mainwnd/RoutingFixture.h"

namespace {

using namespace mainwndtest;
using Answer = pagetest::BoxAnswerer::Answer;

// Closes every modal window that opens until it is stopped: message boxes are confirmed, colour
// pickers closed; each counted.
struct ModalCloser {
    ~ModalCloser() { Stop(); }
    void Arm() {
        msg::PostToUiThread([this, life = life_] {
            if (*life) {
                return;
            }
            for (CPaintManagerUI* pm : CPaintManagerUI::GetPaintManagers()) {
                CWindowWnd* w = CWindowWnd::FromHandle(pm->GetPaintWindow());
                if (dynamic_cast<pages::CMsgWnd*>(w) != nullptr) {
                    ++boxes;
                    UiDriver::Paint(w->GetHWND());
                    UiDriver::Click(w->GetHWND(), L"confirm_btn");
                    break;
                }
                if (dynamic_cast<pages::CColorSelectWnd*>(w) != nullptr) {
                    ++pickers;
                    UiDriver::Paint(w->GetHWND());
                    UiDriver::Click(w->GetHWND(), L"closebtn");
                    break;
                }
            }
            Arm();
        });
    }
    void Stop() {
        *life_ = true;
        msg::PumpMessages();
    }
    int boxes = 0;
    int pickers = 0;

private:
    std::shared_ptr<bool> life_ = std::make_shared<bool>(false);
};

class ProfileRoutes : public RoutingTest {
protected:
    void SetUp() override {
        // An earlier window's end posted a quit outside any loop; a loop done at once spends it.
        msg::RunModalLoop([] { return true; });
        RoutingTest::SetUp();
        chooser_ = std::make_shared<shell::ScriptedChooser>();
        shell::SetFileChooser(chooser_);
    }
    void TearDown() override {
        shell::SetFileChooser(nullptr);
        RoutingTest::TearDown();
    }
    std::vector<std::string> ProfileNames(CQuenmarkUSBDevice* d) {
        const Json::Value list =
            CJsonFileUtil::ReadJsonFile(d->GetUserDataDir() + L"ProfileList.ini");
        std::vector<std::string> out;
        for (const Json::Value& e : list["profilelist"]) {
            out.push_back(e["profilename"].asString());
        }
        return out;
    }
    int SelectedInFile(CQuenmarkUSBDevice* d) {
        return CJsonFileUtil::ReadJsonFile(d->GetUserDataDir() +
                                           L"ProfileList.ini")["profileselect"]
            .asInt();
    }
    CComboUI* ProfileCombo(CQuenmarkUSBDevice* d) {
        return dynamic_cast<CComboUI*>(Child(d, L"device_profile_combo"));
    }

    std::shared_ptr<shell::ScriptedChooser> chooser_;
};

TEST_F(ProfileRoutes, EachNameReachesItsMember) {
    const struct {
        const wchar_t* name;
        const wchar_t* type;
        const wchar_t* member;  // null: the name reaches nothing
    } cases[] = {
        {L"default_btn", L"click", L"LoadDefaultProfileToDevice"},
        {L"DEFAULT_BTN", L"click", L"LoadDefaultProfileToDevice"},
        {L"device_add_btn", L"click", L"AddProfile"},
        {L"light_add_btn", L"click", L"AddProfile"},
        {L"device_sub_btn", L"click", L"DeleteProfile"},
        {L"device_sub_btn1", L"click", L"DeleteProfile"},
        {L"light_sub_btn", L"click", L"DeleteProfile"},
        {L"device_export_btn", L"click", L"ExportProfile"},
        {L"device_export_btn1", L"click", L"ExportProfile"},
        {L"light_export_btn", L"click", L"ExportProfile"},
        {L"device_import_btn", L"click", L"ImportProfile"},
        {L"device_import_btn1", L"click", L"ImportProfile"},
        {L"light_import_btn", L"click", L"ImportProfile"},
        {L"device_copy_btn", L"click", L"CopyProfile"},
        {L"Device_Copy_Btn1", L"click", L"CopyProfile"},
        {L"device_reset_btn", L"click", L"RestoreDeviceDefaults"},
        {L"device_reset_btn1", L"click", L"RestoreDeviceDefaults"},
        {L"device_profile_edit_save_btn", L"click", L"RenameProfile"},
        {L"light_edit_btn", L"click", L"RenameProfile"},
        {L"profile_fun_spread_btn", L"click", L"ToggleProfileFlag"},
        {L"Profile_fun_spread_btn", L"click", nullptr},
        {L"shootdate_save_btn", L"click", L"SaveShootData"},
        {L"shootdate_reset_btn", L"click", L"ResetShootGun"},
        {L"shootdate_import_btn", L"click", L"ImportShootData"},
        {L"shootdate_export_btn", L"click", L"ExportShootData"},
        {L"bullet_selected_prev", L"click", L"SelectBullet"},
        {L"bullet_selected_next", L"click", L"SelectBullet"},
        {L"hs_EQ_btn_save", L"click", L"SaveHeadsetEq"},
        {L"hs_EQ_btn_delete", L"click", L"DeleteHeadsetEqPreset"},
        {L"windowdeviceset_7", L"click", L"ControlPanelThreadProc"},
        {L"DPI_color_option_2", L"click", L"ShowColorPicker"},
        {L"dpi_COLOR_option_2", L"click", L"ShowColorPicker"},
        {L"mouse_device_seting_option_1", L"selectchanged", L"OnMouseSettingOptionSelected"},
        {L"shoot_gun_op_1", L"selectchanged", L"SelectShootGun"},
        {L"bullet_op_3", L"selectchanged", L"OnBulletOptionSelected"},
        {L"magic_option_1", L"selectchanged", L"OnHeadsetMagicVoiceSelect"},
        {L"6533_eq_option_2", L"selectchanged", L"OnHeadsetEqOptionSelected"},
        {L"bullet_x_check", L"selectchanged", L"ToggleShootX"},
        {L"bullet_y_check", L"selectchanged", L"ToggleShootY"},
        {L"magic_enable_option", L"selectchanged", L"OnHeadsetMagicVoiceToggle"},
        {L"6533_MicIn_option", L"selectchanged", L"OnHeadsetMicInToggle"},
        {L"6533_MicMoniter_option", L"selectchanged", L"OnHeadsetMicMonitorToggle"},
        {L"6533_eq_hz_slider_2", L"valuechanged", L"OnHeadsetEqBandChanged"},
        {L"6533_MicIn_slider", L"valuechanged", L"OnHeadsetMicInLevelChanged"},
        {L"6533_MicMoniter_slider", L"valuechanged", L"OnHeadsetMicMonitorLevelChanged"},
        {L"bullet_x_eidt", L"killfocus", L"SaveShootBullet"},
        {L"bullet_y_eidt", L"killfocus", L"SaveShootBullet"},
        {L"bullet_delay_eidt", L"killfocus", L"SaveShootBullet"},
        {L"device_profile_combo", L"itemselect", L"ScheduleSelectedProfile"},
        {L"custom_eq_name_combo", L"itemselect", L"OnHeadsetEqPresetSelected"},
    };
    MakeCurrent(ms_);
    ModalCloser closer;
    closer.Arm();
    for (const auto& c : cases) {
        SCOPED_TRACE(CDuiString(c.name).ToUtf8());
        members_.clear();
        NotifyNamed(c.name, c.type);
        if (c.member != nullptr) {
            ASSERT_FALSE(members_.empty());
            EXPECT_EQ(members_.front(), c.member);
        } else {
            EXPECT_TRUE(members_.empty());
        }
    }
    closer.Stop();
    wnd_->WaitForShortThreads();
    // The questions of add, delete, copy, the two restores and the factory button were asked;
    // the mouse's stage picker opened twice; every file dialog was offered (and cancelled).
    EXPECT_GT(closer.boxes, 0);
    EXPECT_EQ(closer.pickers, 2);
    EXPECT_EQ(chooser_->Requests().size(), 8u);
}

TEST_F(ProfileRoutes, TheAddButtonAddsAProfileToTheCurrentDevicesOwnList) {
    MakeCurrent(ms_);
    const std::size_t mice = ProfileNames(ms_).size();
    const std::size_t keyboards = ProfileNames(kb_).size();
    boxes_.AnswerNext(Answer::Confirm);
    Notify(ms_, L"device_add_btn", L"click");
    EXPECT_EQ(ProfileNames(ms_).size(), mice + 1);
    EXPECT_EQ(ProfileNames(kb_).size(), keyboards);
    EXPECT_EQ(BoxTexts(), (std::vector<std::wstring>{Text(L"message_text_27")}));
}

TEST_F(ProfileRoutes, ChoicesInTheProfileComboApplyOnceWhenTheyRest) {
    MakeCurrent(kb_);
    for (int i = 0; i < 2; ++i) {
        boxes_.AnswerNext(Answer::Confirm);
        Notify(kb_, L"device_add_btn", L"click");
    }
    CComboUI* combo = ProfileCombo(kb_);
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->GetCount(), 3);
    ClearReceived();
    combo->SelectItem(1, false, true);
    UiDriver::Advance(300);
    combo->SelectItem(2, false, true);
    UiDriver::Advance(CMainWnd::kApplyProfileDelayMs - 1);
    EXPECT_EQ(CountOpcode(keyboard_, kOpSettingsWrite), 0);
    EXPECT_EQ(SelectedInFile(kb_), 0);
    UiDriver::Advance(1);
    EXPECT_EQ(SelectedInFile(kb_), 2);
    EXPECT_EQ(CountOpcode(keyboard_, kOpSettingsWrite), 1);
    EXPECT_GT(CountOpcode(keyboard_, kOpKeysWrite), 0);
}

// The keyboard's macro memory holds 128 bytes.
class ProfileRoutesSmallMemory : public ProfileRoutes {
protected:
    ProfileRoutesSmallMemory() { keyboardShape_.macroUnits = 1; }
    // Key 7 of the selected profile plays macro 0: the profile loaded so, not a key edit waiting
    // for the device (the profile's apply drops those).
    void MacroOnAKey() {
        std::vector<KeyAssignmentEntry> keys = kb_->GetKeyMap();
        keys[7].Current = KeyAssignment{7, 0x70, 0, 0};
        // The profile\'s own keys, as its file holds them.
        kb_->Profile().SetKeyAssignments(keys);
        kb_->SaveProfile();
        kb_->ApplyProfileData();
        ASSERT_FALSE(kb_->HasPendingKeyEdits());
    }
    // The timer's work on the selected profile (the delay itself is tested through the combo),
    // its message answered. Any message after it is confirmed and kept in later_: one too many
    // fails the test rather than holding it.
    void ApplySelected(Answer answer) {
        boxes_.AnswerNext(answer);
        pagetest::BoxWatch later(wnd_->GetHWND());
        wnd_->ApplySelectedProfile();
        msg::PumpMessages();
        later_ = later.Texts();
    }
    std::vector<std::wstring> later_;
};

TEST_F(ProfileRoutesSmallMemory, AProfileWhoseMacrosDoNotFitKeepsTheDevicesKeyTable) {
    MakeCurrent(kb_);
    WriteMacros(kb_, {"Long"}, 40);
    MacroOnAKey();
    const std::vector<std::uint8_t> keysBefore = keyboard_.device->Memory().keys;
    ClearReceived();
    ApplySelected(Answer::Confirm);
    // 16 + 6 + 160 bytes against 128: 14 actions too many, said with the keyboard's name and the
    // keys it did not take either.
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{NotTakenNoticeOf(
                              kb_, {MacrosTooLargePart(14), Text(L"profile_part_keys")}, true)});
    ASSERT_EQ(boxes_.boxes.size(), 1u);
    EXPECT_FALSE(boxes_.boxes[0].textIsKey);
    EXPECT_EQ(later_, std::vector<std::wstring>{});
    EXPECT_EQ(CountOpcode(keyboard_, kOpKeysWrite), 0);
    EXPECT_EQ(keyboard_.device->Memory().keys, keysBefore);
    EXPECT_EQ(CountOpcode(keyboard_, kOpSettingsWrite), 1) << "the settings still go";
}

TEST_F(ProfileRoutesSmallMemory, AFailedMacroWriteIsToldAndTheKeysStillGo) {
    MakeCurrent(kb_);
    WriteMacros(kb_, {"Short"}, 4);
    MacroOnAKey();
    keyboard_.device->InjectFault(sim::SimCommandFault::StatusError, 1, kOpMacrosWrite);
    ClearReceived();
    ApplySelected(Answer::Confirm);
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{NotTakenNotice(kb_, {L"profile_part_macros"})});
    EXPECT_EQ(later_, std::vector<std::wstring>{});
    EXPECT_GT(CountOpcode(keyboard_, kOpKeysWrite), 0);
}

TEST_F(ProfileRoutes, ThePointerSpeedSliderStoresTheSpeedAndHandsTheThreadTwiceItPlusTwo) {
    MakeCurrent(ms_);
    auto* slider = dynamic_cast<CSliderUI*>(Child(ms_, L"pointer_speed_slider"));
    ASSERT_NE(slider, nullptr);
    const struct {
        int value;
        BYTE byte;
    } cases[] = {{3, 8}, {9, 20}, {0, 2}};
    for (const auto& c : cases) {
        if (c.value < slider->GetMinValue() || c.value > slider->GetMaxValue()) {
            continue;
        }
        SCOPED_TRACE(c.value);
        slider->SetValue(c.value);
        Notify(ms_, L"pointer_speed_slider", L"valuechanged");
        wnd_->WaitForShortThreads();
        EXPECT_EQ(ProfileEntry(ms_)["SystemStages"]["MouseSpeed"].asInt(), c.value);
        EXPECT_EQ(mainwnd::PointerSpeedByte(), c.byte);
    }
}

}  // namespace
