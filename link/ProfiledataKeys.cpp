// Key lists of the profile and config documents, and the macro links of exported profiles.
#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "link/JsonHelpers.h"
#include "link/Profiledata.h"

namespace {

// A key index is 16 bits wide; a longer list in a file is read up to that.
constexpr Json::ArrayIndex kMaxKeys = 0x10000;

bool IsMacroType(BYTE type) {
    return type == kKeyTypeMacro || type == kKeyTypeMacroRepeat;
}

// "Device"[0]."KeyList" of a whole profile file, when it is there with the right kinds.
Json::Value* ExportedKeyList(Json::Value& document) {
    if (!document.isObject() || !document.isMember("Device")) {
        return nullptr;
    }
    Json::Value& devices = document["Device"];
    if (!devices.isArray() || devices.empty() || !devices[0u].isObject()) {
        return nullptr;
    }
    Json::Value& entry = devices[0u];
    if (!entry.isMember("KeyList") || !entry["KeyList"].isArray()) {
        return nullptr;
    }
    return &entry["KeyList"];
}

std::vector<std::string> ToUtf8List(const std::vector<CDuiString>& list) {
    std::vector<std::string> out;
    out.reserve(list.size());
    for (const auto& s : list) {
        out.push_back(s.ToUtf8());
    }
    return out;
}

}  // namespace

std::vector<KeyAssignmentEntry> CBasicProfiledata::ReadKeyList(Json::Value& doc) {
    std::vector<KeyAssignmentEntry> list;
    Json::Value* keys = jsonx::TouchArray(doc, "KeyList");
    if (!keys) {
        return list;
    }
    Json::ArrayIndex n = std::min(keys->size(), kMaxKeys);
    list.reserve(n);
    for (Json::ArrayIndex i = 0; i < n; ++i) {
        Json::Value& element = (*keys)[i];
        auto index = static_cast<WORD>(i);
        KeyAssignmentEntry e;
        e.Current =
            KeyAssignment::Unpack(jsonx::ToInt64(jsonx::Touch(element, "Assignment")), index);
        e.Default = KeyAssignment::Unpack(
            jsonx::ToInt64(jsonx::Touch(element, "DefaultAssignment")), index);
        list.push_back(e);
    }
    return list;
}

void CBasicProfiledata::WriteKeyList(Json::Value& doc,
                                     const std::vector<KeyAssignmentEntry>& list) {
    if (list.empty()) {
        return;
    }
    Json::Value& keys = jsonx::ArrayMember(doc, "KeyList");
    for (std::size_t i = 0; i < list.size() && i < kMaxKeys; ++i) {
        Json::Value& element = jsonx::MakeObject(keys[static_cast<Json::ArrayIndex>(i)]);
        element["Assignment"] = list[i].Current.Pack();
    }
}

std::vector<KeyAssignmentEntry> CBasicProfiledata::GetKeyAssignments() {
    m_keyList = ReadKeyList(m_profile);
    return m_keyList;
}

std::vector<KeyAssignmentEntry> CBasicProfiledata::GetConfigKeyAssignments() {
    m_configKeyList = ReadKeyList(m_config);
    return m_configKeyList;
}

void CBasicProfiledata::SetKeyAssignments(const std::vector<KeyAssignmentEntry>& list) {
    m_keyList = list;
    WriteKeyList(m_profile, list);
}

void CBasicProfiledata::SetConfigKeyAssignments(const std::vector<KeyAssignmentEntry>& list) {
    m_configKeyList = list;
    WriteKeyList(m_config, list);
}

CBasicProfiledata::DeviceHolds CBasicProfiledata::GetDeviceHolds() const {
    if (!m_profile.isObject() || !m_profile.isMember(kKeysUnknownMember)) {
        return DeviceHolds::Profile;
    }
    const Json::Value& mark = m_profile[kKeysUnknownMember];
    // false, or the 0 of a flag cleared by hand.
    if ((mark.isBool() && !mark.asBool()) || (mark.isNumeric() && mark.asDouble() == 0.0)) {
        return DeviceHolds::Profile;
    }
    // true, or the 1 this program writes for keys alone.
    if (mark.isBool() || (mark.isNumeric() && mark.asDouble() == 1.0)) {
        return DeviceHolds::AllButKeys;
    }
    // 2, and whatever else a hand or another program put there: the safer reading.
    return DeviceHolds::Unknown;
}

