// bench-deps: pages
// The device picture and the key assignment page on the UI thread. One light frame on a 126-key
// picture (every key button's SetLightColor and one repaint of the panel) must stay within 20 %
// of the 10 ms frame period of a wired device (2 ms); building "KeySetControl.xml", which start-up
// does for every keyboard and mouse page, must stay well under 2 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchSkin.h"
#include "pages/DevicePictureUI.h"
#include "pages/PageControls.h"
#include "platform/core/Paths.h"
#include "platform/msg/Message.h"
#include "platform/ui/UIDriver.h"
#include "platform/ui/UIlib.h"

namespace {

using namespace DuiLib;
namespace fs = std::filesystem;

// A keyboard picture: 126 key buttons in 9 rows of 14, with the overlay image.
class PictureWindow : public WindowImplBase {
public:
    CDuiString GetSkinFile() override {
        std::string xml =
            "<Window size=\"1000,480\"><VerticalLayout><SelectPanel name=\"device_key_light\" "
            "bkcolor=\"#FF202329\">";
        for (int n = 0; n < 126; ++n) {
            const int x = 10 + (n % 14) * 52;
            const int y = 10 + (n / 14) * 52;
            xml += "<DeviceKeyButton name=\"key_" + std::to_string(n) + "\" userdata=\"light_" +
                   std::to_string(n) + "\" float=\"true\" pos=\"" + std::to_string(x) + "," +
                   std::to_string(y) + "," + std::to_string(x + 48) + "," + std::to_string(y + 48) +
                   "\" bkcolor=\"#FF2A2F38\" lightimage=\"common/key_light.png\" "
                   "keysetimage=\"common/key_set.png\"/>";
        }
        xml += "</SelectPanel></VerticalLayout></Window>";
        return CDuiString::FromUtf8(xml);
    }
    LPCTSTR GetWindowClassName() const override { return L"PictureBench"; }
    CControlUI* CreateControl(LPCTSTR pstrClass) override {
        return pages::CreatePageControl(pstrClass, &m_pm);
    }
    CPaintManagerUI& pm() { return m_pm; }
};

void BM_LightFrame126Keys(benchmark::State& state) {
    if (!benchskin::SkinReady(state)) {
        return;
    }
    PictureWindow wnd;
    wnd.Create(nullptr, L"picture", WS_POPUP, 0);
    UiDriver::Paint(wnd.GetHWND());
    auto* panel = dynamic_cast<pages::CSelectPanelUI*>(wnd.pm().FindControl(L"device_key_light"));
    std::vector<pages::CDeviceKeyButtonUI*> keys;
    for (int i = 0; panel != nullptr && i < panel->GetCount(); ++i) {
        keys.push_back(dynamic_cast<pages::CDeviceKeyButtonUI*>(panel->GetItemAt(i)));
    }
    if (keys.size() != 126) {
        state.SkipWithError("the picture was not built");
        return;
    }
    DWORD frame = 0;
    for (auto _ : state) {
        ++frame;
        for (size_t i = 0; i < keys.size(); ++i) {
            keys[i]->SetLightColor((frame * 0x010203 + i * 0x0A0B0C) & 0xFFFFFF, 255, true);
        }
        panel->Invalidate();
        benchmark::DoNotOptimize(wnd.pm().PaintIfNeeded());
    }
    wnd.DestroyWindow();
    msg::PumpMessages();
}
BENCHMARK(BM_LightFrame126Keys)->Unit(benchmark::kMicrosecond);

void BM_BuildKeySetControl(benchmark::State& state) {
    if (!benchskin::SkinReady(state)) {
        return;
    }
    CPaintManagerUI pm;
    for (auto _ : state) {
        CDialogBuilder builder;
        CControlUI* root =
            builder.Create(L"XML\\CustomControlXML\\KeySetControl.xml", nullptr, nullptr, &pm);
        if (root == nullptr) {
            state.SkipWithError("KeySetControl.xml did not build");
            return;
        }
        delete root;
    }
}
BENCHMARK(BM_BuildKeySetControl)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
