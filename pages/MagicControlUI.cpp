/*
 * Implements the voice-changer panel by name lookups below the control. The switch and the voices'
 * layout are cached, but a failed lookup leaves the cache null, so it is tried again on the next
 * call. SelectMagicOption keeps m_voice in step with the option it selects.
 */
#include "pages/MagicControlUI.h"

#include <string>

#include "pages/PageDefs.h"

namespace pages {

using namespace DuiLib;

CControlUI* CMagicControlUI::CreateControl() {
    return new CMagicControlUI;
}

LPVOID CMagicControlUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName != nullptr && CDuiString(pstrName) == L"MagicControl") {
        return this;
    }
    return CHorizontalLayoutUI::GetInterface(pstrName);
}

COptionUI* CMagicControlUI::Switch() {
    if (m_switch == nullptr) {
        m_switch = dynamic_cast<COptionUI*>(FindInSubtree(this, L"magic_enable_option"));
    }
    return m_switch;
}

COptionUI* CMagicControlUI::Voice(int n) {
    // The name is kVoicePrefix followed by n, so n = 3 gives "magic_option_3".
    const std::wstring name = std::wstring(kVoicePrefix) + std::to_wstring(n);
    return dynamic_cast<COptionUI*>(FindInSubtree(this, name.c_str()));
}

bool CMagicControlUI::IsMagicEnabled() {
    COptionUI* on = Switch();
    return on != nullptr && on->IsSelected();
}

void CMagicControlUI::SetMagicEnabled(bool enable) {
    COptionUI* on = Switch();
    if (on == nullptr) {
        return;
    }
    on->Selected(enable, false);
    // The voices follow the switch even when the switch's state did not change.
    EnableMagicOptions(enable);
}

void CMagicControlUI::EnableMagicOptions(bool enable) {
    if (m_voiceLayout == nullptr) {
        m_voiceLayout = FindInSubtree(this, L"magic_option_layout");
    }
    EnableSubtree(m_voiceLayout, enable);
}

void CMagicControlUI::SelectMagicOption(unsigned voice) {
    for (int n = 1; n <= kVoiceCount; ++n) {
        if (COptionUI* option = Voice(n)) {
            option->Selected(false, false);
        }
    }
    // Because the parameter is unsigned, a negative argument arrives as a large value, fails this
    // range test and stores 0.
    const bool known = voice >= 1 && voice <= static_cast<unsigned>(kVoiceCount);
    m_voice = known ? static_cast<int>(voice) : 0;
    if (known) {
        if (COptionUI* option = Voice(m_voice)) {
            option->Selected(true, false);
        }
    }
}

}  // namespace pages
