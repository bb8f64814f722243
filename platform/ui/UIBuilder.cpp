/*
 * Builds a control tree from skin XML given as a file name, XML text or a buffer, and reports
 * whatever in the skin the toolkit does not take. Build parses the text with pugixml and then
 * branches on the root: a <Window> root sets window attributes and walks its children through
 * ParseWindowChild, which hands fonts, defaults and styles to the paint manager and parses the
 * first control, while any other root is parsed as one page. Parse makes each control through
 * CreateFor, applies class defaults, builds children through ParseInto, and then applies a style
 * and the element's own attributes. <Include> elements are expanded in place by ForEachIncluded,
 * which keeps the included source on BuildContext::sources while it is read, so problem lines and
 * the cycle check refer to that file. One BuildContext per build carries the strict flag, the
 * problem list and the abort flag through all of these.
 */
#include "platform/ui/UIBuilder.h"

#include <pugixml.hpp>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string_view>
#include <unordered_map>

#include "platform/core/Debug.h"
#include "platform/core/FileIo.h"
#include "platform/core/Paths.h"
#include "platform/ui/UIAttrTable.h"
#include "platform/ui/UIContainer.h"
#include "platform/ui/UIControls.h"
#include "platform/ui/UIList.h"
#include "platform/ui/UIManager.h"
#include "platform/ui/UIMenu.h"
#include "platform/ui/UIResource.h"
#include "platform/ui/UISkinSource.h"

namespace DuiLib {

CControlFactory* CControlFactory::GetInstance() {
    // A function-local static, so the one registry is built on first use, and under C++11 that
    // construction is thread-safe.
    static CControlFactory instance;
    return &instance;
}

void CControlFactory::RegistControl(CDuiString strClassName, CreateClass pFunc) {
    std::lock_guard<std::mutex> lock(m_lock);
    // A null creator unregisters the name, so a null entry is never stored for CreateControl to
    // call.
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
        // The creator is copied out and called after the lock is released, so a creator may itself
        // register or create controls without deadlocking on m_lock.
        fn = it->second;
    }
    // A name with no entry yields null, which CreateFor takes as the cue to try its next way of
    // making the control.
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
    // Element names match regardless of case, so <button> and <Button> both make a CButtonUI;
    // names in the XML attribute tables below must match exactly.
    return name.CompareNoCase(what) == 0;
}

CDuiString W(const char* utf8) {
    return CDuiString::FromUtf8(utf8 != nullptr ? utf8 : "");
}

std::string_view View(const char* utf8) {
    return utf8 != nullptr ? std::string_view(utf8) : std::string_view();
}

// ---- strictness and problem delivery ----

bool StrictFromEnvironment() {
    // Any set, non-empty value other than "0" turns strictness on: "1" or "yes" do, while "0" or
    // an empty value do not.
    const char* v = std::getenv("KORVANE_DEBUG");
    return v != nullptr && *v != 0 && std::string_view(v) != "0";
}

// Stays -1 until SetStrictByDefault stores 1 or 0; IsStrictByDefault falls back to the environment
// only while it is -1.
std::atomic<int> g_strictDefault{-1};  // -1: not set, follow KORVANE_DEBUG
std::mutex g_listenerLock;
CDialogBuilder::ProblemListener g_listener;

// Per-build state passed by reference through every parse helper; it lives for one Build call and
// points at that builder's error string and problem list.
struct BuildContext {
    IDialogBuilderCallback* callback;
    CPaintManagerUI* manager;
    CDuiString* error;
    bool strict;
    std::vector<SkinProblem>* problems;
    // The source being read last; below it the files that include it.
    std::vector<const SkinSource*> sources;
    // Problems of styles and class defaults show at every use; they are told once.
    std::set<std::wstring> toldOnce;
    // Set once a control nests deeper than kMaxDepth; every child loop checks it, so the whole
    // build unwinds and Build returns null.
    bool tooDeep = false;
    // The name and value of the attribute being set, converted into storage that every
    // attribute of the build reuses.
    std::wstring attrName;
    std::wstring attrValue;

