// A lint over the product skin, kept green as the skin grows: every entry of res.xml and every
// skin file builds; every text the skin marks as a language key, every key the code hands to the
// controls and every language name of Language.config is in every language file that
// Language.config lists, and those files hold the same keys; every character of every text has
// a glyph in the faces the shared resources name; and a disabled button has a look of its own.
#include <fontconfig/fontconfig.h>
#include <pugixml.hpp>

#include <algorithm>
#include <set>
#include <utility>

#include "devices/DeviceControls.h"
#include "link/JsonFileUtil.h"
#include "macro/MacroControls.h"
#include "pages/KeyFunctionTables.h"
#include "pages/PageControls.h"
#include "tables/KeyTables.h"
#include "tests/pages/PageTestSupport.h"
#include "tests/platform/ui/StrictSkin.h"
#include "update/UpdateControls.h"

namespace pagetest {
namespace {

namespace fs = std::filesystem;

// Keys the code gives to controls: the message box, the profile bar, the About window, the
// messages of the main window's handlers that the pages share, and what the desktop lacks.
const char* const kCodeKeys[] = {
    "ok_text_1",
    "cancel_text_1",
    "tips_text_1",
    "message_text_2",
    "message_text_4",
    "message_text_5",
    "message_text_5_1",
    "message_text_5_3",
    "message_text_6",
    "message_text_7",
    "message_text_16",
    "message_text_17",
    "message_text_22",
    "message_text_25",
    "message_text_26",
    "message_text_27",
    "message_text_28",
    "message_text_29",
    "message_text_30",
    "message_text_32",
    "message_text_33",
    "message_text_34",
    "message_text_35",
    "software_rev_text",
    "message_text_no_chooser",
    "message_text_no_web_opener",
    "message_text_no_settings_program",
    "profile_apply_failed_text",
    "profile_apply_too_large_text",
    "profile_not_on_device_text",
    "profile_apply_too_large_buttons_text",
    "profile_not_on_device_too_large_text",
    "profile_not_on_device_too_large_buttons_text",
    "profile_part_colours",
    "profile_part_settings",
    "profile_part_macros",
    "profile_part_macros_too_large",
    "profile_part_keys",
    "profile_part_buttons",
    "profile_part_join",
    "save_refused_text",
    "save_refused_kept_text",
};

// Keys the battery indicator gives its phone picture as tool tips.
const char* const kPowerIndicatorKeys[] = {"Phone_type_iphone", "Phone_type_samsung",
                                           "Phone_type_other", "Phone_type_no_device"};

// Keys the device bar entry gives its icon as tool tips, one per device kind.
const char* const kDeviceBarKeys[] = {"kb_device_name_text",      "ms_device_name_text",
                                      "hard_mp_device_name_text", "soft_mp_device_name_text",
                                      "hd_device_name_text",      "hub_device_name_text",
                                      "unknow_device_name_text"};

// The lighting page's direction captions and the recoil page's direction texts.
const char* const kLightAndRecoilKeys[] = {
    "light_set_right_to_left_text",
    "light_set_left_to_right_text",
    "light_set_clockwise_text",
    "light_set_anticlockwise_text",
    "light_set_down_to_up_text",
    "light_set_up_to_down_text",
    "light_set_outside_to_inside_text",
    "light_set_inside_to_outside_text",
    "mouse_move_to_left_text",
    "mouse_move_to_right_text",
    "mouse_move_to_up_text",
    "mouse_move_to_down_text",
};

// The settings window's status texts and the update list rows' state texts.
const char* const kUpdateKeys[] = {
    "GetUpdateInfoText", "HaveUpdateInfoText", "NoUpdateInfoText", "ISUpdateINGText",
    "UpdateIsLastText",  "LessUpdateText",     "NeedUpdateText",   "DownloadWaitText",
    "DownloadIngText",   "DownloadOkText",     "UpdateIngText",    "UpdateOkText",
    "UpdateFailText",
};

// The light mode names the device objects put in the mode list, from "default_light.json".
std::vector<std::string> LightModeKeys() {
    const Json::Value doc = CJsonFileUtil::ReadJsonFile(
        core::FromPath(testenv::ResourceDir() / "DefaultData" / "default_light.json"));
    std::vector<std::string> out;
    for (const Json::Value& kind : doc["DefaultLightName"]) {
        for (const Json::Value& mode : kind) {
            out.push_back(mode["LightName"].asString());
        }
    }
    EXPECT_FALSE(out.empty()) << "default_light.json names no light mode";
    return out;
}

// Keys the key tables give to key buttons, combo items and labels.
std::vector<std::string> TableKeys() {
    std::vector<std::string> out;
    auto add = [&out](const wchar_t* key) { out.push_back(CDuiString(key).ToUtf8()); };
    for (const wchar_t* key : KeyNameTable) {
        add(key);
    }
    for (const wchar_t* key : MouseActionNameTable) {
        add(key);
    }
    for (const wchar_t* key : MouseButtonNameTable) {
        add(key);
    }
    for (auto table : {std::span<const pages::KeyFunctionRow>(pages::g_MouseKeyFunctionTable),
                       std::span<const pages::KeyFunctionRow>(pages::g_MouseDpiFunctionTable),
                       std::span<const pages::KeyFunctionRow>(pages::g_MediaKeyTable),
                       std::span<const pages::KeyFunctionRow>(pages::g_SystemKeyTable),
                       std::span<const pages::KeyFunctionRow>(pages::g_ShortcutKeyTable),
                       std::span<const pages::KeyFunctionRow>(pages::g_ExtraKeyTable)}) {
        for (const pages::KeyFunctionRow& row : table) {
            add(row.NameKey);
        }
    }
    for (const wchar_t* key : pages::g_GunNameTable) {
        add(key);
    }
    return out;
}

std::vector<fs::path> SkinFiles() {
    std::vector<fs::path> out;
    const fs::path root = ProductSkinDir();
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file() || e.path().extension() != ".xml") {
            continue;
        }
        const fs::path rel = fs::relative(e.path(), root);
        const std::string first = rel.begin()->string();
        const std::string name = rel.filename().string();
        // The toolkit's own test skin, the index and the language files are no layouts. The
        // device bar entry's and the device pages' roots are classes of the device folder, whose
        // tests build them.
        if (first == "test" || name == "res.xml" || name.rfind("lan_", 0) == 0 ||
            name == "DeviceOption.xml" || rel.parent_path().filename() == "DeviceXml") {
            continue;
        }
        out.push_back(rel);
    }
    return out;
}

