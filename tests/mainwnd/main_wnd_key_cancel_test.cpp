// Cancel on the key page through the main window, on a connected simulated keyboard and mouse:
// every key edit since the keys were read, loaded or last written goes from the key list, the key
// picture and the page (the profile file never held it, whatever saved it meanwhile); after a
// failed write the device is given the written keys back; and the next save of another key writes
// only that key. The same across what else ends pending edits: the device's removal, a switch of
// profile, and a macro deleted meanwhile; and each device keeps its own pending edits while
// another is shown.
#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "pages/DevicePictureUI.h"
#include "pages/DeviceProfileUI.h"
#include "platform/input/ScriptedInput.h"
#include "tables/DeviceKeyTables.h"
#include "tests/mainwnd/KeyPageFixture.h"

namespace {

using namespace mainwndtest;

class KeyCancel : public KeyPageTest {
protected:
    // Save to device while the device refuses its key table: the page says so, the edit stays
    // pending, and the profile file (which the write saves whatever came of it) keeps the key as
    // written.
    void FailedSave(CQuenmarkUSBDevice* d, int key) {
        SimOf(d).device->InjectFault(sim::SimCommandFault::StatusError, 1, kOpKeysWrite);
        Notify(d, L"key_butt_prosave", L"click");
        SimOf(d).device->ClearFaults();
        ASSERT_TRUE(Child(d, L"keyset_write_refused")->IsVisible());
        ASSERT_TRUE(Pending(d));
        ASSERT_EQ(FileAssignment(d, key), Written(d, key).Pack())
            << "the file keeps the key as written";
        ASSERT_FALSE(Stored(d, key).SameAssignment(Written(d, key)));
    }
    // What a cancel leaves of key `key`'s edit: nothing. The key list, the file and the device
    // hold its default, the picture names no other function on it, and the page shows the
    // default in its controls, with no note of the write.
    void ExpectBackAtDefault(CQuenmarkUSBDevice* d, int key) {
        const KeyAssignment def = Default(d, key);
        EXPECT_TRUE(Stored(d, key).SameAssignment(def));
        EXPECT_EQ(FileAssignment(d, key), def.Pack());
        EXPECT_EQ(InMemory(d, key), Bytes(def));
        pages::CDeviceKeyButtonUI* button = d->GetKeyButton(key);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->GetFunctionText().IsEmpty()) << button->GetFunctionText().ToUtf8();
        K* page = CMainWnd::KeyPageOf(d);
        EXPECT_TRUE(page->GetCurrentAssignment().SameAssignment(def));
        EXPECT_TRUE(page->ReadAssignment().Current.SameAssignment(def))
            << "the page's controls build the default";
        EXPECT_FALSE(Child(d, L"keyset_write_failed")->IsVisible());
        EXPECT_FALSE(Child(d, L"keyset_write_refused")->IsVisible());
        EXPECT_FALSE(Child(d, L"keyset_write_done")->IsVisible());
        EXPECT_FALSE(Pending(d)) << "nothing is left to save or cancel";
    }
};

