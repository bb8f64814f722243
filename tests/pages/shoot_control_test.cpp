// The recoil page over a temporary user folder: first set-up from the program's default files,
// bullets shown and saved through the page's controls, the ranges kept, and reset, import and
// export that never damage the user's gun files.
#include "pages/ShootControlUI.h"

#include "link/JsonFileUtil.h"
#include "pages/PageDefs.h"
#include "platform/core/FileIo.h"
#include "platform/shell/FileDialog.h"
#include "platform/shell/ScriptedChooser.h"
#include "tests/pages/PageTestSupport.h"
#include "tests/support/PlantedLink.h"

namespace pagetest {
namespace {

namespace fs = std::filesystem;
using pages::CShootControlUI;
using pages::ShootCopyResult;
using pages::ShootFile;

// Returns the file's bytes, or the marker text when it cannot be read, so a missing file never
// equals real content; two missing files do compare equal.
std::string Bytes(const fs::path& p) {
    std::string out;
    return core::ReadWholeFile(p, out) ? out : std::string("<missing>");
}

Json::Value Parse(const std::string& text) {
    Json::Value v;
    // A parse failure is reported with the first 80 characters of the text, and the value is still
    // returned, so the test goes on.
    EXPECT_TRUE(CJsonFileUtil::ParseText(text, v)) << text.substr(0, 80);
    return v;
}

Json::Value Ev(const char* action, int button, int delay, int type) {
    // The four members are those each event of a gun file carries; comparing against a Json::Value
    // checks all four, so an extra or missing member fails.
    Json::Value ev(Json::objectValue);
    ev["Action"] = action;
    ev["Button"] = button;
    ev["Delay"] = delay;
    ev["Type"] = type;
    return ev;
}

// A gun file of n events: every event a horizontal move of its own index.
std::string GunFile(int n, int type = 4) {
    Json::Value doc(Json::objectValue);
    doc["Events"] = Json::Value(Json::arrayValue);
    for (int i = 0; i < n; ++i) {
        // For n up to 200, Button equals the index: GunFile(180) gives event 14 Button 14, which
        // bullet 2 shows as its x distance.
        doc["Events"].append(Ev("up", i % 200, 1, type));
    }
    return CJsonFileUtil::StyledText(doc);
}

// Both dialogs take this filter; an export path chosen without an extension gets ".shoot" added,
// as the chooser test expects.
const shell::FileFilter kShootFilter{L"Shoot Files(*.shoot)", L"*.shoot;"};

class ShootTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        // Everything the page writes lands under the temporary root, so each test starts with no
        // user gun files.
        user_ = xdg_.Root() / "VANTREL Keyboards RQ" / "mouse";
        defaults_ = testenv::ResourceDir() / "DefaultData";
        ASSERT_TRUE(host_.Open());
        page_ = host_.Find<CShootControlUI>(L"ShootControlItem");
        ASSERT_NE(page_, nullptr);
        // UiDriver clicks reach the page only through this hook, which plays the main window's
        // part.
        host_.onNotify = [this](TNotifyUI& msg) { Route(msg); };
    }
    void TearDown() override {
        // The window and its page go before the base fixture's own teardown runs.
        host_.DestroyWindow();
        PageTest::TearDown();
    }
    // The mouse object's set-up of the page.
    void SetUpPage() {
        // Both folders must be set before InitPage, which copies the defaults into the user
        // folder; without them the page writes nothing.
        page_->SetDataDir(core::FromPath(user_) + L"/");
        page_->SetDefaultDataDir(core::FromPath(defaults_) + L"/");
        page_->InitPage();
        page_->SelectGun(0);
        page_->SelectBullet(0);
        UiDriver::Paint(host_.GetHWND());
    }
    // The main window's routing of the recoil page.
    void Route(TNotifyUI& msg) {
        if (msg.pSender == nullptr) {
            return;
        }
        const CDuiString name = msg.pSender->GetName();
        CDuiString prefix;
        int n = 0;
        // A name such as shoot_gun_op_2 comes apart as its prefix and the index the branches below
        // pass on.
        const bool indexed = SplitIndexedName(name, prefix, n);
        if (msg.sType == DUI_MSGTYPE_SELECTCHANGED) {
            if (indexed && prefix == L"shoot_gun_op_") {
                page_->SelectGun(n);
                // The bullet index is kept across a gun change, so the kept bullet is shown again
                // from the new gun's file.
                page_->ShowCurrentBullet();
            } else if (indexed && prefix == L"bullet_op_") {
                page_->SelectBullet(n);
            } else if (name == L"bullet_x_check") {
                page_->ToggleXDirection();
            } else if (name == L"bullet_y_check") {
                page_->ToggleYDirection();
            }
        } else if (msg.sType == DUI_MSGTYPE_KILLFOCUS &&
                   (name == L"bullet_x_eidt" || name == L"bullet_y_eidt" ||
                    name == L"bullet_delay_eidt")) {
            // Any of the three edits losing focus saves the whole bullet; Type relies on this by
            // moving the focus away afterwards.
            page_->SaveCurrentBullet();
        } else if (msg.sType == DUI_MSGTYPE_CLICK && name == L"bullet_selected_prev") {
            page_->SelectPrevBullet();
        } else if (msg.sType == DUI_MSGTYPE_CLICK && name == L"bullet_selected_next") {
            page_->SelectNextBullet();
        } else if (msg.sType == DUI_MSGTYPE_CLICK && name == L"shootdate_reset_btn") {
            page_->ResetCurrentGun();
        } else if (msg.sType == DUI_MSGTYPE_CLICK && name == L"shootdate_import_btn") {
            CDuiString path;
            // A cancelled dialog or an empty path leaves the user file as it was.
            if (shell::ShowOpenFileDialog(kShootFilter, host_.GetHWND(), path) && !path.IsEmpty()) {
                page_->ImportShootData(path);
            }
        } else if (msg.sType == DUI_MSGTYPE_CLICK && name == L"shootdate_export_btn") {
            CDuiString path;
            // An empty path is not filtered here; the page itself answers kNoPath for it.
            if (shell::ShowSaveFileDialog(kShootFilter, host_.GetHWND(), path)) {
                page_->ExportShootData(path);
            }
        }
    }
    // The search stays inside the page, so controls of the host outside it are not found.
    CControlUI* Ctl(const std::wstring& name) { return pages::FindInSubtree(page_, name.c_str()); }
    bool Selected(const std::wstring& name) {
        // A missing control or one that is no option counts as not selected.
        auto* o = dynamic_cast<COptionUI*>(Ctl(name));
        return o != nullptr && o->IsSelected();
    }
    void Type(const wchar_t* edit, const wchar_t* text) {
        const HWND h = host_.GetHWND();
        ASSERT_TRUE(UiDriver::Focus(h, edit));
        // The text is set directly while the edit has focus; the save happens only when the focus
        // moves on.
        Ctl(edit)->SetText(text);
        // The second target is tried only if the first cannot take focus; either way the edit gets
        // its kill-focus message.
        ASSERT_TRUE(UiDriver::Focus(h, L"bullet_select_index") ||
                    UiDriver::Focus(h, L"bullet_op_0"));
    }
    // What the page shows: x left?, x, y up?, y, delay.
    std::string Shown() {
        // Reads like "L 3 D 7 95": x left or right, its distance, y up or down, its distance, then
        // the bullet's delay.
        return std::string(Selected(L"bullet_x_check") ? "L" : "R") + " " +
               Ctl(L"bullet_x_eidt")->GetText().ToUtf8() + " " +
               (Selected(L"bullet_y_check") ? "U" : "D") + " " +
               Ctl(L"bullet_y_eidt")->GetText().ToUtf8() + " " +
               Ctl(L"bullet_delay_eidt")->GetText().ToUtf8();
    }
    fs::path UserFile(int g) { return user_ / ShootFile::FileName(g); }
    Json::Value UserDoc(int g) { return Parse(Bytes(UserFile(g))); }

