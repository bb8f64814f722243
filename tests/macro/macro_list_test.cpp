// The macro list of the editor and the side panel, driven through the host as the main window
// drives them: default names, the 50-macro limit, renames, and add, delete, import and export
// keeping the panel's rows, the editor's rows and "MacroInfo" of "macro.config" aligned.
#include "tests/macro/MacroTestSupport.h"
#include "tests/support/PlantedLink.h"

namespace macrotest {
namespace {

// MacroList opens each host on the fixture's folder, so macro.config and the .mac files are read
// and written there.
class MacroList : public MacroTest {
protected:
    // A failed ASSERT here returns only from this helper, so the calling test carries on after it.
    void Open(MacroHost& host) {
        ASSERT_TRUE(host.Open());
        host.UseFolder(folder_);
    }
    // Panel rows, editor rows and the file's names are the same list.
    void ExpectAligned(MacroHost& host) {
        // macro.config is read fresh, so the check covers what was written. A row's text is the
        // macro name and its user data is the Guid at the same index.
        const Json::Value config = Config();
        std::vector<std::wstring> fromFile;
        for (const Json::Value& e : config["MacroInfo"]) {
            fromFile.push_back(JsonToDuiString(e["MacroName"].asString()).str());
        }
        auto* editorList = host.Child<CListUI>(L"macro_name_list");
        auto* panelList = host.Child<CListUI>(L"macro_name_list_left");
        EXPECT_EQ(RowTexts(editorList), fromFile);
        EXPECT_EQ(RowTexts(panelList), fromFile);
        for (int i = 0; i < editorList->GetCount(); ++i) {
            const std::string id = config["MacroInfo"][i]["Guid"].asString();
            EXPECT_EQ(editorList->GetItemAt(i)->GetUserData().ToUtf8(), id) << i;
            EXPECT_EQ(panelList->GetItemAt(i)->GetUserData().ToUtf8(), id) << i;
        }
    }
};

// Taken names compare without case, and a taken number is skipped. With Macro#1, MACRO#2 and
// Macro#4 taken, the editor offers Macro#3 and then Macro#5. With nothing taken it offers 1 then
// 2, and with only macro#1 taken it offers 2 then 3. Each case wipes the folder and opens a new
// host on a new config.
TEST_F(MacroList, DefaultNamesSkipTakenNamesIgnoringCaseAndTheCountersNeverGoBack) {
    struct Case {
        std::vector<std::string> existing;
        std::vector<std::wstring> editorNames;  // the editor's next adds
    };
    const Case cases[] = {
        {{"Macro#1", "MACRO#2", "Macro#4"}, {L"Macro#3", L"Macro#5"}},
        {{}, {L"Macro#1", L"Macro#2"}},
        {{"macro#1"}, {L"Macro#2", L"Macro#3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.existing.size());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        WriteConfig(c.existing);
        MacroHost host;
        Open(host);
        for (const std::wstring& expected : c.editorNames) {
            EXPECT_EQ(host.Editor()->AddMacro().str(), expected);
        }
    }
    // A name freed by a delete is not offered again by the same editor.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    MacroHost host;
    Open(host);
    EXPECT_EQ(host.Editor()->AddMacro().str(), L"Macro#1");
    // The delete frees Macro#1, yet the editor's counter has already passed 1, so the next add
    // gives Macro#2.
    host.Editor()->DeleteMacro();
    EXPECT_EQ(host.Editor()->AddMacro().str(), L"Macro#2");
}

// The panel takes its names from its own counter, not the editor's. After the editor adds a macro,
// the panel still answers Macro#3.
TEST_F(MacroList, ThePanelsCounterIsItsOwnAndSharedByEveryPanel) {
    WriteConfig({"Macro#1", "macro#2"});
    MacroHost host;
    Open(host);
    host.Editor()->AddMacro();
    EXPECT_EQ(host.Panel()->AddMacro().str(), L"Macro#3");
    // A second panel of the program goes on from the same counter.
    MacroHost other;
    ASSERT_TRUE(other.Open());
    other.UseFolder(folder_);
    // This second host's editor add does not move the panel counter, so the second panel answers
    // Macro#4.
    other.Editor()->AddMacro();
    EXPECT_EQ(other.Panel()->AddMacro().str(), L"Macro#4");
}

// Fifty clicks of the panel's add button each add a macro and report it to the key page, the last
// being Macro#50.
TEST_F(MacroList, AddingThroughTheButtonsKeepsBothListsAndTheFileAlignedUpToFifty) {
    MacroHost host;
    Open(host);
    // The recorder is set up before the first click. Only one box is counted after the 51st click,
    // so the first 50 adds show none.
    BoxAnswerer boxes;
    for (int i = 0; i < 50; ++i) {
        UiDriver::Click(host.GetHWND(), L"macro_btn_name_add_lift");
    }
    EXPECT_EQ(host.keyPageNames.size(), 50u);
    EXPECT_EQ(host.keyPageNames.back(), L"Macro#50");
    ExpectAligned(host);
    // The 51st: the editor refuses with its message; the panel is not called.
    boxes.AnswerNext(BoxAnswerer::Answer::Confirm);
    UiDriver::Click(host.GetHWND(), L"macro_btn_name_add_lift");
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, Tr(L"message_text_30"));
    EXPECT_FALSE(boxes.boxes[0].cancelShown);
    EXPECT_EQ(host.keyPageNames.size(), 50u);
    EXPECT_EQ(Config()["MacroInfo"].size(), 50u);
    ExpectAligned(host);
    // The new macro is selected in both and shown (no file until the first save).
    EXPECT_EQ(host.Child<CListUI>(L"macro_name_list")->GetCurSel(), 49);
    EXPECT_EQ(host.Child<CListUI>(L"macro_name_list_left")->GetCurSel(), 49);
}

// A config already past the limit still loads all 60 entries into both lists and GetMacroNames.
TEST_F(MacroList, SixtyEntriesAllShowAndAddingThenAddsNothing) {
    std::vector<std::string> names;
    for (int i = 0; i < 60; ++i) {
        names.push_back("M" + std::to_string(i));
    }
    WriteConfig(names);
    MacroHost host;
    Open(host);
    EXPECT_EQ(host.Child<CListUI>(L"macro_name_list")->GetCount(), 60);
    EXPECT_EQ(host.Child<CListUI>(L"macro_name_list_left")->GetCount(), 60);
    EXPECT_EQ(host.Editor()->GetMacroNames().size(), 60u);
    // At or over 50, an add returns an empty name instead of adding anything.
    EXPECT_TRUE(host.Panel()->AddMacro().IsEmpty());
    BoxAnswerer boxes;
    boxes.AnswerNext(BoxAnswerer::Answer::Confirm);
    EXPECT_TRUE(host.Editor()->AddMacro().IsEmpty());
    EXPECT_EQ(Config()["MacroInfo"].size(), 60u);
}

// Each bad name is tried through the panel's RenameMacro, through the editor's where editorKey is
// set, and through the panel button. A refusal returns a message key, or "IsEmpty" for an empty
// name, and sets the index to -2. The two names that differ from existing ones only by case set
// the index to 0. The button shows the shown key, and the file stays as it was.
TEST_F(MacroList, RenameRefusalsChangeNothingAndAGoodNameReachesRowFileAndKeyPage) {
    WriteConfig({"Macro#1", "Fire"});
    MacroHost host;
    Open(host);
    // The whole config text is kept, so each refusal is checked to leave the file unchanged byte
    // for byte.
    const std::string before = Slurp(folder_ / "macro.config");
    struct Case {
        std::wstring name;
        int index;
        std::wstring panelKey;   // what the panel answers
        std::wstring editorKey;  // what the editor answers (it has no leading-blank rule)
        std::wstring shown;      // the message the main window shows
    };
    const Case cases[] = {
        {L" Boss", -2, L"message_text_25", L"", L"message_text_25"},
        {L"   ", -2, L"message_text_25", L"IsEmpty", L"message_text_25"},
        {L"", -2, L"IsEmpty", L"IsEmpty", L"message_text_5_1"},
        {L"A&B", -2, L"message_text_5_3", L"message_text_5_3", L"message_text_5_3"},
        {L"MACRO#1", 0, L"message_text_5", L"message_text_5", L"message_text_5"},
        {L"fire", 0, L"message_text_5", L"message_text_5", L"message_text_5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CDuiString(c.name).ToUtf8());
        host.Child(L"macro_edit_macroname_left")->SetText(c.name.c_str());
        // The index starts at 99, so the test sees that RenameMacro writes it.
        int index = 99;
        EXPECT_EQ(host.Panel()->RenameMacro(index).str(), c.panelKey);
        EXPECT_EQ(index, c.index);
        // An empty editorKey marks the " Boss" case, where the editor's call is not made.
        if (!c.editorKey.empty()) {
            host.Child(L"macro_edit_macroname")->SetText(c.name.c_str());
            index = 99;
            EXPECT_EQ(host.Editor()->RenameMacro(index).str(), c.editorKey);
            EXPECT_EQ(index, c.index);
        }
        // Through the button: the message, then the edit gets the editor's name back.
        host.Child(L"macro_edit_macroname_left")->SetText(c.name.c_str());
        BoxAnswerer boxes;
        boxes.AnswerNext(BoxAnswerer::Answer::Confirm);
        UiDriver::Click(host.GetHWND(), L"macro_btn_name_edit_lift");
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, Tr(c.shown.c_str()));
        // After each refusal, the panel edit gets back Macro#1, the selected macro's name.
        EXPECT_EQ(host.Child(L"macro_edit_macroname_left")->GetText().str(), L"Macro#1");
        EXPECT_EQ(Slurp(folder_ / "macro.config"), before);
    }
    // A good name sent through the button reaches the key page once, entry 0 of the file, the
    // panel row and the panel edit. Entry 1 stays Fire.
    host.Child(L"macro_edit_macroname_left")->SetText(L"Boss");
    UiDriver::Click(host.GetHWND(), L"macro_btn_name_edit_lift");
    EXPECT_EQ(host.keyPageNames, std::vector<std::wstring>{L"Boss"});
    EXPECT_EQ(Config()["MacroInfo"][0]["MacroName"].asString(), "Boss");
    EXPECT_EQ(Config()["MacroInfo"][1]["MacroName"].asString(), "Fire");
    EXPECT_EQ(host.Child<CListUI>(L"macro_name_list_left")->GetItemAt(0)->GetText().str(), L"Boss");
    EXPECT_EQ(host.Child(L"macro_edit_macroname_left")->GetText().str(), L"Boss");
    // The editor renames in place too and empties its edit.
    host.Child(L"macro_edit_macroname")->SetText(L"Combo");
    int index = 0;
    // On success, the editor's RenameMacro returns the new name itself rather than a message key,
    // and it leaves the index at 0.
    EXPECT_EQ(host.Editor()->RenameMacro(index).str(), L"Combo");
    EXPECT_EQ(index, 0);
    EXPECT_EQ(host.Child(L"macro_edit_macroname")->GetText().str(), L"");
    EXPECT_EQ(Config()["MacroInfo"][0]["MacroName"].asString(), "Combo");
}

// Selecting row 1 in the panel also selects it in the editor and shows its name there. The delete
// then removes that entry and its file and reports index 1 to the key page, while the other two
// files stay.
TEST_F(MacroList, DeletingTheMiddleMacroKeepsTheOthersAndTheLastDisablesTheControls) {
    const auto ids = WriteConfig({"One", "Two", "Three"});
    for (const std::string& id : ids) {
        Spit(folder_ / (id + ".mac"), "{\"Version\": 64, \"Guid\": \"" + id + "\"}\n");
    }
    MacroHost host;
    Open(host);
    host.Child<CListUI>(L"macro_name_list_left")->SelectItem(1);
    EXPECT_EQ(host.Child<CListUI>(L"macro_name_list")->GetCurSel(), 1);
    EXPECT_EQ(host.Child(L"macro_edit_macroname")->GetText().str(), L"Two");
    UiDriver::Click(host.GetHWND(), L"macro_btn_name_sub_lift");
    EXPECT_EQ(host.keyPageRemoved, std::vector<int>{1});
    ExpectAligned(host);
    EXPECT_FALSE(fs::exists(folder_ / (ids[1] + ".mac")));
    EXPECT_TRUE(fs::exists(folder_ / (ids[0] + ".mac")));
    EXPECT_TRUE(fs::exists(folder_ / (ids[2] + ".mac")));
    UiDriver::Click(host.GetHWND(), L"macro_btn_name_sub_lift");
    UiDriver::Click(host.GetHWND(), L"macro_btn_name_sub_lift");
    ExpectAligned(host);
    EXPECT_EQ(Config()["MacroInfo"].size(), 0u);
    for (const wchar_t* name :
         {L"macro_action_layout", L"mouse_move_layout", L"macro_btn_export", L"macro_btn_name_sub",
          L"macro_btn_name_edit", L"mouse_move_layout_left", L"macro_btn_export_lift",
          L"macro_btn_name_sub_lift", L"macro_btn_name_edit_lift"}) {
        EXPECT_FALSE(host.Child(name)->IsEnabled()) << CDuiString(name).ToUtf8();
    }
    // With no macro left, the panel's name edit holds a single space.
    EXPECT_EQ(host.Child(L"macro_edit_macroname_left")->GetText().str(), L" ");
    // Nothing selected: the editor shows a blank name and no actions.
    host.Editor()->ShowSelectedMacro();
    EXPECT_EQ(host.Child(L"macro_edit_macroname")->GetText().str(), L" ");
    // With nothing to delete, both DeleteMacro calls return -1.
    EXPECT_EQ(host.Editor()->DeleteMacro(), -1);
    EXPECT_EQ(host.Panel()->DeleteMacro(), -1);
}

// The import asks the chooser for a path to open, not to save. It adds the macro under the next
// default name, Macro#2, rather than the file's "Shared" name and Guid. The numeric delay 120
// shows as 120. The first save then writes the macro's own name and Guid, with the delay as the
// text "120".
TEST_F(MacroList, ImportAddsADefaultNamedMacroHoldingTheFileAndKeepsTheListsAligned) {
    WriteConfig({"Macro#1"});
    MacroHost host;
    Open(host);
    const fs::path source = xdg_.Root() / "shared.mac";
    const std::string text =
        "{\"Events\": [{\"Action\": \"down\", \"Button\": 4, \"Delay\": \"30\", \"Type\": 10},"
        " {\"Action\": \"up\", \"Button\": 4, \"Delay\": 120, \"Type\": 10}],"
        " \"Guid\": \"elsewhere\", \"MacroName\": \"Shared\", \"Version\": 64}\n";
    Spit(source, text);
    // chooser_ hands the pushed path back when the button asks for a file, and it records each
    // request.
    chooser_->PushChosen(source.string());
    UiDriver::Click(host.GetHWND(), L"macro_btn_import_lift");
    ASSERT_EQ(chooser_->Requests().size(), 1u);
    EXPECT_FALSE(chooser_->Requests()[0].save);
    EXPECT_EQ(host.keyPageNames, std::vector<std::wstring>{L"Macro#2"});
    ExpectAligned(host);
    const std::string id = Config()["MacroInfo"][1]["Guid"].asString();
    // The file is the imported one, byte for byte, until the macro is saved.
    EXPECT_EQ(Slurp(folder_ / (id + ".mac")), text);
    auto* actions = host.Child<CListUI>(L"macro_action_list");
    ASSERT_EQ(actions->GetCount(), 2);
    EXPECT_EQ(ViewOf(actions->GetItemAt(1)).delay, L"120");
    EXPECT_TRUE(host.Editor()->SaveMacro());
    EXPECT_EQ(MacroFile(id)["MacroName"].asString(), "Macro#2");
    EXPECT_EQ(MacroFile(id)["Guid"].asString(), id);
    EXPECT_EQ(MacroFile(id)["Events"][1]["Delay"], Json::Value("120"));
}

// Each text is imported straight through the editor. Each is refused with one
// macro_import_bad_text box, and the config and both lists stay as they were.
TEST_F(MacroList, HostileImportsAddNothingAndTouchNoFile) {
    const auto ids = WriteConfig({"Keep"});
    Spit(folder_ / (ids[0] + ".mac"), "{\"Version\": 64}\n");
    MacroHost host;
    Open(host);
    std::string tooMany = "{\"Events\": [";
    // 10,000 events is far beyond the 250-event limit that the check enforces.
    for (int i = 0; i < 10000; ++i) {
        tooMany += std::string(i ? "," : "") + "{\"Action\":\"down\",\"Button\":4,\"Type\":10}";
    }
    tooMany += "]}";
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"not JSON", "this is no macro"},
        {"an array", "[1, 2, 3]"},
        {"events not an array", "{\"Events\": {\"Type\": 10}}"},
        {"10,000 events", tooMany},
        {"an unknown type", "{\"Events\": [{\"Action\": \"down\", \"Button\": 4, \"Type\": 7}]}"},
        {"a type as text",
         "{\"Events\": [{\"Action\": \"down\", \"Button\": 4, \"Type\": \"10\"}]}"},
        {"an event that is no object", "{\"Events\": [10]}"},
        {"a button as text", "{\"Events\": [{\"Button\": \"x\", \"Type\": 10}]}"},
        {"empty", ""},
        // Bytes a wide string cannot carry back, or a zero byte with text behind it: what the
        // editor would show is not what the file holds.
        {"a zero byte inside a text", "{\"Events\": [{\"Action\": \"do" + std::string(1, '\0') +
                                          "wn\", \"Button\": 4, \"Type\": 10}]}"},
        {"a zero byte before more text",
         "{\"Events\": []}" + std::string(1, '\0') + "{\"Events\": [{\"Type\": 10}]}"},
        {"an escaped zero", "{\"Events\": [{\"Action\": \"d\\u0000\", \"Type\": 10}]}"},
        {"invalid UTF-8", "{\"Events\": [{\"Action\": \"\xff\xfe\", \"Type\": 10}]}"},
        {"a lone surrogate", "{\"Events\": [{\"Action\": \"\\ud800\", \"Type\": 10}]}"},
    };
    // The config text is read once, and every case must leave it unchanged.
    const std::string config = Slurp(folder_ / "macro.config");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case overwrites the same source path, so only the text differs between cases.
        const fs::path source = xdg_.Root() / "bad.mac";
        Spit(source, c.text);
        BoxAnswerer boxes;
        boxes.AnswerNext(BoxAnswerer::Answer::Confirm);
        EXPECT_TRUE(host.Editor()->ImportMacro(core::FromPath(source)).IsEmpty());
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, Tr(L"macro_import_bad_text"));
        EXPECT_EQ(Slurp(folder_ / "macro.config"), config);
        EXPECT_EQ(host.Child<CListUI>(L"macro_name_list")->GetCount(), 1);
        EXPECT_EQ(host.Child<CListUI>(L"macro_name_list_left")->GetCount(), 1);
    }
    // Only the list file and the one macro file are in the folder.
    int files = 0;
    // Counting every folder entry would catch any file a refused import left behind. The expected
    // 2 are macro.config and Keep's file.
    for (const auto& e : fs::directory_iterator(folder_)) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 2);
    // A missing source is refused the same way.
    BoxAnswerer boxes;
    boxes.AnswerNext(BoxAnswerer::Answer::Confirm);
    EXPECT_TRUE(host.Editor()->ImportMacro(core::FromPath(xdg_.Root() / "gone.mac")).IsEmpty());
    // Only the count of boxes is checked for the missing source; the text is not compared.
    EXPECT_EQ(boxes.boxes.size(), 1u);
}

