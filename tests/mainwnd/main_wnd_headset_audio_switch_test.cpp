// What the headset's page shows of the microphone, the monitor and the voice changer is what the
// audio configuration library holds, whichever way a profile becomes the headset's. A profile
// chosen in the list, the selected profile deleted (its neighbour applied) and the defaults
// restored give the library the profile's settings, as the same choices on the page would; a
// profile that names no voice keeps the library's voice, and a setting the library refuses keeps
// the library's value, and the page shows those. When the headset comes (the start) the library's
// settings stand and the page shows them, whatever the profile holds. After each way the
// microphone's and the monitor's switches turn from what the page shows. The main window runs a
// simulated headset with the simulated library; what the library holds is read from its store.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "platform/audio/ConfLib.h"
#include "tests/mainwnd/SwitchFixture.h"
#include "tests/platform/audio/simconflib/SimConfLibShared.h"

namespace mainwndtest {
namespace {

using namespace switching;
using simconflib::Sim;

// The settings of one side (a profile, the library or the page): the voice changer and its
// voice (1-4, 0 none), the microphone and the monitor on (1) or muted (0) and their levels.
struct Audio {
    int magic;
    int voice;
    int mic;
    int micLevel;
    int monitor;
    int monitorLevel;
    bool operator==(const Audio&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Audio& a) {
    return out << "{voice changer " << a.magic << ", voice " << a.voice << ", mic " << a.mic
               << " at " << a.micLevel << ", monitor " << a.monitor << " at " << a.monitorLevel
               << "}";
}

constexpr const char* kWritten[] = {"MuteControl",          "VolumeScalarControl",
                                    "AAMuteControl",        "AAVolumeScalarControl",
                                    "MagicVoice_Selection", "Enable_MAGICVOICE"};

class HeadsetAudioSwitch : public SwitchFixture {
public:
    void SetUp() override {
        // Bound before the window builds the headset's page, whose start-up uses it.
        ASSERT_TRUE(audio::ConfLib::Shared().Load(SIM_CONFLIB_PATH));
        Sim().Reset(1);
        SwitchFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_NO_FATAL_FAILURE(CopyTheProfile());
    }

