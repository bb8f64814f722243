// The profile bar's actions of the main window on the window's own keyboard, mouse and headset
// connected to simulated devices: the questions and refusals, the list file and the profile files
// read back, export and import through the scripted file chooser and the folder each chooser
// opens in, the delayed switch to a chosen profile under the virtual clock, the defaults restored
// per kind as the devices' memory shows them, and Escape and the "..." row of profile actions as
// the user meets them.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "devices/QuenmarkHS6533Device.h"
#include "mainwnd/MainMessages.h"
#include "pages/KeySetControlUI.h"
#include "platform/core/FileIo.h"
#include "sim/SimHeadset.h"
#include "tests/mainwnd/ActionsFixture.h"
#include "tests/platform/shell/StandIns.h"
#include "tests/support/EntryAnswers.h"

namespace {

using namespace mainwndtest;
using devices::CQuenmarkUSBDevice;

class ProfilesTest : public ActionsTest {
protected:
    void SetUp() override {
        ActionsTest::SetUp();
        kb_ = PlugKeyboard();
        ASSERT_NE(kb_, nullptr);
        bar_ = kb_->GetProfilePage();
        ASSERT_NE(bar_, nullptr);
    }
    CEditUI* NameEdit() {
        return dynamic_cast<CEditUI*>(pages::FindInSubtree(bar_, L"device_profile_name_edit"));
    }
    CComboUI* Combo() {
        return dynamic_cast<CComboUI*>(pages::FindInSubtree(bar_, L"device_profile_combo"));
    }

    devices::CQuenmarkKeyboardDevice* kb_ = nullptr;
    pages::CDeviceProfileUI* bar_ = nullptr;
};

TEST_F(ProfilesTest, AddCopyAndDeleteAskFirstThenChangeTheListAndTheFiles) {
    const std::size_t start = ProfileNames(kb_).size();
    ASSERT_GE(start, 1u);

    // Closing the question adds nothing; confirming adds a profile with its own file.
    boxes_.AnswerNext(Answer::Escape);
    wnd_->AddProfile();
    EXPECT_EQ(ProfileNames(kb_).size(), start);
    boxes_.AnswerNext(Answer::Confirm);
    wnd_->AddProfile();
    ASSERT_EQ(ProfileNames(kb_).size(), start + 1);
    EXPECT_TRUE(std::filesystem::exists(ProfileFile(kb_, static_cast<int>(start))));

    // The copy takes the selected profile's document under a new name.
    bar_->SelectProfile(0, false);
    boxes_.AnswerNext(Answer::Confirm);
    wnd_->CopyProfile();
    const std::vector<std::string> names = ProfileNames(kb_);
    ASSERT_EQ(names.size(), start + 2);
    EXPECT_EQ(names.back(), names.front() + " copy");
    const Json::Value copy =
        CJsonFileUtil::ReadJsonFile(core::FromPath(ProfileFile(kb_, static_cast<int>(start + 1))));
    const Json::Value first = CJsonFileUtil::ReadJsonFile(core::FromPath(ProfileFile(kb_, 0)));
    EXPECT_EQ(copy["Device"], first["Device"]);

    // Delete asks with a cancel button; cancelling keeps the profile and its file.
    bar_->SelectProfile(static_cast<int>(start + 1), false);
    const std::filesystem::path copied = ProfileFile(kb_, static_cast<int>(start + 1));
    boxes_.AnswerNext(Answer::Cancel);
    wnd_->DeleteProfile();
    EXPECT_EQ(ProfileNames(kb_).size(), start + 2);
    boxes_.AnswerNext(Answer::Confirm);
    wnd_->DeleteProfile();
    EXPECT_EQ(ProfileNames(kb_).size(), start + 1);
    EXPECT_FALSE(std::filesystem::exists(copied));

    ASSERT_EQ(boxes_.boxes.size(), 5u);
    const std::vector<std::wstring> want = {Text(L"message_text_27"), Text(L"message_text_27"),
                                            Text(L"message_text_26"), Text(L"message_text_29"),
                                            Text(L"message_text_29")};
    EXPECT_EQ(Texts(boxes_), want);
    EXPECT_FALSE(boxes_.boxes[1].cancelShown);  // add: confirm only
    EXPECT_FALSE(boxes_.boxes[2].cancelShown);  // copy: confirm only
    EXPECT_TRUE(boxes_.boxes[3].cancelShown);   // delete: confirm and cancel
}

}  // namespace