// On the keyboard and on the mouse, one key edited and cancelled (after another save, or a failed
// write, took the edit into the profile file), then another key edited and saved to the device:
// the device and the file hold the second key's edit and nothing of the first.
TEST_F(KeyCancel, ACancelledEditIsGoneAndTheNextSaveOfAnotherKeyWritesOnlyThatKey) {
    struct Try {
        const char* what;
        bool mouse;
        int edited;
        std::function<void()> edit;
        std::function<void()> meanwhile;
        int other;
        int otherRow;
        KeyAssignment otherWant;
    };
    const Try tries[] = {
        {"F11 to a captured Esc, after a settings read saved the profile; F12 to Play/Pause", false,
         11,
         [this] {
             ChooseKey(kb_, 11);
             PickFunction(kb_, K::kFunctionKeyboard);
             CControlUI* edit = Child(kb_, L"keyset_keyboard_text_edit");
             pm()->SendNotify(edit, L"setfocus");
             ASSERT_TRUE(wnd_->IsHookActive());
             input::ScriptedInput keys;
             EXPECT_TRUE(keys.Tap(SDL_SCANCODE_ESCAPE));
             pm()->SendNotify(edit, L"killfocus");
             ASSERT_TRUE(Stored(kb_, 11).SameAssignment(KeyAssignment{11, 0x20, 0, 0x29}));
         },
         [this] {
             // The keyboard's settings changed: its block is read and the profile saved.
             kb_->ReadDeviceSettings();
             ASSERT_EQ(FileAssignment(kb_, 11), Default(kb_, 11).Pack());
         },
         12, kPlayRow, kPlay},
        {"F8 to Stop, after a failed save; F7 to Mute", false, 8,
         [this] { SetMedia(kb_, 8, kStopRow); }, [this] { FailedSave(kb_, 8); }, 7, kMuteRow,
         kMute},
        {"the mouse's forward button to Play/Pause, after a settings read saved the profile; its "
         "back button to Mute",
         true, 3, [this] { SetMedia(ms_, 3, kPlayRow); },
         [this] {
             ms_->ReadDeviceSettings();
             ASSERT_EQ(FileAssignment(ms_, 3), Default(ms_, 3).Pack());
         },
         4, kMuteRow, kMute},
        {"the mouse's middle button to Stop, after a failed save; its right button to Play", true,
         2, [this] { SetMedia(ms_, 2, kStopRow); }, [this] { FailedSave(ms_, 2); }, 1, kPlayRow,
         kPlay},
    };
    for (const Try& c : tries) {
        SCOPED_TRACE(c.what);
        CQuenmarkUSBDevice* d = c.mouse ? static_cast<CQuenmarkUSBDevice*>(ms_) : kb_;
        ASSERT_NO_FATAL_FAILURE(ShowKeyPage(d));
        const std::vector<std::uint8_t> keysBefore = SimOf(d).device->Memory().keys;
        ASSERT_NO_FATAL_FAILURE(c.edit());
        ASSERT_FALSE(Stored(d, c.edited).SameAssignment(Default(d, c.edited)));
        ASSERT_FALSE(d->GetKeyButton(c.edited)->GetFunctionText().IsEmpty())
            << "the picture names the edit";
        ASSERT_TRUE(Pending(d));
        ASSERT_NO_FATAL_FAILURE(c.meanwhile());
        ClearReceived();

        // After a failed write the cancel gives the device the written keys again; otherwise it
        // writes nothing.
        const bool unknown = Unknown(d);
        NotifyNamed(L"key_butt_keycancel", L"click");
        EXPECT_EQ(CountOpcode(SimOf(d), kOpKeysWrite) > 0, unknown);
        EXPECT_FALSE(Unknown(d));
        EXPECT_EQ(SimOf(d).device->Memory().keys, keysBefore);
        ExpectBackAtDefault(d, c.edited);

        SetMedia(d, c.other, c.otherRow);
        Notify(d, L"key_butt_prosave", L"click");
        EXPECT_TRUE(Child(d, L"keyset_write_done")->IsVisible());
        EXPECT_EQ(InMemory(d, c.other), Bytes(c.otherWant));
        EXPECT_EQ(FileAssignment(d, c.other), c.otherWant.Pack());
        const KeyAssignment def = Default(d, c.edited);
        EXPECT_EQ(InMemory(d, c.edited), Bytes(def))
            << "the cancelled edit never reaches the device";
        EXPECT_EQ(FileAssignment(d, c.edited), def.Pack());
        EXPECT_TRUE(Stored(d, c.edited).SameAssignment(def));
    }
}

