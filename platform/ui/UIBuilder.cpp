#include "platform/ui/UIBuilder.h"

#include <pugixml.hpp>

#include "platform/core/Debug.h"
#include "platform/core/FileIo.h"
#include "platform/core/Paths.h"
#include "platform/ui/UIContainer.h"
#include "platform/ui/UIControls.h"
#include "platform/ui/UIList.h"
#include "platform/ui/UIManager.h"
#include "platform/ui/UIMenu.h"
#include "platform/ui/UIResource.h"

namespace DuiLib {

CControlFactory* CControlFactory::GetInstance() {
    static CControlFactory instance;
    return &instance;
}

void CControlFactory::RegistControl(CDuiString strClassName, CreateClass pFunc) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (pFunc == nullptr) {
        m_mapControl.erase(strClassName);
    } else {
        m_mapControl[strClassName] = pFunc;
    }
}

CControlUI* CControlFactory::CreateControl(CDuiString strClassName) {
    CreateClass fn = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = m_mapControl.find(strClassName);
        if (it == m_mapControl.end()) {
            return nullptr;
        }
        fn = it->second;
    }
    return fn();
}

void CControlFactory::Clear() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_mapControl.clear();
}

namespace {

// Skins nest a few dozen levels at most; a deeper tree is refused rather than risking the stack.
constexpr int kMaxDepth = 200;

bool NameIs(const CDuiString& name, const wchar_t* what) {
    return name.CompareNoCase(what) == 0;
}

CDuiString W(const char* utf8) {
    return CDuiString::FromUtf8(utf8 != nullptr ? utf8 : "");
}

struct BuildContext {
    IDialogBuilderCallback* callback;
    CPaintManagerUI* manager;
    CDuiString* error;
    bool tooDeep = false;
};

CControlUI* CreateFor(const CDuiString& element, IDialogBuilderCallback* cb) {
    CControlUI* c = nullptr;
    if (cb != nullptr) {
        c = cb->CreateControl(element);
    }
    if (c == nullptr) {
        c = CDialogBuilder::CreateBuiltin(element);
    }
    if (c == nullptr) {
        c = CControlFactory::GetInstance()->CreateControl(L"C" + element + L"UI");
    }
    if (c == nullptr) {
        c = CControlFactory::GetInstance()->CreateControl(element);
    }
    return c;
}

CDuiString FindStyle(CPaintManagerUI* pm, const CDuiString& name) {
    if (pm != nullptr) {
        return pm->GetStyle(name);
    }
    for (CPaintManagerUI* m : CPaintManagerUI::GetPaintManagers()) {
        CDuiString s = m->GetStyle(name);
        if (!s.IsEmpty()) {
            return s;
        }
    }
    return CDuiString();
}

CControlUI* Parse(const pugi::xml_node& node, BuildContext& ctx, int depth) {
    if (depth > kMaxDepth) {
        *ctx.error = L"skin nests too deeply";
        ctx.tooDeep = true;
        return nullptr;
    }
    CDuiString element = W(node.name());
    if (element.IsEmpty()) {
        return nullptr;
    }
    CControlUI* ctrl = CreateFor(element, ctx.callback);
    if (ctrl == nullptr) {
        core::OutputDebugString(L"skin: unknown element <" + element.str() + L">, skipped\n");
        return nullptr;
    }
    if (ctx.manager != nullptr) {
        CDuiString defaults = ctx.manager->GetDefaultAttributeList(element);
        if (!defaults.IsEmpty()) {
            ctrl->ApplyAttributeList(defaults);
        }
    }
    auto* container = static_cast<IContainerUI*>(ctrl->GetInterface(L"IContainer"));
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) {
            continue;
        }
        CControlUI* sub = Parse(child, ctx, depth + 1);
        if (ctx.tooDeep) {
            delete sub;
            delete ctrl;
            return nullptr;
        }
        if (sub == nullptr) {
            continue;
        }
        if (container == nullptr || !container->Add(sub)) {
            delete sub;
        }
    }
    // A style gives the element's base look; the element's own attributes then refine it.
    if (pugi::xml_attribute st = node.attribute("style")) {
        CDuiString style = FindStyle(ctx.manager, W(st.value()));
        if (!style.IsEmpty()) {
            ctrl->ApplyAttributeList(style);
        }
    }
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        CDuiString name = W(a.name());
        if (name == L"style") {
            continue;
        }
        ctrl->SetAttribute(name, W(a.value()));
    }
    return ctrl;
}