// All 50 macros hold known files. The panel's import at 50 rows returns an empty name, and each of
// the 50 files is then compared with its original text.
TEST_F(MacroList, ThePanelsImportAtFiftyRowsOverwritesNoExistingMacro) {
    std::vector<std::string> names;
    for (int i = 0; i < 50; ++i) {
        names.push_back("M" + std::to_string(i));
    }
    const auto ids = WriteConfig(names);
    for (const std::string& id : ids) {
        Spit(folder_ / (id + ".mac"), "{\"Guid\": \"" + id + "\", \"Version\": 64}\n");
    }
    MacroHost host;
    Open(host);
    const fs::path source = xdg_.Root() / "new.mac";
    Spit(source, "{\"Events\": [{\"Action\": \"down\", \"Button\": 5, \"Type\": 10}]}");
    EXPECT_TRUE(host.Panel()->ImportMacro(core::FromPath(source)).IsEmpty());
    for (const std::string& id : ids) {
        EXPECT_EQ(Slurp(folder_ / (id + ".mac")), "{\"Guid\": \"" + id + "\", \"Version\": 64}\n");
    }
    // The editor refuses first with its message.
    BoxAnswerer boxes;
    boxes.AnswerNext(BoxAnswerer::Answer::Confirm);
    EXPECT_TRUE(host.Editor()->ImportMacro(core::FromPath(source)).IsEmpty());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, Tr(L"message_text_30"));
}

