// The settings window through UiDriver against a loopback update service: the status and the
// list from per-row outcomes, the check boxes and "update_fw_and_ap", marking rows for updating,
// the close rule, a language change in both windows with status 4 keeping its date, a second
// opening request, closing while a query waits on a slow service, and the check's one lookup of
// the desktop's proxy.
#include <unistd.h>

#include "link/JsonFileUtil.h"
#include "platform/core/Paths.h"
#include "platform/shell/ProxyResolver.h"
#include "tests/support/LoopbackSockets.h"
#include "tests/support/MuteBus.h"
#include "tests/update/SetWndFixture.h"

namespace updatetest {
namespace {

const std::string kNewer = R"({"version":"134","name":"x","version_name":"V1.3.4","path":"a/b"})";
const std::string kSame133 = R"({"version":"133"})";
const std::string kProgramSame = R"({"version":"1115","version_name":"V1.1.1.5"})";

TEST_F(SetWndTest, StatusAndListFromPerRowOutcomes) {
    const UpdateItem mouse = DeviceRow(0, 0x133);
    const UpdateItem keyboard = DeviceRow(12, 0x133);
    const UpdateItem program = ProgramRow(1115);
    struct Case {
        const char* name;
        std::string mouse, keyboard, program;  // wire answers; empty: a 500 page
        int status;
        int states[3];
        bool dateWritten;
    };
    const Case cases[] = {
        {"one newer", kNewer, kSame133, kProgramSame, update::kStatusHaveUpdates, {1, 7, 7}, true},
        {"all current", kSame133, kSame133, kProgramSame, update::kStatusUpToDate, {7, 7, 7}, true},
        // One query without a usable answer: not "up to date".
        {"one failed", kSame133, "", kProgramSame, update::kStatusNoAnswer, {7, 0, 7}, true},
        {"all failed", "", "", "", update::kStatusNoAnswer, {0, 0, 0}, false},
        {"one newer, one failed",
         kNewer,
         "",
         kProgramSame,
         update::kStatusHaveUpdates,
         {1, 0, 7},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(update::UpdateTimeFile());
        service_->answers.clear();
        const std::string wires[3] = {c.mouse, c.keyboard, c.program};
        const UpdateItem rows[3] = {mouse, keyboard, program};
        for (int i = 0; i < 3; ++i) {
            if (!wires[i].empty()) {
                service_->Answer(Key(rows[i]), wires[i]);
            }
        }
        owner_.latest = 0;
        Open({mouse, keyboard, program});
        ASSERT_TRUE(WaitForOutcome());
        EXPECT_EQ(wnd_->GetUpdateStatus(), c.status);
        ASSERT_EQ(wnd_->ListRowCount(), 3);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(wnd_->ListRow(i)->GetUpdateState(), c.states[i]);
            EXPECT_EQ(RowCheckEnabled(i), c.states[i] == 1);
            EXPECT_EQ(wnd_->ListRow(i)->IsChecked(), c.states[i] == 1);
        }
        EXPECT_EQ(RowText(0, L"check_name_select"), L"MS");
        EXPECT_EQ(RowText(1, L"check_name_select"), L"Kelpa V2 TKL");
        EXPECT_EQ(RowText(2, L"check_name_select"), L"AP");
        EXPECT_EQ(RowText(0, L"OldRev"), L"V0133");
        // The program row shows its version text until an answer gives the number it sent.
        EXPECT_EQ(RowText(2, L"OldRev"), c.states[2] == 0 ? L"V1.1.1.5" : L"V1115");
        EXPECT_EQ(RowText(0, L"update_status_text"), c.states[0] == 1   ? L"New version available"
                                                     : c.states[0] == 7 ? L"Up to date"
                                                                        : L"Not checked");
        EXPECT_EQ(RowShows(0, L"updateRev"), c.states[0] == 1);
        if (c.states[0] == 1) {
            EXPECT_EQ(RowText(0, L"updateRev"), L"V134");
            EXPECT_EQ(wnd_->ListRow(0)->GetUserData(), L"a/b");
        }
        const bool newer = c.status == update::kStatusHaveUpdates;
        EXPECT_EQ(Find(L"update_fw_and_ap")->IsVisible(), newer);
        EXPECT_EQ(Find(L"update_fw_and_ap")->IsEnabled(), newer);
        EXPECT_EQ(std::filesystem::exists(update::UpdateTimeFile()), c.dateWritten);
        EXPECT_FALSE(Find(L"update_status_ring")->IsVisible());
        EXPECT_TRUE(Find(L"update_status_image")->IsVisible());
        const std::wstring statusText = Text(L"Update_Status_text");
        switch (c.status) {
            case update::kStatusHaveUpdates:
                EXPECT_EQ(statusText, L"Updates are available.");
                break;
            case update::kStatusUpToDate:
                EXPECT_EQ(statusText,
                          L"Everything is up to date. Last check: " + update::TodayText().str());
                break;
            default:
                EXPECT_EQ(statusText,
                          L"Could not check every item: the update service did not answer.");
        }
        EXPECT_EQ(owner_.latest, c.status == update::kStatusUpToDate ? 1 : 0);
        wnd_->DestroyWindow();
    }
}

TEST_F(SetWndTest, NoRowsGiveStatusTwoAtOnceAndAStoredDateIsRead) {
    Open({});
    EXPECT_EQ(wnd_->GetUpdateStatus(), update::kStatusNoAnswer);
    EXPECT_EQ(wnd_->ListRowCount(), 0);
    EXPECT_FALSE(wnd_->CheckRunning());
    EXPECT_FALSE(std::filesystem::exists(update::UpdateTimeFile())) << "nothing was checked";
    wnd_->DestroyWindow();

    ASSERT_TRUE(update::WriteLastCheckDate(L"2020-1-2"));
    EXPECT_EQ(update::ReadLastCheckDate(), L"2020-1-2");
    const Json::Value doc = CJsonFileUtil::ReadJsonFile(core::FromPath(update::UpdateTimeFile()));
    EXPECT_EQ(doc["updatelasttime"]["value"].asString(), "2020-1-2");
}

TEST_F(SetWndTest, CheckBoxesTheUpdateButtonAndMarkingForUpdate) {
    const UpdateItem a = DeviceRow(7, 0x133);
    const UpdateItem b = DeviceRow(12, 0x133);
    const UpdateItem p = ProgramRow(1115);
    service_->Answer(Key(a), kNewer);
    service_->Answer(Key(b), kNewer);
    service_->Answer(Key(p), kProgramSame);
    Open({a, b, p});
    ASSERT_TRUE(WaitForOutcome());
    ASSERT_EQ(wnd_->GetUpdateStatus(), update::kStatusHaveUpdates);
    const HWND h = wnd_->GetHWND();
    CControlUI* button = Find(L"update_fw_and_ap");

    wnd_->ListRow(0)->SetChecked(false);
    EXPECT_TRUE(button->IsVisible()) << "one row is still ticked";
    wnd_->ListRow(1)->SetChecked(false);
    EXPECT_FALSE(button->IsVisible());
    EXPECT_FALSE(button->IsEnabled());
    wnd_->ListRow(0)->SetChecked(true);
    EXPECT_TRUE(button->IsVisible());

    ASSERT_TRUE(UiDriver::Click(h, L"set_in_update_wnd_btn"));
    EXPECT_FALSE(Find(L"update_tishi_layout")->IsVisible()) << "the hint goes away";

    ASSERT_TRUE(UiDriver::Click(h, L"update_fw_and_ap"));
    auto* tabs = dynamic_cast<CTabLayoutUI*>(Find(L"get_update_tab_layout"));
    EXPECT_EQ(tabs->GetCurSel(), 1);
    ASSERT_TRUE(UiDriver::Click(h, L"update_OK_btn"));
    EXPECT_EQ(tabs->GetCurSel(), 0);
    EXPECT_EQ(wnd_->ListRow(0)->GetUpdateState(), update::kStateDownloadWait);
    EXPECT_EQ(RowText(0, L"update_status_text"), L"Waiting for download");
    EXPECT_FALSE(RowCheckEnabled(0));
    EXPECT_EQ(wnd_->ListRow(1)->GetUpdateState(), update::kStateNewer) << "not ticked: kept";
    EXPECT_FALSE(RowCheckEnabled(1));
    EXPECT_EQ(wnd_->ListRow(2)->GetUpdateState(), update::kStateUpToDate);
    EXPECT_FALSE(button->IsEnabled());

    // Closing is refused only while a download or an install runs; nothing here starts one.
    for (int state : {update::kStateDownloading, update::kStateUpdating}) {
        wnd_->ListRow(2)->SetUpdateState(state);
        wnd_->Close(0);
        msg::PumpMessages();
        EXPECT_TRUE(msg::IsWindow(h)) << "refused in state " << state;
    }
    wnd_->ListRow(2)->SetUpdateState(update::kStateUpToDate);
    ASSERT_TRUE(UiDriver::Click(h, L"closebtn"));
    msg::PumpMessages();
    EXPECT_FALSE(msg::IsWindow(h)) << "the close button works after update_OK_btn";
}

TEST_F(SetWndTest, ALanguageChoiceChangesBothWindowsAndStatusFourKeepsItsDate) {
    ASSERT_TRUE(update::WriteLastCheckDate(L"2020-1-2"));
    const UpdateItem p = ProgramRow(1115);
    service_->Answer(Key(p), kProgramSame);
    Open({p}, 1);
    ASSERT_TRUE(WaitForOutcome());
    ASSERT_EQ(wnd_->GetUpdateStatus(), update::kStatusUpToDate);
    EXPECT_EQ(Text(L"Update_Status_text"), L"Everything is up to date. Last check: 2020-1-2");
    EXPECT_EQ(update::ReadLastCheckDate(), update::TodayText()) << "this check's date is stored";
    auto* box = dynamic_cast<CComboUI*>(Find(L"Language_combox_info"));
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->GetCount(), 2);
    EXPECT_EQ(box->GetCurSel(), 1);
    EXPECT_EQ(box->GetItemAt(1)->GetText(), L"English");
    // The window is named as its heading says, in the window list too.
    EXPECT_EQ(wnd_->GetTitle(), L"Settings");