namespace {

// Every check of the rename is reached from the window: the name is typed into the bar's edit,
// as a user types it, and the bar's save button renames.
TEST_F(ProfilesTest, RenameKeepsSixteenCharactersAndTellsEveryRefusal) {
    boxes_.AnswerNext(Answer::Confirm);
    wnd_->AddProfile();
    ASSERT_EQ(ProfileNames(kb_).size(), 2u);
    const std::string other = ProfileNames(kb_)[1];
    std::wstring otherUpper = CDuiString::FromUtf8(other).str();
    for (wchar_t& c : otherUpper) {
        c = static_cast<wchar_t>(std::towupper(c));
    }
    ASSERT_TRUE(bar_->SelectProfile(0, false));
    boxes_.boxes.clear();
    const struct {
        std::wstring typed;
        const wchar_t* refusal;  // null: renamed
    } cases[] = {
        {L"Sixteen chars ok", nullptr}, {L"Seventeen chars x", L"message_text_33"},
        {L"", L"message_text_5_1"},     {otherUpper, L"message_text_5"},
        {L"R&D", L"message_text_5_3"},  {L"   ", L"message_text_25"},
    };
    CControlUI* save = pages::FindInSubtree(bar_, L"device_profile_edit_save_btn");
    ASSERT_NE(save, nullptr);
    std::string name = ProfileNames(kb_)[0];
    for (const auto& c : cases) {
        SCOPED_TRACE(CDuiString(c.typed).ToUtf8());
        boxes_.boxes.clear();
        UiDriver::Paint(hwnd());
        UiDriver::Click(hwnd(), UiDriver::CenterOf(NameEdit()));
        ASSERT_TRUE(NameEdit()->IsFocused());
        UiDriver::KeyWith(hwnd(), VK_CONTROL, 'A');
        UiDriver::Key(hwnd(), VK_DELETE);
        UiDriver::TypeText(hwnd(), c.typed);
        ASSERT_EQ(NameEdit()->GetText().str(), c.typed) << "the edit takes the whole name";
        if (c.refusal != nullptr) {
            boxes_.AnswerNext(Answer::Confirm);
        } else {
            name = CDuiString(c.typed).ToUtf8();
        }
        UiDriver::Click(hwnd(), UiDriver::CenterOf(save));
        msg::PumpMessages();
        EXPECT_EQ(ProfileNames(kb_)[0], name);
        if (c.refusal != nullptr) {
            ASSERT_EQ(boxes_.boxes.size(), 1u);
            EXPECT_EQ(boxes_.boxes[0].text, Text(c.refusal));
            EXPECT_FALSE(boxes_.boxes[0].cancelShown);
            // The edit shows the name the profile kept.
            EXPECT_EQ(NameEdit()->GetText().ToUtf8(), name);
        } else {
            EXPECT_TRUE(boxes_.boxes.empty());
        }
    }
}

// Escape closes the innermost thing open, one thing at a time, and the window stays shown until
// nothing is open; then it hides in the tray as its close button puts it. The things are opened
// as a user opens them: the profile list and the "..." row by a click, the typing by a click in
// the name edit and a letter typed.
TEST_F(ProfilesTest, EscapeClosesTheInnermostOpenThingFirst) {
    enum Thing { kList, kRow, kTyping };
    const char* const names[] = {"the profile list", "the row of profile actions", "the typing"};
    auto isOpen = [&](Thing t) {
        switch (t) {
            case kList:
                return Combo()->IsDropped();
            case kRow:
                return bar_->IsProfileMenuVisible();
            case kTyping:
                return NameEdit()->IsFocused();
        }
        return false;
    };
    auto clickOn = [&](CControlUI* c) {
        ASSERT_NE(c, nullptr);
        UiDriver::Paint(hwnd());
        UiDriver::Click(hwnd(), UiDriver::CenterOf(c));
        msg::PumpMessages();
    };
    std::wstring typed = NameEdit()->GetText().str();
    auto open = [&](Thing t) {
        switch (t) {
            case kList:
                clickOn(Combo());
                break;
            case kRow:
                clickOn(pages::FindInSubtree(bar_, L"profile_fun_spread_btn"));
                break;
            case kTyping:
                clickOn(NameEdit());
                UiDriver::TypeText(hwnd(), L"x");
                typed += L"x";
                break;
        }
    };
    const struct {
        const char* what;
        std::vector<Thing> opened;   // in the order the user opens them
        std::vector<Thing> closing;  // what each Escape closes, in order, before the window goes
    } cases[] = {
        {"nothing open", {}, {}},
        {"the list", {kList}, {kList}},
        {"the row", {kRow}, {kRow}},
        {"typing", {kTyping}, {kTyping}},
        {"the row, then typing", {kRow, kTyping}, {kTyping, kRow}},
        {"the row, then the list", {kRow, kList}, {kList, kRow}},
    };
    ASSERT_TRUE(wnd_->HasTrayIcon());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DuiLib::ShowWindow(hwnd(), SW_SHOW);
        for (Thing t : c.opened) {
            open(t);
        }
        for (Thing t : c.opened) {
            ASSERT_TRUE(isOpen(t)) << names[t] << " did not open";
        }
        std::vector<Thing> stillOpen = c.closing;
        for (Thing t : c.closing) {
            UiDriver::Key(hwnd(), VK_ESCAPE);
            msg::PumpMessages();
            EXPECT_FALSE(isOpen(t)) << "Escape did not close " << names[t];
            stillOpen.erase(stillOpen.begin());
            for (Thing other : stillOpen) {
                EXPECT_TRUE(isOpen(other)) << "Escape closed " << names[other] << " as well";
            }
            EXPECT_TRUE(IsWindowVisible(hwnd()))
                << "Escape put the window away with " << names[t] << " open";
            EXPECT_EQ(NameEdit()->GetText().str(), typed) << "the edit keeps what was typed";
        }
        UiDriver::Key(hwnd(), VK_ESCAPE);
        msg::PumpMessages();
        ASSERT_NE(wnd_->GetHWND(), nullptr);
        EXPECT_FALSE(IsWindowVisible(hwnd())) << "with nothing open Escape hides it in the tray";
        EXPECT_EQ(NameEdit()->GetText().str(), typed);
    }
}

