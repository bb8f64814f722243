// The music-light style window driven as a user would, and the main window's part around it: the
// style read from "AudioFile.json" goes in, and only OK brings the edited record back into the
// file.
#include "pages/MusicWnd.h"

#include "link/JsonFileUtil.h"
#include "link/JsonHelpers.h"
#include "platform/core/FileIo.h"
#include "tests/pages/PageTestSupport.h"

namespace pagetest {
namespace {

using pages::AudioStyleInfo;
using pages::MusicWnd;

// Row g holds the red, green and blue keys of group g, with groups numbered 0 to 3.
const char* const kLevelKeys[4][3] = {{"nStyleR0", "nStyleG0", "nStyleB0"},
                                      {"nStyleR1", "nStyleG1", "nStyleB1"},
                                      {"nStyleR2", "nStyleG2", "nStyleB2"},
                                      {"nStyleR3", "nStyleG3", "nStyleB3"}};
// Names are numbered 1 to 4 in the keys while level groups are numbered 0 to 3, so kNameKeys[g]
// belongs with kLevelKeys[g].
const char* const kNameKeys[4] = {"nStyleName1", "nStyleName2", "nStyleName3", "nStyleName4"};

// The main window's keeping of the style in "AudioFile.json": the record is "AudioLightInfo" of
// the root's "Device" object; a rewrite changes only that member.
AudioStyleInfo ReadStyle(const std::filesystem::path& file) {
    const Json::Value doc = CJsonFileUtil::ReadJsonFile(core::FromPath(file));
    const Json::Value& rec = jsonx::Get(jsonx::Get(doc, "Device"), "AudioLightInfo");
    AudioStyleInfo info;
    // Each value goes through jsonx::ToByte, the same conversion used for every level below.
    info.nAudioStyle = jsonx::ToByte(jsonx::Get(rec, "nAudioStyle"));
    for (int g = 0; g < 4; ++g) {
        info.Name(g) = JsonToDuiString(jsonx::ToString(jsonx::Get(rec, kNameKeys[g])));
        for (int c = 0; c < 3; ++c) {
            info.Level(g, c) = jsonx::ToByte(jsonx::Get(rec, kLevelKeys[g][c]));
        }
    }
    return info;
}

bool WriteStyle(const std::filesystem::path& file, const AudioStyleInfo& info) {
    // The whole file is read back first, so every member other than "AudioLightInfo" is written
    // out unchanged; the test checks this with "Other" and "Version".
    Json::Value doc = CJsonFileUtil::ReadJsonFile(core::FromPath(file));
    // The record is rebuilt from scratch, so any key in the old record that is not written here
    // disappears.
    Json::Value rec(Json::objectValue);
    rec["nAudioStyle"] = info.nAudioStyle;
    for (int g = 0; g < 4; ++g) {
        rec[kNameKeys[g]] = JsonFromWide(info.Name(g));
        for (int c = 0; c < 3; ++c) {
            rec[kLevelKeys[g][c]] = info.Level(g, c);
        }
    }
    jsonx::ObjectMember(doc, "Device")["AudioLightInfo"] = rec;
    return CJsonFileUtil::WriteJsonFileAt(file, doc);
}

AudioStyleInfo Sample(BYTE selected) {
    AudioStyleInfo info;
    // Sample levels are (g * 3 + c) % 10, giving group 0 the levels 0,1,2, group 1 3,4,5, group 2
    // 6,7,8 and group 3 9,0,1. The names run "Group 1" to "Group 4".
    info.nAudioStyle = selected;
    for (int g = 0; g < 4; ++g) {
        info.Name(g) = CDuiString::Formatted(L"Group %d", g + 1);
        for (int c = 0; c < 3; ++c) {
            info.Level(g, c) = static_cast<BYTE>((g * 3 + c) % 10);
        }
    }
    return info;
}

class MusicWndTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        ASSERT_TRUE(owner_.Open());
    }
    void TearDown() override {
        // A window closed inside ShowModal may already be gone, so it is destroyed only while its
        // handle is still set.
        if (wnd_ && wnd_->GetHWND() != nullptr) {
            wnd_->DestroyWindow();
        }
        wnd_.reset();
        owner_.DestroyWindow();
        PageTest::TearDown();
    }
    // Opens the window the way the main window does.
    MusicWnd& Open(const AudioStyleInfo& info) {
        wnd_ = std::make_unique<MusicWnd>();
        EXPECT_NE(wnd_->Create(owner_.GetHWND(), L"  ", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, 0,
                               0, 369, 276),
                  nullptr);
        h_ = wnd_->GetHWND();
        // The DPI and the record are set before the window is shown. The final pump and paint give
        // the sliders positions, which ClickLevel needs.
        wnd_->SetDPI(96);
        wnd_->SetAudioStyleInfo(info);
        wnd_->CenterWindow();
        ShowWindow(h_, SW_SHOW);
        UiDriver::Pump();
        UiDriver::Paint(h_);
        return *wnd_;
    }
    CControlUI* Ctl(const wchar_t* name) { return UiDriver::Manager(h_)->FindControl(name); }
    CSliderUI* Slider(int c) {
        const wchar_t* names[] = {L"audio_r_slider", L"audio_g_slider", L"audio_b_slider"};
        // dynamic_cast gives null if the control is missing or is not a slider.
        return dynamic_cast<CSliderUI*>(Ctl(names[c]));
    }
    std::vector<int> Levels() {
        return {Slider(0)->GetValue(), Slider(1)->GetValue(), Slider(2)->GetValue()};
    }
    // A click on the slider where level v lies.
    void ClickLevel(int c, int v) {
        CSliderUI* s = Slider(c);
        const RECT rc = s->GetPos();
        const SIZE th = s->GetThumbSize();
        // The range 0 to 9 spans nine steps across the track, with the thumb's half width added at
        // each end. For a slider 200 wide with a 20-wide thumb, span is 180, and level 6 lands at
        // x = left + 10 + 120 = 130.
        const int span = rc.right - rc.left - th.cx;
        UiDriver::Click(h_, POINT{rc.left + th.cx / 2 + v * span / 9, (rc.top + rc.bottom) / 2});
    }

