// Shared set-up of the toolkit tests: the test skin, English texts, the virtual clock, a UI
// thread, the custom classes the test skin names, and strict skin builds (a problem a builder
// reports fails the test unless the test takes it from strict_).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cwchar>

#include "platform/core/Paths.h"
#include "platform/core/Tick.h"
#include "platform/msg/Message.h"
#include "platform/ui/UIDriver.h"
#include "platform/ui/UIlib.h"
#include "tests/platform/ui/StrictSkin.h"
#include "tests/support/TestEnv.h"

namespace uitest {

using namespace DuiLib;

// A page class the window's builder callback creates.
class CLightBoxUI : public CHorizontalLayoutUI {
public:
    LPCTSTR GetClass() const override { return L"LightBox"; }
    LPVOID GetInterface(LPCTSTR name) override {
        if (name != nullptr && std::wcscmp(name, L"LightBox") == 0) {
            return this;
        }
        return CHorizontalLayoutUI::GetInterface(name);
    }
    void DoInit() override { ++initCount; }
    int initCount = 0;
};

// A class only the control factory knows.
class CGadgetUI : public CControlUI {
public:
    LPCTSTR GetClass() const override { return L"Gadget"; }
    static CControlUI* CreateControl() { return new CGadgetUI; }
};

inline std::filesystem::path SkinDir() {
    return testenv::SourceDir() / "resources" / "skin" / "test";
}

class SkinTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("KORVANE_UI", "headless", 1);
        msg::SetUiThread();
        core::EnableVirtualClock(1'000'000);
        CPaintManagerUI::SetResourcePath(core::FromPath(SkinDir()));
        ASSERT_TRUE(CResourceManager::GetInstance()->LoadResource(L"res.xml"));
        ASSERT_TRUE(CResourceManager::GetInstance()->LoadLanguage(L"lang/lan_en.xml"));
        CControlFactory::GetInstance()->RegistControl(L"CGadgetUI", &CGadgetUI::CreateControl);
    }
    void TearDown() override {
        strict_.ExpectNone();
        msg::PumpMessages();
        CResourceManager::GetInstance()->Release();
        CControlFactory::GetInstance()->Clear();
        core::DisableVirtualClock();
    }
    testenv::TempXdg xdg_;
    StrictSkins strict_;
};

// The test skin's main window: custom elements through the callback, a sub-page built
// re-entrantly from inside the callback.
class TestWindow : public WindowImplBase {
public:
    CDuiString GetSkinFile() override { return L"XML_MAIN"; }
    LPCTSTR GetWindowClassName() const override { return L"TestWnd"; }
    CControlUI* CreateControl(LPCTSTR pstrClass) override {
        CDuiString name(pstrClass);
        if (name.CompareNoCase(L"LightBox") == 0) {
            return new CLightBoxUI;
        }
        if (name.CompareNoCase(L"SubPage") == 0) {
            CDialogBuilder builder;
            return builder.Create(L"xml\\pages\\Page.xml", nullptr, nullptr, &m_pm, nullptr);
        }
        return nullptr;
    }
    void InitWindow() override { ++initWindowCalls; }
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override {
        if (onMessage) {
            return onMessage(uMsg, wParam, lParam, bHandled);
        }
        bHandled = FALSE;
        return 0;
    }
    CPaintManagerUI& pm() { return m_pm; }
    int initWindowCalls = 0;
    std::function<LRESULT(UINT, WPARAM, LPARAM, BOOL&)> onMessage;
};

template <typename T>
T* Get(CPaintManagerUI& pm, LPCTSTR name) {
    return dynamic_cast<T*>(pm.FindControl(name));
}

}  // namespace uitest
