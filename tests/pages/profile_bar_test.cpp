// The profile bar's operations on a temporary folder: naming, the profile limit, rename,
// delete, reset, import and export, and the function tabs.
#include "link/Profiledata.h"
#include "tests/pages/ProfileBarFixture.h"

namespace pagetest {
namespace {

using Answer = BoxAnswerer::Answer;
using AddResult = CDeviceProfileUI::AddResult;

// Drives a CDeviceProfileUI bar against a temporary profile folder and a template file, then
// checks that three views agree: the profile list read by List(), the combo's item names, and each
// profile's own .Json file. Tests that seed do so before Start, so the bar loads what Seed wrote;
// tests that need a fresh bar per case open their own PageHost and then set paths and call
// LoadProfiles, in that order. answerer_ records every message box and hands out queued answers.
// FolderBytes snapshots the folder, so a refused or cancelled operation can be shown to have
// written nothing.
TEST_F(ProfileBarTest, FirstStartMakesProfileOneFromTheTemplate) {
    Start();
    const Json::Value list = List();
    ASSERT_EQ(list["profilelist"].size(), 1u);
    EXPECT_EQ(list["profilelist"][0]["profilename"].asString(), "Profile 1");
    EXPECT_EQ(list["profileselect"].asInt(), 0);
    const std::string id = list["profilelist"][0]["profileUUID"].asString();
    EXPECT_EQ(bar_->GetSelectedProfileId().ToUtf8(), id);

    // Apart from its name and id, the new profile's file must equal the template.
    Json::Value expected = ReadJson(template_);
    expected["profilename"] = "Profile 1";
    expected["profileUUID"] = id;
    EXPECT_EQ(ReadJson(folder_ / (id + ".Json")), expected);

    EXPECT_EQ(ComboNames(), std::vector<std::string>{"Profile 1"});
    // Each combo item carries the profile name as its user data; the rename test checks that this
    // follows a rename.
    EXPECT_EQ(Combo()->GetItemAt(0)->GetFixedHeight(), 30);
    EXPECT_EQ(Combo()->GetItemAt(0)->GetUserData(), L"Profile 1");
    EXPECT_EQ(bar_->GetEditedProfileName(), L"Profile 1");
    EXPECT_EQ(bar_->GetSelectedProfileIndex(), 0);
    EXPECT_EQ(bar_->GetProfileCount(), 1u);
    EXPECT_EQ(bar_->GetProfileFilePath(0), core::FromPath(folder_ / (id + ".Json")));
    // Out-of-range indices give an empty path on either side instead of failing.
    EXPECT_EQ(bar_->GetProfileFilePath(1), L"") << "no entry 1";
    EXPECT_EQ(bar_->GetProfileFilePath(-1), L"");
}

TEST_F(ProfileBarTest, TheStoredSelectionComesBackAndLoadingTwiceAddsNothing) {
    // Seed's second argument is the stored selection, so 2 picks "Night" when the bar loads.
    const auto ids = Seed({"Work", "Games", "Night"}, 2);
    Start();
    EXPECT_EQ(ComboNames(), (std::vector<std::string>{"Work", "Games", "Night"}));
    EXPECT_EQ(bar_->GetSelectedProfileIndex(), 2);
    EXPECT_EQ(bar_->GetSelectedProfileId().ToUtf8(), ids[2]);
    // A second load rebuilds the combo instead of appending to it, so the count stays at 3.
    bar_->LoadProfiles();
    EXPECT_EQ(Combo()->GetCount(), 3);
}

TEST_F(ProfileBarTest, AddCountsOnPastTakenNamesWithoutRegardToCase) {
    // Lower-case "profile 1" still blocks number 1, so names are compared without regard to case;
    // with 1 to 3 taken, the next add gives "Profile 4".
    Seed({"profile 1", "Profile 2", "Profile 3"});
    Start();
    EXPECT_EQ(bar_->AddProfile(), AddResult::Added);
    EXPECT_EQ(ComboNames().back(), "Profile 4");
    ASSERT_TRUE(bar_->SelectProfile(3, false));
    // Deleting "Profile 4" frees that name, yet the next add gives 5, because the counter is kept
    // for the run and not worked out again from the list.
    ASSERT_TRUE(bar_->DeleteProfile());
    EXPECT_EQ(bar_->AddProfile(), AddResult::Added);
    EXPECT_EQ(ComboNames().back(), "Profile 5") << "a number is not used twice in one run";
    EXPECT_EQ(ListNames(), ComboNames());
    // The new profile is the template with its own name and id; the selection did not move.
    const Json::Value list = List();
    Json::Value expected = ReadJson(template_);
    expected["profilename"] = "Profile 5";
    // The id is generated, so it is taken from the list; every other field must match the
    // template.
    expected["profileUUID"] = list["profilelist"][3]["profileUUID"];
    EXPECT_EQ(ReadJson(FileOf(3)), expected);
    // A new profile is not linked: profileislink is 0 and the key, spelled as stored, holds an
    // empty string.
    EXPECT_EQ(list["profilelist"][3]["profileislink"].asInt(), 0);
    EXPECT_EQ(list["profilelist"][3]["profilelinkmame"].asString(), "");
    // The delete of index 3 moved the selection to index 2, and the add after it left it there.
    EXPECT_EQ(bar_->GetSelectedProfileIndex(), 2);
}

TEST_F(ProfileBarTest, CopyAppendsCopyUntilTheNameIsFreeAndKeepsTheContent) {
    const auto ids = Seed({"A", "A copy"});
    Json::Value source = ReadJson(folder_ / (ids[0] + ".Json"));
    // A value the template does not have, so an equal copy proves the content came from the source
    // and not from the template.
    source["Device"][0]["LightInfo"]["Red"] = 77;
    WriteJson(folder_ / (ids[0] + ".Json"), source);
    Start();
    // The copy is of "A": "A copy" is taken, so " copy" is appended once more, giving "A copy
    // copy".
    EXPECT_EQ(bar_->CopyProfile(), AddResult::Added);
    EXPECT_EQ(ComboNames(), (std::vector<std::string>{"A", "A copy", "A copy copy"}));
    EXPECT_EQ(ListNames(), ComboNames());
    Json::Value copy = ReadJson(FileOf(2));
    EXPECT_NE(copy["profileUUID"], source["profileUUID"]);
    EXPECT_EQ(copy["profilename"].asString(), "A copy copy");
    // Name and id are set back to the source's, so the comparison covers every other field.
    copy["profilename"] = source["profilename"];
    copy["profileUUID"] = source["profileUUID"];
    EXPECT_EQ(copy, source) << "everything else is the source profile's";
}

TEST_F(ProfileBarTest, ImportNamesByFileAndAppendsCountersWhileTheNameIsTaken) {
    Seed({"My", "My(1)"});
    Start();
    // The imported profile is named after the file's stem "My", not after the "Ignored" written
    // inside it.
    const auto file = xdg_.Root() / "My.json";
    Json::Value doc = ReadJson(template_);
    doc["profilename"] = "Ignored";
    WriteJson(file, doc);
    EXPECT_EQ(bar_->ImportProfile(core::FromPath(file), {}), AddResult::Added);
    // "My" is taken, so the counter gives "My(1)"; that is taken too, so the next counter is
    // appended to it rather than replacing it: "My(1)(2)".
    EXPECT_EQ(ComboNames().back(), "My(1)(2)");
    EXPECT_EQ(ListNames(), ComboNames());
    EXPECT_EQ(ReadJson(FileOf(2))["profilename"].asString(), "My(1)(2)");
    // A plain import shows no message box.
    EXPECT_TRUE(answerer_.boxes.empty());

    const auto junk = xdg_.Root() / "junk.json";
    ASSERT_TRUE(core::WriteFileAtomic(junk, "not json"));
    // A file that does not parse as JSON returns Unreadable and adds nothing to the combo.
    EXPECT_EQ(bar_->ImportProfile(core::FromPath(junk), {}), AddResult::Unreadable);
    EXPECT_EQ(Combo()->GetCount(), 3);
}

TEST_F(ProfileBarTest, FiftyProfilesIsTheLimitForAddCopyAndImport) {
    const auto importFile = xdg_.Root() / "Extra.json";
    WriteJson(importFile, ReadJson(template_));
    struct Case {
        const char* what;
        std::function<AddResult(CDeviceProfileUI*)> op;
    };
    const Case ops[] = {
        {"add", [](CDeviceProfileUI* b) { return b->AddProfile(); }},
        {"copy", [](CDeviceProfileUI* b) { return b->CopyProfile(); }},
        {"import",
         [&](CDeviceProfileUI* b) { return b->ImportProfile(core::FromPath(importFile), {}); }},
    };
    // With 49 profiles, one more reaches exactly 50 and succeeds; with 50, each of the three
    // operations is refused.
    for (int existing : {49, 50}) {
        for (const Case& op : ops) {
            SCOPED_TRACE(testing::Message() << op.what << " with " << existing);
            // The folder is emptied for each case because Seed adds to whatever is already there.
            std::filesystem::remove_all(folder_);
            std::filesystem::create_directories(folder_);
            std::vector<std::string> names;
            for (int i = 0; i < existing; ++i) {
                names.push_back("P" + std::to_string(i));
            }
            Seed(names);
            // A fresh host per case, so each operation sees exactly the seeded count and no
            // profile left by the previous case.
            PageHost host{"<DeviceProfileUI/>", 1000, 100};
            ASSERT_TRUE(host.Open());
            auto* bar = host.Find<CDeviceProfileUI>(L"DeviceProfileItem");
            bar->SetDeviceKind(1);
            bar->SetProfilePaths(core::FromPath(folder_) + L"/", core::FromPath(template_));
            bar->LoadProfiles();
            // Snapshot taken after loading, so any write made by the refused operation would show
            // as a difference.
            const auto before = FolderBytes(folder_);
            answerer_.boxes.clear();
            // The limit box is answered in advance; it offers no cancel button, so Confirm is the
            // only answer it takes.
            if (existing == 50) {
                answerer_.AnswerNext(Answer::Confirm);
            }
            const AddResult result = op.op(bar);
            auto* combo = host.Find<CComboUI>(L"device_profile_combo");
            if (existing == 49) {
                EXPECT_EQ(result, AddResult::Added);
                EXPECT_EQ(combo->GetCount(), 50);
                EXPECT_EQ(List()["profilelist"].size(), 50u);
                EXPECT_TRUE(answerer_.boxes.empty());
            } else {
                EXPECT_EQ(result, AddResult::LimitReached);
                EXPECT_EQ(combo->GetCount(), 50);
                EXPECT_EQ(FolderBytes(folder_), before) << "nothing written";
                ASSERT_EQ(answerer_.boxes.size(), 1u);
                EXPECT_EQ(answerer_.boxes[0].text, L"You can have at most 50 profiles.");
                EXPECT_FALSE(answerer_.boxes[0].cancelShown);
            }
            host.DestroyWindow();
        }
    }
}

// A profile whose key 0 runs macro 1 of the device's list {G0, G1}, exported with the GUIDs.
Json::Value ProfileUsingMacro(const Json::Value& base) {
    Json::Value doc = base;
    // Sets key 0's assignment to the value the comment above reads as macro 1.
    doc["Device"][0]["KeyList"][0]["Assignment"] = (0x70 << 16) | (1 << 8);
    // Given the device list {G0, G1}, this writes the chosen macro's Guid into the key; the check
    // after WriteJson below confirms "G1".
    StoreMacroGuids(doc, std::vector<std::string>{"G0", "G1"});
    return doc;
}

TEST_F(ProfileBarTest, ImportAsksWhenMacrosAreMissingAndCancelChangesNothing) {
    Seed({"Main"});
    Start();
    const auto file = xdg_.Root() / "Shared.json";
    WriteJson(file, ProfileUsingMacro(ReadJson(template_)));
    ASSERT_EQ(ReadJson(file)["Device"][0]["KeyList"][0]["Macro_guid"].asString(), "G1");

    const auto before = FolderBytes(folder_);
    answerer_.AnswerNext(Answer::Cancel);
    // The receiving side has only G0, so G1 is missing: the bar asks, and Cancel returns
    // Cancelled.
    EXPECT_EQ(bar_->ImportProfile(core::FromPath(file), {"G0"}), AddResult::Cancelled);
    ASSERT_EQ(answerer_.boxes.size(), 1u);
    EXPECT_EQ(answerer_.boxes[0].title, L"Notice");
    EXPECT_NE(answerer_.boxes[0].text.find(L"Some macros"), std::wstring::npos);
    EXPECT_TRUE(answerer_.boxes[0].cancelShown);
    // The byte snapshot covers both the list file and every profile file.
    EXPECT_EQ(FolderBytes(folder_), before) << "list and profile files byte for byte";
    EXPECT_EQ(ComboNames(), std::vector<std::string>{"Main"});

    answerer_.AnswerNext(Answer::Confirm);
    // Confirmed this time, the import goes ahead; FileOf(1) is the new profile, the one after
    // "Main".
    EXPECT_EQ(bar_->ImportProfile(core::FromPath(file), {"G0"}), AddResult::Added);
    const Json::Value key = ReadJson(FileOf(1))["Device"][0]["KeyList"][0];
    EXPECT_EQ(key["Assignment"], key["DefaultAssignment"])
        << "the missing macro's key got its default";

    // With the macro where the file says, nothing is asked.
    answerer_.boxes.clear();
    // With G1 present the key keeps its macro, so no box is shown.
    EXPECT_EQ(bar_->ImportProfile(core::FromPath(file), {"G0", "G1"}), AddResult::Added);
    EXPECT_TRUE(answerer_.boxes.empty());
    // The cancelled import added nothing, so the two imports that did succeed take "Shared" and
    // then "Shared(1)".
    EXPECT_EQ(ComboNames(), (std::vector<std::string>{"Main", "Shared", "Shared(1)"}));
}

// The exported file takes macro Guids, and not the mark of a device whose keys are unknown, which
// says nothing of the device the file is taken to.
TEST_F(ProfileBarTest, ExportAddsMacroGuidsAndLeavesTheProfileAlone) {
    const auto ids = Seed({"Main"});
    const auto own = folder_ / (ids[0] + ".Json");
    Json::Value doc = ReadJson(own);
    // The same macro assignment as ProfileUsingMacro, stored in the profile's own file together
    // with the KeysUnknown mark.
    doc["Device"][0]["KeyList"][0]["Assignment"] = (0x70 << 16) | (1 << 8);
    doc["Device"][0]["KeysUnknown"] = 1;
    WriteJson(own, doc);
    Start();
    std::string ownBefore;
    ASSERT_TRUE(core::ReadWholeFile(own, ownBefore));
    const auto out = xdg_.Root() / "out.json";
    // Index 1 of the given list is G1, and the export writes it into key 0 as Macro_guid.
    ASSERT_TRUE(bar_->ExportProfile(core::FromPath(out), {"G0", "G1"}));
    EXPECT_EQ(ReadJson(out)["Device"][0]["KeyList"][0]["Macro_guid"].asString(), "G1");
    EXPECT_FALSE(ReadJson(out)["Device"][0].isMember("KeysUnknown"));
    std::string ownAfter;
    ASSERT_TRUE(core::ReadWholeFile(own, ownAfter));
    // The profile's own file is byte for byte what it was, so the export writes only to the output
    // file.
    EXPECT_EQ(ownAfter, ownBefore);
}

TEST_F(ProfileBarTest, RenameAnswersAndUpdatesListComboAndFile) {
    Seed({"Solo"});
    Start();
    // The ampersand is refused even while there is no other profile to clash with.
    EXPECT_EQ(bar_->RenameProfile(L"a&b"), CDeviceProfileUI::kRenameAmpersand)
        << "also with a single profile";
    EXPECT_EQ(bar_->AddProfile(), AddResult::Added);  // "Profile 1"
    struct Case {
        const wchar_t* name;
        int expected;
        const char* shown;
    };
    // Order matters: the refused cases leave "Solo" in place; "SOLO" is then accepted, since a
    // change of case to its own name is no duplicate, while "PROFILE 1" clashes with another
    // profile without regard to case.
    const Case cases[] = {
        {L"  ", CDeviceProfileUI::kRenameBlank, "Solo"},
        {L"", CDeviceProfileUI::kRenameBlank, "Solo"},
        {L"PROFILE 1", CDeviceProfileUI::kRenameDuplicate, "Solo"},
        {L"x&y", CDeviceProfileUI::kRenameAmpersand, "Solo"},
        {L"SOLO", CDeviceProfileUI::kRenameDone, "SOLO"},
        {L"Desk", CDeviceProfileUI::kRenameDone, "Desk"},
    };
    // Read once so the loop's end can show that renaming never changes the id.
    const std::string id = List()["profilelist"][0]["profileUUID"].asString();
    for (const Case& c : cases) {
        SCOPED_TRACE(CDuiString(c.name).ToUtf8());
        // Each case checks that the combo, the list, the file and the edit field all show the same
        // name.
        EXPECT_EQ(bar_->RenameProfile(c.name), c.expected);
        EXPECT_EQ(ComboNames()[0], c.shown);
        EXPECT_EQ(ListNames()[0], c.shown);
        EXPECT_EQ(ReadJson(folder_ / (id + ".Json"))["profilename"].asString(), c.shown);
        EXPECT_EQ(bar_->GetEditedProfileName().ToUtf8(), c.shown);
    }
    EXPECT_EQ(List()["profilelist"][0]["profileUUID"].asString(), id) << "the id stays";
    EXPECT_EQ(Combo()->GetItemAt(0)->GetUserData(), L"Desk");
}

TEST_F(ProfileBarTest, DeleteStoresTheNeighbourRemovesTheFileAndSelectsWithANotification) {
    struct Case {
        int selected;
        int stored;
    };
    // Deleting index 0 stores 0 (the old P1 moves down into it); deleting index 3 stores 2, the
    // profile before it.
    for (const Case c : {Case{0, 0}, Case{3, 2}}) {
        SCOPED_TRACE(c.selected);
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        const auto ids = Seed({"P0", "P1", "P2", "P3", "P4"}, c.selected);
        PageHost host{"<DeviceProfileUI/>", 1000, 100};
        ASSERT_TRUE(host.Open());
        NotifyRecorder rec(&host.pm());
        auto* bar = host.Find<CDeviceProfileUI>(L"DeviceProfileItem");
        bar->SetProfilePaths(core::FromPath(folder_) + L"/", core::FromPath(template_));
        bar->LoadProfiles();
        // Cleared after loading, so only the delete's notifications are counted; exactly one combo
        // itemselect is expected.
        rec.Clear();
        ASSERT_TRUE(bar->DeleteProfile());
        EXPECT_FALSE(std::filesystem::exists(folder_ / (ids[c.selected] + ".Json")));
        EXPECT_EQ(List()["profilelist"].size(), 4u);
        EXPECT_EQ(List()["profileselect"].asInt(), c.stored);
        EXPECT_EQ(bar->GetSelectedProfileIndex(), c.stored);
        // Items after the deleted one shift down by one. For {0,0}, 0 < 0 is false, so ids[1] (P1)
        // is expected; for {3,2}, 2 < 3, so ids[2] (P2).
        const int storedId = c.stored < c.selected ? c.stored : c.stored + 1;
        EXPECT_EQ(bar->GetSelectedProfileId().ToUtf8(), ids[storedId]);
        EXPECT_EQ(rec.Summary(), std::vector<std::wstring>{L"itemselect:device_profile_combo"});
        host.DestroyWindow();
    }
}

TEST_F(ProfileBarTest, TheLastProfileCannotBeDeleted) {
    const auto ids = Seed({"Only"});
    Start();
    const auto before = FolderBytes(folder_);
    // With one profile left, delete returns false and no byte of the folder changes.
    EXPECT_FALSE(bar_->DeleteProfile());
    EXPECT_EQ(FolderBytes(folder_), before);
    EXPECT_EQ(Combo()->GetCount(), 1);
}

TEST_F(ProfileBarTest, ResetRewritesFromTheTemplateAndKeepsAHeadsetsEqualiserAndUnknownKeys) {
    // The HD factory profile serves as the template for this test, so the reset writes its values.
    template_ = FactoryProfile("HD");
    const auto ids = Seed({"Music"});
    const auto file = folder_ / (ids[0] + ".Json");
    Json::Value doc = ReadJson(file);
    doc["Device"][0]["CustomEQNameInfo"][0] = "Bass";
    doc["Device"][0]["CustomEQHzValueInfo"][0][0]["value"] = 9;
    doc["Device"][0]["LightInfo"]["Red"] = 12;
    WriteJson(file, doc);

    // For kind 7 the reset keeps the file's custom EQ names and values but takes LightInfo from
    // the template.
    Start(7);
    ASSERT_TRUE(bar_->RestoreDefaultProfile());
    Json::Value after = ReadJson(file);
    EXPECT_EQ(after["Device"][0]["CustomEQNameInfo"], doc["Device"][0]["CustomEQNameInfo"]);
    EXPECT_EQ(after["Device"][0]["CustomEQHzValueInfo"], doc["Device"][0]["CustomEQHzValueInfo"]);
    Json::Value expected = ReadJson(template_);
    EXPECT_EQ(after["Device"][0]["LightInfo"], expected["Device"][0]["LightInfo"]);
    EXPECT_EQ(after["profilename"].asString(), "Music");
    EXPECT_EQ(after["profileUUID"].asString(), ids[0]);

    // A keyboard keeps only its name and id.
    bar_->SetDeviceKind(1);
    // The first reset changed the file, so the edited document is written back before the keyboard
    // reset.
    WriteJson(file, doc);
    ASSERT_TRUE(bar_->RestoreDefaultProfile());
    expected["profilename"] = "Music";
    expected["profileUUID"] = ids[0];
    // For kind 1 the whole file becomes the template, keeping only the name and id.
    EXPECT_EQ(ReadJson(file), expected);

    // Unless the file says the device's keys are unknown: defaults in the file do not make them
    // known, for a keyboard, a mouse or the headset.
    for (int kind : {1, 2, 7}) {
        SCOPED_TRACE(kind);
        bar_->SetDeviceKind(kind);
        // Each kind starts from the edited document with KeysUnknown set; after the reset the mark
        // is still set, while LightInfo still comes from the template.
        Json::Value marked = doc;
        marked["Device"][0]["KeysUnknown"] = 1;
        WriteJson(file, marked);
        ASSERT_TRUE(bar_->RestoreDefaultProfile());
        after = ReadJson(file);
        EXPECT_TRUE(after["Device"][0]["KeysUnknown"].asBool());
        EXPECT_EQ(after["Device"][0]["LightInfo"], expected["Device"][0]["LightInfo"]);
    }
}

TEST_F(ProfileBarTest, TabsFollowTheDeviceKindAndSelectOpTabPicksOne) {
    struct Case {
        int kind;
        std::vector<std::wstring> shown;
    };
    const Case cases[] = {
        {1, {L"deng_Op_tab", L"key_Op_tab", L"macro_Op_tab", L"system_Op_tab"}},
        {2, {L"deng_Op_tab", L"key_Op_tab", L"macro_Op_tab", L"system_Op_tab", L"cursor_Op_tab"}},
        {3, {L"deng_Op_tab"}},
        {7, {L"deng_Op_tab", L"6533_voice_Op_tab", L"magic_Op_tab", L"Virtual7.1_Op_tab"}},
    };
    // All eight tab names in index order; SelectOpTab counts from 1, so 4 selects all[3],
    // "system_Op_tab".
    const wchar_t* all[] = {L"deng_Op_tab",   L"key_Op_tab",       L"macro_Op_tab",
                            L"system_Op_tab", L"cursor_Op_tab",    L"6533_voice_Op_tab",
                            L"magic_Op_tab",  L"Virtual7.1_Op_tab"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        PageHost host{"<DeviceProfileUI/>", 1000, 100};
        ASSERT_TRUE(host.Open());
        auto* bar = host.Find<CDeviceProfileUI>(L"DeviceProfileItem");
        bar->SetDeviceKind(c.kind);
        bar->SetProfilePaths(core::FromPath(folder_) + L"/", core::FromPath(template_));
        bar->LoadProfiles();
        std::vector<std::wstring> shown;
        for (const wchar_t* name : all) {
            // Only visible tabs are collected, so the vector shows which tabs the kind allows and
            // in what order.
            if (host.pm().FindControl(name)->IsVisible()) {
                shown.push_back(name);
            }
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_FALSE(host.pm().FindControl(L"dual_function_Op_tab")->IsVisible())
            << "the keyboards with second functions show that tab themselves";
        // Selecting one tab leaves every other tab unselected.
        bar->SelectOpTab(4);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(host.Find<COptionUI>(all[i])->IsSelected(), i == 3) << i;
        }
        // The ninth tab, where the bar has it, is picked like the others.
        bar->SelectOpTab(9);
        for (int i = 0; i < 8; ++i) {
            EXPECT_FALSE(host.Find<COptionUI>(all[i])->IsSelected()) << i;
        }
        EXPECT_TRUE(host.Find<COptionUI>(L"dual_function_Op_tab")->IsSelected());
        // Selecting tab 1 takes the selection away from the ninth tab again.
        bar->SelectOpTab(1);
        EXPECT_FALSE(host.Find<COptionUI>(L"dual_function_Op_tab")->IsSelected());
        host.DestroyWindow();
    }
}

// The menu takes the tabs' place in the bar's row: the bar keeps its height, the menu lies within
// it, and after any number of openings and closings every control of the bar is where it was.
TEST_F(ProfileBarTest, TheProfileMenuTakesTheTabsPlaceAndLeavesTheBarAsItWas) {
    Start();
    // Painting lays the controls out, so GetPos gives real positions.
    UiDriver::Paint(host_.GetHWND());
    const int height = bar_->GetFixedHeight();
    ASSERT_GT(height, 0);
    CControlUI* menu = host_.pm().FindControl(L"profile_menu_layout");
    CControlUI* tabs = host_.pm().FindControl(L"profile_op_tabs");
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(tabs, nullptr);
    // The places of the bar's shown controls.
    auto places = [&] {
        std::vector<RECT> out;
        bar_->FindControl(
            [](CControlUI* c, LPVOID data) -> CControlUI* {
                static_cast<std::vector<RECT>*>(data)->push_back(c->GetPos());
                return nullptr;
            },
            &out, UIFIND_VISIBLE);
        return out;
    };
    // Equal only when both lists have the same length and each rectangle matches at the same place
    // in the list.
    auto same = [](const std::vector<RECT>& a, const std::vector<RECT>& b) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [](const RECT& x, const RECT& y) {
                   return x.left == y.left && x.top == y.top && x.right == y.right &&
                          x.bottom == y.bottom;
               });
    };
    // The closed layout is the baseline that every close must return to.
    const std::vector<RECT> closed = places();
    const RECT whole = bar_->GetPos();
    EXPECT_FALSE(bar_->IsProfileMenuVisible());
    std::vector<RECT> firstOpen;
    // Five rounds: the first opening's layout is saved, later openings are compared with it, and
    // every closing is compared with the closed baseline.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        bar_->ShowProfileMenu(true);
        UiDriver::Paint(host_.GetHWND());
        EXPECT_TRUE(bar_->IsProfileMenuVisible());
        EXPECT_FALSE(tabs->IsVisible()) << "the menu shows in the tabs' place";
        EXPECT_EQ(bar_->GetFixedHeight(), height);
        const RECT row = menu->GetPos();
        // The menu's rectangle must lie inside the bar's, on all four sides.
        EXPECT_TRUE(row.left >= whole.left && row.right <= whole.right && row.top >= whole.top &&
                    row.bottom <= whole.bottom)
            << "the menu row lies within the bar";
        if (round == 0) {
            firstOpen = places();
        } else {
            EXPECT_TRUE(same(places(), firstOpen)) << "open, the bar is as it was the first time";
        }
        bar_->ShowProfileMenu(false);
        UiDriver::Paint(host_.GetHWND());
        EXPECT_FALSE(bar_->IsProfileMenuVisible());
        EXPECT_TRUE(tabs->IsVisible());
        EXPECT_EQ(bar_->GetFixedHeight(), height);
        EXPECT_TRUE(same(places(), closed)) << "closed, every control is back in its place";
    }
}

}  // namespace
}  // namespace pagetest
