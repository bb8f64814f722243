// The mouse's page side in the main-window stand-in: the picture buttons it binds, the DPI stage
// rows and their rules, the settings pages, the key labels with the key list and the logo
// tooltip, and the frame output to the second light set and the logo.
#include <memory>

#include "devices/DeviceOptionUI.h"
#include "pages/DevicePictureUI.h"
#include "tests/devices/KeyListChecks.h"
#include "tests/devices/MousePage.h"
#include "tests/devices/MouseProductPage.h"
#include "tests/platform/ui/StrictSkin.h"

namespace {

using namespace DuiLib;
using namespace devices;
using devtest::MouseDeviceTest;

TEST_F(MouseDeviceTest, BindsTheKeysBothLightSetsAndTheLogo) {
    for (int k = 0; k < 11; ++k) {
        ASSERT_NE(nullptr, dev_->GetKeyButton(k)) << k;
        EXPECT_EQ(CDuiString((L"key_" + std::to_wstring(k)).c_str()),
                  dev_->GetKeyButton(k)->GetName());
    }
    ASSERT_EQ(15, dev_->SecondLightButtonCount());
    for (int l = 0; l < 15; ++l) {
        // The second set's buttons carry the LEDs in their user data too.
        ASSERT_EQ(dev_->GetSecondLightButton(l), dev_->GetLightButton(l)) << l;
        EXPECT_EQ(CDuiString((L"light_0_" + std::to_wstring(l)).c_str()),
                  dev_->GetSecondLightButton(l)->GetName());
        EXPECT_EQ(0xFFFFFFu, dev_->GetSecondLightButton(l)->GetLightColor());
    }
    ASSERT_NE(nullptr, dev_->GetLogoButton());
    EXPECT_EQ(CDuiString(L"logo_button"), dev_->GetLogoButton()->GetName());
    EXPECT_EQ(dev_->GetSelectPanel(), host_->pm().FindControl(L"mouse_device_key_picture"));
}

// Typed DPI text is turned into a slider index: "400" gives (400 - 50) / 50 = 7, and "449" rounds
// down to 7 as well. Past index 48 the steps are no longer 50 apart: "2600" still gives 48 and
// "2650" is the first to give 49. Text too large stops at 520, while empty, too low or non-numeric
// text gives 0.
TEST_F(MouseDeviceTest, DpiStageRowsAndTheirRules) {
    Connect();  // sensor 0x3325, lowest 50 DPI, 50 per step
    struct Case {
        const wchar_t* typed;
        int index;
    };
    const Case typed[] = {{L"", 0},      {L"20", 0},       {L"400", 7},
                          {L"449", 7},   {L"2450", 48},    {L"2600", 48},
                          {L"2650", 49}, {L"999999", 520}, {L"12ab", 0}};
    for (const Case& c : typed) {
        SCOPED_TRACE(CDuiString(c.typed).ToUtf8());
        Control<CEditUI>(L"DPI_edit_2")->SetText(c.typed);
        EXPECT_EQ(c.index, dev_->GetStageDpiIndex(2));
    }
    // Asking for a stage beyond the five rows answers 0 instead of failing.
    EXPECT_EQ(0, dev_->GetStageDpiIndex(7)) << "no such edit";
    // Every index the slider can take shows a DPI that gives it back.
    for (int index : {0, 1, 47, 48, 49, 300, 520}) {
        // Each index is set on stage 2's slider and edit, then read back through both. A DPI shown
        // for an index has to parse back to that same index, including around the step change at
        // 48 and 49.
        dev_->UpdateStageSliders(2, index);
        EXPECT_EQ(index, dev_->GetStageSliderValue(2));
        EXPECT_EQ(index, dev_->GetStageDpiIndex(2)) << index;
    }

    // Stages 0 and 1 on, stage 1 current: switching 0 off leaves 1 as the last one, locked on;
    // switching 0 on again frees every stage but the current one.
    dev_->UpdateStageSelection(1);
    // Stages 0 and 1 are switched on and stages 2 to 4 off, so the rule below starts from exactly
    // two enabled stages.
    for (int i = 0; i < 5; ++i) {
        dev_->UpdateStageLayout(i, i < 2);
    }
    dev_->UpdateStageLayout(0, 0);
    // Switching a stage off disables its whole row. It also locks the enable box of the only stage
    // left, so the user can never switch every stage off.
    EXPECT_FALSE(Control<CControlUI>(L"DPI_layout_0")->IsEnabled());
    EXPECT_FALSE(Control<COptionUI>(L"DPI_enable_check_0")->IsSelected());
    EXPECT_FALSE(Control<COptionUI>(L"DPI_enable_check_1")->IsEnabled());
    dev_->UpdateStageLayout(0, 1);
    EXPECT_TRUE(Control<CControlUI>(L"DPI_layout_0")->IsEnabled());
    // Once stage 0 is on again, every enable box except the current stage's is free. The select
    // box is ticked only on the current stage.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(i != 1,
                  Control<COptionUI>(L"DPI_enable_check_" + std::to_wstring(i))->IsEnabled())
            << i;
        EXPECT_EQ(i == 1,
                  Control<COptionUI>(L"DPI_select_check_" + std::to_wstring(i))->IsSelected())
            << i;
    }
    // Enabling and disabling rows leaves the profile's active stage at 1.
    EXPECT_EQ(1, dev_->Profile().GetStageActive());

    dev_->SetStageColor(3, 0x00123456);
    // Stage colours are kept with the top byte forced to 0xFF, so 0x00123456 reads back as
    // 0xFF123456. A stage index out of range reads as 0.
    EXPECT_EQ(0xFF123456u, dev_->GetStageColor(3));
    EXPECT_EQ(0u, dev_->GetStageColor(9));
}

