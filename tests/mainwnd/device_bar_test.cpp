// Device pages and the device bar of the main window: the pages built at initialisation and bound
// entry to page to indicator, a page that does not build shifting nothing, the current device and
// the selection's hand-over, previous and next, the option tab headers and the dual-function tab;
// the bar's room shared by its entries at every window width, the selected entry kept in view, the
// names readable, and previous and next shown only while a device is there.
#include <filesystem>

#include "devices/DeviceBarUI.h"
#include "devices/QuenmarkKeyboardDevice.h"
#include "link/JsonFileUtil.h"
#include "pages/LightControlUI.h"
#include "platform/core/Paths.h"
#include "tests/mainwnd/DeviceBarFixture.h"

namespace mainwndtest {
namespace {

namespace fs = std::filesystem;

// The skin file of a table path ("XML\DeviceXml\x.xml") below a skin folder.
fs::path SkinFile(const fs::path& skin, const wchar_t* tablePath) {
    std::wstring p(tablePath);
    for (wchar_t& c : p) {
        if (c == L'\\') {
            c = L'/';
        }
    }
    return skin / fs::path(p);
}

// Model rows whose page the window can build: the file is in the skin and the class is one the
// window has pages for.
std::vector<int> BuildableRows(const fs::path& skin) {
    std::vector<int> rows;
    for (int r = 0; r < g_DeviceModelTableCount; ++r) {
        const int kind = g_DeviceModelTable[r].Kind;
        const bool known = kind == HidKindKeyboard || kind == HidKindMouse ||
                           kind == HidKindMousePad || kind == HidKindHeadset;
        if (known && fs::exists(SkinFile(skin, g_DevicePageTable[r].PageXml))) {
            rows.push_back(r);
        }
    }
    return rows;
}

CContainerUI* Box(CPaintManagerUI* pm, const wchar_t* name) {
    return static_cast<CContainerUI*>(pm->FindControl(name)->GetInterface(L"Container"));
}

// Every entry n is bound to page n and indicator n, and holds the device of that page; the pages
// are the rows given, in row order.
void ExpectBound(CMainWnd& wnd, CPaintManagerUI* pm, const std::vector<int>& rows) {
    const std::vector<devices::CDeviceOptionUI*> entries = wnd.DeviceBarEntries();
    ASSERT_EQ(rows.size(), entries.size());
    ASSERT_EQ(static_cast<int>(rows.size()), Box(pm, L"device_switch")->GetCount());
    ASSERT_EQ(static_cast<int>(rows.size()), Box(pm, L"device_power_switch")->GetCount());
    for (std::size_t n = 0; n < entries.size(); ++n) {
        SCOPED_TRACE(n);
        devices::CDeviceOptionUI* e = entries[n];
        EXPECT_EQ(static_cast<int>(n), e->GetBindTabIndex());
        EXPECT_EQ(CDuiString(L"device_switch"), CDuiString(e->GetBindTabName()));
        EXPECT_EQ(static_cast<int>(n), e->GetDeviceIndex());
        EXPECT_EQ(CDuiString(L"device_power_switch"), e->GetDevicePath());
        EXPECT_EQ(Box(pm, L"device_switch")->GetItemAt(static_cast<int>(n)),
                  static_cast<CControlUI*>(e->GetDevice()));
        EXPECT_EQ(Box(pm, L"device_power_switch")->GetItemAt(static_cast<int>(n)),
                  reinterpret_cast<CControlUI*>(e->GetDevice()->GetPowerIndicator()));
        EXPECT_FALSE(e->IsShown());
        const int row = rows[n];
        EXPECT_EQ(CDuiString(g_DeviceModelTable[row].ModelName), e->GetDevice()->GetModelName());
        // The headset's device keeps its initial table index.
        EXPECT_EQ(g_DeviceModelTable[row].Kind == HidKindHeadset ? -1 : row,
                  e->GetDevice()->GetTableIndex());
    }
}

TEST_F(DeviceBarTest, AfterInitEveryBuildablePageHasItsHiddenEntryAndIndicatorAndNoCurrentDevice) {
    OpenWindow();
    const std::vector<int> rows = BuildableRows(core::InstallDir() / "skin");
    ASSERT_FALSE(rows.empty());
    ExpectBound(*wnd_, pm(), rows);
    EXPECT_EQ(nullptr, wnd_->GetCurrentDevice());
    EXPECT_EQ(rows.size(), wnd_->AllDevices().size());
    int first = 0, count = 0;
    EXPECT_FALSE(wnd_->FindConnectedOptions(&first, &count));
    EXPECT_EQ(0, count);
}

// A copy of the product skin without the headset's page: every later keyboard still shows,
// selects and hides its own entry, and nothing leaks (the test runs under ASan).
TEST_F(DeviceBarTest, APageThatDoesNotBuildShiftsNothing) {
    const fs::path copy = xdg_.Root() / "skin";
    fs::copy(core::InstallDir() / "skin", copy, fs::copy_options::recursive);
    ASSERT_TRUE(fs::remove(SkinFile(copy, L"XML\\DeviceXml\\hs6533device.xml")));
    CPaintManagerUI::SetResourcePath(core::FromPath(copy));
    OpenWindow();
    const std::vector<int> rows = BuildableRows(copy);
    ExpectBound(*wnd_, pm(), rows);
    // Row 4 (keyboard 0x3299:186) sits at a bar position below its row now.
    const int row = FindDeviceModel(0x3299, 186, HidKindKeyboard, 0);
    devices::CQuenmarkKeyboardDevice* kb = Keyboard(row);
    ASSERT_NE(nullptr, kb);
    ASSERT_LT(wnd_->BarPositionOf(kb), row);
    PlugJson(R"({"devices":[{"model":"keyboard","vid":12953,"pid":186}]})");
    Pass();
    EXPECT_TRUE(EntryOf(kb)->IsShown());
    EXPECT_EQ(kb, wnd_->GetCurrentDevice());
    auto* pages = static_cast<CTabLayoutUI*>(pm()->FindControl(L"device_switch"));
    EXPECT_EQ(static_cast<CControlUI*>(kb), pages->GetItemAt(pages->GetCurSel()));
    // The link messages name the device by its table index: the right entry hides and shows.
    Send(mainwnd::WM_DEVICE_LINK_MODE_MSG, static_cast<WPARAM>(row), 0);
    EXPECT_FALSE(EntryOf(kb)->IsShown());
    Send(mainwnd::WM_DEVICE_LINK_MODE_MSG, static_cast<WPARAM>(row), 1);
    EXPECT_TRUE(EntryOf(kb)->IsShown());
    bus_->UnplugAll();
    Pass();
    EXPECT_FALSE(EntryOf(kb)->IsShown());
    EXPECT_EQ(nullptr, wnd_->GetCurrentDevice());
}

class DeviceBarSelection : public DeviceBarTest {
protected:
    void SetUp() override {
        DeviceBarTest::SetUp();
        OpenWindow();
        entries_ = wnd_->DeviceBarEntries();
        ASSERT_GE(entries_.size(), 4u);
    }
    bool Shown(int n) { return entries_[static_cast<std::size_t>(n)]->IsShown(); }
    bool Selected(int n) { return entries_[static_cast<std::size_t>(n)]->IsDeviceSelected(); }
    devices::CQuenmarkUSBDevice* Device(int n) {
        return entries_[static_cast<std::size_t>(n)]->GetDevice();
    }
    int SameModeFlag(int n) {
        pages::CLightControlUI* light = Device(n)->GetLightPage();
        return light != nullptr ? light->GetSameModeFlag() : -1;
    }
    std::vector<devices::CDeviceOptionUI*> entries_;
};

TEST_F(DeviceBarSelection, TheFirstShownIsSelectedASecondLeavesItAndTheSyncFlagFollowsTheCount) {
    wnd_->SelectDeviceOption(1, true, true);
    EXPECT_EQ(Device(1), wnd_->GetCurrentDevice());
    EXPECT_FALSE(pm()->FindControl(L"No_device_Link")->IsVisible());
    EXPECT_EQ(0, wnd_->GetSyncModeFlag());
    wnd_->SelectDeviceOption(3, true, false);
    EXPECT_EQ(Device(1), wnd_->GetCurrentDevice());
    EXPECT_EQ(1, wnd_->GetSyncModeFlag());
    EXPECT_EQ(1, SameModeFlag(1));
    // Deselecting the current entry hands the selection to the first other shown one.
    Device(1)->CommandChannel().m_bLightSync = 1;
    wnd_->DeselectDeviceOption(1);
    EXPECT_FALSE(Shown(1));
    EXPECT_EQ(Device(3), wnd_->GetCurrentDevice());
    EXPECT_EQ(0, wnd_->GetSyncModeFlag());
    EXPECT_EQ(0, SameModeFlag(1));
    EXPECT_EQ(0, Device(1)->CommandChannel().m_bLightSync.load());
    // With none left, "No_device_Link" covers the pages.
    wnd_->DeselectDeviceOption(3);
    EXPECT_EQ(nullptr, wnd_->GetCurrentDevice());
    EXPECT_TRUE(pm()->FindControl(L"No_device_Link")->IsVisible());
    // Out of range and -1 change nothing.
    wnd_->DeselectDeviceOption(-1);
    wnd_->DeselectDeviceOption(static_cast<int>(entries_.size()));
}

TEST_F(DeviceBarSelection, PreviousAndNextWalkTheShownEntriesWithoutWrapping) {
    wnd_->SelectNextDevice();  // nothing selected: nothing happens
    EXPECT_EQ(nullptr, wnd_->GetCurrentDevice());
    for (int n : {0, 2, 3}) {
        wnd_->SelectDeviceOption(n, true, n == 0);
    }
    const struct {
        bool next;
        int expected;
    } steps[] = {{true, 2}, {true, 3}, {true, 3}, {false, 2}, {false, 0}, {false, 0}};
    for (const auto& step : steps) {
        if (step.next) {
            wnd_->SelectNextDevice();
        } else {
            wnd_->SelectPreviousDevice();
        }
        EXPECT_EQ(Device(step.expected), wnd_->GetCurrentDevice()) << step.expected;
    }
    // The user's selection is remembered with its kind.
    wnd_->OnDeviceOptionSelected();
    EXPECT_EQ(0, wnd_->GetSelectedOption());
    EXPECT_EQ(entries_[0]->GetDeviceKind(), wnd_->GetSelectedKind());
}

// The whole entry picks its device, not only its icon: a click on the name, on the space beside
// it or on the entry's margin selects it as a click on the icon does; a press on the name that
// is released off the entry selects nothing.
TEST_F(DeviceBarSelection, AClickAnywhereOnAnEntrySelectsItsDevice) {
    wnd_->SelectDeviceOption(1, true, true);
    wnd_->SelectDeviceOption(3, true, false);
    UiDriver::Paint(hwnd());
    ASSERT_EQ(Device(1), wnd_->GetCurrentDevice());
    auto part = [&](int n, const wchar_t* name) {
        return pm()->FindSubControlByName(entries_[static_cast<std::size_t>(n)], name);
    };
    auto nameOf = [&](int n) { return UiDriver::CenterOf(part(n, L"device_select_name")); };
    auto belowName = [&](int n) {
        const RECT r = part(n, L"device_select_name")->GetPos();
        return POINT{r.left + 2, r.bottom + 4};
    };
    auto margin = [&](int n) {
        const RECT r = entries_[static_cast<std::size_t>(n)]->GetPos();
        return POINT{r.left + 1, r.top + 1};
    };
    auto icon = [&](int n) { return UiDriver::CenterOf(part(n, L"device_select")); };
    enum Place { kName, kBelowName, kMargin, kIcon };
    struct Step {
        int entry;
        Place where;
    };
    const Step steps[] = {{3, kName}, {1, kBelowName}, {3, kMargin},
                          {1, kIcon}, {3, kBelowName}, {1, kName}};
    for (const Step& step : steps) {
        const int n = step.entry;
        const POINT pts[] = {nameOf(n), belowName(n), margin(n), icon(n)};
        SCOPED_TRACE(testing::Message() << "entry " << n << ", place " << step.where);
        UiDriver::Click(hwnd(), pts[step.where]);
        EXPECT_EQ(Device(n), wnd_->GetCurrentDevice());
        EXPECT_TRUE(Selected(n));
        EXPECT_FALSE(Selected(n == 1 ? 3 : 1));
    }
    // Pressed on entry 3's name, released outside the bar: entry 1 stays the current one.
    const RECT bar = pm()->FindControl(L"device_select_layout")->GetPos();
    UiDriver::Drag(hwnd(), nameOf(3), POINT{nameOf(3).x, bar.bottom + 40});
    EXPECT_EQ(Device(1), wnd_->GetCurrentDevice());
    EXPECT_FALSE(Selected(3));
}

// While the bar is off (a key capture runs, key edits are pending) no click on an entry switches
// the device; once it is on again the same click does.
TEST_F(DeviceBarSelection, AnEntryOfADisabledBarSelectsNothing) {
    wnd_->SelectDeviceOption(1, true, true);
    wnd_->SelectDeviceOption(3, true, false);
    UiDriver::Paint(hwnd());
    ASSERT_EQ(Device(1), wnd_->GetCurrentDevice());
    auto part = [&](const wchar_t* name) {
        return UiDriver::CenterOf(pm()->FindSubControlByName(entries_[3], name));
    };
    wnd_->EnableDeviceSelection(true, false);
    for (const wchar_t* name : {L"device_select", L"device_select_name"}) {
        SCOPED_TRACE(testing::Message() << "click on " << name);
        UiDriver::Click(hwnd(), part(name));
        EXPECT_EQ(Device(1), wnd_->GetCurrentDevice());
        EXPECT_FALSE(Selected(3));
    }
    wnd_->EnableDeviceSelection(true, true);
    UiDriver::Click(hwnd(), part(L"device_select"));
    EXPECT_EQ(Device(3), wnd_->GetCurrentDevice());
    EXPECT_TRUE(Selected(3));
}

// The skin's font of the entries' names and its smaller face.
constexpr int kNameFont = 9;
constexpr int kSmallNameFont = 10;

// A name is readable: whole on one line in the name's font where that fits, else wrapped onto the
// label's lines between its words (at a space or after an underscore), in the smaller face only
// where the name's font cannot hold it so, and cut only where even that cannot; the entry's
// tooltip always holds the whole name.
void ExpectNameReadable(CPaintManagerUI* pm, devices::CDeviceOptionUI* entry) {
    auto* label = static_cast<CLabelUI*>(pm->FindSubControlByName(entry, L"device_select_name"));
    ASSERT_NE(label, nullptr);
    const CDuiString name = label->GetText();
    SCOPED_TRACE(name.ToUtf8());
    EXPECT_EQ(name, entry->GetToolTip());
    const RECT pad = label->GetTextPadding();
    const int width = label->GetWidth() - pad.left - pad.right;
    const int height = label->GetHeight() - pad.top - pad.bottom;
    auto fits = [&](int font, bool wrapped) {
        if (wrapped) {
            const TTextLines lines =
                CRenderEngine::GetTextLines(pm, name, font, DT_WORDBREAK, width);
            return !lines.brokenInWord && lines.size.cx <= width && lines.size.cy <= height;
        }
        const SIZE s = CRenderEngine::GetTextSize(pm, name, font, DT_SINGLELINE);
        return s.cx <= width && s.cy <= height;
    };
    const UINT style = label->GetTextStyle();
    if (fits(kNameFont, false)) {
        EXPECT_EQ(kNameFont, label->GetFont());
        EXPECT_NE(0u, style & DT_SINGLELINE);
        return;
    }
    EXPECT_NE(0u, style & DT_WORDBREAK);
    if (fits(kNameFont, true)) {
        EXPECT_EQ(kNameFont, label->GetFont());
        return;
    }
    EXPECT_EQ(kSmallNameFont, label->GetFont());
    if (!fits(kSmallNameFont, true)) {
        EXPECT_NE(0u, style & DT_END_ELLIPSIS);
    }
}

class DeviceBarLayout : public DeviceBarSelection {
protected:
    devices::CDeviceBarUI* Bar() {
        CControlUI* c = pm()->FindControl(L"device_select_layout");
        return c != nullptr ? static_cast<devices::CDeviceBarUI*>(c->GetInterface(L"DeviceBar"))
                            : nullptr;
    }
    // Shows the first n entries (the first selected), the window at the width given.
    void ShowEntries(int n, int width) {
        for (int i = 0; i < static_cast<int>(entries_.size()); ++i) {
            wnd_->SelectDeviceOption(i, i < n, i == 0);
        }
        DuiLib::MoveWindow(hwnd(), 0, 0, width, 640);
        UiDriver::Paint(hwnd());
    }
    // Every shown entry lies whole in view or wholly beyond the bar's edges; those in view follow
    // one another from the first in view, no narrower than the skin lets them be, and fill the
    // bar to its edge when some do not fit. Returns how many are in view.
    int ExpectWholeEntries(int n) {
        devices::CDeviceBarUI* bar = Bar();
        const RECT inner = bar->GetInnerRect();
        int inView = 0;
        LONG lastRight = 0;
        for (int i = 0; i < n; ++i) {
            devices::CDeviceOptionUI* e = entries_[static_cast<std::size_t>(i)];
            const RECT r = e->GetPos();
            SCOPED_TRACE(testing::Message() << "entry " << i << " at " << r.left << ".." << r.right
                                            << " in " << inner.left << ".." << inner.right);
            const bool whole = r.left >= inner.left && r.right <= inner.right;
            EXPECT_TRUE(whole || r.right <= inner.left || r.left >= inner.right);
            EXPECT_GE(r.right - r.left, e->GetMinWidth());
            EXPECT_EQ(whole, bar->IsInView(e));
            if (whole) {
                if (inView > 0) {
                    EXPECT_EQ(lastRight + bar->GetChildPadding(), r.left);
                }
                lastRight = r.right;
                ++inView;
                ExpectNameReadable(pm(), e);
            }
        }
        EXPECT_GE(inView, 1);
        if (inView < n) {
            EXPECT_EQ(inner.right, lastRight) << "a bar that cannot hold every entry is filled";
        }
        // Previous and next stand beside the bar, never over an entry.
        const RECT prev = pm()->FindControl(L"device_select_prev")->GetPos();
        const RECT next = pm()->FindControl(L"device_select_next")->GetPos();
        EXPECT_LE(prev.right, inner.left);
        EXPECT_GE(next.left, inner.right);
        return inView;
    }
};

// Previous and next walk every shown entry at every window width: the selected entry is whole in
// view at each step, no entry is cut at an edge, and the bar uses its room (a wider window widens
// the entries, a narrow one scrolls them).
TEST_F(DeviceBarLayout, EveryEntryIsReachableWholeAndTheSelectedOneStaysInView) {
    ASSERT_NE(Bar(), nullptr);
    ASSERT_GE(entries_.size(), 12u);
    const int natural = entries_[0]->GetFixedWidth();
    const struct {
        int width;
        int shown;
        bool allInView;
        bool widened;
    } cases[] = {{1000, 5, true, false}, {1000, 1, true, true},    {1600, 5, true, true},
                 {640, 5, false, true},  {1000, 12, false, false}, {1000, 3, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shown << " entries, window " << c.width);
        ShowEntries(c.shown, c.width);
        ASSERT_TRUE(Selected(0));
        EXPECT_EQ(c.allInView ? c.shown : Bar()->GetCountInView(), ExpectWholeEntries(c.shown));
        EXPECT_EQ(c.allInView, Bar()->GetCountInView() == c.shown);
        EXPECT_EQ(c.widened, entries_[0]->GetWidth() > natural) << entries_[0]->GetWidth();
        for (int step = 1; step < c.shown; ++step) {
            ASSERT_TRUE(UiDriver::Click(hwnd(), L"device_select_next"));
            UiDriver::Paint(hwnd());
            EXPECT_TRUE(Selected(step)) << step;
            EXPECT_TRUE(Bar()->IsInView(entries_[static_cast<std::size_t>(step)])) << step;
            ExpectWholeEntries(c.shown);
        }
        EXPECT_EQ(c.allInView, Bar()->IsInView(entries_[0]));
        for (int step = c.shown - 2; step >= 0; --step) {
            ASSERT_TRUE(UiDriver::Click(hwnd(), L"device_select_prev"));
            UiDriver::Paint(hwnd());
            EXPECT_TRUE(Selected(step)) << step;
            EXPECT_TRUE(Bar()->IsInView(entries_[static_cast<std::size_t>(step)])) << step;
        }
        // Each entry in view is picked by a click on it.
        for (int i = c.shown - 1; i >= 0; --i) {
            devices::CDeviceOptionUI* e = entries_[static_cast<std::size_t>(i)];
            if (Bar()->IsInView(e)) {
                UiDriver::Click(hwnd(), UiDriver::CenterOf(e));
                EXPECT_TRUE(Selected(i)) << i;
            }
        }
    }
}

// The selected entry stays in view while the window narrows and while entries come and go.
TEST_F(DeviceBarLayout, TheSelectedEntryStaysInViewWhenTheBarChanges) {
    ShowEntries(12, 1600);
    wnd_->SelectDeviceOption(10, true, true);
    UiDriver::Paint(hwnd());
    ASSERT_TRUE(Bar()->IsInView(entries_[10]));
    for (int width : {1000, 700, 520, 1000}) {
        DuiLib::MoveWindow(hwnd(), 0, 0, width, 640);
        UiDriver::Paint(hwnd());
        EXPECT_TRUE(Bar()->IsInView(entries_[10])) << width;
        ExpectWholeEntries(12);
    }
    // The entries before it go: it stays in view and the room goes to those after it.
    for (int i = 0; i < 6; ++i) {
        wnd_->SelectDeviceOption(i, false, false);
    }
    UiDriver::Paint(hwnd());
    EXPECT_TRUE(Bar()->IsInView(entries_[10]));
    EXPECT_TRUE(Selected(10));
}

// A name too long for one line is wrapped onto the label's lines, then set in the smaller face;
// one too long even for that is cut, its tooltip holding it whole.
TEST_F(DeviceBarLayout, LongNamesAreReadableAndTheirTooltipsHoldThemWhole) {
    const struct {
        const wchar_t* name;
        bool oneLine;
    } cases[] = {{L"mouse", true},
                 {L"keyboard_T410_T59_us", false},
                 {L"keyboard_T410_T59_wired_us", false},
                 {L"keyboard_T410_T59_wired_us with a name longer than any entry can hold", false}};
    for (int width : {1000, 640}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << CDuiString(c.name).ToUtf8() << ", window " << width);
            entries_[1]->SetDeviceName(c.name);
            ShowEntries(5, width);
            ASSERT_TRUE(Bar()->IsInView(entries_[1]));
            ExpectNameReadable(pm(), entries_[1]);
            auto* label = static_cast<CLabelUI*>(
                pm()->FindSubControlByName(entries_[1], L"device_select_name"));
            EXPECT_EQ(c.oneLine, (label->GetTextStyle() & DT_SINGLELINE) != 0);
        }
    }
}