    // Build seeds sources with the top file and ForEachIncluded pops only what it pushed, so the
    // list is not empty while a build runs.
    const SkinSource& Current() const { return *sources.back(); }

    // Writes a problem to the debug output; a strict build also keeps it and tells the listener.
    void Problem(int line, const CDuiString& message) {
        SkinProblem p{Current().name, line, message};
        // Non-strict builds still write every problem to debug output, but they keep none and call
        // no listener.
        core::OutputDebugString(L"skin: " + p.ToString().str() + L"\n");
        if (!strict) {
            return;
        }
        problems->push_back(p);
        CDialogBuilder::ProblemListener listener;
        {
            std::lock_guard<std::mutex> lock(g_listenerLock);
            // The listener is copied under the lock and called outside it, so a listener may call
            // SetProblemListener without deadlocking.
            listener = g_listener;
        }
        if (listener) {
            listener(p);
        }
    }
    void ProblemOnce(int line, const CDuiString& message) {
        // Keyed on the message text alone: a style with an unknown attribute gives the same
        // message for each element that uses it, so only the first of them is reported, whatever
        // its line.
        if (toldOnce.insert(message.str()).second) {
            Problem(line, message);
        }
    }
};

CDuiString Quoted(const CDuiString& s) {
    return L"'" + s + L"'";
}

CDuiString Tag(const CDuiString& element) {
    return L"<" + element + L">";
}

// ---- window-level elements ----

// The attributes of the resource elements and of <Window>, as tables of name -> setter like the
// controls' (a name missing from a table is unknown to the toolkit).
template <class T>
using XmlSetter = void (*)(T& target, const pugi::xml_attribute& a);
template <class T>
using XmlTable = std::unordered_map<std::string_view, XmlSetter<T>>;

template <class T>
void ApplyXmlAttributes(const XmlTable<T>& table, T& target, const pugi::xml_node& node,
                        BuildContext& ctx) {
    // Each attribute is looked up by its exact UTF-8 name; a miss is ignored silently unless the
    // build is strict, which reports it at that attribute's own line.
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        auto it = table.find(std::string_view(a.name()));
        if (it != table.end()) {
            it->second(target, a);
        } else if (ctx.strict) {
            ctx.Problem(ctx.Current().AttributeLine(node, a),
                        Tag(W(node.name())) + L" takes no attribute " + Quoted(W(a.name())));
        }
    }
}

void ApplyWindowAttributes(const pugi::xml_node& root, BuildContext& ctx) {
    using P = CPaintManagerUI;
    // Built once on first call; its entries are captureless lambdas converted to plain function
    // pointers.
    static const XmlTable<P> table = {
        {"size",
         [](P& pm, const pugi::xml_attribute& a) {
             SIZE sz = attr::ParseSize(W(a.value()));
             pm.SetInitSize(sz.cx, sz.cy);
         }},
        {"caption",
         [](P& pm, const pugi::xml_attribute& a) {
             pm.SetCaptionRect(attr::ParseRect(W(a.value())));
         }},
        {"mininfo",
         [](P& pm, const pugi::xml_attribute& a) {
             SIZE sz = attr::ParseSize(W(a.value()));
             pm.SetMinInfo(sz.cx, sz.cy);
         }},
        {"maxinfo",
         [](P& pm, const pugi::xml_attribute& a) {
             SIZE sz = attr::ParseSize(W(a.value()));
             pm.SetMaxInfo(sz.cx, sz.cy);
         }},
        {"roundcorner",
         [](P& pm, const pugi::xml_attribute& a) {
             SIZE sz = attr::ParseSize(W(a.value()));
             pm.SetRoundCorner(sz.cx, sz.cy);
         }},
    };
    // Reached only when Build has a paint manager, since every setter in the table writes into it.
    ApplyXmlAttributes(table, *ctx.manager, root, ctx);
}

