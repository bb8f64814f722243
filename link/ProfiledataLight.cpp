// Light settings of the profile document, the per-LED light list and the user light sequences.
#include <algorithm>

#include "link/JsonHelpers.h"
#include "link/Profiledata.h"
#include "platform/core/Debug.h"
#include "platform/core/Paths.h"

namespace fs = std::filesystem;

LightInfo CBasicProfiledata::GetLightInfo() {
    LightInfo li{};
    if (Json::Value* obj = jsonx::TouchObject(m_profile, "LightInfo")) {
        li = LightInfoFromJson(*obj);
    }
    m_lightInfo = li;
    return li;
}

void CBasicProfiledata::SetLightInfo(LightInfo info) {
    m_lightInfo = info;
    LightInfoToJson(info, jsonx::MakeObject(m_profile)["LightInfo"]);
}

AudioLightSettings CBasicProfiledata::GetAudioLightInfo() {
    AudioLightSettings s{};
    if (Json::Value* obj = jsonx::TouchObject(m_profile, "AudioLightInfo")) {
        s = AudioLightFromJson(*obj);
    }
    m_audioLight = s;
    return s;
}

void CBasicProfiledata::SetAudioLightInfo(AudioLightSettings settings) {
    m_audioLight = settings;
    AudioLightToJson(settings, jsonx::MakeObject(m_profile)["AudioLightInfo"]);
}

std::vector<LightInfo> CBasicProfiledata::GetLightList() {
    std::vector<LightInfo> list;
    if (Json::Value* arr = jsonx::TouchArray(m_profile, "LightList")) {
        // The size is capped at 0x7FFFFFFF so the int passed to the parser cannot turn negative.
        // Because the list is pre-filled with defaults, any entry the parser leaves alone stays a
        // default LightInfo.
        int count = static_cast<int>(std::min<Json::ArrayIndex>(arr->size(), 0x7FFFFFFF));
        list.resize(static_cast<std::size_t>(count), LightInfo{});
        ParseLedEffectList(*arr, list, count);
    }
    m_lightList = list;
    return list;
}

std::vector<LightSequenceStep> CBasicProfiledata::LoadLightSequence() {
    std::vector<LightSequenceStep> steps;
    // The cache is cleared first, so every early return leaves no steps from an earlier profile.
    m_lightSequence.clear();
    if (m_lightInfoDoc.isNull()) {
        return steps;
    }
    // The selection comes from the cached m_lightInfo, so GetLightInfo must have run for the
    // current profile. The path is "LightInfo"[m_deviceIndex][SelectItem]."Guid" in the light-info
    // document.
    const Json::Value& modes = jsonx::At(jsonx::Get(m_lightInfoDoc, "LightInfo"),
                                         static_cast<Json::ArrayIndex>(m_deviceIndex));
    const Json::Value& mode = jsonx::At(modes, m_lightInfo.SelectItem);
    std::string guid = jsonx::ToString(jsonx::Get(mode, "Guid"));
    // The guid becomes a file name, so one that fails the stem check is not opened. An empty guid
    // returns quietly, and any other refused guid is logged.
    if (!CBasicProfiledata::IsSafeFileStem(guid)) {
        if (!guid.empty()) {
            core::OutputDebugString(
                std::string_view("light sequence name refused: " + guid + "\n"));
        }
        return steps;
    }
    // For example, guid "abc" with no light-info folder set is read from the config file's folder
    // as abc.light.
    fs::path folder =
        m_lightInfoDir.empty() ? core::ToPath(m_configPath).parent_path() : m_lightInfoDir;
    CJsonFileUtil::ReadState state;
    Json::Value sequence = m_json.ReadJsonFileAt(folder / (guid + ".light"), state);
    const Json::Value& list = jsonx::Get(sequence, "LEDEffectList");
    // A file with no "LEDEffectList" array still ends with an empty list being cached.
    if (list.isArray()) {
        steps.reserve(list.size());
        for (const Json::Value& element : list) {
            steps.push_back(LightSequenceStepFromJson(element));
        }
    }
    m_lightSequence = steps;
    return steps;
}