struct Language {
    std::string file;
    std::map<std::string, std::string> texts;
};

std::vector<Language> LanguagesOfConfig(std::vector<std::string>* textKeys) {
    const Json::Value config = CJsonFileUtil::ReadJsonFile(
        core::FromPath(testenv::ResourceDir() / "DefaultData" / "Language.config"));
    std::vector<Language> out;
    for (const Json::Value& entry : config["Language"]) {
        Language lang;
        lang.file = entry["Language_file"].asString();
        textKeys->push_back(entry["Language_text"].asString());
        pugi::xml_document doc;
        EXPECT_TRUE(doc.load_file((ProductSkinDir() / lang.file).c_str())) << lang.file;
        for (pugi::xml_node n : doc.document_element().children("Text")) {
            EXPECT_FALSE(lang.texts.count(n.attribute("id").value()))
                << lang.file << " names " << n.attribute("id").value() << " twice";
            lang.texts[n.attribute("id").value()] = n.attribute("value").value();
        }
        out.push_back(lang);
    }
    return out;
}

class SkinLint : public PageTest {
protected:
    // The macro folder's classes build its layout files (their roots come from the factory).
    void SetUp() override {
        PageTest::SetUp();
        macro::RegisterMacroControls();
    }
};

TEST_F(SkinLint, EveryResourceEntryAndSkinFileBuilds) {
    // Strictly: an element or attribute the toolkit does not take fails the test with its file
    // and line, sub-pages built by placeholders included.
    uitest::StrictSkins strict;
    pugi::xml_document res;
    ASSERT_TRUE(res.load_file((ProductSkinDir() / "res.xml").c_str()));
    std::set<std::string> entries;
    for (pugi::xml_node n : res.document_element().children("Xml")) {
        entries.insert(n.attribute("name").value());
    }
    EXPECT_TRUE(entries.count("XML_MSG"));

    // Each file is built the way a window or the main window's callback builds it.
    struct Callback : IDialogBuilderCallback {
        CPaintManagerUI* pm = nullptr;
        CControlUI* CreateControl(LPCTSTR name) override {
            if (CControlUI* c = pages::CreatePageControl(name, pm)) {
                return c;
            }
            if (CControlUI* c = macro::CreateMacroControl(name, pm)) {
                return c;
            }
            // The main window's device bar is a class of the device folder.
            if (CControlUI* c = devices::CreateDeviceControl(name)) {
                return c;
            }
            return update::CreateUpdateControl(name);
        }
    };
    auto build = [](const CDuiString& source) {
        CPaintManagerUI pm;
        Callback callback;
        callback.pm = &pm;
        CDialogBuilder builder;
        CControlUI* root = builder.Create(source.GetData(), nullptr, &callback, &pm);
        EXPECT_NE(root, nullptr) << source.ToUtf8() << ": " << builder.GetLastError().ToUtf8();
        if (root != nullptr) {
            pm.AttachDialog(root);
        }
    };
    for (const std::string& name : entries) {
        SCOPED_TRACE(name);
        build(CDuiString::FromUtf8(name));
    }
    for (const fs::path& rel : SkinFiles()) {
        SCOPED_TRACE(rel.string());
        build(core::FromPath(rel));
    }
    // The page folder's sub-page placeholders.
    build(L"<Window><VerticalLayout><DeviceProfileUI/></VerticalLayout></Window>");
    build(
        L"<Window><VerticalLayout><Voice6533SetControlUI/><MagicSetControlUI/>"
        L"<VirtualSetControlUI/></VerticalLayout></Window>");
    build(L"<Window><VerticalLayout><LightSetControlUI/></VerticalLayout></Window>");
    build(L"<Window><VerticalLayout><ShootKeySetControlUI/></VerticalLayout></Window>");
    build(L"<Window><VerticalLayout><KeySetControlUI/></VerticalLayout></Window>");
    build(
        L"<Window><HorizontalLayout><MacroSetControlLeftUI/><MacroSetControlUI/>"
        L"<MacroControlLeft/></HorizontalLayout></Window>");
    strict.ExpectNone();
}

