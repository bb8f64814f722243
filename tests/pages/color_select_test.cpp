/*
 * Tests the colour picker window with the headless window backend and the user colour list it
 * keeps on disk. The first test checks the eight-digit hex text helpers alone. The rest use
 * PickerTest, which opens an owner page in SetUp, opens the picker as the main window does, and
 * reads the saved JSON back after each step. State carries between Open and Close only through
 * that user file, so a reopen shows what was saved and not what was in memory. The last tests
 * plant damaged files, folders and links at the file's path.
 */
#include "pages/ColorSelectWnd.h"

#include <optional>

#include "link/JsonFileUtil.h"
#include "pages/PageDefs.h"
#include "platform/core/FileIo.h"
#include "tests/pages/PageTestSupport.h"
#include "tests/support/FileModes.h"
#include "tests/support/PlantedLink.h"

namespace pagetest {
namespace {

using pages::CColorSelectWnd;

// Each case round-trips: JsonHex8 writes the alpha byte first as eight upper-case digits, and
// ParseJsonHex turns that text back into the same value.
TEST(JsonHex8, EightUpperCaseDigitsAlphaFirstAndBack) {
    struct Case {
        std::uint32_t value;
        const char* text;
    };
    const Case cases[] = {{0xFF10A0C0u, "FF10A0C0"},
                          {0u, "00000000"},
                          {0x0000000Au, "0000000A"},
                          {0xFFFFFFFFu, "FFFFFFFF"}};
    for (const Case& c : cases) {
        EXPECT_EQ(pages::JsonHex8(c.value), c.text);
        EXPECT_EQ(pages::ParseJsonHex(c.text), c.value);
    }
    struct Read {
        const char* text;
        std::uint32_t value;
    };
    // Reading is looser than writing: lower case is accepted, nine digits give 0xFFFFFFFF, reading
    // stops at the first non-hex character ("12zz" gives 0x12), no digits give 0, and leading
    // zeros do not count.
    const Read reads[] = {{"ff10a0c0", 0xFF10A0C0u},
                          {"123456789", 0xFFFFFFFFu},
                          {"12zz", 0x12u},
                          {"zz", 0u},
                          {"", 0u},
                          {"0000000000FF", 0xFFu}};
    for (const Read& r : reads) {
        EXPECT_EQ(pages::ParseJsonHex(r.text), r.value) << r.text;
    }
}

// TearDown releases the picker, which was created with the owner's window as parent, before the
// owner window is destroyed.
class PickerTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        ASSERT_TRUE(owner_.Open());
    }
    void TearDown() override {
        picker_.reset();
        owner_.DestroyWindow();
        PageTest::TearDown();
    }
    // Opens a picker the way the main window does and lets it initialise.
    CColorSelectWnd& Open(DWORD color = 0xFF336699) {
        picker_ = std::make_unique<CColorSelectWnd>();
        EXPECT_NE(picker_->Create(owner_.GetHWND(), L"Colour", WS_POPUP, 0), nullptr);
        h_ = picker_->GetHWND();
        // Each Open starts at 96 DPI, so the DPI test measures its growth from the unscaled
        // layout.
        picker_->SetDPI(96);
        picker_->SetColor(color);
        picker_->Show7Color(0);
        picker_->CenterWindow();
        ShowWindow(h_, SW_SHOW);
        // Pump runs the messages queued by creation and showing, and Paint draws once, before any
        // test reads a control or clicks one by name.
        UiDriver::Pump();
        UiDriver::Paint(h_);
        return *picker_;
    }
    // The window is destroyed and the object dropped, so the next Open builds a new picker that
    // reads the user file again.
    void Close() {
        picker_->DestroyWindow();
        picker_.reset();
    }
    // Looks the name up through the paint manager of the current picker window, h_, and not
    // through the owner.
    CControlUI* Ctl(const std::wstring& name) {
        return UiDriver::Manager(h_)->FindControl(name.c_str());
    }
    // dynamic_cast yields null if the named control is not an option.
    COptionUI* Slot(int i) {
        return dynamic_cast<COptionUI*>(Ctl(L"collect_color_option_" + std::to_wstring(i)));
    }
    // Sets the text and then sends only the kill-focus notification. That is the point where the
    // picker reads the edit, limits it and applies it, as EditsAreLimitedToAByteWhenLeft shows. No
    // keystrokes are typed.
    void LeaveEdit(const wchar_t* name, const wchar_t* text) {
        Ctl(name)->SetText(text);
        UiDriver::Manager(h_)->SendNotify(Ctl(name), DUI_MSGTYPE_KILLFOCUS);
    }
    // Reads the file from disk on every call, so each assertion sees what the picker last saved.
    Json::Value UserFile() {
        return CJsonFileUtil::ReadJsonFile(core::FromPath(CColorSelectWnd::UserColorFile()));
    }