TEST_F(MouseDeviceTest, SettingsPagesOptionsAndSliders) {
    struct Page {
        int asked;
        int shown;
    };
    // Pages 7 and -1 are out of range and fall back to page 0. Exactly one of the three page
    // option buttons ends up selected, and it matches the tab shown.
    for (const Page& p : {Page{2, 2}, Page{7, 0}, Page{-1, 0}, Page{1, 1}}) {
        SCOPED_TRACE(p.asked);
        dev_->SelectSettingPage(p.asked);
        EXPECT_EQ(p.shown, Control<CTabLayoutUI>(L"mouse_device_seting_layout")->GetCurSel());
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(i == p.shown,
                      Control<COptionUI>(L"mouse_device_seting_option_" + std::to_wstring(i))
                          ->IsSelected());
        }
    }
    // Polling-rate options follow the same rule: 2 is kept, while 5 and -3 fall back to option 0.
    for (const auto& [asked, selected] :
         std::vector<std::pair<int, int>>{{2, 2}, {5, 0}, {-3, 0}}) {
        dev_->SetPollingRateOption(asked);
        EXPECT_EQ(selected, dev_->GetPollingRateOption()) << asked;
    }
    // SetScrollControls sets only the scroll mode (1 means by page) and the scroll speed. The
    // pointer and double-click readings checked after it are 4, off, 5 and a maximum of 12.
    dev_->SetScrollControls(1, 7);
    EXPECT_EQ(1, dev_->IsScrollByPage());
    EXPECT_EQ(7, dev_->GetScrollSpeed());
    EXPECT_EQ(4, dev_->GetPointerSpeed());
    EXPECT_EQ(0, dev_->IsPointerPrecisionOn());
    EXPECT_EQ(5, dev_->GetDoubleClickSpeed());
    EXPECT_EQ(12, dev_->GetDoubleClickMax());
    // A function page hides the hint.
    dev_->SetFunctionMode(2);
    EXPECT_FALSE(Control<CControlUI>(L"device_tishi_info")->IsVisible());
}

