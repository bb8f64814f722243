// A save of a file the user keeps that cannot happen reaches the user: every path that saves such
// a file through the window (the language into settings.ini, the background into main.ini, a
// keyboard's and a mouse's profile, their profile lists) is taken while the file cannot be read,
// kept aside or replaced (a folder in its place). The file is left as it is, and one message names
// it; the same refusal again says nothing more; once a save of the file has gone through, a new
// refusal is told again. A main.ini that cannot be read but can be kept is kept aside as
// "main.ini.bad" before the background's choice replaces it, as every other file of the user's is.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mainwnd/SkinObserver.h"
#include "pages/DeviceProfileUI.h"
#include "platform/core/FileIo.h"
#include "platform/core/Ini.h"
#include "platform/core/Paths.h"
#include "platform/core/SaveRefusals.h"
#include "platform/core/Settings.h"
#include "tests/mainwnd/RoutingFixture.h"
#include "tests/support/PlantedLink.h"

namespace mainwndtest {
namespace {

namespace fs = std::filesystem;

class RefusedSaves : public RoutingTest {
public:  // the case table acts through these
    void SetUp() override {
        RoutingTest::SetUp();
        // The quit an earlier test's window posted at its end is for a program's loop, which
        // this test has not: spent here, or the first message's loop would end on it unanswered.
        msg::RunModalLoop([] { return true; });
    }
    // The message that names the file, as a reader of the language file writes it.
    static std::wstring RefusalText(const fs::path& file) {
        std::wstring sentence = Text(L"save_refused_text");
        const std::size_t at = sentence.find(L"%s");
        const std::wstring name = core::FromPath(file.lexically_normal()).str();
        return at == std::wstring::npos ? sentence : sentence.replace(at, 2, name);
    }
    // What cannot be read, kept aside or replaced: a folder that holds a file, in the file's place.
    static void PlantFolder(const fs::path& file) {
        std::error_code ec;
        fs::remove_all(file, ec);
        fs::create_directories(file);
        std::ofstream(file / "kept") << "the user's";
    }
    // The file's bytes, to be put back; empty when there is no file.
    static std::optional<std::string> Keep(const fs::path& file) {
        std::string text;
        if (!core::ReadWholeFile(file, text)) {
            return std::nullopt;
        }
        return text;
    }
    // The folder goes; the file is as it was before (none where there was none).
    static void PutBack(const fs::path& file, const std::optional<std::string>& kept) {
        fs::remove_all(file);
        if (kept) {
            ASSERT_TRUE(core::WriteFileAtomic(file, *kept));
        }
    }
    static bool FolderUntouched(const fs::path& file) {
        std::string text;
        return fs::is_directory(fs::symlink_status(file)) &&
               core::ReadWholeFile(file / "kept", text) && text == "the user's";
    }
    // The boxes an action shows, each confirmed. Nothing is left looking for boxes afterwards,
    // so no later box is answered on the action's account.
    std::vector<std::wstring> BoxesOf(const std::function<void()>& act) {
        struct Seen {
            std::vector<std::wstring> texts;
            std::vector<HWND> boxes;
            bool done = false;
        };
        auto seen = std::make_shared<Seen>();
        struct Look {
            static void Next(const std::shared_ptr<Seen>& seen, int rounds) {
                msg::PostToUiThread([seen, rounds] {
                    if (seen->done) {
                        return;
                    }
                    pages::CMsgWnd* box = pagetest::OpenMessageBox();
                    if (box != nullptr && std::find(seen->boxes.begin(), seen->boxes.end(),
                                                    box->GetHWND()) == seen->boxes.end()) {
                        const HWND h = box->GetHWND();
                        seen->boxes.push_back(h);
                        UiDriver::Paint(h);
                        CControlUI* text = UiDriver::Manager(h)->FindControl(L"MessageText");
                        seen->texts.push_back(text != nullptr ? text->GetText().str() : L"");
                        UiDriver::Click(h, L"confirm_btn");
                    }
                    if (rounds > 0) {
                        Next(seen, rounds - 1);
                    }
                });
            }
        };
        Look::Next(seen, 400);
        act();
        msg::PumpMessages();
        seen->done = true;
        return seen->texts;
    }
    static int Count(const std::vector<std::wstring>& texts, const std::wstring& text) {
        return static_cast<int>(std::count(texts.begin(), texts.end(), text));
    }