TEST_F(DeviceBarSelection, TheOptionTabHeadersFollowTheGroupNumber) {
    const wchar_t* const headers[] = {L"deng_Op_tab_top",   L"key_Op_tab_top",
                                      L"macro_Op_tab_top",  L"system_Op_tab_top",
                                      L"cursor_Op_tab_top", L"6533_voice_Op_tab_top",
                                      L"magic_Op_tab_top",  L"dual_function_Op_tab_top"};
    // Group n selects headers[index]; -1 none.
    const int expected[] = {-1, 0, 1, 2, 3, 4, 5, 6, -1, 7, -1};
    for (int n = 0; n <= 10; ++n) {
        wnd_->ShowOptionTabs(n);
        for (int h = 0; h < 8; ++h) {
            auto* option = static_cast<COptionUI*>(pm()->FindControl(headers[h]));
            EXPECT_EQ(expected[n] == h, option->IsSelected()) << n << " " << h;
        }
    }
}

TEST_F(DeviceBarSelection, TheDualFunctionHeaderShowsOnlyForTheThreeT59Models) {
    int position = 0;
    while (position < static_cast<int>(entries_.size()) &&
           Device(position)->GetInterface(L"QuenmarkKeyboardDevice") == nullptr) {
        ++position;
    }
    ASSERT_LT(position, static_cast<int>(entries_.size()));
    devices::CQuenmarkUSBDevice* kb = Device(position);
    const struct {
        const wchar_t* model;
        bool shown;
    } cases[] = {{L"keyboard_T410_T59_us", true},  {L"keyboard_T410_T59_wired_us", true},
                 {L"keyboard_T410_T59_jk", true},  {L"keyboard_T410_T57_us", false},
                 {L"keyboard_T410_T59_US", false}, {L"keyboard_T410_T60_US", false}};
    CControlUI* dual = pm()->FindControl(L"dual_function_Op_tab_top");
    const CDuiString original = kb->GetModelName();
    for (const auto& c : cases) {
        kb->SetModelName(c.model);
        wnd_->SelectDeviceOption(position, true, true);
        EXPECT_EQ(c.shown, dual->IsVisible()) << CDuiString(c.model).ToUtf8();
    }
    kb->SetModelName(original);
}

