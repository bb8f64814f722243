// A question (a modal window) on a real X display (run under Xvfb), answered through the X server
// as a user answers it, with every click waiting in the X queue before the program reads any of
// them, as on a machine too busy to read them one by one: a click made right after the one that
// answers the question reaches the window behind it, once the question's caller has gone on; a
// click on that window while the question stands goes nowhere. A window enabled again takes its
// hover from where the pointer is then, wherever the pointer went while it was disabled; a press
// whose release came while it was disabled ends without a click, leaving nothing pressed.
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <SDL2/SDL.h>

#include "platform/ui/SdlBackend.h"
#include "tests/platform/ui/UiTestSupport.h"
// Last: the X headers (XScreen.h brings Xlib), whose macros (None, Bool, Status) other headers
// use as names.
#include "tests/support/OnScreen.h"
#include "tests/support/XScreen.h"

namespace uitest {
namespace {

using xscreen::PumpFor;
using xscreen::PumpUntil;

std::wstring Skin(const wchar_t* size, const std::wstring& buttons) {
    return std::wstring(L"<?xml version=\"1.0\" encoding=\"UTF-8\"?><Window size=\"") + size +
           L"\"><HorizontalLayout bkcolor=\"#FF202020\" inset=\"20,20,20,20\" "
           L"childpadding=\"20\">" +
           buttons + L"</HorizontalLayout></Window>";
}

std::wstring Slider(const wchar_t* name) {
    return std::wstring(L"<Slider name=\"") + name +
           L"\" width=\"100\" height=\"30\" min=\"0\" max=\"10\" value=\"5\" "
           L"thumbsize=\"10,30\" bkcolor=\"#FF404040\"/>";
}

std::wstring Button(const wchar_t* name) {
    return std::wstring(L"<Button name=\"") + name +
           L"\" width=\"100\" height=\"60\" bkcolor=\"#FF3060A0\" hotbkcolor=\"#FF4070B0\"/>";
}

// The question: its button answers it.
class Question : public WindowImplBase {
public:
    CDuiString GetSkinFile() override { return m_skin.c_str(); }
    LPCTSTR GetWindowClassName() const override { return L"QuestionWnd"; }
    void Notify(TNotifyUI& msg) override {
        if (msg.sType == L"click" && msg.pSender->GetName() == L"answer") {
            Close(1);
            return;
        }
        WindowImplBase::Notify(msg);
    }
    CPaintManagerUI& pm() { return m_pm; }

private:
    std::wstring m_skin = Skin(L"140,100", Button(L"answer"));
};

// The window behind it: "ask" asks the question (and says when its handler goes on), "next"
// says it was clicked, "level" says where its drags end.
class Owner : public WindowImplBase {
public:
    CDuiString GetSkinFile() override { return m_skin.c_str(); }
    LPCTSTR GetWindowClassName() const override { return L"OwnerWnd"; }
    void Notify(TNotifyUI& msg) override {
        if (msg.sType == L"click" && msg.pSender->GetName() == L"ask") {
            log.push_back("asked");
            Question q;
            q.Create(GetHWND(), L"question", WS_POPUP, WS_EX_TOOLWINDOW);
            MoveWindow(q.GetHWND(), 60, 300, 140, 100);
            if (whileAsked) {
                msg::PostToUiThread([this, &q] { whileAsked(q); });
            }
            log.push_back("answered " + std::to_string(q.ShowModal()));
            return;
        }
        if (msg.sType == L"click" && msg.pSender->GetName() == L"next") {
            log.push_back("next");
            return;
        }
        if (msg.sType == L"valuechanged" && msg.pSender->GetName() == L"level") {
            log.push_back("level " +
                          std::to_string(static_cast<CSliderUI*>(msg.pSender)->GetValue()));
            return;
        }
        WindowImplBase::Notify(msg);
    }
    CPaintManagerUI& pm() { return m_pm; }