TEST_F(SkinLint, EveryKeyIsInEveryLanguageFileOfTheLanguageList) {
    std::vector<std::string> keys(std::begin(kCodeKeys), std::end(kCodeKeys));
    keys.insert(keys.end(), std::begin(kPowerIndicatorKeys), std::end(kPowerIndicatorKeys));
    keys.insert(keys.end(), std::begin(kDeviceBarKeys), std::end(kDeviceBarKeys));
    keys.insert(keys.end(), std::begin(kLightAndRecoilKeys), std::end(kLightAndRecoilKeys));
    keys.insert(keys.end(), std::begin(kUpdateKeys), std::end(kUpdateKeys));
    for (const std::string& key : LightModeKeys()) {
        keys.push_back(key);
    }
    for (const std::string& key : TableKeys()) {
        keys.push_back(key);
    }
    std::vector<Language> languages = LanguagesOfConfig(&keys);
    ASSERT_GE(languages.size(), 2u);
    for (const fs::path& rel : SkinFiles()) {
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file((ProductSkinDir() / rel).c_str())) << rel;
        for (pugi::xpath_node x : doc.select_nodes("//*[@resourcetext='true']")) {
            const std::string key = x.node().attribute("text").value();
            if (!key.empty()) {
                keys.push_back(key);
            }
        }
    }
    for (const Language& lang : languages) {
        for (const std::string& key : keys) {
            EXPECT_TRUE(lang.texts.count(key)) << key << " is missing from " << lang.file;
            EXPECT_FALSE(lang.texts.count(key) && lang.texts.at(key).empty())
                << key << " is empty in " << lang.file;
        }
        std::set<std::string> mine;
        std::set<std::string> first;
        for (const auto& [k, v] : lang.texts)
            mine.insert(k);
        for (const auto& [k, v] : languages[0].texts)
            first.insert(k);
        EXPECT_EQ(mine, first) << lang.file << " and " << languages[0].file << " hold other keys";
    }
    // The texts with places for a number, a name or a list keep exactly those places in every
    // language, and no other '%'.
    // A text with places of two kinds names its total of '%' in a row of its own.
    const struct {
        const char* key;
        const char* place;
        std::size_t count;
        std::size_t percents = 0;  // 0: count
    } places[] = {{"message_text_16", "%d", 1},
                  {"profile_apply_failed_text", "%s", 2},
                  {"profile_apply_too_large_text", "%s", 2},
                  {"profile_part_macros_too_large", "%d", 1},
                  {"profile_not_on_device_text", "%s", 2},
                  {"profile_apply_too_large_buttons_text", "%s", 2},
                  {"profile_not_on_device_too_large_text", "%s", 2, 3},
                  {"profile_not_on_device_too_large_text", "%d", 1, 3},
                  {"profile_not_on_device_too_large_buttons_text", "%s", 2, 3},
                  {"profile_not_on_device_too_large_buttons_text", "%d", 1, 3},
                  {"save_refused_text", "%s", 1},
                  {"save_refused_kept_text", "%s", 1}};
    for (const Language& lang : languages) {
        for (const auto& p : places) {
            const std::string t = lang.texts.count(p.key) ? lang.texts.at(p.key) : "";
            std::size_t found = 0;
            for (std::size_t at = t.find(p.place); at != std::string::npos;
                 at = t.find(p.place, at + 2)) {
                ++found;
            }
            EXPECT_EQ(found, p.count) << p.key << " in " << lang.file;
            EXPECT_EQ(static_cast<std::size_t>(std::count(t.begin(), t.end(), '%')),
                      p.percents != 0 ? p.percents : p.count)
                << p.key << " in " << lang.file;
        }
    }
}