// Export is still allowed at 50 macros. The panel button asks for a save path and copies macro 0's
// file over an existing target, and the editor's ExportMacro copies it to a second path. Both
// exports follow the panel's selection.
TEST_F(MacroList, ExportCopiesTheSelectedMacroAtFiftyAndAMissingSourceLeavesTheTarget) {
    std::vector<std::string> names;
    for (int i = 0; i < 50; ++i) {
        names.push_back("M" + std::to_string(i));
    }
    const auto ids = WriteConfig(names);
    const std::string content = "{\"Guid\": \"" + ids[0] + "\", \"Version\": 64}\n";
    Spit(folder_ / (ids[0] + ".mac"), content);
    MacroHost host;
    Open(host);
    const fs::path target = xdg_.Root() / "out.mac";
    Spit(target, "keep me");
    chooser_->PushChosen(target.string());
    UiDriver::Click(host.GetHWND(), L"macro_btn_export_lift");
    ASSERT_EQ(chooser_->Requests().size(), 1u);
    EXPECT_TRUE(chooser_->Requests()[0].save);
    EXPECT_EQ(Slurp(target), content);
    // The editor's export (the mouse page's) is not refused at 50 either.
    const fs::path second = xdg_.Root() / "second.mac";
    EXPECT_TRUE(host.Editor()->ExportMacro(core::FromPath(second)));
    EXPECT_EQ(Slurp(second), content);
    // Macro 1 has no file yet: both exports say so and leave the target as it was.
    host.Child<CListUI>(L"macro_name_list_left")->SelectItem(1);
    // The first export already overwrote the target, so it is reset to check that the failing
    // exports leave it alone.
    Spit(target, "keep me");
    BoxAnswerer boxes;
    boxes.AnswerNext(BoxAnswerer::Answer::Confirm);
    EXPECT_FALSE(host.Panel()->ExportMacro(core::FromPath(target)));
    boxes.AnswerNext(BoxAnswerer::Answer::Confirm);
    EXPECT_FALSE(host.Editor()->ExportMacro(core::FromPath(target)));
    EXPECT_EQ(Slurp(target), "keep me");
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[0].text, Tr(L"macro_export_failed_text"));
    EXPECT_EQ(boxes.boxes[1].text, Tr(L"macro_export_failed_text"));
}

