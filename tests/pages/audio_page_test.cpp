// The headset's audio page and voice-changer panel, driven by control name on the headless
// backend: the page bound to a headset profile in a temporary folder shows what is stored without
// raising the notifications the main window acts on; presets, bands, custom names and the
// microphone; the voice changer's switch and voices; two headset pages in one window; and the
// toolkit's vertical band slider with a negative minimum.
#include <climits>

#include "link/ProfiledataHeadset.h"
#include "pages/MagicControlUI.h"
#include "pages/PageDefs.h"
#include "pages/Voice6533ControlUI.h"
#include "tests/pages/PageTestSupport.h"

namespace pagetest {
namespace {

using pages::CMagicControlUI;
using pages::CVoice6533ControlUI;

// Notifications no handler of the main window acts on.
const std::vector<std::wstring> kSkip = {L"timer", L"setfocus", L"killfocus"};

// Shows a stored headset profile on the two pages the way the headset object refreshes them.
void ShowProfile(CHs6533Profiledata& profile, CVoice6533ControlUI* voice, CMagicControlUI* magic) {
    const HeadsetSystemSet s = profile.GetSystemSetStages();
    magic->SetMagicEnabled(s.MagicEnable != 0);
    magic->SelectMagicOption(static_cast<unsigned>(s.MagicType));
    voice->SetMicInSelected(s.MicInSelect != 0);
    voice->SetMicInValue(s.MicInValue);
    voice->SetMicMonitorSelected(s.MicMoniterSelect != 0);
    voice->SetMicMonitorValue(s.MicMoniterValue);
    voice->SelectEqPreset(static_cast<unsigned>(s.EqType));
    voice->RemoveAllCustomEqNames();
    for (const CDuiString& name : profile.GetCustomEqNames()) {
        voice->AddCustomEqName(name);
    }
    voice->SelectCustomEq(s.CustomEqSeletIndex);
    voice->EnableCustomEqOptions(s.EqType == CHs6533Profiledata::kCustomEqType);
    const std::vector<int> bands = s.EqType == CHs6533Profiledata::kCustomEqType
                                       ? profile.GetCustomEqValues(s.CustomEqSeletIndex)
                                       : profile.GetEqValues(s.EqType);
    for (int b = 0; b < CVoice6533ControlUI::kBandCount && b < static_cast<int>(bands.size());
         ++b) {
        voice->SetEqBandValue(b, bands[static_cast<std::size_t>(b)]);
    }
}

std::vector<int> Bands(CVoice6533ControlUI* voice) {
    std::vector<int> out;
    for (int b = 0; b < CVoice6533ControlUI::kBandCount; ++b) {
        out.push_back(voice->GetEqBandValue(b));
    }
    return out;
}

// The presets shown selected, in order.
std::vector<int> SelectedPresets(HWND h, CControlUI* page) {
    std::vector<int> out;
    UiDriver::Paint(h);
    for (int n = 1; n <= CVoice6533ControlUI::kPresetCount; ++n) {
        const std::wstring name = L"6533_eq_option_" + std::to_wstring(n);
        auto* option = dynamic_cast<COptionUI*>(pages::FindInSubtree(page, name.c_str()));
        if (option != nullptr && option->IsSelected()) {
            out.push_back(n);
        }
    }
    return out;
}

class AudioPage : public PageTest {
protected:
    void Open(const std::string& body) {
        host_ = std::make_unique<PageHost>(body, 1000, 660);
        ASSERT_TRUE(host_->Open());
        h_ = host_->GetHWND();
        UiDriver::Paint(h_);
        voice_ = host_->Find<CVoice6533ControlUI>(L"Voice6533ControlItem");
        magic_ = host_->Find<CMagicControlUI>(L"MagicControlItem");
    }
    std::unique_ptr<PageHost> host_;
    HWND h_ = nullptr;
    CVoice6533ControlUI* voice_ = nullptr;
    CMagicControlUI* magic_ = nullptr;
};

TEST_F(AudioPage, ShowsTheStoredProfileWithoutNotifyingTheMainWindow) {
    Open("<Voice6533SetControlUI/><MagicSetControlUI/>");
    ASSERT_NE(voice_, nullptr);
    ASSERT_NE(magic_, nullptr);

    // The factory profile copied into a profile of the user's folder, then given settings of its
    // own: the custom equaliser "Night" twice (the page lists what it is given) and "Street".
    const std::filesystem::path folder = xdg_.Root() / "HD";
    std::filesystem::create_directories(folder);
    const CDuiString path = core::FromPath(folder / "profile1.Json");
    {
        CHs6533Profiledata stored;
        stored.SetDefaultProfilePath(core::FromPath(testenv::ResourceDir() / "DefaultData" /
                                                    "DefaultDataJason" / "HD.Json"));
        stored.SetProfilePath(path);
        stored.LoadProfile(path);
        EXPECT_TRUE(stored.GetCustomEqNames().empty());
        stored.SetSystemSetStages(HeadsetSystemSet{1, 3, 13, 1, 1, 37, 0, 64});
        stored.SetCustomEqName({L"Night", L"Night", L"Street"});
        stored.SetCustomEqValue(1, {-13, -5, 0, 3, 18, 7, -1, 2, 9, 11});
        ASSERT_TRUE(stored.SaveProfile());
    }
    CHs6533Profiledata profile;
    profile.LoadProfile(path);

    NotifyRecorder recorder(&host_->pm());
    ShowProfile(profile, voice_, magic_);
    UiDriver::Paint(h_);
    msg::PumpMessages();
    EXPECT_EQ(recorder.Summary(kSkip), std::vector<std::wstring>{});

    EXPECT_EQ(voice_->GetEqPreset(), 13);
    EXPECT_EQ(SelectedPresets(h_, voice_), std::vector<int>{13});
    EXPECT_EQ(Bands(voice_), (std::vector<int>{-13, -5, 0, 3, 18, 7, -1, 2, 9, 11}));
    ASSERT_EQ(voice_->GetCustomEqNameCount(), 3);
    EXPECT_EQ(voice_->GetCustomEqName(0), L"Night");
    EXPECT_EQ(voice_->GetCustomEqName(1), L"Night");
    EXPECT_EQ(voice_->GetCustomEqName(2), L"Street");
    EXPECT_EQ(voice_->GetCustomEqName(3), L"");
    EXPECT_EQ(voice_->GetSelectedCustomEq(), 1);
    EXPECT_EQ(voice_->GetCustomEqNameEditText(), L"");
    EXPECT_TRUE(host_->Find<CControlUI>(L"hs_EQ_btn_save")->IsEnabled());
    EXPECT_TRUE(host_->Find<COptionUI>(L"6533_MicIn_option")->IsSelected());
    EXPECT_FALSE(host_->Find<COptionUI>(L"6533_MicMoniter_option")->IsSelected());
    EXPECT_EQ(voice_->GetMicInValue(), 37);
    EXPECT_EQ(voice_->GetMicMonitorValue(), 64);
    EXPECT_TRUE(magic_->IsMagicEnabled());
    EXPECT_EQ(magic_->GetMagicOption(), 3);
    EXPECT_TRUE(host_->Find<COptionUI>(L"magic_option_3")->IsSelected());

    // The factory settings: built-in preset 5 (all bands 0), the custom controls switched off.
    HeadsetSystemSet factory = profile.GetSystemSetStages();
    factory.EqType = 5;
    factory.MagicEnable = 0;
    profile.SetSystemSetStages(factory);
    ShowProfile(profile, voice_, magic_);
    msg::PumpMessages();
    EXPECT_EQ(recorder.Summary(kSkip), std::vector<std::wstring>{});
    EXPECT_EQ(SelectedPresets(h_, voice_), std::vector<int>{5});
    EXPECT_EQ(Bands(voice_), std::vector<int>(10, 0));
    EXPECT_FALSE(host_->Find<CControlUI>(L"custom_eq_name_combo")->IsEnabled());
    EXPECT_FALSE(host_->Find<CControlUI>(L"hs_EQ_btn_delete")->IsEnabled());
    EXPECT_FALSE(magic_->IsMagicEnabled());
}

TEST_F(AudioPage, PresetRangeAndTheUsersClick) {
    Open("<Voice6533SetControlUI/>");
    struct Case {
        unsigned preset;
        int stored;
    };
    for (Case c :
         {Case{1, 1}, Case{12, 12}, Case{13, 13}, Case{0, 0}, Case{14, 0}, Case{UINT_MAX, 0}}) {
        SCOPED_TRACE(c.preset);
        voice_->SelectEqPreset(7);
        voice_->SelectEqPreset(c.preset);
        EXPECT_EQ(voice_->GetEqPreset(), c.stored);
        EXPECT_EQ(SelectedPresets(h_, voice_),
                  c.stored == 0 ? std::vector<int>{} : std::vector<int>{c.stored});
    }
    // A click is the user's choice: the main window hears it, and the group keeps one preset.
    NotifyRecorder recorder(&host_->pm());
    voice_->SelectEqPreset(2);
    ASSERT_TRUE(UiDriver::Click(h_, L"6533_eq_option_9"));
    EXPECT_EQ(
        recorder.Summary(kSkip),
        (std::vector<std::wstring>{L"click:6533_eq_option_9", L"selectchanged:6533_eq_option_2",
                                   L"selectchanged:6533_eq_option_9"}));
    EXPECT_EQ(SelectedPresets(h_, voice_), std::vector<int>{9});
}

TEST_F(AudioPage, BandsAndAMissingBandSlider) {
    // A skin whose band 3 is missing: -1 for it, the bands after it are still found.
    std::string bands;
    for (int b = 0; b < 10; ++b) {
        if (b != 3) {
            bands += "<Slider name=\"6533_eq_hz_slider_" + std::to_string(b) +
                     "\" width=\"24\" hor=\"false\" min=\"-20\" max=\"20\"/>";
        }
    }
    Open("<Voice6533Control name=\"Voice6533ControlItem\">" + bands + "</Voice6533Control>");
    ASSERT_NE(voice_, nullptr);
    const std::vector<int> gains = {18, 14, 8, 2, -3, -6, -1, 2, 5, -13};
    for (int b = 0; b < 10; ++b) {
        voice_->SetEqBandValue(b, gains[static_cast<std::size_t>(b)]);
    }
    EXPECT_EQ(Bands(voice_), (std::vector<int>{18, 14, 8, -1, -3, -6, -1, 2, 5, -13}));
    // Bands outside 0..9 have no slider; values beyond the range are held at its ends.
    EXPECT_EQ(voice_->GetEqBandValue(10), -1);
    EXPECT_EQ(voice_->GetEqBandValue(-1), -1);
    voice_->SetEqBandValue(0, 40);
    voice_->SetEqBandValue(1, -40);
    EXPECT_EQ(voice_->GetEqBandValue(0), 20);
    EXPECT_EQ(voice_->GetEqBandValue(1), -20);
    // Nothing else of the page exists: the getters say so and the setters do nothing.
    EXPECT_EQ(voice_->GetMicInValue(), -1);
    EXPECT_EQ(voice_->GetMicMonitorValue(), -1);
    EXPECT_EQ(voice_->GetCustomEqNameCount(), 0);
    EXPECT_EQ(voice_->GetSelectedCustomEq(), -1);
    EXPECT_EQ(voice_->GetCustomEqName(0), L"");
    EXPECT_EQ(voice_->GetCustomEqNameEditText(), L"");
    voice_->AddCustomEqName(L"x");
    voice_->SelectCustomEq(0);
    voice_->SetMicInSelected(true);
    voice_->EnableCustomEqOptions(false);
    voice_->SelectEqPreset(4);
    EXPECT_EQ(voice_->GetEqPreset(), 4);
}

TEST_F(AudioPage, CustomNamesAndTheNameField) {
    Open("<Voice6533SetControlUI/>");
    NotifyRecorder recorder(&host_->pm());
    for (const wchar_t* name : {L"Night", L"Night", L"&Street", L"Café"}) {
        voice_->AddCustomEqName(name);
    }
    ASSERT_EQ(voice_->GetCustomEqNameCount(), 4);
    EXPECT_EQ(voice_->GetCustomEqName(0), voice_->GetCustomEqName(1));
    EXPECT_EQ(voice_->GetCustomEqName(2), L"&Street");
    EXPECT_EQ(voice_->GetCustomEqName(3), L"Café");
    EXPECT_EQ(voice_->GetSelectedCustomEq(), -1);

    // Selecting an entry empties the name field; -1 clears the selection and the field.
    voice_->SetCustomEqNameEditText(L"Evening");
    EXPECT_EQ(voice_->GetCustomEqNameEditText(), L"Evening");
    voice_->SelectCustomEq(2);
    EXPECT_EQ(voice_->GetSelectedCustomEq(), 2);
    EXPECT_EQ(voice_->GetCustomEqNameEditText(), L"");
    EXPECT_EQ(host_->Find<CComboUI>(L"custom_eq_name_combo")->GetText(), L"&Street");
    voice_->SetCustomEqNameEditText(L"Evening");
    voice_->SelectCustomEq(-1);
    EXPECT_EQ(voice_->GetSelectedCustomEq(), -1);
    EXPECT_EQ(voice_->GetCustomEqNameEditText(), L"");

    voice_->RemoveCustomEqNameAt(0);
    voice_->RemoveCustomEqNameAt(7);
    ASSERT_EQ(voice_->GetCustomEqNameCount(), 3);
    EXPECT_EQ(voice_->GetCustomEqName(0), L"Night");
    voice_->RemoveAllCustomEqNames();
    EXPECT_EQ(voice_->GetCustomEqNameCount(), 0);

    // The switches and levels: stored values without a notification.
    voice_->SetMicInSelected(true);
    voice_->SetMicMonitorSelected(true);
    voice_->SetMicInValue(37);
    voice_->SetMicMonitorValue(100);
    voice_->SetMicMonitorSelected(false);
    EXPECT_TRUE(host_->Find<COptionUI>(L"6533_MicIn_option")->IsSelected());
    EXPECT_FALSE(host_->Find<COptionUI>(L"6533_MicMoniter_option")->IsSelected());
    EXPECT_EQ(voice_->GetMicInValue(), 37);
    EXPECT_EQ(voice_->GetMicMonitorValue(), 100);
    msg::PumpMessages();
    EXPECT_EQ(recorder.Summary(kSkip), std::vector<std::wstring>{});

    // The custom controls switched off take no clicks.
    voice_->EnableCustomEqOptions(false);
    UiDriver::Click(h_, L"hs_EQ_btn_save");
    EXPECT_EQ(recorder.Summary(kSkip), std::vector<std::wstring>{});
    voice_->EnableCustomEqOptions(true);
    ASSERT_TRUE(UiDriver::Click(h_, L"hs_EQ_btn_save"));
    EXPECT_EQ(recorder.Summary(kSkip), std::vector<std::wstring>{L"click:hs_EQ_btn_save"});
}

TEST_F(AudioPage, VoiceChangerSwitchAndVoices) {
    Open("<MagicSetControlUI/>");
    ASSERT_NE(magic_, nullptr);
    struct Case {
        unsigned voice;
        int stored;
    };
    for (Case c : {Case{1, 1}, Case{4, 4}, Case{0, 0}, Case{5, 0}, Case{UINT_MAX, 0}}) {
        SCOPED_TRACE(c.voice);
        magic_->SelectMagicOption(2);
        magic_->SelectMagicOption(c.voice);
        EXPECT_EQ(magic_->GetMagicOption(), c.stored);
        for (int n = 1; n <= 4; ++n) {
            const std::wstring name = L"magic_option_" + std::to_wstring(n);
            EXPECT_EQ(host_->Find<COptionUI>(name.c_str())->IsSelected(), n == c.stored) << n;
        }
    }

    // Off in one step: the switch clears and the voices take no click.
    NotifyRecorder recorder(&host_->pm());
    magic_->SelectMagicOption(0);
    magic_->SetMagicEnabled(true);
    magic_->SetMagicEnabled(false);
    EXPECT_FALSE(magic_->IsMagicEnabled());
    EXPECT_FALSE(host_->Find<CControlUI>(L"magic_option_layout")->IsEnabled());
    UiDriver::Click(h_, L"magic_option_2");
    EXPECT_FALSE(host_->Find<COptionUI>(L"magic_option_2")->IsSelected());
    EXPECT_EQ(recorder.Summary(kSkip), std::vector<std::wstring>{});

    // The user's switch: the main window hears it and enables the voices.
    ASSERT_TRUE(UiDriver::Click(h_, L"magic_enable_option"));
    EXPECT_TRUE(magic_->IsMagicEnabled());
    magic_->EnableMagicOptions(magic_->IsMagicEnabled());
    ASSERT_TRUE(UiDriver::Click(h_, L"magic_option_2"));
    EXPECT_EQ(recorder.Summary(kSkip),
              (std::vector<std::wstring>{
                  L"click:magic_enable_option", L"selectchanged:magic_enable_option",
                  L"click:magic_option_2", L"selectchanged:magic_option_2"}));
}

TEST_F(AudioPage, VoiceChangerWithoutItsSwitchDoesNothing) {
    Open(
        "<MagicControl name=\"MagicControlItem\"><HorizontalLayout name=\"magic_option_layout\">"
        "<Option name=\"magic_option_1\"/></HorizontalLayout></MagicControl>");
    ASSERT_NE(magic_, nullptr);
    magic_->SetMagicEnabled(false);
    EXPECT_FALSE(magic_->IsMagicEnabled());
    EXPECT_TRUE(host_->Find<CControlUI>(L"magic_option_layout")->IsEnabled());
    magic_->SelectMagicOption(1);
    EXPECT_TRUE(host_->Find<COptionUI>(L"magic_option_1")->IsSelected());
}

TEST_F(AudioPage, TwoHeadsetPagesInOneWindowStayApart) {
    Open(
        "<HorizontalLayout><Voice6533SetControlUI/></HorizontalLayout>"
        "<HorizontalLayout><Voice6533SetControlUI/></HorizontalLayout>"
        "<MagicSetControlUI/><MagicSetControlUI/>");
    auto* root = host_->Find<CVerticalLayoutUI>(L"root");
    auto page = [&](int i) {
        return dynamic_cast<CVoice6533ControlUI*>(
            pages::FindInSubtree(root->GetItemAt(i), L"Voice6533ControlItem"));
    };
    CVoice6533ControlUI* a = page(0);
    CVoice6533ControlUI* b = page(1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(a, b);
    a->SelectEqPreset(3);
    b->SelectEqPreset(7);
    a->SetEqBandValue(0, 12);
    b->SetEqBandValue(0, -12);
    a->AddCustomEqName(L"only in a");
    a->SetMicInValue(10);
    b->SetMicInValue(90);
    EXPECT_EQ(SelectedPresets(h_, a), std::vector<int>{3});
    EXPECT_EQ(SelectedPresets(h_, b), std::vector<int>{7});
    EXPECT_EQ(a->GetEqBandValue(0), 12);
    EXPECT_EQ(b->GetEqBandValue(0), -12);
    EXPECT_EQ(b->GetCustomEqNameCount(), 0);
    EXPECT_EQ(a->GetMicInValue(), 10);
    EXPECT_EQ(b->GetMicInValue(), 90);
    // A click in the first page leaves the second page's preset selected.
    ASSERT_TRUE(UiDriver::Click(h_, L"6533_eq_option_5"));
    EXPECT_EQ(SelectedPresets(h_, a), std::vector<int>{5});
    EXPECT_EQ(SelectedPresets(h_, b), std::vector<int>{7});

    auto magic = [&](int i) { return dynamic_cast<CMagicControlUI*>(root->GetItemAt(i)); };
    ASSERT_NE(magic(2), nullptr);
    ASSERT_NE(magic(3), nullptr);
    magic(2)->SetMagicEnabled(true);
    magic(2)->SelectMagicOption(1);
    magic(3)->SetMagicEnabled(true);
    magic(3)->SelectMagicOption(4);
    magic(3)->SetMagicEnabled(false);
    EXPECT_TRUE(magic(2)->IsMagicEnabled());
    EXPECT_TRUE(pages::FindInSubtree(magic(2), L"magic_option_layout")->IsEnabled());
    EXPECT_TRUE(
        static_cast<COptionUI*>(pages::FindInSubtree(magic(2), L"magic_option_1"))->IsSelected());
    EXPECT_TRUE(
        static_cast<COptionUI*>(pages::FindInSubtree(magic(3), L"magic_option_4"))->IsSelected());
}

// The band sliders are vertical with a range below zero: the toolkit's thumb, drag and wheel.
TEST_F(AudioPage, VerticalBandSliderWithANegativeMinimum) {
    Open("<Voice6533SetControlUI/>");
    auto* slider = host_->Find<CSliderUI>(L"6533_eq_hz_slider_4");
    ASSERT_NE(slider, nullptr);
    EXPECT_FALSE(slider->IsHorizontal());
    EXPECT_EQ(slider->GetMinValue(), -20);
    EXPECT_EQ(slider->GetMaxValue(), 20);
    UiDriver::Paint(h_);
    const RECT rc = slider->GetPos();
    const int thumb = slider->GetThumbSize().cy;
    const int span = (rc.bottom - rc.top) - thumb;
    // Thumb centre for each value: -20 at the bottom, 20 at the top, 0 half way.
    for (int v : {-20, -13, -1, 0, 7, 18, 20}) {
        SCOPED_TRACE(v);
        slider->SetValue(v);
        const RECT t = slider->GetThumbRect();
        EXPECT_EQ(t.bottom - t.top, thumb);
        EXPECT_NEAR((t.top + t.bottom) / 2.0, rc.bottom - thumb / 2.0 - (v + 20) * span / 40.0,
                    1.0);
    }

    NotifyRecorder recorder(&host_->pm());
    slider->SetValue(-13);
    const RECT t = slider->GetThumbRect();
    const POINT from{(t.left + t.right) / 2, (t.top + t.bottom) / 2};
    // Dragged to the top, then released: moves while dragging, one "valuechanged" at the end.
    UiDriver::Drag(h_, from, POINT{from.x, rc.top + 1}, 6);
    EXPECT_EQ(slider->GetValue(), 20);
    std::vector<std::wstring> seen = recorder.Summary(kSkip);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), L"valuechanged:6533_eq_hz_slider_4");
    EXPECT_EQ(std::count(seen.begin(), seen.end(), L"valuechanged:6533_eq_hz_slider_4"), 1);
    EXPECT_GE(std::count(seen.begin(), seen.end(), L"movevaluechanged:6533_eq_hz_slider_4"), 2);

    // Dragged to the middle: 0; to below the bottom: the minimum.
    recorder.Clear();
    const RECT top = slider->GetThumbRect();
    UiDriver::Drag(h_, POINT{from.x, (top.top + top.bottom) / 2},
                   POINT{from.x, (rc.top + rc.bottom) / 2}, 3);
    EXPECT_EQ(slider->GetValue(), 0);
    const RECT mid = slider->GetThumbRect();
    UiDriver::Drag(h_, POINT{from.x, (mid.top + mid.bottom) / 2}, POINT{from.x, rc.bottom + 30}, 3);
    EXPECT_EQ(slider->GetValue(), -20);

    // The wheel steps by one and says so at once; up raises the gain.
    recorder.Clear();
    UiDriver::Wheel(h_, from, 120);
    EXPECT_EQ(slider->GetValue(), -19);
    UiDriver::Wheel(h_, from, -120);
    UiDriver::Wheel(h_, from, -120);
    EXPECT_EQ(slider->GetValue(), -20);
    EXPECT_EQ(recorder.Summary(kSkip),
              std::vector<std::wstring>(3, L"valuechanged:6533_eq_hz_slider_4"));
}

}  // namespace
}  // namespace pagetest