// A mouse button shown at its default (Restore default on a mouse only shows it) and cancelled:
// the page shows the stored assignment again and nothing is stored or written.
TEST_F(KeyCancel, ACancelAfterTheMousesShownDefaultShowsTheStoredButtonAgain) {
    ASSERT_NO_FATAL_FAILURE(ShowKeyPage(ms_));
    SetMedia(ms_, 3, kPlayRow);
    Notify(ms_, L"key_butt_prosave", L"click");
    ASSERT_EQ(InMemory(ms_, 3), Bytes(kPlay));
    ClearReceived();
    NotifyNamed(L"key_butt_keydefalut", L"click");
    // What the page's controls show (reading the assignment they build would store it).
    K* page = CMainWnd::KeyPageOf(ms_);
    auto shows = [&](int function) {
        return page->GetFunctionItemData(page->GetFunctionIndex()) == function;
    };
    ASSERT_TRUE(shows(K::kFunctionDefault)) << "the button's default is shown";
    ASSERT_TRUE(Pending(ms_));
    NotifyNamed(L"key_butt_keycancel", L"click");
    EXPECT_TRUE(shows(K::kFunctionMedia));
    EXPECT_EQ(page->GetComboIndex(K::Combo::Media), kPlayRow);
    EXPECT_TRUE(page->ReadAssignment().Current.SameAssignment(kPlay));
    EXPECT_TRUE(Stored(ms_, 3).SameAssignment(kPlay));
    EXPECT_EQ(FileAssignment(ms_, 3), kPlay.Pack());
    EXPECT_EQ(InMemory(ms_, 3), Bytes(kPlay));
    EXPECT_EQ(CountOpcode(mouse_, kOpKeysWrite), 0);
    EXPECT_FALSE(Pending(ms_));
}

// Each device keeps its own pending edits while another one's page is shown and saved: the
// keyboard's edit, left for the mouse, is cancelled when the keyboard is shown again, and the
// mouse's saved button stays.
TEST_F(KeyCancel, EachDeviceKeepsItsOwnPendingEditsAcrossADeviceSwitch) {
    ASSERT_NO_FATAL_FAILURE(ShowKeyPage(kb_));
    SetMedia(kb_, 11, kStopRow);
    ASSERT_NO_FATAL_FAILURE(ShowKeyPage(ms_));
    SetMedia(ms_, 4, kMuteRow);
    Notify(ms_, L"key_butt_prosave", L"click");
    ASSERT_EQ(InMemory(ms_, 4), Bytes(kMute));
    EXPECT_TRUE(Stored(kb_, 11).SameAssignment(kStop)) << "the keyboard's edit is still pending";
    EXPECT_EQ(InMemory(kb_, 11), Bytes(Default(kb_, 11)));

    ASSERT_NO_FATAL_FAILURE(ShowKeyPage(kb_));
    ASSERT_TRUE(Pending(kb_));
    NotifyNamed(L"key_butt_keycancel", L"click");
    ExpectBackAtDefault(kb_, 11);
    EXPECT_EQ(InMemory(ms_, 4), Bytes(kMute));
    EXPECT_TRUE(Stored(ms_, 4).SameAssignment(kMute));
    EXPECT_EQ(FileAssignment(ms_, 4), kMute.Pack());
}

// A mouse pulled while a button's edit is pending (and in its profile file after a failed write):
// the edit goes with it, so the profile its next connection loads holds what the mouse holds.
TEST_F(KeyCancel, PendingEditsGoWithTheDeviceThatIsPulled) {
    ASSERT_NO_FATAL_FAILURE(ShowKeyPage(ms_));
    SetMedia(ms_, 3, kStopRow);
    ASSERT_NO_FATAL_FAILURE(FailedSave(ms_, 3));
    const KeyAssignment def = Default(ms_, 3);
    ASSERT_TRUE(bus_->Unplug(mouse_.receiver));
    Pass();
    EXPECT_TRUE(Stored(ms_, 3).SameAssignment(def));
    EXPECT_EQ(FileAssignment(ms_, 3), def.Pack());
    EXPECT_EQ(InMemory(ms_, 3), Bytes(def));
    EXPECT_FALSE(Pending(ms_));
}