void ApplyWindowAttributes(const pugi::xml_node& root, CPaintManagerUI* pm) {
    for (pugi::xml_attribute a = root.first_attribute(); a; a = a.next_attribute()) {
        CDuiString name = W(a.name());
        CDuiString value = W(a.value());
        if (name == L"size") {
            SIZE sz = attr::ParseSize(value);
            pm->SetInitSize(sz.cx, sz.cy);
        } else if (name == L"caption") {
            pm->SetCaptionRect(attr::ParseRect(value));
        } else if (name == L"mininfo") {
            SIZE sz = attr::ParseSize(value);
            pm->SetMinInfo(sz.cx, sz.cy);
        } else if (name == L"maxinfo") {
            SIZE sz = attr::ParseSize(value);
            pm->SetMaxInfo(sz.cx, sz.cy);
        } else if (name == L"roundcorner") {
            SIZE sz = attr::ParseSize(value);
            pm->SetRoundCorner(sz.cx, sz.cy);
        }
    }
}

// Window-level resources: fonts, default attributes and styles.
bool ApplyResourceElement(const pugi::xml_node& node, CPaintManagerUI* pm) {
    CDuiString name = W(node.name());
    if (NameIs(name, L"Font")) {
        if (pm != nullptr) {
            int id = node.attribute("id").as_int(-1);
            CDuiString face = W(node.attribute("name").value());
            int size = node.attribute("size").as_int(12);
            bool bold = node.attribute("bold").as_bool(false);
            bool underline = node.attribute("underline").as_bool(false);
            bool italic = node.attribute("italic").as_bool(false);
            bool shared = node.attribute("shared").as_bool(false);
            if (id >= 0) {
                pm->AddFont(id, face, size, bold, underline, italic, shared);
            }
            if (node.attribute("default").as_bool(false)) {
                pm->SetDefaultFont(face, size, bold, underline, italic, shared);
            }
        }
        return true;
    }
    if (NameIs(name, L"Default")) {
        if (pm != nullptr) {
            pm->AddDefaultAttributeList(W(node.attribute("name").value()),
                                        W(node.attribute("value").value()),
                                        node.attribute("shared").as_bool(false));
        }
        return true;
    }
    if (NameIs(name, L"Style")) {
        if (pm != nullptr) {
            pm->AddStyle(W(node.attribute("name").value()), W(node.attribute("value").value()),
                         node.attribute("shared").as_bool(false));
        }
        return true;
    }
    // Images are loaded by file name when drawn.
    return NameIs(name, L"Image");
}

}  // namespace

CControlUI* CDialogBuilder::CreateBuiltin(const CDuiString& e) {
    if (NameIs(e, L"Control"))
        return new CControlUI;
    if (NameIs(e, L"Container"))
        return new CContainerUI;
    if (NameIs(e, L"HorizontalLayout"))
        return new CHorizontalLayoutUI;
    if (NameIs(e, L"VerticalLayout"))
        return new CVerticalLayoutUI;
    if (NameIs(e, L"TabLayout"))
        return new CTabLayoutUI;
    if (NameIs(e, L"Button"))
        return new CButtonUI;
    if (NameIs(e, L"Option"))
        return new COptionUI;
    if (NameIs(e, L"CheckBox"))
        return new CCheckBoxUI;
    if (NameIs(e, L"Label"))
        return new CLabelUI;
    if (NameIs(e, L"Text"))
        return new CTextUI;
    if (NameIs(e, L"Edit"))
        return new CEditUI;
    if (NameIs(e, L"RichEdit"))
        return new CRichEditUI;
    if (NameIs(e, L"Combo"))
        return new CComboUI;
    if (NameIs(e, L"List"))
        return new CListUI;
    if (NameIs(e, L"ListEx"))
        return new CListExUI;
    if (NameIs(e, L"ListElement"))
        return new CListElementUI;
    if (NameIs(e, L"ListLabelElement"))
        return new CListLabelElementUI;
    if (NameIs(e, L"ListTextElement"))
        return new CListTextElementUI;
    if (NameIs(e, L"ListContainerElement"))
        return new CListContainerElementUI;
    if (NameIs(e, L"Slider"))
        return new CSliderUI;
    if (NameIs(e, L"Progress"))
        return new CProgressUI;
    if (NameIs(e, L"ColorPalette"))
        return new CColorPaletteUI;
    if (NameIs(e, L"Menu"))
        return new CMenuUI;
    if (NameIs(e, L"MenuElement"))
        return new CMenuElementUI;
    return nullptr;
}

