// Pages keep to themselves: a window with two copies of one device page (scope.xml), where
// option groups, bound tab layouts and lookups by name act on one copy only, while the window's
// own controls and a bar of entries built from one file still share the window.
#include <functional>
#include <string>

#include "tests/platform/ui/UiTestSupport.h"

namespace uitest {
namespace {

class ScopeWindow : public WindowImplBase {
public:
    CDuiString GetSkinFile() override { return L"scope.xml"; }
    LPCTSTR GetWindowClassName() const override { return L"ScopeWnd"; }
    CControlUI* CreateControl(LPCTSTR pstrClass) override {
        CDuiString name(pstrClass);
        CDialogBuilder builder;
        if (name.CompareNoCase(L"DevicePage") == 0) {
            // Passing this as the callback makes custom tags inside the device page, such as a
            // nested page, come back through this method. The other two files are built with no
            // callback.
            return builder.Create(L"XML\\Pages\\device_page.xml", nullptr, this, &m_pm);
        }
        if (name.CompareNoCase(L"SubPage") == 0) {
            return builder.Create(L"XML_PAGE", nullptr, nullptr, &m_pm);
        }
        if (name.CompareNoCase(L"BarEntry") == 0) {
            return builder.Create(L"XML\\Pages\\bar_entry.xml", nullptr, nullptr, &m_pm);
        }
        // Any other tag is left to the builder's own classes.
        return nullptr;
    }
    CPaintManagerUI& pm() { return m_pm; }
};

// Each test starts with a window built from scope.xml and the two copies, device_0 and device_1,
// located by name.
class PageScope : public SkinTest {
protected:
    void SetUp() override {
        SkinTest::SetUp();
        ASSERT_NE(wnd_.Create(nullptr, L"scope", UI_WNDSTYLE_FRAME, 0), nullptr);
        UiDriver::Paint(wnd_.GetHWND());
        page0_ = wnd_.pm().FindControl(L"device_0");
        page1_ = wnd_.pm().FindControl(L"device_1");
        ASSERT_NE(page0_, nullptr);
        ASSERT_NE(page1_, nullptr);
    }
    void TearDown() override {
        wnd_.DestroyWindow();
        SkinTest::TearDown();
    }

public:  // the cases of a table act through these
    // Searches only beneath the given copy, so the same name finds that copy's control and not the
    // other's.
    CControlUI* In(CControlUI* page, LPCTSTR name) {
        return wnd_.pm().FindSubControlByName(page, name);
    }
    void ClickIn(CControlUI* page, LPCTSTR name) {
        CControlUI* c = In(page, name);
        ASSERT_NE(c, nullptr) << CDuiString(name).ToUtf8();
        // A real click at the control's centre, so hit testing and the window's event routing take
        // part, not only the option's own code.
        UiDriver::Click(wnd_.GetHWND(), UiDriver::CenterOf(c));
    }
    // What a user sees of one copy: the selected options of its two groups, its function tab,
    // and its title.
    std::string State(CControlUI* page) {
        // "1" selected, "0" not, "?" when the name is missing or is not an option.
        auto sel = [&](LPCTSTR name) {
            auto* o = dynamic_cast<COptionUI*>(In(page, name));
            return o == nullptr ? "?" : o->IsSelected() ? "1" : "0";
        };
        auto* tab = dynamic_cast<CTabLayoutUI*>(In(page, L"device_function_switch"));
        return std::string("mode=") + sel(L"mode_opt_0") + sel(L"mode_opt_1") +
               " func=" + sel(L"func_opt_0") + sel(L"func_opt_1") + sel(L"func_opt_2") +
               " tab=" + (tab != nullptr ? std::to_string(tab->GetCurSel()) : "?") +
               " title=" + In(page, L"page_title")->GetText().ToUtf8();
    }

