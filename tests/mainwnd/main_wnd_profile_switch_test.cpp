// A profile switch on the window's own keyboard, mouse, mouse pad and headset, connected to
// simulated devices, taken the two ways a user switches (a choice in the profile list, and the
// delete of the selected profile, which applies its neighbour) while the device refuses or leaves
// unanswered one of the switch's writes: the switch still happens, and one message names each
// part of the profile the device did not take. A switch the device takes whole says nothing.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "devices/QuenmarkHS6533Device.h"
#include "devices/QuenmarkPadLightDevice.h"
#include "pages/DeviceProfileUI.h"
#include "pages/LightControlUI.h"
#include "sim/SimCommandHid.h"
#include "sim/SimHeadset.h"
#include "tests/mainwnd/KeyPageFixture.h"
#include "tests/mainwnd/ProfileNotices.h"
#include "tests/support/EntryAnswers.h"

namespace {

using namespace mainwndtest;

constexpr int kCustomLightMode = 19;
constexpr int kOpColoursWrite = 0x0B;
constexpr int kKeyboardMacroKey = 8;  // F8
constexpr int kMouseMacroKey = 3;     // forward button

class ProfileSwitch : public KeyPageTest {
public:  // the case table acts through these
    enum Kind { kKeyboard, kMouse, kPad, kHeadset };

    void SetUp() override {
        KeyPageTest::SetUp();
        padSim_ = sim::MakeSimMousePad();
        headsetSim_ = sim::MakeSimHeadset();
        ASSERT_TRUE(bus_->Plug(padSim_));
        ASSERT_TRUE(bus_->Plug(headsetSim_));
        Pass();
        entryanswers::AdvanceThenAnswer(500);
        pad_ = Connected(CMainWnd::kMousePads);
        hs_ = Connected(CMainWnd::kHeadsets);
        ASSERT_NE(pad_, nullptr);
        ASSERT_NE(hs_, nullptr);
        // An unanswered request costs a tenth of a second, not the device's whole time-out.
        CHidCommandChannel::Timeouts quick;
        quick.wired = 100;
        quick.receiver = 100;
        quick.receiverShort = 50;
        for (CQuenmarkUSBDevice* d : {DeviceOf(kKeyboard), DeviceOf(kMouse), pad_, hs_}) {
            d->CommandChannel().SetTimeouts(quick);
        }
    }

    CQuenmarkUSBDevice* DeviceOf(Kind kind) {
        switch (kind) {
            case kKeyboard:
                return kb_;
            case kMouse:
                return ms_;
            case kPad:
                return pad_;
            case kHeadset:
                return hs_;
        }
        return nullptr;
    }
    sim::SimCommandPort& PortOf(Kind kind) {
        switch (kind) {
            case kKeyboard:
                return *keyboard_.device;
            case kMouse:
                return *mouse_.device;
            case kPad:
                return padSim_->Port();
            case kHeadset:
                return headsetSim_->Device();
        }
        return *keyboard_.device;
    }
    static int Requests(const sim::SimCommandPort& port, int opcode) {
        int n = 0;
        for (const sim::CommandBytes& r : port.Received()) {
            n += r[3] == opcode ? 1 : 0;
        }
        return n;
    }
    static std::string ProfileId(CQuenmarkUSBDevice* d, int index) {
        const Json::Value list =
            CJsonFileUtil::ReadJsonFile(d->GetUserDataDir() + L"ProfileList.ini");
        return list["profilelist"][static_cast<Json::ArrayIndex>(index)]["profileUUID"].asString();
    }
    CComboUI* ProfileCombo(CQuenmarkUSBDevice* d) {
        return static_cast<CComboUI*>(Child(d, L"device_profile_combo")->GetInterface(L"Combo"));
    }