// The "..." row closes when another device is chosen in the device bar, so that no page shows
// again with it open, and when the language changes, from the settings window or from another
// program: the tabs are back where the user aims at them.
TEST_F(ProfilesTest, TheProfileRowClosesWhenAnotherDeviceOrLanguageIsChosen) {
    devices::CQuenmarkMouseDevice* mouse = PlugMouse();
    ASSERT_NE(mouse, nullptr);
    ASSERT_NE(mouse->GetProfilePage(), nullptr);
    auto openRow = [&](pages::CDeviceProfileUI* bar) {
        UiDriver::Paint(hwnd());
        UiDriver::Click(hwnd(),
                        UiDriver::CenterOf(pages::FindInSubtree(bar, L"profile_fun_spread_btn")));
        msg::PumpMessages();
        ASSERT_TRUE(bar->IsProfileMenuVisible());
    };
    auto choose = [&](devices::CQuenmarkUSBDevice* device) {
        UiDriver::Paint(hwnd());
        UiDriver::Click(hwnd(), UiDriver::CenterOf(device->GetDeviceOption()));
        msg::PumpMessages();
        ASSERT_EQ(wnd_->GetCurrentDevice(), device);
    };

    // A row left open on one device's page is closed when that page shows again, whichever way
    // the user went.
    const struct {
        devices::CQuenmarkUSBDevice* from;
        devices::CQuenmarkUSBDevice* to;
    } ways[] = {{mouse, kb_}, {kb_, mouse}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.from == mouse ? "from the mouse" : "from the keyboard");
        choose(way.from);
        openRow(way.from->GetProfilePage());
        choose(way.to);
        EXPECT_FALSE(way.to->GetProfilePage()->IsProfileMenuVisible());
        choose(way.from);
        EXPECT_FALSE(way.from->GetProfilePage()->IsProfileMenuVisible())
            << "the page came back with its row open";
    }

    // Each way a language change reaches the window.
    for (const UINT message : {mainwnd::WM_LANGUAGE_CHANGED_MSG, mainwnd::WM_SET_LANGUAGE_MSG}) {
        SCOPED_TRACE(message);
        openRow(bar_);
        const int other = wnd_->GetAppliedLanguage() == 0 ? 1 : 0;
        Send(message, static_cast<WPARAM>(other));
        ASSERT_EQ(wnd_->GetAppliedLanguage(), other);
        EXPECT_FALSE(bar_->IsProfileMenuVisible());
    }
}

