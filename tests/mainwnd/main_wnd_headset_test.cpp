// The headset's audio pages through the main window's routing, on the window's own headset
// connected to a simulated headset, with the simulated audio configuration library: every
// notification of the pages reaches its operation (the library's requests show it), nothing
// happens while another kind of device is current, and a custom equaliser whose name is taken
// is refused with a message.
#include <gtest/gtest.h>

#include <cstdlib>

#include "devices/QuenmarkHS6533Device.h"
#include "pages/Voice6533ControlUI.h"
#include "platform/audio/ConfLib.h"
#include "platform/core/FileIo.h"
#include "platform/ui/UIProgress.h"
#include "tests/mainwnd/ActionsFixture.h"
#include "tests/platform/audio/simconflib/SimConfLibShared.h"

namespace {

using namespace mainwndtest;
using devices::CQuenmarkHS6533Device;
using simconflib::Names;
using simconflib::Sim;

bool Wrote(const std::vector<std::string>& requests, const std::string& property) {
    for (const std::string& n : Names(requests)) {
        if (n == "W " + property) {
            return true;
        }
    }
    return false;
}

class HeadsetActionsTest : public ActionsTest {
public:  // the case tables act through these
    void SetUp() override {
        // Bound before the window builds the headset's page, whose start-up chooses the devices.
        ASSERT_TRUE(audio::ConfLib::Shared().Load(SIM_CONFLIB_PATH));
        Sim().Reset(1);
        ActionsTest::SetUp();
        hs_ = PlugHeadset();
        ASSERT_NE(hs_, nullptr);
        MakeCurrent(hs_);
        voice_ = hs_->GetVoicePage();
        ASSERT_NE(voice_, nullptr);
        Sim().ClearCalls();
    }
    void Send(const wchar_t* name, const wchar_t* type) {
        CControlUI* c = pages::FindInSubtree(hs_, name);
        ASSERT_NE(c, nullptr) << CDuiString(name).ToUtf8();
        pm()->SendNotify(c, type);
    }
    void SetSlider(const wchar_t* name, int v) {
        auto* s = dynamic_cast<CSliderUI*>(pages::FindInSubtree(hs_, name));
        ASSERT_NE(s, nullptr);
        s->SetValue(v);
    }
    std::string ProfileText() {
        std::string text;
        core::ReadWholeFile(core::ToPath(hs_->GetProfilePath()), text);
        return text;
    }

    CQuenmarkHS6533Device* hs_ = nullptr;
    pages::CVoice6533ControlUI* voice_ = nullptr;
};

TEST_F(HeadsetActionsTest, EveryAudioControlReachesItsHeadsetOperationOnlyOnAHeadset) {
    const struct {
        const wchar_t* name;
        const wchar_t* type;
        const char* property;  // a property the operation writes
    } cases[] = {
        {L"magic_enable_option", L"selectchanged", "Enable_MAGICVOICE"},
        {L"magic_option_2", L"selectchanged", "MagicVoice_Selection"},
        {L"6533_MicIn_option", L"selectchanged", "MuteControl"},
        {L"6533_MicIn_slider", L"valuechanged", "VolumeScalarControl"},
        {L"6533_MicMoniter_option", L"selectchanged", "AAMuteControl"},
        {L"6533_MicMoniter_slider", L"valuechanged", "AAVolumeScalarControl"},
        {L"6533_eq_option_5", L"selectchanged", "Enable_EQ_GFX"},
        {L"6533_eq_hz_slider_3", L"valuechanged", "EQ_Slider4"},
    };
    devices::CQuenmarkKeyboardDevice* kb = PlugKeyboard();
    ASSERT_NE(kb, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(CDuiString(c.name).ToUtf8());
        MakeCurrent(kb);
        Sim().ClearCalls();
        Send(c.name, c.type);
        EXPECT_TRUE(Sim().Requests().empty()) << "a keyboard has no audio pages";
        MakeCurrent(hs_);
        if (std::wstring(c.name) == L"6533_eq_hz_slider_3") {
            SetSlider(c.name, 7);
        }
        Sim().ClearCalls();
        Send(c.name, c.type);
        EXPECT_TRUE(Wrote(Sim().Requests(), c.property));
    }
    // The band's value went where its slider said (the last case's requests).
    const std::vector<std::string> last = Sim().Requests();
    EXPECT_NE(std::find(last.begin(), last.end(), "W EQ_Slider4=7"), last.end());
    EXPECT_EQ(hs_->SystemSet().EqType, 13) << "a band moved: the custom curve";
}

TEST_F(HeadsetActionsTest, CustomEqualisersAreSavedAppliedDeletedAndATakenNameIsTold) {
    // A new name: saved under it and selected.
    voice_->SetCustomEqNameEditText(L"Studio");
    Send(L"hs_EQ_btn_save", L"click");
    ASSERT_EQ(hs_->CustomEqNames().size(), 1u);
    EXPECT_EQ(hs_->CustomEqNames()[0], L"Studio");
    EXPECT_NE(ProfileText().find("Studio"), std::string::npos);
    EXPECT_EQ(voice_->GetSelectedCustomEq(), 0);
    EXPECT_TRUE(boxes_.boxes.empty());

    // The same name in any case: refused and told; nothing is added.
    voice_->SetCustomEqNameEditText(L"STUDIO");
    boxes_.AnswerNext(Answer::Confirm);
    Send(L"hs_EQ_btn_save", L"click");
    ASSERT_EQ(boxes_.boxes.size(), 1u);
    EXPECT_EQ(boxes_.boxes[0].text, Text(L"message_text_5"));
    EXPECT_FALSE(boxes_.boxes[0].cancelShown);
    EXPECT_EQ(hs_->CustomEqNames().size(), 1u);

    // Refused for another reason (no name, none selected): no message.
    voice_->SetCustomEqNameEditText(L"");
    voice_->SelectCustomEq(-1);
    Send(L"hs_EQ_btn_save", L"click");
    msg::PumpMessages();
    EXPECT_EQ(boxes_.boxes.size(), 1u);
    EXPECT_EQ(boxes_.unanswered, 0);

    // Choosing it in the list applies its curve to the driver.
    voice_->SelectCustomEq(0);
    Sim().ClearCalls();
    Send(L"custom_eq_name_combo", L"itemselect");
    EXPECT_TRUE(Wrote(Sim().Requests(), "Enable_EQ_GFX"));
    EXPECT_TRUE(Wrote(Sim().Requests(), "EQ_Slider10"));

    // Deleting the last one goes back to preset 1, with nothing custom left to use.
    Send(L"hs_EQ_btn_delete", L"click");
    EXPECT_TRUE(hs_->CustomEqNames().empty());
    EXPECT_EQ(hs_->SystemSet().EqType, 1);
    EXPECT_EQ(ProfileText().find("Studio"), std::string::npos);
    for (const wchar_t* name : {L"custom_eq_name_combo", L"hs_EQ_btn_save", L"hs_EQ_btn_delete"}) {
        CControlUI* c = pages::FindInSubtree(hs_, name);
        ASSERT_NE(c, nullptr);
        EXPECT_FALSE(c->IsEnabled()) << CDuiString(name).ToUtf8();
    }
}

}  // namespace