// A switch of profile while an edit is pending (and in the profile's file after a failed write):
// the edit goes, the profile left keeps what its file held, and nothing of it reaches the device
// when the user comes back to that profile.
TEST_F(KeyCancel, APendingEditGoesWithTheProfileLeft) {
    pages::CDeviceProfileUI* profiles = kb_->GetProfilePage();
    ASSERT_NE(profiles, nullptr);
    ASSERT_EQ(profiles->AddProfile(), pages::CDeviceProfileUI::AddResult::Added);
    const int first = profiles->GetSelectedProfileIndex();
    ASSERT_GE(first, 0);
    const int second = first == 0 ? 1 : 0;
    auto* combo =
        static_cast<CComboUI*>(Child(kb_, L"device_profile_combo")->GetInterface(L"Combo"));
    ASSERT_NE(combo, nullptr);
    auto switchTo = [&](int index) {
        combo->SelectItem1(index, false, false);
        wnd_->ScheduleSelectedProfile();
        UiDriver::Advance(CMainWnd::kApplyProfileDelayMs);
        msg::PumpMessages();
        ASSERT_EQ(profiles->GetSelectedProfileIndex(), index);
    };

    ASSERT_NO_FATAL_FAILURE(ShowKeyPage(kb_));
    SetMedia(kb_, 8, kStopRow);
    ASSERT_NO_FATAL_FAILURE(FailedSave(kb_, 8));
    const KeyAssignment def = Default(kb_, 8);
    const CDuiString left = kb_->GetProfilePath();
    ASSERT_NO_FATAL_FAILURE(switchTo(second));
    ASSERT_NE(kb_->GetProfilePath(), left);
    EXPECT_FALSE(Pending(kb_));
    CJsonFileUtil::ReadState state{};
    const Json::Value leftFile = CJsonFileUtil::ReadJsonFileAt(core::ToPath(left), state);
    EXPECT_EQ(leftFile["Device"][0]["KeyList"][8]["Assignment"].asInt(), def.Pack())
        << "the profile left holds what it held";

    ASSERT_NO_FATAL_FAILURE(switchTo(first));
    EXPECT_TRUE(Stored(kb_, 8).SameAssignment(def));
    EXPECT_EQ(InMemory(kb_, 8), Bytes(def));
}

// A macro deleted while a key's edit is pending: the key the keyboard holds names the macro that
// moved up, and a cancel brings the key back on that macro under its new number, not on the
// number of a macro that is no longer there.
TEST_F(KeyCancel, ACancelAfterAMacroWentBringsTheKeyBackOnItsMacrosNewNumber) {
    WriteMacros(kb_, {"M0", "M1"}, 4);
    ASSERT_NO_FATAL_FAILURE(ShowKeyPage(kb_));
    std::vector<KeyAssignmentEntry> keys = kb_->GetKeyMap();
    keys[5].Current = KeyAssignment{5, 0x70, 1, 0};
    kb_->SetKeyMap(keys);
    Notify(kb_, L"key_butt_prosave", L"click");
    ASSERT_EQ(InMemory(kb_, 5), (std::array<int, 3>{0x70, 0, 0}));
    SetMedia(kb_, 5, kPlayRow);

    // The side list and the macro page on M0, which no stored key uses: one question.
    static_cast<CListUI*>(Child(kb_, L"macro_name_list_left"))->SelectItem(0, false);
    CMainWnd::MacroPageOf(kb_)->SelectMacroByIndex(0);
    BoxCounter boxes;
    boxes.Arm();
    NotifyNamed(L"macro_btn_name_sub", L"click");
    msg::PumpMessages();
    ASSERT_EQ(boxes.texts, (std::vector<std::wstring>{Text(L"message_text_4")}));
    ASSERT_TRUE(Stored(kb_, 5).SameAssignment(kPlay));

    NotifyNamed(L"key_butt_keycancel", L"click");
    const KeyAssignment back{5, 0x70, 0, 0};
    EXPECT_TRUE(Stored(kb_, 5).SameAssignment(back));
    EXPECT_EQ(FileAssignment(kb_, 5), back.Pack());
    EXPECT_EQ(kb_->GetKeyButton(5)->GetFunctionText(), CDuiString(L"M1"));
}

}  // namespace
