// The keyboard's page side: binding the page's sub-pages and layout pictures, the refresh of the
// pages from the device state, the system page's setters and getters, and the key labels.
#include <algorithm>
#include <span>

#include "devices/KeyComboText.h"
#include "devices/QuenmarkKeyboardDevice.h"
#include "link/JsonFileUtil.h"
#include "macro/MacroControlLeftUI.h"
#include "macro/MacroControlUI.h"
#include "pages/DevicePictureUI.h"
#include "pages/DeviceProfileUI.h"
#include "pages/KeyFunctionTables.h"
#include "pages/KeyLegendFit.h"
#include "pages/KeySetControlUI.h"
#include "pages/LightControlUI.h"
#include "pages/PageDefs.h"
#include "platform/core/Paths.h"
#include "tables/DeviceKeyTables.h"
#include "tables/KeyTables.h"

namespace devices {

using namespace DuiLib;

namespace {

// The tab layout whose pages are the layout pictures. ShowKeyLayout selects its page n by index
// and then looks up the picture by name on its own.
constexpr const wchar_t* kLayoutTabs = L"keyboard_device_key_layout";
// Layout picture n is named this prefix followed by n, for example "keyboard_device_key_light_2".
// InitDeviceControls binds picture 0 by its full name.
constexpr const wchar_t* kLayoutPagePrefix = L"keyboard_device_key_light_";

struct Rgb3 {
    BYTE r, g, b;
};
// Indexed by PreviewPresetColor's n, which must be below 10. Each entry gives the red, green and
// blue bytes copied into a preview LightInfo.
constexpr Rgb3 kPresetColours[10] = {{255, 0, 0},   {255, 96, 0}, {255, 255, 0}, {0, 255, 0},
                                     {0, 255, 255}, {0, 0, 255},  {128, 0, 255}, {180, 180, 180},
                                     {0, 0, 0},     {0, 0, 160}};

// Matches the two names exactly. Any other model, including the wired one, is not this layout.
bool IsT59Layout(const CDuiString& model) {
    return model == L"keyboard_T410_T59_us" || model == L"keyboard_T410_T59_jk";
}

// The compact models, wireless and wired, whose keys have second functions.
bool HasDualFunctions(const CDuiString& model) {
    // The wired US model is the one addition to the two layouts above. Only these three models
    // show the dual-function tab and picture.
    return IsT59Layout(model) || model == L"keyboard_T410_T59_wired_us";
}

// An out-of-range value falls back to 0, not to the nearest end. So 5 becomes 0, -1 becomes 0, and
// 3 stays 3. The repeat-delay and polling-rate groups each have four options, 0 to 3.
int ClampIndex(int n) {
    return n < 0 || n > 3 ? 0 : n;
}

// The row index comes from FindKeyFunctionRow. A negative index means no row matched, and the null
// returned here becomes an empty text in KeyAssignmentText.
const wchar_t* FindRowName(std::span<const pages::KeyFunctionRow> table, BYTE type, BYTE v1,
                           BYTE v2) {
    const int row = pages::FindKeyFunctionRow(table, type, v1, v2);
    return row < 0 ? nullptr : table[static_cast<std::size_t>(row)].NameKey;
}

// The name of the first row of table whose value 1 is v1 (the tables' rows differ in it).
const wchar_t* FindRowByValue1(std::span<const pages::KeyFunctionRow> table, BYTE v1) {
    // The first matching row wins, so a later row with the same value 1 is never named.
    for (const pages::KeyFunctionRow& row : table) {
        if (row.Value1 == v1) {
            return row.NameKey;
        }
    }
    return nullptr;
}

// The mouse functions a key can also be given, matched by type and value 1 (any value of the
// resolution shift).
struct MouseFunctionName {
    BYTE type, value1;
    const wchar_t* name;
};
// The order matters for type 0xA0: value 1 of 2 and value 1 of 0 give different names. Type 0x16
// matches whatever its value 1 is.
constexpr MouseFunctionName kMouseFunctions[] = {{0x16, 0x00, L"mouse_key_DPI_shift"},
                                                 {0xA0, 0x02, L"mouse_key_smart_key"},
                                                 {0xA0, 0x00, L"close_text"}};

const wchar_t* FindMouseFunction(BYTE type, BYTE v1) {
    for (const MouseFunctionName& f : kMouseFunctions) {
        // Worked example. Type 0x16 with value 1 of 5 hits the first entry. Type 0xA0 with value 1
        // of 1 hits no entry, and null is returned.
        if (f.type == type && (type == 0x16 || f.value1 == v1)) {
            return f.name;
        }
    }
    return nullptr;
}

// Editing functions of their own type, by value 2 (open, new, undo, save, copy, cut, paste,
// find, select all).
constexpr const wchar_t* kShortcutFunctions[] = {
    L"custem_open", L"custem_new",   L"custem_undo", L"custem_save",      L"custem_copy",
    L"custem_cut",  L"custem_paste", L"custem_find", L"custem_select_all"};

}  // namespace

// The search stays inside this control's subtree. With no paint manager, every setter and getter
// below finds nothing and does nothing, and the getters read 0.
CControlUI* CQuenmarkKeyboardDevice::Find(LPCTSTR name) {
    CPaintManagerUI* pm = GetManager();
    return pm != nullptr ? pm->FindSubControlByName(this, name) : nullptr;
}

void CQuenmarkKeyboardDevice::SetOption(LPCTSTR name, bool on) {
    // The dynamic_cast skips a control of another class that has this name. In DuiLib, the false
    // argument asks for no selection event, so showing a state stores nothing.
    if (auto* option = dynamic_cast<COptionUI*>(Find(name))) {
        option->Selected(on, false);
    }
}

int CQuenmarkKeyboardDevice::IsOptionSelected(LPCTSTR name) {
    auto* option = dynamic_cast<COptionUI*>(Find(name));
    // A missing option reads as not selected (0).
    return option != nullptr && option->IsSelected() ? 1 : 0;
}

void CQuenmarkKeyboardDevice::SetDualFunctionOption(int n, bool on) {
    // Only options DualFunction_0 to DualFunction_3 exist. Any other n is ignored.
    if (n >= 0 && n < 4) {
        SetOption((L"DualFunction_" + std::to_wstring(n)).c_str(), on);
    }
}

int CQuenmarkKeyboardDevice::IsDualFunctionSelected(int n) {
    if (n < 0 || n > 3) {
        return 0;
    }
    return IsOptionSelected((L"DualFunction_" + std::to_wstring(n)).c_str());
}

// ---- binding ----

int CQuenmarkKeyboardDevice::InitDeviceControls() {
    // Without page markup, the base class's controls are used and nothing below is bound.
    if (m_pageXml.IsEmpty()) {
        return CQuenmarkUSBDevice::InitDeviceControls();
    }
    if (CPaintManagerUI* pm = GetManager()) {
        // Registers this control with the paint manager so that the page's control events reach
        // it.
        pm->AddNotifier(this);
    }
    // The first layout picture is bound right away. It becomes the select panel only if none was
    // set before.
    auto* picture = dynamic_cast<CContainerUI*>(Find(L"keyboard_device_key_light_0"));
    if (picture != nullptr) {
        BindPictureButtons(picture);
        if (m_selectPanel == nullptr) {
            m_selectPanel = picture;
        }
    }
    // With neither a picture nor an earlier select panel, the base binding is used instead.
    if (m_selectPanel == nullptr) {
        return CQuenmarkUSBDevice::InitDeviceControls();
    }
    if (auto* profile = dynamic_cast<pages::CDeviceProfileUI*>(Find(L"DeviceProfileItem"))) {
        m_profilePage = profile;
        profile->SetDeviceKind(m_type);
        profile->SetProfilePaths(GetUserDataDir(), GetDefaultDataFile());
        profile->LoadProfiles();
        // Only the models with second functions have that page, and so its tab.
        if (CControlUI* dual = pages::FindInSubtree(profile, L"dual_function_Op_tab")) {
            dual->SetVisible(HasDualFunctions(m_modelName));
        }
        profile->SelectOpTab(1);
        // The profile the page selected names this device's profile. An empty id leaves the
        // current name.
        const CDuiString id = profile->GetSelectedProfileId();
        if (!id.IsEmpty()) {
            SetProfileName(id);
        }
    }
    if (auto* light = dynamic_cast<pages::CLightControlUI*>(Find(L"LightControlItem"))) {
        m_lightPage = light;
        light->SetDeviceKind(m_type);
        LoadConfigFiles();
        // The mode list is filled after LoadConfigFiles runs. The speed range comes from the block
        // traits.
        light->SetModeList(m_defaultLightNames, m_defaultLightVisible, kMaxBrightness,
                           Traits().speedMax);
    }
    // The macro pages list this model's macros, the files the key table's macro keys name.
    if (auto* macros = dynamic_cast<macro::CMacroControlUI*>(Find(L"MacroControlItem"))) {
        m_macroPage = macros;
        // The editor and the side panel both read their macros from the device's user data folder.
        macros->SetMacroDir(GetUserDataDir());
        macros->LoadMacroList();
    }
    if (auto* left = dynamic_cast<macro::CMacroControlLeftUI*>(Find(L"MacroControlLeftItem"))) {
        m_macroLeftPage = left;
        left->SetMacroDir(GetUserDataDir());
        left->LoadMacroList();
    }
    // The side panel is the keyboard's list of macros: the editor beside it shows the selected
    // macro's actions, and its own list would show the same macros a second time.
    if (m_macroLeftPage != nullptr && m_macroPage != nullptr) {
        if (CControlUI* own = pages::FindInSubtree(m_macroPage, L"macro_name_tab")) {
            own->SetVisible(false);
        }
    }
    if (auto* keys = dynamic_cast<pages::CKeySetControlUI*>(Find(L"KeySetControlItem"))) {
        m_keySetPage = keys;
        // The key page lays out its controls for this model, then starts with no key set shown and
        // the "choose a key" hint visible.
        keys->InitControls(m_modelName.GetData());
        keys->SetDeviceMode(m_type);
        keys->ShowKeySetLayout(false);
        keys->ShowKeyInputLayout(true);
        keys->SetKeyIndex(SelectedItem());
        // Without a macro editor, the combo falls back to the device's own macro name list.
        keys->FillMacroCombo(m_macroPage != nullptr ? m_macroPage->GetMacroNames() : m_macroNames);
    }
    // 1 means this page was bound here rather than by the base class.
    return 1;
}

void CQuenmarkKeyboardDevice::ReloadMacroLists() {
    if (m_macroPage != nullptr) {
        m_macroPage->LoadMacroList();
    }
    if (m_macroLeftPage != nullptr) {
        m_macroLeftPage->LoadMacroList();
    }
    // Unlike InitDeviceControls, this refills the combo only when the editor exists. Without it,
    // the combo keeps its old names.
    if (m_keySetPage != nullptr && m_macroPage != nullptr) {
        m_keySetPage->FillMacroCombo(m_macroPage->GetMacroNames());
    }
}

void CQuenmarkKeyboardDevice::BindPictureButtons(CContainerUI* page) {
    // Only the page's direct children are scanned. Buttons nested in inner containers are not
    // bound.
    for (int i = 0; i < page->GetCount(); ++i) {
        CControlUI* child = page->GetItemAt(i);
        // The class name is checked first so that the static_cast below only ever sees key
        // buttons.
        if (child == nullptr || CDuiString(child->GetClass()) != L"DeviceKeyButton") {
            continue;
        }
        auto* button = static_cast<pages::CDeviceKeyButtonUI*>(child);
        // The picture bound again (another layout, a new language) keeps the light it shows:
        // the frames that would paint it come only while the window is active, and a settings
        // window open over it keeps it inactive. A key bound again keeps its colour, a key
        // taking an LED over from another layout's key takes that key's colour, and only an LED
        // bound for the first time shows white until its first frame.
        auto bindLight = [&](int n) {
            // An LED index outside the light button table is ignored.
            if (n < 0 || n >= static_cast<int>(m_lightButtons.size())) {
                return;
            }
            pages::CDeviceKeyButtonUI*& bound = m_lightButtons[static_cast<std::size_t>(n)];
            // Binding the same button again changes nothing, so it keeps its current colour.
            if (bound == button) {
                return;
            }
            if (bound != nullptr) {
                // The new button takes over the colour, level and on state of the button that held
                // this LED before.
                button->SetLightColor(bound->GetLightColor(), bound->GetLightLevel(),
                                      bound->IsLightOn());
            } else {
                // An LED bound for the first time shows white at full level.
                button->SetLightColor(0xFFFFFF, 255, true);
            }
            // The slot now points at this button, so frames and later bindings use it.
            bound = button;
        };
        CDuiString prefix;
        int n = 0;
        // A name split into a prefix and an index puts the button in the key slot ("key_") or an
        // LED slot ("light_").
        if (SplitIndexedName(child->GetName(), prefix, n)) {
            if (prefix.CompareNoCase(L"key_") == 0) {
                // Key indexes outside the key button table are ignored.
                if (n >= 0 && n < static_cast<int>(m_keyButtons.size())) {
                    m_keyButtons[static_cast<std::size_t>(n)] = button;
                }
            } else if (prefix.CompareNoCase(L"light_") == 0) {
                bindLight(n);
            }
        }
        // Both outputs are reset so that a failed second split cannot reuse the name's prefix and
        // index.
        prefix.Empty();
        n = 0;
        // The user data can name an LED too. One button can therefore hold a key slot through its
        // name and an LED through its user data.
        if (SplitIndexedName(child->GetUserData(), prefix, n) &&
            prefix.CompareNoCase(L"light_") == 0) {
            bindLight(n);
        }
    }
}

void CQuenmarkKeyboardDevice::ShowKeyLayout(int n) {
    // The tab is switched even when the named picture is missing below.
    if (auto* tabs = dynamic_cast<CTabLayoutUI*>(Find(kLayoutTabs))) {
        tabs->SelectItem(n);
    }
    auto* page = dynamic_cast<CContainerUI*>(
        Find((std::wstring(kLayoutPagePrefix) + std::to_wstring(n)).c_str()));
    // If the picture is missing, the shown layout, the select panel and the bindings all stay as
    // they were.
    if (page == nullptr) {
        return;
    }
    m_shownLayout = n;
    if (GetManager() != nullptr) {
        // The wheel button on the page is enabled on every show. SetFunctionMode may have disabled
        // it.
        if (CControlUI* wheel = GetManager()->FindSubControlByName(page, L"idler_wheel")) {
            wheel->SetEnabled(true);
        }
    }
    m_selectPanel = page;
    BindPictureButtons(page);
    // The chosen-key mark is applied after binding so that it lands on the new page's buttons.
    MarkChosenKey();
    // In function mode 2, the page's sixth child (index 5) is disabled, but only if the page has
    // that many children.
    if (GetFunctionMode() == 2 && page->GetCount() > 5) {
        page->GetItemAt(5)->SetEnabled(false);
    }
}

void CQuenmarkKeyboardDevice::SelectKeyLayout() {
    int base = -1;
    // Product ids come in pairs that share a layout. Any other id returns early and keeps the
    // shown layout.
    switch (m_interface.ProductId) {
        case 0xBA:
        case 0xBB:
            base = 0;
            break;
        case 0xBC:
        case 0xBD:
            base = 1;
            break;
        case 0xBE:
        case 0xBF:
            base = 2;
            break;
        default:
            return;
    }
    // A nonzero variant picks layouts 0 to 2, and variant 0 picks layouts 3 to 5. For example,
    // 0xBC with variant 0 shows layout 4.
    ShowKeyLayout(m_layoutVariant != 0 ? base : base + 3);
}

// ---- refresh and the system page ----

void CQuenmarkKeyboardDevice::RefreshDeviceUI() {
    // Config files and key labels come first, then the light page, then each system-page control
    // from the stored settings.
    LoadConfigFiles();
    RefreshKeyLabels();
    if (m_lightPage != nullptr) {
        m_lightPage->SetLightInfo(m_lightInfo);
        m_lightPage->SetAudioLightInfo(m_audioLight);
    }
    SetWinLockFlagOption(m_system.WinFlag != 0);
    SetWFlagOption(m_system.WFlag != 0);
    SetKey6FlagOption(m_system.Key6Flag != 0);
    SetDualFunctionOption(0, m_dual.Key1ToF1 != 0);
    SetDualFunctionOption(1, m_dual.KeyYToPrint != 0);
    SetDualFunctionOption(2, m_dual.KeyWToLeft != 0);
    SetDualFunctionOption(3, m_dual.AltRToLeft != 0);
    // The picture number is the mask the main window builds through SetDualFunctionMaskBit, not
    // the four flags above.
    ShowDualFunctionPicture(m_dualFunctionMask);
    SetRepeatRate(m_system.Repeat);
    SetRepeatDelayCheck(m_system.RepeatDelay);
    ClearRepeatInput();
    ShowRepeatInputText();
    // The options run in the reverse order of the stored rate. Rate 0 selects option 3 and rate 1
    // selects option 2. A rate above 3 gives a negative index, which ClampIndex turns into option
    // 0.
    SetPollingRateOption(3 - static_cast<int>(m_system.PollingRate));
    // The key page shows the chosen key as the key list now holds it; a list without that key
    // (a profile without assignments) leaves no key chosen.
    if (SelectedItem() >= 0) {
        if (SelectedItem() < static_cast<int>(m_keyLists.Shown().size())) {
            // Selecting the same index again reloads the key page with the entry as the list now
            // holds it.
            SetSelectedItem(SelectedItem());
        } else {
            ClearSelectedItem();
        }
    }
}

void CQuenmarkKeyboardDevice::ShowDualFunctionPicture(BYTE n) {
    // Models without second functions have no such picture, and the view keeps its image.
    if (!HasDualFunctions(m_modelName)) {
        return;
    }
    if (CControlUI* view = Find(L"Dualfunction_View")) {
        // The pictures ship with the skin, one folder per model, named by the four flags' bits.
        const std::filesystem::path path = core::InstallDir() / "skin" / "common" /
                                           "DualFunctionPictrue" / core::ToPath(m_modelName) /
                                           (std::to_string(n) + ".png");
        // For mask 5 on a dual-function model, the file is 5.png in that model's folder.
        view->SetBkImage(core::FromPath(path));
    }
}

void CQuenmarkKeyboardDevice::SetRepeatRate(int n) {
    // Set without a notification: showing the rate stores nothing.
    if (auto* slider = dynamic_cast<CProgressUI*>(Find(L"repeat_rate_slider"))) {
        // An n outside the slider's range is left to the slider itself.
        slider->SetValue(n);
    }
}

void CQuenmarkKeyboardDevice::SetRepeatDelayCheck(int n) {
    n = ClampIndex(n);
    for (int i = 0; i < 4; ++i) {
        // Exactly one of the four options is selected. A missing option is skipped.
        SetOption((L"repeat_delay_check_" + std::to_wstring(i)).c_str(), i == n);
    }
    ShowRepeatDelayTime(n);
}

void CQuenmarkKeyboardDevice::ShowRepeatDelayTime(int n) {
    n = ClampIndex(n);
    if (CControlUI* label = Find(L"repeat_delay_time_label1")) {
        CDuiString text = ResolveText(L"Repeat_Delay_Time");
        // The delay is (n + 1) × 250 ms: option 0 shows 250ms and option 3 shows 1000ms.
        text += std::to_wstring(n * 250 + 250).c_str();
        text += L"ms";
        label->SetText(text);
    }
}

void CQuenmarkKeyboardDevice::ClearRepeatInput() {
    if (CControlUI* edit = Find(L"repeat_input_richedit")) {
        edit->SetText(L"");
    }
}

void CQuenmarkKeyboardDevice::ShowRepeatInputText() {
    if (auto* edit = dynamic_cast<CEditUI*>(Find(L"repeat_input_richedit"))) {
        // The tip text is resolved through the text label, so it follows the current language.
        edit->SetTipValue(ResolveText(L"Repeat_input_text"));
    }
}

void CQuenmarkKeyboardDevice::SetPollingRateOption(int n) {
    n = ClampIndex(n);
    for (int i = 0; i < 4; ++i) {
        SetOption((L"polling_rate_option_" + std::to_wstring(i)).c_str(), i == n);
    }
}

void CQuenmarkKeyboardDevice::PreviewPresetColor(BYTE n) {
    // There are three guards: a preset index of 10 or more, block byte 1 other than 19 or 20, and
    // no lighting page.
    if (n >= 10 || (m_blockCopy[1] != 19 && m_blockCopy[1] != 20) || m_lightPage == nullptr) {
        return;
    }
    // A copy is changed, so m_lightInfo and the profile keep their colour. Only the lighting page
    // shows the preset.
    LightInfo preview = m_lightInfo;
    preview.Red = kPresetColours[n].r;
    preview.Green = kPresetColours[n].g;
    preview.Blue = kPresetColours[n].b;
    m_lightPage->SetLightInfo(preview);
}

void CQuenmarkKeyboardDevice::SetKeySetMode(BYTE mode) {
    if (m_keySetPage != nullptr) {
        // Only the key page's wheel section depends on the mode, and only whether it is nonzero.
        m_keySetPage->ShowWheelFunction(mode != 0);
    }
}

int CQuenmarkKeyboardDevice::GetRepeatRate() {
    // The slider's value is what the main window stores as the profile's repeat rate.
    if (auto* slider = dynamic_cast<CProgressUI*>(Find(L"repeat_rate_slider"))) {
        // Without the slider, GetRepeatRate returns 0, which is then stored as the rate.
        return slider->GetValue();
    }
    return 0;
}

void CQuenmarkKeyboardDevice::SetFunctionMode(int n) {
    // The base class stores the mode first, and then the wheel key follows it.
    CQuenmarkUSBDevice::SetFunctionMode(n);
    pages::CDeviceKeyButtonUI* wheelKey = GetKeyButton(110);
    // Mode 1 enables key button 110 and mode 2 disables it. Any other mode leaves the button as it
    // is.
    if (n == 1 && wheelKey != nullptr) {
        wheelKey->SetEnabled(true);
    } else if (n == 2) {
        if (wheelKey != nullptr) {
            wheelKey->SetEnabled(false);
        }
        if (m_keySetPage != nullptr) {
            // Mode 2 also hides the key page's wheel section, even when button 110 is missing.
            m_keySetPage->ShowWheelFunction(false);
        }
    }
}

void CQuenmarkKeyboardDevice::SetSelectedItem(int item) {
    // The check is against the shown list, which holds pending edits. A rejected index keeps the
    // earlier selection.
    if (item < 0 || item >= static_cast<int>(m_keyLists.Shown().size())) {
        return;
    }
    // The base class records the selection before the key page loads the entry.
    CQuenmarkUSBDevice::SetSelectedItem(item);
    if (m_keySetPage != nullptr) {
        m_keySetPage->ShowWheelFunction(false);
        m_keySetPage->ShowKeySetLayout(true);
        // A key is chosen: the hint that asks for one has done its work.
        m_keySetPage->ShowKeyInputLayout(false);
        // A previous write's result is cleared so it does not appear against the newly chosen key.
        m_keySetPage->ClearWriteResult();
        // The page edits the shown entry, including any pending edit, not the written one.
        m_keySetPage->SetAssignment(m_keyLists.Shown()[static_cast<std::size_t>(item)]);
    }
}

void CQuenmarkKeyboardDevice::ClearSelectedItem() {
    // The hint that asks for a key returns, and the key set and wheel sections hide.
    CQuenmarkUSBDevice::ClearSelectedItem();
    if (m_keySetPage != nullptr) {
        m_keySetPage->ShowWheelFunction(false);
        m_keySetPage->ShowKeySetLayout(false);
        m_keySetPage->ShowKeyInputLayout(true);
    }
}

// ---- labels ----

CDuiString CQuenmarkKeyboardDevice::ResolveText(LPCTSTR key) {
    // During RefreshKeyLabels the label found once is reused. At other times every call searches
    // the page again.
    CControlUI* probe = m_labelProbe != nullptr ? m_labelProbe : Find(L"text_test");
    if (probe == nullptr) {
        // Without the label, the key itself is the text. Label matches and tips then compare
        // against raw keys.
        return CDuiString(key);
    }
    // Resolving a key overwrites the label's text. The label's text afterwards is the resolved
    // string returned below.
    probe->SetText(key);
    return probe->GetText();
}

CDuiString CQuenmarkKeyboardDevice::KeyAssignmentText(const KeyAssignment& a) {
    using namespace pages;
    // A lookup that found no name gives an empty text, and RefreshKeyLabels then leaves that key's
    // label unchanged.
    auto resolved = [this](const wchar_t* key) {
        return key != nullptr ? ResolveText(key) : CDuiString();
    };
    switch (a.Type) {
        case kKeyTypeMouseButton:
            return resolved(FindRowByValue1(g_MouseKeyFunctionTable, a.Value1));
        case kKeyTypeMouseSwing:
            // Bit 7 of value 2 picks the direction. For example, 0x81 is right and 0x01 is left.
            return ResolveText((a.Value2 & 0x80) != 0 ? L"mouse_key_right_Swing"
                                                      : L"mouse_key_left_Swing");
        case kKeyTypeMouseWheel:
            return ResolveText((a.Value2 & 0x80) != 0 ? L"mouse_key_down_Swing"
                                                      : L"mouse_key_up_Swing");
        case kKeyTypeMouseDpi:
            return resolved(FindRowByValue1(g_MouseDpiFunctionTable, a.Value1));
        case kKeyTypeMouseFire:
            return ResolveText(L"mouse_key_fire_key");
        case 0x16:
            // For type 0x16 this always names the resolution shift, because that entry ignores
            // value 1.
            return resolved(FindMouseFunction(a.Type, a.Value1));
        case 0x23:
            return a.Value1 == 0 && a.Value2 == 0 ? ResolveText(L"show_window") : CDuiString();
        case 0x22:
            // Value 2 indexes the nine editing functions, so 4 gives custem_copy. Any nonzero
            // value 1, or a value 2 of 9 or more, shows nothing.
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
            // Value 1 indexes the device's macro names, and the name is shown as it is, without
            // resolving. An index past the list shows nothing.
            if (a.Value1 < m_macroNames.size()) {
                return m_macroNames[a.Value1];
            }
            return CDuiString();
        case 0x15:
        case 0x21:
        case 0x50:
        case 0x60:
        case 0xB0:
        case 0xC0:
            // These types show no text of their own. ShowKeyTestText may still label the key.
            return CDuiString();
        case 0xA0:
        case 0xD0:
            // The mouse functions are tried first, but only 0xA0 has entries there. Type 0xD0
            // always goes on to the key code table, which must match type, value 1 and value 2.
            if (const wchar_t* name = FindMouseFunction(a.Type, a.Value1)) {
                return ResolveText(name);
            }
            for (int i = 0; i < KeyCodeTableCount; ++i) {
                const KeyCodeRecord& r = KeyCodeTable[i];
                if (r.Kind == a.Type && r.Value1 == a.Value1 && r.Value2 == a.Value2) {
                    return ResolveText(KeyNameTable[i]);
                }
            }
            return CDuiString();
        case 0x00:
        case kKeyTypeKeyboard: {
            // Unlike the case above, the row's kind is not compared here, so the first row with
            // these two values names the key.
            for (int i = 0; i < KeyCodeTableCount; ++i) {
                const KeyCodeRecord& r = KeyCodeTable[i];
                if (r.Value1 == a.Value1 && r.Value2 == a.Value2) {
                    return ResolveText(KeyNameTable[i]);
                }
            }
            // Only an empty assignment that no table row matched shows the close text.
            if (a.Value1 == 0 && a.Value2 == 0) {
                return ResolveText(L"close_text");
            }
            if (const wchar_t* shortcut =
                    FindRowName(g_ShortcutKeyTable, a.Type, a.Value1, a.Value2)) {
                return ResolveText(shortcut);
            }
            // The last resort builds the text from the assignment's values, resolving each part
            // through the same label.
            return KeyComboText(a, [this](const wchar_t* key) { return ResolveText(key); });
        }
        default:
            // Any type not handled above shows the close text.
            return ResolveText(L"close_text");
    }
}

void CQuenmarkKeyboardDevice::ShowKeyAssignmentText(const CDuiString& text, int keyIndex) {
    pages::CDeviceKeyButtonUI* button = GetKeyButton(keyIndex);
    // A key index with no bound button on the current layout shows nothing.
    if (button == nullptr) {
        return;
    }
    CDuiString defaultName;
    // The default name is the legend of the key that normally sits at this index. Indexes past the
    // default table have an empty default name.
    if (keyIndex >= 0 && keyIndex < KeyboardDefaultKeyCount) {
        const KeyCodeRecord& d = KeyboardDefaultKeyTable[keyIndex];
        for (int i = 0; i < KeyCodeTableCount; ++i) {
            const KeyCodeRecord& r = KeyCodeTable[i];
            if (r.Kind == d.Kind && r.Value1 == d.Value1 && r.Value2 == d.Value2) {
                defaultName = ResolveText(KeyNameTable[i]);
                break;
            }
        }
    }
    button->SetUserToolTitle(defaultName);
    // The key-set marker shows while the key does something other than its own key, and the
    // key then names that function in place of its legend.
    const bool own = text.CompareNoCase(defaultName) == 0;
    button->SetKeySetHidden(own ? 1 : 0);
    button->SetFunctionText(own ? CDuiString() : text);
    // The tooltip is the default name, then the "Key_Set" text, then the assignment's tip text.
    CDuiString tip = defaultName;
    tip += ResolveText(L"Key_Set");
    tip += pages::KeyTipText(text);
    button->SetUserToolText(tip);
}

void CQuenmarkKeyboardDevice::ShowKeyTestText(const KeyAssignment& a, int keyIndex) {
    // Only assignments listed in the extra key table are relabelled. Because RefreshKeyLabels
    // calls this last for each key, this text replaces the one set just before.
    if (const wchar_t* key = FindRowName(pages::g_ExtraKeyTable, a.Type, a.Value1, a.Value2)) {
        ShowKeyAssignmentText(ResolveText(key), keyIndex);
    }
}

void CQuenmarkKeyboardDevice::RefreshKeyLabels() {
    // Every key asks for several texts: the page is searched for the label once, not per text.
    m_labelProbe = Find(L"text_test");
    // The loop works on a copy of the shown list.
    const std::vector<KeyAssignmentEntry> keys = m_keyLists.Shown();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const KeyAssignment& a = keys[i].Current;
        const CDuiString text = KeyAssignmentText(a);
        // An empty text leaves the button's previous label, marker and tooltip in place.
        if (!text.IsEmpty()) {
            ShowKeyAssignmentText(text, static_cast<int>(i));
        }
        ShowKeyTestText(a, static_cast<int>(i));
    }
    // The delay label is resolved while the cached label is still set.
    ShowRepeatDelayTime(m_system.RepeatDelay);
    ShowRepeatInputText();
    m_labelProbe = nullptr;
}

}  // namespace devices