    // Runs inside the question's loop, once the question shows.
    std::function<void(Question&)> whileAsked;
    std::vector<std::string> log;

private:
    std::wstring m_skin = Skin(L"440,100", Button(L"ask") + Button(L"next") + Slider(L"level"));
};

class XvfbModal : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(onscreen::StartWindowBackend(&display_));
        ASSERT_STREQ(GetWindowBackend()->Name(), "sdl2");
        ASSERT_NE(owner_.Create(nullptr, L"owner", UI_WNDSTYLE_FRAME, 0), nullptr);
        MoveWindow(owner_.GetHWND(), 40, 30, 440, 100);
        owner_.ShowWindow(true, true);
        PumpFor(300);
    }
    void TearDown() override {
        if (msg::IsWindow(owner_.GetHWND())) {
            owner_.DestroyWindow();
        }
        onscreen::CloseDisplay(display_);
        onscreen::StopWindowBackend();
    }
    // A control's middle on the screen.
    static POINT OnScreen(CPaintManagerUI& pm, const wchar_t* name) {
        const RECT rc = pm.FindControl(name)->GetPos();
        POINT p{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
        ClientToScreen(pm.GetPaintWindow(), &p);
        return p;
    }
    // A click sent to the X server and left in the program's queue (nothing is read here).
    void QueueClick(POINT at) {
        XTestFakeMotionEvent(display_, -1, at.x, at.y, CurrentTime);
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    }

    Display* display_ = nullptr;
    Owner owner_;
};

TEST_F(XvfbModal, AClickAfterTheAnswerReachesTheOwnerOnceTheQuestionsCallerHasGoneOn) {
    struct Row {
        const char* name;
        bool nextFirst;  // the click on "next" comes before the answer (else after it)
        std::vector<std::string> log;
    };
    const Row rows[] = {
        {"a click on the owner, then the answer", true, {"asked", "answered 1"}},
        {"the answer, then a click on the owner", false, {"asked", "answered 1", "next"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        owner_.log.clear();
        const POINT next = OnScreen(owner_.pm(), L"next");
        owner_.whileAsked = [&](Question& q) {
            UiDriver::Paint(q.GetHWND());
            const POINT answer = OnScreen(q.pm(), L"answer");
            if (row.nextFirst) {
                QueueClick(next);
            }
            QueueClick(answer);
            if (!row.nextFirst) {
                QueueClick(next);
            }
            // The X server has made every event of the clicks, and sent them to the program,
            // before the program reads one.
            XSync(display_, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        };
        const POINT ask = OnScreen(owner_.pm(), L"ask");
        xscreen::ClickAt(display_, ask.x, ask.y);
        PumpFor(500);
        EXPECT_EQ(owner_.log, row.log);
        EXPECT_TRUE(IsWindowEnabled(owner_.GetHWND()));
    }
}

TEST_F(XvfbModal, AWindowEnabledAgainTakesItsHoverFromWhereThePointerIsNow) {
    auto* ask = static_cast<CButtonUI*>(owner_.pm().FindControl(L"ask"));
    auto* next = static_cast<CButtonUI*>(owner_.pm().FindControl(L"next"));
    auto hot = [](CButtonUI* b) { return (b->GetButtonState() & UISTATE_HOT) != 0; };
    // Pumps until SDL has read the pointer's move to `at` (it keeps the pointer's window and
    // place from every event it reads, delivered to the window or not).
    auto seen = [&](POINT at, bool inside) {
        POINT client = at;
        ScreenToClient(owner_.GetHWND(), &client);
        return PumpUntil(
            [&] {
                int x = 0, y = 0;
                SDL_GetMouseState(&x, &y);
                return inside ? SDL_GetMouseFocus() != nullptr && x == client.x && y == client.y
                              : SDL_GetMouseFocus() == nullptr;
            },
            20);
    };
    struct Row {
        const char* name;
        bool toNext;  // the pointer goes to "next" while the window is disabled
        bool away;    // the pointer leaves the window while it is disabled
    };
    const Row rows[] = {
        {"the pointer stays where it was", false, false},
        {"the pointer goes to another button", true, false},
        {"the pointer leaves the window", false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const POINT askAt = OnScreen(owner_.pm(), L"ask");
        XTestFakeMotionEvent(display_, -1, askAt.x, askAt.y, CurrentTime);
        XSync(display_, False);
        ASSERT_TRUE(seen(askAt, true));
        ASSERT_TRUE(PumpUntil([&] { return hot(ask); }, 20));

        EnableWindow(owner_.GetHWND(), false);
        POINT to = askAt;
        if (row.toNext) {
            to = OnScreen(owner_.pm(), L"next");
        } else if (row.away) {
            to = POINT{askAt.x + 600, askAt.y + 400};
        }
        XTestFakeMotionEvent(display_, -1, to.x, to.y, CurrentTime);
        XSync(display_, False);
        ASSERT_TRUE(seen(to, !row.away));
        EnableWindow(owner_.GetHWND(), true);
        msg::PumpMessages();
        EXPECT_EQ(hot(ask), !row.toNext && !row.away);
        EXPECT_EQ(hot(next), row.toNext);
    }
}

TEST_F(XvfbModal, APressReleasedWhileTheWindowIsDisabledEndsWithoutAClickAndLeavesNothingPressed) {
    auto* next = static_cast<CButtonUI*>(owner_.pm().FindControl(L"next"));
    auto* level = static_cast<CSliderUI*>(owner_.pm().FindControl(L"level"));
    auto pushed = [&] { return (next->GetButtonState() & UISTATE_PUSHED) != 0; };
    auto dragging = [&] { return (level->GetButtonState() & UISTATE_CAPTURED) != 0; };
    auto moveTo = [&](POINT at) {
        XTestFakeMotionEvent(display_, -1, at.x, at.y, CurrentTime);
        XSync(display_, False);
    };
    auto press = [&](const std::function<bool()>& taken) {
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XSync(display_, False);
        return PumpUntil(taken, 20);
    };
    // A box opens (the window is disabled) and the button is released while it stands, until
    // SDL has read the release.
    auto releaseWhileDisabled = [&] {
        EnableWindow(owner_.GetHWND(), false);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XSync(display_, False);
        return PumpUntil(
            [] { return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) == 0; }, 20);
    };
    const RECT track = level->GetPos();
    POINT levelAt{(track.left + track.right) / 2, (track.top + track.bottom) / 2};
    ClientToScreen(owner_.GetHWND(), &levelAt);
    const LONG width = track.right - track.left;

    // A button pressed, a box opening before its release (the window disabled), the release made
    // while the box stands, the box gone.
    moveTo(OnScreen(owner_.pm(), L"next"));
    ASSERT_TRUE(press(pushed));
    ASSERT_TRUE(releaseWhileDisabled());
    EXPECT_TRUE(PumpUntil([&] { return !pushed(); }, 20)) << "the button still looks pressed";
    EnableWindow(owner_.GetHWND(), true);
    msg::PumpMessages();
    EXPECT_FALSE(pushed()) << "the button looks pressed again once its window is enabled";
    EXPECT_EQ(owner_.log, std::vector<std::string>{}) << "the press the window lost clicked";
    // The window takes clicks as before.
    const POINT nextAt = OnScreen(owner_.pm(), L"next");
    xscreen::ClickAt(display_, nextAt.x, nextAt.y);
    EXPECT_TRUE(PumpUntil([&] { return owner_.log == std::vector<std::string>{"next"}; }, 20));
    EXPECT_FALSE(pushed());

    // A slider dragged from its middle to near its right end, the box opening during the drag:
    // the drag ends where the slider was taken, and says so once.
    owner_.log.clear();
    moveTo(levelAt);
    ASSERT_TRUE(press(dragging));
    moveTo(POINT{levelAt.x + width * 3 / 10, levelAt.y});
    ASSERT_TRUE(PumpUntil([&] { return level->GetValue() == 8; }, 20));
    ASSERT_TRUE(releaseWhileDisabled());
    EXPECT_TRUE(PumpUntil([&] { return !dragging(); }, 20)) << "the slider still holds the mouse";
    EnableWindow(owner_.GetHWND(), true);
    msg::PumpMessages();
    EXPECT_EQ(level->GetValue(), 8);
    EXPECT_EQ(owner_.log, std::vector<std::string>{"level 8"});
    // The pointer moving over the slider afterwards, no button held, moves nothing.
    const POINT left{track.left + 2, (track.top + track.bottom) / 2};
    POINT leftAt = left;
    ClientToScreen(owner_.GetHWND(), &leftAt);
    moveTo(leftAt);
    ASSERT_TRUE(PumpUntil(
        [&] {
            int x = 0;
            SDL_GetMouseState(&x, nullptr);
            return x == left.x;
        },
        20));
    msg::PumpMessages();
    EXPECT_EQ(level->GetValue(), 8);
    EXPECT_EQ(owner_.log, std::vector<std::string>{"level 8"});
}

}  // namespace
}  // namespace uitest
