// The keyboard's picture on an X display with its light buttons painted by the frame output: a
// frame of the rainbow columns (mode 1 with MultiColor) and a frame of per-key custom colours,
// each saved as PNG; the colours must sit on the right keys.
#include "devices/KeyboardLightEffects.h"
#include "devices/QuenmarkKeyboardDevice.h"
#include "macro/MacroControls.h"
#include "pages/DevicePictureUI.h"
#include "pages/PageControls.h"
#include "tests/support/DeviceMainStandIn.h"
// Last: it brings the X headers.
#include "tests/pages/PagesOnScreen.h"
#include "tests/support/XScreen.h"

namespace {

using namespace DuiLib;
using devtest::DeviceSetup;
using pagetest::PagesOnScreen;

struct PageCallback : IDialogBuilderCallback {
    explicit PageCallback(CPaintManagerUI* p) : pm(p) {}
    CControlUI* CreateControl(LPCTSTR element) override {
        if (CControlUI* c = devices::CreateDeviceControl(element)) {
            return c;
        }
        if (CControlUI* c = pages::CreatePageControl(element, pm)) {
            return c;
        }
        return macro::CreateMacroControl(element, pm);
    }
    CPaintManagerUI* pm;
};

// The colour part that dominates a pixel: 0 red, 1 green, 2 blue.
int Dominant(std::uint32_t px) {
    const int r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
    return r >= g && r >= b ? 0 : g >= b ? 1 : 2;
}

TEST_P(PagesOnScreen, KeyboardPictureShowsTheLightFrameOnItsKeys) {
    devtest::DeviceMainStandIn host("<VerticalLayout name=\"pages\"/>", 1000, 720);
    ASSERT_TRUE(host.Open());
    CDialogBuilder builder;
    PageCallback callback(&host.pm());
    CControlUI* built = builder.Create(L"XML\\DeviceXml\\keyboarddevice.xml", nullptr, &callback,
                                       &host.pm(), nullptr);
    ASSERT_NE(built, nullptr) << builder.GetLastError().ToUtf8();
    auto* dev = dynamic_cast<devices::CQuenmarkKeyboardDevice*>(built);
    ASSERT_NE(dev, nullptr);
    host.Find<CContainerUI>(L"pages")->Add(dev);
    DeviceSetup s = DeviceSetup::FromTables(1);
    ASSERT_NE(host.SetUpDevice(dev, s), nullptr);
    dev->SetFunctionMode(1);
    // The generated keyboard page names no light picture for its keys yet; the headset's is
    // given to them here, as the page would.
    for (int k = 0; k < 170; ++k) {
        if (pages::CDeviceKeyButtonUI* b = dev->GetLightButton(k)) {
            b->SetLightImage(L"common/key_light.png");
        }
    }
    const std::size_t leds = dev->LedColours().size();
    ASSERT_EQ(170u, leds);

    // Keys by colour: red, green and blue each on keys where the frame put them.
    auto check = [&](const std::vector<std::pair<int, int>>& keys) {
        dev->UpdateLightFrame();
        const xscreen::Picture pic = xscreen::Drawn(host.GetHWND());
        ASSERT_GT(pic.w, 0);
        for (const auto& [key, part] : keys) {
            pages::CDeviceKeyButtonUI* button = dev->GetLightButton(key);
            ASSERT_NE(button, nullptr) << key;
            ASSERT_TRUE(button->IsVisible()) << key;
            const RECT r = button->GetPos();
            const std::uint32_t px = pic.At((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            EXPECT_EQ(part, Dominant(px)) << "key " << key << " pixel " << std::hex << px;
        }
    };

    // Rainbow columns: the Default layout's column 2 (Esc, key 0) shows wheel entry 14 in the
    // first frame (red), column 10 (key 7) entry 70 (green), column 19 (key 38) entry 133 (blue).
    devices::KeyboardLightEffects fx;
    LightInfo li{};
    li.SelectItem = 1;
    li.Light = 4;
    li.Fx = 1;
    li.MultiColor = 1;
    fx.SetProductId(s.record.ProductId);
    fx.SetLightInfo(li);
    std::vector<LedColor> frame(leds);
    ASSERT_TRUE(fx.Render(1, frame));
    for (std::size_t i = 0; i < leds; ++i) {
        dev->SetLedColor(static_cast<unsigned>(i), frame[i]);
    }
    check({{0, 0}, {7, 1}, {38, 2}});
    Shoot(host.GetHWND(), "keyboard_light_rainbow");

    // Custom colours: W, A, S, D (keys 44, 64, 65, 66) green, 1 to 0 (22-31) blue, the rest red.
    for (std::size_t i = 0; i < leds; ++i) {
        dev->SetLedColor(static_cast<unsigned>(i), {255, 0, 0, 255});
    }
    for (int k : {44, 64, 65, 66}) {
        dev->SetLedColor(static_cast<unsigned>(k), {0, 255, 0, 255});
    }
    for (int k = 22; k <= 31; ++k) {
        dev->SetLedColor(static_cast<unsigned>(k), {0, 0, 255, 255});
    }
    check({{44, 1}, {64, 1}, {65, 1}, {66, 1}, {22, 2}, {31, 2}, {0, 0}, {43, 0}, {63, 0}});
    Shoot(host.GetHWND(), "keyboard_light_custom");
}

INSTANTIATE_TEST_SUITE_P(Languages, PagesOnScreen, ::testing::Values("en"));

}  // namespace
