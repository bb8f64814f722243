// What a device's page shows after a profile switch is the profile switched to, and the next edit
// on it saves that profile's options, not those of the profile left. Two profiles of the window's
// own keyboard (on its cable and behind its receiver), mouse or headset on simulated devices keep
// options of their own: a keyboard's system settings and dual functions, a mouse's settings and
// report rate, a headset's audio settings and custom equalisers. After each switch the page shows
// the new profile's options, read by the controls' names; then one of them is edited on the page
// (by the control's name): the profile's file holds its own options with that one change, the
// other profile's file is untouched, and the device holds what the file says.
//
// A profile deleted: its neighbour is selected at once and applied after the switch's delay. A
// notice of the device (the keyboard, the mouse, the mouse pad) that it changed its settings
// itself, whose settings read falls in between, reads nothing into any profile: the deleted one's
// file does not come back, the neighbour keeps its own parts, and the apply gives it to the device
// whole.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "devices/NotificationReader.h"
#include "tests/mainwnd/SwitchFixture.h"

namespace mainwndtest {
namespace {

using namespace switching;

class SwitchPages : public SwitchFixture {
public:
    void SetUp() override {
        SwitchFixture::SetUp();
        if (!HasFatalFailure()) {
            ASSERT_NO_FATAL_FAILURE(TwoProfiles());
        }
    }

    // The profile and a copy of it, each given options and a light of its own, written to the
    // device; the copy selected.
    void TwoProfiles() {
        ASSERT_NO_FATAL_FAILURE(CopyTheProfile());
        for (int i : {0, 1}) {
            if (Selected() != i) {
                ASSERT_NO_FATAL_FAILURE(Choose(i));
                ASSERT_TRUE(told_.empty());
            }
            MakeCurrent(dev_);
            GiveOptions(i);
            LightInfo light = LightOf(dev_);
            light.Light = static_cast<BYTE>(i == 0 ? 3 : 1);
            light.Red = static_cast<BYTE>(i == 0 ? 0x40 : 0x80);
            dev_->SetLightInfo(light);
            ASSERT_EQ(
                dev_->WriteDeviceSettings(0, 0, 1, mainwnd::ScreenWidth(), mainwnd::ScreenHeight()),
                cmd::kResultOk);
            dev_->SaveProfile();
        }
    }

    // The options of profile i's file.
    Json::Value Options(int i) {
        const Json::Value entry = Entry(i);
        std::vector<const char*> names = {"SystemSetStages", "CustomEQNameInfo",
                                          "CustomEQHzValueInfo"};
        if (Keyboard()) {
            names = {"SystemStages", "DualFunction"};
        } else if (GetParam() == Kind::Mouse) {
            names = {"SystemStages", "ReportStages"};
        }
        Json::Value options(Json::objectValue);
        for (const char* name : names) {
            options[name] = entry.get(name, Json::Value());
        }
        return options;
    }

    // The user's hand on the page, by the controls' names.
    COptionUI* Option(const std::wstring& name) {
        CControlUI* c = pages::FindInSubtree(dev_, name.c_str());
        return c != nullptr ? static_cast<COptionUI*>(c->GetInterface(L"Option")) : nullptr;
    }
    void Toggle(const std::wstring& name) {
        COptionUI* option = Option(name);
        ASSERT_NE(option, nullptr) << CDuiString(name.c_str()).ToUtf8();
        option->Selected(!option->IsSelected(), false);
        pm()->SendNotify(option, L"selectchanged");
    }
    void Pick(const std::wstring& name) {
        COptionUI* option = Option(name);
        ASSERT_NE(option, nullptr) << CDuiString(name.c_str()).ToUtf8();
        option->Selected(true, false);
        pm()->SendNotify(option, L"selectchanged");
    }
    void Click(const wchar_t* name) {
        CControlUI* button = pages::FindInSubtree(dev_, name);
        ASSERT_NE(button, nullptr) << CDuiString(name).ToUtf8();
        pm()->SendNotify(button, L"click");
    }
    void Type(const wchar_t* name, const std::string& text) {
        CControlUI* edit = pages::FindInSubtree(dev_, name);
        ASSERT_NE(edit, nullptr) << CDuiString(name).ToUtf8();
        edit->SetText(CDuiString::FromUtf8(text));
    }
    void Slide(const std::wstring& name, int value) {
        auto* slider = dynamic_cast<CSliderUI*>(pages::FindInSubtree(dev_, name.c_str()));
        ASSERT_NE(slider, nullptr) << CDuiString(name.c_str()).ToUtf8();
        slider->SetValue(value);
        pm()->SendNotify(slider, L"valuechanged");
    }

