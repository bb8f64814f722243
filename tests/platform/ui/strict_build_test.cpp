// The strict builder and <Include>: every element and attribute the toolkit does not take is
// reported with its file and line; includes insert their file's elements and refuse cycles,
// runaway depth and files they cannot use; the test skin builds strictly.
#include <fstream>
#include <set>
#include <string>

#include "platform/core/Debug.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace uitest {
namespace {

namespace fs = std::filesystem;

class StrictBuild : public SkinTest {
protected:
    // A skin folder of the test's own, for files with junk in them.
    void UseOwnSkinFolder() {
        // Once the resource path points here, a bare file name passed to Create resolves inside
        // this folder.
        dir_ = xdg_.Root() / "skin";
        fs::create_directories(dir_);
        CPaintManagerUI::SetResourcePath(core::FromPath(dir_));
    }
    void Write(const std::string& name, const std::string& text) {
        // Binary mode writes the bytes unchanged, which the UTF-16 file needs.
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    // Builds strictly and returns "file:line: message" of every problem.
    std::vector<std::string> Problems(const std::wstring& xml, CControlUI** out = nullptr) {
        // The previous paint manager is destroyed here. A root kept through out must therefore be
        // deleted before the next call.
        pm_ = std::make_unique<CPaintManagerUI>();  // no styles or defaults of earlier cases
        CDialogBuilder builder;
        builder.SetStrict(true);
        // Create takes either markup or, as the file cases show, a file name under the resource
        // path.
        CControlUI* root = builder.Create(xml.c_str(), nullptr, nullptr, pm_.get());
        std::vector<std::string> lines;
        for (const SkinProblem& p : builder.GetProblems()) {
            lines.push_back(p.ToString().ToUtf8());
        }
        // Draining the listener keeps its reports from leaking into later assertions, such as the
        // lax-builder check.
        strict_.Take();  // the listener heard them too
        // When out is given, the caller owns the root and must delete it.
        if (out != nullptr) {
            *out = root;
        } else {
            delete root;
        }
        return lines;
    }

    fs::path dir_;
    std::unique_ptr<CPaintManagerUI> pm_;
};

using Lines = std::vector<std::string>;

TEST_F(StrictBuild, EveryElementAndAttributeNobodyTakesIsNamedWithItsLine) {
    struct Case {
        const wchar_t* xml;
        Lines problems;
    };
    const Case cases[] = {
        {L"<VerticalLayout>\n  <Button name='b'\n          colour='#FF000000'/>\n</VerticalLayout>",
         {"<buffer>:3: <Button> takes no attribute 'colour'"}},
        {L"<VerticalLayout>\n<Label text=\"colour='1'\" width='3'\n  colour='1'/></VerticalLayout>",
         {"<buffer>:3: <Label> takes no attribute 'colour'"}},
        {L"<Control font='1' bkcolor='#FF000000'/>",
         {"<buffer>:1: <Control> takes no attribute 'font'"}},
        {L"<Window><Style name='s' value='wdth=&quot;3&quot;'/>\n<Control style='s'/></Window>",
         {"<buffer>:2: <Control> takes no attribute 'wdth' (from style 's')"}},
        {L"<Control style='nope'/>",
         {"<buffer>:1: <Control> names style 'nope', which no <Style> defines"}},
        {L"<Window><Default name='Label' value='huh=&quot;1&quot;'/><VerticalLayout>\n<Label/>\n"
         L"<Label/></VerticalLayout></Window>",
         {"<buffer>:2: <Label> takes no attribute 'huh' (from the class defaults of <Label>)"}},
        {L"<Window>\n<Font id='1' face='Sans'/><Control/></Window>",
         {"<buffer>:2: <Font> takes no attribute 'face'"}},
        {L"<Window sizebox='4,4,4,4'><Control/></Window>",
         {"<buffer>:1: <Window> takes no attribute 'sizebox'"}},
        {L"<Window><Control/>\n<Label/></Window>",
         {"<buffer>:2: a window holds one root control; <Label> is left out"}},
        {L"<VerticalLayout><Label>\n<Button/></Label></VerticalLayout>",
         {"<buffer>:2: <Label> holds no controls; <Button> skipped"}},
        {L"<VerticalLayout>\n<Font id='1'/></VerticalLayout>",
         {"<buffer>:2: <Font> belongs directly under <Window>; skipped"}},
        {L"<VerticalLayout>\n\n<Gizmo a='1'><Button/></Gizmo></VerticalLayout>",
         {"<buffer>:3: unknown element <Gizmo>, skipped with its children"}},
        {L"<Window size='10,10' caption='0,0,0,5'><Font id='1' name='Sans' bold='true'/>"
         L"<VerticalLayout inset='1,1,1,1'><Option group='g' selected='true'/></VerticalLayout>"
         L"</Window>",
         {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Problems(c.xml), c.problems) << CDuiString(c.xml).ToUtf8();
    }
}

TEST_F(StrictBuild, AnUnknownAttributeInAFileNamesTheFileAndLine) {
    UseOwnSkinFolder();
    Write("junk.xml",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VerticalLayout name=\"root\">\n"
          "  <Button name=\"ok\"\n"
          "          colour=\"#FF000000\" width=\"20\"/>\n</VerticalLayout>\n");
    // The same in UTF-16 with a byte-order mark.
    const std::u16string text = u"<VerticalLayout>\n<Label\n bogus=\"1\"/>\n</VerticalLayout>";
    // FF FE is the UTF-16 little-endian byte-order mark. Each char16_t is then written low byte
    // first.
    std::string u16 = "\xFF\xFE";
    for (char16_t ch : text) {
        u16 += static_cast<char>(ch & 0xFF);
        u16 += static_cast<char>(ch >> 8);
    }
    Write("wide.xml", u16);
    EXPECT_EQ(Problems(L"junk.xml"), (Lines{"junk.xml:4: <Button> takes no attribute 'colour'"}));
    EXPECT_EQ(Problems(L"wide.xml"), (Lines{"wide.xml:3: <Label> takes no attribute 'bogus'"}));
}

TEST_F(StrictBuild, ProblemsGoToTheDebugOutputAndNeverChangeWhatIsBuilt) {
    std::vector<std::string> debug;
    // The sink collects every debug line written while it is registered. It is removed before the
    // lax build, so exactly one line shows that each problem is printed once.
    const int sink = core::AddDebugSink([&](const std::string& line) { debug.push_back(line); });
    const std::wstring xml = L"<HorizontalLayout zz='1' width='30'><Control/></HorizontalLayout>";
    CControlUI* strictRoot = nullptr;
    Problems(xml, &strictRoot);
    core::RemoveDebugSink(sink);
    ASSERT_EQ(debug.size(), 1u);
    EXPECT_NE(debug[0].find("<buffer>:1: <HorizontalLayout> takes no attribute 'zz'"),
              std::string::npos)
        << debug[0];

    CDialogBuilder lax;
    lax.SetStrict(false);
    // The same markup built without strictness must report nothing. It must still produce the same
    // fixed width of 30 and one child, so the strict report changes nothing that is built.
    CControlUI* laxRoot = lax.Create(xml.c_str());
    EXPECT_TRUE(lax.GetProblems().empty());
    EXPECT_TRUE(strict_.Take().empty()) << "a builder that is not strict tells nobody";
    ASSERT_NE(strictRoot, nullptr);
    ASSERT_NE(laxRoot, nullptr);
    EXPECT_EQ(strictRoot->GetFixedWidth(), laxRoot->GetFixedWidth());
    EXPECT_EQ(static_cast<CContainerUI*>(strictRoot)->GetCount(),
              static_cast<CContainerUI*>(laxRoot)->GetCount());
    delete strictRoot;
    delete laxRoot;
}

TEST_F(StrictBuild, IncludesInsertTheirFileAndRefuseWhatTheyCannotUse) {
    UseOwnSkinFolder();
    // row.xml wraps two labels in <Window>, and including it inserts both labels. a.xml and b.xml
    // include each other, with b naming A.XML in capitals, and that is still reported as a cycle.
    // self.xml includes itself.
    Write("row.xml", "<Window>\n<Label name=\"first\"/>\n<Label name=\"second\"/>\n</Window>");
    Write("one.xml", "<Button name=\"one\"/>");
    Write("a.xml", "<Window>\n<Label name=\"from_a\"/>\n<Include source=\"b.xml\"/>\n</Window>");
    Write("b.xml", "<Window>\n<Label name=\"from_b\"/>\n<Include source=\"A.XML\"/>\n</Window>");
    Write("self.xml", "<Window><Label name=\"self\"/><Include source=\"self.xml\"/></Window>");
    Write("bad.xml", "<Window>\n<Label>\n</Window>\n");
    Write("res_only.xml", "<Window><Font id=\"5\" name=\"Sans\" size=\"9\"/></Window>");
    // d0 to d19 each hold one control and include the next file, and d20 ends the chain. With the
    // 16-file limit, d0 to d15 add 16 controls, and d15's include of d16 is refused.
    for (int i = 0; i < 20; ++i) {
        Write("d" + std::to_string(i) + ".xml", "<Window><Control name=\"d" + std::to_string(i) +
                                                    "\"/><Include source=\"d" +
                                                    std::to_string(i + 1) + ".xml\"/></Window>");
    }
    Write("d20.xml", "<Control name=\"d20\"/>");
    struct Case {
        const wchar_t* inner;  // inside <VerticalLayout>
        int children;          // of the layout afterwards
        Lines problems;
    };
    // For example, one.xml × 3 plus row.xml × 0 gives 3 children. Refused includes add nothing,
    // while an unknown attribute still lets the include run once.
    const Case cases[] = {
        {L"<Include source='row.xml'/>", 2, {}},
        {L"<Include source='one.xml' count='3'/><Include source='row.xml' count='0'/>", 3, {}},
        {L"<Include source='a.xml'/>",
         2,
         {"b.xml:3: <Include> leads back to a file being built (<buffer> -> a.xml -> b.xml -> "
          "A.XML); skipped"}},
        {L"<Include source='self.xml'/>",
         1,
         {"self.xml:1: <Include> leads back to a file being built (<buffer> -> self.xml -> "
          "self.xml); skipped"}},
        {L"<Include source='d0.xml'/>",
         16,
         {"d15.xml:1: <Include> of 'd16.xml' nests more than 16 files deep; skipped"}},
        {L"\n<Include source='none.xml'/>",
         0,
         {"<buffer>:2: cannot read included skin file 'none.xml'; skipped"}},
        {L"<Include/>", 0, {"<buffer>:1: <Include> names no source; skipped"}},
        {L"<Include source='one.xml' count='-1'/>",
         0,
         {"<buffer>:1: <Include> count '-1' is not a number from 0 to 1000; skipped"}},
        {L"<Include source='one.xml' count='5000'/>",
         0,
         {"<buffer>:1: <Include> count '5000' is not a number from 0 to 1000; skipped"}},
        {L"<Include source='one.xml' times='2'/>",
         1,
         {"<buffer>:1: <Include> takes no attribute 'times'"}},
        {L"<Include source='bad.xml'/>",
         0,
         {"bad.xml:3: included skin XML is malformed: Start-end tags mismatch; skipped"}},
        {L"<Include source='res_only.xml'/>",
         0,
         {"res_only.xml:1: <Font> belongs directly under <Window>; skipped"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CDuiString(c.inner).ToUtf8());
        CControlUI* root = nullptr;
        EXPECT_EQ(
            Problems(L"<VerticalLayout>" + std::wstring(c.inner) + L"</VerticalLayout>", &root),
            c.problems);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(static_cast<CContainerUI*>(root)->GetCount(), c.children);
        delete root;
    }
    // At window level an include brings resources as well as the root control.
    CControlUI* root = nullptr;
    // Under <Window>, res_only.xml contributes font 5 to the paint manager, and one.xml's Button
    // becomes the root control.
    EXPECT_TRUE(Problems(L"<Window><Include source='res_only.xml'/><Include source='one.xml'/>"
                         L"</Window>",
                         &root)
                    .empty());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetName(), L"one");
    ASSERT_NE(pm_->GetFontInfo(5), nullptr);
    EXPECT_EQ(pm_->GetFontInfo(5)->iSize, 9);
    delete root;
}

// The windows, pages and blocks of the test skin, with the classes their callbacks make.
class TestSkinCallback : public IDialogBuilderCallback {
public:
    // Builders run by the callback share this paint manager and this callback, so pages nested
    // inside pages resolve their classes too.
    explicit TestSkinCallback(CPaintManagerUI* pm) : m_pm(pm) {}
    CControlUI* CreateControl(LPCTSTR pstrClass) override {
        CDuiString name(pstrClass);
        if (name.CompareNoCase(L"LightBox") == 0) {
            return new CLightBoxUI;
        }
        // Each class name is mapped to a skin source built with the same callback. Unknown names
        // get nullptr and are left to the builder.
        const wchar_t* file = name.CompareNoCase(L"SubPage") == 0 ? L"XML_PAGE"
                              : name.CompareNoCase(L"DevicePage") == 0
                                  ? L"XML\\Pages\\device_page.xml"
                              : name.CompareNoCase(L"BarEntry") == 0 ? L"XML\\Pages\\bar_entry.xml"
                                                                     : nullptr;
        if (file == nullptr) {
            return nullptr;
        }
        CDialogBuilder builder;
        return builder.Create(file, nullptr, this, m_pm);
    }

private:
    CPaintManagerUI* m_pm;
};

TEST_F(StrictBuild, TheTestSkinBuildsStrictly) {
    // Every skin file of the test skin but the index and the language files: the windows, then
    // the pages and blocks on their own, each in a window whose styles they use.
    const std::vector<std::string> windows = {"main.xml", "msgbox.xml", "menu.xml", "scope.xml",
                                              "scroll.xml"};
    const std::vector<std::string> pages = {"XML/Pages/page.xml", "XML/Pages/device_page.xml",
                                            "XML/Pages/bar_entry.xml", "XML/Common/key.xml",
                                            "XML/Common/shared.xml"};
    std::set<std::string> listed(windows.begin(), windows.end());
    listed.insert(pages.begin(), pages.end());
    std::set<std::string> found;
    // This inventory makes sure no skin file escapes the strict check. rfind(…, 0) == 0 tests for
    // the "lang/" prefix.
    for (const auto& e : fs::recursive_directory_iterator(SkinDir())) {
        const std::string rel = e.path().lexically_relative(SkinDir()).generic_string();
        if (e.is_regular_file() && e.path().extension() == ".xml" && rel != "res.xml" &&
            rel.rfind("lang/", 0) != 0) {
            found.insert(rel);
        }
    }
    EXPECT_EQ(found, listed) << "a new skin file belongs in this test";
    for (const std::string& rel : windows) {
        SCOPED_TRACE(rel);
        // Each window gets a fresh paint manager, so it cannot rely on styles defined by another
        // window.
        CPaintManagerUI pm;
        TestSkinCallback cb(&pm);
        delete BuildSkinStrictly(CDuiString::FromUtf8(rel), &cb, &pm);
    }
    CPaintManagerUI pm;
    TestSkinCallback cb(&pm);
    // scope.xml stays built while the pages are built, so its styles remain in pm. It is deleted
    // last.
    CControlUI* window = BuildSkinStrictly(L"scope.xml", &cb, &pm);
    for (const std::string& rel : pages) {
        SCOPED_TRACE(rel);
        // A file of resources only has no root control: it is built as a window's include.
        const CDuiString xml = rel == "XML/Common/shared.xml"
                                   ? L"<Window><Include source='" + CDuiString::FromUtf8(rel) +
                                         L"'/><Control/></Window>"
                                   : CDuiString::FromUtf8(rel);
        delete BuildSkinStrictly(xml, &cb, &pm);
    }
    delete window;
}

}  // namespace
}  // namespace uitest
