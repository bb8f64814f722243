// CDialogBuilder turns skin XML into a control tree. For every element it asks, in this order:
// the builder callback (the window's own classes), the built-in classes (element names compared
// without regard to case), and the control factory under "C" + element + "UI", then under the
// element name itself. Elements nobody knows are skipped with their children.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>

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

class CDialogBuilder {
public:
    CDialogBuilder() = default;

    // xml: XML text (starting with '<'), a resource name of the index, or a file below the
    // resource path. With pManager the window's fonts, styles and sizes are taken from a
    // "Window" root and the tree joins the manager; with pParent (a container) the root is added
    // to it. Returns the root control, or null when the XML cannot be read or parsed or its
    // root element is unknown (GetLastError tells why).
    CControlUI* Create(STRINGorID xml, LPCTSTR type = nullptr,
                       IDialogBuilderCallback* pCallback = nullptr,
                       CPaintManagerUI* pManager = nullptr, CControlUI* pParent = nullptr);
    // Creates from XML already held in memory (UTF-8).
    CControlUI* CreateFromBuffer(const std::string& utf8,
                                 IDialogBuilderCallback* pCallback = nullptr,
                                 CPaintManagerUI* pManager = nullptr,
                                 CControlUI* pParent = nullptr);
    const CDuiString& GetLastError() const { return m_sError; }

    // The built-in class for an element name, or null.
    static CControlUI* CreateBuiltin(const CDuiString& element);

private:
    CDuiString m_sError;
    IDialogBuilderCallback* m_pCallback = nullptr;
};

}  // namespace DuiLib
