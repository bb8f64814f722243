// What the headset's page shows of the equaliser is what the user hears, whichever way a profile
// becomes the headset's: the start, a profile chosen in the list (from a flat curve to a custom
// one, from a custom one to flat, from one custom curve to another, to and from a preset), the
// selected profile deleted (its neighbour applied) and the defaults restored. The main window
// runs a simulated headset with the audio configuration library the program ships, over a
// private PipeWire server whose null devices stand for the headset; after each way the filter in
// front of the headset's sink, as the server lists it, has the gains the page's band sliders
// show, and a flat curve leaves no filter and the default output as it was. The voice changer
// likewise: its pitch filter behind the headset's microphone runs, with the voice's pitch, exactly
// when the page shows it on, and a switch gives it the profile's (the start keeps the library's).
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/ConfLib.h"
#include "platform/audio/pipewire/FilterChain.h"
#include "platform/audio/pipewire/PwEffects.h"
#include "tests/mainwnd/SwitchFixture.h"
#include "tests/platform/audio/pwserver/PwTestServer.h"

namespace mainwndtest {
namespace {

using namespace switching;
using audio::pw::Graph;

constexpr int kLongWaitMs = 30000;

// An equaliser a profile keeps: a preset (1-12, 5 is flat) or, with custom names, the custom
// equaliser selected among them.
struct Equaliser {
    int type;
    std::vector<std::string> names;
    std::vector<std::array<int, 10>> curves;
    int selected;
};

const Equaliser kFlat{5, {}, {}, 0};
const Equaliser kPreset1{1, {}, {}, 0};
// Whatever the profile holds after the way.
const Equaliser kKept{-1, {}, {}, 0};
const Equaliser kStudio{13, {"Studio"}, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}, 0};
// A voice changer a profile keeps: on or off, and its voice (1-4).
struct Voice {
    int on;
    int voice;
};

const Equaliser kNight{
    13,
    {"Room", "Night"},
    {{-9, -7, -5, -3, -1, 1, 3, 5, 7, 9}, {-4, 6, -8, 10, -12, 12, -10, 8, -6, 4}},
    1};

class HeadsetEqualiserSwitch : public SwitchFixture {
public:
    void SetUp() override {
        if (!server_.Start()) {
            GTEST_SKIP() << "no private PipeWire server: " << server_.Why();
        }
        server_.SetDefaultSink(pwtest::kHeadsetSink);
        // Bound before the window builds the headset's page, whose start-up uses it.
        ASSERT_TRUE(audio::ConfLib::Shared().Load(SHIPPED_CONFLIB_PATH));
        SwitchFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_NO_FATAL_FAILURE(CopyTheProfile());
    }
    void TearDown() override {
        if (!IsSkipped()) {
            SwitchFixture::TearDown();
        }
    }

    // The profile's file is given this equaliser (the window does not know yet).
    static void GiveAt(const CDuiString& file, const Equaliser& e) {
        Json::Value doc = CJsonFileUtil::ReadJsonFile(file);
        Json::Value& entry = doc["Device"][0u];
        entry["SystemSetStages"]["EqType"] = e.type;
        entry["SystemSetStages"]["CustomEqSeletIndex"] = e.selected;
        Json::Value names(Json::arrayValue);
        Json::Value curves(Json::arrayValue);
        for (std::size_t n = 0; n < e.names.size(); ++n) {
            Json::Value name;
            name["Name"] = e.names[n];
            names.append(name);
            Json::Value curve(Json::arrayValue);
            for (int gain : e.curves[n]) {
                Json::Value band;
                band["value"] = gain;
                curve.append(band);
            }
            curves.append(curve);
        }
        entry["CustomEQNameInfo"] = names;
        entry["CustomEQHzValueInfo"] = curves;
        ASSERT_TRUE(CJsonFileUtil::WriteJsonFile(file, doc));
    }
    static void GiveVoiceAt(const CDuiString& file, const Voice& v) {
        Json::Value doc = CJsonFileUtil::ReadJsonFile(file);
        doc["Device"][0u]["SystemSetStages"]["MagicEnable"] = v.on;
        doc["Device"][0u]["SystemSetStages"]["MagicType"] = v.voice;
        ASSERT_TRUE(CJsonFileUtil::WriteJsonFile(file, doc));
    }
    void Give(int i, const Equaliser& e) { GiveAt(File(i), e); }