    PageHost owner_{"<Label name=\"owner_label\"/>", 800, 600};
    std::unique_ptr<MusicWnd> wnd_;
    HWND h_ = nullptr;
};

TEST_F(MusicWndTest, OpensOnTheSelectedGroupWithItsLevelsAndTheNames) {
    Open(Sample(1));
    // nAudioStyle 1 selects the second tab, because tabs are numbered from 1; the sliders show
    // group 1's levels 3, 4 and 5.
    EXPECT_TRUE(dynamic_cast<COptionUI*>(Ctl(L"audio_select_tab2"))->IsSelected());
    EXPECT_EQ(wnd_->GetSelectedStyle(), 1);
    EXPECT_EQ(Levels(), (std::vector<int>{3, 4, 5}));
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(Slider(c)->GetMinValue(), 0);
        EXPECT_EQ(Slider(c)->GetMaxValue(), 9);
    }
    EXPECT_EQ(Ctl(L"audio_edit_name3")->GetText(), L"Group 3");
}

TEST_F(MusicWndTest, GroupsShowTheirOwnLevelsAndSlidersChangeOnlyTheSelectedGroup) {
    Open(Sample(0));
    // Tab 4 selects style 3 and shows group 3's levels 9, 0 and 1.
    ASSERT_TRUE(UiDriver::Click(h_, L"audio_select_tab4"));
    EXPECT_EQ(Levels(), (std::vector<int>{9, 0, 1}));
    EXPECT_EQ(wnd_->GetAudioStyleInfo().nAudioStyle, 3);
    ClickLevel(1, 6);
    ClickLevel(2, 9);
    // Red stays at Sample's 9; only the two clicked channels of group 3 change.
    AudioStyleInfo expected = Sample(3);
    expected.nStyleG3 = 6;
    expected.nStyleB3 = 9;
    EXPECT_EQ(wnd_->GetAudioStyleInfo(), expected);
    ASSERT_TRUE(UiDriver::Click(h_, L"audio_select_tab1"));
    EXPECT_EQ(Levels(), (std::vector<int>{0, 1, 2}));
}

