// A save of a file the user keeps that cannot happen reaches the user: every path that saves such
// a file through the window (the language into settings.ini, the background into main.ini, a
// keyboard's and a mouse's profile, their profile lists, a profile switch, a macro's actions and
// the macro list, a recoil pattern saved, reset or imported, the colour picker's presets and its
// repair of the colour list, the music-light style saved and reset, the update check's date, the
// music-light style repaired at start, a recoil pattern repaired as its page starts) is taken
// while the file cannot be read, kept aside or replaced (a folder in its place). The file is left
// as it is, and one message names it; the same refusal again says nothing more; once a save of the
// file has gone through, a new refusal is told again. The message says the change lasts until the
// program closes only where the program keeps it in use (a language or background chosen, a
// music-light style confirmed); elsewhere, and for the files the start writes before the user
// did anything, it says only that the file was left as it is. A main.ini that cannot be read but
// can be kept is kept aside as "main.ini.bad" before the background's choice replaces it, as every
// other file of the user's is.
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
#include <thread>
#include <vector>

#include "mainwnd/SkinObserver.h"
#include "pages/ColorSelectWnd.h"
#include "pages/DeviceProfileUI.h"
#include "pages/MusicWnd.h"
#include "pages/ShootControlUI.h"
#include "platform/core/FileIo.h"
#include "platform/core/Ini.h"
#include "platform/core/Paths.h"
#include "platform/core/SaveRefusals.h"
#include "platform/core/Settings.h"
#include "platform/shell/FileDialog.h"
#include "platform/shell/ScriptedChooser.h"
#include "tests/mainwnd/RoutingFixture.h"
#include "tests/support/LoopbackSockets.h"
#include "tests/support/PlantedLink.h"
#include "update/SetWnd.h"
#include "update/UpdateCheck.h"

namespace mainwndtest {
namespace {

namespace fs = std::filesystem;

// An update service on a loopback port that answers every query: the item is up to date.
class UpToDateService {
public:
    UpToDateService() {
        listening_ = testenv::BoundLoopbackSocket(&port_);
        listen(listening_, 16);
        thread_ = std::thread([this] {
            testenv::AcceptUntil(listening_, stop_, [](int fd) {
                Answer(fd);
                close(fd);
            });
        });
    }
    ~UpToDateService() {
        stop_ = true;
        thread_.join();
        close(listening_);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api/"; }

private:
    // Reads the request whole (head, then the body its length names) before the answer, so the
    // client reads an answer and never a reset.
    static void Answer(int fd) {
        std::string in;
        std::size_t need = std::string::npos;
        char buf[4096];
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (in.size() < need && std::chrono::steady_clock::now() < until) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) {
                continue;
            }
            const ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) {
                return;
            }
            in.append(buf, static_cast<std::size_t>(n));
            const std::size_t end = in.find("\r\n\r\n");
            if (need == std::string::npos && end != std::string::npos) {
                const std::size_t at = in.find("Content-Length:");
                const std::size_t body =
                    at != std::string::npos && at < end ? std::stoul(in.substr(at + 15)) : 0;
                need = end + 4 + body;
            }
        }
        const std::string body = R"({"version":"0","name":"x","version_name":"V0","path":"a/b"})";
        const std::string answer =
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
            "Content-Length: " +
            std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
    }

