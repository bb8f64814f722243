/*
 * Reads and writes a headset's settings in the profile document inherited from CBasicProfiledata:
 * the "SystemSetStages" object, the equalizer band values of numbered preset and custom slots, and
 * the custom equalizer names. Getters take the document mutably, so a read can add absent members
 * that the next save writes to the file. Setters change only the document; a later save writes it.
 * An equalizer type reaches a preset slot only through PresetForType. GetSystemSetStages and
 * SetSystemSetStages also keep the last value in m_systemSet.
 */
#include "link/ProfiledataHeadset.h"

#include <algorithm>

#include "link/JsonFileUtil.h"
#include "link/JsonHelpers.h"

CHs6533Profiledata::CHs6533Profiledata() = default;

HeadsetSystemSet CHs6533Profiledata::GetSystemSetStages() {
    HeadsetSystemSet s;
    if (Json::Value* obj = jsonx::TouchObject(Profile(), "SystemSetStages")) {
        s = HeadsetSystemSetFromJson(*obj);
    }
    m_systemSet = s;
    return s;
}

void CHs6533Profiledata::SetSystemSetStages(HeadsetSystemSet settings) {
    HeadsetSystemSetToJson(settings, jsonx::ObjectMember(Profile(), "SystemSetStages"));
    m_systemSet = settings;
}

// Types 1 to 12 are their own slot. kCustomEqType gives -1, which the callers here take as no
// preset. Any other value, for example 0 or 13, falls back to slot 1.
int CHs6533Profiledata::PresetForType(int type) {
    if (type >= 1 && type <= 12) {
        return type;
    }
    if (type == kCustomEqType) {
        return -1;
    }
    return 1;
}

// Band b of slot p of array A, read the way the stored files expect: a missing array or slot is
// created holding {"value": 0} for the band read; a missing band reads 0 and enters the document
// as {"value": null}. Members of another kind read 0 and are left alone.
std::vector<int> CHs6533Profiledata::ReadBands(const char* key, int slot) {
    std::vector<int> values(kBandCount, 0);
    Json::Value& doc = Profile();
    if (!doc.isObject() && !doc.isNull()) {
        return values;
    }
    const auto p = static_cast<Json::ArrayIndex>(slot);
    for (int b = 0; b < kBandCount; ++b) {
        const auto band = static_cast<Json::ArrayIndex>(b);
        // This is looked up again for each band because band 0 may create the array. Later bands
        // then pass through its slot like any other.
        Json::Value& array = doc[key];
        if (array.isNull()) {
            array[p][band]["value"] = 0;
            continue;
        }
        if (!array.isArray()) {
            continue;
        }
        Json::Value& preset = array[p];
        if (preset.isNull()) {
            preset[band]["value"] = 0;
            continue;
        }
        if (!preset.isArray()) {
            continue;
        }
        Json::Value& element = preset[band];
        if (element.isNull() || element.isObject()) {
            values[static_cast<std::size_t>(b)] =
                jsonx::ToInt(jsonx::Touch(jsonx::MakeObject(element), "value"));
        }
    }
    return values;
}

void CHs6533Profiledata::WriteBands(const char* key, int slot, const std::vector<int>& values) {
    // Only min(values.size(), kBandCount) bands are set. With three values, bands 3 and up keep
    // what they held.
    Json::Value& preset =
        jsonx::MakeArray(jsonx::ArrayMember(Profile(), key)[static_cast<Json::ArrayIndex>(slot)]);
    std::size_t n = std::min<std::size_t>(values.size(), kBandCount);
    for (std::size_t b = 0; b < n; ++b) {
        jsonx::MakeObject(preset[static_cast<Json::ArrayIndex>(b)])["value"] = values[b];
    }
}

std::vector<int> CHs6533Profiledata::GetEqValues(int type) {
    int preset = PresetForType(type);
    if (preset < 0) {
        return {};
    }
    return ReadBands("EQHzValueInfo", preset);
}

void CHs6533Profiledata::SetEqValue(int type, const std::vector<int>& values) {
    int preset = PresetForType(type);
    if (preset < 0) {
        return;
    }
    WriteBands("EQHzValueInfo", preset, values);
}

std::vector<int> CHs6533Profiledata::GetCustomEqValues(int index) {
    // An index out of range reads as kBandCount zeros and adds nothing to the document.
    // GetEqValues instead returns an empty vector for the custom type.
    if (index < 0 || index >= kMaxCustomEq) {
        return std::vector<int>(kBandCount, 0);
    }
    return ReadBands("CustomEQHzValueInfo", index);
}

void CHs6533Profiledata::SetCustomEqValue(int index, const std::vector<int>& values) {
    if (index < 0 || index >= kMaxCustomEq) {
        return;
    }
    WriteBands("CustomEQHzValueInfo", index, values);
}

std::vector<CDuiString> CHs6533Profiledata::GetCustomEqNames() {
    std::vector<CDuiString> names;
    // An element without "Name" still gives one name, so each name's position matches its
    // element's.
    if (Json::Value* list = jsonx::TouchArray(Profile(), "CustomEQNameInfo")) {
        for (const Json::Value& element : *list) {
            names.push_back(JsonToDuiString(jsonx::ToString(jsonx::Get(element, "Name"))));
        }
    }
    return names;
}

void CHs6533Profiledata::SetCustomEqName(const std::vector<CDuiString>& names) {
    Json::Value& doc = jsonx::MakeObject(Profile());
    // An empty list is stored as null, not as an empty array. A non-empty list replaces the whole
    // array, dropping any other members of the old elements.
    if (names.empty()) {
        doc["CustomEQNameInfo"] = Json::Value();
        return;
    }
    Json::Value list(Json::arrayValue);
    for (const CDuiString& name : names) {
        Json::Value element(Json::objectValue);
        JsonFromWide(element["Name"], name);
        list.append(std::move(element));
    }
    doc["CustomEQNameInfo"] = std::move(list);
}
