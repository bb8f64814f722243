/*
 * Gives the headset audio page its getters and setters, each working on a child control found by
 * name below the page through FindInSubtree. The combo, name edit, custom layout, and the two
 * microphone options and sliders are cached in members once they are found. Preset options and
 * band sliders are found again by their built names on each call. Each method checks for a missing
 * child: the setters then do nothing, and the getters answer -1, 0 or an empty text. m_preset and
 * m_deviceKind are the only values the object itself holds.
 */
#include "pages/Voice6533ControlUI.h"

#include <string>

#include "pages/PageDefs.h"

namespace pages {

using namespace DuiLib;

namespace {

constexpr const wchar_t* kComboName = L"custom_eq_name_combo";
constexpr const wchar_t* kNameEditName = L"custom_eq_name_edit";
constexpr const wchar_t* kCustomLayoutName = L"custom_eq_option_layout";
constexpr const wchar_t* kMicOptionName = L"6533_MicIn_option";
constexpr const wchar_t* kMonitorOptionName = L"6533_MicMoniter_option";
constexpr const wchar_t* kMicSliderName = L"6533_MicIn_slider";
constexpr const wchar_t* kMonitorSliderName = L"6533_MicMoniter_slider";

// For example, Numbered(kPresetPrefix, 3) gives "6533_eq_option_3".
std::wstring Numbered(const wchar_t* prefix, int n) {
    return std::wstring(prefix) + std::to_wstring(n);
}

}  // namespace

CControlUI* CVoice6533ControlUI::CreateControl() {
    return new CVoice6533ControlUI;
}

LPVOID CVoice6533ControlUI::GetInterface(LPCTSTR pstrName) {
    // The name is checked for null before the comparison; a null name goes on to the base class.
    if (pstrName != nullptr && CDuiString(pstrName) == L"Voice6533Control") {
        return this;
    }
    return CHorizontalLayoutUI::GetInterface(pstrName);
}

// ---- children ----

CControlUI* CVoice6533ControlUI::Child(const wchar_t* name) {
    return FindInSubtree(this, name);
}

// Not cached: each call searches the subtree, so SelectEqPreset walks it up to 14 times.
COptionUI* CVoice6533ControlUI::Preset(int n) {
    return dynamic_cast<COptionUI*>(Child(Numbered(kPresetPrefix, n).c_str()));
}

CSliderUI* CVoice6533ControlUI::Band(int band) {
    return dynamic_cast<CSliderUI*>(Child(Numbered(kBandPrefix, band).c_str()));
}

CComboUI* CVoice6533ControlUI::Combo() {
    // A child that is not found stays null and is searched for again on the next call.
    if (m_combo == nullptr) {
        m_combo = dynamic_cast<CComboUI*>(Child(kComboName));
    }
    return m_combo;
}

CEditUI* CVoice6533ControlUI::NameEdit() {
    if (m_nameEdit == nullptr) {
        m_nameEdit = dynamic_cast<CEditUI*>(Child(kNameEditName));
    }
    return m_nameEdit;
}

COptionUI* CVoice6533ControlUI::MicOption(bool monitor) {
    // A reference to the member that monitor chooses, so the lookup fills the right cache.
    COptionUI*& cached = monitor ? m_monitorOption : m_micOption;
    if (cached == nullptr) {
        cached = dynamic_cast<COptionUI*>(Child(monitor ? kMonitorOptionName : kMicOptionName));
    }
    return cached;
}

CSliderUI* CVoice6533ControlUI::MicSlider(bool monitor) {
    CSliderUI*& cached = monitor ? m_monitorSlider : m_micSlider;
    if (cached == nullptr) {
        cached = dynamic_cast<CSliderUI*>(Child(monitor ? kMonitorSliderName : kMicSliderName));
    }
    return cached;
}

// ---- equaliser ----

void CVoice6533ControlUI::SelectEqPreset(unsigned preset) {
    for (int n = 1; n <= kPresetCount; ++n) {
        if (COptionUI* option = Preset(n)) {
            option->Selected(false, false);
        }
    }
    // The parameter is unsigned, so a negative value arrives huge and stores 0, as 14 does, with
    // every preset clear.
    const bool known = preset >= 1 && preset <= static_cast<unsigned>(kPresetCount);
    m_preset = known ? static_cast<int>(preset) : 0;
    if (known) {
        if (COptionUI* option = Preset(m_preset)) {
            option->Selected(true, false);
        }
    }
}

void CVoice6533ControlUI::SetEqBandValue(int band, int value) {
    if (CSliderUI* slider = Band(band)) {
        slider->SetValue(value);
    }
}

int CVoice6533ControlUI::GetEqBandValue(int band) {
    CSliderUI* slider = Band(band);
    return slider != nullptr ? slider->GetValue() : -1;
}

void CVoice6533ControlUI::EnableCustomEqOptions(bool enable) {
    // Looked up on first use and kept afterwards.
    if (m_customLayout == nullptr) {
        m_customLayout = Child(kCustomLayoutName);
    }
    EnableSubtree(m_customLayout, enable);
}

// ---- custom equalisers ----

void CVoice6533ControlUI::AddCustomEqName(const CDuiString& name) {
    CComboUI* combo = Combo();
    if (combo == nullptr) {
        return;
    }
    // The name is both the text and the user data. SetResourceText(false) shows the name as typed
    // rather than as a resource key.
    auto* item = new CListLabelElementUI;
    item->SetFixedHeight(kCustomItemHeight);
    item->SetResourceText(false);
    item->SetText(name);
    item->SetUserData(name);
    combo->Add(item);
}

void CVoice6533ControlUI::RemoveCustomEqNameAt(int index) {
    if (CComboUI* combo = Combo()) {
        combo->RemoveAt(index);
    }
}

void CVoice6533ControlUI::RemoveAllCustomEqNames() {
    if (CComboUI* combo = Combo()) {
        combo->RemoveAll();
    }
}

int CVoice6533ControlUI::GetCustomEqNameCount() {
    CComboUI* combo = Combo();
    return combo != nullptr ? combo->GetCount() : 0;
}

int CVoice6533ControlUI::GetSelectedCustomEq() {
    CComboUI* combo = Combo();
    return combo != nullptr ? combo->GetCurSel() : -1;
}

CDuiString CVoice6533ControlUI::GetCustomEqName(int index) {
    CComboUI* combo = Combo();
    if (combo == nullptr) {
        return {};
    }
    // An index with no item gives an empty name.
    CControlUI* item = combo->GetItemAt(index);
    return item != nullptr ? item->GetText() : CDuiString();
}

void CVoice6533ControlUI::SelectCustomEq(int index) {
    if (CComboUI* combo = Combo()) {
        // Selects without raising a notification. The name field is emptied even when there is no
        // combo.
        combo->SelectItem(index, false, false);
    }
    SetCustomEqNameEditText(L"");
}

void CVoice6533ControlUI::SetCustomEqNameEditText(const CDuiString& text) {
    if (CEditUI* edit = NameEdit()) {
        edit->SetText(text);
    }
}

CDuiString CVoice6533ControlUI::GetCustomEqNameEditText() {
    CEditUI* edit = NameEdit();
    return edit != nullptr ? edit->GetText() : CDuiString();
}

// ---- microphone ----

void CVoice6533ControlUI::SetMicInSelected(bool selected) {
    if (COptionUI* option = MicOption(false)) {
        option->Selected(selected, false);
    }
}

void CVoice6533ControlUI::SetMicMonitorSelected(bool selected) {
    if (COptionUI* option = MicOption(true)) {
        option->Selected(selected, false);
    }
}

void CVoice6533ControlUI::SetMicInValue(int value) {
    if (CSliderUI* slider = MicSlider(false)) {
        slider->SetValue(value);
    }
}

void CVoice6533ControlUI::SetMicMonitorValue(int value) {
    if (CSliderUI* slider = MicSlider(true)) {
        slider->SetValue(value);
    }
}

int CVoice6533ControlUI::GetMicInValue() {
    CSliderUI* slider = MicSlider(false);
    return slider != nullptr ? slider->GetValue() : -1;
}

int CVoice6533ControlUI::GetMicMonitorValue() {
    CSliderUI* slider = MicSlider(true);
    return slider != nullptr ? slider->GetValue() : -1;
}

}  // namespace pages