    // The background picker opened from the title bar and a colour of its colour page chosen.
    void ChooseBackgroundColour() {
        ASSERT_TRUE(UiDriver::Click(hwnd(), L"skinbtn"));
        CWindowWnd* frame = nullptr;
        for (CPaintManagerUI* m : CPaintManagerUI::GetPaintManagers()) {
            if (auto* w = dynamic_cast<mainwnd::CSkinFrame*>(
                    CWindowWnd::FromHandle(m->GetPaintWindow()))) {
                frame = w;
            }
        }
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(UiDriver::Click(frame->GetHWND(), L"skin_color"));
        ASSERT_TRUE(UiDriver::Click(frame->GetHWND(), L"skin_color_btn"));
        msg::PumpMessages();
    }
    // The device's brightness moved by a step on its lighting page.
    void MoveBrightness(CQuenmarkUSBDevice* d) {
        MakeCurrent(d);
        CControlUI* c = Child(d, L"deng_light_slider");
        ASSERT_NE(c, nullptr);
        auto* slider = static_cast<CSliderUI*>(c->GetInterface(L"Slider"));
        slider->SetValue(slider->GetValue() == slider->GetMinValue() ? slider->GetMinValue() + 1
                                                                     : slider->GetMinValue());
        Notify(d, L"deng_light_slider", L"valuechanged");
    }
    // A profile added from the device's profile bar, its question confirmed.
    void AddProfile(CQuenmarkUSBDevice* d) {
        MakeCurrent(d);
        Notify(d, L"device_add_btn", L"click");
    }
    // The other language chosen, as the settings window chooses it.
    void ChangeLanguage() {
        Send(mainwnd::WM_LANGUAGE_CHANGED_MSG, wnd_->GetAppliedLanguage() == 0 ? 1 : 0);
    }
    fs::path ListOf(CQuenmarkUSBDevice* d) {
        return core::ToPath(d->GetProfilePath()).parent_path() / "ProfileList.ini";
    }
};

// Every path that saves a file of the user's, with the file impossible to read, keep or replace:
// left as it is, named to the user once; told again after a save of it went through.
TEST_F(RefusedSaves, EverySaveThatCannotHappenNamesItsFileToTheUserOnce) {
    using T = RefusedSaves;
    struct Row {
        const char* what;
        std::function<fs::path(T&)> file;
        std::function<void(T&)> act;  // saves something new into the file
    };
    const Row rows[] = {
        {"the language, in settings.ini", [](T&) { return core::ConfigDir() / "settings.ini"; },
         [](T& t) { t.ChangeLanguage(); }},
        {"the background, in main.ini", [](T&) { return mainwnd::SkinIniPath(); },
         [](T& t) { t.ChooseBackgroundColour(); }},
        {"the keyboard's profile", [](T& t) { return core::ToPath(t.kb_->GetProfilePath()); },
         [](T& t) { t.MoveBrightness(t.kb_); }},
        {"the mouse's profile", [](T& t) { return core::ToPath(t.ms_->GetProfilePath()); },
         [](T& t) { t.MoveBrightness(t.ms_); }},
        {"the keyboard's profile list", [](T& t) { return t.ListOf(t.kb_); },
         [](T& t) { t.AddProfile(t.kb_); }},
        {"the mouse's profile list", [](T& t) { return t.ListOf(t.ms_); },
         [](T& t) { t.AddProfile(t.ms_); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const fs::path file = r.file(*this);
        // In the language shown once the action is done (a language changed names it in its own).
        const auto told = [&file] { return RefusalText(file); };

        const std::optional<std::string> kept = Keep(file);
        PlantFolder(file);
        std::vector<std::wstring> boxes = BoxesOf([&] { r.act(*this); });
        EXPECT_EQ(Count(boxes, told()), 1) << "named once";
        EXPECT_TRUE(FolderUntouched(file));
        boxes = BoxesOf([&] { r.act(*this); });
        EXPECT_EQ(Count(boxes, told()), 0) << "a second refusal says nothing more";
        EXPECT_TRUE(FolderUntouched(file));

        // The file can be read and written again: the save goes through, quietly.
        ASSERT_NO_FATAL_FAILURE(PutBack(file, kept));
        boxes = BoxesOf([&] { r.act(*this); });
        EXPECT_EQ(Count(boxes, told()), 0);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << "saved";

        // Refused again after that save: told again.
        PlantFolder(file);
        boxes = BoxesOf([&] { r.act(*this); });
        EXPECT_EQ(Count(boxes, told()), 1) << "told again";
        EXPECT_TRUE(FolderUntouched(file));
        ASSERT_NO_FATAL_FAILURE(PutBack(file, kept));
        BoxesOf([&] { r.act(*this); });
    }
    EXPECT_EQ(boxes_.unanswered, 0);
}

// What a message box showed, whether its text fits the place it has, and a picture of it.
struct BoxSeen {
    std::wstring text;
    bool fits = false;
    bool pictured = false;
};

// Looks at the next message box, saves its picture and confirms it; until a box is open it looks
// again at every turn of the loop, for at most a few seconds.
void LookAtNextBox(const std::shared_ptr<BoxSeen>& seen, const std::string& png,
                   std::chrono::steady_clock::time_point until = std::chrono::steady_clock::now() +
                                                                 std::chrono::seconds(5)) {
    msg::PostToUiThread([seen, png, until] {
        pages::CMsgWnd* box = pagetest::OpenMessageBox();
        if (box == nullptr) {
            if (std::chrono::steady_clock::now() < until) {
                LookAtNextBox(seen, png, until);
            }
            return;
        }
        const HWND h = box->GetHWND();
        UiDriver::Paint(h);
        CPaintManagerUI* pm = UiDriver::Manager(h);
        CControlUI* text = pm->FindControl(L"MessageText");
        if (text != nullptr) {
            seen->text = text->GetText().str();
            const RECT rc = text->GetPos();
            const SIZE need = CRenderEngine::GetTextSize(pm, text->GetText(), 7, DT_WORDBREAK,
                                                         rc.right - rc.left);
            seen->fits = need.cx <= rc.right - rc.left && need.cy <= rc.bottom - rc.top;
        }
        seen->pictured = UiDriver::SavePng(h, png);
        UiDriver::Click(h, L"confirm_btn");
    });
}

std::string ShotPath(const std::string& name) {
    const char* dir = std::getenv("MAINWND_SHOTS");
    return std::string(dir != nullptr && *dir != 0 ? dir : ".") + "/" + name;
}

// The message names the file whole in either language and fits its box: a profile (the longest
// name of the files told of) that cannot be saved, told in each language, saved for a look.
TEST_F(RefusedSaves, TheMessageNamesTheFileInEveryLanguageAndFitsItsBox) {
    const fs::path profile = core::ToPath(kb_->GetProfilePath());
    const std::optional<std::string> kept = Keep(profile);
    for (int round = 0; round < 2; ++round) {
        const int language = wnd_->GetAppliedLanguage() == 0 ? 1 : 0;
        SCOPED_TRACE(language);
        ChangeLanguage();
        ASSERT_EQ(wnd_->GetAppliedLanguage(), language);
        PlantFolder(profile);
        auto seen = std::make_shared<BoxSeen>();
        LookAtNextBox(seen, ShotPath("save_refused_" + std::to_string(language) + ".png"));
        MoveBrightness(kb_);
        msg::PumpMessages();
        EXPECT_EQ(seen->text, RefusalText(profile));
        EXPECT_TRUE(seen->fits) << CDuiString(seen->text).ToUtf8();
        EXPECT_TRUE(seen->pictured);
        // Saved once, so the next language's refusal is told again.
        ASSERT_NO_FATAL_FAILURE(PutBack(profile, kept));
        MoveBrightness(kb_);
    }
}

// A main.ini that cannot be read (beyond any INI file's size, or a link to what is no file) but
// can be kept: the background's choice keeps it aside as "main.ini.bad" before the new file takes
// its place, and nobody needs telling. A link is set aside itself, nothing it points to copied.
TEST_F(RefusedSaves, AMainIniThatCannotBeReadIsKeptAsideBeforeTheBackgroundReplacesIt) {
    const fs::path ini = mainwnd::SkinIniPath();
    const fs::path bad = ini.string() + ".bad";
    const std::uintmax_t oversize = core::IniFile::kMaxFileSize + 1;
    {
        SCOPED_TRACE("a file beyond an INI file's size");
        ASSERT_TRUE(core::WriteFileAtomic(ini, "[SKINIMAGE]\nFLAGS=1\nIMAGE=#FF000001\n"));
        fs::resize_file(ini, oversize);
        const std::vector<std::wstring> boxes = BoxesOf([&] { ChooseBackgroundColour(); });
        EXPECT_TRUE(boxes.empty());
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(bad))) << "kept aside";
        EXPECT_EQ(fs::file_size(bad), oversize);
        std::string text;
        ASSERT_TRUE(core::ReadWholeFile(bad, text, oversize));
        EXPECT_EQ(text.rfind("[SKINIMAGE]\nFLAGS=1\nIMAGE=#FF000001\n", 0), 0u);
        EXPECT_EQ(mainwnd::KeptBackground().value_or(mainwnd::SkinChangedParam{}).bkcolor,
                  0xFF16181Du)
            << "the choice recorded";
    }
    for (const testenv::LinkKind& kind : testenv::kLinkKinds) {
        SCOPED_TRACE(kind.name);
        std::error_code ec;
        fs::remove(bad, ec);
        const testenv::PlantedLink link(ini, kind.target, xdg_.Root() / "elsewhere" / kind.name,
                                        oversize);
        const std::vector<std::wstring> boxes = BoxesOf([&] { ChooseBackgroundColour(); });
        EXPECT_TRUE(boxes.empty());
        link.ExpectOwnFileAt();
        link.ExpectKeptAsideUnfollowed(ini.parent_path());
        EXPECT_TRUE(mainwnd::KeptBackground().has_value()) << "the choice recorded";
    }
}

}  // namespace
}  // namespace mainwndtest