    // The settings the device holds say what profile i's file says of the options it keeps: in a
    // keyboard's block the W key's dual function at byte 19, the six-key flag, the Windows key
    // lock and the polling rate at 20 to 22, the other dual functions at 28 to 30; in a mouse's
    // settings its report rate at byte 11. A headset's are its audio library's, not the device's.
    void ExpectTheDeviceHoldsTheOptionsOf(int i) {
        const std::vector<std::uint8_t> settings = memory_->Memory().settings;
        const Json::Value entry = Entry(i);
        if (Keyboard()) {
            ASSERT_GE(settings.size(), std::size_t{sim::kSimConfigBlockSize});
            const Json::Value& s = entry["SystemStages"];
            const Json::Value& d = entry["DualFunction"];
            EXPECT_EQ(settings[19], d["KeyWToLeft"].asInt());
            EXPECT_EQ(settings[20], s["Key6Flag"].asInt());
            EXPECT_EQ(settings[21], s["WinFlag"].asInt());
            EXPECT_EQ(settings[22], s["PollingRate"].asInt());
            EXPECT_EQ(settings[28], d["Key1ToF1"].asInt());
            EXPECT_EQ(settings[29], d["AltRToLeft"].asInt());
            EXPECT_EQ(settings[30], d["KeyYToPrint"].asInt());
        } else if (GetParam() == Kind::Mouse) {
            ASSERT_GT(settings.size(), 11u);
            EXPECT_EQ(settings[11], entry["ReportStages"]["StageActive"].asInt());
        }
    }
};

// An edit on the page: it acts on the page given what the profile's file holds (before), and says
// what the file holds afterwards (after, a copy of before).
struct Edit {
    const char* what;
    std::function<void(SwitchPages&, const Json::Value& before, Json::Value& after)> act;
};

std::vector<Edit> KeyboardEdits() {
    auto flip = [](const Json::Value& v) { return Json::Value(v.asInt() == 0 ? 1 : 0); };
    return {
        {"the six-key flag",
         [flip](SwitchPages& t, const Json::Value& b, Json::Value& a) {
             t.Toggle(L"6flag_option");
             a["SystemStages"]["Key6Flag"] = flip(b["SystemStages"]["Key6Flag"]);
         }},
        {"the repeat delay",
         [](SwitchPages& t, const Json::Value& b, Json::Value& a) {
             const int delay = (b["SystemStages"]["RepeatDelay"].asInt() + 2) % 4;
             t.Pick(L"repeat_delay_check_" + std::to_wstring(delay));
             a["SystemStages"]["RepeatDelay"] = delay;
         }},
        {"the W key's dual function",
         [flip](SwitchPages& t, const Json::Value& b, Json::Value& a) {
             t.Toggle(L"wflag_option");
             a["SystemStages"]["WFlag"] = flip(b["SystemStages"]["WFlag"]);
             a["DualFunction"]["KeyWToLeft"] = flip(b["DualFunction"]["KeyWToLeft"]);
         }},
        {"the polling rate",
         [](SwitchPages& t, const Json::Value& b, Json::Value& a) {
             // The options run from the highest rate down.
             const int option = (3 - b["SystemStages"]["PollingRate"].asInt() + 1) % 4;
             t.Pick(L"polling_rate_option_" + std::to_wstring(option));
             a["SystemStages"]["PollingRate"] = 3 - option;
         }},
        {"the repeat rate",
         [](SwitchPages& t, const Json::Value& b, Json::Value& a) {
             const int rate = (b["SystemStages"]["Repeat"].asInt() + 2) % 5;
             t.Slide(L"repeat_rate_slider", rate);
             a["SystemStages"]["Repeat"] = rate;
         }},
        {"the Windows key lock",
         [flip](SwitchPages& t, const Json::Value& b, Json::Value& a) {
             t.Toggle(L"winlockflag_option");
             a["SystemStages"]["WinFlag"] = flip(b["SystemStages"]["WinFlag"]);
         }},
    };
}

std::vector<Edit> MouseEdits() {
    return {
        {"the report rate",
         [](SwitchPages& t, const Json::Value& b, Json::Value& a) {
             const int rate = (b["ReportStages"]["StageActive"].asInt() + 2) % 5;
             t.Pick(L"polling_rate_option_" + std::to_wstring(rate));
             a["ReportStages"]["StageActive"] = rate;
         }},
        {"the double-click speed",
         [](SwitchPages& t, const Json::Value& b, Json::Value& a) {
             const int speed = b["SystemStages"]["DoubleClickTime"].asInt() == 650 ? 350 : 650;
             t.Slide(L"double_click_slider", speed);
             a["SystemStages"]["DoubleClickTime"] = speed;
         }},
    };
}

std::vector<Edit> HeadsetEdits() {
    return {
        {"the voice changer",
         [](SwitchPages& t, const Json::Value& b, Json::Value& a) {
             t.Toggle(L"magic_enable_option");
             a["SystemSetStages"]["MagicEnable"] =
                 b["SystemSetStages"]["MagicEnable"].asInt() == 0 ? 1 : 0;
         }},
        {"a voice",
         [](SwitchPages& t, const Json::Value& b, Json::Value& a) {
             const int voice = b["SystemSetStages"]["MagicType"].asInt() % 4 + 1;
             t.Pick(L"magic_option_" + std::to_wstring(voice));
             a["SystemSetStages"]["MagicType"] = voice;
         }},
        {"a preset equaliser",
         [](SwitchPages& t, const Json::Value& b, Json::Value& a) {
             const int preset = b["SystemSetStages"]["EqType"].asInt() == 7 ? 9 : 7;
             t.Pick(L"6533_eq_option_" + std::to_wstring(preset));
             a["SystemSetStages"]["EqType"] = preset;
         }},
        {"a custom equaliser saved under a new name",
         [](SwitchPages& t, const Json::Value& b, Json::Value& a) {
             // Saved with the bands the page shows: the profile's own equaliser.
             CHs6533Profiledata file;
             file.SetDeviceIndex(0);
             file.LoadProfile(t.dev_->GetUserDataDir() +
                              CDuiString::FromUtf8(t.ids_[t.Selected()]) + L".Json");
             const HeadsetSystemSet s = file.GetSystemSetStages();
             const std::vector<int> bands = s.EqType == CHs6533Profiledata::kCustomEqType
                                                ? file.GetCustomEqValues(s.CustomEqSeletIndex)
                                                : file.GetEqValues(s.EqType);
             const Json::ArrayIndex n = b["CustomEQNameInfo"].size();
             const std::string name = "Fresh " + std::to_string(n);
             t.Type(L"custom_eq_name_edit", name);
             t.Click(L"hs_EQ_btn_save");
             a["CustomEQNameInfo"][n]["Name"] = name;
             for (Json::ArrayIndex band = 0; band < bands.size(); ++band) {
                 a["CustomEQHzValueInfo"][n][band]["value"] = bands[band];
             }
             a["SystemSetStages"]["CustomEqSeletIndex"] = static_cast<int>(n);
         }},
    };
}

// After each switch, both ways, the page shows the options of the profile switched to, and an
// edit on it saves that profile's options with the one change, whatever the profile left held.
TEST_P(SwitchPages, TheNextEditAfterASwitchSavesTheProfileSwitchedToNotTheOneLeft) {
    const std::vector<Edit> edits = Keyboard()                  ? KeyboardEdits()
                                    : GetParam() == Kind::Mouse ? MouseEdits()
                                                                : HeadsetEdits();
    // Each edit twice, so that each profile meets it after a switch from the other.
    for (int round = 0; round < 2; ++round) {
        for (const Edit& edit : edits) {
            const int to = 1 - Selected();
            SCOPED_TRACE(std::string(edit.what) + ", after the switch to profile " +
                         std::to_string(to));
            ASSERT_NO_FATAL_FAILURE(Choose(to));
            EXPECT_TRUE(told_.empty());
            const Json::Value before = Options(to);
            const Json::Value other = Options(1 - to);
            ASSERT_NE(before, other) << "the profiles keep the same options: nothing would show";
            ASSERT_NO_FATAL_FAILURE(ExpectThePageShowsTheOptionsOf(to));
            ExpectTheDeviceHoldsTheOptionsOf(to);
            Json::Value after = before;
            MakeCurrent(dev_);
            ASSERT_NO_FATAL_FAILURE(edit.act(*this, before, after));
            memory_->WaitIdle();
            EXPECT_EQ(Options(to), after) << "the edit saved another profile's options";
            EXPECT_EQ(Options(1 - to), other) << "the profile left took the edit";
            ASSERT_NO_FATAL_FAILURE(ExpectThePageShowsTheOptionsOf(to));
            ExpectTheDeviceHoldsTheOptionsOf(to);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, SwitchPages,
                         ::testing::Values(Kind::KeyboardCable, Kind::KeyboardReceiver, Kind::Mouse,
                                           Kind::Headset),
                         KindName);

// The devices that tell the window of a change of their own settings (a headset has no notice).
class DeleteNotice : public SwitchPages {
public:
    // When the window reads the device's settings after its notice.
    DWORD ReadDelay() const {
        switch (GetParam()) {
            case Kind::KeyboardCable:
            case Kind::KeyboardReceiver:
                return devices::NotificationReader::kKeyboardSettingsDelayMs;
            case Kind::Mouse:
                return CQuenmarkMouseDevice::kSettingsReadDelayMs;
            default:
                return devices::NotificationReader::kOtherSettingsDelayMs;
        }
    }
    // The device changes its settings itself and says so; the window has armed its read once
    // this returns.
    void NoticeArrives() {
        const unsigned before = Delivered();
        memory_->ChangeOwnSettings([](sim::SimCommandMemory&) {});
        for (int i = 0; i < 5000 && Delivered() == before; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_GT(Delivered(), before) << "the notice did not arrive";
        msg::PumpMessages();
    }
    // The user deletes the selected profile and confirms.
    void DeleteSelected() {
        MakeCurrent(dev_);
        ConfirmWhenIdle();
        pm()->SendNotify(pages::FindInSubtree(dev_, L"device_sub_btn"), L"click");
        msg::PumpMessages();
    }
};

// The second profile, which the device holds, deleted: the first is selected and applied after the
// switch's delay. The device's notice of a change of its own comes after the delete (or, when
// the window reads its settings only after the switch's delay, before the delete, its read then
// due after it): the read takes nothing into a profile, nor brings the deleted one's file back.
TEST_P(DeleteNotice, ASettingsReadBetweenADeleteAndItsApplyTakesNothingIntoAProfile) {
    const std::filesystem::path deleted =
        core::ToPath(dev_->GetUserDataDir()) / (ids_[1] + ".Json");
    // What the switch to each profile gives the device, and what its file holds then.
    for (int i : {0, 1}) {
        ASSERT_NO_FATAL_FAILURE(Choose(i));
        ASSERT_TRUE(told_.empty());
        held_[i] = Held();
        parts_[i] = Parts(i);
    }
    ASSERT_NE(held_[0], held_[1]);
    // The delete, and the notice whose read falls between it and the apply.
    if (ReadDelay() + 10 < CMainWnd::kApplyProfileDelayMs) {
        ASSERT_NO_FATAL_FAILURE(DeleteSelected());
        ASSERT_NO_FATAL_FAILURE(NoticeArrives());
    } else {
        ASSERT_NO_FATAL_FAILURE(NoticeArrives());
        UiDriver::Advance(ReadDelay() - CMainWnd::kApplyProfileDelayMs / 2);
        ASSERT_NO_FATAL_FAILURE(DeleteSelected());
    }
    ASSERT_EQ(Bar()->GetProfileCount(), 1u) << "the second profile is deleted";
    ASSERT_EQ(Selected(), 0);
    told_.clear();
    // Up to just before the apply: the read has run.
    for (DWORD ms = 10; ms < CMainWnd::kApplyProfileDelayMs; ms += 10) {
        UiDriver::Advance(10);
        msg::PumpMessages();
    }
    memory_->WaitIdle();
    msg::PumpMessages();
    EXPECT_FALSE(std::filesystem::exists(deleted)) << "the read saved the deleted profile again";
    EXPECT_EQ(Parts(0), parts_[0]) << "the read took the device's settings into the neighbour";
    EXPECT_EQ(Entry(0)["KeysUnknown"], Json::Value(2)) << "the neighbour is not marked";
    // The apply.
    ConfirmWhenIdle();
    ConfirmWhenIdle();
    UiDriver::Advance(10);
    msg::PumpMessages();
    memory_->WaitIdle();
    EXPECT_TRUE(told_.empty()) << "a delete the device takes whole says nothing";
    EXPECT_FALSE(std::filesystem::exists(deleted));
    ExpectEachProfileHeldWhereItBelongs(1);
}

INSTANTIATE_TEST_SUITE_P(Devices, DeleteNotice,
                         ::testing::Values(Kind::KeyboardCable, Kind::KeyboardReceiver, Kind::Mouse,
                                           Kind::Pad),
                         KindName);

}  // namespace
}  // namespace mainwndtest
