/*
 * Checks that control texts in the skin work as keys into the language table of the
 * CResourceManager singleton, and that they are looked up again when the language changes. The
 * Resources fixture builds on SkinTest, opens a TestWindow, paints it once and reads texts back by
 * control name. Lookup resolves a key by writing it into the hidden label text_test and reading
 * back the result. The tests cover a switch to German, unknown and empty keys, the per-control
 * resource flag, rejected language and resource files leaving the old table in place, and a query
 * interface that is asked before the table.
 */
#include <fstream>

#include "tests/platform/ui/UiTestSupport.h"

namespace uitest {
namespace {

class Resources : public SkinTest {
protected:
    void SetUp() override {
        SkinTest::SetUp();
        // A fatal assert in SetUp stops the test body from running, so no test touches a window
        // that failed to open.
        ASSERT_NE(wnd_.Create(nullptr, L"test", UI_WNDSTYLE_FRAME, 0), nullptr);
        UiDriver::Paint(wnd_.GetHWND());
    }
    void TearDown() override {
        wnd_.DestroyWindow();
        SkinTest::TearDown();
    }
    // The FindControl result is used without a check, so callers must pass a name that exists in
    // the skin.
    CDuiString Text(LPCTSTR name) { return wnd_.pm().FindControl(name)->GetText(); }
    // The hidden-label lookup the pages use: set a key, read the text back.
    CDuiString Lookup(LPCTSTR key) {
        CControlUI* probe = wnd_.pm().FindControl(L"text_test");
        probe->SetText(key);
        return probe->GetText();
    }
    TestWindow wnd_;
};

TEST_F(Resources, LanguageSwitchReResolvesEveryResourceText) {
    auto* combo = Get<CComboUI>(wnd_.pm(), L"mode_combo");
    // Selecting the first item makes the combo show mode_0's text, which is why both rows of the
    // table below expect the same word.
    combo->SelectItem1(0, false, false);
    struct Expect {
        const wchar_t* control;
        const wchar_t* english;
        const wchar_t* german;
    };
    // mode_1 expects the same word in both languages, so it only checks that the switch leaves
    // such a text as it is.
    const Expect texts[] = {
        {L"title_label", L"Test window", L"Testfenster"},
        {L"ok_btn", L"OK", L"Gut"},
        {L"mode_0", L"Breathing", L"Atmen"},
        {L"mode_combo", L"Breathing", L"Atmen"},
        {L"page_label", L"Page", L"Seite"},
        {L"mode_1", L"Wave", L"Wave"},
    };
    for (const Expect& e : texts) {
        EXPECT_EQ(Text(e.control), e.english) << CDuiString(e.control).ToUtf8();
    }
    // The count is taken before the switch, so the later check shows that ReloadText led to a new
    // paint within one frame.
    int paints = wnd_.pm().GetPaintCount();
    CResourceManager* rm = CResourceManager::GetInstance();
    rm->SetLanguage(L"Deutsch");
    ASSERT_TRUE(rm->LoadLanguage(L"lang/lan_de.xml"));
    // The order is set the language, load its table, then ReloadText, which pushes the new texts
    // into controls that already exist.
    rm->ReloadText();
    UiDriver::Advance(CPaintManagerUI::kFrameMs);  // the paint comes with the next frame
    EXPECT_GT(wnd_.pm().GetPaintCount(), paints) << "the window is painted again";
    EXPECT_STREQ(rm->GetLanguage(), L"Deutsch");
    for (const Expect& e : texts) {
        EXPECT_EQ(Text(e.control), e.german) << CDuiString(e.control).ToUtf8();
    }
}

TEST_F(Resources, HiddenLabelTurnsKeysIntoTexts) {
    EXPECT_FALSE(wnd_.pm().FindControl(L"text_test")->IsVisible());
    // The looked-up text must keep its trailing space, because the test appends the version number
    // straight after it.
    EXPECT_EQ(Lookup(L"software_rev_text") + L"1.0.3", L"Version: 1.0.3");
    EXPECT_EQ(Lookup(L"message_text_16"), L"%d keys changed");
    EXPECT_EQ(Lookup(L"no_such_key"), L"no_such_key") << "an unknown key shows as itself";
    EXPECT_EQ(Lookup(L""), L"");
    // The return value is not checked here because the same file loads successfully in the first
    // test; loading it replaces the English table.
    CResourceManager::GetInstance()->LoadLanguage(L"lang/lan_de.xml");
    EXPECT_EQ(Lookup(L"message_text_16"), L"message_text_16")
        << "texts come from the current language only";
}

TEST_F(Resources, TextsFlaggedAsKeysOnlyWhenTold) {
    auto* label = Get<CLabelUI>(wnd_.pm(), L"title_label");
    // With the flag off, GetText returns the raw key stored on the label instead of its
    // translation.
    label->SetResourceText(false);
    EXPECT_EQ(label->GetText(), L"title_text");
    label->SetResourceText(true);
    label->SetText(L"ok_text_1");
    EXPECT_EQ(label->GetText(), L"OK");
    label->SetToolTip(L"cancel_text_1");
    EXPECT_EQ(label->GetToolTip(), L"Cancel");
}

TEST_F(Resources, BadLanguageFilesLeaveTheTableAsItWas) {
    std::filesystem::path bad = xdg_.Root() / "bad.xml";
    // The unclosed end tag makes the file malformed, so the load below must fail.
    std::ofstream(bad) << "<Language><Text id='x' value='y'></Language";
    CResourceManager* rm = CResourceManager::GetInstance();
    EXPECT_FALSE(rm->LoadLanguage(core::FromPath(bad)));
    EXPECT_FALSE(rm->LoadLanguage(L"lang/missing.xml"));
    EXPECT_EQ(Text(L"ok_btn"), L"OK");
    // LoadLanguage also accepts the XML itself instead of a path. An entry without an id does not
    // make the load fail, and the other entry still replaces the OK text.
    EXPECT_TRUE(rm->LoadLanguage(
        L"<Language><Text id='ok_text_1' value='Fine'/><Text value='no id'/></Language>"));
    EXPECT_EQ(Text(L"ok_btn"), L"Fine");
    // The missing end tag of Res makes the load fail.
    EXPECT_FALSE(rm->LoadResource(L"<Res><Xml name='a' file='b'/>"));
    EXPECT_STREQ(rm->GetXmlPath(L"XML_MSG"), L"msgbox.xml") << "a bad index keeps the old one";
}

class FixedAnswers : public IQueryControlText {
public:
    // For every other id it returns nullptr, and the manager then falls back to the language
    // table, as the title_label check shows. The second argument is ignored.
    LPCTSTR QueryControlText(LPCTSTR id, LPCTSTR) override {
        return CDuiString(id) == L"ok_text_1" ? L"Answered" : nullptr;
    }
};

TEST_F(Resources, QueryInterfaceAnswersFirstAndNullFallsBack) {
    FixedAnswers answers;
    CResourceManager::GetInstance()->SetTextQueryInterface(&answers);
    EXPECT_EQ(Text(L"ok_btn"), L"Answered");
    EXPECT_EQ(Text(L"title_label"), L"Test window");
    // answers is a local, so the pointer is cleared before it goes out of scope while the
    // singleton still holds it.
    CResourceManager::GetInstance()->SetTextQueryInterface(nullptr);
    EXPECT_EQ(Text(L"ok_btn"), L"OK");
}

}  // namespace
}  // namespace uitest
