// The mouse's settings page shows the pointer speed, pointer precision, lines per wheel step,
// scrolling by page and double-click speed of the profile the mouse runs, on every path that
// shows a profile: the start, the mouse picked on the device bar, a profile chosen in the list,
// the selected profile deleted (its neighbour applied) and the defaults restored. Each path is
// given settings unlike the ones shown before it, some beyond the ends of their controls: a slider
// shows such a value at its nearer end, and the file keeps it as it is. The controls are read by
// their names; an edit of one setting saves that setting alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "tests/mainwnd/SwitchFixture.h"

namespace mainwndtest {
namespace {

using namespace switching;

// The settings a profile's file holds ("SystemStages").
struct Pointer {
    int speed;
    int precision;
    int lines;
    int byPage;
    int doubleClick;
};

class MouseSettingsShown : public SwitchFixture {
public:
    void SetUp() override {
        SwitchFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_NO_FATAL_FAILURE(CopyTheProfile());
    }

    // Profile i's file is given these settings (the window does not know yet).
    void Give(int i, const Pointer& p) { GiveAt(File(i), p); }
    static void GiveAt(const CDuiString& file, const Pointer& p) {
        Json::Value doc = CJsonFileUtil::ReadJsonFile(file);
        Json::Value& s = doc["Device"][0u]["SystemStages"];
        s["MouseSpeed"] = p.speed;
        s["PointerPrecision"] = p.precision;
        s["WheelScorlllinse"] = p.lines;
        s["ScorllPage"] = p.byPage;
        s["DoubleClickTime"] = p.doubleClick;
        ASSERT_TRUE(CJsonFileUtil::WriteJsonFile(file, doc));
    }
    Pointer Settings(int i) {
        const Json::Value s = Entry(i)["SystemStages"];
        return {s["MouseSpeed"].asInt(), s["PointerPrecision"].asInt(),
                s["WheelScorlllinse"].asInt(), s["ScorllPage"].asInt(),
                s["DoubleClickTime"].asInt()};
    }

