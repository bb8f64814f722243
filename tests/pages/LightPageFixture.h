// A lighting page built the way a device page builds it (the "LightSetControlUI" placeholder with
// the product skin), and helpers that read its children by name.
#pragma once

#include <string>
#include <vector>

#include "link/JsonFileUtil.h"
#include "pages/LightControlUI.h"
#include "pages/PageDefs.h"
#include "tests/pages/PageTestSupport.h"

namespace pagetest {

class LightPageTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        ASSERT_TRUE(host_.Open());
        page_ = host_.Find<pages::CLightControlUI>(L"LightControlItem");
        ASSERT_NE(page_, nullptr);
        UiDriver::Paint(host_.GetHWND());
    }
    void TearDown() override {
        host_.DestroyWindow();
        PageTest::TearDown();
    }

    CControlUI* Ctl(const std::wstring& name) { return pages::FindInSubtree(page_, name.c_str()); }
    template <typename T>
    T* As(const std::wstring& name) {
        return dynamic_cast<T*>(Ctl(name));
    }
    bool Selected(const std::wstring& name) {
        auto* option = As<COptionUI>(name);
        return option != nullptr && option->IsSelected();
    }

    // The mode names and visibility flags of device kind index d (0 keyboard, 1 mouse, 2 pad,
    // 3 headset) from the program's "default_light.json", as the device objects read them.
    static void ModeList(int d, std::vector<CDuiString>& names, std::vector<int>& flags) {
        const Json::Value doc = CJsonFileUtil::ReadJsonFile(
            core::FromPath(testenv::ResourceDir() / "DefaultData" / "default_light.json"));
        for (const Json::Value& mode : doc["DefaultLightName"][d]) {
            names.push_back(CDuiString::FromUtf8(mode["LightName"].asString()));
            flags.push_back(mode["visible"].asBool() ? 1 : 0);
        }
    }
    void FillModes(int kind, int d, int speedMax = 4) {
        std::vector<CDuiString> names;
        std::vector<int> flags;
        ModeList(d, names, flags);
        page_->SetDeviceKind(kind);
        page_->SetModeList(names, flags, 4, speedMax);
    }

    PageHost host_{"<LightSetControlUI/>", 1000, 460};
    pages::CLightControlUI* page_ = nullptr;
};

}  // namespace pagetest