    box->SelectItem(0);
    EXPECT_EQ(owner_.languages, std::vector<int>{0});
    UiDriver::Paint(wnd_->GetHWND());
    UiDriver::Paint(owner_.GetHWND());
    EXPECT_EQ(Text(L"Update_Status_text"), L"已是最新版本。上次检查：2020-1-2");
    EXPECT_EQ(Text(L"setwnd_title"), L"设置");
    EXPECT_EQ(wnd_->GetTitle(), L"设置");
    EXPECT_EQ(RowText(0, L"update_status_text"), L"已是最新");
    EXPECT_EQ(owner_.Find<CControlUI>(L"owner_text")->GetText(), L"设置");
    CResourceManager::GetInstance()->LoadLanguage(L"lan_en.xml");
}

TEST_F(SetWndTest, ASecondOpeningIsIgnoredAndClosingWhileAQueryWaitsEndsAtOnce) {
    const UpdateItem a = DeviceRow(7, 0x133);
    const UpdateItem p = ProgramRow(1115);
    service_->Hold(Key(a));
    service_->Answer(Key(p), kProgramSame);
    std::vector<UpdateItem> list(g_UpdateItemTable, g_UpdateItemTable + g_UpdateItemTableCount);
    list[7].Version = 0x133;
    list.back().Version = 1115;

    // A shown owner, large enough for the window: it opens centred on it.
    DuiLib::MoveWindow(owner_.GetHWND(), 100, 80, 800, 600);
    DuiLib::ShowWindow(owner_.GetHWND(), SW_SHOW);
    update::SettingsWindowSlot slot;
    bool secondOpened = true;
    int rows = -1;
    RECT placed{};
    std::function<void()> step;
    step = [&] {
        CSetWnd* open = slot.Open();
        if (open == nullptr || service_->server.Requests().empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            msg::PostToUiThread(step);  // the query has not reached the service yet
            return;
        }
        secondOpened = slot.ShowSettingsWindow(owner_.GetHWND(), 96, 1, list, true);
        rows = open->ListRowCount();
        GetWindowRect(open->GetHWND(), &placed);
        EXPECT_TRUE(open->CheckRunning());
        UiDriver::Click(open->GetHWND(), L"closebtn");
    };
    msg::PostToUiThread(step);
    ASSERT_TRUE(slot.ShowSettingsWindow(owner_.GetHWND(), 96, 1, list, true));
    EXPECT_FALSE(secondOpened) << "a second request while one is open does nothing";
    EXPECT_EQ(slot.Open(), nullptr);
    EXPECT_EQ(rows, 2) << "only the rows with a version";
    RECT owner{};
    GetWindowRect(owner_.GetHWND(), &owner);
    EXPECT_EQ(placed.left,
              owner.left + (owner.right - owner.left - (placed.right - placed.left)) / 2)
        << "centred on the owner";
    EXPECT_EQ(placed.top,
              owner.top + (owner.bottom - owner.top - (placed.bottom - placed.top)) / 2);
    // The check thread was stopped with the window: nothing arrives later.
    msg::PumpMessagesFor(50);
    EXPECT_EQ(service_->server.Requests().size(), 1u) << "no query after the close";
}

// A service that cannot be reached directly sends the check to the desktop's proxy lookup: once
// for the whole check however many rows, and on a bus that never answers the check is held no
// longer than the lookup's deadline. Closing the window ends a lookup that waits at once.
TEST_F(SetWndTest, OneProxyLookupServesTheCheckAndClosingTheWindowEndsItsWait) {
    testenv::MuteBus bus(xdg_.Root() / "mute-bus");
    ASSERT_TRUE(bus.Ready());
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1);
    struct Restored {
        ~Restored() {
            shell::test_only::SetDefaultLookupTimeout(0);
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
        }
    } restored;
    // A service at a port where nothing listens: no direct connection.
    {
        const std::string url =
            "http://127.0.0.1:" + std::to_string(testenv::ClosedLoopbackPort()) + "/";
        ASSERT_TRUE(core::SettingsSetString(L"UpdateService", CDuiString::FromUtf8(url)));
    }
    const std::vector<UpdateItem> rows = {DeviceRow(0, 0x133), DeviceRow(12, 0x133),
                                          ProgramRow(1115)};

