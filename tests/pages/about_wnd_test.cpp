#include "pages/AboutWnd.h"

#include <chrono>
#include <fstream>
#include <thread>

#include "pages/PageDefs.h"
#include "platform/core/FileIo.h"
#include "tests/pages/PageTestSupport.h"

namespace pagetest {
namespace {

using pages::CAboutWnd;

class AboutTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        ASSERT_TRUE(owner_.Open());
        ASSERT_NE(about_.Create(owner_.GetHWND(), L"About", WS_POPUP, 0), nullptr);
        h_ = about_.GetHWND();
        UiDriver::Paint(h_);
    }
    void TearDown() override {
        if (about_.GetHWND() != nullptr) {
            about_.DestroyWindow();
        }
        owner_.DestroyWindow();
        PageTest::TearDown();
    }
    CControlUI* Ctl(const wchar_t* name) { return UiDriver::Manager(h_)->FindControl(name); }

    PageHost owner_{"<Label name=\"owner_label\"/>", 800, 600};
    CAboutWnd about_;
    HWND h_ = nullptr;
};

TEST_F(AboutTest, TheVersionLabelIsTheResolvedPrefixFollowedDirectlyByTheVersion) {
    about_.SetVersionText(L"V1.1.1.5");
    EXPECT_EQ(Ctl(L"software_ver_label")->GetText(), L"Software version: V1.1.1.5");

    ASSERT_TRUE(CResourceManager::GetInstance()->LoadLanguage(L"lan_cn.xml"));
    about_.SetVersionText(L"V2.0");
    EXPECT_EQ(Ctl(L"software_ver_label")->GetText(), L"软件版本：V2.0") << "no separator added";
}

TEST_F(AboutTest, ALanguageSwitchReResolvesEveryTextButTheVersionLabel) {
    about_.SetVersionText(L"V1.1.1.5");
    EXPECT_EQ(Ctl(L"about_title")->GetText(), L"About");
    UiDriver::Paint(h_);
    const int paints = UiDriver::Manager(h_)->GetPaintCount();

    ASSERT_TRUE(CResourceManager::GetInstance()->LoadLanguage(L"lan_cn.xml"));
    CResourceManager::GetInstance()->ReloadText();
    msg::SendMessage(h_, pages::WM_LANGUAGE_CHANGED_MSG, 0, 0);
    EXPECT_TRUE(UiDriver::Manager(h_)->IsUpdateNeeded()) << "marked for a new layout";
    UiDriver::Pump();
    UiDriver::Paint(h_);
    EXPECT_GT(UiDriver::Manager(h_)->GetPaintCount(), paints);
    EXPECT_EQ(Ctl(L"about_title")->GetText(), L"关于");
    EXPECT_EQ(Ctl(L"WebLink_btn")->GetText(), L"访问官方网站");
    EXPECT_EQ(Ctl(L"software_ver_label")->GetText(), L"Software version: V1.1.1.5")
        << "composed once, when the window opened";
}

TEST_F(AboutTest, SetVersionTextSkipsAMissingControl) {
    Ctl(L"text_test")->SetName(L"renamed");
    about_.SetVersionText(L"V9");
    EXPECT_EQ(Ctl(L"software_ver_label")->GetText(), L"");
}