    // The host holds only the recoil page, 1000 by 460.
    PageHost host_{"<ShootKeySetControlUI/>", 1000, 460};
    CShootControlUI* page_ = nullptr;
    fs::path user_;
    fs::path defaults_;
};

TEST_F(ShootTest, FirstSetUpCopiesTheDefaultsAndShowsBulletOne) {
    SetUpPage();
    // Four guns, each of 180 events, that is 30 bullets of six events.
    for (int g = 0; g < 4; ++g) {
        EXPECT_EQ(Bytes(UserFile(g)), Bytes(defaults_ / ShootFile::FileName(g))) << g;
        const Json::Value doc = UserDoc(g);
        EXPECT_TRUE(pages::ValidateShootFile(doc)) << "the default of gun " << g;
        EXPECT_EQ(doc["Events"].size(), 180u);
    }
    EXPECT_EQ(page_->GetCurrentGun(), 0);
    EXPECT_EQ(page_->GetCurrentBullet(), 0);
    EXPECT_EQ(Ctl(L"bullet_select_index")->GetText(), L"1");
    EXPECT_TRUE(Selected(L"bullet_op_0"));
    EXPECT_TRUE(Selected(L"shoot_gun_op_0"));
    EXPECT_EQ(dynamic_cast<CTabLayoutUI*>(Ctl(L"shoot_image_display_switch"))->GetCurSel(), 0);
    const Json::Value ev = UserDoc(0)["Events"];
    // Bullet 0's x move is event 2 and its y move event 3; "down" shows as left on x and as up on
    // y, and the bullet's delay is the y event's Delay.
    const std::string expected = std::string(ev[2]["Action"].asString() == "down" ? "L " : "R ") +
                                 std::to_string(ev[2]["Button"].asInt()) +
                                 (ev[3]["Action"].asString() == "down" ? " U " : " D ") +
                                 std::to_string(ev[3]["Button"].asInt()) + " " +
                                 std::to_string(ev[3]["Delay"].asInt());
    EXPECT_EQ(Shown(), expected);
    // The caption shows the translated word, not the raw key checked elsewhere through GetRawText.
    EXPECT_EQ(Ctl(L"bullet_x_check")->GetText(), Selected(L"bullet_x_check") ? L"Left" : L"Right")
        << "direction captions translate";
}

