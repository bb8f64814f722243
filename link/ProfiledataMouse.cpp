/*
 * Loads and saves the mouse's sections of the profile document: the resolution stages with the
 * active stage, the system settings together with the report rate, and the correction entries.
 * Each getter rebuilds its cache from the document, and each setter writes the cache before the
 * document.
 */
#include "link/ProfiledataMouse.h"

#include "link/JsonHelpers.h"

namespace {

// More stages than this in a file are not read (the device has a handful).
constexpr Json::ArrayIndex kMaxStages = 256;

}  // namespace

CMouseProfiledata::CMouseProfiledata() = default;

std::vector<DpiStage> CMouseProfiledata::GetDPIStages() {
    std::vector<DpiStage> stages;
    int active = 0;
    if (Json::Value* dpi = jsonx::TouchObject(Profile(), "DPIStages")) {
        // The active stage is read even when "StageDPIs" is missing.
        active = jsonx::ToInt(jsonx::Touch(*dpi, "StageActive"));
        if (Json::Value* list = jsonx::TouchArray(*dpi, "StageDPIs")) {
            // For example, a file with 1000 stages yields 256.
            Json::ArrayIndex n = std::min(list->size(), kMaxStages);
            stages.reserve(n);
            for (Json::ArrayIndex i = 0; i < n; ++i) {
                stages.push_back(DpiStageFromJson((*list)[i]));
            }
        }
    }
    m_stages = stages;
    m_stageActive = active;
    return stages;
}

void CMouseProfiledata::SetStageActive(int stage) {
    // The stage is not checked against the number of stages.
    m_stageActive = stage;
    jsonx::ObjectMember(Profile(), "DPIStages")["StageActive"] = stage;
}

void CMouseProfiledata::SetDPIStages(const std::vector<DpiStage>& stages) {
    m_stages = stages;
    // An empty list clears the cache but leaves the document unchanged.
    if (stages.empty()) {
        return;
    }
    Json::Value& list =
        jsonx::ArrayMember(jsonx::ObjectMember(Profile(), "DPIStages"), "StageDPIs");
    for (std::size_t i = 0; i < stages.size() && i < kMaxStages; ++i) {
        DpiStageToJson(stages[i], list[static_cast<Json::ArrayIndex>(i)]);
    }
}

MouseSystemSettings CMouseProfiledata::GetSystemStages() {
    MouseSystemSettings s;
    if (Json::Value* sys = jsonx::TouchObject(Profile(), "SystemStages")) {
        s = MouseSystemFromJson(*sys);
    }
    // The report rate lives in its own object; it must not read 0 just because "SystemStages" is
    // missing, or the next save would overwrite the stored rate.
    if (Json::Value* report = jsonx::TouchObject(Profile(), "ReportStages")) {
        s.ReportRate = jsonx::ToWord(jsonx::Touch(*report, "StageActive"));
    }
    m_systemStages = s;
    return s;
}

void CMouseProfiledata::SetSystemStages(MouseSystemSettings settings) {
    m_systemStages = settings;
    MouseSystemToJson(settings, jsonx::ObjectMember(Profile(), "SystemStages"));
    // The rate goes into its own object, matching where GetSystemStages reads it from.
    jsonx::ObjectMember(Profile(), "ReportStages")["StageActive"] =
        static_cast<int>(settings.ReportRate);
}

std::vector<CorrectInfoEntry> CMouseProfiledata::GetCorrectInfo() {
    std::vector<CorrectInfoEntry> entries;
    if (Json::Value* list = jsonx::TouchArray(Profile(), "CorrectInfo")) {
        // Unlike the stages, this list is read without a cap on its length.
        for (const Json::Value& element : *list) {
            entries.push_back(CorrectInfoFromJson(element));
        }
    }
    m_correctInfo = entries;
    return entries;
}