// The product's About window shows no minimise or maximise button; a skin that gives it the
// maximise and restore buttons sees them swap as the window's state changes.
TEST_F(AboutTest, MaximiseAndRestoreSwapTheirButtons) {
    EXPECT_EQ(Ctl(L"minbtn"), nullptr);
    EXPECT_EQ(Ctl(L"maxbtn"), nullptr);
    EXPECT_EQ(Ctl(L"restorebtn"), nullptr);
    auto* caption =
        static_cast<CContainerUI*>(Ctl(L"about_title")->GetParent()->GetInterface(L"Container"));
    for (const wchar_t* name : {L"maxbtn", L"restorebtn"}) {
        auto* button = new CButtonUI;
        button->SetName(name);
        button->SetVisible(CDuiString(name) == L"maxbtn");
        caption->Add(button);
    }
    ShowWindow(h_, SW_SHOW);
    auto visible = [&] {
        return std::make_pair(Ctl(L"maxbtn")->IsVisible(), Ctl(L"restorebtn")->IsVisible());
    };
    EXPECT_EQ(visible(), std::make_pair(true, false));
    msg::SendMessage(h_, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    EXPECT_TRUE(IsZoomed(h_));
    EXPECT_EQ(visible(), std::make_pair(false, true));
    msg::SendMessage(h_, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    EXPECT_EQ(visible(), std::make_pair(false, true)) << "no change of state, no swap";
    msg::SendMessage(h_, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(IsZoomed(h_));
    EXPECT_EQ(visible(), std::make_pair(true, false));
}

TEST_F(AboutTest, AltF4ClosesOnlyTheWindowWithZero) {
    struct Way {
        const char* what;
        std::function<void(HWND)> act;
    };
    const Way ways[] = {
        {"Alt+F4", [](HWND h) { msg::SendMessage(h, WM_SYSCOMMAND, SC_CLOSE, 0); }},
        {"close button", [](HWND h) { UiDriver::Click(h, L"closebtn"); }},
        {"Esc", [](HWND h) { UiDriver::Key(h, VK_ESCAPE); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        if (about_.GetHWND() == nullptr) {
            ASSERT_NE(about_.Create(owner_.GetHWND(), L"About", WS_POPUP, 0), nullptr);
        }
        HWND h = about_.GetHWND();
        msg::PostToUiThread([&] { way.act(h); });
        EXPECT_EQ(about_.ShowModal(), 0u);
        EXPECT_EQ(about_.GetHWND(), nullptr);
        // No quit was left behind: the program's loop still runs until its own quit.
        msg::PostToUiThread([] { msg::PostQuitMessage(7); });
        EXPECT_EQ(msg::RunMessageLoop(), 7);
    }
}

TEST_F(AboutTest, TheWebLinkReachesXdgOpenOnThePath) {
    const auto bin = xdg_.Root() / "bin";
    std::filesystem::create_directories(bin);
    const auto log = xdg_.Root() / "opened.txt";
    {
        std::ofstream script(bin / "xdg-open");
        script << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" << log.string() << "'\n";
    }
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    const std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);

    auto waitForLines = [&](size_t n) {
        std::string text;
        for (int i = 0; i < 1000; ++i) {
            text.clear();
            core::ReadWholeFile(log, text);
            if (static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) >= n) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return text;
    };
    ASSERT_TRUE(UiDriver::Click(h_, L"WebLink_btn"));
    EXPECT_EQ(waitForLines(1), "1|https://www.vantrel.example/\n") << "one argument, no shell";
    Ctl(L"WebLink_btn")->SetName(L"weblink_BTN");
    ASSERT_TRUE(UiDriver::Click(h_, L"weblink_BTN"));
    EXPECT_EQ(waitForLines(2), "1|https://www.vantrel.example/\n1|https://www.vantrel.example/\n")
        << "the name is compared without regard to case";
    setenv("PATH", oldPath.c_str(), 1);
}

// When nothing can open the web site the user is told so, at once when there is no opener, or
// once the opener has said it found nothing to open the address with; an opener that opened it
// tells nothing.
TEST_F(AboutTest, WhenNothingCanOpenTheWebSiteTheUserIsTold) {
    const auto bin = xdg_.Root() / "bin";
    std::filesystem::create_directories(bin);
    const std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    // Only the folder of stand-ins is on the path.
    setenv("PATH", bin.string().c_str(), 1);
    const struct {
        const char* what;
        int exitCode;  // -1: no xdg-open at all
        bool told;
    } cases[] = {
        {"no opener", -1, true},
        {"the opener found no program", 3, true},
        {"the opener failed", 4, true},
        {"the opener opened it", 0, false},
    };
    const auto ran = xdg_.Root() / "ran";
    BoxAnswerer boxes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(bin / "xdg-open");
        std::filesystem::remove(ran);
        if (c.exitCode >= 0) {
            std::ofstream(bin / "xdg-open")
                << "#!/bin/sh\n: > '" << ran.string() << "'\nexit " << c.exitCode << "\n";
            std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
        }
        boxes.boxes.clear();
        // One offer to answer a box at a time (two would answer one box twice); a new one when
        // the last lapsed. The box may open inside the click.
        int lapsed = boxes.unanswered;
        boxes.AnswerNextBox(BoxAnswerer::Answer::Confirm);
        ASSERT_TRUE(UiDriver::Click(h_, L"WebLink_btn"));
        // The opener's answer comes from its own thread: wait for its end, then for what it
        // brought (a box is answered inside its own modal loop).
        for (int i = 0; i < 2000 && c.exitCode >= 0 && !std::filesystem::exists(ran); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Told: within a generous bound; not told: nothing within a while after the opener ran.
        const int rounds = c.told ? 800 : 20;
        for (int i = 0; i < rounds && boxes.boxes.empty(); ++i) {
            if (boxes.unanswered > lapsed) {
                lapsed = boxes.unanswered;
                boxes.AnswerNextBox(BoxAnswerer::Answer::Confirm);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            UiDriver::Pump();
        }
        if (c.told) {
            ASSERT_EQ(boxes.boxes.size(), 1u);
            EXPECT_EQ(boxes.boxes[0].text,
                      L"Nothing on this computer can open the web page. "
                      L"Install xdg-utils and a web browser.");
        } else {
            EXPECT_TRUE(boxes.boxes.empty());
        }
    }
    // The answerer's last offer lapses before it goes.
    for (int i = 0; i < 60; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        UiDriver::Pump();
    }
    setenv("PATH", oldPath.c_str(), 1);
}

}  // namespace
}  // namespace pagetest
