// Every keyboard model's device page from the product skin, built strictly with its sub-pages and
// bound by a keyboard of that model row: the key picture's buttons are real keys of the keyboard's
// key table and become the device's key and light buttons, the national layouts carry their own
// keys, every text the page names is in every language file, the function tabs hold the pages the
// function modes show, the macro pages list the model's macros, and the compact keyboards show a
// dual-function picture for every combination of their options.
#include <pugixml.hpp>

#include <filesystem>
#include <map>
#include <set>

#include "devices/DeviceOptionUI.h"
#include "devices/MacroBlock.h"
#include "devices/QuenmarkKeyboardDevice.h"
#include "link/JsonFileUtil.h"
#include "macro/MacroControlLeftUI.h"
#include "macro/MacroControlUI.h"
#include "pages/DevicePictureUI.h"
#include "pages/DeviceProfileUI.h"
#include "pages/LightControlUI.h"
#include "pages/PageControls.h"
#include "platform/core/Paths.h"
#include "platform/ui/UIRender.h"
#include "sim/SimKeyboardModel.h"
#include "tables/DeviceKeyTables.h"
#include "tables/DeviceTables.h"
#include "tables/KeyTables.h"
#include "tests/devices/DeviceFixtures.h"
#include "tests/devices/DeviceTestSupport.h"
#include "tests/devices/KeyListChecks.h"
#include "tests/devices/KeyboardRig.h"
#include "tests/platform/ui/StrictSkin.h"
#include "tests/support/TestEnv.h"

namespace {

using namespace DuiLib;
using devtest::DeviceSetup;
namespace fs = std::filesystem;

constexpr int kPageWidth = 1000;  // the device page's width in the main window

// The model rows of the keyboards.
std::vector<int> KeyboardRows() {
    std::vector<int> rows;
    for (int row = 0; row < g_DeviceModelTableCount; ++row) {
        if (g_DeviceModelTable[row].Kind == 1) {
            rows.push_back(row);
        }
    }
    return rows;
}

// True when key index n of the keyboard's default table is a key with a name (not a placeholder).
bool IsNamedKey(int n) {
    if (n < 0 || n >= KeyboardDefaultKeyCount) {
        return false;
    }
    const KeyCodeRecord& d = KeyboardDefaultKeyTable[n];
    for (int i = 0; i < KeyCodeTableCount; ++i) {
        const KeyCodeRecord& r = KeyCodeTable[i];
        if (r.Kind == d.Kind && r.Value1 == d.Value1 && r.Value2 == d.Value2) {
            return true;
        }
    }
    return false;
}

// The ids of a language file.
std::set<std::string> LanguageIds(const char* file) {
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_file((testenv::ResourceDir() / "skin" / file).c_str())) << file;
    std::set<std::string> ids;
    for (pugi::xml_node n : doc.document_element().children("Text")) {
        ids.insert(n.attribute("id").value());
    }
    return ids;
}

// Builds the row's page strictly into a new window of the main window's width and sets up a
// keyboard of the row on it, with two macros in the model's user data folder.
devices::CQuenmarkKeyboardDevice* BuildKeyboardPage(
    std::unique_ptr<devtest::DeviceMainStandIn>& host, int row) {
    const DeviceSetup s = DeviceSetup::FromTables(row);
    const fs::path userDir = core::UserDataDir() / core::ToPath(s.modelName);
    fs::create_directories(userDir);
    Json::Value config(Json::objectValue);
    for (const char* name : {"Reload", "Combo"}) {
        Json::Value e(Json::objectValue);
        e["MacroName"] = name;
        e["Guid"] = std::string("guid_") + name;
        config["MacroInfo"].append(e);
    }
    EXPECT_TRUE(CJsonFileUtil::WriteJsonFileAt(userDir / "macro.config", config));

    uitest::StrictSkins strict;
    host.reset();
    host = std::make_unique<devtest::DeviceMainStandIn>("<VerticalLayout name=\"pages\"/>",
                                                        kPageWidth, 720);
    EXPECT_TRUE(host->Open());
    CDialogBuilder builder;
    devtest::ProductControls callback(&host->pm());
    CControlUI* built =
        builder.Create(s.pageXml.GetData(), nullptr, &callback, &host->pm(), nullptr);
    EXPECT_NE(built, nullptr) << builder.GetLastError().ToUtf8();
    auto* dev = dynamic_cast<devices::CQuenmarkKeyboardDevice*>(built);
    if (dev == nullptr) {
        return nullptr;
    }
    host->Find<CContainerUI>(L"pages")->Add(dev);
    EXPECT_NE(host->SetUpDevice(dev, s), nullptr);
    strict.ExpectNone();
    return dev;
}

