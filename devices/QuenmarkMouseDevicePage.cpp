// The mouse's page side: binding the picture buttons and sub-pages of its device page, the
// refresh from the device state, the DPI stage rows, the settings getters and setters the main
// window uses, the settings pages, the logo tooltip and the key labels with their list rows.
#include <algorithm>
#include <span>
#include <string>

#include "devices/DeviceOptionUI.h"
#include "devices/KeyComboText.h"
#include "devices/QuenmarkMouseDevice.h"
#include "link/JsonFileUtil.h"
#include "macro/MacroControlUI.h"
#include "pages/DevicePictureUI.h"
#include "pages/DeviceProfileUI.h"
#include "pages/KeyFunctionTables.h"
#include "pages/KeyLegendFit.h"
#include "pages/KeySetControlUI.h"
#include "pages/LightControlUI.h"
#include "pages/ShootControlUI.h"
#include "tables/DeviceKeyTables.h"
#include "tables/KeyTables.h"

namespace devices {

using namespace DuiLib;

namespace {

// The same name is used as the container whose SelectPanel pages are bound and as the tab layout
// whose pictures are switched.
constexpr const wchar_t* kSettingTabs = L"mouse_device_seting_layout";
// The function pages that show the pictures, and the picture of the buttons.
constexpr int kLightingFunction = 1;
constexpr int kKeysFunction = 2;
constexpr int kKeysPicture = 0;
constexpr const wchar_t* kSettingOptions = L"mouse_option_layout";
constexpr const wchar_t* kSettingOptionPrefix = L"mouse_device_seting_option_";
constexpr const wchar_t* kKeyList = L"device_setkeyinfo_list";
constexpr const wchar_t* kSliderFore = L"Control/SliderBar_BK1.png";
constexpr const wchar_t* kThumbCurrent = L"Control/SliderBar1_Thumb.png";
constexpr const wchar_t* kThumbOther = L"Control/SliderBar2_Thumb.png";
constexpr DWORD kWhite = 0xFFFFFF;
constexpr DWORD kRed = 255;

// The names of the mouse's eleven keys, by key index.
constexpr const wchar_t* kMouseKeyNames[MouseDefaultKeyCount] = {
    L"mouse_key_left",  L"mouse_key_right",   L"mouse_key_middle",  L"mouse_key_forward",
    L"mouse_key_back",  L"mouse_key_DPI_add", L"mouse_key_DPI_sub", L"mouse_key_DPI_loop",
    L"keyboard_key_GM", L"mouse_key_M8_key",  L"mouse_key_fire_key"};

// The editing shortcuts of type 0x22, by value 2.
constexpr const wchar_t* kShortcutFunctions[] = {
    L"custem_open", L"custem_new",   L"custem_undo", L"custem_save",      L"custem_copy",
    L"custem_cut",  L"custem_paste", L"custem_find", L"custem_select_all"};

// Returns the matching row's name key, or nullptr when no row matches the type and both values;
// KeyAssignmentText turns nullptr into empty text.
const wchar_t* FindRowName(std::span<const pages::KeyFunctionRow> table, BYTE type, BYTE v1,
                           BYTE v2) {
    const int row = pages::FindKeyFunctionRow(table, type, v1, v2);
    return row < 0 ? nullptr : table[static_cast<std::size_t>(row)].NameKey;
}

// For example prefix L"DPI_slider_" and 2 give L"DPI_slider_2".
std::wstring Indexed(const wchar_t* prefix, int n) {
    return std::wstring(prefix) + std::to_wstring(n);
}

}  // namespace

CControlUI* CQuenmarkMouseDevice::Find(LPCTSTR name) {
    CPaintManagerUI* pm = GetManager();
    // The search covers only controls under this one, and returns null before a paint manager is
    // attached.
    return pm != nullptr ? pm->FindSubControlByName(this, name) : nullptr;
}

CControlUI* CQuenmarkMouseDevice::FindIndexed(const wchar_t* prefix, int n) {
    return Find(Indexed(prefix, n).c_str());
}

pages::CDeviceKeyButtonUI* CQuenmarkMouseDevice::GetSecondLightButton(int n) const {
    // Indices outside the bound buttons give nullptr.
    return n >= 0 && n < static_cast<int>(m_secondLights.size())
               ? m_secondLights[static_cast<std::size_t>(n)]
               : nullptr;
}

// ---- binding ----

void CQuenmarkMouseDevice::BindPictureButton(pages::CDeviceKeyButtonUI* button, CControlUI* panel) {
    // Unlike the second lights, m_lightButtons is not grown here, so an index past its size binds
    // nothing.
    auto bindLight = [&](int n) {
        if (n >= 0 && n < static_cast<int>(m_lightButtons.size())) {
            m_lightButtons[static_cast<std::size_t>(n)] = button;
            button->SetLightColor(kRed, 255, true);
            button->SetLightColor(kWhite, 255, true);
        }
    };
    CDuiString prefix;
    int n = 0;
    // The name gives a prefix and an index; only a key_ prefix, a light_0_ prefix below kMaxLeds
    // or a light_ prefix binds anything.
    if (SplitIndexedName(button->GetName(), prefix, n) && n >= 0) {
        if (prefix.CompareNoCase(L"key_") == 0) {
            // Key indices beyond m_keyButtons are ignored.
            if (n < static_cast<int>(m_keyButtons.size())) {
                m_keyButtons[static_cast<std::size_t>(n)] = button;
                // Whether the skin shows the key, taken while the tabs do not hide it: the key
                // list keeps a row for every key the picture has, whichever page is shown.
                if (m_keyShown.size() < m_keyButtons.size()) {
                    m_keyShown.resize(m_keyButtons.size(), true);
                }
                m_keyShown[static_cast<std::size_t>(n)] =
                    button->IsVisible() || !panel->IsVisible();
            }
        } else if (prefix.CompareNoCase(L"light_0_") == 0 && n < kMaxLeds) {
            // Button n shows LED n, in whatever order the skin lists the buttons.
            if (n >= static_cast<int>(m_secondLights.size())) {
                // The vector grows with nulls, so buttons the skin leaves out stay null and the
                // frame update skips them.
                m_secondLights.resize(static_cast<std::size_t>(n) + 1, nullptr);
            }
            m_secondLights[static_cast<std::size_t>(n)] = button;
            button->SetLightColor(kWhite, 255, true);
            // The panel of the first second-light button found is the one kept.
            if (m_secondLightPanel == nullptr) {
                m_secondLightPanel = panel;
            }
        } else if (prefix.CompareNoCase(L"light_") == 0) {
            bindLight(n);
        }
    }
    // The user data is parsed from a cleared prefix and index, so one button can be bound as a
    // light both by its name and by its user data.
    prefix.Empty();
    n = 0;
    if (SplitIndexedName(button->GetUserData(), prefix, n) &&
        prefix.CompareNoCase(L"light_") == 0) {
        bindLight(n);
    }
    // A button whose tooltip is logo, in any case, becomes the logo button; a later one replaces
    // an earlier one.
    if (button->GetToolTip().CompareNoCase(L"logo") == 0) {
        m_logoButton = button;
    }
}

int CQuenmarkMouseDevice::InitDeviceControls() {
    // The interface row names the receiver's kind; the object stays a mouse.
    SetDeviceType(kDeviceType, GetDeviceModel());
    // Without page markup the base class sets up the controls.
    if (m_pageXml.IsEmpty()) {
        return CQuenmarkUSBDevice::InitDeviceControls();
    }
    auto* tabs = dynamic_cast<CContainerUI*>(Find(kSettingTabs));
    // Returns 0 when the settings tabs are missing or hold no SelectPanel page, and 1 once the
    // pages are set up.
    if (tabs == nullptr) {
        return 0;
    }
    CControlUI* firstPanel = nullptr;
    // Only SelectPanel pages of the tabs are scanned, and only their direct DeviceKeyButton
    // children are bound.
    for (int p = 0; p < tabs->GetCount(); ++p) {
        auto* panel = dynamic_cast<CContainerUI*>(tabs->GetItemAt(p));
        if (panel == nullptr || CDuiString(panel->GetClass()) != L"SelectPanel") {
            continue;
        }
        if (firstPanel == nullptr) {
            firstPanel = panel;
        }
        for (int i = 0; i < panel->GetCount(); ++i) {
            CControlUI* child = panel->GetItemAt(i);
            if (child != nullptr && CDuiString(child->GetClass()) == L"DeviceKeyButton") {
                BindPictureButton(static_cast<pages::CDeviceKeyButtonUI*>(child), panel);
            }
        }
    }
    if (firstPanel == nullptr) {
        return 0;
    }
    // The first panel is the painted picture until SelectSettingPage at the end picks the shown
    // one.
    m_selectPanel = firstPanel;
    if (auto* profile = dynamic_cast<pages::CDeviceProfileUI*>(Find(L"DeviceProfileItem"))) {
        m_profilePage = profile;
        profile->SetDeviceKind(m_type);
        profile->SetProfilePaths(GetUserDataDir(), GetDefaultDataFile());
        profile->LoadProfiles();
        profile->SelectOpTab(1);
        const CDuiString id = profile->GetSelectedProfileId();
        // The profile name changes only when the profile page reports a selected profile.
        if (!id.IsEmpty()) {
            SetProfileName(id);
        }
    }
    // The page's mode codes are needed with or without a lighting page.
    LoadConfigFiles();
    // SetModeList runs after LoadConfigFiles and is handed m_defaultLightNames and
    // m_defaultLightVisible.
    if (auto* light = dynamic_cast<pages::CLightControlUI*>(Find(L"LightControlItem"))) {
        m_lightPage = light;
        light->SetDeviceKind(m_type);
        light->SetModeList(m_defaultLightNames, m_defaultLightVisible, 4, 4);
    }
    // The global brightness table is copied into the device's own array, which must hold at least
    // as many entries.
    std::copy(std::begin(g_BrightnessLevels), std::end(g_BrightnessLevels), m_brightnessLevels);
    m_macroPage = dynamic_cast<macro::CMacroControlUI*>(Find(L"MacroControlItem"));
    if (m_macroPage != nullptr) {
        m_macroPage->SetMacroDir(GetUserDataDir());
        m_macroPage->LoadMacroList();
    }
    // The macro page is set up first so its macro names can fill the key page's combo; the key set
    // layout stays hidden until a key is chosen.
    m_keySetPage = dynamic_cast<pages::CKeySetControlUI*>(Find(L"KeySetControlItem"));
    if (m_keySetPage != nullptr) {
        m_keySetPage->InitControls(nullptr);
        m_keySetPage->SetDeviceMode(m_type);
        m_keySetPage->ShowKeySetLayout(false);
        m_keySetPage->SetKeyIndex(SelectedItem());
        if (m_macroPage != nullptr) {
            m_keySetPage->FillMacroCombo(m_macroPage->GetMacroNames());
        }
    }
    m_shootPage = dynamic_cast<pages::CShootControlUI*>(Find(L"ShootControlItem"));
    if (m_shootPage != nullptr) {
        m_shootPage->SetDataDir(GetUserDataDir());
        m_shootPage->SetDefaultDataDir(GetDefaultDataDir());
        m_shootPage->InitPage();
        m_shootPage->SelectGun(0);
        m_shootPage->SelectBullet(0);
    }
    // The page opens on picture 0.
    SelectSettingPage(0);
    return 1;
}

void CQuenmarkMouseDevice::SetDpiControlRanges() {
    // The sliders hold DPI step indices from 0 to the highest step, not DPI values.
    const int maxIndex = m_deviceInfo.DpiSteps();
    for (int i = 0; i < kMouseStages; ++i) {
        if (auto* slider = dynamic_cast<CSliderUI*>(FindIndexed(L"DPI_slider_", i))) {
            slider->SetMinValue(0);
            slider->SetMaxValue(maxIndex);
        }
        if (auto* edit = dynamic_cast<CEditUI*>(FindIndexed(L"DPI_edit_", i))) {
            // The edit takes the DPI values the mouse can show, up to its highest.
            edit->SetMaxChar(static_cast<UINT>(std::to_wstring(m_dpi.HighestDpi()).size()));
        }
    }
}

// ---- refresh ----

void CQuenmarkMouseDevice::RefreshDeviceUI() {
    LoadConfigFiles();
    RefreshKeyLabels();
    if (m_lightPage != nullptr) {
        m_lightPage->SetLightInfo(m_lightInfo);
    }
    // At most kMouseStages rows are filled, and only for stages the list holds.
    const int shown = std::min<int>(kMouseStages, static_cast<int>(m_stages.size()));
    for (int i = 0; i < shown; ++i) {
        const DpiStage& s = m_stages[static_cast<std::size_t>(i)];
        UpdateStageLayout(i, s.StageActive);
        UpdateStageSliders(i, s.StageDPIX);
        // The stage colour is packed as 0xFFRRGGBB: red 255, green 0 and blue 0 give 0xFFFF0000.
        SetStageColor(i, 0xFF000000 | static_cast<DWORD>(s.StageColorR) << 16 |
                             static_cast<DWORD>(s.StageColorG) << 8 | s.StageColorB);
    }
    // The polling rate and pointer settings are shown from m_system without storing anything.
    SetPollingRateOption(m_system.ReportRate);
    ShowPointerSettings();
    // The key page shows the chosen button as the key list now holds it; a list without that
    // button (a profile without assignments) leaves no button chosen.
    if (SelectedItem() >= 0) {
        SetSelectedItem(SelectedItem());
    }
}

void CQuenmarkMouseDevice::SetFunctionMode(int n) {
    // The Lighting and Keys pages share the strip of pictures above them. Each opens on a picture
    // its controls work on: the Keys page on the buttons (the lights picture has no key to
    // choose, so its list and controls could never show), the Lighting page on the picture last
    // chosen there.
    auto* pictures = dynamic_cast<CTabLayoutUI*>(Find(kSettingTabs));
    // The picture is read before the base call changes the mode, so it is the one shown on the
    // Lighting page being left.
    if (pictures != nullptr && GetFunctionMode() == kLightingFunction) {
        m_lightingPicture = pictures->GetCurSel();
    }
    CQuenmarkUSBDevice::SetFunctionMode(n);
    if (CControlUI* hint = Find(L"device_tishi_info")) {
        hint->SetVisible(false);
    }
    // Other function pages leave the shown picture as it is.
    if (n == kKeysFunction) {
        SelectSettingPage(kKeysPicture);
    } else if (n == kLightingFunction) {
        SelectSettingPage(m_lightingPicture);
    }
}

void CQuenmarkMouseDevice::SetSelectedItem(int item) {
    // A button the key list does not hold (a profile without assignments) has nothing to edit.
    if (item < 0 || item >= static_cast<int>(m_keyLists.Shown().size())) {
        ClearSelectedItem();
        return;
    }
    CQuenmarkUSBDevice::SetSelectedItem(item);
    if (m_keySetPage == nullptr) {
        return;
    }
    // The key layout is shown, the last write result cleared and the chosen key's assignment
    // loaded from the shown list.
    m_keySetPage->ShowKeySetLayout(true);
    m_keySetPage->ClearWriteResult();
    m_keySetPage->SetAssignment(m_keyLists.Shown()[static_cast<std::size_t>(item)]);
}

void CQuenmarkMouseDevice::ClearSelectedItem() {
    CQuenmarkUSBDevice::ClearSelectedItem();
    if (m_keySetPage != nullptr) {
        // The base class clears the selection before the key set layout is hidden.
        m_keySetPage->ShowKeySetLayout(false);
    }
}

// ---- DPI stages ----

void CQuenmarkMouseDevice::UpdateStageLayout(int n, int on) {
    CControlUI* row = FindIndexed(L"DPI_layout_", n);
    auto* enable = dynamic_cast<COptionUI*>(FindIndexed(L"DPI_enable_check_", n));
    // Without the row or its enable check nothing is changed.
    if (row == nullptr || enable == nullptr) {
        return;
    }
    row->SetEnabled(on != 0);
    enable->Selected(on != 0, false);
    // All stage enable checks are gathered, so missing ones stay null and are skipped below.
    COptionUI* options[kMouseStages] = {};
    for (int i = 0; i < kMouseStages; ++i) {
        options[i] = dynamic_cast<COptionUI*>(FindIndexed(L"DPI_enable_check_", i));
    }
    if (on != 0) {
        // The current stage stays locked on: a later row switched on must not free it.
        const int current = m_profile.GetStageActive();
        // With a row on, every enable check is usable except the current stage's.
        for (int i = 0; i < kMouseStages; ++i) {
            if (options[i] != nullptr) {
                options[i]->SetEnabled(i != current);
            }
        }
        return;
    }
    // The last stage that is on cannot be switched off.
    COptionUI* last = nullptr;
    int selected = 0;
    for (COptionUI* o : options) {
        if (o != nullptr && o->IsSelected()) {
            ++selected;
            last = o;
        }
    }
    // Exactly one stage on means it is disabled; with none on, nothing changes.
    if (selected == 1) {
        last->SetEnabled(false);
    }
}

void CQuenmarkMouseDevice::UpdateStageSelection(int n) {
    // The profile takes the stage first; then only the n-th select check is ticked, and an n
    // outside the rows ticks none.
    m_profile.SetStageActive(n);
    for (int i = 0; i < kMouseStages; ++i) {
        if (auto* o = dynamic_cast<COptionUI*>(FindIndexed(L"DPI_select_check_", i))) {
            o->Selected(i == n, false);
        }
    }
}

void CQuenmarkMouseDevice::UpdateStageSliders(int n, int index) {
    auto* slider = dynamic_cast<CSliderUI*>(FindIndexed(L"DPI_slider_", n));
    auto* edit = dynamic_cast<CEditUI*>(FindIndexed(L"DPI_edit_", n));
    if (slider == nullptr || edit == nullptr) {
        return;
    }
    // The slider takes the step index and the edit shows DpiOf for that same index.
    slider->SetValue(index);
    // The current stage gets its own thumb image, its enable check locked and its select check
    // ticked.
    const bool current = n == m_profile.GetStageActive();
    const wchar_t* thumb = current ? kThumbCurrent : kThumbOther;
    slider->SetForeImage(kSliderFore);
    slider->SetThumbImage(thumb);
    slider->SetThumbHotImage(thumb);
    slider->SetThumbPushedImage(thumb);
    if (auto* enable = dynamic_cast<COptionUI*>(FindIndexed(L"DPI_enable_check_", n))) {
        enable->SetEnabled(!current);
    }
    if (auto* select = dynamic_cast<COptionUI*>(FindIndexed(L"DPI_select_check_", n))) {
        select->Selected(current, false);
    }
    edit->SetText(std::to_wstring(m_dpi.DpiOf(index)).c_str());
}

int CQuenmarkMouseDevice::GetStageDpiIndex(int n) {
    auto* edit = dynamic_cast<CEditUI*>(FindIndexed(L"DPI_edit_", n));
    if (edit == nullptr) {
        return 0;
    }
    const std::string text = edit->GetText().ToUtf8();
    int dpi = 0;
    // Only leading digits count: "1600dpi" reads 1600 and "abc" or an empty edit reads 0. Capping
    // at 1000000 keeps dpi * 10 + 9 within int.
    for (char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        dpi = std::min(dpi * 10 + (c - '0'), 1000000);
    }
    // The typed DPI is turned back into a step index for the profile.
    return m_dpi.IndexOf(dpi);
}

int CQuenmarkMouseDevice::GetStageSliderValue(int n) {
    auto* slider = dynamic_cast<CSliderUI*>(FindIndexed(L"DPI_slider_", n));
    return slider != nullptr ? slider->GetValue() : 0;
}

int CQuenmarkMouseDevice::IsStageEnabled(int n) {
    auto* o = dynamic_cast<COptionUI*>(FindIndexed(L"DPI_enable_check_", n));
    return o != nullptr && o->IsSelected() ? 1 : 0;
}

void CQuenmarkMouseDevice::SetStageColor(int n, DWORD argb) {
    if (CControlUI* c = FindIndexed(L"DPI_color_option_", n)) {
        // The alpha byte is always forced to opaque, whatever the caller passes.
        c->SetBkColor(argb | 0xFF000000);
    }
}

DWORD CQuenmarkMouseDevice::GetStageColor(int n) {
    CControlUI* c = FindIndexed(L"DPI_color_option_", n);
    // A missing colour option reads as 0.
    return c != nullptr ? c->GetBkColor() : 0;
}

// ---- settings ----

void CQuenmarkMouseDevice::SetPollingRateOption(int n) {
    if (n < 0 || n > 4) {
        // Only the five options 0 to 4 exist; any other value shows option 0.
        n = 0;
    }
    for (int i = 0; i < 5; ++i) {
        if (auto* o = dynamic_cast<COptionUI*>(FindIndexed(L"polling_rate_option_", i))) {
            o->Selected(i == n, false);
        }
    }
}

int CQuenmarkMouseDevice::GetPollingRateOption() {
    for (int i = 0; i < 5; ++i) {
        auto* o = dynamic_cast<COptionUI*>(FindIndexed(L"polling_rate_option_", i));
        if (o != nullptr && o->IsSelected()) {
            return i;
        }
    }
    // With no option ticked the rate reads as option 0.
    return 0;
}

void CQuenmarkMouseDevice::SetScrollControls(int byPage, int speed) {
    auto* page = dynamic_cast<COptionUI*>(Find(L"scrolls_page_check"));
    auto* slider = dynamic_cast<CSliderUI*>(Find(L"scroll_speed_slider"));
    // If either control is missing, neither is changed.
    if (page == nullptr || slider == nullptr) {
        return;
    }
    page->Selected(byPage != 0, false);
    slider->SetValue(speed);
}

void CQuenmarkMouseDevice::ShowPointerSettings() {
    // Shown without a notification: showing stores nothing. A slider shows a value beyond its
    // ends at the nearer end, and the profile keeps the value as it is until that slider moves.
    if (auto* o = dynamic_cast<COptionUI*>(Find(L"pointer_precision_check"))) {
        o->Selected(m_system.PointerPrecision != 0, false);
    }
    if (auto* s = dynamic_cast<CSliderUI*>(Find(L"pointer_speed_slider"))) {
        s->SetValue(m_system.MouseSpeed);
    }
    if (auto* o = dynamic_cast<COptionUI*>(Find(L"scrolls_page_check"))) {
        o->Selected(m_system.ScorllPage != 0, false);
    }
    if (auto* s = dynamic_cast<CSliderUI*>(Find(L"scroll_speed_slider"))) {
        s->SetValue(m_system.WheelScorlllinse);
    }
    if (auto* s = dynamic_cast<CSliderUI*>(Find(L"double_click_slider"))) {
        s->SetValue(m_system.DoubleClickTime);
    }
}

int CQuenmarkMouseDevice::IsPointerPrecisionOn() {
    auto* o = dynamic_cast<COptionUI*>(Find(L"pointer_precision_check"));
    return o != nullptr && o->IsSelected() ? 1 : 0;
}

int CQuenmarkMouseDevice::GetPointerSpeed() {
    auto* s = dynamic_cast<CSliderUI*>(Find(L"pointer_speed_slider"));
    return s != nullptr ? s->GetValue() : 0;
}

int CQuenmarkMouseDevice::GetScrollSpeed() {
    auto* s = dynamic_cast<CSliderUI*>(Find(L"scroll_speed_slider"));
    return s != nullptr ? s->GetValue() : 0;
}

int CQuenmarkMouseDevice::IsScrollByPage() {
    auto* o = dynamic_cast<COptionUI*>(Find(L"scrolls_page_check"));
    return o != nullptr && o->IsSelected() ? 1 : 0;
}

int CQuenmarkMouseDevice::GetDoubleClickSpeed() {
    auto* s = dynamic_cast<CSliderUI*>(Find(L"double_click_slider"));
    return s != nullptr ? s->GetValue() : 0;
}

int CQuenmarkMouseDevice::GetDoubleClickMax() {
    auto* s = dynamic_cast<CSliderUI*>(Find(L"double_click_slider"));
    return s != nullptr ? s->GetMaxValue() : 0;
}

void CQuenmarkMouseDevice::SelectSettingPage(int n) {
    auto* tabs = dynamic_cast<CTabLayoutUI*>(Find(kSettingTabs));
    if (tabs == nullptr) {
        return;
    }
    // An index outside the tabs falls back to picture 0.
    if (n < 0 || n >= tabs->GetCount()) {
        n = 0;
    }
    tabs->SelectItem(n);
    // The frames paint the picture that shows: the lights picture gets the LED colours at once.
    if (CControlUI* shown = tabs->GetItemAt(n);
        shown != nullptr && CDuiString(shown->GetClass()) == L"SelectPanel") {
        m_selectPanel = shown;
        // The frames resume only when a device option control is attached.
        if (m_deviceOption != nullptr) {
            m_deviceOption->ResumeFrames();
        }
    }
    auto* options = dynamic_cast<CContainerUI*>(Find(kSettingOptions));
    if (options == nullptr) {
        return;
    }
    // The option named with the page index, such as mouse_device_seting_option_1, is ticked,
    // compared without case; every other OptionUI is unticked.
    const CDuiString wanted = Indexed(kSettingOptionPrefix, n).c_str();
    for (int i = 0; i < options->GetCount(); ++i) {
        auto* o = dynamic_cast<COptionUI*>(options->GetItemAt(i));
        if (o != nullptr && CDuiString(o->GetClass()) == L"OptionUI") {
            o->Selected(o->GetName().CompareNoCase(wanted) == 0, false);
        }
    }
}

void CQuenmarkMouseDevice::UpdateLightSetButtons() {
    // Nothing is built without a logo button.
    if (m_logoButton == nullptr) {
        return;
    }
    // The title in the window's language, as the logo's name on the picture.
    m_logoButton->SetUserToolTitle(ResolveText(L"ms_pic_logo"));
    CDuiString text = ResolveText(L"Light_Set");
    text += L"\n";
    text += ResolveText(L"Overall_Light_Set");
    const int mode = m_lightInfo.SelectItem;
    // Built-in modes below kMouseUserModeFirst have their names resolved as text keys; user modes
    // show their stored names. A mode past either list adds only the two headings.
    if (mode < kMouseUserModeFirst) {
        if (mode < static_cast<int>(m_defaultLightNames.size())) {
            text += ResolveText(m_defaultLightNames[static_cast<std::size_t>(mode)]);
        }
    } else if (mode - kMouseUserModeFirst < static_cast<int>(m_userLightNames.size())) {
        text += m_userLightNames[static_cast<std::size_t>(mode - kMouseUserModeFirst)];
    }
    m_logoButton->SetUserToolText(text);
}

// ---- labels ----

CDuiString CQuenmarkMouseDevice::ResolveText(LPCTSTR key) {
    // Sets the key as the label's text and returns what the label reports back; with no label the
    // key itself comes back. The label's own text is overwritten each time.
    CControlUI* probe = m_labelProbe != nullptr ? m_labelProbe : Find(L"text_test");
    if (probe == nullptr) {
        return CDuiString(key);
    }
    probe->SetText(key);
    return probe->GetText();
}

CDuiString CQuenmarkMouseDevice::KeyAssignmentText(const KeyAssignment& a) {
    using namespace pages;
    auto resolved = [this](const wchar_t* key) {
        return key != nullptr ? ResolveText(key) : CDuiString();
    };
    switch (a.Type) {
        case kKeyTypeMouseButton:
            // The first row whose Value1 matches wins; with no match the text is empty.
            for (const KeyFunctionRow& r : g_MouseKeyFunctionTable) {
                if (r.Value1 == a.Value1) {
                    return ResolveText(r.NameKey);
                }
            }
            return CDuiString();
        case kKeyTypeMouseSwing:
            // The high bit of Value2 picks right over left, and below, down over up.
            return ResolveText((a.Value2 & 0x80) != 0 ? L"mouse_key_right_Swing"
                                                      : L"mouse_key_left_Swing");
        case kKeyTypeMouseWheel:
            return ResolveText((a.Value2 & 0x80) != 0 ? L"mouse_key_down_Swing"
                                                      : L"mouse_key_up_Swing");
        case kKeyTypeMouseDpi:
            for (const KeyFunctionRow& r : g_MouseDpiFunctionTable) {
                if (r.Value1 == a.Value1) {
                    return ResolveText(r.NameKey);
                }
            }
            return CDuiString();
        case kKeyTypeMouseFire:
            return ResolveText(L"mouse_key_fire_key");
        case 0x16:
            return ResolveText(L"mouse_key_DPI_shift");
        case 0x23:
            return a.Value1 == 0 && a.Value2 == 0 ? ResolveText(L"show_window") : CDuiString();
        case 0x22:
            // The shortcut name is indexed by Value2, and only when Value1 is 0 and Value2 is
            // inside the table.
            if (a.Value1 == 0 && a.Value2 < std::size(kShortcutFunctions)) {
                return ResolveText(kShortcutFunctions[a.Value2]);
            }
            return CDuiString();
        case kKeyTypeMedia:
            return resolved(FindRowName(g_MediaKeyTable, a.Type, a.Value1, a.Value2));
        case kKeyTypeSystem:
            return resolved(FindRowName(g_SystemKeyTable, a.Type, a.Value1, a.Value2));
        case 0x70:
        case 0x71:
            // Both macro types name the macro at index Value1 in m_macroNames.
            if (a.Value1 < m_macroNames.size()) {
                return m_macroNames[a.Value1];
            }
            return CDuiString();
        case kKeyTypeRecoil:
            return a.Value1 < std::size(g_GunNameTable) ? ResolveText(g_GunNameTable[a.Value1])
                                                        : CDuiString();
        case kKeyTypeExtra:
            if (a.Value1 == 0x02) {
                return ResolveText(L"mouse_key_smart_key");
            }
            if (a.Value1 == 0x00) {
                return ResolveText(L"close_text");
            }
            // Here the record must match the kind as well as both values.
            for (int i = 0; i < KeyCodeTableCount; ++i) {
                const KeyCodeRecord& r = KeyCodeTable[i];
                if (r.Kind == a.Type && r.Value1 == a.Value1 && r.Value2 == a.Value2) {
                    return ResolveText(KeyNameTable[i]);
                }
            }
            return CDuiString();
        // These types get empty text, so RefreshKeyLabels builds no row for them and leaves their
        // button text unchanged.
        case 0x15:
        case 0x21:
        case 0x50:
        case 0x60:
        case 0xB0:
        case 0xC0:
            return CDuiString();
        case 0x00:
        case kKeyTypeKeyboard: {
            // Keyboard codes match on the two values alone; a table record wins before the 0/0
            // check, and codes with no record are spelled out as a combination.
            for (int i = 0; i < KeyCodeTableCount; ++i) {
                const KeyCodeRecord& r = KeyCodeTable[i];
                if (r.Value1 == a.Value1 && r.Value2 == a.Value2) {
                    return ResolveText(KeyNameTable[i]);
                }
            }
            if (a.Value1 == 0 && a.Value2 == 0) {
                return ResolveText(L"close_text");
            }
            return KeyComboText(a, [this](const wchar_t* key) { return ResolveText(key); });
        }
        default:
            // Any type not handled above shows the close text.
            return ResolveText(L"close_text");
    }
}

void CQuenmarkMouseDevice::BuildKeyInfoList(int keyIndex, const CDuiString& text, CListUI* list) {
    pages::CDeviceKeyButtonUI* button = GetKeyButton(keyIndex);
    if (button == nullptr) {
        return;
    }
    const CDuiString title =
        keyIndex < MouseDefaultKeyCount ? ResolveText(kMouseKeyNames[keyIndex]) : CDuiString();
    button->SetUserToolTitle(title);
    button->SetUserToolText(pages::KeyTipText(text));
    if (list == nullptr) {
        return;
    }
    // Hidden, disabled placeholder rows are added until the list reaches keyIndex, so row i always
    // belongs to key i even when keys before it were skipped.
    while (list->GetCount() <= keyIndex) {
        auto* row = new CListContainerElementUI;
        row->SetFixedHeight(25);
        auto* name = new CLabelUI;
        name->SetFixedWidth(200);
        name->SetTextColor(0xFFFFFFFF);
        auto* function = new CLabelUI;
        function->SetFixedWidth(180);
        function->SetTextColor(0xFF0099FF);
        function->SetTextStyle(function->GetTextStyle() | DT_END_ELLIPSIS);
        row->Add(name);
        row->Add(function);
        row->SetVisible(false);
        row->SetEnabled(false);
        list->Add(row);
    }
    auto* row = dynamic_cast<CContainerUI*>(list->GetItemAt(keyIndex));
    // A row that is not a container with its two labels is left as it is.
    if (row == nullptr || row->GetCount() < 2) {
        return;
    }
    row->GetItemAt(0)->SetText(title);
    row->GetItemAt(1)->SetText(text);
    const auto k = static_cast<std::size_t>(keyIndex);
    // Visibility comes from what binding recorded for the key, falling back to the button's own
    // visibility.
    row->SetVisible(k < m_keyShown.size() ? m_keyShown[k] : button->IsVisible());
}

void CQuenmarkMouseDevice::RefreshKeyLabels() {
    // Every key asks for several texts and its list row: the page is searched for the label and
    // the list once, not per key.
    m_labelProbe = Find(L"text_test");
    auto* list = dynamic_cast<CListUI*>(Find(kKeyList));
    if (list != nullptr) {
        // The list is rebuilt from empty on every refresh.
        list->RemoveAll();
    }
    const std::vector<KeyAssignmentEntry> keys = m_keyLists.Shown();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const CDuiString text = KeyAssignmentText(keys[i].Current);
        if (!text.IsEmpty()) {
            BuildKeyInfoList(static_cast<int>(i), text, list);
            // A button that no longer does its own job names its new one on the picture.
            if (pages::CDeviceKeyButtonUI* button = GetKeyButton(static_cast<int>(i))) {
                const bool own = keys[i].Current.SameAssignment(keys[i].Default);
                // A key still doing its default job shows no function text.
                button->SetFunctionText(own ? CDuiString() : text);
            }
        }
    }
    UpdateLightSetButtons();
    // The cached label is dropped, so later ResolveText calls search the page again.
    m_labelProbe = nullptr;
    if (list != nullptr) {
        // The rebuilt list is shown and laid out again.
        list->SetVisible(true);
        list->NeedUpdate();
    }
}

}  // namespace devices
