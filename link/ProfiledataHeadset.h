// The headset's profile data: the eight system settings ("SystemSetStages"), the band values of the
// equaliser presets ("EQHzValueInfo"), and the band values and names of the user's custom
// equalisers ("CustomEQHzValueInfo", "CustomEQNameInfo").
#pragma once

#include <vector>

#include "link/Profiledata.h"

class CHs6533Profiledata : public CBasicProfiledata {
public:
    static constexpr int kBandCount = 10;
    // The equaliser type that selects the custom equaliser (no preset).
    static constexpr int kCustomEqType = 13;
    // Custom equalisers a profile may hold. The index comes from the file ("CustomEqSeletIndex");
    // one outside 0..kMaxCustomEq-1 reads as ten zeros and writes nothing.
    static constexpr int kMaxCustomEq = 20;

    CHs6533Profiledata();

    HeadsetSystemSet GetSystemSetStages();
    void SetSystemSetStages(HeadsetSystemSet settings);

    // The preset of equaliser type t: 1..12 select themselves, 13 none, anything else preset 1.
    static int PresetForType(int type);

    // Ten band values of the type's preset; empty for the custom type.
    std::vector<int> GetEqValues(int type);
    // Sets the bands given (at most ten) of the type's preset; the custom type writes nothing.
    void SetEqValue(int type, const std::vector<int>& values);
    // Ten band values of custom equaliser n.
    std::vector<int> GetCustomEqValues(int index);
    void SetCustomEqValue(int index, const std::vector<int>& values);

    // The names of the custom equalisers, in order; an absent "Name" gives "".
    std::vector<CDuiString> GetCustomEqNames();
    // Replaces "CustomEQNameInfo" by {"Name": name} per name; an empty list stores null.
    void SetCustomEqName(const std::vector<CDuiString>& names);

    const HeadsetSystemSet& CachedSystemSet() const { return m_systemSet; }

private:
    std::vector<int> ReadBands(const char* key, int slot);
    void WriteBands(const char* key, int slot, const std::vector<int>& values);

    HeadsetSystemSet m_systemSet;
};
