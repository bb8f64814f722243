/*
 * Keeps the resource settings of the paint managers: where skin files live, fonts, default control
 * attributes, styles, and caches of loaded images and parsed draw instructions. Fonts, default
 * attributes and styles each have a per-manager map and a process-wide shared map reached through
 * function-local statics. Lookups try the manager's own entry first, then the shared one, then a
 * fallback. Images are found through ResolveResourceFile, which tries the exact path under the
 * resource folder and then matches each path part without regard to case. They are loaded as PNG
 * surfaces and cached by name, and Term empties only the shared maps.
 */
#include "platform/ui/UIManager.h"

#include <filesystem>

#include "platform/core/Paths.h"
#include "platform/ui/UIRender.h"

namespace DuiLib {

namespace {

// Held in a function-local static so it is built on first use, whatever order other statics start
// in; an empty value means the skin folder under the install directory.
CDuiString& ResourcePath() {
    static CDuiString path;
    return path;
}
// Only stored and returned in this file; nothing here reads it to choose how resources load.
int g_resourceType = 1;

std::map<int, TFontInfo>& SharedFonts() {
    static std::map<int, TFontInfo> fonts;
    return fonts;
}
std::unique_ptr<TFontInfo>& SharedDefaultFont() {
    static std::unique_ptr<TFontInfo> font;
    return font;
}
std::map<CDuiString, CDuiString, NameNoCaseLess>& SharedDefaults() {
    static std::map<CDuiString, CDuiString, NameNoCaseLess> m;
    return m;
}
std::map<CDuiString, CDuiString, NameLess>& SharedStyles() {
    static std::map<CDuiString, CDuiString, NameLess> m;
    return m;
}
// Returned by reference when a lookup fails, so callers always get an empty string that outlives
// the call.
const CDuiString& NoText() {
    static const CDuiString empty;
    return empty;
}

CDuiString Lower(LPCTSTR s) {
    CDuiString r(s);
    r.MakeLower();
    return r;
}

}  // namespace

// The image info owns its cairo surface, so erasing an entry from the image cache also frees its
// pixels.
TImageInfo::~TImageInfo() {
    if (surface != nullptr) {
        cairo_surface_destroy(surface);
    }
}

void CPaintManagerUI::SetInstance(void*) {}

CDuiString CPaintManagerUI::GetInstancePath() {
    CDuiString p = core::FromPath(core::InstallDir());
    // Appends a slash so names can be joined directly; for example /opt/app becomes /opt/app/, and
    // GetResourcePath then yields /opt/app/skin/.
    if (!p.IsEmpty() && p[p.GetLength() - 1] != L'/') {
        p += L'/';
    }
    return p;
}

CDuiString CPaintManagerUI::GetResourcePath() {
    // Until SetResourcePath is given a non-empty path, resources come from the skin folder beside
    // the program.
    if (ResourcePath().IsEmpty()) {
        return GetInstancePath() + L"skin/";
    }
    return ResourcePath();
}

void CPaintManagerUI::SetResourcePath(LPCTSTR pStrPath) {
    CDuiString p(pStrPath);
    // Backslashes become slashes and a trailing slash is added, so skins\dark becomes skins/dark/.
    p.Replace(L"\\", L"/");
    if (!p.IsEmpty() && p[p.GetLength() - 1] != L'/') {
        p += L'/';
    }
    ResourcePath() = p;
}

void CPaintManagerUI::SetResourceType(int nType) {
    g_resourceType = nType;
}
int CPaintManagerUI::GetResourceType() {
    return g_resourceType;
}

// Clears only the process-wide shared tables; each manager's own fonts, attributes, styles and
// caches are not touched.
void CPaintManagerUI::Term() {
    SharedFonts().clear();
    SharedDefaultFont().reset();
    SharedDefaults().clear();
    SharedStyles().clear();
}

void CPaintManagerUI::SetDefaultFont(LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline,
                                     bool bItalic, bool bShared) {
    auto info = std::make_unique<TFontInfo>();
    info->sFontName = pStrFontName;
    info->iSize = nSize;
    info->bBold = bBold;
    info->bUnderline = bUnderline;
    info->bItalic = bItalic;
    // bShared chooses between the default for every manager that has none of its own and the
    // default for this manager only.
    if (bShared) {
        SharedDefaultFont() = std::move(info);
    } else {
        m_defaultFont = std::move(info);
    }
    Invalidate();
}

const TFontInfo* CPaintManagerUI::GetDefaultFontInfo() const {
    if (m_defaultFont) {
        return m_defaultFont.get();
    }
    if (SharedDefaultFont()) {
        return SharedDefaultFont().get();
    }
    // Used when neither this manager nor the shared table has a default: Sans at size 12 with no
    // styling.
    static const TFontInfo fallback{L"Sans", 12, false, false, false};
    return &fallback;
}

void CPaintManagerUI::AddFont(int id, LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline,
                              bool bItalic, bool bShared) {
    // An existing id is overwritten in whichever map is chosen.
    TFontInfo info{CDuiString(pStrFontName), nSize, bBold, bUnderline, bItalic};
    if (bShared) {
        SharedFonts()[id] = info;
    } else {
        m_fonts[id] = info;
    }
    Invalidate();
}

const TFontInfo* CPaintManagerUI::GetFontInfo(int id) const {
    // A manager's own font wins over a shared one with the same id, and an unknown id falls back
    // to the default font, so the result is never null.
    auto it = m_fonts.find(id);
    if (it != m_fonts.end()) {
        return &it->second;
    }
    auto sit = SharedFonts().find(id);
    if (sit != SharedFonts().end()) {
        return &sit->second;
    }
    return GetDefaultFontInfo();
}

void CPaintManagerUI::RemoveAllFonts(bool bShared) {
    if (bShared) {
        SharedFonts().clear();
        // The default font goes with the table, so lookups fall back to the other level or to the
        // built-in Sans.
        SharedDefaultFont().reset();
    } else {
        m_fonts.clear();
        m_defaultFont.reset();
    }
    Invalidate();
}

bool CPaintManagerUI::AddFontFile(const CDuiString& path) {
    return CRenderEngine::AddFontFile(path);
}

int CPaintManagerUI::AddFontFolder(const CDuiString& folder) {
    return CRenderEngine::AddFontFolder(folder);
}

const TImageInfo* CPaintManagerUI::GetImage(LPCTSTR bitmap) {
    return GetImageEx(bitmap);
}

const TImageInfo* CPaintManagerUI::GetImageEx(LPCTSTR bitmap, LPCTSTR, DWORD) {
    // A null or empty name yields no image and adds no cache entry.
    if (bitmap == nullptr || *bitmap == 0) {
        return nullptr;
    }
    // The cache is keyed by the name exactly as given, so one file reached through two spellings
    // is loaded twice.
    std::wstring key(bitmap);
    auto it = m_images.find(key);
    if (it != m_images.end()) {
        return it->second.get();
    }
    CDuiString name(bitmap);
    CDuiString path;
    // A name that starts with / or with a drive letter such as C: is taken as a path of its own
    // and skips the skin folder.
    bool drive = name.GetLength() > 1 && name[1] == L':';
    if (name[0] == L'/' || drive) {
        path = name;
    } else {
        path = ResolveResourceFile(name);
        if (path.IsEmpty()) {
            path = name;  // not under the skin: a path of its own
        }
    }
    // A failed load is not cached, so the next request tries the file again.
    cairo_surface_t* surface = CRenderEngine::LoadPng(path);
    if (surface == nullptr) {
        return nullptr;
    }
    auto info = std::make_unique<TImageInfo>();
    info->surface = surface;
    info->nX = cairo_image_surface_get_width(surface);
    info->nY = cairo_image_surface_get_height(surface);
    info->sPath = path;
    const TImageInfo* result = info.get();
    // The map owns the info; the returned pointer stays valid until RemoveImage or RemoveAllImages
    // erases that entry.
    m_images[key] = std::move(info);
    return result;
}

const TDrawInfo* CPaintManagerUI::GetDrawInfo(LPCTSTR pStrImage, LPCTSTR pStrModify) {
    // Image and modifier are joined with a control character, so image a with modifier b differs
    // from image ab with no modifier; null counts as empty.
    std::wstring key = std::wstring(pStrImage != nullptr ? pStrImage : L"") + L"\x01" +
                       std::wstring(pStrModify != nullptr ? pStrModify : L"");
    auto it = m_drawInfos.find(key);
    if (it != m_drawInfos.end()) {
        return it->second.get();
    }
    auto info = std::make_unique<TDrawInfo>();
    CRenderEngine::ParseDrawInfo(pStrImage, pStrModify, *info);
    const TDrawInfo* result = info.get();
    m_drawInfos[key] = std::move(info);
    return result;
}

void CPaintManagerUI::RemoveImage(LPCTSTR bitmap) {
    if (bitmap != nullptr) {
        m_images.erase(std::wstring(bitmap));
    }
}

void CPaintManagerUI::RemoveAllImages() {
    m_images.clear();
}

void CPaintManagerUI::DeletePtr(void*) {}

void CPaintManagerUI::AddDefaultAttributeList(LPCTSTR pStrControlName, LPCTSTR pStrControlAttrList,
                                              bool bShared) {
    if (bShared) {
        // Control names are lower-cased before they are stored, so Button and button share one
        // entry.
        SharedDefaults()[Lower(pStrControlName)] = pStrControlAttrList;
    } else {
        m_defaultAttrs[Lower(pStrControlName)] = pStrControlAttrList;
    }
}

const CDuiString& CPaintManagerUI::GetDefaultAttributeList(LPCTSTR pStrControlName) const {
    // The keys are held lower-cased; the maps' order finds them in any case.
    auto it = m_defaultAttrs.find(pStrControlName);
    if (it != m_defaultAttrs.end()) {
        return it->second;
    }
    auto sit = SharedDefaults().find(pStrControlName);
    return sit != SharedDefaults().end() ? sit->second : NoText();
}

void CPaintManagerUI::AddStyle(LPCTSTR pName, LPCTSTR pStyle, bool bShared) {
    if (bShared) {
        // Style names are stored with their case; whether lookups ignore it rests on the NameLess
        // ordering.
        SharedStyles()[CDuiString(pName)] = pStyle;
    } else {
        m_styles[CDuiString(pName)] = pStyle;
    }
}

const CDuiString& CPaintManagerUI::GetStyle(LPCTSTR pName) const {
    auto it = m_styles.find(pName);
    if (it != m_styles.end()) {
        return it->second;
    }
    auto sit = SharedStyles().find(pName);
    return sit != SharedStyles().end() ? sit->second : NoText();
}

// Returns an empty string unless a regular file is found; GetImageEx takes that as a cue to use
// the name itself.
CDuiString ResolveResourceFile(const CDuiString& relative) {
    namespace fs = std::filesystem;
    CDuiString rel = relative;
    rel.Replace(L"\\", L"/");
    if (rel.IsEmpty()) {
        return CDuiString();
    }
    fs::path base;
    // Relative names are looked up under the resource folder, absolute ones from the root.
    if (rel[0] != L'/') {
        base = core::ToPath(CPaintManagerUI::GetResourcePath());
    } else {
        base = "/";
    }
    std::error_code ec;
    fs::path exact = rel[0] == L'/' ? core::ToPath(rel) : base / core::ToPath(rel);
    if (fs::is_regular_file(exact, ec)) {
        return core::FromPath(exact);
    }
    // Skins were written for a file system that ignores case: match each part without it.
    fs::path cur = base;
    fs::path parts = core::ToPath(rel);
    // Walks the path one part at a time from the base; relative_path drops a leading root, so an
    // absolute path is walked from /.
    for (const fs::path& part : parts.relative_path()) {
        if (part.empty() || part == ".") {
            continue;
        }
        // Steps up one folder, so skin/a/../b.png ends at skin/b.png.
        if (part == "..") {
            cur = cur.parent_path();
            continue;
        }
        fs::path direct = cur / part;
        // A part that exists with its exact case is taken without listing the folder.
        if (fs::exists(direct, ec)) {
            cur = direct;
            continue;
        }
        CDuiString want = core::FromPath(part);
        want.MakeLower();
        bool found = false;
        // The first entry whose lower-cased name matches is used; a folder that cannot be read
        // sets ec and yields no entries, so the lookup fails.
        for (const auto& entry : fs::directory_iterator(cur, ec)) {
            CDuiString name = core::FromPath(entry.path().filename());
            name.MakeLower();
            if (name == want) {
                cur = entry.path();
                found = true;
                break;
            }
        }
        if (!found) {
            return CDuiString();
        }
    }
    // The walk can end on a folder, which does not count as a found file.
    return fs::is_regular_file(cur, ec) ? core::FromPath(cur) : CDuiString();
}

}  // namespace DuiLib
