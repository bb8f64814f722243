/*
 * Checks how CDialogBuilder turns skin XML into control trees: which source creates each element
 * (the builder callback, the built-in classes, the control factory), builds started again from
 * inside a callback, refusal of unknown, malformed, missing or too deeply nested input with a
 * reason in GetLastError, and what a Window root sets on the paint manager. Each test runs under
 * SkinTest, so strict_ gathers every problem any builder reports. A test that expects problems
 * must Take them, or ExpectNone in TearDown fails it. Roots built without a manager are deleted by
 * the test that built them.
 */
#include "tests/platform/ui/UiTestSupport.h"

namespace uitest {
namespace {

// Adds nothing to SkinTest; it only groups the builder cases under one name.
class Builder : public SkinTest {};

// Records the element names the builder asks about and creates the page classes it knows.
class RecordingCallback : public IDialogBuilderCallback {
public:
    // Logs every class name asked for. LightBox in any letter case gives a CLightBoxUI, and Button
    // does too when takeButtons is set, so a test can see whether the callback wins over a
    // built-in class. Any other name gives nullptr, leaving the element to the builder.
    CControlUI* CreateControl(LPCTSTR pstrClass) override {
        asked.push_back(pstrClass);
        CDuiString name(pstrClass);
        if (name.CompareNoCase(L"LightBox") == 0) {
            return new CLightBoxUI;
        }
        if (name.CompareNoCase(L"Button") == 0 && takeButtons) {
            return new CLightBoxUI;
        }
        // Starts a second builder while the outer one is still inside Create, on the same manager
        // and with no callback, so the outer build has to carry on correctly after it.
        if (name.CompareNoCase(L"SubPage") == 0) {
            CDialogBuilder nested;
            return nested.Create(L"XML_PAGE", nullptr, nullptr, manager, nullptr);
        }
        return nullptr;
    }
    // Class names in the order the builder asked for them; the first is the root element.
    std::vector<std::wstring> asked;
    bool takeButtons = false;
    // Manager handed to nested builds; nullptr unless the test sets it.
    CPaintManagerUI* manager = nullptr;
};

// The callback turns both <lightbox> and <Button> into LightBox. <label> falls to the built-in
// Label, and <Gadget> is found through the factory key CGadgetUI registered in SetUp. <Widget>
// matches nothing, so of five children four remain.
TEST_F(Builder, CallbackComesFirstThenBuiltinsThenFactoryKeys) {
    RecordingCallback cb;
    cb.takeButtons = true;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(
        L"<VerticalLayout><lightbox name='a'/><Button name='b'/><label name='c'/><Gadget name='d'/>"
        L"<Widget name='e'/></VerticalLayout>",
        nullptr, &cb);
    ASSERT_NE(root, nullptr) << builder.GetLastError().ToUtf8();
    auto* layout = static_cast<CContainerUI*>(root->GetInterface(L"Container"));
    ASSERT_EQ(layout->GetCount(), 4) << "the unknown <Widget> is skipped";
    EXPECT_STREQ(layout->GetItemAt(0)->GetClass(), L"LightBox")
        << "element names match without case";
    EXPECT_STREQ(layout->GetItemAt(1)->GetClass(), L"LightBox")
        << "the callback is asked before the built-ins";
    EXPECT_STREQ(layout->GetItemAt(2)->GetClass(), L"LabelUI");
    EXPECT_STREQ(layout->GetItemAt(3)->GetClass(), L"Gadget") << "factory key C + element + UI";
    EXPECT_EQ(layout->GetItemAt(3)->GetName(), L"d");
    EXPECT_EQ(cb.asked.front(), L"VerticalLayout");
    // For XML text the problem names the file <buffer>. Taking it here keeps TearDown's ExpectNone
    // from failing the test.
    const auto problems = strict_.Take();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].ToString().ToUtf8(),
              "<buffer>:1: unknown element <Widget>, skipped with its children");
    delete root;
}