class KeyboardPages : public devtest::DeviceTest {
protected:
    devices::CQuenmarkKeyboardDevice* Build(int row) { return BuildKeyboardPage(host_, row); }
    CControlUI* Sub(CControlUI* root, const wchar_t* name) {
        return host_->pm().FindSubControlByName(root, name);
    }
};

TEST_F(KeyboardPages, EveryPictureKeyIsAKeyOfTheTableAndBoundToTheDevice) {
    // The keys a national layout adds to the US one.
    const std::map<std::string, std::vector<int>> extraKeys = {
        {"iso", {62, 102}}, {"jis", {62, 79, 80, 83, 100, 101}}, {"us", {}}};
    const std::vector<int> everyLayoutExtras = {62, 79, 80, 83, 100, 101, 102};
    for (int row : KeyboardRows()) {
        const std::string model = CDuiString(g_DeviceModelTable[row].ModelName).ToUtf8();
        SCOPED_TRACE(model);
        devices::CQuenmarkKeyboardDevice* dev = Build(row);
        ASSERT_NE(dev, nullptr);
        // The picture the keyboard's product shows (the full-size page holds three national
        // layouts; the other pages one).
        dev->SelectKeyLayout();
        const int shownPage = std::max(0, dev->GetShownKeyLayout());
        auto* page = dynamic_cast<CContainerUI*>(
            Sub(dev, (L"keyboard_device_key_light_" + std::to_wstring(shownPage)).c_str()));
        ASSERT_NE(page, nullptr);
        auto* tabs = Sub(dev, L"keyboard_device_key_layout");
        ASSERT_NE(tabs, nullptr);

        std::set<int> shown;
        std::vector<RECT> rects;
        for (int i = 0; i < page->GetCount(); ++i) {
            auto* button = dynamic_cast<pages::CDeviceKeyButtonUI*>(page->GetItemAt(i));
            if (button == nullptr) {
                continue;
            }
            const std::string name = button->GetName().ToUtf8();
            ASSERT_EQ(0u, name.rfind("key_", 0)) << name;
            const int n = std::stoi(name.substr(4));
            EXPECT_EQ(CDuiString(L"light_") + std::to_wstring(n).c_str(), button->GetUserData());
            EXPECT_TRUE(IsNamedKey(n)) << name << " is no key of the keyboard's table";
            EXPECT_TRUE(shown.insert(n).second) << name << " twice";
            EXPECT_EQ(button, dev->GetKeyButton(n)) << name;
            EXPECT_EQ(button, dev->GetLightButton(n)) << name;
            const SIZE xy = button->GetFixedXY();
            const RECT r{xy.cx, xy.cy, xy.cx + button->GetFixedWidth(),
                         xy.cy + button->GetFixedHeight()};
            EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= kPageWidth &&
                        r.bottom <= tabs->GetFixedHeight())
                << name << " lies outside the picture";
            for (const RECT& o : rects) {
                EXPECT_FALSE(r.left < o.right && o.left < r.right && r.top < o.bottom &&
                             o.top < r.bottom)
                    << name << " overlaps another key";
            }
            rects.push_back(r);
        }
        // Every keyboard has these; the sixth child is no key (the key mode disables it).
        for (int n : {0, 34, 75, 84, 95, 105, 108, 110}) {
            EXPECT_TRUE(shown.count(n)) << "key " << n << " missing";
        }
        ASSERT_GT(page->GetCount(), 5);
        EXPECT_EQ(nullptr, dynamic_cast<pages::CDeviceKeyButtonUI*>(page->GetItemAt(5)));
        const bool iso =
            model.find("_CZ") != std::string::npos || model.find("_DE") != std::string::npos ||
            model.find("_GE") != std::string::npos || model.find("_de") != std::string::npos;
        const bool jis = model.find("_jk") != std::string::npos;
        const std::vector<int>& extras = extraKeys.at(iso ? "iso" : jis ? "jis" : "us");
        for (int n : everyLayoutExtras) {
            const bool wanted = std::find(extras.begin(), extras.end(), n) != extras.end();
            EXPECT_EQ(wanted, shown.count(n) == 1) << "key " << n;
        }
    }
}

