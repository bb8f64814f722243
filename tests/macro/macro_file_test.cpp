// The macro files apart from the view: the import check, the ids that may name files, reading
// numbers the way the rows do; and the texts the macro skin and code need in every language.
#include <pugixml.hpp>

#include "tests/macro/MacroTestSupport.h"

namespace macrotest {
namespace {

// CheckMacroText sorts a text into one result. It is Ok for a file without "Events" and for Types
// 1, 4, 5, 9 and 10, where Delay may be a number. It refuses text that is not JSON, a non-object,
// an Events that is not an array, more than 250 events, and any event whose Type is 2, missing,
// negative or far too large. It also refuses a Delay that is an object and an Action that is a
// number.
TEST(MacroFileCheck, AcceptsMacroFilesAndRefusesEverythingElse) {
    // max holds exactly 250 minimal events, the largest count that still passes.
    std::string max = "{\"Events\": [";
    for (int i = 0; i < 250; ++i) {
        max += std::string(i ? "," : "") + "{\"Type\": 1}";
    }
    max += "]}";
    struct Case {
        const char* what;
        std::string text;
        macro::MacroFileCheck result;
    };
    using R = macro::MacroFileCheck;
    // The 251-event text strips the closing "]}" from max and appends one more event, which puts
    // it one over the limit.
    const Case cases[] = {
        {"empty macro", "{\"Version\": 64}", R::Ok},
        {"every type",
         "{\"Events\": [{\"Type\": 1}, {\"Type\": 4}, {\"Type\": 5}, {\"Type\": 9},"
         " {\"Type\": 10, \"Delay\": 7, \"Button\": 4, \"Action\": \"up\"}]}",
         R::Ok},
        {"250 events", max, R::Ok},
        {"251 events", max.substr(0, max.size() - 2) + ",{\"Type\": 1}]}", R::TooManyEvents},
        {"no JSON", "Events", R::NotJson},
        {"a number", "64", R::NotObject},
        {"events null", "{\"Events\": null}", R::EventsNotArray},
        {"type 2", "{\"Events\": [{\"Type\": 2}]}", R::BadEvent},
        {"no type", "{\"Events\": [{\"Button\": 4}]}", R::BadEvent},
        {"negative type", "{\"Events\": [{\"Type\": -10}]}", R::BadEvent},
        {"huge type", "{\"Events\": [{\"Type\": 18446744073709551615}]}", R::BadEvent},
        {"delay object", "{\"Events\": [{\"Type\": 1, \"Delay\": {}}]}", R::BadEvent},
        {"action number", "{\"Events\": [{\"Type\": 1, \"Action\": 1}]}", R::BadEvent},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(macro::CheckMacroText(c.text), c.result) << c.what;
    }
}

// MacroFilePath joins the folder and id + ".mac" only for a plain stem. An empty id, a slash or
// backslash, "..", or an empty folder gives an empty path.
TEST(MacroFileIds, OnlyPlainFileStemsNameFiles) {
    const CDuiString dir = L"/tmp/k/";
    EXPECT_EQ(macro::MacroFilePath(dir, "2026_01_02_03_04_05_006").filename().string(),
              "2026_01_02_03_04_05_006.mac");
    for (const char* id : {"", "../x", "a/b", "a\\b", "..", "x/../../y"}) {
        EXPECT_TRUE(macro::MacroFilePath(dir, id).empty()) << id;
    }
    EXPECT_TRUE(macro::MacroFilePath(L"", "abc").empty());
    // The length 3 keeps the zero byte, which a plain string literal would end at. An id with an
    // inner zero byte also gives an empty path.
    EXPECT_TRUE(macro::MacroFilePath(dir, std::string("a\0b", 3)).empty());
}

// LeadingNumber skips leading blanks and reads an optional minus and the digits up to the first
// other character. It gives 0 when no digit leads.
TEST(MacroFileNumbers, LeadingDigitsAndDelaysOfEveryKind) {
    EXPECT_EQ(macro::LeadingNumber(L"  42ms"), 42);
    EXPECT_EQ(macro::LeadingNumber(L"-7"), -7);
    EXPECT_EQ(macro::LeadingNumber(L"x1"), 0);
    // An overlong run of digits saturates at LLONG_MAX rather than wrapping.
    EXPECT_EQ(macro::LeadingNumber(L"99999999999999999999999"), LLONG_MAX);
    Json::Value e;
    e["Delay"] = "120";
    EXPECT_EQ(macro::DelayOf(e), 120);
    e["Delay"] = 120;
    EXPECT_EQ(macro::DelayOf(e), 120);
    e["Delay"] = 12.9;
    // DelayOf takes either a text or a number and cuts a fraction off, so 12.9 gives 12. A Delay
    // that is neither, such as an array, gives 0.
    EXPECT_EQ(macro::DelayOf(e), 12);
    e["Delay"] = Json::Value(Json::arrayValue);
    EXPECT_EQ(macro::DelayOf(e), 0);
    e["Delay"] = "70000";
    EXPECT_EQ(macro::DescribeEvent(e).delay, 65535);
}

class MacroTexts : public MacroTest {};

// MenuElement nodes are read in document order from anywhere in the menu file, so the order of
// expected matters. Their text attributes are language keys. These keys, together with the name
// table entries and the literal keys the code hands to controls, must each be a Text id in both
// language files.
TEST_F(MacroTexts, TheActionMenuHasItsTwentyTwoItemsAndEveryKeyHasATextInEveryLanguage) {
    pugi::xml_document menu;
    ASSERT_TRUE(menu.load_file(
        (pagetest::ProductSkinDir() / "XML" / "Menus" / "macro_action_menu.xml").c_str()));
    std::vector<std::string> items;
    std::vector<std::string> keys;
    // name gives the menu item's id and text gives its language key.
    for (pugi::xpath_node n : menu.select_nodes("//MenuElement")) {
        items.push_back(n.node().attribute("name").value());
        keys.push_back(n.node().attribute("text").value());
    }
    const std::vector<std::string> expected = {"redio_previous_record_time",
                                               "redio_previous_constant_time",
                                               "redio_previous_ignore_time",
                                               "redio_later_record_time",
                                               "redio_later_constant_time",
                                               "redio_later_ignore_time",
                                               "macro_action_edit",
                                               "left_down",
                                               "left_up",
                                               "left_click",
                                               "middle_down",
                                               "middle_up",
                                               "middle_click",
                                               "right_down",
                                               "right_up",
                                               "right_click",
                                               "forward_down",
                                               "forward_up",
                                               "forward_click",
                                               "back_down",
                                               "back_up",
                                               "back_click"};
    EXPECT_EQ(items, expected);
    // The keys the code hands to controls: row names, press and release, messages.
    for (int i = 0; i < KeyNameTableCount; ++i) {
        keys.push_back(CDuiString(KeyNameTable[i]).ToUtf8());
    }
    for (int i = 0; i < MouseActionNameTableCount; ++i) {
        keys.push_back(CDuiString(MouseActionNameTable[i]).ToUtf8());
    }
    for (const char* k :
         {"macro_press_text", "macro_release_text", "macro_import_bad_text",
          "macro_export_failed_text", "message_text_17", "message_text_30", "message_text_34",
          "message_text_5", "message_text_5_1", "message_text_5_3", "message_text_25",
          "message_text_28", "message_text_4"}) {
        keys.push_back(k);
    }
    // Each language file's Text ids are gathered into a set, so each key check is one lookup.
    for (const char* file : {"lan_en.xml", "lan_cn.xml"}) {
        pugi::xml_document lang;
        ASSERT_TRUE(lang.load_file((pagetest::ProductSkinDir() / file).c_str()));
        std::set<std::string> ids;
        for (pugi::xml_node n : lang.document_element().children("Text")) {
            ids.insert(n.attribute("id").value());
        }
        for (const std::string& k : keys) {
            EXPECT_TRUE(ids.count(k)) << k << " is missing from " << file;
        }
    }
}

// Each style is looked up in a fresh CPaintManagerUI, so the test expects the row styles to be
// found without any opened window. Opening a host then must build the editor, the panel and the
// named controls, with the stop button hidden.
TEST_F(MacroTexts, TheRowStylesAndTheLayoutsBuild) {
    for (const char* style :
         {"listex_item_style", "macro_label_keyboard_style", "macro_label_mouse_style",
          "macro_label_down_style", "macro_label_up_style", "macro_label_text_style"}) {
        // A new manager per style keeps each lookup independent of the previous ones.
        CPaintManagerUI pm;
        EXPECT_FALSE(pm.GetStyle(CDuiString::FromUtf8(style)).IsEmpty()) << style;
    }
    MacroHost host;
    ASSERT_TRUE(host.Open());
    ASSERT_NE(host.Editor(), nullptr);
    ASSERT_NE(host.Panel(), nullptr);
    EXPECT_NE(host.Child<CListExUI>(L"macro_name_list"), nullptr);
    EXPECT_NE(host.Child<CListUI>(L"macro_action_list"), nullptr);
    EXPECT_NE(host.Child<COptionUI>(L"macro_check_time"), nullptr);
    EXPECT_NE(host.Child<CEditUI>(L"macro_fixed_time_edit"), nullptr);
    EXPECT_FALSE(host.Child(L"macro_btn_stopredio")->IsVisible());
}

}  // namespace
}  // namespace macrotest