struct FontSpec {
    // An id below zero, the default, adds no numbered font; a <Font default="true"> with no id
    // only sets the default font.
    int id = -1;
    CDuiString face;
    int size = 12;
    bool bold = false;
    bool underline = false;
    bool italic = false;
    bool shared = false;
    bool isDefault = false;
};

// <Default name value> and <Style name value>.
struct NamedList {
    CDuiString name;
    CDuiString value;
    bool shared = false;
};

// Image elements carry nothing to keep; the empty type only gives their attribute table a target.
struct ImageSpec {};

bool IsResourceElement(const CDuiString& name) {
    return NameIs(name, L"Font") || NameIs(name, L"Default") || NameIs(name, L"Style") ||
           NameIs(name, L"Image");
}

// Window-level resources: fonts, default attributes and styles (pm may be null: then nothing is
// kept, as a control tree built without a window has no place for them).
void ApplyResourceElement(const pugi::xml_node& node, BuildContext& ctx) {
    using F = FontSpec;
    using N = NamedList;
    using A = const pugi::xml_attribute&;
    static const XmlTable<F> fontTable = {
        {"id", [](F& f, A a) { f.id = a.as_int(-1); }},
        {"name", [](F& f, A a) { f.face = W(a.value()); }},
        {"size", [](F& f, A a) { f.size = a.as_int(12); }},
        {"bold", [](F& f, A a) { f.bold = a.as_bool(false); }},
        {"underline", [](F& f, A a) { f.underline = a.as_bool(false); }},
        {"italic", [](F& f, A a) { f.italic = a.as_bool(false); }},
        {"shared", [](F& f, A a) { f.shared = a.as_bool(false); }},
        {"default", [](F& f, A a) { f.isDefault = a.as_bool(false); }},
    };
    static const XmlTable<N> listTable = {
        {"name", [](N& n, A a) { n.name = W(a.value()); }},
        {"value", [](N& n, A a) { n.value = W(a.value()); }},
        {"shared", [](N& n, A a) { n.shared = a.as_bool(false); }},
    };
    // Images are loaded by file name when drawn; the element only names them.
    static const XmlTable<ImageSpec> imageTable = {
        {"name", [](ImageSpec&, A) {}},
        {"restype", [](ImageSpec&, A) {}},
        {"mask", [](ImageSpec&, A) {}},
        {"shared", [](ImageSpec&, A) {}},
    };
    CPaintManagerUI* pm = ctx.manager;
    CDuiString name = W(node.name());
    if (NameIs(name, L"Font")) {
        FontSpec f;
        ApplyXmlAttributes(fontTable, f, node, ctx);
        // The two steps are independent: <Font id="0" name="Sans" size="14" default="true"/> adds
        // font 0 and also makes the same face the default font.
        if (pm != nullptr && f.id >= 0) {
            pm->AddFont(f.id, f.face, f.size, f.bold, f.underline, f.italic, f.shared);
        }
        if (pm != nullptr && f.isDefault) {
            pm->SetDefaultFont(f.face, f.size, f.bold, f.underline, f.italic, f.shared);
        }
    } else if (NameIs(name, L"Default") || NameIs(name, L"Style")) {
        NamedList n;
        ApplyXmlAttributes(listTable, n, node, ctx);
        // The element decides the list; a <Default> is found again in Parse by element name, so
        // its name should be the element it applies to, e.g. Button.
        if (pm != nullptr && NameIs(name, L"Default")) {
            pm->AddDefaultAttributeList(n.name, n.value, n.shared);
        } else if (pm != nullptr) {
            pm->AddStyle(n.name, n.value, n.shared);
        }
    } else {
        ImageSpec i;
        // The image table lists its names only so that a strict build does not report them; their
        // values are dropped.
        ApplyXmlAttributes(imageTable, i, node, ctx);
    }
}

// ---- controls ----

