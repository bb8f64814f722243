// Resource index and language texts. "res.xml" maps resource names to skin files:
//   <Res><Xml name="XML_MAIN" file="main.xml"/>...</Res>
// A language file maps keys to texts:
//   <Language><Text id="ok_text_1" value="OK"/>...</Language>
// Both are UTF-8 XML files below the resource path.
#pragma once

#include <map>
#include <mutex>

#include "platform/core/DuiString.h"

namespace DuiLib {

// Lets the program answer text lookups itself; a null answer falls back to the language table.
class IQueryControlText {
public:
    virtual ~IQueryControlText() = default;
    virtual LPCTSTR QueryControlText(LPCTSTR lpstrId, LPCTSTR lpstrType) = 0;
};

class CResourceManager {
public:
    static CResourceManager* GetInstance();

    // Loads the resource index (a file name below the resource path, or XML text starting with
    // '<'). False, with the previous index kept, when it cannot be read or parsed.
    bool LoadResource(LPCTSTR pstrXml, LPCTSTR type = nullptr);
    void ResetResourceMap();
    // The skin file of a resource name; null when the index has no such name.
    LPCTSTR GetXmlPath(LPCTSTR lpstrXmlName);
    // The resource name resolved through the index when it is one, else the name itself.
    CDuiString ResolveXml(LPCTSTR lpstrName);

    void SetLanguage(LPCTSTR pStrLanguage) { m_sLanguage = pStrLanguage ? pStrLanguage : L""; }
    LPCTSTR GetLanguage() const { return m_sLanguage.GetData(); }
    // Loads a language file; its texts replace the current table. False (table unchanged) when
    // the file cannot be read or parsed.
    bool LoadLanguage(LPCTSTR pstrXml);
    void ResetTextMap();
    // The text of a key in the current language; null when neither the query interface nor the
    // table knows it. The text stays valid until the next LoadLanguage or Release.
    LPCTSTR GetText(LPCTSTR lpstrId, LPCTSTR lpstrType = nullptr);
    // Re-resolves every resource text of every window (after a language switch).
    void ReloadText();
    void SetTextQueryInterface(IQueryControlText* pInterface) { m_pQuerypInterface = pInterface; }
    // Drops the index and the texts.
    void Release();

private:
    CResourceManager() = default;
    std::map<CDuiString, CDuiString> m_mXmlMap;
    std::map<CDuiString, CDuiString> m_mTextResourceHashMap;
    CDuiString m_sLanguage;
    IQueryControlText* m_pQuerypInterface = nullptr;
    std::recursive_mutex m_lock;
};

}  // namespace DuiLib