TEST_F(ShootTest, TheFirstBulletOfGunTwoIsSavedAsItsSixEvents) {
    SetUpPage();
    const HWND h = host_.GetHWND();
    // Clicked through the driver, so Route's gun branch runs as in the program.
    ASSERT_TRUE(UiDriver::Click(h, L"shoot_gun_op_2"));
    EXPECT_EQ(page_->GetCurrentGun(), 2);
    const Json::Value before = UserDoc(2);
    // X option selected (left), 3; Y option cleared (down), 7; delay 95.
    if (!Selected(L"bullet_x_check")) {
        ASSERT_TRUE(UiDriver::Click(h, L"bullet_x_check"));
    }
    if (Selected(L"bullet_y_check")) {
        ASSERT_TRUE(UiDriver::Click(h, L"bullet_y_check"));
    }
    EXPECT_EQ(Ctl(L"bullet_x_check")->GetRawText(), L"mouse_move_to_left_text");
    EXPECT_EQ(Ctl(L"bullet_y_check")->GetRawText(), L"mouse_move_to_down_text");
    Type(L"bullet_x_eidt", L"3");
    Type(L"bullet_y_eidt", L"7");
    Type(L"bullet_delay_eidt", L"95");
    const Json::Value after = UserDoc(2);
    // A bullet is six events: a button 1 press and release, the x move (type 4) with a fixed delay
    // of 5, the y move (type 5) carrying the typed delay, then a zero x and a zero y move. Left x
    // is written as "down", down y as "up".
    const Json::Value expected[] = {Ev("down", 1, 10, 1), Ev("up", 1, 0, 1),   Ev("down", 3, 5, 4),
                                    Ev("up", 7, 95, 5),   Ev("down", 0, 0, 4), Ev("up", 0, 0, 5)};
    for (Json::ArrayIndex i = 0; i < 6; ++i) {
        EXPECT_EQ(after["Events"][i], expected[i]) << i;
    }
    // ASSERT stops at the first changed event instead of reporting up to 174 failures.
    for (Json::ArrayIndex i = 6; i < 180; ++i) {
        ASSERT_EQ(after["Events"][i], before["Events"][i]) << "other bullets stay: " << i;
    }
    EXPECT_EQ(Bytes(UserFile(1)), Bytes(defaults_ / ShootFile::FileName(1))) << "other guns stay";

    // What the mouse gets: the 4-byte events of the recoil block.
    MacroEvent ev{};
    // The x event with "down" and Type 4 becomes Type 0x84, the y event with "up" and Type 5
    // becomes 0x05; Code carries the distance.
    ASSERT_TRUE(MacroEventFromJson(after["Events"][2], ev));
    EXPECT_EQ(ev.Type, 0x84);
    EXPECT_EQ(ev.Code, 3);
    EXPECT_EQ(ev.Delay(), 5);
    ASSERT_TRUE(MacroEventFromJson(after["Events"][3], ev));
    EXPECT_EQ(ev.Type, 0x05);
    EXPECT_EQ(ev.Code, 7);
    EXPECT_EQ(ev.Delay(), 95);

    // Shown again from the file after a round through another bullet.
    ASSERT_TRUE(UiDriver::Click(h, L"bullet_selected_next"));
    // The index box counts from 1, so bullet index 1 shows "2".
    EXPECT_EQ(Ctl(L"bullet_select_index")->GetText(), L"2");
    ASSERT_TRUE(UiDriver::Click(h, L"bullet_selected_prev"));
    EXPECT_EQ(Shown(), "L 3 D 7 95");
}