void CBasicProfiledata::SetDeviceHolds(DeviceHolds holds) {
    switch (holds) {
        case DeviceHolds::Profile:
            if (m_profile.isObject()) {
                m_profile.removeMember(kKeysUnknownMember);
            }
            break;
        case DeviceHolds::AllButKeys:
            // A flag, written as an integer as every flag of the entry is.
            jsonx::MakeObject(m_profile)[kKeysUnknownMember] = 1;
            break;
        case DeviceHolds::Unknown:
            jsonx::MakeObject(m_profile)[kKeysUnknownMember] = 2;
            break;
    }
}

void CBasicProfiledata::SetKeysUnknown(bool unknown) {
    if (GetDeviceHolds() == DeviceHolds::Unknown) {
        return;
    }
    SetDeviceHolds(unknown ? DeviceHolds::AllButKeys : DeviceHolds::Profile);
}

void StoreMacroGuids(Json::Value& document, const std::vector<std::string>& guids) {
    Json::Value* keys = ExportedKeyList(document);
    if (!keys) {
        return;
    }
    for (Json::ArrayIndex i = 0; i < keys->size(); ++i) {
        Json::Value& element = (*keys)[i];
        if (!element.isObject()) {
            continue;
        }
        KeyAssignment a = KeyAssignment::Unpack(jsonx::ToInt64(jsonx::Get(element, "Assignment")));
        if (IsMacroType(a.Type) && a.Value1 < guids.size()) {
            element["Macro_guid"] = guids[a.Value1];
        }
    }
}

void StoreMacroGuids(Json::Value& document, const std::vector<CDuiString>& guids) {
    StoreMacroGuids(document, ToUtf8List(guids));
}

bool RestoreMacroIndexes(Json::Value& document, const std::vector<std::string>& guids) {
    Json::Value* keys = ExportedKeyList(document);
    if (!keys) {
        return true;
    }
    // Each macro's index by its guid (the first, where a guid is listed twice): a key list and a
    // macro list of any length are matched in one pass over each.
    std::unordered_map<std::string_view, std::size_t> indexOf;
    indexOf.reserve(guids.size());
    for (std::size_t j = 0; j < guids.size(); ++j) {
        indexOf.emplace(guids[j], j);
    }
    bool unchanged = true;
    for (Json::ArrayIndex i = 0; i < keys->size(); ++i) {
        Json::Value& element = (*keys)[i];
        if (!element.isObject()) {
            continue;
        }
        KeyAssignment a = KeyAssignment::Unpack(jsonx::ToInt64(jsonx::Get(element, "Assignment")));
        if (!IsMacroType(a.Type)) {
            continue;
        }
        std::string guid = jsonx::ToString(jsonx::Get(element, "Macro_guid"));
        if (guid.empty()) {
            continue;
        }
        auto found = indexOf.find(guid);
        const std::size_t j = found == indexOf.end() ? guids.size() : found->second;
        if (j < guids.size() && j == a.Value1) {
            continue;
        }
        // The value byte holds the macro index; an index that does not fit is treated like a
        // macro that no longer exists rather than spilling into the type byte.
        if (j >= guids.size() || j > 0xFF) {
            element["Assignment"] = Json::Value(
                static_cast<Json::Int64>(jsonx::ToInt64(jsonx::Get(element, "DefaultAssignment"))));
        } else {
            a.Value1 = static_cast<BYTE>(j);
            element["Assignment"] = a.Pack();
        }
        unchanged = false;
    }
    return unchanged;
}

bool RestoreMacroIndexes(Json::Value& document, const std::vector<CDuiString>& guids) {
    return RestoreMacroIndexes(document, ToUtf8List(guids));
}
