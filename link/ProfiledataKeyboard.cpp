/*
 * Reads and writes the keyboard's sections of the profile document: the selected custom light
 * group, the per-LED colours of one group, the dual-function keys and the system settings. Most
 * getters rebuild a cached copy from the document (m_groupIndex, m_ledColors, m_systemStages) and
 * return it. Setters update that cache and then the document, so the Cached accessors show the
 * last value read or set.
 */
#include "link/ProfiledataKeyboard.h"

#include <algorithm>

#include "link/JsonHelpers.h"

CKeyboardProfiledata::CKeyboardProfiledata() = default;

namespace {

// Used by the setter and the colour accessors; the stored index is checked separately on its
// 64-bit value before narrowing.
bool GroupInRange(int group) {
    return group >= 0 && group < CKeyboardProfiledata::kMaxCustomLightGroups;
}

}  // namespace

int CKeyboardProfiledata::GetCustomLightModeGroupIndex() {
    int group = 0;
    if (Json::Value* mode = jsonx::TouchObject(Profile(), "CustomLightMode")) {
        long long stored = jsonx::ToInt64(jsonx::Touch(*mode, "CustomLightModeGroupIndex"));
        // The range is checked before the cast so a huge stored value cannot wrap into range:
        // 4294967297 would become 1 as an int, but here it reads as 0.
        if (stored >= 0 && stored < kMaxCustomLightGroups) {
            group = static_cast<int>(stored);
        }
    }
    m_groupIndex = group;
    return group;
}

void CKeyboardProfiledata::SetCustomLightModeGroupIndex(int group) {
    if (!GroupInRange(group)) {
        return;
    }
    // The cache changes only for an accepted group, so it never holds an index the document
    // refused.
    m_groupIndex = group;
    jsonx::ObjectMember(Profile(), "CustomLightMode")["CustomLightModeGroupIndex"] = group;
}

std::vector<LedColor> CKeyboardProfiledata::GetLightColorInfo(int group, int count) {
    // For example, a count of 600 becomes 512 and -3 becomes 0.
    count = std::clamp(count, 0, kMaxLedColors);
    std::vector<LedColor> colors(static_cast<std::size_t>(count), LedColor{});
    if (GroupInRange(group)) {
        Json::Value& groups =
            jsonx::ArrayMember(jsonx::ObjectMember(Profile(), "CustomLightMode"), "LightColorInfo");
        // Indexing past the end of the groups array grows it, so asking for group 5 of a two-group
        // array leaves nulls at 2 to 4.
        Json::Value& list = jsonx::MakeArray(groups[static_cast<Json::ArrayIndex>(group)]);
        for (int i = 0; i < count; ++i) {
            Json::Value& entry = list[static_cast<Json::ArrayIndex>(i)];
            if (entry.isObject()) {
                colors[static_cast<std::size_t>(i)] = LedColorFromJson(entry);
            } else {
                // Missing (or unusable) entries enter the document as zero colours.
                LedColorToJson(LedColor{}, entry = Json::Value(Json::objectValue));
            }
        }
    }
    m_ledColors = colors;
    return colors;
}

void CKeyboardProfiledata::SetLightColorInfo(const std::vector<LedColor>& colors, int group) {
    // The cache takes the list even when the group is refused and the document stays unchanged.
    m_ledColors = colors;
    if (!GroupInRange(group)) {
        return;
    }
    Json::Value& groups =
        jsonx::ArrayMember(jsonx::ObjectMember(Profile(), "CustomLightMode"), "LightColorInfo");
    Json::Value& list = jsonx::MakeArray(groups[static_cast<Json::ArrayIndex>(group)]);
    std::size_t n = std::min<std::size_t>(colors.size(), kMaxLedColors);
    for (std::size_t i = 0; i < n; ++i) {
        LedColorToJson(colors[i], list[static_cast<Json::ArrayIndex>(i)]);
    }
}

DualFunctionSettings CKeyboardProfiledata::GetDualFunction() {
    // Unlike the other getters, this one keeps no cached copy.
    if (Json::Value* obj = jsonx::TouchObject(Profile(), "DualFunction")) {
        return DualFunctionFromJson(*obj);
    }
    return DualFunctionSettings{};
}

void CKeyboardProfiledata::SetDualFunction(DualFunctionSettings settings) {
    DualFunctionToJson(settings, jsonx::ObjectMember(Profile(), "DualFunction"));
}

KeyboardSystemSettings CKeyboardProfiledata::GetSystemStages() {
    KeyboardSystemSettings s;
    if (Json::Value* obj = jsonx::TouchObject(Profile(), "SystemStages")) {
        s = KeyboardSystemFromJson(*obj);
    }
    m_systemStages = s;
    return s;
}

void CKeyboardProfiledata::SetSystemStages(KeyboardSystemSettings settings) {
    m_systemStages = settings;
    KeyboardSystemToJson(settings, jsonx::ObjectMember(Profile(), "SystemStages"));
}