// Each action picked in the "..." row closes the row, as a menu closes when one of its items is
// picked, whatever the action comes to: done, its question or file chooser cancelled, no chooser
// on the desktop, the file refused or no profile at all. The tabs are back where they were, so
// a click aimed at "Keys" lands there and not on "Copy".
TEST_F(ProfilesTest, EachActionOfTheProfileRowClosesIt) {
    namespace fs = std::filesystem;
    const fs::path dir = xdg_.Root() / "row actions";
    fs::create_directories(dir);
    const fs::path profile = dir / "Saved.json";
    const fs::path longName = dir / "Seventeen chars x.json";
    const fs::path notAProfile = dir / "notes.json";
    chooser_->PushChosen(profile.string());
    wnd_->ExportProfile();
    ASSERT_TRUE(fs::exists(profile));
    fs::copy_file(profile, longName);
    ASSERT_TRUE(CJsonFileUtil::WriteJsonFileAt(notAProfile, Json::Value(Json::objectValue)));

    UiDriver::Paint(hwnd());
    CControlUI* keysTab = pages::FindInSubtree(bar_, L"key_Op_tab");
    ASSERT_NE(keysTab, nullptr);
    ASSERT_TRUE(keysTab->IsVisible());
    const POINT keys = UiDriver::CenterOf(keysTab);
    ASSERT_EQ(pm()->FindControl(keys), keysTab);

    auto unavailable = [&] {
        shell::ChooserAnswer answer;
        answer.kind = shell::ChooserAnswer::Kind::kUnavailable;
        chooser_->Push(answer);
        boxes_.AnswerNextBox(Answer::Confirm);
    };
    const struct {
        const char* what;
        const wchar_t* button;
        std::function<void()> answers;  // what the questions and the chooser answer
        int added;                      // profiles the action adds
        const wchar_t* told;            // the message it shows; null: none, or its question
    } cases[] = {
        {"add, confirmed", L"device_add_btn", [&] { boxes_.AnswerNext(Answer::Confirm); }, 1,
         nullptr},
        {"add, question closed", L"device_add_btn", [&] { boxes_.AnswerNext(Answer::Escape); }, 0,
         nullptr},
        {"copy, confirmed", L"device_copy_btn", [&] { boxes_.AnswerNext(Answer::Confirm); }, 1,
         nullptr},
        {"delete, cancelled", L"device_sub_btn", [&] { boxes_.AnswerNext(Answer::Cancel); }, 0,
         nullptr},
        {"export, file chosen", L"device_export_btn",
         [&] { chooser_->PushChosen((dir / "Exported.json").string()); }, 0, nullptr},
        {"export, chooser cancelled", L"device_export_btn", [&] { chooser_->PushCancelled(); }, 0,
         nullptr},
        {"export, no chooser", L"device_export_btn", unavailable, 0, L"message_text_no_chooser"},
        {"import, file chosen", L"device_import_btn",
         [&] { chooser_->PushChosen(profile.string()); }, 1, nullptr},
        {"import, chooser cancelled", L"device_import_btn", [&] { chooser_->PushCancelled(); }, 0,
         nullptr},
        {"import, no chooser", L"device_import_btn", unavailable, 0, L"message_text_no_chooser"},
        {"import, name too long", L"device_import_btn",
         [&] {
             chooser_->PushChosen(longName.string());
             boxes_.AnswerNextBox(Answer::Confirm);
         },
         0, L"message_text_33"},
        {"import, no profile in the file", L"device_import_btn",
         [&] { chooser_->PushChosen(notAProfile.string()); }, 0, nullptr},
        {"reset, cancelled", L"device_reset_btn", [&] { boxes_.AnswerNext(Answer::Cancel); }, 0,
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UiDriver::Paint(hwnd());
        UiDriver::Click(hwnd(),
                        UiDriver::CenterOf(pages::FindInSubtree(bar_, L"profile_fun_spread_btn")));
        msg::PumpMessages();
        ASSERT_TRUE(bar_->IsProfileMenuVisible());
        UiDriver::Paint(hwnd());
        CControlUI* button = pages::FindInSubtree(bar_, c.button);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->IsVisible());
        const std::size_t before = ProfileNames(kb_).size();
        const std::size_t asked = chooser_->Requests().size();
        boxes_.boxes.clear();
        c.answers();
        UiDriver::Click(hwnd(), UiDriver::CenterOf(button));
        msg::PumpMessages();
        EXPECT_EQ(ProfileNames(kb_).size(), before + c.added) << "the action did not run";
        if (std::wstring(c.button).find(L"port") != std::wstring::npos) {
            EXPECT_EQ(chooser_->Requests().size(), asked + 1) << "no file was asked for";
        }
        if (c.told != nullptr) {
            ASSERT_EQ(boxes_.boxes.size(), 1u);
            EXPECT_EQ(boxes_.boxes[0].text, Text(c.told));
        }
        EXPECT_FALSE(bar_->IsProfileMenuVisible()) << "the row stayed open";
        UiDriver::Paint(hwnd());
        EXPECT_TRUE(keysTab->IsVisible());
        EXPECT_EQ(pm()->FindControl(keys), keysTab) << "a click on Keys does not land there";
    }
    EXPECT_TRUE(fs::exists(dir / "Exported.json"));
}