    // The device made to write every part of its profile on a switch: the keyboard and the
    // mouse with a key on a macro (saved to the device), the keyboard in its custom light mode;
    // then the profile copied, so that the device has two profiles that hold the same parts, and
    // the copy applied.
    void Prepare(Kind kind) {
        CQuenmarkUSBDevice* d = DeviceOf(kind);
        if (kind == kKeyboard || kind == kMouse) {
            ASSERT_NO_FATAL_FAILURE(ShowKeyPage(d));
            WriteMacros(d, {"M0"}, 4);
            SetMacro(d, kind == kKeyboard ? kKeyboardMacroKey : kMouseMacroKey, 0);
            ASSERT_NO_FATAL_FAILURE(SaveToDevice(d));
        }
        MakeCurrent(d);
        if (kind == kKeyboard) {
            kb_->GetLightPage()->SetMode(kCustomLightMode);
            wnd_->OnLightModeSelected();
            ASSERT_EQ(kb_->GetLightInfo().SelectItem, kCustomLightMode);
        }
        pages::CDeviceProfileUI* bar = d->GetProfilePage();
        ASSERT_EQ(bar->GetProfileCount(), 1);
        ASSERT_EQ(bar->CopyProfile(), pages::CDeviceProfileUI::AddResult::Added);
        told_.clear();
        Choose(d, 1);
        ASSERT_TRUE(told_.empty()) << "a switch the device takes whole says nothing";
    }

    // Confirms the message box open once the window has nothing else to do (the switch's message
    // opens from its timer), recording its text in told_.
    void ConfirmWhenIdle() { pagetest::ConfirmBoxWhenIdle(hwnd(), told_); }
    // The switch's delay passes; up to two messages it shows are confirmed and recorded (a
    // second one would be a fault of its own, told rather than waited on for ever).
    void RunSwitch() {
        ConfirmWhenIdle();
        ConfirmWhenIdle();
        UiDriver::Advance(CMainWnd::kApplyProfileDelayMs);
        msg::PumpMessages();
    }
    // The user picks item i of the device's profile list; the switch runs after its delay.
    void Choose(CQuenmarkUSBDevice* d, int i) {
        MakeCurrent(d);
        ASSERT_TRUE(ProfileCombo(d)->SelectItem(i));
        RunSwitch();
    }
    // The user deletes the selected profile and confirms; its neighbour is applied after the
    // delay.
    void DeleteSelected(CQuenmarkUSBDevice* d) {
        MakeCurrent(d);
        ConfirmWhenIdle();
        Notify(d, L"device_sub_btn", L"click");
        RunSwitch();
    }