TEST_F(ShootTest, DistancesAndDelaysAreKeptToWhatTheMouseHolds) {
    SetUpPage();
    struct Case {
        const wchar_t* x;
        const wchar_t* y;
        const wchar_t* delay;
        const char* shown;
    };
    // Distances are held to 0..255 and the delay to 0..65535; text without leading digits gives 0,
    // "12abc" gives 12, "-4" gives 0, " 8" gives 8, "007" gives 7, and an empty box gives 0.
    const Case cases[] = {
        {L"300", L"255", L"70000", "255 255 65535"},
        {L"0", L"99999999999999", L"65535", "0 255 65535"},
        {L"abc", L"12abc", L"", "0 12 0"},
        {L"-4", L" 8", L"007", "0 8 7"},
    };
    for (const Case& c : cases) {
        Ctl(L"bullet_x_eidt")->SetText(c.x);
        Ctl(L"bullet_y_eidt")->SetText(c.y);
        Ctl(L"bullet_delay_eidt")->SetText(c.delay);
        // Gun 0, bullet 4: its x move is event 26 (6 times 4 plus 2) and its y move event 27.
        ASSERT_TRUE(page_->SaveBullet(0, 4));
        const std::string shown = Ctl(L"bullet_x_eidt")->GetText().ToUtf8() + " " +
                                  Ctl(L"bullet_y_eidt")->GetText().ToUtf8() + " " +
                                  Ctl(L"bullet_delay_eidt")->GetText().ToUtf8();
        // The edits are rewritten with the held values, so the page shows what the file holds.
        EXPECT_EQ(shown, c.shown);
        const Json::Value ev = UserDoc(0)["Events"];
        EXPECT_EQ(std::to_string(ev[26]["Button"].asInt()) + " " +
                      std::to_string(ev[27]["Button"].asInt()) + " " +
                      std::to_string(ev[27]["Delay"].asInt()),
                  c.shown);
    }
    // A gun past 3 or a bullet past 29 saves nothing and returns false.
    EXPECT_FALSE(page_->SaveBullet(4, 0));
    EXPECT_FALSE(page_->SaveBullet(0, 30));
}

TEST_F(ShootTest, GunsAndBulletsAreKeptInRange) {
    SetUpPage();
    struct Step {
        std::function<void()> act;
        int gun;
        int bullet;
    };
    // Out-of-range indexes clamp to the nearest end: bullet 30 gives 29, gun 4 gives 3, negatives
    // give 0; next at 29 and previous at 0 stay put, and a gun change keeps the bullet.
    const Step steps[] = {
        {[&] { page_->SelectBullet(30); }, 0, 29},  {[&] { page_->SelectNextBullet(); }, 0, 29},
        {[&] { page_->SelectGun(4); }, 3, 29},      {[&] { page_->SelectBullet(-5); }, 3, 0},
        {[&] { page_->SelectPrevBullet(); }, 3, 0}, {[&] { page_->SelectGun(-2); }, 0, 0},
        {[&] { page_->SelectBullet(17); }, 0, 17},  {[&] { page_->SelectGun(2); }, 2, 17},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(page_->GetCurrentGun(), s.gun);
        EXPECT_EQ(page_->GetCurrentBullet(), s.bullet);
        for (int g = 0; g < 4; ++g) {
            // Exactly one gun option and one bullet option are selected after each step.
            EXPECT_EQ(Selected(L"shoot_gun_op_" + std::to_wstring(g)), g == s.gun);
        }
        for (int b = 0; b < 30; ++b) {
            ASSERT_EQ(Selected(L"bullet_op_" + std::to_wstring(b)), b == s.bullet) << b;
        }
        EXPECT_EQ(Ctl(L"bullet_select_index")->GetText(), std::to_wstring(s.bullet + 1));
        // The picture tab follows the gun index.
        EXPECT_EQ(dynamic_cast<CTabLayoutUI*>(Ctl(L"shoot_image_display_switch"))->GetCurSel(),
                  s.gun);
    }
}

