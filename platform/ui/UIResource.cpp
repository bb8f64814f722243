/*
 * Keeps one shared resource index and one language table, each filled from an XML document that
 * LoadXml takes either as inline text or as a file resolved below the resource path. LoadResource
 * and LoadLanguage parse first and change the maps only after parsing succeeded, holding the
 * recursive mutex. Lookups return pointers into the strings stored in the maps. GetText asks an
 * optional query interface set by the program before it looks in the table. ReloadText only asks
 * every paint manager to lay out and repaint, so controls read their texts again.
 */
#include "platform/ui/UIResource.h"

#include <pugixml.hpp>

#include "platform/core/Debug.h"
#include "platform/core/FileIo.h"
#include "platform/core/Paths.h"
#include "platform/ui/UIManager.h"

namespace DuiLib {

namespace {

bool LoadXml(LPCTSTR source, pugi::xml_document& doc) {
    // A null or empty source fails before any file is looked up.
    if (source == nullptr || *source == 0) {
        return false;
    }
    CDuiString text(source);
    CDuiString trimmed = text;
    trimmed.TrimLeft();
    std::string data;
    // Leading blanks are skipped only for this test: "  <Res/>" is parsed as XML itself, while
    // "res.xml" is treated as a file name and resolved.
    if (!trimmed.IsEmpty() && trimmed[0] == L'<') {
        data = trimmed.ToUtf8();
    } else {
        CDuiString path = ResolveResourceFile(text);
        // A name that does not resolve and a file that cannot be read are reported the same way
        // and both fail.
        if (path.IsEmpty() || !core::ReadWholeFile(core::ToPath(path), data)) {
            core::OutputDebugString(L"resource file not found: " + text.str() + L"\n");
            return false;
        }
    }
    // With encoding_auto, pugixml picks the encoding from the bytes, so inline text and files go
    // through one call.
    pugi::xml_parse_result res =
        doc.load_buffer(data.data(), data.size(), pugi::parse_default, pugi::encoding_auto);
    if (!res) {
        core::OutputDebugString(
            "resource file is not valid XML: " + std::string(res.description()) + "\n");
        return false;
    }
    return true;
}

}  // namespace

// A function-local static is built once, on the first call, and every caller gets the same object.
CResourceManager* CResourceManager::GetInstance() {
    static CResourceManager instance;
    return &instance;
}

// The second parameter is not used.
bool CResourceManager::LoadResource(LPCTSTR pstrXml, LPCTSTR) {
    pugi::xml_document doc;
    if (!LoadXml(pstrXml, doc)) {
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // The old index is dropped only here, after parsing succeeded, so a failed load leaves it in
    // place.
    m_mXmlMap.clear();
    for (pugi::xml_node n : doc.document_element().children()) {
        CDuiString name = CDuiString::FromUtf8(n.attribute("name").value());
        CDuiString file = CDuiString::FromUtf8(n.attribute("file").value());
        // Entries missing a name or a file are skipped; a repeated name keeps the file of its last
        // entry.
        if (!name.IsEmpty() && !file.IsEmpty()) {
            m_mXmlMap[name] = file;
        }
    }
    return true;
}

void CResourceManager::ResetResourceMap() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_mXmlMap.clear();
}

LPCTSTR CResourceManager::GetXmlPath(LPCTSTR lpstrXmlName) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    auto it = m_mXmlMap.find(CDuiString(lpstrXmlName));
    // The pointer refers to the string stored in the map and stays usable until that entry is
    // replaced or the map is cleared.
    return it == m_mXmlMap.end() ? nullptr : it->second.GetData();
}

CDuiString CResourceManager::ResolveXml(LPCTSTR lpstrName) {
    LPCTSTR path = GetXmlPath(lpstrName);
    // For example, "XML_MAIN" comes back as "main.xml" when the index lists it, and an unlisted
    // "dlg.xml" comes back unchanged.
    return path != nullptr ? CDuiString(path) : CDuiString(lpstrName);
}

bool CResourceManager::LoadLanguage(LPCTSTR pstrXml) {
    pugi::xml_document doc;
    if (!LoadXml(pstrXml, doc)) {
        return false;
    }
    // The new table is built without the lock and swapped in whole, so readers never see a
    // half-filled table.
    std::map<CDuiString, CDuiString> table;
    for (pugi::xml_node n : doc.document_element().children()) {
        CDuiString id = CDuiString::FromUtf8(n.attribute("id").value());
        if (id.IsEmpty()) {
            continue;
        }
        // A repeated id keeps its last value, and a missing value attribute gives an empty text.
        table[id] = CDuiString::FromUtf8(n.attribute("value").value());
    }
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_mTextResourceHashMap.swap(table);
    return true;
}

void CResourceManager::ResetTextMap() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_mTextResourceHashMap.clear();
}

LPCTSTR CResourceManager::GetText(LPCTSTR lpstrId, LPCTSTR lpstrType) {
    if (lpstrId == nullptr || *lpstrId == 0) {
        return nullptr;
    }
    if (m_pQuerypInterface != nullptr) {
        LPCTSTR text = m_pQuerypInterface->QueryControlText(lpstrId, lpstrType);
        if (text != nullptr) {
            return text;
        }
    }
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    auto it = m_mTextResourceHashMap.find(CDuiString(lpstrId));
    return it == m_mTextResourceHashMap.end() ? nullptr : it->second.GetData();
}

void CResourceManager::ReloadText() {
    // Resource texts are looked up each time they are read or drawn, so a relayout and repaint
    // of every window shows the new language everywhere.
    for (CPaintManagerUI* pm : CPaintManagerUI::GetPaintManagers()) {
        // Both the manager and its root are marked for layout before the invalidate, so the
        // repaint uses fresh text sizes.
        pm->NeedUpdate();
        if (pm->GetRoot() != nullptr) {
            pm->GetRoot()->NeedUpdate();
        }
        pm->Invalidate();
    }
}

void CResourceManager::Release() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_mXmlMap.clear();
    m_mTextResourceHashMap.clear();
    m_sLanguage.Empty();
    // The query interface is cleared too, so later GetText calls read only the (now empty) table.
    m_pQuerypInterface = nullptr;
}

}  // namespace DuiLib