    // Gives the picker an 800 by 600 owner window that is opened before every test.
    PageHost owner_{"<Label name=\"owner_label\"/>", 800, 600};
    std::unique_ptr<CColorSelectWnd> picker_;
    // Handle of the current picker, replaced by each Open.
    HWND h_ = nullptr;
};

// Because no user file exists yet, the opening copies the default list as it is. 0xFF336699
// appears as red 0x33 = 51, green 0x66 = 102 and blue 0x99 = 153. The seven-colour row stays
// hidden because Open passes 0.
TEST_F(PickerTest, TheFirstOpenCopiesTheDefaultListAndShowsTheColour) {
    ASSERT_FALSE(std::filesystem::exists(CColorSelectWnd::UserColorFile()));
    Open(0xFF336699);
    EXPECT_EQ(UserFile(),
              CJsonFileUtil::ReadJsonFile(core::FromPath(CColorSelectWnd::DefaultColorFile())));
    EXPECT_EQ(Ctl(L"color_show_btn")->GetBkColor(), 0xFF336699u);
    EXPECT_EQ(Ctl(L"color_edit_r")->GetText(), L"51");
    EXPECT_EQ(Ctl(L"color_edit_g")->GetText(), L"102");
    EXPECT_EQ(Ctl(L"color_edit_b")->GetText(), L"153");
    EXPECT_EQ(picker_->GetPresetSelection(), 4);
    EXPECT_FALSE(Ctl(L"7color_layout")->IsVisible());
}

TEST_F(PickerTest, EditsAreLimitedToAByteWhenLeft) {
    Open(0xFF336699);
    struct Case {
        const wchar_t* edit;
        const wchar_t* typed;
        const wchar_t* shown;
        DWORD color;
    };
    // The cases run in order and each builds on the colour left by the one before. 0xFF336699 with
    // green "300" limited to 255 gives 0xFF33FF99. Blank blue becomes 0, and red -5 becomes 0.
    // "abc" stays as typed and changes nothing. Then 16, 160 and 192 give 0xFF10A0C0.
    const Case cases[] = {
        {L"color_edit_g", L"300", L"255", 0xFF33FF99},
        {L"color_edit_b", L"", L"0", 0xFF33FF00},
        {L"color_edit_r", L"-5", L"0", 0xFF00FF00},
        {L"color_edit_r", L"abc", L"abc", 0xFF00FF00},
        {L"color_edit_r", L"16", L"16", 0xFF10FF00},
        {L"color_edit_g", L"160", L"160", 0xFF10A000},
        {L"color_edit_b", L"192", L"192", 0xFF10A0C0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CDuiString(c.edit).ToUtf8() + " " + CDuiString(c.typed).ToUtf8());
        LeaveEdit(c.edit, c.typed);
        EXPECT_EQ(Ctl(c.edit)->GetText(), c.shown);
        EXPECT_EQ(picker_->GetColor(), c.color);
        EXPECT_EQ(Ctl(L"color_show_btn")->GetBkColor(), c.color);
    }
}