// The config is cut off mid-string, so no macro loads. The first add moves the damaged text, byte
// for byte, to macro.config.bad and then writes a new list with one entry. a.mac, named by the
// lost entry, is left as it was.
TEST_F(MacroList, ADamagedListIsKeptAsideAndNoMacroFileIsLost) {
    const std::string damaged = "{\"MacroInfo\": [{\"Guid\": \"a\", \"MacroName\": \"Lost?";
    Spit(folder_ / "macro.config", damaged);
    Spit(folder_ / "a.mac", "{\"Version\": 64}\n");
    MacroHost host;
    Open(host);
    EXPECT_EQ(host.Child<CListUI>(L"macro_name_list")->GetCount(), 0);
    UiDriver::Click(host.GetHWND(), L"macro_btn_name_add_lift");
    EXPECT_EQ(Slurp(folder_ / "macro.config.bad"), damaged);
    EXPECT_EQ(Config()["MacroInfo"].size(), 1u);
    EXPECT_EQ(Slurp(folder_ / "a.mac"), "{\"Version\": 64}\n");
}

// A list that is a link and cannot be read through it is set aside as the link itself before
// the first new macro writes a list of its own.
TEST_F(MacroList, ADamagedListThatIsALinkIsSetAsideItself) {
    // n gives each link kind a distinct outside target (elsewhere1, elsewhere2, ...), and each
    // kind starts from a freshly made folder.
    int n = 0;
    for (const testenv::LinkKind& kind : testenv::kLinkKinds) {
        SCOPED_TRACE(kind.name);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        testenv::PlantedLink link(folder_ / "macro.config", kind.target,
                                  xdg_.Root() / ("elsewhere" + std::to_string(++n)));
        MacroHost host;
        Open(host);
        UiDriver::Click(host.GetHWND(), L"macro_btn_name_add_lift");
        EXPECT_EQ(Config()["MacroInfo"].size(), 1u);
        link.ExpectOwnFileAt();
        link.ExpectKeptAsideUnfollowed(folder_);
    }
}