TEST_F(MusicWndTest, AStyleOutsideTheGroupsSelectsNothingAndStoresNothingUntilAGroupIsChosen) {
    // Style 4 lies outside groups 0 to 3, so no tab is selected and slider clicks store nothing
    // until a tab is chosen.
    AudioStyleInfo info = Sample(4);
    Open(info);
    EXPECT_EQ(wnd_->GetSelectedStyle(), -1);
    ClickLevel(0, 7);
    EXPECT_EQ(wnd_->GetAudioStyleInfo(), info);
    ASSERT_TRUE(UiDriver::Click(h_, L"audio_select_tab3"));
    ClickLevel(0, 7);
    info.nAudioStyle = 2;
    info.nStyleR2 = 7;
    EXPECT_EQ(wnd_->GetAudioStyleInfo(), info);
}

TEST_F(MusicWndTest, AnEmptiedNameGetsTheGroupsDefaultNameBack) {
    Open(Sample(0));
    struct Case {
        const wchar_t* edit;
        const wchar_t* typed;
        int group;
        const wchar_t* stored;
    };
    // An emptied name is replaced by the group's Chinese default name, while a typed name is kept
    // as it is.
    const Case cases[] = {
        {L"audio_edit_name3", L"", 2, L"第三组"},
        {L"audio_edit_name1", L"", 0, L"第一组"},
        {L"audio_edit_name4", L"Night", 3, L"Night"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(UiDriver::Focus(h_, c.edit));
        Ctl(c.edit)->SetText(c.typed);
        // Moving the focus to another edit is what makes the window check and store the edited
        // name.
        ASSERT_TRUE(UiDriver::Focus(h_, L"audio_edit_name2"));
        EXPECT_EQ(Ctl(c.edit)->GetText(), c.stored);
        EXPECT_EQ(wnd_->GetAudioStyleInfo().Name(c.group), c.stored);
    }
    EXPECT_EQ(MusicWnd::DefaultGroupName(1), std::wstring(L"第二组"));
}

TEST_F(MusicWndTest, OnlyOkBringsTheEditsIntoTheFile) {
    const auto file = xdg_.Root() / "AudioFile.json";
    std::string text;
    ASSERT_TRUE(
        core::ReadWholeFile(testenv::ResourceDir() / "DefaultData" / "AudioFile.json", text));
    Json::Value doc;
    ASSERT_TRUE(CJsonFileUtil::ParseText(text, doc));
    // These extra members let the test check that writing the record leaves the rest of the file
    // alone.
    doc["Device"]["Other"] = "kept";
    doc["Version"] = 2;
    ASSERT_TRUE(CJsonFileUtil::WriteJsonFileAt(file, doc));
    std::string before;
    // The file's exact bytes are kept so that every cancelling way can be compared against them.
    ASSERT_TRUE(core::ReadWholeFile(file, before));
    const AudioStyleInfo stored = ReadStyle(file);
    EXPECT_EQ(stored.nStyleName2, L"Sunset") << "the default groups have names";

    struct Way {
        const char* what;
        std::function<void(HWND)> act;
        UINT result;
    };
    // The three closing ways give 0 and OK gives 1. OK comes last, so each cancelling way starts
    // from the unchanged file.
    const Way ways[] = {
        {"close button", [](HWND h) { UiDriver::Click(h, L"closebtn"); }, 0},
        {"Esc", [](HWND h) { UiDriver::Key(h, VK_ESCAPE); }, 0},
        {"Alt+F4", [](HWND h) { msg::SendMessage(h, WM_SYSCOMMAND, SC_CLOSE, 0); }, 0},
        {"OK", [](HWND h) { UiDriver::Click(h, L"okbtn"); }, 1},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        Open(ReadStyle(file));
        HWND h = h_;
        // ShowModal blocks, so the user's actions are posted to run inside its message loop. The
        // handle is captured by value.
        msg::PostToUiThread([&, h] {
            UiDriver::Click(h, L"audio_select_tab2");
            // The user moves the red level of the second group to 8 and renames it.
            CSliderUI* s = Slider(0);
            const RECT rc = s->GetPos();
            const SIZE th = s->GetThumbSize();
            // Eight ninths of the track places the thumb at level 8 of the 0 to 9 range.
            UiDriver::Click(h, POINT{rc.left + th.cx / 2 + 8 * (rc.right - rc.left - th.cx) / 9,
                                     (rc.top + rc.bottom) / 2});
            UiDriver::Focus(h, L"audio_edit_name2");
            Ctl(L"audio_edit_name2")->SetText(L"Dusk");
            // The focus leaves the name edit before the window closes, so "Dusk" is stored first.
            UiDriver::Focus(h, L"audio_edit_name1");
            way.act(h);
        });
        const UINT result = wnd_->ShowModal();
        EXPECT_EQ(result, way.result);
        if (result == 1) {
            // The file is written only on a result of 1, the same rule the main window follows.
            ASSERT_TRUE(WriteStyle(file, wnd_->GetAudioStyleInfo()));
        }
        wnd_.reset();
        // A fresh loop that quits with code 3 shows that the message loop still runs after the
        // modal window has closed.
        msg::PostToUiThread([] { msg::PostQuitMessage(3); });
        EXPECT_EQ(msg::RunMessageLoop(), 3) << "the program goes on";
        if (result == 0) {
            std::string now;
            ASSERT_TRUE(core::ReadWholeFile(file, now));
            EXPECT_EQ(now, before) << "the caller's record and file stay";
        }
    }
    // After OK the file holds the default record with style 1, a red level of 8 for group 1 and
    // the name "Dusk".
    AudioStyleInfo expected = stored;
    expected.nAudioStyle = 1;
    expected.nStyleR1 = 8;
    expected.nStyleName2 = L"Dusk";
    EXPECT_EQ(ReadStyle(file), expected);
    const Json::Value after = CJsonFileUtil::ReadJsonFile(core::FromPath(file));
    EXPECT_EQ(after["Device"]["Other"].asString(), "kept");
    EXPECT_EQ(after["Version"].asInt(), 2);
}

TEST_F(MusicWndTest, SetDpiAcceptsTheTableAndFallsBackTo96) {
    Open(Sample(0));
    DebugLines debug;
    // 144 is in the table, so it reaches the manager. 100 is not, so both the window and the
    // manager fall back to 96 and a complaint is logged.
    wnd_->SetDPI(144);
    EXPECT_EQ(UiDriver::Manager(h_)->GetDPIObj()->GetDPI(), 144);
    wnd_->SetDPI(100);
    EXPECT_EQ(wnd_->GetDPI(), 96);
    EXPECT_EQ(UiDriver::Manager(h_)->GetDPIObj()->GetDPI(), 96);
    EXPECT_NE(debug.lines.find("SET_WND DPI SET ERROR\n"), std::string::npos);
    debug.lines.clear();
    wnd_->SetDPI(96);
    EXPECT_EQ(debug.lines, "") << "the same DPI again does nothing";
}

// A skin without the group options and the level sliders.
class BareMusicWnd : public MusicWnd {
protected:
    // The skin is returned as inline XML instead of a file name. It has one name edit and the two
    // buttons and nothing else.
    CDuiString GetSkinFile() override {
        return L"<?xml version=\"1.0\" encoding=\"UTF-8\"?><Window "
               L"size=\"200,100\"><VerticalLayout>"
               L"<Edit name=\"audio_edit_name1\"/><Button name=\"okbtn\"/><Button "
               L"name=\"closebtn\"/></VerticalLayout></Window>";
    }
};

TEST_F(MusicWndTest, MissingOptionsAndSlidersAreNotFatal) {
    BareMusicWnd bare;
    DebugLines debug;
    // The record is set before Create. With no group options in the skin, no style can be shown as
    // selected.
    bare.SetAudioStyleInfo(Sample(2));
    ASSERT_NE(bare.Create(owner_.GetHWND(), L"  ", WS_POPUP, WS_EX_TOOLWINDOW), nullptr);
    UiDriver::Pump();
    EXPECT_EQ(bare.GetSelectedStyle(), -1);
    // With no sliders, a slider colour changes nothing in the record.
    bare.SetSliderColor(1, 2, 3);
    EXPECT_EQ(bare.GetAudioStyleInfo(), Sample(2));
    // The missing controls are reported to the debug output with a line that mentions "music
    // window".
    EXPECT_NE(debug.lines.find("music window"), std::string::npos);
    // OK still closes the window with 1, even though the skin has no group options or sliders.
    msg::PostToUiThread([h = bare.GetHWND()] { UiDriver::Click(h, L"okbtn"); });
    EXPECT_EQ(bare.ShowModal(), 1u);
}

}  // namespace
}  // namespace pagetest