CControlUI* CDialogBuilder::Create(STRINGorID xml, LPCTSTR, IDialogBuilderCallback* pCallback,
                                   CPaintManagerUI* pManager, CControlUI* pParent) {
    m_sError.Empty();
    CDuiString source(xml);
    CDuiString trimmed = source;
    trimmed.TrimLeft();
    if (!trimmed.IsEmpty() && trimmed[0] == L'<') {
        return CreateFromBuffer(trimmed.ToUtf8(), pCallback, pManager, pParent);
    }
    if (source.IsEmpty()) {
        m_sError = L"no skin file named";
        return nullptr;
    }
    CDuiString file = CResourceManager::GetInstance()->ResolveXml(source);
    CDuiString path = ResolveResourceFile(file);
    std::string data;
    if (path.IsEmpty() || !core::ReadWholeFile(core::ToPath(path), data)) {
        m_sError = L"cannot read skin file " + file;
        core::OutputDebugString(m_sError.str() + L"\n");
        return nullptr;
    }
    return CreateFromBuffer(data, pCallback, pManager, pParent);
}

CControlUI* CDialogBuilder::CreateFromBuffer(const std::string& utf8,
                                             IDialogBuilderCallback* pCallback,
                                             CPaintManagerUI* pManager, CControlUI* pParent) {
    m_sError.Empty();
    m_pCallback = pCallback;
    pugi::xml_document doc;
    pugi::xml_parse_result res =
        doc.load_buffer(utf8.data(), utf8.size(), pugi::parse_default, pugi::encoding_auto);
    if (!res) {
        m_sError = CDuiString::Formatted(L"skin XML is malformed at offset %d: %s",
                                         static_cast<long long>(res.offset),
                                         CDuiString::FromUtf8(res.description()).str());
        core::OutputDebugString(m_sError.str() + L"\n");
        return nullptr;
    }
    pugi::xml_node root = doc.document_element();
    if (!root) {
        m_sError = L"skin XML has no root element";
        return nullptr;
    }
    BuildContext ctx{pCallback, pManager, &m_sError};
    CControlUI* control = nullptr;
    if (NameIs(W(root.name()), L"Window")) {
        if (pManager != nullptr) {
            ApplyWindowAttributes(root, pManager);
        }
        for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
            if (child.type() != pugi::node_element || ApplyResourceElement(child, pManager)) {
                continue;
            }
            if (control == nullptr) {
                control = Parse(child, ctx, 1);
            }
        }
    } else {
        control = Parse(root, ctx, 0);
    }
    if (control == nullptr) {
        if (m_sError.IsEmpty()) {
            m_sError = L"skin root element <" + W(root.name()) + L"> is unknown";
        }
        return nullptr;
    }
    if (pParent != nullptr) {
        auto* container = static_cast<IContainerUI*>(pParent->GetInterface(L"IContainer"));
        if (container == nullptr || !container->Add(control)) {
            delete control;
            m_sError = L"the parent cannot hold controls";
            return nullptr;
        }
        if (pManager != nullptr && pParent->GetManager() == nullptr) {
            pManager->InitControls(control, pParent);
        }
    } else if (pManager != nullptr) {
        pManager->InitControls(control, nullptr);
    }
    return control;
}

}  // namespace DuiLib