TEST_F(KeyboardPages, EveryTextOfEveryPageIsInEveryLanguageFile) {
    const std::set<std::string> en = LanguageIds("lan_en.xml");
    const std::set<std::string> cn = LanguageIds("lan_cn.xml");
    std::set<std::wstring> files;
    for (int row : KeyboardRows()) {
        files.insert(g_DevicePageTable[row].PageXml);
    }
    EXPECT_EQ(18u, files.size());  // one file serves the four full-size rows of the first model
    for (const std::wstring& file : files) {
        fs::path path = testenv::ResourceDir() / "skin";
        for (const fs::path& part : core::ToPath(CDuiString(file.c_str()))) {
            path /= part;
        }
        SCOPED_TRACE(path.string());
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file(path.c_str()));
        for (pugi::xpath_node x : doc.select_nodes("//*[@resourcetext='true'][@text]")) {
            const std::string key = x.node().attribute("text").value();
            EXPECT_TRUE(en.count(key)) << key << " is missing from lan_en.xml";
            EXPECT_TRUE(cn.count(key)) << key << " is missing from lan_cn.xml";
        }
    }
}

// Every key cap's label fits its key in every language of Language.config, inside the frame the
// key's LED colour draws round it: laid out as the key draws it, it is no wider and no taller, and
// no word of it is wider (a word never breaks in the middle).
TEST_F(KeyboardPages, EveryKeyCapLabelFitsItsKeyInEveryLanguage) {
    // "common/key_light.png" has a border of four opaque pixels; a glyph may touch its inner edge.
    constexpr int kLightFrame = 3;
    const Json::Value config = CJsonFileUtil::ReadJsonFile(
        core::FromPath(testenv::ResourceDir() / "DefaultData" / "Language.config"));
    ASSERT_TRUE(config["Language"].isArray());
    // One model row per page file.
    std::map<std::wstring, int> pageRows;
    for (int row : KeyboardRows()) {
        pageRows.emplace(g_DevicePageTable[row].PageXml, row);
    }
    for (const auto& [file, row] : pageRows) {
        SCOPED_TRACE(CDuiString(g_DeviceModelTable[row].ModelName).ToUtf8());
        devices::CQuenmarkKeyboardDevice* dev = Build(row);
        ASSERT_NE(dev, nullptr);
        for (const Json::Value& language : config["Language"]) {
            const std::string languageFile = language["Language_file"].asString();
            SCOPED_TRACE(languageFile);
            ASSERT_TRUE(CResourceManager::GetInstance()->LoadLanguage(
                CDuiString::FromUtf8(languageFile).GetData()));
            for (int page = 0;; ++page) {
                auto* picture = dynamic_cast<CContainerUI*>(
                    Sub(dev, (L"keyboard_device_key_light_" + std::to_wstring(page)).c_str()));
                if (picture == nullptr) {
                    EXPECT_GT(page, 0);
                    break;
                }
                for (int i = 0; i < picture->GetCount(); ++i) {
                    auto* key = dynamic_cast<pages::CDeviceKeyButtonUI*>(picture->GetItemAt(i));
                    if (key == nullptr) {
                        continue;
                    }
                    const std::wstring label = key->GetText().str();
                    const std::string where =
                        key->GetName().ToUtf8() + " \"" + CDuiString(label.c_str()).ToUtf8() + "\"";
                    const RECT pad = key->GetTextPadding();
                    const int width = key->GetFixedWidth() - 2 * kLightFrame;
                    const int height = key->GetFixedHeight() - 2 * kLightFrame;
                    const SIZE drawn = CRenderEngine::GetTextSize(
                        &host_->pm(), label.c_str(), key->GetFont(), key->GetTextStyle(),
                        key->GetFixedWidth() - pad.left - pad.right);
                    EXPECT_LE(drawn.cx, width) << where << " is too wide";
                    EXPECT_LE(drawn.cy, height) << where << " is too tall";
                    const bool wraps = (key->GetTextStyle() & DT_WORDBREAK) != 0;
                    std::wstring word;
                    for (wchar_t c : label + L'\n') {
                        if (c != L'\n' && (!wraps || c != L' ')) {
                            word += c;
                            continue;
                        }
                        const SIZE size = CRenderEngine::GetTextSize(&host_->pm(), word.c_str(),
                                                                     key->GetFont(), DT_SINGLELINE);
                        EXPECT_LE(size.cx, width) << where << " breaks within a word";
                        word.clear();
                    }
                }
            }
        }
        ASSERT_TRUE(CResourceManager::GetInstance()->LoadLanguage(L"lan_en.xml"));
    }
}

