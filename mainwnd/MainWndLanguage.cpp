// The interface language: the saved choice ("LANGUAGE" in the settings store, the entry's
// "Language_ID"), the switch (fonts, texts, layout, the owned windows told), and its messages.
#include "devices/QuenmarkKeyboardDevice.h"
#include "devices/QuenmarkMouseDevice.h"
#include "link/JsonFileUtil.h"
#include "mainwnd/KeyDeviceCall.h"
#include "mainwnd/MainMessages.h"
#include "mainwnd/MainWnd.h"
#include "platform/core/Debug.h"
#include "platform/core/SaveRefusals.h"
#include "platform/core/Settings.h"

namespace mainwnd {

using namespace DuiLib;

namespace {

// The stored id when none is saved: the English entry.
constexpr DWORD kNoSavedLanguage = 520;

Json::Value ReadLanguageList() {
    CJsonFileUtil::ReadState state{};
    Json::Value root =
        CJsonFileUtil::ReadJsonFileAt(CMainWnd::GetDefaultDataDir() / "Language.config", state);
    if (!root.isObject() || !root["Language"].isArray()) {
        return Json::Value(Json::arrayValue);
    }
    return root["Language"];
}

int IntMember(const Json::Value& v, const char* name) {
    const Json::Value& m = v[name];
    return m.isInt() ? m.asInt() : (m.isUInt() ? static_cast<int>(m.asUInt() & 0x7FFFFFFF) : 0);
}

CDuiString TextMember(const Json::Value& v, const char* name) {
    const Json::Value& m = v[name];
    return m.isString() ? JsonToDuiString(m.asString()) : CDuiString();
}

// Faces of the Debian font packages: fonts-wqy-microhei covers Simplified and Traditional
// Chinese (and Latin), fonts-tlwg-loma Thai, fonts-dejavu-core the wide Latin face; the faces
// after the first fill in what it lacks.
constexpr const wchar_t* kFaceSimplifiedChinese = L"WenQuanYi Micro Hei,DejaVu Sans";
constexpr const wchar_t* kFaceTraditionalChinese = L"WenQuanYi Micro Hei,DejaVu Sans";
constexpr const wchar_t* kFaceThai = L"Loma,DejaVu Sans,WenQuanYi Micro Hei";
constexpr const wchar_t* kFaceLatin = L"DejaVu Sans,WenQuanYi Micro Hei";

bool HasOwnFace(int n) {
    return n == 0 || n == 2 || n == 15;
}

}  // namespace

CDuiString CMainWnd::FaceForLanguage(int n, int previous) {
    switch (n) {
        case 0:
            return kFaceSimplifiedChinese;
        case 2:
            return kFaceTraditionalChinese;
        case 15:
            return kFaceThai;
        default:
            // The Latin table stays while it is the one in use.
            return (HasOwnFace(previous) || previous == -1) ? CDuiString(kFaceLatin) : CDuiString();
    }
}

int CMainWnd::GetSavedLanguageIndex() {
    const DWORD id = core::SettingsGetDword(L"LANGUAGE").value_or(kNoSavedLanguage);
    const Json::Value list = ReadLanguageList();
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        if (list[i].isObject() && static_cast<DWORD>(IntMember(list[i], "Language_ID")) == id) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

void CMainWnd::ApplyLanguageFonts(const CDuiString& face) {
    m_pm.RemoveAllFonts(true);
    m_pm.RemoveAllFonts(false);
    const LPCTSTR f = face.GetData();
    m_pm.AddFont(0, f, 15, false, false, false, true);
    m_pm.SetDefaultFont(f, 14, false, false, false, true);
    m_pm.AddFont(1, f, 14, false, true, false, true);
    const int sizes[] = {18, 30, 16, 20, 22, 14, 12, 11, 10, 28};  // ids 2 to 11
    for (int id = 2; id <= 11; ++id) {
        m_pm.AddFont(id, f, sizes[id - 2], false, false, false, true);
    }
    m_pm.AddFont(50, f, 18, true, false, false, true);
    m_pm.AddFont(12, f, 9, true, false, false, true);
    // The names on keys under two units: a narrower face for Latin letters first, so a name such
    // as "Home" fits a one-unit key; what it lacks comes from the language's face.
    const CDuiString narrow = CDuiString(L"WenQuanYi Micro Hei,") + face;
    m_pm.AddFont(13, narrow.GetData(), 9, false, false, false, true);
}

bool CMainWnd::ApplyLanguage(int n) {
    if (n == m_languageIndex) {
        return false;
    }
    const Json::Value list = ReadLanguageList();
    if (n < 0 || static_cast<Json::ArrayIndex>(n) >= list.size() || !list[n].isObject()) {
        // A language the list does not hold: the applied one stays, and nothing is stored.
        core::DebugPrintf(L"language %d is not in the list\n", n);
        return false;
    }
    const Json::Value& entry = list[n];
    // The first language applied is the start's; any later one is the user's choice.
    const bool chosen = m_languageIndex != -1;
    const CDuiString face = FaceForLanguage(n, m_languageIndex);
    if (!face.IsEmpty()) {
        ApplyLanguageFonts(face);
    }
    m_languageIndex = n;
    CResourceManager* res = CResourceManager::GetInstance();
    res->SetLanguage(TextMember(entry, "Language_name").GetData());
    res->LoadLanguage(TextMember(entry, "Language_file").GetData());
    res->ReloadText();
    // What the devices put together from language texts (key labels and tips, the mouse's list
    // of what each button does, the key page's repeat texts) is made again in the new language.
    for (DeviceClass cls : {kKeyboards, kMice}) {
        for (devices::CQuenmarkUSBDevice* device : DevicesOf(cls)) {
            OnKeyDevice(device, [](auto* d) { d->RefreshKeyLabels(); });
        }
    }
    // What the last write came to belongs to the page as it was shown; the row of profile
    // actions closes, so the tabs, whose texts change length, are where the user looks for them.
    ClearKeyWriteResults();
    CloseProfileRows();
    {
        // A language chosen stays in use until the program closes, stored or not.
        const core::KeptChange kept(chosen);
        if (core::SettingsSetDword(L"LANGUAGE",
                                   static_cast<DWORD>(IntMember(entry, "Language_ID")))) {
            core::DebugPrintf("写成功！\n");
        }
    }
    InvalidateWindow(m_hWnd);
    m_settings.RelayLanguageChanged();
    for (HWND owned : m_owned) {
        if (owned != nullptr && msg::IsWindow(owned)) {
            msg::SendMessage(owned, WM_LANGUAGE_CHANGED_MSG, 0, 0);
        }
    }
    if (CControlUI* root = m_pm.GetRoot()) {
        root->NeedUpdate();
    }
    m_pm.NeedUpdate();
    return true;
}

void CMainWnd::OnLanguageMessage(int n, bool keep) {
    if (keep) {
        m_keptLanguage = n;
    }
    ApplyLanguage(n);
    // Every keyboard knows the language in use (n, unless the list has no entry n and the
    // previous one stays), whichever device is shown.
    devices::CQuenmarkKeyboardDevice::SetLanguageIndex(m_languageIndex);
    if (auto* kb = dynamic_cast<devices::CQuenmarkKeyboardDevice*>(GetCurrentDevice())) {
        // The current keyboard's picture is chosen again and its device-bar entry repaints that
        // picture; a change from the settings window also writes the keyboard's configuration.
        kb->SelectKeyLayout();
        if (devices::CDeviceOptionUI* entry = kb->GetDeviceOption()) {
            entry->SetStatusControl(kb->GetSelectPanel());
        }
        if (keep) {
            kb->WriteDeviceSettings(0, 0, 1, ScreenWidth(), ScreenHeight());
        }
        // The picture chosen again names its keys in the new language.
        kb->RefreshKeyLabels();
    }
}

}  // namespace mainwnd