// Clicking empty slot 3 only makes it the target. Each later edit writes the current colour into
// it and marks its UserData "1". The file stores the hex text and the selected index 3.
TEST_F(PickerTest, ACollectedColourSurvivesAReopenWithNoSlotSelected) {
    Open();
    ASSERT_TRUE(UiDriver::Click(h_, L"collect_color_option_3"));
    EXPECT_EQ(picker_->GetCollectedSelection(), 3);
    EXPECT_EQ(Slot(3)->GetUserData(), L"") << "an empty slot only becomes the target";
    LeaveEdit(L"color_edit_r", L"16");
    LeaveEdit(L"color_edit_g", L"160");
    LeaveEdit(L"color_edit_b", L"192");
    EXPECT_EQ(Slot(3)->GetBkColor(), 0xFF10A0C0u);
    EXPECT_EQ(Slot(3)->GetUserData(), L"1");
    Json::Value saved = UserFile()["coloroptioninfo"];
    EXPECT_EQ(saved["palletDialogcollectcoloroption"][3]["color"].asString(), "FF10A0C0");
    EXPECT_EQ(saved["palletDialogcollectcoloroption"][3]["UserData"].asString(), "1");
    EXPECT_EQ(saved["palletDialogcollectcoloroption_selectitem"].asInt(), 3);

    // A pick on the palette goes into the same slot.
    ASSERT_TRUE(UiDriver::Click(h_, L"Pallet"));
    // The palette pick must differ from the typed colour, so that slot 3 matching it proves the
    // pick was stored there.
    const DWORD picked = picker_->GetColor();
    EXPECT_NE(picked, 0xFF10A0C0u);
    EXPECT_EQ(Slot(3)->GetBkColor(), picked);
    Close();

    // After a reopen the slot keeps its colour as both normal and selected background, with no
    // border. The saved selection index is not restored as a selection, though: every slot is
    // unselected.
    Open();
    EXPECT_EQ(Slot(3)->GetBkColor(), picked);
    EXPECT_EQ(Slot(3)->GetSelectBkColor(), picked);
    EXPECT_EQ(Slot(3)->GetBorderSize(), 0);
    EXPECT_EQ(Slot(3)->GetUserData(), L"1");
    EXPECT_EQ(picker_->GetCollectedSelection(), -1);
    for (int i = 0; i < CColorSelectWnd::kSlotCount; ++i) {
        EXPECT_FALSE(Slot(i)->IsSelected()) << i;
    }
    // With no slot chosen, a new colour is stored nowhere.
    LeaveEdit(L"color_edit_r", L"1");
    // With no slot selected, changing red leaves slot 3 untouched.
    EXPECT_EQ(Slot(3)->GetBkColor(), picked);

    // Choosing the filled slot brings its colour back.
    ASSERT_TRUE(UiDriver::Click(h_, L"collect_color_option_3"));
    EXPECT_EQ(Ctl(L"color_show_btn")->GetBkColor(), picked);
}

// The default list is edited and written as the user file before opening. A colour with empty
// UserData shows white, one with "1" shows its colour, and a number instead of colour text also
// leaves white.
TEST_F(PickerTest, ASlotWithoutUserDataShowsWhite) {
    Json::Value doc =
        CJsonFileUtil::ReadJsonFile(core::FromPath(CColorSelectWnd::DefaultColorFile()));
    Json::Value& slots = doc["coloroptioninfo"]["palletDialogcollectcoloroption"];
    slots[5]["color"] = "FF00FF00";
    slots[5]["UserData"] = "";
    slots[6]["color"] = "FF00FF00";
    slots[6]["UserData"] = "1";
    slots[7]["color"] = 12;  // not a colour text: the slot keeps the skin's look
    ASSERT_TRUE(CJsonFileUtil::WriteJsonFileAt(CColorSelectWnd::UserColorFile(), doc));
    Open();
    EXPECT_EQ(Slot(5)->GetBkColor(), 0xFFFFFFFFu);
    EXPECT_EQ(Slot(6)->GetBkColor(), 0xFF00FF00u);
    EXPECT_EQ(Slot(7)->GetBkColor(), 0xFFFFFFFFu);
}

