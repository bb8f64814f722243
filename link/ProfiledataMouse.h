// The mouse's profile data: the resolution stages ("DPIStages"), the pointer and wheel settings
// ("SystemStages") with the report rate ("ReportStages"), and the sensor correction entries
// ("CorrectInfo", read only; they come with the factory profile).
#pragma once

#include <vector>

#include "link/Profiledata.h"

class CMouseProfiledata : public CBasicProfiledata {
public:
    CMouseProfiledata();

    // Exactly the stages of the profile document, in order (empty without "DPIStages"); the active
    // stage becomes "DPIStages"."StageActive", 0 when absent. Nothing of a previously loaded
    // profile is carried over.
    std::vector<DpiStage> GetDPIStages();
    // The cached active stage (set by GetDPIStages and SetStageActive); does not read the document.
    int GetStageActive() const { return m_stageActive; }
    void SetStageActive(int stage);
    // Sets "StageDPIs"[i] for each stage of the list; elements beyond it stay.
    void SetDPIStages(const std::vector<DpiStage>& stages);

    // The five "SystemStages" values (0 without it) and the report rate from "ReportStages"
    // (0 without it); the two objects are read independently.
    MouseSystemSettings GetSystemStages();
    // Sets the five keys of "SystemStages" and "ReportStages"."StageActive".
    void SetSystemStages(MouseSystemSettings settings);
    // Packed form: three words, see MouseSystemSettings.
    void GetSystemStageWords(DWORD words[3]) { GetSystemStages().ToWords(words); }
    void SetSystemStages(DWORD w0, DWORD w1, DWORD w2) {
        const DWORD words[3] = {w0, w1, w2};
        SetSystemStages(MouseSystemSettings::FromWords(words));
    }

    std::vector<CorrectInfoEntry> GetCorrectInfo();

    const std::vector<DpiStage>& CachedStages() const { return m_stages; }
    const MouseSystemSettings& CachedSystemStages() const { return m_systemStages; }
    const std::vector<CorrectInfoEntry>& CachedCorrectInfo() const { return m_correctInfo; }

private:
    std::vector<DpiStage> m_stages;
    int m_stageActive = 0;
    MouseSystemSettings m_systemStages;
    std::vector<CorrectInfoEntry> m_correctInfo;
};
