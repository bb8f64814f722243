// The keyboard's profile data: the custom light mode ("CustomLightMode": the selected group and the
// per-LED colours of each group), the dual-function keys ("DualFunction") and the system settings
// ("SystemStages").
#pragma once

#include <vector>

#include "link/Profiledata.h"

class CKeyboardProfiledata : public CBasicProfiledata {
public:
    // Custom colour groups and LEDs per group that a file may name. A group index from a file
    // outside 0..kMaxCustomLightGroups-1 reads as 0, and colour lists are cut to kMaxLedColors, so
    // an imported file can neither crash the reader nor grow the document without bound.
    static constexpr int kMaxCustomLightGroups = 128;
    static constexpr int kMaxLedColors = 512;

    CKeyboardProfiledata();

    // "CustomLightMode"."CustomLightModeGroupIndex"; 0 when missing or out of range.
    int GetCustomLightModeGroupIndex();
    // Out-of-range groups are refused (nothing changes).
    void SetCustomLightModeGroupIndex(int group);

    // Exactly count colours of the group (count cut to 0..kMaxLedColors). Missing groups and
    // entries are created in the document as zero colours. An out-of-range group gives zero colours
    // and leaves the document alone.
    std::vector<LedColor> GetLightColorInfo(int group, int count);
    // Sets "LightColorInfo"[group][i] for every i of the list; entries beyond it stay.
    void SetLightColorInfo(const std::vector<LedColor>& colors, int group);
    void SetLightColorInfo(int group, const std::vector<LedColor>& colors) {
        SetLightColorInfo(colors, group);
    }

    DualFunctionSettings GetDualFunction();
    void SetDualFunction(DualFunctionSettings settings);
    // Packed form: Key1ToF1 | KeyYToPrint << 16, KeyWToLeft | AltRToLeft << 16.
    void SetDualFunction(DWORD w0, DWORD w1) {
        SetDualFunction(DualFunctionSettings::FromWords(w0, w1));
    }

    KeyboardSystemSettings GetSystemStages();
    void SetSystemStages(KeyboardSystemSettings settings);
    // Packed form: three words, see KeyboardSystemSettings.
    void GetSystemStageWords(DWORD words[3]) { GetSystemStages().ToWords(words); }
    void SetSystemStages(DWORD w0, DWORD w1, DWORD w2) {
        const DWORD words[3] = {w0, w1, w2};
        SetSystemStages(KeyboardSystemSettings::FromWords(words));
    }

    const KeyboardSystemSettings& CachedSystemStages() const { return m_systemStages; }
    const std::vector<LedColor>& CachedLightColors() const { return m_ledColors; }
    int CachedGroupIndex() const { return m_groupIndex; }

private:
    KeyboardSystemSettings m_systemStages;
    std::vector<LedColor> m_ledColors;
    int m_groupIndex = 0;
};
