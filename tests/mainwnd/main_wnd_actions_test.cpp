// The recoil page's actions, the resolution stages' colour picker, the desktop's input settings
// and the mouse settings' short threads on the window's own mouse and keyboard connected to
// simulated devices: the gun files read back, the mouse's memory, the picker answered from
// inside its modal loop, stand-in settings programs on the path.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "pages/ColorSelectWnd.h"
#include "pages/ShootControlUI.h"
#include "platform/core/FileIo.h"
#include "tests/mainwnd/ActionsFixture.h"

namespace {

using namespace mainwndtest;
namespace fs = std::filesystem;

// Plugs a keyboard and a mouse and keeps the mouse's recoil page. The members are public so that
// the case tables' lambdas, which take a RecoilTest&, can read shoot_ and GunFile.
class RecoilTest : public ActionsTest {
public:  // the case tables read through these
    void SetUp() override {
        ActionsTest::SetUp();
        kb_ = PlugKeyboard();
        mouse_ = PlugMouse();
        ASSERT_NE(mouse_, nullptr);
        shoot_ = mouse_->GetShootPage();
        ASSERT_NE(shoot_, nullptr);
    }
    CControlUI* MouseChild(const wchar_t* name) { return pages::FindInSubtree(mouse_, name); }
    // The whole text of the gun's user file; the read's result is ignored.
    std::string GunFile(int gun) {
        std::string text;
        core::ReadWholeFile(shoot_->UserFile(gun), text);
        return text;
    }