CControlUI* CreateFor(const CDuiString& element, IDialogBuilderCallback* cb) {
    // Tried in order: the caller's callback, the built-in names, then the factory under
    // "C<element>UI" and last under the bare element; e.g. <Foo> with neither callback nor
    // built-in asks the factory for "CFooUI", then for "Foo".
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

const CDuiString& FindStyle(CPaintManagerUI* pm, const CDuiString& name) {
    static const CDuiString none;
    // With a manager, only its styles are searched; without one, each registered manager is tried
    // in turn and the first non-empty style of that name is used.
    if (pm != nullptr) {
        return pm->GetStyle(name);
    }
    for (CPaintManagerUI* m : CPaintManagerUI::GetPaintManagers()) {
        const CDuiString& s = m->GetStyle(name);
        if (!s.IsEmpty()) {
            return s;
        }
    }
    // A reference is returned, so a miss hands back this static empty string rather than a
    // temporary.
    return none;
}

// Applies an attribute list (a style or class defaults); a strict build tells, once per what,
// each name the control does not take. The line and what are only worked out for such a name.
template <class Line, class What>
void ApplyList(CControlUI* ctrl, const CDuiString& list, BuildContext& ctx, const Line& line,
               const What& what, const CDuiString& element) {
    // A non-strict build skips the missed-name bookkeeping, so neither the line nor the
    // description is ever worked out.
    if (!ctx.strict) {
        ctrl->ApplyAttributeList(list);
        return;
    }
    // missed exists while the list is applied, and the names it holds afterwards are reported,
    // each through ProblemOnce, since the same list is applied to many elements.
    attr::MissedNames missed;
    ctrl->ApplyAttributeList(list);
    for (const std::wstring& n : missed.names) {
        ctx.ProblemOnce(line(), Tag(element) + L" takes no attribute " +
                                    Quoted(CDuiString(n.c_str())) + L" (from " + what() + L")");
    }
}

// Declared ahead because Parse and ForEachIncluded both call back into ParseInto.
void ParseInto(const pugi::xml_node& node, BuildContext& ctx, int depth,
               const std::function<void(CControlUI*, const pugi::xml_node&)>& add);

// Reads the file an <Include> names and calls each for the elements it inserts, count times.
void ForEachIncluded(const pugi::xml_node& inc, BuildContext& ctx,
                     const std::function<void(const pugi::xml_node&)>& each) {
    using I = std::pair<CDuiString, CDuiString>;  // source, count
    using A = const pugi::xml_attribute&;
    static const XmlTable<I> table = {
        {"source", [](I& i, A a) { i.first = W(a.value()); }},
        {"count", [](I& i, A a) { i.second = W(a.value()); }},
    };
    // The line of the <Include> itself, taken before the included source is pushed, so this
    // include's own problems point at the including file.
    const int line = ctx.Current().NodeLine(inc);
    I includeArgs;
    // count is "1" when the attribute is absent, so a bare <Include source="..."/> inserts its
    // elements once.
    includeArgs.second = L"1";
    ApplyXmlAttributes(table, includeArgs, inc, ctx);
    const CDuiString& source = includeArgs.first;
    if (source.IsEmpty()) {
        ctx.Problem(line, L"<Include> names no source; skipped");
        return;
    }
    int count = -1;
    const std::wstring& cs = includeArgs.second.str();
    // Only one to four ASCII digits are accepted, which keeps stoi from throwing or overflowing:
    // "3" gives 3 and "0" gives 0, while "", "-1", "2.0" or "12345" leave -1 and are refused
    // below.
    if (!cs.empty() && cs.size() <= 4 &&
        std::all_of(cs.begin(), cs.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; })) {
        count = std::stoi(cs);
    }
    if (count < 0 || count > CDialogBuilder::kMaxIncludeCount) {
        ctx.Problem(line,
                    L"<Include> count " + Quoted(includeArgs.second) +
                        L" is not a number from 0 to " +
                        CDuiString::FromUtf8(std::to_string(CDialogBuilder::kMaxIncludeCount)) +
                        L"; skipped");
        return;
    }
    // sources holds the top file plus each include still being read, so this bounds how many
    // include levels stack above the first file.
    if (static_cast<int>(ctx.sources.size()) > CDialogBuilder::kMaxIncludeDepth) {
        ctx.Problem(line,
                    L"<Include> of " + Quoted(source) + L" nests more than " +
                        CDuiString::FromUtf8(std::to_string(CDialogBuilder::kMaxIncludeDepth)) +
                        L" files deep; skipped");
        return;
    }
    // inc_src is a local: its address stays in ctx.sources only between the push and the pop
    // below, and every early return comes before the push.
    SkinSource inc_src;
    inc_src.name = CResourceManager::GetInstance()->ResolveXml(source);
    inc_src.path = ResolveResourceFile(inc_src.name);
    std::string raw;
    if (inc_src.path.IsEmpty() || !core::ReadWholeFile(core::ToPath(inc_src.path), raw)) {
        ctx.Problem(line, L"cannot read included skin file " + Quoted(source) + L"; skipped");
        return;
    }
    std::error_code ec;
    // Both sides go through weakly_canonical, so two spellings of one path, such as a relative one
    // with "..", compare equal.
    const auto canonical = std::filesystem::weakly_canonical(core::ToPath(inc_src.path), ec);
    for (const SkinSource* s : ctx.sources) {
        // A source read from a buffer has no path, so no include can lead back to it.
        if (s->path.IsEmpty()) {
            continue;
        }
        const auto other = std::filesystem::weakly_canonical(core::ToPath(s->path), ec);
        if (other == canonical) {
            CDuiString chain;
            for (const SkinSource* t : ctx.sources) {
                // E.g. main.xml including a.xml, which includes main.xml again, is reported as
                // "main.xml -> a.xml -> main.xml".
                chain += t->name + L" -> ";
            }
            ctx.Problem(line, L"<Include> leads back to a file being built (" + chain +
                                  inc_src.name + L"); skipped");
            return;
        }
    }
    // UTF-16 text is converted to UTF-8; anything else is used as read and parsed as UTF-8, unlike
    // the top file, where pugixml detects the encoding.
    if (!ToUtf8IfUtf16(raw, inc_src.text)) {
        inc_src.text = std::move(raw);
    }
    pugi::xml_document doc;
    pugi::xml_parse_result res = doc.load_buffer(inc_src.text.data(), inc_src.text.size(),
                                                 pugi::parse_default, pugi::encoding_utf8);
    // Pushed before the malformed check, so even a parse error is given a line counted in the
    // included file.
    ctx.sources.push_back(&inc_src);
    if (!res) {
        ctx.Problem(inc_src.LineAt(res.offset),
                    L"included skin XML is malformed: " + W(res.description()) + L"; skipped");
    } else if (pugi::xml_node top = doc.document_element()) {
        const bool window = NameIs(W(top.name()), L"Window");
        // Attributes of an included <Window> are never applied; only a strict build says so.
        if (window && top.first_attribute() && ctx.strict) {
            ctx.Problem(inc_src.NodeLine(top),
                        L"attributes of an included <Window> are not used; the including "
                        L"window's own count");
        }
        // count repeats the insertion: count="3" on a file whose root is a <Button> adds three
        // buttons, and count="0" reads and checks the file but inserts nothing.
        for (int i = 0; i < count && !ctx.tooDeep; ++i) {
            if (!window) {
                each(top);
                continue;
            }
            // For an included <Window> only its element children are inserted, count times each;
            // text and comment nodes are skipped.
            for (pugi::xml_node n = top.first_child(); n && !ctx.tooDeep; n = n.next_sibling()) {
                if (n.type() == pugi::node_element) {
                    each(n);
                }
            }
        }
    }
    // Balances the push above on every path that reached it.
    ctx.sources.pop_back();
}