    ScopeWindow wnd_;
    CControlUI* page0_ = nullptr;
    CControlUI* page1_ = nullptr;
};

// Both copies as built: first mode option on, first function option on, tab 0, title untouched.
const char* const kUntouched = "mode=10 func=100 tab=0 title=title";

TEST_F(PageScope, WhatOneCopyDoesLeavesTheOtherAsItWas) {
    struct Case {
        const char* what;
        std::function<void(PageScope&)> act;  // on the second copy
        const char* after;                    // the second copy's state afterwards
    };
    const Case cases[] = {
        {"an option of a group is clicked",
         [](PageScope& t) { t.ClickIn(t.page1_, L"mode_opt_1"); },
         "mode=01 func=100 tab=0 title=title"},
        {"an option bound to a tab layout is clicked",
         [](PageScope& t) { t.ClickIn(t.page1_, L"func_opt_2"); },
         "mode=10 func=001 tab=2 title=title"},
        {"an option bound to a tab layout is selected from code",
         [](PageScope& t) {
             // Selected from code with no click, so the binding to the tab must work through the
             // option itself; the expected tab=1 shows it does.
             dynamic_cast<COptionUI*>(t.In(t.page1_, L"func_opt_1"))->Selected(true);
         },
         "mode=10 func=010 tab=1 title=title"},
        {"the page looks up a child by name",
         [](PageScope& t) {
             t.wnd_.pm().FindPageControl(t.page1_, L"page_title")->SetText(L"found");
         },
         "mode=10 func=100 tab=0 title=found"},
        {"a control of the page looks up a sibling by name",
         [](PageScope& t) {
             t.wnd_.pm()
                 .FindPageControl(t.In(t.page1_, L"func_opt_1"), L"page_title")
                 ->SetText(L"found");
         },
         "mode=10 func=100 tab=0 title=found"},
        {"a control of a page nested in it looks a name up outward",
         [](PageScope& t) {
             // page_btn sits in a page nested inside the copy, yet the lookup reaches outward to
             // the copy's own title.
             t.wnd_.pm()
                 .FindPageControl(t.In(t.page1_, L"page_btn"), L"page_title")
                 ->SetText(L"found");
         },
         "mode=10 func=100 tab=0 title=found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case on a fresh window, both copies as built.
        wnd_.DestroyWindow();
        UiDriver::Pump();
        ASSERT_NE(wnd_.Create(nullptr, L"scope", UI_WNDSTYLE_FRAME, 0), nullptr);
        UiDriver::Paint(wnd_.GetHWND());
        page0_ = wnd_.pm().FindControl(L"device_0");
        page1_ = wnd_.pm().FindControl(L"device_1");
        ASSERT_EQ(State(page0_), kUntouched);
        ASSERT_EQ(State(page1_), kUntouched) << "each copy keeps its own initial selection";
        c.act(*this);
        EXPECT_EQ(State(page1_), c.after);
        EXPECT_EQ(State(page0_), kUntouched);
        // Looking up with no page finds the window's own title, untouched by whatever the case did
        // inside a copy.
        EXPECT_EQ(wnd_.pm().FindPageControl(nullptr, L"page_title")->GetText(), L"main title");
    }
}

TEST_F(PageScope, LookupsStayInTheirPageAndTheWindowKeepsItsOwn) {
    CPaintManagerUI& pm = wnd_.pm();
    CControlUI* nested = In(page1_, L"nested_page");
    ASSERT_NE(nested, nullptr);
    EXPECT_TRUE(nested->IsPageRoot()) << "a file built by the callback is a page";
    EXPECT_TRUE(page1_->IsPageRoot());
    EXPECT_FALSE(pm.GetRoot()->IsPageRoot()) << "a window's skin is not";
    EXPECT_EQ(pm.FindPageControl(page1_, L"nested_page"), nested)
        << "the root of a nested page is part of the page around it";
    // Lookups from the outer page stop at a nested page's root and do not enter it.
    EXPECT_EQ(pm.FindPageControl(page1_, L"page_btn"), nullptr)
        << "the children of a nested page are not";
    EXPECT_EQ(pm.FindPageControl(nested, L"page_btn"), In(nested, L"page_btn"));
    EXPECT_EQ(pm.FindPageControl(nullptr, L"page_title")->GetParent(), pm.FindControl(L"root"))
        << "the window's own controls come first for the window";
    // With no page, names that exist only inside pages are not found.
    EXPECT_EQ(pm.FindPageControl(nullptr, L"func_opt_0"), nullptr);
    EXPECT_EQ(pm.FindControl(L"func_opt_0"), In(page0_, L"func_opt_0"))
        << "the window-wide lookup is unchanged: the first in tree order";
    // Six is the three function options of each of the two copies.
    EXPECT_EQ(pm.GetOptionGroup(L"func")->size(), 6u) << "the window-wide list has every copy";
    EXPECT_EQ(pm.GetOptionGroup(L"func", page1_).size(), 3u);
    // With no page the group is empty, because every func option lives inside a page.
    EXPECT_TRUE(pm.GetOptionGroup(L"func", nullptr).empty());
}

TEST_F(PageScope, AnOptionOfAPageBindsATabOfTheWindowWhenItsPageHasNone) {
    auto* mainSwitch = Get<CTabLayoutUI>(wnd_.pm(), L"main_switch");
    ASSERT_EQ(mainSwitch->GetCurSel(), 0);
    // This copy has no tab for the option to bind, so the window's main_switch moves from 0 to 1.
    ClickIn(page1_, L"to_second_tab");
    EXPECT_EQ(mainSwitch->GetCurSel(), 1);
}

TEST_F(PageScope, EntriesBuiltFromOneFileThatIsNoPageShareTheWindowsGroup) {
    CControlUI* entry0 = wnd_.pm().FindControl(L"entry_0");
    CControlUI* entry1 = wnd_.pm().FindControl(L"entry_1");
    EXPECT_FALSE(entry0->IsPageRoot()) << "pageroot=\"false\" on the file's root";
    ClickIn(entry0, L"device_select");
    // Both entries share one group: selecting the second clears the first.
    ClickIn(entry1, L"device_select");
    EXPECT_FALSE(dynamic_cast<COptionUI*>(In(entry0, L"device_select"))->IsSelected());
    EXPECT_TRUE(dynamic_cast<COptionUI*>(In(entry1, L"device_select"))->IsSelected());
}

TEST_F(PageScope, IncludedFontsStylesAndRepeatedBlocksArrive) {
    CPaintManagerUI& pm = wnd_.pm();
    ASSERT_NE(pm.GetFontInfo(2), nullptr);
    EXPECT_EQ(pm.GetFontInfo(2)->iSize, 10) << "a font of the included file";
    for (CControlUI* page : {page0_, page1_}) {
        auto* light = dynamic_cast<CContainerUI*>(In(page, L"light_page"));
        ASSERT_NE(light, nullptr);
        // Every copy gets its own four repeated keys.
        ASSERT_EQ(light->GetCount(), 4) << "count=\"4\" repeats the included key";
        for (int i = 0; i < 4; ++i) {
            CControlUI* key = light->GetItemAt(i);
            EXPECT_EQ(key->GetName(), L"key");
            EXPECT_EQ(key->GetFixedWidth(), 12) << "the included style applies";
            EXPECT_FALSE(key->IsPageRoot()) << "included blocks belong to the page around them";
        }
    }
}

TEST_F(PageScope, APageThatGoesAwayLeavesItsGroups) {
    CPaintManagerUI& pm = wnd_.pm();
    auto* pages = Get<CContainerUI>(pm, L"pages");
    // Taken out and kept, then deleted by its owner.
    ASSERT_TRUE(pages->Remove(page1_, true));
    // Back to three, the func options of page0_ alone.
    EXPECT_EQ(pm.GetOptionGroup(L"func")->size(), 3u)
        << "a page out of the window is out of its groups";
    delete page1_;
    ClickIn(page0_, L"func_opt_1");
    // With page1_ gone, page0_'s group and tab still work as before.
    EXPECT_EQ(State(page0_), "mode=10 func=010 tab=1 title=title");
    // Destroyed with its container.
    ASSERT_TRUE(pages->Remove(page0_));
    // The checks on the groups follow a pump, after the removed page has been destroyed.
    UiDriver::Pump();
    // Once no page holds them, the groups themselves are gone, not merely empty.
    EXPECT_EQ(pm.GetOptionGroup(L"func"), nullptr);
    EXPECT_EQ(pm.GetOptionGroup(L"mode"), nullptr);
}

TEST_F(PageScope, ChildrenThatOutliveTheirContainerLeaveTheWindow) {
    CPaintManagerUI& pm = wnd_.pm();
    auto* holder = new CHorizontalLayoutUI;
    // The holder then leaves its children alive when it is deleted, so kept outlives it.
    holder->SetAutoDestroy(false);
    auto* kept = new COptionUI;
    kept->SetGroup(L"tab_header_device");
    holder->Add(kept);
    ASSERT_TRUE(Get<CContainerUI>(pm, L"device_bar")->Add(holder));
    EXPECT_EQ(kept->GetManager(), &pm);
    ASSERT_TRUE(Get<CContainerUI>(pm, L"device_bar")->Remove(holder));
    UiDriver::Pump();  // the holder is deleted; the option it did not own lives on
    EXPECT_EQ(kept->GetManager(), nullptr);
    EXPECT_EQ(kept->GetParent(), nullptr);
    // Selecting an option in the window must not reach kept, which is no longer in any of the
    // window's groups.
    ClickIn(wnd_.pm().FindControl(L"entry_0"), L"device_select");
    EXPECT_FALSE(kept->IsSelected());
    // Nothing else owns kept now, so the test deletes it.
    delete kept;
}

}  // namespace
}  // namespace uitest