TEST_F(Builder, FactoryAlsoFindsClassesRegisteredWithoutTheSuffix) {
    // Registered under the element name exactly as written, so the factory key C + element + UI
    // (which gives CCQuenmarkWidgetUI) would miss it. The lookup has to try the bare name as well.
    // The registration stays until TearDown calls Clear.
    CControlFactory::GetInstance()->RegistControl(L"CQuenmarkWidget", &CGadgetUI::CreateControl);
    CDialogBuilder builder;
    CControlUI* root =
        builder.Create(L"<HorizontalLayout><CQuenmarkWidget name='w'/></HorizontalLayout>");
    ASSERT_NE(root, nullptr);
    auto* layout = static_cast<CContainerUI*>(root->GetInterface(L"Container"));
    ASSERT_EQ(layout->GetCount(), 1);
    EXPECT_STREQ(layout->GetItemAt(0)->GetClass(), L"Gadget");
    delete root;
}

// Each of the two <SubPage> elements starts a nested build of XML_PAGE on pm. The label after them
// must still land in the outer layout, which shows the outer builder's place in its own XML
// survives the nested builds.
TEST_F(Builder, SubPagesBuildReentrantlyFromInsideTheCallback) {
    CPaintManagerUI pm;
    RecordingCallback cb;
    cb.manager = &pm;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(
        L"<VerticalLayout name='outer'><SubPage/><SubPage/><Label name='after'/></VerticalLayout>",
        nullptr, &cb, &pm);
    ASSERT_NE(root, nullptr) << builder.GetLastError().ToUtf8();
    // AttachDialog makes the whole tree, nested pages included, searchable by name through pm.
    pm.AttachDialog(root);
    auto* outer = static_cast<CContainerUI*>(root->GetInterface(L"Container"));
    ASSERT_EQ(outer->GetCount(), 3) << "both sub-pages and the label after them";
    EXPECT_EQ(outer->GetItemAt(0)->GetName(), L"page_root");
    EXPECT_EQ(outer->GetItemAt(1)->GetName(), L"page_root");
    EXPECT_STREQ(pm.FindSubControlByName(outer->GetItemAt(1), L"page_gadget")->GetClass(),
                 L"Gadget")
        << "a sub-page built without a callback still gets factory classes";
    EXPECT_EQ(pm.FindControl(L"page_label")->GetText(), L"Page");
    EXPECT_EQ(pm.FindControl(L"after")->GetParent(), root);
}

// Each bad input must give nullptr and a GetLastError holding the expected word. The inputs are an
// unknown root, a Window root holding only a Font, an unclosed tag, two cut-off texts, a name
// neither in the index nor on disk, and the empty string.
TEST_F(Builder, UnknownOrMalformedInputGivesNullWithAReason) {
    struct Case {
        const wchar_t* xml;
        const char* reason;
    };
    const Case cases[] = {
        {L"<NoSuchThing><Button/></NoSuchThing>", "unknown"},
        {L"<Window size='10,10'><Font id='0' name='x' size='9'/></Window>", "unknown"},
        {L"<VerticalLayout><Button name='a'></VerticalLayout>", "malformed"},
        {L"<VerticalLayout", "malformed"},
        {L"<", "malformed"},
        {L"no_such_file.xml", "cannot read"},
        {L"", "no skin"},
    };
    for (const Case& c : cases) {
        CDialogBuilder builder;
        EXPECT_EQ(builder.Create(c.xml), nullptr) << CDuiString(c.xml).ToUtf8();
        EXPECT_NE(builder.GetLastError().ToUtf8().find(c.reason), std::string::npos)
            << CDuiString(c.xml).ToUtf8() << " -> " << builder.GetLastError().ToUtf8();
    }
    // Only the unknown root element becomes a strict problem. The other six inputs fail through
    // GetLastError alone and add none.
    const auto problems = strict_.Take();
    ASSERT_EQ(problems.size(), 1u) << ProblemList(problems);
    EXPECT_EQ(problems[0].message, L"unknown element <NoSuchThing>, skipped with its children");
}

