// Shared set-up of the page tests: the product skin (res.xml, the shared resources and a
// language file) on the headless backend with the virtual clock; a host window that builds one
// product sub-page from a wrapper skin, as the main window will; and an answerer for the message
// boxes a page opens, which records what each box said.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "pages/MsgWnd.h"
#include "pages/PageControls.h"
#include "platform/core/Debug.h"
#include "platform/core/Paths.h"
#include "platform/core/Tick.h"
#include "platform/msg/Message.h"
#include "platform/ui/UIDriver.h"
#include "platform/ui/UIlib.h"
#include "tests/support/TestEnv.h"

namespace pagetest {

using namespace DuiLib;

inline std::filesystem::path ProductSkinDir() {
    return testenv::ResourceDir() / "skin";
}

// Points the toolkit at the product skin and loads one of its language files.
inline void UseProductSkin(const wchar_t* languageFile) {
    CPaintManagerUI::SetResourcePath(core::FromPath(ProductSkinDir()));
    ASSERT_TRUE(CResourceManager::GetInstance()->LoadResource(L"res.xml"));
    ASSERT_TRUE(CResourceManager::GetInstance()->LoadLanguage(languageFile));
    pages::RegisterPageControls();
    ASSERT_TRUE(pages::LoadSharedSkinResources());
}

inline void DropProductSkin() {
    CResourceManager::GetInstance()->Release();
    CControlFactory::GetInstance()->Clear();
    CPaintManagerUI scratch;
    scratch.RemoveAllFonts(true);
}

class PageTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("KORVANE_UI", "headless", 1);
        msg::SetUiThread();
        core::EnableVirtualClock(1'000'000);
        UseProductSkin(L"lan_en.xml");
    }
    void TearDown() override {
        msg::PumpMessages();
        DropProductSkin();
        core::DisableVirtualClock();
    }
    testenv::TempXdg xdg_;
};

// A window whose skin is a wrapper around product elements (e.g. "<DeviceProfileUI/>"); its
// builder callback is the page folder's answer, as the main window's will be. onNotify sees every
// notification first (a test plays the main window's handlers there).
class PageHost : public WindowImplBase {
public:
    explicit PageHost(std::string body, int cx = 1000, int cy = 120)
        : m_body(std::move(body)), m_cx(cx), m_cy(cy) {}
    ~PageHost() override {
        if (GetHWND() != nullptr) {
            DestroyWindow();
        }
    }
    bool Open() { return Create(nullptr, L"page host", WS_POPUP, 0) != nullptr; }
    CPaintManagerUI& pm() { return m_pm; }
    template <typename T>
    T* Find(const wchar_t* name) {
        return dynamic_cast<T*>(m_pm.FindControl(name));
    }
    std::function<void(TNotifyUI&)> onNotify;

    CDuiString GetSkinFile() override {
        const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Window size=\"" +
                                std::to_string(m_cx) + "," + std::to_string(m_cy) +
                                "\"><VerticalLayout name=\"root\" bkcolor=\"#FF101216\">" + m_body +
                                "</VerticalLayout></Window>";
        return CDuiString::FromUtf8(xml);
    }
    LPCTSTR GetWindowClassName() const override { return L"PageHost"; }
    CControlUI* CreateControl(LPCTSTR pstrClass) override {
        return pages::CreatePageControl(pstrClass, &m_pm);
    }
    void Notify(TNotifyUI& msg) override {
        if (onNotify) {
            onNotify(msg);
        }
        WindowImplBase::Notify(msg);
    }

private:
    std::string m_body;
    int m_cx;
    int m_cy;
};

// The open message box, if any.
inline pages::CMsgWnd* OpenMessageBox() {
    for (CPaintManagerUI* pm : CPaintManagerUI::GetPaintManagers()) {
        if (auto* box =
                dynamic_cast<pages::CMsgWnd*>(CWindowWnd::FromHandle(pm->GetPaintWindow()))) {
            return box;
        }
    }
    return nullptr;
}

// Once the window has nothing else to do, confirms the message box open then (nothing when none
// is), adding its text to told; whileOpen, when given, runs first, with the box open. A message
// opened from a timer, after every posted task has run, is met only by a task that waits for the
// idle loop.
inline void ConfirmBoxWhenIdle(HWND window, std::vector<std::wstring>& told,
                               std::function<void()> whileOpen = {}) {
    msg::PostIdleTask(window, [&told, whileOpen = std::move(whileOpen)] {
        pages::CMsgWnd* box = OpenMessageBox();
        if (box == nullptr) {
            return;
        }
        const HWND h = box->GetHWND();
        UiDriver::Paint(h);
        CControlUI* text = UiDriver::Manager(h)->FindControl(L"MessageText");
        told.push_back(text != nullptr ? text->GetText().str() : std::wstring());
        if (whileOpen) {
            whileOpen();
            if (!msg::IsWindow(h)) {
                ADD_FAILURE() << "the message closed by itself";
                return;
            }
        }
        UiDriver::Click(h, L"confirm_btn");
    });
}

