// The key pages of the routing fixture's keyboard and mouse, driven as a user drives them (a key
// chosen, a function and a media key picked from their combo boxes, a macro chosen or deleted,
// another profile applied, the device pulled and plugged), and what a device's key list, its
// profile file and its simulated memory hold of a key.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "pages/DeviceProfileUI.h"
#include "tables/DeviceKeyTables.h"
#include "tests/mainwnd/RoutingFixture.h"
#include "tests/support/EntryAnswers.h"

namespace mainwndtest {

inline std::array<int, 3> Bytes(const KeyAssignment& a) {
    return {a.Type, a.Value1, a.Value2};
}

class KeyPageTest : public RoutingTest {
public:  // the case tables act through these
    using K = pages::CKeySetControlUI;
    static constexpr KeyAssignment kPlay{0, 0x30, 0xCD, 0x00};
    static constexpr KeyAssignment kStop{0, 0x30, 0xB7, 0x00};
    static constexpr KeyAssignment kMute{0, 0x30, 0xE2, 0x00};
    static constexpr int kPlayRow = 1;
    static constexpr int kStopRow = 2;
    static constexpr int kMuteRow = 7;

    // A user's pick in one of the page's combo boxes (its handlers run as for a click).
    void Pick(CQuenmarkUSBDevice* d, K::Combo which, const wchar_t* name, int item) {
        K* page = CMainWnd::KeyPageOf(d);
        page->SelectComboItem(which, -1);
        auto* combo = static_cast<CComboUI*>(Child(d, name)->GetInterface(L"Combo"));
        ASSERT_TRUE(combo->SelectItem(item));
    }
    void PickFunction(CQuenmarkUSBDevice* d, int function) {
        Pick(d, K::Combo::Function, L"keyset_function_combo",
             CMainWnd::KeyPageOf(d)->FindFunctionItem(function));
    }
    // Key `key` becomes the media key of a row of the media list (a pending edit).
    void SetMedia(CQuenmarkUSBDevice* d, int key, int row) {
        ChooseKey(d, key);
        PickFunction(d, K::kFunctionMedia);
        Pick(d, K::Combo::Media, L"keyset_media_combo", row);
    }
    // Key `key` becomes macro `macro`, played once (a pending edit).
    void SetMacro(CQuenmarkUSBDevice* d, int key, int macro) {
        ChooseKey(d, key);
        PickFunction(d, K::kFunctionMacro);
        Pick(d, K::Combo::Macro, L"keyset_macro_combo", macro);
        Pick(d, K::Combo::MacroOver, L"keyset_macro_over_combo", 0);
    }
    // Macro `macro` chosen in the device's macro lists (a keyboard's side list too), its actions
    // shown.
    void SelectMacro(CQuenmarkUSBDevice* d, int macro) {
        if (auto* left = dynamic_cast<CListUI*>(Child(d, L"macro_name_list_left"))) {
            left->SelectItem(macro, false);
        }
        CMainWnd::MacroPageOf(d)->SelectMacroByIndex(macro);
        CMainWnd::MacroPageOf(d)->ShowSelectedMacro();
    }
    // The device's first macro deleted from its macro list, every question confirmed.
    void DeleteFirstMacro(CQuenmarkUSBDevice* d) { DeleteMacro(d, 0); }
    void DeleteMacro(CQuenmarkUSBDevice* d, int macro) {
        SelectMacro(d, macro);
        BoxCounter boxes;
        boxes.Arm();
        NotifyNamed(d == kb_ ? L"macro_btn_name_sub_lift" : L"macro_btn_name_sub", L"click");
        msg::PumpMessages();
        ASSERT_FALSE(boxes.texts.empty());
    }
    // The device's second profile, added the first time, applied as the combo's choice applies
    // it.
    void ApplyOtherProfile(CQuenmarkUSBDevice* d) {
        pages::CDeviceProfileUI* profiles = d->GetProfilePage();
        ASSERT_NE(profiles, nullptr);
        if (profiles->GetProfileCount() < 2) {
            ASSERT_EQ(profiles->AddProfile(), pages::CDeviceProfileUI::AddResult::Added);
        }
        const int other = profiles->GetSelectedProfileIndex() == 0 ? 1 : 0;
        auto* combo =
            static_cast<CComboUI*>(Child(d, L"device_profile_combo")->GetInterface(L"Combo"));
        ASSERT_NE(combo, nullptr);
        combo->SelectItem1(other, false, false);
        wnd_->ScheduleSelectedProfile();
        UiDriver::Advance(CMainWnd::kApplyProfileDelayMs);
        msg::PumpMessages();
        ASSERT_EQ(profiles->GetSelectedProfileIndex(), other);
    }
    // The device pulled and plugged again; the window connects it anew.
    void PullAndPlug(CQuenmarkUSBDevice* d) {
        const std::shared_ptr<sim::SimDevice> port = d == kb_ ? keyboard_.wired : mouse_.receiver;
        ASSERT_TRUE(bus_->Unplug(port));
        Pass();
        ASSERT_EQ(d->CommandChannel().IsOpen(), 0);
        ASSERT_TRUE(bus_->Plug(port));
        Pass();
        for (int i = 0; i < 50 && d->CommandChannel().IsOpen() == 0; ++i) {
            entryanswers::AdvanceThenAnswer(100);
        }
        entryanswers::AdvanceThenAnswer(500);  // the link check connects it
        ASSERT_NE(d->CommandChannel().IsOpen(), 0);
    }
    std::vector<KeyAssignmentEntry> KeysOf(CQuenmarkUSBDevice* d) {
        return d == kb_ ? kb_->GetKeyMap() : ms_->GetKeyMap();
    }
    std::vector<KeyAssignmentEntry> WrittenOf(CQuenmarkUSBDevice* d) {
        return d == kb_ ? kb_->GetWrittenKeyMap() : ms_->GetWrittenKeyMap();
    }
    KeyAssignment Stored(CQuenmarkUSBDevice* d, int key) {
        return KeysOf(d)[static_cast<std::size_t>(key)].Current;
    }
    KeyAssignment Written(CQuenmarkUSBDevice* d, int key) {
        return WrittenOf(d)[static_cast<std::size_t>(key)].Current;
    }
    KeyAssignment Default(CQuenmarkUSBDevice* d, int key) {
        return KeysOf(d)[static_cast<std::size_t>(key)].Default;
    }
    bool HasPending(CQuenmarkUSBDevice* d) {
        return d == kb_ ? kb_->HasPendingKeyEdits() : ms_->HasPendingKeyEdits();
    }
    bool Unknown(CQuenmarkUSBDevice* d) {
        return d == kb_ ? kb_->KeysUnknown() : ms_->KeysUnknown();
    }
    int FileAssignment(CQuenmarkUSBDevice* d, int key) {
        return ProfileEntry(d)["KeyList"][key]["Assignment"].asInt();
    }
    // The position of a key on the device: where its layout table holds the key's factory code.
    int PositionOf(CQuenmarkUSBDevice* d, int key) {
        const KeyCodeRecord& code =
            d == kb_ ? KeyboardDefaultKeyTable[key] : MouseDefaultKeyTable[key];
        const sim::SimCommandMemory m = SimOf(d).device->Memory();
        for (std::size_t p = 0; p + 2 < m.layout.size(); p += 3) {
            if (m.layout[p] == code.Kind && m.layout[p + 1] == code.Value1 &&
                m.layout[p + 2] == code.Value2) {
                return static_cast<int>(p / 3);
            }
        }
        return -1;
    }
    // The three bytes the device holds for a key.
    std::array<int, 3> InMemory(CQuenmarkUSBDevice* d, int key) {
        const int p = PositionOf(d, key);
        const sim::SimCommandMemory m = SimOf(d).device->Memory();
        if (p < 0 || static_cast<std::size_t>(p * 3 + 2) >= m.keys.size()) {
            ADD_FAILURE() << "key " << key << " has no position on the device";
            return {};
        }
        const std::size_t at = static_cast<std::size_t>(p) * 3;
        return {m.keys[at], m.keys[at + 1], m.keys[at + 2]};
    }
    // The page offers Cancel or Save to device: something is pending (or unknown).
    bool Pending(CQuenmarkUSBDevice* d) {
        return Child(d, L"key_butt_keycancel")->IsEnabled() ||
               Child(d, L"key_butt_prosave")->IsEnabled();
    }
    // Save to device clicked; the page says the keys are on the device. It is offered only
    // while something waits: with the device holding the keys already there is nothing to click.
    void SaveToDevice(CQuenmarkUSBDevice* d) {
        if (!Child(d, L"key_butt_prosave")->IsEnabled()) {
            ASSERT_FALSE(CMainWnd::WaitsForDevice(d)) << "waiting, and not offered";
            return;
        }
        Notify(d, L"key_butt_prosave", L"click");
        ASSERT_TRUE(Child(d, L"keyset_write_done")->IsVisible());
    }
};

}  // namespace mainwndtest