CControlUI* Parse(const pugi::xml_node& node, BuildContext& ctx, int depth, bool pageRoot) {
    // Depth counts levels of controls only; ParseInto hands included elements the same depth as
    // their <Include>, and include nesting has its own limit.
    if (depth > kMaxDepth) {
        *ctx.error = L"skin nests too deeply";
        // The error text is written at the deepest point; the callers above only check tooDeep and
        // unwind.
        ctx.tooDeep = true;
        return nullptr;
    }
    CDuiString element = W(node.name());
    if (element.IsEmpty()) {
        return nullptr;
    }
    const SkinSource& src = ctx.Current();
    // Resource elements are taken only directly under <Window>; below a control they are reported
    // and dropped.
    if (IsResourceElement(element)) {
        ctx.Problem(src.NodeLine(node),
                    Tag(element) + L" belongs directly under <Window>; skipped");
        return nullptr;
    }
    CControlUI* ctrl = CreateFor(element, ctx.callback);
    // An element no creator knows is dropped with its whole subtree, and the build goes on with
    // its siblings.
    if (ctrl == nullptr) {
        ctx.Problem(src.NodeLine(node),
                    L"unknown element " + Tag(element) + L", skipped with its children");
        return nullptr;
    }
    if (pageRoot) {
        // Only Build's own non-window root passes true here.
        ctrl->SetPageRoot(true);
    }
    if (ctx.manager != nullptr) {
        // Class defaults go first, so that the style and then the element's own attributes can
        // override them.
        const CDuiString& defaults = ctx.manager->GetDefaultAttributeList(element);
        if (!defaults.IsEmpty()) {
            ApplyList(
                ctrl, defaults, ctx, [&] { return src.NodeLine(node); },
                [&] { return L"the class defaults of " + Tag(element); }, element);
        }
    }
    auto* container = static_cast<IContainerUI*>(ctrl->GetInterface(L"IContainer"));
    // Owns each child it is handed: when this control is no container or Add refuses the child,
    // the child is deleted here.
    const std::function<void(CControlUI*, const pugi::xml_node&)> addChild =
        [&](CControlUI* sub, const pugi::xml_node& from) {
            if (container == nullptr) {
                ctx.Problem(ctx.Current().NodeLine(from), Tag(element) + L" holds no controls; " +
                                                              Tag(W(from.name())) + L" skipped");
                delete sub;
            } else if (!container->Add(sub)) {
                delete sub;
            }
        };
    // Children are built before the style and the element's own attributes are applied to this
    // control.
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) {
            continue;
        }
        ParseInto(child, ctx, depth + 1, addChild);
        if (ctx.tooDeep) {
            // Drops the partly built control and passes the abort up, so no part of a too-deep
            // tree is returned.
            delete ctrl;
            return nullptr;
        }
    }
    // A style gives the element's base look; the element's own attributes then refine it.
    if (pugi::xml_attribute st = node.attribute("style")) {
        CDuiString styleName = W(st.value());
        const CDuiString& style = FindStyle(ctx.manager, styleName);
        // An unknown style name yields the empty string, so no style is applied.
        if (!style.IsEmpty()) {
            ApplyList(
                ctrl, style, ctx, [&] { return src.AttributeLine(node, st); },
                [&] { return L"style " + Quoted(styleName); }, element);
        } else if (ctx.strict) {
            ctx.Problem(src.AttributeLine(node, st), Tag(element) + L" names style " +
                                                         Quoted(styleName) +
                                                         L", which no <Style> defines");
        }
    }
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        // style was applied above and is not handed to SetAttribute again.
        if (View(a.name()) == "style") {
            continue;
        }
        Utf8ToWide(View(a.name()), ctx.attrName);
        Utf8ToWide(View(a.value()), ctx.attrValue);
        if (!ctx.strict) {
            ctrl->SetAttribute(ctx.attrName.c_str(), ctx.attrValue.c_str());
            continue;
        }
        attr::MissedNames missed;
        ctrl->SetAttribute(ctx.attrName.c_str(), ctx.attrValue.c_str());
        // A name left in missed after one SetAttribute is reported at that attribute's own line,
        // every time, not once as for styles and defaults.
        if (!missed.names.empty()) {
            ctx.Problem(src.AttributeLine(node, a),
                        Tag(element) + L" takes no attribute " + Quoted(CDuiString(ctx.attrName)));
        }
    }
    return ctrl;
}