TEST_F(MouseDeviceTest, KeyLabelsAsATableAndTheKeyList) {
    auto R = [this](const wchar_t* key) { return dev_->ResolveText(key); };
    // The resolved text has to differ from its key. Otherwise the expected labels below could
    // match by returning the raw keys unchanged.
    ASSERT_NE(R(L"mouse_key_left"), CDuiString(L"mouse_key_left")) << "texts are resolved";
    struct Case {
        KeyAssignment a;
        CDuiString text;
    };
    // Each case is an assignment and the label it should show. The gun type names a gun from its
    // first value: 0x02 gives gun 3, 0x00 gives gun 1 in the list below, and 0x09 gives no text.
    // Type 0x50 also gives no text.
    const std::vector<Case> cases = {
        {{0, 0x10, 0x04, 0x00}, R(L"mouse_key_middle")},
        {{0, 0x11, 0x00, 0x80}, R(L"mouse_key_right_Swing")},
        {{0, 0x12, 0x00, 0x01}, R(L"mouse_key_up_Swing")},
        {{0, 0x13, 0x03, 0x00}, R(L"mouse_key_DPI_loop")},
        {{0, 0x14, 0x78, 0x02}, R(L"mouse_key_fire_key")},
        {{0, 0x16, 0x90, 0x01}, R(L"mouse_key_DPI_shift")},
        {{0, 0x23, 0x00, 0x00}, R(L"show_window")},
        {{0, 0x22, 0x00, 0x04}, R(L"custem_copy")},
        {{0, 0x72, 0x02, 0x00}, R(L"gun_3_txt")},
        {{0, 0x72, 0x09, 0x00}, CDuiString()},
        {{0, 0xA0, 0x02, 0x00}, R(L"mouse_key_smart_key")},
        {{0, 0xD0, 0x01, 0x00}, R(L"close_text")},
        {{0, 0x20, 0x00, 0x00}, R(L"close_text")},
        // Right Ctrl with C is no shortcut on the mouse: the modifier and the key.
        {{0, 0x20, 0x10, 0x06}, R(L"keyboard_key_RCtrl") + L"+" + R(L"keyboard_key_C")},
        {{0, 0x30, 0xE2, 0x00}, R(L"media_mute")},
        {{0, 0x50, 0x00, 0x00}, CDuiString()},
    };
    for (const Case& c : cases) {
        // The packed assignment is traced, so a failing row can be told from the others.
        SCOPED_TRACE(c.a.Pack());
        EXPECT_EQ(c.text, dev_->KeyAssignmentText(c.a));
    }

    // Key 1 shows nothing: its row is an empty hidden one before key 2's.
    std::vector<KeyAssignmentEntry> keys(3);
    keys[0].Current = {0, 0x10, 0x02, 0x00};
    keys[1].Current = {0, 0x50, 0x00, 0x00};
    keys[2].Current = {0, 0x72, 0x00, 0x00};
    // Key 0 gets a middle-click-type assignment, key 1 an assignment that shows no label, and key
    // 2 the first gun.
    dev_->SetKeyMap(keys);
    dev_->RefreshKeyLabels();
    auto* list = Control<CListUI>(L"device_setkeyinfo_list");
    // The list keeps one row per key even when a key shows nothing, so row n always belongs to key
    // n.
    ASSERT_EQ(3, list->GetCount());
    // Label 0 of a row holds the key's own name and label 1 its assignment.
    auto rowText = [&](int row, int label) {
        return static_cast<CContainerUI*>(list->GetItemAt(row))->GetItemAt(label)->GetText();
    };
    EXPECT_EQ(R(L"mouse_key_left"), rowText(0, 0));
    EXPECT_EQ(R(L"mouse_key_right"), rowText(0, 1));
    EXPECT_FALSE(list->GetItemAt(1)->IsVisible());
    EXPECT_EQ(R(L"mouse_key_middle"), rowText(2, 0));
    EXPECT_EQ(R(L"gun_1_txt"), rowText(2, 1));
    EXPECT_TRUE(list->GetItemAt(2)->IsVisible());
    // A key button's tooltip repeats its row: the key name as the title and the assignment as the
    // text.
    EXPECT_EQ(R(L"mouse_key_left"), dev_->GetKeyButton(0)->GetUserToolTitle());
    EXPECT_EQ(R(L"mouse_key_right"), dev_->GetKeyButton(0)->GetUserToolText());
    // A refresh rebuilds the list from the key list.
    dev_->SetKeyMap({keys[0]});
    dev_->RefreshKeyLabels();
    // Refreshing after a shorter key map leaves one row, not three with two hidden.
    EXPECT_EQ(1, list->GetCount());

    // The logo names the lighting and the current mode.
    dev_->ApplyProfileData();
    // Selecting light mode 2 and refreshing the light buttons rebuilds the logo tooltip from that
    // mode.
    LightInfo light = dev_->GetLightInfo();
    light.SelectItem = 2;
    dev_->SetLightInfo(light);
    dev_->UpdateLightSetButtons();
    const CDuiString tip = dev_->GetLogoButton()->GetUserToolText();
    EXPECT_EQ(CDuiString(L"Logo"), dev_->GetLogoButton()->GetUserToolTitle());
    // The tooltip has to start with the lighting heading and the overall-lighting line, and it
    // names the current mode further on.
    EXPECT_EQ(0, tip.Find(R(L"Light_Set") + L"\n" + R(L"Overall_Light_Set")));
    ASSERT_GT(dev_->GetDefaultLightNames().size(), 2u);
    EXPECT_GT(tip.Find(R(dev_->GetDefaultLightNames()[2])), 0);
}

