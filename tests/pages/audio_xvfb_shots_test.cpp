// The headset's audio page, its voice changer and the battery indicator in each charge state as a
// user sees them: the real window backend on an X display (ctest gives it an Xvfb of its own), the
// product skin in English and in Simplified Chinese. Each window is read back through the X
// server, compared with what the toolkit drew, and saved as PNG in PAGES_SHOTS (else the working
// folder) for a look.
#include "pages/MagicControlUI.h"
#include "pages/MpDevicePowerUI.h"
#include "pages/PageDefs.h"
#include "pages/Voice6533ControlUI.h"
#include "tests/pages/PagesOnScreen.h"
// Last: it brings the X headers, whose macros (None, Bool, Status) other headers use as names.
#include "tests/support/XScreen.h"

namespace pagetest {
namespace {

class AudioOnScreen : public PagesOnScreen {};

TEST_P(AudioOnScreen, AudioPage) {
    PageHost host{"<Voice6533SetControlUI/>", 1000, 430};
    ASSERT_TRUE(host.Open());
    auto* page = host.Find<pages::CVoice6533ControlUI>(L"Voice6533ControlItem");
    ASSERT_NE(page, nullptr);
    page->SelectEqPreset(13);
    for (const wchar_t* name : {L"Night", L"Street", L"Stadium"}) {
        page->AddCustomEqName(name);
    }
    page->SelectCustomEq(1);
    page->EnableCustomEqOptions(true);
    page->SetCustomEqNameEditText(L"Evening");
    // The extremes of the built-in gains and 0, so every thumb position can be checked by eye.
    const int gains[] = {18, 14, 8, 2, 0, -6, -13, 2, 20, -20};
    for (int b = 0; b < 10; ++b) {
        page->SetEqBandValue(b, gains[b]);
    }
    page->SetMicInSelected(true);
    page->SetMicInValue(37);
    page->SetMicMonitorSelected(false);
    page->SetMicMonitorValue(100);
    Shoot(host.GetHWND(), "headset_audio");
    // Every band thumb sits where its value says: 20 at the top, -20 at the bottom.
    for (int b = 0; b < 10; ++b) {
        const std::wstring name = L"6533_eq_hz_slider_" + std::to_wstring(b);
        auto* slider = host.Find<CSliderUI>(name.c_str());
        const RECT rc = slider->GetPos();
        const RECT t = slider->GetThumbRect();
        const double span = (rc.bottom - rc.top) - (t.bottom - t.top);
        EXPECT_NEAR(rc.bottom - t.bottom, (gains[b] + 20) * span / 40.0, 1.0) << b;
        EXPECT_GE(t.top, rc.top);
        EXPECT_LE(t.bottom, rc.bottom);
    }
    // A built-in preset switches the custom controls off.
    page->SelectEqPreset(6);
    page->EnableCustomEqOptions(false);
    page->SelectCustomEq(-1);
    const int preset6[] = {7, 14, -13, -6, -1, 8, 13, 7, 2, 6};
    for (int b = 0; b < 10; ++b) {
        page->SetEqBandValue(b, preset6[b]);
    }
    Shoot(host.GetHWND(), "headset_audio_preset");
    host.DestroyWindow();
}

TEST_P(AudioOnScreen, VoiceChanger) {
    PageHost host{"<MagicSetControlUI/><MagicSetControlUI/>", 760, 340};
    ASSERT_TRUE(host.Open());
    auto* root = host.Find<CVerticalLayoutUI>(L"root");
    auto* on = dynamic_cast<pages::CMagicControlUI*>(root->GetItemAt(0));
    auto* off = dynamic_cast<pages::CMagicControlUI*>(root->GetItemAt(1));
    ASSERT_NE(on, nullptr);
    ASSERT_NE(off, nullptr);
    on->SetMagicEnabled(true);
    on->SelectMagicOption(2);
    off->SetMagicEnabled(false);
    off->SelectMagicOption(0);
    Shoot(host.GetHWND(), "headset_voice_changer");
    host.DestroyWindow();
}

TEST_P(AudioOnScreen, BatteryIndicator) {
    struct Row {
        int kind;
        std::vector<std::uint8_t> record;
    };
    const Row rows[] = {
        {2, {100, 0, 0, 0, 0, 0}},  // mouse on its cable, full
        {2, {64, 1, 0, 0, 0, 0}},   // charging by cable
        {2, {81, 1, 0, 1, 0, 0}},   // on a wireless charger
        {2, {15, 2, 0, 1, 0, 0}},   // on battery, through the receiver
        {2, {200, 2, 0, 0, 0, 0}},  // a level above 100
        {3, {40, 1, 0, 0, 0, 1}},   // pad charging an iPhone
        {3, {55, 1, 0, 0, 0, 2}},   // a Samsung phone
        {3, {70, 0, 0, 0, 0, 3}},   // another phone
        {3, {0, 2, 0, 0, 0, 0}},    // no phone on the pad
    };
    PageHost host{"<VerticalLayout name=\"holder\" childpadding=\"2\"/>", 220,
                  static_cast<int>(std::size(rows)) * 42};
    ASSERT_TRUE(host.Open());
    for (const Row& row : rows) {
        CDialogBuilder builder;
        auto* indicator = dynamic_cast<pages::CMpDevicePowerUI*>(builder.Create(
            L"XML\\CustomControlXML\\MpDevicePower.xml", nullptr, nullptr, &host.pm(), nullptr));
        ASSERT_NE(indicator, nullptr);
        host.Find<CContainerUI>(L"holder")->Add(indicator);
        indicator->SetDeviceKind(row.kind, 0);
        indicator->ShowPowerLayout(true);  // as for a device that reports its power
        indicator->SetPowerInfo(row.record.data(), static_cast<int>(row.record.size()));
    }
    Shoot(host.GetHWND(), "battery_indicator");
    host.DestroyWindow();
}

INSTANTIATE_TEST_SUITE_P(Languages, AudioOnScreen, ::testing::Values("en", "cn"));

}  // namespace
}  // namespace pagetest