TEST_F(KeyboardPages, FunctionTabsHoldThePagesAndTheMacroPagesListTheModelsMacros) {
    for (int row : KeyboardRows()) {
        const CDuiString model = g_DeviceModelTable[row].ModelName;
        SCOPED_TRACE(model.ToUtf8());
        devices::CQuenmarkKeyboardDevice* dev = Build(row);
        ASSERT_NE(dev, nullptr);
        auto* outer = dynamic_cast<CTabLayoutUI*>(Sub(dev, L"device_function_switch"));
        auto* inner = dynamic_cast<CTabLayoutUI*>(Sub(dev, L"device_key_function_switch"));
        ASSERT_TRUE(outer != nullptr && inner != nullptr);
        ASSERT_GE(outer->GetCount(), 5);
        ASSERT_GE(inner->GetCount(), 5);
        EXPECT_NE(nullptr, Sub(inner->GetItemAt(0), L"LightControlItem"));
        EXPECT_NE(nullptr, Sub(inner->GetItemAt(1), L"KeySetControlItem"));
        EXPECT_NE(nullptr, Sub(outer->GetItemAt(1), L"MacroControlItem"));
        EXPECT_NE(nullptr, Sub(outer->GetItemAt(3), L"repeat_delay_check_0"));
        const bool compact = model.Find(L"_T59_") >= 0;
        EXPECT_EQ(compact, Sub(outer->GetItemAt(4), L"Dualfunction_View") != nullptr);
        EXPECT_EQ(compact, Sub(outer->GetItemAt(4), L"DualFunction_3") != nullptr);

        // The macro editor and its side panel read the model's folder; the key page's macro list
        // holds the same names.
        macro::CMacroControlUI* macros = dev->GetMacroPage();
        macro::CMacroControlLeftUI* left = dev->GetMacroLeftPage();
        ASSERT_TRUE(macros != nullptr && left != nullptr);
        EXPECT_EQ(static_cast<CControlUI*>(macros), Sub(dev, L"MacroControlItem"));
        EXPECT_EQ(static_cast<CControlUI*>(left), Sub(dev, L"MacroControlLeftItem"));
        EXPECT_EQ(dev->GetUserDataDir(), macros->GetMacroDir());
        EXPECT_EQ(dev->GetUserDataDir(), left->GetMacroDir());
        EXPECT_EQ((std::vector<CDuiString>{L"Reload", L"Combo"}), macros->GetMacroNames());
        auto* names = dynamic_cast<CListUI*>(Sub(left, L"macro_name_list_left"));
        ASSERT_NE(names, nullptr);
        EXPECT_EQ(2, names->GetCount());
        auto* combo = dynamic_cast<CComboUI*>(Sub(dev, L"keyset_macro_combo"));
        ASSERT_NE(combo, nullptr);
        ASSERT_EQ(2, combo->GetCount());
        EXPECT_EQ(CDuiString(L"Combo"), combo->GetItemAt(1)->GetText());
    }
}