// 5000 containers nested inside each other must make the builder stop and return nullptr instead
// of crashing. The exact depth limit is not checked here.
TEST_F(Builder, DeepNestingIsRefusedNotOverflowed) {
    std::wstring xml;
    for (int i = 0; i < 5000; ++i) {
        xml += L"<Container>";
    }
    for (int i = 0; i < 5000; ++i) {
        xml += L"</Container>";
    }
    CDialogBuilder builder;
    EXPECT_EQ(builder.Create(xml.c_str()), nullptr);
}

// XML_MAIN resolves through the index loaded in SetUp to main.xml. With no callback, <LightBox>
// and <SubPage> are unknown here, and their problems carry the skin file's name and line.
TEST_F(Builder, WindowRootSetsSizesFontsStylesAndDefaults) {
    CPaintManagerUI pm;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(L"XML_MAIN", nullptr, nullptr, &pm);
    ASSERT_NE(root, nullptr) << builder.GetLastError().ToUtf8();
    pm.AttachDialog(root);
    EXPECT_EQ(pm.GetInitSize().cx, 400);
    EXPECT_EQ(pm.GetInitSize().cy, 300);
    EXPECT_EQ(pm.GetFontInfo(1)->iSize, 14);
    EXPECT_TRUE(pm.GetFontInfo(1)->bBold);
    EXPECT_EQ(pm.GetFontInfo(77)->sFontName, L"Sans") << "unknown ids use the default font";
    auto* delay = Get<CEditUI>(pm, L"delay_edit");
    ASSERT_NE(delay, nullptr);
    EXPECT_EQ(delay->GetFixedHeight(), 22) << "the element's own height wins over its style";
    EXPECT_EQ(delay->GetBkColor(), 0xFF303030u) << "style attributes apply";
    EXPECT_EQ(Get<CButtonUI>(pm, L"ok_btn")->GetHotBkColor(), 0xFFDDDDDDu)
        << "class defaults apply";
    EXPECT_STREQ(pm.FindControl(L"gadget1")->GetClass(), L"Gadget");
    EXPECT_EQ(pm.FindControl(L"custom1"), nullptr)
        << "without the window's callback <LightBox> is unknown";
    const auto problems = strict_.Take();
    ASSERT_EQ(problems.size(), 2u) << ProblemList(problems);
    EXPECT_EQ(problems[0].ToString().ToUtf8(),
              "main.xml:38: unknown element <LightBox>, skipped with its children");
    EXPECT_EQ(problems[1].ToString().ToUtf8(),
              "main.xml:42: unknown element <SubPage>, skipped with its children");
}

// GetXmlPath maps an index name to its path and gives nullptr for an unknown one. Create accepts
// the index name, or the path with either separator in any letter case, and all three must give
// the same page.
TEST_F(Builder, SkinFilesResolveThroughTheIndexAndWithoutRegardToCase) {
    EXPECT_STREQ(CResourceManager::GetInstance()->GetXmlPath(L"XML_MSG"), L"msgbox.xml");
    EXPECT_EQ(CResourceManager::GetInstance()->GetXmlPath(L"XML_NONE"), nullptr);
    for (const wchar_t* name : {L"XML_PAGE", L"XML/Pages/page.xml", L"xml\\PAGES\\Page.XML"}) {
        CDialogBuilder builder;
        CControlUI* root = builder.Create(name);
        ASSERT_NE(root, nullptr) << CDuiString(name).ToUtf8() << ": "
                                 << builder.GetLastError().ToUtf8();
        EXPECT_EQ(root->GetName(), L"page_root");
        delete root;
    }
}