    int listening_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The window of a class that is open; null when none is.
template <typename T>
T* OpenWindowOf() {
    for (CPaintManagerUI* pm : CPaintManagerUI::GetPaintManagers()) {
        if (auto* w = dynamic_cast<T*>(CWindowWnd::FromHandle(pm->GetPaintWindow()))) {
            return w;
        }
    }
    return nullptr;
}

class RefusedSaves : public RoutingTest {
public:  // the case table acts through these
    void SetUp() override {
        RoutingTest::SetUp();
        // The quit an earlier test's window posted at its end is for a program's loop, which
        // this test has not: spent here, or the first message's loop would end on it unanswered.
        msg::RunModalLoop([] { return true; });
        chooser_ = std::make_shared<shell::ScriptedChooser>();
        shell::SetFileChooser(chooser_);
    }
    void TearDown() override {
        shell::SetFileChooser(nullptr);
        RoutingTest::TearDown();
    }
    // The message that names the file, as a reader of the language file writes it: with the
    // change said to last until the program closes (kept), or the file only said to be left as
    // it is.
    static std::wstring RefusalText(const fs::path& file, bool kept) {
        std::wstring sentence = Text(kept ? L"save_refused_kept_text" : L"save_refused_text");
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
        // The boxes are looked for until the action is over, however long what comes before
        // them waits (an answer over the network), for at most half a minute.
        struct Look {
            static void Next(const std::shared_ptr<Seen>& seen,
                             std::chrono::steady_clock::time_point until) {
                msg::PostToUiThread([seen, until] {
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
                    if (std::chrono::steady_clock::now() < until) {
                        Next(seen, until);
                    }
                });
            }
        };
        Look::Next(seen, std::chrono::steady_clock::now() + std::chrono::seconds(30));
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

    // Two macros of the keyboard, the first shown on its macro page.
    void TwoMacros() {
        ASSERT_NO_FATAL_FAILURE(WriteMacros(kb_, {"M0", "M1"}, 2));
        macro::CMacroControlUI* page = CMainWnd::MacroPageOf(kb_);
        page->SelectMacroByIndex(0);
        page->ShowSelectedMacro();
    }
    fs::path MacroFolder() { return core::ToPath(kb_->GetUserDataDir()); }
    // The macro shown saved with the macro page's Save button.
    void SaveMacro() {
        MakeCurrent(kb_);
        Notify(kb_, L"macro_btn_save", L"click");
    }
    // The other of the keyboard's first two profiles chosen in its profile bar, and the choice's
    // delay over. (Its timer is told directly: while boxes are looked for at every turn of the
    // loop, a timer, which comes only when nothing else waits, would never come.)
    void SwitchProfile() {
        MakeCurrent(kb_);
        auto* combo = dynamic_cast<CComboUI*>(Child(kb_, L"device_profile_combo"));
        ASSERT_NE(combo, nullptr);
        combo->SelectItem(combo->GetCurSel() == 0 ? 1 : 0, false, true);
        Send(WM_TIMER, mainwnd::TIMER_APPLY_PROFILE);
        msg::PumpMessages();
    }
    // The keyboard has a second profile to switch to.
    void SecondProfile() {
        pages::CDeviceProfileUI* bar = kb_->GetProfilePage();
        if (bar->GetProfileCount() < 2) {
            ASSERT_EQ(bar->CopyProfile(), pages::CDeviceProfileUI::AddResult::Added);
        }
    }
    // A macro added with the macro page's Add button, its question confirmed.
    void AddMacro() {
        MakeCurrent(kb_);
        Notify(kb_, L"macro_btn_name_add", L"click");
    }

    mainwnd::CMainWnd* Wnd() { return wnd_.get(); }
    pages::CShootControlUI* Recoil() { return ms_->GetShootPage(); }
    fs::path GunFile() { return Recoil()->UserFile(Recoil()->GetCurrentGun()); }
    // A new distance for the current bullet, taken as the edit loses the focus.
    void SaveBullet() {
        MakeCurrent(ms_);
        Child(ms_, L"bullet_x_eidt")->SetText(std::to_wstring(10 + ++edits_).c_str());
        Notify(ms_, L"bullet_x_eidt", L"killfocus");
    }
    void ResetGun() {
        MakeCurrent(ms_);
        Notify(ms_, L"shootdate_reset_btn", L"click");
    }
    // The current gun's default pattern, as a file of the user's to import.
    fs::path GunToImport() {
        const fs::path file = xdg_.Root() / "pattern.shoot";
        std::string text;
        if (!core::ReadWholeFile(Recoil()->DefaultFile(Recoil()->GetCurrentGun()), text) ||
            !core::WriteFileAtomic(file, text)) {
            ADD_FAILURE() << "no pattern to import";
        }
        return file;
    }
    void ImportGun() {
        MakeCurrent(ms_);
        chooser_->PushChosen(GunToImport().string());
        Notify(ms_, L"shootdate_import_btn", L"click");
    }

    // The picker of a resolution stage's colour, opened from the mouse's page: with choose, one
    // of its presets is chosen (another one each time), then it is closed.
    // whileOpen runs once the picker is open, before the choice.
    void UseColourPicker(bool choose, std::function<void()> whileOpen = nullptr) {
        MakeCurrent(ms_);
        const std::wstring preset = L"color_option_" + std::to_wstring(2 + ++edits_ % 2);
        msg::PostToUiThread([preset, choose, whileOpen] {
            auto* picker = OpenWindowOf<pages::CColorSelectWnd>();
            if (picker == nullptr) {
                ADD_FAILURE() << "no colour picker";
                return;
            }
            UiDriver::Paint(picker->GetHWND());
            if (whileOpen) {
                whileOpen();
            }
            if (choose) {
                EXPECT_TRUE(UiDriver::Click(picker->GetHWND(), preset.c_str()));
            }
            UiDriver::Click(picker->GetHWND(), L"closebtn");
        });
        Notify(ms_, L"DPI_color_option_1", L"click");
    }

    // The music-light style window opened from the lighting page and confirmed.
    void ConfirmMusicStyle() {
        MakeCurrent(kb_);
        msg::PostToUiThread([] {
            auto* music = OpenWindowOf<pages::MusicWnd>();
            if (music == nullptr) {
                ADD_FAILURE() << "no music-light window";
                return;
            }
            UiDriver::Paint(music->GetHWND());
            UiDriver::Click(music->GetHWND(), L"okbtn");
        });
        Notify(kb_, L"music_setting_btn", L"click");
    }
    // The device's defaults restored from its profile bar, the question confirmed: the
    // music-light style's file is reset with them.
    void ResetMusicStyle() {
        MakeCurrent(kb_);
        Notify(kb_, L"device_reset_btn", L"click");
    }

    // Settings opened from the title bar: its update check runs against the loopback service
    // until it ends; then the window is closed.
    void CheckForUpdates() {
        if (!service_) {
            service_ = std::make_unique<UpToDateService>();
        }
        ASSERT_TRUE(
            core::SettingsSetString(L"UpdateService", CDuiString::FromUtf8(service_->Url())));
        bool ended = false;
        msg::PostToUiThread([&ended] {
            auto* set = OpenWindowOf<update::CSetWnd>();
            if (set == nullptr) {
                return;
            }
            UiDriver::Paint(set->GetHWND());  // "windowinit" starts the check
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (set->GetUpdateStatus() == update::kStatusChecking &&
                   std::chrono::steady_clock::now() < until) {
                msg::PumpMessagesFor(20);
            }
            ended = set->GetUpdateStatus() != update::kStatusChecking;
            UiDriver::Click(set->GetHWND(), L"closebtn");
        });
        ASSERT_TRUE(UiDriver::Click(hwnd(), L"setbtn"));
        msg::PumpMessages();
        EXPECT_TRUE(ended) << "the update check came to no end";
    }

    std::shared_ptr<shell::ScriptedChooser> chooser_;
    std::unique_ptr<UpToDateService> service_;
    int edits_ = 0;
};

// Every path that saves a file of the user's, with the file impossible to read, keep or replace:
// left as it is, named to the user once; told again after a save of it went through.
TEST_F(RefusedSaves, EverySaveThatCannotHappenNamesItsFileToTheUserOnce) {
    using T = RefusedSaves;
    // What the message says besides the file: the change lasts until the program closes, or the
    // file was left as it is and no more.
    constexpr bool kKept = true;
    constexpr bool kLeft = false;
    struct Row {
        const char* what;
        bool kept;
        std::function<fs::path(T&)> file;
        std::function<void(T&)> act;  // saves something new into the file
        std::function<void(T&)> prepare = nullptr;
        // The action saves the file only when it cannot be read (a repair): it is put back
        // unreadable but able to be kept aside, and the save then replaces it.
        bool repair = false;
    };
    const Row rows[] = {
        {"the language, in settings.ini", kKept,
         [](T&) { return core::ConfigDir() / "settings.ini"; }, [](T& t) { t.ChangeLanguage(); }},
        {"the background, in main.ini", kKept, [](T&) { return mainwnd::SkinIniPath(); },
         [](T& t) { t.ChooseBackgroundColour(); }},
        // The device holds the change; the profile is read from its file again at a switch.
        {"the keyboard's profile", kLeft,
         [](T& t) { return core::ToPath(t.kb_->GetProfilePath()); },
         [](T& t) { t.MoveBrightness(t.kb_); }},
        {"the mouse's profile", kLeft, [](T& t) { return core::ToPath(t.ms_->GetProfilePath()); },
         [](T& t) { t.MoveBrightness(t.ms_); }},
        // The switch does not happen.
        {"the profile list, at a switch", kLeft, [](T& t) { return t.ListOf(t.kb_); },
         [](T& t) { t.SwitchProfile(); }, [](T& t) { t.SecondProfile(); }},
        // No profile is added.
        {"the keyboard's profile list", kLeft, [](T& t) { return t.ListOf(t.kb_); },
         [](T& t) { t.AddProfile(t.kb_); }},
        {"the mouse's profile list", kLeft, [](T& t) { return t.ListOf(t.ms_); },
         [](T& t) { t.AddProfile(t.ms_); }},
        // The actions are read from the file again when the macro is next shown.
        {"a macro's actions, in its .mac file", kLeft,
         [](T& t) { return t.MacroFolder() / "g0.mac"; }, [](T& t) { t.SaveMacro(); },
         [](T& t) { t.TwoMacros(); }},
        // No macro is made.
        {"the macro list, in macro.config", kLeft,
         [](T& t) { return t.MacroFolder() / "macro.config"; }, [](T& t) { t.AddMacro(); },
         [](T& t) { t.TwoMacros(); }},
        {"a recoil pattern saved", kLeft, [](T& t) { return t.GunFile(); },
         [](T& t) { t.SaveBullet(); }},
        {"a recoil pattern reset", kLeft, [](T& t) { return t.GunFile(); },
         [](T& t) { t.ResetGun(); }},
        {"a recoil pattern imported", kLeft, [](T& t) { return t.GunFile(); },
         [](T& t) { t.ImportGun(); }},
        // Read from the file again when the picker next opens.
        {"the colour picker's presets", kLeft,
         [](T&) { return pages::CColorSelectWnd::UserColorFile(); },
         [](T& t) { t.UseColourPicker(true); }},
        {"the colour list repaired as the picker opens", kLeft,
         [](T&) { return pages::CColorSelectWnd::UserColorFile(); },
         [](T& t) { t.UseColourPicker(false); }, nullptr, true},
        {"the music-light style", kKept, [](T& t) { return t.Wnd()->GetAudioFilePath(); },
         [](T& t) { t.ConfirmMusicStyle(); }},
        // The style is not reset.
        {"the music-light style reset", kLeft, [](T& t) { return t.Wnd()->GetAudioFilePath(); },
         [](T& t) { t.ResetMusicStyle(); }},
        {"the update check's date", kLeft, [](T&) { return update::UpdateTimeFile(); },
         [](T& t) { t.CheckForUpdates(); }},
        {"the music-light style repaired at start", kLeft,
         [](T& t) { return t.Wnd()->GetAudioFilePath(); }, [](T& t) { t.Wnd()->LoadAudioFile(); },
         nullptr, true},
        {"a recoil pattern repaired as its page starts", kLeft, [](T& t) { return t.GunFile(); },
         [](T& t) { t.Recoil()->InitPage(); }, nullptr, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        if (r.prepare) {
            ASSERT_NO_FATAL_FAILURE(r.prepare(*this));
        }
        const fs::path file = r.file(*this);
        // In the language shown once the action is done (a language changed names it in its own).
        const auto told = [&file, &r] { return RefusalText(file, r.kept); };
        // The other sentence, which must never be told for this path.
        const auto untrue = [&file, &r] { return RefusalText(file, !r.kept); };

        const std::optional<std::string> kept = Keep(file);
        PlantFolder(file);
        std::vector<std::wstring> boxes = BoxesOf([&] { r.act(*this); });
        EXPECT_EQ(Count(boxes, told()), 1) << "named once";
        EXPECT_EQ(Count(boxes, untrue()), 0) << "in the sentence that fits";
        EXPECT_TRUE(FolderUntouched(file));
        boxes = BoxesOf([&] { r.act(*this); });
        EXPECT_EQ(Count(boxes, told()), 0) << "a second refusal says nothing more";
        EXPECT_TRUE(FolderUntouched(file));

        // The file can be written again (and read, or kept aside): the save goes through,
        // quietly.
        const std::string unreadable = "{";
        ASSERT_NO_FATAL_FAILURE(PutBack(file, r.repair ? unreadable : kept));
        boxes = BoxesOf([&] { r.act(*this); });
        EXPECT_EQ(Count(boxes, told()), 0);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << "saved";
        if (r.repair) {
            EXPECT_NE(Keep(file), unreadable) << "repaired";
        }

        // Refused again after that save: told again.
        PlantFolder(file);
        boxes = BoxesOf([&] { r.act(*this); });
        EXPECT_EQ(Count(boxes, told()), 1) << "told again";
        EXPECT_EQ(Count(boxes, untrue()), 0);
        EXPECT_TRUE(FolderUntouched(file));
        ASSERT_NO_FATAL_FAILURE(PutBack(file, kept));
        BoxesOf([&] { r.act(*this); });
    }
    EXPECT_EQ(boxes_.unanswered, 0);
}

// The texts of the message boxes that open while the window is idle, each confirmed: looked for
// at each idle turn of the window's loop (so that timers and the start's own idle work go on)
// until done is set, for half a minute at most.
struct IdleBoxes {
    std::vector<std::wstring> texts;
    std::vector<HWND> seen;
    bool done = false;
    static void Look(const std::shared_ptr<IdleBoxes>& boxes, HWND wnd,
                     std::chrono::steady_clock::time_point until) {
        msg::PostIdleTask(wnd, [boxes, wnd, until] {
            if (boxes->done) {
                return;
            }
            if (pages::CMsgWnd* box = pagetest::OpenMessageBox()) {
                const HWND h = box->GetHWND();
                if (std::find(boxes->seen.begin(), boxes->seen.end(), h) == boxes->seen.end()) {
                    boxes->seen.push_back(h);
                    UiDriver::Paint(h);
                    CControlUI* text = UiDriver::Manager(h)->FindControl(L"MessageText");
                    boxes->texts.push_back(text != nullptr ? text->GetText().str() : L"");
                    UiDriver::Click(h, L"confirm_btn");
                }
            }
            if (std::chrono::steady_clock::now() < until) {
                Look(boxes, wnd, until);
            }
        });
    }
};

// What the start writes before the user did anything (the language it applies, into
// settings.ini; the keyboard's profile, repaired as the keyboard connects) cannot be saved: each
// file is named as left as it is, never with a change that lasts.
TEST_F(RefusedSaves, WhatTheStartWritesIsToldAsLeftAsItIs) {
    const fs::path settings = core::ConfigDir() / "settings.ini";
    const fs::path profile = core::ToPath(kb_->GetProfilePath());
    wnd_->onAction = nullptr;
    Close();
    // The quit the window's end posted is for a program's loop: spent here, or the first
    // message's loop would end on it unanswered.
    msg::RunModalLoop([] { return true; });
    PlantFolder(settings);
    PlantFolder(profile);
    core::TakeUntoldSaveRefusals();
    // Nothing is told before the window comes forward, which the first pass brings.
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    auto boxes = std::make_shared<IdleBoxes>();
    IdleBoxes::Look(boxes, hwnd(), std::chrono::steady_clock::now() + std::chrono::seconds(30));
    watch_.firstPass = true;
    Pass();
    entryanswers::AdvanceThenAnswer(500);
    msg::PumpMessages();
    boxes->done = true;
    CQuenmarkUSBDevice* keyboard = Connected(CMainWnd::kKeyboards);
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(core::ToPath(keyboard->GetProfilePath()), profile);
    for (const fs::path& file : {settings, profile}) {
        SCOPED_TRACE(file.string());
        EXPECT_EQ(Count(boxes->texts, RefusalText(file, false)), 1);
        EXPECT_EQ(Count(boxes->texts, RefusalText(file, true)), 0);
        EXPECT_TRUE(FolderUntouched(file));
    }
}

// The colour file lost while the picker is open (it was read as the picker opened): the preset
// chosen then is not saved, and the user is told once.
TEST_F(RefusedSaves, APresetChosenAfterItsFileWasLostIsToldOnce) {
    const fs::path file = pages::CColorSelectWnd::UserColorFile();
    BoxesOf([&] { UseColourPicker(false); });  // the file exists from here on
    const std::optional<std::string> kept = Keep(file);
    ASSERT_TRUE(kept.has_value());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const std::vector<std::wstring> boxes =
            BoxesOf([&] { UseColourPicker(true, [file] { PlantFolder(file); }); });
        EXPECT_EQ(Count(boxes, RefusalText(file, false)), round == 0 ? 1 : 0);
        EXPECT_TRUE(FolderUntouched(file));
        ASSERT_NO_FATAL_FAILURE(PutBack(file, kept));
    }
    EXPECT_EQ(boxes_.unanswered, 0);
}

// What a message box showed, whether its text fits the place it has, and a picture of it.
struct BoxSeen {
    std::wstring text;
    bool fits = false;
    bool pictured = false;
    SIZE size{};  // the box's, at 96 DPI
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
        CControlUI* control = pm->FindControl(L"MessageText");
        auto* text =
            control != nullptr ? static_cast<CLabelUI*>(control->GetInterface(L"Label")) : nullptr;
        if (text != nullptr) {
            seen->text = text->GetText().str();
            // The lines as the label draws them: its font and style, within its padding.
            const RECT rc = text->GetPos();
            const RECT pad = text->GetTextPadding();
            const int width = rc.right - rc.left - pad.left - pad.right;
            const SIZE need = CRenderEngine::GetTextSize(pm, text->GetText(), text->GetFont(),
                                                         text->GetTextStyle(), width);
            seen->fits = need.cx <= width && need.cy <= rc.bottom - rc.top - pad.top - pad.bottom;
        }
        RECT rc{};
        GetWindowRect(h, &rc);
        const CDPI* dpi = pm->GetDPIObj();
        seen->size = SIZE{dpi->ScaleBack(rc.right - rc.left), dpi->ScaleBack(rc.bottom - rc.top)};
        seen->pictured = UiDriver::SavePng(h, png);
        UiDriver::Click(h, L"confirm_btn");
    });
}

