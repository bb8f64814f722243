// The folders and name files of CQuenmarkUSBDevice: user data, default data, "macro.config" and
// the light name lists; and the mark of a profile the device may not hold.
#include "devices/QuenmarkUSBDevice.h"
#include "devices/DeviceMessages.h"
#include "link/JsonFileUtil.h"
#include "platform/core/Debug.h"
#include "platform/core/Paths.h"
#include "platform/msg/Message.h"

namespace devices {

namespace {

// Appends '/' only when the text does not already end in one, so callers can add a file name
// directly: ".../Model" becomes ".../Model/" and ".../Model/" stays as it is.
CDuiString WithSlash(const std::filesystem::path& dir) {
    CDuiString s = core::FromPath(dir);
    if (s.IsEmpty() || s[s.GetLength() - 1] != L'/') {
        s += L'/';
    }
    return s;
}

// The array element i of member key of an object root; null when any level has another shape.
const Json::Value* ArrayAt(const Json::Value& root, const char* key, int index) {
    if (!root.isObject() || !root.isMember(key)) {
        return nullptr;
    }
    const Json::Value& list = root[key];
    // The negative check comes before the unsigned cast, so an index of -1 is turned away here
    // instead of being compared as a large unsigned number.
    if (!list.isArray() || index < 0 || static_cast<Json::ArrayIndex>(index) >= list.size()) {
        return nullptr;
    }
    const Json::Value& element = list[static_cast<Json::ArrayIndex>(index)];
    // Only a nested array is returned: with {"DefaultLightName":[[...],[...]]} index 1 gives the
    // second inner array, while a number or object at that index gives null.
    return element.isArray() ? &element : nullptr;
}

// Gives an empty string for a non-object entry, a missing key or a non-string value, so a list
// built from it keeps one element per entry.
CDuiString StringMember(const Json::Value& entry, const char* key) {
    if (entry.isObject() && entry.isMember(key) && entry[key].isString()) {
        return CDuiString::FromUtf8(entry[key].asString());
    }
    return CDuiString();
}

// Only a JSON int is read; a missing key, a string or a double gives 0.
int IntMember(const Json::Value& entry, const char* key) {
    if (entry.isObject() && entry.isMember(key) && entry[key].isInt()) {
        return entry[key].asInt();
    }
    return 0;
}

bool BoolMember(const Json::Value& entry, const char* key) {
    if (!entry.isObject() || !entry.isMember(key)) {
        return false;
    }
    const Json::Value& v = entry[key];
    // Accepts a JSON bool or an int, where any nonzero int is true: "visible": 2 gives true, while
    // "visible": "yes" gives false.
    return v.isBool() ? v.asBool() : v.isInt() ? v.asInt() != 0 : false;
}

}  // namespace

// Builds a per-model folder under the user data folder and tries to create it on every call. A
// failure is only logged and the path is still returned, so later reads find no files there.
CDuiString CQuenmarkUSBDevice::GetUserDataDir() const {
    const std::filesystem::path dir = core::UserDataDir() / core::ToPath(m_modelName);
    if (!core::EnsureDir(dir)) {
        core::OutputDebugString(std::wstring(L"user data folder cannot be created: ") +
                                core::FromPath(dir).str());
    }
    return WithSlash(dir);
}

CDuiString CQuenmarkUSBDevice::GetDefaultDataDir() {
    return WithSlash(core::InstallDir() / "DefaultData");
}

CDuiString CQuenmarkUSBDevice::GetDefaultDataFile() const {
    // For model "X" this gives <install>/DefaultData/DefaultDataJason/X.Json.
    return GetDefaultDataDir() + L"DefaultDataJason/" + m_modelName + L".Json";
}

std::vector<CDuiString> CQuenmarkUSBDevice::GetMacroGuids() const {
    std::vector<CDuiString> out;
    // A missing file or a root without a "MacroInfo" array gives an empty vector.
    const Json::Value root = CJsonFileUtil::ReadJsonFile(GetUserDataDir() + L"macro.config");
    if (!root.isObject() || !root.isMember("MacroInfo") || !root["MacroInfo"].isArray()) {
        return out;
    }
    for (const Json::Value& entry : root["MacroInfo"]) {
        // An entry without a string "Guid" still adds an empty string, so element i stays lined up
        // with macro i.
        out.push_back(StringMember(entry, "Guid"));
    }
    return out;
}

// Reads three sources. Each list is cleared only when its source has the expected shape, so a
// missing or malformed file leaves the names loaded before in place.
void CQuenmarkUSBDevice::LoadNameLists(LPCTSTR macroFile) {
    const CDuiString userDir = GetUserDataDir();

    const Json::Value macros =
        CJsonFileUtil::ReadJsonFile(userDir + (macroFile != nullptr ? macroFile : L""));
    // A root object without "MacroInfo" still clears the macro names and leaves the list empty. A
    // non-object root leaves the old names untouched.
    if (macros.isObject()) {
        m_macroNames.clear();
        if (macros.isMember("MacroInfo") && macros["MacroInfo"].isArray()) {
            for (const Json::Value& entry : macros["MacroInfo"]) {
                m_macroNames.push_back(StringMember(entry, "MacroName"));
            }
        }
    }

    const Json::Value lights =
        CJsonFileUtil::ReadJsonFile(GetDefaultDataDir() + L"default_light.json");
    // m_deviceIndex selects the inner array. The three lists are filled together, so entry i of
    // each describes the same light, with visibility stored as 1 or 0.
    if (const Json::Value* names = ArrayAt(lights, "DefaultLightName", m_deviceIndex)) {
        m_defaultLightNames.clear();
        m_defaultLightVisible.clear();
        m_modeCodes.clear();
        for (const Json::Value& entry : *names) {
            m_defaultLightNames.push_back(StringMember(entry, "LightName"));
            m_defaultLightVisible.push_back(BoolMember(entry, "visible") ? 1 : 0);
            m_modeCodes.push_back(IntMember(entry, "value"));
        }
    }
    if (const Json::Value* names = ArrayAt(lights, "AreaLightName", m_deviceIndex)) {
        m_areaLightNames.clear();
        for (const Json::Value& entry : *names) {
            m_areaLightNames.push_back(StringMember(entry, "LightName"));
        }
    }

    // The user light file is named by m_lightConfigName plus ".config" in the per-model user
    // folder.
    const Json::Value user = CJsonFileUtil::ReadJsonFile(userDir + m_lightConfigName + L".config");
    if (const Json::Value* names = ArrayAt(user, "LightInfo", m_deviceIndex)) {
        m_userLightNames.clear();
        for (const Json::Value& entry : *names) {
            m_userLightNames.push_back(StringMember(entry, "LightName"));
        }
    }
}

// ---- whether the device holds its profile ----

namespace {

// Some desktops tell no screen size; the devices are given a common one.
int g_screenWidth = 1920;
int g_screenHeight = 1080;

}  // namespace

// Sets the values shared by every device instance that WriteWholeProfile sends. The values are
// stored as given, without any range check.
void CQuenmarkUSBDevice::SetScreenSize(int width, int height) {
    g_screenWidth = width;
    g_screenHeight = height;
}

int CQuenmarkUSBDevice::ScreenWidth() {
    return g_screenWidth;
}

int CQuenmarkUSBDevice::ScreenHeight() {
    return g_screenHeight;
}

// Returns false when there is no current profile. Otherwise it returns ProfileHold::MarkFile's
// result for the file path built from the model name and profileId.
bool CQuenmarkUSBDevice::MarkProfileUnknown(const CDuiString& profileId) {
    CBasicProfiledata* profile = CurrentProfile();
    if (profile == nullptr) {
        return false;
    }
    return ProfileHold::MarkFile(CBasicProfiledata::ProfilePathFor(m_modelName, profileId),
                                 profile->GetDefaultProfilePath(), profile->GetDeviceIndex());
}

// Does nothing without a current profile. Otherwise it tells m_hold whether the whole profile was
// written.
void CQuenmarkUSBDevice::ProfileWritten(bool whole) {
    if (CBasicProfiledata* profile = CurrentProfile()) {
        m_hold.Written(whole, *profile);
    }
}

void CQuenmarkUSBDevice::TakeProfileHold() {
    if (CBasicProfiledata* profile = CurrentProfile()) {
        m_hold.Load(*profile);
    }
}

// Returns at once when the profile is already held. Otherwise it writes the whole profile and
// records the outcome in m_hold. If the profile is still not held, m_hold.TellFailure() is true
// and a window is set, it posts a message with this device as wParam and the too-large macro count
// as lParam.
bool CQuenmarkUSBDevice::MendProfile() {
    if (HoldsProfile()) {
        return true;
    }
    CHidCommandChannel::Operation operation;
    int macrosTooLarge = 0;
    ProfileWritten(WriteWholeProfile(&macrosTooLarge));
    if (!HoldsProfile() && m_hold.TellFailure() && m_notifyWindow != nullptr) {
        msg::PostMessage(m_notifyWindow, WM_DEVICE_PROFILE_NOT_HELD_MSG,
                         reinterpret_cast<WPARAM>(this), static_cast<LPARAM>(macrosTooLarge));
    }
    return HoldsProfile();
}

// Always reports zero too-large macros. It sends the shared screen size and counts as success only
// cmd::kResultOk.
bool CQuenmarkUSBDevice::WriteWholeProfile(int* macrosTooLarge) {
    *macrosTooLarge = 0;
    return WriteDeviceSettings(0, 0, 1, ScreenWidth(), ScreenHeight()) == cmd::kResultOk;
}

}  // namespace devices