// Only OK returns 1. Later, the close button and Alt+F4 all return 0.
TEST_F(PickerTest, OkGivesOneWithThePreviewColourLaterAndAltF4GiveZero) {
    struct Way {
        const char* what;
        std::function<void(HWND)> act;
        UINT result;
    };
    const Way ways[] = {
        {"OK",
         [](HWND h) {
             UiDriver::Click(h, L"color_option_7");
             UiDriver::Click(h, L"okbtn");
         },
         1},
        {"later", [](HWND h) { UiDriver::Click(h, L"laterbtn"); }, 0},
        {"close", [](HWND h) { UiDriver::Click(h, L"closebtn"); }, 0},
        {"Alt+F4", [](HWND h) { msg::SendMessage(h, WM_SYSCOMMAND, SC_CLOSE, 0); }, 0},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        Open(0xFF000000);
        HWND h = h_;
        // The action is posted to the UI thread so that it runs inside ShowModal's loop and ends
        // it.
        msg::PostToUiThread([&] { way.act(h); });
        EXPECT_EQ(picker_->ShowModal(), way.result);
        if (way.result == 1) {
            EXPECT_EQ(picker_->GetColor(), 0xFF007FFFu) << "the preset's colour on the preview";
            EXPECT_EQ(UserFile()["coloroptioninfo"]["palletDialogcoloroption_selectitem"].asInt(),
                      7);
        }
        // After the modal loop ends, an ordinary loop on the same thread still runs and returns
        // the quit code it was given.
        msg::PostToUiThread([] { msg::PostQuitMessage(3); });
        EXPECT_EQ(msg::RunMessageLoop(), 3) << "the program goes on";
    }
}

// Show7Color(1) reveals the row, and the 7color option puts the image on the preview. Any later
// colour change, here an edit, sets the mode back to 0, clears the image and unselects the option.
TEST_F(PickerTest, SevenColourShowsTheImageUntilTheNextColourChange) {
    Open();
    picker_->Show7Color(1);
    EXPECT_TRUE(Ctl(L"7color_layout")->IsVisible());
    ASSERT_TRUE(UiDriver::Click(h_, L"7color"));
    EXPECT_EQ(picker_->Get7Color(), 1);
    EXPECT_EQ(Ctl(L"color_show_btn")->GetBkImage(), CColorSelectWnd::kSevenColorImage);
    LeaveEdit(L"color_edit_g", L"10");
    EXPECT_EQ(picker_->Get7Color(), 0);
    EXPECT_EQ(Ctl(L"color_show_btn")->GetBkImage(), L"");
    EXPECT_FALSE(dynamic_cast<COptionUI*>(Ctl(L"7color"))->IsSelected());
}

TEST_F(PickerTest, SetDpiAcceptsTheTableAndFallsBackTo96) {
    Open();
    // Collects the debug output so the rejected DPI can be checked for its logged error line.
    DebugLines debug;
    picker_->SetDPI(144);
    EXPECT_EQ(picker_->GetDPI(), 144);
    EXPECT_EQ(UiDriver::Manager(h_)->GetDPIObj()->GetDPI(), 144);
    // The window grows with its layout: the buttons stay inside.
    RECT client{};
    GetClientRect(h_, &client);
    // 144 is 96 times 1.5, so the 560 by 520 client area becomes 840 by 780.
    EXPECT_EQ(client.right, 560 * 3 / 2);
    EXPECT_EQ(client.bottom, 520 * 3 / 2);
    UiDriver::Paint(h_);
    EXPECT_LE(Ctl(L"okbtn")->GetPos().bottom, client.bottom);
    // 100 is not taken: the picker falls back to 96 and logs the error line.
    picker_->SetDPI(100);
    EXPECT_EQ(picker_->GetDPI(), 96);
    EXPECT_NE(debug.lines.find("SET_WND DPI SET ERROR\n"), std::string::npos);
}

TEST_F(PickerTest, ADamagedColourListIsKeptAsideBeforeTheDefaultReplacesIt) {
    core::EnsureDir(CColorSelectWnd::UserColorFile().parent_path());
    // A truncated JSON object is copied to the name plus ".bad" before the default replaces it,
    // and the new file parses as an object.
    ASSERT_TRUE(core::WriteFileAtomic(CColorSelectWnd::UserColorFile(), "{\"coloroptioninfo\":"));
    Open();
    std::string kept;
    ASSERT_TRUE(core::ReadWholeFile(CColorSelectWnd::UserColorFile().string() + ".bad", kept));
    EXPECT_EQ(kept, "{\"coloroptioninfo\":");
    EXPECT_TRUE(UserFile().isObject());
}