// Previous and next have nothing to walk without a device: they show while one is there.
TEST_F(DeviceBarTest, PreviousAndNextShowOnlyWhileADeviceIsThere) {
    OpenWindow();
    auto shown = [&](const wchar_t* name) { return pm()->FindControl(name)->IsVisible(); };
    EXPECT_FALSE(shown(L"device_select_prev"));
    EXPECT_FALSE(shown(L"device_select_next"));
    sim::SimCommandPair kb = sim::MakeSimModelKeyboard();
    ASSERT_TRUE(bus_->Plug(kb.wired));
    Pass();
    ASSERT_NE(nullptr, wnd_->GetCurrentDevice());
    EXPECT_TRUE(shown(L"device_select_prev"));
    EXPECT_TRUE(shown(L"device_select_next"));
    ASSERT_TRUE(bus_->Unplug(kb.wired));
    Pass();
    ASSERT_EQ(nullptr, wnd_->GetCurrentDevice());
    EXPECT_FALSE(shown(L"device_select_prev"));
    EXPECT_FALSE(shown(L"device_select_next"));
}

TEST_F(DeviceBarTest, APullDuringARecordingReleasesTheCaptureAndTheBar) {
    OpenWindow();
    sim::SimCommandPair kb = sim::MakeSimModelKeyboard();
    ASSERT_TRUE(bus_->Plug(kb.wired));
    Pass();
    ASSERT_NE(nullptr, wnd_->GetCurrentDevice());
    wnd_->SetHookActive(1, true, 1, 0);
    ASSERT_TRUE(wnd_->IsHookActive());
    ASSERT_FALSE(wnd_->GetDeviceSelectionState());
    ASSERT_TRUE(bus_->Unplug(kb.wired));
    Pass();
    EXPECT_EQ(nullptr, wnd_->GetCurrentDevice());
    EXPECT_FALSE(wnd_->IsHookActive());
    EXPECT_TRUE(wnd_->GetDeviceSelectionState());
    EXPECT_TRUE(pm()->FindControl(L"device_select_layout")->IsEnabled());
}

