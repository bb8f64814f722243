// CDialogBuilder turns skin XML into a control tree. For every element it asks, in this order:
// the builder callback (the window's own classes), the built-in classes (element names compared
// without regard to case), and the control factory under "C" + element + "UI", then under the
// element name itself. Elements nobody knows are skipped with their children.
//
// <Include source="file.xml" count="n"/> puts the elements of another skin file in its place, n
// times (default once): directly under <Window> its fonts, styles, defaults and controls; inside a
// container its controls. The file is found as any skin file (the resource index, then a path
// below the resource folder without regard to case). When the included file's top element is
// <Window> its children are what is inserted, else the top element itself. An include that leads
// back to a file being built, or nests more than kMaxIncludeDepth deep, is skipped.
//
// The root of a file whose top element is not <Window> is marked as a page root (see
// CControlUI::IsPageRoot); controls that come from an Include are not.
//
// Strict mode reports every element and attribute the toolkit does not take (unknown elements,
// attributes no class of the control takes, also inside styles and class defaults, unknown style
// names, misplaced or extra elements, includes that cannot be used) with the skin file and line.
// Builders are strict when KORVANE_DEBUG is set (SetStrictByDefault changes that; tests turn it
// on), and a strict builder writes each problem to the debug output, keeps it (GetProblems) and
// hands it to the problem listener. Strictness never changes what is built.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/UIControl.h"

namespace DuiLib {

class IDialogBuilderCallback {
public:
    virtual ~IDialogBuilderCallback() = default;
    virtual CControlUI* CreateControl(LPCTSTR pstrClass) = 0;
};

using CreateClass = CControlUI* (*)();

class CControlFactory {
public:
    static CControlFactory* GetInstance();
    // Registers a creation function under a class name (names compared exactly).
    void RegistControl(CDuiString strClassName, CreateClass pFunc);
    CControlUI* CreateControl(CDuiString strClassName);
    void Clear();

private:
    CControlFactory() = default;
    std::mutex m_lock;
    std::map<CDuiString, CreateClass> m_mapControl;
};

// One thing a strict build found: the skin file (or "<buffer>" for XML given as text), the line
// (1-based; 0 when unknown) and what is wrong.
struct SkinProblem {
    CDuiString file;
    int line = 0;
    CDuiString message;
    // "file:line: message"
    CDuiString ToString() const;
};

class CDialogBuilder {
public:
    static constexpr int kMaxIncludeDepth = 16;
    static constexpr int kMaxIncludeCount = 1000;

    CDialogBuilder();

    // Strictness of this builder (its default comes from IsStrictByDefault).
    void SetStrict(bool bStrict) { m_bStrict = bStrict; }
    bool IsStrict() const { return m_bStrict; }
    // The problems the last Create found (strict builders only), in the order found.
    const std::vector<SkinProblem>& GetProblems() const { return m_problems; }
    static void SetStrictByDefault(bool bStrict);
    static bool IsStrictByDefault();
    // Receives every problem of every strict builder, on the building thread (null: none).
    using ProblemListener = std::function<void(const SkinProblem&)>;
    static void SetProblemListener(ProblemListener listener);

    // xml: XML text (starting with '<'), a resource name of the index, or a file below the
    // resource path. With pManager the window's fonts, styles and sizes are taken from a
    // "Window" root and the tree joins the manager; with pParent (a container) the root is added
    // to it. Returns the root control, or null when the XML cannot be read or parsed or its
    // root element is unknown (GetLastError tells why).
    CControlUI* Create(STRINGorID xml, LPCTSTR type = nullptr,
                       IDialogBuilderCallback* pCallback = nullptr,
                       CPaintManagerUI* pManager = nullptr, CControlUI* pParent = nullptr);
    // Creates from XML already held in memory (UTF-8).
    // Problems name the buffer sourceName (default "<buffer>").
    CControlUI* CreateFromBuffer(const std::string& utf8,
                                 IDialogBuilderCallback* pCallback = nullptr,
                                 CPaintManagerUI* pManager = nullptr, CControlUI* pParent = nullptr,
                                 LPCTSTR sourceName = nullptr);
    const CDuiString& GetLastError() const { return m_sError; }

    // The built-in class for an element name, or null.
    static CControlUI* CreateBuiltin(const CDuiString& element);

private:
    CControlUI* Build(const std::string& data, const CDuiString& sourceName,
                      const CDuiString& sourcePath, IDialogBuilderCallback* pCallback,
                      CPaintManagerUI* pManager, CControlUI* pParent);

    CDuiString m_sError;
    IDialogBuilderCallback* m_pCallback = nullptr;
    bool m_bStrict;
    std::vector<SkinProblem> m_problems;
};

}  // namespace DuiLib