// With no file chooser on the desktop every action that asks for a file says so, with what to
// install, and changes nothing; a chooser the user cancels says nothing.
TEST_F(ProfilesTest, WithoutAFileChooserEveryFileActionSaysSo) {
    const struct {
        const char* what;
        void (CMainWnd::*act)();
    } cases[] = {
        {"profile export", &CMainWnd::ExportProfile},
        {"profile import", &CMainWnd::ImportProfile},
        {"macro import", &CMainWnd::ImportMacros},
    };
    const std::vector<std::string> names = ProfileNames(kb_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool unavailable : {true, false}) {
            boxes_.boxes.clear();
            shell::ChooserAnswer answer;
            answer.kind = unavailable ? shell::ChooserAnswer::Kind::kUnavailable
                                      : shell::ChooserAnswer::Kind::kCancelled;
            chooser_->Push(answer);
            if (unavailable) {
                boxes_.AnswerNextBox(Answer::Confirm);
            }
            const std::size_t asked = chooser_->Requests().size();
            (wnd_.get()->*c.act)();
            msg::PumpMessages();
            EXPECT_EQ(chooser_->Requests().size(), asked + 1) << "the chooser was asked";
            if (unavailable) {
                ASSERT_EQ(boxes_.boxes.size(), 1u);
                EXPECT_EQ(boxes_.boxes[0].text, Text(L"message_text_no_chooser"));
                EXPECT_FALSE(boxes_.boxes[0].cancelShown);
            } else {
                EXPECT_TRUE(boxes_.boxes.empty());
            }
            EXPECT_EQ(ProfileNames(kb_), names);
        }
    }
}

TEST_F(ProfilesTest, ExportThenImportMakesANewProfileNamedAfterTheFile) {
    namespace fs = std::filesystem;
    const fs::path dir = xdg_.Root() / "profiles.v2";
    fs::create_directories(dir);
    const std::string name0 = ProfileNames(kb_)[0];

    // Cancelled: nothing is written.
    chooser_->PushCancelled();
    wnd_->ExportProfile();
    EXPECT_TRUE(fs::is_empty(dir));

    // A new file without extension gets the filter's.
    chooser_->PushChosen((dir / "Backup").string());
    wnd_->ExportProfile();
    ASSERT_EQ(chooser_->Requests().size(), 2u);
    const shell::ChooserRequest request = chooser_->Requests()[1];
    EXPECT_TRUE(request.save);
    ASSERT_EQ(request.filters.size(), 1u);
    EXPECT_EQ(request.filters[0].name, "Profile Files(*.json)");
    const fs::path exported = dir / "Backup.json";
    ASSERT_TRUE(fs::exists(exported));
    const Json::Value doc = CJsonFileUtil::ReadJsonFile(core::FromPath(exported));
    EXPECT_EQ(doc["profilename"].asString(), name0);
    const Json::Value own = CJsonFileUtil::ReadJsonFile(core::FromPath(ProfileFile(kb_, 0)));
    EXPECT_EQ(doc["Device"], own["Device"]);

    // Imports: the new profile is named after the file's name without folder and extension,
    // whatever dots the folders and the name hold; a longer name is refused and told.
    fs::create_directories(dir / "no.dot");
    const struct {
        fs::path file;
        const char* named;  // null: refused with the length message
    } cases[] = {
        {dir / "Sixteen chars ok.json", "Sixteen chars ok"},
        {dir / "v1.2 profile.json", "v1.2 profile"},
        {dir / "no.dot" / "plain", "plain"},
        {dir / "Seventeen chars x.json", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.string());
        fs::copy_file(exported, c.file);
        const std::size_t before = ProfileNames(kb_).size();
        boxes_.boxes.clear();
        if (c.named == nullptr) {
            // The box opens after the chooser's loop.
            boxes_.AnswerNextBox(Answer::Confirm);
        }
        chooser_->PushChosen(c.file.string());
        wnd_->ImportProfile();
        const std::vector<std::string> names = ProfileNames(kb_);
        if (c.named != nullptr) {
            ASSERT_EQ(names.size(), before + 1);
            EXPECT_EQ(names.back(), c.named);
            const Json::Value imported = CJsonFileUtil::ReadJsonFile(
                core::FromPath(ProfileFile(kb_, static_cast<int>(before))));
            EXPECT_EQ(imported["Device"], doc["Device"]);
            EXPECT_TRUE(boxes_.boxes.empty());
        } else {
            EXPECT_EQ(names.size(), before);
            ASSERT_EQ(boxes_.boxes.size(), 1u);
            EXPECT_EQ(boxes_.boxes[0].text, Text(L"message_text_33"));
        }
    }

    // A file that is no profile (no id) is ignored without a word.
    Json::Value noId = doc;
    noId.removeMember("profileUUID");
    ASSERT_TRUE(CJsonFileUtil::WriteJsonFileAt(dir / "other.json", noId));
    const std::size_t before = ProfileNames(kb_).size();
    boxes_.boxes.clear();
    chooser_->PushChosen((dir / "other.json").string());
    wnd_->ImportProfile();
    msg::PumpMessages();
    EXPECT_EQ(ProfileNames(kb_).size(), before);
    EXPECT_TRUE(boxes_.boxes.empty());
}