    // The gains of the selected profile's equaliser as its file holds them (nothing for none).
    std::vector<int> Curve() {
        CHs6533Profiledata held;
        held.SetDeviceIndex(0);
        held.LoadProfile(File(Selected()));
        const HeadsetSystemSet s = held.GetSystemSetStages();
        if (s.EqType == 0) {
            return {};
        }
        std::vector<int> bands = s.EqType == CHs6533Profiledata::kCustomEqType
                                     ? held.GetCustomEqValues(s.CustomEqSeletIndex)
                                     : held.GetEqValues(s.EqType);
        bands.resize(CHs6533Profiledata::kBandCount, 0);
        return bands;
    }
    // The bands the page's sliders show, read by their names.
    std::vector<int> PageBands() {
        std::vector<int> bands;
        for (int b = 0; b < CHs6533Profiledata::kBandCount; ++b) {
            const std::wstring name = L"6533_eq_hz_slider_" + std::to_wstring(b);
            auto* slider = dynamic_cast<CSliderUI*>(pages::FindInSubtree(dev_, name.c_str()));
            bands.push_back(slider != nullptr ? slider->GetValue() : -99);
        }
        return bands;
    }
    // What the running filter holds, as the server lists it: its gains, or nothing when no
    // filter runs. It waits (bounded) until the filter holds want.
    std::vector<int> Heard(const std::vector<int>& want) {
        const std::string sink = audio::pw::OwnFilterNames().eqSink;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kLongWaitMs);
        std::vector<int> heard;
        for (;;) {
            heard.clear();
            if (server_.HasNode(sink)) {
                const std::map<std::string, double> params = server_.Params(sink);
                for (int b = 0; b < 10; ++b) {
                    const auto it = params.find("band" + std::to_string(b + 1) + ":Gain");
                    heard.push_back(it != params.end() ? static_cast<int>(it->second) : -99);
                }
            }
            if (heard == want || std::chrono::steady_clock::now() > deadline) {
                return heard;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // The page shows the selected profile's equaliser and the filter holds it; a flat curve (or
    // none) runs no filter and the headset is the default output again.
    void ExpectHeardAsShown(const Equaliser& given) {
        const std::vector<int> curve = Curve();
        if (given.type == CHs6533Profiledata::kCustomEqType) {
            // The way applied the profile it gave.
            const auto& c = given.curves[static_cast<std::size_t>(given.selected)];
            ASSERT_EQ(curve, std::vector<int>(c.begin(), c.end())) << "the file's equaliser";
        }
        CHs6533Profiledata held;
        held.SetDeviceIndex(0);
        held.LoadProfile(File(Selected()));
        const int type = held.GetSystemSetStages().EqType;
        for (int n = 1; n <= CHs6533Profiledata::kCustomEqType; ++n) {
            EXPECT_EQ(OptionShown(L"6533_eq_option_" + std::to_wstring(n)), n == type)
                << "the page's equaliser " << n;
        }
        EXPECT_EQ(PageBands(), curve) << "the page's bands";
        const bool flat = std::all_of(curve.begin(), curve.end(), [](int g) { return g == 0; });
        const std::vector<int> want = flat ? std::vector<int>() : curve;
        EXPECT_EQ(Heard(want), want) << "what the filter holds";
        if (flat) {
            EXPECT_TRUE(server_.DefaultNames(audio::pw::kConfiguredSinkKey, pwtest::kHeadsetSink));
        } else {
            EXPECT_TRUE(server_.WaitFor(
                [&](Graph&) {
                    return server_.Feeds(audio::pw::OwnFilterNames().eqOutput,
                                         pwtest::kHeadsetSink);
                },
                kLongWaitMs))
                << "the filter does not feed the headset";
            EXPECT_TRUE(server_.DefaultNames(audio::pw::kConfiguredSinkKey,
                                             audio::pw::OwnFilterNames().eqSink))
                << "sound to the headset does not go through the filter";
        }
    }
    // The voice changer the page shows: on or off and the voice selected (0 none, -1 several).
    Voice VoiceShown() {
        int voice = 0;
        for (int n = 1; n <= 4; ++n) {
            if (OptionShown(L"magic_option_" + std::to_wstring(n))) {
                voice = voice == 0 ? n : -1;
            }
        }
        return {OptionShown(L"magic_enable_option") ? 1 : 0, voice};
    }
    // The voice changer heard, as the server lists the pitch filter: off without it, else the
    // voice whose pitch it holds (-1 for none). It waits (bounded) until it is want.
    Voice VoiceHeard(const Voice& want) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kLongWaitMs);
        for (;;) {
            Voice heard{0, 0};
            if (server_.HasNode(audio::pw::OwnFilterNames().voiceSource)) {
                heard = {1, -1};
                const std::map<std::string, double> params =
                    server_.Params(audio::pw::OwnFilterNames().voiceInput);
                for (int v = 0; v < 4; ++v) {
                    bool all = true;
                    for (const auto& [name, value] : audio::pw::VoiceParams(v)) {
                        const auto it = params.find(name);
                        all = all && it != params.end() && it->second == value;
                    }
                    if (all) {
                        heard.voice = v + 1;
                    }
                }
            }
            const bool same = heard.on == want.on && (want.on == 0 || heard.voice == want.voice);
            if (same || std::chrono::steady_clock::now() > deadline) {
                return heard;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // The voice changer is heard as the page shows it; after a switch (fromProfile) the page
    // shows the selected profile's.
    void ExpectVoiceHeardAsShown(bool fromProfile) {
        const Voice shown = VoiceShown();
        if (fromProfile) {
            CHs6533Profiledata held;
            held.SetDeviceIndex(0);
            held.LoadProfile(File(Selected()));
            const HeadsetSystemSet s = held.GetSystemSetStages();
            EXPECT_EQ(shown.on, s.MagicEnable) << "the page's voice changer";
            if (s.MagicType >= 1 && s.MagicType <= 4) {
                EXPECT_EQ(shown.voice, s.MagicType) << "the page's voice";
            }
        }
        const Voice heard = VoiceHeard(shown);
        EXPECT_EQ(heard.on, shown.on) << "the voice changer heard";
        if (shown.on != 0) {
            EXPECT_EQ(heard.voice, shown.voice) << "the voice heard";
        } else {
            int selection = -1;
            ASSERT_EQ(audio::ConfLib::Shared().ReadInt(audio::AudioDevice::Input,
                                                       L"MagicVoice_Selection", selection),
                      0);
            EXPECT_EQ(selection + 1, shown.voice) << "the voice the library holds";
        }
    }
    void Confirm() { pagetest::ConfirmBoxWhenIdle(hwnd(), told_); }
    void ClickOnPage(const wchar_t* name) {
        MakeCurrent(dev_);
        CControlUI* c = pages::FindInSubtree(dev_, name);
        ASSERT_NE(c, nullptr) << CDuiString(name).ToUtf8();
        pm()->SendNotify(c, L"click");
        msg::PumpMessages();
    }

    pwtest::PwTestServer server_;
};

// One way a profile becomes the headset's: it gives that profile its equaliser, then applies it.
struct Way {
    const char* what;
    Equaliser given;
    std::function<void(const Equaliser&)> act;
    // The voice changer the profile applied is given first (none: the way brings its own).
    std::optional<Voice> voice = std::nullopt;
};

TEST_P(HeadsetEqualiserSwitch, WhatIsHeardAfterEverySwitchIsTheEqualiserThePageShows) {
    // The profile a way applies (the other one for a choice or a delete).
    std::optional<Voice> voice;
    const auto giveVoice = [&](int i) {
        if (voice.has_value()) {
            GiveVoiceAt(File(i), *voice);
        }
    };
    const auto choose = [&, this](const Equaliser& e) {
        const int to = 1 - Selected();
        giveVoice(to);
        Give(to, e);
        ASSERT_NO_FATAL_FAILURE(Choose(to));
        EXPECT_TRUE(told_.empty());
    };
    // The selected profile deleted: its neighbour, given the curve, is applied; a copy of it
    // stands beside it again.
    const auto deleteSelected = [&, this](const Equaliser& e) {
        const int gone = Selected();
        giveVoice(1 - gone);
        Give(1 - gone, e);
        Confirm();
        ClickOnPage(L"device_sub_btn");
        Confirm();
        UiDriver::Advance(CMainWnd::kApplyProfileDelayMs);
        msg::PumpMessages();
        ASSERT_NO_FATAL_FAILURE(CopyTheProfile());
    };
    const Way ways[] = {
        {"the start, on a custom curve", kStudio,
         [&, this](const Equaliser& e) {
             const CDuiString file = File(Selected());
             const Voice v = *voice;
             Restart([file, e, v] {
                 GiveAt(file, e);
                 GiveVoiceAt(file, v);
             });
         },
         Voice{1, 3}},
        {"custom to flat, chosen in the list", kFlat, choose, Voice{1, 2}},
        {"flat to custom", kNight, choose, Voice{1, 4}},
        {"custom to another custom", kStudio, choose, Voice{0, 3}},
        {"custom to a preset", kPreset1, choose, Voice{1, 1}},
        {"a preset to custom", kNight, choose, Voice{1, 3}},
        {"custom to flat, the selected profile deleted", kFlat, deleteSelected, Voice{0, 2}},
        {"flat to custom, the selected profile deleted", kNight, deleteSelected, Voice{1, 2}},
        // The defaults keep the headset's equaliser: the one the page showed is heard still.
        {"the defaults restored", kKept,
         [this](const Equaliser&) {
             Confirm();
             ClickOnPage(L"device_reset_btn");
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        told_.clear();
        voice = way.voice;
        ASSERT_NO_FATAL_FAILURE(way.act(way.given));
        msg::PumpMessages();
        ASSERT_NO_FATAL_FAILURE(ExpectHeardAsShown(way.given));
        if (audio::pw::FindPitchPlugin()) {
            // The start keeps the library's voice changer.
            ASSERT_NO_FATAL_FAILURE(ExpectVoiceHeardAsShown(&way != &ways[0]));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, HeadsetEqualiserSwitch, ::testing::Values(Kind::Headset),
                         KindName);

}  // namespace
}  // namespace mainwndtest