TEST_F(KeyboardPages, CompactKeyboardsShowTheirOptionsPicture) {
    struct Case {
        DualFunctionSettings flags;
        int picture;
    };
    const Case cases[] = {
        {{1, 0, 1, 0}, 5}, {{0, 0, 0, 0}, 0}, {{1, 1, 1, 1}, 15}, {{0, 0, 0, 1}, 8}};
    for (int row : KeyboardRows()) {
        const CDuiString model = g_DeviceModelTable[row].ModelName;
        if (model.Find(L"_T59_") < 0) {
            continue;
        }
        SCOPED_TRACE(model.ToUtf8());
        devices::CQuenmarkKeyboardDevice* dev = Build(row);
        ASSERT_NE(dev, nullptr);
        CControlUI* view = Sub(dev, L"Dualfunction_View");
        ASSERT_NE(view, nullptr);
        const fs::path folder =
            core::InstallDir() / "skin" / "common" / "DualFunctionPictrue" / core::ToPath(model);
        for (int n = 0; n < 16; ++n) {
            EXPECT_TRUE(fs::is_regular_file(folder / (std::to_string(n) + ".png"))) << n;
        }
        dev->ApplyProfileData();  // the profile the flags are stored in
        for (const Case& c : cases) {
            SCOPED_TRACE(c.picture);
            // Through the profile, as a profile change or a connect brings the flags.
            dev->SetDualFunctionFlags(c.flags);
            dev->SaveProfile();
            dev->ApplyProfileData();
            dev->RefreshDeviceUI();
            EXPECT_EQ((folder / (std::to_string(c.picture) + ".png")).string(),
                      view->GetBkImage().ToUtf8());
            EXPECT_EQ(c.flags.AltRToLeft != 0, dev->IsDualFunctionSelected(3) == 1);
        }
        // Restoring the defaults (all four off, the factory light) brings the options, the
        // picture and the light back, in the page and in the profile file.
        dev->SetDualFunctionFlags({1, 1, 1, 1});
        LightInfo light = dev->GetLightInfo();
        const LightInfo factoryLight = light;
        light.Red = static_cast<BYTE>(factoryLight.Red ^ 0x5A);
        dev->SetLightInfo(light);
        dev->SaveProfile();
        dev->ApplyProfileData();
        dev->LoadDefaultProfile();
        EXPECT_EQ(0, dev->GetDualFunctionMask());
        EXPECT_EQ(0, dev->IsDualFunctionSelected(0));
        EXPECT_EQ((folder / "0.png").string(), view->GetBkImage().ToUtf8());
        EXPECT_EQ(factoryLight.Red, dev->GetLightInfo().Red);
        dev->ApplyProfileData();  // what the file holds now
        EXPECT_EQ(0, dev->GetDualFunctionFlags().Key1ToF1);
        EXPECT_EQ(factoryLight.Red, dev->GetLightInfo().Red);
        // The main window sets the bits one by one from the options.
        dev->SetDualFunctionMaskBit(0, true);
        dev->SetDualFunctionMaskBit(1, true);
        dev->SetDualFunctionMaskBit(3, false);
        dev->SetDualFunctionMaskBit(4, true);
        EXPECT_EQ(3, dev->GetDualFunctionMask());
        dev->ShowDualFunctionPicture(dev->GetDualFunctionMask());
        EXPECT_EQ((folder / "3.png").string(), view->GetBkImage().ToUtf8());
    }
}