// Creating TestWindow builds XML_MAIN through the window's own CreateControl, so custom1 exists
// here, unlike in the bare build above. An initCount of 1 shows DoInit ran exactly once for it.
TEST_F(Builder, ControlsJoinTheManagerOnceAndInitChildrenFirst) {
    TestWindow wnd;
    ASSERT_NE(wnd.Create(nullptr, L"test", UI_WNDSTYLE_FRAME, 0), nullptr);
    auto* box = Get<CLightBoxUI>(wnd.pm(), L"custom1");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->initCount, 1);
    EXPECT_EQ(wnd.initWindowCalls, 1) << "InitWindow runs after the skin is built";
    // The sub-page's root is found under placeholder, a name that comes from the element standing
    // for it in the skin, and it still holds the page's own page_btn.
    CControlUI* page = wnd.pm().FindControl(L"placeholder");
    ASSERT_NE(page, nullptr) << "the placeholder's attributes apply to the sub-page it stands for";
    EXPECT_NE(wnd.pm().FindSubControlByName(page, L"page_btn"), nullptr);
    wnd.DestroyWindow();
}

// Style a names b and b names a, so following styles would loop. The builder must stop, yet still
// give the Window's only control height 7 from a and width 9 from b. &quot; lets a style value
// hold quoted attributes.
TEST_F(Builder, StylesThatLeadBackToThemselvesStop) {
    CPaintManagerUI pm;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(
        L"<Window><Style name='a' value='style=&quot;b&quot; height=&quot;7&quot;'/>"
        L"<Style name='b' value='style=&quot;a&quot; width=&quot;9&quot;'/><Control "
        L"style='a'/></Window>",
        nullptr, nullptr, &pm);
    ASSERT_NE(root, nullptr);
    pm.AttachDialog(root);
    EXPECT_EQ(root->GetFixedHeight(), 7);
    EXPECT_EQ(root->GetFixedWidth(), 9);
}

// A list row that builds its children from a layout file when it joins a window.
class RowFromFile : public CListContainerElementUI {
public:
    // Builds with m_pManager, so the page's controls join the row's manager. RemoveAll drops the
    // children added before, and a failed build leaves the row empty.
    void DoInit() override {
        CDialogBuilder builder;
        CControlUI* root = builder.Create(L"XML_PAGE", nullptr, nullptr, m_pManager);
        RemoveAll();
        if (root != nullptr) {
            Add(root);
        }
    }
};

// The row is inserted at index 0 of a live list. Its placeholder label must be replaced by the
// page, the page's button must report the window's manager, and the former first row must now
// report index 1.
TEST_F(Builder, ARowBuildsItsChildrenFromAFileWhenItJoinsAWindow) {
    TestWindow wnd;
    ASSERT_NE(wnd.Create(nullptr, L"test", UI_WNDSTYLE_FRAME, 0), nullptr);
    auto* list = Get<CListUI>(wnd.pm(), L"macro_list");
    auto* row = new RowFromFile;
    row->SetName(L"file_row");
    row->SetFixedHeight(40);
    row->Add(new CLabelUI);  // replaced by the file's content
    ASSERT_TRUE(list->AddAt(row, 0));
    ASSERT_EQ(row->GetCount(), 1);
    CControlUI* btn = wnd.pm().FindSubControlByName(row, L"page_btn");
    ASSERT_NE(btn, nullptr);
    EXPECT_EQ(btn->GetManager(), &wnd.pm());
    EXPECT_EQ(static_cast<IListItemUI*>(list->GetItemAt(1)->GetInterface(L"ListItem"))->GetIndex(),
              1);
    UiDriver::Paint(wnd.GetHWND());
    NotifyRecorder rec(&wnd.pm());
    // The list passes mouse input to its rows' children, and page_root and page_label then refuse
    // it. The click at the label's spot must fall through to file_row, whose itemclick is the last
    // notification.
    list->SetMouseChildEnabled(true);
    wnd.pm().FindControl(L"page_root")->SetMouseEnabled(false);
    wnd.pm().FindControl(L"page_label")->SetMouseEnabled(false);
    ASSERT_TRUE(UiDriver::Click(wnd.GetHWND(), L"page_label"));
    auto log = rec.Summary();
    EXPECT_EQ(log.back(), L"itemclick:file_row")
        << "a click on content that takes no mouse input reaches the row";
    wnd.DestroyWindow();
}

}  // namespace
}  // namespace uitest