TEST_F(SkinLint, ANewUserStartsInEnglishAndChineseKeepsIndexZero) {
    const Json::Value config = CJsonFileUtil::ReadJsonFile(
        core::FromPath(testenv::ResourceDir() / "DefaultData" / "Language.config"));
    ASSERT_GE(config["Language"].size(), 2u);
    EXPECT_EQ(config["Language"][0]["Language_file"].asString(), "lan_cn.xml");
    // An empty settings store looks up the id 520.
    int found = -1;
    for (Json::ArrayIndex i = 0; i < config["Language"].size(); ++i) {
        if (found < 0 && config["Language"][i]["Language_ID"].asInt() == 520) {
            found = static_cast<int>(i);
        }
    }
    EXPECT_EQ(found, 1);
    EXPECT_EQ(config["Language"][1]["Language_file"].asString(), "lan_en.xml");
}

// The faces the shared resources name, each with the characters it has.
std::vector<std::pair<std::string, FcCharSet*>> SkinFaces() {
    pugi::xml_document doc;
    EXPECT_TRUE(
        doc.load_file((ProductSkinDir() / "XML" / "Common" / "SharedResources.xml").c_str()));
    std::set<std::string> families;
    for (pugi::xml_node font : doc.document_element().children("Font")) {
        std::string list = font.attribute("name").value();
        size_t start = 0;
        while (start <= list.size()) {
            size_t comma = list.find(',', start);
            std::string family =
                list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            if (!family.empty()) {
                families.insert(family);
            }
            if (comma == std::string::npos) {
                break;
            }
            start = comma + 1;
        }
    }
    std::vector<std::pair<std::string, FcCharSet*>> out;
    FcInit();
    for (const std::string& family : families) {
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()));
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        FcChar8* matched = nullptr;
        FcCharSet* chars = nullptr;
        if (match != nullptr &&
            FcPatternGetString(match, FC_FAMILY, 0, &matched) == FcResultMatch &&
            std::string(reinterpret_cast<char*>(matched)) == family &&
            FcPatternGetCharSet(match, FC_CHARSET, 0, &chars) == FcResultMatch) {
            out.emplace_back(family, FcCharSetCopy(chars));
        } else {
            ADD_FAILURE() << "the face " << family << " is not installed (scripts/install-deps.sh)";
        }
        if (match != nullptr) {
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
    }
    return out;
}