// Answers the next message box from inside its modal loop and records what it showed.
class BoxAnswerer {
public:
    enum class Answer { Confirm, Cancel, CaptionClose, Escape, AltF4 };
    struct Seen {
        std::wstring title;
        std::wstring text;
        bool textIsKey = false;
        bool cancelShown = false;
        int dpi = 0;
    };

    // Queues one answer; it runs when the next box's modal loop starts (or, when no box opens,
    // at the next pump, where it records nothing).
    void AnswerNext(Answer answer) { Post(answer, {}); }
    // As AnswerNext, for a box that opens after another nested loop has run (a file chooser's,
    // whose loop would otherwise spend the answer when it dispatches anything before the
    // chooser's answer comes): until a box is open the answer passes itself on to the next
    // pump, for at most a second.
    void AnswerNextBox(Answer answer) {
        Post(answer, std::chrono::steady_clock::now() + std::chrono::seconds(1));
    }

    std::vector<Seen> boxes;
    int unanswered = 0;

private:
    void Post(Answer answer, std::optional<std::chrono::steady_clock::time_point> waitUntil) {
        msg::PostToUiThread([this, answer, waitUntil] {
            pages::CMsgWnd* box = OpenMessageBox();
            if (box == nullptr) {
                if (waitUntil && std::chrono::steady_clock::now() < *waitUntil) {
                    Post(answer, waitUntil);
                    return;
                }
                ++unanswered;
                return;
            }
            HWND h = box->GetHWND();
            UiDriver::Paint(h);
            CPaintManagerUI* pm = UiDriver::Manager(h);
            Seen seen;
            if (CControlUI* title = pm->FindControl(L"MessageTitle")) {
                seen.title = title->GetText().str();
            }
            if (CControlUI* text = pm->FindControl(L"MessageText")) {
                seen.text = text->GetText().str();
                seen.textIsKey = text->IsResourceText();
            }
            if (CControlUI* cancel = pm->FindControl(L"cancel_btn")) {
                seen.cancelShown = cancel->IsVisible();
            }
            seen.dpi = pm->GetDPIObj()->GetDPI();
            boxes.push_back(seen);
            switch (answer) {
                case Answer::Confirm:
                    UiDriver::Click(h, L"confirm_btn");
                    break;
                case Answer::Cancel:
                    UiDriver::Click(h, L"cancel_btn");
                    break;
                case Answer::CaptionClose:
                    UiDriver::Click(h, L"closebtn");
                    break;
                case Answer::Escape:
                    UiDriver::Key(h, VK_ESCAPE);
                    break;
                case Answer::AltF4:
                    msg::SendMessage(h, WM_SYSCOMMAND, SC_CLOSE, 0);
                    break;
            }
        });
    }
};

// Confirms every message box that opens on the window's thread while it lives, however late and
// from however deep a loop it opens (a connection's notice posted while the test drives the
// clock), and records what each said, in order. A thread of its own asks the window's loop every
// few milliseconds to look, as an idle task: the look costs nothing while no box is open, and
// the loop never spins on it.
class BoxWatch {
public:
    explicit BoxWatch(HWND window)
        : shared_(std::make_shared<Shared>()), thread_([window, shared = shared_] {
              while (!shared->stop.load()) {
                  msg::PostIdleTask(window, [shared] {
                      pages::CMsgWnd* box = OpenMessageBox();
                      if (box == nullptr || shared->stop.load()) {
                          return;
                      }
                      const HWND h = box->GetHWND();
                      UiDriver::Paint(h);
                      CControlUI* text = UiDriver::Manager(h)->FindControl(L"MessageText");
                      {
                          std::lock_guard<std::mutex> lock(shared->mutex);
                          shared->texts.push_back(text != nullptr ? text->GetText().str()
                                                                  : std::wstring());
                      }
                      UiDriver::Click(h, L"confirm_btn");
                  });
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          }) {}
    ~BoxWatch() {
        shared_->stop = true;
        thread_.join();
    }
    BoxWatch(const BoxWatch&) = delete;
    BoxWatch& operator=(const BoxWatch&) = delete;
    // The texts of the boxes confirmed so far.
    std::vector<std::wstring> Texts() const {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        return shared_->texts;
    }

private:
    struct Shared {
        std::atomic<bool> stop{false};
        mutable std::mutex mutex;
        std::vector<std::wstring> texts;
    };
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

// Collects the debug output while it lives.
class DebugLines {
public:
    DebugLines() : m_id(core::AddDebugSink([this](const std::string& s) { lines += s; })) {}
    ~DebugLines() { core::RemoveDebugSink(m_id); }
    std::string lines;

private:
    int m_id;
};

}  // namespace pagetest