// Builds one element found among a control's children: an <Include> brings the elements of its
// file, anything else is a control. add receives each control made (never null).
void ParseInto(const pugi::xml_node& node, BuildContext& ctx, int depth,
               const std::function<void(CControlUI*, const pugi::xml_node&)>& add) {
    // Include is matched without case like other elements; the included elements get the same
    // depth and the same add, so they become siblings of the <Include>'s neighbours.
    if (NameIs(W(node.name()), L"Include")) {
        ForEachIncluded(node, ctx, [&](const pugi::xml_node& n) { ParseInto(n, ctx, depth, add); });
        return;
    }
    // Null (an unknown, misplaced or too deep element) adds nothing; Parse has already reported
    // why.
    if (CControlUI* sub = Parse(node, ctx, depth, false)) {
        add(sub, node);
    }
}

// One element directly under <Window>: resources, includes, and the root control (the first
// control; any later one is left out).
void ParseWindowChild(const pugi::xml_node& node, BuildContext& ctx, CControlUI*& root) {
    CDuiString name = W(node.name());
    // Includes under <Window> come back through this function, so an included file can add fonts,
    // defaults and styles as well as the root control.
    if (NameIs(name, L"Include")) {
        ForEachIncluded(node, ctx,
                        [&](const pugi::xml_node& n) { ParseWindowChild(n, ctx, root); });
    } else if (IsResourceElement(name)) {
        ApplyResourceElement(node, ctx);
    } else if (root == nullptr) {
        // When Parse returns null, root stays null and the next control element gets its turn.
        root = Parse(node, ctx, 1, false);
    } else if (ctx.strict) {
        ctx.Problem(ctx.Current().NodeLine(node),
                    L"a window holds one root control; " + Tag(name) + L" is left out");
    }
}

}  // namespace