    devices::CQuenmarkKeyboardDevice* kb_ = nullptr;
    devices::CQuenmarkMouseDevice* mouse_ = nullptr;
    pages::CShootControlUI* shoot_ = nullptr;
};

TEST_F(RecoilTest, TheRecoilActionsReachTheMousesPageOnlyWhileTheMouseIsCurrent) {
    // Each case acts once with the keyboard current, where its state must not move, then with the
    // mouse current, where it must. The order matters: gun 2 is chosen before the save, and bullet
    // option 5 comes before next (to 6) and previous (back to 5).
    const struct {
        const char* what;
        std::function<void(CMainWnd&)> act;
        std::function<int(RecoilTest&)> state;  // what the action changes
    } cases[] = {
        {"gun", [](CMainWnd& w) { w.SelectShootGun(2); },
         [](RecoilTest& t) { return t.shoot_->GetCurrentGun(); }},
        {"bullet option", [](CMainWnd& w) { w.OnBulletOptionSelected(5); },
         [](RecoilTest& t) { return t.shoot_->GetCurrentBullet(); }},
        {"next bullet", [](CMainWnd& w) { w.SelectBullet(1); },
         [](RecoilTest& t) { return t.shoot_->GetCurrentBullet(); }},
        {"previous bullet", [](CMainWnd& w) { w.SelectBullet(0); },
         [](RecoilTest& t) { return t.shoot_->GetCurrentBullet(); }},
        {"save bullet", [](CMainWnd& w) { w.SaveShootBullet(); },
         [](RecoilTest& t) { return static_cast<int>(std::hash<std::string>{}(t.GunFile(2))); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MakeCurrent(kb_);
        // For the save case the state is the hash of gun 2's file text, so any change to the file
        // counts.
        const int before = c.state(*this);
        c.act(*wnd_);
        EXPECT_EQ(c.state(*this), before) << "a keyboard has no recoil page";
        MakeCurrent(mouse_);
        if (std::string(c.what) == "save bullet") {
            // An x of 300 and a delay of 40 are typed in before the save; the check below finds
            // the x stored as 255.
            MouseChild(L"bullet_x_eidt")->SetText(L"300");
            MouseChild(L"bullet_delay_eidt")->SetText(L"40");
        }
        c.act(*wnd_);
        EXPECT_NE(c.state(*this), before);
    }
    EXPECT_EQ(shoot_->GetCurrentGun(), 2);
    EXPECT_EQ(shoot_->GetCurrentBullet(), 5);
    // The bullet went to gun 2's file, its distance within the mouse's range.
    const Json::Value doc = CJsonFileUtil::ReadJsonFile(core::FromPath(shoot_->UserFile(2)));
    // Entries 32 and 33 (5 * 6 + 2 and + 3) of Events belong to bullet 5. The x is kept at 255,
    // which the edit shows back.
    EXPECT_EQ(doc["Events"][5 * 6 + 2]["Button"].asInt(), 255);
    EXPECT_EQ(doc["Events"][5 * 6 + 3]["Delay"].asInt(), 40);
    EXPECT_EQ(MouseChild(L"bullet_x_eidt")->GetText(), L"255");

    // Reset: the gun's file is its default again.
    wnd_->ResetShootGun();
    std::string def;
    core::ReadWholeFile(shoot_->DefaultFile(2), def);
    EXPECT_EQ(GunFile(2), def);
}

TEST_F(RecoilTest, GunFilesGoOutAndComeInThroughTheDialogsAndToTheMouse) {
    // Exports and imports land in a guns folder under the fixture's root.
    const fs::path dir = xdg_.Root() / "guns";
    fs::create_directories(dir);
    // Gun 1, bullet 0 gets a y of 77 and is saved; gun 1's resulting text, kept in gun1, is what
    // export and import are checked against.
    shoot_->SelectGun(1);
    MouseChild(L"bullet_y_eidt")->SetText(L"77");
    shoot_->SelectBullet(0);
    MouseChild(L"bullet_y_eidt")->SetText(L"77");
    ASSERT_TRUE(shoot_->SaveCurrentBullet());
    const std::string gun1 = GunFile(1);

    // A keyboard asks for no file.
    MakeCurrent(kb_);
    // With the keyboard current, neither action opens a chooser, so no request is recorded.
    wnd_->ExportShootData();
    wnd_->ImportShootData();
    EXPECT_TRUE(chooser_->Requests().empty());
    MakeCurrent(mouse_);

    // Export: a new name gets the ".shoot" extension, the file is the gun's.
    chooser_->PushChosen((dir / "spray").string());
    // The chosen name has no extension, and ".shoot" is added. The save dialog's first filter is
    // the shoot files, and the written file is gun 1's text unchanged.
    wnd_->ExportShootData();
    ASSERT_EQ(chooser_->Requests().size(), 1u);
    EXPECT_TRUE(chooser_->Requests()[0].save);
    EXPECT_EQ(chooser_->Requests()[0].filters.at(0).name, "Shoot Files(*.shoot)");
    std::string exported;
    ASSERT_TRUE(core::ReadWholeFile(dir / "spray.shoot", exported));
    EXPECT_EQ(exported, gun1);

    // Import over another gun: a gun file replaces it, anything else is refused, a cancel does
    // nothing.
    shoot_->SelectGun(3);
    // A file with an event of Type 9 is refused, so gun 3 keeps its text; a cancelled chooser
    // changes nothing either.
    std::ofstream(dir / "notes.shoot") << "{\"Events\":[{\"Type\":9}]}";
    const std::string gun3 = GunFile(3);
    chooser_->PushChosen((dir / "notes.shoot").string());
    wnd_->ImportShootData();
    EXPECT_EQ(GunFile(3), gun3);
    chooser_->PushCancelled();
    wnd_->ImportShootData();
    EXPECT_EQ(GunFile(3), gun3);
    // The exported file is accepted, and gun 3 now holds gun 1's text; the last request is an
    // open, not a save.
    chooser_->PushChosen((dir / "spray.shoot").string());
    wnd_->ImportShootData();
    EXPECT_EQ(GunFile(3), gun1);
    EXPECT_FALSE(chooser_->Requests().back().save);

    // Saving writes the guns to the mouse's recoil memory.
    mouseSim_.device->ClearReceived();
    wnd_->SaveShootData();
    EXPECT_GT(Requests(*mouseSim_.device, {0x17}), 0);
    MakeCurrent(kb_);
    mouseSim_.device->ClearReceived();
    wnd_->SaveShootData();
    EXPECT_EQ(Requests(*mouseSim_.device, {0x17}), 0);
}

// Each case arranges gun 2's file or the link, saves, then checks the boxes. A good write shows
// none. Each refused one shows a box with its text and no cancel button, and sends no 0x17
// request. The bad files stay on disk until the unlinked case writes the good text back, so the
// order matters.
TEST_F(RecoilTest, AWriteThatDoesNotReachTheMouseIsToldAndAGoodOneIsNot) {
    const fs::path gun2 = shoot_->UserFile(2);
    const std::string good = GunFile(2);
    auto writeGun2 = [&](const Json::Value& doc) {
        ASSERT_TRUE(CJsonFileUtil::WriteJsonFileAt(gun2, doc));
    };
    const struct {
        const char* what;
        std::function<void()> arrange;
        const wchar_t* told;  // null: nothing is told
    } cases[] = {
        {"good", [] {}, nullptr},
        {"a gun file the page refuses",
         [&] {
             Json::Value doc;
             doc["Events"][0]["Type"] = 2;
             writeGun2(doc);
         },
         L"shoot_write_refused_text"},
        {"more events than a gun holds",
         [&] {
             Json::Value doc;
             // e runs to kMaxEvents inclusive, one event more than a gun holds.
             for (int e = 0; e <= pages::ShootFile::kMaxEvents; ++e) {
                 doc["Events"][e]["Type"] = pages::ShootFile::kTypeMoveX;
                 doc["Events"][e]["Button"] = 1;
                 doc["Events"][e]["Delay"] = 10;
             }
             writeGun2(doc);
         },
         L"shoot_write_too_large_text"},
        {"the receiver without its mouse",
         [&] {
             // The good text is restored, so only the missing link can fail this write.
             ASSERT_TRUE(core::WriteFileAtomic(gun2, good, nullptr));
             mouseSim_.Receiver().SetLinked(false);
         },
         L"shoot_write_unlinked_text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        const std::size_t before = boxes_.boxes.size();
        const int unansweredBefore = boxes_.unanswered;
        mouseSim_.device->ClearReceived();
        // Every write gets an answer queued: one that finds no box counts as unanswered.
        boxes_.AnswerNext(Answer::Confirm);
        wnd_->SaveShootData();
        msg::PumpMessages();
        if (c.told == nullptr) {
            EXPECT_EQ(boxes_.boxes.size(), before);
            // The queued confirm found no box, so the unanswered count goes up by one.
            EXPECT_EQ(boxes_.unanswered, unansweredBefore + 1);
            EXPECT_GT(Requests(*mouseSim_.device, {0x17}), 0);
        } else {
            ASSERT_EQ(boxes_.boxes.size(), before + 1);
            EXPECT_EQ(boxes_.boxes.back().text, Text(c.told));
            EXPECT_FALSE(boxes_.boxes.back().cancelShown);
            EXPECT_EQ(Requests(*mouseSim_.device, {0x17}), 0);
        }
    }
    // The receiver is linked again for the code that follows.
    mouseSim_.Receiver().SetLinked(true);
}

// ---- the stage colour picker ----

// Answers the next colour picker from inside its modal loop: with a colour and OK, or closed.
struct PickerAnswer {
    // Posts a task to the UI thread, which runs once the picker's modal loop pumps. It takes the
    // first window that is a colour picker and notes the colour it shows and its DPI. It checks
    // that the OK button's bottom-right corner lies inside the client area, sets the colour and
    // clicks OK or close. With no picker open, the task returns without counting.
    void Next(DWORD colour, bool ok) {
        msg::PostToUiThread([this, colour, ok] {
            for (CPaintManagerUI* pm : CPaintManagerUI::GetPaintManagers()) {
                auto* picker = dynamic_cast<pages::CColorSelectWnd*>(
                    CWindowWnd::FromHandle(pm->GetPaintWindow()));
                if (picker == nullptr) {
                    continue;
                }
                ++opened;
                shownColour = picker->GetColor();
                picker->SetColor(colour);
                UiDriver::Paint(picker->GetHWND());
                // At the window's DPI the picker's buttons lie inside it.
                RECT client{};
                GetClientRect(picker->GetHWND(), &client);
                CControlUI* button = UiDriver::Find(picker->GetHWND(), L"okbtn");
                okInside = button != nullptr && button->GetPos().bottom <= client.bottom &&
                           button->GetPos().right <= client.right;
                dpi = picker->GetDPI();
                clicked = UiDriver::Click(picker->GetHWND(), ok ? L"okbtn" : L"closebtn");
                return;
            }
        });
    }
    // opened counts the pickers found; the other fields hold what the last one showed.
    int opened = 0;
    bool clicked = false;
    bool okInside = false;
    int dpi = 0;
    DWORD shownColour = 0;
};

TEST_F(RecoilTest, AStageColourChosenInThePickerGoesToTheStageListTheProfileAndTheMouse) {
    // Three active stages at 800 DPI with red 9, then a colour for stage 4, which lies past the
    // list's end.
    std::vector<DpiStage> three(3, DpiStage{});
    for (DpiStage& s : three) {
        s.StageActive = 1;
        s.StageDPIX = 800;
        s.StageColorR = 9;
    }
    mouse_->SetDpiStages(three);
    mouse_->SetStageColor(4, 0xFF102030);
    PickerAnswer picker;

    // Closed without OK: nothing changes.
    picker.Next(0xFFABCDEF, false);
    // The picker shows stage 4's colour, 0x102030 in its low 24 bits; closed without OK, it leaves
    // three stages.
    wnd_->ShowColorPicker(4);
    EXPECT_EQ(picker.opened, 1);
    EXPECT_EQ(picker.shownColour & 0xFFFFFF, 0x102030u);
    EXPECT_EQ(mouse_->GetDpiStages().size(), 3u);

    mouseSim_.device->ClearReceived();
    // With OK the list grows to five: stage 3 stays default, stage 4 takes 0x12, 0x34, 0x56 with
    // DPI 0, and stage 0 is unchanged. The mouse gets 0x06 requests, and the profile file holds
    // all five stages.
    picker.Next(0xFF123456, true);
    wnd_->ShowColorPicker(4);
    EXPECT_EQ(picker.opened, 2);
    EXPECT_EQ(picker.dpi, wnd_->GetDpi());
    EXPECT_TRUE(picker.okInside);
    const std::vector<DpiStage> stages = mouse_->GetDpiStages();
    ASSERT_EQ(stages.size(), 5u);
    EXPECT_EQ(stages[3], DpiStage{}) << "the stage added between stays empty";
    EXPECT_EQ(stages[4].StageColorR, 0x12);
    EXPECT_EQ(stages[4].StageColorG, 0x34);
    EXPECT_EQ(stages[4].StageColorB, 0x56);
    EXPECT_EQ(stages[4].StageDPIX, 0);
    EXPECT_EQ(stages[0], three[0]);
    EXPECT_EQ(mouse_->GetStageColor(4) & 0xFFFFFF, 0x123456u);
    EXPECT_GT(Requests(*mouseSim_.device, {0x06}), 0);
    // The profile file holds the list.
    CMouseProfiledata saved;
    saved.LoadProfile(mouse_->GetProfilePath());
    ASSERT_EQ(saved.GetDPIStages().size(), 5u);
    EXPECT_EQ(saved.GetDPIStages()[4].StageColorG, 0x34);

    // A stage the page has no row for, and a keyboard, open no picker.
    picker.Next(0xFF000000, true);
    // Stage 7 has no row and a keyboard has no stages, so neither opens a picker. The answer
    // posted for them runs on the pump, finds no picker, and opened stays 2.
    wnd_->ShowColorPicker(7);
    MakeCurrent(kb_);
    wnd_->ShowColorPicker(1);
    msg::PumpMessages();
    EXPECT_EQ(picker.opened, 2);
    EXPECT_EQ(mouse_->GetDpiStages().size(), 5u);
}

// ---- the desktop's input settings ----

class ControlPanelTest : public ActionsTest {
protected:
    void SetUp() override {
        ActionsTest::SetUp();
        bin_ = xdg_.Root() / "bin";
        fs::create_directories(bin_);
        log_ = xdg_.Root() / "started.txt";
        oldPath_ = getenv("PATH") != nullptr ? getenv("PATH") : "";
        const char* desktop = getenv("XDG_CURRENT_DESKTOP");
        oldDesktop_ = desktop != nullptr ? desktop : "";
        hadDesktop_ = desktop != nullptr;
        // Only the stand-ins are found.
        setenv("PATH", bin_.c_str(), 1);
    }
    void TearDown() override {
        // PATH is put back and the desktop variable restored or removed as it was, before the base
        // tear-down.
        setenv("PATH", oldPath_.c_str(), 1);
        if (hadDesktop_) {
            setenv("XDG_CURRENT_DESKTOP", oldDesktop_.c_str(), 1);
        } else {
            unsetenv("XDG_CURRENT_DESKTOP");
        }
        ActionsTest::TearDown();
    }
    // A settings program that notes its name and arguments.
    void Install(const std::string& name) {
        // One line per start, written at once (two may run together).
        std::ofstream script(bin_ / name);
        // The script builds a line from the base name of $0 and each argument, then appends it to
        // the log with echo.
        script << "#!/bin/sh\nline=\"${0##*/}\"\nfor a in \"$@\"; do line=\"$line $a\"; done\n"
               << "echo \"$line\" >> '" << log_.string() << "'\n";
        script.close();
        fs::permissions(bin_ / name, fs::perms::owner_all);
    }
    std::string Started(std::size_t lines) {
        // Polls up to 500 times, 10 ms apart (about 5 s), until the log holds at least lines
        // newlines, and returns the last text read either way.
        std::string text;
        for (int i = 0; i < 500; ++i) {
            text.clear();
            core::ReadWholeFile(log_, text);
            if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return text;
    }

    fs::path bin_;
    fs::path log_;
    std::string oldPath_;
    std::string oldDesktop_;
    bool hadDesktop_ = false;
};

TEST_F(ControlPanelTest, TheCurrentDesktopsSettingsProgramComesFirstThenAnyInstalledOne) {
    Install("gnome-control-center");
    Install("xfce4-mouse-settings");
    // ChooseControlPanel returns the argument list. Its first element must be a path inside bin_
    // and is cut down to its file name for the comparison.
    auto argv = [this](int n, const char* desktop) {
        std::vector<std::string> a = mainwnd::ChooseControlPanel(n, desktop);
        if (!a.empty()) {
            EXPECT_EQ(fs::path(a[0]).parent_path(), bin_);
            a[0] = fs::path(a[0]).filename().string();
        }
        return a;
    };
    using V = std::vector<std::string>;
    // Under XFCE, 1 picks the XFCE mouse program and 0 falls to gnome-control-center with
    // keyboard. Other desktops, an empty one included, use gnome-control-center with mouse for 1.
    // Numbers 2 and -1 give an empty list, and so does 0 once neither program is installed.
    EXPECT_EQ(argv(1, "XFCE"), (V{"xfce4-mouse-settings"}));
    EXPECT_EQ(argv(0, "XFCE"), (V{"gnome-control-center", "keyboard"}));
    EXPECT_EQ(argv(1, "ubuntu:GNOME"), (V{"gnome-control-center", "mouse"}));
    EXPECT_EQ(argv(1, ""), (V{"gnome-control-center", "mouse"}));
    EXPECT_EQ(argv(2, "GNOME"), V{});
    EXPECT_EQ(argv(-1, "GNOME"), V{});
    fs::remove(bin_ / "gnome-control-center");
    fs::remove(bin_ / "xfce4-mouse-settings");
    EXPECT_EQ(argv(0, "GNOME"), V{});
}

// With no settings program installed, the keyboard's and the mouse's settings buttons say so
// (with what to install) instead of doing nothing; an installed one opens without a word.
TEST_F(ControlPanelTest, WithoutASettingsProgramTheButtonSaysSo) {
    // Under GNOME with nothing installed, 0 and 1 each show one box with the no-settings text and
    // start nothing, so the log never appears. Once gnome-control-center is installed, 0 shows no
    // box and starts it with keyboard.
    setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    for (int n : {0, 1}) {
        SCOPED_TRACE(n);
        boxes_.boxes.clear();
        boxes_.AnswerNext(Answer::Confirm);
        wnd_->StartControlPanel(n);
        wnd_->WaitForShortThreads();
        msg::PumpMessages();
        ASSERT_EQ(boxes_.boxes.size(), 1u);
        EXPECT_EQ(boxes_.boxes[0].text, Text(L"message_text_no_settings_program"));
        EXPECT_FALSE(fs::exists(log_));
    }
    Install("gnome-control-center");
    boxes_.boxes.clear();
    wnd_->StartControlPanel(0);
    wnd_->WaitForShortThreads();
    msg::PumpMessages();
    EXPECT_TRUE(boxes_.boxes.empty());
    EXPECT_NE(Started(1).find("gnome-control-center keyboard\n"), std::string::npos);
}

TEST_F(ControlPanelTest, TheThreadStartsTheProgramWithItsArgumentsAndNothingForOtherNumbers) {
    Install("systemsettings");
    setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
    DebugLines debug;
    // "windowdeviceset_2": the thread starts and ends without opening anything.
    wnd_->StartControlPanel(2);
    wnd_->WaitForShortThreads();
    EXPECT_FALSE(fs::exists(log_));
    // The thread's only trace is the debug line saying there is no settings program.
    EXPECT_TRUE(debug.Has("no settings program"));
    // Both starts may run together, so their lines are looked for in any order.
    wnd_->StartControlPanel(0);
    wnd_->StartControlPanel(1);
    wnd_->WaitForShortThreads();
    const std::string started = Started(2);
    EXPECT_NE(started.find("systemsettings kcm_keyboard\n"), std::string::npos) << started;
    EXPECT_NE(started.find("systemsettings kcm_mouse\n"), std::string::npos) << started;
}

// ---- the mouse settings' threads ----

TEST_F(ActionsTest, ThePointerSpeedThreadKeepsTheByteWithinOneToTwenty) {
    // The thread clamps the byte to 1..20: 22 and 255 give 20, 0 gives 1, and values inside the
    // range stay. The busy flag is clear once the thread ends.
    const struct {
        BYTE in;
        BYTE out;
    } cases[] = {{22, 20}, {0, 1}, {7, 7}, {20, 20}, {1, 1}, {255, 20}};
    for (const auto& c : cases) {
        mainwnd::SetPointerSpeedByte(c.in);
        wnd_->StartShortThread(mainwnd::PointerSpeedThreadProc);
        wnd_->WaitForShortThreads();
        EXPECT_EQ(mainwnd::PointerSpeedByte(), c.out) << int(c.in);
        EXPECT_FALSE(mainwnd::PointerSpeedBusy());
    }
    // The option thread likewise leaves its busy flag clear when it is done.
    wnd_->StartShortThread(mainwnd::OptionBusyThreadProc);
    wnd_->WaitForShortThreads();
    EXPECT_FALSE(mainwnd::OptionBusy());
}

}  // namespace