TEST_F(ShootTest, DirectionsAreReadWithoutRegardToCaseAndOddMembersShowZero) {
    SetUpPage();
    Json::Value doc = UserDoc(1);
    // Bullet 0 of gun 1 is events 2 and 3; event 8 is bullet 1's x move.
    doc["Events"][2]["Action"] = "DOWN";
    doc["Events"][2]["Button"] = "12";  // text, not a number
    doc["Events"][3]["Action"] = "Down";
    doc["Events"][3].removeMember("Button");
    doc["Events"][3]["Delay"] = 40;
    doc["Events"][8]["Action"] = 7;
    // The file is changed after set-up, so the page reads it again when a bullet is selected.
    ASSERT_TRUE(CJsonFileUtil::WriteJsonFileAt(UserFile(1), doc));
    page_->SelectGun(1);
    page_->SelectBullet(0);
    // "DOWN" and "Down" both count as down; a Button given as text or missing shows 0.
    EXPECT_EQ(Shown(), "L 0 U 0 40");
    EXPECT_EQ(Ctl(L"bullet_y_check")->GetRawText(), L"mouse_move_to_up_text");
    page_->SelectBullet(1);
    // An Action that is not text reads as not down, so x shows right.
    EXPECT_EQ(Ctl(L"bullet_x_check")->GetRawText(), L"mouse_move_to_right_text");
}