TEST_F(MouseDeviceTest, KeyListSettersEditTheShownListAndTheConfigDocument) {
    dev_->ApplyProfileData();
    // The helper edits the key lists through the page's setters. The lambda lets it replace the
    // config key map in the same way the page does.
    devtest::CheckKeyListSetters(
        *dev_, [this](std::vector<KeyAssignmentEntry> keys) { dev_->SetConfigKeyMap(keys); });
    // The config key map held by the profile has to equal the one the device reports after those
    // edits.
    EXPECT_EQ(dev_->Profile().GetConfigKeyAssignments(), dev_->GetConfigKeyMap());
}

TEST_F(MouseDeviceTest, MacroKeysNamingARemovedMacroReturnToTheirDefaults) {
    dev_->ApplyProfileData();
    devtest::CheckMacroKeyValidation(*dev_);
}

TEST_F(MouseDeviceTest, EditsArePendingShownAndNeverSavedUntilWrittenOrDropped) {
    // The user data directory is asked for before the profile is applied.
    dev_->GetUserDataDir();
    dev_->ApplyProfileData();
    devtest::CheckPendingKeyEdits(*dev_);
}

TEST_F(MouseDeviceTest, TheFramePaintsTheSecondSetAndTheLogoLed) {
    // Only the shown page's buttons are painted: the lighting picture is page 1.
    dev_->UpdateLightFrame();
    // With the settings page not on the lighting picture, a frame leaves the second set at its
    // starting white.
    EXPECT_EQ(0xFFFFFFu, dev_->GetSecondLightButton(0)->GetLightColor());
    dev_->SelectSettingPage(1);
    for (unsigned i = 0; i < 15; ++i) {
        // LED i is given red i, green 100 + i, blue 7 and level 200, so every button's expected
        // colour differs.
        dev_->SetLedColor(i, {static_cast<BYTE>(i), static_cast<BYTE>(100 + i), 7, 200});
    }
    const DWORD logoBefore = dev_->GetLogoButton()->GetLightColor();
    dev_->UpdateLightFrame();
    for (int i = 0; i < 15; ++i) {
        // The colour is packed from red, green and blue only, and the level is kept apart. LED 4,
        // for example, shows PackLedColor(4, 104, 7) at level 200.
        EXPECT_EQ(pages::CDeviceKeyButtonUI::PackLedColor(static_cast<BYTE>(i),
                                                          static_cast<BYTE>(100 + i), 7),
                  dev_->GetSecondLightButton(i)->GetLightColor())
            << i;
        EXPECT_EQ(200, dev_->GetSecondLightButton(i)->GetLightLevel());
    }
    // Until a logo LED index is set, a frame leaves the logo's colour as it was.
    EXPECT_EQ(logoBefore, dev_->GetLogoButton()->GetLightColor()) << "no logo LED";
    dev_->SetLogoLedIndex(3);
    dev_->UpdateLightFrame();
    // With the logo bound to LED 3, the logo copies that LED: red 3, green 103, blue 7.
    EXPECT_EQ(pages::CDeviceKeyButtonUI::PackLedColor(3, 103, 7),
              dev_->GetLogoButton()->GetLightColor());
}

class MouseBarePageTest : public devtest::SimDeviceTest {};