    shell::test_only::SetDefaultLookupTimeout(300);
    Open(rows);
    ASSERT_TRUE(WaitForOutcome());
    EXPECT_EQ(wnd_->GetUpdateStatus(), update::kStatusNoAnswer);
    EXPECT_EQ(bus.Connections(), 1) << "one lookup for the three rows";
    wnd_->DestroyWindow();
    wnd_.reset();

    shell::test_only::SetDefaultLookupTimeout(600000);
    Open(rows);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (bus.Connections() < 2 && std::chrono::steady_clock::now() < until) {
        msg::PumpMessagesFor(10);
    }
    ASSERT_EQ(bus.Connections(), 2) << "the second check did not ask the bus";
    ASSERT_TRUE(wnd_->CheckRunning());
    UiDriver::Click(wnd_->GetHWND(), L"closebtn");
    EXPECT_FALSE(wnd_->CheckRunning()) << "the lookup outlived the window";
}

// Not centred, the window stands below the owner's title-bar buttons: its right edge 85 and its
// top 60 pixels at the owner's DPI in from the owner's right edge and top, at its own size. An
// owner at the screen's edge does not push it off the work area.
TEST_F(SetWndTest, NotCentredItStandsBelowTheOwnersButtonsAtTheOwnersDpi) {
    struct Case {
        int dpi;
        RECT owner;   // left, top, right, bottom
        RECT expect;  // the window's rectangle
    };
    // 630 by 500 at 96 DPI, 945 by 750 at 144.
    const Case cases[] = {
        {96, {100, 80, 900, 680}, {900 - 85 - 630, 80 + 60, 900 - 85, 80 + 60 + 500}},
        {144, {200, 50, 1400, 950}, {1400 - 128 - 945, 50 + 90, 1400 - 128, 50 + 90 + 750}},
        // The work area (1920 by 1040) holds it: pushed up from below and right from the left.
        {96, {-300, 700, 500, 1300}, {0, 1040 - 500, 630, 1040}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        SCOPED_TRACE(c.owner.left);
        DuiLib::MoveWindow(owner_.GetHWND(), c.owner.left, c.owner.top,
                           c.owner.right - c.owner.left, c.owner.bottom - c.owner.top);
        DuiLib::ShowWindow(owner_.GetHWND(), SW_SHOW);
        update::SettingsWindowSlot slot;
        RECT placed{};
        msg::PostToUiThread([&] {
            if (CSetWnd* open = slot.Open()) {
                GetWindowRect(open->GetHWND(), &placed);
                UiDriver::Click(open->GetHWND(), L"closebtn");
            }
        });
        ASSERT_TRUE(slot.ShowSettingsWindow(owner_.GetHWND(), c.dpi, 1, {}, false));
        EXPECT_EQ(placed.left, c.expect.left);
        EXPECT_EQ(placed.top, c.expect.top);
        EXPECT_EQ(placed.right, c.expect.right);
        EXPECT_EQ(placed.bottom, c.expect.bottom);
    }
}

// Whether a label's text fits its place: on one line, or wrapped where the label wraps.
::testing::AssertionResult Fits(CControlUI* c) {
    auto* label = dynamic_cast<CLabelUI*>(c);
    if (label == nullptr) {
        return ::testing::AssertionFailure() << "no label";
    }
    const RECT pos = label->GetPos();
    const RECT pad = label->GetTextPadding();
    const int width = pos.right - pos.left - pad.left - pad.right;
    const int height = pos.bottom - pos.top - pad.top - pad.bottom;
    const bool wraps = (label->GetTextStyle() & DT_WORDBREAK) != 0;
    const SIZE need =
        CRenderEngine::GetTextSize(label->GetManager(), label->GetText(), label->GetFont(),
                                   wraps ? DT_WORDBREAK : DT_SINGLELINE, wraps ? width : 0);
    if (need.cx > width || need.cy > height) {
        return ::testing::AssertionFailure()
               << "\"" << label->GetText().ToUtf8() << "\" needs " << need.cx << " x " << need.cy
               << " in " << width << " x " << height;
    }
    return ::testing::AssertionSuccess();
}

TEST_F(SetWndTest, AFailedCheckShowsAWarningAndEveryStatusTextFitsInBothLanguages) {
    // The service cannot be reached (nothing listens at its address): the check fails.
    core::SettingsSetString(L"UpdateService", L"https://127.0.0.1:1/");
    Open({ProgramRow(1115)});
    ASSERT_TRUE(WaitForOutcome());
    ASSERT_EQ(wnd_->GetUpdateStatus(), update::kStatusNoAnswer);
    EXPECT_TRUE(Find(L"update_status_image")->IsVisible());
    EXPECT_EQ(Find(L"update_status_image")->GetBkImage(), CDuiString(L"update/warning.png"))
        << "a failure is no tick";
    EXPECT_FALSE(Find(L"update_status_ring")->IsVisible());

    for (int language : {1, 0}) {
        SCOPED_TRACE(language == 1 ? "English" : "Chinese");
        msg::SendMessage(owner_.GetHWND(), pages::WM_LANGUAGE_CHANGED_MSG, language, 0);
        for (int status = 0; status <= 4; ++status) {
            SCOPED_TRACE(status);
            wnd_->SetUpdateStatus(status);
            UiDriver::Paint(wnd_->GetHWND());
            EXPECT_EQ(Find(L"update_status_image")->GetBkImage(),
                      CDuiString(status == update::kStatusNoAnswer ? L"update/warning.png"
                                                                   : L"update/done.png"));
            EXPECT_TRUE(Fits(Find(L"Update_Status_text")));
        }
        EXPECT_TRUE(Fits(Find(L"update_tishi_text")));
        CUpdateInfoListItemUI* row = wnd_->ListRow(0);
        ASSERT_NE(row, nullptr);
        for (int state = 0; state <= 8; ++state) {
            SCOPED_TRACE(state);
            row->SetUpdateState(state);
            UiDriver::Paint(wnd_->GetHWND());
            CControlUI* text = pages::FindInSubtree(row, L"update_status_text");
            if (text->IsVisible() && !text->GetText().IsEmpty()) {
                EXPECT_TRUE(Fits(text));
            }
        }
    }
}

TEST_F(SetWndTest, SetDpiTakesTheListedValuesAndTheProgressOfNoRowDoesNothing) {
    Open({});
    pagetest::DebugLines debug;
    wnd_->SetDPI(144);
    EXPECT_EQ(wnd_->GetDPI(), 144);
    RECT r{};
    GetWindowRect(wnd_->GetHWND(), &r);
    EXPECT_EQ(r.right - r.left, update::kSetWndWidth * 3 / 2) << "the window keeps its layout size";
    wnd_->SetDPI(100);
    EXPECT_EQ(wnd_->GetDPI(), 96);
    EXPECT_NE(debug.lines.find("SET_WND DPI SET ERROR\n"), std::string::npos);
    // No row is being installed: relayed progress changes nothing.
    wnd_->OnUpdateProgress(1, 0);
    wnd_->OnUpdateProgress(4, 40);
    EXPECT_EQ(wnd_->GetUpdateStatus(), update::kStatusNoAnswer);
}

}  // namespace
}  // namespace updatetest