TEST_F(ShootTest, ResetImportAndExportNeverDamageTheUserFile) {
    SetUpPage();
    page_->SelectGun(1);
    // The user's own pattern, written in a layout no writer of ours would produce.
    const std::string mine = "{\"Events\":[" +
                             std::string(
                                 "{\"Action\":\"up\",\"Button\":9,"
                                 "\"Delay\":33,\"Type\":5}") +
                             "]}\r\n";
    // Gun 1 was selected first, so every import, export and reset below works on this file.
    ASSERT_TRUE(core::WriteFileAtomic(UserFile(1), mine));
    const fs::path dir = xdg_.Root() / "elsewhere";
    core::EnsureDir(dir);
    // Writes the file under the exchange folder and returns its path as the page takes it.
    const auto write = [&](const char* name, const std::string& text) {
        EXPECT_TRUE(core::WriteFileAtomic(dir / name, text));
        return core::FromPath(dir / name);
    };
    std::string huge = GunFile(6);
    // Spaces after the opening brace keep the JSON valid yet push it past kMaxFileSize, so the
    // size alone is what refuses it, as kUnreadable rather than kNotAGunFile.
    huge.insert(1, ShootFile::kMaxFileSize, ' ');
    // The folder exists but holds no gun file.
    const auto emptyDefaults = xdg_.Root() / "no defaults";
    core::EnsureDir(emptyDefaults);

    struct Case {
        const char* what;
        std::function<ShootCopyResult()> act;
        ShootCopyResult result;
    };
    const Case cases[] = {
        {"import of a missing file",
         [&] { return page_->ImportShootData(core::FromPath(dir / "none.shoot")); },
         ShootCopyResult::kUnreadable},
        {"import of text",
         [&] { return page_->ImportShootData(write("text.shoot", "recoil, not JSON")); },
         ShootCopyResult::kNotAGunFile},
        {"import of an array", [&] { return page_->ImportShootData(write("a.shoot", "[1,2]")); },
         ShootCopyResult::kNotAGunFile},
        {"import without events",
         [&] { return page_->ImportShootData(write("b.shoot", "{\"Events\":{}}")); },
         ShootCopyResult::kNotAGunFile},
        {"import of 181 events",
         [&] { return page_->ImportShootData(write("c.shoot", GunFile(181))); },
         ShootCopyResult::kNotAGunFile},
        {"import of a keyboard event",
         [&] { return page_->ImportShootData(write("d.shoot", GunFile(6, 2))); },
         ShootCopyResult::kNotAGunFile},
        {"import of an event that is no object",
         [&] { return page_->ImportShootData(write("e.shoot", "{\"Events\":[null]}")); },
         ShootCopyResult::kNotAGunFile},
        {"import of an oversized file",
         [&] { return page_->ImportShootData(write("f.shoot", huge)); },
         ShootCopyResult::kUnreadable},
        {"import of the user file itself",
         [&] { return page_->ImportShootData(core::FromPath(UserFile(1))); },
         ShootCopyResult::kSameFile},
        {"import with no path", [&] { return page_->ImportShootData(L""); },
         ShootCopyResult::kNoPath},
        {"export onto the user file itself",
         [&] { return page_->ExportShootData(core::FromPath(UserFile(1))); },
         ShootCopyResult::kSameFile},
        {"reset without a default",
         [&] {
             // The default folder is swapped only for this case and put back, so the later reset
             // reads the real defaults.
             page_->SetDefaultDataDir(core::FromPath(emptyDefaults) + L"/");
             const ShootCopyResult r = page_->ResetCurrentGun();
             page_->SetDefaultDataDir(core::FromPath(defaults_) + L"/");
             return r;
         },
         ShootCopyResult::kUnreadable},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.act(), c.result) << c.what;
        // After every refused action the user file keeps its exact bytes.
        EXPECT_EQ(Bytes(UserFile(1)), mine) << c.what;
    }
    EXPECT_EQ(page_->ExportShootData(L""), ShootCopyResult::kNoPath);

    // Export copies the user's bytes as they are.
    EXPECT_EQ(page_->ExportShootData(core::FromPath(dir / "out.shoot")), ShootCopyResult::kCopied);
    EXPECT_EQ(Bytes(dir / "out.shoot"), mine);

    // A real gun file imports byte for byte and is shown.
    const std::string theirs = GunFile(180);
    // Bullet 2 is selected first, so the imported file is shown from its events 14 and 15.
    page_->SelectBullet(2);
    EXPECT_EQ(page_->ImportShootData(write("good.shoot", theirs)), ShootCopyResult::kCopied);
    EXPECT_EQ(Bytes(UserFile(1)), theirs);
    // GunFile events are "up" with Button equal to their index and Delay 1, giving right 14, down
    // 15, delay 1.
    EXPECT_EQ(Shown(), "R 14 D 15 1");

    // Reset brings the default back and shows the current bullet from it.
    EXPECT_EQ(page_->ResetCurrentGun(), ShootCopyResult::kCopied);
    EXPECT_EQ(Bytes(UserFile(1)), Bytes(defaults_ / ShootFile::FileName(1)));
    EXPECT_EQ(page_->GetCurrentBullet(), 2);
    const Json::Value ev = UserDoc(1)["Events"];
    // Bullet 2's delay comes from event 15, that is 6 times 2 plus 3.
    EXPECT_EQ(Ctl(L"bullet_delay_eidt")->GetText(), std::to_wstring(ev[15]["Delay"].asInt()));
}

TEST_F(ShootTest, SavingIntoADamagedOrShortFileLeavesNoEmptyEvents) {
    SetUpPage();
    // Text that does not parse stands in for a damaged user file.
    ASSERT_TRUE(core::WriteFileAtomic(UserFile(1), "{broken"));
    page_->SelectGun(1);
    page_->SelectBullet(3);
    Ctl(L"bullet_x_eidt")->SetText(L"4");
    Ctl(L"bullet_y_eidt")->SetText(L"6");
    Ctl(L"bullet_delay_eidt")->SetText(L"80");
    ASSERT_TRUE(page_->SaveCurrentBullet());
    // The damaged bytes are kept next to the file under a ".bad" name before the default takes
    // their place.
    EXPECT_EQ(Bytes(fs::path(UserFile(1).string() + ".bad")), "{broken") << "kept aside";
    const Json::Value defaults = Parse(Bytes(defaults_ / ShootFile::FileName(1)));
    Json::Value doc = UserDoc(1);
    ASSERT_TRUE(pages::ValidateShootFile(doc));
    EXPECT_EQ(doc["Events"].size(), 180u);
    // Bullets 0 to 2, events 0 to 17, come from gun 1's default.
    for (Json::ArrayIndex i = 0; i < 18; ++i) {
        EXPECT_EQ(doc["Events"][i], defaults["Events"][i]) << i;
    }
    // Bullet 3's x move is event 20: right is "up", distance 4, fixed delay 5, type 4.
    EXPECT_EQ(doc["Events"][20], Ev("up", 4, 5, 4));
    EXPECT_EQ(Shown(), "R 4 D 6 80") << "the user's values, not the default's";

    // A short file: the bullets before the saved one become still bullets.
    ASSERT_TRUE(core::WriteFileAtomic(UserFile(2), GunFile(12)));
    page_->SelectGun(2);
    page_->SelectBullet(5);
    Ctl(L"bullet_x_eidt")->SetText(L"1");
    ASSERT_TRUE(page_->SaveCurrentBullet());
    doc = UserDoc(2);
    ASSERT_TRUE(pages::ValidateShootFile(doc));
    // The file grows only through the saved bullet 5: 6 bullets of six events make 36, not 180,
    // and that still validates.
    EXPECT_EQ(doc["Events"].size(), 36u);
    EXPECT_EQ(doc["Events"][5], Parse(GunFile(12))["Events"][5]) << "existing events stay";
    // Bullets 2 to 4 are filled as bullets of zero moves: the button press at event 12, the x move
    // at 14 and the y move with delay 0 at 15.
    EXPECT_EQ(doc["Events"][12], Ev("down", 1, 10, 1));
    EXPECT_EQ(doc["Events"][14], Ev("up", 0, 5, 4));
    EXPECT_EQ(doc["Events"][15], Ev("up", 0, 0, 5));
}