// The full-size keyboard's page with the model keyboard connected by wire.
class KeyboardPageConnected : public devtest::SimDeviceTest {
protected:
    void SetUp() override {
        devtest::SimDeviceTest::SetUp();
        dev_ = BuildKeyboardPage(host_, devtest::ModelRow(0x3738, 186, 1));
        ASSERT_NE(dev_, nullptr);
        sim_ = sim::MakeSimModelKeyboard();
        ASSERT_TRUE(bus_->Plug(sim_.wired));
        ASSERT_TRUE(host_->OpenCommandInterface(dev_, PathOf(sim_.wired, 1, 4), false));
        UiDriver::Advance(500);
        ASSERT_EQ(1, dev_->CommandChannel().m_bOpened);
    }
    // The keyboard's active slot switches to mode code mode; the keyboard reads it.
    void KeyboardMode(BYTE mode) {
        sim_.device->EditMemory([mode](sim::SimCommandMemory& m) {
            m.settings[static_cast<std::size_t>(m.settings[0]) * sim::kSimConfigBlockSize + 1] =
                mode;
        });
        int slot = -1;
        ASSERT_EQ(1, dev_->ReadDeviceConfig(&slot));
    }
    devices::CQuenmarkKeyboardDevice* dev_ = nullptr;
    sim::SimCommandPair sim_;
};

TEST_F(KeyboardPageConnected, PresetColoursArePreviewedOnlyInTheCustomColourModes) {
    auto* light = dynamic_cast<pages::CLightControlUI*>(
        host_->pm().FindSubControlByName(dev_, L"LightControlItem"));
    ASSERT_NE(light, nullptr);
    struct Case {
        BYTE mode;
        BYTE preset;
        const wchar_t* red;  // the page's red field afterwards; null: as the light state
        const wchar_t* green;
        const wchar_t* blue;
    };
    const Case cases[] = {{19, 3, L"0", L"255", L"0"},
                          {20, 1, L"255", L"96", L"0"},
                          {19, 10, nullptr, nullptr, nullptr},
                          {6, 3, nullptr, nullptr, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.mode) << " " << int(c.preset));
        KeyboardMode(c.mode);
        dev_->RefreshDeviceUI();
        const LightInfo before = dev_->GetLightInfo();
        const CDuiString red = light->GetColorEditR(), green = light->GetColorEditG(),
                         blue = light->GetColorEditB();
        dev_->PreviewPresetColor(c.preset);
        EXPECT_EQ(c.red != nullptr ? CDuiString(c.red) : red, light->GetColorEditR());
        EXPECT_EQ(c.green != nullptr ? CDuiString(c.green) : green, light->GetColorEditG());
        EXPECT_EQ(c.blue != nullptr ? CDuiString(c.blue) : blue, light->GetColorEditB());
        // A preview only: the light state and the profile keep their colour.
        EXPECT_EQ(before.Red, dev_->GetLightInfo().Red);
        EXPECT_EQ(before.Green, dev_->GetLightInfo().Green);
        EXPECT_EQ(before.Red, dev_->Profile().GetLightInfo().Red);
    }
}