// The buttons' choosers open where the desktop's own dialogs do: at home first, then in the
// folder of the last file chosen, an export's or an import's, from any page; a cancel leaves it.
TEST_F(ProfilesTest, ExportAndImportOpenInTheFolderOfTheLastFileChosenElseAtHome) {
    namespace fs = std::filesystem;
    standin::Home home;
    const fs::path backups = xdg_.Root() / "Backups";
    const fs::path shared = xdg_.Root() / "From a friend";
    fs::create_directories(backups);
    fs::create_directories(shared);
    struct Step {
        const wchar_t* button;
        std::function<void()> answer;
        fs::path opensIn;
    };
    const Step steps[] = {
        {L"light_export_btn", [&] { chooser_->PushChosen((backups / "Mine").string()); },
         home.Dir()},
        {L"light_import_btn", [&] { chooser_->PushCancelled(); }, backups},
        {L"device_import_btn",
         [&] {
             fs::copy_file(backups / "Mine.json", shared / "Friend.json");
             chooser_->PushChosen((shared / "Friend.json").string());
         },
         backups},
        {L"device_export_btn", [&] { chooser_->PushCancelled(); }, shared},
        {L"macro_btn_import", [&] { chooser_->PushCancelled(); }, shared},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(CDuiString(step.button).ToUtf8());
        CControlUI* button = pages::FindInSubtree(kb_, step.button);
        ASSERT_NE(button, nullptr);
        const std::size_t asked = chooser_->Requests().size();
        step.answer();
        pm()->SendNotify(button, L"click");
        ASSERT_EQ(chooser_->Requests().size(), asked + 1);
        EXPECT_EQ(chooser_->Requests().back().currentFolder, step.opensIn.string());
    }
    EXPECT_TRUE(fs::exists(backups / "Mine.json"));
    EXPECT_EQ(ProfileNames(kb_).back(), "Friend");
}

TEST_F(ProfilesTest, ThreeChoicesWithinTheDelayApplyOnlyTheLast) {
    for (int i = 0; i < 3; ++i) {
        boxes_.AnswerNext(Answer::Confirm);
        wnd_->AddProfile();
    }
    ASSERT_EQ(ProfileNames(kb_).size(), 4u);
    ASSERT_TRUE(bar_->SelectProfile(0, false));
    const Json::Value list = ProfileList(kb_);
    auto idOf = [&](int i) {
        return list["profilelist"][static_cast<Json::ArrayIndex>(i)]["profileUUID"].asString();
    };
    kb_->SetProfileName(CDuiString::FromUtf8(idOf(0)));
    // The writes an application makes: settings, key table, macros.
    auto writes = [this] { return Requests(*kbSim_.device, {0x06, 0x09, 0x15}); };
    const int before = writes();

    for (int i = 1; i <= 3; ++i) {
        Combo()->SelectItem1(i, false, false);
        wnd_->ScheduleSelectedProfile();
        UiDriver::Advance(i < 3 ? 150 : CMainWnd::kApplyProfileDelayMs - 1);
    }
    // 699 ms after the first choice, 399 after the last: nothing applied yet.
    EXPECT_EQ(ProfileList(kb_)["profileselect"].asInt(), 0);
    EXPECT_EQ(kb_->GetProfileName().ToUtf8(), idOf(0));
    EXPECT_EQ(writes(), before);

    UiDriver::Advance(1);
    EXPECT_EQ(ProfileList(kb_)["profileselect"].asInt(), 3);
    EXPECT_EQ(kb_->GetProfileName().ToUtf8(), idOf(3));
    const int once = writes() - before;
    EXPECT_GT(once, 0);
    UiDriver::Advance(2000);
    EXPECT_EQ(writes() - before, once) << "applied once";

    // One more choice on its own costs the same as the three did together.
    const int again = writes();
    Combo()->SelectItem1(2, false, false);
    wnd_->ScheduleSelectedProfile();
    UiDriver::Advance(CMainWnd::kApplyProfileDelayMs);
    EXPECT_EQ(kb_->GetProfileName().ToUtf8(), idOf(2));
    EXPECT_EQ(writes() - again, once);
}

}  // namespace