TEST_F(ShootTest, ImportExportAndResetFromTheButtonsThroughTheFileChooser) {
    auto chooser = std::make_shared<shell::ScriptedChooser>();
    // The scripted chooser answers the dialogs in the order of what is pushed.
    shell::SetFileChooser(chooser);
    SetUpPage();
    const HWND h = host_.GetHWND();
    ASSERT_TRUE(UiDriver::Click(h, L"shoot_gun_op_3"));
    const fs::path dir = xdg_.Root() / "exchange";
    core::EnsureDir(dir);
    const std::string theirs = GunFile(180);
    // The capital letters of the extension do not stop the import.
    ASSERT_TRUE(core::WriteFileAtomic(dir / "Friend.Shoot", theirs));

    chooser->PushCancelled();
    ASSERT_TRUE(UiDriver::Click(h, L"shootdate_import_btn"));
    // A cancelled chooser leaves gun 3's file equal to its default.
    EXPECT_EQ(Bytes(UserFile(3)), Bytes(defaults_ / ShootFile::FileName(3))) << "cancelled";

    chooser->PushChosen((dir / "Friend.Shoot").string());
    ASSERT_TRUE(UiDriver::Click(h, L"shootdate_import_btn"));
    EXPECT_EQ(Bytes(UserFile(3)), theirs);
    // The imported bullet 0 reads events 2 and 3, so right 2, down 3, delay 1.
    EXPECT_EQ(Shown(), "R 2 D 3 1") << "bullet 1 of the imported pattern";

    chooser->PushChosen((dir / "mine").string());
    ASSERT_TRUE(UiDriver::Click(h, L"shootdate_export_btn"));
    EXPECT_EQ(Bytes(dir / "mine.shoot"), theirs) << "the filter's extension is added";

    // Reset asks the chooser nothing, so only three requests are recorded.
    ASSERT_TRUE(UiDriver::Click(h, L"shootdate_reset_btn"));
    EXPECT_EQ(Bytes(UserFile(3)), Bytes(defaults_ / ShootFile::FileName(3)));

    const auto requests = chooser->Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_FALSE(requests[0].save);
    // The third request is the export's save dialog.
    EXPECT_TRUE(requests[2].save);
    ASSERT_FALSE(requests[0].filters.empty());
    EXPECT_EQ(requests[0].filters[0].name, "Shoot Files(*.shoot)");
    shell::SetFileChooser(nullptr);
}

TEST_F(ShootTest, WithoutItsFoldersThePageTouchesNoFile) {
    // No data or default folder is set before InitPage.
    page_->InitPage();
    page_->SelectBullet(0);
    Ctl(L"bullet_x_eidt")->SetText(L"5");
    EXPECT_FALSE(page_->SaveCurrentBullet());
    EXPECT_EQ(page_->ResetCurrentGun(), ShootCopyResult::kUnreadable);
    const auto source = xdg_.Root() / "g.shoot";
    ASSERT_TRUE(core::WriteFileAtomic(source, GunFile(6)));
    // Import without a data folder answers kNoPath even though the source file is good.
    EXPECT_EQ(page_->ImportShootData(core::FromPath(source)), ShootCopyResult::kNoPath);
    for (int g = 0; g < 4; ++g) {
        // Bare file names would resolve in the working folder, where no gun file may appear.
        EXPECT_FALSE(fs::exists(ShootFile::FileName(g))) << "nothing in the working folder";
    }
}