// A colour list that is a link and cannot be read through it, at the opening or at a save, is set
// aside as the link itself; the list written then is a file of its own.
TEST_F(PickerTest, AColourListThatIsALinkIsSetAsideItself) {
    const std::filesystem::path file = CColorSelectWnd::UserColorFile();
    core::EnsureDir(file.parent_path());
    // n gives each pass a link target folder of its own outside the user data folder, so an
    // earlier pass's target cannot answer for a later one.
    int n = 0;
    for (bool atASave : {false, true}) {
        for (const testenv::LinkKind& kind : testenv::kLinkKinds) {
            SCOPED_TRACE(std::string(kind.name) + (atASave ? " at a save" : " at the opening"));
            // Clearing the user data folder makes each pass start with no list file.
            std::filesystem::remove_all(core::UserDataDir());
            core::EnsureDir(file.parent_path());
            const std::filesystem::path outside =
                core::UserDataDir().parent_path() / ("elsewhere" + std::to_string(++n));
            std::optional<testenv::PlantedLink> link;
            if (!atASave) {
                // Planted before opening, the link is met when the picker reads the list.
                link.emplace(file, kind.target, outside);
            }
            Open();
            if (atASave) {
                // Planted after opening, the link is met only at the save made by choosing preset
                // 2, which must still record 2.
                link.emplace(file, kind.target, outside);
                ASSERT_TRUE(UiDriver::Click(h_, L"color_option_2"));
                EXPECT_EQ(UserFile()["coloroptioninfo"]["palletDialogcoloroption_selectitem"], 2);
            }
            EXPECT_TRUE(UserFile()["coloroptioninfo"].isObject());
            link->ExpectOwnFileAt();
            link->ExpectKeptAsideUnfollowed(core::UserDataDir());
            Close();
        }
    }
}

// Without room for a copy (a folder holds its name) the damaged list is never replaced: not by
// the default at the opening, not by a save of the preset chosen.
TEST_F(PickerTest, ADamagedColourListThatCannotBeKeptAsideIsNotReplaced) {
    const std::filesystem::path file = CColorSelectWnd::UserColorFile();
    core::EnsureDir(file.parent_path());
    ASSERT_TRUE(core::WriteFileAtomic(file, "{\"coloroptioninfo\":"));
    // A folder at the ".bad" name leaves no room for the copy. The picker still takes preset 2 in
    // memory, but the file keeps its truncated text.
    std::filesystem::create_directory(file.string() + ".bad");
    Open();
    ASSERT_TRUE(UiDriver::Click(h_, L"color_option_2"));
    EXPECT_EQ(picker_->GetPresetSelection(), 2);
    std::string now;
    ASSERT_TRUE(core::ReadWholeFile(file, now));
    EXPECT_EQ(now, "{\"coloroptioninfo\":");
}

// A preset chosen rewrites the colour list no wider than the user's file was, when the user keeps
// it elsewhere through a link (see tests/support/FileModes.h).
TEST_F(PickerTest, AChosenPresetRewritesALinkedColourListNoWiderThanItWas) {
    const std::filesystem::path file = CColorSelectWnd::UserColorFile();
    core::EnsureDir(file.parent_path());
    Open();
    testenv::ExpectEveryLinkFormRewrittenNoWider(
        file, core::UserDataDir().parent_path() / "dotfiles", false, [this](int n) {
            // n % 20 keeps every click among color_option_0 to color_option_19. The callback
            // succeeds only if the click lands and the file then records that index.
            const std::wstring preset = L"color_option_" + std::to_wstring(n % 20);
            return UiDriver::Click(h_, preset.c_str()) &&
                   UserFile()["coloroptioninfo"]["palletDialogcoloroption_selectitem"] == n % 20;
        });
}

}  // namespace
}  // namespace pagetest