CDuiString SkinProblem::ToString() const {
    return file + L":" + CDuiString::FromUtf8(std::to_string(line)) + L": " + message;
}

// Strictness is fixed when the builder is made; a later SetStrictByDefault affects only builders
// made after it.
CDialogBuilder::CDialogBuilder() : m_bStrict(IsStrictByDefault()) {}

void CDialogBuilder::SetStrictByDefault(bool bStrict) {
    g_strictDefault = bStrict ? 1 : 0;
}

bool CDialogBuilder::IsStrictByDefault() {
    const int v = g_strictDefault.load();
    if (v >= 0) {
        return v != 0;
    }
    // The environment is read once per process; later changes to the variable are not seen.
    static const bool env = StrictFromEnvironment();
    return env;
}

void CDialogBuilder::SetProblemListener(ProblemListener listener) {
    std::lock_guard<std::mutex> lock(g_listenerLock);
    g_listener = std::move(listener);
}

// These names match without case and are tried before the factory, so for e.g. <Button> a factory
// entry under "CButtonUI" is reached only when nothing here matches.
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
    // The error and the problem list are reset on each call, so they describe only the latest
    // build.
    m_sError.Empty();
    m_problems.clear();
    CDuiString source(xml);
    CDuiString trimmed = source;
    trimmed.TrimLeft();
    // Text whose first non-blank character is '<' is taken as the skin itself rather than a file
    // name, and is parsed without its leading blanks.
    if (!trimmed.IsEmpty() && trimmed[0] == L'<') {
        return Build(trimmed.ToUtf8(), L"<buffer>", CDuiString(), pCallback, pManager, pParent);
    }
    if (source.IsEmpty()) {
        m_sError = L"no skin file named";
        return nullptr;
    }
    // The name is resolved through the resource manager and then to a file path; an empty path
    // means nothing was found.
    CDuiString file = CResourceManager::GetInstance()->ResolveXml(source);
    CDuiString path = ResolveResourceFile(file);
    std::string data;
    if (path.IsEmpty() || !core::ReadWholeFile(core::ToPath(path), data)) {
        m_sError = L"cannot read skin file " + file;
        core::OutputDebugString(m_sError.str() + L"\n");
        return nullptr;
    }
    return Build(data, file, path, pCallback, pManager, pParent);
}