// A gun file that is a link and cannot be read through it, at the set-up or at a save, is set
// aside as the link itself; the gun's default is then a file of its own.
TEST_F(ShootTest, AGunFileThatIsALinkIsSetAsideItself) {
    core::EnsureDir(user_);
    auto plant = [&](const char* when) {
        std::vector<std::unique_ptr<testenv::PlantedLink>> links;
        int g = 0;
        // Gun g gets the g-th link kind, so each kind is tried on its own gun file.
        for (const testenv::LinkKind& kind : testenv::kLinkKinds) {
            links.push_back(std::make_unique<testenv::PlantedLink>(
                UserFile(g), kind.target, xdg_.Root() / when / std::to_string(g)));
            ++g;
        }
        return links;
    };
    auto expect = [&](const std::vector<std::unique_ptr<testenv::PlantedLink>>& links) {
        for (std::size_t g = 0; g < links.size(); ++g) {
            SCOPED_TRACE(testenv::kLinkKinds[g].name);
            // After the page has run, each gun path holds a file of its own and the link is kept
            // aside without being followed.
            links[g]->ExpectOwnFileAt();
            links[g]->ExpectKeptAsideUnfollowed(user_);
            EXPECT_TRUE(pages::ValidateShootFile(UserDoc(static_cast<int>(g))));
        }
    };
    {
        SCOPED_TRACE("at the set-up");
        const auto links = plant("set-up");
        SetUpPage();
        expect(links);
        // Gun 0's file then holds its default's exact bytes.
        EXPECT_EQ(Bytes(UserFile(0)), Bytes(defaults_ / ShootFile::FileName(0)));
    }
    {
        SCOPED_TRACE("at a save");
        // New links replace the files the set-up phase left.
        const auto links = plant("save");
        for (int g = 0; g < static_cast<int>(links.size()); ++g) {
            page_->SelectGun(g);
            page_->SelectBullet(1);
            Ctl(L"bullet_x_eidt")->SetText(L"4");
            ASSERT_TRUE(page_->SaveCurrentBullet()) << g;
            // Leaving bullet 1 and coming back makes the page read it again from the file it just
            // saved.
            page_->SelectBullet(0);
            page_->SelectBullet(1);
            EXPECT_EQ(Ctl(L"bullet_x_eidt")->GetText(), L"4") << "read back from gun " << g;
        }
        expect(links);
    }
}

TEST_F(ShootTest, SetUpRepairsOnlyWhatDoesNotParse) {
    core::EnsureDir(user_);
    ASSERT_TRUE(core::WriteFileAtomic(UserFile(0), "not json"));
    // An empty event list with an extra member parses, so set-up must keep it.
    ASSERT_TRUE(core::WriteFileAtomic(UserFile(3), "{\"Events\":[],\"Mine\":1}"));
    SetUpPage();
    EXPECT_EQ(Bytes(UserFile(0)), Bytes(defaults_ / ShootFile::FileName(0)));
    // Only the file that fails to parse is replaced, its bytes kept under ".bad".
    EXPECT_EQ(Bytes(fs::path(UserFile(0).string() + ".bad")), "not json");
    EXPECT_EQ(Bytes(UserFile(3)), "{\"Events\":[],\"Mine\":1}") << "a file that parses stays";

    // Without the default files the user files stay missing and the page shows zeros.
    CShootControlUI* page = page_;
    const fs::path other = xdg_.Root() / "other mouse";
    page->SetDataDir(core::FromPath(other) + L"/");
    // This default folder does not exist, so InitPage has nothing to copy.
    page->SetDefaultDataDir(core::FromPath(xdg_.Root() / "nothing") + L"/");
    page->InitPage();
    EXPECT_FALSE(fs::exists(other / ShootFile::FileName(0)));
    // With no file to read, both directions show right and down and every value shows 0.
    EXPECT_EQ(Shown(), "R 0 D 0 0");
    EXPECT_EQ(Ctl(L"bullet_y_check")->GetRawText(), L"mouse_move_to_down_text");
}

}  // namespace
}  // namespace pagetest