// A keyboard's page lists the light modes of the keyboards' list in "default_light.json" in its
// mode combo, by name in the window's language and with the undeclared modes hidden, from the
// moment the page is shown; once the keyboard is connected the combo shows the mode it reports.
TEST_F(DeviceBarTest, AKeyboardsModeComboListsTheKeyboardModesAndShowsTheDevicesMode) {
    OpenWindow();
    // Mode code 5 in the active slot's settings.
    std::string settings = "000503020000123456";
    settings.resize(2 * 31 * 8, '0');
    PlugJson(R"({"devices":[{"model":"keyboard","memory":{"settings":")" + settings + R"("}}]})");
    Pass();
    auto* kb = dynamic_cast<devices::CQuenmarkKeyboardDevice*>(wnd_->GetCurrentDevice());
    ASSERT_NE(kb, nullptr);
    auto* combo = dynamic_cast<CComboUI*>(
        pm()->FindSubControlByName(kb->GetLightPage(), L"light_combo_modeSelect"));
    ASSERT_NE(combo, nullptr);

    const Json::Value lights = CJsonFileUtil::ReadJsonFile(
        core::FromPath(core::InstallDir() / "DefaultData" / "default_light.json"));
    const Json::Value& modes = lights["DefaultLightName"][0];
    ASSERT_TRUE(modes.isArray());
    ASSERT_GT(modes.size(), 10u);
    auto expectListed = [&] {
        ASSERT_EQ(static_cast<int>(modes.size()), combo->GetCount());
        for (Json::ArrayIndex i = 0; i < modes.size(); ++i) {
            const CDuiString key = CDuiString::FromUtf8(modes[i]["LightName"].asString());
            const wchar_t* text = CResourceManager::GetInstance()->GetText(key);
            ASSERT_NE(text, nullptr) << key.ToUtf8();
            CControlUI* item = combo->GetItemAt(static_cast<int>(i));
            EXPECT_EQ(CDuiString(text), item->GetText()) << i;
            EXPECT_EQ(modes[i]["visible"].asBool(), item->IsVisible()) << i;
        }
    };
    expectListed();

    // The connection follows the entry's link check.
    for (int i = 0; i < 20 && kb->GetLightInfo().SelectItem != 5; ++i) {
        core::AdvanceVirtualClock(100);
        msg::PumpMessages();
    }
    expectListed();
    EXPECT_EQ(5, combo->GetCurSel());
    EXPECT_EQ(combo->GetItemAt(5)->GetText(), combo->GetText());
}

}  // namespace
}  // namespace mainwndtest
