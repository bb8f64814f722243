// Macro actions through the main window on a connected simulated keyboard and mouse: deleting a
// macro with the repair of every key naming it (in another profile's file, the current key list,
// the profile file and the keyboard's key table), a cancelled deletion changing no file, the
// rename refusals, the recording start modes, and a recording through the scripted input that
// ends in the macro file and the keyboard's macro memory.
#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "devices/MacroBlock.h"
#include "pages/DeviceProfileUI.h"
#include "platform/core/FileIo.h"
#include "platform/input/ScriptedInput.h"
#include "tests/mainwnd/RoutingFixture.h"

namespace {

using namespace mainwndtest;
namespace fs = std::filesystem;

// Builds a key assignment of type 0x70 with the macro index as its third field and the mode as its
// fourth. The tests read the index back as Value1, so a key on macro 4 shows Value1 4 until a
// deletion below it moves it to 3.
KeyAssignment MacroKey(int key, int macro, BYTE mode = 0) {
    return KeyAssignment{static_cast<WORD>(key), 0x70, static_cast<BYTE>(macro), mode};
}

// SetUp makes the keyboard the current device, so the named notifications in these tests reach the
// keyboard's macro pages unless a test switches to the mouse.
class MacroActions : public RoutingTest {
protected:
    void SetUp() override {
        RoutingTest::SetUp();
        MakeCurrent(kb_);
    }
    // The device's user-data folder, where macro.config, the g<n>.mac macro files and the profile
    // files that these tests inspect are kept.
    fs::path Folder(CQuenmarkUSBDevice* d) { return core::ToPath(d->GetUserDataDir()); }
    CListUI* List(CQuenmarkUSBDevice* d, const wchar_t* name) {
        return dynamic_cast<CListUI*>(Child(d, name));
    }
    // Every file of the device's folder with its bytes.
    std::map<fs::path, std::string> Files(CQuenmarkUSBDevice* d) {
        // Keyed by full path, so two snapshots compare equal only when the same files exist with
        // the same bytes. This is how a refused or cancelled action is shown to change no file.
        std::map<fs::path, std::string> out;
        for (const auto& f : fs::directory_iterator(Folder(d))) {
            std::string text;
            core::ReadWholeFile(f.path(), text);
            out[f.path()] = text;
        }
        return out;
    }
    // Loads through the keyboard's own profile object, so that object holds this file's
    // configuration afterwards. The fixture relies on this when it edits and saves the other
    // profile.
    std::vector<KeyAssignmentEntry> KeysOfFile(const CDuiString& path) {
        kb_->Profile().LoadConfig(path);
        return kb_->Profile().GetConfigKeyAssignments();
    }
    // Five macros; a second profile whose keys 10 and 11 use macros 2 and 4 (12 uses 1); the
    // current profile's keys 30 and 31 use macros 2 and 4. The side list shows macro 2, the
    // macro page macro 0.
    void FiveMacrosTwoProfiles() {
        WriteMacros(kb_, {"M0", "M1", "M2", "M3", "M4"}, 2);
        pages::CDeviceProfileUI* profiles = kb_->GetProfilePage();
        ASSERT_NE(profiles, nullptr);
        ASSERT_EQ(profiles->AddProfile(), pages::CDeviceProfileUI::AddResult::Added);
        ASSERT_EQ(profiles->GetProfileCount(), 2u);
        // With two profiles, the other profile is index 1 when 0 is selected and index 0
        // otherwise.
        const int other = profiles->GetSelectedProfileIndex() == 0 ? 1 : 0;
        otherPath_ = profiles->GetProfileFilePath(other);
        ASSERT_FALSE(otherPath_.IsEmpty());
        std::vector<KeyAssignmentEntry> keys = KeysOfFile(otherPath_);
        // Keys 10 to 12 are edited below, so the list must have more than 12 entries.
        ASSERT_GT(keys.size(), 12u);
        keys[10].Current = MacroKey(10, 2);
        // Mode 1 is set here so a later renumbering can be checked to keep the mode: after macro 2
        // is deleted, the key is expected as MacroKey(11, 3, 1).
        keys[11].Current = MacroKey(11, 4, 1);
        keys[12].Current = MacroKey(12, 1);
        // The edited list must be set before SaveConfig, which writes what the profile object
        // holds into the other profile's file.
        kb_->SetAuxKeyMap(keys);
        ASSERT_TRUE(kb_->Profile().SaveConfig(otherPath_));
        std::vector<KeyAssignmentEntry> current = kb_->GetKeyMap();
        current[30].Current = MacroKey(30, 2);
        current[31].Current = MacroKey(31, 4);
        // Saved to the keyboard, as Save to device saves them.
        kb_->SetKeyMap(current);
        // The macro keys are written to the keyboard before any deletion, so the tests can see the
        // keyboard's table being rewritten afterwards.
        ASSERT_TRUE(kb_->WriteKeyList(0, current).Whole());
        kb_->SaveProfile();
        // Macro 2 in the side list is the one the first test deletes; the second test selects
        // macro 0 there instead.
        List(kb_, L"macro_name_list_left")->SelectItem(2, false);
        CMainWnd::MacroPageOf(kb_)->SelectMacroByIndex(0);
    }
    // Finds the key's position in the simulated model map and reads the three bytes at 3 *
    // position in the device's key memory. For example, position 4 reads bytes 12, 13 and 14.
    std::array<int, 3> DeviceKey(int key) {
        const sim::SimKeyboardModelMap map = sim::KeyboardModelMap(keyboardShape_);
        const int p = map.positionOfKey[static_cast<std::size_t>(key)];
        const std::vector<std::uint8_t> keys = keyboard_.device->Memory().keys;
        return {keys[3 * p], keys[3 * p + 1], keys[3 * p + 2]};
    }
    CDuiString otherPath_;
};

TEST_F(MacroActions, DeletingAMacroRepairsEveryProfileTheKeyListAndTheKeyboardsTable) {
    FiveMacrosTwoProfiles();
    const std::vector<KeyAssignmentEntry> defaults = kb_->GetKeyMap();
    // Clears what the device received, so the opcode count below sees only the writes caused by
    // the deletion.
    ClearReceived();
    BoxCounter boxes;
    boxes.Arm();
    // Two boxes appear because current keys 30 and 31 use macro 2 or a later one. The next test
    // deletes macro 0, which no current key uses, and expects only the first box.
    NotifyNamed(L"macro_btn_name_sub", L"click");
    msg::PumpMessages();
    EXPECT_EQ(boxes.texts,
              (std::vector<std::wstring>{Text(L"message_text_4"), Text(L"message_text_2")}));

    // The other profile's file: macro 2's key back to its default, macro 4's key now on 3.
    const std::vector<KeyAssignmentEntry> other = KeysOfFile(otherPath_);
    EXPECT_TRUE(other[10].Current.SameAssignment(other[10].Default));
    // Macro 4 is above the deleted index, so it moves down by one to 3; macro 1 below it is
    // unchanged.
    EXPECT_TRUE(other[11].Current.SameAssignment(MacroKey(11, 3, 1)));
    EXPECT_TRUE(other[12].Current.SameAssignment(MacroKey(12, 1)));
    // The current key list and its file.
    EXPECT_TRUE(kb_->GetKeyMap()[30].Current.SameAssignment(defaults[30].Default));
    EXPECT_TRUE(kb_->GetKeyMap()[31].Current.SameAssignment(MacroKey(31, 3)));
    EXPECT_EQ(ProfileEntry(kb_)["KeyList"][31]["Assignment"].asInt(), MacroKey(31, 3).Pack());
    EXPECT_EQ(ProfileEntry(kb_)["KeyList"][30]["Assignment"].asInt(), defaults[30].Default.Pack());
    // The keyboard's table: the only macro used is wire macro 0.
    EXPECT_GT(CountOpcode(keyboard_, kOpKeysWrite), 0);
    // After the deletion, key 31 is the only key on a macro (app index 3), and the keyboard
    // receives it as macro 0 with mode 0.
    EXPECT_EQ(DeviceKey(31), (std::array<int, 3>{0x70, 0, 0}));
    const KeyAssignment d30 = defaults[30].Default;
    EXPECT_EQ(DeviceKey(30), (std::array<int, 3>{d30.Type, d30.Value1, d30.Value2}));
    // Macro 2 itself is gone from the file, both lists and the key page.
    CJsonFileUtil::ReadState state{};
    const Json::Value config = CJsonFileUtil::ReadJsonFileAt(Folder(kb_) / "macro.config", state);
    ASSERT_EQ(config["MacroInfo"].size(), 4u);
    const char* names[] = {"M0", "M1", "M3", "M4"};
    for (Json::ArrayIndex i = 0; i < 4; ++i) {
        EXPECT_EQ(config["MacroInfo"][i]["MacroName"].asString(), names[i]);
    }
    // The deleted macro's file is removed, while g3.mac is still there.
    EXPECT_FALSE(fs::exists(Folder(kb_) / "g2.mac"));
    EXPECT_TRUE(fs::exists(Folder(kb_) / "g3.mac"));
    EXPECT_EQ(List(kb_, L"macro_name_list")->GetCount(), 4);
    EXPECT_EQ(List(kb_, L"macro_name_list_left")->GetCount(), 4);
    EXPECT_EQ(CMainWnd::KeyPageOf(kb_)->GetMacroCount(), 4);
}

TEST_F(MacroActions, AMacroNoCurrentKeyUsesAsksOnceAndStillRepairsTheOtherProfile) {
    FiveMacrosTwoProfiles();
    List(kb_, L"macro_name_list_left")->SelectItem(0, false);
    ClearReceived();
    BoxCounter boxes;
    boxes.Arm();
    NotifyNamed(L"macro_btn_name_sub", L"click");
    msg::PumpMessages();
    EXPECT_EQ(boxes.texts, (std::vector<std::wstring>{Text(L"message_text_4")}));
    const std::vector<KeyAssignmentEntry> other = KeysOfFile(otherPath_);
    // Macro 0 is deleted, so key 10 moves from macro 2 to 1 and key 12 from macro 1 to 0.
    EXPECT_TRUE(other[10].Current.SameAssignment(MacroKey(10, 1)));
    EXPECT_TRUE(other[12].Current.SameAssignment(MacroKey(12, 0)));
    // The current keys move down with the list and go to the keyboard again.
    EXPECT_EQ(kb_->GetKeyMap()[30].Current.Value1, 1);
    EXPECT_EQ(kb_->GetKeyMap()[31].Current.Value1, 3);
    // No current key lost its macro, but the indices shifted, so the key table is still sent to
    // the keyboard again.
    EXPECT_GT(CountOpcode(keyboard_, kOpKeysWrite), 0);
    EXPECT_FALSE(fs::exists(Folder(kb_) / "g0.mac"));
}

TEST_F(MacroActions, CancellingEitherQuestionChangesNoFile) {
    FiveMacrosTwoProfiles();
    const auto before = Files(kb_);
    // The first run refuses the first question. The second run accepts the first question and
    // refuses the second, so each run shows as many boxes as it has answers.
    for (const std::vector<bool>& answers :
         {std::vector<bool>{false}, std::vector<bool>{true, false}}) {
        SCOPED_TRACE(answers.size());
        BoxCounter boxes(answers);
        boxes.Arm();
        NotifyNamed(L"macro_btn_name_sub_lift", L"click");
        msg::PumpMessages();
        EXPECT_EQ(boxes.texts.size(), answers.size());
        EXPECT_EQ(Files(kb_), before);
        EXPECT_EQ(List(kb_, L"macro_name_list_left")->GetCount(), 5);
        // Key 31 still points at macro 4, so no renumbering happened in memory either.
        EXPECT_EQ(kb_->GetKeyMap()[31].Current.Value1, 4);
    }
}

TEST_F(MacroActions, RenameRefusalsShowTheirMessageAndChangeNoName) {
    struct Case {
        bool keyboard;
        const wchar_t* typed;
        const wchar_t* message;
    };
    // Item 1 is already named M1, so typing M1 for it is refused as a duplicate. Only an all-blank
    // name differs by device: message_text_25 on the keyboard, message_text_5_1 on the mouse.
    const Case cases[] = {
        {true, L"M1", L"message_text_5"},    {false, L"M1", L"message_text_5"},
        {true, L"a&b", L"message_text_5_3"}, {false, L"a&b", L"message_text_5_3"},
        {true, L"", L"message_text_5_1"},    {false, L"", L"message_text_5_1"},
        {true, L"   ", L"message_text_25"},  {false, L"   ", L"message_text_5_1"},
    };
    WriteMacros(kb_, {"M0", "M1", "M2"}, 2);
    WriteMacros(ms_, {"M0", "M1", "M2"}, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(CDuiString(c.typed).ToUtf8() + (c.keyboard ? " keyboard" : " mouse"));
        CQuenmarkUSBDevice* d = c.keyboard ? static_cast<CQuenmarkUSBDevice*>(kb_) : ms_;
        MakeCurrent(d);
        List(d, c.keyboard ? L"macro_name_list_left" : L"macro_name_list")->SelectItem(1, false);
        Child(d, c.keyboard ? L"macro_edit_macroname_left" : L"macro_edit_macroname")
            ->SetText(c.typed);
        const auto before = Files(d);
        BoxCounter boxes;
        boxes.Arm();
        NotifyNamed(L"macro_btn_name_edit", L"click");
        msg::PumpMessages();
        EXPECT_EQ(boxes.texts, (std::vector<std::wstring>{Text(c.message)}));
        const auto after = Files(d);
        // Every file after the click must exist before with the same bytes, and the size check
        // rules out added files.
        for (const auto& [path, text] : after) {
            const auto it = before.find(path);
            EXPECT_TRUE(it != before.end() && it->second == text) << path;
        }
        EXPECT_EQ(after.size(), before.size());
    }
    // An accepted name reaches the file and the key page's list.
    MakeCurrent(ms_);
    List(ms_, L"macro_name_list")->SelectItem(1, false);
    Child(ms_, L"macro_edit_macroname")->SetText(L"Fresh");
    NotifyNamed(L"macro_btn_name_edit", L"click");
    CJsonFileUtil::ReadState state{};
    const Json::Value config = CJsonFileUtil::ReadJsonFileAt(Folder(ms_) / "macro.config", state);
    EXPECT_EQ(config["MacroInfo"][1]["MacroName"].asString(), "Fresh");
}

TEST_F(MacroActions, RecordingStartsWithTheDelayAndHookModeOfItsStartingPoint) {
    WriteMacros(kb_, {"M0"}, 0);
    macro::CMacroControlUI* page = CMainWnd::MacroPageOf(kb_);
    auto* fixed = dynamic_cast<COptionUI*>(Child(kb_, L"macro_check_time"));
    ASSERT_NE(fixed, nullptr);
    input::ScriptedInput scripted;
    struct Case {
        const wchar_t* start;  // a button, or a menu item
        bool menu;
        bool fixedDelay;
        int delayMode;
        int hookMode;
    };
    // Hook mode depends only on where recording starts: 4 for the button, 8 for the previous
    // items, 16 for the later items and 32 for action edit. The delay mode is 1 for recorded time
    // and 2 when the fixed-delay box is ticked, 2 for constant time and 3 for ignore time.
    const Case cases[] = {
        {L"macro_btn_starredio", false, false, 1, 4},
        {L"macro_btn_starredio", false, true, 2, 4},
        {L"redio_previous_record_time", true, false, 1, 8},
        {L"redio_previous_record_time", true, true, 2, 8},
        {L"redio_previous_constant_time", true, false, 2, 8},
        {L"redio_previous_ignore_time", true, true, 3, 8},
        {L"redio_later_record_time", true, true, 2, 16},
        {L"redio_later_constant_time", true, false, 2, 16},
        {L"redio_later_ignore_time", true, false, 3, 16},
        {L"macro_action_edit", true, true, 3, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CDuiString(c.start).ToUtf8() + (c.fixedDelay ? " fixed" : ""));
        // The fixed-delay box is set before each start, because the recorded-time modes read it
        // when recording begins.
        fixed->Selected(c.fixedDelay, false);
        scripted.ClearLogs();
        if (c.menu) {
            MenuCmd cmd{};
            // Copies at most 255 wide characters; every name used here is far shorter.
            wcsncpy(cmd.szName, c.start, 255);
            Send(mainwnd::WM_MENU_COMMAND_MSG, 0, reinterpret_cast<LPARAM>(&cmd));
        } else {
            NotifyNamed(c.start, L"click");
        }
        EXPECT_TRUE(page->IsRecording());
        EXPECT_EQ(page->GetRecordDelayMode(), c.delayMode);
        ASSERT_FALSE(scripted.LibraryCalls().empty());
        // The latest call to the scripted input library must install the hook with this case's
        // mode.
        EXPECT_TRUE(scripted.LibraryCalls().back().install);
        EXPECT_EQ(scripted.LibraryCalls().back().mode, c.hookMode);
        EXPECT_TRUE(wnd_->IsHookActive());
        // The device bar stays disabled while recording and is enabled again by stop.
        EXPECT_FALSE(pm()->FindControl(L"device_select_layout")->IsEnabled());
        NotifyNamed(L"macro_btn_stopredio", L"click");
        EXPECT_FALSE(page->IsRecording());
        EXPECT_FALSE(wnd_->IsHookActive());
        EXPECT_TRUE(pm()->FindControl(L"device_select_layout")->IsEnabled());
    }
    // Without a current device the menu's recorded-time items start nothing.
    MakeCurrent(ms_);
    // Deselecting the mouse leaves no current device, which the assertion below checks.
    ms_->GetDeviceOption()->SelectDevice(false);
    ASSERT_EQ(wnd_->GetCurrentDevice(), nullptr);
    MenuCmd cmd{};
    wcsncpy(cmd.szName, L"redio_later_record_time", 255);
    Send(mainwnd::WM_MENU_COMMAND_MSG, 0, reinterpret_cast<LPARAM>(&cmd));
    EXPECT_FALSE(wnd_->IsHookActive());
}

TEST_F(MacroActions, ARecordingThroughTheInputEndsInTheMacroFileAndTheKeyboardsMemory) {
    WriteMacros(kb_, {"M0"}, 0);
    macro::CMacroControlUI* page = CMainWnd::MacroPageOf(kb_);
    page->SelectMacroByIndex(0);
    input::ScriptedInput scripted;
    NotifyNamed(L"macro_btn_starredio", L"click");
    // Each key is pressed and released with 30 ms advanced between events, giving four events in
    // order: A down, A up, B down, B up.
    for (int sc : {SDL_SCANCODE_A, SDL_SCANCODE_B}) {
        scripted.KeyDown(sc);
        UiDriver::Advance(30);
        scripted.KeyUp(sc);
        UiDriver::Advance(30);
    }
    NotifyNamed(L"macro_btn_stopredio", L"click");
    // The macro file holds the four key events.
    CJsonFileUtil::ReadState state{};
    const Json::Value file = CJsonFileUtil::ReadJsonFileAt(Folder(kb_) / "g0.mac", state);
    ASSERT_EQ(file["Events"].size(), 4u);
    // SDL's scancodes for A and B are 4 and 5, the same as the USB HID usage codes, and those
    // values are what the file keeps.
    EXPECT_EQ(file["Events"][0]["Button"].asInt(), 0x04);
    EXPECT_EQ(file["Events"][2]["Button"].asInt(), 0x05);
    // A key takes the macro and the keys are written: the macro reaches the keyboard's memory.
    std::vector<KeyAssignmentEntry> keys = kb_->GetKeyMap();
    // A key is given macro 0 so that saving the keys writes this macro to the keyboard.
    keys[5].Current = MacroKey(5, 0);
    kb_->SetKeyMap(keys);
    NotifyNamed(L"key_butt_prosave", L"click");
    const std::vector<std::uint8_t> memory = keyboard_.device->Memory().macros;
    devices::MacroBlockHeader header;
    // The header must be readable within the memory's length, carry its magic and count one macro
    // before the block is parsed up to header.size.
    ASSERT_TRUE(devices::ReadMacroBlockHeader(memory.data(), memory.size(), header));
    ASSERT_TRUE(header.magic);
    ASSERT_EQ(header.count, 1);
    const auto macros = devices::ParseMacroBlock(memory.data(), header.size);
    ASSERT_EQ(macros.size(), 1u);
    ASSERT_TRUE(macros[0].has_value());
    ASSERT_EQ(macros[0]->size(), 4u);
    EXPECT_EQ((*macros[0])[0].Code, 0x04);
    // The first event is A pressed and the last is B released, matching the order of the recorded
    // input.
    EXPECT_TRUE((*macros[0])[0].IsDown());
    EXPECT_EQ((*macros[0])[3].Code, 0x05);
    EXPECT_FALSE((*macros[0])[3].IsDown());
}

}  // namespace