namespace {

// A device's entry in a profile document: keyboards keep theirs at their device index, the other
// kinds first.
Json::Value DeviceEntry(const Json::Value& doc, CQuenmarkUSBDevice* d) {
    const int index = d->GetDeviceType() == HidKindKeyboard ? d->GetDeviceIndex() : 0;
    return doc["Device"][static_cast<Json::ArrayIndex>(index)];
}

class RestoreTest : public ProfilesTest {
protected:
    // Changes the selected profile's light state and first key in its file, and the user's
    // music-light style, so a restore shows.
    void Spoil(CQuenmarkUSBDevice* d) {
        const std::filesystem::path file = ProfileFile(d, 0);
        Json::Value doc = CJsonFileUtil::ReadJsonFile(core::FromPath(file));
        const int index = d->GetDeviceType() == HidKindKeyboard ? d->GetDeviceIndex() : 0;
        Json::Value& entry = doc["Device"][static_cast<Json::ArrayIndex>(index)];
        entry["LightInfo"]["Light"] = 1;
        entry["LightInfo"]["SelectItem"] = 3;
        if (entry["KeyList"].isArray() && !entry["KeyList"].empty()) {
            entry["KeyList"][0] = 0;
        }
        ASSERT_TRUE(CJsonFileUtil::WriteJsonFileAt(file, doc));
        Json::Value audio = CJsonFileUtil::ReadJsonFile(core::FromPath(wnd_->GetAudioFilePath()));
        audio["Device"]["AudioLightInfo"]["nAudioStyle"] = 2;
        audio["Device"]["AudioLightInfo"]["nStyleName1"] = "Mine";
        ASSERT_TRUE(CJsonFileUtil::WriteJsonFileAt(wnd_->GetAudioFilePath(), audio));
    }
    Json::Value Saved(CQuenmarkUSBDevice* d) {
        return DeviceEntry(CJsonFileUtil::ReadJsonFile(core::FromPath(ProfileFile(d, 0))), d);
    }
    Json::Value Factory(CQuenmarkUSBDevice* d) {
        return CJsonFileUtil::ReadJsonFile(d->GetDefaultDataFile())["Device"][0];
    }
    Json::Value UserAudio() {
        return CJsonFileUtil::ReadJsonFile(core::FromPath(wnd_->GetAudioFilePath()))["Device"];
    }
    Json::Value DefaultAudio() {
        return CJsonFileUtil::ReadJsonFile(CQuenmarkUSBDevice::GetDefaultDataDir() +
                                           L"AudioFile.json")["Device"];
    }
};

TEST_F(RestoreTest, AKeyboardGetsItsFactoryProfileKeysSettingsAndColoursAfterTheQuestion) {
    Spoil(kb_);
    kbSim_.device->EditMemory(
        [](sim::SimCommandMemory& m) { std::fill(m.keys.begin(), m.keys.end(), 0xEE); });
    wnd_->EnableDeviceSelection(false, false);
    const auto spoiled = Saved(kb_);
    ASSERT_NE(spoiled["LightInfo"], Factory(kb_)["LightInfo"]);

    // Cancelled: nothing is written anywhere.
    boxes_.AnswerNext(Answer::Cancel);
    wnd_->RestoreDeviceDefaults();
    EXPECT_EQ(Saved(kb_), spoiled);
    EXPECT_EQ(Requests(*kbSim_.device, {0x06, 0x09, 0x0B, 0x15}), 0);
    EXPECT_FALSE(wnd_->GetDeviceSelectionState());

    boxes_.AnswerNext(Answer::Confirm);
    wnd_->RestoreDeviceDefaults();
    ASSERT_EQ(boxes_.boxes.size(), 2u);
    EXPECT_EQ(boxes_.boxes[1].title, Text(L"tips_text_1"));
    EXPECT_EQ(boxes_.boxes[1].text, Text(L"message_text_22"));
    EXPECT_TRUE(boxes_.boxes[1].cancelShown);
    // The profile file is the factory's again, the device holds it, the style is the default.
    EXPECT_EQ(Saved(kb_)["LightInfo"], Factory(kb_)["LightInfo"]);
    EXPECT_EQ(Saved(kb_)["KeyList"], Factory(kb_)["KeyList"]);
    EXPECT_EQ(kb_->GetLightInfo().SelectItem, Factory(kb_)["LightInfo"]["SelectItem"].asInt());
    EXPECT_GT(Requests(*kbSim_.device, {0x06}), 0);
    EXPECT_GT(Requests(*kbSim_.device, {0x09}), 0);
    EXPECT_GT(Requests(*kbSim_.device, {0x0B}), 0);
    const std::vector<std::uint8_t> keys = kbSim_.device->Memory().keys;
    EXPECT_NE(std::count(keys.begin(), keys.end(), 0xEE), static_cast<long>(keys.size()));
    EXPECT_EQ(UserAudio(), DefaultAudio());
    EXPECT_TRUE(wnd_->GetDeviceSelectionState());
}

TEST_F(RestoreTest, AKeyboardTakesTheLayoutHeadersChoiceOnlyWhileTheHeaderExists) {
    auto* header = static_cast<COptionUI*>(pm()->FindControl(L"deng_Op_tab_top"));
    ASSERT_NE(header, nullptr);
    header->Selected(true, false);
    const struct {
        bool headerThere;
        int layoutVariant;
    } cases[] = {{true, 1}, {false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headerThere);
        header->SetName(c.headerThere ? L"deng_Op_tab_top" : L"deng_Op_tab_top_gone");
        kb_->SetLayoutVariant(0);
        wnd_->EnableDeviceSelection(false, false);
        boxes_.AnswerNext(Answer::Confirm);
        wnd_->RestoreDeviceDefaults();
        EXPECT_EQ(kb_->GetLayoutVariant(), c.layoutVariant);
        // Either way the defaults are on the keyboard: nothing waits to be written.
        EXPECT_TRUE(wnd_->GetDeviceSelectionState());
    }
    header->SetName(L"deng_Op_tab_top");
}

TEST_F(RestoreTest, AMouseGetsItsProfileKeysAndSettingsAndAHeadsetOnlyItsProfile) {
    devices::CQuenmarkMouseDevice* mouse = PlugMouse();
    ASSERT_NE(mouse, nullptr);
    Spoil(mouse);
    mouseSim_.device->ClearReceived();
    boxes_.AnswerNext(Answer::Confirm);
    wnd_->RestoreDeviceDefaults();
    EXPECT_EQ(Saved(mouse)["LightInfo"], Factory(mouse)["LightInfo"]);
    EXPECT_GT(Requests(*mouseSim_.device, {0x06}), 0);
    EXPECT_GT(Requests(*mouseSim_.device, {0x09}), 0);
    EXPECT_EQ(UserAudio(), DefaultAudio());

    auto headsetSim = sim::MakeSimHeadset();
    ASSERT_TRUE(bus_->Plug(headsetSim));
    Pass();
    entryanswers::AdvanceThenAnswer(500);
    auto* hs = Connected(CMainWnd::kHeadsets);
    ASSERT_NE(hs, nullptr);
    MakeCurrent(hs);
    Spoil(hs);
    wnd_->EnableDeviceSelection(false, false);
    boxes_.AnswerNext(Answer::Confirm);
    wnd_->RestoreDeviceDefaults();
    EXPECT_EQ(Saved(hs)["LightInfo"], Factory(hs)["LightInfo"]);
    EXPECT_EQ(UserAudio(), DefaultAudio());
    EXPECT_TRUE(wnd_->GetDeviceSelectionState());
}

TEST_F(RestoreTest, TheFactoryButtonWritesTheFactoryKeysAfterTheQuestion) {
    kbSim_.device->EditMemory(
        [](sim::SimCommandMemory& m) { std::fill(m.keys.begin(), m.keys.end(), 0xEE); });
    boxes_.AnswerNext(Answer::Cancel);
    wnd_->LoadDefaultProfileToDevice();
    EXPECT_EQ(Requests(*kbSim_.device, {0x06, 0x09}), 0);
    boxes_.AnswerNext(Answer::Confirm);
    wnd_->LoadDefaultProfileToDevice();
    ASSERT_EQ(boxes_.boxes.size(), 2u);
    EXPECT_EQ(boxes_.boxes[1].text, Text(L"message_text_22"));
    EXPECT_TRUE(boxes_.boxes[1].cancelShown);
    EXPECT_GT(Requests(*kbSim_.device, {0x06}), 0);
    EXPECT_GT(Requests(*kbSim_.device, {0x09}), 0);
    const std::vector<std::uint8_t> keys = kbSim_.device->Memory().keys;
    EXPECT_NE(std::count(keys.begin(), keys.end(), 0xEE), static_cast<long>(keys.size()));
}

}  // namespace