    // The profile's file is given these settings (the window does not know yet).
    static void GiveAt(const CDuiString& file, const Audio& a) {
        Json::Value doc = CJsonFileUtil::ReadJsonFile(file);
        Json::Value& s = doc["Device"][0u]["SystemSetStages"];
        s["MagicEnable"] = a.magic;
        s["MagicType"] = a.voice;
        s["MicInSelect"] = a.mic;
        s["MicInValue"] = a.micLevel;
        s["MicMoniterSelect"] = a.monitor;
        s["MicMoniterValue"] = a.monitorLevel;
        ASSERT_TRUE(CJsonFileUtil::WriteJsonFile(file, doc));
    }
    // The selected profile's settings as its file holds them.
    Audio InFile() {
        CHs6533Profiledata held;
        held.SetDeviceIndex(0);
        held.LoadProfile(File(Selected()));
        const HeadsetSystemSet s = held.GetSystemSetStages();
        return {s.MagicEnable, s.MagicType,        s.MicInSelect,
                s.MicInValue,  s.MicMoniterSelect, s.MicMoniterValue};
    }
    // What the library holds, from its store ("MuteControl" 1 is muted, a level is 0-1, the
    // voice is 0-3).
    static Audio InLibrary() {
        const auto text = [](const char* name) { return Sim().Property(kSimInputId, name); };
        const auto level = [&](const char* name) {
            return static_cast<int>(std::lround(std::atof(text(name).c_str()) * 100.0));
        };
        return {std::atoi(text("Enable_MAGICVOICE").c_str()),
                std::atoi(text("MagicVoice_Selection").c_str()) + 1,
                std::atoi(text("MuteControl").c_str()) == 0 ? 1 : 0,
                level("VolumeScalarControl"),
                std::atoi(text("AAMuteControl").c_str()) == 0 ? 1 : 0,
                level("AAVolumeScalarControl")};
    }
    static void PutInLibrary(const Audio& a) {
        const auto put = [](const char* name, const std::string& text) {
            Sim().SetProperty(kSimInputId, name, text.c_str());
        };
        put("Enable_MAGICVOICE", std::to_string(a.magic));
        put("MagicVoice_Selection", std::to_string(a.voice - 1));
        put("MuteControl", a.mic != 0 ? "0" : "1");
        put("VolumeScalarControl", std::to_string(a.micLevel / 100.0));
        put("AAMuteControl", a.monitor != 0 ? "0" : "1");
        put("AAVolumeScalarControl", std::to_string(a.monitorLevel / 100.0));
        // The voice changer switched on by a profile switches the echo off, as on the page.
        put("Enable_MICECHO", "1");
    }
    // What the page shows, by its controls' names.
    Audio OnPage() {
        int voice = 0;
        for (int n = 1; n <= 4; ++n) {
            if (OptionShown(L"magic_option_" + std::to_wstring(n))) {
                voice = voice == 0 ? n : -1;
            }
        }
        return {
            OptionShown(L"magic_enable_option") ? 1 : 0,    voice,
            OptionShown(L"6533_MicIn_option") ? 1 : 0,      SliderShown(L"6533_MicIn_slider"),
            OptionShown(L"6533_MicMoniter_option") ? 1 : 0, SliderShown(L"6533_MicMoniter_slider")};
    }
    // The option of that name tells the window it was turned.
    void Send(const wchar_t* name) {
        MakeCurrent(dev_);
        CControlUI* c = pages::FindInSubtree(dev_, name);
        ASSERT_NE(c, nullptr) << CDuiString(name).ToUtf8();
        pm()->SendNotify(c, L"selectchanged");
        msg::PumpMessages();
    }
    void Confirm() { pagetest::ConfirmBoxWhenIdle(hwnd(), told_); }
    void ClickOnPage(const wchar_t* name) {
        MakeCurrent(dev_);
        CControlUI* c = pages::FindInSubtree(dev_, name);
        ASSERT_NE(c, nullptr) << CDuiString(name).ToUtf8();
        pm()->SendNotify(c, L"click");
        msg::PumpMessages();
    }
};

// One way a profile becomes the headset's: what the library holds before, what the profile
// gives, the act, and whose settings then hold.
enum class Holds { Profile, Library };
struct Way {
    const char* what;
    Audio library;
    std::optional<Audio> profile;  // none: the way brings its own
    Holds holds;
    std::function<void(const Audio&)> act;
    bool libraryTakesWrites = true;
};

TEST_P(HeadsetAudioSwitch, ThePageShowsWhatTheLibraryHoldsAfterEveryWayAProfileIsApplied) {
    const auto choose = [this](const Audio& a) {
        const int to = 1 - Selected();
        ASSERT_NO_FATAL_FAILURE(GiveAt(File(to), a));
        ASSERT_NO_FATAL_FAILURE(Choose(to));
        EXPECT_TRUE(told_.empty());
    };
    const auto remove = [this](const Audio& a) {
        const int gone = Selected();
        ASSERT_NO_FATAL_FAILURE(GiveAt(File(1 - gone), a));
        Confirm();
        ClickOnPage(L"device_sub_btn");
        Confirm();
        UiDriver::Advance(CMainWnd::kApplyProfileDelayMs);
        msg::PumpMessages();
        ASSERT_NO_FATAL_FAILURE(CopyTheProfile());
    };
    const Way ways[] = {
        {"the start: the library's settings stand",
         {1, 3, 0, 40, 1, 60},
         Audio{0, 2, 1, 70, 0, 20},
         Holds::Library,
         [this](const Audio& a) {
             const CDuiString file = File(Selected());
             Restart([file, a] { GiveAt(file, a); });
         }},
        {"chosen in the list",
         {1, 3, 0, 40, 1, 60},
         Audio{0, 2, 1, 70, 0, 20},
         Holds::Profile,
         choose},
        {"chosen in the list, back",
         {0, 2, 1, 70, 0, 20},
         Audio{1, 4, 0, 35, 1, 90},
         Holds::Profile,
         choose},
        {"chosen in the list, a profile naming no voice",
         {1, 4, 0, 35, 1, 90},
         Audio{1, 0, 1, 55, 0, 15},
         Holds::Profile,
         choose},
        {"the selected profile deleted",
         {1, 2, 1, 55, 0, 15},
         Audio{0, 1, 0, 25, 1, 45},
         Holds::Profile,
         remove},
        {"the selected profile deleted, back",
         {0, 1, 0, 25, 1, 45},
         Audio{1, 3, 1, 65, 1, 75},
         Holds::Profile,
         remove},
        // The defaults' own settings (no voice named: the library's stays).
        {"the defaults restored",
         {1, 3, 1, 65, 1, 75},
         std::nullopt,
         Holds::Profile,
         [this](const Audio&) {
             Confirm();
             ClickOnPage(L"device_reset_btn");
         }},
        {"chosen in the list, every write refused",
         {0, 2, 0, 10, 0, 30},
         Audio{1, 4, 1, 90, 1, 80},
         Holds::Library,
         [&](const Audio& a) {
             for (const char* name : kWritten) {
                 Sim().FailProperty(name, 0, 1);
             }
             choose(a);
         },
         false},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        told_.clear();
        PutInLibrary(way.library);
        ASSERT_EQ(InLibrary(), way.library);
        ASSERT_NO_FATAL_FAILURE(way.act(way.profile.value_or(Audio{})));
        msg::PumpMessages();
        Audio want = way.library;
        if (way.holds == Holds::Profile) {
            want = InFile();
            if (want.voice < 1 || want.voice > 4) {
                want.voice = way.library.voice;
            }
            if (way.profile.has_value()) {
                EXPECT_EQ(InFile(), *way.profile) << "the way applied the profile it gave";
            }
        }
        EXPECT_EQ(InLibrary(), want) << "what the library holds";
        EXPECT_EQ(OnPage(), want) << "what the page shows";
        if (way.holds == Holds::Profile && want.magic != 0) {
            EXPECT_EQ(Sim().Property(kSimInputId, "Enable_MICECHO"), "0");
        }
        if (!way.libraryTakesWrites) {
            continue;
        }
        // The microphone's and the monitor's switches then turn from what the page shows.
        Send(L"6533_MicIn_option");
        Send(L"6533_MicMoniter_option");
        want.mic = 1 - want.mic;
        want.monitor = 1 - want.monitor;
        EXPECT_EQ(InLibrary(), want) << "what the library holds after both switches turned";
        EXPECT_EQ(OnPage(), want) << "what the page shows after both switches turned";
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, HeadsetAudioSwitch, ::testing::Values(Kind::Headset), KindName);

}  // namespace
}  // namespace mainwndtest