// Entry 0's Guid "../x" names no file, so saving it after an insert fails, and both exports fail
// with a box each and create no target. Deleting the macro removes only its entry. The file
// outside keeps its text, and Good is left as the only entry.
TEST_F(MacroList, AnIdThatLeadsOutOfTheFolderNamesNoFile) {
    const fs::path outside = xdg_.Root() / "x.mac";
    Spit(outside, "outside");
    Json::Value doc;
    doc["MacroInfo"][0]["MacroName"] = "Evil";
    doc["MacroInfo"][0]["Guid"] = "../x";
    doc["MacroInfo"][1]["MacroName"] = "Good";
    doc["MacroInfo"][1]["Guid"] = "2026_01_01_00_00_00_001";
    ASSERT_TRUE(CJsonFileUtil::WriteJsonFileAt(folder_ / "macro.config", doc));
    MacroHost host;
    Open(host);
    host.Editor()->InsertLeftDown();
    EXPECT_FALSE(host.Editor()->SaveMacro());
    const fs::path target = xdg_.Root() / "exported.mac";
    BoxAnswerer boxes;
    boxes.AnswerNext(BoxAnswerer::Answer::Confirm);
    EXPECT_FALSE(host.Editor()->ExportMacro(core::FromPath(target)));
    boxes.AnswerNext(BoxAnswerer::Answer::Confirm);
    EXPECT_FALSE(host.Panel()->ExportMacro(core::FromPath(target)));
    EXPECT_FALSE(fs::exists(target));
    UiDriver::Click(host.GetHWND(), L"macro_btn_name_sub_lift");
    EXPECT_EQ(Slurp(outside), "outside");
    EXPECT_EQ(Config()["MacroInfo"].size(), 1u);
    EXPECT_EQ(Config()["MacroInfo"][0]["MacroName"].asString(), "Good");
}