TEST_F(SkinLint, NoTextMissesGlyphs) {
    std::vector<std::string> keys;
    std::vector<std::pair<std::string, std::string>> texts;  // where, text
    for (const Language& lang : LanguagesOfConfig(&keys)) {
        for (const auto& [k, v] : lang.texts) {
            texts.emplace_back(lang.file + ":" + k, v);
        }
    }
    for (const fs::path& rel : SkinFiles()) {
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file((ProductSkinDir() / rel).c_str()));
        for (pugi::xpath_node x : doc.select_nodes("//*[@text]")) {
            if (!x.node().attribute("resourcetext").as_bool(false)) {
                texts.emplace_back(rel.string() + ":" + x.node().attribute("name").value(),
                                   x.node().attribute("text").value());
            }
        }
        // Texts given through styles.
        for (pugi::xml_node style : doc.document_element().children("Style")) {
            const std::string value = style.attribute("value").value();
            const size_t at = value.find("text=\"");
            if (at != std::string::npos && (at == 0 || value[at - 1] == ' ')) {
                const size_t end = value.find('"', at + 6);
                texts.emplace_back(rel.string() + ":" + style.attribute("name").value(),
                                   value.substr(at + 6, end - at - 6));
            }
        }
    }
    const auto faces = SkinFaces();
    ASSERT_FALSE(faces.empty());
    for (const auto& [where, text] : texts) {
        const CDuiString wide = CDuiString::FromUtf8(text);
        for (wchar_t ch : wide.str()) {
            if (ch < 0x20 || ch == 0x7F) {
                continue;
            }
            bool covered = false;
            for (const auto& [family, chars] : faces) {
                covered = covered || FcCharSetHasChar(chars, static_cast<FcChar32>(ch));
            }
            EXPECT_TRUE(covered) << where << ": U+" << std::hex << static_cast<unsigned>(ch)
                                 << " has no glyph in the skin's faces";
        }
    }
    for (const auto& [family, chars] : faces) {
        FcCharSetDestroy(chars);
    }
}

// A disabled button must not look like one that takes a click: every style the skin's buttons
// take that fills the button gives the disabled button a fill and a text colour of its own. Each
// style is drawn on a button whose text is a full block, whose inside has the text's colour.
TEST_F(SkinLint, EveryFilledButtonStyleLooksDisabledWhenDisabled) {
    std::set<std::string> styles;
    for (const fs::path& rel : SkinFiles()) {
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file((ProductSkinDir() / rel).c_str()));
        for (pugi::xpath_node x : doc.select_nodes("//Button[@style]")) {
            styles.insert(x.node().attribute("style").value());
        }
    }
    ASSERT_TRUE(styles.count("primary_btn_style"));
    ASSERT_TRUE(styles.count("secondary_btn_style"));
    int filled = 0;
    for (const std::string& style : styles) {
        SCOPED_TRACE(style);
        PageHost host(
            "<HorizontalLayout height=\"40\"><Button name=\"b\" width=\"120\" "
            "height=\"32\" style=\"" +
                style + "\" text=\"\u2588\"/><Control/></HorizontalLayout>",
            200, 40);
        ASSERT_TRUE(host.Open());
        auto* button = host.Find<CButtonUI>(L"b");
        ASSERT_NE(button, nullptr);
        // What the button draws inside its border, and in its middle.
        auto look = [&] {
            UiDriver::Paint(host.GetHWND());
            const RECT r = button->GetPos();
            cairo_surface_t* s = host.pm().GetSurface();
            return std::pair{
                CRenderEngine::GetPixel(s, r.left + 3, r.top + 3),
                CRenderEngine::GetPixel(s, (r.left + r.right) / 2, (r.top + r.bottom) / 2)};
        };
        const auto [fill, text] = look();
        if (button->GetBkColor() == 0) {
            continue;  // no fill: a text on the page's own background
        }
        ++filled;
        EXPECT_EQ(fill, button->GetBkColor());
        button->SetEnabled(false);
        const auto [disabledFill, disabledText] = look();
        EXPECT_NE(disabledFill, fill) << "a disabled button keeps the fill of an enabled one";
        EXPECT_NE(disabledText, text) << "a disabled button keeps the text of an enabled one";
        EXPECT_NE(disabledText, disabledFill);
    }
    EXPECT_GE(filled, 3);
}

}  // namespace
}  // namespace pagetest
