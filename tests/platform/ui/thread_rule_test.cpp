// A window's controls belong to the window's thread: a repaint or re-layout request from any
// other thread ends a build with assertions with a message naming the call and the control; the
// same work posted to the window's thread runs there.
#include <atomic>
#include <thread>

#include "tests/platform/ui/UiTestSupport.h"

namespace uitest {
namespace {

class ThreadRule : public SkinTest {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        SkinTest::SetUp();
        ASSERT_NE(wnd_.Create(nullptr, L"test", UI_WNDSTYLE_FRAME, 0), nullptr);
        UiDriver::Paint(wnd_.GetHWND());
    }
    void TearDown() override {
        wnd_.DestroyWindow();
        SkinTest::TearDown();
    }
    static void OnAnotherThread(const std::function<void()>& fn) {
        std::thread t(fn);
        t.join();
    }
    TestWindow wnd_;
};

TEST_F(ThreadRule, RequestsFromAnotherThreadAreCaught) {
    CControlUI* button = wnd_.pm().FindControl(L"ok_btn");
    ASSERT_NE(button, nullptr);
    EXPECT_DEBUG_DEATH(OnAnotherThread([&] { button->Invalidate(); }),
                       "Invalidate called on control \"ok_btn\" from a thread that does not own");
    EXPECT_DEBUG_DEATH(OnAnotherThread([&] { button->NeedUpdate(); }),
                       "NeedUpdate called on control \"ok_btn\"");
    EXPECT_DEBUG_DEATH(OnAnotherThread([&] { button->SetText(L"from a worker"); }),
                       "Invalidate called on control \"ok_btn\"");
    EXPECT_DEBUG_DEATH(OnAnotherThread([&] { wnd_.pm().NeedUpdate(); }), "NeedUpdate called on");
}

TEST_F(ThreadRule, TheSameWorkPostedToTheWindowsThreadRuns) {
    CControlUI* button = wnd_.pm().FindControl(L"ok_btn");
    const int paints = wnd_.pm().GetPaintCount();
    std::atomic<bool> posted{false};
    HWND hwnd = wnd_.GetHWND();
    OnAnotherThread([&] {
        posted = msg::PostTask(hwnd, [button] { button->SetText(L"from a worker"); });
        // The manager's own Invalidate(rect) only records and posts: any thread may call it.
        wnd_.pm().Invalidate(RECT{0, 0, 5, 5});
    });
    ASSERT_TRUE(posted);
    UiDriver::Advance(CPaintManagerUI::kFrameMs);  // the paint comes with the next frame
    EXPECT_EQ(button->GetText(), L"from a worker");
    EXPECT_GT(wnd_.pm().GetPaintCount(), paints);
}

}  // namespace
}  // namespace uitest
