// The macro editor beside the side panel as a user sees it: the real window backend on an X
// display (ctest gives it an Xvfb of its own), the product skin in English and in Simplified
// Chinese, with rows of every kind and while recording. Each window is read back through the X
// server, compared with what the toolkit drew, and saved as PNG in MACRO_SHOTS (else the working
// folder) for a look.
#include <string>

#include "tests/macro/MacroTestSupport.h"
// Last: they bring the X headers, whose macros (None, Bool, Status) other headers use as names.
#include "tests/support/OnScreen.h"
#include "tests/support/XScreen.h"

namespace macrotest {
namespace {

// Rows of every kind: keys and modifiers pressed and released, mouse buttons, the four moves,
// an event a device may hand back (type 2) and a key the tables do not name.
const char* const kEveryKind = R"({"Events": [)"
                               R"({"Action": "down", "Button": 2, "Delay": "35", "Type": 9},)"
                               R"({"Action": "down", "Button": 4, "Delay": "120", "Type": 10},)"
                               R"({"Action": "up", "Button": 4, "Delay": "80", "Type": 10},)"
                               R"({"Action": "up", "Button": 2, "Delay": "10", "Type": 9},)"
                               R"({"Action": "down", "Button": 88, "Delay": "250", "Type": 10},)"
                               R"({"Action": "down", "Button": 1, "Delay": "60", "Type": 1},)"
                               R"({"Action": "up", "Button": 1, "Delay": "60", "Type": 1},)"
                               R"({"Action": "down", "Button": 8, "Delay": "45", "Type": 1},)"
                               R"({"Action": "up", "Button": 16, "Delay": "45", "Type": 1},)"
                               R"({"Action": "down", "Button": 10, "Delay": "15", "Type": 4},)"
                               R"({"Action": "up", "Button": 25, "Delay": "15", "Type": 4},)"
                               R"({"Action": "down", "Button": 5, "Delay": "15", "Type": 5},)"
                               R"({"Action": "up", "Button": 255, "Delay": "65535", "Type": 5},)"
                               R"({"Action": "down", "Button": 3, "Delay": "20", "Type": 2},)"
                               R"({"Action": "down", "Button": 200, "Delay": "20", "Type": 10}]})";

class MacroOnScreen : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(onscreen::StartWindowBackend(&display_));
        lang_ = GetParam();
        pagetest::UseProductSkin(lang_ == "en" ? L"lan_en.xml" : L"lan_cn.xml");
        macro::RegisterMacroControls();
        folder_ = xdg_.Root() / "keyboard";
        fs::create_directories(folder_);
        Json::Value doc;
        const char* names[] = {"Macro#1", "Boss combo", "连招 2", "Reload"};
        for (int i = 0; i < 4; ++i) {
            doc["MacroInfo"][i]["MacroName"] = names[i];
            doc["MacroInfo"][i]["Guid"] = "2026_01_01_00_00_00_00" + std::to_string(i);
        }
        ASSERT_TRUE(CJsonFileUtil::WriteJsonFileAt(folder_ / "macro.config", doc));
        ASSERT_TRUE(core::WriteFileAtomic(folder_ / "2026_01_01_00_00_00_000.mac",
                                          std::string(kEveryKind)));
    }
    void TearDown() override {
        onscreen::CloseDisplay(display_);
        pagetest::DropProductSkin();
        onscreen::StopWindowBackend();
    }
    // Shows the window at a known place, reads it back and saves it.
    void Shoot(HWND h, const std::string& what) {
        onscreen::ShowCheckAndSave(display_, h, what,
                                   onscreen::ShotPath("MACRO_SHOTS", what + "_" + lang_ + ".png"));
    }

    std::string lang_;
    Display* display_ = nullptr;
    testenv::TempXdg xdg_;
    fs::path folder_;
};

TEST_P(MacroOnScreen, EditorWithSidePanelAndRowsOfEveryKind) {
    MacroHost host{kPages, 1000, 640};
    ASSERT_TRUE(host.Open());
    host.UseFolder(folder_);
    auto* list = host.Child<CListUI>(L"macro_action_list");
    ASSERT_EQ(list->GetCount(), 15);
    list->SelectItem(4);
    Shoot(host.GetHWND(), "macro_editor");
    host.DestroyWindow();
}

TEST_P(MacroOnScreen, WhileRecording) {
    MacroHost host{kPages, 1000, 640};
    ASSERT_TRUE(host.Open());
    host.UseFolder(folder_);
    host.Child<COptionUI>(L"macro_check_time")->Selected(true);
    host.Child(L"macro_fixed_time_edit")->SetText(L"120");
    host.Editor()->DeleteAllActions();
    host.Editor()->StartRecording(2);
    // Rows as a recording makes them (the hook itself is covered by the recording tests).
    for (WORD scan : {0x1D, 0x2E}) {
        for (WPARAM message : {WPARAM{WM_KEYDOWN}, WPARAM{WM_KEYUP}}) {
            input::KeyHookRecord rec;
            rec.scanCode = scan;
            input::KeyRecordScope scope(rec);
            host.Editor()->OnHookKbMacro(message, scope.Param());
        }
    }
    EXPECT_EQ(host.Child<CListUI>(L"macro_action_list")->GetCount(), 4);
    Shoot(host.GetHWND(), "macro_recording");
    host.Editor()->StopRecording();
    host.DestroyWindow();
}

INSTANTIATE_TEST_SUITE_P(Languages, MacroOnScreen, ::testing::Values("en", "cn"));

}  // namespace
}  // namespace macrotest