// The import check and the editor's loader are one reader: a file the check refuses for its
// bytes shows no actions either, and zero bytes at the end are padding to both.
TEST_F(MacroList, TheImportCheckAndTheEditorReadTheSameBytesAlike) {
    // For each case, the selected macro's file is rewritten. The test then checks that
    // CheckMacroFile and the editor's row count agree. Trailing zero bytes pass both. A zero byte
    // followed by text, a zero byte inside the JSON, or an invalid UTF-8 key is refused by the
    // check and loads no rows.
    const auto ids = WriteConfig({"M", "Other"});
    MacroHost host;
    Open(host);
    const std::string event = "{\"Action\": \"down\", \"Button\": 4, \"Type\": 10}";
    struct Case {
        const char* what;
        std::string text;
        int rows;  // -1: refused
    };
    const Case cases[] = {
        {"plain", "{\"Events\": [" + event + "]}", 1},
        {"zero padding", "{\"Events\": [" + event + "]}" + std::string(5, '\0'), 1},
        {"zero then text",
         "{\"Events\": [" + event + "]}" + std::string(1, '\0') + "{\"Events\": []}", -1},
        {"zero inside", "{\"Events\": [" + event + std::string(1, '\0') + "]}", -1},
        {"invalid UTF-8 name", "{\"Events\": [" + event + "], \"\xc3\x28\": 1}", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = folder_ / (ids[0] + ".mac");
        Spit(file, c.text);
        Json::Value doc;
        EXPECT_EQ(macro::CheckMacroFile(file, &doc) == macro::MacroFileCheck::Ok, c.rows >= 0);
        host.Editor()->SelectMacroByIndex(1);  // the file is read when its macro is selected
        host.Editor()->SelectMacroByIndex(0);
        // std::max turns the refused marker -1 into an expected 0 rows.
        EXPECT_EQ(host.Child<CListUI>(L"macro_action_list")->GetCount(), std::max(c.rows, 0));
    }
}

// Broken is cut off mid-array; being selected first, it shows no rows and its file is not
// rewritten on open. Nulls holds a null event before a valid Type 1 event and shows only the valid
// one, as mouse_key_left. Folder's path is a directory: it shows no rows, and a save after an
// insert returns false and leaves the directory in place.
TEST_F(MacroList, AnUnreadableOrDamagedMacroFileShowsNoActionsAndIsRewrittenOnlyBySaving) {
    const auto ids = WriteConfig({"Broken", "Nulls", "Folder"});
    // A folder where the macro file should be cannot be read or replaced.
    fs::create_directories(folder_ / (ids[2] + ".mac") / "inside");
    Spit(folder_ / (ids[0] + ".mac"), "{\"Events\": [");
    Spit(folder_ / (ids[1] + ".mac"),
         "{\"Events\": [null, {\"Action\": \"down\", \"Button\": 1, \"Delay\": \"15\", \"Type\": "
         "1}]}");
    MacroHost host;
    Open(host);
    EXPECT_EQ(host.Child<CListUI>(L"macro_action_list")->GetCount(), 0);
    EXPECT_EQ(Slurp(folder_ / (ids[0] + ".mac")), "{\"Events\": [");
    host.Editor()->SelectMacroByIndex(1);
    ASSERT_EQ(host.Child<CListUI>(L"macro_action_list")->GetCount(), 1);
    EXPECT_EQ(ViewOf(host.Child<CListUI>(L"macro_action_list")->GetItemAt(0)).nameKey,
              L"mouse_key_left");
    host.Editor()->SelectMacroByIndex(2);
    EXPECT_EQ(host.Child<CListUI>(L"macro_action_list")->GetCount(), 0);
    host.Editor()->InsertLeftDown();
    EXPECT_FALSE(host.Editor()->SaveMacro());
    EXPECT_TRUE(fs::is_directory(folder_ / (ids[2] + ".mac") / "inside"));
}

}  // namespace
}  // namespace macrotest