CControlUI* CDialogBuilder::CreateFromBuffer(const std::string& utf8,
                                             IDialogBuilderCallback* pCallback,
                                             CPaintManagerUI* pManager, CControlUI* pParent,
                                             LPCTSTR sourceName) {
    m_sError.Empty();
    m_problems.clear();
    // Problems in the buffer are reported under sourceName, or under "<buffer>" when it is null.
    return Build(utf8, sourceName != nullptr ? CDuiString(sourceName) : CDuiString(L"<buffer>"),
                 CDuiString(), pCallback, pManager, pParent);
}

CControlUI* CDialogBuilder::Build(const std::string& data, const CDuiString& sourceName,
                                  const CDuiString& sourcePath, IDialogBuilderCallback* pCallback,
                                  CPaintManagerUI* pManager, CControlUI* pParent) {
    m_pCallback = pCallback;
    SkinSource src;
    src.name = sourceName;
    src.path = sourcePath;
    pugi::xml_encoding encoding = pugi::encoding_utf8;
    // UTF-16 input is converted first and then parsed as UTF-8.
    if (!ToUtf8IfUtf16(data, src.text)) {
        src.text = data;
        encoding = pugi::encoding_auto;  // a declared single-byte encoding is still honoured
    }
    pugi::xml_document doc;
    pugi::xml_parse_result res =
        doc.load_buffer(src.text.data(), src.text.size(), pugi::parse_default, encoding);
    // True only when pugixml read the buffer as UTF-8.
    src.exactOffsets = res.encoding == pugi::encoding_utf8;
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
    // Fields in declaration order: sources starts with the top source, toldOnce is empty, tooDeep
    // is false and both attribute buffers start empty.
    BuildContext ctx{pCallback, pManager, &m_sError, m_bStrict, &m_problems,
                     {&src},    {},       false,     {},        {}};
    CControlUI* control = nullptr;
    const CDuiString rootName = W(root.name());
    if (NameIs(rootName, L"Window")) {
        // Window attributes need a manager to hold them; without one they are neither applied nor
        // checked.
        if (pManager != nullptr) {
            ApplyWindowAttributes(root, ctx);
        }
        for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
            if (child.type() == pugi::node_element) {
                ParseWindowChild(child, ctx, control);
            }
        }
    } else if (NameIs(rootName, L"Include")) {
        // A file whose root is an <Include> is handled like a window holding only that include.
        ParseWindowChild(root, ctx, control);
    } else {
        // A file that is one control tree is a page: its groups and names keep to themselves.
        control = Parse(root, ctx, 0, true);
    }
    // A too-deep tree anywhere fails the whole build, and a root already made before the abort is
    // deleted.
    if (ctx.tooDeep) {
        delete control;
        return nullptr;
    }
    if (control == nullptr) {
        // An error already set by a deeper step, such as the nesting one, is kept.
        if (m_sError.IsEmpty()) {
            m_sError = L"skin root element <" + rootName + L"> is unknown";
        }
        return nullptr;
    }
    if (pParent != nullptr) {
        auto* container = static_cast<IContainerUI*>(pParent->GetInterface(L"IContainer"));
        // On refusal the control is deleted and the caller gets null, so nothing is left half
        // attached.
        if (container == nullptr || !container->Add(control)) {
            delete control;
            m_sError = L"the parent cannot hold controls";
            return nullptr;
        }
        // InitControls runs against the parent only when the parent has no manager yet; with no
        // parent the new tree is initialized as a top-level tree.
        if (pManager != nullptr && pParent->GetManager() == nullptr) {
            pManager->InitControls(control, pParent);
        }
    } else if (pManager != nullptr) {
        pManager->InitControls(control, nullptr);
    }
    return control;
}

}  // namespace DuiLib