TEST_F(KeyboardPageConnected, MacroKeysRenumberedByTheConnectReachTheProfileFileAndThePages) {
    // The user's second macro ("Combo") has events the keyboard also holds, as its macro 0.
    const devices::MacroEvents combo = rig::Events(3, 4), unknown = rig::Events(2, 30);
    const fs::path userDir = core::ToPath(dev_->GetUserDataDir());
    Json::Value file(Json::objectValue);
    for (const MacroEvent& e : combo) {
        MacroEventToJson(e, file["Events"].append(Json::Value()));
    }
    ASSERT_TRUE(CJsonFileUtil::WriteJsonFileAt(userDir / "guid_Combo.mac", file));
    // Key 5 plays the keyboard's macro 0 (Combo), key 7 its macro 1, which the user lacks.
    const sim::SimKeyboardModelMap map = sim::KeyboardModelMap();
    const std::vector<std::uint8_t> block = devices::BuildMacroBlock({combo, unknown});
    sim_.device->EditMemory([&](sim::SimCommandMemory& m) {
        std::fill(m.macros.begin(), m.macros.end(), 0);
        std::copy(block.begin(), block.end(), m.macros.begin());
        const std::pair<int, std::array<std::uint8_t, 3>> keys[] = {{5, {0x70, 0, 2}},
                                                                    {7, {0x71, 1, 4}}};
        for (const auto& [key, bytes] : keys) {
            const int p = map.positionOfKey[static_cast<std::size_t>(key)];
            ASSERT_GE(p, 0);
            std::copy(bytes.begin(), bytes.end(), m.keys.begin() + p * 3);
        }
    });

    dev_->ConnectDevice(0);
    const KeyAssignment key5{5, 0x70, 1, 2}, key7{7, 0x71, 2, 4};  // "macro.config" indices
    EXPECT_EQ(key5, dev_->GetKeyMap()[5].Current);
    EXPECT_EQ(key7, dev_->GetKeyMap()[7].Current);
    // The connect saved the profile with the list as read, not the list it had applied.
    const std::vector<KeyAssignmentEntry> stored = devtest::KeyListInFile(dev_->GetProfilePath());
    ASSERT_GT(stored.size(), 7u);
    EXPECT_EQ(key5.Pack(), stored[5].Current.Pack());
    EXPECT_EQ(key7.Pack(), stored[7].Current.Pack());
    EXPECT_EQ(dev_->GetKeyMap()[0].Current.Pack(), stored[0].Current.Pack());
    // The macro the keyboard added is listed by the editor, its side panel and the key page.
    ASSERT_EQ(3u, dev_->GetMacroPage()->GetMacroNames().size());
    EXPECT_EQ(CDuiString(L"Unnamed Macro_1"), dev_->GetMacroPage()->GetMacroNames()[2]);
    auto* names =
        dynamic_cast<CListUI*>(host_->pm().FindSubControlByName(dev_, L"macro_name_list_left"));
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(3, names->GetCount());
    auto* comboList =
        dynamic_cast<CComboUI*>(host_->pm().FindSubControlByName(dev_, L"keyset_macro_combo"));
    ASSERT_NE(comboList, nullptr);
    EXPECT_EQ(3, comboList->GetCount());
}

TEST_F(KeyboardPageConnected, AFactoryResetOnTheKeyboardRestoresTheSelectedProfileOnce) {
    ASSERT_NE(nullptr, dev_->GetProfilePage());
    ASSERT_GE(dev_->GetProfilePage()->GetSelectedProfileIndex(), 0);
    const CDuiString path = dev_->GetProfilePath();
    // The user's edit of key 0, saved to the keyboard, is in the profile file.
    auto editKey0 = [this](BYTE usage) {
        std::vector<KeyAssignmentEntry> keys = dev_->GetKeyMap();
        keys[0].Current = {0, 0x30, usage, 0x00};
        dev_->SetKeyMap(keys);
        ASSERT_TRUE(dev_->WriteKeyList(0, keys).Whole());
        dev_->SaveProfile();
    };
    editKey0(0xE9);
    ASSERT_EQ(0x30E900, devtest::KeyListInFile(path)[0].Current.Pack());

    dev_->OpenHidDevice(PathOf(sim_.wired, 1, 3), devices::CQuenmarkKeyboardDevice::kWiredNotify);
    ASSERT_TRUE(sim::FactoryResetKeyboard(sim_, false));
    CControlUI* entry = dev_->GetDeviceOption();
    ASSERT_TRUE(WaitFor([&] { return host_->pm().HasTimer(entry, devices::TIMER_DEVICE_SYNC); }));
    // The profile went back to the factory's as the code came...
    EXPECT_NE(0x30E900, devtest::KeyListInFile(path)[0].Current.Pack());
    EXPECT_NE(0x30E900, dev_->GetKeyMap()[0].Current.Pack());
    // ...and only then: the edit made while the keyboard settles outlives the re-read.
    editKey0(0xEA);
    UiDriver::Advance(devices::CQuenmarkKeyboardDevice::kFactoryResetDelayMs);
    EXPECT_FALSE(host_->pm().HasTimer(entry, devices::TIMER_DEVICE_SYNC));
    EXPECT_EQ(0, dev_->LastNotifyCode());
    UiDriver::Advance(5000);
    EXPECT_EQ(0x30EA00, devtest::KeyListInFile(path)[0].Current.Pack());
    EXPECT_EQ(0x30EA00, dev_->GetKeyMap()[0].Current.Pack());
    dev_->CloseHidDevice(devices::CQuenmarkKeyboardDevice::kWiredNotify);
}

}  // namespace