std::string ShotPath(const std::string& name) {
    const char* dir = std::getenv("MAINWND_SHOTS");
    return std::string(dir != nullptr && *dir != 0 ? dir : ".") + "/" + name;
}

// The message names the file whole and fits its box in every language, in either sentence,
// however long the file's path: a profile that cannot be saved, and files below folders whose
// paths are some 300 and 1000 characters long (a home folder of a long name), each told in each
// language; saved for a look. The box keeps the layout's width and grows no shorter than it.
TEST_F(RefusedSaves, TheMessageNamesTheFileWholeAndFitsItsBoxInEveryLanguage) {
    const fs::path profile = core::ToPath(kb_->GetProfilePath());
    const std::optional<std::string> kept = Keep(profile);
    // A folder name of n characters, words joined by hyphens as a user might name one.
    const auto folder = [](std::size_t n) {
        std::string name;
        while (name.size() < n) {
            name += name.empty() ? "" : "-";
            name += "a-rather-long-folder";
        }
        return name.substr(0, n);
    };
    const fs::path longer = xdg_.Root() / folder(120) / folder(120) / "VANTREL Keyboards RQ" /
                            "keyboard_T410_T59_us" / "2026_12_16_15_23_17_713.Json";
    const fs::path longest = xdg_.Root() / folder(250) / folder(250) / folder(250) / folder(200) /
                             "VANTREL Keyboards RQ" / "settings.ini";
    ASSERT_GE(longer.string().size(), 300u);
    ASSERT_GE(longest.string().size(), 1000u);
    int shot = 0;
    for (int round = 0; round < 2; ++round) {
        const int language = wnd_->GetAppliedLanguage() == 0 ? 1 : 0;
        SCOPED_TRACE(language);
        ChangeLanguage();
        ASSERT_EQ(wnd_->GetAppliedLanguage(), language);
        struct Case {
            const char* what;
            fs::path file;
            bool kept;
            std::function<void()> refuse;
        };
        const Case cases[] = {
            {"the profile", profile, false,
             [&] {
                 PlantFolder(profile);
                 MoveBrightness(kb_);
             }},
            {"300 characters, kept", longer, true,
             [&] {
                 const core::KeptChange change;
                 core::NoteSaveRefused(longer);
             }},
            {"300 characters", longer, false, [&] { core::NoteSaveRefused(longer); }},
            {"1000 characters, kept", longest, true,
             [&] {
                 const core::KeptChange change;
                 core::NoteSaveRefused(longest);
             }},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            auto seen = std::make_shared<BoxSeen>();
            LookAtNextBox(seen, ShotPath("save_refused_" + std::to_string(language) + "_" +
                                         std::to_string(++shot) + ".png"));
            c.refuse();
            msg::PumpMessages();
            EXPECT_EQ(seen->text, RefusalText(c.file, c.kept));
            EXPECT_TRUE(seen->fits) << CDuiString(seen->text).ToUtf8();
            EXPECT_TRUE(seen->pictured);
            EXPECT_EQ(seen->size.cx, 400) << "the layout's width";
            EXPECT_GE(seen->size.cy, 200) << "never shorter than the layout";
            // Saved once, so the next language's refusal is told again.
            core::NoteSaved(c.file);
        }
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