TEST_F(MouseBarePageTest, APageWithoutTheSettingsLayoutBindsNothing) {
    // This page has a key button and a profile page but no settings layout.
    devtest::DeviceMainStandIn& host = Host(
        "<QuenmarkMouseDevice name=\"bare\"><DeviceKeyButton name=\"key_0\"/><DeviceProfileUI/>"
        "</QuenmarkMouseDevice>");
    auto* dev = host.Find<CQuenmarkMouseDevice>(L"bare");
    ASSERT_NE(dev, nullptr);
    // Setting up the device from the mouse tables still has to succeed on such a page.
    ASSERT_NE(host.SetUpDevice(dev, devtest::DeviceSetup::FromTables(devtest::kMouseRow)), nullptr);
    // Without the settings layout no control is bound, not even key_0, which is in the markup.
    EXPECT_EQ(nullptr, dev->GetKeyButton(0));
    EXPECT_EQ(nullptr, dev->GetProfilePage());
    EXPECT_EQ(nullptr, dev->GetSelectPanel());
    // Each call runs with nothing bound, and the test only checks that each of them returns.
    dev->SelectSettingPage(1);  // nothing to select
    dev->RefreshKeyLabels();
    dev->UpdateLightFrame();
}

// The product's mouse page, built strictly as the main window's page builder builds it.
class MouseSkinTest : public devtest::SimDeviceTest {};

TEST_F(MouseSkinTest, TheProductPageBindsEveryPartOfTheMouse) {
    // Skin problems reported while the page is built are collected here. ExpectNone then fails the
    // test if there were any.
    uitest::StrictSkins strict;
    devtest::DeviceMainStandIn& host = Host("<TabLayout name=\"device_switch\"/>", 1000, 620);
    CQuenmarkMouseDevice* dev = devtest::BuildMousePage(host);
    ASSERT_NE(dev, nullptr);
    strict.ExpectNone();
    for (int k = 0; k < 11; ++k) {
        EXPECT_NE(nullptr, dev->GetKeyButton(k)) << k;
    }
    EXPECT_EQ(15, dev->SecondLightButtonCount());
    for (int l = 0; l < 15; ++l) {
        EXPECT_NE(nullptr, dev->GetLightButton(l)) << l;
    }
    EXPECT_NE(nullptr, dev->GetLogoButton());
    EXPECT_NE(nullptr, dev->GetProfilePage());
    EXPECT_NE(nullptr, dev->GetLightPage());
    for (const wchar_t* name : {L"KeySetControlItem", L"MacroControlItem", L"ShootControlItem",
                                L"device_setkeyinfo_list", L"text_test"}) {
        EXPECT_NE(nullptr, host.pm().FindSubControlByName(dev, name)) << CDuiString(name).ToUtf8();
    }
    // Each of the five DPI rows needs all seven controls, polling_rate_option_0 to _4 among them.
    for (int n = 0; n < 5; ++n) {
        for (const std::wstring prefix :
             {L"DPI_layout_", L"DPI_enable_check_", L"DPI_select_check_", L"DPI_slider_",
              L"DPI_edit_", L"DPI_color_option_", L"polling_rate_option_"}) {
            EXPECT_NE(nullptr,
                      host.pm().FindSubControlByName(dev, (prefix + std::to_wstring(n)).c_str()))
                << n;
        }
    }
    // The key-set page shows the chosen key's assignment; a key past the list leaves no key
    // chosen and nothing to edit.
    dev->ApplyProfileData();
    dev->SetSelectedItem(2);
    EXPECT_EQ(2, dev->SelectedItem());
    // Choosing key 40, past the key list, clears the choice to -1 rather than keeping key 2.
    dev->SetSelectedItem(40);
    EXPECT_EQ(-1, dev->SelectedItem());
    // The factory answers the class's name as the main window registers it.
    std::unique_ptr<CControlUI> made(
        CControlFactory::GetInstance()->CreateControl(L"CQuenmarkMouseDevice"));
    EXPECT_NE(nullptr, dynamic_cast<CQuenmarkMouseDevice*>(made.get()));
    // The page buttons switch the settings pages.
    dev->SelectSettingPage(1);
    // Selecting page 1 has to tick that page's option button inside the product page.
    EXPECT_TRUE(static_cast<COptionUI*>(
                    host.pm().FindSubControlByName(dev, L"mouse_device_seting_option_1"))
                    ->IsSelected());
}

}  // namespace
