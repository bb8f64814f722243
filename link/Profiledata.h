// The stored settings of one device: its entry of the current profile file (the profile document),
// an entry of another profile file loaded for editing (the config document), the model's light
// configuration file (the light-info document), the paths of these files and the last values read
// or written through the typed accessors.
//
// A profile file is {"Device": [entry, ...], "profilename": ..., "profileUUID": ...}; this class
// reads and writes only "Device"[device index] and keeps every other member of the file.
//
// Documents are read the way jsoncpp's mutable access reads them: a key that is absent is added as
// null and saved with the next write; null reads as 0, false or "". Members of the wrong JSON kind
// read as their default, so damaged or hand-made imports never throw. Everything runs on the UI
// thread; the class has no lock.
#pragma once

#include <json/json.h>

#include <filesystem>
#include <string>
#include <vector>

#include "link/JsonFileUtil.h"
#include "link/ProfileRecords.h"
#include "platform/core/DuiString.h"

class CBasicProfiledata {
public:
    CBasicProfiledata();
    virtual ~CBasicProfiledata();

    // File names of the family: "<user data>/<model>/<profile id>.Json",
    // "<install>/DefaultData/DefaultDataJason/<model>.Json" and "<user
    // data>/<model>/<name>.config".
    static CDuiString ModelUserDataDir(const CDuiString& model);
    // Empty when the id is not a plain file name ('/', '\\', "..", a zero character, not UTF-8).
    static CDuiString ProfilePathFor(const CDuiString& model, const CDuiString& profileId);
    // A name read from a file that may name a file in a known folder and lead nowhere else.
    static bool IsSafeFileStem(const std::string& name);
    static CDuiString FactoryProfilePathFor(const CDuiString& model);
    static CDuiString LightConfigPathFor(const CDuiString& model,
                                         const CDuiString& lightConfigName);

    // An empty path is ignored (the old one stays).
    void SetProfilePath(const CDuiString& path);
    CDuiString GetProfilePath() const { return m_profilePath; }
    // An empty path is ignored.
    void SetDefaultProfilePath(const CDuiString& path);
    CDuiString GetDefaultProfilePath() const { return m_defaultProfilePath; }
    // The light configuration file's path, stored as given (also when empty).
    void SetConfigPath(const CDuiString& path);
    CDuiString GetConfigPath() const { return m_configPath; }
    // Index of this device's entry in the files' "Device" arrays; values outside 0..kMaxDeviceIndex
    // are refused.
    void SetDeviceIndex(int index);
    int GetDeviceIndex() const { return m_deviceIndex; }
    static constexpr int kMaxDeviceIndex = 255;

    // The profile document becomes "Device"[device index] of the file. When that entry is missing
    // the factory entry is used and written back into the file; the file's other members stay. A
    // file that exists but cannot be read or parsed, or whose text the rewrite would not keep whole
    // (see CJsonFileUtil::ReadJsonFileAt), is first kept aside as "<name>.bad"; if that copy cannot
    // be made the file is left alone and the factory entry is used in memory only.
    // Returns a copy of the new document.
    Json::Value LoadProfile(const CDuiString& path);
    // The same into the config document (profiles other than the current one).
    Json::Value LoadConfig(const CDuiString& path);
    // The light-info document becomes the whole file (null when missing or unparsable). The light
    // sequence files are looked up in the same folder.
    Json::Value LoadLightInfoFile(const CDuiString& path);

    const Json::Value& GetProfileDocument() const { return m_profile; }
    const Json::Value& GetConfigDocument() const { return m_config; }
    const Json::Value& GetLightInfoDocument() const { return m_lightInfoDoc; }

    // Saves the profile document into its entry of the profile file. True when the file was
    // written.
    virtual bool SaveProfile();
    // Replaces only "Device"[device index] of the file by entry and writes it back whole. A file
    // that cannot be read or parsed, or that the rewrite would not keep whole, is kept aside first
    // (nothing is written when that fails). Nothing at all is written, and false returned, when
    // the new file would be too large to be read back (CJsonFileUtil::kMaxFileSize). A save that
    // did not happen is noted for the user (see core::NoteSaveRefused), as is one that did.
    //
    // The file last read or written through this object is kept parsed (one more parsed copy of
    // it in memory) with a stamp of it; it is read again only when it changed on disk since (see
    // CJsonFileUtil::Unchanged), so a change made by another program is never written over. Loads
    // of an unchanged file and saves over a file this object wrote parse nothing; the first save
    // after a load checks the loaded bytes once for anything a rewrite would lose.
    virtual bool SaveDeviceEntry(Json::Value entry, CDuiString path);
    // Saves the config document into the file at path (not the config path member).
    virtual bool SaveConfig(CDuiString path);
    // Writes value as the whole file at path.
    virtual bool WriteJson(Json::Value value, CDuiString path);