    CSliderUI* Slider(const wchar_t* name) {
        return dynamic_cast<CSliderUI*>(pages::FindInSubtree(dev_, name));
    }
    COptionUI* Option(const wchar_t* name) {
        CControlUI* c = pages::FindInSubtree(dev_, name);
        return c != nullptr ? static_cast<COptionUI*>(c->GetInterface(L"Option")) : nullptr;
    }
    // The page shows profile i's settings, a value beyond a slider's ends at the nearer end.
    void ExpectShown(int i) {
        const Pointer p = Settings(i);
        const auto slider = [this](const wchar_t* name, int value) {
            CSliderUI* s = Slider(name);
            ASSERT_NE(s, nullptr) << CDuiString(name).ToUtf8();
            EXPECT_EQ(s->GetValue(), std::clamp(value, s->GetMinValue(), s->GetMaxValue()))
                << CDuiString(name).ToUtf8() << " shows another value than the file's " << value;
        };
        const auto option = [this](const wchar_t* name, int value) {
            COptionUI* o = Option(name);
            ASSERT_NE(o, nullptr) << CDuiString(name).ToUtf8();
            EXPECT_EQ(o->IsSelected(), value != 0) << CDuiString(name).ToUtf8();
        };
        slider(L"pointer_speed_slider", p.speed);
        option(L"pointer_precision_check", p.precision);
        slider(L"scroll_speed_slider", p.lines);
        option(L"scrolls_page_check", p.byPage);
        slider(L"double_click_slider", p.doubleClick);
    }
    void Confirm() { pagetest::ConfirmBoxWhenIdle(hwnd(), told_); }
    void ClickOnPage(const wchar_t* name) {
        MakeCurrent(dev_);
        CControlUI* c = pages::FindInSubtree(dev_, name);
        ASSERT_NE(c, nullptr) << CDuiString(name).ToUtf8();
        pm()->SendNotify(c, L"click");
        msg::PumpMessages();
    }
};

bool operator==(const Pointer& a, const Pointer& b) {
    return a.speed == b.speed && a.precision == b.precision && a.lines == b.lines &&
           a.byPage == b.byPage && a.doubleClick == b.doubleClick;
}

// One path that shows a profile: it gives the profile it is about to show settings of its own
// (Give), then shows it.
struct ShowingPath {
    const char* what;
    std::function<void()> act;
};

TEST_P(MouseSettingsShown, EveryPathThatShowsAProfileShowsItsPointerSettings) {
    // The pointer speed slider runs 0-9, the lines 1-20, the double-click time 200-900 ms.
    const ShowingPath paths[] = {
        {"the start",
         [this] {
             // The program ended, its file given other settings meanwhile.
             const CDuiString file = File(Selected());
             Restart([file] { GiveAt(file, {10, 1, 3, 0, 500}); });
         }},
        {"the mouse picked on the device bar",
         [this] {
             // Another start, with another device shown first.
             const CDuiString file = File(Selected());
             Restart([file] { GiveAt(file, {2, 0, 25, 1, 850}); });
             auto pad = sim::MakeSimMousePad();
             ASSERT_TRUE(bus_->Plug(pad));
             Pass();
             entryanswers::AdvanceThenAnswer(500);
             CQuenmarkUSBDevice* other = Connected(CMainWnd::kMousePads);
             ASSERT_NE(other, nullptr);
             MakeCurrent(other);
             UiDriver::Paint(hwnd());
             devices::CDeviceOptionUI* entry = dev_->GetDeviceOption();
             ASSERT_NE(entry, nullptr);
             UiDriver::Click(hwnd(), UiDriver::CenterOf(entry));
             ASSERT_EQ(wnd_->GetCurrentDevice(), dev_);
         }},
        {"a profile chosen in the list",
         [this] {
             const int to = 1 - Selected();
             Give(to, {7, 1, 0, 0, 3});
             Choose(to);
         }},
        {"the list's other profile chosen back",
         [this] {
             const int to = 1 - Selected();
             Give(to, {0, 2, 12, 1, 300});
             Choose(to);
         }},
        {"the selected profile deleted, its neighbour applied",
         [this] {
             const int gone = Selected();
             Give(1 - gone, {12, 0, 1, 0, 900});
             MakeCurrent(dev_);
             Confirm();
             ClickOnPage(L"device_sub_btn");
             Confirm();
             Confirm();
             UiDriver::Advance(CMainWnd::kApplyProfileDelayMs);
             msg::PumpMessages();
             // The neighbour under the deleted one's number, and a copy of it beside it again.
             ASSERT_NO_FATAL_FAILURE(CopyTheProfile());
         }},
        {"the defaults restored",
         [this] {
             Give(Selected(), {1, 0, 19, 1, 250});
             Confirm();
             ClickOnPage(L"device_reset_btn");
         }},
    };
    Pointer before{};
    for (const ShowingPath& path : paths) {
        SCOPED_TRACE(path.what);
        told_.clear();
        ASSERT_NO_FATAL_FAILURE(path.act());
        msg::PumpMessages();
        const int shown = Selected();
        ASSERT_GE(shown, 0);
        const Pointer held = Settings(shown);
        EXPECT_FALSE(held == before) << "the path shows the settings shown before it";
        ASSERT_NO_FATAL_FAILURE(ExpectShown(shown));
        before = held;
    }
}

// Settings beyond their controls' ends stay in the file as they are, whatever else is edited on
// the page: each edit saves its own setting alone.
TEST_P(MouseSettingsShown, AnEditSavesItsOwnSettingAndKeepsTheOthersAsTheFileHoldsThem) {
    const int to = 1 - Selected();
    Give(to, {14, 0, 0, 0, 3});
    ASSERT_NO_FATAL_FAILURE(Choose(to));
    ASSERT_NO_FATAL_FAILURE(ExpectShown(to));
    struct Edit {
        const char* what;
        std::function<void()> act;
        Pointer after;  // what the file holds then
    };
    const Edit edits[] = {
        {"pointer precision on",
         [this] {
             COptionUI* o = Option(L"pointer_precision_check");
             o->Selected(true, false);
             pm()->SendNotify(o, L"selectchanged");
         },
         {14, 1, 0, 0, 3}},
        {"scroll by page on",
         [this] {
             COptionUI* o = Option(L"scrolls_page_check");
             o->Selected(true, false);
             pm()->SendNotify(o, L"selectchanged");
         },
         {14, 1, 0, 1, 3}},
        {"the double-click slider moved",
         [this] {
             CSliderUI* s = Slider(L"double_click_slider");
             s->SetValue(400);
             pm()->SendNotify(s, L"valuechanged");
         },
         {14, 1, 0, 1, 400}},
        {"the pointer speed slider moved",
         [this] {
             CSliderUI* s = Slider(L"pointer_speed_slider");
             s->SetValue(6);
             pm()->SendNotify(s, L"valuechanged");
         },
         {6, 1, 0, 1, 400}},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.what);
        MakeCurrent(dev_);
        e.act();
        msg::PumpMessages();
        const Pointer held = Settings(to);
        EXPECT_TRUE(held == e.after) << "the file holds speed " << held.speed << ", precision "
                                     << held.precision << ", lines " << held.lines << ", by page "
                                     << held.byPage << ", double-click " << held.doubleClick;
        ASSERT_NO_FATAL_FAILURE(ExpectShown(to));
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, MouseSettingsShown, ::testing::Values(Kind::Mouse), KindName);

}  // namespace
}  // namespace mainwndtest