    std::shared_ptr<sim::SimCommandHidDevice> padSim_;
    std::shared_ptr<sim::SimHeadset> headsetSim_;
    CQuenmarkUSBDevice* pad_ = nullptr;
    CQuenmarkUSBDevice* hs_ = nullptr;
    std::vector<std::wstring> told_;
};

TEST_F(ProfileSwitch, EachPartTheDeviceDoesNotTakeIsNamedAndAWholeSwitchSaysNothing) {
    for (Kind kind : {kKeyboard, kMouse, kPad, kHeadset}) {
        ASSERT_NO_FATAL_FAILURE(Prepare(kind));
    }
    // A refused write leaves that part alone untaken. After a reply that does not come the
    // switch stops asking the device, so every part written after it is untaken as well: a mouse
    // whose settings went unanswered is sent neither its macros nor its buttons, and both are
    // named. One message names every part not taken, the macros among them.
    using Parts = std::vector<const wchar_t*>;
    const wchar_t* const colours = L"profile_part_colours";
    const wchar_t* const settings = L"profile_part_settings";
    const wchar_t* const macros = L"profile_part_macros";
    const wchar_t* const keys = L"profile_part_keys";
    const wchar_t* const buttons = L"profile_part_buttons";
    const struct Row {
        const char* what;
        Kind kind;
        int opcode;  // the write refused or unanswered; -1: none
        Parts refused;
        Parts unanswered;
    } rows[] = {
        {"keyboard, taken whole", kKeyboard, -1, {}, {}},
        {"keyboard, custom colours",
         kKeyboard,
         kOpColoursWrite,
         {colours},
         {colours, settings, macros, keys}},
        {"keyboard, settings", kKeyboard, kOpSettingsWrite, {settings}, {settings, macros, keys}},
        {"keyboard, macros", kKeyboard, kOpMacrosWrite, {macros}, {macros, keys}},
        {"keyboard, keys", kKeyboard, kOpKeysWrite, {keys}, {keys}},
        {"mouse, taken whole", kMouse, -1, {}, {}},
        {"mouse, settings", kMouse, kOpSettingsWrite, {settings}, {settings, macros, buttons}},
        {"mouse, macros", kMouse, kOpMacrosWrite, {macros}, {macros, buttons}},
        {"mouse, buttons", kMouse, kOpKeysWrite, {buttons}, {buttons}},
        {"mouse pad, taken whole", kPad, -1, {}, {}},
        {"mouse pad, settings", kPad, kOpSettingsWrite, {settings}, {settings}},
        {"headset, taken whole", kHeadset, -1, {}, {}},
        {"headset, settings", kHeadset, kOpSettingsWrite, {settings}, {settings}},
    };
    const struct {
        const char* what;
        sim::SimCommandFault fault;
    } faults[] = {{"refused", sim::SimCommandFault::StatusError},
                  {"unanswered", sim::SimCommandFault::NoReply}};
    for (bool byDelete : {false, true}) {
        for (const Row& row : rows) {
            for (const auto& f : faults) {
                if (row.opcode < 0 && f.fault != faults[0].fault) {
                    continue;  // nothing to leave unanswered
                }
                SCOPED_TRACE(std::string(byDelete ? "delete, " : "choice, ") + row.what + ", " +
                             f.what);
                CQuenmarkUSBDevice* d = DeviceOf(row.kind);
                pages::CDeviceProfileUI* bar = d->GetProfilePage();
                if (byDelete && bar->GetProfileCount() < 2) {
                    ASSERT_EQ(bar->CopyProfile(), pages::CDeviceProfileUI::AddResult::Added);
                }
                const int from = bar->GetSelectedProfileIndex();
                // A delete applies the profile before the one deleted (the next for the first).
                const int to = byDelete ? (from == 0 ? 1 : from - 1) : 1 - from;
                const std::string toId = ProfileId(d, to);
                sim::SimCommandPort& port = PortOf(row.kind);
                port.ClearReceived();
                if (row.opcode >= 0) {
                    port.InjectFault(f.fault, 1, row.opcode);
                }
                told_.clear();
                if (byDelete) {
                    DeleteSelected(d);
                } else {
                    Choose(d, to);
                }
                port.ClearFaults();
                // The switch happened: the page shows the profile switched to.
                EXPECT_EQ(d->GetProfileName().ToUtf8(), toId);
                if (row.opcode >= 0) {
                    EXPECT_GT(Requests(port, row.opcode), 0) << "the write was tried";
                }
                std::vector<std::wstring> want;
                if (byDelete) {
                    want.push_back(Text(L"message_text_29"));
                }
                const bool lost = f.fault == sim::SimCommandFault::NoReply;
                const Parts& named = lost ? row.unanswered : row.refused;
                if (!named.empty()) {
                    want.push_back(NotTaken(d, named));
                }
                EXPECT_EQ(told_, want);
                if (lost) {
                    // The reply is given up for good once its window has passed; until then a
                    // request it could be taken for waits for it, and the next case would meet
                    // this one's loss.
                    std::this_thread::sleep_for(d->CommandChannel().LateReplyWindow() +
                                                std::chrono::milliseconds(50));
                }
            }
        }
    }
}

// Every file write of this process fails (a full disk, a folder the user cannot write) while it
// lives; reads work.
class WritesFail {
public:
    WritesFail() {
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit none = saved_;
        none.rlim_cur = 1;
        setrlimit(RLIMIT_FSIZE, &none);
    }
    ~WritesFail() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    WritesFail(const WritesFail&) = delete;
    WritesFail& operator=(const WritesFail&) = delete;

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

// A profile chosen while the profile list cannot be written: the refusals are told, and the row,
// the name field, the list, the page and the device all stay on the profile they were on. Once
// the list can be written, the same choice switches.
TEST_F(ProfileSwitch, AChoiceTheListCannotTakeLeavesTheRowTheListAndTheDeviceWhereTheyWere) {
    for (Kind kind : {kKeyboard, kMouse, kPad, kHeadset}) {
        ASSERT_NO_FATAL_FAILURE(Prepare(kind));
    }
    for (Kind kind : {kKeyboard, kMouse, kPad, kHeadset}) {
        SCOPED_TRACE(kind);
        CQuenmarkUSBDevice* d = DeviceOf(kind);
        pages::CDeviceProfileUI* bar = d->GetProfilePage();
        const int from = bar->GetSelectedProfileIndex();
        const int to = 1 - from;
        const CDuiString name = ProfileCombo(d)->GetItemAt(from)->GetText();
        const std::string fromId = ProfileId(d, from);
        sim::SimCommandPort& port = PortOf(kind);
        port.WaitIdle();
        port.ClearReceived();
        told_.clear();
        {
            WritesFail full;
            Choose(d, to);
        }
        EXPECT_FALSE(told_.empty()) << "the refused saves are told";
        EXPECT_EQ(ProfileCombo(d)->GetCurSel(), from) << "the row shows another profile";
        EXPECT_EQ(Child(d, L"device_profile_name_edit")->GetText(), name);
        EXPECT_EQ(bar->GetSelectedProfileId().ToUtf8(), fromId);
        const Json::Value list =
            CJsonFileUtil::ReadJsonFile(d->GetUserDataDir() + L"ProfileList.ini");
        EXPECT_EQ(list["profileselect"].asInt(), from);
        EXPECT_EQ(d->GetProfileName().ToUtf8(), fromId) << "the page went to another profile";
        EXPECT_TRUE(d->HoldsProfile());
        for (int opcode : {cmd::kOpWriteConfig, cmd::kOpWriteKeyColors, cmd::kOpWriteMacros,
                           cmd::kOpWriteKeyAssignments}) {
            EXPECT_EQ(Requests(port, opcode), 0) << "the device was sent " << opcode;
        }
        told_.clear();
        Choose(d, to);
        EXPECT_TRUE(told_.empty());
        EXPECT_EQ(ProfileCombo(d)->GetCurSel(), to);
        EXPECT_EQ(d->GetProfileName().ToUtf8(), ProfileId(d, to));
    }
}

// A choice belongs to the device whose list it was made in: the page shown when the switch runs
// may be another device's (the user moved on, or the device left the bar), and a choice in a
// second device's list while the first one's waits applies both.
TEST_F(ProfileSwitch, AChoiceSwitchesTheDeviceItWasMadeForWhateverPageShowsWhenItRuns) {
    for (Kind kind : {kKeyboard, kMouse}) {
        ASSERT_NO_FATAL_FAILURE(Prepare(kind));
    }
    auto selected = [](CQuenmarkUSBDevice* d) {
        return CJsonFileUtil::ReadJsonFile(d->GetUserDataDir() +
                                           L"ProfileList.ini")["profileselect"]
            .asInt();
    };
    // The keyboard's choice, then the mouse's page shown before the delay has passed.
    told_.clear();
    MakeCurrent(kb_);
    ASSERT_TRUE(ProfileCombo(kb_)->SelectItem(0));
    MakeCurrent(ms_);
    RunSwitch();
    EXPECT_TRUE(told_.empty());
    EXPECT_EQ(selected(kb_), 0);
    EXPECT_EQ(kb_->GetProfileName().ToUtf8(), ProfileId(kb_, 0));
    EXPECT_EQ(selected(ms_), 1) << "the mouse was switched";
    EXPECT_EQ(ProfileCombo(ms_)->GetCurSel(), 1);
    // The keyboard's choice, then the mouse's before the keyboard's ran.
    MakeCurrent(kb_);
    ASSERT_TRUE(ProfileCombo(kb_)->SelectItem(1));
    MakeCurrent(ms_);
    ASSERT_TRUE(ProfileCombo(ms_)->SelectItem(0));
    RunSwitch();
    EXPECT_TRUE(told_.empty());
    EXPECT_EQ(selected(kb_), 1);
    EXPECT_EQ(kb_->GetProfileName().ToUtf8(), ProfileId(kb_, 1));
    EXPECT_EQ(selected(ms_), 0);
    EXPECT_EQ(ms_->GetProfileName().ToUtf8(), ProfileId(ms_, 0));
    // The keyboard's choice, then its page taken out of the window before the delay passed:
    // the choice goes with it, and the page shown then (the mouse's) is not applied again.
    MakeCurrent(kb_);
    ASSERT_TRUE(ProfileCombo(kb_)->SelectItem(0));
    MakeCurrent(ms_);
    mouse_.device->WaitIdle();
    mouse_.device->ClearReceived();
    const int model = kb_->GetTableIndex();
    const DeviceModelRecord& m = g_DeviceModelTable[model];
    wnd_->DestroyKeyboardPage(FindHidInterface(m.VendorId, m.ProductId, m.Kind, m.Mode), m.Mode);
    kb_ = nullptr;
    RunSwitch();
    EXPECT_TRUE(told_.empty());
    for (int opcode : {cmd::kOpWriteConfig, cmd::kOpWriteMacros, cmd::kOpWriteKeyAssignments}) {
        EXPECT_EQ(Requests(*mouse_.device, opcode), 0) << "the mouse was written " << opcode;
    }
}

// A choice made in one device's list and applied once another device's page shows, the device
// chosen for taking none of it (its replies lost): the one message names the device switched,
// not the one whose page shows.
TEST_F(ProfileSwitch, ASwitchCutShortNamesTheDeviceSwitchedWhateverPageShows) {
    const struct {
        Kind chosen, shown;
    } rows[] = {{kKeyboard, kMouse}, {kMouse, kKeyboard}, {kPad, kHeadset}, {kHeadset, kPad}};
    for (Kind kind : {kKeyboard, kMouse, kPad, kHeadset}) {
        ASSERT_NO_FATAL_FAILURE(Prepare(kind));
    }
    for (const auto& row : rows) {
        CQuenmarkUSBDevice* chosen = DeviceOf(row.chosen);
        CQuenmarkUSBDevice* shown = DeviceOf(row.shown);
        SCOPED_TRACE(NameOf(chosen));
        ASSERT_NE(NameOf(chosen), NameOf(shown));
        // The sentence up to the device's name.
        const std::wstring sentence = Filled(L"profile_apply_failed_text", NameOf(chosen), L"");
        const std::wstring start =
            sentence.substr(0, sentence.find(NameOf(chosen)) + NameOf(chosen).size());
        told_.clear();
        MakeCurrent(chosen);
        ASSERT_TRUE(ProfileCombo(chosen)->SelectItem(0));
        MakeCurrent(shown);
        PortOf(row.chosen).InjectFault(sim::SimCommandFault::NoReply, 1000, sim::kAnyOpcode);
        RunSwitch();
        PortOf(row.chosen).WaitIdle();
        PortOf(row.chosen).ClearFaults();
        ASSERT_EQ(told_.size(), 1u)
            << "a switch the device did not take says " << testing::PrintToString(told_);
        EXPECT_EQ(told_[0].compare(0, start.size(), start), 0)
            << CDuiString(told_[0]).ToUtf8() << " does not name "
            << CDuiString(NameOf(chosen)).ToUtf8();
        EXPECT_FALSE(chosen->HoldsProfile());
        EXPECT_EQ(wnd_->GetCurrentDevice(), shown);
    }
}

}  // namespace