    // Key list ("KeyList"): one entry per element, key index = position.
    std::vector<KeyAssignmentEntry> GetKeyAssignments();
    std::vector<KeyAssignmentEntry> GetConfigKeyAssignments();
    // Sets "Assignment" of elements 0..n-1 (growing the array); everything else stays.
    void SetKeyAssignments(const std::vector<KeyAssignmentEntry>& list);
    void SetConfigKeyAssignments(const std::vector<KeyAssignmentEntry>& list);
    // What the device is known to hold of this profile, in the profile document's "KeysUnknown"
    // member. Held: the profile as last written (no member; 0 or false read so too). KeysUnknown:
    // the profile but for its keys, as a key write that failed after something may have reached
    // the device leaves it (1 or true). Unknown: nothing for sure, as a switch to this profile
    // that did not end whole leaves it: the device may hold any part of another profile, its keys
    // and its settings alike (2; any other value that is there, of any kind, reads so too, the
    // safer reading of a value no program wrote). Made held, the member goes, so the entry of a
    // device that holds its profile is as it always was. Nothing is saved.
    static constexpr const char* kKeysUnknownMember = "KeysUnknown";
    enum class DeviceHolds { Profile, AllButKeys, Unknown };
    DeviceHolds GetDeviceHolds() const;
    void SetDeviceHolds(DeviceHolds holds);
    // Whether what the device holds of its keys is unknown: AllButKeys or Unknown.
    bool GetKeysUnknown() const { return GetDeviceHolds() != DeviceHolds::Profile; }
    // Marks the keys unknown (AllButKeys unless the whole profile is) or known again; known keys
    // leave the mark of a whole profile unknown as it is, which only a write of the whole profile
    // takes away.
    void SetKeysUnknown(bool unknown);

    // Light settings.
    LightInfo GetLightInfo();
    void SetLightInfo(LightInfo info);
    AudioLightSettings GetAudioLightInfo();
    void SetAudioLightInfo(AudioLightSettings settings);
    std::vector<LightInfo> GetLightList();
    // The steps of the sequence file of the cached light setting's mode: the light-info document's
    // "LightInfo"[device index][mode]."Guid" + ".light", in the light configuration's folder.
    // Empty when anything is missing or the name would leave that folder.
    std::vector<LightSequenceStep> LoadLightSequence();

    const LightInfo& CachedLightInfo() const { return m_lightInfo; }
    const AudioLightSettings& CachedAudioLightInfo() const { return m_audioLight; }
    const std::vector<LightInfo>& CachedLightList() const { return m_lightList; }
    const std::vector<LightSequenceStep>& CachedLightSequence() const { return m_lightSequence; }
    const std::vector<KeyAssignmentEntry>& CachedKeyList() const { return m_keyList; }
    const std::vector<KeyAssignmentEntry>& CachedConfigKeyList() const { return m_configKeyList; }

protected:
    // The profile document of the subclasses' accessors.
    Json::Value& Profile() { return m_profile; }

private:
    // The profile file last read or written through this object, parsed.
    struct KnownFile {
        std::filesystem::path path;
        CJsonFileUtil::FileStamp stamp;  // the file as read or written; unknown: nothing kept
        Json::Value root;
        bool exact = false;    // root is what reading the file gives
        bool written = false;  // the file is root as this object wrote it: a rewrite loses nothing
    };

    // The kept document of file, when the file has not changed on disk since; when exact is asked
    // for, only a document equal to what reading the file gives.
    Json::Value* KnownRoot(const std::filesystem::path& file, bool exact);
    void Forget() { m_known = KnownFile{}; }
    // Writes root (whose "Device"[device index] was just set) to file, keeping the file aside first
    // when damaged; on success root becomes the kept document. rootExact tells whether all of root
    // but that entry is what reading back its written form gives; readFrom is the file root was
    // read from.
    bool WriteKnown(const std::filesystem::path& file, Json::Value&& root, bool damaged,
                    bool rootExact, const core::FileOrigin& readFrom);

    Json::Value LoadEntry(Json::Value& doc, const CDuiString& path);
    Json::Value ReadFactoryEntry() const;
    static std::vector<KeyAssignmentEntry> ReadKeyList(Json::Value& doc);
    static void WriteKeyList(Json::Value& doc, const std::vector<KeyAssignmentEntry>& list);

    CDuiString m_profilePath;
    CDuiString m_defaultProfilePath;
    LightInfo m_lightInfo{};
    AudioLightSettings m_audioLight{};
    std::vector<LightInfo> m_lightList;
    Json::Value m_profile;
    CJsonFileUtil m_json;
    Json::Value m_config;
    CDuiString m_configPath;
    std::vector<LightSequenceStep> m_lightSequence;
    Json::Value m_lightInfoDoc;
    std::filesystem::path m_lightInfoDir;
    std::vector<KeyAssignmentEntry> m_keyList;
    std::vector<KeyAssignmentEntry> m_configKeyList;
    int m_deviceIndex = 0;
    KnownFile m_known;
};

// Export: every macro key (types 0x70 and 0x71) of "Device"[0]."KeyList" whose macro index is
// below the list's length gets "Macro_guid" = guids[index].
void StoreMacroGuids(Json::Value& document, const std::vector<std::string>& guids);
void StoreMacroGuids(Json::Value& document, const std::vector<CDuiString>& guids);
// Import: macro keys that carry "Macro_guid" are pointed at that macro's index in guids; when the
// macro is gone (or its index does not fit the value byte) the key takes its "DefaultAssignment".
// True when no assignment had to be changed.
bool RestoreMacroIndexes(Json::Value& document, const std::vector<std::string>& guids);
bool RestoreMacroIndexes(Json::Value& document, const std::vector<CDuiString>& guids);
